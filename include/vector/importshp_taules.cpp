// The attribute tables of layers imported from shapefiles: the standard fields of the layer's kind followed
// by the shapefile's own fields, one record per element.
#include "vector/importshp.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_repara.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/bdsenserel.h"
#include "rel/e_rel_qx.h"
#include "metadata/taula_capa.h"

namespace {

enum class TaulaImportshpTaules { punts, arcs, poligons };

void PosaEnterImportshpTaules(std::vector<char> &registre, const CAMP_BDXP &c, unsigned long v)
{
    PosaTextDretaRegistre(registre, c, FormataText("%*lu", (int)c.BytesPerCamp, v));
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

// What the steps of one table share. The new table is written to a file beside its place: until it is put
// there, the clean-up closes both tables and removes that file.
struct EscripturaImportshpTaules {
    const Fonts &f;
    uint32_t n_objectes;
    std::string nom_origen, dbf, rel;
    Taules t;
    char temporal[MAX_PATH] = "";
    bool temporal_viu = false;
    // The shapefile's texts: their code page, and whether they become the new table's.
    int joc_origen = 0, joc_desti = 0;
    bool converteix = false, al_desti = false;
    uint32_t n_estandard = 0, extra = 0;
    std::vector<bool> reals;
    // The shapefile's record (without its deletion flag) goes in one block from inici_copia.
    uint32_t inici_copia = 0, n_copia = 0;
    std::vector<char> registre, font;
    uint32_t n_registres = 0;

    EscripturaImportshpTaules(const Fonts &fonts, uint32_t n) : f(fonts), n_objectes(n) {}
    ~EscripturaImportshpTaules()
    {
        if (!temporal_viu) return;
        assert(t.desti && t.origen); // both made before the temporary file
        TancaFitxerBDXP(t.desti, -1);
        TancaFitxerBDXP(t.origen, -1);
        EsborraFitxer(temporal);
    }
};

// The shapefile's table header, its code page, and a record for every shape that needs one.
bool LlegeixOrigenImportshpTaules(EscripturaImportshpTaules &e, const char *base_shp)
{
    e.t.origen = LlegeixCapcaleraBDXP(e.nom_origen.c_str(), 0);
    if (!e.t.origen) return false;
    const BDXP *o = e.t.origen;
    e.joc_origen = o->EsUTF8 ? JOC_CARAC_UTF8 : DonaJocCaracDeLanguageDriverDBF(o->CharSet, 88);
    // Code page 850 and UTF-8 texts become the program's (Windows-1252), which Windows-1252 texts already
    // are; those then go to the new table's code page. Texts of any other code page are copied as they are.
    e.converteix = e.joc_origen == JOC_CARAC_OEM850 || e.joc_origen == JOC_CARAC_UTF8;
    e.al_desti = e.converteix || e.joc_origen == JOC_CARAC_ANSI1252;

    // Shape k takes record k: a table with fewer records than shapes has no record for some of them, and a
    // polygon table, read whole in order, must have exactly one per shape.
    if (e.f.taula == TaulaImportshpTaules::poligons ? o->nRegistres != e.n_objectes : o->nRegistres < e.n_objectes) {
        MostraMissatgeError(FormataText("%s.\n%s",
                                        FormataMissatge(7883, base_shp, (unsigned long)o->nRegistres, base_shp,
                                                        (unsigned long)e.n_objectes)
                                            .c_str(),
                                        stb(1, 480, 3))
                                .c_str());
        return false;
    }
    return true;
}

// The new table's fields: the standard ones of the kind, the shapefile's, and the copy of the polygon's
// number when asked.
bool DefineixCampsImportshpTaules(EscripturaImportshpTaules &e)
{
    const Fonts &f = e.f;
    const BDXP *o = e.t.origen;
    e.n_estandard = f.taula == TaulaImportshpTaules::punts ? 1
                    : f.taula == TaulaImportshpTaules::arcs ? (f.ellipsoidal ? 6 : 5)
                                                            : (f.tipus_mesura >= 0 && f.tipus_mesura <= 2 ? 8 : 6);
    e.extra = f.taula == TaulaImportshpTaules::poligons && f.copia_id ? 1 : 0;
    e.t.desti = CreaBDXP(e.n_estandard + o->ncamps + e.extra);
    if (!e.t.desti) return false;
    BDXP *d = e.t.desti;
    // Windows-1252 texts keep their code page: a table of the default one (850) has no room for some of
    // their characters ("€", curly quotes).
    if (e.joc_origen == JOC_CARAC_ANSI1252) d->CharSet = DonaLanguageDriverDeJocCarac(JOC_CARAC_ANSI1252);
    uint32_t definits = 0;
    if (f.taula == TaulaImportshpTaules::punts) definits = (uint32_t)DefineixCampsTaulaPunts(d, f.n_elements, 0);
    else if (f.taula == TaulaImportshpTaules::arcs)
        definits = (uint32_t)DefineixCampsTaulaArcs(d, f.arcs, f.longituds_ellipsoidals, f.n_elements, f.n_nodes,
                                                    f.ellipsoidal, f.ellipsoidal, 6, f.unitats);
    else
        definits = (uint32_t)DefineixCampsTaulaPoligons(d, f.poligons, f.mesures, f.n_elements, f.tipus_mesura, 6,
                                                        f.unitats);
    if (definits != e.n_estandard) {
        MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
        return false;
    }
    e.reals.assign(o->ncamps, false);
    for (uint32_t i = 0; i < o->ncamps; i++) {
        CAMP_BDXP *c = &d->Camp[e.n_estandard + i];
        if (CopiaCampBDXP(c, &o->Camp[i]) != 0) return false;
        FesNomCampUnic(c, d, 1, 0);
        if (!c->visible) c->visible = 1;
        if (c->tipus == 'F') {
            c->tipus = 'N';
            e.reals[i] = true;
        }
    }
    if (e.extra) {
        CAMP_BDXP *c = &d->Camp[e.n_estandard + o->ncamps];
        OmpleCampBDXP(c, "ID_GRAFIC", d->Camp[0].DescripcioCamp[0], 'N', d->Camp[0].BytesPerCamp, 0, 1);
        FesNomCampUnic(c, d, 1, 0);
    }
    if (f.taula == TaulaImportshpTaules::arcs) ForcaVisible(d, "LONG_ARC");
    if (f.taula == TaulaImportshpTaules::poligons) {
        ForcaVisible(d, "PERIMETRE");
        ForcaVisible(d, "AREA");
    }
    return true;
}

// The new table made beside its place and both tables opened, positioned at their first record.
bool ObreTaulesImportshpTaules(EscripturaImportshpTaules &e)
{
    BDXP *d = e.t.desti, *o = e.t.origen;
    FILE *fc = ObreFitxerAlCostat(e.dbf.c_str(), e.temporal, sizeof e.temporal);
    if (!fc) {
        MostraMissatgeErrorId(51, e.dbf.c_str());
        return false;
    }
    fclose(fc);
    e.temporal_viu = true;
    if (CreaDBFDeBDXP(d, e.temporal, ModeAvisosBD == 1) != 1) return false;
    strcpy(d->ModeLectura, "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    strcpy(o->ModeLectura, "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(d, -1) != 0 || PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0 ||
        ObreFitxerBDXP(o, -1) != 0 || PosicionaFitxerBDXP(o, o->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(3, e.nom_origen.c_str());
        return false;
    }
    return true;
}

// The shapefile's record goes after the standard fields in one block: it must fit in the room of the
// copied fields, whatever length the shapefile's header claims.
bool SituaCopiaImportshpTaules(EscripturaImportshpTaules &e)
{
    const BDXP *d = e.t.desti, *o = e.t.origen;
    e.inici_copia = e.n_estandard < d->ncamps ? d->Camp[e.n_estandard].BytesAcumulats : d->BytesPerRegistre;
    uint32_t amplada_copiats = 0;
    for (uint32_t i = 0; i < o->ncamps; i++) amplada_copiats += d->Camp[e.n_estandard + i].BytesPerCamp;
    if (o->BytesPerRegistre == 0 || d->BytesPerRegistre < o->BytesPerRegistre ||
        o->BytesPerRegistre - 1 > amplada_copiats) {
        MostraMissatgeError(FormataText("%s. %s", stb(0, 7180, 3), stb(1, 9384, 3)).c_str());
        return false;
    }
    e.n_copia = o->BytesPerRegistre - 1;
    // The copied fields follow one another inside the record.
    assert(e.inici_copia + amplada_copiats <= d->BytesPerRegistre);
    e.joc_desti = DonaJocCaracDeLanguageDriverDBF(d->CharSet, JOC_CARAC_ANSI1252);
    e.registre.assign(d->BytesPerRegistre + 1, ' ');
    e.font.assign(o->BytesPerRegistre + 1, ' ');
    return true;
}

bool LlegeixRegistreImportshpTaules(EscripturaImportshpTaules &e, uint32_t k)
{
    BDXP *o = e.t.origen;
    if (PosicionaFitxerBDXP(o, o->OffsetPrimerRegistre + (uint64_t)k * o->BytesPerRegistre) != 0 ||
        LlegeixFitxerBDXP(o, e.font.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
        MostraMissatgeErrorId(20, e.nom_origen.c_str());
        return false;
    }
    return true;
}

// The record read goes to the new one: reals in the field's own format, texts to the table's code page.
void CopiaAtributsImportshpTaules(EscripturaImportshpTaules &e)
{
    const BDXP *d = e.t.desti;
    std::vector<char> &registre = e.registre;
    memcpy(&registre[e.inici_copia], &e.font[1], e.n_copia);
    for (uint32_t i = 0; i < e.t.origen->ncamps; i++) {
        const CAMP_BDXP &c = d->Camp[e.n_estandard + i];
        std::string valor(&registre[c.BytesAcumulats], c.BytesPerCamp);
        if (e.reals[i]) {
            if (!EsCadenaBuida(valor.c_str())) PosaRealImportshpTaules(registre, c, atof(valor.c_str()));
        } else if (c.tipus == 'C' && e.al_desti) {
            std::vector<char> text(valor.begin(), valor.end());
            text.push_back('\0');
            if (e.converteix) ConverteixDBFaANSI(text.data(), e.joc_origen);
            std::string nou = TextADBF(text.data(), e.joc_desti);
            nou.resize(TallaTextDBF(nou, c.BytesPerCamp, e.joc_desti));
            memset(&registre[c.BytesAcumulats], ' ', c.BytesPerCamp);
            memcpy(&registre[c.BytesAcumulats], nou.data(), nou.size());
        }
    }
}

bool EscriuRegistreImportshpTaules(EscripturaImportshpTaules &e)
{
    BDXP *d = e.t.desti;
    if (EscriuFitxerBDXP(d, e.registre.data(), d->BytesPerRegistre) != d->BytesPerRegistre) {
        MostraMissatgeErrorId(40, e.dbf.c_str());
        return false;
    }
    e.n_registres++;
    return true;
}

// Points and arcs: a record per element, with the attributes of the shape it comes from.
bool EscriuRegistresElementsImportshpTaules(EscripturaImportshpTaules &e)
{
    const Fonts &f = e.f;
    const BDXP *d = e.t.desti;
    const uint32_t k_ini = f.ellipsoidal ? 4 : 3;
    int64_t llegit = -1;
    for (uint32_t i = 0; i < f.n_elements; i++) {
        const uint32_t k = f.mapa[i].objecte;
        if (k >= e.n_objectes) {
            MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
            return false;
        }
        if ((int64_t)k != llegit) {
            if (!LlegeixRegistreImportshpTaules(e, k)) return false;
            llegit = k;
        }
        e.registre.assign(e.registre.size(), ' ');
        PosaEnterImportshpTaules(e.registre, d->Camp[0], i);
        if (f.taula == TaulaImportshpTaules::arcs) {
            assert(k_ini + 1 < e.n_estandard);
            const REGISTRE_ARC &a = f.arcs[i];
            PosaEnterImportshpTaules(e.registre, d->Camp[1], a.N_VERTEXS);
            PosaRealImportshpTaules(e.registre, d->Camp[2], a.LONG_ARC);
            if (f.ellipsoidal) PosaRealImportshpTaules(e.registre, d->Camp[3], f.longituds_ellipsoidals[i]);
            PosaEnterImportshpTaules(e.registre, d->Camp[k_ini], a.NODE_INI);
            PosaEnterImportshpTaules(e.registre, d->Camp[k_ini + 1], a.NODE_FI);
        }
        CopiaAtributsImportshpTaules(e);
        if (!EscriuRegistreImportshpTaules(e)) return false;
    }
    return true;
}

// Polygons: record 0 blank but for its number, then a record per shape not passed over.
bool EscriuRegistresPoligonsImportshpTaules(EscripturaImportshpTaules &e)
{
    const Fonts &f = e.f;
    const BDXP *d = e.t.desti;
    std::vector<char> &registre = e.registre;
    const bool amb_ell = f.tipus_mesura >= 0 && f.tipus_mesura <= 2;
    registre.assign(registre.size(), ' ');
    PosaEnterImportshpTaules(registre, d->Camp[0], 0);
    if (!EscriuRegistreImportshpTaules(e)) return false;
    uint32_t p = 1;
    for (uint32_t k = 0; k < e.n_objectes; k++) {
        if (!LlegeixRegistreImportshpTaules(e, k)) return false;
        if (f.saltats[k]) continue;
        if (p >= f.n_elements) {
            MostraMissatgeErrorId(486, (long)__LINE__, "importshp");
            return false;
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
        assert(c == e.n_estandard);
        CopiaAtributsImportshpTaules(e);
        if (e.extra) PosaEnterImportshpTaules(registre, d->Camp[e.n_estandard + e.t.origen->ncamps], p);
        if (!EscriuRegistreImportshpTaules(e)) return false;
        p++;
    }
    if (p - 1 < e.n_objectes)
        MostraMissatgeInformacio(FormataMissatge(2041, std::to_string(e.n_objectes - (p - 1)).c_str()).c_str());
    return true;
}

// The end mark and the record count, then the new table takes the old one's place.
bool PosaTaulaImportshpTaules(EscripturaImportshpTaules &e)
{
    BDXP *d = e.t.desti;
    const char fi = 0x1A;
    bool be = EscriuFitxerBDXP(d, &fi, 1) == 1 && (!d->pfBD || fflush(d->pfBD) == 0);
    if (be) {
        d->nRegistres = e.n_registres;
        be = DesaNRegistresBDXP(d) == 1 && (!d->pfBD || fflush(d->pfBD) == 0);
    }
    TancaFitxerBDXP(d, -1);
    TancaFitxerBDXP(e.t.origen, -1);
    if (!be || SubstitueixFitxer(e.dbf.c_str(), e.temporal) != 0) {
        MostraMissatgeErrorId(40, e.dbf.c_str());
        return false;
    }
    e.temporal_viu = false;
    return true;
}

// The table's REL, and the table checked as the program reads it.
int EscriuRelImportshpTaules(EscripturaImportshpTaules &e)
{
    BDXP *d = e.t.desti;
    CopiaCadenaAcotada(d->NomFitxer, e.dbf.c_str(), sizeof d->NomFitxer);
    BD_TAULA *taula = CreaBDDeDBFSenseREL(d, e.f.taula == TaulaImportshpTaules::punts ? "" : e.f.unitats);
    if (!taula) return 1;
    taula->TipusRelacio = RELACIO_1_1_DICC;
    int r = DesaRELDeTaula(e.rel.c_str(), taula, 0);
    AlliberaBD(taula);
    free(taula);
    EscriuCadenaINI(nullptr, nullptr, nullptr, e.rel.c_str());
    if (r != 0) return 1;
    SilenciMissatges silenci;
    return (ComprovaIReparaDBF(e.dbf.c_str(), 1) & 0x4000) ? 1 : 0;
}

int EscriuTaulaShp(const char *base, const char *base_shp, uint32_t n_objectes, const Fonts &f)
{
    static const char *const kSufix[] = {"T", "A", "P"};
    const char *sufix = kSufix[(int)f.taula];
    EscripturaImportshpTaules e(f, n_objectes);
    e.nom_origen = std::string(base_shp) + ".dbf";
    e.dbf = std::string(base) + sufix + ".dbf";
    e.rel = std::string(base) + sufix + ".rel";
    if (!LlegeixOrigenImportshpTaules(e, base_shp) || !DefineixCampsImportshpTaules(e) ||
        !ObreTaulesImportshpTaules(e) || !SituaCopiaImportshpTaules(e))
        return 1;
    const bool escrits = f.taula == TaulaImportshpTaules::poligons ? EscriuRegistresPoligonsImportshpTaules(e)
                                                                   : EscriuRegistresElementsImportshpTaules(e);
    if (!escrits || !PosaTaulaImportshpTaules(e)) return 1;
    return EscriuRelImportshpTaules(e);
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
