// The import of an Oracle Spatial layer of lines or polygons: each element of a geometry (line string,
// ring, arcs of circle, rectangle) becomes an arc of its own, a polygon layer gets one polygon per geometry
// with its arc list, and each line element or polygon a record of "A.dbf" or "P.dbf" with the row's
// attributes. The element rows, the vertex rows and the attribute rows are read in step, by blocks of keys
// for a large layer. The files are written beside the final names and put in place as one when whole.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "geometry/ellipsoi.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "odbc/odbc_consulta.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "sdo/sdo_arcs_bd.h"
#include "sdo/sdo_geometria.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_slots.h"
#include "vector/LibTop.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF_taules.h"

namespace {

const uint32_t kFilesComptatgeSDO = 150000;
const uint32_t kMostraCampsSDO = 5000;
const uint32_t kClausBlocSDO = 50000;

struct TripletSDO {
    unsigned long offset, tipus, interpretacio;
};

struct ImportacioLiniesSDO {
    CAPA_SDO *capa = nullptr;
    bool poligons = false, tres_d = false, ellipsoidal = false;
    std::string unitats;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_COORD *transf = nullptr;
    METADADES_CAPA *md = nullptr;
    BDXP *atributs = nullptr, *sortida = nullptr;
    uint32_t n_estandard = 0;
    int32_t camp_id_extra = -1;
    std::string nom_arc, nom_pol, nom_dbf, base_arc;
    ArcsPoligonsBD g;
    uint32_t n_registres = 0;
    BlocsGlobalsSDO b;
    size_t mida_valor = 0;

    ~ImportacioLiniesSDO()
    {
        if (sortida) {
            // A table never created has no file to close (and no name to look up).
            if (EsFitxerBDXPObert(sortida)) TancaFitxerBDXP(sortida, -1);
            TancaIAlliberaBDXP(sortida);
        }
        if (atributs) TancaIAlliberaBDXP(atributs);
        if (md) AlliberaMetadades(md);
        if (transf) AlliberaTransformacio(transf);
        if (sr) AlliberaSistemaReferencia(sr);
    }

    // A number right-aligned in field i of the record.
    void Nombre(std::string *r, uint32_t i, double v, bool enter) const { EscriuNombreCampBD(r, sortida->Camp[i], v, enter); }

    // Appends a record: the standard values, then the geometry's attribute record.
    bool Registre(const std::vector<double> &valors, const std::vector<bool> &enters, bool amb_atributs)
    {
        std::string r(sortida->BytesPerRegistre, ' ');
        for (uint32_t i = 0; i < valors.size(); i++) Nombre(&r, i, valors[i], enters[i]);
        if (amb_atributs && atributs->ncamps && n_estandard < sortida->ncamps) {
            size_t on = sortida->Camp[n_estandard].BytesAcumulats;
            memcpy(&r[on], b.registre, std::min<size_t>(atributs->BytesPerRegistre, r.size() - on));
        }
        if (camp_id_extra >= 0) Nombre(&r, (uint32_t)camp_id_extra, valors[0], true);
        uint64_t on = sortida->OffsetPrimerRegistre + (uint64_t)n_registres * sortida->BytesPerRegistre;
        if (PosicionaFitxerBDXP(sortida, on) || EscriuFitxerBDXP(sortida, r.data(), r.size()) != r.size()) {
            MostraMissatgeErrorId(40, sortida->NomFitxer);
            return false;
        }
        sortida->nRegistres = ++n_registres;
        return true;
    }

    // The record of a line arc k or of the polygon just closed.
    bool RegistreArc(uint32_t k)
    {
        std::vector<double> v;
        std::vector<bool> e;
        g.ValorsRegistreArc(k, &v, &e);
        return Registre(v, e, true);
    }
    bool RegistrePoligon(uint32_t p)
    {
        std::vector<double> v;
        std::vector<bool> e;
        g.ValorsRegistrePoligon(p, &v, &e);
        return Registre(v, e, p != 0);
    }

    // One arc, and for a line its record.
    int Arc(const PUNT_2D *v, const double *zv, uint32_t n, int tipus_anell, bool tanca)
    {
        const size_t abans = g.arcs.size();
        if (g.Arc(v, zv, n, tipus_anell, tanca)) return 1;
        if (!poligons && g.arcs.size() > abans && !RegistreArc((uint32_t)g.arcs.size() - 1)) return 1;
        return 0;
    }

