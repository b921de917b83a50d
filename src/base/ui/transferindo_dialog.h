#pragma once
// Small non-modal animation shown while mail or a profile is being transferred: a walker carries a
// parcel to a filing cabinet above an endless busy bar, with one line of text the work replaces.
#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;
class QTimer;

class TransferindoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TransferindoDialog(QWidget *parent = nullptr);

    // The nine frames, in order.
    static QStringList quadros_animacao();

    QLabel *lbl_icon = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *lbl_message = nullptr;
    QStringList frames;
    int current_frame = 0;
    QTimer *anim_timer = nullptr;

public Q_SLOTS:
    void set_message(const QString &text);
    void update_animation();
    void stop_animation();
};
