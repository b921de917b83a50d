// Duplicate removal behind a safety copy: kept messages byte-identical, the vault
// copy holds exactly the removed ones, and every failure removes nothing.
#include "mailstore/mbox_removal.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "platform/file_identity.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace mailstore;
using testsupport::MessageBuilder;

namespace {

QStringList arquivos_sob(const QString &pasta) {
    QStringList r;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    r.sort();
    return r;
}

struct Fixture {
    QTemporaryDir dir;
    QString caminho;
    QString cofre;
    QByteArray original;
    QList<QByteArray> mensagens;
    platform::EstadoArquivo estado;

    Fixture() {
        cofre = dir.filePath(QStringLiteral("vault"));
        qputenv("TIVORE_VAULT_DIR", cofre.toUtf8());
        caminho = dir.filePath(QStringLiteral("mail/Inbox"));
        mensagens = {MessageBuilder(0).subject("=?UTF-8?Q?Ol=C3=A1?=").build(), MessageBuilder(1).crlf().build(),
                     // An unescaped body line must not split this message.
                     MessageBuilder(2).body("Film:\n\nFrom Russia with love\nthe end").build(),
                     MessageBuilder(3).subject("").build(), MessageBuilder(4).sem_quebra_final().build()};
        original = QByteArray("\n") + testsupport::join_mbox(mensagens.mid(0, 4)) + mensagens[4];
        testsupport::write_file(caminho, original);
        // The numbers come from the header stream, as the duplicate finder takes them.
        auto seq = iterar_cabecalhos_mbox(caminho);
        ItemCabecalhoMbox item;
        int n = 0;
        while (seq.proxima(item))
            ++n;
        Q_ASSERT(n == 5);
        estado = seq.estado_indexado();
    }
    QByteArray atual() const { return testsupport::read_file(caminho); }
    // Any temporary file of the program beside the mail file, whatever its unique name.
    bool temp_existe() const {
        const QFileInfo fi(caminho);
        for (const QString &e : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (e.startsWith(fi.fileName()) && eh_nome_temporario_da_ferramenta(e))
                return true;
        return false;
    }
};

// Every message of `bytes`, as the scanner cuts them.
QList<QByteArray> mensagens_de(const QString &caminho) {
    QList<QByteArray> r;
    LeitorMensagensMbox leitor(caminho);
    MensagemMbox m;
    while (leitor.proxima(m, false))
        r << m.bytes.toByteArray();
    return r;
}

// The copies in the vault, finished or not, message by message.
QList<QByteArray> mensagens_no_cofre(const QString &cofre) {
    QList<QByteArray> r;
    for (const QString &c : arquivos_sob(cofre))
        if (c.endsWith(QStringLiteral(".mbox")) || c.endsWith(QStringLiteral(".mbox.tmp")))
            r += mensagens_de(c);
    return r;
}

// A larger file, many small distinct messages, for runs that must overlap.
QList<QByteArray> muitas_mensagens(int n) {
    QList<QByteArray> r;
    for (int i = 0; i < n; ++i)
        r << MessageBuilder(i).body(QByteArray(1500, char('a' + i % 26))).build();
    return r;
}

// The message bytes without a trailing line feed: a copy may add one to a last message that lacks it.
QByteArray sem_quebra(QByteArray b) {
    while (b.endsWith('\n'))
        b.chop(1);
    return b;
}

// Puts a link to a file, a dangling link or a folder at `caminho`; returns the outside file (or empty).
QString colocar_obstaculo(const QString &tipo, const QString &caminho, const QString &fora) {
    if (tipo == u"pasta") {
        QDir().mkpath(caminho + QStringLiteral("/x"));
        return {};
    }
    const QString alvo = fora + QStringLiteral("/alvo");
    if (tipo == u"link")
        testsupport::write_file(alvo, "someone else's file\n");
    QFile::link(alvo, caminho);
    return alvo;
}

} // namespace

class TstMboxRemoval : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void remove_e_guarda_copia_exata();
    void ultima_mensagem_sem_quebra_final();
    void nomes_de_copia_no_mesmo_segundo();
    void links_soltos_no_cofre_nao_sao_seguidos();
    void sem_indices_nem_copia();
    void sem_copia_pedida();
    void numeros_que_nao_existem();
    void arquivo_mudou_desde_o_indice();
    void arquivo_mudou_depois_da_copia_data();
    void arquivo_mudou_depois_da_copia();
    void arquivo_atras_de_um_link();
    void obstaculo_no_nome_temporario_data();
    void obstaculo_no_nome_temporario();
    void temporario_alterado_nada_substituido_data();
    void temporario_alterado_nada_substituido();
    void restos_de_execucao_morta_removidos();
    void somente_leitura_diz_a_causa();
    void duas_remocoes_ao_mesmo_tempo_data();
    void duas_remocoes_ao_mesmo_tempo();
    void morte_em_cada_passo();
    void falhas_data();
    void falhas();
    void resumo_de_cabecalho();
    void direitos_de_acesso_mantidos();
    void nome_final_da_copia_recusado();
    void pasta_do_arquivo_nao_forcada_depois_da_troca();
    void disco_cheio_em_cada_ponto();
};

