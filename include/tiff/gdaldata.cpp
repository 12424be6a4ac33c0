// GDAL's data folder. The variable is written in the user's environment only: a program run by one user does
// not change what every other user's programs read. An existing setting, machine-wide or the user's, that
// names a folder with the tables is kept as it is.
#include "tiff/gdaldata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/internet.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

char AdrecaLlocDescarregues[260];

namespace {

const char kClauMaquina[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char kClauUsuari[] = "Environment";
const char kTaulaGDAL[] = "gcs.csv";

bool TeTaulesGDAL(const char *carpeta)
{
    if (!carpeta || !*carpeta) return false;
    return AccesFitxer(UneixCami(carpeta, kTaulaGDAL).c_str(), 0) == 0;
}

// The value as text, read again with the size the registry reports when the first buffer is short.
// ERROR_SUCCESS and the text, or the registry's error.
LONG LlegeixValor(HKEY clau, const char *nom, std::string *valor)
{
    std::vector<char> buffer(260);
    DWORD mida = DWORD(buffer.size()), tipus = 0;
    LONG r = RegQueryValueExA(clau, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(buffer.data()), &mida);
    if (r == ERROR_MORE_DATA) {
        buffer.resize(mida + 1);
        mida = DWORD(buffer.size());
        r = RegQueryValueExA(clau, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(buffer.data()), &mida);
    }
    if (r != ERROR_SUCCESS) return r;
    buffer.resize(std::min<size_t>(mida, buffer.size()));
    buffer.push_back(0);
    *valor = buffer.data();
    return ERROR_SUCCESS;
}

// Keeps a present, usable setting in the value buffer.
bool MantenSiUtil(HKEY clau, const char *nom, char *valor)
{
    std::string actual;
    if (LlegeixValor(clau, nom, &actual) != ERROR_SUCCESS || !TeTaulesGDAL(actual.c_str())) return false;
    CopiaCadenaAcotada(valor, actual.c_str(), MAX_PATH);
    return true;
}

void AvisaCanviEntorn()
{
    DWORD_PTR resultat = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"), SMTO_BLOCK, 100,
                        &resultat);
}

} // namespace

int EscriuVariableEntorn(const char *nom, char *valor)
{
    if (!nom || !valor) return 1;
    // The machine's setting is only read.
    HKEY clau = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClauMaquina, 0, KEY_QUERY_VALUE, &clau) == ERROR_SUCCESS) {
        bool util = MantenSiUtil(clau, nom, valor);
        RegCloseKey(clau);
        if (util) return 0;
    }
    DWORD disposicio = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kClauUsuari, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &clau,
                        &disposicio) != ERROR_SUCCESS)
        return 1;
    if (MantenSiUtil(clau, nom, valor)) {
        RegCloseKey(clau);
        return 0;
    }
    LONG r = RegSetValueExA(clau, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor), DWORD(strlen(valor) + 1));
    RegCloseKey(clau);
    if (r != ERROR_SUCCESS) return 1;
    AvisaCanviEntorn();
    return 0;
}

int PreparaDadesGDAL(const char *carpeta)
{
    if (!carpeta) return 1;
    const std::string libs = UneixCami(carpeta, "gdalLibs");
    char desti[MAX_PATH];
    CopiaCadenaAcotada(desti, UneixCami(libs.c_str(), "share\\gdal").c_str(), sizeof desti);
    if (EscriuVariableEntorn("GDAL_DATA", desti)) return 1;
    if (TeTaulesGDAL(desti)) return 0;
    if (!AdrecaLlocDescarregues[0]) return 1;

    const int idioma = DonaIdiomaTaulesStb();
    const char *ajuda = idioma == 0 ? "v9/win32/dlls/cat/index.htm"
                        : idioma == 2 ? "v9/win32/dlls/spa/index.htm"
                                      : "v9/win32/dlls/eng/index.htm";
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    const std::string zip = UneixCami(temporal, "shareGDAL.zip");
    const std::string url = UneixCami(AdrecaLlocDescarregues, "v9/win32/dlls/shareGDAL.zip");
    const std::string pagina = UneixCami(AdrecaLlocDescarregues, ajuda);
    // Flag 1: the user is asked before anything is fetched and written.
    if (DescarregaFitxerURL(GetActiveWindow(), zip.c_str(), url.c_str(), pagina.c_str(), nullptr, 1)) return 1;
    int resultat = 1;
    if (AsseguraDirectori(libs.c_str(), 0, 1)) {
        // A member that would land outside gdalLibs is refused, the rest unpacked.
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(libs.c_str(), zip.c_str(), 2, EXTREU_QXZ_REFUSA_FORA, nullptr, nullptr,
                                                  nullptr, nullptr, 0, nullptr);
        if (d) {
            AlliberaDirectoriQXZ(d);
            resultat = TeTaulesGDAL(desti) ? 0 : 1;
        }
    }
    EsborraFitxer(zip.c_str());
    return resultat;
}
