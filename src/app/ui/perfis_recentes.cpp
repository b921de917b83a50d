/*
 * Forwards two const window methods to free functions of the same names; the leading "::" prevents
 * endless self-calls.
 */
#include "app/ui/tarvelin_app.h"

#include "profiles/recent_profiles.h"

std::optional<PerfilEncontrado> TarvelinApp::buscar_perfil_recente_via_ini(double horas) const {
    return ::buscar_perfil_recente_via_ini(horas);
}

QList<PerfilEncontrado> TarvelinApp::buscar_perfis_recentes_pasta_padrao(double minutos) const {
    return ::buscar_perfis_recentes_pasta_padrao(minutos);
}
