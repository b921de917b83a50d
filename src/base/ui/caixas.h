#pragma once
// The two shared questions of the program. Both block until answered and go through the dialog
// seam (app/ui/dialogos.h), so tests answer them with a dialogos::RoteiroDialogos.
#include <QMessageBox>
#include <QString>

class QWidget;

// Yes/No question. Default button No unless the caller names another; Esc and the title-bar close
// answer No. Callers go on only when the result is QMessageBox::Yes.
QMessageBox::StandardButton caixa_pergunta_sim_nao(QWidget *parent, const QString &titulo, const QString &texto,
                                                   QMessageBox::StandardButton botao_padrao = QMessageBox::No);

// OK/Cancel confirmation before an action that changes things. OK is the default; Esc and the
// title-bar close count as Cancel. True only when OK was pressed.
bool caixa_confirmar_cancelar(QWidget *parent, const QString &titulo, const QString &texto,
                              QMessageBox::Icon icone = QMessageBox::Information,
                              const QString &texto_ok = QStringLiteral("OK"),
                              const QString &texto_cancelar = QStringLiteral("Cancel"));
