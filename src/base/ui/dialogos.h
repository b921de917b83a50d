#pragma once
// The one seam for every modal thing the window shows: message boxes, question boxes with custom
// buttons, folder and file pickers, text input and other modal dialogs. Window code calls these
// instead of QMessageBox / QFileDialog / QDialog::exec directly.
//
// Normally each call shows the real Qt dialog. While a test has a `dialogos::RoteiroDialogos`
// alive, nothing is shown: every request is recorded (kind, title, text, buttons, default and
// escape button, path) and answered by the script.
//
//   dialogos::RoteiroDialogos roteiro;
//   roteiro.responder(dialogos::Resposta::botao("Yes"));          // next box: click "Yes"
//   roteiro.responder(dialogos::Resposta::pasta("/tmp/x"));        // next picker: choose a folder
//   w.start_backup();
//   QCOMPARE(roteiro.pedidos.at(0).titulo, "Confirm Backup");
//
// With the queue empty the answer is `Resposta::esc()`: Esc on a box (Qt's escape button when the
// box has one), cancel on a picker or dialog.
#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dialogos {

enum class Tipo {
    Caixa,         // a message box (information, warning, critical, question or custom buttons)
    EscolherPasta, // folder picker
    SalvarArquivo, // "Save as" picker
    AbrirArquivo,  // open-file picker
    Texto,         // one-line text input
    Dialogo,       // any other modal dialog run through executar()
};

// What was asked, as the test sees it.
struct Pedido {
    Tipo tipo = Tipo::Caixa;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString titulo;
    QString texto;
    QString texto_informativo;
    QString texto_detalhado; // behind the box's "Show Details..." button
    QStringList botoes;      // button texts in the order shown, mnemonics ("&") removed
    int indice_padrao = -1;  // the button Enter answers, -1 when none is set
    int indice_escape = -1;  // the button Esc and the title-bar close answer (Qt's rule), -1 when none
    QString caminho;         // start folder of a picker, proposed path of a save picker, initial text
    QString filtro;          // file-type filter of a file picker
    Qt::TextFormat formato = Qt::PlainText;
    QPointer<QDialog> dialogo; // the dialog itself, for Tipo::Dialogo (and Caixa): a script may inspect it
};

// How the script answers.
struct Resposta {
    enum class Acao { Esc, Botao, Caminho, Aceitar, Rejeitar };
    Acao acao = Acao::Esc;
    QString texto;   // button text (Botao) or the chosen path / typed text (Caminho)
    int indice = -1; // button index when texto is empty (Botao)

    static Resposta esc() { return {}; }
    static Resposta botao(const QString &texto_botao) { return {Acao::Botao, texto_botao, -1}; }
    static Resposta botao_indice(int i) { return {Acao::Botao, QString(), i}; }
    static Resposta pasta(const QString &caminho) { return {Acao::Caminho, caminho, -1}; }
    static Resposta arquivo(const QString &caminho) { return {Acao::Caminho, caminho, -1}; }
    static Resposta digitar(const QString &texto) { return {Acao::Caminho, texto, -1}; }
    static Resposta aceitar() { return {Acao::Aceitar, QString(), -1}; }
    static Resposta rejeitar() { return {Acao::Rejeitar, QString(), -1}; }
};

// Test script: records every request and answers from its queue (or from `ao_pedir` when set).
// Only one may be alive at a time; it removes itself when destroyed.
class RoteiroDialogos {
public:
    RoteiroDialogos();
    ~RoteiroDialogos();
    RoteiroDialogos(const RoteiroDialogos &) = delete;
    RoteiroDialogos &operator=(const RoteiroDialogos &) = delete;

    void responder(const Resposta &r) { fila.append(r); }

    QList<Pedido> pedidos;
    QList<Resposta> fila;
    // When set, answers every request (the queue is then ignored).
    std::function<Resposta(const Pedido &)> ao_pedir;
    // Answers asked for a button text that the box does not have (a test mistake, kept visible).
    QStringList erros;

    Resposta proxima(const Pedido &p);
};