void TstMboxRemoval::remove_e_guarda_copia_exata() {
    Fixture fx;
    const std::optional<platform::IdentidadeArquivo> antigo = platform::identidade_arquivo(fx.caminho);
    // Told before the replace what it will make and what it replaces, so that its journal line can be settled.
    ResultadoRemocaoMbox previsto;
    const ResultadoRemocaoMbox r =
        remover_mensagens_de_mbox(fx.caminho, {1, 2}, fx.estado, true, [&](const ResultadoRemocaoMbox &p) {
            previsto = p;
            return QString();
        });
    QVERIFY(previsto.identidade_nova && antigo);
    QCOMPARE(*previsto.identidade_nova, *platform::identidade_arquivo(fx.caminho));
    QCOMPARE(previsto.tamanho_novo, platform::estado_arquivo(fx.caminho).tamanho);
    QCOMPARE(*previsto.identidade_antiga, *antigo);
    QCOMPARE(previsto.tamanho_antigo, fx.estado.tamanho);
    QCOMPARE(r.removidas, 2);
    // The blank lead-in is no message, but it stays as it was, like every byte not removed.
    QCOMPARE(fx.atual(), "\n" + fx.mensagens[0] + fx.mensagens[3] + fx.mensagens[4]);
    QVERIFY(r.copia);
    QVERIFY(r.copia->endsWith(QStringLiteral("_duplicatas_Inbox.mbox")));
    QCOMPARE(QFileInfo(*r.copia).dir().dirName(), QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    QCOMPARE(testsupport::read_file(*r.copia), fx.mensagens[1] + fx.mensagens[2]);
    QCOMPARE(r.mensagens.size(), 2);
    QCOMPARE(r.mensagens[0].assunto, QStringLiteral("Message 1"));
    QCOMPARE(r.mensagens[1].de, QStringLiteral("Sender 2 <sender2@example.com>"));
    QVERIFY(!fx.temp_existe());
    QCOMPARE(arquivos_sob(fx.cofre), QStringList{*r.copia});
}

void TstMboxRemoval::ultima_mensagem_sem_quebra_final() {
    Fixture fx;
    const auto r = remover_mensagens_de_mbox(fx.caminho, {4}, fx.estado);
    QCOMPARE(testsupport::read_file(*r.copia), fx.mensagens[4] + "\n");
    QCOMPARE(fx.atual(), "\n" + fx.mensagens[0] + fx.mensagens[1] + fx.mensagens[2] + fx.mensagens[3]);
}

void TstMboxRemoval::nomes_de_copia_no_mesmo_segundo() {
    Fixture fx;
    // Two earlier copies of this second already lie in the day folder.
    const QDateTime agora = QDateTime::currentDateTime();
    const QString dia = QDir(fx.cofre).filePath(agora.toString(QStringLiteral("dd-MM-yyyy")));
    QStringList ocupados;
    for (int s = 0; s <= 2; ++s) {
        const QString hora = agora.addSecs(s).toString(QStringLiteral("HHmmss"));
        ocupados << QDir(dia).filePath(hora + "_duplicatas_Inbox.mbox")
                 << QDir(dia).filePath(hora + "_duplicatas_Inbox_1.mbox.tmp");
    }
    for (const QString &o : ocupados)
        testsupport::write_file(o, "old copy");
    const auto r = remover_mensagens_de_mbox(fx.caminho, {0}, fx.estado);
    QVERIFY(r.copia);
    QVERIFY2(r.copia->endsWith(QStringLiteral("_duplicatas_Inbox_2.mbox")), qPrintable(*r.copia));
    for (const QString &o : ocupados)
        QCOMPARE(testsupport::read_file(o), QByteArray("old copy"));
}

// Links left in the day folder under the copy's names point outside the vault,
// at files that do not exist yet: the removed messages must not be written
// through them, and the links stay as they were.
void TstMboxRemoval::links_soltos_no_cofre_nao_sao_seguidos() {
    Fixture fx;
    const QDateTime agora = QDateTime::currentDateTime();
    const QString dia = QDir(fx.cofre).filePath(agora.toString(QStringLiteral("dd-MM-yyyy")));
    QVERIFY(QDir().mkpath(dia));
    const QString fora = fx.dir.filePath(QStringLiteral("fora"));
    QVERIFY(QDir().mkpath(fora));
    QStringList links;
    for (int s = 0; s <= 3; ++s) {
        const QString hora = agora.addSecs(s).toString(QStringLiteral("HHmmss"));
        const QString tmp = QDir(dia).filePath(hora + "_duplicatas_Inbox.mbox.tmp");
        const QString final1 = QDir(dia).filePath(hora + "_duplicatas_Inbox_1.mbox");
        QVERIFY(QFile::link(QDir(fora).filePath(hora + "_a"), tmp));
        QVERIFY(QFile::link(QDir(fora).filePath(hora + "_b"), final1));
        links << tmp << final1;
    }
    const auto r = remover_mensagens_de_mbox(fx.caminho, {1, 2}, fx.estado);
    QCOMPARE(r.removidas, 2);
    QVERIFY(r.copia);
    QVERIFY2(!QFileInfo(*r.copia).isSymLink(), qPrintable(*r.copia));
    QVERIFY2(r.copia->endsWith(QStringLiteral("_duplicatas_Inbox_2.mbox")), qPrintable(*r.copia));
    QCOMPARE(testsupport::read_file(*r.copia), fx.mensagens[1] + fx.mensagens[2]);
    QCOMPARE(QDir(fora).entryList(QDir::Files | QDir::Hidden), QStringList());
    for (const QString &l : links)
        QVERIFY2(QFileInfo(l).isSymLink(), qPrintable(l));
}

void TstMboxRemoval::sem_indices_nem_copia() {
    Fixture fx;
    const auto r = remover_mensagens_de_mbox(fx.caminho, {}, fx.estado);
    QCOMPARE(r.removidas, 0);
    QVERIFY(!r.copia);
    QVERIFY(r.mensagens.isEmpty());
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!QFileInfo::exists(fx.cofre));
}

