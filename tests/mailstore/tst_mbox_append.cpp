// Verified appends: the unread mark, blocks that always start their own message,
// read-back, and a destination cut back to its old size on every failure.
#include "mailstore/mbox_append.h"
#include "support/failing_device.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace mailstore;
using testsupport::MessageBuilder;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString origem;
    QString destino;
    QByteArray bytes_origem;
    QByteArray bytes_destino;
    IndiceMbox idx;

    explicit Fixture(const QByteArray &destino_inicial = "From - x\nSubject: old\n\nold body") {
        origem = dir.filePath(QStringLiteral("Inbox"));
        destino = dir.filePath(QStringLiteral("03 - March"));
        bytes_origem = testsupport::join_mbox({MessageBuilder(0).status("0001").build(),
                                               MessageBuilder(1).status("0003").crlf().build(),
                                               MessageBuilder(2).body("X-Mozilla-Status: 0001\nin the body").build()});
        testsupport::write_file(origem, bytes_origem);
        if (!destino_inicial.isNull()) {
            bytes_destino = destino_inicial;
            testsupport::write_file(destino, bytes_destino);
        }
        idx = *indexar_arquivo_mbox(origem);
    }
    QByteArray msg(size_t k) const { return bytes_origem.mid(idx.faixas[k].inicio, idx.faixas[k].tamanho()); }
    QByteArray atual_destino() const { return testsupport::read_file(destino); }
};

} // namespace

class TstMboxAppend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marcar_nao_lido_data();
    void marcar_nao_lido();
    void anexa_marca_e_verifica();
    void bloco_sem_envelope_recebe_um();
    void mensagem_truncada_nao_e_engolida_data();
    void mensagem_truncada_nao_e_engolida();
    void ultima_do_destino_truncada_continua_mensagem_data();
    void ultima_do_destino_truncada_continua_mensagem();
    void lista_vazia();
    void lotes_de_16_mib();
    void area_emprestada_entre_destinos_data();
    void area_emprestada_entre_destinos();
    void marcas_mantidas_copia_identica();
    void falhas_data();
    void falhas();
    void cancelamento_passa_adiante();
    void origem_mudou_desde_o_indice();
    void mensagens_inteiras();
    void mensagens_inteiras_falha_corta_de_volta();
    void releitura_acha_byte_trocado_data();
    void releitura_acha_byte_trocado();
    void corte_que_falha_e_dito_data();
    void corte_que_falha_e_dito();
};

void TstMboxAppend::marcar_nao_lido_data() {
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QByteArray>("saida");
    QTest::newRow("read flag cleared") << QByteArray("From a\nX-Mozilla-Status: 0003\nS: x\n\nb\n")
                                       << QByteArray("From a\nX-Mozilla-Status: 0002\nS: x\n\nb\n");
    QTest::newRow("odd form normalised") << QByteArray("From a\nx-mozilla-status:   001B\t\r\nS: x\n\nb\n")
                                         << QByteArray("From a\nX-Mozilla-Status: 001a\nS: x\n\nb\n");
    QTest::newRow("0000 written again") << QByteArray("From a\nX-Mozilla-Status: 0000\n\nb\n")
                                        << QByteArray("From a\nX-Mozilla-Status: 0000\n\nb\n");
    QTest::newRow("missing header inserted after the first line")
        << QByteArray("From a\nS: x\n\nb\n") << QByteArray("From a\nX-Mozilla-Status: 0000\nS: x\n\nb\n");
    QTest::newRow("five hex digits not recognised")
        << QByteArray("From a\nX-Mozilla-Status: 00011\n\nb\n")
        << QByteArray("From a\nX-Mozilla-Status: 0000\nX-Mozilla-Status: 00011\n\nb\n");
    QTest::newRow("only the first of two")
        << QByteArray("From a\nX-Mozilla-Status: 0001\nX-Mozilla-Status: 0001\n\nb\n")
        << QByteArray("From a\nX-Mozilla-Status: 0000\nX-Mozilla-Status: 0001\n\nb\n");
    QTest::newRow("status line in the body is left alone")
        << QByteArray("From a\nS: x\n\nX-Mozilla-Status: 0001\n")
        << QByteArray("From a\nX-Mozilla-Status: 0000\nS: x\n\nX-Mozilla-Status: 0001\n");
    QTest::newRow("CRLF blank line ends the header")
        << QByteArray("From a\r\nS: x\r\n\r\nX-Mozilla-Status: 0001\r\n")
        << QByteArray("From a\r\nX-Mozilla-Status: 0000\nS: x\r\n\r\nX-Mozilla-Status: 0001\r\n");
    QTest::newRow("no line feed at all") << QByteArray("From a") << QByteArray("From a");
    // The value-less status line is the header's last: its match must not run on
    // through the blank line into the body's first line.
    QTest::newRow("status without value before the blank line")
        << QByteArray("From a\nS: x\nX-Mozilla-Status:\n\n0001\nbody\n")
        << QByteArray("From a\nX-Mozilla-Status: 0000\nS: x\nX-Mozilla-Status:\n\n0001\nbody\n");
    QTest::newRow("status without value, CRLF blank line")
        << QByteArray("From a\r\nX-Mozilla-Status:\r\n\r\n0003\r\n")
        << QByteArray("From a\r\nX-Mozilla-Status: 0000\nX-Mozilla-Status:\r\n\r\n0003\r\n");
    QTest::newRow("value on a folded line inside the header")
        << QByteArray("From a\nX-Mozilla-Status:\n 0001\nS: x\n\nb\n")
        << QByteArray("From a\nX-Mozilla-Status: 0000\nS: x\n\nb\n");
}

