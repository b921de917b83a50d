// The Recovery sub-tab: what the program did to the user's mail in a period (the
// action journal), the vault line, and the doors to the vault search and folder.
#include "recovery/ui/pagina_recuperacao.h"

#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "base/ui/texto_rolavel.h"
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/journal_description.h"
#include "mailstore/naming.h"
#include "mailstore/vault.h"
#include "platform/desktop.h"
#include "profiles/local_folders_paths.h"
#include "recovery/ui/busca_excluidos_dialog.h"
#include "recovery/ui/recuperacao_comum.h"
#include "viewer/texto_html.h"

#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The design's heights: the report at least 190 pixels, the details 130.
constexpr int ALTURA_MINIMA_TABELA_REC = 190;
constexpr int ALTURA_MINIMA_DETALHES_REC = 130;

// Rows the Recovery report adds in one go before the window gets its events again.
constexpr qsizetype LINHAS_POR_LOTE_REC = 300;
// A later report looks up an unfinished fill's timer by this object name, so the name must stay
// unique among the page's direct QTimer children.
constexpr const char *NOME_LOTES_REC = "lotes_relatorio_rec";

// Passed as the folder describer to descrever_entrada_recuperacao, both when the rows are filled
// and when one is selected, so a folder reads the same in the table and in the details.
QString descrever_pasta(const QString &caminho) {
    return descrever_pasta_thunderbird(caminho);
}

} // namespace

// The page passes itself as the tab, so the layout built in setup_recovery_tab becomes the page's
// own layout and the page is complete once the constructor returns.
PaginaRecuperacao::PaginaRecuperacao(JanelaDasPaginas &janela, PerfilEmUso &perfil, AjudasRecuperacao ajudas,
                                     QWidget *parent)
    : Pagina(janela, parent), _perfil(perfil), _ajudas(std::move(ajudas)) {
    setup_recovery_tab(this);
}

