/*
 * Builds a modal progress window and turns each attempt to dismiss it into a cancel request. The
 * button, reject() and closeEvent() all meet in pedir_cancelamento(), and none of them closes the
 * window, so the code doing the work has to end it. After a cancel the notice is frozen, while the
 * step, the detail and the bar can still change.
 */
#include "organiser/ui/progresso_limpeza_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

ProgressoLimpezaDialog::ProgressoLimpezaDialog(QWidget *parent, const QString &titulo) : QDialog(parent) {
    setWindowTitle(titulo);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(620);

    auto *layout = new QVBoxLayout(this);
    lbl_etapa = new QLabel(QStringLiteral("Starting..."), this);
    lbl_etapa->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    lbl_etapa->setWordWrap(true);
    lbl_detalhe = new QLabel(QString(), this);
    lbl_detalhe->setWordWrap(true);
    lbl_detalhe->setMinimumHeight(48);
    lbl_detalhe->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    barra = new QProgressBar(this);
    barra->setRange(0, 100);
    barra->setValue(0);
    lbl_aviso = new QLabel(QString(), this);
    lbl_aviso->setWordWrap(true);
    lbl_aviso->setStyleSheet(QStringLiteral("color: #555;"));
    btn_cancelar = new QPushButton(QStringLiteral("Cancel"), this);
    btn_cancelar->setStyleSheet(
        QStringLiteral("background-color: #ED1C24; color: white; font-weight: bold; padding: 6px 18px;"));
    // In a QDialog an auto-default button reacts to Enter, which would cancel the work by
    // accident.
    btn_cancelar->setAutoDefault(false);
    connect(btn_cancelar, &QPushButton::clicked, this, [this] { pedir_cancelamento(); });

    layout->addWidget(lbl_etapa);
    layout->addWidget(lbl_detalhe);
    layout->addWidget(barra);
    layout->addWidget(lbl_aviso);
    auto *linha = new QHBoxLayout;
    linha->addStretch(1);
    linha->addWidget(btn_cancelar);
    layout->addLayout(linha);
}

void ProgressoLimpezaDialog::pedir_cancelamento() {
    cancelado = true;
    btn_cancelar->setEnabled(false);
    btn_cancelar->setText(QStringLiteral("Canceling..."));
    lbl_aviso->setText(QStringLiteral("Canceling as soon as the current step finishes. Please wait a few moments..."));
}

void ProgressoLimpezaDialog::definir_etapa(const QString &texto) {
    lbl_etapa->setText(texto);
}

void ProgressoLimpezaDialog::definir_detalhe(const QString &texto) {
    lbl_detalhe->setText(texto);
}

void ProgressoLimpezaDialog::definir_aviso(const QString &texto) {
    // Work still finishing its step may send notices; they must not replace the cancel message.
    if (cancelado)
        return;
    lbl_aviso->setText(texto);
}

void ProgressoLimpezaDialog::definir_percentual(double pct) {
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (std::isnan(pct))
        pct = 0.0;
    // 99.9 shows as 99, so the bar is full only at 100 or more; -5 shows as 0.
    const double inteiro = std::trunc(std::clamp(pct, 0.0, 100.0));
    barra->setValue(int(inteiro));
}

// QDialog::reject() is deliberately not called, as it would hide the window while the work is
// running.
void ProgressoLimpezaDialog::reject() {
    pedir_cancelamento();
}

void ProgressoLimpezaDialog::closeEvent(QCloseEvent *evento) {
    pedir_cancelamento();
    evento->ignore();
}
