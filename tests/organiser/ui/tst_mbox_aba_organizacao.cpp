// The mailstore members of the organisation widget: the rate-limited event pump,
// the cleanup cancel it delivers, and the last-read-error state.
#include "mailstore/naming.h"
#include "organiser/ui/aba_organizacao.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace mailstore;

class TstMboxAbaOrganizacao : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bomba_limitada_por_intervalo();
    void cancelamento_da_limpeza();
    void erro_de_leitura_e_limpo_na_proxima();
    void regravacao_cancelada_nao_toca_a_origem();
    void anexar_e_regravar_movem_mensagens();
};

void TstMboxAbaOrganizacao::bomba_limitada_por_intervalo() {
    AbaOrganizacao aba;
    int eventos = 0;
    QTimer::singleShot(0, &aba, [&] { ++eventos; });
    aba._dar_folga_para_interface();
    QCOMPARE(eventos, 1);
    // Right after: no pass over the events.
    QTimer::singleShot(0, &aba, [&] { ++eventos; });
    aba._dar_folga_para_interface();
    QCOMPARE(eventos, 1);
    // Opening the cleanup dialog processes events once and makes the next pump run at once.
    ProgressoLimpezaDialog *dlg = aba._abrir_progresso_limpeza(QStringLiteral("Test"));
    QCOMPARE(eventos, 2);
    aba._dar_folga_para_interface();
    // A cancel is looked at only by an effective pump.
    dlg->pedir_cancelamento();
    aba._dar_folga_para_interface();
    aba.definir_ultima_folga_ui(0.0);
    QVERIFY_THROWS_EXCEPTION(LimpezaCancelada, aba._dar_folga_para_interface());
    // With the dialog closed the pump only pumps.
    aba._fechar_progresso_limpeza();
    aba.definir_ultima_folga_ui(0.0);
    aba._dar_folga_para_interface();
}

void TstMboxAbaOrganizacao::cancelamento_da_limpeza() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(caminho, testsupport::build_mbox(3));
    AbaOrganizacao aba;
    ProgressoLimpezaDialog *dlg = aba._abrir_progresso_limpeza(QStringLiteral("Test"));
    // The click on Cancel arrives through the event pass of the pump itself.
    QTimer::singleShot(0, dlg, [dlg] { dlg->btn_cancelar->click(); });
    aba.definir_ultimo_erro_leitura_mbox(QStringLiteral("old"));
    bool passou = false;
    try {
        aba.indexar_mensagens_mbox(caminho);
    } catch (const LimpezaCancelada &) {
        passou = true;
    }
    QVERIFY(passou);
    QVERIFY(dlg->cancelado);
    QVERIFY(!aba.ultimo_erro_leitura_mbox());
    // Without pumping (the count's default) nothing is cancelled.
    aba.definir_ultima_folga_ui(0.0);
    QCOMPARE(aba.contar_mensagens_mbox(caminho), 3);
}

void TstMboxAbaOrganizacao::erro_de_leitura_e_limpo_na_proxima() {
    QTemporaryDir dir;
    AbaOrganizacao aba;
    QVERIFY(aba.indexar_mensagens_mbox(dir.filePath(QStringLiteral("missing"))).empty());
    QCOMPARE(aba.ultimo_erro_leitura_mbox(), std::optional<QString>(TEXTO_ARQUIVO_EM_USO_INDICE));
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    testsupport::write_file(caminho, testsupport::build_mbox(2));
    platform::EstadoArquivo estado;
    QCOMPARE(aba.indexar_mensagens_mbox(caminho, TAMANHO_BLOCO_PADRAO, {}, true, &estado).size(), size_t(2));
    QVERIFY(!aba.ultimo_erro_leitura_mbox());
    QCOMPARE(estado.tamanho, QFileInfo(caminho).size());
    QVERIFY(aba.dividir_mensagens_mbox(dir.filePath(QStringLiteral("missing"))).isEmpty());
    QVERIFY(aba.ultimo_erro_leitura_mbox());
}

void TstMboxAbaOrganizacao::regravacao_cancelada_nao_toca_a_origem() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Inbox"));
    const QByteArray dados = testsupport::build_mbox(4);
    testsupport::write_file(caminho, dados);
    AbaOrganizacao aba;
    platform::EstadoArquivo estado;
    const auto faixas = aba.indexar_mensagens_mbox(caminho, TAMANHO_BLOCO_PADRAO, {}, false, &estado);
    aba._abrir_progresso_limpeza(QStringLiteral("Test"))->pedir_cancelamento();
    aba.definir_ultima_folga_ui(0.0);
    bool passou = false;
    try {
        aba.regravar_origem_sem_faixas(caminho, {faixas[0], faixas[2]}, estado);
    } catch (const LimpezaCancelada &) {
        passou = true;
    }
    QVERIFY(passou);
    QCOMPARE(testsupport::read_file(caminho), dados);
    // No temporary file of the rewrite stays beside the file, whatever its unique name.
    const QFileInfo fi(caminho);
    for (const QString &e : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
        QVERIFY2(!(e.startsWith(fi.fileName() + u'.') && eh_nome_temporario_da_ferramenta(e)), qPrintable(e));
}

void TstMboxAbaOrganizacao::anexar_e_regravar_movem_mensagens() {
    // A move as the organiser makes it: verified append first, then the source rewrite.
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("Inbox"));
    const QString destino = dir.filePath(QStringLiteral("01 - January"));
    const QByteArray dados = testsupport::build_mbox(3);
    testsupport::write_file(origem, dados);
    AbaOrganizacao aba;
    platform::EstadoArquivo estado;
    const auto faixas = aba.indexar_mensagens_mbox(origem, TAMANHO_BLOCO_PADRAO, {}, true, &estado);
    QVERIFY(aba.anexar_faixas_mbox(origem, {faixas[1]}, destino));
    QVERIFY(aba.regravar_origem_sem_faixas(origem, {faixas[0], faixas[2]}, estado));
    QCOMPARE(testsupport::read_file(origem),
             dados.mid(faixas[0].inicio, faixas[0].tamanho()) + dados.mid(faixas[2].inicio, faixas[2].tamanho()));
    QCOMPARE(testsupport::read_file(destino),
             mailstore::marcar_bloco_como_nao_lido(dados.mid(faixas[1].inicio, faixas[1].tamanho())));
}

QTEST_MAIN(TstMboxAbaOrganizacao)
#include "tst_mbox_aba_organizacao.moc"
