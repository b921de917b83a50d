#pragma once
// A profile with Local Folders and one POP3 account's Inbox, the transfer's probes
// answered "nothing runs, nothing is held" and its clock pinned, for the tests of
// whole transfer runs.
#include "fixture_transfer.h"
#include "organiser/execucao_transferencia.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <map>

namespace testsupport {

inline const QString RECEBIDAS = QStringLiteral("Received messages");
inline const QString JAN = QStringLiteral("01 - January");

inline QByteArray msg(int n, const QByteArray &date, const QByteArray &to = "me@a.example") {
    return MessageBuilder(n).date(date).from("Someone <x@outside.example>").to(to).build();
}

inline ContaReal conta(const QString &nome, const QStringList &emails) {
    ContaReal c;
    c.nome_conta = nome;
    c.tipo = QStringLiteral("pop3");
    c.emails = emails;
    return c;
}

// A profile folder (the parent of "Mail") with Local Folders and one account's Inbox.
struct Perfil {
    QTemporaryDir dir;
    QString raiz = dir.path();
    QString lf = dir.filePath(QStringLiteral("Mail/Local Folders"));
    QString inbox = dir.filePath(QStringLiteral("Mail/pop.a.example/Inbox"));

    Perfil() {
        write_file(dir.filePath(QStringLiteral("prefs.js")), "// prefs\n");
        QDir().mkpath(lf);
    }
    QString mes(int ano, const QString &nome, const QString &conta = QStringLiteral("A")) const {
        return caminhos_estrutura_organizada(lf, RECEBIDAS, conta, ano, nome).mes_mbox;
    }
    // Every real mail file below the profile (indexes and the tool's temporary files left out), by relative path.
    std::map<QString, QByteArray> retrato() const {
        std::map<QString, QByteArray> r;
        QDirIterator it(dir.filePath(QStringLiteral("Mail")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString c = it.next();
            // The tool's temporary files count too: none may be left once a run has ended.
            if (QFileInfo(c).fileName().endsWith(QStringLiteral(".msf")))
                continue;
            r[QDir(raiz).relativeFilePath(c)] = read_file(c);
        }
        return r;
    }
    void limpar_local_folders() const {
        QDir(lf).removeRecursively();
        QDir().mkpath(lf);
    }
};

inline AcompanhamentoTransferencia acomp_teste() {
    AcompanhamentoTransferencia a;
    a.thunderbird_aberto = [] { return false; };
    a.arquivo_em_uso = [](const QString &) { return false; };
    a.agora = [] { return agora_fixo(); };
    return a;
}

inline EntradaTransferenciaManual entrada_simples(const Perfil &p, const QString &modo = MODO_MOVER) {
    EntradaTransferenciaManual e;
    e.caminho_local_folders = p.lf;
    e.caminho_arquivo = p.inbox;
    e.passadas = {PassadaSimples{QStringLiteral("A"), RECEBIDAS, {}, {}, {}}};
    e.modo = modo;
    return e;
}

} // namespace testsupport