// Builds the widgets from top to bottom and connects each to its handler. No report is read here:
// the table stays empty until the report button is clicked.
void PaginaRecuperacao::setup_recovery_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);

    // Without a result the introduction names the default folder and _data_inicio_cofre stays
    // unset, so an empty report later leaves out the sentence on when the record began.
    const std::optional<CofreExcluidos> cofre = garantir_cofre_excluidos();
    if (cofre)
        _data_inicio_cofre = cofre->inicio;
    const QString pasta_intro = QDir::toNativeSeparators(cofre ? cofre->pasta : pasta_excluidos_padrao());

    // The label is rich text, so the folder path is escaped before it is joined in; a folder name
    // holding & or < would otherwise be read as markup.
    _lbl_intro_rec = new QLabel(
        QStringLiteral(
            "<b>Close Thunderbird to work in this tab</b>.<br><br> Well... everybody slips up now and then, but I can "
            "help you find out <b>what happened</b>, <b>when</b>, and whether you can <b>undo it</b>.<br><br>🛟 "
            "<b>For your safety, since the date this app was installed, every time I <b>DELETE</b> emails for you "
            "(for example, when removing duplicate emails), I first keep an exact copy of each one in the folder <b>") +
        escapar_html(pasta_intro) +
        QStringLiteral(
            "</b>. If you regret it, I can return them to Thunderbird.<br><br>ℹ️ I just <b>can't</b> recover "
            "emails "
            "that you deleted <b>manually</b> inside Thunderbird itself -- but maybe you'll find them in its "
            "Trash.<br><br>📋 I also keep a diary of <b>everything you did with me</b> (delete, move, copy, clean the "
            "profile), with day and time. This helps tell whether an email was actually <b>deleted</b> or just "
            "<b>moved/copied</b> -- and where it went.<br><br>To see the report, enter below the period in which the "
            "email supposedly \"vanished\". If you don't know the exact date, enter a wider range."));
    _lbl_intro_rec->setTextFormat(Qt::RichText);
    _lbl_intro_rec->setWordWrap(true);
    _caixa_intro_rec = new TextoRolavel(_lbl_intro_rec);
    layout->addWidget(_caixa_intro_rec);

    auto *linha_datas = new QHBoxLayout;
    const QDate hoje = QDate::currentDate();
    // Counting both ends, the initial period covers eight calendar dates: with today on the 15th
    // it starts on the 8th.
    _date_rec_ini = novo_campo_data(hoje.addDays(-7));
    _date_rec_fim = novo_campo_data(hoje);
    _btn_rec_7 = new QPushButton(QStringLiteral("Last 7 days"));
    connect(_btn_rec_7, &QPushButton::clicked, this, [this] { _rec_periodo_rapido(7); });
    _btn_rec_30 = new QPushButton(QStringLiteral("Last 30 days"));
    connect(_btn_rec_30, &QPushButton::clicked, this, [this] { _rec_periodo_rapido(30); });
    linha_datas->addWidget(new QLabel(QStringLiteral("From:")));
    linha_datas->addWidget(_date_rec_ini);
    linha_datas->addWidget(new QLabel(QStringLiteral("until:")));
    linha_datas->addWidget(_date_rec_fim);
    linha_datas->addWidget(_btn_rec_7);
    linha_datas->addWidget(_btn_rec_30);
    linha_datas->addStretch(1);
    layout->addLayout(linha_datas);
    _linha_datas_rec = linha_datas;

    _btn_relatorio_rec = new QPushButton(QStringLiteral("📋 Show the report of what I did in the period above"));
    _btn_relatorio_rec->setStyleSheet(
        QStringLiteral("background-color: #2b5c8f; color: white; font-weight: bold; padding: 6px;"));
    connect(_btn_relatorio_rec, &QPushButton::clicked, this, [this] { _rec_mostrar_relatorio(); });
    layout->addWidget(_btn_relatorio_rec);

    _lbl_resumo_rec = new QLabel(QStringLiteral("No report generated yet."));
    _lbl_resumo_rec->setWordWrap(true);
    _lbl_resumo_rec->setTextFormat(Qt::PlainText);
    layout->addWidget(_lbl_resumo_rec);

    // Only set up here; _rec_iniciar_piscar starts it when a report turns out empty.
    _timer_piscar_rec = new QTimer(this);
    _timer_piscar_rec->setInterval(500);
    connect(_timer_piscar_rec, &QTimer::timeout, this, [this] { _rec_alternar_aviso(); });
    _rec_piscadas = 0;

    auto *info2 = new QLabel(QStringLiteral(
        "After you find out where the lost email went, you can go back to the <b>🔍 Find Emails</b> tab and export it "
        "wherever you like, in EML, PDF or JPG format. And, if it is really in the deleted-items folder, run a "
        "detailed search on it."));
    info2->setTextFormat(Qt::RichText);
    info2->setWordWrap(true);
    layout->addWidget(info2);

    auto *linha_botoes = new QHBoxLayout;
    _btn_rec_localizar = new QPushButton(QStringLiteral("🔍 Go to Find Emails"));
    connect(_btn_rec_localizar, &QPushButton::clicked, this, [this] { _rec_ir_para_localizar(); });
    _btn_rec_excluidos = new QPushButton(QStringLiteral("🗑️ Search the deleted-items folder"));
    connect(_btn_rec_excluidos, &QPushButton::clicked, this, [this] { _rec_abrir_busca_excluidos(); });
    _btn_rec_pasta = new QPushButton(QStringLiteral("📂 Open the deleted-items folder"));
    connect(_btn_rec_pasta, &QPushButton::clicked, this, [this] { _rec_abrir_pasta(); });
    linha_botoes->addWidget(_btn_rec_localizar);
    linha_botoes->addWidget(_btn_rec_excluidos);
    linha_botoes->addWidget(_btn_rec_pasta);
    layout->addLayout(linha_botoes);

    _lbl_cofre_rec = new QLabel;
    _lbl_cofre_rec->setStyleSheet(QStringLiteral("color: #555; font-style: italic;"));
    _lbl_cofre_rec->setWordWrap(true);
    _lbl_cofre_rec->setTextFormat(Qt::PlainText); // it shows a path
    layout->addWidget(_lbl_cofre_rec);
    // Must come after _lbl_cofre_rec is created, because the method writes straight into that
    // label.
    _rec_atualizar_resumo_cofre();

    _btn_restaurar_rec =
        new QPushButton(QStringLiteral("↩️ First select below where the emails to recover are, then CLICK HERE"));
    _btn_restaurar_rec->setStyleSheet(
        QStringLiteral("background-color: #27ae60; color: white; font-weight: bold; padding: 6px;"));
    // Stays disabled until _rec_ao_selecionar meets an entry whose description says it can be
    // restored.
    _btn_restaurar_rec->setEnabled(false);
    connect(_btn_restaurar_rec, &QPushButton::clicked, this, [this] { _rec_restaurar(); });
    layout->addWidget(_btn_restaurar_rec);

    _table_rec = new QTableWidget(0, 5);
    _table_rec->setHorizontalHeaderLabels({QStringLiteral("Date and time"), QStringLiteral("What happened"),
                                           QStringLiteral("Qty"), QStringLiteral("Where it went"),
                                           QStringLiteral("Can it be undone?")});
    QHeaderView *cabecalho = _table_rec->horizontalHeader();
    cabecalho->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cabecalho->setSectionResizeMode(1, QHeaderView::Interactive);
    cabecalho->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    cabecalho->setSectionResizeMode(3, QHeaderView::Interactive);
    cabecalho->setSectionResizeMode(4, QHeaderView::Stretch);
    _table_rec->setColumnWidth(1, 250);
    _table_rec->setColumnWidth(3, 230);
    _table_rec->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table_rec->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table_rec->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row's number is used as the index into _entradas_rec. Sorting in the view would break that
    // match, and the details or a restore would then concern another entry.
    _table_rec->setSortingEnabled(false);
    _table_rec->setMinimumHeight(ALTURA_MINIMA_TABELA_REC);
    colunas::ajustar_ao_conteudo(_table_rec);
    connect(_table_rec, &QTableWidget::itemSelectionChanged, this, [this] { _rec_ao_selecionar(); });
    layout->addWidget(_table_rec);

    _txt_detalhes_rec = new QTextEdit;
    _txt_detalhes_rec->setPlaceholderText(QStringLiteral("Click a row in the report to see the details here."));
    _txt_detalhes_rec->setReadOnly(true);
    _txt_detalhes_rec->setMinimumHeight(ALTURA_MINIMA_DETALHES_REC);
    layout->addWidget(_txt_detalhes_rec);

    _entradas_rec.clear();
    // This stretch has to remain the last item of the layout: mudar_forma reaches it as count() -
    // 1.
    layout->addStretch(1);
    // Set last on purpose of order: mudar_forma takes a non-null _layout_rec as the sign that all
    // the widgets it resizes exist.
    _layout_rec = layout;
}

