#include "schedule/agendamento_sistema.h"

#include "schedule/config_agendamento.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace {

const char *const MARCA_CRON = "# TivoreTool_BackupAutomatico";

// The variables that choose the data folder: the scheduled run must read the
// same schedule and write its log where this window does.
const char *const VARIAVEIS_PASTA_DADOS[] = {"ProgramData", "APPDATA"};

QString dia_systemd(const QString &dia) {
    static const QStringList curtos = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                       QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                       QStringLiteral("Sun")};
    const qsizetype i = DIAS_SEMANA_PT_ORDENADOS.indexOf(dia_semana_para_xml(dia));
    return curtos.value(i < 0 ? 0 : i);
}

// Cron counts Sunday as 0.
int dia_cron(const QString &dia) {
    const qsizetype i = DIAS_SEMANA_PT_ORDENADOS.indexOf(dia_semana_para_xml(dia));
    return i < 0 ? 1 : int((i + 1) % 7);
}

QString hhmmss(int hora, int minuto) {
    return QStringLiteral("%1:%2:00").arg(hora, 2, 10, QLatin1Char('0')).arg(minuto, 2, 10, QLatin1Char('0'));
}

// A shell test that holds on the days that are a whole number of `dias` after
// `inicio` (local calendar days, so a clock change does not move them).
QString condicao_n_dias(const PedidoAgendamento &p) {
    return QStringLiteral("a=$(date -u -d \"$(date +%F)\" +%s); b=$(date -u -d %1 +%s); "
                          "[ $(( (a - b) / 86400 % %2 )) -eq 0 ]")
        .arg(p.inicio.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(p.dias);
}

// One word of a unit's command line: in double quotes, with systemd's own
// escapes and its specifier and variable signs doubled.
QString palavra_systemd(QString s, bool em_comando) {
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (em_comando)
        s.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// systemd refuses an executable whose name holds quotes, a backslash or a
// control character, and does not expand "$" in it; such a path is handed to
// the shell as an argument instead, where every escape works.
QString linha_de_comando_systemd(const QString &executavel) {
    const bool simples = std::none_of(executavel.begin(), executavel.end(), [](QChar c) {
        return c < QLatin1Char(' ') || c == QChar(0x7f) || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
               c == QLatin1Char('\\') || c == QLatin1Char('$');
    });
    const QString argumento = QString::fromLatin1(ARGUMENTO_BACKUP_AGENDADO);
    if (simples)
        return palavra_systemd(executavel, false) + QLatin1Char(' ') + argumento;
    return QStringLiteral("/bin/sh -c ") + palavra_systemd(QStringLiteral("exec \"$0\" ") + argumento, true) +
           QLatin1Char(' ') + palavra_systemd(executavel, true);
}

// The longest command crontab installs (a longer one is refused as "command too long").
constexpr qsizetype MAXIMO_COMANDO_CRON = 998;

bool eh_controle(QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
}

bool tem_controle(const QString &s) {
    return std::any_of(s.begin(), s.end(), eh_controle);
}

// A value as a refusal shows it: its control characters written out.
QString visivel(const QString &s) {
    QString r;
    for (const QChar c : s) {
        if (c == QLatin1Char('\n'))
            r += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            r += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            r += QStringLiteral("\\t");
        else if (eh_controle(c))
            r += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}

// One shell word of a cron command, in single quotes. Cron cuts a command at a
// bare % and reads \% as %; the crons differ on "\\" (Debian's reads one
// backslash, others two). So each % of the value stands outside the quotes, to
// be escaped with the rest of the line, and no backslash of it is followed by a
// % (the quote closes first) or by another (an empty pair of quotes in between).
QString palavra_cron(const QString &s) {
    QString r(QLatin1Char('\''));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            r += QStringLiteral("'\\''");
        } else if (c == QLatin1Char('%')) {
            r += QStringLiteral("'%'");
        } else {
            r += c;
            if (c == QLatin1Char('\\') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\\'))
                r += QStringLiteral("''");
        }
    }
    return r + QLatin1Char('\'');
}

QString falha_do_comando(const platform::ResultadoSchtasks &r, const QString &nome) {
    if (!r.executou)
        return r.falha;
    if (!r.erro_saida.trimmed().isEmpty())
        return r.erro_saida;
    if (!r.saida.trimmed().isEmpty())
        return r.saida;
    return QStringLiteral("%1 ended with exit code %2.").arg(nome).arg(r.codigo_saida);
}

platform::ResultadoSchtasks systemctl(const QStringList &argumentos) {
    const QString programa = platform::localizar_programa(QStringLiteral("systemctl"));
    if (programa.isEmpty()) {
        platform::ResultadoSchtasks r;
        r.falha = QStringLiteral("The systemctl command was not found.");
        return r;
    }
    return platform::executar_comando(programa, QStringList{QStringLiteral("--user")} + argumentos,
                                      QStringLiteral("systemctl"));
}

platform::ResultadoSchtasks crontab(const QStringList &argumentos,
                                    const std::optional<QByteArray> &entrada = std::nullopt) {
    const QString programa = platform::localizar_programa(QStringLiteral("crontab"));
    if (programa.isEmpty()) {
        platform::ResultadoSchtasks r;
        r.falha = QStringLiteral("The crontab command was not found.");
        return r;
    }
    return platform::executar_comando(programa, argumentos, QStringLiteral("crontab"), entrada);
}

bool gravar_unidade(const QString &caminho, const QString &texto, QString *erro) {
    QSaveFile f(caminho);
    const QByteArray bytes = texto.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *erro = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(caminho), f.errorString());
        return false;
    }
    return true;
}

