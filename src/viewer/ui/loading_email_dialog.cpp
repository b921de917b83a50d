#include "viewer/ui/loading_email_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

LoadingEmailDialog::LoadingEmailDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Loading Email"));
    setFixedSize(450, 140);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(5);

    lbl_msg = new QLabel(QStringLiteral("Please wait while the file is generated. It may take a while to show up, "
                                        "even after this window closes. Emails with embedded images take much "
                                        "longer to open."),
                         this);
    lbl_msg->setWordWrap(true);
    lbl_msg->setAlignment(Qt::AlignCenter);
    lbl_msg->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: #2c3e50;"));
    layout->addWidget(lbl_msg);

    progress = new QProgressBar(this);
    progress->setRange(0, 0);
    layout->addWidget(progress);
}
