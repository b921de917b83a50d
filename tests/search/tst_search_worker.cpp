// The search worker: its splitter against the mail store's boundary rule, the
// walk of profiles and folders, its log lines, stopping and the finished signal.
#include "busca_sincrona.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/palavras_codificadas.h"
#include "mailstore/percurso_pastas.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <system_error>
#include <thread>

using testsupport::MessageBuilder;
using testsupport::write_file;

namespace {
struct Peca {
    qint64 inicio;
    QByteArray bytes;
    bool operator==(const Peca &) const = default;
};

QList<Peca> pecas_esperadas(const QString &caminho) {
    const QByteArray tudo = testsupport::read_file(caminho);
    const auto indice = mailstore::indexar_arquivo_mbox(caminho);
    QList<Peca> r;
    for (const mailstore::FaixaMensagem &f : indice->faixas) {
        const QByteArray b = tudo.mid(f.inicio, f.tamanho());
        if (!mailstore::eh_em_branco(b))
            r << Peca{f.inicio, b};
    }
    return r;
}

QList<Peca> pecas_do_divisor(const QString &caminho, qint64 bloco) {
    EmailSearchWorker w({}, {});
    QList<Peca> r;
    const ResultadoSimples ok = w._iter_mensagens_mbox(
        caminho,
        [&](qint64 inicio, const QByteArray &b) {
            r << Peca{inicio, QByteArray(b.constData(), b.size())};
            return true;
        },
        bloco);
    if (!ok)
        r << Peca{-1, ok.erro.toUtf8()};
    return r;
}

QByteArray msg(int n, const QByteArray &assunto) {
    return MessageBuilder(n).subject(assunto).build();
}

// A worker on a system that runs out of threads: the first helper of each batch
// starts, every further one fails to.
class WorkerSemThreads : public EmailSearchWorker {
public:
    using EmailSearchWorker::EmailSearchWorker;
    explicit WorkerSemThreads(const QStringList &alvos) : EmailSearchWorker(alvos, {}) { _threads_avaliacao = 4; }
    int pedidos = 0;

protected:
    std::thread _iniciar_ajudante(std::function<void()> trabalho) override {
        if (++pedidos % 3 != 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return EmailSearchWorker::_iniciar_ajudante(std::move(trabalho));
    }
};
} // namespace

class TstSearchWorker : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private Q_SLOTS:
    void divisor_segue_a_regra_de_fronteira_data() {
        QTest::addColumn<QString>("arquivo");
        const QString dados = testsupport::test_data_dir() + QStringLiteral("/mbox/");
        for (const char *nome : {"mimekit-content-length.mbox.txt", "mimekit-issue1189.mbox.txt",
                                 "mimekit-simple.mbox.txt", "mimekit-unmunged.mbox.txt", "mime4j-mbox.rlug"})
            QTest::newRow(nome) << dados + QString::fromLatin1(nome);

        // Bare "From " separators, an unescaped body "From " line, CRLF, leading blank lines.
        const QByteArray crlf =
            MessageBuilder(1).crlf().envelope("From ").body("From the desk of\nnobody").crlf().build() +
            MessageBuilder(2).crlf().envelope("From ").build();
        write_file(_dir.filePath("crlf"), "\r\n\r\n" + crlf);
        QTest::newRow("bare separators, CRLF, blank start") << _dir.filePath("crlf");
        write_file(_dir.filePath("lixo"), "garbage before\n" + msg(1, "a") + msg(2, "b"));
        QTest::newRow("leading bytes") << _dir.filePath("lixo");
        write_file(_dir.filePath("sem_envelope"), "Subject: no envelope\n\nbody\n");
        QTest::newRow("no envelope line at all") << _dir.filePath("sem_envelope");
        write_file(_dir.filePath("sem_quebra"), msg(1, "a") + MessageBuilder(2).sem_quebra_final().build());
        QTest::newRow("no final line break") << _dir.filePath("sem_quebra");
    }