    // Closes the polygon being built, when it listed some arc, with its record.
    int TancaPoligon()
    {
        bool fet = false;
        if (g.TancaPoligon(-1, &fet)) return 1;
        return fet && !RegistrePoligon((uint32_t)g.pols.size() - 1) ? 1 : 0;
    }

    // The elements of one geometry, its vertices and its attribute record read.
    int Geometria(const std::vector<TripletSDO> &t, const PUNT_2D *v, const double *zv, uint32_t n_v);
};

int ErrorInternSDO(long linia)
{
    MostraMissatgeErrorId(486, linia, kModulSDO);
    return 1;
}

int ImportacioLiniesSDO::Geometria(const std::vector<TripletSDO> &t, const PUNT_2D *v, const double *zv, uint32_t n_v)
{
    const uint32_t d = tres_d ? 3 : 2;
    uint32_t subelements = 0; // left in the compound element being read
    int anell_compost = 0;    // its ring kind
    bool primer_subelement = false;
    PUNT_2D *densos = nullptr;
    double *densos_z = nullptr;
    struct Allibera {
        PUNT_2D **v;
        double **z;
        ~Allibera()
        {
            AlliberaMemoriaGlobal(*v);
            AlliberaMemoriaGlobal(*z);
        }
    } allibera{&densos, &densos_z};
    uint32_t capacitat = 0;
    for (size_t e = 0; e < t.size(); e++) {
        const TripletSDO &el = t[e];
        const bool darrer = e + 1 == t.size();
        // The element's vertices: from its offset to the next element's, or to the end.
        if (el.offset < 1 || (el.offset - 1) / d > n_v) return ErrorInternSDO(6400);
        uint32_t inici = (uint32_t)((el.offset - 1) / d);
        uint32_t fi = darrer ? n_v : (uint32_t)std::min<unsigned long>((t[e + 1].offset - 1) / d, n_v);
        if (fi < inici) return ErrorInternSDO(6410);
        uint32_t n = fi - inici;
        const bool compost = subelements > 0;
        switch (el.tipus) {
        case 0:
            break;
        case 4:
        case 5:
        case 1005:
        case 2005: {
            if (el.interpretacio == 0) return ErrorInternSDO(el.tipus == 4 ? 6847 : el.tipus == 2005 ? 6885 : 6865);
            subelements = (uint32_t)el.interpretacio;
            primer_subelement = true;
            anell_compost = el.tipus == 4 ? 0 : el.tipus == 2005 ? 2 : 1;
            if (poligons && el.tipus != 4) {
                g.pol.anells++;
                if (anell_compost == 1) g.pol.exteriors++;
            }
            continue;
        }
        case 2:
        case 3:
        case 1003:
        case 2003: {
            int anell = el.tipus == 2 ? 0 : el.tipus == 2003 ? 2 : 1;
            if (compost) {
                // A subelement starts at the last vertex of the one before it: the arcs of a compound
                // element meet.
                if (!primer_subelement && inici > 0) {
                    inici--;
                    n++;
                }
                primer_subelement = false;
                anell = anell_compost;
                if (el.tipus != 2) return ErrorInternSDO(6525);
            } else if (poligons && el.tipus != 2) {
                g.pol.anells++;
                if (anell == 1) g.pol.exteriors++;
            } else if (poligons)
                g.pol.anells++;
            const PUNT_2D *pv = v + inici;
            const double *pz = zv ? zv + inici : nullptr;
            uint32_t m = n;
            if (el.interpretacio == 2 || el.interpretacio == 3 || el.interpretacio == 4) {
                if (el.tipus == 2 && el.interpretacio != 2) return ErrorInternSDO(6522);
                uint32_t nd = 0;
                int r = el.interpretacio == 3
                            ? RectangleSDO(pv, pz, n, &densos, &densos_z, &nd, &capacitat, tres_d)
                            : DensificaArcsSDO(pv, pz, n, &densos, &densos_z, &nd, &capacitat, tres_d,
                                               el.interpretacio == 4, unitats.c_str());
                if (r)
                    return ErrorInternSDO(el.tipus == 2 ? 6510 : el.interpretacio == 2 ? 6584
                                                             : el.interpretacio == 3 ? 6600
                                                                                     : 6616);
                pv = densos;
                pz = tres_d ? densos_z : nullptr;
                m = nd;
            } else if (el.interpretacio != 1)
                return ErrorInternSDO(el.tipus == 2 ? 6522 : 6628);
            // A polygon's ring of one element closes itself; a compound ring's last subelement closes it.
            bool tanca = anell != 0 && (!compost || subelements == 1);
            if (poligons && anell == 0) tanca = darrer;
            if (Arc(pv, pz, m, poligons && anell == 0 ? 1 : anell, tanca)) return 1;
            break;
        }
        default:
            // Points and other elements inside a line or polygon geometry draw no arc.
            break;
        }
        if (compost) subelements--;
    }
    if (poligons) return TancaPoligon();
    return 0;
}

// The text of column col of row f without the blanks that pad a fixed-width text at its end (leading
// blanks belong to the value: " x" and "x" are two keys).
std::string TextFilaSDO(const BDODBC *bd, uint32_t k, uint32_t f, int32_t col)
{
    const char *v = ValorFilaSDO(bd, k, f, col);
    std::string s = v ? v : "";
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The output table: the standard fields, a copy of every attribute field, and the copy of ID_GRAFIC.
BDXP *TaulaSortidaLiniesSDO(ImportacioLiniesSDO &s, bool id_extra)
{
    const CAPA_SDO *capa = s.capa;
    uint32_t n_std = s.poligons ? (s.ellipsoidal ? 8 : 6) : (s.ellipsoidal ? 6 : 5);
    BDXP *t = CreaBDXP(n_std + s.atributs->ncamps + (id_extra ? 1 : 0));
    if (!t) return nullptr;
    int definits = s.poligons ? DefineixCampsTaulaPoligons(t, nullptr, nullptr, 0, s.ellipsoidal ? 0 : -1, 6, "m")
                              : DefineixCampsTaulaArcs(t, nullptr, nullptr, 0, 0, s.ellipsoidal, s.ellipsoidal, 6, "m");
    if (definits != (int)n_std) {
        TancaIAlliberaBDXP(t);
        return nullptr;
    }
    for (uint32_t i = 0; i < s.atributs->ncamps; i++) {
        const CAMP_BDXP &c = s.atributs->Camp[i];
        if (!OmpleCampBDXP(&t->Camp[n_std + i], NomCampValidSDO(c.NomCamp).c_str(), c.DescripcioCamp[0], c.tipus,
                           c.BytesPerCamp, c.decimals, 1)) {
            TancaIAlliberaBDXP(t);
            return nullptr;
        }
    }
    t->IdGrafic = 0;
    uint32_t n_taula = capa->TaulaAtributs ? capa->TaulaAtributs->ncamps : 0;
    t->IdEntitat = (int32_t)(n_std + n_taula);
    for (uint32_t i = n_std; i < n_std + s.atributs->ncamps; i++)
        if (!strcmp(t->Camp[i].NomCamp, capa->CampAssociacio)) {
            t->IdEntitat = (int32_t)i;
            break;
        }
    if (id_extra) {
        uint32_t u = t->ncamps - 1;
        const CAMP_BDXP &id = t->Camp[0];
        // The same name with the first free number appended.
        std::string nom;
        for (int i = 2; i < 100; i++) {
            nom = std::string("ID_GRAFIC") + std::to_string(i);
            bool lliure = true;
            for (uint32_t j = 0; j < u; j++)
                if (!_stricmp(t->Camp[j].NomCamp, nom.c_str())) lliure = false;
            if (lliure) break;
        }
        if (!OmpleCampBDXP(&t->Camp[u], nom.c_str(), id.DescripcioCamp[0], 'N', id.BytesPerCamp, 0, 1)) {
            TancaIAlliberaBDXP(t);
            return nullptr;
        }
        s.camp_id_extra = (int32_t)u;
    }
    s.n_estandard = n_std;
    return t;
}


// What the steps of a line or polygon import share beyond the files being written.
struct PasosLiniesSDO {
    ImportacioLiniesSDO *s = nullptr;
    CAPA_SDO *capa = nullptr;
    BDODBC *bd = nullptr;
    uint8_t nomes_estructura = 0;
    // The rows asked for, for the condition of each block of keys.
    BD_TAULA *taula = nullptr;
    const ENVOLUPANT *finestra = nullptr;
    SELECCIO_REGISTRES *seleccio = nullptr;
    uint32_t n_claus = 0;
    const char *const *claus = nullptr;
    char *where = nullptr;
    // The element information (ke, je), the attribute rows (ka, ja) and the vertex rows (kv, jv).
    int32_t ke = -1, je = -1, ka = -1, ja = -1, kv = -1, jv = -1;
    uint64_t n_files_elem = 0;
    // More element rows than one counting block: they are read again block of keys by block of keys.
    bool per_claus = false;
    int resultat = 0;
    EscripturaConjunta *conjunta = nullptr;
    std::string final_capa, treball;
};

// The output: a new folder of the temporary folder, or the name given with its extension.
bool PreparaSortidaLiniesSDO(CAPA_SDO *capa, bool poligons, const char *ext)
{
    if (EsCadenaBuida(capa->NomFitxerSortida)) {
        char *carpeta = DonaNomFitxerTemporal("ODBCSDO", "");
        if (!carpeta) return false;
        bool feta = CreaDirectori(carpeta) == 0;
        std::string cami = UneixCami(carpeta, poligons ? "poligons.pol" : "arcs.arc");
        if (!feta) MostraMissatgeErrorId(51, carpeta);
        free(carpeta);
        if (!feta) return false;
        CopiaCadenaAcotada(capa->NomFitxerSortida, cami.c_str(), sizeof capa->NomFitxerSortida);
    } else {
        size_t l = strlen(capa->NomFitxerSortida);
        if (l < 4 || _stricmp(capa->NomFitxerSortida + l - 4, ext))
            ConcatenaCadenaAcotada(capa->NomFitxerSortida, ext, sizeof capa->NomFitxerSortida);
    }
    return true;
}

// The reference system and the ellipsoidal measures.
bool PreparaSistemaReferenciaLiniesSDO(ImportacioLiniesSDO &s, uint8_t nomes_estructura)
{
    char id[80] = "";
    DonaSistemaReferenciaCapaSDO(s.capa, id);
    if (!(s.md = CreaMetadades())) {
        MostraErrorMancaMemoria();
        return false;
    }
    CopiaCadenaAcotada(s.md->SRH.HorizontalSystemIdentifier, id, sizeof s.md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(s.md, id);
    s.unitats = s.md->SRH.unitats;
    if (DonaCampsAmbMesuresEllipsoidals() && !nomes_estructura && !EsCadenaBuida(id) && _stricmp(id, "plane")) {
        s.sr = CreaSistemaReferencia(id, nullptr, nullptr, 1);
        if (s.sr) s.transf = CreaTransformacio(s.sr, nullptr, 5);
        if (s.transf) {
            EstableixEllipsoideGeodesic(s.sr);
            s.ellipsoidal = true;
        }
    }
    return true;
}

// The attribute columns, from the column dictionary when the layer has no description yet, and the
// descriptions of the rows read and of the table written.
bool PreparaDescripcionsLiniesSDO(ImportacioLiniesSDO &s, bool id_extra)
{
    if (!s.capa->TaulaAtributs) {
        ProgresSDO(s.capa, stb(0, 7358, IDIOMA_ACTUAL));
        if (LlegeixCampsTaulaSDO(s.capa, &s.capa->TaulaAtributs)) return false;
    }
    if (!(s.atributs = DescripcioAtributsSDO(s.capa)) || !(s.sortida = TaulaSortidaLiniesSDO(s, s.poligons && id_extra)))
        return false;
    PreparaCapcaleraBDXP(s.sortida);
    return true;
}

// The number of element rows of the query text sql, counted by the server; false when it gives none (the
// failure reported).
bool CompteElementsLiniesSDO(PasosLiniesSDO &p, const char *sql, uint64_t *n)
{
    BDODBC *bd = p.bd;
    const std::string recompte = std::string("SELECT COUNT(*) FROM (") + sql + ") CC";
    int32_t k = -1, j = -1;
    bool ok = ExecutaConsultaSDO(bd, recompte.c_str(), &k, &j, 1) == 0;
    if (ok) {
        // One row holding a number, or the failure is said: never a silent one.
        std::string v;
        if (bd->consultes[k].NFiles == 1) v = NormalitzaNombreSDO(p.capa, ValorFilaSDO(bd, (uint32_t)k, 0, 0));
        char *fi = nullptr;
        *n = strtoull(v.c_str(), &fi, 10);
        ok = !v.empty() && fi && *fi == '\0';
        if (!ok) ErrorInternSDO(5740);
    }
    if (k >= 0 && AlliberaDarreraConsultaSDO(bd, &k, j)) ok = false;
    return ok;
}

// The element rows of condition w: all of them kept, or, counting, those of a layer of one block (the count
// in n_files_elem). A layer of more rows is read by blocks of keys, each block's element rows on their own:
// the server counts the rows, so that none is fetched only to be counted. Nonzero on failure.
int ConsultaElementsLiniesSDO(PasosLiniesSDO &p, const char *w, bool totes)
{
    BDODBC *bd = p.bd;
    char *sql = nullptr;
    if (ConstrueixSelectElemInfoSDO(p.capa, w, &sql)) return 1;
    uint64_t n_servidor = 0;
    if (!totes && !CompteElementsLiniesSDO(p, sql, &n_servidor)) {
        AlliberaMemoriaGlobal(sql);
        return 1;
    }
    if (!totes && n_servidor > kFilesComptatgeSDO) {
        AlliberaMemoriaGlobal(sql);
        p.n_files_elem = n_servidor;
        p.per_claus = true;
        return 0;
    }
    int r = ReexecutaConsultaSDO(bd, sql, &p.ke, &p.je);
    AlliberaMemoriaGlobal(sql);
    if (r) return 1;
    CONSULTA_SQL *q = &bd->consultes[p.ke];
    size_t mida = 0;
    uint32_t n = 0;
    q->NFiles = 0;
    if (totes) {
        AlliberaFilesODBC(q->files);
        q->files = nullptr;
        if (LlegeixTotesFilesODBC(bd->connexions[0].sentencies[p.je], q->descripcio, &q->files, &n, &q->BytesTextFila,
                                  0))
            return 1;
        q->NFiles = n;
        return 0;
    }
    // The rows of a layer of one block stay.
    if (!LlegeixBlocFilesODBC(bd->connexions[0].sentencies[p.je], q->descripcio, &q->files, kFilesComptatgeSDO, 98, 0,
                              &n, nullptr, &q->BytesTextFila, 1, &mida))
        return 1;
    q->NFiles = n;
    p.n_files_elem = n;
    p.per_claus = n >= kFilesComptatgeSDO;
    return 0;
}

// The passes before writing: the element rows counted and the attribute fields fitted to a sample of the rows.
// Nonzero on failure.
int ComptaElementsLiniesSDO(PasosLiniesSDO &p)
{
    BDODBC *bd = p.bd;
    ProgresSDO(p.capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
    AlliberaConsultesSQL(bd);
    if (AlliberaSentenciesSDO(bd)) return 1;
    if (ConsultaElementsLiniesSDO(p, p.where, false)) return 1;
    if (p.n_files_elem == 0) return 0;
    char *sql = nullptr;
    if (ConstrueixSelectCampsSDO(p.capa, nullptr, p.s->atributs, &sql)) return 1;
    int32_t km = -1, jm = -1;
    int r = ExecutaConsultaSDO(bd, sql, &km, &jm, (uint32_t)std::min<uint64_t>(p.n_files_elem / 3 + 1, kMostraCampsSDO));
    AlliberaMemoriaGlobal(sql);
    if (r) {
        if (km >= 0) AlliberaDarreraConsultaSDO(bd, &km, jm);
        return ErrorInternSDO(5763);
    }
    bool ajustat = AjustaCampsTaulaSDO(p.capa, (uint32_t)km, p.s->atributs, p.s->sortida, p.s->n_estandard, 0);
    if (AlliberaDarreraConsultaSDO(bd, &km, jm)) return ErrorInternSDO(5782);
    return ajustat ? 0 : 1;
}

// The table, the Z values, and the arc and polygon files opened.
bool ObreFitxersLiniesSDO(ImportacioLiniesSDO &s)
{
    if (!CreaDBFDeBDXP(s.sortida, s.nom_dbf.c_str(), 0)) return false;
    if (ObreFitxerBDXP(s.sortida, -1)) return false;
    s.g.poligons = s.poligons;
    s.g.tres_d = s.tres_d;
    s.g.ellipsoidal = s.ellipsoidal;
    s.g.transf = s.transf;
    // Outer rings clockwise and holes taken away, whichever way the server runs them.
    s.g.orienta_anells = true;
    // Polygon 0's empty list stands where the lists start, as every reader of the file expects.
    s.g.desplaca_poligon_0 = true;
    s.g.unitats = s.unitats;
    return s.g.Obre(s.base_arc, "ARC_ZZZ", 0, 0) == 0;
}

// Blocks of keys for a large layer: the bounds are the keys of rows 50000, 100000, ... (none for a layer of
// fewer keys, read then as one block of keys). Nonzero on failure.
int LlegeixLimitsBlocsLiniesSDO(PasosLiniesSDO &p, std::vector<std::string> *limits)
{
    if (!p.per_claus) return 0;
    BDODBC *bd = p.bd;
    char *sql = nullptr;
    if (ConstrueixSelectClausSDO(p.capa, p.where, &sql)) return 1;
    ProgresSDO(p.capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
    int32_t kc = -1, jc = -1;
    int r = ExecutaConsultaSDO(bd, sql, &kc, &jc, 0);
    AlliberaMemoriaGlobal(sql);
    if (r) {
        if (kc >= 0) AlliberaDarreraConsultaSDO(bd, &kc, jc);
        return 1;
    }
    uint32_t n_claus_llegides = bd->consultes[kc].NFiles;
    for (uint64_t f = kClausBlocSDO; f < n_claus_llegides; f += kClausBlocSDO)
        limits->push_back(TextFilaSDO(bd, (uint32_t)kc, (uint32_t)f, 0));
    return AlliberaDarreraConsultaSDO(bd, &kc, jc) ? 1 : 0;
}

// Where the vertex and attribute rows of one block of keys have been read to.
struct LecturaBlocLiniesSDO {
    const char *w = nullptr, *sql_vertexs = nullptr;
    uint32_t fila_v = 0, llegides_v = 0, fila_a = 0, llegides_a = 0, consumides = 0;
    size_t mida_v = 0, mida_a = 0;
    uint32_t n_v = 0, cap_v = 0;
};

// The elements of the geometry whose key starts at element row triplet *i, up to the next key (or a new
// geometry, at offset 1); *i is moved past them.
std::vector<TripletSDO> LlegeixTripletsLiniesSDO(const BDODBC *bd, int32_t ke, uint32_t *i, uint32_t n_tr,
                                                 const std::string &clau)
{
    std::vector<TripletSDO> t;
    uint32_t j = *i;
    while (j < n_tr) {
        TripletSDO el{strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j, 1).c_str(), nullptr, 10),
                      strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j + 1, 1).c_str(), nullptr, 10),
                      strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j + 2, 1).c_str(), nullptr, 10)};
        if (j > *i && (el.offset == 1 || TextFilaSDO(bd, (uint32_t)ke, 3 * j, 0) != clau)) break;
        t.push_back(el);
        j++;
    }
    *i = j;
    return t;
}

