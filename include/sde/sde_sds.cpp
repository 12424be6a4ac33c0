// Connection descriptions (".sds"): the server, instance, user, database, the password when the user asked
// to keep it (scrambled), and a list of the server's layers, in section "SDE" of a profile file.
#include "sde/sdetop.h"

#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "rel/versrel.h"

namespace {

// Moves a connection description between one profile section and the fixed-size fields of a
// CAPA_SDE. LlegeixConnexioSDE takes its path from FitxerSDS and fills the connection fields;
// LlegeixLlistaCapesSDS loads the layer list from the same path in a separate call.
// EscriuConnexioSDE stores both in one pass, at the path it is given. The user name is the key
// that scrambles the password, so it has to be in place before the password is converted in either
// direction.
const char kSeccioSDS[] = "SDE";

void LlegeixCampSDS(const char *clau, char *desti, size_t mida, const char *fitxer)
{
    // Reading and trimming work on a scratch buffer; desti is touched only by the last copy,
    // bounded by mida, the size of the whole destination array.
    std::vector<char> b(mida + 1, 0);
    LlegeixCadenaINI(kSeccioSDS, clau, "", b.data(), (DWORD)b.size(), fitxer);
    TreuBlancsExtrems(b.data());
    CopiaCadenaAcotada(desti, b.data(), mida);
}

bool EsBuitSDS(const char *text)
{
    // The text must not be null. A text without characters has nothing to fail the test and counts
    // as blank.
    for (const char *p = text; *p; p++)
        if (*p != ' ' && *p != '\t') return false;
    return true;
}

} // namespace

int LlegeixConnexioSDE(CAPA_SDE *capa, int nomes_comprova)
{
    if (!capa || ComprovaFitxerLlegible(capa->FitxerSDS, 0) != 0) return 0;
    VERSIO_SECCIO versio{};
    LlegeixVersioDeSeccio(capa->FitxerSDS, kSeccioSDS, "", &versio);
    if (versio.Vers == 0) versio = {1, 0, 0}; // absent keys: 1.0
    // 1.1, the version that EscriuConnexioSDE writes, is the newest one accepted: 1.2 and 2.0 are
    // both refused.
    if (versio.Vers > 1 || (versio.Vers == 1 && versio.SubVers > 1)) return 0;
    // A check-only call stops here, before any connection field of capa is changed.
    if (nomes_comprova) return 1;
    const char *f = capa->FitxerSDS;
    LlegeixCampSDS("Servidor", capa->Servidor, sizeof capa->Servidor, f);
    LlegeixCampSDS("Instancia", capa->Instancia, sizeof capa->Instancia, f);
    LlegeixCampSDS("Usuari", capa->Usuari, sizeof capa->Usuari, f);
    char lletres[81] = "";
    LlegeixCadenaINI(kSeccioSDS, "Contrasenya", "", lletres, sizeof lletres, f);
    TreuBlancsExtrems(lletres);
    memset(capa->Contrasenya, 0, sizeof capa->Contrasenya);
    if (lletres[0]) {
        lletres[78] = 0; // at most 39 bytes
        unsigned char bytes[41];
        ConverteixLletresABytes(bytes, lletres);
        // Two letters make one byte: the longest text, 78 letters, gives n = 39, which leaves the
        // last of the 40 bytes of Contrasenya for the terminator.
        size_t n = strlen(lletres) / 2;
        // Undoes the scrambling with the routine and key used for writing, so Usuari must already
        // have been read.
        BarrejaBitsAmbClau((unsigned char *)capa->Contrasenya, bytes, n, capa->Usuari);
        capa->Contrasenya[sizeof capa->Contrasenya - 1] = 0;
    }
    // A password is kept only where the user asked for it: a description that does not say "1" keeps none.
    char desar[512] = "";
    LlegeixCadenaINI(kSeccioSDS, "DesarContrasenya", "", desar, sizeof desar, f);
    TreuBlancsExtrems(desar);
    capa->DesarContrasenya = strcmp(desar, "1") == 0 ? 1 : 0;
    LlegeixCampSDS("Database", capa->Database, sizeof capa->Database, f);
    return 1;
}