    // The same pieces as the boundary rule gives, for every block size (every seam).
    void divisor_segue_a_regra_de_fronteira() {
        QFETCH(QString, arquivo);
        const QList<Peca> esperadas = pecas_esperadas(arquivo);
        QVERIFY(!esperadas.isEmpty());
        QCOMPARE(pecas_do_divisor(arquivo, EmailSearchWorker::TAMANHO_BLOCO_PADRAO), esperadas);
        const qint64 tamanho = QFileInfo(arquivo).size();
        QList<qint64> blocos{tamanho, tamanho - 1, 4096, 4097, 65536};
        if (tamanho < 20000)
            for (qint64 b = 1; b <= 160; ++b)
                blocos << b;
        else
            blocos << 1 << 7 << 127 << 128 << 129;
        for (qint64 b : blocos)
            if (b > 0 && pecas_do_divisor(arquivo, b) != esperadas)
                QFAIL(qPrintable(QStringLiteral("block size %1 splits differently").arg(b)));
    }

    void divisor_casos_de_borda() {
        write_file(_dir.filePath("vazio"), "");
        QCOMPARE(pecas_do_divisor(_dir.filePath("vazio"), 4096), QList<Peca>{});
        write_file(_dir.filePath("brancos"), "\n \r\n\t\n");
        QCOMPARE(pecas_do_divisor(_dir.filePath("brancos"), 3), QList<Peca>{});
        const QList<Peca> ausente = pecas_do_divisor(_dir.filePath("nao-existe"), 4096);
        QCOMPARE(ausente.size(), 1);
        QCOMPARE(ausente.first().inicio, qint64(-1));
        // A ">From " line and a body "From " line followed by text cut nothing.
        const QByteArray um = MessageBuilder(1).body("line\n>From here\nFrom Russia with love\nwe part\n").build();
        write_file(_dir.filePath("um"), um);
        QCOMPARE(pecas_do_divisor(_dir.filePath("um"), 5), (QList<Peca>{{0, um}}));
    }

    // Walk order: "Mail" before "ImapMail", a folder's files before its sub-folders;
    // skipped folders (any case), endings (exact case), empty files; log lines.
    void percurso_do_perfil() {
        const QString p = _dir.filePath("Perfil");
        write_file(p + "/ImapMail/imap.example.org/INBOX", msg(1, "imap inbox"));
        write_file(p + "/ImapMail/imap.example.org/INBOX.msf", msg(2, "index file"));
        write_file(p + "/Mail/Local Folders/Inbox", msg(3, "local inbox") + msg(4, "local inbox 2"));
        write_file(p + "/Mail/Local Folders/Inbox.msf", msg(5, "index file"));
        write_file(p + "/Mail/Local Folders/Notes.JSON", msg(6, "upper-case ending"));
        write_file(p + "/Mail/Local Folders/Notes.json", msg(7, "lower-case ending"));
        write_file(p + "/Mail/Local Folders/Vazia", "");
        write_file(p + "/Mail/Local Folders/Inbox.sbd/Cache2/x", msg(8, "ignored folder"));
        write_file(p + "/Mail/Local Folders/Inbox.sbd/_Registro/y", msg(9, "journal folder"));
        write_file(p + "/Mail/Local Folders/Inbox.sbd/2023", msg(10, "sub folder"));
        write_file(p + "/prefs.js", "user_pref(\"x\", 1);\n");

        const ResultadoBuscaTeste r = buscar_sincrono({p});
        QCOMPARE(r.fins, QList<int>{5});
        QStringList primeiros = assuntos(r).mid(0, 3);
        QVERIFY(primeiros.indexOf("local inbox") + 1 == primeiros.indexOf("local inbox 2"));
        primeiros.sort();
        QCOMPARE(primeiros, (QStringList{"local inbox", "local inbox 2", "upper-case ending"}));
        QCOMPARE(assuntos(r).mid(3), (QStringList{"sub folder", "imap inbox"}));
        for (const FoundEmail &e : r.achados)
            QCOMPARE(e.email_data.profile, p);
        QCOMPARE(r.achados.at(3).email_data.caminho, p + "/Mail/Local Folders/Inbox.sbd/2023");

        QStringList logs = r.logs;
        // Files of one folder come in the file system's order: compare that folder's lines as a set.
        const QStringList leitura_local{"⏳ Reading message database: Inbox...",
                                        "⏳ Reading message database: Notes.JSON..."};
        QCOMPARE(QSet<QString>(logs.begin() + 2, logs.begin() + 4),
                 QSet<QString>(leitura_local.begin(), leitura_local.end()));
        logs.remove(2, 2);
        QCOMPARE(logs, (QStringList{"📂 Scanning folder: Mail", "📂 Scanning folder: Local Folders",
                                    "📂 Scanning folder: Inbox.sbd", "⏳ Reading message database: 2023...",
                                    "📂 Scanning folder: ImapMail", "📂 Scanning folder: imap.example.org",
                                    "⏳ Reading message database: Inbox..."}));
    }

