// The verified append killed before each of its file-changing steps, on messages
// large enough to make several batches: after the kill, the next start (or the next
// append to the file) must leave the destination with none of the unproven append,
// and the rerun with every message exactly once. Too slow for a test
// program (every kill writes, forces and reads back tens of MB), so it is a verb.
#include "bench.h"

#include "mailstore/escrita_verificada.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_index.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int CODIGO_MORTE = 137;

bool gravar(const QString &caminho, const QByteArray &bytes) {
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ler(const QString &caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray mensagem(int i, int corpo) {
    return QByteArray("From - Mon Jan  1 00:00:00 2024\nFrom: a@example.org\nSubject: message ") +
           QByteArray::number(i) + "\nMessage-ID: <" + QByteArray::number(i) + "@bench.example>\n\n" +
           QByteArray(corpo, char('a' + i % 26)) + "\nend\n\n";
}

// Runs the append in a child that dies right before step `n` (0: never); answers the
// steps the child announced and whether it died.
std::pair<int, bool> anexar_e_morrer(const QString &origem, const QString &destino, int n) {
    int canal[2];
    if (::pipe(canal) != 0)
        return {0, false};
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        static int passos = 0;
        static int fd = -1;
        fd = canal[1];
        platform::InjecaoFalhas inj;
        inj.antes_do_passo = [n](platform::PassoEscrita, const QString &) {
            if (n > 0 && ++passos == n) {
                const int k = passos - 1;
                (void)!::write(fd, &k, sizeof k);
                ::_exit(CODIGO_MORTE);
            }
            if (n == 0)
                ++passos;
        };
        platform::set_injecao_falhas_para_testes(inj);
        const auto idx = mailstore::indexar_arquivo_mbox(origem);
        const bool ok = idx && mailstore::anexar_faixas_mbox(origem, idx->faixas, destino, {}, {}, {}, nullptr,
                                                             mailstore::MarcaAnexada::Manter)
                                   .ok;
        (void)!::write(fd, &passos, sizeof passos);
        ::_exit(ok ? 0 : 1);
    }
    ::close(canal[1]);
    int passos = 0;
    if (::read(canal[0], &passos, sizeof passos) != ssize_t(sizeof passos))
        passos = -1;
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    return {passos, WIFEXITED(estado) && WEXITSTATUS(estado) == CODIGO_MORTE};
}

// What Thunderbird does to the destination between the kill and the next start: files a
// message into it, or compacts it (the user deleted its first message: the rest written
// beside, renamed over).
bool tocar(const QString &destino, const QString &toque, const QByteArray &arquivada, const QByteArray &primeira) {
    if (toque == QLatin1String("filed")) {
        QFile f(destino);
        return f.open(QIODevice::Append) && f.write(arquivada) == arquivada.size();
    }
    if (toque == QLatin1String("compaction")) {
        const QByteArray bytes = ler(destino);
        if (!bytes.startsWith(primeira))
            return false;
        const QString ao_lado = destino + QStringLiteral(".compact");
        return gravar(ao_lado, bytes.mid(primeira.size())) &&
               ::rename(QFile::encodeName(ao_lado).constData(), QFile::encodeName(destino).constData()) == 0;
    }
    return true;
}

// tivore-bench append-kills [MESSAGES [BODY_BYTES [none|filed|compaction]]]
int bench_append_kills(const QStringList &args) {
    const int mensagens = args.value(0, QStringLiteral("3")).toInt();
    const int corpo = args.value(1, QStringLiteral("9000000")).toInt();
    const QString toque = args.value(2, QStringLiteral("none"));
    if (mensagens <= 0 || corpo <= 0 ||
        !QStringList{QStringLiteral("none"), QStringLiteral("filed"), QStringLiteral("compaction")}.contains(toque)) {
        std::fprintf(stderr, "usage: tivore-bench append-kills [MESSAGES [BODY_BYTES [none|filed|compaction]]]\n");
        return 2;
    }
    QTemporaryDir dir;
    // The intent records stay in this run's own data folder, never the user's.
    qputenv("ProgramData", dir.filePath(QStringLiteral("data")).toUtf8());
    // A profile's mail folder: the only place an interrupted append is cut back.
    const QString perfil = dir.filePath(QStringLiteral("profile"));
    const QString origem = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    const QString destino = perfil + QStringLiteral("/Mail/Local Folders/01 - January");
    QDir().mkpath(perfil + QStringLiteral("/Mail/Local Folders"));
    gravar(perfil + QStringLiteral("/prefs.js"), QByteArray());
    QByteArray bytes_origem;
    for (int i = 0; i < mensagens; ++i)
        bytes_origem += mensagem(i, corpo);
    const QByteArray antes = mensagem(100, 40);
    if (!gravar(origem, bytes_origem) || !gravar(destino, antes)) {
        std::fprintf(stderr, "could not write the fixture in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QByteArray arquivada = mensagem(200, 40);
    // What the destination holds once touched, before its own append and after it.
    const QByteArray tocado = toque == QLatin1String("filed")        ? antes + arquivada
                              : toque == QLatin1String("compaction") ? QByteArray()
                                                                     : antes;
    const QByteArray depois = tocado + bytes_origem;
    const auto anexar = [&] {
        const auto idx = mailstore::indexar_arquivo_mbox(origem);
        return idx && mailstore::anexar_faixas_mbox(origem, idx->faixas, destino, {}, {}, {}, nullptr,
                                                    mailstore::MarcaAnexada::Manter)
                          .ok;
    };

    QElapsedTimer t;
    t.start();
    const int passos = anexar_e_morrer(origem, destino, 0).first;
    int mortes = 0, falhas = 0;
    for (const bool reparo_no_inicio : {true, false}) {
        if (!reparo_no_inicio && toque != QLatin1String("none"))
            continue; // a touched file is repaired at the start
        for (int n = 1; n <= passos; ++n) {
            gravar(destino, antes);
            QDir(mailstore::pasta_intencoes_anexo()).removeRecursively();
            if (!anexar_e_morrer(origem, destino, n).second) {
                std::printf("step %d: the child did not die there\n", n);
                ++falhas;
                continue;
            }
            ++mortes;
            if (!tocar(destino, toque, arquivada, antes)) {
                std::printf("step %d: the destination could not be touched\n", n);
                ++falhas;
                continue;
            }
            if (reparo_no_inicio) {
                mailstore::reparar_anexos_interrompidos();
                const QByteArray agora = ler(destino);
                if (agora != tocado) {
                    std::printf("step %d, after the start-up repair: %lld bytes, not the ones before\n", n,
                                qlonglong(agora.size()));
                    ++falhas;
                }
            }
            if (!anexar() || ler(destino) != depois ||
                !QDir(mailstore::pasta_intencoes_anexo()).entryList(QDir::Files | QDir::Hidden).isEmpty()) {
                std::printf("step %d (%s): the rerun did not leave every message exactly once\n", n,
                            reparo_no_inicio ? "start-up repair" : "next append");
                ++falhas;
            }
        }
    }
    std::printf("messages=%d bytes=%lld touch=%s steps=%d kills=%d failures=%d seconds=%.2f\n", mensagens,
                qlonglong(bytes_origem.size()), qPrintable(toque), passos, mortes, falhas, t.nsecsElapsed() / 1e9);
    return falhas == 0 && passos >= 4 ? 0 : 1;
}

} // namespace

TIVORE_BENCH("append-kills", "[MESSAGES [BODY_BYTES [none|filed|compaction]]]", bench_append_kills);
