/*
 * Builds a window and an isolated set of folders for each test, then reduces the page's many
 * widgets to short strings that tests can compare. A derived class calls preparar() before each
 * test and limpar() after it. The order matters: preparar() moves ProgramData to a new numbered
 * folder, a test may then write a saved record there with gravar(), and only then does
 * nova_janela() build the window, whose page loads that record.
 */
#pragma once
// The Automatic Backup sub-tab's tests, in two programs (the page and its profile; ACTIVATE and
// DEACTIVATE) so each stays short: their helpers and the folders every test starts from.
#include "app/caminhos.h"
#include "app/ui/inicio.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "schedule/config_agendamento.h"
#include "schedule/fake_agendador_linux.h"
#include "schedule/fake_schtasks.h"
#include "schedule/tarefa_agendada.h"
#include "schedule/ui/menu_perfis_agendamento.h"
#include "schedule/ui/pagina_agendamento.h"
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

// A file that can't be opened reads as empty, so a test that must tell a missing file from an
// empty one checks for existence itself.
inline QByteArray ler(const QString &p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. The bytes are on disk once this returns, because the QFile
// destructor closes the file.
inline void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

inline std::unique_ptr<TarvelinApp> nova_janela() {
    OpcoesTarvelinApp o;
    o.mostrar_boas_vindas = false;
    o.verificar_atualizacao = false;
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    return std::make_unique<TarvelinApp>(o);
}

// Which of the nine value widgets are enabled, as "W" (weekly), "D" (date), "N" (every N days) groups.
inline QString habilitados(TarvelinApp &janela) {
    const PaginaAgendamento &j = *janela.pagina_agendamento();
    QString r;
    const bool w =
        j.combo_agenda_dia()->isEnabled() && j.spin_agenda_hora()->isEnabled() && j.spin_agenda_minuto()->isEnabled();
    const bool w_any =
        j.combo_agenda_dia()->isEnabled() || j.spin_agenda_hora()->isEnabled() || j.spin_agenda_minuto()->isEnabled();
    const bool d = j.date_agenda_especifica()->isEnabled() && j.spin_agenda_especifica_hora()->isEnabled() &&
                   j.spin_agenda_especifica_minuto()->isEnabled();
    const bool d_any = j.date_agenda_especifica()->isEnabled() || j.spin_agenda_especifica_hora()->isEnabled() ||
                       j.spin_agenda_especifica_minuto()->isEnabled();
    const bool n = j.spin_agenda_intervalo_dias()->isEnabled() && j.spin_agenda_intervalo_hora()->isEnabled() &&
                   j.spin_agenda_intervalo_minuto()->isEnabled();
    const bool n_any = j.spin_agenda_intervalo_dias()->isEnabled() || j.spin_agenda_intervalo_hora()->isEnabled() ||
                       j.spin_agenda_intervalo_minuto()->isEnabled();
    // Comparing "all enabled" with "any enabled" catches a group that was switched only in part: a
    // day combo enabled beside disabled time fields gives "mixed", never "W".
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

// Each box is tested on its own, so two boxes checked at once would show as "WD" and fail a
// comparison with "W".
inline QString marcados(TarvelinApp &janela) {
    const PaginaAgendamento &j = *janela.pagina_agendamento();
    QString r;
    if (j.chk_agenda_semanal()->isChecked())
        r += QLatin1Char('W');
    if (j.chk_agenda_data_especifica()->isChecked())
        r += QLatin1Char('D');
    if (j.chk_agenda_a_cada_dias()->isChecked())
        r += QLatin1Char('N');
    return r;
}

class FixtureAbaAgendamento : public QObject {
protected:
    QTemporaryDir _raiz;
    int _n = 0;
    QString _pd;
    QString _perfil;

    QString arquivo_config() const {
        return QDir(_pd).filePath(QStringLiteral("RurOzezeVuviv/agendamento_backup.json"));
    }
    // Only builds the path and creates nothing: in the third test, "d" gives "3/d" under the
    // temporary root.
    QString caso(const QString &nome) const { return QDir(_raiz.filePath(QString::number(_n))).filePath(nome); }

    // A fresh ProgramData and source profile for each test.
    void preparar() {
        // Must come first, since caso() uses the number for both paths below.
        ++_n;
        _pd = caso(QStringLiteral("ProgramData"));
        QDir().mkpath(_pd);
        qputenv("ProgramData", _pd.toUtf8());
        _perfil = caso(QStringLiteral("perfil"));
        gravar(QDir(_perfil).filePath(QStringLiteral("prefs.js")), "x");
    }
    // Test menus capture locals by reference, so they must not outlive their test.
    void limpar() { agendamento_ui::set_executor_menu_para_testes({}); }
};
