// The Missing? sub-tab: recognising the profile Thunderbird opened last, at once
// from the profiles we know of, or after a scan of every drive.
#include "profiles/global_profiles_worker.h"
#include "profiles/thunderbird_program.h"
#include "vanished/reconhecimento_perfil.h"
#include "vanished/ui/pagina_sumiu.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <exception>

bool PaginaSumiu::_sumiu_eh_perfil_de_email(const QString &caminho) {
    return sumiu::eh_perfil_de_email(caminho);
}

double PaginaSumiu::_sumiu_ultimo_acesso(const QString &caminho) {
    return sumiu::ultimo_acesso(caminho);
}

QSet<QString> PaginaSumiu::_sumiu_candidatos_rapidos() const {
    QSet<QString> candidatos = _sumiu_cache_perfis;
    if (const QTableWidget *perfis = _vizinhos.tabela_perfis ? _vizinhos.tabela_perfis() : nullptr) {
        for (int linha = 0; linha < perfis->rowCount(); ++linha)
            if (const QTableWidgetItem *celula = perfis->item(linha, 1))
                candidatos.insert(celula->text());
    }
    candidatos.unite(sumiu::entradas_pasta_perfis());
    try {
        // Twenty years: in effect no age limit.
        if (const std::optional<PerfilEncontrado> recente = _vizinhos.buscar_perfil_recente_via_ini
                                                                ? _vizinhos.buscar_perfil_recente_via_ini(175200)
                                                                : std::nullopt;
            recente && !recente->path.isEmpty())
            candidatos.insert(recente->path);
    } catch (const std::exception &) {
    }
    return candidatos;
}

std::pair<std::optional<QString>, double>
PaginaSumiu::_sumiu_escolher_ultimo_perfil(const QSet<QString> &candidatos) const {
    const sumiu::EscolhaPerfil escolha = sumiu::escolher_ultimo_perfil(candidatos);
    return {escolha.caminho, escolha.pontuacao};
}

void PaginaSumiu::_sumiu_mostrar_perfil() {
    if (!_sumiu_lbl_perfil)
        return;
    const double pontuacao =
        _sumiu_perfil_atual && !_sumiu_perfil_atual->isEmpty() ? _sumiu_ultimo_acesso(*_sumiu_perfil_atual) : 0;
    // An unreadable process table shows the warning too: the export would refuse then.
    _sumiu_lbl_perfil->setText(sumiu::texto_rotulo_perfil(_sumiu_perfil_atual, pontuacao, thunderbird_aberto()));
    _sumiu_atualizar_botoes();
}

void PaginaSumiu::_sumiu_reconhecer_rapido() {
    const auto [caminho, pontuacao] = _sumiu_escolher_ultimo_perfil(_sumiu_candidatos_rapidos());
    if (caminho)
        _sumiu_perfil_atual = caminho;
    _sumiu_mostrar_perfil();
}

void PaginaSumiu::_sumiu_iniciar_varredura_perfil() {
    if (_varredura_em_andamento || _ocupado)
        return;
    _varredura_em_andamento = true;
    _sumiu_btn_reconhecer->setEnabled(false);
    _sumiu_lbl_perfil->setText(QStringLiteral("🔎 Looking for the last opened profile (scanning the drives)..."));
    _sumiu_atualizar_botoes();
    janela().mostrar_ocupado(true);

    GlobalProfilesWorker *anterior = _sumiu_scan_worker;
    auto *w = new GlobalProfilesWorker(this);
    _sumiu_scan_worker = w;
    descartar_quando_terminar(anterior);
    connect(w, &GlobalProfilesWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(w, &GlobalProfilesWorker::profiles_found_signal, this, [this, w](const QList<PerfilEncontrado> &perfis) {
        if (_sumiu_scan_worker == w && _varredura_em_andamento)
            _sumiu_varredura_concluida(perfis);
    });
    // A run that ends without its result (the drives could not be listed) must not leave the
    // page scanning for the rest of the program's run: the known profiles still count.
    connect(w, &QThread::finished, this, [this, w] {
        if (_sumiu_scan_worker != w || !_varredura_em_andamento)
            return;
        janela().adicionar_log(QStringLiteral("\n[MISSING?] The drive scan ended without a result; only the profiles "
                                              "already known were looked at."));
        _varredura_em_andamento = false;
        _ja_varreu = true;
        _sumiu_btn_reconhecer->setEnabled(!_ocupado);
        janela().mostrar_ocupado(false);
        _sumiu_reconhecer_rapido();
    });
    w->start();
    if (!w->isRunning() && !w->isFinished()) {
        _varredura_em_andamento = false;
        _sumiu_btn_reconhecer->setEnabled(!_ocupado);
        janela().mostrar_ocupado(false);
        janela().adicionar_log(QStringLiteral("\n[MISSING?] The drive scan could not be started."));
        _sumiu_reconhecer_rapido();
    }
}

void PaginaSumiu::_sumiu_varredura_concluida(const QList<PerfilEncontrado> &perfis) {
    _varredura_em_andamento = false;
    _ja_varreu = true;
    _sumiu_btn_reconhecer->setEnabled(true);
    janela().mostrar_ocupado(false);
    for (const PerfilEncontrado &p : perfis)
        if (!p.path.isEmpty())
            _sumiu_cache_perfis.insert(p.path);
    const auto [caminho, pontuacao] = _sumiu_escolher_ultimo_perfil(_sumiu_candidatos_rapidos());
    _sumiu_perfil_atual = caminho;
    if (caminho)
        janela().adicionar_log(QStringLiteral("\n[MISSING?] Last opened profile recognized:\n-> ") + *caminho);
    _sumiu_mostrar_perfil();
}

bool PaginaSumiu::_sumiu_na_subaba() const {
    return janela().pagina_na_frente(this);
}

void PaginaSumiu::_sumiu_ao_mudar_aba_principal(int /*_indice*/) {
    if (_sumiu_na_subaba())
        _sumiu_ao_mudar_subaba();
}

void PaginaSumiu::_sumiu_ao_mudar_subaba() {
    if (!_sumiu_lbl_perfil)
        return;
    if (!_ja_varreu)
        _sumiu_iniciar_varredura_perfil();
    else
        _sumiu_reconhecer_rapido();
}

void PaginaSumiu::_sumiu_ao_mudar_estado_app(Qt::ApplicationState estado) {
    if (estado != Qt::ApplicationActive || !_sumiu_na_subaba())
        return;
    if (_ja_varreu && !_ocupado && !_varredura_em_andamento)
        _sumiu_reconhecer_rapido();
}