// The geometries of one block's element rows with their vertices and attributes: false on a failure that
// ends the import at once; a failed reading sets resultat and stops the reading.
bool ImportaGeometriesBlocLiniesSDO(PasosLiniesSDO &p, LecturaBlocLiniesSDO &l)
{
    ImportacioLiniesSDO &s = *p.s;
    CAPA_SDO *capa = p.capa;
    const uint32_t n_tr = p.bd->consultes[p.ke].NFiles / 3;
    uint32_t i = 0;
    while (i < n_tr) {
        std::string clau = TextFilaSDO(p.bd, (uint32_t)p.ke, 3 * i, 0);
        std::vector<TripletSDO> t = LlegeixTripletsLiniesSDO(p.bd, p.ke, &i, n_tr, clau);
        std::string condicio = CondicioClauSDO(capa, l.w, clau.c_str());
        if (s.n_registres % 100 == 0)
            ProgresSDO(capa, FormataText("%s %10lu.", stb(0, s.poligons ? 8010 : 8020, IDIOMA_ACTUAL),
                                         (unsigned long)s.n_registres));
        if (LlegeixVertexsGeometriaSDO(capa, l.sql_vertexs, condicio.c_str(), &l.fila_v, &l.llegides_v, &p.kv,
                                       s.tres_d, clau.c_str(), &p.jv, &l.n_v, &l.cap_v, &s.b.vertexs, &s.b.z,
                                       &l.mida_v) ||
            LlegeixAtributsGeometriaSDO(capa, &l.consumides, &l.fila_a, &l.llegides_a, p.ka, p.ja, s.atributs,
                                        s.sortida, &s.b.registre_sortida, &s.b.registre, &s.b.valor, &s.mida_valor,
                                        s.n_estandard, clau.c_str(), condicio.c_str(), &l.mida_a)) {
            p.resultat = 1;
            break;
        }
        if (s.Geometria(t, s.b.vertexs, s.tres_d ? s.b.z : nullptr, l.n_v)) return false;
    }
    return true;
}

