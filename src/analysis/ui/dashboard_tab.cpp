// The Size Analysis sub-tab: per account, messages, size and the share older
// than a cut-off year, redrawn from memory whenever the year moves.
#include "analysis/ui/pagina_dashboard.h"

#include "analysis/varredura_correio.h"
#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "mailstore/naming.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The design's height of the table.
constexpr int ALTURA_MINIMA_TABELA_DASHBOARD = 160;

// "1,234,567": a comma between groups of three digits.
QString agrupar_milhares(qint64 n) {
    // The sign is set aside so that only digits are grouped, and it goes back in front at the end.
    QString s = QString::number(n < 0 ? -n : n);
    // Works from the right, so an inserted comma never shifts a position still to come: "1234567"
    // has seven digits, gets a comma at 4, then at 1, and becomes "1,234,567". The test i > 0
    // keeps "123" from starting with a comma.
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u',');
    return n < 0 ? u'-' + s : s;
}

// Nearest whole number, exact halves to the even neighbour.
long arredondar_par(double v) {
    // nearbyint does the rounding under the default floating-point mode, so 12.5 gives 12 and 13.5
    // gives 14; lrint then only turns the whole value into a long.
    return std::lrint(std::nearbyint(v));
}

} // namespace

PaginaDashboard::PaginaDashboard(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis,
                                 QWidget *parent)
    : PaginaAnalise(janela, perfil_em_uso, std::move(perfis), parent) {
    setup_dashboard_tab(this);
}

// Only asks the worker to stop and returns at once. The button and the busy display are put back
// by on_dashboard_finished, not here. The result tells the caller whether there was an analysis to
// stop.
bool PaginaDashboard::parar_operacao() {
    if (!worker_running(_dashboard_worker))
        return false;
    _dashboard_worker->stop();
    janela().adicionar_log(QStringLiteral(
        "\n[REQUEST] Dashboard analysis interrupted. The accounts already analyzed so far appear in the table."));
    return true;
}

// Lists the worker whether it is running or has already ended; the list is empty before the first
// analysis.
QList<WorkerThread *> PaginaDashboard::trabalhos() const {
    if (_dashboard_worker)
        return {_dashboard_worker};
    return {};
}

void PaginaDashboard::setup_dashboard_tab(QWidget *tab) {
    // Lets the per-account figures travel in a queued signal from the worker's thread to this
    // page.
    qRegisterMetaType<EstatisticaConta>();
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    const QString nome_perfil_ativo = analise_ui::nome_do_perfil_ativo(&perfil_em_uso());

    // The label is rich text, so the profile name is escaped: a folder name holding "<" or "&"
    // would otherwise be read as markup.
    auto *info = new QLabel(
        QStringLiteral("I'll analyze the last profile you opened in Thunderbird 👉 [") +
        nome_perfil_ativo.toHtmlEscaped() +
        QStringLiteral(
            "] and show how much space each account takes up, and how much of that is old email (a good "
            "candidate for \"slimming down\" in the 🗂️ Organization tab).<br>If you want to analyze other "
            "profiles (in Backups, for example), select more profiles <a href=\"#\">by clicking "
            "here</a>."));
    info->setTextFormat(Qt::RichText);
    info->setWordWrap(true);
    connect(info, &QLabel::linkActivated, this, [this](const QString &) { abrir_selecao_perfis_dashboard(); });
    layout->addWidget(info);

    _btn_analisar_dashboard = new QPushButton(QStringLiteral("📊 Click here to analyze the profile(s) selected above"));
    _btn_analisar_dashboard->setStyleSheet(
        QStringLiteral("background-color: #16a085; color: white; font-weight: bold; padding: 6px;"));
    connect(_btn_analisar_dashboard, &QPushButton::clicked, this, [this] { start_dashboard_analysis(); });
    layout->addWidget(_btn_analisar_dashboard);

    auto *row_corte = new QHBoxLayout;
    auto *lbl_corte = new QLabel(QStringLiteral("📅 Consider \"old email\" everything BEFORE:"));
    lbl_corte->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row_corte->addWidget(lbl_corte);
    _spin_ano_corte_dashboard = new QSpinBox;
    const int ano_atual = QDate::currentDate().year();
    // The range comes before the value because a spin box clamps to its current range, and the
    // default upper limit of 99 would cut any year down.
    _spin_ano_corte_dashboard->setRange(1990, ano_atual);
    // Starts five years back, so a current year of 2030 gives 2025. The lower bound matters only
    // when the computer's clock stands before 1995.
    _spin_ano_corte_dashboard->setValue(std::max(1990, ano_atual - 5));
    // Connected after the starting value is set, so building the page does not call the
    // recalculation before the table and the summary label exist.
    connect(_spin_ano_corte_dashboard, &QSpinBox::valueChanged, this, [this](int) { _recalcular_dashboard(); });
    row_corte->addWidget(_spin_ano_corte_dashboard);
    row_corte->addStretch();
    layout->addLayout(row_corte);

    _lbl_resumo_dashboard = new QLabel(QStringLiteral("No analysis done yet."));
    _lbl_resumo_dashboard->setWordWrap(true);
    _lbl_resumo_dashboard->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px 0;"));
    layout->addWidget(_lbl_resumo_dashboard);

    _table_dashboard = new QTableWidget(0, 4);
    _table_dashboard->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Messages"),
                                                 QStringLiteral("Total Size"),
                                                 QStringLiteral("Change the year above, and see here")});
    QHeaderView *h = _table_dashboard->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    _table_dashboard->setColumnWidth(1, 100);
    _table_dashboard->setColumnWidth(2, 120);
    _table_dashboard->setColumnWidth(3, 230);
    _table_dashboard->setMinimumHeight(ALTURA_MINIMA_TABELA_DASHBOARD);
    colunas::ajustar_ao_conteudo(_table_dashboard);
    layout->addWidget(_table_dashboard);

    auto *dica = new QLabel(QStringLiteral(
        "💡 Accounts with a very full, red bar are the best candidates for \"slimming down\" in the 🗂️ "
        "Organization "
        "tab -- most of what they take up is old email, which you can move to Local Folders or archive in a "
        "backup."));
    dica->setWordWrap(true);
    dica->setStyleSheet(QStringLiteral("color: #555; font-style: italic; padding-top: 6px;"));
    layout->addWidget(dica);
    layout->addStretch();
    // Stored last, once the table is in place: mudar_forma takes a null layout to mean that the
    // page is not built yet.
    _layout_dashboard = layout;

    _dashboard_dados_por_conta.clear();
    _mapa_nomes_contas_dashboard.clear();
}

