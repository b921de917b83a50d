#pragma once
// Quick look-ups of the profiles used last, without walking any drive.
#include "profiles/found_profile.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// The current time in seconds since the epoch; tests may pass their own clock.
using RelogioSegundos = std::function<double()>;

// The profile named in profiles.ini whose prefs.js is newest, when that time is
// within `horas` of now; no value otherwise.
std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas = 36, const RelogioSegundos &agora = {});

// Every profile in Thunderbird's default profiles folder whose prefs.js changed
// within `minutos`, newest first.
QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos = 20, const RelogioSegundos &agora = {});

// The profile table after a discovery: the profiles that profiles.ini lists (`listados_ini`),
// then the other finds, each group newest first; a folder that is a backup destination of this
// program (`destinos_backup`) or lies inside one comes last and is never the pick. `escolhido`
// is the row of the recent profile (the first other row with a time above 0), or -1.
struct TabelaPerfisEncontrados {
    QList<PerfilEncontrado> linhas;
    QList<bool> eh_backup; // per row
    int escolhido = -1;
};
// True when `pasta` is one of `destinos_backup` or lies inside one.
bool dentro_de_destino_backup(const QString &pasta, const QStringList &destinos_backup);
TabelaPerfisEncontrados ordenar_perfis_encontrados(const QList<PerfilEncontrado> &perfis,
                                                   const QStringList &listados_ini, const QStringList &destinos_backup);

// Sum of the sizes of the files directly inside `pasta`; 0 on any error.
qint64 tamanho_arquivos_diretos(const QString &pasta);
