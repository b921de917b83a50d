#pragma once
// File names as the file system holds them. On Linux a name is any bytes: one
// that is not valid UTF-8 (a Latin-1 "Entw\xfcrfe" left by an older tool or a
// copied disk) would not survive Qt's conversion, which turns every invalid byte
// into U+FFFD, and could then be neither opened nor copied. Here such a byte is
// kept in the text as a lone low surrogate (U+DC80 to U+DCFF, which no valid
// UTF-8 name can produce), so the name goes back to the same bytes. On Windows
// names are UTF-16 already and pass unchanged.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

namespace platform {

// A name (or path) read from the file system, every byte kept.
QString nome_de_bytes(QByteArrayView bytes);
// The bytes to hand to the file system for a name or path made by nome_de_bytes.
QByteArray bytes_de_nome(QStringView nome);
// Whether the text carries bytes that are not UTF-8.
bool tem_bytes_nao_utf8(QStringView nome);
// The name for the screen and the logs: each byte that is not UTF-8 as U+FFFD.
QString nome_para_exibir(const QString &nome);

// Opens `f` for reading `caminho`, a name that may carry bytes that are not UTF-8
// (QFile alone would open another name), only when it is a regular file: a pipe,
// socket or device is refused without blocking. `f` must be closed. False with
// `erro` saying why on failure.
bool abrir_para_leitura(QFile &f, const QString &caminho, QString *erro = nullptr);

// A QFile that opens the file its name's own bytes name, in every mode (QFile
// alone opens a name that is not UTF-8 as another name, U+FFFD in place of each
// such byte), and keeps that name as its fileName() once open. Used wherever
// mail is read for a decision or written.
class ArquivoNativo : public QFile {
public:
    ArquivoNativo() = default;
    explicit ArquivoNativo(const QString &caminho);
    void setFileName(const QString &caminho);
    QString fileName() const override;
    using QFile::open;
    bool open(OpenMode modo) override;

private:
    QString _caminho;
};

// The path with every link resolved, by the name's own bytes; empty when it cannot be resolved.
QString caminho_canonico(const QString &caminho);

} // namespace platform