void TstMboxAppend::marcar_nao_lido() {
    QFETCH(QByteArray, entrada);
    QFETCH(QByteArray, saida);
    const QByteArray copia = entrada;
    QCOMPARE(marcar_bloco_como_nao_lido(entrada), saida);
    QCOMPARE(entrada, copia);
}

void TstMboxAppend::anexa_marca_e_verifica() {
    Fixture fx;
    QStringList progresso;
    const auto r = anexar_faixas_mbox(
        fx.origem, {fx.idx.faixas[2], fx.idx.faixas[0]}, fx.destino, [&](const QString &t) { progresso << t; },
        QStringLiteral("March"));
    QVERIFY2(r.ok, qPrintable(r.erro));
    // A line break first, since the destination did not end with one; then the blocks in the given order.
    QCOMPARE(fx.atual_destino(),
             fx.bytes_destino + "\n" + marcar_bloco_como_nao_lido(fx.msg(2)) + marcar_bloco_como_nao_lido(fx.msg(0)));
    QCOMPARE(progresso, QStringList{QStringLiteral("March -- 2 of 2")});
    QCOMPARE(testsupport::read_file(fx.origem), fx.bytes_origem);
    // Each appended block is a message of its own in the destination.
    const auto idx = indexar_arquivo_mbox(fx.destino);
    QCOMPARE(idx->quantidade_mensagens(), 3);
    QVERIFY(testsupport::read_file(fx.destino).contains("2024\nX-Mozilla-Status: 0000\nFrom: Sender 0 "));
}

void TstMboxAppend::bloco_sem_envelope_recebe_um() {
    // The first range of this source is bytes before its first "From " line; a
    // range that starts in the middle of a header block does not start a message either.
    Fixture fx;
    const QByteArray fonte = "Subject: stray\n\nstray text\n" + MessageBuilder(7).build();
    testsupport::write_file(fx.origem, fonte);
    const auto idx = *indexar_arquivo_mbox(fx.origem);
    QCOMPARE(idx.faixas.size(), size_t(2));
    const auto r =
        anexar_faixas_mbox(fx.origem, {idx.faixas[0], {idx.faixas[1].inicio + 1, idx.faixas[1].fim}}, fx.destino);
    QVERIFY(r.ok);
    const auto idx2 = indexar_arquivo_mbox(fx.destino);
    QCOMPARE(idx2->quantidade_mensagens(), 3); // the old message is not merged with anything
    const QByteArray d = fx.atual_destino();
    QVERIFY(d.startsWith(fx.bytes_destino + "\nFrom - "));
    QVERIFY(d.contains("\nX-Mozilla-Status: 0000\nSubject: stray\n\nstray text\n"));
    QVERIFY(d.contains("X-Mozilla-Status: 0000\n\nrom - "));
}

