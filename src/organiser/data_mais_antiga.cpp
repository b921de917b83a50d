/*
 * Finds the oldest message date by streaming mail files through a bounded line splitter and
 * keeping one running minimum over all of them. The folder list made from the profile path is
 * handed to the scan, whose visitor opens each file and feeds its lines to the date parser. Dates
 * are compared as local wall-clock times, so a zoned date is converted before it meets the floor
 * and the current minimum. Text without a date and files that do not open leave the minimum as it
 * was.
 */
#include "organiser/data_mais_antiga.h"

#include "mailstore/dates.h"
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/percurso_pastas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

// An offset of 0 seconds cannot tell "-0000" from "+0000", so the text itself is asked. The mark
// must end the text, with trailing comments allowed: "10:00:00 -0000 (GMT)" matches.
bool fuso_menos_zero(QStringView texto) {
    static const QRegularExpression re(QStringLiteral("(^|\\s)-0000(\\s*\\([^)]*\\))*\\s*$"));
    return re.match(texto).hasMatch();
}

// Calls `linha` for each line of the file ("\n", "\r\n" and a lone "\r" end a
// line) with at most LIMITE_LINHA_DATA_BYTES of it, until `linha` returns false.
void ler_linhas_limitadas(QFile &f, const std::function<bool(const QByteArray &)> &linha) {
    // The state below lives outside the read loop because a line, or a "\r\n" pair, may straddle
    // two 1 MiB blocks.
    constexpr qint64 BLOCO = 1 << 20;
    QByteArray bloco(BLOCO, Qt::Uninitialized);
    QByteArray atual;
    bool cortada = false;   // the current line went past the cap: its rest is skipped
    bool apos_cr = false;   // the last byte seen ended a line with "\r"
    bool tem_linha = false; // bytes of an unfinished line were seen
    for (;;) {
        const qint64 n = f.read(bloco.data(), BLOCO);
        if (n <= 0)
            break;
        const char *p = bloco.constData();
        const char *fim = p + n;
        while (p < fim) {
            // Without this, each "\r\n" would give an extra empty line and use up the line limit
            // twice as fast.
            if (apos_cr) {
                apos_cr = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char *q = p;
            while (q < fim && *q != '\n' && *q != '\r')
                ++q;
            if (!cortada) {
                // With 65,000 bytes held, 536 more fit; a piece of 1,000 is cut there and the rest
                // of the line is dropped.
                const qsizetype cabe = LIMITE_LINHA_DATA_BYTES - atual.size();
                const qsizetype pedaco = std::min<qsizetype>(cabe, q - p);
                atual.append(p, pedaco);
                if (pedaco < q - p)
                    cortada = true;
            }
            if (q > p)
                tem_linha = true;
            if (q == fim)
                break;
            apos_cr = *q == '\r';
            if (!linha(atual))
                return;
            atual.clear();
            cortada = false;
            tem_linha = false;
            p = q + 1;
        }
    }
    // Delivers a last line that has no line ending; a file that ends in "\n" adds no empty line
    // here.
    if (tem_linha)
        linha(atual);
}

} // namespace

std::optional<QDateTime> data_email_em_hora_local(QStringView texto) {
    const std::optional<DataEmail> d = analisar_data_rfc2822(texto);
    if (!d)
        return std::nullopt;
    if (!d->deslocamento_segundos || fuso_menos_zero(texto)) {
        return so_se_representavel(QDateTime(d->data, d->hora));
    }
    const QDateTime comfuso(d->data, d->hora, Qt::OffsetFromUTC, *d->deslocamento_segundos);
    if (!comfuso.isValid())
        return std::nullopt;
    // "12:00 +0200" becomes 07:00 on a machine that stands at UTC-3.
    const QDateTime local = comfuso.toLocalTime();
    return so_se_representavel(QDateTime(local.date(), local.time()));
}

QStringList pastas_contas_para_data(const QString &caminho_perfil) {
    QStringList pastas;
    for (const QString &protocolo : {QStringLiteral("Mail"), QStringLiteral("ImapMail")}) {
        const QDir dir(QDir(caminho_perfil).filePath(protocolo));
        if (!dir.exists())
            continue;
        const QFileInfoList entradas =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        // Names recognised by eh_nome_temporario_da_ferramenta are left out as well.
        for (const QFileInfo &e : entradas)
            if (e.fileName() != QLatin1String("Local Folders") && !eh_nome_temporario_da_ferramenta(e.fileName()))
                pastas.append(e.absoluteFilePath());
    }
    return pastas;
}

QDateTime data_mais_antiga_nas_pastas(const QStringList &pastas, const QDateTime &inicio) {
    const QDateTime piso(QDate(1990, 1, 1), QTime(0, 0, 0));
    QDateTime mais_antiga = inicio;
    // Links followed as Thunderbird follows them, each real file once over all folders.
    mailstore::VisitasPorIdentidade visitas;
    mailstore::VisitaPastas visita;
    visita.arquivo = [&](const QString &caminho) {
        const QString nome = QFileInfo(caminho).fileName();
        for (const QString &s : SUFIXOS_NAO_LIDOS_DATA_MAIS_ANTIGA)
            if (nome.endsWith(s, Qt::CaseSensitive))
                return;
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            return;
        qsizetype linhas = 0;
        ler_linhas_limitadas(f, [&](const QByteArray &linha) {
            ++linhas;
            if (linha.startsWith("Date:")) {
                const QString data_str = QString::fromLatin1(linha.constData() + 5, linha.size() - 5).trimmed();
                const std::optional<QDateTime> d = data_email_em_hora_local(data_str);
                // The floor keeps a bogus date such as 1 January 1970 from winning; the strict
                // comparison excludes `inicio` itself.
                if (d && *d >= piso && *d < mais_antiga)
                    mais_antiga = *d;
            }
            return linhas < LIMITE_LINHAS_DATA;
        });
    };
    for (const QString &pasta : pastas)
        mailstore::percorrer_pastas(pasta, visita, visitas);
    return mais_antiga;
}
