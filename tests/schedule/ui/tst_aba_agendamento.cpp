// The Automatic Backup sub-tab: its fields and mode rules, the loading of the
// saved schedule, the status line, the source profile button and menu, and
// ACTIVATE / DEACTIVATE against a fake Task Scheduler.
#include "app/caminhos.h"
#include "app/ui/dialogos.h"
#include "app/ui/inicio.h"
#include "app/ui/tarvelin_app.h"
#include "schedule/config_agendamento.h"
#include "schedule/fake_agendador_linux.h"
#include "schedule/fake_schtasks.h"
#include "schedule/tarefa_agendada.h"
#include "schedule/ui/menu_perfis_agendamento.h"
#include "schedule/ui/spinbox_com_zero.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>

namespace {

QByteArray ler(const QString &p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

std::unique_ptr<TarvelinApp> nova_janela() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    return std::make_unique<TarvelinApp>(o);
}

// Which of the nine value widgets are enabled, as "W" (weekly), "D" (date), "N" (every N days) groups.
QString habilitados(TarvelinApp &j) {
    QString r;
    const bool w =
        j.combo_agenda_dia->isEnabled() && j.spin_agenda_hora->isEnabled() && j.spin_agenda_minuto->isEnabled();
    const bool w_any =
        j.combo_agenda_dia->isEnabled() || j.spin_agenda_hora->isEnabled() || j.spin_agenda_minuto->isEnabled();
    const bool d = j.date_agenda_especifica->isEnabled() && j.spin_agenda_especifica_hora->isEnabled() &&
                   j.spin_agenda_especifica_minuto->isEnabled();
    const bool d_any = j.date_agenda_especifica->isEnabled() || j.spin_agenda_especifica_hora->isEnabled() ||
                       j.spin_agenda_especifica_minuto->isEnabled();
    const bool n = j.spin_agenda_intervalo_dias->isEnabled() && j.spin_agenda_intervalo_hora->isEnabled() &&
                   j.spin_agenda_intervalo_minuto->isEnabled();
    const bool n_any = j.spin_agenda_intervalo_dias->isEnabled() || j.spin_agenda_intervalo_hora->isEnabled() ||
                       j.spin_agenda_intervalo_minuto->isEnabled();
    if (w != w_any || d != d_any || n != n_any)
        return QStringLiteral("mixed");
    if (w)
        r += QLatin1Char('W');
    if (d)
        r += QLatin1Char('D');
    if (n)
        r += QLatin1Char('N');
    return r;
}

QString marcados(TarvelinApp &j) {
    QString r;
    if (j.chk_agenda_semanal->isChecked())
        r += QLatin1Char('W');
    if (j.chk_agenda_data_especifica->isChecked())
        r += QLatin1Char('D');
    if (j.chk_agenda_a_cada_dias->isChecked())
        r += QLatin1Char('N');
    return r;
}

} // namespace

class TstAbaAgendamento : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _raiz;
    int _n = 0;
    QString _pd;
    QString _perfil;

    QString arquivo_config() const {
        return QDir(_pd).filePath(QStringLiteral("RurOzezeVuviv/agendamento_backup.json"));
    }
    QString caso(const QString &nome) const { return QDir(_raiz.filePath(QString::number(_n))).filePath(nome); }

