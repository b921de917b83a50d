#pragma once
// The modal window long cleanup work shows while it runs on the window's thread:
// step, detail, a bar and a notice, with a red Cancel. It does no work of its own:
// a cancel (the button, Esc or the title-bar close) only sets `cancelado`; the work
// sees it at its next step or event pump and ends by mailstore::LimpezaCancelada.
#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QCloseEvent;

class ProgressoLimpezaDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressoLimpezaDialog(QWidget *parent, const QString &titulo = QStringLiteral("Please wait..."));

    // True from the first cancel request on; never reset.
    bool cancelado = false;

    QLabel *lbl_etapa = nullptr;
    QLabel *lbl_detalhe = nullptr;
    QProgressBar *barra = nullptr;
    QLabel *lbl_aviso = nullptr;
    QPushButton *btn_cancelar = nullptr;

    void pedir_cancelamento();
    void definir_etapa(const QString &texto);
    void definir_detalhe(const QString &texto);
    // Ignored once a cancel was requested: the cancel notice stays.
    void definir_aviso(const QString &texto);
    // The whole part of `pct` (cut toward zero), kept within 0 to 100.
    void definir_percentual(double pct);

    // Esc asks for the cancel and leaves the window open.
    void reject() override;

protected:
    // The title-bar close asks for the cancel and leaves the window open.
    void closeEvent(QCloseEvent *evento) override;
};
