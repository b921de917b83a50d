#include "backup/ui/cleaning_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

CleaningDialog::CleaningDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Cleaning Up Leftovers"));
    setFixedSize(380, 200);
    setModal(true);

    const QString vassoura = QStringLiteral("🧹");
    const QString lixeira = QStringLiteral("🗑\uFE0F");
    const int depois[] = {6, 4, 2, 1, 0};
    for (int k = 0; k < 5; ++k)
        frames << QString(k, QLatin1Char(' ')) + vassoura + QString(depois[k], QLatin1Char(' ')) + lixeira;

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);

    lbl_icon = new QLabel(frames.at(0), this);
    lbl_icon->setAlignment(Qt::AlignCenter);
    lbl_icon->setStyleSheet(QStringLiteral("font-size: 48px; margin-bottom: 10px;"));

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 0);
    progress_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #bdc3c7; border-radius: 5px; text-align: center; height: 14px; }"
        "QProgressBar::chunk { background-color: #e74c3c; width: 20px; }"));

    lbl_message = new QLabel(QStringLiteral("Cleaning up leftovers from an incomplete process..."), this);
    lbl_message->setAlignment(Qt::AlignCenter);
    lbl_message->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: #c0392b; margin-top: 10px;"));

    layout->addWidget(lbl_icon);
    layout->addWidget(progress_bar);
    layout->addWidget(lbl_message);

    anim_timer = new QTimer(this);
    anim_timer->setInterval(120);
    connect(anim_timer, &QTimer::timeout, this, &CleaningDialog::update_animation);
    anim_timer->start();
}

void CleaningDialog::set_message(const QString &text) {
    lbl_message->setText(text);
}

void CleaningDialog::stop_animation() {
    anim_timer->stop();
}

void CleaningDialog::update_animation() {
    current_frame = (current_frame + 1) % frames.size();
    lbl_icon->setText(frames.at(current_frame));
}

void CleaningDialog::keyPressEvent(QKeyEvent *e) {
    // Esc would hide the dialog while the clean-up still runs; only the caller closes it.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
