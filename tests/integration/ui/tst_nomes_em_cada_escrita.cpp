// A file name the disk holds but Qt cannot spell (Latin-1, bytes that are not
// UTF-8, a name that differs from another only where the other has U+FFFD, line
// breaks) through every verb that writes mail and the window's folder pick. The
// profile folder carries the name too, so every destination lies under it. On the
// bytes: exactly the named file changes, its U+FFFD twin (and the twin's profile)
// keeps every byte, nothing is made under a lossy name, no temporary stays; a file
// the verb cannot handle is named in the run's summary and the run is incomplete;
// a run killed at any step leaves the named file whole once the next run settles.
#include "search/busca_sincrona.h"

#include "analysis/duplicate_finder_worker.h"
#include "analysis/duplicate_remover_worker.h"
#include "cleanup/contagem_backup.h"
#include "cleanup/escolha_pastas.h"
#include "cleanup/identidade_backup.h"
#include "export/exportar_pasta_local_worker.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/trava_perfil.h"
#include "organiser/execucao_transferencia.h"
#include "organiser/relatorio_transferencia.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "profiles/folder_tree.h"
#include "recovery/restauracao.h"
#include "slimming/emagrecimento_perfil.h"
#include "slimming/plano_emagrecimento.h"
#include "support/message_builder.h"
#include "support/morte_simulada.h"
#include "vanished/reconhecimento_perfil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::join_mbox;
using testsupport::MessageBuilder;

