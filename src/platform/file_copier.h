#pragma once
// Whole-file copy and directory listing for the profile copies.
//
// The real copier keeps the last-modification time (and the access time and
// permission bits) and replaces whatever a failed earlier attempt left at the
// destination. Tests install a fake copier to script locked, vanishing or
// failing files, since Linux cannot produce the sharing violations that a
// running Thunderbird causes on Windows.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform {

struct ResultadoCopiaArquivo {
    bool ok = false;
    // The file is held by another process (a sharing or lock violation on Windows).
    bool bloqueado = false;
    // Size of the destination, read right after the copy (valid when ok).
    qint64 bytes = 0;
    // The platform's description of the failure (when !ok).
    QString erro;
};

class FileCopier {
public:
    virtual ~FileCopier() = default;
    virtual ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) = 0;
};

// The copier in use: the native one unless a test installed another.
FileCopier &file_copier();
// Installs a copier for tests; nullptr restores the native one. The caller keeps ownership.
void set_file_copier_para_testes(FileCopier *copier);

// The native copy, whatever copier is installed.
ResultadoCopiaArquivo copiar_arquivo_nativo(const QString &origem, const QString &destino);

// Entries of one folder, in the order the file system lists them.
struct ListagemPasta {
    bool ok = false;
    QString erro;
    QStringList arquivos;      // regular files only
    QStringList pastas;        // real folders (links to folders are left out)
    QStringList links_pasta;   // symbolic links that point to folders
    QStringList links_arquivo; // other symbolic links: to files, dangling or looping
    QStringList especiais;     // pipes, sockets and devices: never opened as files
};
ListagemPasta listar_pasta(const QString &pasta);
// Test seam: answers listar_pasta for the folders it knows (std::nullopt: the real listing);
// an empty function restores the real listing. Lets a test make a folder unreadable as root.
void set_listagem_para_testes(std::function<std::optional<ListagemPasta>(const QString &)> f);

// Creates `pasta` (and every missing parent). `criada` tells whether `pasta`
// itself was created by this call, so that a clean-up never removes a folder
// that was there before.
struct CriacaoPasta {
    bool ok = false;
    bool criada = false;
    QString erro;
};
CriacaoPasta criar_pasta(const QString &pasta);

// What a path names without following a final symbolic link.
enum class TipoEntrada { Nada, Arquivo, Pasta, Link, Outro };
TipoEntrada tipo_entrada(const QString &caminho);
// Whether the path names a folder, links followed (by the name's own bytes, as every function here).
bool eh_pasta(const QString &caminho);

// Size of a file (following links); -1 and the error text when it can't be read.
qint64 tamanho_arquivo(const QString &caminho, QString *erro = nullptr);

// Removes a folder tree without following links, stopping at the first error.
bool remover_arvore(const QString &pasta, QString *erro);

// Whether another process holds the (lock) file: on Windows opening it for reading fails with a
// sharing or access violation; on Linux opening it is refused or another process holds an fcntl
// lock on it (Thunderbird locks its .parentlock that way). Any other error counts as not held.
bool arquivo_trava_em_uso(const QString &caminho);
// Test seam: answers arquivo_trava_em_uso for the paths it knows (return std::nullopt for others);
// an empty function restores the real test.
void set_trava_arquivo_para_testes(std::function<std::optional<bool>(const QString &)> f);

} // namespace platform
