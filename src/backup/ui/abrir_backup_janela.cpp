// The Open Backup list and the opening of a listed folder in Thunderbird.
#include "backup/abrir_backup.h"
#include "backup/ui/pagina_abrir_backup.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "mailstore/journal.h"
#include "platform/environment.h"
#include "profiles/profiles_ini.h"
#include "profiles/thunderbird_program.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

// Rebuilds the whole list from the journal's backup entries dated 2000-01-01 to today, the folders
// found by searches, the profiles listed in the ini and the imports reported to
// mostrar_copia_nova. Callers change the remembered lists first and then call this, so no row is
// patched singly.
void PaginaAbrirBackup::_montar_lista_abrir_backup() {
    // Clearing deletes the old items: a QListWidgetItem pointer taken before a rebuild must not be
    // used after it.
    _lista_abrir_backup->clear();
    // The journal's skipped lines go to the log once it exists (this list is built with the window).
    const QList<EntradaRegistroAcoes> entradas =
        carregar_entradas_do_tipo(QDate(2000, 1, 1), QDate::currentDate(), TIPO_BACKUP, [this](const QString &aviso) {
            if (_log_pronto)
                janela().adicionar_log(aviso);
            else
                qWarning("%s", qUtf8Printable(aviso));
        });
    const QList<LinhaAbrirBackup> linhas =
        montar_linhas_abrir_backup(entradas, _backups_extras_abrir, listar_perfis_via_ini(), _importados_abrir);
    for (const LinhaAbrirBackup &l : linhas) {
        auto *item = new QListWidgetItem(l.texto, _lista_abrir_backup);
        // UserRole holds the folder and UserRole + 1 the main-profile flag. Opening a row and the
        // check for open profiles read these back instead of the visible text.
        item->setData(Qt::UserRole, l.caminho);
        item->setData(Qt::UserRole + 1, l.principal);
        item->setToolTip(l.caminho);
    }
    if (linhas.isEmpty()) {
        auto *item =
            new QListWidgetItem(QStringLiteral("No backup or profile found. Use the button below to look in a folder."),
                                _lista_abrir_backup);
        // Without flags the placeholder can't be selected, and without a UserRole path
        // _abrir_item_backup would return at its empty-path test.
        item->setFlags(Qt::NoItemFlags);
    }
}

// Only an import has its folder remembered here. For a backup, pasta isn't used and the new row
// has to come from the sources the rebuild reads, so its journal entry must be written before this
// call.
void PaginaAbrirBackup::mostrar_copia_nova(const QString &pasta, bool importacao) {
    if (importacao && !_importados_abrir.contains(pasta))
        _importados_abrir << pasta;
    _montar_lista_abrir_backup();
}

void PaginaAbrirBackup::_procurar_backup_em_outra_pasta() {
    const QString pasta = dialogos::escolher_pasta(
        window(), QStringLiteral("Select the Backup folder (or the folder that holds several Backups)"), QString());
    // With no folder chosen, the list and the status text stay as they are.
    if (pasta.isEmpty())
        return;
    const QStringList achados = procurar_backups_em_pasta(pasta);
    if (achados.isEmpty()) {
        dialogos::informacao(window(), QStringLiteral("No backup found"),
                             QStringLiteral("I couldn't find any Thunderbird backup in that folder.\n\nChoose the "
                                            "backup folder itself (the one that has the prefs.js file inside) or the "
                                            "folder that holds several backups."));
        return;
    }
    // Results of successive searches add up; a folder already remembered, compared as exact text,
    // isn't added twice.
    for (const QString &p : achados)
        if (!_backups_extras_abrir.contains(p))
            _backups_extras_abrir << p;
    _montar_lista_abrir_backup();
    // The number counts what this search found, not the rows added: with three found and two
    // already remembered, one is appended and the text still says 3.
    _lbl_abrir_backup_status->setText(QStringLiteral("I found ") + QString::number(achados.size()) +
                                      QStringLiteral(" backup(s) in that folder. Click one of them in the list to open "
                                                     "it."));
}

bool PaginaAbrirBackup::_parece_perfil_thunderbird(const QString &pasta) {
    return parece_perfil_thunderbird(pasta);
}

QString PaginaAbrirBackup::_norm_caminho_perfil(const QString &caminho) {
    return chave_perfil(caminho);
}

bool PaginaAbrirBackup::_perfil_travado(const QString &caminho) {
    return perfil_travado(caminho);
}

// The candidates are the paths of the rows now in the list, so the answer depends on the list
// having been built.
QStringList PaginaAbrirBackup::_perfis_abertos_agora() const {
    QStringList listados;
    for (int i = 0; i < _lista_abrir_backup->count(); ++i)
        listados << _lista_abrir_backup->item(i)->data(Qt::UserRole).toString();
    return perfis_abertos_agora(listados);
}

