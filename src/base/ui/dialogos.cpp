/*
 * Runs modal boxes, pickers, text input and other dialogs, either for real or answered by a
 * script. Each entry point first asks substituir_dialogo_real(), which says whether a script must
 * answer. If so, the request is recorded in the script, the script's next answer is fetched, and
 * that answer is turned into the same kind of result the real dialog gives. The script in force is
 * a single global pointer with no locking, set and cleared by the script's own constructor and
 * destructor.
 */
#include "base/ui/dialogos.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>

#include <utility>

namespace dialogos {

namespace {

// Not owned: it points at the script alive now, or is null when real dialogs are shown.
RoteiroDialogos *g_roteiro = nullptr;

// Built on first use, so it is ready even when called during static initialisation. An empty
// function means no hook.
GanchoSemRoteiro &gancho_sem_roteiro() {
    static GanchoSemRoteiro g;
    return g;
}

// With no script alive: a stand-in script (answering Esc) when the test hook refuses the real dialog.
bool substituir_dialogo_real(std::optional<RoteiroDialogos> &substituto, Tipo tipo, const QString &titulo,
                             const QString &texto) {
    // A live script takes precedence and the hook is not asked; with neither, the real dialog is
    // shown.
    if (g_roteiro || !gancho_sem_roteiro())
        return g_roteiro != nullptr;
    Pedido p;
    p.tipo = tipo;
    p.titulo = titulo;
    p.texto = texto;
    if (!gancho_sem_roteiro()(p))
        return false;
    substituto.emplace();
    return true;
}

// A lone "&" is dropped and a doubled one becomes a single "&", so scripts can name buttons by
// their visible text.
QString sem_mnemonico(QString t) {
    // "&Yes" -> "Yes", "Save && Close" -> "Save & Close".
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('&')) {
            if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('&')) {
                r += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        r += t.at(i);
    }
    return r;
}

// Qt's own choice of the escape button of a message box, for the boxes a script answers.
QAbstractButton *escape_detectado(QMessageBox &caixa) {
    // Tried in turn: the button set explicitly, Cancel, the only button, the only one with the
    // reject role, the only one with the No role. A Yes/No box therefore escapes to No.
    if (caixa.escapeButton())
        return caixa.escapeButton();
    if (QAbstractButton *cancel = caixa.button(QMessageBox::Cancel))
        return cancel;
    const QList<QAbstractButton *> botoes = caixa.buttons();
    if (botoes.size() == 1)
        return botoes.first();
    for (QMessageBox::ButtonRole papel : {QMessageBox::RejectRole, QMessageBox::NoRole}) {
        QAbstractButton *achado = nullptr;
        bool repetido = false;
        for (QAbstractButton *b : botoes) {
            if (caixa.buttonRole(b) == papel) {
                if (achado)
                    repetido = true;
                achado = b;
            }
        }
        // Two buttons sharing a role are ambiguous, so that role is passed over and the next one
        // tried.
        if (achado && !repetido)
            return achado;
    }
    return nullptr;
}

// The box's buttons in the order they were added (QMessageBox::buttons() groups them by role).
QList<QAbstractButton *> botoes_em_ordem(QMessageBox &caixa) {
    QList<QAbstractButton *> botoes = caixa.buttons();
    if (auto *grupo = caixa.findChild<QDialogButtonBox *>()) {
        // The position among the button box's children stands for the order of adding.
        const QObjectList filhos = grupo->children();
        std::stable_sort(botoes.begin(), botoes.end(), [&filhos](QAbstractButton *a, QAbstractButton *b) {
            return filhos.indexOf(a) < filhos.indexOf(b);
        });
    }
    return botoes;
}

// Shared by the four standard boxes, which differ only in their icon. Without `padrao` no default
// is set and the choice is left to Qt.
QMessageBox::StandardButton caixa_padrao(QMessageBox::Icon icone, QWidget *parent, const QString &titulo,
                                         const QString &texto, QMessageBox::StandardButtons botoes,
                                         QMessageBox::StandardButton padrao, Qt::TextFormat formato) {
    QMessageBox caixa(icone, titulo, texto, botoes, parent);
    caixa.setTextFormat(formato);
    if (padrao != QMessageBox::NoButton)
        caixa.setDefaultButton(padrao);
    QAbstractButton *clicado = executar_caixa(caixa);
    return clicado ? caixa.standardButton(clicado) : QMessageBox::NoButton;
}

} // namespace

