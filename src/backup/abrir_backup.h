#pragma once
// The Open Backup list: which folders it offers, how two paths name the same
// folder, which profiles Thunderbird holds open right now.
#include "mailstore/journal.h"
#include "profiles/profiles_ini.h"

#include <QList>
#include <QString>
#include <QStringList>

// True when the folder holds "prefs.js" (a regular file), an "ImapMail" folder or a "Mail" folder.
bool parece_perfil_thunderbird(const QString &pasta);

// Two paths name the same listed folder when their keys are equal (normalised, case folded as the
// platform's file system compares).
QString chave_pasta(const QString &caminho);

// The key of a profile path as a command line or a list row gives it: blanks, then double quotes,
// trimmed at both ends before the folder key.
QString chave_perfil(const QString &caminho);

// A journal time "%Y-%m-%d %H:%M:%S" shown as "%d/%m/%Y %H:%M"; any other text unchanged.
QString formatar_quando_backup(const QString &quando);

struct LinhaAbrirBackup {
    QString texto;
    QString caminho;
    bool principal = false;
};

// The rows in order: journal backups (newest first, as given), folders found by the search in
// another folder, profiles imported while the window is open, profiles.ini profiles; each folder once
// (first wins), only folders that exist.
QList<LinhaAbrirBackup> montar_linhas_abrir_backup(const QList<EntradaRegistroAcoes> &entradas,
                                                   const QStringList &extras, const QList<PerfilIni> &perfis,
                                                   const QStringList &importados = {});

// The search in another folder: the folder itself when it looks like a profile, else its
// sub-folders that do and, below the others, their sub-folders that do; names in descending order,
// two levels at most.
QStringList procurar_backups_em_pasta(const QString &pasta);

// True when Thunderbird holds the profile's lock file.
bool perfil_travado(const QString &pasta);

// The profiles open right now: the "-profile"/"--profile" arguments of running Thunderbird
// processes (child processes left out), then the listed folders whose lock file is held; each
// once, in the order first found.
QStringList perfis_abertos_agora(const QStringList &caminhos_listados);
