#pragma once
// An exclusive lock on a file that the operating system drops when the process
// dies (flock on Linux, LockFileEx on Windows). Taken without waiting: a lock
// held elsewhere (another process, or another open of the same file in this
// one) is refused at once.
#include <QByteArray>
#include <QString>

namespace platform {

class TravaArquivo {
public:
    TravaArquivo() = default;
    ~TravaArquivo();
    TravaArquivo(TravaArquivo &&outra) noexcept;
    TravaArquivo &operator=(TravaArquivo &&outra) noexcept;
    TravaArquivo(const TravaArquivo &) = delete;
    TravaArquivo &operator=(const TravaArquivo &) = delete;

    enum class Estado { Obtida, Ocupada, Erro };
    // Creates `caminho` when missing and tries to lock it. On `Ocupada` the lock
    // is held elsewhere; on `Erro` `erro` says why it could not be tried.
    Estado tentar(const QString &caminho, QString *erro = nullptr);
    bool ativa() const;
    // Replaces the locked file's content (who holds it), forced to disk.
    bool escrever_conteudo(const QByteArray &conteudo);
    void liberar();

private:
#ifdef Q_OS_WIN
    void *_handle = nullptr;
#else
    int _fd = -1;
#endif
};

// The content of a lock file, read without taking the lock (what its holder wrote).
QByteArray ler_conteudo_trava(const QString &caminho);

} // namespace platform