// The assertion acts only in builds that keep Qt's asserts; in others a second script would
// replace the first.
RoteiroDialogos::RoteiroDialogos() {
    Q_ASSERT_X(g_roteiro == nullptr, "RoteiroDialogos", "only one script at a time");
    g_roteiro = this;
}

RoteiroDialogos::~RoteiroDialogos() {
    // Clears the pointer only if it is still this script's, so that destroying one does not switch
    // off another.
    if (g_roteiro == this)
        g_roteiro = nullptr;
}

// `ao_pedir` wins and leaves the queue untouched; otherwise each call uses up one queued answer,
// in order.
Resposta RoteiroDialogos::proxima(const Pedido &p) {
    if (ao_pedir)
        return ao_pedir(p);
    if (fila.isEmpty())
        return Resposta::esc();
    return fila.takeFirst();
}

bool em_teste() {
    return g_roteiro != nullptr;
}

// Returning the old hook lets a caller put it back afterwards; passing an empty function removes
// the hook.
GanchoSemRoteiro set_gancho_sem_roteiro_para_testes(GanchoSemRoteiro gancho) {
    return std::exchange(gancho_sem_roteiro(), std::move(gancho));
}

// The box must have its text, buttons, default and escape button set before this call, because a
// scripted run reads them all up front.
QAbstractButton *executar_caixa(QMessageBox &caixa) {
    std::optional<RoteiroDialogos> substituto;
    if (!substituir_dialogo_real(substituto, Tipo::Caixa, caixa.windowTitle(), caixa.text())) {
        caixa.exec();
        return caixa.clickedButton();
    }
    Pedido p;
    p.tipo = Tipo::Caixa;
    p.icone = caixa.icon();
    p.titulo = caixa.windowTitle();
    p.texto = caixa.text();
    p.texto_informativo = caixa.informativeText();
    p.texto_detalhado = caixa.detailedText();
    p.formato = caixa.textFormat();
    p.dialogo = &caixa;
    const QList<QAbstractButton *> botoes = botoes_em_ordem(caixa);
    for (QAbstractButton *b : botoes)
        p.botoes << sem_mnemonico(b->text());
    // Indices refer to `botoes`, which runs parallel to the texts in the request; indexOf() gives
    // -1 for a button not found there.
    p.indice_padrao = caixa.defaultButton() ? int(botoes.indexOf(caixa.defaultButton())) : -1;
    QAbstractButton *esc = escape_detectado(caixa);
    p.indice_escape = esc ? int(botoes.indexOf(esc)) : -1;
    // Recorded before the answer is asked for, so an `ao_pedir` callback already finds this
    // request at the end of `pedidos`.
    g_roteiro->pedidos.append(p);

    const Resposta r = g_roteiro->proxima(p);
    QAbstractButton *alvo = nullptr;
    if (r.acao == Resposta::Acao::Botao) {
        // A text takes precedence over an index, and must equal the label without its mnemonic:
        // "Yes" matches "&Yes".
        if (!r.texto.isEmpty()) {
            const qsizetype i = p.botoes.indexOf(r.texto);
            if (i >= 0) {
                alvo = botoes.at(i);
            } else {
                // Recorded for the test to see; the box is then answered as Esc would, the safe answer.
                g_roteiro->erros << QStringLiteral("no button \"%1\" in box \"%2\" (%3)")
                                        .arg(r.texto, p.titulo, p.botoes.join(QStringLiteral(", ")));
                alvo = esc;
            }
        } else if (r.indice >= 0 && r.indice < botoes.size()) {
            alvo = botoes.at(r.indice);
        } else {
            g_roteiro->erros << QStringLiteral("no button %1 in box \"%2\"").arg(r.indice).arg(p.titulo);
            alvo = esc;
        }
    } else if (r.acao == Resposta::Acao::Esc || r.acao == Resposta::Acao::Rejeitar) {
        alvo = esc;
    } else if (r.acao == Resposta::Acao::Aceitar) {
        // Accepting means the default button set on the box; when none is set, nothing is clicked
        // and the result is nullptr.
        alvo = caixa.defaultButton() ? static_cast<QAbstractButton *>(caixa.defaultButton()) : nullptr;
    }
    // Clicking the real button sets clickedButton() and runs whatever the caller connected to it.
    if (alvo)
        alvo->click();
    // With no target there was no click, so the box's own record is not consulted.
    return alvo ? caixa.clickedButton() : nullptr;
}

