#pragma once
// Quick look-ups of the profiles used last, without walking any drive.
#include "profiles/found_profile.h"

#include <QList>
#include <functional>
#include <optional>

// The current time in seconds since the epoch; tests may pass their own clock.
using RelogioSegundos = std::function<double()>;

// The profile named in profiles.ini whose prefs.js is newest, when that time is
// within `horas` of now; no value otherwise.
std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas = 36, const RelogioSegundos& agora = {});

// Every profile in Thunderbird's default profiles folder whose prefs.js changed
// within `minutos`, newest first.
QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos = 20, const RelogioSegundos& agora = {});

// Sum of the sizes of the files directly inside `pasta`; 0 on any error.
qint64 tamanho_arquivos_diretos(const QString& pasta);