QString executavel_absoluto(QString *erro) {
    const QString exe = QDir::fromNativeSeparators(_get_comando_executavel_atual());
    if (exe.isEmpty() || !QDir::isAbsolutePath(exe)) {
        *erro = QStringLiteral("The program's own path is unknown, so nothing could be scheduled to start it.");
        return QString();
    }
    if (exe.contains(QLatin1Char('\n')) || exe.contains(QLatin1Char('\r'))) {
        *erro = QStringLiteral("The program's path holds a line break, which a schedule cannot start: ") + exe;
        return QString();
    }
    return exe;
}

ResultadoTarefa ativar_systemd(const PedidoAgendamento &pedido) {
    QString erro;
    if (executavel_absoluto(&erro).isEmpty())
        return {false, erro};
    const QString pasta = platform::pasta_unidades_systemd_usuario();
    if (!QDir().mkpath(pasta))
        return {false, QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(pasta))};
    const QDir d(pasta);
    if (!gravar_unidade(d.filePath(nome_unidade_servico()), _montar_unidade_servico_systemd(pedido), &erro) ||
        !gravar_unidade(d.filePath(nome_unidade_timer()), _montar_unidade_timer_systemd(pedido), &erro))
        return {false, erro};
    const platform::ResultadoSchtasks recarga = systemctl({QStringLiteral("daemon-reload")});
    if (!recarga.executou || recarga.codigo_saida != 0)
        return {false, falha_do_comando(recarga, QStringLiteral("systemctl"))};
    const platform::ResultadoSchtasks ligar =
        systemctl({QStringLiteral("enable"), QStringLiteral("--now"), nome_unidade_timer()});
    if (!ligar.executou || ligar.codigo_saida != 0)
        return {false, falha_do_comando(ligar, QStringLiteral("systemctl"))};
    return {true, QString()};
}

ResultadoTarefa desativar_systemd() {
    const platform::ResultadoSchtasks desligar =
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), nome_unidade_timer()});
    if (!desligar.executou)
        return {false, desligar.falha};
    if (desligar.codigo_saida != 0) {
        // The refusal may only mean that there is no such timer: ask.
        const platform::ResultadoSchtasks consulta = systemctl({QStringLiteral("is-enabled"), nome_unidade_timer()});
        if (!consulta.executou)
            return {false,
                    falha_do_comando(desligar, QStringLiteral("systemctl")) + QStringLiteral("\n") + consulta.falha};
        if (consulta.codigo_saida == 0)
            return {false, falha_do_comando(desligar, QStringLiteral("systemctl"))};
    }
    const QDir d(platform::pasta_unidades_systemd_usuario());
    for (const QString &nome : {nome_unidade_timer(), nome_unidade_servico()}) {
        QFile f(d.filePath(nome));
        if (f.exists() && !f.remove())
            return {false, QStringLiteral("The timer is off, but %1 could not be deleted: %2")
                               .arg(QDir::toNativeSeparators(f.fileName()), f.errorString())};
    }
    // The units are gone from the folder either way; a failed reload only keeps them listed.
    (void)systemctl({QStringLiteral("daemon-reload")});
    return {true, QString()};
}

