#pragma once
// "Check the Backup": the source profile and its new copy side by side, with
// the figures a file manager's Properties window shows, and a size verdict.
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;

struct TrioTamanho {
    qint64 bytes = 0;
    qint64 arquivos = 0;
    qint64 pastas = 0;
};

class ComparacaoBackupDialog : public QDialog {
    Q_OBJECT
public:
    ComparacaoBackupDialog(QWidget *parent, const QString &origem_path, const QString &destino_path,
                           const TrioTamanho &origem_stats, const TrioTamanho &destino_stats);

    static QString _format_bytes(qint64 size_bytes);

    QGroupBox *painel_origem = nullptr;
    QGroupBox *painel_destino = nullptr;
    QLabel *lbl_veredito = nullptr;

private:
    QGroupBox *_montar_painel(const QString &titulo, const QString &caminho, qint64 tamanho_bytes, qint64 arquivos,
                              qint64 pastas);
};
