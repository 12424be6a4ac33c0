// The attribute tables of layers imported from shapefiles: the standard fields of the layer's kind followed
// by the shapefile's own fields, one record per element.
#include "vector/importshp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_repara.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/bdsenserel.h"
#include "rel/e_rel_qx.h"

namespace {

enum class TaulaImportshpTaules { punts, arcs, poligons };

void PosaCampImportshpTaules(std::vector<char> &registre, const CAMP_BDXP &c, const std::string &valor)
{
    size_t n = std::min<size_t>(valor.size(), c.BytesPerCamp);
    memset(&registre[c.BytesAcumulats], ' ', c.BytesPerCamp);
    memcpy(&registre[c.BytesAcumulats + c.BytesPerCamp - n], valor.data() + valor.size() - n, n);
}
void PosaEnterImportshpTaules(std::vector<char> &registre, const CAMP_BDXP &c, unsigned long v)
{
    PosaCampImportshpTaules(registre, c, FormataText("%*lu", (int)c.BytesPerCamp, v));
}
void PosaRealImportshpTaules(std::vector<char> &registre, const CAMP_BDXP &c, double v)
{
    // Exactly the field's width: a wider text keeps its head, as the field's own format gives it.
    std::string t = FormataText("%*.*f", (int)c.BytesPerCamp, (int)c.decimals, v);
    memcpy(&registre[c.BytesAcumulats], t.data(), std::min<size_t>(t.size(), c.BytesPerCamp));
    if (t.size() < c.BytesPerCamp) memset(&registre[c.BytesAcumulats + t.size()], ' ', c.BytesPerCamp - t.size());
}

void ForcaVisible(BDXP *bd, const char *nom)
{
    int32_t i = CercaIndexCamp(bd, -1, nom);
    if (i >= 0) bd->Camp[i].visible = 1;
}

// What each member of the family writes.
struct Fonts {
    TaulaImportshpTaules taula;
    const ELEMENT_A_OBJECTE_SHP *mapa = nullptr; // points and arcs
    uint32_t n_elements = 0;
    const REGISTRE_ARC *arcs = nullptr;
    uint32_t n_nodes = 0;
    const double *longituds_ellipsoidals = nullptr;
    bool ellipsoidal = false;
    const REGISTRE_POLIGON *poligons = nullptr;
    const MESURES_POLIGON *mesures = nullptr;
    const uint8_t *saltats = nullptr;
    int tipus_mesura = 0;
    int copia_id = 0;
    const char *unitats = "";
};

struct Taules {
    BDXP *origen = nullptr, *desti = nullptr;
    ~Taules()
    {
        if (origen) TancaIAlliberaBDXP(origen);
        if (desti) TancaIAlliberaBDXP(desti);
    }
};

int EscriuTaulaShp(const char *base, const char *base_shp, uint32_t n_objectes, const Fonts &f)
{
    static const char *const kSufix[] = {"T", "A", "P"};
    const char *sufix = kSufix[(int)f.taula];
    const std::string nom_origen = std::string(base_shp) + ".dbf";
    const std::string dbf = std::string(base) + sufix + ".dbf";
    const std::string rel = std::string(base) + sufix + ".rel";
    Taules t;
    t.origen = LlegeixCapcaleraBDXP(nom_origen.c_str(), 0);
    if (!t.origen) return 1;
    BDXP *o = t.origen;
    const int joc_origen = o->EsUTF8 ? JOC_CARAC_UTF8 : DonaJocCaracDeLanguageDriverDBF(o->CharSet, 88);
    // Code page 850 and UTF-8 texts become the program's (Windows-1252), which Windows-1252 texts already
    // are; those then go to the new table's code page. Texts of any other code page are copied as they are.
    const bool converteix = joc_origen == JOC_CARAC_OEM850 || joc_origen == JOC_CARAC_UTF8;
    const bool al_desti = converteix || joc_origen == JOC_CARAC_ANSI1252;

    // Shape k takes record k: a table with fewer records than shapes has no record for some of them, and a
    // polygon table, read whole in order, must have exactly one per shape.
    if (f.taula == TaulaImportshpTaules::poligons ? o->nRegistres != n_objectes : o->nRegistres < n_objectes) {
        MostraMissatgeError(FormataText("%s.\n%s",
                                        FormataMissatge(7883, base_shp, (unsigned long)o->nRegistres, base_shp,
                                                        (unsigned long)n_objectes)
                                            .c_str(),
                                        stb(1, 480, 3))
                                .c_str());
        return 1;
    }

    const uint32_t n_estandard = f.taula == TaulaImportshpTaules::punts ? 1
                                 : f.taula == TaulaImportshpTaules::arcs ? (f.ellipsoidal ? 6 : 5)
                                                          : (f.tipus_mesura >= 0 && f.tipus_mesura <= 2 ? 8 : 6);
    const uint32_t extra = f.taula == TaulaImportshpTaules::poligons && f.copia_id ? 1 : 0;
    t.desti = CreaBDXP(n_estandard + o->ncamps + extra);
    if (!t.desti) return 1;
    BDXP *d = t.desti;
    uint32_t definits = 0;
    if (f.taula == TaulaImportshpTaules::punts) definits = (uint32_t)DefineixCampsTaulaPunts(d, f.n_elements, 0);
    else if (f.taula == TaulaImportshpTaules::arcs)
        definits = (uint32_t)DefineixCampsTaulaArcs(d, f.arcs, f.longituds_ellipsoidals, f.n_elements, f.n_nodes,
                                                    f.ellipsoidal, f.ellipsoidal, 6, f.unitats);
    else
        definits = (uint32_t)DefineixCampsTaulaPoligons(d, f.poligons, f.mesures, f.n_elements, f.tipus_mesura, 6,
                                                        f.unitats);
    if (definits != n_estandard) {
        MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
        return 1;
    }
    std::vector<bool> reals(o->ncamps, false);
    for (uint32_t i = 0; i < o->ncamps; i++) {
        CAMP_BDXP *c = &d->Camp[n_estandard + i];
        if (CopiaCampBDXP(c, &o->Camp[i]) != 0) return 1;
        FesNomCampUnic(c, d, 1, 0);
        if (!c->visible) c->visible = 1;
        if (c->tipus == 'F') {
            c->tipus = 'N';
            reals[i] = true;
        }
    }
    if (extra) {
        CAMP_BDXP *c = &d->Camp[n_estandard + o->ncamps];
        OmpleCampBDXP(c, "ID_GRAFIC", d->Camp[0].DescripcioCamp[0], 'N', d->Camp[0].BytesPerCamp, 0, 1);
        FesNomCampUnic(c, d, 1, 0);
    }
    if (f.taula == TaulaImportshpTaules::arcs) ForcaVisible(d, "LONG_ARC");
    if (f.taula == TaulaImportshpTaules::poligons) {
        ForcaVisible(d, "PERIMETRE");
        ForcaVisible(d, "AREA");
    }

    // Written beside and put in place whole.
    char temporal[MAX_PATH];
    FILE *fc = ObreFitxerAlCostat(dbf.c_str(), temporal, sizeof temporal);
    if (!fc) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    fclose(fc);
    bool be = CreaDBFDeBDXP(d, temporal, ModeAvisosBD == 1) == 1;
    if (!be) {
        EsborraFitxer(temporal);
        return 1;
    }
    strcpy(d->ModeLectura, "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    strcpy(o->ModeLectura, "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    be = ObreFitxerBDXP(d, -1) == 0 && PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) == 0 &&
         ObreFitxerBDXP(o, -1) == 0 && PosicionaFitxerBDXP(o, o->OffsetPrimerRegistre) == 0;
    if (!be) {
        TancaFitxerBDXP(d, -1);
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(3, nom_origen.c_str());
        return 1;
    }
    auto falla = [&]() {
        TancaFitxerBDXP(d, -1);
        TancaFitxerBDXP(o, -1);
        EsborraFitxer(temporal);
        return 1;
    };
    // The shapefile's record goes after the standard fields in one block: it must fit in the room of the
    // copied fields, whatever length the shapefile's header claims.
    const uint32_t inici_copia = n_estandard < d->ncamps ? d->Camp[n_estandard].BytesAcumulats : d->BytesPerRegistre;
    uint32_t amplada_copiats = 0;
    for (uint32_t i = 0; i < o->ncamps; i++) amplada_copiats += d->Camp[n_estandard + i].BytesPerCamp;
    if (o->BytesPerRegistre == 0 || d->BytesPerRegistre < o->BytesPerRegistre ||
        o->BytesPerRegistre - 1 > amplada_copiats) {
        MostraMissatgeError(FormataText("%s. %s", stb(0, 7180, 3), stb(1, 9384, 3)).c_str());
        return falla();
    }
    const uint32_t n_copia = o->BytesPerRegistre - 1;
    const int joc_desti = DonaJocCaracDeLanguageDriverDBF(d->CharSet, JOC_CARAC_ANSI1252);

    std::vector<char> registre(d->BytesPerRegistre + 1, ' ');
    std::vector<char> font(o->BytesPerRegistre + 1, ' ');
    auto LlegeixRegistre = [&](uint32_t k) -> bool {
        if (PosicionaFitxerBDXP(o, o->OffsetPrimerRegistre + (uint64_t)k * o->BytesPerRegistre) != 0 ||
            LlegeixFitxerBDXP(o, font.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(20, nom_origen.c_str());
            return false;
        }
        return true;
    };
    auto CopiaAtributs = [&]() {
        memcpy(&registre[inici_copia], &font[1], n_copia);
        for (uint32_t i = 0; i < o->ncamps; i++) {
            const CAMP_BDXP &c = d->Camp[n_estandard + i];
            std::string valor(&registre[c.BytesAcumulats], c.BytesPerCamp);
            if (reals[i]) {
                if (!EsCadenaBuida(valor.c_str())) PosaRealImportshpTaules(registre, c, atof(valor.c_str()));
            } else if (c.tipus == 'C' && al_desti) {
                std::vector<char> text(valor.begin(), valor.end());
                text.push_back('\0');
                if (converteix) ConverteixDBFaANSI(text.data(), joc_origen);
                std::string nou = TextADBF(text.data(), joc_desti);
                nou.resize(TallaTextDBF(nou, c.BytesPerCamp, joc_desti));
                memset(&registre[c.BytesAcumulats], ' ', c.BytesPerCamp);
                memcpy(&registre[c.BytesAcumulats], nou.data(), nou.size());
            }
        }
    };
    auto Escriu = [&]() {
        if (EscriuFitxerBDXP(d, registre.data(), d->BytesPerRegistre) != d->BytesPerRegistre) {
            MostraMissatgeErrorId(40, dbf.c_str());
            return false;
        }
        return true;
    };

    uint32_t n_registres = 0;
    if (f.taula != TaulaImportshpTaules::poligons) {
        const uint32_t k_ini = f.ellipsoidal ? 4 : 3;
        int64_t llegit = -1;
        for (uint32_t i = 0; i < f.n_elements; i++) {
            const uint32_t k = f.mapa[i].objecte;
            if (k >= n_objectes) {
                MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
                return falla();
            }
            if ((int64_t)k != llegit) {
                if (!LlegeixRegistre(k)) return falla();
                llegit = k;
            }
            registre.assign(registre.size(), ' ');
            PosaEnterImportshpTaules(registre, d->Camp[0], i);
            if (f.taula == TaulaImportshpTaules::arcs) {
                const REGISTRE_ARC &a = f.arcs[i];
                PosaEnterImportshpTaules(registre, d->Camp[1], a.N_VERTEXS);
                PosaRealImportshpTaules(registre, d->Camp[2], a.LONG_ARC);
                if (f.ellipsoidal) PosaRealImportshpTaules(registre, d->Camp[3], f.longituds_ellipsoidals[i]);
                PosaEnterImportshpTaules(registre, d->Camp[k_ini], a.NODE_INI);
                PosaEnterImportshpTaules(registre, d->Camp[k_ini + 1], a.NODE_FI);
            }
            CopiaAtributs();
            if (!Escriu()) return falla();
            n_registres++;
        }
    } else {
        const bool amb_ell = f.tipus_mesura >= 0 && f.tipus_mesura <= 2;
        registre.assign(registre.size(), ' ');
        PosaEnterImportshpTaules(registre, d->Camp[0], 0);
        if (!Escriu()) return falla();
        n_registres = 1;
        uint32_t p = 1;
        for (uint32_t k = 0; k < n_objectes; k++) {
            if (!LlegeixRegistre(k)) return falla();
            if (f.saltats[k]) continue;
            if (p >= f.n_elements) {
                MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
                return falla();
            }
            const REGISTRE_POLIGON &pol = f.poligons[p];
            registre.assign(registre.size(), ' ');
            uint32_t c = 0;
            PosaEnterImportshpTaules(registre, d->Camp[c++], p);
            PosaEnterImportshpTaules(registre, d->Camp[c++], f.mesures[p].NVertexs);
            PosaRealImportshpTaules(registre, d->Camp[c++], pol.PERIMETRE);
            if (amb_ell) PosaRealImportshpTaules(registre, d->Camp[c++], f.mesures[p].PerimetreEllipsoidal);
            PosaRealImportshpTaules(registre, d->Camp[c++], pol.AREA);
            if (amb_ell) PosaRealImportshpTaules(registre, d->Camp[c++], f.mesures[p].AreaEllipsoidal);
            PosaEnterImportshpTaules(registre, d->Camp[c++], pol.N_ARCS);
            PosaEnterImportshpTaules(registre, d->Camp[c++], pol.N_POLIG);
            CopiaAtributs();
            if (extra) PosaEnterImportshpTaules(registre, d->Camp[n_estandard + o->ncamps], p);
            if (!Escriu()) return falla();
            n_registres++;
            p++;
        }
        if (p - 1 < n_objectes)
            MostraMissatgeInformacio(FormataMissatge(2041, std::to_string(n_objectes - (p - 1)).c_str()).c_str());
    }
    const char fi = 0x1A;
    be = EscriuFitxerBDXP(d, &fi, 1) == 1 && (!d->pfBD || fflush(d->pfBD) == 0);
    if (be) {
        d->nRegistres = n_registres;
        be = DesaNRegistresBDXP(d) == 1 && (!d->pfBD || fflush(d->pfBD) == 0);
    }
    TancaFitxerBDXP(d, -1);
    TancaFitxerBDXP(o, -1);
    if (!be || SubstitueixFitxer(dbf.c_str(), temporal) != 0) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, dbf.c_str());
        return 1;
    }
    CopiaCadenaAcotada(d->NomFitxer, dbf.c_str(), sizeof d->NomFitxer);
    BD_TAULA *taula = CreaBDDeDBFSenseREL(d, f.taula == TaulaImportshpTaules::punts ? "" : f.unitats);
    if (!taula) return 1;
    taula->TipusRelacio = RELACIO_1_1_DICC;
    int r = DesaRELDeTaula(rel.c_str(), taula, 0);
    AlliberaBD(taula);
    free(taula);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    if (r != 0) return 1;
    SilenciMissatges silenci;
    return (ComprovaIReparaDBF(dbf.c_str(), 1) & 0x4000) ? 1 : 0;
}

} // namespace