QMessageBox::StandardButton informacao(QWidget *parent, const QString &titulo, const QString &texto,
                                       QMessageBox::StandardButtons botoes, QMessageBox::StandardButton padrao,
                                       Qt::TextFormat formato) {
    return caixa_padrao(QMessageBox::Information, parent, titulo, texto, botoes, padrao, formato);
}

QMessageBox::StandardButton aviso(QWidget *parent, const QString &titulo, const QString &texto,
                                  QMessageBox::StandardButtons botoes, QMessageBox::StandardButton padrao,
                                  Qt::TextFormat formato) {
    return caixa_padrao(QMessageBox::Warning, parent, titulo, texto, botoes, padrao, formato);
}

QMessageBox::StandardButton critico(QWidget *parent, const QString &titulo, const QString &texto,
                                    QMessageBox::StandardButtons botoes, QMessageBox::StandardButton padrao,
                                    Qt::TextFormat formato) {
    return caixa_padrao(QMessageBox::Critical, parent, titulo, texto, botoes, padrao, formato);
}

QMessageBox::StandardButton pergunta(QWidget *parent, const QString &titulo, const QString &texto,
                                     QMessageBox::StandardButtons botoes, QMessageBox::StandardButton padrao,
                                     Qt::TextFormat formato) {
    return caixa_padrao(QMessageBox::Question, parent, titulo, texto, botoes, padrao, formato);
}

// The buttons are kept in the order of `c.botoes`, which is what lets the clicked pointer be
// turned back into an index for the caller.
int caixa_personalizada(const CaixaPersonalizada &c) {
    QMessageBox caixa(c.parent);
    caixa.setIcon(c.icone);
    caixa.setWindowTitle(c.titulo);
    caixa.setText(c.texto);
    caixa.setTextFormat(c.formato);
    if (!c.texto_informativo.isEmpty())
        caixa.setInformativeText(c.texto_informativo);
    if (!c.texto_detalhado.isEmpty())
        caixa.setDetailedText(c.texto_detalhado);
    QList<QPushButton *> botoes;
    for (const BotaoCaixa &b : c.botoes) {
        botoes << caixa.addButton(b.texto, b.papel);
        // The size was just raised by the append, so button i takes style i; with one style and
        // two buttons, the second keeps its normal look.
        if (botoes.size() <= c.estilos_botoes.size())
            botoes.last()->setStyleSheet(c.estilos_botoes.at(botoes.size() - 1));
    }
    // An index out of range is ignored like -1, leaving the choice to Qt.
    if (c.indice_padrao >= 0 && c.indice_padrao < botoes.size())
        caixa.setDefaultButton(botoes.at(c.indice_padrao));
    if (c.indice_escape >= 0 && c.indice_escape < botoes.size())
        caixa.setEscapeButton(botoes.at(c.indice_escape));
    QAbstractButton *clicado = executar_caixa(caixa);
    for (int i = 0; i < botoes.size(); ++i)
        if (botoes.at(i) == clicado)
            return i;
    // Reached when the box closed without a button, since a null pointer matches none in the list.
    return -1;
}

namespace {
// Call only after substituir_dialogo_real() returned true, because g_roteiro is used unchecked.
// Any answer other than a path counts as cancelling and gives an empty text, as the real pickers
// do.
QString caminho_do_roteiro(Tipo tipo, const QString &titulo, const QString &caminho, const QString &filtro) {
    Pedido p;
    p.tipo = tipo;
    p.titulo = titulo;
    p.caminho = caminho;
    p.filtro = filtro;
    g_roteiro->pedidos.append(p);
    const Resposta r = g_roteiro->proxima(p);
    return r.acao == Resposta::Acao::Caminho ? r.texto : QString();
}
} // namespace

