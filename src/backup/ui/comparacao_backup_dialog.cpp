/*
 * Shows the source and its copy as two panels of figures with a verdict on their sizes beneath.
 * The caller measures both folders beforehand and passes the numbers in; nothing here reads the
 * disk. The constructor builds the two panels through the same helper, so they list the same lines
 * in the same order, and then compares the byte counts to choose the verdict's text and colour.
 */
#include "backup/ui/comparacao_backup_dialog.h"

#include "backup/medicao.h"
#include "mailstore/naming.h"
#include "platform/environment.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ComparacaoBackupDialog::ComparacaoBackupDialog(QWidget *parent, const QString &origem_path, const QString &destino_path,
                                               const TrioTamanho &origem_stats, const TrioTamanho &destino_stats)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Check the Backup"));
    resize(760, 380);
    auto *layout = new QVBoxLayout(this);

    // Two wordings are passed in, one naming Windows and one neutral, and the platform helper
    // picks between them.
    auto *titulo = new QLabel(
        platform::texto_do_sistema(
            QStringLiteral("✅ Backup complete! Compare the numbers below, the same way Windows shows them:"),
            QStringLiteral("✅ Backup complete! Compare the numbers below, the same way your file manager shows "
                           "them:")),
        this);
    titulo->setWordWrap(true);
    titulo->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; margin-bottom: 6px;"));
    layout->addWidget(titulo);

    auto *paineis = new QHBoxLayout;
    painel_origem = _montar_painel(QStringLiteral("📂 Profile in use (original)"), origem_path, origem_stats.bytes,
                                   origem_stats.arquivos, origem_stats.pastas);
    painel_destino = _montar_painel(QStringLiteral("📦 Backup made (copy)"), destino_path, destino_stats.bytes,
                                    destino_stats.arquivos, destino_stats.pastas);
    paineis->addWidget(painel_origem);
    paineis->addWidget(painel_destino);
    layout->addLayout(paineis);

    // The verdict rests on the bytes alone. The file and folder counts are shown for the user to
    // compare, but a difference there doesn't change it.
    const bool confere = tamanhos_conferem(origem_stats.bytes, destino_stats.bytes);
    lbl_veredito = new QLabel(
        confere ? QStringLiteral("✅ The sizes match -- your backup is intact.")
                : QStringLiteral("⚠️ The size of the copy turned out very different from the size of the source -- "
                                 "check whether Thunderbird had a file open during the backup."),
        this);
    lbl_veredito->setWordWrap(true);
    lbl_veredito->setStyleSheet(QStringLiteral("font-weight: bold; padding: 8px; margin-top: 8px; ") +
                                (confere ? QStringLiteral("color: #1e7e34;") : QStringLiteral("color: #c0392b;")));
    layout->addWidget(lbl_veredito);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    auto *fechar = new QPushButton(QStringLiteral("Close"), this);
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    botoes->addWidget(fechar);
    layout->addLayout(botoes);
}

// The shared formatter takes a double, which holds whole numbers exactly up to 2^53, far beyond
// the size of a mail profile.
QString ComparacaoBackupDialog::_format_bytes(qint64 size_bytes) {
    return ::format_bytes(static_cast<double>(size_bytes));
}

// The dialog owns the returned box, and the box owns its layout and labels, so the caller only has
// to place it.
QGroupBox *ComparacaoBackupDialog::_montar_painel(const QString &titulo, const QString &caminho, qint64 tamanho_bytes,
                                                  qint64 arquivos, qint64 pastas) {
    auto *caixa = new QGroupBox(titulo, this);
    // Colour emoji are wider than the style measures them; room at the end keeps the title whole.
    caixa->setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 24px; }"));
    auto *v = new QVBoxLayout(caixa);
    // Label and value are escaped because the line is shown as rich text. A folder called "old<b>"
    // would otherwise lose part of its name and turn the rest bold.
    auto linha = [&](const QString &rotulo, const QString &valor) {
        auto *l = new QLabel(caixa);
        l->setTextFormat(Qt::RichText);
        l->setText(QStringLiteral("<b>") + rotulo.toHtmlEscaped() + QStringLiteral(":</b> ") + valor.toHtmlEscaped());
        l->setWordWrap(true);
        v->addWidget(l);
    };
    linha(QStringLiteral("Location"), caminho);
    linha(QStringLiteral("Size"), _format_bytes(tamanho_bytes) + QStringLiteral(" (") +
                                      numero_com_virgulas(tamanho_bytes) + QStringLiteral(" bytes)"));
    linha(QStringLiteral("Contains"), QString::number(arquivos) + QStringLiteral(" Files, ") + QString::number(pastas) +
                                          QStringLiteral(" Folders"));
    // Pushes the lines to the top when the other panel is taller, for instance because its path
    // wraps.
    v->addStretch();
    return caixa;
}
