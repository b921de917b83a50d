/*
 * Runs the profile picker for both analysis pages and hands back the ticked paths. An empty
 * optional means that no choice was made, while an empty list means the picker was confirmed with
 * nothing ticked, and the pages act differently on the two. Profiles found by the picker's own
 * scan go back through a callback into the table the picker started from.
 */
#include "analysis/ui/analise_comum.h"

#include "analysis/ui/selecionar_perfis_dialog.h"

#include <QApplication>
#include <QCursor>
#include <QTableWidget>

PaginaAnalise::PaginaAnalise(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis,
                             QWidget *parent)
    : Pagina(janela, parent), _perfil_em_uso(perfil_em_uso), _perfis(std::move(perfis)) {}

std::optional<QStringList> PaginaAnalise::_escolher_perfis_analise(const QString &titulo) {
    QTableWidget *tabela = _perfis.tabela_perfis ? _perfis.tabela_perfis() : nullptr;
    if (!tabela || tabela->rowCount() == 0) {
        dialogos::informacao(this, QStringLiteral("No profile loaded yet"),
                             QStringLiteral("This computer's profile list hasn't been loaded yet. Go to the \"🔍 "
                                            "Find Emails\" tab and wait for the automatic profile search to finish, "
                                            "then come back here."));
        return std::nullopt;
    }
    // Held by the main window: its scan outlives a closed dialog, and closing the window waits for it.
    auto *dialogo = new SelecionarPerfisDialog(window(), tabela);
    dialogo->entregar_perfis_expandidos = [this](const QList<PerfilEncontrado> &p) { _entregar_perfis_expandidos(p); };
    if (!titulo.isEmpty())
        dialogo->setWindowTitle(titulo);
    const int r = dialogos::executar(*dialogo);
    std::optional<QStringList> escolha;
    if (r == QDialog::Accepted)
        escolha = dialogo->perfis_marcados();
    // The ticks are read before this call, since the dialog must not be used once it is released.
    dialogo->liberar_quando_livre();
    return escolha;
}

void PaginaAnalise::_entregar_perfis_expandidos(const QList<PerfilEncontrado> &profiles) {
    if (!_perfis.tabela_perfis || !_perfis.tabela_perfis() || !_perfis.entregar_perfis_expandidos)
        return;
    // Only the shape is kept: the cursor object may be gone once the hand-over restores the
    // override cursor, and it is put back below only if none is left.
    const QCursor *cursor = QApplication::overrideCursor();
    const std::optional<Qt::CursorShape> forma =
        cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
    _perfis.entregar_perfis_expandidos(profiles);
    if (forma && !QApplication::overrideCursor())
        QApplication::setOverrideCursor(QCursor(*forma));
}
