// The restore of a duplicate removal: byte identity of what comes back, the
// names it takes, the copies it refuses to read and every failure of its target.
#include "fixture_recuperacao.h"
#include "mailstore/journal_description.h"
#include "mailstore/mbox_append.h"
#include "mailstore/vault.h"
#include "recovery/restauracao.h"
#include "support/morte_simulada.h"

#include <QtTest>

#include <limits>

#include <unistd.h>

using rectest::FixtureRemocao;

namespace {

const QDateTime AGORA(QDate(2026, 3, 7), QTime(9, 8, 7));
const QString NOME = QStringLiteral("Recovered_07-03-2026_090807");

struct SemInjecao {
    ~SemInjecao() { platform::set_injecao_falhas_para_testes(std::nullopt); }
};

EntradaRegistroAcoes com_copias(const QStringList &copias) {
    JsonOrdenado j = {{"quando", "2026-03-06 11:11:11"}, {"tipo", "remocao_duplicatas"}, {"resumo", "R"}};
    JsonOrdenado arquivos = JsonOrdenado::array();
    for (const QString &c : copias)
        arquivos.push_back({{"file", "/p/Inbox"}, {"qtd", 1}, {"copia", c.toStdString()}});
    j["detalhes"] = {{"total", copias.size()}, {"arquivos", arquivos}};
    return EntradaRegistroAcoes{j};
}

} // namespace

