/*
 * Builds a fixed-width notice with a message and two buttons, and turns the cancel button into a
 * signal. The dialog never touches the copy itself: whoever connects to cancelar_solicitado has to
 * stop it, and closing by OK sends nothing.
 */
#include "schedule/ui/aviso_backup_agendado_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AvisoBackupAgendadoDialog::AvisoBackupAgendadoDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scheduled Backup"));
    // CustomizeWindowHint drops the default title bar controls, and only the title is added back,
    // so no close button is requested and the two buttons are the visible choices.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Non-modal, so the main window stays usable while the copy runs.
    setModal(false);
    setFixedWidth(380);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 16);

    auto *icone = new QLabel(QStringLiteral("⏰"), this);
    icone->setStyleSheet(QStringLiteral("font-size: 34px;"));
    icone->setAlignment(Qt::AlignCenter);
    layout->addWidget(icone);

    auto *mensagem = new QLabel(QStringLiteral("Right now I'm running the backup that was scheduled earlier."), this);
    mensagem->setWordWrap(true);
    mensagem->setAlignment(Qt::AlignCenter);
    mensagem->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: #2c3e50;"));
    layout->addWidget(mensagem);

    auto *linha = new QHBoxLayout;
    linha->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btn_ok_aviso"));
    ok->setStyleSheet(QStringLiteral(
        "background-color: #2b5c8f; color: white; font-weight: bold; padding: 7px 18px; border-radius: 4px;"));
    auto *cancelar = new QPushButton(QStringLiteral("Cancel Backup"), this);
    cancelar->setObjectName(QStringLiteral("btn_cancelar_aviso"));
    cancelar->setStyleSheet(QStringLiteral(
        "background-color: #e74c3c; color: white; font-weight: bold; padding: 7px 18px; border-radius: 4px;"));
    linha->addWidget(ok);
    linha->addWidget(cancelar);
    linha->addStretch();
    layout->addLayout(linha);

    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(cancelar, &QPushButton::clicked, this, &AvisoBackupAgendadoDialog::_on_cancelar);
}

void AvisoBackupAgendadoDialog::_on_cancelar() {
    // Emitted before closing, so directly connected slots have run by the time the notice goes
    // away.
    Q_EMIT cancelar_solicitado();
    close();
}
