#pragma once
// The organised Year/Month layout under Local Folders: category, account and
// year are each an mbox file with a ".sbd" directory beside it, a month is an
// mbox file only, unrecognised mail lives in "Unidentified" at the root.
// Everything that creates or recognises that layout takes its paths from here.
#include <QString>

#include <optional>

inline const QString NOME_PASTA_NAO_IDENTIFICADOS = QStringLiteral("Unidentified");
inline const QString SUFIXO_SBD = QStringLiteral(".sbd");

// The profile's "Mail/Local Folders" directory.
QString caminho_local_folders_do_perfil(const QString &caminho_perfil);

// The directory that holds the sub-folders of the mail folder at `caminho_mbox`.
inline QString caminho_sbd(const QString &caminho_mbox) {
    return caminho_mbox + SUFIXO_SBD;
}

// The paths of one branch of the layout. Levels below the last one asked for
// stay empty (no account: only the category; no year: down to the account;
// no month: down to the year).
struct CaminhosEstrutura {
    QString categoria_mbox; // LF/categoria
    QString categoria_sbd;  // LF/categoria.sbd
    QString conta_mbox;     // .../categoria.sbd/conta
    QString conta_sbd;      // .../categoria.sbd/conta.sbd
    QString ano_mbox;       // .../conta.sbd/2024
    QString ano_sbd;        // .../conta.sbd/2024.sbd
    QString mes_mbox;       // .../2024.sbd/03 - March
};

CaminhosEstrutura caminhos_estrutura_organizada(const QString &caminho_local_folders, const QString &categoria,
                                                const QString &nome_conta = QString(),
                                                std::optional<int> ano = std::nullopt,
                                                const QString &mes_nome = QString());

// LF/Unidentified.
QString caminho_nao_identificados(const QString &caminho_local_folders);

// Whether a name may stand as one level of the layout: not empty, not "." or
// "..", no path separator and no control character (it would climb out of the
// tree or name something else). Account names are checked with it before any
// folder is made for them.
bool nome_aceito_na_estrutura(const QString &nome);
