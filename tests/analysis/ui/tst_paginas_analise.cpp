// The two analysis pages on their own, in front of a stand-in window: what a run asks of
// the window, which runs "STOP OPERATION" stops, and what the pages hand over for closing.
#include "analysis/ui/pagina_dashboard.h"
#include "analysis/ui/pagina_duplicatas.h"
#include "base/worker_thread.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::MessageBuilder;

namespace {

// Records what the pages ask of the window, one entry per call that changes something.
class JanelaFalsa : public JanelaDasPaginas {
public:
    QStringList pedidos;
    QStringList log;
    bool ocupado = false;
    bool parar = false;

    void adicionar_log(const QString &texto) override { log << texto; }
    void mostrar_ocupado(bool o) override {
        ocupado = o;
        pedidos << (o ? QStringLiteral("busy") : QStringLiteral("idle"));
    }
    void mostrar_progresso(int, int) override { mostrar_ocupado(true); }
    bool ocupado_visivel() const override { return ocupado; }
    void permitir_parar(bool p) override {
        parar = p;
        pedidos << (p ? QStringLiteral("stop on") : QStringLiteral("stop off"));
    }
    void mostrar_pagina(QWidget *) override {}
    bool pagina_na_frente(const QWidget *) const override { return true; }
};

class PerfilFalso : public PerfilEmUso {
public:
    QString ativo;
    QString encontrar_perfil_ativo() const override { return ativo; }
    QList<ContaReal> obter_contas_reais(const QString & = QString()) override { return {}; }
    void carregar_pastas_locais(QTreeWidget * = nullptr, QLabel * = nullptr) override {}
    void carregar_pastas_locais_do_perfil(const QString &, QTreeWidget *, QLabel *, bool) override {}
    bool thunderbird_esta_aberto() const override { return false; }
    void atualizar_telas_de_pastas() override {}
};

// Runs until its cancel flag is raised.
class TrabalhoFalso : public WorkerThread {
public:
    void run() override {
        while (!is_cancelled())
            msleep(2);
    }
};

} // namespace

class TstPaginasAnalise : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        _tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(_tmp->path());
    }

    // An analysis shows the busy bar and enables STOP while it runs, and gives both back at its end.
    void analysis_in_front_of_a_stand_in_window() {
        testsupport::ProfileBuilder b(_tmp->filePath(QStringLiteral("appdata/Thunderbird")));
        auto p = b.profile(QStringLiteral("Profiles/ab.default"));
        p.write_prefs();
        p.file(QStringLiteral("Mail/pop.x.com/Inbox"),
               testsupport::join_mbox({MessageBuilder(1).date("1 Jan 2010 10:00 +0000").build()}));
        JanelaFalsa janela;
        PerfilFalso perfil;
        perfil.ativo = p.path;
        PaginaDashboard pagina(janela, perfil, PerfisDaBusca{});
        pagina.start_dashboard_analysis();
        QCOMPARE(janela.pedidos, (QStringList{QStringLiteral("stop on"), QStringLiteral("busy")}));
        QCOMPARE(janela.log.value(0), QStringLiteral("\n--- Starting Dashboard Analysis ---"));
        QTRY_VERIFY_WITH_TIMEOUT(pagina.btn_analisar_dashboard()->isEnabled(), 20000);
        QCOMPARE(janela.pedidos, (QStringList{QStringLiteral("stop on"), QStringLiteral("busy"),
                                              QStringLiteral("stop off"), QStringLiteral("idle")}));
        QCOMPARE(pagina.table_dashboard()->rowCount(), 1);
        QVERIFY2(janela.log.last().startsWith(QStringLiteral("\n[END] Dashboard analysis complete.")),
                 qPrintable(janela.log.join(u'|')));
        QVERIFY(pagina.trabalhos().contains(pagina.dashboard_worker()));
        QVERIFY(!pagina.parar_operacao()); // it has ended: nothing of this page to stop
    }

    // STOP stops the duplicate search and the size analysis, never a removal; closing waits for all three.
    void stop_and_closing_data() {
        QTest::addColumn<QString>("rodando");
        QTest::addColumn<bool>("parado");
        QTest::addColumn<QString>("linha");
        QTest::newRow("duplicate search")
            << "duplicate" << true
            << "\n[REQUEST] Duplicate search interrupted. The groups already found so far remain in the table.";
        QTest::newRow("duplicate removal") << "removal" << false << "";
        QTest::newRow("size analysis")
            << "dashboard" << true
            << "\n[REQUEST] Dashboard analysis interrupted. The accounts already analyzed so far appear in the table.";
    }
    void stop_and_closing() {
        QFETCH(QString, rodando);
        QFETCH(bool, parado);
        QFETCH(QString, linha);
        JanelaFalsa janela;
        PerfilFalso perfil;
        PaginaDuplicatas duplicatas(janela, perfil, PerfisDaBusca{});
        PaginaDashboard tamanhos(janela, perfil, PerfisDaBusca{});
        TrabalhoFalso t;
        WorkerThread *&slot = rodando == QLatin1String("duplicate") ? duplicatas.duplicate_worker()
                              : rodando == QLatin1String("removal") ? duplicatas.duplicate_remover_worker()
                                                                    : tamanhos.dashboard_worker();
        slot = &t;
        t.start();
        Pagina &dona = rodando == QLatin1String("dashboard") ? static_cast<Pagina &>(tamanhos) : duplicatas;
        Pagina &outra = rodando == QLatin1String("dashboard") ? static_cast<Pagina &>(duplicatas) : tamanhos;
        QVERIFY(!outra.parar_operacao());
        QCOMPARE(dona.parar_operacao(), parado);
        QCOMPARE(t.is_cancelled(), parado);
        QCOMPARE(janela.log, linha.isEmpty() ? QStringList() : QStringList{linha});
        QVERIFY(janela.pedidos.isEmpty()); // the worker's own end gives the page back
        QCOMPARE(dona.trabalhos(), QList<WorkerThread *>{&t});
        QVERIFY(outra.trabalhos().isEmpty());
        t.stop();
        QVERIFY(t.wait(5000));
    }

private:
    std::unique_ptr<QTemporaryDir> _tmp;
};

QTEST_MAIN(TstPaginasAnalise)
#include "tst_paginas_analise.moc"
