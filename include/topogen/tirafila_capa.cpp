// The rasterisation driver: what a run needs before its rows. The layer's records are read once, each
// feature enters the table with its envelope and its value (a constant, the Z of its vertices, or its
// attribute by the value mode), and an "auto" output type is settled from the values; the geometry waits for
// the row step, which loads it while rows meet the feature.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/accescamp.h"
#include "dbf/funcions_rel.h"
#include "dbf/lect_dbf.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "raster/LibImg.h"
#include "rel/accescamp.h"
#include "rel/f_dbf_seleccio.h"
#include "rel/nomrel.h"
#include "rel/odbc_dbf.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoObreCapa = 3;
const unsigned kErrorLecturaCapa = 62;
const unsigned kVersioCapa = 167;
const unsigned kSenseMemoriaCapa = 264;
const unsigned kIdGraficCapa = 359;
const unsigned kSenseZCapa = 411;
const unsigned kErrorInternCapa = 486;
const unsigned kNoImplementatCapa = 508;
const unsigned kPocaGraellaCapa = 7409;
const unsigned kSenseSeleccioCapa = 7053;
const unsigned kLongitudAtributCapa = 8026;
const unsigned kTipusCampCapa = 9012;
const unsigned kUsCampCapa = 9071;
const unsigned kTaulaDBFCapa = 9074;
const unsigned kFormatRELCapa = 9078;
const char kModulCapa[] = "..\\..\\..\\..\\..\\include\\topogen\\tirafila";

// A field counts as given by a non-empty path or by an index other than -1 and -32768.
// CamiCampCapa tests the same two index values, so both must change together.
bool CampDonatCapa(int32_t index, const char *cami)
{
    return (cami && *cami) || (index != -1 && index != -32768);
}

bool IgualsFloatCapa(double a, double b)
{
    return std::fabs(a - b) <= 25 * 1.1920929e-7 * std::max(std::fabs(a), std::fabs(b));
}

