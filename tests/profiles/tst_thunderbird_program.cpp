/*
 * Checks how the Thunderbird program is found, how it is recognised among the running processes
 * and how it is started on a profile. An environment variable, a scripted registry and a scripted
 * process table stand in for the machine. These are shared by the whole process, so they are reset
 * before each test, and tests that read the real process table put the empty scripted one back.
 * The opening tests start a small shell script that records its arguments, which are then read
 * back from a file.
 */
#include "platform/process_table.h"
#include "platform/registry.h"
#include "platform/thunderbird_locations.h"
#include "profiles/thunderbird_program.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using platform::ProcessoListado;
using platform::TabelaProcessosFalsa;

namespace {

// A stand-in for Thunderbird that writes each argument on its own line.
QString escrever_exe_falso(const QString &pasta, const QString &saida) {
    // The blank in the file name is part of the check: a command line split at blanks would not
    // find the program.
    const QString exe = QDir(pasta).filePath("fake thunderbird");
    // The arguments are collected in a .tmp file that is renamed at the end, so once the output
    // file exists it is complete. The output path goes between single quotes in the script and
    // must not contain one itself. The %s in the script is left alone by arg, which replaces only
    // a percent sign followed by a number.
    testsupport::write_file(exe, QStringLiteral("#!/bin/sh\n"
                                                "out='%1'\n"
                                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                                "mv \"$out.tmp\" \"$out\"\n")
                                     .arg(saida)
                                     .toUtf8());
    // The file just written needs the owner's execute permission, or it could not be started.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return exe;
}

// An entry with a name, no readable arguments and the owner flag left at its default, which the
// tests treat as a process of this user.
ProcessoListado proc(const char *nome) {
    return ProcessoListado{QString::fromUtf8(nome), std::nullopt};
}
// An entry without even a name, as when a process cannot be read. A search has to step over it
// without using the name.
ProcessoListado ilegivel() {
    return ProcessoListado{std::nullopt, std::nullopt};
}
ProcessoListado de_outro_usuario(const char *nome) {
    return ProcessoListado{QString::fromUtf8(nome), std::nullopt, true};
}

} // namespace

