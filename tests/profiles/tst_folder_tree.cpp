#include "profiles/folder_tree.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// One line per item: indent, text, then the roles that are set.
void descrever(const NoArvorePastas& n, int nivel, QStringList& out, const QString& base) {
    QString linha = QString(nivel * 2, ' ') + n.texto;
    for (const auto& [papel, valor] : n.dados) {
        QString v = valor.isValid() ? valor.toString() : "<none>";
        v.replace(base, "$");
        linha += QStringLiteral(" [%1=%2]").arg(papel - Qt::UserRole).arg(v);
    }
    out.append(linha);
    for (const auto& f : n.filhos)
        descrever(f, nivel + 1, out, base);
}

QStringList arvore(const QString& dir, const QString& base, std::optional<QString> conta = std::nullopt,
                   std::optional<QString> cat = std::nullopt) {
    NoArvorePastas raiz;
    escaniar_estrutura(dir, raiz, conta, cat);
    QStringList out;
    for (const auto& f : raiz.filhos)
        descrever(f, 0, out, base);
    return out;
}

} // namespace

class TstFolderTree : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString base;

    void arquivo(const QString& rel, const QByteArray& bytes = "x") { testsupport::write_file(base + "/" + rel, bytes); }
    void pasta(const QString& rel) { QDir().mkpath(base + "/" + rel); }

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        base = tmp->path();
    }

    void arquivos_da_conta() {
        for (const char* f : {"Inbox", "Inbox.msf", "Sent", "Trash", "popstate.dat", "INBOX.MSF"})
            arquivo(QString("acc/") + f);
        QCOMPARE(arvore(base + "/acc", base, QString("Home")),
                 (QStringList{"📄 INBOX.MSF [0=$/acc/INBOX.MSF] [1=Home] [2=<none>]",
                              "📄 Inbox [0=$/acc/Inbox] [1=Home] [2=Received messages]",
                              "📄 Sent [0=$/acc/Sent] [1=Home] [2=Sent messages]",
                              "📄 Trash [0=$/acc/Trash] [1=Home] [2=<none>]"}));
    }

    void subpasta_com_irmao() {
        arquivo("lf/Archives", "mail");
        pasta("lf/Archives.sbd");
        arquivo("lf/Archives.sbd/2020", "");
        arquivo("lf/Empty", "");
        pasta("lf/Empty.sbd");
        pasta("lf/NoSbdDir");
        arquivo("lf/odd.sbd", "file named like a folder");
        arquivo("lf/index.sqlite");
        QCOMPARE(arvore(base + "/lf", base),
                 (QStringList{"📂 Archives [3=$/lf/Archives.sbd] [4=$/lf/Archives]",
                              "  📄 2020 [0=$/lf/Archives.sbd/2020] [1=<none>] [2=<none>]",
                              "📂 Empty [3=$/lf/Empty.sbd]", "📄 odd.sbd [0=$/lf/odd.sbd] [1=<none>] [2=<none>]"}));
    }

    void ordem_por_codigo_e_nomes_padrao() {
        for (const char* f : {"zeta", "Alpha", "inbox", "Zulu", "sent mail", "Ärger", "10", "9"})
            arquivo(QString("d/") + f);
        QCOMPARE(arvore(base + "/d", base, QString("A")).replaceInStrings(QRegularExpression(" \\[.*"), ""),
                 (QStringList{"📄 10", "📄 9", "📄 Alpha", "📄 Zulu", "📄 Inbox", "📄 Sent Mail", "📄 zeta", "📄 Ärger"}));
    }

    void estrutura_organizada() {
        arquivo("lf/Received messages", "");
        pasta("lf/Received messages.sbd/Home.sbd/2024.sbd");
        arquivo("lf/Received messages.sbd/Home", "");
        arquivo("lf/Received messages.sbd/Home.sbd/2024", "");
        arquivo("lf/Received messages.sbd/Home.sbd/2024.sbd/03 - March", "m");
        arquivo("lf/Received messages.sbd/loose", "m");
        QStringList t = arvore(base + "/lf", base);
        QCOMPARE(t, (QStringList{"📂 Received messages [3=$/lf/Received messages.sbd]",
                                 "  📂 Home [3=$/lf/Received messages.sbd/Home.sbd]",
                                 "    📂 2024 [3=$/lf/Received messages.sbd/Home.sbd/2024.sbd]",
                                 "      📄 03 - March [0=$/lf/Received messages.sbd/Home.sbd/2024.sbd/03 - March] [1=Home] "
                                 "[2=Received messages]",
                                 "  📄 loose [0=$/lf/Received messages.sbd/loose] [1=<none>] [2=Received messages]"}));
    }

    void pasta_ilegivel_sem_filhos() {
        arquivo("lf/Locked", "m");
        pasta("lf/Locked.sbd");
        arquivo("lf/Locked.sbd/inside", "m");
        arquivo("lf/Open", "m");
        QFile::setPermissions(base + "/lf/Locked.sbd", QFile::WriteOwner);
        const QStringList t = arvore(base + "/lf", base);
        QFile::setPermissions(base + "/lf/Locked.sbd", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (geteuid() == 0)
            QSKIP("root reads any folder");
        QCOMPARE(t, (QStringList{"📂 Locked [3=$/lf/Locked.sbd] [4=$/lf/Locked]",
                                 "📄 Open [0=$/lf/Open] [1=<none>] [2=<none>]"}));
    }

    void pool_de_contas() {
        pasta("p/Mail/Local Folders");
        pasta("p/Mail/local folders");
        pasta("p/Mail/b.example");
        pasta("p/Mail/A.example");
        arquivo("p/Mail/file-not-folder");
        pasta("p/ImapMail/imap.z");
        pasta("p/ImapMail/Imap.a");
        // Dangling links are no account folders.
        QVERIFY(QFile::link(base + "/nowhere", base + "/p/Mail/dangling-link"));
        QVERIFY(QFile::link(base + "/nowhere", base + "/p/ImapMail/dangling-link"));
        const auto m = montar_contas_mapeadas(base + "/p");
        QCOMPARE(m.chaves(), (QList<QString>{"pop3", "imap", "todas"}));
        QCOMPARE(m.valor("pop3"), (QStringList{base + "/p/Mail/A.example", base + "/p/Mail/b.example",
                                               base + "/p/Mail/local folders"}));
        QCOMPARE(m.valor("imap"), (QStringList{base + "/p/ImapMail/Imap.a", base + "/p/ImapMail/imap.z"}));
        QCOMPARE(m.valor("todas"), m.valor("pop3") + m.valor("imap"));
        const auto vazio = montar_contas_mapeadas(base + "/missing");
        QCOMPARE(vazio.valor("pop3"), QStringList{});
        QCOMPARE(vazio.valor("todas"), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TstFolderTree)
#include "tst_folder_tree.moc"
