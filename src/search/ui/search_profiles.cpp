// The Find Emails profile table: the start-up discovery and the whole-computer scan.
#include "backup/diario_backup.h"
#include "mailstore/naming.h"
#include "profiles/global_profiles_worker.h"
#include "profiles/profiles_ini.h"
#include "profiles/recent_profiles.h"
#include "search/ui/pagina_busca.h"
#include "search/ui/search_members.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

// Appends one row at the end. The text of column 1 is what the rest of the page works from:
// _perfis_marcados returns it as the search target and on_expanded_profiles_found uses it to
// recognise profiles already listed.
void PaginaBusca::_adicionar_linha_perfil(const PerfilEncontrado &perfil, bool marcado) {
    const int linha = _table_profiles->rowCount();
    _table_profiles->insertRow(linha);
    auto *celula = new QWidget;
    auto *layout = new QHBoxLayout(celula);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto *caixa = new QCheckBox;
    caixa->setChecked(marcado);
    // Adding the box to the layout makes it a child of the cell widget, which is what lets
    // _perfis_marcados find it; the table then owns the cell widget.
    layout->addWidget(caixa);
    _table_profiles->setCellWidget(linha, 0, celula);
    _table_profiles->setItem(linha, 1, new QTableWidgetItem(perfil.path));
    _table_profiles->setItem(linha, 2, new QTableWidgetItem(::format_bytes(perfil.size)));
    // The time is in seconds and may have a fraction, while Qt wants whole milliseconds: 12.5
    // becomes 12500.
    const QDateTime quando = QDateTime::fromMSecsSinceEpoch(qint64(perfil.mtime * 1000.0));
    _table_profiles->setItem(linha, 3, new QTableWidgetItem(quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
}

// Tries the quick answer first, the recently opened profiles of the default folder, and starts a
// worker only when there are none. Both paths end in on_all_profiles_found, which undoes the wait
// cursor and busy display set here.
void PaginaBusca::start_global_profile_search() {
    if (_chamadas.procurando_perfil)
        _chamadas.procurando_perfil();
    // Override cursors stack, so each one set needs exactly one restore, done when the profiles
    // arrive.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    janela().mostrar_ocupado(true);

    // A page built without this callback gets an empty list and so goes straight to the worker.
    const QList<PerfilEncontrado> recentes =
        _chamadas.perfis_recentes_pasta_padrao ? _chamadas.perfis_recentes_pasta_padrao(20) : QList<PerfilEncontrado>();
    if (!recentes.isEmpty()) {
        janela().adicionar_log(QStringLiteral("⏳ %1 profile(s) opened in the last 20 minutes found in the default "
                                              "Thunderbird folder...")
                                   .arg(recentes.size()));
        // Called directly, with no thread involved, so the table is filled before this method
        // returns.
        on_all_profiles_found(recentes);
        return;
    }
    // The earlier worker is handed over before its pointer is overwritten on the next line.
    descartar_quando_terminar(_global_prof_worker);
    _global_prof_worker = new GlobalProfilesWorker(this);
    connect(_global_prof_worker, &GlobalProfilesWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(_global_prof_worker, &GlobalProfilesWorker::profiles_found_signal, this,
            [this](const QList<PerfilEncontrado> &perfis) { on_all_profiles_found(perfis); });
    _global_prof_worker->start();
}

// Rebuilds the table from nothing, so earlier rows and ticks are lost; on_expanded_profiles_found,
// in contrast, keeps them.
void PaginaBusca::on_all_profiles_found(const QList<PerfilEncontrado> &profiles) {
    QApplication::restoreOverrideCursor();
    janela().mostrar_ocupado(false);
    if (_chamadas.busca_perfil_terminou)
        _chamadas.busca_perfil_terminou();
    _table_profiles->setRowCount(0);

    // A backup of this program is the newest folder right after it was made: it must never
    // pass for the profile in use, nor become the next backup's source.
    QStringList listados_ini;
    for (const PerfilIni &p : listar_perfis_via_ini())
        listados_ini.append(p.caminho);
    // The result's rows and backup flags run in parallel by index, and a negative chosen index
    // means that no row qualified as the profile in use.
    const TabelaPerfisEncontrados tabela =
        ordenar_perfis_encontrados(profiles, listados_ini, destinos_backup_no_diario());
    // Picks the row to tick. A chosen index of 2 ticks row 2; with none chosen, row 0 is ticked
    // unless it is a backup; an empty table or a backup in front gives -1, which matches no row.
    // The emptiness test must come first, as front() needs an element.
    const int marcado = tabela.escolhido >= 0                                     ? tabela.escolhido
                        : (!tabela.linhas.isEmpty() && !tabela.eh_backup.front()) ? 0
                                                                                  : -1;
    for (int i = 0; i < tabela.linhas.size(); ++i) {
        _adicionar_linha_perfil(tabela.linhas[i], i == marcado);
        // The mark goes on the path item as hidden data, leaving the visible text unchanged.
        if (tabela.eh_backup[i])
            _table_profiles->item(i, 1)->setData(Qt::UserRole, true);
    }
    // Follows the chosen index, not the ticked row: when row 0 is ticked merely as a fallback,
    // this stays empty and no profile in use is announced.
    const QString mais_recente = tabela.escolhido >= 0 ? tabela.linhas[tabela.escolhido].path : QString();

    if (!mais_recente.isEmpty()) {
        if (_chamadas.perfil_encontrado)
            _chamadas.perfil_encontrado(mais_recente);
        janela().adicionar_log(QStringLiteral("\n[SUCCESS] Most recent active profile found at:\n-> ") + mais_recente);
        Q_EMIT perfil_recente_encontrado(mais_recente);
    } else if (_chamadas.perfil_nao_encontrado) {
        _chamadas.perfil_nao_encontrado();
    }
    // Sent last, once rows, ticks and backup marks are in place, and also when the table ended up
    // empty.
    Q_EMIT perfis_atualizados();
}

// Looks beyond the default folder without touching the present rows. The button stays disabled
// until on_expanded_profiles_found enables it again, so it cannot start a second scan over the
// first.
void PaginaBusca::expandir_busca_perfis() {
    _btn_expand_search->setEnabled(false);
    janela().adicionar_log(
        QStringLiteral("\n⏳ Looking for more profiles across the whole computer (all drives) -- this may "
                       "take a little longer..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    janela().mostrar_ocupado(true);
    descartar_quando_terminar(_expand_prof_worker);
    _expand_prof_worker = new GlobalProfilesWorker(this);
    connect(_expand_prof_worker, &GlobalProfilesWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(_expand_prof_worker, &GlobalProfilesWorker::profiles_found_signal, this,
            [this](const QList<PerfilEncontrado> &perfis) { on_expanded_profiles_found(perfis); });
    _expand_prof_worker->start();
}

void PaginaBusca::on_expanded_profiles_found(const QList<PerfilEncontrado> &profiles) {
    QApplication::restoreOverrideCursor();
    janela().mostrar_ocupado(false);
    _btn_expand_search->setEnabled(true);

    // Paths are compared as exact text with the rows already present, so a listed profile keeps
    // its row and its tick.
    QSet<QString> listados;
    for (int linha = 0; linha < _table_profiles->rowCount(); ++linha)
        if (QTableWidgetItem *item = _table_profiles->item(linha, 1))
            listados.insert(item->text());
    int adicionados = 0;
    const QStringList destinos = destinos_backup_no_diario();
    for (const PerfilEncontrado &p : profiles) {
        if (listados.contains(p.path))
            continue;
        // Added unticked, so a later search does not grow to cover profiles the user has not
        // picked.
        _adicionar_linha_perfil(p, false);
        // The row was just appended, so it is the last one.
        if (dentro_de_destino_backup(p.path, destinos)) // never the schedule's proposal
            _table_profiles->item(_table_profiles->rowCount() - 1, 1)->setData(Qt::UserRole, true);
        // Counts only new rows: five profiles found with three already listed log two.
        ++adicionados;
    }
    if (adicionados > 0)
        janela().adicionar_log(
            QStringLiteral("\n[SUCCESS] Full search: %1 new profile(s) added to the list above.").arg(adicionados));
    else
        janela().adicionar_log(
            QStringLiteral("\nFull search: no additional profile found -- the ones already listed cover "
                           "what exists on the computer."));
    // Sent even when nothing was added, so listeners cannot take it as proof of new rows.
    Q_EMIT perfis_atualizados();
}