class TstThunderbirdProgram : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    // Runs before each test and each data row. The variable is cleared because several tests leave
    // it set. The empty map is a registry without any key, while nullopt takes away the scripted
    // process table, so the default one applies again.
    void init() {
        qunsetenv("TIVORE_THUNDERBIRD_EXE");
        platform::set_registry_para_testes(QMap<QString, QString>{});
        platform::set_process_table_para_testes(std::nullopt);
    }
    void cleanupTestCase() {
        platform::set_registry_para_testes(std::nullopt);
        platform::set_process_table_para_testes(std::nullopt);
    }

    void executavel_data() {
        QTest::addColumn<QStringList>("padrao"); // names under tmp; "-" prefix: not created
        QTest::addColumn<QString>("registro");   // name under tmp; "-": not created; empty: no value
        QTest::addColumn<QString>("esperado");   // name under tmp, or empty for none
        // The places are tried in order and the first that exists wins, although the second exists
        // too.
        QTest::newRow("both defaults exist: first") << QStringList{"pf/tb", "pf86/tb"} << ""
                                                    << "pf/tb";
        QTest::newRow("only second default") << QStringList{"-pf/tb", "pf86/tb"} << ""
                                             << "pf86/tb";
        QTest::newRow("registry names existing file") << QStringList{"-pf/tb"} << "reg/tb"
                                                      << "reg/tb";
        // The path in the registry has to exist as well. A value pointing at a missing file counts
        // as not found.
        QTest::newRow("registry names missing file") << QStringList{"-pf/tb"} << "-reg/tb"
                                                     << "";
        QTest::newRow("no registry key") << QStringList{"-pf/tb", "-pf86/tb"} << ""
                                         << "";
        // The expected result is the folder itself: being there is what the search asks of a
        // default place.
        QTest::newRow("default is a folder") << QStringList{"dir-as-exe"} << ""
                                             << "dir-as-exe";
    }
    void executavel() {
        QFETCH(QStringList, padrao);
        QFETCH(QString, registro);
        QFETCH(QString, esperado);
        QTemporaryDir d;
        // Strips the "-" mark and reports through criar whether the path should be created. The
        // name is taken by value because it is shortened here. "-pf/tb" gives the path of pf/tb,
        // which then does not exist.
        auto caminho = [&](QString nome, bool &criar) {
            criar = !nome.startsWith('-');
            if (!criar)
                nome.remove(0, 1);
            return QDir(d.path()).filePath(nome);
        };
        QStringList locais;
        for (const QString &n : padrao) {
            bool criar = false;
            const QString p = caminho(n, criar);
            if (criar && n.startsWith("dir"))
                QDir().mkpath(p);
            else if (criar)
                testsupport::write_file(p, "x");
            locais.append(p);
        }
        // The variable can hold several places, joined with the same separator as PATH, so a row
        // can script both the first and the second default.
        qputenv("TIVORE_THUNDERBIRD_EXE", locais.join(QDir::listSeparator()).toUtf8());
        if (!registro.isEmpty()) {
            bool criar = false;
            const QString p = caminho(registro, criar);
            if (criar)
                testsupport::write_file(p, "x");
            // Set only when the row names a value. Otherwise the empty registry from init stays,
            // which is the case of a missing key.
            platform::set_registry_para_testes(
                QMap<QString, QString>{{QString::fromLatin1(platform::CHAVE_APP_PATHS_THUNDERBIRD), p}});
        }
        const std::optional<QString> r = encontrar_thunderbird_exe();
        if (esperado.isEmpty())
            QVERIFY(!r);
        else
            QCOMPARE(r.value_or("<none>"), QDir(d.path()).filePath(esperado));
    }

    void processo_rodando_data() {
        QTest::addColumn<QList<ProcessoListado>>("tabela");
        QTest::addColumn<bool>("rodando");
        QTest::newRow("upper-case exe") << QList<ProcessoListado>{proc("init"), proc("THUNDERBIRD.EXE")} << true;
        // The name may stand anywhere inside a process name and in any case. "thunder" alone, in
        // the row for none, is not enough.
        QTest::newRow("fragment inside a name") << QList<ProcessoListado>{proc("my-Thunderbird-helper")} << true;
        QTest::newRow("unreadable before it")
            << QList<ProcessoListado>{ilegivel(), ilegivel(), proc("thunderbird")} << true;
        QTest::newRow("none") << QList<ProcessoListado>{proc("bash"), ilegivel(), proc("thunder")} << false;
        QTest::newRow("empty table") << QList<ProcessoListado>{} << false;
        // A Thunderbird of another user does not count as running. The row after this one shows
        // that it does not end the search either.
        QTest::newRow("only another user's") << QList<ProcessoListado>{de_outro_usuario("thunderbird")} << false;
        QTest::newRow("another user's, then ours")
            << QList<ProcessoListado>{de_outro_usuario("thunderbird"), proc("thunderbird-bin")} << true;
    }
    void processo_rodando() {
        QFETCH(QList<ProcessoListado>, tabela);
        QFETCH(bool, rodando);
        platform::set_process_table_para_testes(TabelaProcessosFalsa{tabela, false});
        QCOMPARE(is_tb_process_running(), rodando);
    }

    // The second field set to true makes reading the table fail. is_tb_process_running passes that
    // on as an exception, while thunderbird_aberto answers true: when it cannot tell, it assumes
    // that Thunderbird is open.
    void tabela_que_falha_chega_ao_chamador() {
        platform::set_process_table_para_testes(TabelaProcessosFalsa{{}, true});
        QVERIFY_THROWS_EXCEPTION(platform::ErroTabelaProcessos, is_tb_process_running());
        QVERIFY(thunderbird_aberto());
    }

    // The real table tells this user's processes from another user's.
    void tabela_real_marca_o_dono() {
        // An unusual duration for sleep, which doubles as a mark to find this process by its
        // arguments.
        const QString marca = QStringLiteral("31.4159");
        QProcess alheio;
        if (::getuid() == 0) // as root, start one as "nobody"; otherwise init already is another user's
            alheio.setChildProcessModifier([] {
                // The group has to change first, because after setuid the process no longer has
                // the right to change it. _exit ends the child without running the parent's
                // cleanup code in the copied process.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(127);
            });
        alheio.start(QStringLiteral("sleep"), {marca});
        QVERIFY(alheio.waitForStarted());
        // The real table is switched on for a single listing and replaced before any check, so a
        // failure below cannot leave it active. The sleep is killed only after the listing, as it
        // has to be alive to appear in it.
        platform::set_tabela_padrao_para_testes(std::nullopt);
        const QList<ProcessoListado> todos = platform::listar_processos(platform::CamposProcesso::NomeEArgumentos);
        platform::set_tabela_padrao_para_testes(TabelaProcessosFalsa{});
        alheio.kill();
        alheio.waitForFinished();
        bool este_nosso = false, algum_alheio = false, sleep_alheio = false;
        for (const ProcessoListado &p : todos) {
            // This process is recognised by its first argument, the path it was started with, and
            // it has to be listed as belonging to this user.
            este_nosso = este_nosso || (!p.de_outro_usuario && p.argumentos &&
                                        p.argumentos->value(0) == QCoreApplication::arguments().value(0));
            algum_alheio = algum_alheio || p.de_outro_usuario;
            sleep_alheio = sleep_alheio || (p.de_outro_usuario && p.argumentos && p.argumentos->contains(marca));
        }
        QVERIFY(este_nosso);
        QVERIFY(algum_alheio);
        // Without root the sleep runs as this same user, so it is not expected among the processes
        // of others.
        if (::getuid() == 0)
            QVERIFY(sleep_alheio);
    }

    // The callback returns false to stop the walk. It sees "a" and "thunderbird", which makes two,
    // and is not called for "b" and "c".
    void para_no_primeiro_achado() {
        int vistos = 0;
        platform::set_process_table_para_testes(
            TabelaProcessosFalsa{{proc("a"), proc("thunderbird"), proc("b"), proc("c")}, false});
        platform::percorrer_processos(platform::CamposProcesso::SoNome, [&](const ProcessoListado &p) {
            ++vistos;
            return !p.nome->contains("thunderbird");
        });
        QCOMPARE(vistos, 2);
    }

    void tabela_real_de_proc_lista_este_processo() {
        // The test programs start with an empty scripted table; this test reads the real one.
        platform::set_tabela_padrao_para_testes(std::nullopt);
        // The guard restores the table on each way out, including the early return of a failed
        // check.
        const auto restaurar =
            qScopeGuard([] { platform::set_tabela_padrao_para_testes(platform::TabelaProcessosFalsa{}); });
        bool achou = false;
        const qint64 pid = QCoreApplication::applicationPid();
        // The name is read from comm and not taken from the program's path, because Linux cuts it
        // to 15 characters there: a program called tst_thunderbird_program shows up as
        // "tst_thunderbird". The file ends with a newline, hence the trim.
        const QString meu_nome =
            QString::fromUtf8(testsupport::read_file(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
        // An entry without a name never equals meu_nome, so unreadable processes are passed over.
        // The arguments have to be present too, since they were asked for.
        for (const ProcessoListado &p : platform::listar_processos(platform::CamposProcesso::NomeEArgumentos))
            if (p.nome == meu_nome && p.argumentos && !p.argumentos->isEmpty())
                achou = true;
        QVERIFY(achou);
    }

    void abrir_data() {
        QTest::addColumn<bool>("copia");
        QTest::addColumn<QStringList>("args_esperados_antes");
        QTest::addColumn<QString>("mensagem");
        // A copy is opened with two more options than a real profile, and they stand before
        // -profile. The path has to follow -profile directly, which is why the test adds it at the
        // end.
        QTest::newRow("copy offline") << true << QStringList{"-no-remote", "-offline", "-profile"}
                                      << "Opening Thunderbird (offline mode) with this copy...";
        QTest::newRow("real profile") << false << QStringList{"-profile"} << "Opening Thunderbird with this profile...";
    }
    void abrir() {
        QFETCH(bool, copia);
        QFETCH(QStringList, args_esperados_antes);
        QFETCH(QString, mensagem);
        QTemporaryDir d;
        const QString saida = QDir(d.path()).filePath("args.txt");
        qputenv("TIVORE_THUNDERBIRD_EXE", escrever_exe_falso(d.path(), saida).toUtf8());
        // Blanks, quotes and shell characters stay one argument.
        const QString perfil = QDir(d.path()).filePath("My Backup 'x' $(touch pwned) & \"y\"");
        const auto [ok, msg] = copia ? abrir_copia_no_thunderbird(perfil) : abrir_thunderbird_no_perfil(perfil);
        QVERIFY(ok);
        QCOMPARE(msg, mensagem);
        // The call returns without waiting for the started program to finish, so the test waits
        // for its output, for at most ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saida), 10000);
        const QStringList args = QString::fromUtf8(testsupport::read_file(saida)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(args, args_esperados_antes + QStringList{perfil});
        QVERIFY(!QFile::exists(QDir(d.path()).filePath("pwned")));
    }

    void abrir_sem_thunderbird() {
        // Naming a missing file is different from leaving the variable unset: without it the
        // places come from PATH, and a Thunderbird installed on the machine could be found and
        // started.
        qputenv("TIVORE_THUNDERBIRD_EXE", QDir(tmp.path()).filePath("missing/thunderbird").toUtf8());
        QCOMPARE(abrir_copia_no_thunderbird("/x"),
                 ResultadoAberturaThunderbird(false, "I couldn't find Thunderbird installed on this computer."));
        QCOMPARE(abrir_thunderbird_no_perfil("/x"),
                 ResultadoAberturaThunderbird(false, "I couldn't find Thunderbird installed on this computer."));
    }

    void abrir_falha_ao_iniciar() {
        // Exists but cannot be run.
        const QString exe = QDir(tmp.path()).filePath("not-executable");
        testsupport::write_file(exe, "plain text");
        // Without the execute permission the file is still found, since it exists, but starting it
        // fails. This reaches the error message that comes after the search.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner);
        qputenv("TIVORE_THUNDERBIRD_EXE", exe.toUtf8());
        const auto [ok, msg] = abrir_copia_no_thunderbird("/x");
        QVERIFY(!ok);
        // The prefix is 27 characters long, so a longer message means that a reason follows it.
        QVERIFY2(msg.startsWith("Error opening Thunderbird: ") && msg.size() > 27, qPrintable(msg));
    }

    void locais_linux_sem_override_usam_path() {
        QTemporaryDir d;
        const QString exe = QDir(d.path()).filePath("thunderbird");
        testsupport::write_file(exe, "#!/bin/sh\n");
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path_antigo = qgetenv("PATH");
        // PATH is cut down to this one folder, so the result has to be exactly the file made
        // above. It is put back right after the call, before a failed comparison could leave the
        // function.
        qputenv("PATH", d.path().toUtf8());
        const QStringList locais = platform::locais_padrao_thunderbird_exe();
        qputenv("PATH", path_antigo);
        QCOMPARE(locais, QStringList{exe});
    }
};

QTEST_GUILESS_MAIN(TstThunderbirdProgram)
#include "tst_thunderbird_program.moc"
