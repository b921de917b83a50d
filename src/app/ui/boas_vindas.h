#pragma once
// The welcome dialog shown before the main window. OK lets the start go on; closing it any other
// way (title-bar button, Alt+F4, Esc) ends the whole program at once with exit code 0.
#include <QDialog>
#include <QLabel>

#include <functional>

// An emoji inside a coloured circle.
class _IconBadge : public QLabel {
    Q_OBJECT
public:
    _IconBadge(const QString &emoji, const QString &bg_color, int size = 44, int font_size = 20,
               QWidget *parent = nullptr);
};

class WelcomeDialog : public QDialog {
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget *parent = nullptr);

    // The image file of the top band: "papagaio1_en.png" when shipped, else "papagaio1.png".
    static QString imagem_escolhida();

    // How the program ends from here. The default stops the main window's workers (bounded wait) and
    // ends the process with the code at once; tests install their own.
    static void definir_encerramento(std::function<void(int)> encerrar);

public Q_SLOTS:
    void show_profile_instructions();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    void _encerrar_programa();
    bool _concluindo = false; // the close that OK performs is not a request to end the program
};