// Opens a listed folder after a chain of checks, each of which can end the method. The outright
// refusals (missing folder, profile already open, limit reached) come before the confirmations
// about a missing prefs.js and the main profile, so the user isn't asked to confirm an opening
// that would be refused anyway.
void PaginaAbrirBackup::_abrir_item_backup(QListWidgetItem *item) {
    if (!item)
        return;
    const QString caminho = item->data(Qt::UserRole).toString();
    if (caminho.isEmpty())
        return;
    const double agora = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // A click less than 3 seconds after the click that last opened a folder is ignored without a
    // message: 2.5 seconds is too soon, 3.0 is accepted.
    if (agora - _ultimo_clique_abrir_backup < 3.0)
        return;
    if (!QFileInfo(caminho).isDir()) {
        dialogos::aviso(window(), QStringLiteral("Folder not found"),
                        QStringLiteral("That folder is no longer available (is the external drive or USB stick "
                                       "connected?)."));
        // The rebuild drops rows that no longer apply and also deletes item, so the method must
        // return right after it.
        _montar_lista_abrir_backup();
        return;
    }
    const bool principal = item->data(Qt::UserRole + 1).toBool();
    const QStringList abertos = _perfis_abertos_agora();
    const QString chave = _norm_caminho_perfil(caminho);
    for (const QString &p : abertos) {
        // Both sides go through the same normalisation, so the comparison is between keys, not
        // between paths as written. This test precedes the limit, so a profile already open gets
        // this message even when the limit is reached.
        if (_norm_caminho_perfil(p) == chave) {
            dialogos::informacao(window(), QStringLiteral("This profile is already open"),
                                 QStringLiteral("This profile is already open in Thunderbird.\n\nUse the window that "
                                                "is already open (if you can't find it, look in the %1).")
                                     .arg(platform::texto_do_sistema(QStringLiteral("Windows taskbar"),
                                                                     QStringLiteral("taskbar or window list"))));
            return;
        }
    }
    QStringList itens;
    for (const QString &p : abertos)
        itens << QStringLiteral("\u2022 ") + p;
    const QString lista = itens.join(QLatin1Char('\n'));
    // The requested folder would be one more, so a count equal to the limit is already refused.
    if (abertos.size() >= LIMITE_PERFIS_ABERTOS) {
        dialogos::aviso(window(), QStringLiteral("Open profiles limit"),
                        QStringLiteral("There are already ") + QString::number(abertos.size()) +
                            QStringLiteral(" profiles open right now:\n\n") + lista +
                            QStringLiteral("\n\nThe maximum is ") + QString::number(LIMITE_PERFIS_ABERTOS) +
                            QStringLiteral(" profiles open at the same time, so the computer doesn't get slow.\n\n"
                                           "Close Thunderbird for one of them and double-click again."));
        return;
    }
    // Exactly one open profile leads to advice the user can override, unlike the limit above.
    if (abertos.size() == 1) {
        dialogos::CaixaPersonalizada c;
        c.parent = window();
        c.icone = QMessageBox::Warning;
        c.titulo = QStringLiteral("A profile is already open");
        c.texto = QStringLiteral("There is already a profile open right now:\n\n") + lista +
                  QStringLiteral("\n\nI advise you to close the Thunderbird of that profile before opening another "
                                 "one: large profiles open together make the computer slow.\n\nYou can have at most ") +
                  QString::number(LIMITE_PERFIS_ABERTOS) + QStringLiteral(" profiles open at the same time.");
        c.botoes = {{QStringLiteral(" I'll close the open profile first "), QMessageBox::RejectRole},
                    {QStringLiteral(" Open as a second profile anyway "), QMessageBox::AcceptRole}};
        // Button 0, closing the other profile first, is both the default and the escape choice.
        // Opening goes on only when the result is 1, the second button.
        c.indice_padrao = 0;
        c.indice_escape = 0;
        if (dialogos::caixa_personalizada(c) != 1)
            return;
    }
    // A missing prefs.js leads to a question, not a refusal, and a folder of that name doesn't
    // count as the file.
    if (!QFileInfo(QDir(caminho).filePath(QStringLiteral("prefs.js"))).isFile()) {
        if (caixa_pergunta_sim_nao(window(), QStringLiteral("Folder without Thunderbird settings"),
                                   QStringLiteral("This folder doesn't have the prefs.js file, so it doesn't look like "
                                                  "a complete profile.\n\nIf I open Thunderbird on it, it may create "
                                                  "new files inside the folder.\nOpen anyway?")) != QMessageBox::Yes)
            return;
    }
    if (principal) {
        if (caixa_pergunta_sim_nao(
                window(), QStringLiteral("This is your main profile"),
                QStringLiteral("This is the profile you use every day. It will be opened in offline "
                               "mode.\n\nAfterwards, when you open Thunderbird normally, it may stay "
                               "in offline mode: if that happens, uncheck \"Work Offline\" in the "
                               "File menu.\n\nOpen anyway?")) != QMessageBox::Yes)
            return;
    }
    // Stored only once all the questions are passed, so a cancelled attempt doesn't block the next
    // double-click. The value is the time of the click, taken before the dialogs.
    _ultimo_clique_abrir_backup = agora;
    const auto [ok, mensagem] = abrir_copia_no_thunderbird(caminho);
    if (ok) {
        _lbl_abrir_backup_status->setText(QStringLiteral("✅ ") + mensagem);
    } else {
        // Resetting to zero lifts the 3-second block, so the user can try again at once after a
        // failure.
        _ultimo_clique_abrir_backup = 0.0;
        dialogos::aviso(window(), QStringLiteral("Couldn't open"), mensagem);
    }
}
