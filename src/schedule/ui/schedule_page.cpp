// The "📅 Automatic Backup" sub-tab: its fields, the three exclusive modes,
// the loading of the saved schedule and the status line.
#include "base/ui/texto_emoji.h"
#include "platform/task_scheduler.h"
#include "profiles/global_profiles_worker.h"
#include "schedule/config_agendamento.h"
#include "schedule/status_agendamento.h"
#include "schedule/tarefa_agendada.h"
#include "schedule/ui/pagina_agendamento.h"
#include "schedule/ui/spinbox_com_zero.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString NEGRITO = QStringLiteral("font-weight: bold;");

// The parent passed here owns the label, so callers may drop the pointer when they never change
// the text again. An empty style string leaves the inherited look, and long sentences need quebra
// set to true or they stay on one line.
QLabel *rotulo(const QString &texto, const QString &estilo, QWidget *pai, bool quebra = false) {
    auto *l = new QLabel(texto, pai);
    if (!estilo.isEmpty())
        l->setStyleSheet(estilo);
    l->setWordWrap(quebra);
    return l;
}

// Builds one hour or minute field with the range 0 to maximo. Wrapping makes the arrows go round,
// so 23 steps up to 00 and 00 steps down to the maximum, but a wrapping minute does not carry into
// the hour. The habilitado flag has to agree with the mode that is checked when the page is built,
// since no toggle handler runs until a box changes.
SpinBoxComZero *spin_horario(int maximo, int valor, bool habilitado, QWidget *pai) {
    auto *s = new SpinBoxComZero(pai);
    s->setRange(0, maximo);
    s->setValue(valor);
    s->setWrapping(true);
    s->setAlignment(Qt::AlignCenter);
    s->setFixedWidth(50);
    s->setEnabled(habilitado);
    return s;
}

// A stored hour or minute, when the record has both and both read as whole numbers.
bool ler_horario(const ConfigAgendamento &c, int *hora, int *minuto) {
    // Hour and minute are taken as a pair: when either is absent or unreadable the outputs stay
    // untouched, so a caller never mixes a stored hour with a default minute.
    if (!c.presente("hora") || !c.presente("minuto"))
        return false;
    const auto h = c.inteiro("hora");
    const auto m = c.inteiro("minuto");
    // The clamp below only keeps the narrowing to int from changing the number into a plausible
    // one: 4294967299 would otherwise turn into 3. The real limits come from the spin boxes, whose
    // setValue pulls a stored hour of 30 down to 23 and one of -5 up to 0.
    if (!h || !m)
        return false;
    *hora = int(std::clamp<qint64>(*h, -1000000, 1000000));
    *minuto = int(std::clamp<qint64>(*m, -1000000, 1000000));
    return true;
}

// The two texts land in different places: info is the paragraph under the page title, aviso the
// coloured box at the bottom.
struct TextosAgendador {
    QString info;
    QString aviso;
};

// What the sub-tab promises depends on who will start the backup.
TextosAgendador textos_do_agendador(platform::AgendadorSistema agendador, const QString &motivo) {
    switch (agendador) {
    // Breaks out to the return after the switch, which holds the Windows texts and also serves as
    // the fallback for a value that matches no case.
    case platform::AgendadorSistema::Schtasks:
        break;
    case platform::AgendadorSistema::SystemdUsuario:
        // A user's timer can't wake the computer (only system timers may); Persistent=true runs a missed start
        // when the user's systemd starts again, that is at the next start of the session.
        return {
            QStringLiteral("Set it up once and let your computer take care of the backup: every week, every few "
                           "days or on a specific date. A systemd timer of your user starts it while you are "
                           "logged in."),
            QStringLiteral("ℹ️ The timer can't wake the computer. If the computer is asleep or turned off at that "
                           "moment, or you are logged out, the missed backup runs later, at the latest at the "
                           "next start of your session.")};
    case platform::AgendadorSistema::Cron:
        return {QStringLiteral("Set it up once and let your computer take care of the backup: every week, every few "
                               "days or on a specific date. Your user's cron starts it."),
                QStringLiteral("ℹ️ This computer has no systemd timers for your user, so cron starts the backup. "
                               "Cron can't wake the computer: if it is asleep or turned off at that moment, that "
                               "backup does not run.")};
    // With no scheduler the reason reported by the platform takes the place of the introduction,
    // so the page explains itself where it would otherwise make a promise.
    case platform::AgendadorSistema::Nenhum:
        return {motivo, QStringLiteral("ℹ️ Install cron (or log in to a desktop session with systemd) to schedule "
                                       "automatic backups; a backup by hand works as always.")};
    }
    return {QStringLiteral("Set it up once and let Windows take care of the backup: every week, every few "
                           "days or on a specific date. Task Scheduler can wake the computer when it is asleep."),
            QStringLiteral("ℹ️ If the computer is asleep, the task will be set to wake it up. If it is turned off, "
                           "Windows can't run the backup at that moment, but the 'start as soon as possible' option "
                           "will also be enabled.")};
}

} // namespace