// Null is taken as an empty string. Only the end is trimmed: leading blanks stay, and a caller
// that compares whole identifiers has to cut them itself.
std::string RetallaFinalCapa(const char *t)
{
    std::string s = t ? t : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// An empty string is blank too, since the search then finds nothing.
bool EsBlancCapa(const std::string &s)
{
    return s.find_first_not_of(" \t") == std::string::npos;
}

// The value checks of the output types; double cells take every value.
bool TipusSenseLimitsCapa(int8_t t) { return t == 8 || t == -8; }
// Same contract as the other checks installed in ct->ComprovaValor: the value may be changed in
// place, and nonzero means rejected. For types 0 and 10 any nonzero value becomes 1 before the
// range test, so 37 is kept as 1 and not judged by its size.
int RebutjaForaTipusCapa(double *v, int8_t t)
{
    if (TipusSenseLimitsCapa(t)) return 0;
    if (t == 0 || t == 10) *v = *v != 0 ? 1 : 0;
    return ValorDinsRangTipus(*v, t) ? 0 : 1;
}
// Adjusts in place and hands on the callee's result as the rejection flag. The unlimited types
// return first, so their values are never touched.
int AjustaTipusCapa(double *v, int8_t t) { return TipusSenseLimitsCapa(t) ? 0 : AjustaValorARangTipus(v, t); }
// The variant RasteritzaCapa installs when the run does not write over an existing raster.
int AjustaTipusSenseNoDataCapa(double *v, int8_t t)
{
    return TipusSenseLimitsCapa(t) ? 0 : AjustaValorARangTipusSenseNoData(v, t);
}

// One field of the attribute table resolved for every record: the rows of each graphic identifier.
struct CampCapa {
    AccesACampBD4 acces = {};
    RESOLUCIO_ACCES_CAMP_BD4 *res = nullptr;
    // Indexed by graphic identifier; each item gives the first position and the number of that
    // identifier's records inside res->entrada. It is released with free, apart from res.
    ID_RESOLUCIO *ids = nullptr;
    uint32_t n_ids = 0;
    char tipus = 0;
    // Set last by ResolCampCapa, so it is true only when the path, the records and the index are
    // all there.
    bool present = false;
    ~CampCapa()
    {
        AlliberaAccesACampBD4(&acces);
        AlliberaResolucioAccesACampBD4(&res);
        free(ids);
    }
    // The text of record `k` of identifier `id` (negative from the end); false when there is no such record.
    bool Text(uint32_t id, int16_t k, std::string *text) const
    {
        // A field that was never resolved has no index and answers false here, so callers may ask
        // without testing `present`.
        if (!ids || id >= n_ids) return false;
        const ID_RESOLUCIO &r = ids[id];
        // UINT32_MAX as first position marks an identifier without records.
        if (r.primera == UINT32_MAX || r.n == 0) return false;
        // With three records, k = -1 gives position 2, the last one, and k = -3 gives position 0;
        // k = -4 gives -1 and is refused below. The 64-bit sum keeps the sign that unsigned counts
        // would lose.
        int64_t i = k < 0 ? (int64_t)r.n + k : k;
        if (i < 0 || i >= (int64_t)r.n || (uint64_t)r.primera + i >= res->n) return false;
        // A record whose value is missing still counts as found: its text is empty and the result
        // true. The caller decides what a blank means; a numeric reading rejects it, a text
        // comparison can match it.
        const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = res->entrada[r.primera + i];
        *text = e.SenseValor || !e.valor ? "" : e.valor;
        return true;
    }
};

// Owns the open table and the three fields resolved on it. The members are destroyed after the
// destructor's body, so the release of the fields runs once `bd` is already gone and must not
// depend on it.
struct TaulaCapa {
    BD_TAULA *bd = nullptr;
    CampCapa valor, segon, tercer;
    ~TaulaCapa()
    {
        if (bd) {
            AlliberaBD(bd);
            free(bd);
        }
    }
};

// A field's path: the one given, the name of the field of that index (REL1 tables) or, with neither, the
// graphic-identifier field. 0, 1 after a message.
int CamiCampCapa(CONTEXT_TIRAFILA *ct, TaulaCapa &t, bool rel4, const std::string &rel, int32_t taula, int32_t camp,
                 const char *cami, std::string *text)
{
    BDXP *b = DonaBDXPDeBD(t.bd);
    // A path wins over an index, and it is accepted only with a REL4 table; an index further down
    // is accepted only without one.
    if (cami && *cami) {
        if (!rel4) {
            MostraMissatgeErrorId(kFormatRELCapa, 4, rel.c_str(), 1);
            return 1;
        }
        *text = cami;
        return 0;
    }
    // No field asked for: the identifier itself becomes the value. An IdGrafic at or past the
    // field count means the table has no such field.
    if (camp == -1 || camp == -32768) {
        if (b->IdGrafic >= b->ncamps) {
            MostraMissatgeErrorId(kIdGraficCapa);
            return 1;
        }
        *text = b->Camp[b->IdGrafic].NomCamp;
        return 0;
    }
    if (rel4) {
        MostraMissatgeErrorId(kFormatRELCapa, 1, rel.c_str(), 4);
        return 1;
    }
    (void)ct;
    // Tested while still signed: the cast to unsigned in the later bound check would turn a
    // negative index into a huge one and give the wrong message.
    if (camp < 0) {
        MostraMissatgeErrorId(9005);
        return 1;
    }
    // An index counts fields of the table `b` itself, so any table number other than -1 is
    // refused.
    if (taula != -1) {
        MostraMissatgeErrorId(9007);
        return 1;
    }
    if ((uint32_t)camp >= b->ncamps) {
        MostraMissatgeErrorId(9006);
        return 1;
    }
    *text = b->Camp[camp].NomCamp;
    return 0;
}

// The steps feed each other: the text becomes an access path, the path gives the type and the
// records, and the records are indexed by identifier. On a failure what was built so far stays in
// `c`, whose destructor releases it. n_ids must be the element count, since identifiers at or past
// it are not found.
int ResolCampCapa(TaulaCapa &t, CampCapa &c, const std::string &cami, uint32_t n_ids)
{
    if (!Cadena_a_AccesACampBD4(t.bd, &c.acces, cami.c_str(), 7, 1)) return 1;
    c.tipus = DonaTipusCampAccesACampBD4(t.bd, &c.acces);
    c.res = ResolAccesACampBD4(t.bd, &c.acces, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 1, 0);
    if (!c.res) return 1;
    c.ids = IndexaResolucioPerId(c.res, n_ids);
    if (!c.ids) return 1;
    c.n_ids = n_ids;
    c.present = true;
    return 0;
}

// The layer's attribute table with the value, second and third fields resolved. 0, 1 after a message.
int ObreTaulaCapa(CONTEXT_TIRAFILA *ct, TaulaCapa &t, uint32_t n_ids)
{
    char rel[MAX_PATH] = "";
    DonaCamiAbsolut(rel, (std::string(ct->nom_base) + DonaSufixRELDExtensio(ct->extensio)).c_str());
    const bool rel4 = EsVersioREL4(rel) != 0;
    // Zeroed, because the destructor of TaulaCapa hands this block to AlliberaBD even when the
    // opening just below fails.
    if (!(t.bd = (BD_TAULA *)calloc(1, sizeof(BD_TAULA)))) {
        MostraMissatgeErrorId(kSenseMemoriaCapa);
        return 1;
    }
    if (ObreTaulaDeCapa(rel, t.bd, nullptr, 0) != 0) return 1;
    if (t.bd->TipusBD != BD_DBF || !DonaBDXPDeBD(t.bd)) {
        MostraMissatgeErrorId(kTaulaDBFCapa);
        return 1;
    }
    std::string cami;
    // Without a value field CamiCampCapa answers with the graphic-identifier field, so each
    // feature then takes its own identifier as value.
    if (CamiCampCapa(ct, t, rel4, rel, ct->taula_valor, ct->camp_valor, ct->cami_valor, &cami) ||
        ResolCampCapa(t, t.valor, cami, n_ids))
        return 1;
    // The second and third fields are optional. When one is not given its CampCapa stays empty,
    // and its Text answers false for every feature.
    if (CampDonatCapa(ct->camp_segon, ct->cami_segon) &&
        (CamiCampCapa(ct, t, rel4, rel, ct->taula_segon, ct->camp_segon, ct->cami_segon, &cami) ||
         ResolCampCapa(t, t.segon, cami, n_ids)))
        return 1;
    if (CampDonatCapa(ct->camp_tercer, ct->cami_tercer) &&
        (CamiCampCapa(ct, t, rel4, rel, ct->taula_tercer, ct->camp_tercer, ct->cami_tercer, &cami) ||
         ResolCampCapa(t, t.tercer, cami, n_ids)))
        return 1;
    // Only numeric, logical, character and date fields can give values. DonaValorEntitatTirafila
    // and the category step choose their reading by this letter.
    const char c = t.valor.tipus;
    if (c != 'N' && c != 'L' && c != 'C' && c != 'D') {
        MostraMissatgeErrorId(kTipusCampCapa, c);
        return 1;
    }
    ct->tipus_camp = c;
    // Codes described by a text field: the codes become the values, the texts the categories.
    if (ct->mode_valor == 'c' && t.tercer.present && c == 'C') {
        // n_ids and present are left out of the exchange because they are equal on both sides:
        // both fields were resolved with the same n_ids and both are present. Each pointer still
        // has one owner, so nothing is released twice.
        std::swap(t.valor.acces, t.tercer.acces);
        std::swap(t.valor.res, t.tercer.res);
        std::swap(t.valor.ids, t.tercer.ids);
        std::swap(t.valor.tipus, t.tercer.tipus);
        // The exchange is made in the context too, so a later opening of the table finds the codes
        // as the value field. When the codes are numeric the condition above then fails and the
        // fields are not swapped back.
        std::swap(ct->taula_valor, ct->taula_tercer);
        std::swap(ct->camp_valor, ct->camp_tercer);
        std::swap(ct->cami_valor, ct->cami_tercer);
        ct->tipus_camp = t.valor.tipus;
    }
    // The graphic identifier equal to 0 of a polygon layer is the outer polygon.
    if (ct->tipus_capa == 0 && ct->tipus_camp == 'N' && ct->mode_valor == 0 && ct->text_valor &&
        !CampDonatCapa(ct->camp_valor, ct->cami_valor)) {
        // Comparing the identifier with a text such as "0" or "0.0" asks for the outer polygon.
        // Mode 'q' is needed for it because the feature loop otherwise starts at polygon 1.
        double v;
        if (sscanf(ct->text_valor, "%lf", &v) == 1 && v == 0) ct->mode_valor = 'q';
    }
    return 0;
}

// Only the first letter counts, in either case: T, Y and S are true, F and N false. The default
// tells callers apart: '$' lets them detect an unreadable text, 'F' makes it count as false.
char LletraLogicaCapa(const std::string &s, char defecte)
{
    const char c = s.empty() ? 0 : (char)toupper((unsigned char)s[0]);
    if (c == 'T' || c == 'Y' || c == 'S') return 'T';
    if (c == 'F' || c == 'N') return 'F';
    return defecte;
}

// The layer's records: polygons, arcs and nodes through the topology reader, points with their count checked
// against the file. 0, 1 after a message.
int LlegeixRegistresCapa(CONTEXT_TIRAFILA *ct)
{
    const std::string nom = std::string(ct->nom_base) + ct->extensio;
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreCapa, nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int r = LlegeixCapcaleraVector(f, ct->extensio, &cap);
    // The size serves the check of the point count further down. A failed position is taken as 0
    // bytes, which makes that check refuse the file.
    _fseeki64(f, 0, SEEK_END);
    const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
    fclose(f);
    if (r == 3) return 1;  // the version's message shown
    if (r != 0) {
        MostraMissatgeErrorId(kErrorLecturaCapa);
        return 1;
    }
    if (cap.VersioMajor != 1) {
        MostraMissatgeErrorId(kVersioCapa);
        return 1;
    }
    ct->n_elements = cap.nElements;
    // Z is demanded of the file when values come from it, and in the triangle mode only for
    // polygon layers.
    const bool z = (ct->flags & TIRAFILA_VALORS_Z) != 0 || (ct->mode == MODE_TIRAFILA_TRIANGLES && ct->tipus_capa == 0);
    std::string arc;
    if (ct->tipus_capa == 0) {
        // This flag lets mode 'q' accept every polygon; without it DonaValorEntitatTirafila keeps
        // record 0 alone.
        if (ClassificaIndicadorsPol(cap.flags) == 2) ct->flags |= TIRAFILA_TOTS_POLIGONS;
        char font[MAX_PATH] = "";
        // A polygon layer names its own arc file, which need not share its base name; arc and node
        // layers use "<base>.arc".
        if (!DonaArcSourceDePol(font, nom.c_str())[0]) return 1;
        arc = font;
    } else if (ct->tipus_capa == 1 || ct->tipus_capa == 2) {
        arc = std::string(ct->nom_base) + ".arc";
    }
    if (!arc.empty()) {
        free(ct->nom_arcs);
        // Kept without its four-character extension: "rius.arc" is stored as "rius", and the node
        // reader adds ".arc" again. The context owns the copy, so the former one is released
        // first.
        ct->nom_arcs = strdup(arc.substr(0, arc.size() - 4).c_str());
        if (!ct->nom_arcs) {
            MostraMissatgeErrorId(kSenseMemoriaCapa);
            return 1;
        }
        // Releases what an earlier run on the same context may have left, before the reader fills
        // the structure again.
        AlliberaEstructuraTopologica(&ct->topologia);
        if (ObreILlegeixEstructuraTopologica(ct->tipus_capa == 0 ? nom.c_str() : nullptr, nullptr, arc.c_str(), nullptr,
                                             nullptr, &ct->topologia) != 0)
            return 1;
        if (z && !ct->topologia.ZArcs) {
            MostraMissatgeErrorId(kSenseZCapa, arc.c_str());
            return 1;
        }
        // The counts of the topology replace the one in the header. From here n_elements bounds
        // the feature loop and the identifiers indexed in the attribute table.
        if (ct->tipus_capa == 0) ct->n_elements = ct->topologia.NPoligons;
        else if (ct->tipus_capa == 1) ct->n_elements = ct->topologia.NArcs;
        else ct->n_elements = ct->topologia.NNodes;
        return 0;
    }
    // Points: 16 bytes each after the header, and the Z section behind them.
    if (MIDA_CAPCALERA_VECTOR + 16ull * cap.nElements > mida) {
        // The size is computed in 64 bits: at 16 bytes a point, 268,435,456 points already reach
        // 2^32 and would wrap in 32 bits.
        MostraMissatgeErrorId(kErrorLecturaCapa);
        return 1;
    }
    if (z) {
        if (!(cap.flags & VEC_3D)) {
            MostraMissatgeErrorId(kSenseZCapa, nom.c_str());
            return 1;
        }
        FILE *fz = ObreFitxer(nom.c_str(), "rb");
        if (!fz) {
            MostraMissatgeErrorId(kNoObreCapa, nom.c_str());
            return 1;
        }
        double zmin, zmax;
        // The context owns the Z array; the one from an earlier run goes before the pointer is
        // overwritten.
        free(ct->z_punts);
        ct->z_punts = PosicionaSeccio3DPunts(fz, cap.nElements) == 0 ? LlegeixSeccio3DPunts(fz, cap.nElements, &zmin, &zmax)
                                                                      : nullptr;
        fclose(fz);
        // A null array is an error only when there are points; an empty layer may have nothing to
        // read.
        if (!ct->z_punts && cap.nElements > 0) {
            MostraMissatgeErrorId(kErrorLecturaCapa);
            return 1;
        }
    }
    return 0;
}

// Grows the feature table by one entry. false out of memory.
bool AfegeixEntradaCapa(CONTEXT_TIRAFILA *ct, uint32_t *capacitat, const ENTITAT_TIRAFILA &e)
{
    // The capacity lives in the caller and must describe ct->entitats: 0 for a null table. From 0
    // it goes to 2000, then to 3000 and 4500.
    if (ct->n_entitats == *capacitat) {
        // Grown by half again, so that a long table costs its length and not its square.
        const uint64_t m = *capacitat ? (uint64_t)*capacitat + std::max<uint64_t>(1000, *capacitat / 2) : 2000;
        // Refuses to grow past what the 32-bit count can number, with room for the extra entry
        // allocated below.
        if (m > UINT32_MAX - 1) return false;
        const uint32_t n = (uint32_t)m;
        ENTITAT_TIRAFILA *t = (ENTITAT_TIRAFILA *)realloc(ct->entitats, ((size_t)n + 1) * sizeof(ENTITAT_TIRAFILA));
        // A failed realloc leaves the old block valid and still owned by the context, so the
        // entries already stored are neither lost nor leaked.
        if (!t) return false;
        ct->entitats = t;
        *capacitat = n;
    }
    ct->entitats[ct->n_entitats++] = e;
    return true;
}

// GiraEntitatTirafila works on a whole feature, so the envelope travels in a temporary one and
// only the envelope is copied back.
void GiraEnvolupantCapa(const CONTEXT_TIRAFILA *ct, ENVOLUPANT *env)
{
    ENTITAT_TIRAFILA e = {};
    e.env = *env;
    GiraEntitatTirafila(ct, &e);
    *env = e.env;
}

// A feature that crosses one edge of the grid, in X or in Y.
bool CreuaVoraCapa(const ENVOLUPANT &e, const DOC_RASTER *d)
{
    auto Dins = [](double v, double a, double b) { return v >= a - 0.00001 && v <= b + 0.00001; };
    // Crossing means that exactly one of the two opposite edges falls within the feature. On a
    // grid from 0 to 100, a feature from -10 to 20 holds only 0 and crosses; one from -10 to 110
    // holds both and one from 10 to 20 neither, so they do not. The result only feeds the count
    // n_vora.
    const bool x = Dins(d->MinX, e.MinX, e.MaxX) != Dins(d->MaxX, e.MinX, e.MaxX);
    const bool y = Dins(d->MinY, e.MinY, e.MaxY) != Dins(d->MaxY, e.MinY, e.MaxY);
    return x || y;
}

// Touching is not overlapping: on a grid from 0 to 100 a feature from 100 to 120 is outside, as
// 100 is not below 99.99999. The overlap is tested and then negated so that an envelope with a NaN
// limit also ends outside.
bool Fora(const ENVOLUPANT &e, const DOC_RASTER *d)
{
    return !(e.MinX < d->MaxX - 0.00001 && e.MaxX - 0.00001 > d->MinX && e.MinY < d->MaxY - 0.00001 &&
             e.MaxY - 0.00001 > d->MinY);
}

// Whether a feature stays out of the table. A point read for its raster value lies in the grid up to its very
// edges, as a cell lookup sees it: its edge cell holds it, and the row reader decides which.
bool ForaEntitatCapa(const CONTEXT_TIRAFILA *ct, const ENVOLUPANT &e)
{
    // The inclusive test needs an envelope without width or height. A point widened by mida_punt
    // has both and goes through the overlap test like any other feature.
    const DOC_RASTER *d = ct->doc;
    if (ct->mode == MODE_TIRAFILA_VALOR_PUNTS && e.MinX == e.MaxX && e.MinY == e.MaxY)
        return !(e.MinX >= d->MinX - 0.00001 && e.MinX <= d->MaxX + 0.00001 && e.MinY >= d->MinY - 0.00001 &&
                 e.MinY <= d->MaxY + 0.00001);
    return Fora(e, d);
}

// What the feature loops need to give values, prepared once by RasteritzaCapa. `taula` stays null
// when no attribute table is opened, and is not owned here.
struct FontValorsCapa {
    TaulaCapa *taula = nullptr;
    std::vector<int32_t> seleccionats;  // mode 'r': the graphic identifiers selected, ascending
    std::vector<CATEGORIA_TEXT_TIRAFILA> categories;
    // Holds the characters that the `text` pointers of `categories` point at, so it must not be
    // changed while those are in use.
    std::vector<std::string> textos_categories;
    // 2.9e301 stands for "no number to compare with"; DonaValorEntitatTirafila never takes it as
    // equal to a record.
    double comparacio = 2.9e301;
    // The identity transformation, until a rescaling is asked for.
    double a = 1, b = 0;
};

// The value of the text of feature `i`'s record in the attribute table, and its second value. 0 kept, 1
// rejected, 2 fatal.
int ValorAtributCapa(CONTEXT_TIRAFILA *ct, FontValorsCapa &fv, uint32_t id, ENTITAT_TIRAFILA &e)
{
    std::string text;
    // The binary search relies on the ascending order SeleccionaCapa leaves. The cheap test comes
    // before any record is read.
    if (ct->mode_valor == 'r' && !std::binary_search(fv.seleccionats.begin(), fv.seleccionats.end(), (int32_t)id)) return 1;
    // Mode 'q' decides by the identifier alone, so it needs no record and works with a null table.
    if (ct->mode_valor == 'q') {
        text.clear();
    } else if (!fv.taula->valor.Text(id, ct->registre_id, &text)) {
        return 1;
    }
    // `e.valor` is written only when the answer is 0, so a rejected feature carries no half-made
    // value.
    const int r = DonaValorEntitatTirafila(ct, id, text.c_str(), &e.valor, fv.categories.data(),
                                           (uint32_t)fv.categories.size(), ct->tipus_camp, fv.comparacio,
                                           (ct->flags & TIRAFILA_REESCALA) != 0, fv.a, fv.b);
    return r;
}

// A missing second value never drops the feature: it is counted in n_sense_segon, valor2 keeps
// 2.9e301 and the answer is 0. Only a fatal reading gives 2.
int SegonValorCapa(CONTEXT_TIRAFILA *ct, FontValorsCapa &fv, uint32_t id, ENTITAT_TIRAFILA &e)
{
    e.valor2 = 2.9e301;
    if (ct->flags & TIRAFILA_SEGONA_CONSTANT) {
        e.valor2 = ct->segona_constant;
        return 0;
    }
    std::string text;
    // Saved because the shared value reader takes its mode from the context; it is put back right
    // after the call, before any return, or the next feature would be read in the wrong mode.
    const char modus = ct->mode_valor;
    if (!fv.taula || !fv.taula->segon.Text(id, ct->registre_id, &text)) {
        ct->n_sense_segon++;
        return 0;
    }
    // The second field is read as a number, whatever the value mode.
    ct->mode_valor = 'o';
    double v = 0;
    // No rescaling is applied to the second value, but the range check installed in
    // ct->ComprovaValor still is, and a value it rejects counts as missing.
    const int r = DonaValorEntitatTirafila(ct, id, text.c_str(), &v, nullptr, 0, fv.taula->segon.tipus, 2.9e301, 0, 1, 0);
    ct->mode_valor = modus;
    if (r == 2) return 2;
    if (r == 1) ct->n_sense_segon++;
    else e.valor2 = v;
    return 0;
}

// The features of an ASCII ".vec": header lines and their vertices from the start of the file.
int EntitatsVecCapa(CONTEXT_TIRAFILA *ct, FontValorsCapa &fv, uint32_t *capacitat)
{
    const std::string nom = std::string(ct->nom_base) + ".vec";
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreCapa, nom.c_str());
        return 1;
    }
    const bool cadena = ct->doc_vector && !_stricmp(ct->doc_vector->TipusId, "string");
    char capcalera[MAX_LINIA_CAPCALERA_VEC + 2], linia[200];
    int ret = 0;
    // Polygons: consecutive features of one identifier are the rings of one polygon (its holes), one entry.
    std::string id_anterior;
    bool anterior_afegida = false, hi_ha_anterior = false;
    for (;;) {
        // The offset is taken before the header line is read, because it becomes the feature's
        // `posicio`, the place from which its vertices can be found again.
        const int64_t posicio = _ftelli64(f);
        uint32_t n = 0;
        // The loop ends at the first line that does not read as a header, the end of the file
        // included, or at a feature of no vertices.
        if (LlegeixLiniaCapcaleraVec(capcalera, (int)sizeof capcalera, &n, f) != 1 || n == 0) break;
        ENTITAT_TIRAFILA e = {};
        // Limits turned inside out, so that the first vertex sets all four.
        e.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        bool llegit = true;
        for (uint32_t i = 0; i < n && llegit; i++) {
            double x, y, z;
            llegit = fgets(linia, sizeof linia, f) && LlegeixVertexVec(linia, &x, &y, nullptr) == 1;
            (void)z;
            if (llegit) {
                const PUNT_2D p = {x, y};
                AmpliaEnvolupantAmbPunt(&p, &e.env);
            }
        }
        // Fewer readable vertices than the header announced: the whole run fails, since the next
        // header could no longer be located.
        if (!llegit) {
            MostraMissatgeErrorId(kErrorLecturaCapa);
            ret = 1;
            break;
        }
        GiraEnvolupantCapa(ct, &e.env);
        // The header line has been cut after its identifier.
        std::string id = RetallaFinalCapa(capcalera);
        // Both ends are trimmed here, so that identifiers aligned with blanks compare equal
        // between rings and with the category texts.
        const size_t ini = id.find_first_not_of(" \t");
        id = ini == std::string::npos ? "" : id.substr(ini);
        if (ct->tipus_capa == 4 && hi_ha_anterior && id == id_anterior) {
            // The last entry of the table is the polygon these rings belong to, and its envelope
            // grows to hold them. When its first ring was left out, for lying outside or for its
            // value, the following rings are dropped as well.
            if (anterior_afegida) {
                ENVOLUPANT &a = ct->entitats[ct->n_entitats - 1].env;
                a = {std::min(a.MinX, e.env.MinX), std::max(a.MaxX, e.env.MaxX), std::min(a.MinY, e.env.MinY),
                     std::max(a.MaxY, e.env.MaxY)};
            }
            continue;
        }
        hi_ha_anterior = true;
        id_anterior = id;
        // Stays false through every `continue` below and turns true only after the entry is
        // stored; the ring step depends on this to know whose envelope is last in the table.
        anterior_afegida = false;
        if (ForaEntitatCapa(ct, e.env)) {
            ct->n_fora++;
            continue;
        }
        // A point read for its raster value holds none until a row reads it.
        if (ct->mode == MODE_TIRAFILA_VALOR_PUNTS) e.valor = NODATA_TIRAFILA;
        // The reading modes take values from the raster, so nothing below applies to them.
        if (!EsModeLecturaTirafila(ct->mode)) {
            if (ct->flags & TIRAFILA_CONSTANT) {
                e.valor = ct->constant;
            } else {
                double v = 0;
                const char m = ct->mode_valor;
                bool rebutja = false;
                if (m == 'p') {
                    // The list comes from the identifiers of this same file and is sorted by
                    // strcmp, the order used here.
                    auto q = std::lower_bound(fv.categories.begin(), fv.categories.end(), id,
                                              [](const CATEGORIA_TEXT_TIRAFILA &c, const std::string &t) { return strcmp(c.text, t.c_str()) < 0; });
                    if (q == fv.categories.end() || id != q->text) {
                        MostraMissatgeErrorId(kErrorInternCapa, (long)__LINE__, kModulCapa);
                        ret = 1;
                        break;
                    }
                    v = q->n;
                } else if (!ct->text_valor || (m != 0 && m != 1)) {
                    // Without a text to compare, the identifier gives the value if it is a number.
                    // String identifiers just mark the feature with 1, except in modes 'c' and
                    // 'o', which insist on a number.
                    if (m == 'q') v = 1;
                    else if (cadena && m != 'c' && m != 'o') v = 1;
                    else rebutja = EsBlancCapa(id) || sscanf(id.c_str(), "%lg", &v) != 1;
                } else {
                    bool iguals;
                    if (cadena) {
                        iguals = RetallaFinalCapa(ct->text_valor) == id;
                    } else {
                        double a, b;
                        // In a numeric layer both sides must read as numbers; otherwise the
                        // feature is rejected, whichever of the two modes is in force.
                        rebutja = EsBlancCapa(id) || sscanf(id.c_str(), "%lf", &a) != 1 ||
                                  sscanf(ct->text_valor, "%lf", &b) != 1 || !std::isfinite(b);
                        iguals = !rebutja && IgualsFloatCapa(a, b);
                    }
                    if (!rebutja) {
                        // Mode 0 looks for equal identifiers and mode 1 for different ones. With
                        // text "5", identifier 5 gives 1 in mode 0 and 0 in mode 1; identifier 7
                        // the reverse. A feature that would get 0 is dropped instead when the flag
                        // asks for it.
                        if ((m == 0) == iguals) v = 1;
                        else if (ct->flags & TIRAFILA_DESCARTA_DIFERENTS) rebutja = true;
                    }
                }
                // Rescaling goes before the range check, because it is the rescaled value that has
                // to fit the output type.
                if (!rebutja && (ct->flags & TIRAFILA_REESCALA)) TransformaLinealValor(&v, fv.a, fv.b);
                if (!rebutja && ct->ComprovaValor && ct->ComprovaValor(&v, ct->doc->CodiTipus)) rebutja = true;
                if (rebutja) {
                    ct->n_rebutjades++;
                    continue;
                }
                e.valor = v;
            }
        }
        e.posicio = (uint32_t)posicio;
        if (CreuaVoraCapa(e.env, ct->doc)) ct->n_vora++;
        if (!AfegeixEntradaCapa(ct, capacitat, e)) {
            MostraMissatgeErrorId(kSenseMemoriaCapa);
            ret = 1;
            break;
        }
        anterior_afegida = true;
    }
    fclose(f);
    return ret;
}

