// The installer's package services: dates of files against the dates of package members (an hour of
// margin for daylight saving), the manifest member that refuses a package made for a newer installer, and
// the installation of a user package into the folders its members name.
#include "qxz/instqxz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "qxz/extreu.h"

namespace {

ENTRADA_QXZ g_instalador; // the running installer, as a package entry

bool EsBixest(int any) { return (any % 4 == 0 && any % 100 != 0) || any % 400 == 0; }

int DiesDelMes(int mes, int any)
{
    static const int dies[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mes == 2 && EsBixest(any)) return 29;
    return mes >= 1 && mes <= 12 ? dies[mes - 1] : 31;
}

int ComparaInstqxz(long a, long b) { return a > b ? 1 : (a < b ? -1 : 0); }

const ENTRADA_QXZ *CercaManifest(const DIRECTORI_QXZ *directori)
{
    if (!directori) return nullptr;
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        const ENTRADA_QXZ &e = directori->entrades[i];
        const char *cami = e.cami_disc ? e.cami_disc : e.cami_paquet;
        if (cami && _stricmp(DonaNomFitxer(cami), NOM_MANIFEST_QXZ) == 0) return &e;
    }
    return nullptr;
}

} // namespace

int ComparaDataEntradesQXZ(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b)
{
    if (int c = ComparaInstqxz(a->data, b->data)) return c;
    if (int c = ComparaInstqxz(a->hora, b->hora)) return c;
    if (int c = ComparaInstqxz(a->minut, b->minut)) return c;
    return ComparaInstqxz(a->segons_2, b->segons_2);
}

void SumaUnaHoraEntradaQXZ(ENTRADA_QXZ *entrada)
{
    if (++entrada->hora <= 23) return;
    entrada->hora = 0;
    int any = entrada->data / 10000, mes = entrada->data / 100 % 100, dia = entrada->data % 100;
    if (++dia > DiesDelMes(mes, any)) {
        dia = 1;
        if (++mes > 12) {
            mes = 1;
            any++;
        }
    }
    entrada->data = any * 10000 + mes * 100 + dia;
}

int ComparaDataEntradesAmbMargeQXZ(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b)
{
    ENTRADA_QXZ a1 = *a, b1 = *b;
    SumaUnaHoraEntradaQXZ(&a1);
    SumaUnaHoraEntradaQXZ(&b1);
    if (ComparaDataEntradesQXZ(a, &b1) == 0 || ComparaDataEntradesQXZ(&a1, b) == 0) return 0;
    return ComparaDataEntradesQXZ(a, b);
}

