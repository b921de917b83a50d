// The cleanup folder chooser of AbaOrganizacao: the profile's folder tree with a
// check box on every mail file outside IMAP, the organised folders ticked at
// start, the "Empty entirely" marks and the summary line. One opening is one
// EscolhaPastasLimpeza; its members are the chooser's shared state.
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "cleanup/escolha_pastas.h"
#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "profiles/folder_tree.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Appended to a row's text when it is marked and cut off again by its length when the mark is
// undone, so both sides must use this same constant.
const QString SUFIXO_ESV = QStringLiteral("  — 🗑 EMPTY ENTIRELY");
const QString SUFIXO_IMAP = QStringLiteral("  — IMAP: left out of the cleanup");
const QString COR_MARCA = QStringLiteral("#b03a2e");

// Size for the totals. A missing file or a directory counts as zero, so a file that vanished while
// the dialog is open does not disturb the sum.
qint64 tamanho_ou_zero(const QString &caminho) {
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    return e.existe && e.eh_arquivo ? e.tamanho : 0;
}

// Path of the mail file a row stands for. A row without that data gives an empty string, which is
// how pastas_marcaveis and alternar_esvaziar tell grouping rows from rows that stand for a file.
QString caminho_do_item(const QTreeWidgetItem *item) {
    return item->data(0, PAPEL_CAMINHO_MBOX).toString();
}

class EscolhaPastasLimpeza {
public:
    EscolhaPastasLimpeza(AbaOrganizacao &aba, const QString &perfil) : aba(aba), perfil(perfil), dlg(&aba) {}

    // Builds the widgets, runs the dialog and gives the checked paths, or nullopt when it was left
    // without a valid Continue. It installs a layout on `dlg`, so it is meant to be called once
    // per object.
    std::optional<QStringList> executar();

private:
    AbaOrganizacao &aba;
    const QString perfil;
    QDialog dlg;
    QTreeWidget *tree = nullptr;
    QLabel *lbl_resumo = nullptr;
    // Mail file path to row for every "Empty entirely" mark. A mark is independent of the check
    // box: unchecking a row keeps its entry here, so readers must combine this with marcadas() to
    // learn what really applies.
    QHash<QString, QTreeWidgetItem *> esv;
    // True while a summary is already waiting in the event loop.
    struct {
        bool agendado = false;
    } pendente;
    // Stays nullopt until ao_continuar accepts a non-empty choice, so Cancel and closing the
    // window need no handling of their own.
    struct {
        std::optional<QStringList> arquivos;
    } resultado;

    bool sob_imap(const QString &c) const { return cleanup::caminho_sob_imap(c, perfil); }
    static QString tamanho_texto(const QString &caminho);
    void desabilitar_imap(QTreeWidgetItem *no, bool rotulo);
    int preparar(QTreeWidgetItem *no);
    std::vector<QTreeWidgetItem *> todos_os_nos() const;
    std::vector<QTreeWidgetItem *> pastas_marcaveis() const;

    void marcar_organizadas();
    void marcar_todas(Qt::CheckState estado);
    QStringList marcadas() const;
    void atualizar_resumo();
    void agendar_resumo();
    void rodar();
    void alternar_esvaziar();
    void ao_continuar();
};

// Size suffix for a row's text. A missing file gets no suffix at all, while an existing empty one
// still shows its size.
QString EscolhaPastasLimpeza::tamanho_texto(const QString &caminho) {
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    if (!e.existe)
        return QString();
    return QStringLiteral("   (") + ::format_bytes(double(e.tamanho)) + u')';
}

// Greys out a whole IMAP branch. Only the top row gets the text suffix, the rows below just the
// colour and tooltip. Taking away ItemIsUserCheckable is what keeps these rows out of
// pastas_marcaveis, and so out of every bulk action and of the result.
void EscolhaPastasLimpeza::desabilitar_imap(QTreeWidgetItem *no, bool rotulo) {
    if (rotulo)
        no->setText(0, no->text(0) + SUFIXO_IMAP);
    no->setForeground(0, QColor(QStringLiteral("#7f8c8d")));
    no->setToolTip(0, QStringLiteral("IMAP accounts are not part of the cleanup: their emails stay on the server."));
    no->setFlags(no->flags() & ~Qt::ItemIsUserCheckable);
    for (int i = 0; i < no->childCount(); ++i)
        desabilitar_imap(no->child(i), false);
}