void TstMboxRemoval::sem_copia_pedida() {
    Fixture fx;
    const auto r = remover_mensagens_de_mbox(fx.caminho, {0}, fx.estado, false);
    QCOMPARE(r.removidas, 1);
    QVERIFY(!r.copia);
    QCOMPARE(r.mensagens.size(), 1);
    QVERIFY(!QFileInfo::exists(fx.cofre));
}

void TstMboxRemoval::numeros_que_nao_existem() {
    Fixture fx;
    const auto r = remover_mensagens_de_mbox(fx.caminho, {7, 99}, fx.estado);
    QCOMPARE(r.removidas, 0);
    QVERIFY(r.copia);
    QCOMPARE(QFileInfo(*r.copia).size(), 0);
    QCOMPARE(fx.atual(), fx.original);
}

void TstMboxRemoval::arquivo_mudou_desde_o_indice() {
    Fixture fx;
    QFile f(fx.caminho);
    QVERIFY(f.open(QIODevice::Append));
    f.write("\n");
    f.close();
    const QByteArray depois = fx.atual();
    QVERIFY_THROWS_EXCEPTION(ArquivoAlteradoDesdeIndice, remover_mensagens_de_mbox(fx.caminho, {0}, fx.estado));
    QCOMPARE(fx.atual(), depois);
    QVERIFY(!fx.temp_existe());
    QVERIFY(arquivos_sob(fx.cofre).isEmpty());
}

// The file changes after the safety copy was forced to disk and before the
// replace (Thunderbird appending a new message, or rewriting it in place): the
// replace is refused, the file keeps what it now holds, nothing stays behind.
void TstMboxRemoval::arquivo_mudou_depois_da_copia_data() {
    QTest::addColumn<bool>("cresce");
    QTest::newRow("grew") << true;
    QTest::newRow("same size, newer modification time") << false;
}