// A file's last message cut after its first field line is a message only because
// the file ends there; appended before another block it must stay one.
void TstMboxAppend::mensagem_truncada_nao_e_engolida_data() {
    QTest::addColumn<QByteArray>("cauda");
    // Its one field line is the status line, so the unread mark adds no line.
    QTest::newRow("no final line feed") << QByteArray("From z\nX-Mozilla-Status: 0001");
    QTest::newRow("final line feed") << QByteArray("From z\nX-Mozilla-Status: 0001\n");
    QTest::newRow("CRLF") << QByteArray("From z\r\nX-Mozilla-Status: 0001\r\n");
    QTest::newRow("other field: the mark makes a third line") << QByteArray("From z\nSubject: cut\n");
}

void TstMboxAppend::mensagem_truncada_nao_e_engolida() {
    QFETCH(QByteArray, cauda);
    Fixture fx;
    testsupport::write_file(fx.origem, fx.bytes_origem + cauda);
    const auto idx = *indexar_arquivo_mbox(fx.origem);
    QCOMPARE(idx.quantidade_mensagens(), 4);
    const FaixaMensagem truncada = idx.faixas[3];
    QVERIFY(anexar_faixas_mbox(fx.origem, {truncada, idx.faixas[0], truncada}, fx.destino).ok);
    const auto idx2 = indexar_arquivo_mbox(fx.destino);
    QCOMPARE(idx2->quantidade_mensagens(), 4);
    const QByteArray d = fx.atual_destino();
    QVERIFY(d.mid(idx2->faixas[1].inicio, idx2->faixas[1].tamanho()).startsWith("From z"));
    QVERIFY(d.mid(idx2->faixas[1].inicio, idx2->faixas[1].tamanho()).contains("X-Mozilla-Status: 0000\n"));
    QVERIFY(d.mid(idx2->faixas[3].inicio).startsWith("From z"));
}

// The same for the destination's own last message: appending must not make it
// part of the message before it.
void TstMboxAppend::ultima_do_destino_truncada_continua_mensagem_data() {
    QTest::addColumn<QByteArray>("cauda");
    QTest::addColumn<QByteArray>("acrescentado"); // what goes before the first block
    QTest::newRow("final line feed") << QByteArray("From z\nSubject: cut\n") << QByteArray("\n");
    QTest::newRow("no final line feed") << QByteArray("From z\nSubject: cut") << QByteArray("\n\n");
    QTest::newRow("CRLF") << QByteArray("From z\r\nSubject: cut\r\n") << QByteArray("\n");
    QTest::newRow("a whole message needs nothing") << QByteArray("From z\nSubject: ok\n\nbody\n") << QByteArray();
    QTest::newRow("a field-like last body line needs nothing")
        << QByteArray("From z\nSubject: ok\n\nbody\nYear: 1\n") << QByteArray();
    // At the end of the file these two lines count as a message of their own; they stay one.
    QTest::newRow("body From line with one field line at the end")
        << QByteArray("From z\nSubject: ok\n\nFrom here\nYear: 1\n") << QByteArray("\n");
}

void TstMboxAppend::ultima_do_destino_truncada_continua_mensagem() {
    QFETCH(QByteArray, cauda);
    QFETCH(QByteArray, acrescentado);
    const QByteArray inicial = "From - x\nSubject: old\n\nold body\n" + cauda;
    Fixture fx(inicial);
    const auto antes = indexar_arquivo_mbox(fx.destino);
    QVERIFY(anexar_faixas_mbox(fx.origem, {fx.idx.faixas[0]}, fx.destino).ok);
    const auto depois = indexar_arquivo_mbox(fx.destino);
    QCOMPARE(depois->quantidade_mensagens(), antes->quantidade_mensagens() + 1);
    QCOMPARE(fx.atual_destino(), inicial + acrescentado + marcar_bloco_como_nao_lido(fx.msg(0)));
    // With nothing to append the destination is left as it is.
    Fixture fx2(inicial);
    QVERIFY(anexar_faixas_mbox(fx2.origem, {}, fx2.destino).ok);
    QCOMPARE(fx2.atual_destino(), cauda.endsWith('\n') ? inicial : inicial + "\n");
}

