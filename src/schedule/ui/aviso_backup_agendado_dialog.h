#pragma once
#include <QDialog>

// The small always-on-top notice of a scheduled backup running in the window.
// "OK" only closes it; "Cancel Backup" asks for the copy to stop, then closes it.
class AvisoBackupAgendadoDialog : public QDialog {
    Q_OBJECT
public:
    explicit AvisoBackupAgendadoDialog(QWidget *parent);

Q_SIGNALS:
    void cancelar_solicitado();

private:
    void _on_cancelar();
};