void TstMboxRemoval::arquivo_mudou_depois_da_copia() {
    QFETCH(bool, cresce);
    Fixture fx;
    QByteArray depois;
    bool mudou = false;
    platform::InjecaoFalhas inj;
    // The vault folder is forced to disk once the copy is complete: the last step before the replace.
    inj.falhar_sync_pasta = [&](const QString &) {
        if (mudou)
            return false;
        mudou = true;
        QFile f(fx.caminho);
        if (cresce) {
            if (!f.open(QIODevice::Append))
                return false;
            f.write(MessageBuilder(9).build());
        } else {
            if (!f.open(QIODevice::ReadWrite))
                return false;
            f.write("X"); // the file's first byte, a blank line before the first message
            f.setFileTime(QDateTime::fromMSecsSinceEpoch(fx.estado.mtime_ns / 1000000 + 2000),
                          QFileDevice::FileModificationTime);
        }
        f.close();
        depois = fx.atual();
        return false;
    };
    platform::set_injecao_falhas_para_testes(inj);
    const auto repor = qScopeGuard([] { platform::set_injecao_falhas_para_testes(std::nullopt); });
    QVERIFY_THROWS_EXCEPTION(ArquivoAlteradoDesdeIndice, remover_mensagens_de_mbox(fx.caminho, {0, 2}, fx.estado));
    QVERIFY(mudou);
    QCOMPARE(depois.size() == fx.original.size(), !cresce);
    QCOMPARE(fx.atual(), depois);
    QVERIFY(!fx.temp_existe());
    QVERIFY(arquivos_sob(fx.cofre).isEmpty());
}

// Something that is not a temporary file of ours stands under the old fixed
// temporary name: the removal writes elsewhere and the obstacle stays as it was.
void TstMboxRemoval::obstaculo_no_nome_temporario_data() {
    QTest::addColumn<QString>("tipo");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("dangling link") << "solto";
    QTest::newRow("folder") << "pasta";
}

void TstMboxRemoval::obstaculo_no_nome_temporario() {
    QFETCH(QString, tipo);
    Fixture fx;
    QTemporaryDir fora;
    const QString temp = fx.caminho + SUFIXO_TEMP_REMOCAO;
    const QString alvo = colocar_obstaculo(tipo, temp, fora.path());
    const auto r = remover_mensagens_de_mbox(fx.caminho, {1, 2}, fx.estado);
    QCOMPARE(r.removidas, 2);
    QCOMPARE(fx.atual(), "\n" + fx.mensagens[0] + fx.mensagens[3] + fx.mensagens[4]);
    QVERIFY(QFileInfo(fx.caminho).isFile() && !QFileInfo(fx.caminho).isSymLink());
    QVERIFY(tipo == u"pasta" ? QFileInfo(temp).isDir() : QFileInfo(temp).isSymLink());
    if (tipo == u"link")
        QCOMPARE(testsupport::read_file(alvo), QByteArray("someone else's file\n"));
    if (tipo == u"solto")
        QVERIFY(!QFileInfo::exists(alvo));
}

// The new file is no longer what was written when it would replace the mail file:
// damaged on disk, swapped for another file, or gone. Nothing is replaced.
void TstMboxRemoval::temporario_alterado_nada_substituido_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("a byte changed on disk after it was written") << "byte";
    QTest::newRow("swapped for a file of the same size before the replace") << "trocado";
    QTest::newRow("removed before the replace") << "removido";
}

