/*
 * Describes the look of a modal busy dialog with a broom animation, a red bar and a warning text,
 * and passes it to the DialogoOcupado base class, which gets its whole setup from that one value.
 */
#include "backup/ui/cleaning_dialog.h"

namespace {

AparenciaOcupado aparencia_limpeza() {
    AparenciaOcupado a;
    a.titulo = QStringLiteral("Cleaning Up Leftovers");
    a.tamanho = QSize(380, 200);
    a.modal = true;
    a.ignorar_esc = true;
    const QString vassoura = QStringLiteral("🧹");
    const QString lixeira = QStringLiteral("🗑\uFE0F");
    // Spaces between broom and bin in each frame. Frame 0 has none before the broom and 6 after
    // it; frame 4 has 4 before and 0 after. The loop's 5 must match the number of entries.
    const int depois[] = {6, 4, 2, 1, 0};
    for (int k = 0; k < 5; ++k)
        a.quadros << QString(k, QLatin1Char(' ')) + vassoura + QString(depois[k], QLatin1Char(' ')) + lixeira;
    a.estilo_icone = QStringLiteral("font-size: 48px; margin-bottom: 10px;");
    a.intervalo_ms = 120;
    a.estilo_barra = QStringLiteral(
        "QProgressBar { border: 1px solid #bdc3c7; border-radius: 5px; text-align: center; height: 14px; }"
        "QProgressBar::chunk { background-color: #e74c3c; width: 20px; }");
    a.mensagem = QStringLiteral("Cleaning up leftovers from an incomplete process...");
    a.estilo_mensagem = QStringLiteral("font-weight: bold; font-size: 13px; color: #c0392b; margin-top: 10px;");
    return a;
}

} // namespace

CleaningDialog::CleaningDialog(QWidget *parent) : DialogoOcupado(aparencia_limpeza(), parent) {}
