#pragma once
// A whole Thunderbird setup in a temporary folder, for tests that drive the
// real main window through several subsystems at once: Thunderbird's folder
// with profiles.ini and two profiles, every location the program reads or
// writes pointed into the temporary folder, and helpers to answer the
// window's boxes by title.
#include "app/ui/tarvelin_app.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "search/ui/pagina_busca.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUuid>

#include <functional>
#include <memory>

namespace integracao {

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::MessageBuilder;

inline OpcoesTarvelinApp opcoes(bool buscar_perfis, bool servidor_ipc = false) {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = buscar_perfis;
    o.iniciar_servidor_ipc = servidor_ipc;
    return o;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class VariavelAmbiente {
public:
    VariavelAmbiente(const char *nome, const QString &valor) : _nome(nome) {
        _tinha = qEnvironmentVariableIsSet(nome);
        _antes = qgetenv(nome);
        qputenv(nome, valor.toUtf8());
    }
    ~VariavelAmbiente() {
        if (_tinha)
            qputenv(_nome, _antes);
        else
            qunsetenv(_nome);
    }
    VariavelAmbiente(const VariavelAmbiente &) = delete;
    VariavelAmbiente &operator=(const VariavelAmbiente &) = delete;

private:
    const char *_nome;
    QByteArray _antes;
    bool _tinha = false;
};

// The messages of the fixture, kept so tests can compare bytes.
struct Mensagens {
    QByteArray boas_vindas;    // profile A, Local Folders/Inbox
    QByteArray fatura;         // profile A, Local Folders/Inbox, with a PDF attachment
    QByteArray relatorio;      // profile A, Local Folders/Archives/2023
    QByteArray fatura_enviada; // profile A, pop account Sent
    QByteArray fatura_b;       // profile B, Local Folders/Inbox, with a text attachment
    QByteArray outra_b;        // profile B, Local Folders/Inbox
    QByteArray no_servidor;    // profile A, IMAP INBOX
};

// The envelope line of a builder's message ends at the first line feed.
inline QByteArray sem_envelope(const QByteArray &mensagem) {
    if (!mensagem.startsWith("From "))
        return mensagem;
    return mensagem.mid(mensagem.indexOf('\n') + 1);
}

class Fixture {
public:
    QTemporaryDir tmp;
    QString thunderbird; // $APPDATA/Thunderbird
    QString perfil_a;    // newest profile
    QString perfil_b;    // second profile
    QString destino;     // a folder for backups and exports
    Mensagens m;

    explicit Fixture(const QString &nome_perfil_a = QStringLiteral("abc.default")) {
        thunderbird = tmp.filePath(QStringLiteral("appdata/Thunderbird"));
        destino = tmp.filePath(QStringLiteral("out"));
        QDir().mkpath(destino);
        QDir().mkpath(tmp.filePath(QStringLiteral("drives")));
        QDir().mkpath(tmp.filePath(QStringLiteral("ProgramData")));
        _env.emplace_back(new VariavelAmbiente("APPDATA", tmp.filePath(QStringLiteral("appdata"))));
        _env.emplace_back(new VariavelAmbiente("ProgramData", tmp.filePath(QStringLiteral("ProgramData"))));
        _env.emplace_back(new VariavelAmbiente("TIVORE_VAULT_DIR", tmp.filePath(QStringLiteral("vault"))));
        _env.emplace_back(new VariavelAmbiente("TIVORE_DRIVE_ROOTS", tmp.filePath(QStringLiteral("drives"))));
        _env.emplace_back(new VariavelAmbiente("TIVORE_THUNDERBIRD_EXE", tmp.filePath(QStringLiteral("no-tb"))));
        _env.emplace_back(new VariavelAmbiente("TIVORE_SAVE_FOLDER", destino));
        _env.emplace_back(new VariavelAmbiente("TIVORE_DOCUMENTS_DIR", tmp.filePath(QStringLiteral("docs"))));
        _env.emplace_back(new VariavelAmbiente(
            "TIVORE_IPC_AGENDAMENTO",
            QStringLiteral("tivore-integ-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))));

        testsupport::ProfileBuilder b(thunderbird);
        testsupport::Profile a = b.profile(QStringLiteral("Profiles/") + nome_perfil_a);
        a.account({"account1", "server1", "pop3", "pop.example.com", "Home", {}, {{"id1", "me@example.com", ""}}});
        a.local_folders_server("account2", "server2");
        a.write_prefs();
        perfil_a = a.path;
        m.boas_vindas = MessageBuilder(1)
                            .subject("Welcome aboard")
                            .from("Ana Lima <ana@example.org>")
                            .to("me@example.com")
                            .body("Hello and welcome.\n>From the archive, an old line.\nBye")
                            .build();
        m.fatura = MessageBuilder(2)
                       .subject("Invoice March")
                       .from("Billing <billing@shop.example>")
                       .to("me@example.com")
                       .header("MIME-Version", "1.0")
                       .header("Content-Type", "multipart/mixed; boundary=\"b1\"")
                       .body("--b1\nContent-Type: text/plain; charset=utf-8\n\nPlease find the invoice attached.\n"
                             "--b1\nContent-Type: application/pdf; name=\"march.pdf\"\n"
                             "Content-Disposition: attachment; filename=\"march.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQKJcfsj6IKMSAwIG9iago=\n--b1--")
                       .build();
        m.relatorio = MessageBuilder(3).subject("Old report").from("boss@example.org").build();
        m.fatura_enviada = MessageBuilder(4)
                               .subject("Re: Invoice March")
                               .from("me@example.com")
                               .to("billing@shop.example")
                               .body("Paid, thanks.")
                               .build();
        a.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
               testsupport::join_mbox({m.boas_vindas, m.fatura}));
        a.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Archives"), QStringLiteral("2023")}, m.relatorio);
        a.mbox(QStringLiteral("Mail/pop.example.com"), {QStringLiteral("Sent")}, m.fatura_enviada);
        m.no_servidor = MessageBuilder(7).subject("Server copy").from("news@lists.example").build();
        a.mbox(QStringLiteral("ImapMail/imap.example.com"), {QStringLiteral("INBOX")}, m.no_servidor);
        a.file(QStringLiteral("places.sqlite"), QByteArray(64000, '\x01'));
        a.file(QStringLiteral("parent.lock"), "locked");
        // What a Linux Thunderbird leaves after a crash: its lock link, dangling, and the lock file.
        a.file(QStringLiteral(".parentlock"));
        QFile::link(QStringLiteral("127.0.0.1:+4242"), QDir(a.path).filePath(QStringLiteral("lock")));

        testsupport::Profile pb = b.profile(QStringLiteral("Profiles/xyz.work"));
        pb.account({"account1", "server1", "pop3", "mail.work.example", "Work", {}, {{"id1", "me@work.example", ""}}});
        pb.local_folders_server("account2", "server2");
        pb.write_prefs();
        perfil_b = pb.path;
        m.fatura_b = MessageBuilder(5)
                         .subject("Invoice April (work)")
                         .from("Billing <billing@shop.example>")
                         .to("me@work.example")
                         .header("MIME-Version", "1.0")
                         .header("Content-Type", "multipart/mixed; boundary=\"b2\"")
                         .body("--b2\nContent-Type: text/plain\n\nApril invoice.\n--b2\n"
                               "Content-Type: text/plain; name=\"april.txt\"\n"
                               "Content-Disposition: attachment; filename=\"april.txt\"\n\nTotal: 42\n--b2--")
                         .build();
        m.outra_b = MessageBuilder(6).subject("Team lunch").from("carla@work.example").build();
        pb.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
                testsupport::join_mbox({m.fatura_b, m.outra_b}));

        testsupport::ProfilesIni ini;
        ini.profile(QStringLiteral("default"), QStringLiteral("Profiles/") + nome_perfil_a, QStringLiteral("1"), true)
            .profile(QStringLiteral("work"), QStringLiteral("Profiles/xyz.work"));
        ini.write(thunderbird);
    }

    // prefs.js times: the quick look-up at start keeps profiles changed within 20 minutes.
    void tempos_recentes() {
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        testsupport::set_mtime(perfil_a + QStringLiteral("/prefs.js"), agora - 180);
        testsupport::set_mtime(perfil_b + QStringLiteral("/prefs.js"), agora - 600);
    }
    void tempos_antigos() {
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        testsupport::set_mtime(perfil_a + QStringLiteral("/prefs.js"), agora - 7200);
        testsupport::set_mtime(perfil_b + QStringLiteral("/prefs.js"), agora - 9000);
    }

private:
    std::vector<std::unique_ptr<VariavelAmbiente>> _env;
};

// Every regular file under `raiz` (relative path -> bytes); links are left out.
inline QMap<QString, QByteArray> conteudo_arvore(const QString &raiz) {
    QMap<QString, QByteArray> r;
    QDirIterator it(raiz, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (QFileInfo(p).isSymLink())
            continue;
        r.insert(QDir(raiz).relativeFilePath(p), testsupport::read_file(p));
    }
    return r;
}

// Answers the window's boxes by title (Esc when unknown) and records them all.
struct Roteiro {
    dialogos::RoteiroDialogos r;
    QHash<QString, Resposta> por_titulo;
    std::function<std::optional<Resposta>(const Pedido &)> antes; // may answer first (and inspect the dialog)

    Roteiro() {
        r.ao_pedir = [this](const Pedido &p) {
            if (antes)
                if (std::optional<Resposta> x = antes(p))
                    return *x;
            if (p.tipo == dialogos::Tipo::Dialogo && !por_titulo.contains(p.titulo))
                return Resposta::aceitar();
            return por_titulo.value(p.titulo, Resposta::esc());
        };
    }
    QStringList titulos() const {
        QStringList t;
        for (const Pedido &p : r.pedidos)
            t << p.titulo;
        return t;
    }
    const Pedido *ultimo(const QString &titulo) const {
        for (int i = r.pedidos.size() - 1; i >= 0; --i)
            if (r.pedidos.at(i).titulo == titulo)
                return &r.pedidos.at(i);
        return nullptr;
    }
};

inline QString log_de(const TarvelinApp &w) {
    return w.log_area()->toPlainText();
}

} // namespace integracao
