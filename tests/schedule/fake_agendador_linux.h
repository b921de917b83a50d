#pragma once
// Stand-ins for Linux's scheduler commands: "systemctl" and "crontab" shell
// scripts in a temporary folder, found first on the PATH, that record every
// call. systemctl answers each verb (show-environment, daemon-reload, enable,
// disable, is-enabled) with a chosen exit code and error text; crontab keeps
// the user's table in a file, byte for byte ("-l" prints it, "-" replaces it
// with its input and, as Debian's crontab, refuses a table whose last line has
// no line break). Either can be left out, to stand for a system without it.
#include "platform/task_scheduler.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class FakeAgendadorLinux {
public:
    explicit FakeAgendadorLinux(bool com_systemctl = true, bool com_crontab = true) {
        if (com_systemctl)
            script(QStringLiteral("systemctl"), R"SH(#!/bin/sh
d="$(dirname "$0")"
printf '%s\n' "$*" >> "$d/systemctl.args"
k="$2"
if [ -f "$d/systemctl.$k.stderr" ]; then cat "$d/systemctl.$k.stderr" >&2; fi
if [ -f "$d/systemctl.$k.rc" ]; then exit "$(cat "$d/systemctl.$k.rc")"; fi
exit 0
)SH");
        if (com_crontab)
            script(QStringLiteral("crontab"), R"SH(#!/bin/sh
d="$(dirname "$0")"
printf '%s\n' "$*" >> "$d/crontab.args"
if [ -f "$d/crontab.$1.rc" ]; then cat "$d/crontab.$1.stderr" >&2; exit "$(cat "$d/crontab.$1.rc")"; fi
case "$1" in
  -l) if [ -f "$d/tabela" ]; then cat "$d/tabela"; else echo "no crontab for tester" >&2; exit 1; fi ;;
  -) cat > "$d/entrada"
     if [ -s "$d/entrada" ] && [ "$(tail -c 1 "$d/entrada" | od -An -c | tr -d ' ')" != '\n' ]; then
       echo "new crontab file is missing newline before EOF, can't install." >&2; exit 1
     fi
     if [ -f "$d/crontab.corte" ]; then head -c "$(cat "$d/crontab.corte")" "$d/entrada" > "$d/tabela"
     else cp "$d/entrada" "$d/tabela"; fi ;;
esac
exit 0
)SH");
        _path_antes = qgetenv("PATH");
        qputenv("PATH", _dir.path().toUtf8() + ':' + _path_antes);
        platform::set_pastas_programas_para_testes(QStringList{_dir.path()});
    }
    ~FakeAgendadorLinux() {
        qputenv("PATH", _path_antes);
        platform::set_pastas_programas_para_testes(QStringList{});
    }

    // verb: the first argument after --user (systemctl) or "-l" / "-" (crontab).
    void responder_systemctl(const QString &verbo, int codigo, const QByteArray &erro = {}) {
        escrever(QStringLiteral("systemctl.") + verbo + QStringLiteral(".rc"), QByteArray::number(codigo));
        escrever(QStringLiteral("systemctl.") + verbo + QStringLiteral(".stderr"), erro);
    }
    void responder_crontab(const QString &opcao, int codigo, const QByteArray &erro) {
        escrever(QStringLiteral("crontab.") + opcao + QStringLiteral(".rc"), QByteArray::number(codigo));
        escrever(QStringLiteral("crontab.") + opcao + QStringLiteral(".stderr"), erro);
    }
    void definir_tabela(const QByteArray &conteudo) { escrever(QStringLiteral("tabela"), conteudo); }
    // A crontab that keeps only the first `bytes` of each table it is given (a broken one).
    void cortar_tabelas_em(int bytes) { escrever(QStringLiteral("crontab.corte"), QByteArray::number(bytes)); }
    QByteArray tabela() const { return ler(QStringLiteral("tabela")); }
    bool tem_tabela() const { return QFile::exists(_dir.filePath(QStringLiteral("tabela"))); }

    // Each call's arguments joined by blanks, in order.
    QStringList chamadas_systemctl() const { return linhas(QStringLiteral("systemctl.args")); }
    QStringList chamadas_crontab() const { return linhas(QStringLiteral("crontab.args")); }

private:
    void script(const QString &nome, const char *texto) {
        const QString caminho = _dir.filePath(nome);
        QFile f(caminho);
        if (f.open(QIODevice::WriteOnly))
            f.write(texto);
        f.close();
        QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void escrever(const QString &nome, const QByteArray &bytes) {
        QFile f(_dir.filePath(nome));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    QByteArray ler(const QString &nome) const {
        QFile f(_dir.filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList linhas(const QString &nome) const {
        QStringList l = QString::fromUtf8(ler(nome)).split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }

    QTemporaryDir _dir;
    QByteArray _path_antes;
};