// The features of a binary layer, in element order. 0, 1 after a message.
int EntitatsBinariesCapa(CONTEXT_TIRAFILA *ct, FontValorsCapa &fv, uint32_t *capacitat)
{
    const ESTRUCTURA_TOPOLOGICA &t = ct->topologia;
    FILE *fpnt = nullptr, *farc = nullptr, *fnod = nullptr;
    if (ct->tipus_capa == 3) fpnt = ObreFitxer((std::string(ct->nom_base) + ct->extensio).c_str(), "rb");
    if (ct->tipus_capa == 2) {
        farc = ObreFitxer((std::string(ct->nom_arcs) + ".arc").c_str(), "rb");
        fnod = ObreFitxer((std::string(ct->nom_base) + ct->extensio).c_str(), "rb");
    }
    // Every exit after the files are opened goes through this closure, which closes those in use
    // and passes the result on.
    auto Tanca = [&](int r) {
        if (fpnt) fclose(fpnt);
        if (farc) fclose(farc);
        if (fnod) fclose(fnod);
        return r;
    };
    if ((ct->tipus_capa == 3 && !fpnt) || (ct->tipus_capa == 2 && (!farc || !fnod))) {
        MostraMissatgeErrorId(kNoObreCapa, (std::string(ct->nom_base) + ct->extensio).c_str());
        return Tanca(1);
    }
    const bool z = (ct->flags & TIRAFILA_VALORS_Z) != 0 || ct->mode == MODE_TIRAFILA_TRIANGLES;
    // Polygon 0 is the outer one, so polygon layers start at 1 except in mode 'q', which is about
    // that polygon.
    const uint32_t primer = ct->tipus_capa == 0 && ct->mode_valor != 'q' ? 1 : 0;
    // One entry per element at most.
    if (ct->n_elements > 0) {
        // Sized for every element at once, so AfegeixEntradaCapa does not have to grow it.
        // ct->entitats must be null by now, as RasteritzaCapa leaves it, or the old table would
        // leak.
        ENTITAT_TIRAFILA *taula = (ENTITAT_TIRAFILA *)calloc((size_t)ct->n_elements + 1, sizeof(ENTITAT_TIRAFILA));
        if (!taula) {
            MostraMissatgeErrorId(kSenseMemoriaCapa);
            return Tanca(1);
        }
        ct->entitats = taula;
        *capacitat = ct->n_elements;
    }
    // Points are read in blocks.
    std::vector<uint8_t> bloc;
    uint32_t bloc_primer = 0, bloc_n = 0;
    for (uint32_t u = primer; u < ct->n_elements; u++) {
        ENTITAT_TIRAFILA e = {};
        if (ct->tipus_capa == 0) {
            e.env = t.Poligons[u].envolupant;
            // Reached with u = 0 only in mode 'q'. An outer polygon without arcs has nothing to
            // draw, so the flag is raised before this polygon's value is asked for and every
            // polygon is accepted.
            if (u == 0 && t.Poligons[0].N_ARCS == 0) ct->flags |= TIRAFILA_TOTS_POLIGONS;
        } else if (ct->tipus_capa == 1) {
            e.env = t.Arcs[u].envolupant;
        } else if (ct->tipus_capa == 2) {
            PUNT_2D p;
            // A node whose coordinates cannot be had is left out and counted with those outside
            // the grid; the run goes on.
            if (DonaCoordenadesNode(&p, nullptr, u, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc, 0) != 0) {
                ct->n_fora++;
                continue;
            }
            e.env = {p.x, p.x, p.y, p.y};
        } else {
            // With bloc_n at 0 the first point always loads a block. Each holds up to 65536
            // points, 1 MiB, and the last only what remains: of 70000 points the second block has
            // 4464.
            if (u < bloc_primer || u >= bloc_primer + bloc_n) {
                bloc_primer = u;
                bloc_n = std::min<uint32_t>(65536, ct->n_elements - u);
                bloc.resize((size_t)bloc_n * 16);
                if (_fseeki64(fpnt, MIDA_CAPCALERA_VECTOR + 16ll * u, SEEK_SET) != 0 ||
                    fread(bloc.data(), 1, bloc.size(), fpnt) != bloc.size()) {
                    MostraMissatgeErrorId(kErrorLecturaCapa);
                    return Tanca(1);
                }
            }
            const uint8_t *b = &bloc[(size_t)(u - bloc_primer) * 16];
            double x, y;
            // Copied byte by byte because the block is a plain byte buffer, with no promise of
            // alignment for a double.
            memcpy(&x, b, 8);
            memcpy(&y, b + 8, 8);
            e.env = {x, x, y, y};
            // A point with a size takes a box of that half side: at x = 10 with size 2, from 8 to
            // 12. It can thus meet the grid even when its centre lies outside.
            if (std::fabs(ct->mida_punt) > 2.9802322e-6)
                e.env = {x - ct->mida_punt, x + ct->mida_punt, y - ct->mida_punt, y + ct->mida_punt};
        }
        GiraEnvolupantCapa(ct, &e.env);
        if (ForaEntitatCapa(ct, e.env)) {
            ct->n_fora++;
            continue;
        }
        // A point read for its raster value holds none until a row reads it.
        if (ct->mode == MODE_TIRAFILA_VALOR_PUNTS) e.valor = NODATA_TIRAFILA;
        if (!EsModeLecturaTirafila(ct->mode)) {
            if (z) {
                // The heights are not read in this pass; the pair starts as no data and its
                // opposite.
                e.valor = NODATA_TIRAFILA;
                e.valor2 = -NODATA_TIRAFILA;
            } else if (ct->flags & TIRAFILA_CONSTANT) {
                e.valor = ct->constant;
            } else {
                // With neither a table nor mode 'q' there is no source of values, and the feature
                // is rejected.
                const int r = fv.taula || ct->mode_valor == 'q' ? ValorAtributCapa(ct, fv, u, e) : 1;
                if (r == 2) return Tanca(1);
                if (r == 1) {
                    ct->n_rebutjades++;
                    continue;
                }
            }
            if (!z && ct->te_segon_valor && SegonValorCapa(ct, fv, u, e) == 2) return Tanca(1);
        }
        // In a binary layer `posicio` is the element's number, which also serves as its graphic
        // identifier; in a ".vec" it is a file offset.
        e.posicio = u;
        if (CreuaVoraCapa(e.env, ct->doc)) ct->n_vora++;
        if (!AfegeixEntradaCapa(ct, capacitat, e)) {
            MostraMissatgeErrorId(kSenseMemoriaCapa);
            return Tanca(1);
        }
    }
    return Tanca(0);
}

