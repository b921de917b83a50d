#pragma once
// What the Duplicate Emails and Size Analysis pages share: the active profile's
// name and look-up with their warning, and the profile picker over the Find
// Emails page's profile table.
#include "base/ui/dialogos.h"
#include "base/ui/pagina.h"
#include "base/worker_thread.h"
#include "profiles/found_profile.h"
#include "profiles/ui/perfil_em_uso.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTableWidget;

namespace analise_ui {

// The last component of the active profile's folder, "not identified" without one.
inline QString nome_do_perfil_ativo(PerfilEmUso *aba) {
    const QString p = aba ? aba->encontrar_perfil_ativo() : QString();
    if (p.isEmpty())
        return QStringLiteral("not identified");
    const QString nome = QFileInfo(p).fileName();
    return nome.isEmpty() ? p : nome;
}

// The active profile's folder, or none after the warning box.
inline std::optional<QString> perfil_ativo_ou_aviso(QWidget *janela, PerfilEmUso *aba) {
    const QString ativo = aba ? aba->encontrar_perfil_ativo() : QString();
    if (!ativo.isEmpty())
        return ativo;
    dialogos::aviso(janela, QStringLiteral("I couldn't find the active profile"),
                    QStringLiteral("I couldn't detect the Thunderbird profile automatically. Select it manually by "
                                   "clicking \"clicking here\" in the text above."));
    return std::nullopt;
}

} // namespace analise_ui

// What both analysis pages ask of the Find Emails page.
struct PerfisDaBusca {
    // Its profile table (nullptr before it exists): the picker starts from its rows and ticks.
    std::function<QTableWidget *()> tabela_perfis;
    // Adds the profiles of the picker's whole-computer scan to that table, leaving the page's own scan
    // controls (its expand button, the busy bar) as they were.
    std::function<void(const QList<PerfilEncontrado> &)> entregar_perfis_expandidos;
};

// The part both analysis pages have in common: the profile in use and the profile picker.
class PaginaAnalise : public Pagina {
    Q_OBJECT
public:
    PaginaAnalise(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis, QWidget *parent);

protected:
    // Runs the profile picker over the Find Emails profile table with `titulo` (empty: its own); the
    // ticked paths when it was confirmed, none when it was cancelled or the table is still empty.
    std::optional<QStringList> _escolher_perfis_analise(const QString &titulo);
    // The picker's whole-computer scan result, handed to the Find Emails profile table; the state of
    // that tab's own scan controls (expand button, busy bar, cursor) is left as it was.
    void _entregar_perfis_expandidos(const QList<PerfilEncontrado> &profiles);

    PerfilEmUso &perfil_em_uso() const { return _perfil_em_uso; }

private:
    PerfilEmUso &_perfil_em_uso;
    PerfisDaBusca _perfis;
};
