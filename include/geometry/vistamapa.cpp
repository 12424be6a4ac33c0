// Views of a map file written as numbers that read back to the same doubles, whatever the user's locale.
#include "geometry/vistamapa.h"

#include <charconv>
#include <string>

#include "general/ini.h"

namespace {

std::string Nombre(double x)
{
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, x);
    return std::string(text, r.ptr);
}

void EscriuVista(const char *seccio, const ENVOLUPANT &env, const char *mapa)
{
    EscriuCadenaINI(seccio, "MinX", Nombre(env.MinX).c_str(), mapa);
    EscriuCadenaINI(seccio, "MaxX", Nombre(env.MaxX).c_str(), mapa);
    EscriuCadenaINI(seccio, "MinY", Nombre(env.MinY).c_str(), mapa);
    EscriuCadenaINI(seccio, "MaxY", Nombre(env.MaxY).c_str(), mapa);
}

} // namespace

int EscriuVistaMapa(const ENVOLUPANT *vista, const ENVOLUPANT *vista_general, const char *mapa)
{
    if (vista) EscriuVista("VISTA", *vista, mapa);
    if (vista_general) EscriuVista("VISTA_GENERAL", *vista_general, mapa);
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    return 0;
}