void TstMboxRemoval::temporario_alterado_nada_substituido() {
    QFETCH(QString, caso);
    Fixture fx;
    const QString pasta = QFileInfo(fx.caminho).absolutePath();
    const auto temporarios = [&] {
        QStringList r;
        for (const QString &e :
             QDir(pasta).entryList({QStringLiteral(".Inbox.*.tivore_tmp")}, QDir::Files | QDir::Hidden))
            r << QDir(pasta).filePath(e);
        return r;
    };
    QString trocado_por;
    platform::InjecaoFalhas inj;
    if (caso == u"byte") {
        inj.falhar_sync = [](const QString &c) {
            QFile d(c);
            if (c.endsWith(SUFIXO_TEMP_REMOCAO) && d.open(QIODevice::ReadWrite) && d.size() > 40 && d.seek(30)) {
                char b = 0;
                d.getChar(&b);
                d.seek(30);
                d.putChar(b == 'x' ? 'y' : 'x');
            }
            return false;
        };
    } else {
        // The last look before the replace is whether another program holds the file.
        inj.em_uso = [&](const QString &) {
            for (const QString &t : temporarios()) {
                if (caso == u"removido") {
                    QFile::remove(t);
                } else if (trocado_por.isEmpty()) {
                    const QByteArray igual_tamanho(int(QFileInfo(t).size()), 'z');
                    QFile::remove(t);
                    testsupport::write_file(t, igual_tamanho);
                    trocado_por = t;
                }
            }
            return false;
        };
    }
    platform::set_injecao_falhas_para_testes(inj);
    bool falhou = false;
    try {
        remover_mensagens_de_mbox(fx.caminho, {1, 3}, fx.estado);
    } catch (const ErroArquivoMbox &e) {
        falhou = true;
        QCOMPARE(int(e.causa()), int(platform::CausaFalha::outro));
    }
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QVERIFY(falhou);
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(arquivos_sob(fx.cofre).isEmpty());
    // Ours is gone; a file put there by someone else is not ours to remove.
    QCOMPARE(temporarios(), trocado_por.isEmpty() ? QStringList() : QStringList{trocado_por});
}

// A killed run's temporary files beside the mail file (old fixed names and unique
// ones) go with the next removal from it; a link of such a name stays.
void TstMboxRemoval::restos_de_execucao_morta_removidos() {
    Fixture fx;
    QTemporaryDir fora;
    const QStringList restos = {fx.caminho + QStringLiteral(".tivore_tmp"),
                                fx.caminho + QStringLiteral(".organizador_tmp"),
                                fx.caminho + QStringLiteral(".5f3a9c.tivore_tmp")};
    for (const QString &r : restos)
        testsupport::write_file(r, "From - x\nSubject: half a message");
    const QString link = fx.caminho + QStringLiteral(".9.tivore_tmp");
    testsupport::write_file(fora.filePath(QStringLiteral("alvo")), "not ours\n");
    QVERIFY(QFile::link(fora.filePath(QStringLiteral("alvo")), link));
    const QString vizinho = fx.caminho + QStringLiteral("es.tivore_tmp"); // another file's ("Inboxes")
    testsupport::write_file(vizinho, "x");
    QCOMPARE(remover_mensagens_de_mbox(fx.caminho, {0}, fx.estado).removidas, 1);
    for (const QString &r : restos)
        QVERIFY2(!QFileInfo::exists(r), qPrintable(r));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(testsupport::read_file(fora.filePath(QStringLiteral("alvo"))), QByteArray("not ours\n"));
    QVERIFY(QFileInfo::exists(vizinho));
}