// Whether a script is installed (window code may use it to skip busy-waits in tests).
bool em_teste();

// Test seam for requests made while no script is alive. The hook sees the request (kind, title,
// text) before anything is shown; returning true refuses the real dialog, which is then answered
// as Esc. The window test programs install one that fails the test at once, so an unexpected
// dialog never waits for a click that no one will make. Returns the hook it replaces.
using GanchoSemRoteiro = std::function<bool(const Pedido &)>;
GanchoSemRoteiro set_gancho_sem_roteiro_para_testes(GanchoSemRoteiro gancho);

// Runs a fully built message box modally (or hands it to the script) and returns the button that
// was clicked, or nullptr when the box was closed without one.
QAbstractButton *executar_caixa(QMessageBox &caixa);

// Standard boxes. `botoes` defaults to OK; the result is the standard button answered
// (for Esc/close: Qt's escape button, or NoButton when the box has none).
QMessageBox::StandardButton informacao(QWidget *parent, const QString &titulo, const QString &texto,
                                       QMessageBox::StandardButtons botoes = QMessageBox::Ok,
                                       QMessageBox::StandardButton padrao = QMessageBox::NoButton,
                                       Qt::TextFormat formato = Qt::PlainText);
QMessageBox::StandardButton aviso(QWidget *parent, const QString &titulo, const QString &texto,
                                  QMessageBox::StandardButtons botoes = QMessageBox::Ok,
                                  QMessageBox::StandardButton padrao = QMessageBox::NoButton,
                                  Qt::TextFormat formato = Qt::PlainText);
QMessageBox::StandardButton critico(QWidget *parent, const QString &titulo, const QString &texto,
                                    QMessageBox::StandardButtons botoes = QMessageBox::Ok,
                                    QMessageBox::StandardButton padrao = QMessageBox::NoButton,
                                    Qt::TextFormat formato = Qt::PlainText);
QMessageBox::StandardButton pergunta(QWidget *parent, const QString &titulo, const QString &texto,
                                     QMessageBox::StandardButtons botoes = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton padrao = QMessageBox::NoButton,
                                     Qt::TextFormat formato = Qt::PlainText);

// A box with buttons of its own.
struct BotaoCaixa {
    QString texto;
    QMessageBox::ButtonRole papel = QMessageBox::ActionRole;
};
struct CaixaPersonalizada {
    QWidget *parent = nullptr;
    QMessageBox::Icon icone = QMessageBox::Information;
    QString titulo;
    QString texto;
    QString texto_informativo;
    QString texto_detalhado; // gives the box its "Show Details..." button
    Qt::TextFormat formato = Qt::PlainText;
    QList<BotaoCaixa> botoes;
    int indice_padrao = -1;     // -1: Qt's own choice
    int indice_escape = -1;     // -1: Qt's own rule (see Pedido::indice_escape)
    QStringList estilos_botoes; // style sheet of button i (empty or missing: none)
};
// Returns the index of the button clicked in `c.botoes`, or -1 when the box closed without one.
int caixa_personalizada(const CaixaPersonalizada &c);

// Pickers. Each returns the chosen path, or an empty text when the user cancelled.
QString escolher_pasta(QWidget *parent, const QString &titulo, const QString &pasta_inicial);
QString escolher_arquivo_salvar(QWidget *parent, const QString &titulo, const QString &caminho_proposto,
                                const QString &filtro = QString(), QString *filtro_escolhido = nullptr);
QString escolher_arquivo_abrir(QWidget *parent, const QString &titulo, const QString &pasta_inicial,
                               const QString &filtro = QString());

// One-line text input; std::nullopt when cancelled.
std::optional<QString> obter_texto(QWidget *parent, const QString &titulo, const QString &rotulo,
                                   const QString &texto_inicial = QString());

// Runs any other modal dialog. In tests the script sees it (Pedido::dialogo, title) and answers
// Aceitar or Rejeitar (Esc = Rejeitar); it may also fill the dialog's fields before answering.
int executar(QDialog &dialogo);

} // namespace dialogos