private Q_SLOTS:
    void init() {
        ++_n;
        _pd = caso(QStringLiteral("ProgramData"));
        QDir().mkpath(_pd);
        qputenv("ProgramData", _pd.toUtf8());
        _perfil = caso(QStringLiteral("perfil"));
        gravar(QDir(_perfil).filePath(QStringLiteral("prefs.js")), "x");
    }
    void cleanup() { agendamento_ui::set_executor_menu_para_testes({}); }

    void estado_inicial_sem_arquivo() {
        FakeSchtasks fake;
        auto j = nova_janela();
        QCOMPARE(j->btn_agenda_perfil->text(), QStringLiteral("Click to choose a profile..."));
        QVERIFY(j->_perfil_agenda_selecionado.isEmpty());
        QCOMPARE(j->txt_agenda_destino->text(), QString());
        QCOMPARE(j->txt_agenda_destino->placeholderText(), QStringLiteral("Folder where the backups will be saved..."));
        QCOMPARE(j->txt_agenda_nome->text(), QStringLiteral("Backup_Thunderbird"));
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));
        QCOMPARE(j->combo_agenda_dia->count(), 7);
        QCOMPARE(j->combo_agenda_dia->itemText(0), QStringLiteral("Monday"));
        QCOMPARE(j->combo_agenda_dia->itemText(6), QStringLiteral("Sunday"));
        QCOMPARE(j->combo_agenda_dia->currentText(), QStringLiteral("Monday"));
        QCOMPARE(j->spin_agenda_hora->text(), QStringLiteral("03"));
        QCOMPARE(j->spin_agenda_minuto->text(), QStringLiteral("00"));
        QCOMPARE(j->date_agenda_especifica->date(), QDate::currentDate());
        QCOMPARE(j->date_agenda_especifica->displayFormat(), QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(j->spin_agenda_especifica_hora->text(), QStringLiteral("00"));
        QCOMPARE(j->spin_agenda_intervalo_dias->value(), 2);
        QCOMPARE(j->spin_agenda_intervalo_hora->text(), QStringLiteral("03"));
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        QCOMPARE(j->lbl_status_agendamento->styleSheet(),
                 QStringLiteral("color: #922b21; font-weight: bold; padding-top: 6px;"));
        QCOMPARE(j->_modo_agendamento_atual(), QStringLiteral("semanal"));
        QVERIFY(j->btn_ativar_agendamento->isEnabled());
        QVERIFY(j->btn_desativar_agendamento->isEnabled());
    }

    void alternancia_dos_modos() {
        auto j = nova_janela();
        j->chk_agenda_semanal->click(); // cannot be unchecked by clicking it
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));

        j->spin_agenda_hora->setValue(7);
        j->chk_agenda_data_especifica->click();
        QCOMPARE(marcados(*j), QStringLiteral("D"));
        QCOMPARE(habilitados(*j), QStringLiteral("D"));
        QCOMPARE(j->_modo_agendamento_atual(), QStringLiteral("data_especifica"));

        j->chk_agenda_a_cada_dias->click();
        QCOMPARE(marcados(*j), QStringLiteral("N"));
        QCOMPARE(habilitados(*j), QStringLiteral("N"));
        QCOMPARE(j->_modo_agendamento_atual(), QStringLiteral("a_cada_n_dias"));

        j->chk_agenda_a_cada_dias->click(); // unchecking falls back to weekly
        QCOMPARE(marcados(*j), QStringLiteral("W"));
        QCOMPARE(habilitados(*j), QStringLiteral("W"));
        QCOMPARE(j->spin_agenda_hora->text(), QStringLiteral("07")); // disabling kept the value

        j->chk_agenda_data_especifica->click();
        j->chk_agenda_data_especifica->click();
        QCOMPARE(marcados(*j), QStringLiteral("W"));
    }

    void campos_de_hora_com_zero() {
        auto j = nova_janela();
        j->spin_agenda_hora->setValue(23);
        j->spin_agenda_hora->stepBy(1);
        QCOMPARE(j->spin_agenda_hora->text(), QStringLiteral("00"));
        j->spin_agenda_minuto->setValue(59);
        j->spin_agenda_minuto->stepBy(1);
        QCOMPARE(j->spin_agenda_minuto->value(), 0);
        QCOMPARE(j->spin_agenda_hora->value(), 0);
        j->spin_agenda_minuto->clear();
        QTest::keyClicks(j->spin_agenda_minuto, QStringLiteral("7"));
        j->spin_agenda_minuto->interpretText();
        QCOMPARE(j->spin_agenda_minuto->value(), 7);
        QCOMPARE(j->spin_agenda_minuto->text(), QStringLiteral("07"));
        j->spin_agenda_intervalo_dias->setValue(365);
        j->spin_agenda_intervalo_dias->stepBy(1);
        QCOMPARE(j->spin_agenda_intervalo_dias->value(), 365);
        j->spin_agenda_intervalo_dias->setValue(1);
        j->spin_agenda_intervalo_dias->stepBy(-1);
        QCOMPARE(j->spin_agenda_intervalo_dias->value(), 1);
        QCOMPARE(j->spin_agenda_intervalo_dias->text(), QStringLiteral("1"));
    }

    void carregar_registro_salvo_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("modo");    // checked boxes
        QTest::addColumn<QString>("valores"); // the mode's shown values
        QTest::addColumn<QString>("status");
        const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QTest::newRow("every N days, active")
            << QByteArray("{\"perfil_origem\": \"C:\\\\P\", \"pasta_destino\": \"D:\\\\B\", \"nome_base\": \"Mine\", "
                          "\"ativo\": "
                          "true, \"modo\": \"a_cada_n_dias\", \"intervalo_dias\": 7, \"inicio\": \"01/02/2025\", "
                          "\"hora\": 22, "
                          "\"minuto\": 5}")
            << "N"
            << "7 22:05"
            << "🟢 Schedule: ACTIVE — every 7 day(s), at 22:05 (starting 01/02/2025).";
        QTest::newRow("one date, active")
            << QByteArray(
                   "{\"ativo\": true, \"modo\": \"data_especifica\", \"data_especifica\": \"2025-03-14\", \"hora\": 9, "
                   "\"minuto\": 30}")
            << "D"
            << "14/03/2025 09:30"
            << "🟢 Schedule: ACTIVE — on 2025-03-14 at 09:30 (one time only).";
        QTest::newRow("one date without a date loads weekly")
            << QByteArray("{\"ativo\": true, \"modo\": \"data_especifica\", \"hora\": 9, \"minuto\": 30}") << "W"
            << "Monday 09:30"
            << "🟢 Schedule: ACTIVE — on ? at 09:30 (one time only).";
        QTest::newRow("unreadable date keeps today")
            << QByteArray(
                   "{\"modo\": \"data_especifica\", \"data_especifica\": \"2025-02-30\", \"hora\": 1, \"minuto\": 2}")
            << "D" << hoje + " 01:02"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("weekly, deactivated") << QByteArray("{\"ativo\": false, \"modo\": \"semanal\", \"dia_semana\": "
                                                           "\"Friday\", \"hora\": 18, \"minuto\": 45}")
                                             << "W"
                                             << "Friday 18:45"
                                             << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("unknown weekday, minute missing")
            << QByteArray("{\"modo\": \"semanal\", \"dia_semana\": \"Funday\", \"hora\": 18}") << "W"
            << "Monday 03:00"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("interval clamped") << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": 500}") << "N"
                                          << "365 03:00"
                                          << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("interval as text")
            << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": \"12\"}") << "N"
            << "12 03:00"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("interval unreadable")
            << QByteArray("{\"modo\": \"a_cada_n_dias\", \"intervalo_dias\": \"many\"}") << "N"
            << "2 03:00"
            << "🔴 Schedule: DEACTIVATED";
        QTest::newRow("broken file") << QByteArray("{\"modo\": ") << "W"
                                     << "Monday 03:00"
                                     << "🔴 Schedule: DEACTIVATED";
    }
    void carregar_registro_salvo() {
        QFETCH(QByteArray, json);
        QFETCH(QString, modo);
        QFETCH(QString, valores);
        QFETCH(QString, status);
        gravar(arquivo_config(), json);
        auto j = nova_janela();
        QCOMPARE(marcados(*j), modo);
        QCOMPARE(habilitados(*j), modo);
        QString mostrado;
        if (modo == QLatin1String("N"))
            mostrado = j->spin_agenda_intervalo_dias->text() + QLatin1Char(' ') +
                       j->spin_agenda_intervalo_hora->text() + QLatin1Char(':') +
                       j->spin_agenda_intervalo_minuto->text();
        else if (modo == QLatin1String("D"))
            mostrado = j->date_agenda_especifica->text() + QLatin1Char(' ') + j->spin_agenda_especifica_hora->text() +
                       QLatin1Char(':') + j->spin_agenda_especifica_minuto->text();
        else
            mostrado = j->combo_agenda_dia->currentText() + QLatin1Char(' ') + j->spin_agenda_hora->text() +
                       QLatin1Char(':') + j->spin_agenda_minuto->text();
        QCOMPARE(mostrado, valores);
        QCOMPARE(j->lbl_status_agendamento->text(), status);
        if (json.contains("perfil_origem")) {
            QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("C:\\P"));
            QCOMPARE(j->btn_agenda_perfil->text(), QStringLiteral("C:\\P"));
            QCOMPARE(j->txt_agenda_destino->text(), QStringLiteral("D:\\B"));
            QCOMPARE(j->txt_agenda_nome->text(), QStringLiteral("Mine"));
        }
    }

    void atalho_abre_a_sub_aba() {
        auto j = nova_janela();
        j->tabs->setCurrentIndex(0);
        j->subtabs_extras->setCurrentIndex(j->subtabs_extras->count() - 1);
        j->_abrir_aba_backup_automatico();
        QCOMPARE(j->tabs->currentIndex(), j->indice_aba_funcoes_extras);
        QCOMPARE(j->subtabs_extras->currentIndex(), j->indice_subaba_agendamento);
        QCOMPARE(j->subtabs_extras->tabText(j->indice_subaba_agendamento), QStringLiteral("📅 Automatic Backup"));
    }

    void texto_do_botao_de_perfil_data() {
        QTest::addColumn<int>("tamanho");
        QTest::newRow("70 characters") << 70;
        QTest::newRow("71 characters") << 71;
        QTest::newRow("short") << 5;
    }
    void texto_do_botao_de_perfil() {
        QFETCH(int, tamanho);
        auto j = nova_janela();
        QString caminho;
        for (int i = 0; i < tamanho; ++i)
            caminho += QChar(u'a' + i % 26);
        j->_selecionar_perfil_agendamento(caminho);
        QCOMPARE(j->_perfil_agenda_selecionado, caminho);
        QCOMPARE(j->btn_agenda_perfil->toolTip(), caminho);
        QCOMPARE(j->btn_agenda_perfil->text(), tamanho > 70 ? QStringLiteral("...") + caminho.right(67) : caminho);
        QVERIFY(j->btn_agenda_perfil->text().size() <= 70);
    }

    void preselecao_do_perfil() {
        auto j = nova_janela();
        QVERIFY(j->table_profiles);
        j->table_profiles->setRowCount(2);
        j->table_profiles->setItem(0, 1, new QTableWidgetItem(QStringLiteral("/row0")));
        j->table_profiles->setItem(1, 1, new QTableWidgetItem(QStringLiteral("/row1")));
        j->table_profiles->setItem(0, 3, new QTableWidgetItem(QStringLiteral("01/01/2020 10:00:00")));
        j->table_profiles->setItem(1, 3, new QTableWidgetItem(QStringLiteral("01/01/2025 10:00:00")));
        j->_atualizar_combo_perfis_agendamento();
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/row0")); // row 0, not the newest
        j->_selecionar_perfil_agendamento(QStringLiteral("/picked"));
        gravar(arquivo_config(), "{\"perfil_origem\": \"/saved\"}");
        j->_atualizar_combo_perfis_agendamento();
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/picked")); // a choice is never replaced

        auto k = nova_janela(); // the saved source is loaded with the page
        QCOMPARE(k->_perfil_agenda_selecionado, QStringLiteral("/saved"));
        k->_perfil_agenda_selecionado.clear();
        k->table_profiles->setRowCount(1);
        k->table_profiles->setItem(0, 1, new QTableWidgetItem(QStringLiteral("/row0")));
        k->_atualizar_combo_perfis_agendamento();
        QCOMPARE(k->_perfil_agenda_selecionado, QStringLiteral("/saved")); // saved wins over row 0, even if gone
    }

    void menu_de_perfis() {
        auto j = nova_janela();
        const QStringList caminhos{"/a", "/b & c", "/c", "/d", "/e"};
        const QStringList datas{"01/01/2020 10:00:00", "05/06/2024 08:00:00", "", "05/06/2024 08:00:00", "not a date"};
        j->table_profiles->setRowCount(6);
        for (int i = 0; i < 5; ++i) {
            j->table_profiles->setItem(i, 1, new QTableWidgetItem(caminhos[i]));
            if (i != 2)
                j->table_profiles->setItem(i, 3, new QTableWidgetItem(datas[i]));
        }
        // Row 5 has no path cell and is left out.
        QStringList vistos;
        QPoint onde;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &p) -> QAction * {
            onde = p;
            for (QAction *a : m.actions())
                vistos << a->data().toString();
            return m.actions().at(1);
        });
        j->_mostrar_menu_perfis_agendamento();
        QCOMPARE(vistos, (QStringList{"/b & c", "/d", "/a", "/c", "/e"}));
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/d"));
        QCOMPARE(onde, j->btn_agenda_perfil->mapToGlobal(QPoint(0, j->btn_agenda_perfil->height())));

        // Closing the menu without a choice keeps the previous one.
        agendamento_ui::set_executor_menu_para_testes([](QMenu &, const QPoint &) -> QAction * { return nullptr; });
        j->_mostrar_menu_perfis_agendamento();
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/d"));
    }

    void menu_vazio_tem_so_o_aviso() {
        auto j = nova_janela();
        j->table_profiles->setRowCount(0);
        QStringList textos;
        bool habilitada = true;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &) -> QAction * {
            for (QAction *a : m.actions()) {
                textos << a->text();
                habilitada = a->isEnabled();
            }
            return m.actions().value(0);
        });
        j->_mostrar_menu_perfis_agendamento();
        QCOMPARE(textos, QStringList{"No profile found -- use 'Select manually' next to it"});
        QVERIFY(!habilitada);
        QVERIFY(j->_perfil_agenda_selecionado.isEmpty());
    }

    // The button runs a whole-computer scan first, then shows the menu.
    void botao_busca_e_mostra_o_menu() {
        auto j = nova_janela();
        bool mostrou = false;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &, const QPoint &) -> QAction * {
            mostrou = true;
            return nullptr;
        });
        j->btn_agenda_perfil->click();
        const bool desabilitado = !j->btn_agenda_perfil->isEnabled();
        const QString texto = j->btn_agenda_perfil->text();
        QVERIFY(j->agenda_prof_worker);
        QTRY_VERIFY_WITH_TIMEOUT(mostrou, 20000);
        if (desabilitado) // the scan may end before the first look
            QCOMPARE(texto, QStringLiteral("🔎 Searching for profiles on all drives..."));
        QVERIFY(j->btn_agenda_perfil->isEnabled());
        QCOMPARE(j->btn_agenda_perfil->text(), QStringLiteral("Click to choose a profile..."));
        QVERIFY(j->log_area->toPlainText().contains(
            QStringLiteral("Searching for ALL Thunderbird profiles on all drives")));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The menu's scan ending while the Find Emails whole-computer scan still runs leaves that scan's state alone:
    // its button stays disabled (no second scan over it) and its wait cursor stays up.
    void fim_da_busca_nao_mexe_na_busca_ampliada() {
        auto j = nova_janela();
        agendamento_ui::set_executor_menu_para_testes([](QMenu &, const QPoint &) -> QAction * { return nullptr; });
        j->btn_expand_search->setEnabled(false);         // as the running whole-computer scan left it
        QApplication::setOverrideCursor(Qt::WaitCursor); // that scan's wait cursor
        QApplication::setOverrideCursor(Qt::WaitCursor); // this menu's own scan
        j->_on_busca_completa_perfis_agendamento({});
        const bool botao_ficou_desabilitado = !j->btn_expand_search->isEnabled();
        const bool cursor_ficou = QApplication::overrideCursor() != nullptr;
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QVERIFY(botao_ficou_desabilitado);
        QVERIFY(cursor_ficou);
        QVERIFY(j->btn_agenda_perfil->isEnabled());
    }

    // A profile the scan finds is added to the table, preselected when nothing was chosen, and offered in the menu.
    void perfil_achado_pela_busca_entra_no_menu() {
        const QString unidade = caso(QStringLiteral("drive"));
        const QString achado = QDir(unidade).filePath(QStringLiteral("old/Profiles/x.default"));
        gravar(QDir(achado).filePath(QStringLiteral("prefs.js")), "user_pref(\"a\", 1);\n");
        QDir().mkpath(QDir(achado).filePath(QStringLiteral("Mail")));
        const QByteArray antes = qgetenv("TIVORE_DRIVE_ROOTS");
        qputenv("TIVORE_DRIVE_ROOTS", unidade.toUtf8());
        auto j = nova_janela();
        QStringList oferecidos;
        agendamento_ui::set_executor_menu_para_testes([&](QMenu &m, const QPoint &) -> QAction * {
            for (QAction *a : m.actions())
                oferecidos << QDir::fromNativeSeparators(a->data().toString());
            return nullptr;
        });
        j->abrir_menu_perfis_agendamento();
        QTRY_VERIFY_WITH_TIMEOUT(!oferecidos.isEmpty(), 20000);
        qputenv("TIVORE_DRIVE_ROOTS", antes);
        QCOMPARE(oferecidos, QStringList{QDir::fromNativeSeparators(achado)});
        QCOMPARE(QDir::fromNativeSeparators(j->_perfil_agenda_selecionado), QDir::fromNativeSeparators(achado));
        QCOMPARE(j->btn_agenda_perfil->toolTip(), j->_perfil_agenda_selecionado);
    }

    void escolha_das_pastas() {
        auto j = nova_janela();
        const QString existente = caso(QStringLiteral("existing"));
        QDir().mkpath(existente);
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::pasta(QStringLiteral("/chosen/dest")));
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::pasta(QStringLiteral("/chosen/profile")));
        roteiro.responder(dialogos::Resposta::esc());
        j->txt_agenda_destino->setText(QStringLiteral("  ") + existente + QStringLiteral(" "));
        j->browse_agenda_destino();
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Select Destination for Automatic Backups"));
        QCOMPARE(roteiro.pedidos.at(0).caminho, existente);
        QCOMPARE(j->txt_agenda_destino->text(), QStringLiteral("/chosen/dest"));
        j->browse_agenda_destino(); // the typed folder does not exist: default start folder; cancel keeps the text
        QCOMPARE(roteiro.pedidos.at(1).caminho, PASTA_PADRAO_SALVAR());
        QCOMPARE(j->txt_agenda_destino->text(), QStringLiteral("/chosen/dest"));
        j->browse_agenda_perfil_manual();
        QCOMPARE(roteiro.pedidos.at(2).titulo, QStringLiteral("Select Thunderbird Profile Folder"));
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/chosen/profile"));
        j->browse_agenda_perfil_manual();
        QCOMPARE(j->_perfil_agenda_selecionado, QStringLiteral("/chosen/profile"));
    }

    // ---- ACTIVATE / DEACTIVATE ----

    void ativar_semanal_grava_e_confirma() {
        FakeSchtasks fake;
        auto j = nova_janela();
        const QString destino = caso(QStringLiteral("new/dest"));
        j->_selecionar_perfil_agendamento(QStringLiteral(" ") + _perfil + QStringLiteral("  "));
        j->txt_agenda_destino->setText(QStringLiteral("  ") + destino + QStringLiteral(" "));
        j->txt_agenda_nome->setText(QStringLiteral("   "));
        j->combo_agenda_dia->setCurrentText(QStringLiteral("Thursday"));
        j->spin_agenda_hora->setValue(3);
        j->spin_agenda_minuto->setValue(5);
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QCOMPARE(fake.chamadas().size(), 1);
        QCOMPARE(fake.chamadas()[0].first(), QStringLiteral("/Create"));
        QVERIFY(QFileInfo(destino).isDir());
        QCOMPARE(ler(arquivo_config()),
                 QStringLiteral(
                     "{\r\n  \"perfil_origem\": \"%1\",\r\n  \"pasta_destino\": \"%2\",\r\n  \"nome_base\": "
                     "\"Backup_Thunderbird\",\r\n  \"ativo\": true,\r\n  \"modo\": \"semanal\",\r\n  \"dia_semana\": "
                     "\"Thursday\",\r\n  \"hora\": 3,\r\n  \"minuto\": 5\r\n}")
                     .arg(_perfil, destino)
                     .toUtf8());
        QCOMPARE(j->lbl_status_agendamento->text(),
                 QStringLiteral("🟢 Schedule: ACTIVE — every Thursday at 03:05."));
        QVERIFY(j->log_area->toPlainText().contains(
            QStringLiteral("[SCHEDULE] Automatic backup ACTIVATED: every Thursday at 03:05, from '%1' to '%2'.")
                .arg(_perfil, destino)));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Activated"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Information);
        QCOMPARE(roteiro.pedidos[0].texto,
                 QStringLiteral(
                     "Done! The backup will run by itself every Thursday at 03:05, even with the program closed."));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Switching to every N days replaces the whole record: no weekly key survives.
    void ativar_a_cada_n_dias_substitui_o_registro() {
        FakeSchtasks fake;
        gravar(arquivo_config(), "{\"dia_semana\": \"Monday\", \"extra\": 1}");
        auto j = nova_janela();
        const QString destino = caso(QStringLiteral("d"));
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(destino);
        j->txt_agenda_nome->setText(QStringLiteral("Nightly"));
        j->chk_agenda_a_cada_dias->click();
        j->spin_agenda_intervalo_dias->setValue(7);
        j->spin_agenda_intervalo_hora->setValue(23);
        j->spin_agenda_intervalo_minuto->setValue(59);
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        const auto c = carregar_config_agendamento();
        QVERIFY(c.has_value());
        QStringList chaves;
        for (auto it = c->dados.begin(); it != c->dados.end(); ++it)
            chaves << QString::fromStdString(it.key());
        QCOMPARE(chaves, (QStringList{"perfil_origem", "pasta_destino", "nome_base", "ativo", "modo", "intervalo_dias",
                                      "inicio", "hora", "minuto"}));
        QCOMPARE(c->texto("inicio"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(c->inteiro("intervalo_dias"), std::optional<qint64>(7));
        const QDateTime primeira = proxima_execucao_a_cada_n_dias(7, 23, 59);
        QCOMPARE(roteiro.pedidos.at(0).texto,
                 QStringLiteral(
                     "Done! The backup will run by itself every 7 day(s), at 23:59, starting today, even with the "
                     "program closed.\n\nThe first run will be on %1.")
                     .arg(primeira.toString(QStringLiteral("dd/MM/yyyy 'at' HH:mm"))));
        QVERIFY(j->log_area->toPlainText().contains(
            QStringLiteral("[SCHEDULE] Automatic backup ACTIVATED: every 7 day(s) at 23:59, starting today, from '")));
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t *>(fake.xml_recebido().constData() + 2),
                                   (fake.xml_recebido().size() - 2) / 2)
                    .contains(QStringLiteral("<DaysInterval>7</DaysInterval>")));
    }

    void ativar_data_especifica() {
        FakeSchtasks fake;
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(caso(QStringLiteral("d")));
        j->chk_agenda_data_especifica->click();
        const QDate amanha = QDate::currentDate().addDays(1);
        j->date_agenda_especifica->setDate(amanha);
        j->spin_agenda_especifica_hora->setValue(9);
        j->spin_agenda_especifica_minuto->setValue(30);
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        const auto c = carregar_config_agendamento();
        QCOMPARE(c->texto("data_especifica"), amanha.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(!c->contem("dia_semana"));
        const QString quando = amanha.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" at 09:30");
        QCOMPARE(
            roteiro.pedidos.at(0).texto,
            QStringLiteral("Done! The backup will run by itself on %1, even with the program closed.").arg(quando));
        QVERIFY(j->log_area->toPlainText().contains(QStringLiteral("ACTIVATED (single date): ") + quando));
        QCOMPARE(j->lbl_status_agendamento->text(),
                 QStringLiteral("🟢 Schedule: ACTIVE — on %1 at 09:30 (one time only).")
                     .arg(amanha.toString(QStringLiteral("yyyy-MM-dd"))));
    }

    void avisos_antes_de_qualquer_tarefa_data() {
        QTest::addColumn<QString>("origem"); // %P: the fixture profile
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("data_passada");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("destino_criado");
        QTest::newRow("no source") << ""
                                   << "d" << false << "Choose a valid source profile before activating the schedule."
                                   << false;
        QTest::newRow("source gone") << "%P-gone"
                                     << "d" << false << "Choose a valid source profile before activating the schedule."
                                     << false;
        QTest::newRow("no destination") << "%P"
                                        << "  " << false
                                        << "Choose the backup destination folder before activating the schedule."
                                        << false;
        QTest::newRow("moment passed") << "%P"
                                       << "d" << true
                                       << "The chosen date and time have already passed. Choose a moment in the future."
                                       << true;
    }
    void avisos_antes_de_qualquer_tarefa() {
        QFETCH(QString, origem);
        QFETCH(QString, destino);
        QFETCH(bool, data_passada);
        QFETCH(QString, texto);
        QFETCH(bool, destino_criado);
        FakeSchtasks fake;
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(QString(origem).replace(QStringLiteral("%P"), _perfil));
        const QString pasta = destino.trimmed().isEmpty() ? destino : caso(destino);
        j->txt_agenda_destino->setText(pasta);
        if (data_passada) {
            j->chk_agenda_data_especifica->click();
            const QDateTime agora = QDateTime::currentDateTime();
            j->date_agenda_especifica->setDate(agora.date());
            j->spin_agenda_especifica_hora->setValue(agora.time().hour());
            j->spin_agenda_especifica_minuto->setValue(agora.time().minute()); // this minute counts as passed
        }
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Attention"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Warning);
        QCOMPARE(roteiro.pedidos[0].texto, texto);
        QVERIFY(fake.chamadas().isEmpty());
        QVERIFY(!QFileInfo::exists(arquivo_config()));
        if (!pasta.trimmed().isEmpty())
            QCOMPARE(QFileInfo(pasta).isDir(), destino_criado);
        QVERIFY(!QApplication::overrideCursor());
    }

    void nome_base_invalido_recusado_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("parent folder") << "../fora";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("colon") << "bad:name";
    }
    void nome_base_invalido_recusado() {
        QFETCH(QString, nome);
        FakeSchtasks fake;
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(_perfil);
        const QString pasta = caso(QStringLiteral("d"));
        j->txt_agenda_destino->setText(pasta);
        j->txt_agenda_nome->setText(nome);
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Attention"));
        QVERIFY2(
            roteiro.pedidos[0].texto.startsWith(QStringLiteral("The backup name can't be used as a folder name:\n") +
                                                nome + QStringLiteral("\n\n")),
            qPrintable(roteiro.pedidos[0].texto));
        QVERIFY(fake.chamadas().isEmpty());
        QVERIFY(!QFileInfo::exists(arquivo_config()));
        QVERIFY(!QFileInfo::exists(pasta));
    }

    void ativacao_recusada_nao_grava() {
        FakeSchtasks fake;
        fake.responder(QStringLiteral("create"), 1, {}, "ERROR: Access is denied.\r\n");
        gravar(arquivo_config(), "{\"ativo\": false, \"modo\": \"semanal\"}");
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(_perfil);
        const QString destino = caso(QStringLiteral("made/anyway"));
        j->txt_agenda_destino->setText(destino);
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QCOMPARE(roteiro.pedidos[0].icone, QMessageBox::Critical);
        QCOMPARE(roteiro.pedidos[0].texto,
                 QStringLiteral(
                     "Windows refused to create the scheduled task.\n\nTechnical detail: ERROR: Access is denied.\n"
                     "\n\nTip: try running Tivoré Tool as Administrator and activating it again."));
        QCOMPARE(ler(arquivo_config()), QByteArray("{\"ativo\": false, \"modo\": \"semanal\"}"));
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        QVERIFY(QFileInfo(destino).isDir());
        QVERIFY(!j->log_area->toPlainText().contains(QStringLiteral("ACTIVATED")));
    }

    // Neither systemd nor cron: the sub-tab says so as it opens, and ACTIVATE is off with that reason.
    void sem_agendador_de_tarefas_explica() {
        const QByteArray antes = qgetenv("TIVORE_SCHTASKS");
        qunsetenv("TIVORE_SCHTASKS");
        auto j = nova_janela();
        const QString motivo = QStringLiteral("Automatic backups can't be scheduled on this computer: it has neither "
                                              "a systemd user instance (\"systemctl --user\") nor cron (\"crontab\").");
        QCOMPARE(j->lbl_agenda_info->text(), motivo);
        QVERIFY(!j->btn_ativar_agendamento->isEnabled());
        QCOMPARE(j->btn_ativar_agendamento->toolTip(), motivo);
        QVERIFY(j->btn_desativar_agendamento->isEnabled());
        // Reached all the same (a shortcut, a test): it says the same and keeps nothing.
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        if (!antes.isEmpty())
            qputenv("TIVORE_SCHTASKS", antes);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QCOMPARE(roteiro.pedidos[0].texto, motivo);
        QVERIFY(!QFileInfo::exists(arquivo_config()));
    }

    // On Linux the sub-tab names the scheduler that will start the backup, and what it can promise.
    void textos_do_agendador_data() {
        QTest::addColumn<bool>("systemd");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("systemd timer") << true << "A systemd timer of your user starts it and can wake the computer"
                                       << "the timer will wake it up";
        QTest::newRow("cron") << false << "Your user's cron starts it."
                              << "Cron can't wake the computer";
    }
    void textos_do_agendador() {
        QFETCH(bool, systemd);
        QFETCH(QString, info);
        QFETCH(QString, aviso);
        FakeAgendadorLinux fake;
        fake.responder_systemctl(QStringLiteral("show-environment"), systemd ? 0 : 1);
        auto j = nova_janela();
        QVERIFY2(j->lbl_agenda_info->text().contains(info), qPrintable(j->lbl_agenda_info->text()));
        QVERIFY2(j->lbl_agenda_aviso->text().contains(aviso), qPrintable(j->lbl_agenda_aviso->text()));
        for (QLabel *l : {j->lbl_agenda_info, j->lbl_agenda_aviso}) {
            QVERIFY(!l->text().contains(QStringLiteral("Windows")));
            QVERIFY(!l->text().contains(QStringLiteral("Task Scheduler")));
        }
        QVERIFY(j->btn_ativar_agendamento->isEnabled());
    }

    // ACTIVATE on Linux: the timer is set up and the schedule kept; a refusal comes in systemd's words,
    // without a word of Windows or Administrator.
    void ativacao_linux_data() {
        QTest::addColumn<bool>("systemd");
        QTest::addColumn<int>("recusa");
        QTest::newRow("systemd") << true << 0;
        QTest::newRow("systemd refuses") << true << 1;
        QTest::newRow("cron") << false << 0;
        QTest::newRow("cron refuses") << false << 1;
    }
    void ativacao_linux() {
        QFETCH(bool, systemd);
        QFETCH(int, recusa);
        FakeAgendadorLinux fake;
        fake.responder_systemctl(QStringLiteral("show-environment"), systemd ? 0 : 1);
        if (recusa) {
            fake.responder_systemctl(QStringLiteral("enable"), 1, "Failed to enable unit: Access denied\n");
            fake.responder_crontab(QStringLiteral("-"), 1, "crontab: your UID isn't in the passwd file.\n");
        }
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        if (!recusa) {
            QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Activated"));
            QVERIFY(ler(arquivo_config()).contains("\"ativo\": true"));
            if (systemd)
                QVERIFY(fake.chamadas_systemctl().contains(
                    QStringLiteral("--user enable --now TivoreTool_BackupAutomatico.timer")));
            else
                QVERIFY(fake.tabela().contains("--backup-agendado # TivoreTool_BackupAutomatico"));
            return;
        }
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        const QString &t = roteiro.pedidos[0].texto;
        QVERIFY2(t.contains(systemd ? QStringLiteral("systemd refused to set up the backup timer.\n\nTechnical "
                                                     "detail: Failed to enable unit: Access denied\n")
                                    : QStringLiteral("cron refused the backup's line in your crontab.\n\nTechnical "
                                                     "detail: crontab: your UID isn't in the passwd file.\n")),
                 qPrintable(t));
        QVERIFY(!t.contains(QStringLiteral("Windows")));
        QVERIFY(!t.contains(QStringLiteral("Administrator")));
        QVERIFY(!QFileInfo::exists(arquivo_config()));
    }

    // A registered task whose record could not be saved is taken back.
    void gravacao_falha_desfaz_a_tarefa() {
        FakeSchtasks fake;
        QDir().mkpath(arquivo_config()); // a folder where the file goes
        auto j = nova_janela();
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        const auto c = fake.chamadas();
        QCOMPARE(c.size(), 2);
        QCOMPARE(c[0].first(), QStringLiteral("/Create"));
        QCOMPARE(c[1], (QStringList{"/Delete", "/TN", "TivoreTool_BackupAutomatico", "/F"}));
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QVERIFY(roteiro.pedidos[0].texto.startsWith(QStringLiteral(
            "The schedule could not be saved, so the automatic backup was not activated. The scheduled task "
            "was removed again.\n\nTechnical detail: ")));
        QVERIFY(!j->log_area->toPlainText().contains(QStringLiteral("ACTIVATED")));
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    // No data folder: the window still opens, and both buttons say why nothing was kept.
    void pasta_de_dados_impossivel() {
        gravar(QDir(_pd).filePath(QStringLiteral("RurOzezeVuviv")), "a file in the way");
        FakeSchtasks fake;
        auto j = nova_janela();
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
        j->_selecionar_perfil_agendamento(_perfil);
        j->txt_agenda_destino->setText(caso(QStringLiteral("d")));
        dialogos::RoteiroDialogos roteiro;
        j->ativar_backup_agendado();
        QVERIFY(fake.chamadas().isEmpty());
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not activate"));
        QVERIFY(roteiro.pedidos[0].texto.contains(QStringLiteral("data folder")));
        j->desativar_backup_agendado();
        QCOMPARE(fake.chamadas().size(), 1);
        QCOMPARE(roteiro.pedidos.size(), 2);
        QCOMPARE(roteiro.pedidos[1].titulo, QStringLiteral("Could not deactivate"));
        QVERIFY(!j->log_area->toPlainText().contains(QStringLiteral("DEACTIVATED.")));
        QVERIFY(!QApplication::overrideCursor());
    }

    void desativar_data() {
        QTest::addColumn<QByteArray>("antes"); // "-": no file
        QTest::addColumn<QByteArray>("depois");
        QTest::newRow("no file") << QByteArray("-") << QByteArray("{\r\n  \"ativo\": false\r\n}");
        QTest::newRow("keeps every other key")
            << QByteArray("{\"perfil_origem\": \"/p\", \"ativo\": true, \"modo\": \"semanal\", \"x\": 1}")
            << QByteArray("{\r\n  \"perfil_origem\": \"/p\",\r\n  \"ativo\": false,\r\n  \"modo\": \"semanal\",\r\n  "
                          "\"x\": 1\r\n}");
        QTest::newRow("unreadable file") << QByteArray("{bad") << QByteArray("{\r\n  \"ativo\": false\r\n}");
    }
    void desativar() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, depois);
        FakeSchtasks fake;
        fake.responder(QStringLiteral("delete"), 1, {}, "ERROR: The system cannot find the file specified.\n");
        fake.responder(QStringLiteral("query"), 1); // no such task: counts as deleted
        if (antes != "-")
            gravar(arquivo_config(), antes);
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->desativar_backup_agendado();
        QCOMPARE(ler(arquivo_config()), depois);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Deactivated"));
        QCOMPARE(roteiro.pedidos[0].texto, QStringLiteral("The automatic backup has been deactivated."));
        QVERIFY(j->log_area->toPlainText().contains(QStringLiteral("[SCHEDULE] Automatic backup DEACTIVATED.")));
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    // The notice's "ℹ️" is an emoji presentation sequence: it comes from the colour emoji face,
    // not as the plain letter the text face also has.
    void aviso_com_emoji_em_cores() {
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("the colour emoji font is not installed");
        const QFont fonte = QApplication::font();
        const QPalette paleta = QApplication::palette();
        aplicar_aparencia(*qApp);
        struct Restaurar {
            QFont f;
            QPalette p;
            ~Restaurar() {
                QApplication::setFont(f);
                QApplication::setPalette(p);
            }
        } restaurar{fonte, paleta};
        FakeSchtasks fake;
        auto j = nova_janela();
        QLabel *aviso = nullptr;
        for (QLabel *l : j->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("If the computer is asleep")))
                aviso = l;
        QVERIFY(aviso);
        QCOMPARE(aviso->textFormat(), Qt::RichText);
        // The sign as the notice draws it, on white with black text so that only the emoji has colour.
        QLabel sinal;
        sinal.setTextFormat(aviso->textFormat());
        sinal.setText(aviso->text().left(aviso->text().indexOf(QStringLiteral(" If the computer"))));
        sinal.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; font-size: 40px; }"));
        sinal.resize(120, 80);
        const QImage img = sinal.grab().toImage();
        int coloridos = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                coloridos += QColor(img.pixel(x, y)).hsvSaturation() > 120;
        QVERIFY2(coloridos > 20, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloridos)));
    }

    // No task scheduler on this system (Linux without TIVORE_SCHTASKS): no task exists, so the
    // schedule is switched off and confirmed.
    void desativar_sem_agendador() {
        const QByteArray antes = qgetenv("TIVORE_SCHTASKS");
        qunsetenv("TIVORE_SCHTASKS");
        gravar(arquivo_config(), "{\"ativo\": true, \"modo\": \"semanal\"}");
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->desativar_backup_agendado();
        if (!antes.isEmpty())
            qputenv("TIVORE_SCHTASKS", antes);
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Schedule Deactivated"));
        QCOMPARE(ler(arquivo_config()), QByteArray("{\r\n  \"ativo\": false,\r\n  \"modo\": \"semanal\"\r\n}"));
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🔴 Schedule: DEACTIVATED"));
    }

    void desativacao_recusada_mantem_ativo() {
        FakeSchtasks fake;
        fake.responder(QStringLiteral("delete"), 1, {}, "ERROR: Access is denied.\n");
        fake.responder(QStringLiteral("query"), 0); // the task is still there
        const QByteArray ativo =
            "{\"ativo\": true, \"modo\": \"semanal\", \"dia_semana\": \"Monday\", \"hora\": 3, \"minuto\": 0}";
        gravar(arquivo_config(), ativo);
        auto j = nova_janela();
        dialogos::RoteiroDialogos roteiro;
        j->desativar_backup_agendado();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos[0].titulo, QStringLiteral("Could not deactivate"));
        QCOMPARE(roteiro.pedidos[0].texto, QStringLiteral("Technical detail: ERROR: Access is denied.\n"));
        QCOMPARE(ler(arquivo_config()), ativo);
        QCOMPARE(j->lbl_status_agendamento->text(), QStringLiteral("🟢 Schedule: ACTIVE — every Monday at 03:00."));
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TstAbaAgendamento)
#include "tst_aba_agendamento.moc"