// A read-only mail file is refused as such, not blamed on Thunderbird.
void TstMboxRemoval::somente_leitura_diz_a_causa() {
    Fixture fx;
    QVERIFY(QFile::setPermissions(fx.caminho, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    fx.estado = platform::estado_arquivo(fx.caminho);
    try {
        remover_mensagens_de_mbox(fx.caminho, {1}, fx.estado);
        QFAIL("a read-only file was replaced");
    } catch (const ErroArquivoMbox &e) {
        QCOMPARE(int(e.causa()), int(platform::CausaFalha::somente_leitura));
        QCOMPARE(e.motivo(), QStringLiteral("No permission to write \"%1\" (it is read-only)")
                                 .arg(QDir::toNativeSeparators(fx.caminho)));
    }
    QVERIFY(QFile::setPermissions(fx.caminho, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
}

// Two removals on one file at once, with no lock between them (the engine alone):
// whatever each reports, every message is still in the file or in a vault copy,
// and the file holds whole messages of its own only.
void TstMboxRemoval::duas_remocoes_ao_mesmo_tempo_data() {
    QTest::addColumn<bool>("processos");
    QTest::newRow("two threads") << false;
    QTest::newRow("two processes") << true;
}

void TstMboxRemoval::duas_remocoes_ao_mesmo_tempo() {
    QFETCH(bool, processos);
    for (int rodada = 0; rodada < 6; ++rodada) {
        Fixture fx;
        const QList<QByteArray> todas = muitas_mensagens(3000);
        testsupport::write_file(fx.caminho, testsupport::join_mbox(todas));
        const platform::EstadoArquivo estado = platform::estado_arquivo(fx.caminho);
        QSet<qsizetype> pares, tercos;
        for (int i = 0; i < todas.size(); ++i) {
            if (i % 2 == 0)
                pares.insert(i);
            if (i % 3 == 0)
                tercos.insert(i);
        }
        const auto remover = [&](const QSet<qsizetype> &quais) {
            try {
                remover_mensagens_de_mbox(fx.caminho, quais, estado);
                return 0;
            } catch (const std::exception &) {
                return 1;
            }
        };
        if (processos) {
            pid_t filhos[2];
            for (int k = 0; k < 2; ++k) {
                filhos[k] = ::fork();
                if (filhos[k] == 0)
                    ::_exit(remover(k == 0 ? pares : tercos));
            }
            for (pid_t f : filhos)
                ::waitpid(f, nullptr, 0);
        } else {
            std::thread a([&] { remover(pares); });
            std::thread b([&] { remover(tercos); });
            a.join();
            b.join();
        }
        const QList<QByteArray> no_arquivo = mensagens_de(fx.caminho);
        const QList<QByteArray> no_cofre = mensagens_no_cofre(fx.cofre);
        QSet<QByteArray> presentes;
        for (const QByteArray &m : no_arquivo + no_cofre)
            presentes.insert(sem_quebra(m));
        QSet<QByteArray> originais;
        for (const QByteArray &m : todas)
            originais.insert(sem_quebra(m));
        for (const QByteArray &m : no_arquivo)
            QVERIFY2(originais.contains(sem_quebra(m)), "the mail file holds something that is no message of it");
        int perdidas = 0;
        for (const QByteArray &m : todas)
            perdidas += presentes.contains(sem_quebra(m)) ? 0 : 1;
        QCOMPARE(perdidas, 0);
        QVERIFY(!fx.temp_existe());
    }
}

// A kill before each file-changing step of a removal, then a fresh run: the mail
// file is the old one or the new one, never anything between; each removed
// message is in the vault; no temporary file stays beside the mail file.
void TstMboxRemoval::morte_em_cada_passo() {
    const QSet<qsizetype> remover = {1, 3};
    int passos = 0;
    {
        Fixture fx;
        passos = testsupport::contar_passos([&] {
            remover_mensagens_de_mbox(fx.caminho, remover, fx.estado);
            return 0;
        });
    }
    QVERIFY(passos >= 5);
    for (int n = 1; n <= passos; ++n) {
        Fixture fx;
        const QByteArray depois = "\n" + fx.mensagens[0] + fx.mensagens[2] + fx.mensagens[4];
        const auto m = testsupport::executar_e_morrer_no_passo(
            [&] {
                remover_mensagens_de_mbox(fx.caminho, remover, fx.estado);
                return 0;
            },
            n);
        QVERIFY(m.morreu);
        const QByteArray agora = fx.atual();
        QVERIFY2(agora == fx.original || agora == depois,
                 qPrintable(QStringLiteral("step %1 of %2").arg(n).arg(passos)));
        if (agora == depois) {
            // Already replaced: what left the file is in the vault.
            const QList<QByteArray> guardadas = mensagens_no_cofre(fx.cofre);
            QVERIFY(guardadas.contains(fx.mensagens[1]) && guardadas.contains(fx.mensagens[3]));
            continue;
        }
        // The rerun, on the file as it is now.
        QCOMPARE(remover_mensagens_de_mbox(fx.caminho, remover, platform::estado_arquivo(fx.caminho)).removidas, 2);
        QCOMPARE(fx.atual(), depois);
        QVERIFY2(!fx.temp_existe(), qPrintable(QStringLiteral("step %1 of %2").arg(n).arg(passos)));
    }
}

// Mail kept on another disk through a link: the real file loses the messages and
// the link stays a link, with no temporary file left on either side.
void TstMboxRemoval::arquivo_atras_de_um_link() {
    Fixture fx;
    QTemporaryDir outro_disco;
    const QString real = outro_disco.filePath(QStringLiteral("Inbox"));
    QVERIFY(QFile::rename(fx.caminho, real));
    QVERIFY(QFile::link(real, fx.caminho));
    const auto r = remover_mensagens_de_mbox(fx.caminho, {1, 2}, fx.estado);
    QCOMPARE(r.removidas, 2);
    QVERIFY(r.copia);
    QCOMPARE(testsupport::read_file(*r.copia), fx.mensagens[1] + fx.mensagens[2]);
    QVERIFY(QFileInfo(fx.caminho).isSymLink());
    QCOMPARE(QFileInfo(fx.caminho).symLinkTarget(), real);
    QCOMPARE(testsupport::read_file(real), "\n" + fx.mensagens[0] + fx.mensagens[3] + fx.mensagens[4]);
    QVERIFY(!fx.temp_existe());
    QVERIFY(!QFileInfo::exists(real + SUFIXO_TEMP_REMOCAO));
}

void TstMboxRemoval::falhas_data() {
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("inicio_texto"); // empty: an ErroArquivoMbox is expected
    QTest::newRow("vault cannot be created") << "cofre"
                                             << "I couldn't create the safety copy in ";
    QTest::newRow("safety copy disk full") << "copia_cheia"
                                           << "I couldn't write the safety copy (";
    QTest::newRow("safety copy not forced to disk") << "copia_sync"
                                                    << "I couldn't confirm the safety copy on disk (";
    QTest::newRow("vault day folder not forced to disk") << "pasta_sync"
                                                         << "I couldn't confirm the safety copy on disk (";
    QTest::newRow("new file disk full") << "temp_cheio"
                                        << "";
    QTest::newRow("new file not forced to disk") << "temp_sync"
                                                 << "";
    QTest::newRow("mail file read error") << "leitura"
                                          << "";
    QTest::newRow("mail file short read") << "leitura_curta"
                                          << "";
    QTest::newRow("replace refused") << "substituicao"
                                     << "";
    QTest::newRow("held by Thunderbird") << "em_uso"
                                         << "";
}

void TstMboxRemoval::falhas() {
    QFETCH(QString, falha);
    QFETCH(QString, inicio_texto);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    const QByteArray home_antes = qgetenv("HOME");
    if (falha == u"cofre") {
        // Neither candidate can be created: both lie under a regular file.
        const QString bloqueio = fx.dir.filePath(QStringLiteral("a-file"));
        testsupport::write_file(bloqueio, "x");
        qputenv("TIVORE_VAULT_DIR", (bloqueio + "/vault").toUtf8());
        qputenv("HOME", bloqueio.toUtf8());
    } else if (falha == u"copia_cheia") {
        inj.disco_cheio(QStringLiteral(".mbox.tmp"), 10);
    } else if (falha == u"copia_sync") {
        inj.sync_falha(QStringLiteral(".mbox.tmp"));
    } else if (falha == u"pasta_sync") {
        inj.sync_pasta_falha(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    } else if (falha == u"temp_cheio") {
        inj.disco_cheio(SUFIXO_TEMP_REMOCAO, 100);
    } else if (falha == u"temp_sync") {
        inj.sync_falha(SUFIXO_TEMP_REMOCAO);
    } else if (falha == u"leitura") {
        inj.leitura_falha(QStringLiteral("/Inbox"));
    } else if (falha == u"leitura_curta") {
        inj.leitura_curta(QStringLiteral("/Inbox"), fx.original.size() - 40);
    } else if (falha == u"substituicao") {
        inj.substituicao_recusada(QStringLiteral("/Inbox"));
    } else {
        inj.em_uso(QStringLiteral("/Inbox"));
    }
    QString texto;
    bool erro_arquivo = false, permissao = false;
    try {
        remover_mensagens_de_mbox(fx.caminho, {1, 3}, fx.estado);
    } catch (const FalhaCopiaExcluidos &e) {
        texto = e.texto();
    } catch (const ErroArquivoMbox &e) {
        erro_arquivo = true;
        permissao = e.permissao();
    }
    qputenv("HOME", home_antes);
    if (inicio_texto.isEmpty()) {
        QVERIFY(erro_arquivo);
        if (falha == u"substituicao" || falha == u"em_uso")
            QVERIFY(permissao);
    } else {
        QVERIFY2(texto.startsWith(inicio_texto), qPrintable(texto));
        QVERIFY2(texto.endsWith(QStringLiteral("). For safety, NOTHING was deleted from \"Inbox\".")),
                 qPrintable(texto));
        if (falha == u"copia_cheia") // the cause, not the system's bare words
            QVERIFY2(texto.startsWith(inicio_texto + QStringLiteral("The disk is full: ")), qPrintable(texto));
    }
    QCOMPARE(fx.atual(), fx.original);
    QVERIFY(!fx.temp_existe());
    // No copy of any kind stays behind (an empty day folder may).
    QVERIFY(arquivos_sob(fx.cofre).isEmpty());
}

void TstMboxRemoval::resumo_de_cabecalho() {
    const auto r = resumir_mensagem_bruta(MessageBuilder(5).subject("").build());
    QCOMPARE(r.assunto, QStringLiteral("(no subject)"));
    QCOMPARE(r.para, QStringLiteral("Recipient <recipient@example.com>"));
    QVERIFY(!r.data.isEmpty());
    const auto r2 = resumir_mensagem_bruta(MessageBuilder(6).subject("=?UTF-8?Q?Ol=C3=A1?=").build());
    QCOMPARE(r2.assunto, QStringLiteral("Olá"));
}

void TstMboxRemoval::direitos_de_acesso_mantidos() {
    Fixture fx;
    const QFile::Permissions privado = QFile::ReadOwner | QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(fx.caminho, privado));
    const auto r = remover_mensagens_de_mbox(fx.caminho, {0}, platform::estado_arquivo(fx.caminho));
    QCOMPARE(r.removidas, 1);
    QCOMPARE(QFile::permissions(fx.caminho) & ~(QFile::ReadUser | QFile::WriteUser), privado);
}

// The copy's final name is refused.
void TstMboxRemoval::nome_final_da_copia_recusado() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.substituicao_recusada(QStringLiteral("_duplicatas_Inbox.mbox"));
    // The copy takes its final name before the file is replaced: refused, nothing
    // is removed, and no ".mbox.tmp" is left to hold what stayed in the file.
    const QByteArray antes = fx.atual();
    QVERIFY_THROWS_EXCEPTION(FalhaCopiaExcluidos, remover_mensagens_de_mbox(fx.caminho, {0, 4}, fx.estado));
    QCOMPARE(fx.atual(), antes);
    QCOMPARE(arquivos_sob(fx.cofre), QStringList());
    QVERIFY(!fx.temp_existe());
}

// The mail file was replaced, but its folder could not be forced to disk: the
// messages are gone from it, so the removal has happened and their copy must stay.
void TstMboxRemoval::pasta_do_arquivo_nao_forcada_depois_da_troca() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.sync_pasta_falha(QStringLiteral("/mail"));
    const auto r = remover_mensagens_de_mbox(fx.caminho, {1, 2}, fx.estado);
    QCOMPARE(r.removidas, 2);
    QVERIFY(r.copia);
    QCOMPARE(testsupport::read_file(*r.copia), fx.mensagens[1] + fx.mensagens[2]);
    QCOMPARE(fx.atual(), "\n" + fx.mensagens[0] + fx.mensagens[3] + fx.mensagens[4]);
}

// A full disk at every write of the new file and of the safety copy: the mail
// file stays byte-identical and nothing is left behind, wherever it stops.
void TstMboxRemoval::disco_cheio_em_cada_ponto() {
    for (const QString &alvo : {SUFIXO_TEMP_REMOCAO, QStringLiteral(".mbox.tmp")}) {
        for (qint64 limite = 0; limite <= 1200; limite += 37) {
            Fixture fx;
            testsupport::FalhasInjetadas inj;
            inj.disco_cheio(alvo, limite);
            bool falhou = false;
            try {
                remover_mensagens_de_mbox(fx.caminho, {0, 2, 4}, fx.estado);
            } catch (const std::exception &) {
                falhou = true;
            }
            if (!falhou) { // the limit lies past everything written to that file
                QCOMPARE(fx.atual(), "\n" + fx.mensagens[1] + fx.mensagens[3]);
                continue;
            }
            QCOMPARE(fx.atual(), fx.original);
            QVERIFY(!fx.temp_existe());
            QVERIFY2(arquivos_sob(fx.cofre).isEmpty(), qPrintable(alvo + QString::number(limite)));
        }
    }
}

QTEST_GUILESS_MAIN(TstMboxRemoval)
#include "tst_mbox_removal.moc"
