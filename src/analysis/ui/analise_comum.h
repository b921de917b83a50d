#pragma once
// What the Duplicate Emails and Size Analysis pages share: the active profile's
// name and look-up with their warning.
#include "base/ui/dialogos.h"
#include "base/worker_thread.h"
#include "profiles/ui/perfil_em_uso.h"

#include <QFileInfo>
#include <QString>

#include <optional>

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
