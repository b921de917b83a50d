// The "🗜️ Reduce" page of the main window.
#include "slimming/ui/pagina_reduzir.h"

#include "base/ui/botao_multilinha.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "cleanup/data_backup.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Paths from the history and from the fields must both go through this key before they are
// compared, since their raw spelling may differ.
QString PaginaReduzir::_chave_caminho(const QString &caminho) {
    return cleanup::chave_pasta_backup(caminho);
}

// The helpers are moved into their member before the body runs, because building the page already
// calls one of them to prefill the active profile.
PaginaReduzir::PaginaReduzir(JanelaDasPaginas &janela, AjudasReduzir ajudas, QWidget *parent)
    : Pagina(janela, parent), _ajudas(std::move(ajudas)) {
    setup_reduzir_tab(this);
}

void PaginaReduzir::setup_reduzir_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(4);

    auto *titulo = new QLabel(QStringLiteral("🗜️ Reduce the size of the active profile"));
    titulo->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 18px;"));
    layout->addWidget(titulo);

    auto *explicacao = new QLabel(QStringLiteral(
        "Here you can make Thunderbird lighter and faster at any time, without waiting for the \"large backup\" "
        "warning to appear.\n\nI already fill in below the automatically located active profile and the most recent "
        "backup made from it (I use the same history as the \"🛟 Recovery\" tab). Check that it's right before "
        "continuing -- and, if you like, you can change both fields by hand.\n\nI check that the email count matches "
        "100% between the two before deleting anything, I let you check the backup in Thunderbird if you want, and I "
        "only delete from the active profile what is already safe in the backup -- nothing gets lost."));
    explicacao->setWordWrap(true);
    explicacao->setStyleSheet(QStringLiteral("color: #444;"));
    layout->addWidget(explicacao);

    const QString estilo_label_campo =
        QStringLiteral("color: #1a202c; font-weight: bold; font-size: 15px; margin-top: 10px;");
    // The field is taken as a reference to the pointer, so each call sets the page's own member.
    // The connections made to a field must therefore come after its call.
    auto campo = [&](const QString &rotulo, QLineEdit *&edit, const QString &placeholder, const QString &botao,
                     void (PaginaReduzir::*slot)()) {
        auto *lbl = new QLabel(rotulo);
        lbl->setStyleSheet(estilo_label_campo);
        layout->addWidget(lbl);
        auto *linha = new QHBoxLayout;
        edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        linha->addWidget(edit);
        auto *btn = new QPushButton(botao);
        connect(btn, &QPushButton::clicked, this, slot);
        linha->addWidget(btn);
        layout->addLayout(linha);
    };
    campo(QStringLiteral("Active profile (the one in use on the PC):"), _txt_reduzir_ativo,
          QStringLiteral("Thunderbird profile folder in use..."), QStringLiteral("Select Active Profile..."),
          &PaginaReduzir::browse_reduzir_ativo);
    // Fires on Enter or when the field loses focus, so the history is not searched at each
    // keystroke.
    connect(_txt_reduzir_ativo, &QLineEdit::editingFinished, this, [this] { _atualizar_sugestao_backup_reduzir(); });
    campo(QStringLiteral("Matching backup (already made, with everything safe):"), _txt_reduzir_backup,
          QStringLiteral("Folder of the backup that matches this profile..."), QStringLiteral("Select Backup..."),
          &PaginaReduzir::browse_reduzir_backup);
    _reduzir_backup_manual = false;
    // textEdited is emitted for the user's typing but not for setText, so a suggestion filled in
    // by the page does not count as a manual choice.
    connect(_txt_reduzir_backup, &QLineEdit::textEdited, this, [this] { _reduzir_backup_manual = true; });

    _lbl_reduzir_status_backup = new QLabel;
    _lbl_reduzir_status_backup->setWordWrap(true);
    layout->addWidget(_lbl_reduzir_status_backup);

    _btn_iniciar_reducao = criar_botao_multilinha(
        QStringLiteral("🗜️ Reduce Active Profile Now"),
        QStringLiteral("QPushButton { font-weight: bold; font-size: 14px; padding: 10px; background-color: #2980b9; "
                       "color: white; border-radius: 4px; } QPushButton:hover { background-color: #3498db; } "
                       "QPushButton:disabled { background-color: #bdc3c7; }"),
        std::nullopt, QStringLiteral("white"));
    connect(_btn_iniciar_reducao, &QPushButton::clicked, this, &PaginaReduzir::iniciar_reducao_perfil_manual);
    layout->addWidget(_btn_iniciar_reducao);

    auto *aviso = new QLabel(QStringLiteral(
        "⚠️ This action deletes old emails from the ACTIVE profile (not from the backup). Close Thunderbird before "
        "continuing -- I'll confirm this again on the next screen."));
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("color: #a94442; font-style: italic; margin-top: 6px;"));
    layout->addWidget(aviso);

    if (const QString origem = _ajudas.txt_source().trimmed(); !origem.isEmpty())
        _txt_reduzir_ativo->setText(origem);
    // Needed even after the prefill, because setText does not emit editingFinished. It also has to
    // come last, as it writes to the backup field and the status label created above.
    _atualizar_sugestao_backup_reduzir();
}

