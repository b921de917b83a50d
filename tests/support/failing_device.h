#pragma once
// Failure injection for tests of code that writes mail.
//
// FalhasInjetadas installs failures into the platform's file operations
// (platform::set_injecao_falhas_para_testes) for its lifetime: a full disk, a
// failing forced write, a short read, a refused replace, a file held by another
// program. Files are chosen by the end of their path.
//
// FailingDevice is a QIODevice over a buffer whose writes fail after a given
// number of bytes and whose reads stop early, for code that writes to a device.
#include <QBuffer>
#include <QString>

#include <atomic>
#include <memory>

namespace testsupport {

class FalhasInjetadas {
public:
    FalhasInjetadas();
    ~FalhasInjetadas();
    FalhasInjetadas(const FalhasInjetadas &) = delete;
    FalhasInjetadas &operator=(const FalhasInjetadas &) = delete;

    // Writes to a file whose path ends with `sufixo` fail once the file would pass `limite` bytes.
    FalhasInjetadas &disco_cheio(const QString &sufixo, qint64 limite = 0);
    // The first time such a file, once longer than `posicao`, is forced to disk, its
    // byte at `posicao` is changed on disk (the size stays) and the sync succeeds.
    FalhasInjetadas &byte_trocado_no_disco(const QString &sufixo, qint64 posicao);
    // Forcing such a file to disk fails.
    FalhasInjetadas &sync_falha(const QString &sufixo);
    // Forcing the entries of a folder whose path ends with `sufixo` to disk fails.
    FalhasInjetadas &sync_pasta_falha(const QString &sufixo);
    // Reads of such a file at or past `posicao` find nothing (the file seems to end there).
    FalhasInjetadas &leitura_curta(const QString &sufixo, qint64 posicao);
    // Reads of such a file fail with an error.
    FalhasInjetadas &leitura_falha(const QString &sufixo);
    // Replacing a file whose path ends with `sufixo` is refused (permission), every time.
    FalhasInjetadas &substituicao_recusada(const QString &sufixo);
    // Cutting such a file to a size fails.
    FalhasInjetadas &truncagem_falha(const QString &sufixo);
    // The in-use probe answers true for such a file.
    FalhasInjetadas &em_uso(const QString &sufixo);
    // The free-space probe reports `bytes` for a path ending with `sufixo` (-1: unknown).
    // Once one is set, every other path reports unknown.
    FalhasInjetadas &espaco_livre(const QString &sufixo, qint64 bytes);

    int substituicoes_tentadas() const;
    // Reads made through the platform's read (any file) since the failures were installed.
    int leituras() const;
    // The paths the free-space probe was asked about, in order.
    QStringList espacos_perguntados() const;

private:
    struct Estado;
    void instalar();
    std::shared_ptr<Estado> _estado;
};

class FailingDevice : public QBuffer {
public:
    explicit FailingDevice(qint64 falhar_escrita_apos = -1, qint64 leitura_ate = -1, QObject *parent = nullptr)
        : QBuffer(parent), _falhar_apos(falhar_escrita_apos), _leitura_ate(leitura_ate) {}

protected:
    qint64 writeData(const char *data, qint64 len) override;
    qint64 readData(char *data, qint64 maxlen) override;

private:
    qint64 _falhar_apos;
    qint64 _leitura_ate;
};

} // namespace testsupport