// The constructor builds the whole page and loads the saved schedule into it, so the fields exist
// and hold their starting values once it returns. The page itself is the tab that receives the
// layout.
PaginaAgendamento::PaginaAgendamento(JanelaDasPaginas &janela, PedidosPaginaAgendamento pedidos, QWidget *parent)
    : Pagina(janela, parent), _pedidos(std::move(pedidos)) {
    setup_scheduled_backup_tab(this);
}

// Lists the profile scan's worker whenever the pointer is set, without asking whether its thread
// still runs; a caller that cares has to check that itself.
QList<WorkerThread *> PaginaAgendamento::trabalhos() const {
    if (_agenda_prof_worker)
        return {_agenda_prof_worker};
    return {};
}

// Builds the rows from top to bottom with their defaults, connects the signals, and only then
// reads the saved schedule. That order matters: loading writes into nearly every field and relies
// on the toggled connections to switch the mode, so a new field must be created before the two
// calls at the end.
void PaginaAgendamento::setup_scheduled_backup_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    layout->addWidget(rotulo(QStringLiteral("📅 Automatic Backup"),
                             QStringLiteral("font-size: 18px; font-weight: bold; color: #2c3e50;"), tab));
    QString motivo_sem_agendador;
    // Asked once per page. The answer picks the texts and decides whether the activate button
    // works, and the reason string is used again as that button's tooltip.
    const platform::AgendadorSistema agendador = platform::agendador_do_sistema(&motivo_sem_agendador);
    _agendador_sistema = int(agendador);
    const TextosAgendador textos = textos_do_agendador(agendador, motivo_sem_agendador);
    _lbl_agenda_info = rotulo(textos.info, QStringLiteral("color: #555;"), tab, true);
    layout->addWidget(_lbl_agenda_info);
    layout->addWidget(
        rotulo(QStringLiteral("Choose the source Profile. The one at the top of the list is the one you opened "
                              "recently."),
               QStringLiteral("font-weight: bold; color: #1a5276; padding-top: 6px;"), tab, true));

    auto *row_perfil = new QHBoxLayout;
    _btn_agenda_perfil = new QPushButton(QStringLiteral("Click to choose a profile..."), tab);
    _btn_agenda_perfil->setStyleSheet(
        QStringLiteral("text-align: left; padding: 6px 10px; background-color: #2b5c8f; color: "
                       "white; font-weight: bold; border: none; border-radius: 3px;"));
    _btn_agenda_perfil->setMinimumHeight(32);
    connect(_btn_agenda_perfil, &QPushButton::clicked, this, [this] { abrir_menu_perfis_agendamento(); });
    // The button's first caption is a prompt and not a path. The chosen profile is kept in this
    // separate string, and empty means that none has been chosen yet.
    _perfil_agenda_selecionado.clear();
    row_perfil->addWidget(_btn_agenda_perfil, 1);
    _btn_agenda_manual = new QPushButton(QStringLiteral("Select manually"), tab);
    connect(_btn_agenda_manual, &QPushButton::clicked, this, [this] { browse_agenda_perfil_manual(); });
    row_perfil->addWidget(_btn_agenda_manual);
    layout->addLayout(row_perfil);

    layout->addWidget(
        rotulo(QStringLiteral("💾 Backup destination:"), QStringLiteral("font-weight: bold; padding-top: 6px;"), tab));
    auto *row_destino2 = new QHBoxLayout;
    _txt_agenda_destino = new QLineEdit(tab);
    _txt_agenda_destino->setPlaceholderText(QStringLiteral("Folder where the backups will be saved..."));
    row_destino2->addWidget(_txt_agenda_destino);
    _btn_agenda_destino = new QPushButton(QStringLiteral("Select..."), tab);
    connect(_btn_agenda_destino, &QPushButton::clicked, this, [this] { browse_agenda_destino(); });
    row_destino2->addWidget(_btn_agenda_destino);
    layout->addLayout(row_destino2);

    layout->addWidget(
        rotulo(QStringLiteral("🏷️ Base name of the backups: (you can leave it, I'll add the run date to the right "
                              "of the name)"),
               QStringLiteral("font-weight: bold; padding-top: 4px;"), tab, true));
    // The name starts out filled in, unlike the destination, which starts empty with a
    // placeholder. A saved name replaces it later only when it is not empty.
    _txt_agenda_nome = new QLineEdit(QString::fromLatin1(NOME_BASE_BACKUP_PADRAO), tab);
    layout->addWidget(_txt_agenda_nome);

    // Weekly.
    auto *row_horario = new QHBoxLayout;
    _chk_agenda_semanal = new QCheckBox(tab);
    // Weekly is the starting mode. It is checked before the toggled signals are connected, so the
    // mode handler does not run here; the enabled flags of the three rows are therefore set by
    // hand to match: true for the weekly fields, false for the others.
    _chk_agenda_semanal->setChecked(true);
    row_horario->addWidget(_chk_agenda_semanal);
    row_horario->addWidget(rotulo(QStringLiteral("📅 Day of the week:"), NEGRITO, tab));
    _combo_agenda_dia = new QComboBox(tab);
    _combo_agenda_dia->addItems(DIAS_SEMANA_PT_ORDENADOS);
    // The combo is not editable, so this selects the entry with that exact text and changes
    // nothing if the list lacks it.
    _combo_agenda_dia->setCurrentText(QStringLiteral("Monday"));
    row_horario->addWidget(_combo_agenda_dia);
    row_horario->addSpacing(20);
    row_horario->addWidget(rotulo(QStringLiteral("🕒 Time:"), NEGRITO, tab));
    _spin_agenda_hora = spin_horario(23, 3, true, tab);
    row_horario->addWidget(_spin_agenda_hora);
    row_horario->addWidget(rotulo(QStringLiteral(":"), NEGRITO, tab));
    _spin_agenda_minuto = spin_horario(59, 0, true, tab);
    row_horario->addWidget(_spin_agenda_minuto);
    row_horario->addStretch();
    layout->addLayout(row_horario);

    // One date.
    auto *row_data_especifica = new QHBoxLayout;
    _chk_agenda_data_especifica = new QCheckBox(QStringLiteral("Or, only on the date:"), tab);
    _chk_agenda_data_especifica->setStyleSheet(QStringLiteral("font-weight: bold; color: #922b21;"));
    row_data_especifica->addWidget(_chk_agenda_data_especifica);
    _date_agenda_especifica = new QDateEdit(QDate::currentDate(), tab);
    _date_agenda_especifica->setCalendarPopup(true);
    _date_agenda_especifica->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    _date_agenda_especifica->setEnabled(false);
    row_data_especifica->addWidget(_date_agenda_especifica);
    row_data_especifica->addSpacing(20);
    row_data_especifica->addWidget(rotulo(QStringLiteral("🕒 Time:"), NEGRITO, tab));
    _spin_agenda_especifica_hora = spin_horario(23, 0, false, tab);
    row_data_especifica->addWidget(_spin_agenda_especifica_hora);
    row_data_especifica->addWidget(rotulo(QStringLiteral(":"), NEGRITO, tab));
    _spin_agenda_especifica_minuto = spin_horario(59, 0, false, tab);
    row_data_especifica->addWidget(_spin_agenda_especifica_minuto);
    row_data_especifica->addStretch();
    layout->addLayout(row_data_especifica);

    // Every N days.
    auto *row_a_cada_dias = new QHBoxLayout;
    _chk_agenda_a_cada_dias = new QCheckBox(QStringLiteral("Or, every"), tab);
    _chk_agenda_a_cada_dias->setStyleSheet(QStringLiteral("font-weight: bold; color: #922b21;"));
    row_a_cada_dias->addWidget(_chk_agenda_a_cada_dias);
    _spin_agenda_intervalo_dias = new QSpinBox(tab);
    // The range is set before the value because setValue clamps to the range in force. Wrapping
    // stays off here, so stepping up from 365 stays at 365 and does not jump to 1.
    _spin_agenda_intervalo_dias->setRange(1, 365);
    _spin_agenda_intervalo_dias->setValue(2);
    _spin_agenda_intervalo_dias->setWrapping(false);
    _spin_agenda_intervalo_dias->setAlignment(Qt::AlignCenter);
    _spin_agenda_intervalo_dias->setFixedWidth(60);
    _spin_agenda_intervalo_dias->setEnabled(false);
    row_a_cada_dias->addWidget(_spin_agenda_intervalo_dias);
    row_a_cada_dias->addWidget(rotulo(QStringLiteral("day(s), starting today, at"), NEGRITO, tab));
    _spin_agenda_intervalo_hora = spin_horario(23, 3, false, tab);
    row_a_cada_dias->addWidget(_spin_agenda_intervalo_hora);
    row_a_cada_dias->addWidget(rotulo(QStringLiteral(":"), NEGRITO, tab));
    _spin_agenda_intervalo_minuto = spin_horario(59, 0, false, tab);
    row_a_cada_dias->addWidget(_spin_agenda_intervalo_minuto);
    row_a_cada_dias->addStretch();
    layout->addLayout(row_a_cada_dias);

    // One handler serves the three boxes and learns from the captured pointer which one changed.
    // The signal is toggled and not clicked, so a setChecked call in the loading code switches the
    // mode just as the user's click does.
    for (QCheckBox *caixa : {_chk_agenda_semanal, _chk_agenda_data_especifica, _chk_agenda_a_cada_dias})
        connect(caixa, &QCheckBox::toggled, this, [this, caixa] { _alternar_modo_agendamento(caixa); });

    auto *row_botoes = new QHBoxLayout;
    _btn_ativar_agendamento = new QPushButton(QStringLiteral("🟢 ACTIVATE SCHEDULE"), tab);
    _btn_ativar_agendamento->setStyleSheet(QStringLiteral(
        "background-color: #27ae60; color: white; font-weight: bold; padding: 10px; border-radius: 4px;"));
    connect(_btn_ativar_agendamento, &QPushButton::clicked, this, [this] { ativar_backup_agendado(); });
    _btn_desativar_agendamento = new QPushButton(QStringLiteral("🔴 DEACTIVATE SCHEDULE"), tab);
    _btn_desativar_agendamento->setStyleSheet(QStringLiteral(
        "background-color: #e74c3c; color: white; font-weight: bold; padding: 10px; border-radius: 4px;"));
    connect(_btn_desativar_agendamento, &QPushButton::clicked, this, [this] { desativar_backup_agendado(); });
    // Without a scheduler only activation is blocked; the fields and the deactivate button stay
    // usable.
    if (agendador == platform::AgendadorSistema::Nenhum) {
        _btn_ativar_agendamento->setEnabled(false);
        _btn_ativar_agendamento->setToolTip(motivo_sem_agendador);
    }
    row_botoes->addWidget(_btn_ativar_agendamento);
    row_botoes->addWidget(_btn_desativar_agendamento);
    layout->addLayout(row_botoes);

    _lbl_status_agendamento = rotulo(QString(), QStringLiteral("padding-top: 6px;"), tab);
    _lbl_status_agendamento->setTextFormat(Qt::PlainText); // values read back from the schedule file
    layout->addWidget(_lbl_status_agendamento);

    // The notice is turned into HTML first, so the label is set to rich text explicitly below and
    // does not depend on Qt guessing the format.
    QLabel *aviso = rotulo(html_com_emoji_colorido(textos.aviso),
                           QStringLiteral("background-color: #eaf2f8; color: #2874a6; padding: 8px; "
                                          "border-radius: 4px; margin-top: 6px;"),
                           tab, true);
    _lbl_agenda_aviso = aviso;
    aviso->setTextFormat(Qt::RichText);
    layout->addWidget(aviso);
    layout->addStretch();

    // Both calls need the finished page: the first fills the fields and may switch the mode, the
    // second writes to the status label created above.
    _carregar_config_agendamento_na_tela();
    _atualizar_status_agendamento_label();
}