// Passes true so that returning to the page refreshes the suggestion without overwriting a backup
// the user typed or picked. A negative index, meaning no current tab, is ignored.
void PaginaReduzir::_reduzir_ao_mudar_aba_principal(int indice) {
    // Emitted after the change: the page in front now is the one at `indice`.
    if (indice >= 0 && janela().pagina_na_frente(this))
        _atualizar_sugestao_backup_reduzir(true);
}

// Walks the backup entries of the history and returns the destination and time of the first one
// that fits. Nothing is sorted here, so the result is the most recent backup only as long as the
// loader delivers the newest entries first.
std::optional<std::pair<QString, QString>>
PaginaReduzir::buscar_ultimo_backup_para_perfil(const QString &caminho_perfil_ativo) const {
    if (caminho_perfil_ativo.isEmpty())
        return std::nullopt;
    const QString alvo = _chave_caminho(caminho_perfil_ativo);
    QList<EntradaRegistroAcoes> entradas;
    try {
        entradas = carregar_entradas_do_tipo(QDate(2000, 1, 1), QDate::currentDate(), TIPO_BACKUP);
    } catch (const std::exception &) {
        // A history that cannot be loaded counts as no match, so the page shows its warning and
        // the start button asks for confirmation.
        return std::nullopt;
    }
    for (const EntradaRegistroAcoes &e : std::as_const(entradas)) {
        if (e.tipo() != QLatin1StringView(TIPO_BACKUP))
            continue;
        const JsonOrdenado det = e.detalhes();
        // Presence and type are tested before the value is read; a missing or non-text field
        // becomes an empty string, which drops the entry below.
        const QString origem =
            det.contains("origem") && det["origem"].is_string() ? texto_json(det["origem"]) : QString();
        const QString destino =
            det.contains("destino") && det["destino"].is_string() ? texto_json(det["destino"]) : QString();
        // The folder must still exist. If the first matching entry points to a drive that is now
        // unplugged and the second to a folder that is there, the second is returned. The disk is
        // tested last, only for entries of this profile.
        if (origem.isEmpty() || destino.isEmpty() || _chave_caminho(origem) != alvo || !platform::eh_pasta(destino))
            continue;
        return std::pair{destino, e.quando()};
    }
    return std::nullopt;
}

void PaginaReduzir::_atualizar_sugestao_backup_reduzir(bool respeitar_escolha_manual) {
    if (!_txt_reduzir_backup)
        return;
    if (respeitar_escolha_manual && _reduzir_backup_manual)
        return;
    // From here the field holds the page's suggestion, or nothing, so a later tab change may
    // replace it again.
    _reduzir_backup_manual = false;
    if (const auto achado = buscar_ultimo_backup_para_perfil(_txt_reduzir_ativo->text().trimmed())) {
        _txt_reduzir_backup->setText(achado->first);
        _lbl_reduzir_status_backup->setText(
            QStringLiteral("✅ Most recent backup found automatically in the history (made on ") + achado->second +
            QStringLiteral(")."));
        _lbl_reduzir_status_backup->setStyleSheet(QStringLiteral("color: #2b5c8f; font-style: italic;"));
    } else {
        // Clearing the field keeps a backup found for the previous profile from staying paired
        // with a different one.
        _txt_reduzir_backup->clear();
        _lbl_reduzir_status_backup->setText(QStringLiteral(
            "⚠️ I didn't find, in the history, any recent backup matching this active profile. Select the backup "
            "folder manually above. And if you proceed without being SURE that the backup is complete and up to "
            "date, responsibility for any possible data loss is yours."));
        _lbl_reduzir_status_backup->setStyleSheet(QStringLiteral("color: #a94442; font-weight: bold;"));
    }
}