// The user's crontab, byte for byte; none at all reads as empty.
std::optional<QByteArray> ler_crontab(QString *erro) {
    const platform::ResultadoSchtasks r = crontab({QStringLiteral("-l")});
    if (r.executou && r.codigo_saida == 0)
        return r.saida_bruta;
    if (r.executou && r.erro_saida.contains(QStringLiteral("no crontab for")))
        return QByteArray();
    // Anything else could hide lines of the user's own: never write over them.
    *erro = falha_do_comando(r, QStringLiteral("crontab -l"));
    return std::nullopt;
}

bool tem_marca(const QByteArray &linha) {
    return linha.trimmed().endsWith(MARCA_CRON);
}

// Where an earlier version's line holds its values: after the schedule's fields
// and its date test, at "ProgramData='" or "APPDATA='". -1 when the line does not
// begin as those lines did.
qsizetype inicio_valores_versao_antiga(const QByteArray &linha) {
    static const QRegularExpression inicio(
        QStringLiteral(R"re(^\d+ \d+ (?:\*|\d+) (?:\*|\d+) (?:\*|\d+) )re"
                       R"re((?:a=\$\(date -u -d "\$\(date \+\\%F\)" \+\\%s\); b=\$\(date -u -d [0-9-]+ \+\\%s\); )re"
                       R"re(\[ \$\(\( \(a - b\) / 86400 \\% \d+ \)\) -eq 0 \] && )re"
                       R"re(|\[ "\$\(date \+\\%Y\)" = \d+ \] && )?)re"
                       R"re((?=(?:ProgramData|APPDATA)='))re"));
    const QRegularExpressionMatch m = inicio.match(QString::fromLatin1(linha));
    return m.hasMatch() ? m.capturedEnd() : -1;
}

// Follows the shell's single quotes over `texto` from `dentro`; true when it ends inside one.
bool termina_entre_aspas(const QByteArray &texto, qsizetype desde, bool dentro) {
    for (qsizetype i = desde; i < texto.size(); ++i) {
        const char c = texto[i];
        if (dentro)
            dentro = c != '\'';
        else if (c == '\\')
            ++i;
        else if (c == '\'')
            dentro = true;
    }
    return dentro;
}

// The crontab without any line of this program's; `tinha` says whether one was
// there. Each line the program writes ends with the marker. An earlier version
// split its line where a value held a line break: the first part begins as the
// program's lines begin and ends inside a quoted value, the parts after it go on
// inside the quotes, and the last one closes the quote and ends with the marker.
// Such a first part is removed with those parts; without a marked end (removed
// on its own before) it is removed alone. Every other line stays as it is, byte
// for byte.
QByteArray sem_as_linhas_do_programa(const QByteArray &conteudo, bool *tinha) {
    *tinha = false;
    QList<QByteArray> linhas = conteudo.split('\n');
    const bool quebra_final = linhas.size() > 1 && linhas.last().isEmpty();
    if (quebra_final)
        linhas.removeLast();
    QList<bool> do_programa(linhas.size(), false);
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        if (tem_marca(linhas[i])) {
            do_programa[i] = true;
            continue;
        }
        const qsizetype valores = inicio_valores_versao_antiga(linhas[i]);
        if (valores < 0 || !termina_entre_aspas(linhas[i], valores, false))
            continue;
        do_programa[i] = true;
        for (qsizetype j = i + 1; j < linhas.size(); ++j) {
            if (termina_entre_aspas(linhas[j], 0, true))
                continue;
            // The marked end closes the quote it goes on in: a whole line of its own is no such end.
            if (tem_marca(linhas[j]) && termina_entre_aspas(linhas[j], 0, false)) {
                for (qsizetype k = i + 1; k <= j; ++k)
                    do_programa[k] = true;
                i = j;
            }
            break;
        }
    }
    QByteArray resto;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        if (do_programa[i]) {
            *tinha = true;
            continue;
        }
        resto += linhas[i];
        if (i + 1 < linhas.size() || quebra_final)
            resto += '\n';
    }
    return resto;
}

ResultadoTarefa gravar_crontab(const QByteArray &conteudo) {
    const platform::ResultadoSchtasks r = crontab({QStringLiteral("-")}, conteudo);
    if (!r.executou || r.codigo_saida != 0)
        return {false, falha_do_comando(r, QStringLiteral("crontab"))};
    return {true, QString()};
}

