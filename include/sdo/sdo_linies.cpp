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

} // namespace

int ImportaLiniesPoligonsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                             uint8_t id_extra, SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus)
{
    if (!capa || !capa->Connexio) return 1;
    BDODBC *bd = capa->Connexio;
    g_caracters_perduts_sdo = 0;
    ImportacioLiniesSDO s;
    s.capa = capa;
    // 1. The kind.
    const uint32_t tipus = capa->TipusGeometria;
    if (tipus == 3 || tipus == 7) s.poligons = true;
    else if (tipus != 2 && tipus != 6) return ErrorInternSDO(5450);
    const char *ext = s.poligons ? ".pol" : ".arc";
    // 2. The output: a new folder of the temporary folder, or the name given with its extension.
    if (EsCadenaBuida(capa->NomFitxerSortida)) {
        char *carpeta = DonaNomFitxerTemporal("ODBCSDO", "");
        if (!carpeta) return 1;
        bool feta = CreaDirectori(carpeta) == 0;
        std::string cami = UneixCami(carpeta, s.poligons ? "poligons.pol" : "arcs.arc");
        if (!feta) MostraMissatgeErrorId(51, carpeta);
        free(carpeta);
        if (!feta) return 1;
        CopiaCadenaAcotada(capa->NomFitxerSortida, cami.c_str(), sizeof capa->NomFitxerSortida);
    } else {
        size_t l = strlen(capa->NomFitxerSortida);
        if (l < 4 || _stricmp(capa->NomFitxerSortida + l - 4, ext))
            ConcatenaCadenaAcotada(capa->NomFitxerSortida, ext, sizeof capa->NomFitxerSortida);
    }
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
    // 3. The reference system and the ellipsoidal measures.
    char id[80] = "";
    DonaSistemaReferenciaCapaSDO(capa, id);
    if (!(s.md = CreaMetadades())) {
        MostraErrorMancaMemoria();
        return 1;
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
    // The server's errors name the layer.
    CapaEnDiagnosticsSDO diagnostics(capa);
    // 4. The descriptions.
    if (!capa->TaulaAtributs) {
        ProgresSDO(capa, stb(0, 7358, IDIOMA_ACTUAL));
        if (LlegeixCampsTaulaSDO(capa, &capa->TaulaAtributs)) return 1;
    }
    if (!(s.atributs = DescripcioAtributsSDO(capa)) || !(s.sortida = TaulaSortidaLiniesSDO(s, s.poligons && id_extra)))
        return 1;
    PreparaCapcaleraBDXP(s.sortida);
    // 5. 3-D.
    s.tres_d = capa->NDimensions > 2;
    // 6. The passes before writing: the condition, the element rows counted, the fields fitted.
    char *where = nullptr;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_where(nullptr, AlliberaMemoriaGlobal);
    int32_t ke = -1, je = -1;
    uint64_t n_files_elem = 0;
    auto consulta_elements = [&](const char *w, bool totes) -> int {
        char *sql = nullptr;
        if (ConstrueixSelectElemInfoSDO(capa, w, &sql)) return 1;
        int r = ReexecutaConsultaSDO(bd, sql, &ke, &je);
        AlliberaMemoriaGlobal(sql);
        if (r) return 1;
        CONSULTA_SQL *q = &bd->consultes[ke];
        size_t mida = 0;
        uint32_t n = 0;
        q->NFiles = 0;
        if (totes) {
            AlliberaFilesODBC(q->files);
            q->files = nullptr;
            if (LlegeixTotesFilesODBC(bd->connexions[0].sentencies[je], q->descripcio, &q->files, &n, &q->BytesTextFila,
                                      0))
                return 1;
            q->NFiles = n;
            return 0;
        }
        // Counted in blocks without keeping them; the rows of a layer of one block stay.
        n_files_elem = 0;
        bool primer = true;
        for (;;) {
            if (!LlegeixBlocFilesODBC(bd->connexions[0].sentencies[je], q->descripcio, &q->files, kFilesComptatgeSDO,
                                      primer ? 98 : 99, 0, &n, nullptr, &q->BytesTextFila, 1, &mida))
                return 1;
            if (primer || n) q->NFiles = n;
            n_files_elem += n;
            if (n < kFilesComptatgeSDO) break;
            primer = false;
        }
        return 0;
    };
    if (!nomes_estructura) {
        if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, n_claus, claus, nullptr, &where)) return 1;
        allibera_where.reset(where);
        ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
        AlliberaConsultesSQL(bd);
        if (AlliberaSentenciesSDO(bd)) return 1;
        if (consulta_elements(where, false)) return 1;
        if (n_files_elem > 0) {
            // The attribute fields fitted to a sample of the rows.
            char *sql = nullptr;
            if (ConstrueixSelectCampsSDO(capa, nullptr, s.atributs, &sql)) return 1;
            int32_t km = -1, jm = -1;
            int r = ExecutaConsultaSDO(bd, sql, &km, &jm, (uint32_t)std::min<uint64_t>(n_files_elem / 3 + 1, kMostraCampsSDO));
            AlliberaMemoriaGlobal(sql);
            if (r) {
                if (km >= 0) AlliberaDarreraConsultaSDO(bd, &km, jm);
                return ErrorInternSDO(5763);
            }
            bool ajustat = AjustaCampsTaulaSDO(capa, (uint32_t)km, s.atributs, s.sortida, s.n_estandard, 0);
            if (AlliberaDarreraConsultaSDO(bd, &km, jm)) return ErrorInternSDO(5782);
            if (!ajustat) return 1;
        }
    }
    // 7. The table, 8. the Z values, 11. the arc and polygon files, 12. the documentation's record.
    if (!CreaDBFDeBDXP(s.sortida, s.nom_dbf.c_str(), 0)) return 1;
    if (ObreFitxerBDXP(s.sortida, -1)) return 1;
    s.g.poligons = s.poligons;
    s.g.tres_d = s.tres_d;
    s.g.ellipsoidal = s.ellipsoidal;
    s.g.transf = s.transf;
    // Outer rings clockwise and holes taken away, whichever way the server runs them.
    s.g.orienta_anells = true;
    // Polygon 0's empty list stands where the lists start, as every reader of the file expects.
    s.g.desplaca_poligon_0 = true;
    s.g.unitats = s.unitats;
    if (s.g.Obre(s.base_arc, "ARC_ZZZ", 0, 0)) return 1;
    int resultat = 0;
    try {
        if (s.poligons) {
            // Polygon 0, the outer one: all zero.
            s.g.pols.push_back(REGISTRE_POLIGON{});
            s.g.mesures.push_back(MESURES_POLIGON{});
            if (!s.RegistrePoligon(0)) return 1;
            s.g.pol.Inicia();
        }
        if (!nomes_estructura && n_files_elem > 0) {
            if (!(s.b.registre = BlocGlobalSDO(s.atributs->BytesPerRegistre + 1)) ||
                !(s.b.registre_sortida = BlocGlobalSDO(s.sortida->BytesPerRegistre + 1)))
                return 1;
            const uint64_t n_triplets = n_files_elem / 3;
            // Blocks of keys for a large layer: the bounds are the keys of rows 50000, 100000, ...
            std::vector<std::string> limits;
            if (n_triplets > kClausBlocSDO) {
                char *sql = nullptr;
                if (ConstrueixSelectClausSDO(capa, where, &sql)) return 1;
                ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
                int32_t kc = -1, jc = -1;
                int r = ExecutaConsultaSDO(bd, sql, &kc, &jc, 0);
                AlliberaMemoriaGlobal(sql);
                if (r) {
                    if (kc >= 0) AlliberaDarreraConsultaSDO(bd, &kc, jc);
                    return 1;
                }
                uint32_t n_claus_llegides = bd->consultes[kc].NFiles;
                for (uint64_t f = kClausBlocSDO; f < n_claus_llegides; f += kClausBlocSDO)
                    limits.push_back(TextFilaSDO(bd, (uint32_t)kc, (uint32_t)f, 0));
                if (AlliberaDarreraConsultaSDO(bd, &kc, jc)) return 1;
            }
            const size_t n_blocs = limits.size() + 1;
            int32_t ka = -1, ja = -1, kv = -1, jv = -1;
            for (size_t bloc = 0; bloc < n_blocs && resultat == 0; bloc++) {
                char *w_bloc = nullptr;
                std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_w_bloc(nullptr, AlliberaMemoriaGlobal);
                const char *w = where;
                if (n_blocs > 1) {
                    std::string extra = LimitsBlocClausSDO(capa, bloc ? limits[bloc - 1].c_str() : nullptr,
                                                           bloc + 1 < n_blocs ? limits[bloc].c_str() : nullptr);
                    if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, n_claus, claus, extra.c_str(), &w_bloc))
                        return 1;
                    allibera_w_bloc.reset(w_bloc);
                    w = w_bloc;
                    ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
                    if (consulta_elements(w, true)) return 1;
                }
                char *sql_atributs = nullptr, *sql_vertexs = nullptr;
                if (ConstrueixSelectCampsSDO(capa, w, s.atributs, &sql_atributs)) return 1;
                std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_a(sql_atributs, AlliberaMemoriaGlobal);
                if (ConstrueixSelectVertexsClauSDO(capa, w, &sql_vertexs)) return 1;
                std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_v(sql_vertexs, AlliberaMemoriaGlobal);
                if (ReexecutaConsultaSDO(bd, sql_atributs, &ka, &ja) || ReexecutaConsultaSDO(bd, sql_vertexs, &kv, &jv))
                    return 1;
                uint32_t fila_v = 0, llegides_v = 0, fila_a = 0, llegides_a = 0, consumides = 0;
                size_t mida_v = 0, mida_a = 0;
                uint32_t n_v = 0, cap_v = 0;
                const uint32_t n_files = bd->consultes[ke].NFiles;
                const uint32_t n_tr = n_files / 3;
                uint32_t i = 0;
                while (i < n_tr) {
                    std::string clau = TextFilaSDO(bd, (uint32_t)ke, 3 * i, 0);
                    std::vector<TripletSDO> t;
                    uint32_t j = i;
                    while (j < n_tr) {
                        TripletSDO el{strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j, 1).c_str(), nullptr, 10),
                                      strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j + 1, 1).c_str(), nullptr, 10),
                                      strtoul(TextFilaSDO(bd, (uint32_t)ke, 3 * j + 2, 1).c_str(), nullptr, 10)};
                        if (j > i && (el.offset == 1 || TextFilaSDO(bd, (uint32_t)ke, 3 * j, 0) != clau)) break;
                        t.push_back(el);
                        j++;
                    }
                    i = j;
                    std::string condicio = CondicioClauSDO(capa, w, clau.c_str());
                    if (s.n_registres % 100 == 0)
                        ProgresSDO(capa, FormataText("%s %10lu.", stb(0, s.poligons ? 8010 : 8020, IDIOMA_ACTUAL),
                                                     (unsigned long)s.n_registres));
                    if (LlegeixVertexsGeometriaSDO(capa, sql_vertexs, condicio.c_str(), &fila_v, &llegides_v, &kv,
                                                   s.tres_d, clau.c_str(), &jv, &n_v, &cap_v, &s.b.vertexs, &s.b.z,
                                                   &mida_v) ||
                        LlegeixAtributsGeometriaSDO(capa, &consumides, &fila_a, &llegides_a, ka, ja, s.atributs,
                                                    s.sortida, &s.b.registre_sortida, &s.b.registre, &s.b.valor,
                                                    &s.mida_valor, s.n_estandard, clau.c_str(), condicio.c_str(),
                                                    &mida_a)) {
                        resultat = 1;
                        break;
                    }
                    if (s.Geometria(t, s.b.vertexs, s.tres_d ? s.b.z : nullptr, n_v)) return 1;
                }
            }
            // End of reading: the three queries freed.
            int rt = 0;
            if (kv >= 0) rt |= TancaConsultaSDO(bd, &kv, jv);
            if (ka >= 0) rt |= TancaConsultaSDO(bd, &ka, ja);
            if (ke >= 0) rt |= TancaConsultaSDO(bd, &ke, je);
            if (rt) resultat = 1;
        } else if (ke >= 0 && TancaConsultaSDO(bd, &ke, je))
            return 1;
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // A failed reading is a failure: no part of a layer takes the final names.
    if (resultat == 1) return 1;
    ProgresSDO(capa, FormataText("%s %10lu.", stb(0, s.poligons ? 8010 : 8020, IDIOMA_ACTUAL),
                                 (unsigned long)s.n_registres));
    // Completion.
    const uint32_t n = (uint32_t)s.g.arcs.size();
    const uint32_t n_elements = s.poligons ? (uint32_t)s.g.pols.size() - 1 : n;
    if (n_elements == 0) resultat = 2;
    ENVOLUPANT env = s.g.env;
    if (nomes_estructura || n_elements == 0) env = capa->EnvolupantCapcalera;
    if (!nomes_estructura && capa->SubconsultaSQL && n_elements) capa->EnvolupantCapa = s.g.env;
    // The documentation's extent is the data's, as the header's is, not the bounds the layer declares.
    const ENVOLUPANT doc = !nomes_estructura && n_elements ? s.g.env
                           : EsEnvolupantDefinitSDO(&capa->EnvolupantDades) ? capa->EnvolupantDades
                                                                             : capa->EnvolupantCapa;
    s.md->DescEspacial.env = s.md->DescEspacial.EnvGlobal = doc;
    uint32_t n_nodes = 0;
    if (s.g.ConstrueixNodes(env, s.md, 0, s.poligons ? nullptr : s.sortida, s.ellipsoidal ? 4 : 3, &n_nodes)) return 1;
    if (!DesaNRegistresBDXP(s.sortida)) return 1;
    TancaFitxerBDXP(s.sortida, -1);
    InformaCaractersPerdutsSDO(capa);
    ENVOLUPANT env0 = capa->EnvolupantCapcalera;
    if (s.poligons && !nomes_estructura && n_elements) env0 = s.g.pols[0].envolupant;
    if (s.g.CompletaFitxers(env, env0, s.md, n_nodes, true, 0, false, false))
        return 1;
    // The documentation: the table under its final name.
    std::string dbf_final = SenseExtensioSDO(final_capa) + (s.poligons ? "P.dbf" : "A.dbf");
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    const std::string &escrit = s.poligons ? s.nom_pol : s.nom_arc;
    if (!EscriuMetadadesCapaSDOA(capa, &s.sortida, s.poligons ? 2 : 1, s.poligons ? s.nom_arc.c_str() : nullptr,
                                 escrit.c_str()))
        return 1;
    conjunta.SubstituiraContingut(treball);
    std::string fallat;
    if (conjunta.Substitueix(&fallat)) {
        MostraMissatgeErrorId(51, fallat.empty() ? final_capa.c_str() : fallat.c_str());
        return 1;
    }
    // A display file of the old set describes objects that are gone.
    std::string dvt = SenseExtensioSDO(final_capa) + ".dvt";
    if (AccesFitxer(dvt.c_str(), 0) == 0) EsborraFitxer(dvt.c_str());
    if (!nomes_estructura) ProgresSDO(capa, "");
    return resultat;
}
