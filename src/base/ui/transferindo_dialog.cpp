/*
 * Gathers the look of the transfer dialog (frames, styles, texts, timing) in one AparenciaOcupado
 * that the constructor hands to its base class. The frames come from a static method, so they can
 * be built before the dialog object exists.
 */
#include "base/ui/transferindo_dialog.h"

QStringList TransferindoDialog::quadros_animacao() {
    const QString pedestre = QString::fromUtf8("\U0001F6B6");
    const QString pacote = QString::fromUtf8("\U0001F4E6");
    const QString arquivo = QString::fromUtf8("\U0001F5C4\uFE0F");
    QStringList r;
    // The spaces before the walker and after the parcel add up to 8 in each frame (0 + 8, then 1 +
    // 7, up to 7 + 1), so the cabinet stays put while the pair moves.
    for (int k = 0; k < 8; ++k)
        r << QString(k, QLatin1Char(' ')) + pedestre + pacote + QString(8 - k, QLatin1Char(' ')) + arquivo;
    r << QString(7, QLatin1Char(' ')) + pacote + pedestre + QStringLiteral(" ") + arquivo;
    return r;
}

namespace {

AparenciaOcupado aparencia_transferindo() {
    AparenciaOcupado a;
    a.titulo = QStringLiteral("Moving/Copying emails");
    a.tamanho = QSize(420, 190);
    a.modal = false;
    a.quadros = TransferindoDialog::quadros_animacao();
    a.estilo_icone = QStringLiteral("font-size: 40px; margin-bottom: 6px;");
    a.intervalo_ms = 150;
    a.estilo_barra = QStringLiteral(
        "QProgressBar { border: 1px solid #bdc3c7; border-radius: 5px; text-align: center; height: 14px; }"
        "QProgressBar::chunk { background-color: #2980b9; width: 20px; }");
    a.mensagem = QStringLiteral("Moving emails...");
    a.estilo_mensagem = QStringLiteral("font-weight: bold; font-size: 12px; color: #2c3e50; margin-top: 8px;");
    a.quebrar_linhas = true;
    // Plain text shows a "<" or "&" in a message as it is, not as markup.
    a.formato_mensagem = Qt::PlainText;
    return a;
}

} // namespace

TransferindoDialog::TransferindoDialog(QWidget *parent) : DialogoOcupado(aparencia_transferindo(), parent) {}