// One block of keys (bloc of n_blocs, between the bounds in limits): its element rows when the layer has
// several blocks, its attribute and vertex queries, and its geometries. false on a failure that ends the
// import at once.
bool ImportaBlocLiniesSDO(PasosLiniesSDO &p, const std::vector<std::string> &limits, size_t bloc, size_t n_blocs)
{
    CAPA_SDO *capa = p.capa;
    char *w_bloc = nullptr;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_w_bloc(nullptr, AlliberaMemoriaGlobal);
    LecturaBlocLiniesSDO l;
    l.w = p.where;
    if (p.per_claus) {
        if (n_blocs > 1) {
            std::string extra = LimitsBlocClausSDO(capa, bloc ? limits[bloc - 1].c_str() : nullptr,
                                                   bloc + 1 < n_blocs ? limits[bloc].c_str() : nullptr);
            if (ConstrueixWhereSDO(capa, p.finestra, p.seleccio, p.taula, p.n_claus, p.claus, extra.c_str(), &w_bloc))
                return false;
            allibera_w_bloc.reset(w_bloc);
            l.w = w_bloc;
        }
        // The counting read kept only its first block: the element rows are read again, all of them.
        ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
        if (ConsultaElementsLiniesSDO(p, l.w, true)) return false;
    }
    char *sql_atributs = nullptr, *sql_vertexs = nullptr;
    if (ConstrueixSelectCampsSDO(capa, l.w, p.s->atributs, &sql_atributs)) return false;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_a(sql_atributs, AlliberaMemoriaGlobal);
    if (ConstrueixSelectVertexsClauSDO(capa, l.w, &sql_vertexs)) return false;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_v(sql_vertexs, AlliberaMemoriaGlobal);
    if (ReexecutaConsultaSDO(p.bd, sql_atributs, &p.ka, &p.ja) || ReexecutaConsultaSDO(p.bd, sql_vertexs, &p.kv, &p.jv))
        return false;
    l.sql_vertexs = sql_vertexs;
    return ImportaGeometriesBlocLiniesSDO(p, l);
}