QString escolher_pasta(QWidget *parent, const QString &titulo, const QString &pasta_inicial) {
    std::optional<RoteiroDialogos> substituto;
    if (substituir_dialogo_real(substituto, Tipo::EscolherPasta, titulo, QString()))
        return caminho_do_roteiro(Tipo::EscolherPasta, titulo, pasta_inicial, QString());
    return QFileDialog::getExistingDirectory(parent, titulo, pasta_inicial);
}

QString escolher_arquivo_salvar(QWidget *parent, const QString &titulo, const QString &caminho_proposto,
                                const QString &filtro, QString *filtro_escolhido) {
    std::optional<RoteiroDialogos> substituto;
    if (substituir_dialogo_real(substituto, Tipo::SalvarArquivo, titulo, QString())) {
        const QString r = caminho_do_roteiro(Tipo::SalvarArquivo, titulo, caminho_proposto, filtro);
        // The script cannot choose a filter, so the first of the ";;" list is reported: "Text
        // (*.txt);;All (*)" gives "Text (*.txt)". This is written even when the answer was a
        // cancel.
        if (filtro_escolhido)
            *filtro_escolhido = filtro.section(QStringLiteral(";;"), 0, 0);
        return r;
    }
    return QFileDialog::getSaveFileName(parent, titulo, caminho_proposto, filtro, filtro_escolhido);
}

QString escolher_arquivo_abrir(QWidget *parent, const QString &titulo, const QString &pasta_inicial,
                               const QString &filtro) {
    std::optional<RoteiroDialogos> substituto;
    if (substituir_dialogo_real(substituto, Tipo::AbrirArquivo, titulo, QString()))
        return caminho_do_roteiro(Tipo::AbrirArquivo, titulo, pasta_inicial, filtro);
    return QFileDialog::getOpenFileName(parent, titulo, pasta_inicial, filtro);
}

// The optional keeps an empty text that was confirmed apart from a cancelled input. In a script, a
// typed answer returns its own text, Aceitar confirms the initial text unchanged, and the rest
// cancel.
std::optional<QString> obter_texto(QWidget *parent, const QString &titulo, const QString &rotulo,
                                   const QString &texto_inicial) {
    std::optional<RoteiroDialogos> substituto;
    if (substituir_dialogo_real(substituto, Tipo::Texto, titulo, rotulo)) {
        Pedido p;
        p.tipo = Tipo::Texto;
        p.titulo = titulo;
        p.texto = rotulo;
        // The initial text travels in the request's path field, while its text field holds the
        // label.
        p.caminho = texto_inicial;
        g_roteiro->pedidos.append(p);
        const Resposta r = g_roteiro->proxima(p);
        if (r.acao == Resposta::Acao::Caminho)
            return r.texto;
        if (r.acao == Resposta::Acao::Aceitar)
            return texto_inicial;
        return std::nullopt;
    }
    // getText() also returns an empty string on cancel, so only `ok` tells the two cases apart.
    bool ok = false;
    const QString t = QInputDialog::getText(parent, titulo, rotulo, QLineEdit::Normal, texto_inicial, &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

// A scripted dialog is never shown: the script may fill in its fields through the pointer in the
// request, after which it is accepted or rejected here.
int executar(QDialog &dialogo) {
    std::optional<RoteiroDialogos> substituto;
    if (!substituir_dialogo_real(substituto, Tipo::Dialogo, dialogo.windowTitle(), QString()))
        return dialogo.exec();
    Pedido p;
    p.tipo = Tipo::Dialogo;
    p.titulo = dialogo.windowTitle();
    p.dialogo = &dialogo;
    g_roteiro->pedidos.append(p);
    const Resposta r = g_roteiro->proxima(p);
    // The guarded pointer turns null if the script's callback destroyed the dialog; the reference
    // must not be touched then.
    if (!p.dialogo)
        return QDialog::Rejected;
    // A button answer counts as accepting, whichever button it names; Esc, Rejeitar and a path
    // reject.
    if (r.acao == Resposta::Acao::Aceitar || r.acao == Resposta::Acao::Botao)
        dialogo.accept();
    else
        dialogo.reject();
    // accept() and reject() are virtual, so the dialog's own result is read back instead of being
    // assumed from the answer.
    return dialogo.result();
}

} // namespace dialogos
