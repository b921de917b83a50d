// The Missing? sub-tab: recognising the profile Thunderbird opened last, at once
// from the profiles we know of, or after a scan of every drive.
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "profiles/global_profiles_worker.h"
#include "profiles/thunderbird_program.h"
#include "vanished/reconhecimento_perfil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <exception>

// Chooses the profile to search by gathering candidate paths, letting the scoring pick one and
// showing it in the label. The first visit to the sub-tab starts a drive scan, whose finds are
// kept in a cache; later visits and returns to the program only weigh the known candidates again.
// Flags keep a scan from overlapping with another scan or with other work, and each ending of a
// scan must clear its flag.
bool TarvelinApp::_sumiu_eh_perfil_de_email(const QString &caminho) {
    return sumiu::eh_perfil_de_email(caminho);
}

double TarvelinApp::_sumiu_ultimo_acesso(const QString &caminho) {
    return sumiu::ultimo_acesso(caminho);
}

QSet<QString> TarvelinApp::_sumiu_candidatos_rapidos() const {
    // A copy of the cache, so the paths added below do not enter it. Being a set, it holds a path
    // known from several sources once.
    QSet<QString> candidatos = sumiu_cache_perfis;
    if (pagina_busca()->table_profiles()) {
        // Column 1 is where the search page's table holds the path; a cell without an item is
        // skipped.
        for (int linha = 0; linha < pagina_busca()->table_profiles()->rowCount(); ++linha)
            if (const QTableWidgetItem *celula = pagina_busca()->table_profiles()->item(linha, 1))
                candidatos.insert(celula->text());
    }
    candidatos.unite(sumiu::entradas_pasta_perfis());
    // The limit is in hours: 20 * 365 * 24 = 175200. An exception here loses only this one source,
    // and the candidates gathered so far are still returned.
    try {
        // Twenty years: in effect no age limit.
        if (const std::optional<PerfilEncontrado> recente = buscar_perfil_recente_via_ini(175200);
            recente && !recente->path.isEmpty())
            candidatos.insert(recente->path);
    } catch (const std::exception &) {
    }
    return candidatos;
}

std::pair<std::optional<QString>, double>
TarvelinApp::_sumiu_escolher_ultimo_perfil(const QSet<QString> &candidatos) const {
    const sumiu::EscolhaPerfil escolha = sumiu::escolher_ultimo_perfil(candidatos);
    return {escolha.caminho, escolha.pontuacao};
}

void TarvelinApp::_sumiu_mostrar_perfil() {
    if (!sumiu_lbl_perfil)
        return;
    // Without a profile the score is 0 and the disk is not asked.
    const double pontuacao =
        sumiu_perfil_atual && !sumiu_perfil_atual->isEmpty() ? _sumiu_ultimo_acesso(*sumiu_perfil_atual) : 0;
    // An unreadable process table shows the warning too: the export would refuse then.
    sumiu_lbl_perfil->setText(sumiu::texto_rotulo_perfil(sumiu_perfil_atual, pontuacao, thunderbird_aberto()));
    _sumiu_atualizar_botoes();
}

void TarvelinApp::_sumiu_reconhecer_rapido() {
    const auto [caminho, pontuacao] = _sumiu_escolher_ultimo_perfil(_sumiu_candidatos_rapidos());
    // When no candidate is chosen, the profile recognised earlier stays.
    // _sumiu_varredura_concluida differs: it takes over an empty result too.
    if (caminho)
        sumiu_perfil_atual = caminho;
    _sumiu_mostrar_perfil();
}

