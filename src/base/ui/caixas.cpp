/*
 * Builds each question as a message box on the stack, runs it through dialogos::executar_caixa and
 * reduces the clicked button to a plain answer. Anything but the agreeing button, a null result
 * included, counts as refusal, so callers need to test for one value only.
 */
#include "base/ui/caixas.h"

#include "base/ui/dialogos.h"

#include <QAbstractButton>

QMessageBox::StandardButton caixa_pergunta_sim_nao(QWidget *parent, const QString &titulo, const QString &texto,
                                                   QMessageBox::StandardButton botao_padrao) {
    QMessageBox caixa(parent);
    caixa.setWindowTitle(titulo);
    caixa.setTextFormat(Qt::PlainText); // questions quote paths and names taken from disk
    caixa.setText(texto);
    caixa.setIcon(QMessageBox::Question);
    caixa.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // button() finds these only once setStandardButtons has created them, so the captions have to
    // come after it.
    caixa.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
    caixa.button(QMessageBox::No)->setText(QStringLiteral("No"));
    caixa.setDefaultButton(botao_padrao);
    // No escape button on purpose: Qt makes No the escape button of a Yes/No box.
    QAbstractButton *clicado = dialogos::executar_caixa(caixa);
    // The box owns the clicked button, so it is translated to a standard value while the box still
    // exists.
    const QMessageBox::StandardButton r = clicado ? caixa.standardButton(clicado) : QMessageBox::No;
    return r == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

bool caixa_confirmar_cancelar(QWidget *parent, const QString &titulo, const QString &texto, QMessageBox::Icon icone,
                              const QString &texto_ok, const QString &texto_cancelar) {
    QMessageBox caixa(parent);
    caixa.setWindowTitle(titulo);
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(texto);
    caixa.setIcon(icone);
    caixa.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    caixa.button(QMessageBox::Ok)->setText(texto_ok);
    caixa.button(QMessageBox::Cancel)->setText(texto_cancelar);
    caixa.setDefaultButton(QMessageBox::Ok);
    // Set explicitly, so that closing the box maps to Cancel whatever captions the caller passed.
    caixa.setEscapeButton(caixa.button(QMessageBox::Cancel));
    QAbstractButton *clicado = dialogos::executar_caixa(caixa);
    return clicado != nullptr && caixa.standardButton(clicado) == QMessageBox::Ok;
}