int EscriuConnexioSDE(const char *fitxer, CAPA_SDE *capa, int pregunta)
{
    if (!capa || !fitxer) return 0;
    // A user who declines to overwrite gives the same 0 as a failed write.
    if (pregunta && !ConfirmaSobreescriure(fitxer, 2)) return 0;
    VERSIO_SECCIO versio{1, 1, 0};
    if (!EscriuVersioASeccio(fitxer, kSeccioSDS, "", &versio)) return 0;
    if (!EscriuCadenaINI(kSeccioSDS, "Servidor", capa->Servidor, fitxer) ||
        !EscriuCadenaINI(kSeccioSDS, "Instancia", capa->Instancia, fitxer) ||
        !EscriuCadenaINI(kSeccioSDS, "Usuari", capa->Usuari, fitxer))
        return 0;
    if (capa->DesarContrasenya) {
        // At most 39 bytes are taken, so the letters need 78 places plus a terminator and fit in
        // lletres. The length is measured before scrambling and passed on, as scrambled bytes need
        // not end like a text.
        size_t n = strnlen(capa->Contrasenya, sizeof capa->Contrasenya - 1);
        unsigned char barrejat[41];
        char lletres[83];
        BarrejaBitsAmbClau(barrejat, (const unsigned char *)capa->Contrasenya, n, capa->Usuari);
        ConverteixBytesALletres(lletres, barrejat, n);
        int ok = EscriuCadenaINI(kSeccioSDS, "Contrasenya", lletres, fitxer) &&
                 EscriuCadenaINI(kSeccioSDS, "DesarContrasenya", "1", fitxer);
        memset(barrejat, 0, sizeof barrejat);
        memset(lletres, 0, sizeof lletres);
        if (!ok) return 0;
    }
    if (!EscriuCadenaINI(kSeccioSDS, "Database", capa->Database, fitxer)) return 0;
    // Keys count from 1 and the array from 0, so Capes[0] becomes Layer1 and Tipus1. With a null
    // list no layer key is written, whatever NCapes says.
    for (int32_t i = 0; capa->Capes && i < capa->NCapes; i++) {
        std::string clau = FormataText("%s%i", "Layer", (int)i + 1);
        if (!EscriuCadenaINI(kSeccioSDS, clau.c_str(), capa->Capes[i].NomCapa ? capa->Capes[i].NomCapa : "", fitxer))
            return 0;
        clau = FormataText("%s%i", "Tipus", (int)i + 1);
        EscriuCadenaINI(kSeccioSDS, clau.c_str(), std::to_string(capa->Capes[i].Tipus).c_str(), fitxer);
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    return 1;
}

void LlegeixLlistaCapesSDS(CAPA_SDE *capa)
{
    if (!capa) return;
    AlliberaLlistaCapesSDE(capa);
    // The list's length is not stored: it is found by probing Layer1, Layer2 and so on until a
    // number is missing. With Layer1, Layer2 and Layer4 present, n is 2 and Layer4 is not read.
    int32_t n = 0;
    while (HiHaClauINI(kSeccioSDS, FormataText("%s%i", "Layer", (int)n + 1).c_str(), capa->FitxerSDS)) n++;
    ReservaLlistaCapesSDE(capa, n);
    if (!capa->Capes) return;
    for (int32_t i = 0; i < n; i++) {
        LlegeixCampSDS(FormataText("%s%i", "Layer", (int)i + 1).c_str(), capa->Capes[i].NomCapa, MIDA_NOM_CAPA_SDS,
                       capa->FitxerSDS);
        // The limits 0 and 4 are the type codes that ENTRADA_CAPA_SDS defines.
        capa->Capes[i].Tipus = (uint8_t)LlegeixEnterRangINI(capa->FitxerSDS, kSeccioSDS,
                                                            FormataText("%s%i", "Tipus", (int)i + 1).c_str(), 0, 4,
                                                            capa->Capes[i].Tipus);
    }
}

int ComprovaParametresConnexioSDE(const CAPA_SDE *capa, uint32_t flags)
{
    if (!capa) return 0;
    const struct {
        const char *valor;
        unsigned missatge;
    } parametres[] = {{capa->Servidor, 7150}, {capa->Instancia, 7151}, {capa->Usuari, 7152}};
    // Stops at the first blank value, so at most one message appears, and only when flags has bit
    // 4 set. Database and password are not checked here.
    for (const auto &p : parametres)
        if (EsBuitSDS(p.valor)) {
            if (flags & 4) MostraMissatgeErrorId(8047, FormataMissatge(p.missatge).c_str());
            return 0;
        }
    return 1;
}

int CercaNomEnLlista(int32_t n, const char *const *llista, const char *text)
{
    // Results below zero tell two cases apart: -2 for nothing to look for, -1 for a name that is
    // not in the list.
    if (!text || EsBuitSDS(text)) return -2;
    // The match is exact, including case, and the first of several equal names wins. Null entries
    // are skipped, and a null list ends in -1.
    for (int32_t i = 0; llista && i < n; i++)
        if (llista[i] && strcmp(llista[i], text) == 0) return i;
    return -1;
}
