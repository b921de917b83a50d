// The schedule on the real main window: the start-up hands the newest profile
// to the Automatic Backup sub-tab, activation registers the task (a fake
// schtasks) and saves the schedule, and a scheduled start handed to the open
// window copies that profile as a manual backup would, journal included.
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_backup.h"
#include "fixture_integracao.h"

#include "backup/copy_worker.h"
#include "base/worker_thread.h"
#include "mailstore/journal.h"
#include "platform/file_copier.h"
#include "schedule/config_agendamento.h"
#include "schedule/fake_schtasks.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/ui/pagina_agendamento.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace integracao;

namespace {

// The scheduled process's side, on its own thread so the window's event loop keeps running.
class Gatilho : public QThread {
public:
    RespostaEntrega resposta;

protected:
    void run() override { resposta = entregar_backup_agendado_a_janela(); }
};

// Holds every file copy until released, so a test can act while a copy surely runs.
class CopiadorRetido : public platform::FileCopier {
public:
    std::atomic_int comecados{0};
    QSemaphore liberar;
    platform::ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        ++comecados;
        liberar.acquire();
        liberar.release();
        return platform::copiar_arquivo_nativo(origem, destino);
    }
};

void salvar_agenda(const QString &perfil, const QString &destino) {
    ConfigAgendamento c;
    c.definir("perfil_origem", perfil);
    c.definir("pasta_destino", destino);
    c.definir("nome_base", QStringLiteral("Sched"));
    QVERIFY(salvar_config_agendamento(c));
}

QList<EntradaRegistroAcoes> backups_no_diario() {
    QList<EntradaRegistroAcoes> r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        if (e.tipo() == QLatin1String("backup"))
            r << e;
    return r;
}

} // namespace