// The categories of the value mode 'p': the distinct texts of the field, each a legend entry in their order,
// then sorted by text for the lookups. 0, 1 after a message.
int CategoriesTextCapa(CONTEXT_TIRAFILA *ct, FontValorsCapa &fv)
{
    std::vector<std::string> textos;
    if (fv.taula) {
        const char c = ct->tipus_camp;
        if (c != 'C' && c != 'D' && c != 'L') {
            MostraMissatgeError((FormataMissatge(kNoImplementatCapa) + " --> 'N'").c_str());
            return 1;
        }
        const RESOLUCIO_ACCES_CAMP_BD4 *r = fv.taula->valor.res;
        // A record without a value gives no category, while one with an empty text does.
        for (uint32_t i = 0; r && i < r->n; i++)
            if (!r->entrada[i].SenseValor && r->entrada[i].valor) textos.push_back(r->entrada[i].valor);
    } else {
        char **llista = nullptr;
        uint32_t n = 0;
        FILE *f = ObreFitxer((std::string(ct->nom_base) + ".vec").c_str(), "rb");
        if (f) {
            LlistaIdentificadorsVec(f, &llista, &n);
            fclose(f);
        }
        // The list and each of its strings belong to the caller of LlistaIdentificadorsVec, so the
        // texts are copied before they are freed.
        for (uint32_t i = 0; i < n; i++) textos.push_back(llista[i]);
        for (uint32_t i = 0; i < n; i++) free(llista[i]);
        free(llista);
    }
    if (textos.empty()) {
        MostraMissatgeErrorId(kLongitudAtributCapa, (short)0);
        return 1;
    }
    // Sorted first because `unique` removes only neighbours. The order also fixes the codes:
    // "bosc", "llac", "bosc" become bosc = 0 and llac = 1.
    std::sort(textos.begin(), textos.end());
    textos.erase(std::unique(textos.begin(), textos.end()), textos.end());
    fv.textos_categories.clear();
    for (const std::string &t : textos) {
        const std::string r = RetallaFinalCapa(t.c_str());
        if (AssignaCategoriaDocRaster(ct->doc, r.c_str(), (int32_t)fv.textos_categories.size(), 1) != 0) return 1;
        fv.textos_categories.push_back(r);
    }
    // Built in a second pass, once the texts are all stored: a vector that grows may move its
    // strings, and pointers taken earlier would dangle.
    fv.categories.clear();
    for (size_t i = 0; i < fv.textos_categories.size(); i++)
        fv.categories.push_back({fv.textos_categories[i].c_str(), (int32_t)i});
    // Sorted again because trimming may alter the order: a text ending in a blank can sort after
    // one it precedes once cut. The codes travel with their texts, so the legend keeps its
    // numbers.
    std::sort(fv.categories.begin(), fv.categories.end(),
              [](const CATEGORIA_TEXT_TIRAFILA &a, const CATEGORIA_TEXT_TIRAFILA &b) { return strcmp(a.text, b.text) < 0; });
    return 0;
}