void TstMboxAppend::lista_vazia() {
    {
        Fixture fx(QByteArray{});
        QVERIFY(anexar_faixas_mbox(fx.origem, {}, fx.destino).ok);
        QVERIFY(QFileInfo::exists(fx.destino));
        QCOMPARE(QFileInfo(fx.destino).size(), 0);
    }
    {
        Fixture fx(QByteArray("From a\nS: x\n\nno final break\r"));
        int chamadas = 0;
        QVERIFY(anexar_faixas_mbox(fx.origem, {}, fx.destino, [&](const QString &t) {
                    ++chamadas;
                    QCOMPARE(t, QStringLiteral(" -- 0 of 0"));
                }).ok);
        QCOMPARE(fx.atual_destino(), fx.bytes_destino + "\n");
        QCOMPARE(chamadas, 1);
    }
    {
        Fixture fx(QByteArray{});
        QFile::remove(fx.origem);
        QVERIFY(!anexar_faixas_mbox(fx.origem, {}, fx.destino).ok);
        QVERIFY(!QFileInfo::exists(fx.destino));
    }
}

void TstMboxAppend::lotes_de_16_mib() {
    Fixture fx;
    QByteArray fonte;
    for (int i = 0; i < 3; ++i)
        fonte += MessageBuilder(i).body(QByteArray(10 * 1024 * 1024, 'a' + char(i))).build();
    testsupport::write_file(fx.origem, fonte);
    const auto idx = *indexar_arquivo_mbox(fx.origem);
    QStringList progresso;
    QVERIFY(anexar_faixas_mbox(fx.origem, idx.faixas, fx.destino, [&](const QString &t) { progresso << t; }).ok);
    QCOMPARE(progresso, (QStringList{QStringLiteral(" -- 2 of 3"), QStringLiteral(" -- 3 of 3")}));
    QCOMPARE(indexar_arquivo_mbox(fx.destino)->quantidade_mensagens(), 4);
}

// One set of buffers lent to appends into several destinations, a large one
// first: each destination holds what an append of its own would write, and a
// byte gone wrong on disk in any section of a long read-back is still found.
void TstMboxAppend::area_emprestada_entre_destinos_data() {
    QTest::addColumn<qint64>("byte_trocado"); // in the second destination; -1: none
    QTest::newRow("nothing wrong") << qint64(-1);
    QTest::newRow("first byte") << qint64(0);
    QTest::newRow("last section of the first piece") << qint64(8 * 1024 * 1024 - 3);
    QTest::newRow("late section of the third piece") << qint64(19 * 1024 * 1024 + 12345);
}

void TstMboxAppend::area_emprestada_entre_destinos() {
    QFETCH(qint64, byte_trocado);
    Fixture fx(QByteArray{});
    QByteArray fonte = fx.bytes_origem;
    for (int i = 0; i < 22; ++i)
        fonte += MessageBuilder(10 + i).status("0001").body(QByteArray(1024 * 1024 + 7 * i, 'a' + char(i))).build();
    testsupport::write_file(fx.origem, fonte);
    const auto idx = *indexar_arquivo_mbox(fx.origem);
    const std::vector<FaixaMensagem> grandes(idx.faixas.begin(), idx.faixas.end());
    const std::vector<FaixaMensagem> pequenas{idx.faixas[2], idx.faixas[0]};
    const QString a_sos = fx.dir.filePath(QStringLiteral("alone"));
    const QString pequena_a_sos = fx.dir.filePath(QStringLiteral("small alone"));
    const QString grande = fx.dir.filePath(QStringLiteral("big"));
    const QString pequena = fx.dir.filePath(QStringLiteral("small"));
    QVERIFY(anexar_faixas_mbox(fx.origem, grandes, a_sos).ok);
    QVERIFY(anexar_faixas_mbox(fx.origem, pequenas, pequena_a_sos).ok);

    AreaAnexo area;
    QVERIFY(anexar_faixas_mbox(fx.origem, pequenas, pequena, {}, {}, {}, nullptr, MarcaAnexada::NaoLida, &area).ok);
    QCOMPARE(testsupport::read_file(pequena), testsupport::read_file(pequena_a_sos));
    testsupport::FalhasInjetadas inj;
    if (byte_trocado >= 0)
        inj.byte_trocado_no_disco(QStringLiteral("big"), byte_trocado);
    const ResultadoSimples r =
        anexar_faixas_mbox(fx.origem, grandes, grande, {}, {}, {}, nullptr, MarcaAnexada::NaoLida, &area);
    if (byte_trocado >= 0) {
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, QStringLiteral("Re-reading the destination didn't match what was written."));
        QCOMPARE(testsupport::read_file(grande), QByteArray());
        return;
    }
    QVERIFY(r.ok);
    QVERIFY(testsupport::read_file(grande).size() > 20 * 1024 * 1024);
    QCOMPARE(testsupport::read_file(grande), testsupport::read_file(a_sos));
    // The large batch left in the area must not leak into a smaller append after it.
    const QString pequena2 = fx.dir.filePath(QStringLiteral("small2"));
    QVERIFY(anexar_faixas_mbox(fx.origem, pequenas, pequena2, {}, {}, {}, nullptr, MarcaAnexada::NaoLida, &area).ok);
    QCOMPARE(testsupport::read_file(pequena2), testsupport::read_file(pequena_a_sos));
}