// On a short window the table keeps ten rows and takes the spare height; elsewhere the design's 160 pixels.
void PaginaDashboard::mudar_forma(bool compacta) {
    if (!_layout_dashboard)
        return;
    _table_dashboard->setMinimumHeight(
        compacta ? std::max(ALTURA_MINIMA_TABELA_DASHBOARD, colunas::altura_para_linhas(_table_dashboard, 10))
                 : ALTURA_MINIMA_TABELA_DASHBOARD);
    // The spare height belongs to either the table or the empty stretch at the bottom, never to
    // both. The stretch is reached as the last item of the layout, so a widget added after it
    // would break the next line.
    _layout_dashboard->setStretch(_layout_dashboard->indexOf(_table_dashboard), compacta ? 1 : 0);
    _layout_dashboard->setStretch(_layout_dashboard->count() - 1, compacta ? 0 : 1);
}

void PaginaDashboard::abrir_selecao_perfis_dashboard() {
    const std::optional<QStringList> marcados = _escolher_perfis_analise(QStringLiteral("Select Profiles to Analyze"));
    if (!marcados)
        return;
    // Confirming with nothing ticked drops an earlier choice, and the next analysis goes back to
    // the active profile. Cancelling, handled above, keeps the earlier choice as it was.
    if (marcados->isEmpty()) {
        _perfis_extras_selecionados_dashboard.reset();
        return;
    }
    // A run does not clear this choice; it holds until another confirmed pick replaces or drops
    // it.
    _perfis_extras_selecionados_dashboard = *marcados;
    _lbl_resumo_dashboard->setText(
        QStringLiteral("%1 profile(s) manually selected for the next analysis.").arg(marcados->size()));
}