namespace {

// Raw file calls on byte names: the fixture never goes through Qt's conversion.
bool criar_pastas(const QByteArray &caminho) {
    for (qsizetype i = 1; i <= caminho.size(); ++i)
        if (i == caminho.size() || caminho[i] == '/') {
            const QByteArray p = caminho.left(i);
            if (::mkdir(p.constData(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

bool gravar(const QByteArray &caminho, const QByteArray &bytes) {
    criar_pastas(caminho.left(caminho.lastIndexOf('/')));
    const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

std::optional<QByteArray> ler(const QByteArray &caminho) {
    const int fd = ::open(caminho.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray r;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        r.append(buf, n);
    ::close(fd);
    return r;
}

// Every entry under `raiz`, by its bytes: a file's content, "<dir>", "<fifo>".
using Retrato = std::map<QByteArray, QByteArray>;
void retratar(const QByteArray &raiz, const QByteArray &rel, Retrato &r) {
    DIR *d = ::opendir((raiz + rel).constData());
    if (!d)
        return;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray nome(e->d_name);
        if (nome == "." || nome == "..")
            continue;
        const QByteArray sub = rel + '/' + nome;
        struct stat st;
        if (::lstat((raiz + sub).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            r[sub] = "<dir>";
            retratar(raiz, sub, r);
        } else if (S_ISREG(st.st_mode)) {
            r[sub] = ler(raiz + sub).value_or("<unreadable>");
        } else {
            r[sub] = "<other>";
        }
    }
    ::closedir(d);
}
Retrato retrato(const QByteArray &raiz) {
    Retrato r;
    retratar(raiz, {}, r);
    return r;
}

QByteArray msg(int n) {
    return MessageBuilder(n).from("Ana <ana@example.com>").to("me@example.com").build();
}
QByteArray velha(int n) {
    return MessageBuilder(n).date("Mon, 1 Jan 2018 10:00:00 -0000").body("old " + QByteArray::number(n)).build();
}
QByteArray nova(int n) {
    return MessageBuilder(n).date("Mon, 10 Jun 2024 10:00:00 -0000").body("new " + QByteArray::number(n)).build();
}

// The month file a transfer of msg(n) writes, below a Local Folders.
const QByteArray MES = "/Received messages.sbd/Conta.sbd/2024.sbd/01 - January";
const QByteArray LF = "/Mail/Local Folders";

// One name's world: a profile "P<name>" holding the mail file "<name>" beside its
// twin, a backup "B<name>" of both, and the twin's own profile "P<twin>".
struct Cenario {
    QTemporaryDir tmp, cofre; // the vault and its journal: this row's alone
    QByteArray raiz, nome, gemeo;
    QByteArray perfil_b, backup_b, arquivo_b, gemeo_b; // bytes
    QString perfil, backup, lf, arquivo;               // as the program holds them
    QByteArray conteudo, conteudo_gemeo;
    Retrato antes;

    Cenario(const QByteArray &n, const QByteArray &g, const QByteArray &c) : nome(n), gemeo(g), conteudo(c) {
        qputenv("TIVORE_VAULT_DIR", QFile::encodeName(cofre.path()));
        raiz = QFile::encodeName(tmp.path());
        perfil_b = raiz + "/P" + nome;
        backup_b = raiz + "/B" + nome;
        arquivo_b = perfil_b + LF + '/' + nome;
        conteudo_gemeo = join_mbox({msg(50), msg(51)});
        gravar(perfil_b + "/prefs.js", "");
        gravar(arquivo_b, conteudo);
        gravar(backup_b + "/prefs.js", "");
        gravar(backup_b + LF + '/' + nome, conteudo);
        if (!gemeo.isEmpty()) {
            gemeo_b = perfil_b + LF + '/' + gemeo;
            gravar(gemeo_b, conteudo_gemeo);
            gravar(backup_b + LF + '/' + gemeo, conteudo_gemeo);
            // What a lossy name would reach: a profile of that very spelling, holding mail.
            gravar(raiz + "/P" + gemeo + "/prefs.js", "");
            gravar(raiz + "/P" + gemeo + LF + '/' + gemeo, conteudo_gemeo);
            gravar(raiz + "/P" + gemeo + LF + '/' + nome_com_perda(), conteudo_gemeo);
        }
        // Another profile, which a link from this one's mail must not lead into.
        gravar(raiz + "/Outro/prefs.js", "");
        gravar(raiz + "/Outro" + LF + "/Inbox", join_mbox({msg(60)}));
        perfil = platform::nome_de_bytes(perfil_b);
        backup = platform::nome_de_bytes(backup_b);
        lf = platform::nome_de_bytes(perfil_b + LF);
        arquivo = platform::nome_de_bytes(arquivo_b);
        antes = retrato(raiz);
    }
    // QTemporaryDir would remove by Qt's spelling of each name, and leave these behind.
    ~Cenario() { platform::remover_arvore(platform::nome_de_bytes(raiz), nullptr); }
    // The name as Qt would spell it (U+FFFD for every byte that is not UTF-8).
    QByteArray nome_com_perda() const { return platform::nome_para_exibir(platform::nome_de_bytes(nome)).toUtf8(); }
    QString exibido() const { return platform::nome_para_exibir(platform::nome_de_bytes(nome)); }
};

// The invariant of every row: outside the named profile and its backup's named file
// nothing changed, the twin least of all; nothing new has a lossy name; no temporary stays.
void conferir_so_o_nomeado(const Cenario &c, const Retrato &depois, const QStringList &podem_mudar) {
    for (const auto &[rel, bytes] : c.antes) {
        const auto it = depois.find(rel);
        bool livre = false;
        for (const QString &p : podem_mudar)
            livre = livre || (c.raiz + rel).startsWith(platform::bytes_de_nome(p));
        if (livre)
            continue;
        QVERIFY2(it != depois.end(), rel.constData());
        QVERIFY2(it->second == bytes, rel.constData());
    }
    for (const auto &[rel, bytes] : depois) {
        QVERIFY2(!rel.endsWith(".tivore_tmp") && !rel.endsWith(".mbox.tmp") && !rel.endsWith(".organizador_tmp"),
                 rel.constData());
        if (c.antes.count(rel))
            continue;
        // Everything new lies in the named profile, and never under a spelling with U+FFFD.
        QVERIFY2(rel.startsWith("/P" + c.nome + '/') && !rel.contains("\xEF\xBF\xBD"), rel.constData());
    }
    if (!c.gemeo.isEmpty())
        QCOMPARE(ler(c.gemeo_b), std::optional<QByteArray>(c.conteudo_gemeo));
}

AcompanhamentoTransferencia sem_thunderbird() {
    AcompanhamentoTransferencia a;
    a.thunderbird_aberto = [] { return false; };
    a.arquivo_em_uso = [](const QString &) { return false; };
    return a;
}

ResultadoTransferencia transferir(const Cenario &c, const QString &modo) {
    EntradaTransferenciaManual e;
    e.caminho_local_folders = c.lf;
    e.caminho_arquivo = c.arquivo;
    e.passadas = {PassadaSimples{QStringLiteral("Conta"), CATEGORIA_RECEBIDAS, {}, {}, {}}};
    e.modo = modo;
    return executar_transferencia_manual(e, sem_thunderbird());
}

QList<GrupoDuplicatas> grupos_de(const QString &alvo) {
    DuplicateFinderWorker d({alvo});
    QList<GrupoDuplicatas> grupos;
    QObject::connect(
        &d, &DuplicateFinderWorker::duplicate_group_signal, &d, [&](const GrupoDuplicatas &g) { grupos << g; },
        Qt::DirectConnection);
    d.start();
    d.wait();
    return grupos;
}

ResultadoExecucaoRemocao remover(const QList<GrupoDuplicatas> &grupos) {
    EventosRemocaoDuplicatas ev;
    ev.thunderbird_aberto = [] { return false; };
    return executar_remocao_duplicatas(pedido_todas_menos_a_primeira(grupos), ev);
}

struct FimExportacao {
    int gravados = -1, falhas = -1;
    QStringList causas;
};
FimExportacao exportar(const QList<FoundEmail> &achados, const QString &pasta, bool visiveis) {
    ExportarParaPastaLocalWorker w(achados, pasta, visiveis);
    FimExportacao f;
    QObject::connect(
        &w, &ExportarParaPastaLocalWorker::finished_signal, &w,
        [&](int g, int fa, const QStringList &) {
            f.gravados = g;
            f.falhas = fa;
        },
        Qt::DirectConnection);
    w.start();
    w.wait();
    f.causas = w.causas_falha();
    return f;
}

slimming::FimEmagrecimento emagrecer(const Cenario &c, const QStringList &escolha) {
    registrar_acao_recuperacao_em(QDateTime::currentDateTime().addDays(-10), QString::fromLatin1(TIPO_BACKUP),
                                  QStringLiteral("Active profile backup completed"),
                                  DetalhesBackup{c.perfil, c.backup, 1, 1}.para_json());
    slimming::PerguntasEmagrecimento p;
    p.thunderbird_fechado = [] { return true; };
    p.escolher_pastas = [&](QSet<QString> &) -> std::optional<QStringList> { return escolha; };
    p.sim_nao = [](const QString &, const QString &) { return true; };
    p.conferir_backup = [](const QString &, const QString &) { return true; };
    p.prosseguir_com_divergencia = [](const cleanup::ComparacaoContagem &) { return false; };
    slimming::EntradaEmagrecimento e;
    e.caminho_perfil_ativo = c.perfil;
    e.caminho_perfil_backup = c.backup;
    e.corte_fixo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    return slimming::emagrecer_perfil(e, p);
}

// The mail files of the window's folder tree, by the bytes of their paths, with each one's text.
void arquivos_da_arvore(const NoArvorePastas &no, std::map<QByteArray, QString> &r) {
    if (const auto v = no.dado(PAPEL_CAMINHO_MBOX))
        r[platform::bytes_de_nome(v->toString())] = no.texto;
    for (const NoArvorePastas &f : no.filhos)
        arquivos_da_arvore(f, r);
}

// Paths of the listed names as bytes.
QSet<QByteArray> em_bytes(const QStringList &caminhos) {
    QSet<QByteArray> r;
    for (const QString &c : caminhos)
        r.insert(platform::bytes_de_nome(c));
    return r;
}

// The names of every table: the bytes, and the twin that differs only where it has U+FFFD (none: no twin).
const QList<std::tuple<const char *, QByteArray, QByteArray>> NOMES = {
    {"Latin-1", "Caf\xe9", "Caf\xEF\xBF\xBD"},
    {"Latin-1, no twin", "Entw\xfcrfe", {}},
    {"not UTF-8 beside its twin", "bad\xff\xfe", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"line feed", "a\nb", {}},
    {"carriage return", "c\rd", {}},
};

void nomes_data() {
    QTest::addColumn<QByteArray>("nome");
    QTest::addColumn<QByteArray>("gemeo");
    for (const auto &[linha, nome, gemeo] : NOMES)
        QTest::newRow(linha) << nome << gemeo;
}

// The same rows under each value of a first column.
template <typename T> void por_nome(const char *coluna, const QList<std::pair<QByteArray, T>> &valores) {
    QTest::addColumn<T>(coluna);
    QTest::addColumn<QByteArray>("nome");
    QTest::addColumn<QByteArray>("gemeo");
    for (const auto &[rotulo, v] : valores)
        for (const auto &[linha, nome, gemeo] : NOMES)
            QTest::newRow((rotulo + ", " + linha).constData()) << v << nome << gemeo;
}

mode_t modo_de(const QByteArray &caminho) {
    struct stat st;
    return ::stat(caminho.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TstNomesEmCadaEscrita : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transferencia_data() { por_nome<QString>("modo", {{"copy", MODO_COPIAR}, {"move", MODO_MOVER}}); }
    // The organiser reads, files and (moving) empties the named file, into its own profile's Local Folders,
    // a message the month file already holds compared by the bytes of both.
    void transferencia() {
        QFETCH(QString, modo);
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1), msg(2), msg(3)}));
        gravar(c.perfil_b + LF + MES, msg(1));
        gravar(c.perfil_b + LF + MES + ".msf", "index");
        c.antes = retrato(c.raiz);
        const ResultadoTransferencia r = transferir(c, modo);
        QVERIFY2(!r.recusa, qPrintable(r.recusa ? r.recusa->texto : QString()));
        QVERIFY2(r.erro.isEmpty() && r.ilegiveis.isEmpty() && r.falhas_escrita.isEmpty(),
                 qPrintable(r.erro + texto_falhas_escrita(r.falhas_escrita)));
        const bool mover = modo == MODO_MOVER;
        QCOMPARE(mover ? r.estatisticas.movidas : r.estatisticas.copiadas, 2);
        const std::optional<QByteArray> mes = ler(c.perfil_b + LF + MES);
        QVERIFY(mes);
        for (const char *id : {"<1@test.invalid>", "<2@test.invalid>", "<3@test.invalid>"})
            QCOMPARE(mes->count(QByteArray("\nMessage-ID: ") + id), 1);
        // Its index is stale now: Thunderbird rebuilds it.
        QVERIFY(!ler(c.perfil_b + LF + MES + ".msf"));
        QCOMPARE(ler(c.arquivo_b), std::optional<QByteArray>(mover ? QByteArray() : c.conteudo));
        conferir_so_o_nomeado(c, retrato(c.raiz), {c.perfil + u'/'});
    }

    // A file not there under its bytes is named and moves nothing (once "moved=0" and success).
    void transferencia_de_arquivo_ausente_e_recusada_data() { nomes_data(); }
    void transferencia_de_arquivo_ausente_e_recusada() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1)}));
        QCOMPARE(::unlink(c.arquivo_b.constData()), 0);
        c.antes = retrato(c.raiz);
        const ResultadoTransferencia r = transferir(c, MODO_MOVER);
        QVERIFY(r.recusa);
        QVERIFY2(r.recusa->texto.contains(c.exibido()), qPrintable(r.recusa->texto));
        conferir_so_o_nomeado(c, retrato(c.raiz), {});
    }