// Reads the mode from the check boxes, which are its only store. The date box wins over the
// interval box, and weekly is the answer whenever neither is checked, so the weekly box itself is
// not consulted. The strings are the same ones the loading code compares with the saved "modo".
QString PaginaAgendamento::_modo_agendamento_atual() const {
    if (_chk_agenda_data_especifica && _chk_agenda_data_especifica->isChecked())
        return QStringLiteral("data_especifica");
    if (_chk_agenda_a_cada_dias && _chk_agenda_a_cada_dias->isChecked())
        return QStringLiteral("a_cada_n_dias");
    return QStringLiteral("semanal");
}

// Makes the three check boxes behave like radio buttons, with weekly as the mode to fall back to.
// For example, checking the interval box while weekly is on unchecks weekly silently, the mode
// then reads "a_cada_n_dias", and only the interval, hour and minute of that row stay enabled.
void PaginaAgendamento::_alternar_modo_agendamento(QCheckBox *remetente) {
    const auto marcar_so = [this](QCheckBox *escolhida) {
        for (QCheckBox *c : {_chk_agenda_semanal, _chk_agenda_data_especifica, _chk_agenda_a_cada_dias}) {
            if (c == escolhida)
                continue;
            // The blocker keeps this change from calling the handler again. Without it, unchecking
            // weekly would enter the weekly branch below, which checks it again at once, and two
            // boxes would end up checked. It lasts for one pass of the loop, so each box gets its
            // signals back right away.
            const QSignalBlocker bloqueio(c);
            c->setChecked(false);
        }
    };
    const auto marcar_sem_sinal = [](QCheckBox *c) {
        const QSignalBlocker bloqueio(c);
        c->setChecked(true);
    };
    if (remetente == _chk_agenda_semanal) {
        if (remetente->isChecked())
            marcar_so(remetente);
        else
            marcar_sem_sinal(_chk_agenda_semanal); // the weekly box cannot be unchecked by clicking it
    } else if (remetente == _chk_agenda_data_especifica || remetente == _chk_agenda_a_cada_dias) {
        // Unchecking the date or interval box returns to weekly only if the other one is not
        // checked either; otherwise that other mode is left in place.
        QCheckBox *outra =
            remetente == _chk_agenda_data_especifica ? _chk_agenda_a_cada_dias : _chk_agenda_data_especifica;
        if (remetente->isChecked())
            marcar_so(remetente);
        else if (!outra->isChecked())
            marcar_sem_sinal(_chk_agenda_semanal);
    }

    // The mode is read only after the boxes have settled. The three loops then set the enabled
    // state of all nine fields on each call, so the result does not depend on which mode was
    // active before.
    const QString modo = _modo_agendamento_atual();
    const bool semanal = modo == QLatin1String("semanal");
    const bool data = modo == QLatin1String("data_especifica");
    const bool n_dias = modo == QLatin1String("a_cada_n_dias");
    for (QWidget *w : std::initializer_list<QWidget *>{_combo_agenda_dia, _spin_agenda_hora, _spin_agenda_minuto})
        w->setEnabled(semanal);
    for (QWidget *w : std::initializer_list<QWidget *>{_date_agenda_especifica, _spin_agenda_especifica_hora,
                                                       _spin_agenda_especifica_minuto})
        w->setEnabled(data);
    for (QWidget *w : std::initializer_list<QWidget *>{_spin_agenda_intervalo_dias, _spin_agenda_intervalo_hora,
                                                       _spin_agenda_intervalo_minuto})
        w->setEnabled(n_dias);
}

