// The cleanup members of AbaOrganizacao: the progress protocol, the checks
// against the backup (delegated to the widget-free engine in src/cleanup) and
// the divergence decision. The folder chooser is in escolha_pastas_limpeza.cpp.
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "cleanup/data_backup.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

// The member is a QPointer, which turns null by itself when the dialog is destroyed, so the answer
// also becomes false when the dialog goes away without _fechar_progresso_limpeza, for example
// together with its parent.
bool AbaOrganizacao::_limpeza_ativa() const {
    return !_limpeza_progresso.isNull();
}

ProgressoLimpezaDialog *AbaOrganizacao::_abrir_progresso_limpeza(const QString &titulo) {
    // Closing first keeps the rule of one dialog at a time: overwriting the member alone would
    // leave the earlier dialog on screen with nothing pointing to it.
    _fechar_progresso_limpeza();
    auto *dlg = new ProgressoLimpezaDialog(this, titulo);
    // Stored before the dialog is shown and events run, so code reached through processEvents
    // below already finds it through the member.
    _limpeza_progresso = dlg;
    _ultima_folga_ui = 0.0;
    dlg->show();
    QCoreApplication::processEvents();
    return dlg;
}

// The raw pointer is copied out before the member is cleared. From then on _limpeza_ativa answers
// false and late progress callbacks do nothing, even while the dialog object still exists. A
// second call finds null and returns.
void AbaOrganizacao::_fechar_progresso_limpeza() {
    ProgressoLimpezaDialog *dlg = _limpeza_progresso.data();
    _limpeza_progresso.clear();
    if (!dlg)
        return;
    dlg->hide();
    // Deletion is deferred because this may run from inside the dialog's own event handling, where
    // a direct delete would destroy an object still in use further up the stack.
    dlg->deleteLater();
}

void AbaOrganizacao::_limpeza_etapa(const QString &etapa, const QString &detalhe, std::optional<double> pct,
                                    std::optional<QString> aviso) {
    // Without a dialog the method returns before processEvents, so work that runs without progress
    // gets no re-entrant events from its step calls.
    if (!_limpeza_progresso)
        return;
    _limpeza_progresso->definir_etapa(etapa);
    _limpeza_progresso->definir_detalhe(detalhe);
    if (pct)
        _limpeza_progresso->definir_percentual(*pct);
    if (aviso)
        _limpeza_progresso->definir_aviso(*aviso);
    // Runs after the texts and the bar are set, so the new step is painted before the work goes
    // on, and a waiting click on cancel is delivered in time for the test below.
    QCoreApplication::processEvents();
    // The pass over the events may have closed the dialog; only an open, cancelled one stops the work.
    if (_limpeza_progresso && _limpeza_progresso->cancelado)
        throw mailstore::LimpezaCancelada{};
}

// The returned callback holds copies of the index, total and prefix, but only a pointer to this
// widget. It may outlive the dialog, which it looks up again at each call, but must not outlive
// the widget.
mailstore::callback_progresso AbaOrganizacao::_limpeza_callback(int indice, int total, const QString &prefixo) {
    return [this, indice, total, prefixo](const QString &texto) {
        if (!_limpeza_progresso)
            return;
        // Static, so the pattern is compiled once and not at every progress text. The match is
        // anchored at the end of the text, so a percentage earlier in it, such as one in a folder
        // name, is not taken.
        static const QRegularExpression re(QStringLiteral("(\\d+)%\\s*\\z"));
        double fracao = 0.0;
        const QRegularExpressionMatch m = re.match(texto);
        if (m.hasMatch())
            fracao = m.captured(1).toDouble() / 100.0;
        _limpeza_progresso->definir_detalhe(prefixo + texto);
        // Each file owns an equal share of the bar, whatever its size. File 2 of 4 with a text
        // ending in "50%" gives (1 + 0.5) / 4 * 100 = 37.5; a text without a percentage gives 25,
        // the start of that file's share.
        _limpeza_progresso->definir_percentual((double(indice - 1) + fracao) / double(std::max(total, 1)) * 100.0);
    };
}

