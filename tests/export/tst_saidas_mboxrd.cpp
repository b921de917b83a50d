// A Sent folder in Thunderbird 153's mboxrd form through every way a message
// leaves the store: as a message (.eml export, attachment extraction) and as
// text (CSV body, PDF report) it comes out as Thunderbird shows it; the
// Local Folders export copies mbox to mbox and keeps the stored form.
#include "export/attachment_extract_worker.h"
#include "export/csv_resultados.h"
#include "export/eml_export_worker.h"
#include "export/exportar_pasta_local_worker.h"
#include "export/relatorio_pdf.h"
#include "fixture_export.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QtTest>

using namespace exporttest;
using namespace exportacao;

namespace {

// nome is a bare Latin-1 file name; the folder it sits in is put in front here.
QByteArray dado(const char *nome) {
    return testsupport::read_file(testsupport::test_data_dir() + QStringLiteral("/thunderbird/") + QLatin1String(nome));
}

// A profile whose Local Folders hold the fixture as "Sent" (and the forwarded message as "Inbox").
struct PerfilMboxrd {
    // Deletes the whole profile when the fixture goes. Mail is read back from disk after the
    // search, so the fixture has to outlive the results taken from it.
    QTemporaryDir tmp;
    QString perfil;
    QString sent;
    PerfilMboxrd() {
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile(QStringLiteral("Profiles/k3x8q1wz.default-release"));
        p.write_prefs();
        perfil = p.path;
        sent = p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Sent")}, dado("mboxrd-Sent"));
        p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, dado("forwarded-Inbox"));
    }
};

// The stored and the read form differ by one quote: ">>From this line" becomes ">From this line",
// and ">From here on" becomes "From here on". The CRLF in front ties a match to the start of a
// line; without it the text of LIDA_1 would also be found inside the quoted form.
const QByteArray GUARDADA_1 = "\r\n>From here on, the lines begin with From.\r\n";
const QByteArray GUARDADA_2 = "\r\n>>From this line, one quote was there before.\r\n";
const QByteArray LIDA_1 = "\r\nFrom here on, the lines begin with From.\r\n";
const QByteArray LIDA_2 = "\r\n>From this line, one quote was there before.\r\n";

// Gives contents without names, in whatever order the directory is walked, so a caller checks the
// size before it takes an element by index.
QList<QByteArray> arquivos_sob(const QString &pasta, const QString &filtro) {
    QList<QByteArray> r;
    QDirIterator it(pasta, {filtro}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << testsupport::read_file(it.next());
    return r;
}

} // namespace

// Each test builds its own profile, finds one message by subject, and sends it through one way out
// to compare the result with the fixture's bytes or text.
class TstSaidasMboxrd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eml_exportado_como_thunderbird_mostra() {
        PerfilMboxrd f;
        const QList<FoundEmail> lista{por_assunto(buscar({f.sent}), QStringLiteral("Quoting test"))};
        QVERIFY(lista.front().origem());
        QTemporaryDir destino;
        EmlExportWorker w(lista, destino.path());
        const Relato r = rodar_ate_o_fim(w);
        QCOMPARE(r.a, 1);
        const QList<QByteArray> emls = arquivos_sob(destino.path(), QStringLiteral("*.eml"));
        QCOMPARE(emls.size(), 1);
        QVERIFY(emls[0].contains(LIDA_1));
        QVERIFY(emls[0].contains(LIDA_2));
        // Three quotes in the store come out as two: one is taken off, not all of them.
        QVERIFY(emls[0].contains("\r\n>>From three.\r\n"));
        // Every other byte as stored.
        QByteArray esperado = lista.front().raw_msg().valor.to_bytes();
        // The expected file is the stored message with exactly three replacements, so equality
        // also covers headers and line ends. The contains checks above are needed too: had the
        // fixture lost its quoted lines, the replacements would do nothing and an unchanged copy
        // would pass.
        esperado.replace(GUARDADA_1, LIDA_1).replace(GUARDADA_2, LIDA_2);
        esperado.replace("\r\n>>>From three", "\r\n>>From three");
        QCOMPARE(emls[0], esperado);
    }

    void corpo_em_csv_e_pdf() {
        PerfilMboxrd f;
        const FoundEmail e = por_assunto(buscar({f.sent}), QStringLiteral("Quoting test"));
        bool legivel = false;
        const QString corpo = corpo_do_achado(e, &legivel);
        QVERIFY(legivel);
        // A bare "\n" matches after CRLF and LF alike.
        QVERIFY(corpo.contains(QStringLiteral("\nFrom here on, the lines begin with From.")));
        QVERIFY(!corpo.contains(QStringLiteral(">From here on")));
        // One quote rightly stays on this line, so just the doubled form is refused.
        QVERIFY(!corpo.contains(QStringLiteral(">>From this line")));
        // The body is the last field of the row, and the line break before the sentence has become
        // a blank there.
        const QString csv = campos_linha_csv(e.email_data).last();
        QVERIFY(csv.contains(QStringLiteral(" From here on, the lines")));
        QVERIFY(!csv.contains(QStringLiteral(">From here on")));
        const QString html = gerar_html_relatorio_busca({e}, QDateTime::currentDateTime(), nullptr);
        QVERIFY(html.contains(QStringLiteral("From here on")));
        // In HTML a leftover quote would show up escaped, hence "&gt;" and not ">".
        QVERIFY(!html.contains(QStringLiteral("&gt;From here on")));
    }

    // mbox to mbox: the stored form goes on as it is.
    void pasta_local_guarda_a_forma_guardada() {
        PerfilMboxrd f;
        const QList<FoundEmail> lista{por_assunto(buscar({f.sent}), QStringLiteral("Quoting test"))};
        ExportarParaPastaLocalWorker w(lista, QStringLiteral("Exported"));
        // This worker's end signal also carries the list of files, so the test connects it by
        // hand. The direct connection fills rel in the emitting thread, with no event loop needed
        // to deliver it.
        Relato r = rodar(w, [&](Relato &rel) {
            QObject::connect(
                &w, &ExportarParaPastaLocalWorker::finished_signal, &w,
                [&rel](int a, int b, const QStringList &arquivos) {
                    rel.a = a;
                    rel.b = b;
                    rel.arquivos = arquivos;
                },
                Qt::DirectConnection);
        });
        QCOMPARE(r.a, 1);
        QVERIFY(!r.arquivos.isEmpty());
        const QByteArray escrito = testsupport::read_file(r.arquivos.front());
        QVERIFY(escrito.contains(GUARDADA_1));
        QVERIFY(escrito.contains(GUARDADA_2));
    }

    void mensagem_encaminhada_extraida() {
        PerfilMboxrd f;
        const FoundEmail e = por_assunto(buscar({f.perfil}), QStringLiteral("Fwd: Minutes of the meeting"));
        QVERIFY(e.email_data.has_attachment); // the paper clip of the results list
        QTemporaryDir destino;
        AttachmentExtractWorker w({e}, destino.path());
        const Relato r = rodar_ate_o_fim(w);
        QCOMPARE(r.a, 1);
        QDirIterator it(destino.path(), {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        const QString caminho = it.next();
        QCOMPARE(QFileInfo(caminho).fileName(), QStringLiteral("Minutes of the meeting.eml"));
        // The extracted message has to equal the inner message byte for byte, not just parse the
        // same.
        QCOMPARE(testsupport::read_file(caminho), dado("forwarded-inner.eml"));
    }
};

QTEST_GUILESS_MAIN(TstSaidasMboxrd)
#include "tst_saidas_mboxrd.moc"