// Polygon 0, then the geometries block of keys after block, and the queries closed. false on a failure that
// ends the import at once.
bool ImportaGeometriesLiniesSDO(PasosLiniesSDO &p)
{
    ImportacioLiniesSDO &s = *p.s;
    BDODBC *bd = p.bd;
    if (s.poligons) {
        // Polygon 0, the outer one: all zero.
        s.g.pols.push_back(REGISTRE_POLIGON{});
        s.g.mesures.push_back(MESURES_POLIGON{});
        if (!s.RegistrePoligon(0)) return false;
        s.g.pol.Inicia();
    }
    if (p.nomes_estructura || p.n_files_elem == 0) return !(p.ke >= 0 && TancaConsultaSDO(bd, &p.ke, p.je));
    if (!(s.b.registre = BlocGlobalSDO(s.atributs->BytesPerRegistre + 1)) ||
        !(s.b.registre_sortida = BlocGlobalSDO(s.sortida->BytesPerRegistre + 1)))
        return false;
    std::vector<std::string> limits;
    if (LlegeixLimitsBlocsLiniesSDO(p, &limits)) return false;
    const size_t n_blocs = limits.size() + 1;
    for (size_t bloc = 0; bloc < n_blocs && p.resultat == 0; bloc++)
        if (!ImportaBlocLiniesSDO(p, limits, bloc, n_blocs)) return false;
    // End of reading: the three queries freed.
    int rt = 0;
    if (p.kv >= 0) rt |= TancaConsultaSDO(bd, &p.kv, p.jv);
    if (p.ka >= 0) rt |= TancaConsultaSDO(bd, &p.ka, p.ja);
    if (p.ke >= 0) rt |= TancaConsultaSDO(bd, &p.ke, p.je);
    if (rt) p.resultat = 1;
    return true;
}