void PaginaReduzir::browse_reduzir_ativo() {
    const QString pasta =
        dialogos::escolher_pasta(this, QStringLiteral("Select the Active Thunderbird Profile Folder"), QString());
    // An empty result means the dialog was cancelled, and both fields stay as they were.
    if (pasta.isEmpty())
        return;
    _txt_reduzir_ativo->setText(pasta);
    // setText does not emit editingFinished, so the backup for the new folder has to be looked up
    // explicitly.
    _atualizar_sugestao_backup_reduzir();
}

void PaginaReduzir::browse_reduzir_backup() {
    const QString pasta =
        dialogos::escolher_pasta(this, QStringLiteral("Select the Matching Backup Folder"), QString());
    if (pasta.isEmpty())
        return;
    _txt_reduzir_backup->setText(pasta);
    // Set by hand because setText does not emit textEdited; without it the next tab change would
    // replace the chosen folder.
    _reduzir_backup_manual = true;
    // The old text described the earlier suggestion and would be wrong for a folder picked by
    // hand.
    _lbl_reduzir_status_backup->setText(QString());
}

// Validates both folders, then checks for running work, then compares the backup with the history.
// Each failed check returns before the flow starts, and this method itself deletes nothing.
void PaginaReduzir::iniciar_reducao_perfil_manual() {
    const QString caminho_ativo = _txt_reduzir_ativo->text().trimmed();
    const QString caminho_backup = _txt_reduzir_backup->text().trimmed();
    if (caminho_ativo.isEmpty() || !platform::eh_pasta(caminho_ativo)) {
        dialogos::aviso(this, QStringLiteral("Invalid active profile"),
                        QStringLiteral("Select the active Thunderbird profile folder."));
        return;
    }
    if (caminho_backup.isEmpty() || !platform::eh_pasta(caminho_backup)) {
        dialogos::aviso(this, QStringLiteral("Invalid backup"),
                        QStringLiteral("Select the backup folder that matches this profile."));
        return;
    }
    const winpath::Estilo host = winpath::estilo_host();
    // Compares keys made under the host's path rules, so two spellings that share a key are
    // refused as the same folder.
    if (winpath::chave_comparacao(caminho_ativo, host) == winpath::chave_comparacao(caminho_backup, host)) {
        dialogos::aviso(this, QStringLiteral("Same paths"),
                        QStringLiteral("The active profile and the backup cannot be the same folder."));
        return;
    }
    // A copy being written, or mail being moved, would change what the checks read.
    if (_ajudas.copia_em_andamento() || mailstore::armazem_ocupado()) {
        dialogos::aviso(this, QStringLiteral("Please wait"),
                        QStringLiteral("A backup or another change to the mail is running right now. Wait for it to "
                                       "finish before reducing the profile."));
        return;
    }
    // Searches the history again instead of relying on the earlier suggestion, since either field
    // may have changed. Only the entry returned counts: if the history gives D:/B2 first and D:/B1
    // later, entering D:/B1 still brings up the question.
    const auto conhecido = buscar_ultimo_backup_para_perfil(caminho_ativo);
    const bool backup_bate_com_historico =
        conhecido && _chave_caminho(conhecido->first) == _chave_caminho(caminho_backup);
    // The question appears only when the history does not confirm the folder, and any answer other
    // than Yes, such as closing the box, stops here.
    if (!backup_bate_com_historico &&
        caixa_pergunta_sim_nao(
            this, QStringLiteral("Backup not confirmed by the history"),
            QStringLiteral("I didn't find, in the program's history, a recent backup made from this active profile "
                           "that matches the backup folder you entered.\n\nIf that folder really has a complete, "
                           "up-to-date copy of the active profile, you can continue -- but at your own risk: the "
                           "automatic check for \"this is the right, recent backup\" does not apply here.\n\nDo you "
                           "want to continue anyway?")) != QMessageBox::Yes)
        return;
    // Hands over the trimmed paths that were checked above, not the raw text of the fields.
    _ajudas.iniciar_fluxo_emagrecer_perfil(caminho_ativo, caminho_backup);
}