// Mode 'r': the graphic identifiers of the records the conditions select. 0, 1 after a message.
int SeleccionaCapa(CONTEXT_TIRAFILA *ct, TaulaCapa &t, FontValorsCapa &fv)
{
    // The conditions alone choose the features. Cleared here, before RasteritzaCapa derives its
    // comparison number, so that none is taken from it.
    ct->text_valor = nullptr;
    BDXP *b = DonaBDXPDeBD(t.bd);
    if (!ct->seleccio || ct->n_condicions <= 0) {
        MostraMissatgeErrorId(kSenseSeleccioCapa, b->NomFitxer);
        return 1;
    }
    // Conditions that name their field reach it through the table's paths.
    const int nc = DonaNCondicionsSeleccio(ct->seleccio, 0);
    for (int i = 0; i < nc; i++) {
        CONDICIO_SELECCIO *c = &ct->seleccio->condicio[i];
        // Resolved against this table only when the condition has no path yet; one that already
        // has its steps is kept.
        if (c->acces.n_passos == 0 && c->NomCamp && !Cadena_a_AccesACampBD4(t.bd, &c->acces, c->NomCamp, 7, 1)) return 1;
    }
    uint32_t n = 0;
    int32_t *registres = nullptr, *ids = nullptr;
    if (AplicaSeleccioRegistres(nullptr, t.bd, ct->seleccio, nullptr, &n, &registres) != 0) return 1;
    uint32_t n_ids = 0;
    // With no records selected the call is skipped and `ids` stays null, which makes an empty list
    // and ends in the message below.
    const int r = n ? DonaIdGraficsSeleccio(&n_ids, &ids, b, (int32_t)ct->n_elements, n, registres) : 0;
    free(registres);
    if (r != 0) {
        free(ids);
        return 1;
    }
    fv.seleccionats.assign(ids, ids + n_ids);
    free(ids);
    // Ascending order is what the binary search in ValorAtributCapa requires.
    std::sort(fv.seleccionats.begin(), fv.seleccionats.end());
    // A selection that reaches no feature is an error, not an empty raster.
    if (fv.seleccionats.empty()) {
        MostraMissatgeErrorId(kSenseSeleccioCapa, b->NomFitxer);
        return 1;
    }
    return 0;
}