ResultadoTarefa ativar_cron(const PedidoAgendamento &pedido) {
    QString erro;
    if (executavel_absoluto(&erro).isEmpty())
        return {false, erro};
    const Resultado<QString> linha = _montar_linha_cron(pedido);
    if (!linha)
        return {false, linha.erro};
    const std::optional<QByteArray> atual = ler_crontab(&erro);
    if (!atual)
        return {false, erro};
    bool tinha = false;
    QByteArray novo = sem_as_linhas_do_programa(*atual, &tinha);
    if (!novo.isEmpty() && !novo.endsWith('\n'))
        novo += '\n';
    const QByteArray bytes_linha = linha.valor.toUtf8();
    novo += bytes_linha + '\n';
    const ResultadoTarefa gravado = gravar_crontab(novo);
    if (!gravado.first)
        return gravado;
    // Active only when cron holds the line whole: read the table back.
    const std::optional<QByteArray> relido = ler_crontab(&erro);
    if (!relido)
        return {false, QStringLiteral("The backup's line was handed to crontab, but the table could not be read "
                                      "back, so the schedule can't be confirmed: ") +
                           erro};
    if (relido->split('\n').count(bytes_linha) != 1)
        return {false, QStringLiteral("The backup's line was handed to crontab, but the table read back does not "
                                      "hold it whole, so the schedule is not active.")};
    return {true, QString()};
}

ResultadoTarefa desativar_cron() {
    QString erro;
    const std::optional<QByteArray> atual = ler_crontab(&erro);
    if (!atual)
        return {false, erro};
    bool tinha = false;
    const QByteArray novo = sem_as_linhas_do_programa(*atual, &tinha);
    if (!tinha)
        return {true, QString()};
    return gravar_crontab(novo);
}

} // namespace

QString nome_unidade_timer() {
    return QString::fromLatin1(NOME_TAREFA_AGENDADA) + QStringLiteral(".timer");
}

QString nome_unidade_servico() {
    return QString::fromLatin1(NOME_TAREFA_AGENDADA) + QStringLiteral(".service");
}

