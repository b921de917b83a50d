#pragma once
// The small busy window shown while work runs that the user only waits for: a title, one line of
// text the work may replace, and optionally an emoji animation and an endless busy bar. It has no
// close button; its owner closes it (after stop_animation()).
#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QTimer;

// What one busy window looks like.
struct AparenciaOcupado {
    QString titulo;
    QSize tamanho;
    bool modal = false;
    // Esc hides a QDialog; set when only the owner may close the window.
    bool ignorar_esc = false;
    // Layout margins and spacing; negative keeps the style's own.
    int margem = -1;
    int espacamento = -1;
    bool centralizar = true;

    // The animation frames, in order, shown one every `intervalo_ms`; none: no animation.
    QStringList quadros;
    QString estilo_icone;
    int intervalo_ms = 150;

    bool barra_ocupado = true;
    QString estilo_barra;

    QString mensagem;
    QString estilo_mensagem;
    bool quebrar_linhas = false;
    Qt::TextFormat formato_mensagem = Qt::AutoText;
};

class DialogoOcupado : public QDialog {
    Q_OBJECT
public:
    explicit DialogoOcupado(const AparenciaOcupado &aparencia, QWidget *parent = nullptr);

    // None without frames / without a busy bar.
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

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool _ignorar_esc = false;
};