// On a short window the details the report points to ("at the bottom") stay in sight without scrolling the
// page: the introduction scrolls below its first lines, the table takes what height is left, the details a
// few lines. Elsewhere the page has its design's sizes.
void PaginaRecuperacao::mudar_forma(bool compacta) {
    // A change of shape can only be applied once setup_recovery_tab has finished; before that the
    // widgets used below are not there.
    if (!_layout_rec)
        return;
    const int linha = _lbl_intro_rec->fontMetrics().lineSpacing();
    // The limit follows the label's font: with a line spacing of 16 pixels, three lines plus 2
    // give 50 pixels.
    _caixa_intro_rec->limitar_altura(compacta ? 3 * linha + 2 : 0);
    _table_rec->setMinimumHeight(compacta ? colunas::altura_para_linhas(_table_rec, 4) : ALTURA_MINIMA_TABELA_REC);
    _txt_detalhes_rec->setMinimumHeight(compacta ? 80 : ALTURA_MINIMA_DETALHES_REC);
    _txt_detalhes_rec->setMaximumHeight(compacta ? 100 : QWIDGETSIZE_MAX);
    const int indice_tabela = _layout_rec->indexOf(_table_rec);
    // The spare height has one taker at a time. In the compact form the table has stretch 1 and
    // the trailing spacer 0; otherwise the spacer pushes everything up and the table has 0.
    _layout_rec->setStretch(indice_tabela, compacta ? 1 : 0);
    _layout_rec->setStretch(_layout_rec->count() - 1, compacta ? 0 : 1);
    // There the report's button stands on the row of the dates it reads.
    const bool na_linha = _linha_datas_rec->indexOf(_btn_relatorio_rec) >= 0;
    // The button's present place is checked along with the wanted form, so repeated calls with the
    // same value move nothing.
    if (compacta && !na_linha) {
        _layout_rec->removeWidget(_btn_relatorio_rec);
        _linha_datas_rec->addWidget(_btn_relatorio_rec, 3);
    } else if (!compacta && na_linha) {
        _linha_datas_rec->removeWidget(_btn_relatorio_rec);
        // The index is looked up instead of fixed: with the introduction at 0 and the dates at 1,
        // the button returns to 2, where setup_recovery_tab put it.
        _layout_rec->insertWidget(_layout_rec->indexOf(_linha_datas_rec) + 1, _btn_relatorio_rec);
    }
}