// Settles which profiles to read, clears the last result, builds the table of account names and
// starts the worker. The figures then arrive through on_dashboard_conta_stats, and
// on_dashboard_finished closes the run.
void PaginaDashboard::start_dashboard_analysis() {
    QStringList selected_profiles;
    if (_perfis_extras_selecionados_dashboard && !_perfis_extras_selecionados_dashboard->isEmpty()) {
        selected_profiles = *_perfis_extras_selecionados_dashboard;
    } else {
        const std::optional<QString> ativo = analise_ui::perfil_ativo_ou_aviso(this, &perfil_em_uso());
        if (!ativo)
            return;
        selected_profiles = {*ativo};
    }
    // The old result is cleared only once there is a profile to analyze, so a run given up at the
    // warning leaves the previous table on screen.
    _table_dashboard->setRowCount(0);
    _dashboard_dados_por_conta.clear();
    _lbl_resumo_dashboard->setText(QStringLiteral("Analyzing... this may take a while on large profiles."));
    _mapa_nomes_contas_dashboard.clear();
    for (const QString &perfil : std::as_const(selected_profiles)) {
        QList<ContaReal> contas;
        // Account names are only for display. A profile whose accounts can't be read adds no
        // names, its rows fall back to the name the worker reports, and the analysis goes on.
        try {
            contas = perfil_em_uso().obter_contas_reais(perfil);
        } catch (...) {
            contas.clear();
        }
        for (const ContaReal &conta : std::as_const(contas)) {
            if (!conta.directory || conta.directory->isEmpty())
                continue;
            QString d = *conta.directory;
            // Trailing separators go first, or the last component would come out empty.
            // "C:\Mail\Conta1\" becomes "C:\Mail\Conta1" and is filed under "conta1".
            while (d.endsWith(u'\\') || d.endsWith(u'/'))
                d.chop(1);
            // Either separator may come last in the path. With neither present both searches give
            // -1, and mid(0) then takes the whole text.
            const qsizetype i = std::max(d.lastIndexOf(u'\\'), d.lastIndexOf(u'/'));
            // The key is in lower case because _recalcular_dashboard looks the account up in lower
            // case too.
            _mapa_nomes_contas_dashboard.insert(d.mid(i + 1).toLower(), conta.nome_conta);
        }
    }
    // Keeps a second analysis from starting over this one. on_dashboard_finished undoes this and
    // the two window settings below.
    _btn_analisar_dashboard->setEnabled(false);
    janela().permitir_parar(true);
    janela().mostrar_ocupado(true);
    janela().adicionar_log(QStringLiteral("\n--- Starting Dashboard Analysis ---"));

    // Has to come before the pointer is overwritten, while it still names the previous worker.
    descartar_quando_terminar(_dashboard_worker);
    auto *w = new DashboardStatsWorker(selected_profiles, this);
    _dashboard_worker = w;
    connect(w, &DashboardStatsWorker::log_signal, this, [this](const QString &t) { janela().adicionar_log(t); });
    connect(w, &DashboardStatsWorker::conta_stats_signal, this,
            [this](const EstatisticaConta &e) { on_dashboard_conta_stats(e); });
    connect(w, &DashboardStatsWorker::finished_signal, this, [this] { on_dashboard_finished(); });
    // Started after the connections are made, so that no early signal is lost. With this page as
    // their context, the handlers run in its thread and may touch the widgets.
    w->start();
}

// Stores the figures without drawing them; the table is filled when the run ends, or earlier if
// the year is moved meanwhile. A second report for an account replaces the first instead of adding
// to it, so each report must carry the account's full figures so far.
void PaginaDashboard::on_dashboard_conta_stats(const EstatisticaConta &info) {
    for (auto &par : _dashboard_dados_por_conta) {
        if (par.first == info.conta) {
            par.second = info.por_ano;
            return;
        }
    }
    _dashboard_dados_por_conta.append({info.conta, info.por_ano});
}

namespace {
// Part of every summary drawn from this analysis: a new cut-off year does not make the unread files readable.
QString sufixo_nao_lidos_do_worker(const QObject *worker) {
    // A null worker also fails the cast, and the count of unread files is then taken as 0.
    const auto *w = dynamic_cast<const DashboardStatsWorker *>(worker);
    return analysis::sufixo_nao_lidos(w ? w->nao_lidos() : 0);
}
} // namespace

// Closes the run for each outcome. The controls are restored before the outcome is looked at, so
// neither early return can leave the button disabled.
void PaginaDashboard::on_dashboard_finished() {
    _btn_analisar_dashboard->setEnabled(true);
    janela().permitir_parar(false);
    janela().mostrar_ocupado(false);
    const QString sufixo = sufixo_nao_lidos_do_worker(_dashboard_worker);
    // Counts cut short by an error are not the accounts' sizes.
    if (const FimExecucao fim = fim_do_worker(_dashboard_worker); fim.falhou()) {
        // The figures go as well as the rows: with them kept, moving the year would draw the
        // partial counts and overwrite the failure text.
        _dashboard_dados_por_conta.clear();
        _table_dashboard->setRowCount(0);
        _lbl_resumo_dashboard->setText(QStringLiteral("The size analysis failed: ") + fim.causa + sufixo);
        mostrar_se_falhou(this, janela(), fim, QStringLiteral("The size analysis"),
                          QStringLiteral("Nothing was changed. Analyze again once the cause is fixed."));
        return;
    }
    if (_dashboard_dados_por_conta.isEmpty()) {
        _lbl_resumo_dashboard->setText(QStringLiteral("No account with emails found in the selected profiles.") +
                                       sufixo);
        janela().adicionar_log(QStringLiteral("\n[END] Dashboard analysis complete: no account found.") + sufixo);
        return;
    }
    janela().adicionar_log(QStringLiteral("\n[END] Dashboard analysis complete.") + sufixo);
    _recalcular_dashboard();
}

