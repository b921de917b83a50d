#pragma once
// "Cleaning Up Leftovers": the small modal dialog with a walking broom that
// covers the removal of an interrupted copy. It has no close button; its
// caller closes it after stop_animation().
#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;
class QTimer;

class CleaningDialog : public QDialog {
    Q_OBJECT
public:
    explicit CleaningDialog(QWidget *parent = nullptr);

    void set_message(const QString &text);
    void stop_animation();
    void update_animation();

    QLabel *lbl_icon = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *lbl_message = nullptr;
    QStringList frames;
    int current_frame = 0;
    QTimer *anim_timer = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};
