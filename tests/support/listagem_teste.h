#pragma once
// Fake folder listings for tests of walks over a profile.
#include "platform/file_copier.h"

#include <QString>

#include <optional>

namespace testsupport {

// A listing that refuses `pasta` ("Permission denied") and leaves every other folder to the disk.
inline auto listagem_negada_em(const QString &pasta) {
    return [pasta](const QString &p) -> std::optional<platform::ListagemPasta> {
        if (p != pasta)
            return std::nullopt;
        platform::ListagemPasta l;
        l.erro = QStringLiteral("Permission denied");
        return l;
    };
}

} // namespace testsupport
