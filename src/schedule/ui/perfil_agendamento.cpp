// The schedule's source profile: preselection, the drive-wide scan behind the
// button, the menu of profiles, and the two folder pickers.
#include "app/caminhos.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "profiles/global_profiles_worker.h"
#include "schedule/config_agendamento.h"
#include "schedule/ui/menu_perfis_agendamento.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace {
const QString TEXTO_BOTAO_INICIAL = QStringLiteral("Click to choose a profile...");
const QString FORMATO_ULTIMO_ACESSO = QStringLiteral("dd/MM/yyyy HH:mm:ss");
} // namespace

void TarvelinApp::_selecionar_perfil_agendamento(const QString &caminho) {
    _perfil_agenda_selecionado = caminho;
    btn_agenda_perfil->setText(caminho.size() > 70 ? QStringLiteral("...") + caminho.right(67) : caminho);
    btn_agenda_perfil->setToolTip(caminho);
}

void TarvelinApp::_atualizar_combo_perfis_agendamento() {
    if (!btn_agenda_perfil || !_perfil_agenda_selecionado.isEmpty())
        return;
    std::optional<ConfigAgendamento> config;
    try {
        config = carregar_config_agendamento();
    } catch (const ErroPastaDados &) {
        return;
    }
    if (config) {
        const QString salvo = config->texto("perfil_origem");
        if (!salvo.isEmpty()) {
            _selecionar_perfil_agendamento(salvo);
            return;
        }
    }
    // The first listed profile that is no backup of this program (such rows are marked).
    for (int linha = 0; pagina_busca()->table_profiles() && linha < pagina_busca()->table_profiles()->rowCount();
         ++linha) {
        const QTableWidgetItem *celula = pagina_busca()->table_profiles()->item(linha, 1);
        if (celula && !celula->data(Qt::UserRole).toBool()) {
            _selecionar_perfil_agendamento(celula->text());
            return;
        }
    }
}

void TarvelinApp::abrir_menu_perfis_agendamento() {
    if (agenda_prof_worker && agenda_prof_worker->isRunning())
        return;
    _texto_botao_perfil_antes_da_busca = btn_agenda_perfil->text();
    btn_agenda_perfil->setEnabled(false);
    btn_agenda_perfil->setText(QStringLiteral("🔎 Searching for profiles on all drives..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress_bar->setRange(0, 0); // busy indicator: an export may have left a 0..N range
    progress_bar->setVisible(true);
    adicionar_log(QStringLiteral("\n⏳ Searching for ALL Thunderbird profiles on all drives before opening the list -- "
                                 "this may take a little while..."));
    // A finished scan's worker is dropped once its thread is done; a running one is never deleted.
    if (agenda_prof_worker) {
        agenda_prof_worker->wait();
        agenda_prof_worker->deleteLater();
    }
    auto *w = new GlobalProfilesWorker;
    w->setParent(this);
    agenda_prof_worker = w;
    connect(w, &GlobalProfilesWorker::log_signal, this, &TarvelinApp::adicionar_log);
    connect(w, &GlobalProfilesWorker::profiles_found_signal, this, &TarvelinApp::_on_busca_completa_perfis_agendamento);
    w->start();
}

void TarvelinApp::_on_busca_completa_perfis_agendamento(const QList<PerfilEncontrado> &profiles) {
    progress_bar->setVisible(false);
    btn_agenda_perfil->setEnabled(true);
    // The merge takes down this scan's wait cursor (only that one) and would re-enable the Find Emails
    // whole-computer search, which may still be running its own scan.
    const bool busca_ampliada_livre =
        !pagina_busca()->btn_expand_search() || pagina_busca()->btn_expand_search()->isEnabled();
    pagina_busca()->on_expanded_profiles_found(profiles);
    if (pagina_busca()->btn_expand_search())
        pagina_busca()->btn_expand_search()->setEnabled(busca_ampliada_livre);
    if (!_perfil_agenda_selecionado.isEmpty()) {
        _selecionar_perfil_agendamento(_perfil_agenda_selecionado);
    } else {
        btn_agenda_perfil->setText(_texto_botao_perfil_antes_da_busca.isEmpty() ? TEXTO_BOTAO_INICIAL
                                                                                : _texto_botao_perfil_antes_da_busca);
    }
    _mostrar_menu_perfis_agendamento();
}

void TarvelinApp::_mostrar_menu_perfis_agendamento() {
    struct Entrada {
        QDateTime acesso;
        QString caminho;
    };
    QList<Entrada> entradas;
    const int linhas = pagina_busca()->table_profiles() ? pagina_busca()->table_profiles()->rowCount() : 0;
    for (int linha = 0; linha < linhas; ++linha) {
        const QTableWidgetItem *caminho = pagina_busca()->table_profiles()->item(linha, 1);
        if (!caminho)
            continue;
        QDateTime acesso;
        if (const QTableWidgetItem *data = pagina_busca()->table_profiles()->item(linha, 3))
            acesso = QDateTime::fromString(data->text(), FORMATO_ULTIMO_ACESSO);
        entradas.append({acesso, caminho->text()});
    }
    // Newest first; rows without a readable date last; equal dates keep the table's order.
    std::stable_sort(entradas.begin(), entradas.end(), [](const Entrada &a, const Entrada &b) {
        if (a.acesso.isValid() != b.acesso.isValid())
            return a.acesso.isValid();
        return a.acesso.isValid() && a.acesso > b.acesso;
    });

    QMenu menu(this);
    for (const Entrada &e : std::as_const(entradas)) {
        // A "&" in a path is shown as itself, not taken as a shortcut mark.
        QAction *acao = menu.addAction(QString(e.caminho).replace(QLatin1Char('&'), QStringLiteral("&&")));
        acao->setData(e.caminho);
        const QString caminho = e.caminho;
        connect(acao, &QAction::triggered, this, [this, caminho] { _selecionar_perfil_agendamento(caminho); });
    }
    if (entradas.isEmpty())
        menu.addAction(QStringLiteral("No profile found -- use 'Select manually' next to it"))->setEnabled(false);
    QAction *escolhida =
        agendamento_ui::executar_menu(menu, btn_agenda_perfil->mapToGlobal(QPoint(0, btn_agenda_perfil->height())));
    // A stand-in pop-up only names its choice; make sure the choice is applied once.
    if (escolhida && escolhida->isEnabled() && escolhida->data().isValid() &&
        _perfil_agenda_selecionado != escolhida->data().toString())
        _selecionar_perfil_agendamento(escolhida->data().toString());
}

void TarvelinApp::browse_agenda_perfil_manual() {
    const QString pasta =
        dialogos::escolher_pasta(this, QStringLiteral("Select Thunderbird Profile Folder"), QString());
    if (!pasta.isEmpty())
        _selecionar_perfil_agendamento(pasta);
}

void TarvelinApp::browse_agenda_destino() {
    const QString pasta = dialogos::escolher_pasta(this, QStringLiteral("Select Destination for Automatic Backups"),
                                                   pasta_inicial_salvar(txt_agenda_destino->text()));
    if (!pasta.isEmpty())
        txt_agenda_destino->setText(pasta);
}