// The nodes, the table's count and the arc and polygon files completed with their extents.
bool CompletaFitxersLiniesSDO(PasosLiniesSDO &p)
{
    ImportacioLiniesSDO &s = *p.s;
    CAPA_SDO *capa = p.capa;
    const bool nomes_estructura = p.nomes_estructura != 0;
    const uint32_t n = (uint32_t)s.g.arcs.size();
    const uint32_t n_elements = s.poligons ? (uint32_t)s.g.pols.size() - 1 : n;
    if (n_elements == 0) p.resultat = 2;
    ENVOLUPANT env = s.g.env;
    if (nomes_estructura || n_elements == 0) env = capa->EnvolupantCapcalera;
    if (!nomes_estructura && capa->SubconsultaSQL && n_elements) capa->EnvolupantCapa = s.g.env;
    // The documentation's extent is the data's, as the header's is, not the bounds the layer declares.
    const ENVOLUPANT doc = !nomes_estructura && n_elements ? s.g.env
                           : EsEnvolupantDefinitSDO(&capa->EnvolupantDades) ? capa->EnvolupantDades
                                                                             : capa->EnvolupantCapa;
    s.md->DescEspacial.env = s.md->DescEspacial.EnvGlobal = doc;
    uint32_t n_nodes = 0;
    if (s.g.ConstrueixNodes(env, s.md, 0, s.poligons ? nullptr : s.sortida, s.ellipsoidal ? 4 : 3, &n_nodes))
        return false;
    if (!DesaNRegistresBDXP(s.sortida)) return false;
    TancaFitxerBDXP(s.sortida, -1);
    InformaCaractersPerdutsSDO(s.capa);
    ENVOLUPANT env0 = capa->EnvolupantCapcalera;
    if (s.poligons && !nomes_estructura && n_elements) env0 = s.g.pols[0].envolupant;
    return s.g.CompletaFitxers(env, env0, s.md, n_nodes, true, 0, false, false) == 0;
}