// Rebuilds the table and the summary from the stored counts per year, without reading any mail. It
// runs at the end of an analysis and on each change of year; with no data it returns early, so the
// text already in the summary stays.
void PaginaDashboard::_recalcular_dashboard() {
    if (_dashboard_dados_por_conta.isEmpty())
        return;
    const int ano_corte = _spin_ano_corte_dashboard->value();
    _table_dashboard->setRowCount(0);
    qint64 total_geral_mensagens = 0, total_geral_bytes = 0, total_geral_antigo_bytes = 0;

    // Points into _dashboard_dados_por_conta instead of copying the maps, so that list must not
    // change while these rows are in use.
    struct Linha {
        const QString *conta;
        const QMap<int, ContagemAno> *por_ano;
        qint64 total_bytes;
    };
    QList<Linha> contas_ordenadas;
    // Going through the list as const keeps it from detaching, so the addresses taken here are
    // those of the stored entries.
    for (const auto &par : std::as_const(_dashboard_dados_por_conta)) {
        qint64 b = 0;
        for (const ContagemAno &c : par.second)
            b += c.bytes;
        contas_ordenadas.append({&par.first, &par.second, b});
    }
    // Largest account first; accounts of equal size stay in the order in which they were first
    // reported.
    std::stable_sort(contas_ordenadas.begin(), contas_ordenadas.end(),
                     [](const Linha &a, const Linha &b) { return a.total_bytes > b.total_bytes; });

    for (const Linha &l : std::as_const(contas_ordenadas)) {
        qint64 total_mensagens = 0, bytes_antigos = 0;
        for (auto it = l.por_ano->cbegin(); it != l.por_ano->cend(); ++it) {
            total_mensagens += it->mensagens;
            // The comparison is strict: with a cut-off of 2020, mail of 2019 is old and mail of
            // 2020 is not. Entries under key 0 count in the totals but never as old.
            if (it.key() != 0 && it.key() < ano_corte)
                bytes_antigos += it->bytes;
        }
        // With 300 bytes in 2018, 100 bytes in 2021 and a cut-off of 2020 this is 300 / 400, or 75
        // percent. An account with no bytes gets 0 instead of a division by zero.
        const double pct_antigo = l.total_bytes != 0 ? double(bytes_antigos) / double(l.total_bytes) * 100.0 : 0.0;
        total_geral_bytes += l.total_bytes;
        total_geral_antigo_bytes += bytes_antigos;
        total_geral_mensagens += total_mensagens;

        const int r = _table_dashboard->rowCount();
        _table_dashboard->insertRow(r);
        const QString nome = _mapa_nomes_contas_dashboard.value(l.conta->toLower(), *l.conta);
        _table_dashboard->setItem(r, 0, new QTableWidgetItem(traduzir_nome_padrao(nome)));
        _table_dashboard->setItem(r, 1, new QTableWidgetItem(agrupar_milhares(total_mensagens)));
        _table_dashboard->setItem(r, 2, new QTableWidgetItem(format_bytes(double(l.total_bytes))));
        // The colour follows the unrounded share, so 59.7 is still orange although its label reads
        // "60% old".
        const QString cor = pct_antigo >= 60   ? QStringLiteral("#c0392b")
                            : pct_antigo >= 30 ? QStringLiteral("#e67e22")
                                               : QStringLiteral("#27ae60");
        auto *barra = new QProgressBar;
        barra->setRange(0, 100);
        const long valor = arredondar_par(pct_antigo);
        barra->setValue(int(valor));
        // The number is put in here, so the bar shows fixed text. The second percent sign is not
        // one of the markers %p, %v and %m that QProgressBar replaces.
        barra->setFormat(QStringLiteral("%1% old").arg(valor));
        barra->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: ") + cor +
                             QStringLiteral("; } QProgressBar { text-align: center; }"));
        // The table takes ownership of the bar, so emptying the rows on the next redraw disposes
        // of it.
        _table_dashboard->setCellWidget(r, 3, barra);
    }
    // Weighted by bytes, not an average of the rows: 75 percent of 400 bytes and 0 percent of 600
    // bytes give 300 / 1000, or 30 percent.
    const double pct_geral =
        total_geral_bytes != 0 ? double(total_geral_antigo_bytes) / double(total_geral_bytes) * 100.0 : 0.0;
    _lbl_resumo_dashboard->setText(
        QStringLiteral("📊 In total: ") + format_bytes(double(total_geral_bytes)) + QStringLiteral(" in ") +
        agrupar_milhares(total_geral_mensagens) + QStringLiteral(" message(s), of which ") +
        QString::number(arredondar_par(pct_geral)) + QStringLiteral("% (") +
        format_bytes(double(total_geral_antigo_bytes)) + QStringLiteral(") is from before ") +
        QString::number(ano_corte) + QStringLiteral(".") + sufixo_nao_lidos_do_worker(_dashboard_worker));
}