QString _montar_unidade_timer_systemd(const PedidoAgendamento &p) {
    QString quando;
    switch (p.modo) {
    case PedidoAgendamento::Modo::Semanal:
        quando = dia_systemd(p.dia_semana) + QStringLiteral(" *-*-* ") + hhmmss(p.hora, p.minuto);
        break;
    case PedidoAgendamento::Modo::ACadaNDias:
        // Every day at that time; the service's condition lets only every N-th day through.
        quando = QStringLiteral("*-*-* ") + hhmmss(p.hora, p.minuto);
        break;
    case PedidoAgendamento::Modo::DataEspecifica:
        quando = p.momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:00"));
        break;
    }
    // No WakeSystem=: a user's timer may not wake the computer. Persistent=true runs a start missed while the
    // computer was off or the user logged out when the user's systemd starts again.
    QStringList l;
    l << QStringLiteral("[Unit]") << QStringLiteral("Description=Tivoré Tool automatic backup") << QString()
      << QStringLiteral("[Timer]") << QStringLiteral("OnCalendar=") + quando << QStringLiteral("Persistent=true")
      << QStringLiteral("Unit=") + nome_unidade_servico() << QString() << QStringLiteral("[Install]")
      << QStringLiteral("WantedBy=timers.target");
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString _montar_unidade_servico_systemd(const PedidoAgendamento &p) {
    QStringList l;
    l << QStringLiteral("[Unit]") << QStringLiteral("Description=Tivoré Tool automatic backup") << QString()
      << QStringLiteral("[Service]") << QStringLiteral("Type=oneshot");
    for (const char *nome : VARIAVEIS_PASTA_DADOS) {
        const QString valor = qEnvironmentVariable(nome);
        if (!valor.isEmpty())
            l << QStringLiteral("Environment=") +
                     palavra_systemd(QString::fromLatin1(nome) + QLatin1Char('=') + valor, false);
    }
    if (p.modo == PedidoAgendamento::Modo::ACadaNDias && p.dias > 1)
        l << QStringLiteral("ExecCondition=/bin/sh -c ") + palavra_systemd(condicao_n_dias(p), true);
    l << QStringLiteral("ExecStart=") +
             linha_de_comando_systemd(QDir::fromNativeSeparators(_get_comando_executavel_atual()))
      << QStringLiteral("TimeoutStartSec=3h") << QStringLiteral("Nice=10");
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

Resultado<QString> _montar_linha_cron(const PedidoAgendamento &p) {
    QString campos;
    QString condicao;
    switch (p.modo) {
    case PedidoAgendamento::Modo::Semanal:
        campos = QStringLiteral("%1 %2 * * %3").arg(p.minuto).arg(p.hora).arg(dia_cron(p.dia_semana));
        break;
    case PedidoAgendamento::Modo::ACadaNDias:
        campos = QStringLiteral("%1 %2 * * *").arg(p.minuto).arg(p.hora);
        if (p.dias > 1)
            condicao = condicao_n_dias(p);
        break;
    case PedidoAgendamento::Modo::DataEspecifica:
        // Cron knows no year: the line comes back every year, and runs only in that one.
        campos = QStringLiteral("%1 %2 %3 %4 *")
                     .arg(p.momento.time().minute())
                     .arg(p.momento.time().hour())
                     .arg(p.momento.date().day())
                     .arg(p.momento.date().month());
        condicao = QStringLiteral("[ \"$(date +%Y)\" = %1 ]").arg(p.momento.date().year());
        break;
    }
    // A control character would end the line (cron) or the command (the shell) inside a value:
    // such a value is refused, never written.
    QString comando;
    for (const char *nome : VARIAVEIS_PASTA_DADOS) {
        const QString valor = qEnvironmentVariable(nome);
        if (valor.isEmpty())
            continue;
        if (tem_controle(valor))
            return Resultado<QString>::falha(
                QStringLiteral("The folder named by %1 (%2) holds a control character, such as a line break, "
                               "which can't go into a line of the crontab.")
                    .arg(QString::fromLatin1(nome), visivel(valor)));
        comando += QString::fromLatin1(nome) + QLatin1Char('=') + palavra_cron(valor) + QLatin1Char(' ');
    }
    const QString executavel = QDir::fromNativeSeparators(_get_comando_executavel_atual());
    if (tem_controle(executavel))
        return Resultado<QString>::falha(
            QStringLiteral("The program's path (%1) holds a control character, such as a line break, which can't go "
                           "into a line of the crontab.")
                .arg(visivel(executavel)));
    comando += palavra_cron(executavel) + QLatin1Char(' ') + QString::fromLatin1(ARGUMENTO_BACKUP_AGENDADO);
    if (!condicao.isEmpty())
        comando = condicao + QStringLiteral(" && ") + comando;
    // Cron turns a bare % into a line break; no other backslash is followed by a % or a backslash (palavra_cron).
    comando.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    comando += QLatin1Char(' ') + QString::fromLatin1(MARCA_CRON);
    const qsizetype tamanho = comando.toUtf8().size();
    if (tamanho > MAXIMO_COMANDO_CRON)
        return Resultado<QString>::falha(
            QStringLiteral("The backup's line for the crontab would be %1 bytes long, but cron takes only %2 bytes "
                           "of a command. Move the program or its data folder to a shorter path.")
                .arg(tamanho)
                .arg(MAXIMO_COMANDO_CRON));
    return Resultado<QString>::sucesso(campos + QLatin1Char(' ') + comando);
}

ResultadoTarefa ativar_agendamento(platform::AgendadorSistema agendador, const PedidoAgendamento &pedido) {
    switch (agendador) {
    case platform::AgendadorSistema::Schtasks:
        if (pedido.modo == PedidoAgendamento::Modo::ACadaNDias)
            return ativar_agendamento_windows_a_cada_n_dias(pedido.dias, pedido.hora, pedido.minuto);
        if (pedido.modo == PedidoAgendamento::Modo::DataEspecifica)
            return ativar_agendamento_windows_data_especifica(pedido.momento);
        return ativar_agendamento_windows(pedido.dia_semana, pedido.hora, pedido.minuto);
    case platform::AgendadorSistema::SystemdUsuario:
        (void)get_secure_base_dir(); // the run needs it; its failure reaches the caller
        return ativar_systemd(pedido);
    case platform::AgendadorSistema::Cron:
        (void)get_secure_base_dir();
        return ativar_cron(pedido);
    case platform::AgendadorSistema::Nenhum:
        break;
    }
    QString motivo;
    (void)platform::agendador_do_sistema(&motivo);
    return {false, motivo};
}

ResultadoTarefa desativar_agendamento(platform::AgendadorSistema agendador) {
    switch (agendador) {
    case platform::AgendadorSistema::Schtasks:
        return desativar_agendamento_windows();
    case platform::AgendadorSistema::SystemdUsuario:
        return desativar_systemd();
    case platform::AgendadorSistema::Cron:
        return desativar_cron();
    case platform::AgendadorSistema::Nenhum:
        break;
    }
    // Nothing can have been scheduled, so there is nothing to take away.
    return {true, QString()};
}
