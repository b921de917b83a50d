// A transfer killed before a file-changing step, then touched by Thunderbird or the
// user before the next run, then run again: the mail ends as one uninterrupted run
// leaves it after the same touch, and the journal says what happened.
#include "fixture_transferencia_interrompida.h"
#include "platform/process_table.h"

using namespace testsupport;

class TstTransferenciaInterrompida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{}); }
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_injecao_falhas_para_testes(std::nullopt);
    }

    void morto_e_tocado_antes_da_nova_execucao_data();
    void morto_e_tocado_antes_da_nova_execucao();
};

// The month file compacted, a message filed into it, the profile copied back (the renamed
// folders have a program of their own, tst_transferencia_renomeada).
void TstTransferenciaInterrompida::morto_e_tocado_antes_da_nova_execucao_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("pasta_solta"); // a loose folder of Local Folders itself (the move in place)
    QTest::addColumn<QString>("toque");
    for (const QString &toque : {QStringLiteral("compactacao"), QStringLiteral("arquivada"), QStringLiteral("copia")}) {
        const QByteArray t = toque.toLatin1();
        QTest::newRow(("copy, then " + t).constData()) << MODO_COPIAR << false << toque;
        QTest::newRow(("move, then " + t).constData()) << MODO_MOVER << false << toque;
        QTest::newRow(("move in place, then " + t).constData()) << MODO_MOVER << true << toque;
    }
}

void TstTransferenciaInterrompida::morto_e_tocado_antes_da_nova_execucao() {
    QFETCH(QString, modo);
    QFETCH(bool, pasta_solta);
    QFETCH(QString, toque);
    testsupport::morto_e_tocado_antes_da_nova_execucao(modo, pasta_solta, toque);
}

QTEST_GUILESS_MAIN(TstTransferenciaInterrompida)
#include "tst_transferencia_interrompida.moc"