class TstRestauracao : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The new file, cut by the shared scanner, holds exactly the removed messages in order.
    void devolve_as_mensagens_byte_a_byte() {
        FixtureRemocao f;
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        QCOMPARE(plano.copias.size(), 4);
        QVERIFY(plano.recusadas.isEmpty());
        QCOMPARE(plano.total, f.total);
        QCOMPARE(plano.ref_acao, f.entrada.quando());
        const QMap<QString, QByteArray> cofre_antes = rectest::arvore(f.vault);

        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY2(r, qPrintable(r.erro));
        QCOMPARE(r.valor.nome, NOME);
        QCOMPARE(r.valor.arquivo, QDir(f.local_folders).filePath(NOME));
        QCOMPARE(r.valor.total, f.total);
        QVERIFY(r.valor.puladas.isEmpty());
        QCOMPARE(rectest::mensagens_de(r.valor.arquivo), f.esperadas);
        QCOMPARE(testsupport::read_file(r.valor.arquivo), f.esperadas.join());
        // Nothing else is left beside it, and the vault keeps its copies.
        QCOMPARE(rectest::restos(f.local_folders), QStringList{NOME});
        QVERIFY(!QFileInfo::exists(r.valor.arquivo + QStringLiteral(".msf")));
        QCOMPARE(rectest::arvore(f.vault), cofre_antes);

        const DetalhesRestauracao d = detalhes_da_restauracao(r.valor, f.perfil, plano.ref_acao);
        QCOMPARE(QString::fromStdString(d.para_json().dump()),
                 QStringLiteral("{\"total\":5,\"pastas\":[\"%1\"],\"perfil\":\"%2\",\"ref_acao\":\"%3\"}")
                     .arg(NOME, f.perfil, f.entrada.quando()));
    }

    // Twice the same entry: two files with the same messages; a name taken by a
    // file or a folder gives "_1", then "_2".
    void nomes_ocupados_dao_o_proximo_numero() {
        FixtureRemocao f;
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        const Resultado<ResultadoRestauracao> r1 = restaurar_copias(plano, f.local_folders, AGORA);
        const Resultado<ResultadoRestauracao> r2 = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY(r1 && r2);
        QCOMPARE(r2.valor.nome, NOME + QStringLiteral("_1"));
        QCOMPARE(testsupport::read_file(r2.valor.arquivo), testsupport::read_file(r1.valor.arquivo));

        const QDateTime outra = AGORA.addSecs(1);
        const QString base = QStringLiteral("Recovered_07-03-2026_090808");
        QVERIFY(QDir().mkpath(QDir(f.local_folders).filePath(base)));                       // a folder
        QVERIFY(testsupport::write_file(QDir(f.local_folders).filePath(base + "_1"), "x")); // a file
        const Resultado<ResultadoRestauracao> r3 = restaurar_copias(plano, f.local_folders, outra);
        QVERIFY(r3);
        QCOMPARE(r3.valor.nome, base + QStringLiteral("_2"));
        QCOMPARE(testsupport::read_file(QDir(f.local_folders).filePath(base + "_1")), QByteArray("x"));
        QCOMPARE(rectest::mensagens_de(r3.valor.arquivo), f.esperadas);

        // A summary left by a deleted folder of that name takes the name too:
        // Thunderbird would show the new file with the old folder's summary.
        const QString base4 = QStringLiteral("Recovered_07-03-2026_090809");
        const QString msf = QDir(f.local_folders).filePath(base4 + QStringLiteral(".msf"));
        QVERIFY(testsupport::write_file(msf, "stale summary"));
        const Resultado<ResultadoRestauracao> r4 = restaurar_copias(plano, f.local_folders, AGORA.addSecs(2));
        QVERIFY(r4);
        QCOMPARE(r4.valor.nome, base4 + QStringLiteral("_1"));
        QVERIFY(!QFileInfo::exists(QDir(f.local_folders).filePath(base4)));
        QCOMPARE(testsupport::read_file(msf), QByteArray("stale summary"));
    }

    // A profile without Local Folders: the folder is made.
    void cria_local_folders() {
        FixtureRemocao f;
        const QString pasta = QDir(f.perfil).filePath(QStringLiteral("Mail/Nova/Local Folders"));
        const Resultado<ResultadoRestauracao> r = restaurar_copias(planejar_restauracao(f.entrada), pasta, AGORA);
        QVERIFY(r);
        QVERIFY(QFileInfo(r.valor.arquivo).isFile());
    }

    // Copies the vault test refuses are never read, and an entry with only such copies is not restorable.
    void copias_fora_do_cofre_nunca_sao_lidas_data() {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("elsewhere") << "elsewhere";
        QTest::newRow("dot-dot path") << "dotdot";
        QTest::newRow("link in the vault pointing out") << "link";
        QTest::newRow("file in _registro") << "registro";
        QTest::newRow("not an mbox name") << "nome";
        QTest::newRow("a folder") << "pasta";
        QTest::newRow("missing") << "ausente";
    }
    void copias_fora_do_cofre_nunca_sao_lidas() {
        QFETCH(QString, tipo);
        FixtureRemocao f;
        const QString fora = f.tmp.filePath(QStringLiteral("outside/secret.mbox"));
        QVERIFY(testsupport::write_file(fora, "From x@y Mon Jan  1 00:00:00 2024\nSubject: secret\n\nS\n"));
        QString copia;
        if (tipo == QLatin1String("elsewhere"))
            copia = fora;
        else if (tipo == QLatin1String("dotdot"))
            copia = f.vault + QStringLiteral("/05-03-2026/../../outside/secret.mbox");
        else if (tipo == QLatin1String("link")) {
            copia = f.vault + QStringLiteral("/05-03-2026/link.mbox");
            QVERIFY(QFile::link(fora, copia));
        } else if (tipo == QLatin1String("registro")) {
            copia = f.vault + QStringLiteral("/_registro/x.mbox");
            QVERIFY(testsupport::write_file(copia, "From x@y Mon Jan  1 00:00:00 2024\nSubject: j\n\nJ\n"));
        } else if (tipo == QLatin1String("nome")) {
            copia = f.vault + QStringLiteral("/05-03-2026/notes.txt");
            QVERIFY(testsupport::write_file(copia, "From x@y Mon Jan  1 00:00:00 2024\nSubject: n\n\nN\n"));
        } else if (tipo == QLatin1String("pasta")) {
            copia = f.vault + QStringLiteral("/05-03-2026/dir.mbox");
            QVERIFY(QDir().mkpath(copia));
        } else {
            copia = f.vault + QStringLiteral("/05-03-2026/gone.mbox");
        }
        QVERIFY(!copia_do_cofre_utilizavel(copia));
        QVERIFY(!descrever_entrada_recuperacao(com_copias({copia})).restauravel);
        const PlanoRestauracao so_recusada = planejar_restauracao(com_copias({copia}));
        QVERIFY(so_recusada.copias.isEmpty());
        QCOMPARE(so_recusada.recusadas.size(), 1);
        QVERIFY(!so_recusada.recusadas.front().motivo.isEmpty());

        // Beside a good copy: only the good copy is read, and the refused one is named.
        QStringList lidos;
        platform::InjecaoFalhas inj;
        inj.limitar_leitura = [&](const QString &c, qint64, qint64 n) {
            lidos << QFileInfo(c).fileName();
            return n;
        };
        SemInjecao limpar;
        platform::set_injecao_falhas_para_testes(inj);
        const PlanoRestauracao plano = planejar_restauracao(com_copias({copia, f.copia_c}));
        QCOMPARE(plano.copias.size(), 1);
        QCOMPARE(plano.total, 1);
        QCOMPARE(plano.recusadas.front().copia, copia);
        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY(r);
        QVERIFY(!lidos.contains(QStringLiteral("secret.mbox")));
        QVERIFY(!lidos.contains(QFileInfo(copia).fileName()));
        QVERIFY(lidos.contains(QFileInfo(f.copia_c).fileName()));
        QCOMPARE(rectest::mensagens_de(r.valor.arquivo), QList<QByteArray>{f.esperadas[2]});
    }

    // A removal whose last rename failed names its ".mbox.tmp": that copy is used.
    void copia_tmp_da_remocao_serve() {
        FixtureRemocao f;
        const QString tmp = f.copia_c + QStringLiteral(".tmp");
        QVERIFY(QFile::rename(f.copia_c, tmp));
        QVERIFY(copia_do_cofre_utilizavel(tmp));
        QVERIFY(descrever_entrada_recuperacao(com_copias({tmp})).restauravel);
    }

    // A copy that cannot be read halfway, or that seems to end short of its size,
    // is cut back out and skipped; the others come back.
    void copia_ilegivel_no_meio_e_pulada_data() {
        QTest::addColumn<qint64>("depois_do_meio"); // what the read after the first half returns
        QTest::newRow("read error halfway") << qint64(-1);
        QTest::newRow("ends halfway, short of its size") << qint64(0);
    }
    void copia_ilegivel_no_meio_e_pulada() {
        QFETCH(qint64, depois_do_meio);
        FixtureRemocao f;
        const QString alvo = QFileInfo(f.copia_a).canonicalFilePath();
        const qint64 meio = QFileInfo(alvo).size() / 2;
        platform::InjecaoFalhas inj;
        inj.limitar_leitura = [&](const QString &c, qint64 pos, qint64 n) -> qint64 {
            if (c != alvo)
                return n;
            return pos == 0 ? meio : depois_do_meio;
        };
        SemInjecao limpar;
        platform::set_injecao_falhas_para_testes(inj);
        const Resultado<ResultadoRestauracao> r =
            restaurar_copias(planejar_restauracao(f.entrada), f.local_folders, AGORA);
        QVERIFY2(r, qPrintable(r.erro));
        QCOMPARE(r.valor.total, 3);
        QCOMPARE(r.valor.puladas.size(), 1);
        QCOMPARE(r.valor.puladas.front().copia, f.copia_a);
        QCOMPARE(rectest::mensagens_de(r.valor.arquivo), f.esperadas.mid(2));
    }

    // Every failure of the target leaves no new file and no temporary file, and the vault unchanged.
    void falhas_do_destino_nao_deixam_nada_data() {
        QTest::addColumn<QString>("falha");
        QTest::newRow("first write fails") << "escrita";
        QTest::newRow("disk full at the third copy") << "disco_cheio";
        QTest::newRow("sync fails") << "sync";
        QTest::newRow("read-back short") << "releitura";
        QTest::newRow("read-back error") << "releitura_erro";
        QTest::newRow("a byte changed on disk, size kept") << "byte_trocado";
        QTest::newRow("rename refused") << "renomear";
        QTest::newRow("cut-back fails") << "truncar";
        QTest::newRow("every copy unreadable") << "nenhuma";
    }
    void falhas_do_destino_nao_deixam_nada() {
        QFETCH(QString, falha);
        FixtureRemocao f;
        const QMap<QString, QByteArray> cofre_antes = rectest::arvore(f.vault);
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        const auto eh_tmp = [](const QString &c) { return c.endsWith(QStringLiteral(".tivore_tmp")); };
        platform::InjecaoFalhas inj;
        if (falha == QLatin1String("escrita"))
            inj.falhar_escrita = [&](const QString &c, qint64, qint64) { return eh_tmp(c); };
        else if (falha == QLatin1String("disco_cheio"))
            inj.falhar_escrita = [&, escritas = 0](const QString &c, qint64, qint64) mutable {
                return eh_tmp(c) && ++escritas >= 3;
            };
        else if (falha == QLatin1String("sync"))
            inj.falhar_sync = [&](const QString &c) { return eh_tmp(c); };
        else if (falha == QLatin1String("releitura") || falha == QLatin1String("releitura_erro")) {
            const bool erro = falha == QLatin1String("releitura_erro");
            inj.limitar_leitura = [&, erro](const QString &c, qint64, qint64 n) -> qint64 {
                return eh_tmp(c) ? (erro ? -1 : n / 2) : n;
            };
        } else if (falha == QLatin1String("byte_trocado")) {
            // The disk keeps another byte than was written: only the read-back digest can tell.
            inj.antes_do_passo = [&](platform::PassoEscrita passo, const QString &c) {
                if (passo != platform::PassoEscrita::Sync || !eh_tmp(c))
                    return;
                QFile t(c);
                if (t.open(QIODevice::ReadWrite) && t.seek(t.size() / 2)) {
                    char b = 0;
                    t.peek(&b, 1);
                    b = b == 'x' ? 'y' : 'x';
                    t.write(&b, 1);
                }
            };
        } else if (falha == QLatin1String("renomear"))
            inj.falhar_substituicao = [&](const QString &o, const QString &) { return eh_tmp(o); };
        else if (falha == QLatin1String("truncar")) {
            const QString alvo = QFileInfo(f.copia_b).canonicalFilePath();
            inj.limitar_leitura = [alvo](const QString &c, qint64 pos, qint64 n) -> qint64 {
                return c == alvo ? (pos == 0 ? 10 : -1) : n;
            };
            inj.falhar_truncagem = [&](const QString &c) { return eh_tmp(c); };
        } else {
            inj.limitar_leitura = [&](const QString &c, qint64, qint64 n) -> qint64 { return eh_tmp(c) ? n : -1; };
        }
        SemInjecao limpar;
        platform::set_injecao_falhas_para_testes(inj);
        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QVERIFY(!r);
        QVERIFY(!r.erro.isEmpty());
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
        QCOMPARE(rectest::arvore(f.vault), cofre_antes);
    }

    // A killed restore's unfinished file (hidden, ".tivore_tmp") is never mail and
    // goes with the next restore into that folder; a link of such a name stays.
    void restos_de_restauracao_morta_removidos() {
        FixtureRemocao f;
        QVERIFY(QDir().mkpath(f.local_folders));
        const QString resto = QDir(f.local_folders).filePath(QStringLiteral(".Recovered_01-01-2026_101010.tivore_tmp"));
        testsupport::write_file(resto, "From - x\nSubject: half");
        const QString link = QDir(f.local_folders).filePath(QStringLiteral(".Recovered_link.tivore_tmp"));
        QVERIFY(QFile::link(f.copia_b, link));
        const Resultado<ResultadoRestauracao> r =
            restaurar_copias(planejar_restauracao(f.entrada), f.local_folders, AGORA);
        QVERIFY2(r, qPrintable(r.erro));
        QCOMPARE(rectest::restos(f.local_folders), (QStringList{QFileInfo(link).fileName(), NOME}));
        QCOMPARE(testsupport::read_file(r.valor.arquivo), f.esperadas.join());
    }

    // The journal under the lock lists more of the run than the entry the user was asked about: the user is
    // asked again, and a restore of that run made elsewhere meanwhile is met, not doubled unasked.
    void restauracao_feita_durante_a_segunda_pergunta() {
        FixtureRemocao f;
        JsonOrdenado det = f.entrada.detalhes();
        det["execucao"] = "K";
        det["parte"] = 0;
        registrar_acao_recuperacao(QString::fromLatin1(TIPO_REMOCAO_DUPLICATAS), QStringLiteral("R"), det);
        EntradaRegistroAcoes vista = f.entrada;
        vista.dados["detalhes"] = det;
        vista.dados["detalhes"]["arquivos"] = JsonOrdenado::array({det["arquivos"][0]});
        QList<qsizetype> copias_perguntadas;
        const ConfirmarRestauracao confirmar = [&](const PlanoRestauracao &plano) {
            copias_perguntadas << plano.copias.size();
            if (copias_perguntadas.size() == 2) {
                registrar_acao_recuperacao(QString::fromLatin1(TIPO_RESTAURACAO), QStringLiteral("Restored"),
                                           {{"total", 5}, {"pastas", {"Recovered_1"}}, {"ref_execucao", "K"}});
            }
            return true;
        };
        OpcoesRestauracao opcoes;
        opcoes.thunderbird_aberto = [] { return false; };
        const ExecucaoRestauracao r = executar_restauracao(vista, f.perfil, f.local_folders, confirmar, AGORA, opcoes);
        QCOMPARE(copias_perguntadas, (QList<qsizetype>{1, 4}));
        QCOMPARE(int(r.estado), int(ExecucaoRestauracao::Estado::JaRestaurada));
        QCOMPARE(r.restauracoes.size(), size_t(1));
        QCOMPARE(rectest::restos(f.local_folders), QStringList());
    }

    // A kill before each file-changing step of the restore, then a fresh run: one
    // new folder with every restored message once, no temporary file left; a
    // folder visible under its name was recorded (the journal's line) before.
    void morte_em_cada_passo() {
        FixtureRemocao f;
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        const QMap<QString, QByteArray> cofre_antes = rectest::arvore(f.vault);
        const QString linha = f.tmp.filePath(QStringLiteral("linha"));
        DiarioRestauracao diario;
        diario.antes = [&](const QString &destino, const QString &, qint64, const MarcaArquivo &novo) {
            testsupport::write_file(linha, destino.toUtf8() + ' ' + QByteArray::number(novo.identidade.numero));
            return QString();
        };
        const auto trabalho = [&] { return restaurar_copias(plano, f.local_folders, AGORA, &diario) ? 0 : 1; };
        const int passos = testsupport::contar_passos(trabalho);
        QVERIFY(passos >= 4);
        const auto limpar = [&] {
            for (const QString &r : rectest::restos(f.local_folders))
                QFile::remove(QDir(f.local_folders).filePath(r));
        };
        for (int n = 1; n <= passos; ++n) {
            limpar();
            QFile::remove(linha);
            QVERIFY(testsupport::executar_e_morrer_no_passo(trabalho, n).morreu);
            const QString visivel = QDir(f.local_folders).filePath(NOME);
            if (QFileInfo::exists(visivel))
                QCOMPARE(testsupport::read_file(linha),
                         visivel.toUtf8() + ' ' + QByteArray::number(platform::identidade_arquivo(visivel)->numero));
            if (!rectest::restos(f.local_folders).contains(NOME))
                QVERIFY(restaurar_copias(plano, f.local_folders, AGORA));
            QVERIFY2(rectest::restos(f.local_folders) == QStringList{NOME},
                     qPrintable(QStringLiteral("step %1 of %2: %3")
                                    .arg(n)
                                    .arg(passos)
                                    .arg(rectest::restos(f.local_folders).join(u' '))));
            QCOMPARE(testsupport::read_file(QDir(f.local_folders).filePath(NOME)), f.esperadas.join());
            QCOMPARE(rectest::arvore(f.vault), cofre_antes);
        }
    }

    // Between the plan (made before the question) and the read, a copy is swapped:
    // for a link to an outside file, for another file of the same size, or it
    // grows. What is opened is not what was planned: it is skipped and named, and
    // nothing of the outside file reaches Local Folders.
    void copia_trocada_depois_do_plano_data() {
        QTest::addColumn<QString>("troca");
        QTest::newRow("link to an outside file") << "link";
        QTest::newRow("another file of the same size") << "outro_arquivo";
        QTest::newRow("grown") << "cresceu";
    }
    void copia_trocada_depois_do_plano() {
        QFETCH(QString, troca);
        FixtureRemocao f;
        const PlanoRestauracao plano = planejar_restauracao(f.entrada);
        QCOMPARE(plano.copias.size(), 4);
        const QString alvo = QFileInfo(f.copia_c).canonicalFilePath();
        const QByteArray original = testsupport::read_file(alvo);
        QByteArray estranho = "From evil@example.com Mon Jan  1 00:00:00 2024\nSubject: planted\n\n";
        estranho += QByteArray(std::max<qsizetype>(0, original.size() - estranho.size()), 'Z');
        estranho.truncate(original.size());
        const QString fora = f.tmp.filePath(QStringLiteral("outside/planted.mbox"));
        QVERIFY(testsupport::write_file(fora, estranho));
        if (troca == QLatin1String("link")) {
            QVERIFY(QFile::remove(alvo));
            QVERIFY(QFile::link(fora, alvo));
        } else if (troca == QLatin1String("outro_arquivo")) {
            // Made while the copy still exists, so it cannot take the copy's inode.
            QVERIFY(testsupport::write_file(alvo + QStringLiteral(".novo"), estranho));
            QVERIFY(::rename(QFile::encodeName(alvo + QStringLiteral(".novo")).constData(),
                             QFile::encodeName(alvo).constData()) == 0);
        } else {
            QFile g(alvo); // the same file, grown in place
            QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Append));
            QVERIFY(g.write("\nFrom x@y Mon Jan  1 00:00:00 2024\nSubject: more\n\n") > 0);
            g.close();
        }
        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY2(r, qPrintable(r.erro));
        QCOMPARE(r.valor.puladas.size(), 1);
        QCOMPARE(r.valor.puladas.front().copia, f.copia_c);
        QVERIFY(!r.valor.puladas.front().motivo.isEmpty());
        QCOMPARE(r.valor.total, f.total - 1);
        const QByteArray escrito = testsupport::read_file(r.valor.arquivo);
        QVERIFY(!escrito.contains("planted"));
        QVERIFY(!escrito.contains("Subject: more"));
        QCOMPARE(rectest::mensagens_de(r.valor.arquivo),
                 (QList<QByteArray>{f.esperadas[0], f.esperadas[1], f.esperadas[3], f.esperadas[4]}));
    }

    // A copy in the vault that is a hard link to a file elsewhere (two names for one
    // file) is refused at the plan and named; the other copies still come back.
    void ligacao_fisica_para_fora_e_recusada() {
        FixtureRemocao f;
        const QString fora = f.tmp.filePath(QStringLiteral("outside/secret.mbox"));
        QVERIFY(testsupport::write_file(fora, "From x@y Mon Jan  1 00:00:00 2024\nSubject: secret\n\nS\n"));
        const QString ligada = f.vault + QStringLiteral("/05-03-2026/090909_duplicatas_Secret.mbox");
        QVERIFY(::link(QFile::encodeName(fora).constData(), QFile::encodeName(ligada).constData()) == 0);
        QVERIFY(copia_do_cofre_utilizavel(ligada)); // the path test alone lets it through
        const PlanoRestauracao plano = planejar_restauracao(com_copias({ligada, f.copia_c}));
        QCOMPARE(plano.copias.size(), 1);
        QCOMPARE(plano.recusadas.size(), 1);
        QCOMPARE(plano.recusadas.front().copia, ligada);
        QVERIFY(plano.recusadas.front().motivo.contains(QStringLiteral("hard link")));
        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY(r);
        QVERIFY(!testsupport::read_file(r.valor.arquivo).contains("secret"));
    }

    // Counts from the journal add up in 64 bits and never wrap below zero.
    void total_nao_transborda() {
        FixtureRemocao f;
        JsonOrdenado j = {{"quando", "2026-03-06 11:11:11"}, {"tipo", "remocao_duplicatas"}, {"resumo", "R"}};
        JsonOrdenado arquivos = JsonOrdenado::array();
        for (const QString &c : {f.copia_a, f.copia_b})
            arquivos.push_back(
                {{"file", "/p/Inbox"}, {"qtd", std::numeric_limits<qint64>::max() - 1}, {"copia", c.toStdString()}});
        j["detalhes"] = {{"total", 2}, {"arquivos", arquivos}};
        const PlanoRestauracao plano = planejar_restauracao(EntradaRegistroAcoes{j});
        QCOMPARE(plano.copias.size(), 2);
        QCOMPARE(plano.total, std::numeric_limits<qint64>::max());
        const Resultado<ResultadoRestauracao> r = restaurar_copias(plano, f.local_folders, AGORA);
        QVERIFY(r);
        QCOMPARE(r.valor.total, std::numeric_limits<qint64>::max());
    }

    // The junction rule, shared with the verified append.
    void regra_de_juncao_data() {
        QTest::addColumn<QByteArray>("cauda");
        QTest::addColumn<bool>("depende");
        QTest::newRow("envelope and one field, after a message") << QByteArray("x\nFrom a\nX: y\n") << true;
        QTest::newRow("the same without final break") << QByteArray("x\nFrom a\nX: y") << true;
        QTest::newRow("CRLF") << QByteArray("x\r\nFrom a\r\nX: y\r\n") << true;
        QTest::newRow("two fields") << QByteArray("x\nFrom a\nX: y\nZ: w\n") << false;
        QTest::newRow("blank line ends the header") << QByteArray("x\nFrom a\nX: y\n\n") << false;
        QTest::newRow("last line is body") << QByteArray("x\nFrom a\nX: y\n\nbody\n") << false;
        QTest::newRow("first message of the file") << QByteArray("From a\nX: y\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void regra_de_juncao() {
        QFETCH(QByteArray, cauda);
        QFETCH(bool, depende);
        QCOMPARE(mailstore::ultima_mensagem_depende_do_fim(cauda), depende);
    }
};

QTEST_GUILESS_MAIN(TstRestauracao)
#include "tst_restauracao.moc"