void TstMboxAppend::marcas_mantidas_copia_identica() {
    // The whole file, marks kept: the copy is the source byte for byte (ranges read
    // together); the same ranges out of order come out in the order asked for.
    Fixture fx(QByteArray{});
    QVERIFY(anexar_faixas_mbox(fx.origem, fx.idx.faixas, fx.destino, {}, {}, {}, nullptr, MarcaAnexada::Manter).ok);
    QCOMPARE(fx.atual_destino(), fx.bytes_origem);

    Fixture fx2(QByteArray{});
    const std::vector<FaixaMensagem> itens{fx2.idx.faixas[2], fx2.idx.faixas[0], fx2.idx.faixas[1], fx2.idx.faixas[2]};
    QVERIFY(anexar_faixas_mbox(fx2.origem, itens, fx2.destino, {}, {}, {}, nullptr, MarcaAnexada::Manter).ok);
    QCOMPARE(fx2.atual_destino(), fx2.msg(2) + fx2.msg(0) + fx2.msg(1) + fx2.msg(2));
}

void TstMboxAppend::falhas_data() {
    QTest::addColumn<QString>("falha");
    QTest::addColumn<QString>("texto");
    QTest::newRow("disk full") << "disco_cheio"
                               << "The disk is full: %1 bytes needed, 0.50 MB free";
    QTest::newRow("failing forced write") << "sync"
                                          << "Input/output error";
    QTest::newRow("short read of the source") << "origem_curta"
                                              << "The source file changed while it was being read.";
    QTest::newRow("range past the end of the source") << "faixa_longa"
                                                      << "The source file changed while it was being read.";
    QTest::newRow("read-back short") << "releitura"
                                     << "Re-reading the destination didn't match what was written.";
}

void TstMboxAppend::falhas() {
    QFETCH(QString, falha);
    QFETCH(QString, texto);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    std::vector<FaixaMensagem> itens = fx.idx.faixas;
    if (falha == u"disco_cheio")
        inj.disco_cheio(QStringLiteral("03 - March"), fx.bytes_destino.size() + 20)
            .espaco_livre(QStringLiteral("03 - March"), 524288);
    else if (falha == u"sync")
        inj.sync_falha(QStringLiteral("03 - March"));
    else if (falha == u"origem_curta")
        inj.leitura_curta(QStringLiteral("/Inbox"), fx.idx.faixas[1].inicio + 3);
    else if (falha == u"faixa_longa")
        itens.push_back({fx.idx.faixas[2].inicio, fx.idx.faixas[2].fim + 50});
    else
        inj.leitura_curta(QStringLiteral("03 - March"), fx.bytes_destino.size() + 30);
    const auto r = anexar_faixas_mbox(fx.origem, itens, fx.destino);
    QVERIFY(!r.ok);
    if (falha == u"disco_cheio") { // at least what the ranges hold (the unread marks add a few bytes)
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^The disk is full: (\\d+) bytes needed, ")).match(r.erro);
        QVERIFY2(m.hasMatch() && m.captured(1).toLongLong() >= fx.bytes_origem.size(), qPrintable(r.erro));
        texto = texto.arg(m.captured(1));
    }
    QCOMPARE(r.erro, texto);
    QCOMPARE(fx.atual_destino(), fx.bytes_destino);
    QCOMPARE(testsupport::read_file(fx.origem), fx.bytes_origem);
}

