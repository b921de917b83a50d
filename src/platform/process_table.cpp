/*
 * Walks the running processes and hands each to a visitor, from a scripted table when one is in
 * force and otherwise from the system. percorrer_processos is the single way in, and
 * listar_processos only collects what it visits. The scripted tables are shared between threads,
 * so `g_mutex` is taken for each access to them. An entry may arrive without a name, and visitors
 * must allow for that.
 */
#include "platform/process_table.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#ifdef Q_OS_WIN
#include <tlhelp32.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
QMutex g_mutex;
std::optional<TabelaProcessosFalsa> g_falsa;
std::optional<TabelaProcessosFalsa> g_padrao; // what std::nullopt restores

#ifndef Q_OS_WIN
QByteArray ler_pequeno(const QString &caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 16);
}

// Name and state from /proc/<pid>/stat: "pid (comm) S ...". The name may hold
// blanks and parentheses, so it ends at the last ')'.
ProcessoListado ler_processo(const QString &pid, CamposProcesso campos) {
    ProcessoListado p;
    struct stat st;
    // The owner of the /proc folder is the user the process runs as. When the folder has gone, the
    // entry is returned with no name.
    if (::stat(QByteArray("/proc/" + pid.toLatin1()).constData(), &st) != 0)
        return p; // ended while listed
    p.de_outro_usuario = st.st_uid != ::getuid();
    const QByteArray stat = ler_pequeno(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype abre = stat.indexOf('(');
    const qsizetype fecha = stat.lastIndexOf(')');
    if (abre >= 0 && fecha > abre && fecha + 2 < stat.size()) {
        // The state stands two places after the last ')'. In "12 (a) b) S" the parentheses are at
        // 3 and 8, so the name is the four characters "a) b" and the state is at 10. Zombies (Z)
        // and dead processes (X) keep no name.
        const char estado = stat[fecha + 2];
        if (estado != 'Z' && estado != 'X')
            p.nome = QString::fromUtf8(stat.mid(abre + 1, fecha - abre - 1));
    }
    if (campos == CamposProcesso::NomeEArgumentos && p.nome) {
        // Read without the 65536-byte cap of ler_pequeno, and opened here so that a failed open
        // leaves `argumentos` without a value, while an empty command line gives an empty list.
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray bruto = f.readAll();
            // Each argument ends in a NUL, so "a\0b\0" would split into three parts. Dropping just
            // one NUL keeps an argument that is really empty at the end.
            if (bruto.endsWith('\0'))
                bruto.chop(1);
            QStringList args;
            if (!bruto.isEmpty())
                for (const QByteArray &a : bruto.split('\0'))
                    args.append(QString::fromUtf8(a));
            p.argumentos = args;
        }
    }
    return p;
}
#endif
} // namespace

void set_process_table_para_testes(std::optional<TabelaProcessosFalsa> tabela) {
    QMutexLocker lock(&g_mutex);
    // The default is copied, not moved, so it can be restored again and again; when it has no
    // value, the real table is read.
    g_falsa = tabela ? std::move(tabela) : g_padrao;
}

void set_tabela_padrao_para_testes(std::optional<TabelaProcessosFalsa> tabela) {
    QMutexLocker lock(&g_mutex);
    // The copy must come before the move on the next line, which may leave `tabela` without its
    // contents.
    g_padrao = tabela;
    g_falsa = std::move(tabela);
}

void percorrer_processos(CamposProcesso campos, const std::function<bool(const ProcessoListado &)> &visitar) {
    std::optional<TabelaProcessosFalsa> falsa;
    {
        // The table is copied and the lock released before any visitor runs, so a visitor may call
        // into these functions again without a deadlock.
        QMutexLocker lock(&g_mutex);
        falsa = g_falsa;
    }
    if (falsa) {
        if (falsa->falhar)
            throw ErroTabelaProcessos("the process list could not be read");
        for (ProcessoListado p : falsa->processos) {
            // Drops scripted arguments that were not asked for, as the /proc walk would leave them
            // unread.
            if (campos == CamposProcesso::SoNome)
                p.argumentos.reset();
            if (!visitar(p))
                return;
        }
        return;
    }
#ifdef Q_OS_WIN
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        throw ErroTabelaProcessos("the process list could not be read");
    PROCESSENTRY32W e;
    // Process32FirstW fails unless the size is filled in first.
    e.dwSize = sizeof(e);
    bool ok = Process32FirstW(snap, &e);
    while (ok) {
        ProcessoListado p;
        p.nome = QString::fromWCharArray(e.szExeFile);
        // The command line of another process needs its memory; the callers
        // that ask for it treat a missing one as unreadable.
        if (!visitar(p))
            break;
        ok = Process32NextW(snap, &e);
    }
    CloseHandle(snap);
#else
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        throw ErroTabelaProcessos("the process list could not be read (/proc is missing)");
    const QStringList entradas = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // This program would itself be listed in a working /proc, so an empty listing counts as a
    // failure.
    if (entradas.isEmpty())
        throw ErroTabelaProcessos("the process list could not be read");
    for (const QString &nome : entradas) {
        bool numero = false;
        // /proc also holds entries that are not processes, such as "sys"; only numeric names are
        // process ids.
        nome.toLongLong(&numero);
        if (!numero)
            continue;
        if (!visitar(ler_processo(nome, campos)))
            return;
    }
#endif
}

QList<ProcessoListado> listar_processos(CamposProcesso campos) {
    QList<ProcessoListado> r;
    percorrer_processos(campos, [&](const ProcessoListado &p) {
        r.append(p);
        return true;
    });
    return r;
}

} // namespace platform