QString AbaOrganizacao::_limpeza_nome_arquivo(const QString &caminho, const QString &base) const {
    return cleanup::nome_arquivo_limpeza(caminho, base);
}

bool AbaOrganizacao::_copia_identica_no_backup(const QString &caminho_ativo, const QString &caminho_backup,
                                               const mailstore::callback_progresso &callback_progresso,
                                               platform::EstadoArquivo *estado_verificado) {
    // The pump goes through the rate limit, so calling it after each block stays cheap. A cancel
    // thrown by it leaves this method at once, and `estado_verificado` then keeps whatever the
    // caller had in it.
    const cleanup::CopiaIdentica r = cleanup::copia_identica_no_backup(
        caminho_ativo, caminho_backup, callback_progresso, [this] { _dar_folga_para_interface(); });
    // A negative answer resets the output to a default state, so a caller that reuses one variable
    // for several files cannot carry over the state of an earlier identical file.
    if (estado_verificado)
        *estado_verificado = r.identica ? r.estado : platform::EstadoArquivo{};
    return r.identica;
}

cleanup::EspacoRegravacao AbaOrganizacao::_verificar_espaco_para_regravar(const QString &caminho,
                                                                          qint64 bytes_que_ficam) const {
    return cleanup::verificar_espaco_para_regravar(caminho, bytes_que_ficam);
}

Resultado<cleanup::ComparacaoContagem>
AbaOrganizacao::comparar_contagem_pastas_selecionadas(const QString &caminho_perfil_a, const QString &caminho_perfil_b,
                                                      const QStringList &arquivos_a) {
    // Read once, so the whole comparison runs in one mode even if the dialog is closed halfway.
    const bool permitir_eventos = _limpeza_ativa();
    cleanup::AcompanhamentoContagem acomp;
    // Set in both modes, since _limpeza_etapa does nothing without a dialog. With one, it is also
    // a point where a cancel can end the comparison.
    acomp.etapa = [this](const QString &etapa, const QString &detalhe, std::optional<double> pct,
                         std::optional<QString> aviso) { _limpeza_etapa(etapa, detalhe, pct, aviso); };
    // Without a dialog both hooks stay empty, so no events run while a file is being read.
    if (permitir_eventos) {
        acomp.callback = [this](int i, int n, const QString &prefixo) { return _limpeza_callback(i, n, prefixo); };
        acomp.bomba_leitura = [this] { _dar_folga_para_interface(); };
    }
    acomp.bomba_arquivo = [this] { _dar_folga_para_interface(); };
    return cleanup::comparar_contagem_pastas_selecionadas(caminho_perfil_a, caminho_perfil_b, arquivos_a, acomp);
}