    void alvos_de_arquivo_e_pasta() {
        const QString base = _dir.filePath("alvos");
        write_file(base + "/pasta/Sent", msg(1, "sent one"));
        write_file(base + "/pasta/sub/Drafts", msg(2, "draft one"));
        write_file(base + "/vazio", "");
        const QString arquivo = base + "/pasta/Sent";
        const QString pasta = base + "/pasta";
        const ResultadoBuscaTeste r = buscar_sincrono({arquivo, base + "/vazio", pasta, base + "/nao-existe", arquivo});
        QCOMPARE(r.fins, QList<int>{4});
        QCOMPARE(assuntos(r), (QStringList{"sent one", "sent one", "draft one", "sent one"}));
        QCOMPARE(r.achados.at(0).email_data.profile, arquivo);
        QCOMPARE(r.achados.at(1).email_data.profile, pasta);
        QCOMPARE(r.achados.at(2).email_data.caminho, pasta + "/sub/Drafts");
        const QString aviso_pasta = "⚠️ No 'Mail' or 'ImapMail' folder found in:\n-> " + pasta +
                                    "\nI'll scan the whole profile just in case...";
        const QString aviso_ausente = "⚠️ No 'Mail' or 'ImapMail' folder found in:\n-> " + base +
                                      "/nao-existe\nI'll scan the whole profile just in case...";
        QCOMPARE(r.logs, (QStringList{"⏳ Reading message database: Sent...", aviso_pasta, "📂 Scanning folder: pasta",
                                      "⏳ Reading message database: Sent...", "📂 Scanning folder: sub",
                                      "⏳ Reading message database: Drafts...", aviso_ausente,
                                      "⏳ Reading message database: Sent..."}));
    }

    // The run searches the targets and filters its members hold when it starts.
    void membros_definidos_apos_construcao() {
        write_file(_dir.filePath("membros/Inbox"), msg(1, "wanted one") + msg(2, "other"));
        EmailSearchWorker w({}, {});
        w.target_profiles = QStringList{_dir.filePath("membros/Inbox")};
        w.filters.subject = QStringLiteral("WANTED");
        QStringList achados;
        connect(
            &w, &EmailSearchWorker::email_found_signal, &w,
            [&](const FoundEmail &e) { achados << e.email_data.subject; }, Qt::DirectConnection);
        w.start();
        QVERIFY(w.wait(20000));
        QCOMPARE(achados, QStringList{"wanted one"});
    }