// Counts the vault again on each call and rewrites the whole line, so it can be called whenever
// the stored files may have changed.
void PaginaRecuperacao::_rec_atualizar_resumo_cofre() {
    const auto [quantidade, total] = resumo_cofre_excluidos();
    _lbl_cofre_rec->setText(QStringLiteral("Vault: ") + QDir::toNativeSeparators(pasta_cofre_para_mostrar()) +
                            QStringLiteral(" -- ") + QString::number(quantidade) +
                            QStringLiteral(" email file(s) stored, taking up ") + ::format_bytes(double(total)) + u'.');
}

void PaginaRecuperacao::_rec_atualizar_tela() {
    _rec_atualizar_resumo_cofre();
    // The report shown is read again for its own period, whatever the date fields hold now.
    if (_periodo_mostrado_rec)
        _rec_relatorio_do_periodo(_periodo_mostrado_rec->first, _periodo_mostrado_rec->second);
}

// Only the two date fields change. The report on screen keeps its own period until the report
// button is clicked.
void PaginaRecuperacao::_rec_periodo_rapido(int dias) {
    const QDate hoje = QDate::currentDate();
    _date_rec_fim->setDate(hoje);
    _date_rec_ini->setDate(hoje.addDays(-dias));
}

void PaginaRecuperacao::_rec_mostrar_relatorio() {
    const QDate ini = _date_rec_ini->date();
    const QDate fim = _date_rec_fim->date();
    // Equal dates pass, which gives a report of a single day. On a refusal the previous report and
    // its remembered period stay untouched.
    if (ini > fim) {
        dialogos::aviso(this, QStringLiteral("Invalid period"),
                        QStringLiteral("The start date cannot be after the end date."));
        return;
    }
    _rec_relatorio_do_periodo(ini, fim);
}

