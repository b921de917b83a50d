/*
 * The constructor writes an executable shell script into a temporary folder and points
 * TIVORE_SCHTASKS at it, and the destructor puts the variable back. Test and script talk through
 * files in that folder: the setters write the files the script answers from, and the getters parse
 * those it leaves behind. An answer must therefore be set before the call it is meant for.
 * Arguments of successive calls are appended, while a new task definition replaces the last one.
 */
#pragma once
// A stand-in for the Task Scheduler command: a shell script in a temporary
// folder that records its arguments and the task definition it is handed, and
// answers each verb (/Create, /Delete, /Query) with a chosen exit code, output,
// or a sleep past the time-out. Installed through TIVORE_SCHTASKS.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class FakeSchtasks {
public:
    FakeSchtasks() {
        const QString script = _dir.filePath(QStringLiteral("schtasks"));
        QFile f(script);
        if (f.open(QIODevice::WriteOnly)) {
            // Recording comes before answering, so a call that sleeps past its time-out is still
            // logged. "exec" turns the shell into sleep itself, so killing the started process
            // leaves no sleep behind.
            f.write(R"SH(#!/bin/sh
d="$(dirname "$0")"
for a in "$@"; do printf '%s\n' "$a" >> "$d/args.txt"; done
echo "--" >> "$d/args.txt"
prev=""
for a in "$@"; do
  if [ "$prev" = "/XML" ]; then
    cp "$a" "$d/task.xml"
    stat -c %a "$a" > "$d/task_mode.txt"
    printf '%s' "$a" > "$d/task_path.txt"
  fi
  prev="$a"
done
case "$1" in
  /Create) k=create ;;
  /Delete) k=delete ;;
  /Query) k=query ;;
  *) k=other ;;
esac
if [ -f "$d/$k.sleep" ]; then exec sleep "$(cat "$d/$k.sleep")"; fi
if [ -f "$d/$k.stdout" ]; then cat "$d/$k.stdout"; fi
if [ -f "$d/$k.stderr" ]; then cat "$d/$k.stderr" >&2; fi
if [ -f "$d/$k.rc" ]; then exit "$(cat "$d/$k.rc")"; fi
exit 0
)SH");
            f.close();
        }
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _anterior = qgetenv("TIVORE_SCHTASKS");
        // qgetenv gives an empty array for both an unset and an empty variable; this flag lets the
        // destructor tell them apart.
        _tinha_anterior = qEnvironmentVariableIsSet("TIVORE_SCHTASKS");
        qputenv("TIVORE_SCHTASKS", script.toUtf8());
    }
    ~FakeSchtasks() {
        if (_tinha_anterior)
            qputenv("TIVORE_SCHTASKS", _anterior);
        else
            qunsetenv("TIVORE_SCHTASKS");
    }

    // verb: "create", "delete" or "query".
    void responder(const QString &verbo, int codigo, const QByteArray &saida = {}, const QByteArray &erro = {}) {
        escrever(verbo + QStringLiteral(".rc"), QByteArray::number(codigo));
        escrever(verbo + QStringLiteral(".stdout"), saida);
        escrever(verbo + QStringLiteral(".stderr"), erro);
    }
    void dormir(const QString &verbo, int segundos) {
        // No method removes this file, so the verb keeps sleeping and its other answers go unused.
        escrever(verbo + QStringLiteral(".sleep"), QByteArray::number(segundos));
    }

    // Every call so far, each as its list of arguments.
    QList<QStringList> chamadas() const {
        QList<QStringList> r;
        QStringList atual;
        for (const QString &l : QString::fromUtf8(ler(QStringLiteral("args.txt"))).split(QLatin1Char('\n'))) {
            if (l == QLatin1String("--")) {
                r << atual;
                atual.clear();
            } else if (!l.isEmpty() || !atual.isEmpty()) {
                // Blank lines are kept only inside a call, as empty arguments; the empty piece
                // after the last line break is dropped.
                atual << l;
            }
        }
        return r;
    }
    QByteArray xml_recebido() const { return ler(QStringLiteral("task.xml")); }
    QString modo_arquivo_xml() const { return QString::fromUtf8(ler(QStringLiteral("task_mode.txt"))).trimmed(); }
    QString caminho_xml() const { return QString::fromUtf8(ler(QStringLiteral("task_path.txt"))); }
    QString pasta() const { return _dir.path(); }

private:
    void escrever(const QString &nome, const QByteArray &bytes) {
        QFile f(_dir.filePath(nome));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    QByteArray ler(const QString &nome) const {
        QFile f(_dir.filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir _dir;
    QByteArray _anterior;
    bool _tinha_anterior = false;
};
