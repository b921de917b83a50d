// A restore still writing its new folder in a second process keeps that unfinished
// file: another process's lock of the profile, and the clean-up of the next restore,
// leave it alone while the restoring process lives and remove it once it is dead.
#include "fixture_recuperacao.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "recovery/restauracao.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using rectest::FixtureRemocao;

// Both tests fork a child that leaves an unfinished hidden folder file in Local Folders and then
// blocks in pause(). The parent acts on that file while its owner is alive, kills the child and
// acts again. A pipe carries the child's report, so the parent does not look before the file is
// there. What the clean-up did during the child's life is kept in variables and asserted after the
// kill, since a failed assertion returns at once and would leave the child blocked.
class TstRestauracaoEmCurso : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folder_being_restored_stays_while_its_run_lives() {
        FixtureRemocao f;
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        QVERIFY(!plano.copias.isEmpty());
        int canal[2];
        QCOMPARE(::pipe(canal), 0);
        const pid_t filho = ::fork();
        if (filho == 0) {
            ::close(canal[0]);
            // The first byte into the hidden folder file: the restore stops there, alive.
            platform::InjecaoFalhas pausa;
            // Other steps and other paths return at once, so the restore runs as usual until it is
            // about to write a hidden file under Local Folders.
            pausa.antes_do_passo = [&](platform::PassoEscrita passo, const QString &caminho) {
                if (passo != platform::PassoEscrita::Escrita || !caminho.startsWith(f.local_folders) ||
                    !caminho.endsWith(QStringLiteral(".tivore_tmp")))
                    return;
                // After the fork the two processes share no variables, so the path can reach the
                // parent only through the pipe.
                const QByteArray c = QFile::encodeName(caminho);
                (void)!::write(canal[1], c.constData(), size_t(c.size()));
                ::close(canal[1]);
                ::pause();
            };
            platform::set_injecao_falhas_para_testes(pausa);
            (void)restaurar_copias(plano, f.local_folders, QDateTime(QDate(2026, 3, 7), QTime(9, 8, 7)));
            ::_exit(0);
        }
        ::close(canal[1]);
        // The read blocks until the child reports or its end of the pipe closes. A restore that
        // finishes without reaching the hook exits, and the read then gives 0.
        QByteArray lido(4096, '\0');
        const ssize_t n = ::read(canal[0], lido.data(), size_t(lido.size()));
        ::close(canal[0]);
        // A failed read gives -1; it becomes 0 bytes and so an empty path, which fails the first
        // assertion after the kill.
        const QString temporario = QFile::decodeName(lido.left(qsizetype(qMax<ssize_t>(n, 0))));

        bool ficou_na_trava = false;
        bool ficou_na_limpeza = false;
        if (QFileInfo(temporario).isFile()) {
            {
                // The inner block ends the lock's life before the clean-up runs. A refused lock
                // leaves the flag false, so the test cannot pass without having held it.
                const mailstore::ResultadoTravaPerfil t =
                    mailstore::tomar_trava_perfil(f.local_folders, QStringLiteral("mail transfer"));
                ficou_na_trava = t && QFileInfo(temporario).isFile();
            }
            (void)limpar_restos_de_restauracao(f.local_folders);
            ficou_na_limpeza = QFileInfo(temporario).isFile();
        }
        ::kill(filho, SIGKILL);
        ::waitpid(filho, nullptr, 0);
        QVERIFY2(!temporario.isEmpty(), "the restore never wrote its folder file");
        QVERIFY(ficou_na_trava);
        QVERIFY(ficou_na_limpeza);
        // The child has been reaped by waitpid, so not even a zombie keeps its process id. The
        // same clean-up that spared the file now removes it and returns its absolute path.
        QCOMPARE(limpar_restos_de_restauracao(f.local_folders), QStringList{QFileInfo(temporario).absoluteFilePath()});
        QCOMPARE(rectest::restos(f.local_folders), QStringList{});
    }

    // Between two copies the restore holds its folder file closed: its name alone tells that its run lives.
    void closed_folder_file_of_a_live_run_stays() {
        FixtureRemocao f;
        int canal[2];
        QCOMPARE(::pipe(canal), 0);
        const pid_t filho = ::fork();
        if (filho == 0) {
            ::close(canal[0]);
            // The name is built in the child, not before the fork, so what it tells about its
            // process is about the child.
            QFile novo(QDir(f.local_folders)
                           .filePath(nome_temporario_oculto(PREFIXO_RECUPERADO + QStringLiteral("07-03-2026_090807"),
                                                            0x1234abcdULL)));
            // NewOnly refuses a file that already exists, and "From a\n" is 7 bytes, so '1' means
            // a new file with its whole text.
            const char c =
                novo.open(QIODevice::WriteOnly | QIODevice::NewOnly) && novo.write("From a\n") == 7 ? '1' : '0';
            novo.close();
            (void)!::write(canal[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(canal[1]);
        char c = 0;
        QCOMPARE(::read(canal[0], &c, 1), ssize_t(1));
        ::close(canal[0]);
        const QStringList enquanto_vivo = limpar_restos_de_restauracao(f.local_folders);
        const QStringList restos_vivo = rectest::restos(f.local_folders);
        ::kill(filho, SIGKILL);
        ::waitpid(filho, nullptr, 0);
        QCOMPARE(c, '1');
        QCOMPARE(enquanto_vivo, QStringList{});
        // The file is still listed, so the empty list from the clean-up means it was spared, not
        // that there was nothing to find.
        QCOMPARE(restos_vivo.size(), 1);
        QCOMPARE(limpar_restos_de_restauracao(f.local_folders).size(), 1);
        QCOMPARE(rectest::restos(f.local_folders), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TstRestauracaoEmCurso)
#include "tst_restauracao_em_curso.moc"
