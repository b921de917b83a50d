#include "base/ui/transferindo_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

QStringList TransferindoDialog::quadros_animacao() {
    const QString pedestre = QString::fromUtf8("\U0001F6B6");
    const QString pacote = QString::fromUtf8("\U0001F4E6");
    const QString arquivo = QString::fromUtf8("\U0001F5C4\uFE0F");
    QStringList r;
    for (int k = 0; k < 8; ++k)
        r << QString(k, QLatin1Char(' ')) + pedestre + pacote + QString(8 - k, QLatin1Char(' ')) + arquivo;
    r << QString(7, QLatin1Char(' ')) + pacote + pedestre + QStringLiteral(" ") + arquivo;
    return r;
}

TransferindoDialog::TransferindoDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Moving/Copying emails"));
    setFixedSize(420, 190);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);

    frames = quadros_animacao();
    current_frame = 0;

    lbl_icon = new QLabel(frames.at(0), this);
    lbl_icon->setAlignment(Qt::AlignCenter);
    lbl_icon->setStyleSheet(QStringLiteral("font-size: 40px; margin-bottom: 6px;"));
    layout->addWidget(lbl_icon);

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 0);
    progress_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #bdc3c7; border-radius: 5px; text-align: center; height: 14px; }"
        "QProgressBar::chunk { background-color: #2980b9; width: 20px; }"));
    layout->addWidget(progress_bar);

    lbl_message = new QLabel(QStringLiteral("Moving emails..."), this);
    lbl_message->setAlignment(Qt::AlignCenter);
    lbl_message->setWordWrap(true);
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px; color: #2c3e50; margin-top: 8px;"));
    layout->addWidget(lbl_message);

    anim_timer = new QTimer(this);
    connect(anim_timer, &QTimer::timeout, this, &TransferindoDialog::update_animation);
    anim_timer->start(150);
}

void TransferindoDialog::set_message(const QString &text) {
    lbl_message->setText(text);
}

void TransferindoDialog::update_animation() {
    current_frame = (current_frame + 1) % int(frames.size());
    lbl_icon->setText(frames.at(current_frame));
}

void TransferindoDialog::stop_animation() {
    anim_timer->stop();
}
