// The Find Emails profile table: the start-up discovery and the whole-computer scan.
#include "app/ui/tarvelin_app.h"
#include "backup/diario_backup.h"
#include "backup/ui/pagina_backup.h"
#include "base/ui/area_log.h"
#include "mailstore/naming.h"
#include "profiles/global_profiles_worker.h"
#include "profiles/profiles_ini.h"
#include "profiles/recent_profiles.h"
#include "schedule/ui/pagina_agendamento.h"
#include "search/ui/search_members.h"
#include "slimming/ui/pagina_reduzir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

void TarvelinApp::_adicionar_linha_perfil(const PerfilEncontrado &perfil, bool marcado) {
    const int linha = table_profiles->rowCount();
    table_profiles->insertRow(linha);
    auto *celula = new QWidget;
    auto *layout = new QHBoxLayout(celula);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto *caixa = new QCheckBox;
    caixa->setChecked(marcado);
    layout->addWidget(caixa);
    table_profiles->setCellWidget(linha, 0, celula);
    table_profiles->setItem(linha, 1, new QTableWidgetItem(perfil.path));
    table_profiles->setItem(linha, 2, new QTableWidgetItem(::format_bytes(static_cast<double>(perfil.size))));
    const QDateTime quando = QDateTime::fromMSecsSinceEpoch(qint64(perfil.mtime * 1000.0));
    table_profiles->setItem(linha, 3, new QTableWidgetItem(quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
}

void TarvelinApp::start_global_profile_search() {
    if (pagina_backup())
        pagina_backup()->mostrar_procurando_perfil();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress_bar->setRange(0, 0); // busy indicator: an export may have left a 0..N range
    progress_bar->setVisible(true);

    const QList<PerfilEncontrado> recentes = buscar_perfis_recentes_pasta_padrao(20);
    if (!recentes.isEmpty()) {
        log_area->append(QStringLiteral("⏳ %1 profile(s) opened in the last 20 minutes found in the default "
                                        "Thunderbird folder...")
                             .arg(recentes.size()));
        on_all_profiles_found(recentes);
        return;
    }
    descartar_quando_terminar(global_prof_worker);
    global_prof_worker = new GlobalProfilesWorker(this);
    connect(global_prof_worker, &GlobalProfilesWorker::log_signal, log_area, &AreaLog::append);
    connect(global_prof_worker, &GlobalProfilesWorker::profiles_found_signal, this,
            [this](const QList<PerfilEncontrado> &perfis) { on_all_profiles_found(perfis); });
    global_prof_worker->start();
}

void TarvelinApp::on_all_profiles_found(const QList<PerfilEncontrado> &profiles) {
    QApplication::restoreOverrideCursor();
    progress_bar->setVisible(false);
    if (pagina_backup())
        pagina_backup()->parar_piscar();
    table_profiles->setRowCount(0);

    // A backup of this program is the newest folder right after it was made: it must never
    // pass for the profile in use, nor become the next backup's source.
    QStringList listados_ini;
    for (const PerfilIni &p : listar_perfis_via_ini())
        listados_ini.append(p.caminho);
    const TabelaPerfisEncontrados tabela =
        ordenar_perfis_encontrados(profiles, listados_ini, destinos_backup_no_diario());
    const int marcado = tabela.escolhido >= 0                                     ? tabela.escolhido
                        : (!tabela.linhas.isEmpty() && !tabela.eh_backup.front()) ? 0
                                                                                  : -1;
    for (int i = 0; i < tabela.linhas.size(); ++i) {
        _adicionar_linha_perfil(tabela.linhas[i], i == marcado);
        if (tabela.eh_backup[i])
            table_profiles->item(i, 1)->setData(Qt::UserRole, true);
    }
    const QString mais_recente = tabela.escolhido >= 0 ? tabela.linhas[tabela.escolhido].path : QString();

    if (!mais_recente.isEmpty()) {
        if (pagina_backup())
            pagina_backup()->mostrar_perfil_encontrado(mais_recente);
        log_area->append(QStringLiteral("\n[SUCCESS] Most recent active profile found at:\n-> ") + mais_recente);
        if (pagina_reduzir() && pagina_reduzir()->txt_reduzir_ativo()->text().trimmed().isEmpty()) {
            pagina_reduzir()->txt_reduzir_ativo()->setText(mais_recente);
            pagina_reduzir()->_atualizar_sugestao_backup_reduzir();
        }
    } else if (pagina_backup()) {
        pagina_backup()->mostrar_perfil_nao_encontrado();
    }
    if (pagina_agendamento())
        pagina_agendamento()->_atualizar_combo_perfis_agendamento();
}

void TarvelinApp::expandir_busca_perfis() {
    btn_expand_search->setEnabled(false);
    log_area->append(QStringLiteral("\n⏳ Looking for more profiles across the whole computer (all drives) -- this may "
                                    "take a little longer..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress_bar->setRange(0, 0); // busy indicator: an export may have left a 0..N range
    progress_bar->setVisible(true);
    descartar_quando_terminar(expand_prof_worker);
    expand_prof_worker = new GlobalProfilesWorker(this);
    connect(expand_prof_worker, &GlobalProfilesWorker::log_signal, log_area, &AreaLog::append);
    connect(expand_prof_worker, &GlobalProfilesWorker::profiles_found_signal, this,
            [this](const QList<PerfilEncontrado> &perfis) { on_expanded_profiles_found(perfis); });
    expand_prof_worker->start();
}

void TarvelinApp::on_expanded_profiles_found(const QList<PerfilEncontrado> &profiles) {
    QApplication::restoreOverrideCursor();
    progress_bar->setVisible(false);
    btn_expand_search->setEnabled(true);

    QSet<QString> listados;
    for (int linha = 0; linha < table_profiles->rowCount(); ++linha)
        if (QTableWidgetItem *item = table_profiles->item(linha, 1))
            listados.insert(item->text());
    int adicionados = 0;
    const QStringList destinos = destinos_backup_no_diario();
    for (const PerfilEncontrado &p : profiles) {
        if (listados.contains(p.path))
            continue;
        _adicionar_linha_perfil(p, false);
        if (dentro_de_destino_backup(p.path, destinos)) // never the schedule's proposal
            table_profiles->item(table_profiles->rowCount() - 1, 1)->setData(Qt::UserRole, true);
        ++adicionados;
    }
    if (adicionados > 0)
        log_area->append(
            QStringLiteral("\n[SUCCESS] Full search: %1 new profile(s) added to the list above.").arg(adicionados));
    else
        log_area->append(QStringLiteral("\nFull search: no additional profile found -- the ones already listed cover "
                                        "what exists on the computer."));
    if (pagina_agendamento())
        pagina_agendamento()->_atualizar_combo_perfis_agendamento();
}