// Reads the journal for the period, empties the table and fills it again. Up to 300 entries go in
// at once; a longer list continues from a zero-interval timer. Both routes end in the same closing
// step, which writes the summary and refreshes the vault line.
void PaginaRecuperacao::_rec_relatorio_do_periodo(const QDate &ini, const QDate &fim) {
    _entradas_rec.clear();
    // _rec_atualizar_tela passes references into this very optional. make_pair copies the dates
    // first, and assigning to an optional that already holds a value keeps that object in place,
    // so ini and fim stay valid below.
    _periodo_mostrado_rec = std::make_pair(ini, fim);
    // A duplicate removal journals each file on its own line: one row per run. What settled a line, and the
    // restores of a removal, may lie on other days: one walk of the journal keeps those of them and the period.
    _entradas_rec = juntar_remocoes_do_periodo(ini, fim, [](const EntradaRegistroAcoes &e) {
        const QString tipo = e.tipo();
        // The organiser's moves and copies delete nothing: they are not what this report is for.
        if (tipo == QLatin1StringView(TIPO_TRANSFERENCIA_MOVER) || tipo == QLatin1StringView(TIPO_TRANSFERENCIA_COPIAR))
            return false;
        // A slimming's per-file lines are its own record for a rerun; the run's entry is the row.
        return tipo != QLatin1StringView(mailstore::TIPO_EMAGRECIMENTO_ARQUIVO);
    });
    // A fill still running from an earlier click gives way to this one.
    if (auto *anterior = findChild<QTimer *>(QLatin1String(NOME_LOTES_REC), Qt::FindDirectChildrenOnly)) {
        // Deleted at once, not later: one more timeout would add rows of the old run to the new
        // table, and its closing step would overwrite the new summary. The deletion also fires the
        // destroyed handler, which resets the cursor before a new fill sets it again.
        anterior->stop();
        delete anterior;
    }
    // The table is emptied before the details and the button are reset. Removing a selected row
    // can run the selection handler, which would look up the old row number in the new list; the
    // two lines after this undo whatever it showed.
    _table_rec->setRowCount(0);
    _txt_detalhes_rec->clear();
    _btn_restaurar_rec->setEnabled(false);
    // Appends the entries from `de` up to but not including `ate`. Since rows go in at the end,
    // the ranges must follow each other without gaps, or row numbers would stop matching the
    // indexes of _entradas_rec.
    const auto preencher = [this](qsizetype de, qsizetype ate) {
        // Filling the table must not run the selection handler on half-built rows.
        const QSignalBlocker bloqueio(_table_rec);
        for (qsizetype i = de; i < ate; ++i) {
            const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(_entradas_rec.at(i), descrever_pasta);
            const int linha = _table_rec->rowCount();
            _table_rec->insertRow(linha);
            const QStringList textos{d.quando, d.acao, d.qtd, d.onde, d.voltar};
            for (int c = 0; c < textos.size(); ++c) {
                // Both the cell and its tooltip hold the shortened text; the details box gets its
                // own text from the entry when the row is selected.
                const QString texto = viewer::cortar_para_exibicao(textos.at(c));
                auto *item = new QTableWidgetItem(texto);
                item->setToolTip(texto);
                _table_rec->setItem(linha, c, item);
            }
        }
    };
    const QString periodo =
        ini.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ") + fim.toString(QStringLiteral("dd/MM/yyyy"));
    // Runs once per completed fill, possibly long after this method has returned, which is why the
    // period text is captured by value.
    const auto concluir = [this, periodo] {
        if (_table_rec->rowCount() > 0) {
            // An earlier empty report may still be blinking or have left its warning style on the
            // label.
            _rec_parar_piscar();
            _lbl_resumo_rec->setText(QString::number(_table_rec->rowCount()) +
                                     QStringLiteral(" action(s) recorded between ") + periodo +
                                     QStringLiteral(" (most recent on top). Click a row to see the details at the "
                                                    "bottom."));
        } else {
            QString texto = QStringLiteral("None of my actions were recorded between ") + periodo + u'.';
            // The start date is added only when the vault gave one, so that an empty period before
            // the record began is not misread.
            if (_data_inicio_cofre)
                texto += QStringLiteral(" (I only started keeping a record of everything on ") +
                         _data_inicio_cofre->toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".)");
            texto += QStringLiteral(" If the email vanished in this period, it was probably deleted or moved manually "
                                    "inside Thunderbird itself -- look in its Trash.");
            _lbl_resumo_rec->setText(texto);
            _rec_iniciar_piscar();
        }
        _rec_atualizar_resumo_cofre();
    };

    const qsizetype total = _entradas_rec.size();
    const qsizetype primeiro_lote = std::min<qsizetype>(total, LINHAS_POR_LOTE_REC);
    preencher(0, primeiro_lote);
    {
        const QSignalBlocker bloqueio(_table_rec);
        // _rec_entrada_selecionada goes by the current row, so -1 makes it return nothing until
        // the user picks a row. The handler need not run for this, as the details and the button
        // are already reset.
        _table_rec->setCurrentCell(-1, -1);
    }
    // An empty journal ends here too: the first batch is then 0 of 0, and the closing step shows
    // the text for no actions.
    if (primeiro_lote >= total) {
        concluir();
        return;
    }

    // A long journal fills in batches from the event loop, so the window stays responsive,
    // with a busy sign until the last row is in.
    _rec_parar_piscar();
    const auto mostrar_andamento = [this, total](qsizetype feitas) {
        _lbl_resumo_rec->setText(QStringLiteral("⏳ Filling the report: %1 of %2 action(s)...").arg(feitas).arg(total));
    };
    mostrar_andamento(primeiro_lote);
    // Guarded because the timer's destroyed handler uses the table, and the pointer turns null if
    // the table goes first.
    QPointer<QTableWidget> tabela = _table_rec;
    tabela->setCursor(Qt::BusyCursor);
    auto *lotes = new QTimer(this);
    lotes->setObjectName(QLatin1String(NOME_LOTES_REC));
    lotes->setInterval(0);
    // Tied to the timer's destruction, so the busy cursor goes away both when the fill completes
    // and when a newer report replaces it.
    connect(lotes, &QObject::destroyed, this, [tabela] {
        if (tabela)
            tabela->unsetCursor();
    });
    // The counter must survive between timeouts, after this method's locals are gone, and the
    // handler's own captures are constant; the shared pointer gives it a value it can change.
    auto feitas = std::make_shared<qsizetype>(primeiro_lote);
    connect(lotes, &QTimer::timeout, this, [lotes, feitas, total, preencher, concluir, mostrar_andamento] {
        // With 700 entries, 300 are in before the timer starts; the first timeout brings them to
        // 600 and the second to 700, which ends the fill.
        const qsizetype ate = std::min<qsizetype>(total, *feitas + LINHAS_POR_LOTE_REC);
        preencher(*feitas, ate);
        *feitas = ate;
        if (ate < total) {
            mostrar_andamento(ate);
            return;
        }
        // Deletion waits for the event loop, so the timer is stopped first to keep it from firing
        // again and closing the report twice. It can't be deleted directly here, inside its own
        // signal.
        lotes->stop();
        lotes->deleteLater();
        concluir();
    });
    lotes->start();
}

