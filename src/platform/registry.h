#pragma once
// Read-only access to the Windows registry. On other platforms there is no
// registry: reads give no value unless a test installed fake values.
#include <QMap>
#include <QString>
#include <optional>

namespace platform {

// The default (unnamed) text value of HKEY_LOCAL_MACHINE\`chave`, or no value
// when the key is missing, unreadable or not a text. Never throws.
std::optional<QString> ler_valor_padrao_hklm(const QString &chave);

// Test seam: answers ler_valor_padrao_hklm from this map (key -> default value)
// instead of the real registry. std::nullopt restores the real registry.
void set_registry_para_testes(std::optional<QMap<QString, QString>> valores);

} // namespace platform
