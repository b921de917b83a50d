// The Local Folders export worker: new mbox folders in each message's own
// profile, verified appends that are cut back on failure, the status flags.
#include "export/exportar_pasta_local_worker.h"
#include "fixture_export.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_ops.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace exporttest;
using W = ExportarParaPastaLocalWorker;

namespace {
Relato exportar(W &w) {
    return rodar(w, [&](Relato &r) {
        QObject::connect(
            &w, &W::finished_signal, &w,
            [&r](int a, int b, const QStringList &arquivos) {
                ++r.fins;
                r.a = a;
                r.b = b;
                r.arquivos = arquivos;
            },
            Qt::DirectConnection);
    });
}
Relato exportar(const QList<FoundEmail> &lista, const QString &nome, bool visiveis = false) {
    W w(lista, nome, visiveis);
    return exportar(w);
}

// The messages of an mbox file as the search reads them back, in file order.
QList<QByteArray> mensagens_de(const QString &arquivo) {
    QList<QByteArray> m;
    for (const FoundEmail &e : buscar({arquivo})) {
        const Resultado<RawMessage> raw = e.raw_msg();
        m << (raw ? raw.valor.to_bytes() : QByteArray("<unreadable>"));
    }
    return m;
}

QByteArray como_escrito(const QByteArray &mensagem) {
    QByteArray b = W::citar_linhas_from(mensagem);
    if (!b.endsWith('\n'))
        b += '\n';
    return b;
}

// The messages as the export writes them, sorted: a profile's file holds them in no order the test knows.
QList<QByteArray> como_escritas_ordenadas(const QList<QByteArray> &mensagens) {
    QList<QByteArray> l;
    for (const QByteArray &m : mensagens)
        l << como_escrito(m);
    std::sort(l.begin(), l.end());
    return l;
}

QList<QByteArray> ordenadas(QList<QByteArray> l) {
    std::sort(l.begin(), l.end());
    return l;
}

QStringList tudo_em(const QString &raiz) {
    QStringList s;
    QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        s << QDir(raiz).relativeFilePath(it.next());
    s.sort();
    return s;
}

// The folder's own file, or the hidden file a new folder is built in before it takes its name.
bool eh_alvo(const QString &caminho, const QString &nome) {
    const QString arquivo = QFileInfo(caminho).fileName();
    return arquivo == nome ||
           (arquivo.startsWith(u'.' + nome + u'.') && arquivo.endsWith(QStringLiteral(".tivore_tmp")));
}

struct SemInjecao {
    ~SemInjecao() { platform::set_injecao_falhas_para_testes(std::nullopt); }
};

// Each message of an mbox file as Thunderbird splits it: its bytes after the envelope line,
// without the line ends that close it (Thunderbird's blank separator line).
QList<QByteArray> corpos_de(const QString &arquivo) {
    QList<QByteArray> corpos;
    mailstore::SequenciaMensagensBrutas seq = mailstore::iterar_mensagens_mbox_bruto(arquivo);
    mailstore::MensagemMbox m;
    while (seq.proxima(m)) {
        QByteArrayView b = m.bytes;
        b = b.sliced(b.indexOf('\n') + 1);
        while (b.endsWith('\n'))
            b.chop(1);
        corpos << b.toByteArray();
    }
    return corpos;
}

// What Thunderbird lists in a folder: every entry but the hidden ones.
QStringList visiveis_em(const QString &pasta) {
    QStringList v = QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    return v;
}

// The folder files of an export's name: the name, then its "_parteN" files.
QStringList arquivos_do_nome(const QString &lf, const QString &nome) {
    QStringList a;
    if (QFileInfo(lf + u'/' + nome).isFile())
        a << lf + u'/' + nome;
    for (int n = 1; QFileInfo(lf + u'/' + nome + "_parte" + QString::number(n)).isFile(); ++n)
        a << lf + u'/' + nome + "_parte" + QString::number(n);
    return a;
}

QByteArray sem_fim(QByteArray b) {
    while (b.endsWith('\n'))
        b.chop(1);
    return b;
}

// A message in the form Thunderbird files it: an envelope line of its own, a blank line after.
QByteArray como_thunderbird_arquiva(const QByteArray &corpo) {
    return "From - Thu Jan  4 10:00:00 2024\n" + corpo + "\n\n";
}

void anexar_bytes(const QString &arquivo, const QByteArray &bytes) {
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

class TstPastaLocalWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        W::set_limite_memoria_para_testes(67108864);
        W::set_limite_parte_para_testes(W::LIMITE_BYTES_POR_PARTE);
        W::set_escrita_agrupada_para_testes(W::ESCRITA_AGRUPADA);
    }

