#pragma once
// The program's entry: the scheduled mode without any window, or the window.
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The whole start-up; returns the process exit code.
int executar_programa(int argc, char **argv);

// The scheduled mode ("--backup-agendado"): hand the run to an open window, else run it without a
// window. Only a non-GUI application object is ever created; returns 0 or 1.
int executar_modo_agendado(int argc, char **argv);

// The application-wide look.
QPalette paleta_clara();
QFont default_font();
// The first window-icon file that exists ("tivore.ico", then "papagaio1.png"), or an empty text.
QString icone_janela_escolhido();
// Icon, style "Fusion", palette and font.
void aplicar_aparencia(QApplication &app);