    // Duplicate removal rewrites the named file alone, keeping its rights, its temporary and vault copy by
    // real bytes, and clears what killed runs left beside it; the restore puts the copy back into that
    // profile's own Local Folders.
    void remocao_e_restauracao_data() { nomes_data(); }
    void remocao_e_restauracao() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1), msg(1), msg(2)}));
        QCOMPARE(::chmod(c.arquivo_b.constData(), 0600), 0);
        // Left by killed runs: the hidden form (removed by the profile's lock) and an older form
        // (removed when its file is rewritten).
        gravar(c.perfil_b + LF + "/." + nome + ".deadbeef00000001.tivore_tmp", "half");
        gravar(c.perfil_b + LF + "/." + nome + " Archive.deadbeef00000002.tivore_tmp", "half");
        gravar(c.arquivo_b + ".organizador_tmp", "half");
        c.antes = retrato(c.raiz);
        const ResultadoExecucaoRemocao r = remover(grupos_de(c.arquivo));
        QVERIFY2(r.recusa.isEmpty() && r.arquivos_com_falha.isEmpty(), qPrintable(r.arquivos_com_falha.join('\n')));
        QCOMPARE(r.total_removidos, 1);
        QCOMPARE(ler(c.arquivo_b), std::optional<QByteArray>(join_mbox({msg(1), msg(2)})));
        QCOMPARE(modo_de(c.arquivo_b), mode_t(0600));
        conferir_so_o_nomeado(c, retrato(c.raiz), {c.arquivo, c.lf + QStringLiteral("/.")});

        const std::optional<EntradaRegistroAcoes> entrada = ultima_remocao_duplicatas();
        QVERIFY(entrada);
        OpcoesRestauracao op;
        op.thunderbird_aberto = [] { return false; };
        const ExecucaoRestauracao x = executar_restauracao(
            *entrada, c.perfil, c.lf, [](const PlanoRestauracao &) { return true; }, QDateTime::currentDateTime(), op);
        QVERIFY2(x.estado == ExecucaoRestauracao::Estado::Feita, qPrintable(x.erro));
        const Retrato depois = retrato(c.raiz);
        int restaurados = 0;
        for (const auto &[rel, bytes] : depois)
            if (rel.startsWith("/P" + nome + LF + "/Recovered_")) {
                QCOMPARE(bytes.count("\nMessage-ID: <1@test.invalid>"), 1);
                ++restaurados;
            }
        QCOMPARE(restaurados, 1);
        conferir_so_o_nomeado(c, depois,
                              {c.arquivo, c.lf + QStringLiteral("/."), c.lf + QStringLiteral("/Recovered_")});
    }

    // Through a link of such a name (mail kept on another disk), the file behind it is rewritten and the
    // link stays the link.
    void remocao_atraves_de_link_data() { nomes_data(); }
    void remocao_atraves_de_link() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1)}));
        const QByteArray real = c.perfil_b + "/disk2/" + nome;
        gravar(real, join_mbox({msg(1), msg(1), msg(2)}));
        const QByteArray link = c.perfil_b + LF + "/" + nome + " on disk2";
        QCOMPARE(::symlink(real.constData(), link.constData()), 0);
        c.antes = retrato(c.raiz);
        const ResultadoExecucaoRemocao r = remover(grupos_de(platform::nome_de_bytes(link)));
        QVERIFY2(r.recusa.isEmpty() && r.arquivos_com_falha.isEmpty(), qPrintable(r.arquivos_com_falha.join('\n')));
        QCOMPARE(r.total_removidos, 1);
        struct stat st;
        QCOMPARE(::lstat(link.constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(ler(real), std::optional<QByteArray>(join_mbox({msg(1), msg(2)})));
        conferir_so_o_nomeado(c, retrato(c.raiz), {platform::nome_de_bytes(real)});
    }

    // Slimming rewrites the named file from its proven backup copy (keeping its rights) and removes an
    // organised month file whole; the backup check counts every file, each by its bytes.
    void emagrecimento_e_conferencia_data() { nomes_data(); }
    void emagrecimento_e_conferencia() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({velha(1), velha(2), nova(3)}));
        QCOMPARE(::chmod(c.arquivo_b.constData(), 0600), 0);
        const QByteArray mes_velho = LF + "/Received messages.sbd/Conta.sbd/2018.sbd/01 - January";
        gravar(c.perfil_b + mes_velho, join_mbox({velha(4)}));
        gravar(c.backup_b + mes_velho, join_mbox({velha(4)}));
        c.antes = retrato(c.raiz);

        // The organiser's list of files to clean holds the named file and its twin, each by its bytes.
        const QStringList lista = cleanup::arquivos_para_limpeza_sob_mail(c.perfil);
        QSet<QByteArray> esperados{c.arquivo_b, c.perfil_b + mes_velho};
        if (!gemeo.isEmpty())
            esperados.insert(c.gemeo_b);
        QCOMPARE(em_bytes(lista), esperados);
        const Resultado<cleanup::ComparacaoContagem> cont =
            cleanup::comparar_contagem_pastas_selecionadas(c.perfil, c.backup, lista, {});
        QVERIFY2(cont, qPrintable(cont.erro));
        QCOMPARE(cont.valor.total_a, gemeo.isEmpty() ? 4 : 6);
        QCOMPARE(cont.valor.total_b, cont.valor.total_a);
        QVERIFY(cont.valor.divergencias.isEmpty());
        const cleanup::CopiaIdentica id =
            cleanup::copia_identica_no_backup(c.arquivo, platform::nome_de_bytes(c.backup_b + LF + '/' + nome), {}, {});
        QVERIFY2(id.identica, qPrintable(id.motivo));

        const slimming::FimEmagrecimento fim =
            emagrecer(c, {c.arquivo, platform::nome_de_bytes(c.perfil_b + mes_velho)});
        QVERIFY2(fim.executou && fim.est.falhas.isEmpty() && !fim.est.erro,
                 qPrintable(fim.texto + fim.est.falhas.join('\n')));
        QCOMPARE(fim.est.apagadas, 3);
        QCOMPARE(ler(c.arquivo_b), std::optional<QByteArray>(nova(3)));
        QCOMPARE(modo_de(c.arquivo_b), mode_t(0600));
        QVERIFY(!ler(c.perfil_b + mes_velho));
        conferir_so_o_nomeado(c, retrato(c.raiz), {c.arquivo, platform::nome_de_bytes(c.perfil_b + mes_velho)});
    }

    // Both exports write into the named profile's Local Folders, reading the named file; Missing? picks
    // that profile as the one Thunderbird opened last.
    void exportacoes_data() { por_nome<bool>("visiveis", {{"Local Folders", false}, {"Missing?", true}}); }
    void exportacoes() {
        QFETCH(bool, visiveis);
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1), msg(2), msg(3)}));
        if (visiveis)
            QCOMPARE(sumiu::escolher_ultimo_perfil({c.perfil}).caminho, c.perfil);
        const ResultadoBuscaTeste busca = buscar_sincrono({c.arquivo});
        QCOMPARE(busca.achados.size(), 3);
        const FimExportacao f = exportar(busca.achados, QStringLiteral("Exported"), visiveis);
        QVERIFY2(f.gravados == 3 && f.falhas == 0, qPrintable(f.causas.join('\n')));
        const std::optional<QByteArray> saida = ler(c.perfil_b + LF + "/Exported");
        QVERIFY(saida);
        QCOMPARE(saida->count("\nMessage-ID: "), 3);
        conferir_so_o_nomeado(c, retrato(c.raiz), {c.lf + QStringLiteral("/Exported")});
    }

    // The window's folder pick: the tree holds each file by its bytes and shows it with U+FFFD; a link of
    // such a name into another profile's mail is not followed.
    void escolha_de_pasta_data() { nomes_data(); }
    void escolha_de_pasta() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        Cenario c(nome, gemeo, join_mbox({msg(1)}));
        QCOMPARE(
            ::symlink((c.raiz + "/Outro" + LF).constData(), (c.perfil_b + LF + '/' + nome + " link.sbd").constData()),
            0);
        EntradaArvorePerfil e;
        e.pasta_perfil = c.perfil;
        std::map<QByteArray, QString> arquivos;
        for (const NoArvorePastas &no : montar_arvore_perfil(e))
            arquivos_da_arvore(no, arquivos);
        QCOMPARE(arquivos.count(c.arquivo_b), size_t(1));
        const QString texto = arquivos[c.arquivo_b];
        QVERIFY2(texto.endsWith(c.exibido()) && !platform::tem_bytes_nao_utf8(texto), qPrintable(texto));
        QCOMPARE(arquivos.size(), size_t(gemeo.isEmpty() ? 1 : 2));
    }

    // A file the verb cannot handle (a pipe under the name) is named, shown readably, and the run is incomplete.
    void arquivo_que_nao_se_trata_e_nomeado_data() {
        QTest::addColumn<QString>("verbo");
        QTest::addColumn<QByteArray>("nome");
        for (const char *v : {"transfer", "slimming", "slimming plan", "backup check", "removal", "export"}) {
            QTest::newRow(QByteArray(v) + ", Latin-1") << QString::fromLatin1(v) << QByteArray("Caf\xe9");
            QTest::newRow(QByteArray(v) + ", not UTF-8") << QString::fromLatin1(v) << QByteArray("bad\xff\xfe");
        }
    }
    void arquivo_que_nao_se_trata_e_nomeado() {
        QFETCH(QString, verbo);
        QFETCH(QByteArray, nome);
        Cenario c(nome, {}, join_mbox({msg(1), msg(1), msg(2)}));
        const auto por_cano = [&](const QByteArray &caminho) {
            QCOMPARE(::unlink(caminho.constData()), 0);
            QCOMPARE(::mkfifo(caminho.constData(), 0644), 0);
        };
        QString resumo;
        if (verbo == u"transfer") {
            por_cano(c.arquivo_b);
            const ResultadoTransferencia r = transferir(c, MODO_MOVER);
            QVERIFY(!r.recusa);
            QCOMPARE(r.ilegiveis.size(), 1);
            QCOMPARE(platform::bytes_de_nome(r.ilegiveis[0].caminho), c.arquivo_b);
            resumo = texto_origens_ilegiveis(r.ilegiveis);
        } else if (verbo == u"slimming") {
            por_cano(c.arquivo_b);
            const slimming::FimEmagrecimento fim = emagrecer(c, {c.arquivo});
            QVERIFY(!fim.executou);
            resumo = fim.texto;
        } else if (verbo == u"slimming plan") {
            por_cano(c.arquivo_b);
            const Resultado<slimming::PlanoEmagrecimento> plano =
                slimming::montar_plano_emagrecimento({c.arquivo}, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), {});
            QVERIFY(!plano);
            resumo = plano.erro;
        } else if (verbo == u"backup check") {
            por_cano(c.arquivo_b);
            const Resultado<cleanup::ComparacaoContagem> cont =
                cleanup::comparar_contagem_pastas_selecionadas(c.perfil, c.backup, {c.arquivo}, {});
            QVERIFY(!cont);
            resumo = cont.erro;
        } else if (verbo == u"removal") {
            const QList<GrupoDuplicatas> grupos = grupos_de(c.perfil);
            QCOMPARE(grupos.size(), 1);
            por_cano(c.arquivo_b);
            const ResultadoExecucaoRemocao r = remover(grupos);
            QCOMPARE(r.total_removidos, 0);
            resumo = r.arquivos_com_falha.join(u'\n');
        } else {
            const ResultadoBuscaTeste busca = buscar_sincrono({c.arquivo});
            QCOMPARE(busca.achados.size(), 3);
            // The destination folder's file stands there as a pipe, in the named profile.
            QCOMPARE(::mkfifo((c.perfil_b + LF + "/Exported").constData(), 0644), 0);
            const FimExportacao f = exportar(busca.achados, QStringLiteral("Exported"), false);
            QCOMPARE(f.gravados, 0);
            QCOMPARE(f.falhas, 3);
            resumo = texto_causas_exportacao(f.causas);
        }
        QVERIFY2(resumo.contains(c.exibido()), qPrintable(resumo));
        QVERIFY2(!platform::tem_bytes_nao_utf8(resumo), qPrintable(resumo));
    }

    // Killed before each of its file steps, then settled as the next start and lock settle: the named file
    // is its old self or its new one (never torn, no message of another's glued to it), the vault offers
    // exactly what left it, and a rerun ends as one whole run ends.
    void morto_em_cada_passo_data() {
        QTest::addColumn<QString>("verbo");
        QTest::addColumn<QByteArray>("nome");
        QTest::addColumn<QByteArray>("gemeo");
        for (const char *v : {"transfer", "removal"}) {
            QTest::newRow(QByteArray(v) + ", Latin-1, no twin")
                << QString::fromLatin1(v) << QByteArray("Entw\xfcrfe") << QByteArray();
            QTest::newRow(QByteArray(v) + ", not UTF-8 beside its twin")
                << QString::fromLatin1(v) << QByteArray("bad\xff\xfe") << QByteArray("bad\xEF\xBF\xBD\xEF\xBF\xBD");
        }
    }
    void morto_em_cada_passo() {
        QFETCH(QString, verbo);
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, gemeo);
        const bool transferencia = verbo == u"transfer";
        const QByteArray antes_da_copia = join_mbox({msg(1), msg(2), msg(3)});
        const QByteArray antes_da_remocao = join_mbox({msg(1), msg(1), msg(2)});
        const auto trabalho = [&](Cenario &c) {
            return [&c, transferencia] {
                if (transferencia) {
                    const ResultadoTransferencia r = transferir(c, MODO_COPIAR);
                    return r.recusa || !r.erro.isEmpty() || !r.falhas_escrita.isEmpty() ? 1 : 0;
                }
                const ResultadoExecucaoRemocao r = remover(grupos_de(c.arquivo));
                return r.recusa.isEmpty() && r.arquivos_com_falha.isEmpty() ? 0 : 1;
            };
        };
        int passos = 0;
        {
            Cenario c(nome, gemeo, transferencia ? antes_da_copia : antes_da_remocao);
            passos = testsupport::contar_passos(trabalho(c));
        }
        QVERIFY(passos >= 4);
        for (int n = 1; n <= passos; ++n) {
            const QByteArray passo = "step " + QByteArray::number(n);
            Cenario c(nome, gemeo, transferencia ? antes_da_copia : antes_da_remocao);
            QVERIFY2(testsupport::executar_e_morrer_no_passo(trabalho(c), n).morreu, passo.constData());
            // An append whose record is still there was not proven: the lock must cut it back whole.
            const bool havia_registro = !platform::listar_pasta(mailstore::pasta_intencoes_anexo()).arquivos.isEmpty();
            // The next start settles the journal; the next lock cuts back unproven appends.
            for (const QString &l : liquidar_registros_no_inicio())
                QVERIFY2(!platform::tem_bytes_nao_utf8(l) && l.contains(platform::nome_para_exibir(c.perfil)),
                         qPrintable(l));
            {
                const mailstore::ResultadoTravaPerfil trava =
                    mailstore::tomar_trava_perfil(c.lf, QStringLiteral("check"));
                QVERIFY2(trava, qPrintable(trava.erro));
                for (const QString &l : trava.reparos)
                    QVERIFY2(!platform::tem_bytes_nao_utf8(l), qPrintable(l));
            }
            if (transferencia) {
                // The month file holds nothing of the killed run, or all of it whole.
                const QByteArray mes = ler(c.perfil_b + LF + MES).value_or(QByteArray());
                QVERIFY2(mes.isEmpty() || (!havia_registro && mes.count("\nMessage-ID: ") == 3),
                         (passo + ": " + mes).constData());
                QCOMPARE(ler(c.arquivo_b), std::optional<QByteArray>(antes_da_copia));
            } else {
                // Old or new, and the vault offers a copy exactly when the message left.
                const std::optional<QByteArray> agora = ler(c.arquivo_b);
                const bool nova = agora == join_mbox({msg(1), msg(2)});
                QVERIFY2(nova || agora == antes_da_remocao, passo.constData());
                const std::optional<EntradaRegistroAcoes> e = ultima_remocao_duplicatas();
                const qint64 oferecidas = e ? planejar_restauracao(*e).total : 0;
                QVERIFY2(oferecidas == (nova ? 1 : 0), (passo + ": " + QByteArray::number(oferecidas)).constData());
            }
            QCOMPARE(trabalho(c)(), 0);
            if (transferencia)
                QCOMPARE(ler(c.perfil_b + LF + MES).value_or(QByteArray()).count("\nMessage-ID: "), 3);
            else
                QCOMPARE(ler(c.arquivo_b), std::optional<QByteArray>(join_mbox({msg(1), msg(2)})));
            conferir_so_o_nomeado(c, retrato(c.raiz), {c.perfil + u'/'});
        }
    }
};

QTEST_MAIN(TstNomesEmCadaEscrita)
#include "tst_nomes_em_cada_escrita.moc"