    // Another operation holds one of the receiving profiles (here: this thread,
    // while the worker runs on its own): nothing is written into either profile,
    // every message counts as failed and the refusal names the holder.
    void perfil_ocupado_nada_comeca() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        const QStringList antes_alfa = tudo_em(f.perfil_alfa);
        const QStringList antes_beta = tudo_em(f.perfil_beta);
        const mailstore::ResultadoTravaPerfil trava =
            mailstore::tomar_trava_perfil(f.perfil_beta, QStringLiteral("duplicate removal"));
        QVERIFY2(trava, qPrintable(trava.erro));
        const Relato r = exportar(lista, "Recovered");
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a, 0);
        QCOMPARE(r.b, int(lista.size()));
        QVERIFY(r.arquivos.isEmpty());
        QCOMPARE(r.logs.filter(QStringLiteral("duplicate removal")).size(), 1);
        QCOMPARE(tudo_em(f.perfil_alfa), antes_alfa);
        QCOMPARE(tudo_em(f.perfil_beta), antes_beta);
    }

    void envelope_e_citacao() {
        QCOMPARE(W::linha_envelope(QDateTime(QDate(2026, 12, 15), QTime(6, 41, 48))),
                 QByteArray("From - Tue Dec 15 06:41:48 2026"));
        QCOMPARE(W::linha_envelope(QDateTime(QDate(2024, 3, 5), QTime(23, 0, 9))),
                 QByteArray("From - Tue Mar  5 23:00:09 2024"));
        QCOMPARE(W::citar_linhas_from("From a\nFrom b\n>From c\nfrom d\nxFrom e\nFrom"),
                 QByteArray(">From a\n>From b\n>From c\nfrom d\nxFrom e\nFrom"));
    }

    void partes_data() {
        QTest::addColumn<QList<qint64>>("tamanhos");
        QTest::addColumn<QList<QList<int>>>("partes");
        QTest::newRow("2e9 + 1.5e9 split") << QList<qint64>{2000000000, 1500000000} << QList<QList<int>>{{0}, {1}};
        QTest::newRow("one block over the limit") << QList<qint64>{3500000000} << QList<QList<int>>{{0}};
        QTest::newRow("exactly the limit") << QList<qint64>{1000000000, 2000000000} << QList<QList<int>>{{0, 1}};
        QTest::newRow("big block between small ones")
            << QList<qint64>{10, 3500000000, 10, 20} << QList<QList<int>>{{0}, {1}, {2, 3}};
        QTest::newRow("none") << QList<qint64>{} << QList<QList<int>>{};
    }
    void partes() {
        QFETCH(QList<qint64>, tamanhos);
        QFETCH(QList<QList<int>>, partes);
        QCOMPARE(W::_dividir_em_partes(tamanhos), partes);
    }

    void dois_perfis_cada_um_no_seu() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QCOMPARE(lista.size(), 5);
        const QStringList antes_alfa = tudo_em(f.perfil_alfa);
        const Relato r = exportar(lista, "Recovered");
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a, 5);
        QCOMPARE(r.b, 0);
        const QString novo_alfa = f.perfil_alfa + "/Mail/Local Folders/Recovered";
        const QString novo_beta = f.perfil_beta + "/Mail/Local Folders/Recovered";
        QCOMPARE(r.arquivos.size(), 2);
        QVERIFY(r.arquivos.contains(novo_alfa));
        QVERIFY(r.arquivos.contains(novo_beta));
        // One new file and nothing else: no .sbd folder, no .msf index.
        QStringList esperado = antes_alfa;
        esperado << "Mail/Local Folders/Recovered";
        esperado.sort();
        QCOMPARE(tudo_em(f.perfil_alfa), esperado);

        // The Mail and the ImapMail messages of one profile share its file, byte-identical but for ">From " quoting.
        const QList<QByteArray> lidas = ordenadas(mensagens_de(novo_alfa));
        QCOMPARE(lidas.size(), 3);
        const QList<QByteArray> esperadas = como_escritas_ordenadas(f.mensagens_alfa);
        QCOMPARE(lidas, esperadas);
        QCOMPARE(mensagens_de(novo_beta).size(), 2);

        const QByteArray bruto = testsupport::read_file(novo_alfa);
        static const QRegularExpression envelope(
            "^From - (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}$",
            QRegularExpression::MultilineOption);
        QCOMPARE(QString::fromUtf8(bruto).count(envelope), 3);
        QVERIFY(bruto.contains("\n>From here on the body\n"));
        QVERIFY(!bruto.contains("\n\nFrom - "));
        QVERIFY(r.logs.contains("✅ 3 email(s) written to: Local Folders / Recovered"));
    }

    void mbox_reais_voltam_identicos_data() {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("crlf");
        for (const char *a :
             {"mimekit-content-length.mbox.txt", "mimekit-issue1189.mbox.txt", "mimekit-simple.mbox.txt",
              "mimekit-unmunged.mbox.txt", "mime4j-mbox.rlug", "flanker-torture.eml"})
            QTest::newRow(a) << QString::fromLatin1(a) << false;
        QTest::newRow("mime4j-mbox.rlug with CR LF line ends") << "mime4j-mbox.rlug" << true;
    }
    void mbox_reais_voltam_identicos() {
        // Every message of a real mbox file, exported and read back from the new folder, is the
        // source message byte for byte (but for the ">From " quoting and a final line feed), in order.
        QFETCH(QString, arquivo);
        QFETCH(bool, crlf);
        QByteArray conteudo = testsupport::read_file(testsupport::test_data_dir() + "/mbox/" + arquivo);
        if (crlf)
            conteudo.replace("\r\n", "\n").replace("\n", "\r\n");
        QVERIFY(!conteudo.isEmpty());
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        const QString fonte = p.mbox("Mail/Local Folders", {"Source"}, conteudo);
        const QList<FoundEmail> lista = buscar({fonte});
        QVERIFY(!lista.isEmpty());
        const Relato r = exportar(lista, "Copy");
        QCOMPARE(r.a, int(lista.size()));
        QCOMPARE(r.b, 0);
        QCOMPARE(testsupport::read_file(fonte), conteudo);
        QList<QByteArray> esperadas;
        for (const FoundEmail &e : lista) {
            const Resultado<RawMessage> raw = e.raw_msg();
            QVERIFY(raw.ok);
            esperadas << como_escrito(raw.valor.to_bytes());
        }
        QCOMPARE(mensagens_de(p.path + "/Mail/Local Folders/Copy"), esperadas);
    }

    void mensagem_de_uma_linha_continua_sozinha_data() {
        QTest::addColumn<QByteArray>("ultima");
        QTest::newRow("one field line, final line feed") << QByteArray("Subject: only a header\n");
        QTest::newRow("one field line, no line feed") << QByteArray("Subject: only a header");
    }
    void mensagem_de_uma_linha_continua_sozinha() {
        // The last message of a file may be nothing but one header line: it is a message only because
        // the file ends there. Written before other blocks (or before a later export into the same
        // folder), it must still be a message of its own when the new folder is read back.
        QFETCH(QByteArray, ultima);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        const QByteArray normal = testsupport::MessageBuilder(1).sem_envelope().subject("normal").build();
        const QByteArray seguinte = testsupport::MessageBuilder(2).sem_envelope().subject("next").build();
        const QString curta = p.mbox("Mail/Local Folders", {"Short"}, com_envelope(normal) + com_envelope(ultima));
        const QString outra = p.mbox("Mail/Local Folders", {"Other"}, com_envelope(seguinte));
        QList<FoundEmail> lista = buscar({curta});
        QCOMPARE(lista.size(), 2);
        lista << buscar({outra});
        const Relato r = exportar({lista.at(0), lista.at(1), lista.at(2)}, "Joined");
        QCOMPARE(r.a, 3);
        const QString novo = p.path + "/Mail/Local Folders/Joined";
        QCOMPARE(mensagens_de(novo).size(), 3);
        QCOMPARE(mailstore::contar_mensagens_mbox(novo), 3);
        QVERIFY(mensagens_de(novo).at(1).startsWith("Subject: only a header\n"));
        // A later export into the same folder: the one-line message, last so far, still stands alone.
        const QString sozinha = p.path + "/Mail/Local Folders/Alone";
        QCOMPARE(exportar({lista.at(0), lista.at(1)}, "Alone").a, 2);
        QCOMPARE(exportar({lista.at(2)}, "Alone").a, 1);
        QCOMPARE(mensagens_de(sozinha).size(), 3);
        QCOMPARE(mailstore::contar_mensagens_mbox(sozinha), 3);
    }

    void bytes_antes_da_primeira_mensagem_recusados() {
        // A file that does not begin with an envelope line: the search lists its leading bytes as a
        // result. Written as a block they would join the message before them, so they are refused.
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        const QString fonte =
            p.mbox("Mail/Local Folders", {"Odd"}, "junk line\nmore junk\n\n" + com_envelope("Subject: real\n\nbody\n"));
        const QList<FoundEmail> achados = buscar({fonte});
        QCOMPARE(achados.size(), 2);
        const QList<FoundEmail> lista{achados.at(1), achados.at(0), achados.at(1)};
        const Relato r = exportar(lista, "Out");
        QCOMPARE(r.a, 2);
        QCOMPARE(r.b, 1);
        QCOMPARE(r.logs.filter("⚠️ I couldn't prepare '").size(), 1);
        const QString novo = p.path + "/Mail/Local Folders/Out";
        QCOMPARE(mailstore::contar_mensagens_mbox(novo), 2);
        QCOMPARE(mensagens_de(novo), (QList<QByteArray>{"Subject: real\n\nbody\n", "Subject: real\n\nbody\n"}));
    }

    void arquivo_existente_recebe_no_fim() {
        DoisPerfis f;
        const FoundEmail e = por_assunto(f.resultados(), "Beta report");
        const QString alvo = f.perfil_beta + "/Mail/Local Folders/Inbox";
        const QByteArray original = testsupport::read_file(alvo);
        QVERIFY(testsupport::write_file(alvo, original + "no line feed at the end"));
        const Relato r = exportar({e}, "Inbox");
        QCOMPARE(r.a, 1);
        const QByteArray depois = testsupport::read_file(alvo);
        QVERIFY(depois.startsWith(original + "no line feed at the end\nFrom - "));
        QVERIFY(depois.endsWith(como_escrito(f.mensagens_beta.at(0))));

        const QString vazio = f.perfil_beta + "/Mail/Local Folders/Empty";
        QVERIFY(testsupport::write_file(vazio, QByteArray()));
        QCOMPARE(exportar({e}, "Empty").a, 1);
        QVERIFY(testsupport::read_file(vazio).startsWith("From - "));
    }

    // A folder of that name that is already there gets only the messages it does not hold yet,
    // byte for byte (its own bytes stay as they were, appended to); each copy it holds answers
    // for one copy of the list. A run twice under one name adds nothing and says so.
    void pasta_existente_recebe_so_o_que_falta_data() {
        QTest::addColumn<bool>("visiveis");
        QTest::addColumn<QString>("antes"); // "export": an earlier run wrote them; "thunderbird": filed by it
        QTest::addColumn<QList<int>>("ja");
        QTest::addColumn<qint64>("limite_parte");
        QTest::addColumn<QList<int>>("lista");
        QTest::addColumn<bool>("falha"); // the append of the rest fails (a full disk)
        QTest::addColumn<int>("gravados");
        QTest::addColumn<int>("presentes");
        QTest::addColumn<QList<int>>("final"); // besides the user's own message
        const qint64 sem = W::LIMITE_BYTES_POR_PARTE;
        for (bool v : {false, true}) {
            const QString s = v ? ", made visible" : "";
            QTest::newRow(qPrintable("run twice under one name" + s))
                << v << "export" << QList<int>{0, 1, 2} << sem << QList<int>{0, 1, 2} << false << 0 << 3
                << QList<int>{0, 1, 2};
            QTest::newRow(qPrintable("holds some of them" + s))
                << v << "export" << QList<int>{1} << sem << QList<int>{0, 1, 2} << false << 2 << 1
                << QList<int>{1, 0, 2};
            QTest::newRow(qPrintable("holds them as Thunderbird filed them" + s))
                << v << "thunderbird" << QList<int>{2, 0} << sem << QList<int>{0, 1, 2} << false << 1 << 2
                << QList<int>{2, 0, 1};
        }
        QTest::newRow("listed twice, held once") << false << "export" << QList<int>{0} << sem << QList<int>{0, 0, 1}
                                                 << false << 2 << 1 << QList<int>{0, 0, 1};
        QTest::newRow("holds some, the rest fails to be written")
            << false << "export" << QList<int>{1} << sem << QList<int>{0, 1, 2} << true << 0 << 1 << QList<int>{1};
        QTest::newRow("follows on after an earlier split run")
            << true << "export" << QList<int>{0, 1} << qint64(1) << QList<int>{0, 1, 2} << false << 1 << 2
            << QList<int>{0, 1, 2};
    }
    void pasta_existente_recebe_so_o_que_falta() {
        QFETCH(bool, visiveis);
        QFETCH(QString, antes);
        QFETCH(QList<int>, ja);
        QFETCH(qint64, limite_parte);
        QFETCH(QList<int>, lista);
        QFETCH(bool, falha);
        QFETCH(int, gravados);
        QFETCH(int, presentes);
        QFETCH(QList<int>, final);
        DoisPerfis f;
        QList<FoundEmail> alfa;
        for (const FoundEmail &e : f.resultados())
            if (e.email_data.caminho.startsWith(f.perfil_alfa))
                alfa << e;
        QCOMPARE(alfa.size(), 3);
        const auto escolhidos = [&](const QList<int> &indices) {
            QList<FoundEmail> l;
            for (int i : indices)
                l << alfa.at(i);
            return l;
        };
        const QString lf = f.perfil_alfa + "/Mail/Local Folders";
        // The messages as this export writes them.
        QCOMPARE(exportar(alfa, "Reference", visiveis).a, 3);
        const QList<QByteArray> escritas = corpos_de(lf + "/Reference");
        QCOMPARE(escritas.size(), 3);
        QVERIFY(QFile::remove(lf + "/Reference"));

        // The folder: the user's own message first, then those already there.
        const QByteArray do_usuario = testsupport::MessageBuilder(77).sem_envelope().subject("mine").build();
        QVERIFY(testsupport::write_file(lf + "/Found", como_thunderbird_arquiva(do_usuario)));
        W::set_limite_parte_para_testes(limite_parte);
        if (antes == "export") {
            QCOMPARE(exportar(escolhidos(ja), "Found", visiveis).a, int(ja.size()));
        } else {
            for (int i : ja)
                anexar_bytes(lf + "/Found", como_thunderbird_arquiva(escritas.at(i)));
        }
        QHash<QString, QByteArray> bytes_antes;
        for (const QString &a : arquivos_do_nome(lf, "Found"))
            bytes_antes.insert(a, testsupport::read_file(a));

        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        if (falha)
            inj.falhar_escrita = [](const QString &c, qint64, qint64) { return c.endsWith("/Found"); };
        // Steps that change the folder or record an append to it.
        QStringList passos;
        inj.antes_do_passo = [&](platform::PassoEscrita, const QString &c) {
            if (c.startsWith(lf) || c.contains("/intents/"))
                passos << c;
        };
        platform::set_injecao_falhas_para_testes(inj);
        W w(escolhidos(lista), "Found", visiveis);
        const Relato r = exportar(w);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.a, gravados);
        QCOMPARE(r.b, int(lista.size()) - gravados - presentes);
        QCOMPARE(w.ja_presentes(), presentes);
        // A folder that holds every message is not touched at all, not even with an intent record.
        if (gravados == 0 && !falha)
            QVERIFY2(passos.isEmpty(), qPrintable(passos.join('\n')));
        QCOMPARE(w.pastas_que_ja_existiam(), arquivos_do_nome(lf, "Found").mid(0, bytes_antes.size()));
        QVERIFY2(r.logs.contains("📂 Local Folders / Found already exists and holds " + QString::number(1 + ja.size()) +
                                 " email(s): only the emails it doesn't hold yet are added."),
                 qPrintable(r.logs.join(u'\n')));
        QVERIFY(r.logs.contains("ℹ️ " + QString::number(presentes) +
                                " email(s) were already in Local Folders / Found, byte for byte, and were not written "
                                "again."));
        // What was there stays, byte for byte, at the start of its file.
        for (auto it = bytes_antes.cbegin(); it != bytes_antes.cend(); ++it)
            QVERIFY2(testsupport::read_file(it.key()).startsWith(it.value()), qPrintable(it.key()));
        QList<QByteArray> esperado{sem_fim(do_usuario)};
        for (int i : final)
            esperado << escritas.at(i);
        QList<QByteArray> lido;
        for (const QString &a : arquivos_do_nome(lf, "Found"))
            lido << corpos_de(a);
        QCOMPARE(ordenadas(lido), ordenadas(esperado));
        if (limite_parte == 1) // the new message goes after the earlier parts, not into the name itself
            QCOMPARE(corpos_de(lf + "/Found_parte3"), QList<QByteArray>{escritas.at(2)});
    }

    void sem_caminho_e_pulado() {
        DoisPerfis f;
        QList<FoundEmail> lista = f.resultados();
        EmailData semcaminho;
        semcaminho.subject = "nowhere";
        lista.prepend(FoundEmail::de_bytes(semcaminho, "Subject: nowhere\n\nx\n"));
        EmailData forado;
        forado.caminho = "/tmp/some/file";
        lista.append(FoundEmail::de_bytes(forado, "Subject: x\n\nx\n"));
        const Relato r = exportar(lista, "Out");
        QCOMPARE(r.a, 5);
        QCOMPARE(r.b, 2);
        QCOMPARE(r.logs.first(),
                 QString("⚠️ 2 email(s) with no saved source path -- it wasn't possible to know which "
                         "profile to create the folder in, so they were skipped."));
        QCOMPARE(r.progresso.first(), qMakePair(2, 7));
        QCOMPARE(r.progresso.last(), qMakePair(7, 7));
        for (int i = 1; i < r.progresso.size(); ++i)
            QVERIFY(r.progresso.at(i).first > r.progresso.at(i - 1).first);
    }

    void marcas_mantidas_ou_limpas() {
        const QByteArray apagada = testsupport::MessageBuilder(1)
                                       .sem_envelope()
                                       .status("0009")
                                       .header("X-Mozilla-Status2", "00010000")
                                       .build();
        const QByteArray normal = testsupport::MessageBuilder(2).sem_envelope().status("0001").build();
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        const QString fonte = p.mbox("Mail/Local Folders", {"Trash"}, com_envelope(apagada) + com_envelope(normal));
        const QList<FoundEmail> lista = buscar({fonte});
        QCOMPARE(lista.size(), 2);

        Relato r = exportar(lista, "AsFound");
        QCOMPARE(r.a, 2);
        QVERIFY(testsupport::read_file(p.path + "/Mail/Local Folders/AsFound").contains("X-Mozilla-Status: 0009\n"));
        QVERIFY(r.logs.filter("👁️").isEmpty());

        r = exportar(lista, "Visible", true);
        QCOMPARE(r.a, 2);
        const QByteArray visivel = testsupport::read_file(p.path + "/Mail/Local Folders/Visible");
        QVERIFY(visivel.contains("X-Mozilla-Status: 0001\nFrom: Sender 1"));
        QVERIFY(visivel.contains("X-Mozilla-Status2: 00000000\n"));
        QVERIFY(!visivel.contains("0009"));
        QVERIFY(
            r.logs.contains("👁️ 1 email(s) had Thunderbird's deleted/hidden flags and were cleaned in the copy."));
        QVERIFY(r.logs.contains("   original flags: X-Mozilla-Status=0009 Status2=00010000 -> 1 email(s)"));
        QVERIFY(r.logs.contains("   original flags: X-Mozilla-Status=0001 Status2=ausente -> 1 email(s)"));

        r = exportar({}, "Nothing", true);
        QCOMPARE(
            r.logs,
            QStringList{"👁️ 0 email(s) had Thunderbird's deleted/hidden flags and were cleaned in the copy."});
        QCOMPARE(r.fins, 1);
        QVERIFY(r.arquivos.isEmpty());
    }

    void nomes_recusados_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("index ending") << "Archive.msf";
        QTest::newRow("folder ending, any case") << "Old.SBD";
        QTest::newRow("other ignored ending") << "notes.json";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("parent") << "..";
        QTest::newRow("too long in bytes for a file name and its index") << QString::fromUtf8("😀").repeated(62);
        QTest::newRow("device name") << "CON";
        QTest::newRow("device name with an extension") << "nul.txt";
        QTest::newRow("dots only") << "...";
        QTest::newRow("trailing blank") << "Old ";
        QTest::newRow("character Windows refuses") << "a:b";
        QTest::newRow("direction override") << QStringLiteral("Invoices") + QChar(0x202E) + QStringLiteral("fdp");
    }
    void nomes_recusados() {
        QFETCH(QString, nome);
        DoisPerfis f;
        const QStringList antes = tudo_em(f.tmp.path());
        const Relato r = exportar(f.resultados(), nome);
        QCOMPARE(r.a, 0);
        QCOMPARE(r.b, 5);
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.logs.size(), 1);
        QVERIFY(r.logs.first().startsWith("⚠️ "));
        QCOMPARE(tudo_em(f.tmp.path()), antes);
    }

    void falhas_cortam_de_volta_data() {
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QString>("causa"); // the line that follows the failure's
        QTest::newRow("write fails mid-batch") << "escrita"
                                               << "   The disk is full: ";
        QTest::newRow("flush to disk fails") << "sync"
                                             << "   Input/output error";
        QTest::newRow("read-back comes up short") << "releitura"
                                                  << "   Re-reading the destination didn't match what was written.";
        QTest::newRow("a written byte differs on disk, same size")
            << "byte_trocado"
            << "   Re-reading the destination didn't match what was written.";
    }
    void falhas_cortam_de_volta() {
        QFETCH(QString, falha);
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        // alfa's folder already exists (its file must come back byte-identical); beta's is new (must vanish).
        const QString existente = f.perfil_alfa + "/Mail/Local Folders/Target";
        QVERIFY(testsupport::write_file(existente, "From - old\nSubject: old\n\nold\n"));
        const QByteArray original = testsupport::read_file(existente);
        const QStringList antes_beta = tudo_em(f.perfil_beta);
        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        QHash<QString, int> escritas;
        if (falha == "escrita") // the second write of each file fails: something already reached the disk
            inj.falhar_escrita = [&](const QString &c, qint64, qint64) {
                return eh_alvo(c, "Target") && ++escritas[c] == 2;
            };
        else if (falha == "sync")
            inj.falhar_sync = [](const QString &c) { return eh_alvo(c, "Target"); };
        else if (falha == "byte_trocado") // once forced to disk, one byte of the last block changes behind our back
            inj.falhar_sync = [](const QString &c) {
                if (!eh_alvo(c, "Target"))
                    return false;
                QFile d(c);
                if (d.open(QIODevice::ReadWrite) && d.seek(d.size() - 2)) {
                    char b = 0;
                    d.getChar(&b);
                    d.seek(d.size() - 2);
                    d.putChar(b == 'x' ? 'y' : 'x');
                }
                return false;
            };
        else
            inj.limitar_leitura = [](const QString &c, qint64, qint64 n) -> qint64 {
                return eh_alvo(c, "Target") && n > 1 ? 0 : n; // the one-byte read is the look at the last byte
            };
        platform::set_injecao_falhas_para_testes(inj);
        W::set_escrita_agrupada_para_testes(1); // each block its own write
        const Relato r = exportar(lista, "Target");
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.a, 0);
        QCOMPARE(r.b, 5);
        QVERIFY(r.arquivos.isEmpty());
        QCOMPARE(r.logs.filter("⚠️ Failed to write to '").size(), 2);
        const qsizetype linha = r.logs.indexOf("⚠️ Failed to write to '" + existente +
                                               "' -- check that Thunderbird is really closed and try again.");
        QVERIFY(linha >= 0);
        // The write's own reason follows, not only the guess about Thunderbird.
        QFETCH(QString, causa);
        QVERIFY2(linha + 1 < r.logs.size() && r.logs.at(linha + 1).startsWith(causa), qPrintable(r.logs.join(u'\n')));
        QCOMPARE(testsupport::read_file(existente), original);
        QCOMPARE(tudo_em(f.perfil_beta), antes_beta);
    }

    void cada_escrita_pode_falhar() {
        // The file does not end with a line feed; each block its own write, the batch is three
        // writes: the line feed with the first block, then the other two.
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QList<FoundEmail> alfa;
        for (const FoundEmail &e : lista)
            if (e.email_data.caminho.startsWith(f.perfil_alfa))
                alfa << e;
        QCOMPARE(alfa.size(), 3);
        const QString alvo = f.perfil_alfa + "/Mail/Local Folders/Kept";
        QVERIFY(testsupport::write_file(alvo, "From - old\nSubject: old\n\nno final line feed"));
        const QByteArray original = testsupport::read_file(alvo);
        SemInjecao limpar;
        W::set_escrita_agrupada_para_testes(1);
        for (int k = 1; k <= 3; ++k) {
            int escritas = 0;
            platform::InjecaoFalhas inj;
            inj.falhar_escrita = [&](const QString &c, qint64, qint64) { return c == alvo && ++escritas == k; };
            platform::set_injecao_falhas_para_testes(inj);
            const Relato r = exportar(alfa, "Kept");
            platform::set_injecao_falhas_para_testes(std::nullopt);
            QCOMPARE(r.a, 0);
            QCOMPARE(r.b, 3);
            QCOMPARE(testsupport::read_file(alvo), original);
        }
        // Gathered, as they are by default, the line feed and the three blocks are one write;
        // when it fails, nothing stays either.
        W::set_escrita_agrupada_para_testes(W::ESCRITA_AGRUPADA);
        int escritas = 0;
        platform::InjecaoFalhas inj;
        inj.falhar_escrita = [&](const QString &c, qint64, qint64) { return c == alvo && ++escritas == 1; };
        platform::set_injecao_falhas_para_testes(inj);
        const Relato r = exportar(alfa, "Kept");
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(escritas, 1);
        QCOMPARE(r.a, 0);
        QCOMPARE(testsupport::read_file(alvo), original);

        QCOMPARE(exportar(alfa, "Kept").a, 3);
        QVERIFY(testsupport::read_file(alvo).startsWith(original + "\nFrom - "));
    }

    void morte_durante_o_anexo_nao_deixa_cauda() {
        // A kill before each file-changing step of an append to an existing folder, then the
        // next start: the folder holds its old bytes exactly, or the whole proven batch.
        QTemporaryDir tmp;
        QVERIFY(testsupport::write_file(tmp.filePath("prefs.js"), ""));
        const QString alvo = tmp.filePath("Mail/Local Folders/Kept");
        const QByteArray original = "From - x\nSubject: old\n\nold\n";
        const QList<QByteArray> blocos = {"From - a\nSubject: a\n\n" + QByteArray(300000, 'a') + "\n",
                                          "From - b\nSubject: b\n\nb\n"};
        const QByteArray completo = original + blocos.join();
        W w({}, "Kept");
        const auto trabalho = [&] { return w._anexar_lote(alvo, blocos) ? 0 : 1; };
        QVERIFY(testsupport::write_file(alvo, original));
        const int passos = testsupport::contar_passos(trabalho);
        QVERIFY(passos >= 4);
        for (int n = 1; n <= passos + 1; ++n) {
            QVERIFY(testsupport::write_file(alvo, original));
            const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(trabalho, n);
            QCOMPARE(m.morreu, n <= passos);
            mailstore::reparar_anexos_interrompidos();
            QCOMPARE(testsupport::read_file(alvo), n <= passos ? original : completo);
        }
    }

    void lote_grande_tambem_e_relido() {
        // Above 64 MiB the batch is still read back, not trusted on its size alone.
        QTemporaryDir tmp;
        const QString alvo = tmp.filePath("big");
        QVERIFY(testsupport::write_file(alvo, "From - x\n\nold\n"));
        const QByteArray original = testsupport::read_file(alvo);
        const QByteArray bloco = "From - y\nSubject: big\n\n" + QByteArray(70000000, 'a') + "\n";
        W w({}, "big");
        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        inj.limitar_leitura = [&](const QString &c, qint64 pos, qint64 n) -> qint64 {
            return c == alvo && pos > 60000000 ? -1 : n;
        };
        platform::set_injecao_falhas_para_testes(inj);
        QString erro;
        QVERIFY(!w._anexar_lote(alvo, {bloco}, &erro));
        QVERIFY2(erro.contains("read back"), qPrintable(erro));
        QCOMPARE(testsupport::read_file(alvo), original);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QVERIFY(w._anexar_lote(alvo, {bloco}));
        QCOMPARE(QFileInfo(alvo).size(), original.size() + bloco.size());
        QVERIFY(w._anexar_lote(alvo, {}));
    }

    void bloco_que_lanca_e_cortado_de_volta() {
        // A block that cannot be built again (out of memory for a huge message) after others were
        // appended: the file comes back to its old bytes, the append reports the failure.
        QTemporaryDir tmp;
        const QString alvo = tmp.filePath("mbox");
        QVERIFY(testsupport::write_file(alvo, "From - x\nSubject: old\n\nold\n"));
        const QByteArray original = testsupport::read_file(alvo);
        W w({}, "mbox");
        QString erro;
        const bool ok = w.anexar_lote_gerado(
            alvo, 3,
            [](int i) -> Resultado<QByteArray> {
                if (i == 2)
                    throw std::bad_alloc();
                return Resultado<QByteArray>::sucesso("From - y\nSubject: new\n\nnew\n");
            },
            &erro);
        QVERIFY(!ok);
        QVERIFY(!erro.isEmpty());
        QCOMPARE(testsupport::read_file(alvo), original);
    }

    void janela_fechando_corta_de_volta() {
        // The window asks the thread to end while a part is being written: what was appended is cut
        // back (a new file removed) instead of being left half-written when the program ends.
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        const QString existente = f.perfil_alfa + "/Mail/Local Folders/Closing";
        QVERIFY(testsupport::write_file(existente, "From - old\nSubject: old\n\nold\n"));
        const QByteArray original = testsupport::read_file(existente);
        W w(lista, "Closing");
        SemInjecao limpar;
        W::set_escrita_agrupada_para_testes(1); // the first block's write, before the others
        platform::InjecaoFalhas inj;
        inj.falhar_escrita = [&](const QString &c, qint64, qint64) {
            if (c.endsWith("/Closing"))
                w.requestInterruption();
            return false;
        };
        platform::set_injecao_falhas_para_testes(inj);
        const Relato r = exportar(w);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a, 0);
        QCOMPARE(r.b, 5);
        QCOMPARE(testsupport::read_file(existente), original);
        QVERIFY(!QFileInfo::exists(f.perfil_beta + "/Mail/Local Folders/Closing"));
    }

    void blocos_reconstruidos_fora_da_memoria() {
        // A group that may exceed the part limit is measured first; blocks beyond the memory
        // limit are built again from their message when their part is written.
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        W::set_limite_memoria_para_testes(0);
        W::set_limite_parte_para_testes(1);
        const Relato r = exportar(lista, "Rebuilt", true);
        QCOMPARE(r.a, 5);
        QCOMPARE(r.arquivos.size(), 5);
        QList<QByteArray> lidas;
        for (int p = 1; p <= 3; ++p)
            lidas << mensagens_de(f.perfil_alfa + "/Mail/Local Folders/Rebuilt_parte" + QString::number(p));
        QCOMPARE(ordenadas(lidas), como_escritas_ordenadas(f.mensagens_alfa));
        QVERIFY(!QFileInfo::exists(f.perfil_alfa + "/Mail/Local Folders/Rebuilt"));
    }

    void fonte_alterada_depois_da_busca() {
        // alfa's mail files are rewritten after the search: none of its messages is the one found
        // any more, each fails with its line and alfa gets no file; beta's are written.
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        QVERIFY(testsupport::write_file(f.imap_alfa, QByteArray()));
        QVERIFY(testsupport::write_file(f.inbox_alfa, testsupport::MessageBuilder(9).build()));
        const Relato r = exportar(lista, "Late");
        QCOMPARE(r.a, 2);
        QCOMPARE(r.b, 3);
        QCOMPARE(r.logs.filter("⚠️ I couldn't prepare '").size(), 3);
        QVERIFY(!QFileInfo::exists(f.perfil_alfa + "/Mail/Local Folders/Late"));
        QCOMPARE(r.arquivos, QStringList{f.perfil_beta + "/Mail/Local Folders/Late"});
        // A folder file that already exists is not touched at all, not even to end its last line.
        const QString existente = f.perfil_alfa + "/Mail/Local Folders/Kept";
        QVERIFY(testsupport::write_file(existente, "From - old\nSubject: old\n\nno final line feed"));
        const QByteArray antes = testsupport::read_file(existente);
        QCOMPARE(exportar(lista, "Kept").a, 2);
        QCOMPARE(testsupport::read_file(existente), antes);
    }

    void mensagem_alterada_entre_vizinhas_data() {
        QTest::addColumn<int>("alterada");
        QTest::addColumn<bool>("visiveis");
        for (int i : {0, 2, 4})
            for (bool v : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("message %1%2").arg(i).arg(v ? ", made visible" : "")))
                    << i << v;
    }
    void mensagem_alterada_entre_vizinhas() {
        // Five consecutive messages of one file, read together: one rewritten in place after the
        // search (same size, one byte of its body) is refused and counted; the others are written
        // byte for byte, in order.
        QFETCH(int, alterada);
        QFETCH(bool, visiveis);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        QList<QByteArray> mensagens;
        QByteArray conteudo;
        for (int i = 0; i < 5; ++i) {
            mensagens << testsupport::MessageBuilder(i + 1)
                             .sem_envelope()
                             .status("0009")
                             .body("line one\nFrom the middle\nbody " + QByteArray::number(i))
                             .build();
            conteudo += com_envelope(mensagens.last());
        }
        const QString fonte = p.mbox("Mail/Local Folders", {"Source"}, conteudo);
        const QList<FoundEmail> lista = buscar({fonte});
        QCOMPARE(lista.size(), 5);
        const qsizetype pos = conteudo.indexOf("body " + QByteArray::number(alterada));
        QVERIFY(pos > 0);
        conteudo[pos] = 'B';
        QVERIFY(testsupport::write_file(fonte, conteudo));
        const Relato r = exportar(lista, "Copy", visiveis);
        QCOMPARE(r.a, 4);
        QCOMPARE(r.b, 1);
        QCOMPARE(r.logs.filter("⚠️ I couldn't prepare '").size(), 1);
        QList<QByteArray> esperadas;
        for (int i = 0; i < 5; ++i)
            if (i != alterada) {
                QByteArray m = mensagens.at(i);
                if (visiveis)
                    m.replace("X-Mozilla-Status: 0009", "X-Mozilla-Status: 0001");
                esperadas << como_escrito(m);
            }
        QCOMPARE(mensagens_de(p.path + "/Mail/Local Folders/Copy"), esperadas);
    }

    void fontes_alternadas_data() {
        QTest::addColumn<bool>("visiveis");
        QTest::newRow("as found") << false;
        QTest::newRow("made visible") << true;
    }
    void fontes_alternadas() {
        // Found messages of two files of one profile, handed in turns (and one file's messages out
        // of file order): each is read from its own file and range and written in the order given.
        QFETCH(bool, visiveis);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        QList<QByteArray> a, c;
        QByteArray conteudo_a, conteudo_c;
        for (int i = 0; i < 3; ++i) {
            a << testsupport::MessageBuilder(10 + i).sem_envelope().subject("A" + QByteArray::number(i)).build();
            c << testsupport::MessageBuilder(20 + i).sem_envelope().subject("C" + QByteArray::number(i)).build();
            conteudo_a += com_envelope(a.last());
            conteudo_c += com_envelope(c.last());
        }
        const QList<FoundEmail> la = buscar({p.mbox("Mail/Local Folders", {"A"}, conteudo_a)});
        const QList<FoundEmail> lc = buscar({p.mbox("Mail/Local Folders", {"C"}, conteudo_c)});
        QCOMPARE(la.size(), 3);
        QCOMPARE(lc.size(), 3);
        const QList<FoundEmail> lista{la.at(0), lc.at(0), lc.at(2), la.at(1), lc.at(1), la.at(2)};
        const Relato r = exportar(lista, "Mixed", visiveis);
        QCOMPARE(r.a, 6);
        QCOMPARE(r.b, 0);
        QList<QByteArray> esperadas;
        for (const QByteArray &m : {a.at(0), c.at(0), c.at(2), a.at(1), c.at(1), a.at(2)})
            esperadas << como_escrito(m);
        QCOMPARE(mensagens_de(p.path + "/Mail/Local Folders/Mixed"), esperadas);
    }

    // What stands in the way of the folder's file is said as such, in the log and in the
    // causes the end box shows, and not blamed on Thunderbird: nothing is written there (nor
    // left half-made), the other profile's folder is written.
    void destino_impedido_diz_a_causa_data() {
        QTest::addColumn<QString>("impedimento");
        QTest::addColumn<bool>("visiveis");
        for (bool v : {false, true}) {
            const QString s = v ? ", made visible" : "";
            QTest::newRow(qPrintable("read-only folder file" + s)) << "arquivo" << v;
            QTest::newRow(qPrintable("read-only Local Folders, new folder" + s)) << "pasta" << v;
            QTest::newRow(qPrintable("a folder in the file's place" + s)) << "diretorio" << v;
        }
    }
    void destino_impedido_diz_a_causa() {
        QFETCH(QString, impedimento);
        QFETCH(bool, visiveis);
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        const QString lf = f.perfil_alfa + "/Mail/Local Folders";
        const QString alvo = lf + "/Kept";
        QString causa;
        if (impedimento == "arquivo") {
            QVERIFY(testsupport::write_file(alvo, "From - old\nSubject: old\n\nold\n"));
            QVERIFY(QFile::setPermissions(alvo, QFile::ReadOwner | QFile::ReadGroup));
            causa = "No permission to write \"" + QDir::toNativeSeparators(alvo) + "\" (it is read-only)";
        } else if (impedimento == "pasta") {
            QVERIFY(QFile::setPermissions(lf, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup));
            causa = "No permission to write \"" + QDir::toNativeSeparators(lf) + "\" (it is read-only)";
        } else {
            QVERIFY(QDir().mkpath(alvo + "/inside"));
            causa = "\"" + QDir::toNativeSeparators(alvo) + "\" is a folder, not a mail file";
        }
        const QStringList antes = tudo_em(lf);
        W w(lista, "Kept", visiveis);
        const Relato r = exportar(w);
        QFile::setPermissions(lf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(alvo, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(r.a, 2);
        QCOMPARE(r.b, 3);
        QVERIFY2(
            r.logs.contains("⚠️ I couldn't write to '" + alvo + "': " + causa + " -- nothing was written to it."),
            qPrintable(r.logs.join('\n')));
        QCOMPARE(r.logs.filter(QRegularExpression("Thunderbird(\\?| is)")).size(), 0);
        QCOMPARE(w.causas_falha(), QStringList{alvo + ": " + causa});
        QVERIFY(texto_causas_exportacao(w.causas_falha()).contains(causa));
        QCOMPARE(tudo_em(lf), antes);
        QCOMPARE(r.arquivos, QStringList{f.perfil_beta + "/Mail/Local Folders/Kept"});
    }

    // A split run that follows on in a part file of the name already there: when its append
    // fails, that file and the earlier parts stay byte for byte, and the rest is still written.
    void parte_existente_que_falha_fica_intacta_data() {
        QTest::addColumn<QString>("falha");
        QTest::newRow("disk full") << "escrita";
        QTest::newRow("read-back differs") << "releitura";
    }
    void parte_existente_que_falha_fica_intacta() {
        QFETCH(QString, falha);
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        auto p = b.profile("P");
        p.write_prefs();
        QList<QByteArray> mensagens;
        for (int i = 0; i < 4; ++i)
            mensagens << testsupport::MessageBuilder(i + 1).subject("Part " + QByteArray::number(i)).build();
        const QList<FoundEmail> lista =
            buscar({p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::join_mbox(mensagens))});
        QCOMPARE(lista.size(), 4);
        const QString lf = p.path + "/Mail/Local Folders";
        // An earlier split run: one message per part.
        W::set_limite_parte_para_testes(1);
        QCOMPARE(exportar({lista.at(0), lista.at(1)}, "Split", true).a, 2);
        const QByteArray parte1 = testsupport::read_file(lf + "/Split_parte1");
        const QByteArray parte2 = testsupport::read_file(lf + "/Split_parte2");
        QVERIFY(!parte1.isEmpty() && !parte2.isEmpty());
        // Room beside the second part for one more message, not for two.
        W::set_limite_parte_para_testes(parte2.size() + parte2.size() * 3 / 2);
        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        if (falha == "escrita")
            inj.falhar_escrita = [](const QString &c, qint64, qint64) { return c.endsWith("/Split_parte2"); };
        else
            inj.limitar_leitura = [&](const QString &c, qint64 pos, qint64 n) -> qint64 {
                return c.endsWith("/Split_parte2") && pos >= parte2.size() ? 0 : n;
            };
        platform::set_injecao_falhas_para_testes(inj);
        W w(lista, "Split", true);
        const Relato r = exportar(w);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(w.ja_presentes(), 2);
        QCOMPARE(r.a, 1);
        QCOMPARE(r.b, 1);
        QCOMPARE(r.logs.filter("⚠️ Failed to write to '" + lf + "/Split_parte2'").size(), 1);
        QCOMPARE(testsupport::read_file(lf + "/Split_parte1"), parte1);
        QCOMPARE(testsupport::read_file(lf + "/Split_parte2"), parte2);
        QCOMPARE(r.arquivos, QStringList{lf + "/Split_parte3"});
        QCOMPARE(corpos_de(lf + "/Split_parte3").size(), 1);
        QVERIFY(corpos_de(lf + "/Split_parte3").first().contains("Subject: Part 3"));
    }

    void arquivo_em_uso_nao_e_escrito_data() {
        QTest::addColumn<bool>("visiveis");
        QTest::addColumn<qint64>("limite_parte");
        QTest::newRow("one file, written as read") << false << W::LIMITE_BYTES_POR_PARTE;
        QTest::newRow("split into parts") << true << qint64(1);
    }
    void arquivo_em_uso_nao_e_escrito() {
        // Thunderbird holds alfa's new file (the in-use probe says so): that part fails with its
        // line and is removed again, beta's is written.
        QFETCH(bool, visiveis);
        QFETCH(qint64, limite_parte);
        W::set_limite_parte_para_testes(limite_parte);
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        const QByteArray antes = testsupport::read_file(f.inbox_alfa);
        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        QStringList perguntados;
        inj.em_uso = [&](const QString &c) {
            perguntados << c;
            return c.startsWith(f.perfil_alfa);
        };
        platform::set_injecao_falhas_para_testes(inj);
        const Relato r = exportar(lista, "Held", visiveis);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.a, 2);
        QCOMPARE(r.b, 3);
        QCOMPARE(r.fins, 1);
        QVERIFY(!perguntados.isEmpty());
        QVERIFY(r.logs.filter("is in use by another program (Thunderbird?) -- nothing was written to it").size() >= 1);
        QCOMPARE(tudo_em(f.perfil_alfa + "/Mail/Local Folders"), (QStringList{"Inbox", "Inbox.msf"}));
        QCOMPARE(testsupport::read_file(f.inbox_alfa), antes);
        for (const QString &a : r.arquivos)
            QVERIFY(a.startsWith(f.perfil_beta));
    }

    void parada_durante_o_primeiro_perfil() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        W w(lista, "Stopped");
        QObject::connect(
            &w, &W::progress_signal, &w,
            [&](int p, int) {
                if (p == 1)
                    w.stop();
            },
            Qt::DirectConnection);
        const Relato r = exportar(w);
        QCOMPARE(r.fins, 1);
        QCOMPARE(r.a, 1);
        QCOMPARE(r.b, 0);
        QVERIFY(r.a + r.b < lista.size());
        QCOMPARE(r.arquivos.size(), 1);
        const QString segundo = r.arquivos.first().startsWith(f.perfil_alfa) ? f.perfil_beta : f.perfil_alfa;
        QVERIFY(!QFileInfo::exists(segundo + "/Mail/Local Folders/Stopped"));
    }

    // An export killed right before each of its file steps; then what Thunderbird may do to the
    // destination before the next run (compact it, file a message into it, rename it, or the
    // user restores a `cp -a` copy of the profile); then the next lock of the profile and the
    // same export again, under the same name. Nothing half-made is ever in view, nothing torn
    // stays, and every message stands exactly once in the folder: the export's, the user's own
    // (unless the compaction took it away) and the one Thunderbird filed.
    void morte_em_cada_passo_nada_meio_feito_visivel_data() {
        QTest::addColumn<bool>("visiveis");
        QTest::addColumn<bool>("medido");    // the part limit lowered so that the group is measured whole first
        QTest::addColumn<bool>("existente"); // the folder already holds the user's message and one of the export's
        QTest::addColumn<QString>("toque");
        for (const char *toque : {"nothing", "compaction", "filed", "renamed", "cp -a"}) {
            QTest::newRow(qPrintable(QStringLiteral("new folder, written as read, %1").arg(toque)))
                << false << false << false << toque;
            QTest::newRow(qPrintable(QStringLiteral("new folder, made visible, measured first, %1").arg(toque)))
                << true << true << false << toque;
            QTest::newRow(qPrintable(QStringLiteral("existing folder, made visible, %1").arg(toque)))
                << true << false << true << toque;
        }
    }
    void morte_em_cada_passo_nada_meio_feito_visivel() {
        QFETCH(bool, visiveis);
        QFETCH(bool, medido);
        QFETCH(bool, existente);
        QFETCH(QString, toque);
        QElapsedTimer tempo;
        tempo.start();
        DoisPerfis f;
        QList<FoundEmail> alfa;
        for (const FoundEmail &e : f.resultados())
            if (e.email_data.caminho.startsWith(f.perfil_alfa))
                alfa << e;
        QCOMPARE(alfa.size(), 3);
        const QString perfil = f.perfil_alfa;
        const QString lf = perfil + "/Mail/Local Folders";
        const QString alvo = lf + "/Missing_1";
        const auto exportar_em = [&](const QList<FoundEmail> &l) {
            W w(l, "Missing_1", visiveis);
            const Relato r = exportar(w);
            return r.a + w.ja_presentes() == int(l.size()) && r.b == 0 ? 0 : 1;
        };
        // What an uninterrupted run writes.
        QCOMPARE(exportar_em(alfa), 0);
        const QList<QByteArray> escritas = corpos_de(alvo);
        QCOMPARE(escritas.size(), 3);
        // Room for the three blocks in one part, less than the most they could take.
        if (medido)
            W::set_limite_parte_para_testes(QFileInfo(alvo).size() + 16);
        QVERIFY(QFile::remove(alvo));
        const QByteArray do_usuario = sem_fim(testsupport::MessageBuilder(77).sem_envelope().subject("mine").build());
        const QByteArray arquivada = sem_fim(testsupport::MessageBuilder(88).sem_envelope().subject("filed").build());
        // The folder before the run: none, or the user's message and the export's second one.
        QByteArray inicial;
        if (existente) {
            QVERIFY(testsupport::write_file(alvo, como_thunderbird_arquiva(do_usuario)));
            QCOMPARE(exportar_em({alfa.at(1)}), 0);
            inicial = testsupport::read_file(alvo);
        }
        const QStringList antes = tudo_em(lf);
        const QStringList visiveis_antes = visiveis_em(lf);
        // Everything the last scenario left goes; the folder comes back as it was.
        const auto restaurar = [&] {
            for (const QString &n : QDir(lf).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                if (!antes.contains(n) || n == "Missing_1") {
                    QFile::remove(lf + u'/' + n);
                    QDir(lf + u'/' + n).removeRecursively();
                }
            if (existente)
                QVERIFY(testsupport::write_file(alvo, inicial));
        };
        const int passos = testsupport::contar_passos([&] { return exportar_em(alfa); });
        QVERIFY(passos >= 3);
        int cenarios = 0;
        QStringList fora; // the scenarios whose folder does not hold every message exactly once
        // One more than the steps: killed after the last one (the folder renamed into place, the
        // run not yet reported), so the user runs it again.
        for (int n = 1; n <= passos + 1; ++n) {
            const QString etapa = n <= passos ? QStringLiteral("killed before step %1 of %2").arg(n).arg(passos)
                                              : QStringLiteral("killed after its last step");
            restaurar();
            QCOMPARE(tudo_em(lf), antes);
            const testsupport::ResultadoMorte m =
                testsupport::executar_e_morrer_no_passo([&] { return exportar_em(alfa); }, n);
            QVERIFY2(m.morreu == (n <= passos), qPrintable(etapa));
            // What Thunderbird lists right after the kill: the folders that were there, a new one only whole.
            QStringList agora = visiveis_em(lf);
            if (!existente && agora.removeAll("Missing_1") == 1)
                QCOMPARE(ordenadas(corpos_de(alvo)), ordenadas(escritas));
            QVERIFY2(agora == visiveis_antes, qPrintable(etapa + ": " + tudo_em(lf).join(", ")));

            // Thunderbird, before the next run.
            QList<QByteArray> esperadas = escritas;
            if (existente)
                esperadas << do_usuario;
            QString renomeada;
            const bool visivel = QFileInfo(alvo).isFile();
            if (toque == "compaction" && visivel) {
                // The user deleted the folder's first message: the rest written beside, renamed over it.
                const QByteArray bytes = testsupport::read_file(alvo);
                const std::optional<std::vector<mailstore::FaixaMensagem>> faixas =
                    mailstore::indexar_faixas_mbox(alvo);
                QVERIFY(faixas && faixas->size() >= 2);
                QVERIFY(testsupport::write_file(lf + "/nstmp", bytes.mid(faixas->at(1).inicio)));
                QVERIFY(::rename(QFile::encodeName(lf + "/nstmp").constData(), QFile::encodeName(alvo).constData()) ==
                        0);
                // The export's own messages come back with the next run; the user's does not.
                if (existente)
                    esperadas.removeOne(do_usuario);
            } else if (toque == "filed" && visivel) {
                anexar_bytes(alvo, (testsupport::read_file(alvo).endsWith('\n') ? "" : "\n") +
                                       como_thunderbird_arquiva(arquivada));
                esperadas << arquivada;
            } else if (toque == "renamed" && visivel) {
                // The next run makes the folder anew.
                renomeada = lf + "/Renamed";
                QVERIFY(QFile::rename(alvo, renomeada));
                esperadas = escritas;
            } else if (toque == "cp -a") {
                // The profile restored from a copy: every file the same bytes under a new inode.
                QCOMPARE(QProcess::execute("cp", {"-a", perfil, perfil + ".copy"}), 0);
                QVERIFY(QDir(perfil).removeRecursively());
                QVERIFY(QFile::rename(perfil + ".copy", perfil));
            }

            // The next run, under the same name.
            QCOMPARE(exportar_em(alfa), 0);
            const QStringList sobras = tudo_em(lf).filter(".tivore_tmp");
            QVERIFY2(sobras.isEmpty(), qPrintable(etapa + ": " + sobras.join(", ")));
            if (ordenadas(corpos_de(alvo)) != ordenadas(esperadas))
                fora << etapa + ": " + QString::fromUtf8(testsupport::read_file(alvo));
            if (!renomeada.isEmpty()) {
                // The renamed folder holds only whole messages, each once.
                QList<QByteArray> conhecidas = escritas;
                conhecidas << do_usuario;
                const QList<QByteArray> la = corpos_de(renomeada);
                for (const QByteArray &c : la)
                    QVERIFY2(la.count(c) == 1 && conhecidas.contains(c),
                             qPrintable(etapa + ", renamed: " + QString::fromUtf8(testsupport::read_file(renomeada))));
            }
            ++cenarios;
        }
        QCOMPARE(cenarios, passos + 1);
        qInfo("%d kill points, %lld ms", passos, tempo.elapsed());
        QVERIFY2(fora.isEmpty(), qPrintable(fora.join("\n\n")));
    }

    // A full disk names itself: in the log under the failed folder, and in the run's causes
    // (which the summary shows). Nothing of the new folder stays.
    void disco_cheio_diz_a_causa() {
        DoisPerfis f;
        const QList<FoundEmail> lista = f.resultados();
        const QStringList antes = tudo_em(f.perfil_alfa + "/Mail/Local Folders");
        SemInjecao limpar;
        platform::InjecaoFalhas inj;
        inj.falhar_escrita = [&](const QString &c, qint64, qint64) {
            return c.startsWith(f.perfil_alfa) && eh_alvo(c, "Full");
        };
        inj.espaco_livre = [](const QString &) { return qint64(1000); };
        platform::set_injecao_falhas_para_testes(inj);
        W w(lista, "Full");
        const Relato r = exportar(w);
        platform::set_injecao_falhas_para_testes(std::nullopt);
        QCOMPARE(r.a, 2);
        QCOMPARE(r.b, 3);
        QCOMPARE(w.causas_falha().size(), 1);
        QVERIFY2(w.causas_falha().first().contains("The disk is full"), qPrintable(w.causas_falha().join('\n')));
        QVERIFY(texto_causas_exportacao(w.causas_falha()).contains("The disk is full"));
        QVERIFY(r.logs.filter("The disk is full").size() >= 1);
        QCOMPARE(tudo_em(f.perfil_alfa + "/Mail/Local Folders"), antes);
    }

    // The intent record of an append to an existing folder says what the export writes: after a
    // kill, exactly its unproven bytes are taken out, and what someone else added after them stays.
    void intencao_limita_o_crescimento() {
        DoisPerfis f;
        QList<FoundEmail> alfa;
        for (const FoundEmail &e : f.resultados())
            if (e.email_data.caminho.startsWith(f.perfil_alfa))
                alfa << e;
        const QString alvo = f.perfil_alfa + "/Mail/Local Folders/Kept";
        const QByteArray original = "From - x\nSubject: old\n\nold\n";
        QVERIFY(testsupport::write_file(alvo, original));
        // Killed right after its first forced write: the record stands, the tail is unproven.
        const testsupport::ResultadoMorte m = testsupport::executar_e_morrer_no_passo(
            [&] { return exportar(alfa, "Kept").a == 3 ? 0 : 1; }, 1,
            [&](platform::PassoEscrita p, const QString &c) { return p == platform::PassoEscrita::Sync && c == alvo; });
        QVERIFY(m.morreu);
        const qint64 depois_da_morte = QFileInfo(alvo).size();
        QVERIFY(depois_da_morte > original.size());
        // Thunderbird files far more than the export ever meant to write.
        const QByteArray de_thunderbird = "From - y\n" + QByteArray(4 * 1024 * 1024, 'y') + "\n";
        QFile t(alvo);
        QVERIFY(t.open(QIODevice::Append));
        t.write(de_thunderbird);
        t.close();
        const QStringList linhas = mailstore::reparar_anexos_interrompidos();
        QCOMPARE(testsupport::read_file(alvo), original + de_thunderbird);
        QVERIFY2(linhas.join('\n').contains("were taken out"), qPrintable(linhas.join('\n')));
    }

    void pasta_local_folders_criada_quando_falta() {
        DoisPerfis f;
        // The IMAP message: its source stays while Local Folders goes.
        const FoundEmail e = por_assunto(f.resultados(), "=cmd|' /C calc'!A0");
        QVERIFY(QDir(f.perfil_beta + "/Mail/Local Folders").removeRecursively());
        QCOMPARE(exportar({e}, "New").a, 1);
        QVERIFY(QFileInfo(f.perfil_beta + "/Mail/Local Folders/New").isFile());
        // A file in the way of the folder: the whole group fails with its line.
        QVERIFY(QDir(f.perfil_beta + "/Mail/Local Folders").removeRecursively());
        QVERIFY(testsupport::write_file(f.perfil_beta + "/Mail/Local Folders", "x"));
        const Relato r = exportar({e}, "New");
        QCOMPARE(r.b, 1);
        QVERIFY(r.logs.first().startsWith("⚠️ I couldn't create the folder in '"));
    }
};

QTEST_GUILESS_MAIN(TstPastaLocalWorker)
#include "tst_pasta_local_worker.moc"
