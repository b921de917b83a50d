#pragma once
// Search results from two fixture profiles, as the exports receive them: each
// profile has a POP3-style Local Folders Inbox and an IMAP INBOX, and the
// results come from a real run of the search worker over both profiles.
#include "search/email_search_worker.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace exporttest {

struct Anexo {
    QByteArray nome;     // raw filename parameter (may hold encoded words or hostile characters)
    QByteArray conteudo; // decoded content (sent base64)
    QByteArray disposicao = "attachment";
};

// A multipart/mixed message: a text part, then each attachment, optionally an inline image.
inline QByteArray mensagem_multipart(int n, const QByteArray &assunto, const QByteArray &de, const QByteArray &para,
                                     const QByteArray &data, const QList<Anexo> &anexos, bool imagem_inline = false,
                                     const QByteArray &extra_cabecalhos = QByteArray()) {
    const QByteArray fronteira = "=_limite_" + QByteArray::number(n);
    QByteArray m;
    m += "From: " + de + "\n";
    m += "To: " + para + "\n";
    m += "Subject: " + assunto + "\n";
    if (!data.isEmpty())
        m += "Date: " + data + "\n";
    m += "Message-ID: <anexo" + QByteArray::number(n) + "@test.invalid>\n";
    m += extra_cabecalhos;
    m += "MIME-Version: 1.0\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + fronteira + "\"\n\n";
    m += "--" + fronteira + "\nContent-Type: text/plain; charset=utf-8\n\nText of message " + QByteArray::number(n) +
         ".\nFrom the desk of nobody.\n";
    for (const Anexo &a : anexos) {
        m += "--" + fronteira + "\nContent-Type: application/octet-stream; name=\"" + a.nome + "\"\n";
        m += "Content-Disposition: " + a.disposicao + "; filename=\"" + a.nome + "\"\n";
        m += "Content-Transfer-Encoding: base64\n\n" + a.conteudo.toBase64() + "\n";
    }
    if (imagem_inline) {
        m += "--" + fronteira +
             "\nContent-Type: image/png; name=\"logo.png\"\nContent-Disposition: inline; "
             "filename=\"logo.png\"\nContent-ID: <logo>\nContent-Transfer-Encoding: base64\n\n" +
             QByteArray("PNGDATA").toBase64() + "\n";
    }
    m += "--" + fronteira + "--\n";
    return m;
}

inline QByteArray com_envelope(const QByteArray &mensagem) {
    return "From - Mon Jan  1 10:00:00 2024\n" + mensagem;
}

// Runs the search worker over the targets and returns every match in order.
inline QList<FoundEmail> buscar(const QStringList &alvos) {
    QList<FoundEmail> achados;
    EmailSearchWorker w(alvos, SearchFilters{});
    QObject::connect(
        &w, &EmailSearchWorker::email_found_signal, &w, [&](const FoundEmail &e) { achados << e; },
        Qt::DirectConnection);
    w.start();
    w.wait();
    return achados;
}

// Two profiles, "alfa" and "beta", each with messages in Mail/Local Folders/Inbox and
// ImapMail/imap.example.com/INBOX.
struct DoisPerfis {
    QTemporaryDir tmp;
    QString perfil_alfa;
    QString perfil_beta;
    QString inbox_alfa, imap_alfa, inbox_beta, imap_beta;
    QList<QByteArray> mensagens_alfa; // the messages of alfa (without envelope lines), in file order
    QList<QByteArray> mensagens_beta;

    DoisPerfis() {
        testsupport::ProfileBuilder b(tmp.path());
        auto pa = b.profile(QStringLiteral("Profiles/alfa.default"));
        auto pb = b.profile(QStringLiteral("Profiles/beta.default"));
        pa.write_prefs();
        pb.write_prefs();
        perfil_alfa = pa.path;
        perfil_beta = pb.path;

        const QByteArray a1 = mensagem_multipart(1, "Invoice: March/April?", "\"Ana Lima\" <ana@example.org>",
                                                 "Bob <bob@example.net>", "Mon, 5 Feb 2024 14:30:00 +0100",
                                                 {{"fatura.pdf", "%PDF-fake-1"}, {"fatura.pdf", "%PDF-fake-2"}});
        const QByteArray a2 = testsupport::MessageBuilder(2)
                                  .sem_envelope()
                                  .subject("Plain; \"quoted\" note")
                                  .body("First line\nFrom here on the body\nlast")
                                  .build();
        const QByteArray a3 = mensagem_multipart(3, "Only a logo", "carol@example.com", "bob@example.net",
                                                 "Tue, 6 Feb 2024 09:00:00 +0000", {}, true);
        const QByteArray b1 = mensagem_multipart(4, "Beta report", "dave@example.com", "eve@example.com",
                                                 "Wed, 31 Jan 2024 23:59:00 -0800",
                                                 {{"..", "dots only"},
                                                  {"CON.txt", "device name"},
                                                  {"empty.bin", QByteArray()},
                                                  {"a/b\\c:d.txt", "separators"}});
        const QByteArray b2 = testsupport::MessageBuilder(5).sem_envelope().subject("=cmd|' /C calc'!A0").build();

        mensagens_alfa = {a1, a2, a3};
        mensagens_beta = {b1, b2};
        inbox_alfa = pa.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")},
                             com_envelope(a1) + com_envelope(a2));
        imap_alfa = pa.mbox(QStringLiteral("ImapMail/imap.example.com"), {QStringLiteral("INBOX")}, com_envelope(a3));
        inbox_beta = pb.mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Inbox")}, com_envelope(b1));
        imap_beta = pb.mbox(QStringLiteral("ImapMail/imap.example.com"), {QStringLiteral("INBOX")}, com_envelope(b2));
    }

    QList<FoundEmail> resultados() const { return buscar({perfil_alfa, perfil_beta}); }
};

// Finds the result whose subject is `assunto` (QFAIL-friendly: an empty FoundEmail when absent).
inline FoundEmail por_assunto(const QList<FoundEmail> &lista, const QString &assunto) {
    for (const FoundEmail &e : lista)
        if (e.email_data.subject == assunto)
            return e;
    return FoundEmail();
}

} // namespace exporttest

namespace exporttest {

// What a worker reported, in order.
struct Relato {
    QStringList logs;
    QList<QPair<int, int>> progresso;
    int fins = 0;
    int a = 0, b = 0;     // the two counts of finished_signal
    QString pasta;        // its text, when it has one
    QStringList arquivos; // its list, when it has one
};

// Runs a worker with three signals to its end on its own thread, collecting them directly.
template <typename W, typename Fim> Relato rodar(W &w, Fim &&ligar_fim) {
    Relato r;
    QObject::connect(
        &w, &W::log_signal, &w, [&](const QString &t) { r.logs << t; }, Qt::DirectConnection);
    QObject::connect(
        &w, &W::progress_signal, &w, [&](int p, int t) { r.progresso << qMakePair(p, t); }, Qt::DirectConnection);
    ligar_fim(r);
    w.start();
    w.wait();
    return r;
}

// The same for a worker whose finished_signal carries two counts and the folder written to.
template <typename W> Relato rodar_ate_o_fim(W &w) {
    return rodar(w, [&](Relato &r) {
        QObject::connect(
            &w, &W::finished_signal, &w,
            [&r](int a, int b, const QString &p) {
                ++r.fins;
                r.a = a;
                r.b = b;
                r.pasta = p;
            },
            Qt::DirectConnection);
    });
}

} // namespace exporttest