    // A file without any envelope line is one message; with only a date range it is
    // found when it has no readable Date.
    void arquivo_sem_envelope() {
        write_file(_dir.filePath("solto"), "Subject: loose\n\nno envelope here\n");
        SearchFilters f;
        f.date_start = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        f.date_end = QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59));
        const ResultadoBuscaTeste r = buscar_sincrono({_dir.filePath("solto")}, f);
        QCOMPARE(assuntos(r), QStringList{"loose"});
    }

    // A stop ends the run after the current message; finished still comes, once,
    // with the matches reported so far.
    void parada_no_meio() {
        QByteArray grande;
        for (int i = 0; i < 200; ++i)
            grande += msg(i, "m" + QByteArray::number(i));
        write_file(_dir.filePath("p/Mail/a"), grande);
        write_file(_dir.filePath("p/Mail/b"), grande);
        const ResultadoBuscaTeste r =
            buscar_sincrono({_dir.filePath("p"), _dir.filePath("p")}, {}, [](EmailSearchWorker &w) {
                if (w.total_found == 3)
                    w.stop();
            });
        QCOMPARE(r.fins, QList<int>{3});
        QCOMPARE(assuntos(r), (QStringList{"m0", "m1", "m2"}));

        // Stopped before it starts: nothing read, nothing logged, finished with 0.
        EmailSearchWorker w({_dir.filePath("p")}, {});
        QList<int> fins;
        connect(
            &w, &EmailSearchWorker::finished_signal, &w, [&](int n) { fins << n; }, Qt::DirectConnection);
        w.stop();
        w.start();
        w.wait();
        QCOMPARE(fins, QList<int>{0});
    }

    // Helper threads that cannot be started leave the work to the others: every
    // message is still found, in file order, and the run ends once.
    void sem_threads_ajudantes() {
        QByteArray muitas;
        for (int i = 0; i < 600; ++i)
            muitas += msg(i, "t" + QByteArray::number(i));
        write_file(_dir.filePath("threads/Mail/Inbox"), muitas);
        WorkerSemThreads w({_dir.filePath("threads")});
        QStringList achados;
        QList<int> fins;
        connect(
            &w, &EmailSearchWorker::email_found_signal, &w,
            [&](const FoundEmail &e) { achados << e.email_data.subject; }, Qt::DirectConnection);
        connect(
            &w, &EmailSearchWorker::finished_signal, &w, [&](int n) { fins << n; }, Qt::DirectConnection);
        w.start();
        QVERIFY(w.wait(20000));
        QVERIFY(w.pedidos > 1);
        QCOMPARE(fins, QList<int>{600});
        QCOMPARE(achados.size(), 600);
        QCOMPARE(achados.first(), QStringLiteral("t0"));
        QCOMPARE(achados.last(), QStringLiteral("t599"));
    }

    // A message larger than a batch is tested on its own, between the small ones
    // around it: order kept, and every result reads back as the same message.
    void mensagem_maior_que_um_lote() {
        const QByteArray grande = MessageBuilder(2).subject("big").body(QByteArray(9 * 1024 * 1024, 'x')).build();
        write_file(_dir.filePath("lote/Mail/Inbox"), msg(1, "before") + grande + msg(3, "after"));
        const ResultadoBuscaTeste r = buscar_sincrono({_dir.filePath("lote")});
        QCOMPARE(assuntos(r), (QStringList{"before", "big", "after"}));
        QCOMPARE(r.fins, QList<int>{3});
        for (const FoundEmail &e : r.achados) {
            const Resultado<RawMessage> m = e.raw_msg();
            QVERIFY2(m, qPrintable(m.erro));
            QCOMPARE(decode_mime_words(m.valor.header(u"Subject")), e.email_data.subject);
        }
        QCOMPARE(r.achados.at(1).origem()->tamanho(), qint64(grande.size()));
    }

    // A link that leads nowhere is passed over with one line; the run goes on with
    // the next file.
    void arquivo_ilegivel() {
        write_file(_dir.filePath("q/Mail/b"), msg(1, "after"));
        QVERIFY(QFile::link(_dir.filePath("q/Mail/gone"), _dir.filePath("q/Mail/a")));
        const ResultadoBuscaTeste r = buscar_sincrono({_dir.filePath("q")});
        QCOMPARE(assuntos(r), QStringList{"after"});
        QCOMPARE(r.fins, QList<int>{1});
        QCOMPARE(r.logs, (QStringList{"📂 Scanning folder: Mail", "⏳ Reading message database: b...",
                                      mailstore::linha_link_pendente(_dir.filePath("q/Mail/a"))}));
        // The splitter itself reports a file it cannot read.
        QDir().mkpath(_dir.filePath("q/pasta"));
        for (const QString &c : {_dir.filePath("q/Mail/a"), _dir.filePath("q/pasta")}) {
            const QList<Peca> erro = pecas_do_divisor(c, 4096);
            QCOMPARE(erro.size(), 1);
            QCOMPARE(erro.first().inicio, qint64(-1));
        }
    }
};

QTEST_GUILESS_MAIN(TstSearchWorker)
#include "tst_search_worker.moc"