bool EsAutoCapa(const DOC_RASTER *d)
{
    return !_stricmp(d->TipusDades, "auto");
}

}  // namespace

// Turns the text of one record into the feature's value: mode 'q' by the record number, 'p' by
// category, modes 0 and 1 by comparison when there is a text, the rest by plain reading. Gives 0
// with *valor set, 1 for a rejected feature and 2 after a message that must stop the run; *valor
// is untouched unless 0. The categories must be sorted by strcmp.
int DonaValorEntitatTirafila(CONTEXT_TIRAFILA *ct, uint32_t registre, const char *text, double *valor,
                             const CATEGORIA_TEXT_TIRAFILA *categories, uint32_t n_categories, char tipus,
                             double valor_comparacio, int reescala, double a, double b)
{
    const std::string t = RetallaFinalCapa(text);
    const char m = ct->mode_valor;
    double v = 0;
    if (m == 'q') {
        if (registre != 0 && !(ct->flags & TIRAFILA_TOTS_POLIGONS)) return 1;
        v = 1;
    } else if (m == 'p') {
        const CATEGORIA_TEXT_TIRAFILA *fi = categories + n_categories;
        const CATEGORIA_TEXT_TIRAFILA *q = std::lower_bound(
            categories, fi, t, [](const CATEGORIA_TEXT_TIRAFILA &c, const std::string &s) { return strcmp(c.text, s.c_str()) < 0; });
        if (q == fi || t != q->text) {
            MostraMissatgeErrorId(kErrorInternCapa, (long)__LINE__, kModulCapa);
            return 2;
        }
        v = q->n;
    } else if (!ct->text_valor || (m != 0 && m != 1)) {
        if (tipus == 'N' || m == 'o') {
            // Only the start of the text has to be a number: "12 m" reads as 12, while a blank
            // field rejects the feature and does not count as 0.
            if (EsBlancCapa(t) || sscanf(t.c_str(), "%lg", &v) != 1) return 1;
        } else if (tipus == 'L') {
            // '$' is neither answer, so a text that starts with another letter, or an empty one,
            // rejects the feature.
            const char l = LletraLogicaCapa(t, '$');
            if (l == 'F') v = 0;
            else if (l == 'T') v = 1;
            else return 1;
        } else {
            // Character and date fields have no number of their own to give. This holds for all
            // records, hence fatal.
            MostraMissatgeErrorId(kUsCampCapa, tipus, ct->nom_base ? ct->nom_base : "", ct->extensio ? ct->extensio : "");
            return 2;
        }
    } else {
        bool iguals = false;
        if (tipus == 'C' || tipus == 'D') {
            const std::string c = RetallaFinalCapa(ct->text_valor);
            iguals = t == c || (EsBlancCapa(t) && EsBlancCapa(c));
        } else if (tipus == 'L') {
            // Here an unreadable logical value counts as false, unlike in the plain reading above.
            // The comparison value was reduced to 0 or 1 in the same way by RasteritzaCapa.
            iguals = (LletraLogicaCapa(t, 'F') == 'T' ? 1.0 : 0.0) == valor_comparacio;
        } else {
            double x;
            if (EsBlancCapa(t) || sscanf(t.c_str(), "%lf", &x) != 1) return 1;
            // The 2.9e301 marker of an unreadable comparison text matches nothing, so mode 0 then
            // finds no equal record and mode 1 finds all numeric ones different.
            iguals = std::isfinite(x) && std::isfinite(valor_comparacio) && valor_comparacio != 2.9e301 &&
                     IgualsFloatCapa(x, valor_comparacio);
        }
        // The value is 1 when the outcome is the one the mode looks for: equal in mode 0,
        // different in mode 1. Comparing with 5, a record of 7 gives 0 in mode 0, or is rejected
        // under the flag, and 1 in mode 1.
        if ((m == 0) == iguals) v = 1;
        else if (ct->flags & TIRAFILA_DESCARTA_DIFERENTS) return 1;
        else v = 0;
    }
    if (reescala) TransformaLinealValor(&v, a, b);
    // The check may also alter the value, so it runs before the result is handed over.
    if (ct->ComprovaValor && ct->ComprovaValor(&v, ct->doc ? ct->doc->CodiTipus : 4)) return 1;
    *valor = v;
    return 0;
}