bool AbaOrganizacao::confirmar_prosseguir_com_divergencia(const QList<cleanup::DivergenciaContagem> &divergencias,
                                                          qint64 total_a, qint64 total_b) {
    // One folder with fewer messages in the backup is enough, whatever the totals say. With
    // folders 10 vs 8 and 5 vs 20 the totals are 15 vs 28, yet the first text is shown, because
    // two messages may be absent from the backup.
    bool backup_menor = false;
    for (const cleanup::DivergenciaContagem &d : divergencias)
        if (d.qtd_b < d.qtd_a)
            backup_menor = true;

    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Difference between the current profile and the Backup"));
    dlg.resize(780, 640);
    auto *layout = new QVBoxLayout(&dlg);

    auto *explicacao = new QLabel(&dlg);
    explicacao->setTextFormat(Qt::RichText);
    explicacao->setWordWrap(true);
    explicacao->setStyleSheet(QStringLiteral("font-size: 13px; color: #2c3e50;"));
    // Text only: this method applies neither limit, so the wording has to follow the code that
    // chooses what is deleted.
    const QString risco = QStringLiteral(
        "<br><br>If you want to proceed even with the difference below, it will be <b>at your own risk</b>. For your "
        "safety, the emails you sent or received in the <b>last 7 days</b>, and all those that arrived <b>after the "
        "Backup</b>, will not be deleted now.");
    if (backup_menor)
        explicacao->setText(
            QStringLiteral("<b>The number of emails in the Backup is lower than in your current working profile.</b>"
                           "<br><br>You probably sent or received new emails <b>AFTER</b> making the Backup. See the "
                           "difference below and only proceed with the cleanup if that is acceptable to you.<br><br>If "
                           "you prefer, redo the Backup and keep the working profile closed so it does not receive new "
                           "emails after the Backup. Then do this cleanup.") +
            risco);
    else
        explicacao->setText(
            QStringLiteral(
                "<b>The email count in the Backup does not match your current working profile.</b><br><br>"
                "In these folders the Backup has more emails than the current profile (for example, emails "
                "that you deleted after making the Backup). See the difference below and only proceed with "
                "the cleanup if that is acceptable to you.<br><br>If you prefer, redo the Backup and then do "
                "this cleanup.") +
            risco);
    layout->addWidget(explicacao);

    // The row count is given up front because setItem needs its row to exist; the table then owns
    // the items.
    auto *tabela = new QTableWidget(int(divergencias.size()), 3, &dlg);
    tabela->setHorizontalHeaderLabels(
        {QStringLiteral("Folder"), QStringLiteral("Current profile"), QStringLiteral("Backup")});
    tabela->verticalHeader()->setVisible(false);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionMode(QAbstractItemView::NoSelection);
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    colunas::ajustar_ao_conteudo(tabela);
    for (int r = 0; r < divergencias.size(); ++r) {
        const cleanup::DivergenciaContagem &d = divergencias.at(r);
        tabela->setItem(r, 0, new QTableWidgetItem(platform::nome_para_exibir(d.caminho_relativo)));
        auto *a = new QTableWidgetItem(QString::number(d.qtd_a));
        a->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *b = new QTableWidgetItem(QString::number(d.qtd_b));
        b->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Red marks just the rows where the backup has fewer messages, the same test that picks
        // the explanation above.
        if (d.qtd_b < d.qtd_a)
            b->setForeground(QColor(QStringLiteral("#c0392b")));
        tabela->setItem(r, 1, a);
        tabela->setItem(r, 2, b);
    }
    layout->addWidget(tabela, 1);

    // Both totals come from the caller and are not added up from the rows, so they can cover
    // folders that match and are not listed.
    auto *totais = new QLabel(QStringLiteral("<b>Total in the selected folders:</b> %1 in the current profile vs %2 in "
                                             "the Backup")
                                  .arg(total_a)
                                  .arg(total_b),
                              &dlg);
    totais->setTextFormat(Qt::RichText);
    totais->setStyleSheet(QStringLiteral("font-size: 13px; padding: 4px 0;"));
    layout->addWidget(totais);

    auto *linha = new QHBoxLayout;
    auto *btn_cancelar = new QPushButton(QStringLiteral(" CANCEL (delete nothing) "), &dlg);
    btn_cancelar->setStyleSheet(
        QStringLiteral("background-color: #ED1C24; color: white; font-weight: bold; padding: 6px;"));
    auto *btn_prosseguir = new QPushButton(QStringLiteral(" Proceed anyway, at my own risk "), &dlg);
    btn_prosseguir->setStyleSheet(QStringLiteral("padding: 6px;"));
    // Only the cancel button answers Enter, focused or not.
    btn_prosseguir->setAutoDefault(false);
    QObject::connect(btn_cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(btn_prosseguir, &QPushButton::clicked, &dlg, &QDialog::accept);
    linha->addWidget(btn_cancelar);
    linha->addStretch(1);
    linha->addWidget(btn_prosseguir);
    layout->addLayout(linha);
    // Default button and initial focus both sit on cancel, so a hasty Enter or Space deletes
    // nothing.
    btn_cancelar->setDefault(true);
    btn_cancelar->setFocus();

    // Esc and the window's close button end a QDialog as rejected, so comparing with Accepted
    // makes every way out but the proceed button count as a refusal.
    return dialogos::executar(dlg) == QDialog::Accepted;
}

std::optional<QDateTime> AbaOrganizacao::obter_data_do_backup(const QString &caminho_perfil_backup) const {
    return cleanup::obter_data_do_backup(caminho_perfil_backup);
}
