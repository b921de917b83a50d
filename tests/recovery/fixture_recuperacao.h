#pragma once
// A profile whose duplicates were removed into a private vault, and the journal
// entry of that removal, as the Recovery tests start from.
//
// Four listed copies, in this order:
//   A: LF file "Inbox", messages 1 and 3 removed; 3 is the file's last and only
//      an envelope line and one field line;
//   C: a copy written by hand that lacks its final line feed;
//   B: CRLF file "Sent", messages 0 and 2 removed;
//   D: an empty copy.
#include "mailstore/journal.h"
#include "mailstore/mbox_removal.h"
#include "mailstore/mbox_scanner.h"
#include "platform/file_ops.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace rectest {

// The messages of an mbox file as the shared scanner cuts it (a blank first range left out).
inline QList<QByteArray> mensagens_de(const QString &caminho) {
    QList<QByteArray> l;
    mailstore::percorrer_mensagens_mbox(caminho, [&](const mailstore::MensagemMbox &m) {
        l << m.bytes.toByteArray();
        return true;
    });
    return l;
}

// Every file under `raiz` (relative path -> bytes), hidden ones included.
inline QMap<QString, QByteArray> arvore(const QString &raiz) {
    QMap<QString, QByteArray> r;
    QDirIterator it(raiz, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        r.insert(QDir(raiz).relativeFilePath(p), testsupport::read_file(p));
    }
    return r;
}

// Names in a folder that a restore may leave: its new folders and its temporary files.
inline QStringList restos(const QString &pasta) {
    QStringList r;
    for (const QString &n :
         QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (n.contains(QStringLiteral("Recovered_")) || n.endsWith(QStringLiteral(".tivore_tmp")))
            r << n;
    return r;
}

struct FixtureRemocao {
    QTemporaryDir tmp;
    QString vault;
    QString perfil;
    QString local_folders;
    QString copia_a, copia_b, copia_c, copia_d;
    // What the restored file must hold, message by message, in order.
    QList<QByteArray> esperadas;
    qint64 total = 0;
    EntradaRegistroAcoes entrada;

    FixtureRemocao() {
        // The vault and APPDATA of this test only.
        qputenv("TIVORE_VAULT_DIR", tmp.filePath(QStringLiteral("vault")).toUtf8());
        qputenv("APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
        vault = tmp.filePath(QStringLiteral("vault"));
        QDir().mkpath(vault + QStringLiteral("/_registro"));
        testsupport::ProfileBuilder b(tmp.filePath(QStringLiteral("appdata/Thunderbird")));
        testsupport::Profile p = b.profile(QStringLiteral("Profiles/abc.default"));
        p.local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
        p.write_prefs();
        perfil = p.path;
        local_folders = QDir(perfil).filePath(QStringLiteral("Mail/Local Folders"));
        testsupport::ProfilesIni ini;
        ini.profile(QStringLiteral("default"), QStringLiteral("Profiles/abc.default"), QStringLiteral("1"), true);
        ini.write(b.path(QString()));

        using testsupport::MessageBuilder;
        const QByteArray a3 = "From tiny@example.com Mon Jan  1 10:03:00 2024\nSubject: tiny\n";
        const QString inbox = p.mbox(
            QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
            testsupport::join_mbox({MessageBuilder(0).build(), MessageBuilder(1).build(), MessageBuilder(2).build()}) +
                a3);
        const QString sent =
            p.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Sent")},
                   testsupport::join_mbox({MessageBuilder(10).crlf().build(), MessageBuilder(11).crlf().build()}) +
                       MessageBuilder(12).crlf().body("last\nline").sem_quebra_final().build());
        const QList<QByteArray> msgs_inbox = mensagens_de(inbox);
        const QList<QByteArray> msgs_sent = mensagens_de(sent);
        QCOMPARE(msgs_inbox.size(), 4);
        QCOMPARE(msgs_sent.size(), 3);
        QCOMPARE(msgs_inbox[3], a3);
        QVERIFY(!msgs_sent[2].endsWith('\n'));

        const auto remover = [](const QString &f, const QSet<qsizetype> &n) {
            return mailstore::remover_mensagens_de_mbox(f, n, platform::estado_arquivo(f));
        };
        const mailstore::ResultadoRemocaoMbox ra = remover(inbox, {1, 3});
        const mailstore::ResultadoRemocaoMbox rb = remover(sent, {0, 2});
        QVERIFY(ra.copia && rb.copia);
        copia_a = *ra.copia;
        copia_b = *rb.copia;
        copia_c = vault + QStringLiteral("/05-03-2026/101010_duplicatas_Drafts.mbox");
        const QByteArray c = "From hand@example.com Tue Mar  5 10:10:10 2026\nSubject: by hand\n\nno final break";
        QVERIFY(testsupport::write_file(copia_c, c));
        copia_d = vault + QStringLiteral("/05-03-2026/101011_duplicatas_Empty.mbox");
        QVERIFY(testsupport::write_file(copia_d, QByteArray()));

        esperadas << msgs_inbox[1] << a3 + "\n" << c + "\n" << msgs_sent[0] << msgs_sent[2] + "\n";
        total = 2 + 1 + 2 + 0;

        DetalhesRemocaoDuplicatas det;
        det.total = total;
        const auto arquivo = [](const QString &file, qint64 qtd, const QString &copia) {
            ArquivoRemocaoDuplicatas a;
            a.file = file;
            a.pasta = QFileInfo(file).fileName();
            a.qtd = qtd;
            a.copia = copia;
            return a;
        };
        det.arquivos << arquivo(inbox, 2, copia_a) << arquivo(QStringLiteral("/elsewhere/Drafts"), 1, copia_c)
                     << arquivo(sent, 2, copia_b) << arquivo(QStringLiteral("/elsewhere/Empty"), 0, copia_d);
        registrar_acao_recuperacao(QString::fromLatin1(TIPO_REMOCAO_DUPLICATAS),
                                   QStringLiteral("Deleted %1 duplicate email(s)").arg(total), det.para_json());
        const QList<EntradaRegistroAcoes> l = carregar_registro_acoes(QDate::currentDate(), QDate::currentDate());
        QCOMPARE(l.size(), 1);
        entrada = l.front();
    }
};

} // namespace rectest
