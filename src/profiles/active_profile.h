#pragma once
// Which profile folder is the active one.
#include <QString>

// profiles.ini first (newest prefs.js among the existing entries, else the last
// entry marked default), else the drive walk. Empty text when nothing is found.
QString encontrar_perfil_ativo();

// The newest profile folder (by the folder's own time) found by walking every
// drive; empty text when none.
QString encontrar_perfil_por_heuristica();