// Resets the count and lights the warning at once, so the first tick, half a second later, is the
// one that dims it.
void PaginaRecuperacao::_rec_iniciar_piscar() {
    _rec_piscadas = 0;
    _lbl_resumo_rec->setStyleSheet(_ESTILO_AVISO_REC_ACESO);
    _timer_piscar_rec->start();
}

// Also removes the style, since a blink cut short could leave the label in either state.
void PaginaRecuperacao::_rec_parar_piscar() {
    _timer_piscar_rec->stop();
    _lbl_resumo_rec->setStyleSheet(QString());
}

// At 500 ms a tick, tick 1 dims the label, tick 2 lights it, tick 3 dims it and tick 4 stops the
// timer with the warning lit, two seconds after the start.
void PaginaRecuperacao::_rec_alternar_aviso() {
    ++_rec_piscadas;
    if (_rec_piscadas >= 4) {
        _timer_piscar_rec->stop();
        _lbl_resumo_rec->setStyleSheet(_ESTILO_AVISO_REC_ACESO);
        return;
    }
    _lbl_resumo_rec->setStyleSheet(_rec_piscadas % 2 == 0 ? _ESTILO_AVISO_REC_ACESO : _ESTILO_AVISO_REC_APAGADO);
}

std::optional<EntradaRegistroAcoes> PaginaRecuperacao::_rec_entrada_selecionada() const {
    const int linha = _table_rec->currentRow();
    // Covers both no current row (-1) and a row number that no longer fits a list just replaced by
    // a shorter one.
    if (linha < 0 || linha >= _entradas_rec.size())
        return std::nullopt;
    return _entradas_rec.at(linha);
}

void PaginaRecuperacao::_rec_ao_selecionar() {
    const std::optional<EntradaRegistroAcoes> e = _rec_entrada_selecionada();
    // An entry without data is treated like no selection, so neither old details nor an enabled
    // restore button remain from the row before.
    if (!e || !e->dados.is_object() || e->dados.empty()) {
        _txt_detalhes_rec->clear();
        _btn_restaurar_rec->setEnabled(false);
        return;
    }
    // Described afresh from the journal entry, because the table cells hold only shortened columns
    // and not the details or whether it can be restored.
    const DescricaoEntradaRecuperacao d = descrever_entrada_recuperacao(*e, descrever_pasta);
    _txt_detalhes_rec->setPlainText(d.detalhes);
    _btn_restaurar_rec->setEnabled(d.restauravel);
}

void PaginaRecuperacao::_rec_ir_para_localizar() {
    _ajudas.mostrar_busca();
}

void PaginaRecuperacao::_rec_abrir_busca_excluidos() {
    // Made per click; never deleted while its search runs (see BuscaExcluidosDialog::done).
    auto *dialogo = new BuscaExcluidosDialog(_ajudas.busca_no_cofre, this);
    dialogos::executar(*dialogo);
    dialogo->apagar_quando_terminar();
    // Brings the vault totals and the report on screen up to date with whatever was done from the
    // dialog.
    _rec_atualizar_tela();
}

void PaginaRecuperacao::_rec_abrir_pasta() {
    const QString pasta = pasta_cofre_para_mostrar();
    const QString mostrar = QDir::toNativeSeparators(pasta);
    // The path may be just the default candidate, which need not exist. The user is told so, and
    // no folder is created by opening it.
    if (!QFileInfo(pasta).isDir()) {
        dialogos::informacao(this, QStringLiteral("Folder doesn't exist yet"),
                             QStringLiteral("The folder ") + mostrar + QStringLiteral(" hasn't been created yet."));
        return;
    }
    // The URL is built from the path with Qt's separators; the native form is kept for the
    // messages, where the user may copy it.
    if (!platform::open_url(QUrl::fromLocalFile(pasta)))
        dialogos::aviso(this, QStringLiteral("Couldn't open"),
                        QStringLiteral("Open the folder manually:\n") + mostrar +
                            QStringLiteral("\n\n(No program of this computer accepted to show the folder.)"));
}