// The documentation, the new set put in place of the old, and the old set's display file gone.
bool DocumentaIColocaLiniesSDO(PasosLiniesSDO &p)
{
    ImportacioLiniesSDO &s = *p.s;
    // The table under its final name.
    std::string dbf_final = SenseExtensioSDO(p.final_capa) + (s.poligons ? "P.dbf" : "A.dbf");
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    const std::string &escrit = s.poligons ? s.nom_pol : s.nom_arc;
    if (!EscriuMetadadesCapaSDOA(p.capa, &s.sortida, s.poligons ? 2 : 1, s.poligons ? s.nom_arc.c_str() : nullptr,
                                 escrit.c_str()))
        return false;
    return ColocaCapaImportadaSDO(p.conjunta, p.treball, p.final_capa);
}

} // namespace

int ImportaLiniesPoligonsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                             uint8_t id_extra, SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus)
{
    if (!capa || !capa->Connexio) return 1;
    g_caracters_perduts_sdo = 0;
    ImportacioLiniesSDO s;
    s.capa = capa;
    // The kind.
    const uint32_t tipus = capa->TipusGeometria;
    if (tipus == 3 || tipus == 7) s.poligons = true;
    else if (tipus != 2 && tipus != 6) return ErrorInternSDO(5450);
    const char *ext = s.poligons ? ".pol" : ".arc";
    if (!PreparaSortidaLiniesSDO(capa, s.poligons, ext)) return 1;
    const std::string final_capa = capa->NomFitxerSortida;
    EscripturaConjunta conjunta(final_capa.c_str());
    std::string treball;
    if (!conjunta.CarpetaTreball(&treball)) {
        MostraMissatgeErrorId(51, final_capa.c_str());
        return 1;
    }
    const std::string nom = NomSenseCarpetaSDO(SenseExtensioSDO(final_capa));
    s.base_arc = treball + nom;
    s.nom_arc = s.base_arc + ".arc";
    s.nom_pol = s.base_arc + ".pol";
    s.nom_dbf = s.base_arc + (s.poligons ? "P.dbf" : "A.dbf");
    if (!PreparaSistemaReferenciaLiniesSDO(s, nomes_estructura)) return 1;
    // The server's errors name the layer.
    CapaEnDiagnosticsSDO diagnostics(capa);
    if (!PreparaDescripcionsLiniesSDO(s, id_extra != 0)) return 1;
    s.tres_d = capa->NDimensions > 2;
    PasosLiniesSDO p;
    p.s = &s;
    p.capa = capa;
    p.bd = capa->Connexio;
    p.nomes_estructura = nomes_estructura;
    p.taula = taula;
    p.finestra = finestra;
    p.seleccio = seleccio;
    p.n_claus = n_claus;
    p.claus = claus;
    p.conjunta = &conjunta;
    p.final_capa = final_capa;
    p.treball = treball;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_where(nullptr, AlliberaMemoriaGlobal);
    if (!nomes_estructura) {
        if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, n_claus, claus, nullptr, &p.where)) return 1;
        allibera_where.reset(p.where);
        if (ComptaElementsLiniesSDO(p)) return 1;
    }
    if (!ObreFitxersLiniesSDO(s)) return 1;
    try {
        if (!ImportaGeometriesLiniesSDO(p)) return 1;
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // A failed reading is a failure: no part of a layer takes the final names.
    if (p.resultat == 1) return 1;
    ProgresSDO(capa, FormataText("%s %10lu.", stb(0, s.poligons ? 8010 : 8020, IDIOMA_ACTUAL),
                                 (unsigned long)s.n_registres));
    if (!CompletaFitxersLiniesSDO(p) || !DocumentaIColocaLiniesSDO(p)) return 1;
    if (!nomes_estructura) ProgresSDO(capa, "");
    return p.resultat;
}