void TarvelinApp::_sumiu_iniciar_varredura_perfil() {
    if (_sumiu_varredura_em_andamento || _sumiu_ocupado)
        return;
    _sumiu_varredura_em_andamento = true;
    sumiu_btn_reconhecer->setEnabled(false);
    sumiu_lbl_perfil->setText(QStringLiteral("🔎 Looking for the last opened profile (scanning the drives)..."));
    _sumiu_atualizar_botoes();
    // A range from 0 to 0 makes the bar show activity without a percentage, since the length of
    // the scan is unknown.
    progress_bar->setRange(0, 0);
    progress_bar->show();

    // The new worker is made current before the old one is given up, so late results of the old
    // one fail the comparison with w.
    GlobalProfilesWorker *anterior = sumiu_scan_worker;
    auto *w = new GlobalProfilesWorker(this);
    sumiu_scan_worker = w;
    descartar_quando_terminar(anterior);
    connect(w, &GlobalProfilesWorker::log_signal, log_area, &AreaLog::append);
    connect(w, &GlobalProfilesWorker::profiles_found_signal, this, [this, w](const QList<PerfilEncontrado> &perfis) {
        if (sumiu_scan_worker == w && _sumiu_varredura_em_andamento)
            _sumiu_varredura_concluida(perfis);
    });
    // A run that ends without its result (the drives could not be listed) must not leave the
    // page scanning for the rest of the program's run: the known profiles still count.
    connect(w, &QThread::finished, this, [this, w] {
        // After a normal result _sumiu_varredura_concluida has already cleared the flag, so this
        // handler returns and does no second recognition.
        if (sumiu_scan_worker != w || !_sumiu_varredura_em_andamento)
            return;
        log_area->append(QStringLiteral("\n[MISSING?] The drive scan ended without a result; only the profiles "
                                        "already known were looked at."));
        _sumiu_varredura_em_andamento = false;
        // Counts as scanned even without a result, so that coming back to the sub-tab does not
        // start the long scan again.
        _sumiu_ja_varreu = true;
        sumiu_btn_reconhecer->setEnabled(!_sumiu_ocupado);
        progress_bar->hide();
        _sumiu_reconhecer_rapido();
    });
    w->start();
    // A thread that is neither running nor finished did not start and will not send finished, so
    // the page is released here. The scanned flag is not set, which lets the next visit try again.
    if (!w->isRunning() && !w->isFinished()) {
        _sumiu_varredura_em_andamento = false;
        sumiu_btn_reconhecer->setEnabled(!_sumiu_ocupado);
        progress_bar->hide();
        log_area->append(QStringLiteral("\n[MISSING?] The drive scan could not be started."));
        _sumiu_reconhecer_rapido();
    }
}

void TarvelinApp::_sumiu_varredura_concluida(const QList<PerfilEncontrado> &perfis) {
    _sumiu_varredura_em_andamento = false;
    _sumiu_ja_varreu = true;
    sumiu_btn_reconhecer->setEnabled(true);
    progress_bar->hide();
    // The finds go into the cache first, because _sumiu_candidatos_rapidos starts from it both now
    // and in later quick recognitions.
    for (const PerfilEncontrado &p : perfis)
        if (!p.path.isEmpty())
            sumiu_cache_perfis.insert(p.path);
    const auto [caminho, pontuacao] = _sumiu_escolher_ultimo_perfil(_sumiu_candidatos_rapidos());
    sumiu_perfil_atual = caminho;
    if (caminho)
        log_area->append(QStringLiteral("\n[MISSING?] Last opened profile recognized:\n-> ") + *caminho);
    _sumiu_mostrar_perfil();
}

bool TarvelinApp::_sumiu_na_subaba() const {
    // Both levels must match: the main tab and the sub-tab inside it. Before the tabs exist the
    // answer is false.
    return tabs && subtabs_extras && tabs->currentIndex() == indice_aba_funcoes_extras &&
           subtabs_extras->currentIndex() == indice_subaba_sumiu;
}

void TarvelinApp::_sumiu_ao_mudar_aba_principal(int /*_indice*/) {
    // The signal's index is not used; the current one is read from the tabs. A negative stored
    // index means the tab is absent, and is refused because currentIndex() can be -1 as well.
    if (!tabs || indice_aba_funcoes_extras < 0 || tabs->currentIndex() != indice_aba_funcoes_extras)
        return;
    if (subtabs_extras)
        _sumiu_ao_mudar_subaba(subtabs_extras->currentIndex());
}

void TarvelinApp::_sumiu_ao_mudar_subaba(int indice) {
    if (indice_subaba_sumiu < 0 || indice != indice_subaba_sumiu || !sumiu_lbl_perfil)
        return;
    // The slow scan runs until one has ended; after that the known candidates are enough.
    if (!_sumiu_ja_varreu)
        _sumiu_iniciar_varredura_perfil();
    else
        _sumiu_reconhecer_rapido();
}

void TarvelinApp::_sumiu_ao_mudar_estado_app(Qt::ApplicationState estado) {
    if (estado != Qt::ApplicationActive || !_sumiu_na_subaba())
        return;
    // Coming back from another program, such as Thunderbird just closed, may change which profile
    // was used last. Only the quick way is taken here, and not while other work is going on.
    if (_sumiu_ja_varreu && !_sumiu_ocupado && !_sumiu_varredura_em_andamento)
        _sumiu_reconhecer_rapido();
}