int RecordaDataInstalador(const char *cami_instalador)
{
    OblidaDataInstalador();
    g_instalador.cami_disc = strdup(cami_instalador ? cami_instalador : "");
    if (!g_instalador.cami_disc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    g_instalador.cami_paquet = g_instalador.cami_disc;
    LlegeixDataIAtributsEntradaQXZ(&g_instalador); // a missing file leaves them 0
    return 0;
}

void OblidaDataInstalador(void)
{
    // The entry's package path is its disk path: one text to free.
    free(g_instalador.cami_disc);
    g_instalador = ENTRADA_QXZ{};
}

int ComprovaVersioInstalador(const DIRECTORI_QXZ *directori)
{
    const ENTRADA_QXZ *manifest = CercaManifest(directori);
    if (!manifest) return 2;
    if (ComparaDataEntradesAmbMargeQXZ(manifest, &g_instalador) <= 0) return 0;

    char text[2048];
    std::string format = stb(0, 824, 4);
    snprintf(text, sizeof text, format.c_str(), short(manifest->data % 100), short(manifest->data / 100 % 100),
             short(manifest->data / 10000), short(manifest->hora), short(manifest->minut),
             short(manifest->segons_2 * 2), g_instalador.cami_disc ? g_instalador.cami_disc : "");
    std::string missatge = std::string(text) + "\n\n" + stb(0, 825, 4);
    MostraMissatgeError(missatge.c_str());
    return 1;
}

int EsborraManifestQXZ(const DIRECTORI_QXZ *directori)
{
    const ENTRADA_QXZ *manifest = CercaManifest(directori);
    if (manifest && manifest->cami_disc) {
        // The manifest may be missing or locked: nothing to report either way.
        PosaAtributsFitxer(manifest->cami_disc, 0);
        EsborraFitxer(manifest->cami_disc);
    }
    return 0;
}

int EsDinsCarpeta(const char *cami, const char *carpeta)
{
    if (!cami || !carpeta) return 0;
    size_t n = strlen(carpeta);
    return strlen(cami) > n && _strnicmp(cami, carpeta, n) == 0 && cami[n] == '\\';
}

namespace {

// The folder of the parameter record that receives a member, by the default name of that folder in the
// current language; null when the member lies in none of them, "" when the folder is not set.
const char *CarpetaUsuariDeMembre(const char *cami_paquet, size_t *llargada_nom)
{
    const PARAMETRES_APLICACIO &p = ParametresAplicacio;
    const char *col = p.NCarpetesDades > 0 && p.CarpetesDades ? p.CarpetesDades[p.NCarpetesDades - 1] : nullptr;
    const struct {
        uint16_t nom;
        const char *carpeta;
    } carpetes[] = {{443, p.PalDir}, {444, p.SimbolDir}, {1867, col}, {445, p.PlantillaDir}};
    for (const auto &c : carpetes) {
        std::string nom = stb(0, c.nom, IDIOMA_ACTUAL);
        if (nom.empty() || !EsDinsCarpeta(cami_paquet, nom.c_str())) continue;
        *llargada_nom = nom.size();
        return c.carpeta && !EsCadenaBuida(c.carpeta) ? c.carpeta : "";
    }
    return nullptr;
}

std::string UneixInstqxz(const char *carpeta, const char *nom)
{
    std::string r = carpeta;
    while (!r.empty() && (r.back() == '\\' || r.back() == '/')) r.pop_back();
    while (*nom == '\\' || *nom == '/') nom++;
    return r + "\\" + nom;
}

} // namespace

int InstallaPaquetUsuariQXZ(const char *paquet)
{
    if (!paquet || AccesFitxer(paquet, 0) != 0) return 1;
    FILE *f = ObreFitxerQXZ(paquet, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, paquet);
        return 1;
    }
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    if (!d) {
        fclose(f);
        return 1;
    }
    int resultat = 0;
    switch (ComprovaVersioInstalador(d)) {
    case 1: resultat = 1; break;
    case 2: resultat = 9; break;
    }
    std::string instalador = g_instalador.cami_disc ? DonaDirectoriSenseSeparador(g_instalador.cami_disc) : "";
    for (uint32_t i = 0; resultat == 0 && i < d->n_entrades; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        if (!e.cami_paquet || !e.cami_paquet[0]) continue;
        size_t llargada_nom = 0;
        const char *carpeta = CarpetaUsuariDeMembre(e.cami_paquet, &llargada_nom);
        std::string desti;
        if (carpeta) {
            if (!carpeta[0]) continue; // that folder is not set: the member is left out
            desti = UneixInstqxz(carpeta, e.cami_paquet + llargada_nom);
        } else {
            if (_stricmp(DonaNomFitxer(e.cami_paquet), NOM_MANIFEST_QXZ) == 0) continue;
            carpeta = instalador.c_str();
            desti = UneixInstqxz(carpeta, e.cami_paquet);
        }
        // Names come from the package: none may climb out of its folder or name a device.
        if (EsNomDispositiuCami(e.cami_paquet)) {
            MostraMissatgeErrorId(9312, e.cami_paquet);
            continue;
        }
        if (!EsCamiDinsCarpeta(desti.c_str(), carpeta)) {
            MostraMissatgeErrorId(9311, e.cami_paquet);
            continue;
        }
        char *nou = strdup(desti.c_str());
        if (!nou) {
            MostraErrorMancaMemoria();
            resultat = 1;
            break;
        }
        if (e.cami_disc != e.cami_paquet) free(e.cami_disc);
        e.cami_disc = nou;
        // Written through its folder: no link already there may lead it elsewhere.
        DESTI_EXTRACCIO_QXZ *lloc = ObreDestiExtraccioQXZ(carpeta);
        if (DescomprimeixEntradaDinsQXZ(&e, f, lloc, nullptr, nullptr, nullptr, nullptr) != 0) resultat = 1;
        TancaDestiExtraccioQXZ(lloc);
    }
    fclose(f);
    AlliberaDirectoriQXZ(d);
    return resultat;
}
