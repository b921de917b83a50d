/*
 * Answers two questions before a mail file is rewritten, without changing anything on disk. The
 * identity check goes from cheap tests to costly ones: file state, size, same-file test, then a
 * block-by-block comparison. It takes both files' states before opening them and again after the
 * last byte, so a positive answer belongs to the state it returns. The space check is independent
 * of it and turns negative only on a measured shortage.
 */
#include "cleanup/identidade_backup.h"

#include "mailstore/mbox_rewrite.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace cleanup {

namespace {

// Reads exactly `n` bytes unless the file ends or fails first; -1 on a read error.
qint64 ler_bloco(QFile &f, char *dados, qint64 n) {
    qint64 feito = 0;
    // One read may return less than was asked, so reading goes on until the count is full. Asked
    // for 10 bytes, reads of 6 and 4 give 10; reads of 6 and 0 give 6, which tells the caller the
    // file ended.
    while (feito < n) {
        const qint64 k = platform::ler(f, dados + feito, n - feito);
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        feito += k;
    }
    return feito;
}

CopiaIdentica nao(const QString &motivo) {
    CopiaIdentica r;
    r.motivo = motivo;
    return r;
}

} // namespace

QString texto_progresso_identidade(const QString &caminho, qint64 lidos, qint64 total) {
    // Integer division rounds down: 8388608 of 20000000 bytes shows 41%. A total of zero would
    // divide by zero, so it counts as complete.
    const qint64 pct = total > 0 ? std::min<qint64>(100, lidos * 100 / total) : 100;
    return QStringLiteral("Comparing with the Backup: \"") + traduzir_nome_padrao(QFileInfo(caminho).fileName()) +
           QStringLiteral("\"... ") + QString::number(pct) + u'%';
}

CopiaIdentica copia_identica_no_backup(const QString &caminho_ativo, const QString &caminho_backup,
                                       const mailstore::callback_progresso &progresso,
                                       const mailstore::BombaEventos &bomba, qint64 tamanho_bloco) {
    const platform::EstadoArquivo ea = platform::estado_arquivo(caminho_ativo);
    const platform::EstadoArquivo eb = platform::estado_arquivo(caminho_backup);
    if (!ea.existe || !ea.eh_arquivo)
        return nao(QStringLiteral("The folder's file is missing or is not a regular file."));
    if (!eb.existe || !eb.eh_arquivo)
        return nao(QStringLiteral("The Backup has no regular file at that place."));
    if (ea.tamanho != eb.tamanho)
        return nao(QStringLiteral("The copy in the Backup has another size."));
    // One file reached by two paths would compare equal to itself, yet emptying it would empty the
    // supposed backup too.
    if (platform::mesmo_arquivo(caminho_ativo, caminho_backup))
        return nao(QStringLiteral("The copy in the Backup is the same file on disk as the folder itself."));

    // Both files are locals, so every early return, and an exception thrown by a callback, closes
    // them.
    QFile fa(caminho_ativo), fb(caminho_backup);
    QString erro;
    if (!platform::abrir_arquivo_regular(fa, QIODevice::Unbuffered, &erro))
        return nao(QStringLiteral("The folder's file could not be opened: ") + erro);
    if (!platform::abrir_arquivo_regular(fb, QIODevice::Unbuffered, &erro))
        return nao(QStringLiteral("The copy in the Backup could not be opened: ") + erro);

    const qint64 bloco = std::max<qint64>(1, tamanho_bloco);
    const qint64 total = ea.tamanho;
    // The buffers are no larger than the file needs, and at least one byte even for an empty file.
    QByteArray ba(int(std::min(bloco, std::max<qint64>(total, 1))), Qt::Uninitialized);
    QByteArray bb(ba.size(), Qt::Uninitialized);
    qint64 lidos = 0;
    while (lidos < total) {
        // The last block is cut to what remains: 20000000 bytes in blocks of 8388608 are read as
        // 8388608, 8388608 and 3222784. Since n never passes the recorded size, a shorter count
        // means the file ended early.
        const qint64 n = std::min<qint64>(ba.size(), total - lidos);
        const qint64 ka = ler_bloco(fa, ba.data(), n);
        const qint64 kb = ler_bloco(fb, bb.data(), n);
        if (ka < 0 || kb < 0)
            return nao(QStringLiteral("A read error stopped the comparison."));
        if (ka != n || kb != n)
            return nao(QStringLiteral("A file became shorter while it was compared."));
        if (std::memcmp(ba.constData(), bb.constData(), size_t(n)) != 0)
            return nao(QStringLiteral("The copy in the Backup differs from the folder."));
        lidos += n;
        if (progresso)
            progresso(texto_progresso_identidade(caminho_ativo, lidos, total));
        if (bomba)
            bomba();
    }
    // Nothing may follow the bytes compared, and neither file may have changed meanwhile.
    char extra = 0;
    // Only a count of 0 passes: 1 means there are more bytes, and -1 is a failed read, which
    // refuses as well.
    if (ler_bloco(fa, &extra, 1) != 0 || ler_bloco(fb, &extra, 1) != 0)
        return nao(QStringLiteral("A file grew while it was compared."));
    if (platform::estado_arquivo(caminho_ativo) != ea || platform::estado_arquivo(caminho_backup) != eb)
        return nao(QStringLiteral("A file changed while it was compared."));
    CopiaIdentica r;
    r.identica = true;
    r.estado = ea;
    return r;
}

EspacoRegravacao verificar_espaco_para_regravar(const QString &caminho, qint64 bytes_que_ficam) {
    EspacoRegravacao r;
    // Keeping 100000000 bytes needs 368435456 free, and exactly that amount is enough. The early
    // returns below leave tem_espaco at its default of true and livre empty.
    r.necessario = bytes_que_ficam + MARGEM_ESPACO_LIVRE;
    const QString pasta =
        QFileInfo(QFileInfo(mailstore::arquivo_por_tras_do_link(caminho)).absoluteFilePath()).absolutePath();
    if (!platform::eh_pasta(pasta))
        return r;
    const qint64 livre = platform::espaco_livre(pasta);
    if (livre < 0)
        return r;
    r.livre = livre;
    r.tem_espaco = livre >= r.necessario;
    return r;
}

} // namespace cleanup