class TstAgendamentoIntegrado : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        CopyWorker::set_pausa_padrao_para_testes(1);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
    }

    void ativar_e_receber_o_backup_agendado() {
        Fixture f;
        f.tempos_recentes();
        FakeSchtasks schtasks;
        TarvelinApp w(opcoes(true, true));
        QVERIFY(w.pagina_agendamento()->ipc_server_agendamento() &&
                w.pagina_agendamento()->ipc_server_agendamento()->isListening());
        QCOMPARE(w.pagina_agendamento()->perfil_agenda_selecionado(), f.perfil_a);

        const QString destino = QDir(f.destino).filePath(QStringLiteral("scheduled"));
        w.pagina_agendamento()->txt_agenda_destino()->setText(destino);
        w.pagina_agendamento()->txt_agenda_nome()->setText(QStringLiteral("Nightly"));
        Roteiro roteiro;
        w.pagina_agendamento()->btn_ativar_agendamento()->click();
        QVERIFY2(roteiro.ultimo(QStringLiteral("Schedule Activated")), qPrintable(roteiro.titulos().join(", ")));
        QCOMPARE(schtasks.chamadas().size(), 1);
        QCOMPARE(schtasks.chamadas().first().first(), QStringLiteral("/Create"));
        QByteArray xml = schtasks.xml_recebido();
        QVERIFY(xml.startsWith("\xff\xfe")); // UTF-16, little end first
        xml.remove(0, 2);
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t *>(xml.constData()), xml.size() / 2)
                    .contains(QStringLiteral("<Arguments>--backup-agendado</Arguments>")));
        const std::optional<ConfigAgendamento> config = carregar_config_agendamento();
        QVERIFY(config.has_value());
        QCOMPARE(config->perfil_origem(), f.perfil_a);
        QCOMPARE(config->pasta_destino(), destino);
        QCOMPARE(config->nome_base(), QStringLiteral("Nightly"));
        QVERIFY2(w.pagina_agendamento()->lbl_status_agendamento()->text().contains(QStringLiteral("ACTIVE")),
                 qPrintable(w.pagina_agendamento()->lbl_status_agendamento()->text()));

        // The planned moment: a second process hands the run to this window.
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        const QMap<QString, QByteArray> antes = conteudo_arvore(f.perfil_a);
        Gatilho g;
        g.start();
        QTRY_VERIFY_WITH_TIMEOUT(g.isFinished(), 10000);
        QCOMPARE(g.resposta.resultado, ResultadoEntrega::Aceito);
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        const QStringList pastas = QDir(destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(pastas.size(), 1);
        QVERIFY(pastas.first().startsWith(QStringLiteral("Nightly_")));
        QMap<QString, QByteArray> esperado = antes;
        for (const QString &trava : ARQUIVOS_TRAVA_PERFIL)
            esperado.remove(trava);
        QCOMPARE(conteudo_arvore(QDir(destino).filePath(pastas.first())), esperado);
        QVERIFY(!w.pagina_agendamento()->aviso_backup_agendado());
        // It ends as a manual backup does: report, journal entry.
        QVERIFY2(roteiro.ultimo(QStringLiteral("Success")), qPrintable(roteiro.titulos().join(", ")));
        const QList<EntradaRegistroAcoes> diario = backups_no_diario();
        QCOMPARE(diario.size(), 1);
        QCOMPARE(QDir::cleanPath(DetalhesBackup::de_json(diario.first().detalhes()).destino),
                 QDir::cleanPath(QDir(destino).filePath(pastas.first())));
        QVERIFY(log_de(w).contains(
            QStringLiteral("⏳ [SCHEDULE] Right now I'm running the backup that was scheduled earlier...")));

        // Deactivation removes the task and keeps the rest of the schedule.
        w.pagina_agendamento()->btn_desativar_agendamento()->click();
        QVERIFY(roteiro.ultimo(QStringLiteral("Schedule Deactivated")));
        QCOMPARE(schtasks.chamadas().last().first(), QStringLiteral("/Delete"));
        const std::optional<ConfigAgendamento> depois = carregar_config_agendamento();
        QVERIFY(depois.has_value());
        QCOMPARE(depois->perfil_origem(), f.perfil_a);
        QVERIFY(!w.pagina_agendamento()->lbl_status_agendamento()->text().contains(QStringLiteral("ACTIVE")));
    }

    // A manual backup is copying when the scheduled start arrives: the window refuses it and says so.
    void gatilho_durante_um_backup_manual_e_recusado() {
        Fixture f;
        f.tempos_recentes();
        salvar_agenda(f.perfil_b, f.destino);
        CopiadorRetido copiador;
        platform::set_file_copier_para_testes(&copiador);
        const auto restaurar = qScopeGuard([] { platform::set_file_copier_para_testes(nullptr); });
        TarvelinApp w(opcoes(true, true));
        // A saved schedule wins over the table's first row.
        QCOMPARE(w.pagina_agendamento()->perfil_agenda_selecionado(), f.perfil_b);
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        w.pagina_backup()->start_backup();
        QTRY_VERIFY_WITH_TIMEOUT(copiador.comecados.load() >= 1, 10000);
        Gatilho g;
        g.start();
        QTRY_VERIFY_WITH_TIMEOUT(g.isFinished(), 10000);
        QCOMPARE(g.resposta.resultado, ResultadoEntrega::Recusado);
        QVERIFY(!g.resposta.motivo.isEmpty());
        copiador.liberar.release();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        QVERIFY(log_de(w).contains(
            QStringLiteral("[SCHEDULE] The automatic backup was triggered just now, but there is already a copy in "
                           "progress -- this trigger was ignored.")));
        QCOMPARE(QDir(f.destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(backups_no_diario().size(), 1);
    }

    // A scheduled start while the end-of-backup report is still open: whether the window takes it
    // then or not, no copy is lost or mixed up: every journalled backup is whole and names its own folder.
    void gatilho_durante_o_relatorio_de_um_backup() {
        Fixture f;
        f.tempos_recentes();
        salvar_agenda(f.perfil_b, QDir(f.destino).filePath(QStringLiteral("sched")));
        TarvelinApp w(opcoes(true, true));
        w.pagina_backup()->txt_target_dir()->setText(f.destino);
        w.pagina_backup()->txt_folder_name()->setText(QStringLiteral("Manual"));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Confirm Backup")] = Resposta::botao(QStringLiteral("Yes"));
        roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
        std::optional<ResultadoEntrega> entrega;
        bool disparado = false;
        roteiro.antes = [&](const Pedido &p) -> std::optional<Resposta> {
            if (p.tipo == dialogos::Tipo::Dialogo && !disparado) {
                disparado = true; // the taken run's own report comes through here too
                Gatilho g;
                g.start();
                QElapsedTimer t;
                t.start();
                while (!g.isFinished() && t.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                g.wait();
                entrega = g.resposta.resultado;
                // A run taken now ends inside this report's dialog: let it finish.
                t.restart();
                while (worker_running(w.copia_na_janela()->worker()) && t.elapsed() < 15000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return Resposta::aceitar();
            }
            return std::nullopt;
        };
        const QMap<QString, QByteArray> a = conteudo_arvore(f.perfil_a), b = conteudo_arvore(f.perfil_b);
        w.pagina_backup()->start_backup();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        QVERIFY(entrega.has_value());
        const QList<EntradaRegistroAcoes> diario = backups_no_diario();
        QCOMPARE(diario.size(), *entrega == ResultadoEntrega::Aceito ? 2 : 1);
        for (const EntradaRegistroAcoes &e : diario) {
            const DetalhesBackup d = DetalhesBackup::de_json(e.detalhes());
            const bool manual = QDir::cleanPath(d.origem) == QDir::cleanPath(f.perfil_a);
            QCOMPARE(QFileInfo(d.destino).fileName().startsWith(manual ? "Manual" : "Sched_"), true);
            QMap<QString, QByteArray> esperado = manual ? a : b;
            for (const QString &trava : ARQUIVOS_TRAVA_PERFIL)
                esperado.remove(trava);
            QCOMPARE(conteudo_arvore(d.destino), esperado);
        }
    }

    // The program itself started by the task: with the window open it hands the run over and ends
    // with 0; with no window it copies by itself, ends with 0 and journals nothing.
    void o_programa_agendado_com_e_sem_janela() {
        const QString programa =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tivore-tool"));
        if (!QFileInfo(programa).isExecutable())
            QSKIP("the program is not built in this build folder");
        Fixture f;
        f.tempos_recentes();
        const QString destino = QDir(f.destino).filePath(QStringLiteral("sched"));
        salvar_agenda(f.perfil_a, destino);
        QMap<QString, QByteArray> esperado = conteudo_arvore(f.perfil_a);
        for (const QString &trava : ARQUIVOS_TRAVA_PERFIL)
            esperado.remove(trava);
        const auto rodar = [&](int *codigo) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(programa, {QStringLiteral("--backup-agendado")});
            QElapsedTimer t;
            t.start();
            // The window must keep serving its socket while the process runs.
            while (p.state() != QProcess::NotRunning && t.elapsed() < 25000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p.waitForFinished(1000);
            *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            return QString::fromUtf8(p.readAll());
        };
        {
            Roteiro roteiro;
            roteiro.por_titulo[QStringLiteral("Success")] = Resposta::botao(QStringLiteral(" Not now "));
            TarvelinApp w(opcoes(true, true));
            int codigo = -2;
            const QString saida = rodar(&codigo);
            QCOMPARE(codigo, 0);
            QTRY_VERIFY_WITH_TIMEOUT(
                w.pagina_agendamento()->aviso_backup_agendado() || !w.copia_na_janela()->copia_em_andamento(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
            QVERIFY2(log_de(w).contains(QStringLiteral("[SCHEDULE] Right now I'm running the backup")),
                     qPrintable(saida));
            QCOMPARE(backups_no_diario().size(), 1);
        }
        QCOMPARE(QDir(destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        // No window now: the process runs the copy itself.
        int codigo = -2;
        const QString saida = rodar(&codigo);
        QVERIFY2(codigo == 0, qPrintable(saida));
        const QStringList pastas = QDir(destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
        QCOMPARE(pastas.size(), 2);
        for (const QString &p : pastas)
            QCOMPARE(conteudo_arvore(QDir(destino).filePath(p)), esperado);
        QCOMPARE(backups_no_diario().size(), 1); // the windowless run journals nothing
    }

    // The footer's STOP OPERATION reaches a scheduled run in the window as it reaches a manual
    // copy: confirmed, the run's own folder goes, the notice closes, nothing is journalled.
    void parar_pelo_rodape_um_backup_agendado() {
        Fixture f;
        f.tempos_recentes();
        const QString destino = QDir(f.destino).filePath(QStringLiteral("sched"));
        testsupport::write_file(QDir(destino).filePath(QStringLiteral("Sched_older/keep.txt")), "keep");
        salvar_agenda(f.perfil_a, destino);
        CopiadorRetido copiador;
        platform::set_file_copier_para_testes(&copiador);
        const auto restaurar = qScopeGuard([] { platform::set_file_copier_para_testes(nullptr); });
        TarvelinApp w(opcoes(true, true));
        Roteiro roteiro;
        roteiro.por_titulo[QStringLiteral("Interrupt Operation")] = Resposta::botao(QStringLiteral("Yes"));
        Gatilho g;
        g.start();
        QTRY_VERIFY_WITH_TIMEOUT(g.isFinished(), 10000);
        QCOMPARE(g.resposta.resultado, ResultadoEntrega::Aceito);
        QTRY_VERIFY_WITH_TIMEOUT(copiador.comecados.load() >= 1, 10000);
        const QString alvo = w.copia_na_janela()->active_full_target_path();
        QVERIFY(QFileInfo(alvo).isDir());
        QVERIFY(w.pagina_agendamento()->aviso_backup_agendado());
        w.btn_stop()->click();
        copiador.liberar.release();
        QTRY_VERIFY_WITH_TIMEOUT(!w.copia_na_janela()->copia_em_andamento(), 20000);
        QVERIFY2(roteiro.titulos().contains(QStringLiteral("Interrupted")), qPrintable(roteiro.titulos().join(", ")));
        QVERIFY(!QFileInfo::exists(alvo));
        QCOMPARE(QDir(destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Sched_older")});
        QVERIFY(!w.pagina_agendamento()->aviso_backup_agendado());
        QVERIFY(backups_no_diario().isEmpty());
    }
};

QTEST_MAIN(TstAgendamentoIntegrado)
#include "tst_agendamento_integrado.moc"
