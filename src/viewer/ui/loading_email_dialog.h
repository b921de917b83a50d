#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

// The small busy notice shown while a viewer window is being built.
class LoadingEmailDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadingEmailDialog(QWidget *parent = nullptr);

    QLabel *lbl_msg = nullptr;
    QProgressBar *progress = nullptr;
};