void TstMboxAppend::cancelamento_passa_adiante() {
    // At each pump: after each batch and each read-back piece.
    {
        Fixture base;
        QByteArray fonte;
        for (int i = 0; i < 3; ++i)
            fonte += MessageBuilder(i).body(QByteArray(10 * 1024 * 1024, 'a' + char(i))).build();
        testsupport::write_file(base.origem, fonte);
        const auto idx = *indexar_arquivo_mbox(base.origem);
        for (int passo = 1; passo <= 6; ++passo) {
            testsupport::write_file(base.destino, base.bytes_destino);
            int chamadas = 0;
            bool cancelou = false;
            try {
                anexar_faixas_mbox(base.origem, idx.faixas, base.destino, {}, {}, [&] {
                    if (++chamadas == passo)
                        throw LimpezaCancelada{};
                });
            } catch (const LimpezaCancelada &) {
                cancelou = true;
            }
            QVERIFY(cancelou);
            QCOMPARE(testsupport::read_file(base.origem), fonte);
            // Only whole messages were written: 1 old + 2 after the first batch, 3 later.
            QCOMPARE(indexar_arquivo_mbox(base.destino)->quantidade_mensagens(), passo == 1 ? 3 : 4);
        }
    }
    Fixture fx;
    bool cancelou = false;
    try {
        anexar_faixas_mbox(fx.origem, fx.idx.faixas, fx.destino, {}, {}, [] { throw LimpezaCancelada{}; });
    } catch (const LimpezaCancelada &) {
        cancelou = true;
    }
    QVERIFY(cancelou);
    // What was forced to disk stays: whole messages only.
    const auto idx = indexar_arquivo_mbox(fx.destino);
    QCOMPARE(idx->quantidade_mensagens(), 4);
    QCOMPARE(testsupport::read_file(fx.origem), fx.bytes_origem);
}

// Ranges of a source that changed since they were read name other bytes: refused,
// before anything is written and after the last range was read.
void TstMboxAppend::origem_mudou_desde_o_indice() {
    Fixture fx;
    const platform::EstadoArquivo indexado = platform::estado_arquivo(fx.origem);
    QVERIFY(anexar_faixas_mbox(fx.origem, {fx.idx.faixas[0]}, fx.destino, {}, {}, {}, &indexado).ok);
    const QByteArray depois_do_primeiro = fx.atual_destino();

    // Thunderbird compacted the folder: the first message is gone, same mtime would be luck.
    QByteArray compactado = fx.bytes_origem.mid(fx.idx.faixas[1].inicio);
    testsupport::write_file(fx.origem, compactado);
    const auto r = anexar_faixas_mbox(fx.origem, {fx.idx.faixas[0]}, fx.destino, {}, {}, {}, &indexado);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("The source file changed while it was being read."));
    QCOMPARE(fx.atual_destino(), depois_do_primeiro);

    // Changed between two batches (three 10 MiB messages: the first batch holds
    // two): the third range may name other bytes now, so everything is cut back.
    Fixture fx2;
    QByteArray fonte;
    for (int i = 0; i < 3; ++i)
        fonte += MessageBuilder(i).body(QByteArray(10 * 1024 * 1024, 'a' + char(i))).build();
    testsupport::write_file(fx2.origem, fonte);
    const auto idx2 = *indexar_arquivo_mbox(fx2.origem);
    const platform::EstadoArquivo indexado2 = platform::estado_arquivo(fx2.origem);
    int bombas = 0;
    const auto r2 = anexar_faixas_mbox(
        fx2.origem, idx2.faixas, fx2.destino, {}, {},
        [&] {
            if (++bombas == 1) {
                QFile f(fx2.origem);
                QVERIFY(f.open(QIODevice::Append));
                f.write("From new\nSubject: arrived\n\nx\n");
            }
        },
        &indexado2);
    QVERIFY(!r2.ok);
    QCOMPARE(bombas, 1);
    QCOMPARE(fx2.atual_destino(), fx2.bytes_destino);
}

void TstMboxAppend::mensagens_inteiras() {
    Fixture fx;
    QVERIFY(anexar_mensagens_lote_mbox(fx.destino, {fx.msg(0), "From b\nS: y\n\nno break"}).ok);
    QCOMPARE(fx.atual_destino(), fx.bytes_destino + "\n" + fx.msg(0) + "From b\nS: y\n\nno break\n");
    // An empty list leaves a missing destination missing.
    const QString outro = fx.dir.filePath(QStringLiteral("novo"));
    QVERIFY(anexar_mensagens_lote_mbox(outro, {}).ok);
    QVERIFY(!QFileInfo::exists(outro));
    // The single form writes one line break for an empty message.
    QVERIFY(anexar_mensagem_mbox(outro, {}).ok);
    QCOMPARE(testsupport::read_file(outro), QByteArray("\n"));
    QVERIFY(anexar_mensagem_mbox(outro, fx.msg(1)).ok);
    QCOMPARE(testsupport::read_file(outro), "\n" + fx.msg(1));
}