// Copies the saved schedule into the fields. A missing or unusable value leaves what the field
// already shows, which on a new page is its default, so a partly filled record still loads. In
// each mode the values go in first and the check box is set last.
void PaginaAgendamento::_carregar_config_agendamento_na_tela() {
    std::optional<ConfigAgendamento> lido;
    try {
        lido = carregar_config_agendamento();
    } catch (const ErroPastaDados &) {
        return; // no data folder: the page keeps its defaults
    }
    if (!lido || lido->vazio())
        return;
    const ConfigAgendamento &config = *lido;

    const QString destino = config.texto("pasta_destino");
    if (!destino.isEmpty())
        _txt_agenda_destino->setText(destino);
    const QString nome = config.texto("nome_base");
    if (!nome.isEmpty())
        _txt_agenda_nome->setText(nome);
    const QString perfil = config.texto("perfil_origem");
    if (!perfil.isEmpty())
        _selecionar_perfil_agendamento(perfil);

    // A record without a mode counts as weekly, and so does an unknown mode, because it ends up in
    // the last branch.
    const QString modo = config.texto("modo", QStringLiteral("semanal"));
    int hora = 0, minuto = 0;
    const bool tem_horario = ler_horario(config, &hora, &minuto);

    // The date mode is taken only when a date is stored; with an empty one the record is shown as
    // weekly. A date that is present but unreadable still selects this mode and leaves the date
    // field as it is.
    if (modo == QLatin1String("data_especifica") && !config.texto("data_especifica").isEmpty()) {
        // The stored order is year, month, day: "2025-03-09" gives 2025, 3 and 9. A day that does
        // not exist, such as "2025-02-30", fails isValid and is ignored.
        const QStringList partes = config.texto("data_especifica").split(QLatin1Char('-'));
        if (partes.size() == 3) {
            bool ok_a = false, ok_m = false, ok_d = false;
            const int ano = partes[0].trimmed().toInt(&ok_a);
            const int mes = partes[1].trimmed().toInt(&ok_m);
            const int dia = partes[2].trimmed().toInt(&ok_d);
            const QDate data(ano, mes, dia);
            if (ok_a && ok_m && ok_d && data.isValid())
                _date_agenda_especifica->setDate(data);
        }
        if (tem_horario) {
            _spin_agenda_especifica_hora->setValue(hora);
            _spin_agenda_especifica_minuto->setValue(minuto);
        }
        // Checking the box emits toggled, and the handler then unchecks weekly and enables this
        // row. The values above could be set earlier because a disabled field still accepts them
        // from code.
        _chk_agenda_data_especifica->setChecked(true);
    } else if (modo == QLatin1String("a_cada_n_dias")) {
        // An absent interval means 2 days, while one that is present but not a whole number leaves
        // the field alone. A readable number is limited by the field's own range, so 0 becomes 1
        // and 1000 becomes 365.
        if (!config.contem("intervalo_dias")) {
            _spin_agenda_intervalo_dias->setValue(2);
        } else if (const auto n = config.inteiro("intervalo_dias")) {
            _spin_agenda_intervalo_dias->setValue(int(std::clamp<qint64>(*n, -1000000, 1000000)));
        }
        if (tem_horario) {
            _spin_agenda_intervalo_hora->setValue(hora);
            _spin_agenda_intervalo_minuto->setValue(minuto);
        }
        _chk_agenda_a_cada_dias->setChecked(true);
    } else {
        const QString dia = config.texto("dia_semana");
        // Only a day found in the combo's own list is selected; otherwise the current day stays.
        if (DIAS_SEMANA_PT_ORDENADOS.contains(dia))
            _combo_agenda_dia->setCurrentText(dia);
        if (tem_horario) {
            _spin_agenda_hora->setValue(hora);
            _spin_agenda_minuto->setValue(minuto);
        }
        // On a new page these three calls change nothing and emit nothing, since weekly is already
        // on. If another mode was active, unchecking its box makes the handler fall back to weekly
        // and enable the weekly fields.
        _chk_agenda_data_especifica->setChecked(false);
        _chk_agenda_a_cada_dias->setChecked(false);
        _chk_agenda_semanal->setChecked(true);
    }
}

// Shows the schedule as it is stored, not as the fields stand: the record is loaded again here, so
// edits on screen do not appear until they are saved and this is called once more.
void PaginaAgendamento::_atualizar_status_agendamento_label() {
    std::optional<ConfigAgendamento> config;
    try {
        config = carregar_config_agendamento();
    } catch (const ErroPastaDados &) {
        // A failure to reach the data folder is passed on as having no record, so the label still
        // gets a text and a style.
        config.reset();
    }
    const StatusAgendamento s = status_agendamento(config);
    _lbl_status_agendamento->setText(s.texto);
    _lbl_status_agendamento->setStyleSheet(s.estilo);
}

void PaginaAgendamento::_abrir_aba_backup_automatico() {
    janela().mostrar_pagina(this);
}