int EscriuTaulaPuntsShp(const char *base, const char *base_shp, const ELEMENT_A_OBJECTE_SHP *mapa, uint32_t n_punts,
                        uint32_t n_objectes)
{
    Fonts f;
    f.taula = TaulaImportshpTaules::punts;
    f.mapa = mapa;
    f.n_elements = n_punts;
    return EscriuTaulaShp(base, base_shp, n_objectes, f);
}

int EscriuTaulaArcsShp(const char *base, const char *base_shp, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                       uint32_t n_nodes, const double *longituds_ellipsoidals, const ELEMENT_A_OBJECTE_SHP *mapa,
                       uint32_t n_objectes, bool ellipsoidal, const char *unitats)
{
    Fonts f;
    f.taula = TaulaImportshpTaules::arcs;
    f.mapa = mapa;
    f.n_elements = n_arcs;
    f.arcs = arcs;
    f.n_nodes = n_nodes;
    f.longituds_ellipsoidals = ellipsoidal ? longituds_ellipsoidals : nullptr;
    f.ellipsoidal = ellipsoidal && longituds_ellipsoidals;
    f.unitats = unitats ? unitats : "";
    return EscriuTaulaShp(base, base_shp, n_objectes, f);
}

int EscriuTaulaPoligonsShp(const char *base, const char *base_shp, const REGISTRE_POLIGON *poligons,
                           const MESURES_POLIGON *mesures, uint32_t n_poligons, const uint8_t *saltats,
                           uint32_t n_objectes, int tipus_mesura, const char *unitats, int copia_id)
{
    Fonts f;
    f.taula = TaulaImportshpTaules::poligons;
    f.poligons = poligons;
    f.mesures = mesures;
    f.n_elements = n_poligons;
    f.saltats = saltats;
    f.tipus_mesura = tipus_mesura;
    f.unitats = unitats ? unitats : "";
    f.copia_id = copia_id;
    return EscriuTaulaShp(base, base_shp, n_objectes, f);
}