// Turns a freshly filled branch into check boxes and returns how many mail files can be ticked in
// it. The count travels up the recursion, so each folder learns whether anything below it deserves
// a box. It appends to the row texts, so it must run only once per filled tree.
int EscolhaPastasLimpeza::preparar(QTreeWidgetItem *no) {
    const QString mbox = caminho_do_item(no);
    const QString pasta = no->data(0, PAPEL_PASTA).toString();
    // Either path is enough, since a row may carry a mail file, a directory or both.
    if (sob_imap(mbox) || sob_imap(pasta)) {
        desabilitar_imap(no, true);
        return 0;
    }
    if (cleanup::arquivo_oferecido(mbox)) {
        no->setText(0, no->text(0) + tamanho_texto(mbox));
        no->setFlags(no->flags() | Qt::ItemIsUserCheckable);
        no->setCheckState(0, Qt::Unchecked);
        return 1;
    }
    // The children are copied before the extra row goes in at index 0. Walking the live list
    // afterwards would visit that new row too, adding its size to the text twice and counting it
    // twice.
    std::vector<QTreeWidgetItem *> filhos;
    for (int i = 0; i < no->childCount(); ++i)
        filhos.push_back(no->child(i));
    int contagem = 0;
    const QString proprio = no->data(0, PAPEL_MBOX_PROPRIO).toString();
    if (cleanup::arquivo_oferecido(proprio)) {
        // A folder with mail of its own as well as subfolders gets an extra first row for that
        // mail. The folder's own box sums up its children, so without this row its mail could not
        // be chosen separately.
        auto *item = new QTreeWidgetItem({QStringLiteral("📄 (the folder's own emails)") + tamanho_texto(proprio)});
        item->setData(0, PAPEL_CAMINHO_MBOX, proprio);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        no->insertChild(0, item);
        contagem = 1;
    }
    for (QTreeWidgetItem *f : filhos)
        contagem += preparar(f);
    // A folder gets a box only when something below it can be ticked: its own mail plus two
    // offered subfolders gives 3, a folder with nothing to offer gives 0 and stays plain. With
    // ItemIsAutoTristate Qt passes a tick down to the children and shows a partial state when they
    // differ.
    if (contagem > 0) {
        no->setFlags(no->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        no->setCheckState(0, Qt::Unchecked);
    }
    return contagem;
}

// Walks the tree with an explicit stack, so the order is not the one on screen: for top rows A and
// B, where B holds C and D, the result is B, D, C, A. Callers must not rely on display order.
std::vector<QTreeWidgetItem *> EscolhaPastasLimpeza::todos_os_nos() const {
    std::vector<QTreeWidgetItem *> saida, pilha;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pilha.push_back(tree->topLevelItem(i));
    while (!pilha.empty()) {
        QTreeWidgetItem *no = pilha.back();
        pilha.pop_back();
        saida.push_back(no);
        for (int i = 0; i < no->childCount(); ++i)
            pilha.push_back(no->child(i));
    }
    return saida;
}

// The rows that stand for one mail file and may be ticked. Grouping rows without a path are
// skipped, so a folder's summarising box is not taken for a file, and IMAP rows drop out through
// their missing flag.
std::vector<QTreeWidgetItem *> EscolhaPastasLimpeza::pastas_marcaveis() const {
    std::vector<QTreeWidgetItem *> saida;
    for (QTreeWidgetItem *no : todos_os_nos())
        if (!caminho_do_item(no).isEmpty() && (no->flags() & Qt::ItemIsUserCheckable))
            saida.push_back(no);
    return saida;
}

// Sets every file row one way or the other, so ticks made by hand outside the organised folders
// are lost. The parents' boxes follow by themselves.
void EscolhaPastasLimpeza::marcar_organizadas() {
    for (QTreeWidgetItem *no : pastas_marcaveis())
        no->setCheckState(0, cleanup::dentro_de_pasta_organizada(caminho_do_item(no)) ? Qt::Checked : Qt::Unchecked);
}

// Changes the check boxes only. The "Empty entirely" marks survive "Uncheck all" and count again
// once their row is ticked.
void EscolhaPastasLimpeza::marcar_todas(Qt::CheckState estado) {
    for (QTreeWidgetItem *no : pastas_marcaveis())
        no->setCheckState(0, estado);
}

QStringList EscolhaPastasLimpeza::marcadas() const {
    QStringList saida;
    for (QTreeWidgetItem *no : pastas_marcaveis())
        if (no->checkState(0) == Qt::Checked)
            saida.append(caminho_do_item(no));
    return saida;
}

// Asks the disk for the size of every checked file, which is why changes go through agendar_resumo
// instead of calling this each time. A mark counts only if its row is also checked: with three
// rows checked, and two marked of which one is unchecked, the line says 3 folders and 1 to empty.
void EscolhaPastasLimpeza::atualizar_resumo() {
    const QStringList arquivos = marcadas();
    qint64 total = 0;
    int qtd_esv = 0;
    for (const QString &c : arquivos) {
        total += tamanho_ou_zero(c);
        if (esv.contains(c))
            ++qtd_esv;
    }
    QString texto = QString::number(arquivos.size()) + QStringLiteral(" folder(s) checked — ") +
                    ::format_bytes(double(total)) + QStringLiteral(" in total");
    if (qtd_esv > 0)
        texto += QStringLiteral("   |   ") + QString::number(qtd_esv) + QStringLiteral(" to empty entirely");
    lbl_resumo->setText(texto);
    // How many times the summary was computed: one per burst of changes.
    lbl_resumo->setProperty("calculos_resumo", lbl_resumo->property("calculos_resumo").toInt() + 1);
}

// Joins a burst of itemChanged signals into one summary. "Check all" signals for each row it
// changes and for parents that follow, but only the first signal starts the zero timer, which
// fires once control is back in the event loop. With `dlg` as context the call is dropped if the
// dialog is gone.
void EscolhaPastasLimpeza::agendar_resumo() {
    if (pendente.agendado)
        return;
    pendente.agendado = true;
    QTimer::singleShot(0, &dlg, [this] { rodar(); });
}

// The flag is cleared first, so that a later change can schedule a new summary.
void EscolhaPastasLimpeza::rodar() {
    pendente.agendado = false;
    atualizar_resumo();
}

// Toggles the "Empty entirely" mark. Highlighted rows, with everything below them, take
// precedence; only if they yield nothing are the checked rows used, and then a confirmation is
// asked before new marks are set.
void EscolhaPastasLimpeza::alternar_esvaziar() {
    std::vector<QTreeWidgetItem *> alvos;
    for (QTreeWidgetItem *sel : tree->selectedItems()) {
        std::vector<QTreeWidgetItem *> pilha{sel};
        // Collects the tickable files at and below the highlighted row. When a folder and its
        // child are both highlighted the child lands in `alvos` twice, so the marking loop must
        // tolerate repeats.
        while (!pilha.empty()) {
            QTreeWidgetItem *no = pilha.back();
            pilha.pop_back();
            if (!caminho_do_item(no).isEmpty() && (no->flags() & Qt::ItemIsUserCheckable))
                alvos.push_back(no);
            for (int i = 0; i < no->childCount(); ++i)
                pilha.push_back(no->child(i));
        }
    }
    // Also reached when the highlighted rows hold nothing tickable, as with an IMAP account.
    if (alvos.empty()) {
        for (QTreeWidgetItem *no : pastas_marcaveis())
            if (no->checkState(0) == Qt::Checked)
                alvos.push_back(no);
        if (alvos.empty()) {
            dialogos::informacao(&dlg, QStringLiteral("No folder chosen"),
                                 QStringLiteral("Check with ✔ (or click) the folders you want to empty entirely and "
                                                "use this button again."));
            return;
        }
        bool algum_novo = false;
        qint64 total_alvos = 0;
        for (QTreeWidgetItem *no : alvos) {
            algum_novo = algum_novo || !esv.contains(caminho_do_item(no));
            total_alvos += tamanho_ou_zero(caminho_do_item(no));
        }
        // Only new marks need a confirmation; when all the checked rows are marked already, the
        // click undoes them without asking.
        if (algum_novo) {
            const QString texto =
                QStringLiteral("No folder is highlighted, so I will use the ") + QString::number(alvos.size()) +
                QStringLiteral(" folder(s) checked with ✔ (") + ::format_bytes(double(total_alvos)) +
                QStringLiteral(").\n\nEmpty these folders ENTIRELY, without reading emails one by one? This only "
                               "works for those that have an identical copy in the Backup (I check first); the others "
                               "follow the normal time-based cleanup.");
            if (caixa_pergunta_sim_nao(&dlg, QStringLiteral("Empty the checked folders?"), texto) != QMessageBox::Yes)
                return;
        }
    }
    // The marks are undone only if every target has one. With two of three targets marked, the
    // first click marks the third and the next click clears all three.
    bool ja_todas = true;
    for (QTreeWidgetItem *no : alvos)
        ja_todas = ja_todas && esv.contains(caminho_do_item(no));
    for (QTreeWidgetItem *no : alvos) {
        const QString c = caminho_do_item(no);
        if (ja_todas) {
            esv.remove(c);
            // The test guards against a row that comes up twice: its suffix is already gone the
            // second time, and cutting again would eat into the folder name.
            if (no->text(0).endsWith(SUFIXO_ESV))
                no->setText(0, no->text(0).chopped(SUFIXO_ESV.size()));
            // An empty value removes the colour override, so the row returns to the tree's normal
            // text colour. Its tick is left as it is.
            no->setData(0, Qt::ForegroundRole, QVariant());
        } else {
            // Skips rows marked earlier or repeated in `alvos`, which would otherwise show the
            // suffix twice.
            if (!esv.contains(c))
                no->setText(0, no->text(0) + SUFIXO_ESV);
            esv.insert(c, no);
            no->setForeground(0, QColor(COR_MARCA));
            // ao_continuar passes on only the marks of checked rows, so marking a row has to tick
            // it as well.
            no->setCheckState(0, Qt::Checked);
        }
    }
    atualizar_resumo();
}

// With nothing checked the dialog stays open. Otherwise the result leaves by two ways: the checked
// paths through `resultado`, and the marks among them through the widget's setter, both before the
// dialog closes.
void EscolhaPastasLimpeza::ao_continuar() {
    const QStringList arquivos = marcadas();
    if (arquivos.isEmpty()) {
        dialogos::informacao(&dlg, QStringLiteral("No folder checked"),
                             QStringLiteral("Check at least one folder to continue."));
        return;
    }
    resultado.arquivos = arquivos;
    // Marks on rows that were unchecked afterwards are dropped here.
    QSet<QString> esvaziar;
    for (const QString &c : arquivos)
        if (esv.contains(c))
            esvaziar.insert(c);
    aba.definir_esvaziar_escolhidas(esvaziar);
    dlg.accept();
}

std::optional<QStringList> EscolhaPastasLimpeza::executar() {
    dlg.setWindowTitle(QStringLiteral("Which folders are included in the cleanup?"));
    dlg.resize(780, 680);
    auto *layout = new QVBoxLayout(&dlg);
    auto *lbl_info = new QLabel(
        QStringLiteral("Check the folders whose OLD emails will be deleted (Inbox that has not yet been organized, "
                       "Drafts, Trash, Sent, loose folders, etc.).\n\n"
                       "Folders you do NOT check stay untouched -- for example, Templates created by other people. "
                       "Checking a folder also checks its subfolders. On the next screen you choose the time limit "
                       "(7 days, 30 days, etc.): only what is older than it is removed.\n\n"
                       "Want to delete EVERYTHING in a folder (e.g., Trash, or a huge Sent folder), without reading "
                       "emails one by one? Click the folder (or check it with ✔) and use the \"🗑 Empty entirely\" "
                       "button. It is instantaneous, and it only works if the Backup has an identical copy of it (I "
                       "check first)."),
        &dlg);
    lbl_info->setWordWrap(true);
    layout->addWidget(lbl_info);

    tree = new QTreeWidget(&dlg);
    tree->setHeaderHidden(true);
    tree->setStyleSheet(QStringLiteral("QTreeWidget { font-size: 14px; } QTreeWidget::item { padding: 3px; }"));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(tree, 1);

    // The filler shows the profile named by the shared state: it is lent for this one
    // synchronous call and given back on every way out.
    QLabel status_nao_mostrado;
    aba.carregar_pastas_locais_do_perfil(perfil, tree, &status_nao_mostrado, true);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        preparar(tree->topLevelItem(i));

    marcar_organizadas();
    tree->expandAll();

    lbl_resumo = new QLabel(QString(), &dlg);
    lbl_resumo->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(lbl_resumo);
    // Connected only after the tree is filled, prepared and ticked, and after lbl_resumo exists,
    // so the changes made while building schedule nothing. The first summary is therefore computed
    // directly below.
    QObject::connect(tree, &QTreeWidget::itemChanged, &dlg, [this] { agendar_resumo(); });
    atualizar_resumo();

    auto *linha = new QHBoxLayout;
    auto *btn_organizadas = new QPushButton(QStringLiteral("Organized folders only"), &dlg);
    auto *btn_tudo = new QPushButton(QStringLiteral("Check all"), &dlg);
    auto *btn_nada = new QPushButton(QStringLiteral("Uncheck all"), &dlg);
    auto *btn_esvaziar = new QPushButton(QStringLiteral("🗑 Empty entirely"), &dlg);
    btn_esvaziar->setToolTip(
        QStringLiteral("Click a folder (or several, with Ctrl) -- or check them with ✔ and leave none highlighted -- "
                       "and then this button: the program deletes ALL the emails in the folder without reading them "
                       "one by one. It only works if the Backup has an identical copy of it. Click again to undo the "
                       "choice."));
    btn_esvaziar->setStyleSheet(
        QStringLiteral("background-color: #b03a2e; color: white; font-weight: bold; padding: 4px 10px;"));
    auto *btn_cancelar = new QPushButton(QStringLiteral("Cancel"), &dlg);
    auto *btn_continuar = new QPushButton(QStringLiteral("Continue"), &dlg);
    btn_continuar->setStyleSheet(
        QStringLiteral("background-color: #0782D8; color: white; font-weight: bold; padding: 6px 18px;"));
    btn_continuar->setDefault(true);
    QObject::connect(btn_organizadas, &QPushButton::clicked, &dlg, [this] { marcar_organizadas(); });
    QObject::connect(btn_tudo, &QPushButton::clicked, &dlg, [this] { marcar_todas(Qt::Checked); });
    QObject::connect(btn_nada, &QPushButton::clicked, &dlg, [this] { marcar_todas(Qt::Unchecked); });
    QObject::connect(btn_esvaziar, &QPushButton::clicked, &dlg, [this] { alternar_esvaziar(); });
    linha->addWidget(btn_organizadas);
    linha->addWidget(btn_tudo);
    linha->addWidget(btn_nada);
    linha->addWidget(btn_esvaziar);
    linha->addStretch(1);
    linha->addWidget(btn_cancelar);
    linha->addWidget(btn_continuar);
    layout->addLayout(linha);

    QObject::connect(btn_continuar, &QPushButton::clicked, &dlg, [this] { ao_continuar(); });
    QObject::connect(btn_cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    // The dialog's return code is not needed, since only ao_continuar fills the result.
    dialogos::executar(dlg);
    return resultado.arquivos;
}

} // namespace

// The marks are reset before anything else, so that neither a cancelled choice nor the early
// return below can leave those of an earlier opening in force.
std::optional<QStringList> AbaOrganizacao::escolher_pastas_para_limpeza(const QString &caminho_perfil) {
    _esvaziar_escolhidas = QSet<QString>();
    // With no profile the filler would pick the active one by itself: another profile than asked.
    if (caminho_perfil.trimmed().isEmpty())
        return std::nullopt;
    EscolhaPastasLimpeza escolha(*this, caminho_perfil);
    return escolha.executar();
}