void TstMboxAppend::mensagens_inteiras_falha_corta_de_volta() {
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.leitura_curta(QStringLiteral("03 - March"), fx.bytes_destino.size() + 5);
    const auto r = anexar_mensagens_lote_mbox(fx.destino, {fx.msg(0), fx.msg(1)});
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("Re-reading the destination didn't match what was written."));
    QCOMPARE(fx.atual_destino(), fx.bytes_destino);
    testsupport::FalhasInjetadas inj2;
    inj2.disco_cheio(QStringLiteral("03 - March"), 0);
    QVERIFY(!anexar_mensagem_mbox(fx.destino, fx.msg(0)).ok);
    QCOMPARE(fx.atual_destino(), fx.bytes_destino);
}

// A byte that reached the disk wrong, the size right: only comparing the bytes read
// back finds it. The append fails and the destination is cut back exactly.
void TstMboxAppend::releitura_acha_byte_trocado_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<int>("deslocamento");
    QTest::newRow("ranges, first new byte") << "faixas" << 1;
    QTest::newRow("ranges, deep inside") << "faixas" << 150;
    QTest::newRow("messages in memory, first new byte") << "lote" << 1;
    QTest::newRow("one message in memory, deep inside") << "uma" << 150;
}

void TstMboxAppend::releitura_acha_byte_trocado() {
    QFETCH(QString, via);
    QFETCH(int, deslocamento);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.byte_trocado_no_disco(QStringLiteral("03 - March"), fx.bytes_destino.size() + deslocamento);
    ResultadoSimples r;
    if (via == u"faixas")
        r = anexar_faixas_mbox(fx.origem, fx.idx.faixas, fx.destino);
    else if (via == u"lote")
        r = anexar_mensagens_lote_mbox(fx.destino, {fx.msg(0), fx.msg(1), fx.msg(2)});
    else
        r = anexar_mensagem_mbox(fx.destino, fx.msg(1));
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("Re-reading the destination didn't match what was written."));
    QCOMPARE(fx.atual_destino(), fx.bytes_destino);
    QCOMPARE(testsupport::read_file(fx.origem), fx.bytes_origem);
}

// The append fails and the destination cannot be cut back either: the error must
// say that the mail file still holds the partial bytes, never read as a clean failure.
void TstMboxAppend::corte_que_falha_e_dito_data() {
    QTest::addColumn<QString>("via");
    QTest::newRow("ranges of a file") << "faixas";
    QTest::newRow("messages in memory") << "lote";
}

void TstMboxAppend::corte_que_falha_e_dito() {
    QFETCH(QString, via);
    Fixture fx;
    testsupport::FalhasInjetadas inj;
    inj.leitura_curta(QStringLiteral("03 - March"), fx.bytes_destino.size() + 5)
        .truncagem_falha(QStringLiteral("03 - March"));
    const auto r = via == u"faixas" ? anexar_faixas_mbox(fx.origem, fx.idx.faixas, fx.destino)
                                    : anexar_mensagens_lote_mbox(fx.destino, {fx.msg(0), fx.msg(1)});
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith(QStringLiteral("Re-reading the destination didn't match what was written.")),
             qPrintable(r.erro));
    QVERIFY2(r.erro.contains(QStringLiteral("could NOT be removed")), qPrintable(r.erro));
    QVERIFY2(r.erro.contains(QDir::toNativeSeparators(fx.destino)), qPrintable(r.erro));
    const qint64 sobra = testsupport::read_file(fx.destino).size() - fx.bytes_destino.size();
    QVERIFY(sobra > 0);
    QVERIFY2(r.erro.contains(QStringLiteral("last %1 bytes").arg(sobra)), qPrintable(r.erro));
    QVERIFY(testsupport::read_file(fx.destino).startsWith(fx.bytes_destino));
    QCOMPARE(testsupport::read_file(fx.origem), fx.bytes_origem);
}

QTEST_GUILESS_MAIN(TstMboxAppend)
#include "tst_mbox_append.moc"