// Prepares a run in an order that matters: the checks and routines, the records (whose count sizes
// the identifier index), the table, the selection, the comparison value, the categories, and then
// the features that use them all. An output type of "auto" comes last since it depends on the
// values. Gives 0, or 1 on failure, with the context keeping what it already owns.
int RasteritzaCapa(CONTEXT_TIRAFILA *ct)
{
    if (!ct->doc || !ct->nom_base || !ct->extensio) {
        MostraMissatgeErrorId(kErrorInternCapa, (long)__LINE__, kModulCapa);
        return 1;
    }
    const bool lectura = EsModeLecturaTirafila(ct->mode);
    const bool segon = (ct->flags & TIRAFILA_SEGONA_CONSTANT) || CampDonatCapa(ct->camp_segon, ct->cami_segon);
    ct->te_segon_valor = segon;
    const bool binaria = ct->tipus_capa <= 3;
    // The table is opened for values only when they come from it: not for the reading modes, Z
    // values, triangles, mode 'q', a ".vec" layer, or a constant without a second field.
    bool cal_taula = !lectura && ct->mode != MODE_TIRAFILA_TRIANGLES && !(ct->flags & TIRAFILA_VALORS_Z) &&
                     !((ct->flags & TIRAFILA_CONSTANT) && !CampDonatCapa(ct->camp_segon, ct->cami_segon)) &&
                     ct->mode_valor != 'q' && binaria;
    // An "auto" output has no type yet, so no check can be installed and values enter the table as
    // they are.
    ct->ComprovaValor = nullptr;
    if (!lectura && !EsAutoCapa(ct->doc)) {
        // Rejecting wins when both flags are set.
        if (ct->flags & TIRAFILA_REBUTJA_RANG) ct->ComprovaValor = RebutjaForaTipusCapa;
        else if (ct->flags & TIRAFILA_AJUSTA_RANG)
            ct->ComprovaValor = ct->raster_existent ? AjustaTipusCapa : AjustaTipusSenseNoDataCapa;
    }
    if (InstallaRutinesTirafila(ct)) return 1;
    if (lectura) {
        // A window needs a grid of at least semi_finestra + 1 columns and rows: for 2, a 3 by 3
        // grid. A plain reading needs one cell.
        const int32_t h = ct->semi_finestra;
        const int32_t minim = h == 0 ? 1 : h + 1;
        if (ct->doc->columnes < minim || ct->doc->files < minim) {
            MostraMissatgeErrorId(kPocaGraellaCapa);
            return 1;
        }
        if (h > 0 && !ct->finestra && PreparaFinestraTirafila(ct)) return 1;
    }
    ct->n_rebutjades = ct->n_sense_segon = ct->n_fora = ct->n_vora = ct->n_dibuixades = ct->n_no_tancats = 0;
    if (binaria && LlegeixRegistresCapa(ct)) return 1;

    FontValorsCapa fv;
    TaulaCapa taula;
    if (cal_taula) {
        if (ObreTaulaCapa(ct, taula, ct->n_elements)) return 1;
        fv.taula = &taula;
    } else if (binaria && !lectura && segon && !(ct->flags & TIRAFILA_SEGONA_CONSTANT)) {
        // The value comes from elsewhere, such as Z or mode 'q', but a second field was named, so
        // the table is still needed for it.
        if (ObreTaulaCapa(ct, taula, ct->n_elements)) return 1;
        fv.taula = &taula;
    }
    // Must precede the comparison step below, as it clears ct->text_valor.
    if (cal_taula && ct->mode_valor == 'r' && SeleccionaCapa(ct, taula, fv)) return 1;
    if (!lectura && ct->text_valor) {
        // tipus_camp is the letter ObreTaulaCapa has just set, when a table was opened; the text
        // is parsed here once and not for each record.
        if (ct->tipus_camp == 'N') {
            if (sscanf(ct->text_valor, "%lf", &fv.comparacio) != 1) fv.comparacio = 2.9e301;
        } else if (ct->tipus_camp == 'L') {
            fv.comparacio = LletraLogicaCapa(ct->text_valor, 'F') == 'T' ? 1 : 0;
        }
    }
    if (ct->flags & TIRAFILA_REESCALA) {
        // An output range given backwards, rang[2] above rang[3], asks for the limits of the
        // output type; otherwise rang[0]..rang[1] is mapped using the pair as given.
        if (ct->rang[2] > ct->rang[3]) CalculaTransformacioLinealATipus(&fv.a, &fv.b, ct->doc->CodiTipus, ct->rang[0], ct->rang[1]);
        else CalculaTransformacioLineal(&fv.a, &fv.b, ct->rang[2], ct->rang[3], ct->rang[0], ct->rang[1]);
    }
    if (!lectura && ct->mode_valor == 'p' && !(ct->flags & TIRAFILA_CONSTANT) && CategoriesTextCapa(ct, fv)) return 1;
    // Mode 'q' draws only the outer polygon, unless the layer has none worth drawing.
    if (ct->tipus_capa == 0 && ct->mode_valor == 'q' && !(ct->flags & TIRAFILA_TOTS_POLIGONS) &&
        ct->topologia.NPoligons > 0) {
        const ENVOLUPANT &e = ct->topologia.Poligons[0].envolupant;
        const double l[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
        // The outer polygon is taken as void when its four limits are all infinite or 2.9e301 in
        // magnitude, or all practically 0. One ordinary limit is enough to keep it.
        bool indefinit = true, zero = true;
        for (double v : l) {
            indefinit = indefinit && (std::fabs(v) == 2.9e301 || std::isinf(v));
            zero = zero && std::fabs(v) <= 1e-9;
        }
        if (indefinit || zero) ct->flags |= TIRAFILA_TOTS_POLIGONS;
    }

    // Leaves the context without a table, which is what the capacity of 0 below states.
    AlliberaEntitatsTirafila(ct);
    uint32_t capacitat = 0;
    if ((binaria ? EntitatsBinariesCapa(ct, fv, &capacitat) : EntitatsVecCapa(ct, fv, &capacitat)) != 0) return 1;
    // A run where no feature was kept still leaves a valid, zeroed table, so a null pointer here
    // can only mean lack of memory.
    if (!ct->entitats && !(ct->entitats = (ENTITAT_TIRAFILA *)calloc(1, sizeof(ENTITAT_TIRAFILA)))) {
        MostraMissatgeErrorId(kSenseMemoriaCapa);
        return 1;
    }
    if (!lectura) {
        if (EsAutoCapa(ct->doc)) {
            // Z values are not known yet at this point, so the type cannot be derived from the
            // table and a real one is fixed.
            const char *tipus = (ct->flags & TIRAFILA_VALORS_Z) || ct->mode == MODE_TIRAFILA_TRIANGLES
                                    ? "real-RLE"
                                    : DonaTipusDadesAutoTirafila(ct);
            if (AssignaTipusDadesTirafila(ct, tipus)) return 1;
        } else if (ct->ComprovaValor) {
            // Constants enter the table without passing the check, so it is applied here to all
            // entries. One that fails is counted but stays in the table.
            for (uint32_t i = 0; i < ct->n_entitats; i++)
                if (ct->ComprovaValor(&ct->entitats[i].valor, ct->doc->CodiTipus)) ct->n_rebutjades++;
        }
    }
    ct->n_talls = ct->n_talls_esquerra = ct->n_talls_valor = 0;
    // No row has been done yet.
    ct->darrera_fila = -1;
    return 0;
}

// Adds the texts of the third field to the legend as names of the codes drawn. It has to run after
// the rows, because it skips features whose n_celles is still 0. A run to which it does not apply
// gives 0 and changes nothing.
int CompletaLlegendaTirafila(CONTEXT_TIRAFILA *ct)
{
    const int c = ct->doc ? ct->doc->CodiTipus : 4;
    // Only integer cells can hold codes; a legend on real values is not attempted.
    const bool enter = c == 0 || c == 10 || c == 1 || c == -1 || c == 2 || c == -2 || c == 3 || c == -3 || c == 5 || c == -5;
    if (!CampDonatCapa(ct->camp_tercer, ct->cami_tercer) || (ct->text_valor && ct->mode_valor != 'o') ||
        ct->tipus_camp != 'N' || ct->tipus_capa > 3 || !enter || !ct->nom_base)
        return 0;
    TaulaCapa t;
    // The value field was resolved by the driver; only the third is needed here.
    const char *cami = ct->cami_valor;
    const int32_t camp = ct->camp_valor, taula = ct->taula_valor;
    const char modus = ct->mode_valor;
    const int r = ObreTaulaCapa(ct, t, ct->n_elements);
    // ObreTaulaCapa may exchange fields or switch to mode 'q', so the value field and the mode are
    // put back before the result is even looked at.
    ct->cami_valor = cami, ct->camp_valor = camp, ct->taula_valor = taula, ct->mode_valor = modus;
    if (r || !t.tercer.present) return 1;
    std::vector<uint8_t> anomenats(1000, 0);
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        // The test is written as a negation so that a NaN is skipped too. The upper limit keeps
        // the code within the signed 32 bits it is given to the legend in.
        if (e.n_celles == 0 || e.posicio == ENTITAT_RETIRADA_TIRAFILA || !(e.valor >= 0) || e.valor > 2147483647.0) continue;
        const uint32_t codi = (uint32_t)e.valor;
        if (codi >= anomenats.size()) {
            try {
                // Grows by at least 200, or straight to the code: from 1000, code 1050 gives 1200
                // and code 1500 gives 1501. A very large code can exhaust memory, which is why the
                // exception is caught and becomes a message.
                anomenats.resize(std::max<size_t>(anomenats.size() + 200, (size_t)codi + 1), 0);
            } catch (...) {
                MostraMissatgeErrorId(kSenseMemoriaCapa);
                return 1;
            }
        }
        // The first feature with a record names the code, and later ones with the same code are
        // ignored.
        if (anomenats[codi]) continue;
        std::string text;
        // Skipped before the code is marked, so another feature with the same code can still name
        // it.
        if (!t.tercer.Text(e.posicio, ct->registre_id, &text)) continue;
        anomenats[codi] = 1;
        if (AssignaCategoriaDocRaster(ct->doc, RetallaFinalCapa(text.c_str()).c_str(), (int32_t)codi, 1) != 0) return 1;
    }
    return 0;
}
