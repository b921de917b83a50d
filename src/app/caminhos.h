#pragma once
// Where the program finds the files it ships with, and which paths it proposes when the user
// saves something or picks a folder.
#include <QString>

// The folder of every proposed save path and the fallback start folder of folder pickers:
// "C:\" on Windows, the user's home folder on Linux (override: TIVORE_SAVE_FOLDER).
QString PASTA_PADRAO_SALVAR();

// Full path of a file shipped beside the program, by bare file name. Does not test that it exists.
// Folder: TIVORE_RESOURCE_DIR when set; else the executable's folder, or, for an installed Linux
// build whose files are not beside the executable, <prefix>/share/tivore-tool; else the current folder.
QString resource_path(const QString &relative_path);

// The folder resource_path() resolves names against.
QString pasta_recursos();

// PASTA_PADRAO_SALVAR() joined with `nome_arquivo` cleaned of the characters Windows refuses in a
// name (each run becomes one "_"), blanks and dots stripped from both ends, cut to 120 characters;
// "file" when nothing is left.
QString caminho_padrao_salvar(const QString &nome_arquivo);

// Only the cleaned name of caminho_padrao_salvar().
QString nome_arquivo_limpo_para_salvar(const QString &nome_arquivo);

// The stripped `texto_atual` when it names an existing folder, else PASTA_PADRAO_SALVAR().
QString pasta_inicial_salvar(const QString &texto_atual = QString());

// The IMAP-to-POP3 help screenshot of the organisation tab: the English file when shipped.
QString nome_imagem_ajuda_pop();
