// Selections of a vector layer saved as structured layers: the list of selected objects built from a record
// selection, the context over the source layer, node positions and arc ends, the same-object rule, the
// fields of in-memory file images and tables, and the driver that brings a shapefile or database layer into
// the product's formats before the save (each kind's save in vecsele2_<kind>.cpp).
#include "sdo/vecsele2.h"
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/f_dbf_cella.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "metadata/llegeixmd.h"
#include "metadata/srhciclat.h"
#include "rel/versrel.h"
#include "topogen/estructuracio.h"
#include "vector/importshp.h"
#include "rel/f_dbf_seleccio.h"

// Turns a record selection of a vector layer into a list of selected objects and drives the saving
// of those objects as a new structured layer. PreparaVectorEstructuratTemporal first brings a
// shapefile or database layer into a temporary layer, then builds the list, opens the source
// context and calls the save; the temporaries go when it returns. The rest are the pieces shared
// with the saves: table images, node and arc end positions, object comparison. The four extension
// constants are compared by address, so an extension must come from ExtensioConstantSel or from
// them directly.
const char ExtensioSelPnt[] = ".pnt";
const char ExtensioSelArc[] = ".arc";
const char ExtensioSelNod[] = ".nod";
const char ExtensioSelPol[] = ".pol";

namespace {
const char kModulVecsele[] = "..\\include\\topo\\vecsele2";
} // namespace

void ErrorInternVecsele(long linia)
{
    std::string t = FormataMissatge(486, linia, kModulVecsele);
    t += stb(0, 484, IDIOMA_ACTUAL);
    MostraMissatgeError(t.c_str());
}

// Reads from the start whatever the position of f, and leaves it at the end. An empty file is a
// success with an empty text; a short read is a failure, with b already resized.
bool LlegeixFitxerSencerSel(FILE *f, std::string *b)
{
    if (!f || fseek(f, 0, SEEK_END) != 0) return false;
    const long n = ftell(f);
    if (n < 0 || fseek(f, 0, SEEK_SET) != 0) return false;
    b->assign(size_t(n), '\0');
    return n == 0 || fread(&(*b)[0], 1, size_t(n), f) == size_t(n);
}
bool LlegeixFitxerNomSel(const char *nom, std::string *b)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) return false;
    const bool ok = LlegeixFitxerSencerSel(f, b);
    fclose(f);
    return ok;
}

// Maps a text in either case, with or without its dot, to the constant whose address the rest of
// the code compares; null for another extension, which callers must test.
const char *ExtensioConstantSel(const char *ext)
{
    if (*ext == '.') ext++;
    if (_stricmp(ext, "pnt") == 0) return ExtensioSelPnt;
    if (_stricmp(ext, "arc") == 0) return ExtensioSelArc;
    if (_stricmp(ext, "nod") == 0) return ExtensioSelNod;
    if (_stricmp(ext, "pol") == 0) return ExtensioSelPol;
    return nullptr;
}

std::string ExtensioDeSel(const char *cami)
{
    const char *barra = strrchr(cami, '/');
    const char *barra2 = strrchr(cami, '\\');
    if (barra2 > barra) barra = barra2;
    const char *punt = strrchr(cami, '.');
    // A dot before the last separator belongs to a folder: "v1.2\vies" has no extension.
    if (!punt || (barra && punt < barra)) return "";
    return std::string(punt + 1).substr(0, 8);
}
// Cuts the extension and its dot: "vies.arc" is 8 characters, less 3 and 1 leaves "vies". A final
// dot alone is cut too. The path must not be empty, as its last character is read.
std::string ArrelDeSel(const char *cami)
{
    const std::string e = ExtensioDeSel(cami);
    std::string s = cami;
    return e.empty() && s.back() != '.' ? s : s.substr(0, s.size() - e.size() - 1);
}

// Minimums above maximums, so that the first point added replaces all four: adding x = 5 gives
// MinX = 5 and MaxX = 5.
ENVOLUPANT EnvolupantBuitSel()
{
    return ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
}
void AmpliaEnvolupantSel(ENVOLUPANT *e, double x, double y)
{
    e->MinX = std::min(e->MinX, x);
    e->MaxX = std::max(e->MaxX, x);
    e->MinY = std::min(e->MinY, y);
    e->MaxY = std::max(e->MaxY, y);
}
// Adds two opposite corners of o. It must already hold a point: the 2.9e301 of an empty envelope
// would be taken for a coordinate and become the maximum.
void AmpliaEnvolupantSel(ENVOLUPANT *e, const ENVOLUPANT &o)
{
    AmpliaEnvolupantSel(e, o.MinX, o.MinY);
    AmpliaEnvolupantSel(e, o.MaxX, o.MaxY);
}

// Accepts the table only if the header and the n records it declares lie inside the file, which is
// what lets RegistreTaulaSel cut a record without a check. The sum is made in 64 bits so that a
// large count cannot wrap around.
bool CarregaTaulaSel(const char *nom, TaulaSel *t)
{
    if (!LlegeixFitxerNomSel(nom, &t->b) || t->b.size() < 32) return false;
    t->n = SelU32(t->b, 4);
    t->cap = SelU16(t->b, 8);
    t->mida = SelU16(t->b, 10);
    return t->mida > 0 && t->cap <= t->b.size() && uint64_t(t->cap) + uint64_t(t->mida) * t->n <= t->b.size();
}
std::string RegistreTaulaSel(const TaulaSel &t, uint32_t r)
{
    return t.b.substr(t.cap + size_t(r) * t.mida, t.mida);
}

CampSel TrobaCampSel(const BDXP *bd, int32_t i)
{
    CampSel c;
    if (i < 0 || uint32_t(i) >= bd->ncamps) return c;
    c.i = i;
    // Byte 0 of a DBF record is its deletion mark, so the fields start at 1: after widths 8 and 5
    // the third is at 14.
    c.offset = 1;
    for (int32_t j = 0; j < i; j++) c.offset += DonaAmpladaCampBDXP(bd, -1, uint32_t(j));
    c.amplada = DonaAmpladaCampBDXP(bd, -1, uint32_t(i));
    return c;
}
// The field that links the graphic identifier: the table's own mark, else a field named ID_GRAFIC.
CampSel CampIdGraficSel(const BDXP *bd)
{
    return TrobaCampSel(bd, bd->IdGrafic < bd->ncamps ? int32_t(bd->IdGrafic) : CercaIndexCamp(bd, -1, "ID_GRAFIC"));
}
// The number right-justified in the field; false when it does not fit.
bool PosaNombreSel(std::string *registre, const CampSel &c, uint64_t v)
{
    if (c.i < 0) return true;
    char buf[32];
    const int n = snprintf(buf, sizeof buf, "%*llu", int(c.amplada), (unsigned long long)v);
    // The width in the format is a minimum, so a longer number shows in n: 1234 in a field of 3
    // gives 4 and is refused, with the record untouched. 42 in a field of 6 gets four blanks
    // before it.
    if (n < 0 || uint32_t(n) != c.amplada || c.offset + c.amplada > registre->size()) return false;
    memcpy(&(*registre)[c.offset], buf, c.amplada);
    return true;
}
// -1 stands for a missing field, a field beyond the record or one with no digits, so identifiers
// are taken as valid only from 0 up.
int64_t LlegeixNombreSel(const std::string &registre, const CampSel &c)
{
    if (c.i < 0 || c.offset + c.amplada > registre.size()) return -1;
    const std::string s = registre.substr(c.offset, c.amplada);
    char *fi = nullptr;
    const long long v = strtoll(s.c_str(), &fi, 10);
    return fi == s.c_str() ? -1 : v;
}

// ---- The list of selected objects ----

void AlliberaLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio)
{
    if (!seleccio) return;
    if (seleccio->llista) AlliberaMemoriaGlobal(seleccio->llista);
    seleccio->llista = nullptr;
    seleccio->nObjectes = seleccio->nObjectesDiferents = 0;
}

namespace {

// Conditions that name their field are evaluated on the field of that name of the table read (the table of
// a layer imported from a shapefile holds the shapefile's fields after its own). 0 done; 1 after the message.
int NomenaCampsCondicionsSel(SELECCIO_REGISTRES *sr, BDXP *bd)
{
    for (int i = 0; sr && i < DonaNCondicionsSeleccio(sr, 0); i++) {
        CONDICIO_SELECCIO &cs = sr->condicio[i];
        if (!cs.NomCamp || cs.taula != TAULA_CONDICIO_PRINCIPAL) continue;
        const int32_t camp = CercaIndexCamp(bd, -1, cs.NomCamp);
        if (camp < 0) {
            MostraMissatgeErrorAmbText(159, cs.NomCamp);
            return 1;
        }
        cs.camp = camp;
        // The access becomes a single step on this table. An existing one-step array is reused;
        // another length is freed and replaced, and n_passos goes to 0 if that fails so that it
        // does not count steps of a null array.
        if (cs.acces.n_passos != 1 || !cs.acces.pas) {
            free(cs.acces.pas);
            cs.acces.pas = static_cast<PAS_ACCES_CAMP_BD4 *>(malloc(sizeof(PAS_ACCES_CAMP_BD4)));
            if (!cs.acces.pas) {
                cs.acces.n_passos = 0;
                MostraMissatgeErrorId(264);
                return 1;
            }
            cs.acces.n_passos = 1;
        }
        cs.acces.pas[0].camp = uint32_t(camp);
        cs.acces.pas[0].taula = -1;
    }
    return 0;
}

// The element count of a layer of the product's formats, and its table's image with the ID_GRAFIC field.
// 0 done; 1 after the message.
int LlegeixCapaLlistaSel(const char *capa, const char *ext, const BDXP *bd, const std::string &nom_taula, uint32_t *n_elements,
                         TaulaSel *t, CampSel *id)
{
    FILE *f = ObreFitxer(capa, "rb");
    CAPCALERA_VECTOR cap;
    if (!f || LlegeixCapcaleraVector(f, ext, &cap) != 0) {
        if (f) fclose(f);
        MostraMissatgeErrorId(3, capa);
        return 1;
    }
    fclose(f);
    *n_elements = cap.nElements;
    *id = CampIdGraficSel(bd);
    if (id->i < 0 || !CarregaTaulaSel(nom_taula.c_str(), t)) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    return 0;
}

// The list made from the n records the selection took (registres null: the first n), each with its
// element: the record's own number in a shapefile, else its ID_GRAFIC, from id_minim up to n_elements. 0
// done; 1 after the message, the list released.
int OmpleLlistaSel(SELECCIO_OBJECTES *seleccio, const int32_t *registres, uint32_t n, bool shp, const TaulaSel &t,
                   const CampSel &id, uint32_t id_minim, uint32_t n_elements)
{
    // The counts must start at 0, since nObjectes is the next free place in the list.
    AlliberaLlistaObjectesSeleccionats(seleccio);
    const size_t bytes = sizeof(OBJECTE_SELECCIONAT) * size_t(n);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    seleccio->llista = h ? static_cast<OBJECTE_SELECCIONAT *>(GlobalLock(h)) : nullptr;
    if (!seleccio->llista) {
        if (h) GlobalFree(h);
        MostraMissatgeErrorId(256, (unsigned long long)bytes);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = registres ? uint32_t(registres[i]) : i;
        uint32_t ig = r;
        if (!shp) {
            if (r >= t.n) break;
            const int64_t v = LlegeixNombreSel(RegistreTaulaSel(t, r), id);
            if (v < 0) {
                MostraMissatgeErrorId(62);
                AlliberaLlistaObjectesSeleccionats(seleccio);
                return 1;
            }
            // An identifier under the minimum is skipped, but one past the elements ends the list:
            // the table is taken to be in ascending ID_GRAFIC order.
            if (uint64_t(v) < id_minim) continue;
            if (uint64_t(v) > n_elements) break;
            ig = uint32_t(v);
        }
        OBJECTE_SELECCIONAT *o = &seleccio->llista[seleccio->nObjectes];
        o->marca = 0;
        o->grup = 0;
        o->IdGrafic = ig;
        o->registre = r;
        // Distinct objects are counted against the previous entry only, so equal identifiers must
        // be adjacent: 3, 3, 5 gives nObjectes 3 and nObjectesDiferents 2.
        if (seleccio->nObjectes == 0 || seleccio->llista[seleccio->nObjectes - 1].IdGrafic != ig)
            seleccio->nObjectesDiferents++;
        seleccio->nObjectes++;
    }
    return 0;
}

} // namespace

// Returns 0 with a list of at least one object, -1 when nothing was selected and 1 on failure. Bit
// 0x02 of opcions silences only the notice for an empty result; failures are still shown.
int ConstrueixLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio, const char *capa, int opcions)
{
    const bool silenci = (opcions & 0x02) != 0;
    const std::string ext = ExtensioDeSel(capa);
    const bool shp = _stricmp(ext.c_str(), "shp") == 0;
    const char *sufix = shp ? ".dbf" : DonaSufixDBFTopologia(ext.c_str());
    if (!*sufix) {
        MostraMissatgeErrorId(166);
        return 1;
    }
    // Polygon identifiers are taken from 1, so a record of polygon 0 is left out of the list.
    const uint32_t id_minim = strcmp(sufix, "P.dbf") == 0 ? 1 : 0;
    const std::string nom_taula = ArrelDeSel(capa) + sufix;
    BDXP *bd = LlegeixBDXPAmbREL(nom_taula.c_str());
    if (!bd) return 1;
    // Must come before the selection is applied: it points the named conditions at fields of this
    // very table.
    if (NomenaCampsCondicionsSel(seleccio->seleccio, bd)) {
        TancaIAlliberaBDXP(bd);
        return 1;
    }
    uint32_t n = 0;
    int32_t *registres = nullptr;
    if (AplicaSeleccioRegistres(bd, nullptr, seleccio->seleccio, nullptr, &n, &registres) != 0) {
        TancaIAlliberaBDXP(bd);
        return 1;
    }
    auto allibera = [&]() {
        free(registres);
        TancaIAlliberaBDXP(bd);
    };
    const uint64_t n_taula = bd->nRegistres;
    if (n == 0) {
        if (!silenci) MostraMissatgeInformacio(FormataMissatge(330, (unsigned long long)n_taula).c_str());
        allibera();
        return -1;
    }
    uint32_t n_elements = UINT32_MAX;
    TaulaSel t;
    CampSel id;
    if ((!shp && LlegeixCapaLlistaSel(capa, ext.c_str(), bd, nom_taula, &n_elements, &t, &id)) ||
        OmpleLlistaSel(seleccio, registres, n, shp, t, id, id_minim, n_elements)) {
        allibera();
        return 1;
    }
    // The selection may have taken only records that the filter drops, such as polygon 0 alone. A
    // polygon table of 51 records is announced as 50.
    if (seleccio->nObjectes == 0) {
        if (!silenci) MostraMissatgeInformacio(FormataMissatge(330, (unsigned long long)(n_taula - id_minim)).c_str());
        AlliberaLlistaObjectesSeleccionats(seleccio);
        allibera();
        return -1;
    }
    allibera();
    return 0;
}

// ---- The context ----

int ComprovaCapcaleraSel(const char *nom, const char *ext, CAPCALERA_VECTOR *cap)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    const int r = LlegeixCapcaleraVector(f, ext, cap);
    fclose(f);
    // Result 3 and an unsupported version share one message; only 1.0 and 1.1 pass. The version is
    // looked at only when r is 0, since otherwise cap may not be filled.
    if (r == 3 || (r == 0 && !(cap->VersioMajor == 1 && cap->VersioMinor <= 1))) {
        MostraMissatgeErrorId(167);
        return 1;
    }
    if (r != 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    return 0;
}

// Needs TaulaOrigen already opened by ObreOrigenSeleccio: the field's place comes from that
// description, the bytes from a fresh image of the same file.
int CarregaTaulaOrigenSel(const CONTEXT_SELECCIO *c, TaulaSel *t, CampSel *id)
{
    const std::string nom = std::string(c->ArrelOrigen) + DonaSufixDBFTopologia(c->ExtensioOrigen);
    if (!CarregaTaulaSel(nom.c_str(), t)) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    *id = CampIdGraficSel(c->TaulaOrigen);
    if (id->i < 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    return 0;
}

// On a failure it leaves in c whatever it had already taken, so AlliberaOrigenSeleccio has to be
// called in either case.
int ObreOrigenSeleccio(CONTEXT_SELECCIO *c)
{
    c->ExtensioDesti = c->ExtensioOrigen == ExtensioSelNod ? ExtensioSelPnt : c->ExtensioOrigen;
    const std::string nom = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    CAPCALERA_VECTOR cap;
    if (ComprovaCapcaleraSel(nom.c_str(), c->ExtensioOrigen + 1, &cap)) return 1;
    c->es3D = c->ExtensioOrigen == ExtensioSelNod ? 0 : uint8_t(cap.flags & VEC_3D);
    c->nElementsOrigen = cap.nElements;
    // Polygons and nodes take their coordinates from arcs, so the arc file is found and checked
    // too: a polygon layer is asked for its own, while a node layer shares its root with its arcs.
    if (c->ExtensioOrigen == ExtensioSelPol || c->ExtensioOrigen == ExtensioSelNod) {
        if (c->ExtensioOrigen == ExtensioSelPol) {
            char arc[MAX_PATH];
            if (!*DonaArcSourceDePol(arc, nom.c_str())) return 1;
            c->ArrelArcs = strdup(ArrelDeSel(arc).c_str());
        } else
            c->ArrelArcs = strdup(c->ArrelOrigen);
        if (!c->ArrelArcs) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        const std::string arcs = std::string(c->ArrelArcs) + ".arc";
        CAPCALERA_VECTOR capa;
        if (ComprovaCapcaleraSel(arcs.c_str(), "arc", &capa)) return 1;
        c->nArcs = capa.nElements;
    }
    const std::string taula = std::string(c->ArrelOrigen) + DonaSufixDBFTopologia(c->ExtensioOrigen);
    c->TaulaOrigen = LlegeixBDXPAmbREL(taula.c_str());
    if (!c->TaulaOrigen) return 1;
    c->vertexs = static_cast<PUNT_2D *>(malloc(sizeof(PUNT_2D)));
    if (!c->vertexs) MostraMissatgeErrorId(264);
    c->nVertexsReservats = c->vertexs ? 1 : 0;
    return 0;
}

// Undoes ObreOrigenSeleccio and clears the pointers, so a second call does nothing. Open files are
// the affair of TancaFitxersOrigenSeleccio, and ArrelOrigen stays with whoever allocated it.
void AlliberaOrigenSeleccio(CONTEXT_SELECCIO *c)
{
    if (c->TaulaOrigen) TancaIAlliberaBDXP(c->TaulaOrigen);
    c->TaulaOrigen = nullptr;
    free(c->vertexs);
    c->vertexs = nullptr;
    c->nVertexsReservats = 0;
    free(c->ArrelArcs);
    c->ArrelArcs = nullptr;
}

// Sets fGeometria to the file with the coordinates: the arc file for polygons and nodes, whose own
// file goes to fTopologia, and the layer itself for points and arcs. On a failure neither file
// stays open.
int ObreFitxersOrigenSeleccio(CONTEXT_SELECCIO *c, const char *mode)
{
    const bool amb_arcs = c->ExtensioOrigen == ExtensioSelPol || c->ExtensioOrigen == ExtensioSelNod;
    if (amb_arcs) {
        const std::string t = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
        c->fTopologia = ObreFitxer(t.c_str(), mode);
        if (!c->fTopologia) {
            MostraMissatgeErrorId(3, t.c_str());
            return 1;
        }
    }
    const std::string g = amb_arcs ? std::string(c->ArrelArcs) + ".arc" : std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    c->fGeometria = ObreFitxer(g.c_str(), mode);
    if (!c->fGeometria) {
        MostraMissatgeErrorId(3, g.c_str());
        if (c->fTopologia) fclose(c->fTopologia);
        c->fTopologia = nullptr;
        return 1;
    }
    return 0;
}

void TancaFitxersOrigenSeleccio(CONTEXT_SELECCIO *c)
{
    const bool amb_arcs = c->ExtensioOrigen == ExtensioSelPol || c->ExtensioOrigen == ExtensioSelNod;
    // fclose is tested because buffered writes may fail only then, when the mode allows writing.
    // The pointers are cleared in any case: after fclose the stream is gone.
    if (c->fGeometria && fclose(c->fGeometria) != 0)
        MostraMissatgeErrorId(26, amb_arcs ? c->ArrelArcs : c->ArrelOrigen);
    if (c->fTopologia && fclose(c->fTopologia) != 0) MostraMissatgeErrorId(26, c->ArrelOrigen);
    c->fGeometria = c->fTopologia = nullptr;
}

// ---- Node positions ----

PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *fnod, FILE *farc)
{
    // Goes from the node's record to the first arc of its list, and from that arc's record to its
    // first or last vertex. All reads share b, so each value has to be taken out before the next
    // read; punt is written only once everything has succeeded.
    uint8_t b[MIDA_REGISTRE_ARC];
    auto Llegeix = [&](FILE *f, uint64_t o, size_t n) {
        return f && _fseeki64(f, int64_t(o), SEEK_SET) == 0 && fread(b, 1, n, f) == n;
    };
    auto U32 = [&](size_t o) { return octets::U32(b + o); };
    // The count at 40 is checked before the second read overwrites b. Node records take 8 bytes
    // from 48, so node 5 is at 88; a node without arcs has no position to give.
    if (!punt || !Llegeix(fnod, 40, 4) || node >= U32(0) || !Llegeix(fnod, 48 + 8ull * node, 8)) return nullptr;
    const uint16_t n_arcs = octets::U16(b);
    const uint32_t llista = U32(4);
    if (n_arcs == 0 || !Llegeix(fnod, llista, 4)) return nullptr;
    const uint32_t arc = U32(0);
    if (!Llegeix(farc, 40, 4) || arc >= U32(0) || !Llegeix(farc, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, MIDA_REGISTRE_ARC))
        return nullptr;
    REGISTRE_ARC r;
    DescodificaRegistreArc(&r, b);
    if (r.N_VERTEXS == 0 || (r.NODE_INI != node && r.NODE_FI != node)) return nullptr;
    // A vertex takes 16 bytes, so the last of 4 is 48 past the first. A closed arc, with the node
    // at both ends, uses its first vertex.
    const uint64_t v = r.OffsetPrimerVertex + (r.NODE_INI == node ? 0 : 16ull * (r.N_VERTEXS - 1));
    if (!Llegeix(farc, v, 16)) return nullptr;
    punt->x = octets::F64(b);
    punt->y = octets::F64(b + 8);
    return punt;
}

// Orders by X and then Y with exact comparison, no tolerance, in the form that qsort takes; ends
// at the same position compare as 0 whatever their arcs.
int ComparaExtremsArcXY(const void *a, const void *b)
{
    const EXTREM_ARC &p = *static_cast<const EXTREM_ARC *>(a), &q = *static_cast<const EXTREM_ARC *>(b);
    if (p.X != q.X) return p.X < q.X ? -1 : 1;
    if (p.Y != q.Y) return p.Y < q.Y ? -1 : 1;
    return 0;
}

// extrems must be sorted by ComparaExtremsArcXY, while LlegeixExtremsArcs returns them in arc
// order. Gives the node of some end at exactly that position, not necessarily the first, or -1.
int32_t CercaExtremArcPerCoordenades(PUNT_2D punt, const EXTREM_ARC *extrems, uint32_t n)
{
    EXTREM_ARC clau{};
    clau.X = punt.x;
    clau.Y = punt.y;
    uint32_t a = 0, b = n;
    while (a < b) {
        const uint32_t m = a + (b - a) / 2;
        const int r = ComparaExtremsArcXY(&extrems[m], &clau);
        if (r == 0) return int32_t(extrems[m].node);
        if (r < 0) a = m + 1;
        else b = m;
    }
    return -1;
}

// Two entries for each arc, start and end: those of arc i are at 2i and 2i + 1. The caller frees
// the array. A failure gives null with n at 0, and one unreadable arc discards them all.
EXTREM_ARC *LlegeixExtremsArcs(FILE *farc, uint32_t *n)
{
    *n = 0;
    CAPCALERA_VECTOR cap;
    if (!farc || fseek(farc, 0, SEEK_SET) != 0) return nullptr;
    const int r = LlegeixCapcaleraVector(farc, "arc", &cap);
    if (r == 3 || (r == 0 && !(cap.VersioMajor == 1 && cap.VersioMinor <= 1))) {
        MostraMissatgeErrorId(167);
        return nullptr;
    }
    if (r != 0) {
        MostraMissatgeErrorId(62);
        return nullptr;
    }
    // The count bounds nothing until the file holds the records.
    if (_fseeki64(farc, 0, SEEK_END) != 0) return nullptr;
    const int64_t mida = _ftelli64(farc);
    if (mida < 0 || MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * cap.nElements > uint64_t(mida)) return nullptr;
    // The extra entry keeps an empty layer from asking for 0 bytes, whose result could be null and
    // pass for a failure.
    EXTREM_ARC *e = static_cast<EXTREM_ARC *>(calloc(2 * size_t(cap.nElements) + 1, sizeof(EXTREM_ARC)));
    if (!e) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    uint8_t b[MIDA_REGISTRE_ARC];
    for (uint32_t i = 0; i < cap.nElements; i++) {
        REGISTRE_ARC a;
        uint8_t v[16];
        bool ok = _fseeki64(farc, MIDA_CAPCALERA_VECTOR + int64_t(MIDA_REGISTRE_ARC) * i, SEEK_SET) == 0 &&
                  fread(b, 1, sizeof b, farc) == sizeof b;
        if (ok) DescodificaRegistreArc(&a, b);
        ok = ok && a.N_VERTEXS > 0;
        for (int k = 0; ok && k < 2; k++) {
            const uint64_t o = a.OffsetPrimerVertex + (k ? 16ull * (a.N_VERTEXS - 1) : 0);
            ok = _fseeki64(farc, int64_t(o), SEEK_SET) == 0 && fread(v, 1, 16, farc) == 16;
            if (!ok) break;
            const std::string s(reinterpret_cast<const char *>(v), 16);
            OmpleExtremArc(&e[2 * size_t(i) + size_t(k)], SelF64(s, 0), SelF64(s, 8), uint8_t(k), i, k ? a.NODE_FI : a.NODE_INI);
        }
        if (!ok) {
            free(e);
            return nullptr;
        }
    }
    *n = 2 * cap.nElements;
    return e;
}

// ---- DBF structure ----

int64_t DonaNombreRegistresDBF(FILE *f)
{
    uint8_t b[4];
    if (!f || fseek(f, 4, SEEK_SET) != 0 || fread(b, 1, 4, f) != 4) return -1;
    return int64_t(octets::U32(b));
}

bool EstructuraIgualSel(const std::string &a, const std::string &b)
{
    if (a.size() < 32 || b.size() < 32 || a[0] != b[0] || SelU16(a, 8) != SelU16(b, 8)) return false;
    if (uint8_t(a[0]) == VERSIO_DBF_ESTESA && SelU16(a, 30) != SelU16(b, 30)) return false;
    uint32_t cap = SelU16(a, 8);
    // The header's length is rounded down to whole 32-byte blocks plus the terminator: 130 becomes
    // 129, and (129 - 33) / 32 gives 3 fields. The extended version skips the rounding.
    if (uint8_t(a[0]) != VERSIO_DBF_ESTESA) cap = (cap - 1) / 32 * 32 + 1;
    const size_t n = cap >= 33 ? (cap - 33) / 32 : 0;
    if (32 + 32 * n > a.size() || 32 + 32 * n > b.size()) return false;
    return a.compare(32, 32 * n, b, 32, 32 * n) == 0;
}

// Both files are read whole, so their positions move. 0 means different structures, but also a
// file that could not be read.
int ComparaEstructuraDBF(FILE *a, FILE *b)
{
    std::string ba, bb;
    if (!LlegeixFitxerSencerSel(a, &ba) || !LlegeixFitxerSencerSel(b, &bb)) return 0;
    return EstructuraIgualSel(ba, bb) ? 1 : 0;
}

// ---- Same objects ----

namespace {
// Envelopes whose members all differ by less than 1e-5.
bool EnvolupantsIguals(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return std::fabs(a.MinX - b.MinX) < 1e-5 && std::fabs(a.MaxX - b.MaxX) < 1e-5 && std::fabs(a.MinY - b.MinY) < 1e-5 &&
           std::fabs(a.MaxY - b.MaxY) < 1e-5;
}
bool PuntsCoincidents(const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1.0000000000000002e-10;
}
} // namespace

// What the pointers hold depends on extensio: points for points and nodes; arc records with their
// vertices; polygon records with their arc lists. The record fields are compared first, so the
// longer walk is made only when they agree. An unknown extension, or a constant's text at another
// address, gives 0.
int SonObjectesIguals(const void *a, const void *b, const void *dades_a, const void *dades_b, const char *extensio)
{
    if (!a || !b) return 0;
    if (extensio == ExtensioSelPnt || extensio == ExtensioSelNod)
        return PuntsCoincidents(*static_cast<const PUNT_2D *>(a), *static_cast<const PUNT_2D *>(b)) ? 1 : 0;
    if (extensio == ExtensioSelArc) {
        const REGISTRE_ARC &ra = *static_cast<const REGISTRE_ARC *>(a), &rb = *static_cast<const REGISTRE_ARC *>(b);
        if (ra.N_VERTEXS != rb.N_VERTEXS || std::fabs(ra.LONG_ARC - rb.LONG_ARC) > 1e-5 ||
            !EnvolupantsIguals(ra.envolupant, rb.envolupant))
            return 0;
        const PUNT_2D *va = static_cast<const PUNT_2D *>(dades_a), *vb = static_cast<const PUNT_2D *>(dades_b);
        if (ra.N_VERTEXS && (!va || !vb)) return 0;
        // Vertices are compared in order, so the same line drawn in the opposite direction counts
        // as different.
        for (uint32_t i = 0; i < ra.N_VERTEXS; i++)
            if (!PuntsCoincidents(va[i], vb[i])) return 0;
        return 1;
    }
    if (extensio == ExtensioSelPol) {
        const REGISTRE_POLIGON &pa = *static_cast<const REGISTRE_POLIGON *>(a), &pb = *static_cast<const REGISTRE_POLIGON *>(b);
        if (pa.N_ARCS != pb.N_ARCS || pa.NArcsExterior != pb.NArcsExterior || pa.N_POLIG != pb.N_POLIG ||
            std::fabs(pa.PERIMETRE - pb.PERIMETRE) > 1e-5 || std::fabs(pa.AREA - pb.AREA) > 1e-5 ||
            !EnvolupantsIguals(pa.envolupant, pb.envolupant))
            return 0;
        const ENTRADA_LLISTA_ARCS *la = static_cast<const ENTRADA_LLISTA_ARCS *>(dades_a),
                                  *lb = static_cast<const ENTRADA_LLISTA_ARCS *>(dades_b);
        if (pa.N_ARCS && (!la || !lb)) return 0;
        // The lists as their 5-byte file entries.
        for (uint32_t q = 0; q < pa.N_ARCS; q++)
            if (la[q].flags != lb[q].flags || la[q].arc != lb[q].arc) return 0;
        return 1;
    }
    return 0;
}

// Angle from the chosen end towards its neighbouring vertex, with negative results moved up a full
// turn: a neighbour straight below gives atan2 -π/2, returned as 3π/2. 0 is also the answer for
// fewer than two vertices or two that coincide.
double DonaAngleExtremArc(uint8_t des_de_inici, const PUNT_2D *v, uint32_t n)
{
    if (!v || n < 2) return 0;
    const PUNT_2D &a = des_de_inici ? v[0] : v[n - 1];
    const PUNT_2D &b = des_de_inici ? v[1] : v[n - 2];
    if (a.x == b.x && a.y == b.y) return 0;
    double t = atan2(b.y - a.y, b.x - a.x);
    if (t < 0) t += 2 * M_PI;
    return t;
}

// ---- The driver ----

CapaTemporalSel::~CapaTemporalSel()
{
    if (nom.empty()) return;
    if (sde) {
        EsborraImportadaSDESel(nom);
        return;
    }
    if (sdo) {
        EsborraImportadaSDOSel(nom);
        return;
    }
    const std::string e = ExtensioDeSel(nom.c_str());
    if (_stricmp(e.c_str(), "pnt") == 0) EsborraFitxersPnt(nom.c_str());
    else if (_stricmp(e.c_str(), "pol") == 0) EsborraFitxersPol(nom.c_str());
    // Polygons lose their own files and then their arcs; an arc layer only this second part;
    // points have no arcs.
    if (_stricmp(e.c_str(), "pnt") != 0) EsborraFitxersArcNod((ArrelDeSel(nom.c_str()) + ".arc").c_str(), 0);
}

namespace {

// The imported layer structured (arcs with their nodes, polygons over them, or structured points) into a
// temporary of its kind in the imported layer's folder, where the tables that its documentation names stay
// within reach; both temporaries are removed when the save ends, the structured one first. 0 done; 1 after
// the message.
int EstructuraTemporalSel(const CapaTemporalSel &importada, CapaTemporalSel *estructurada)
{
    const std::string ext = "." + ExtensioDeSel(importada.nom.c_str());
    std::string carpeta = importada.nom;
    const size_t barra = carpeta.find_last_of("/\\");
    carpeta = barra == std::string::npos ? "." : carpeta.substr(0, barra);
    char *nom = CreaNomFitxerUnic(carpeta.c_str(), "TMP", ext.c_str(), 4, 0);
    if (!nom) {
        MostraMissatgeErrorId(42, (carpeta + "\\TMP" + ext).c_str());
        return 1;
    }
    // The name is stored before the structuring, so the destructor also removes what a failed run
    // leaves behind.
    estructurada->nom = nom;
    free(nom);
    const char *entrades[1] = {importada.nom.c_str()};
    return EstructuraCapesVectorials(estructurada->nom.c_str(), entrades, 1, nullptr, nullptr, nullptr, 1, 0, 0) == 0 ? 0 : 1;
}

// What the driver is asked to read: the source layer, the selection, and how the import shows itself.
struct PeticioOrigenSel {
    const char *origen;
    SELECCIO_OBJECTES *seleccio;
    uint8_t silenci;
    void *finestra_estat;
    int32_t id_control;
    int opcions;
};

// A shapefile imported into a temporary layer (structured when asked), once its selection is known to take
// something. 0 done, -1 nothing selected, 1 failure (reported).
int ImportaShapefileSel(const PeticioOrigenSel &p, CapaTemporalSel *temporal, CapaTemporalSel *estructurada, std::string *llegit)
{
    // The selection is first tried on the shapefile's own table, so nothing is imported for an
    // empty one. That list is dropped, since it numbers shapefile records; the driver builds
    // another on the imported layer.
    const int r = ConstrueixLlistaObjectesSeleccionats(p.seleccio, p.origen, p.silenci ? 0x02 : 0);
    if (r != 0) return r;
    AlliberaLlistaObjectesSeleccionats(p.seleccio);
    const std::string arrel_shp = ArrelDeSel(p.origen);
    PETICIO_IMPORTACIO_SHP peticio{};
    peticio.NomShp = arrel_shp.c_str();
    peticio.Escala = 1.0;
    const int ri = ImportaShapefile(&peticio, 0, 0, nullptr);
    // Taken before ri is tested, so that the temporary is removed even after a failed import.
    if (peticio.NomSortida && peticio.ExtensioSortida) temporal->nom = std::string(peticio.NomSortida) + peticio.ExtensioSortida;
    free(peticio.NomSortida);
    if (ri != 0) return 1;
    *llegit = temporal->nom;
    if (p.opcions & SELECCIO_ESTRUCTURA_IMPORTADA) {
        if (EstructuraTemporalSel(*temporal, estructurada)) return 1;
        *llegit = estructurada->nom;
    }
    return 0;
}

// The layer the selection is read from: the source itself, or a shapefile or database layer brought into
// the product's formats (its arcs then do not outlive the save: SELECCIO_ARCS_TEMPORALS in *opcions_context).
// 0 done, -1 nothing selected or imported, 1 failure (reported).
int ImportaOrigenSel(const PeticioOrigenSel &p, const std::string &ext, CapaTemporalSel *temporal, CapaTemporalSel *estructurada,
                     std::string *llegit, uint8_t *opcions_context)
{
    // Layers already in the product's formats match neither branch: llegit keeps the source's own
    // name and no temporary is set.
    const bool estructura = (p.opcions & SELECCIO_ESTRUCTURA_IMPORTADA) != 0;
    if (_stricmp(ext.c_str(), "rel") == 0) {
        int r;
        if (EsCapaDeGeoDatabaseSDE(p.origen))
            r = ImportaCapaSDESeleccio(p.origen, p.seleccio, p.silenci, p.finestra_estat, p.id_control, estructura, temporal);
        else if (!EsCapaDeGeoDatabaseODBC_SDO(p.origen)) {
            MostraMissatgeErrorId(49, p.origen);
            return 1;
        } else
            r = ImportaCapaSDOSeleccio(p.origen, p.seleccio, p.silenci, p.finestra_estat, p.id_control, estructura, temporal);
        if (r != 0) return r;
        *llegit = temporal->nom;
        *opcions_context |= SELECCIO_ARCS_TEMPORALS;
    } else if (_stricmp(ext.c_str(), "shp") == 0) {
        const int r = ImportaShapefileSel(p, temporal, estructurada, llegit);
        if (r != 0) return r;
        *opcions_context |= SELECCIO_ARCS_TEMPORALS;
    }
    return 0;
}

} // namespace

// Shared by the database kinds, which supply the import and the count as callbacks. It reads the
// REL's metadata, finds in it the context of the kind tipus, resolves the conditions on the
// layer's table and passes all of it to importa, whose result is returned unless the count after
// an empty import fails, which gives 1.
int ImportaCapaBDSeleccio(const char *rel, uint8_t tipus, SELECCIO_OBJECTES *seleccio, uint8_t silenci,
                          const IMPORTACIO_BD_SELECCIO *importacio)
{
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetadades(rel, &md, nullptr, 0) & MD_ERROR) {
        if (md) AlliberaMetadades(md);
        return 1;
    }
    void *capa =
        md && md->OrigenBDEspacial && md->OrigenBDEspacial->tipus == tipus ? md->OrigenBDEspacial->context : nullptr;
    if (!capa) {
        MostraMissatgeErrorId(49, rel);
        if (md) AlliberaMetadades(md);
        return 1;
    }
    SELECCIO_REGISTRES *sr = seleccio ? seleccio->seleccio : nullptr;
    const int n = sr ? DonaNCondicionsSeleccio(sr, 0) : 0;
    int r = 0;
    for (int i = 0; i < n && r == 0; i++) {
        CONDICIO_SELECCIO &cs = sr->condicio[i];
        // Any earlier access is released first. The new one is resolved against md's table and is
        // therefore dropped again before md goes.
        AlliberaAccesACampBD4(&cs.acces);
        if (!Cadena_a_AccesACampBD4(&md->taula, &cs.acces, cs.NomCamp, 7, 1)) r = 1;
    }
    if (r == 0) r = importacio->importa(capa, &md->taula, seleccio, importacio->dades);
    // Nothing taken is no failure, yet it is said, with what the server holds, unless asked for quiet.
    uint64_t n_registres = 0;
    if (r == -1 && !silenci) {
        if (importacio->compte(capa, &n_registres, importacio->dades) == 0)
            MostraMissatgeInformacio(FormataMissatge(330, (unsigned long long)n_registres).c_str());
        else
            r = 1;
    }
    // The selection is evaluated on the imported layer's own table afterwards.
    for (int i = 0; i < n; i++) AlliberaAccesACampBD4(&sr->condicio[i].acces);
    AlliberaMetadades(md);
    return r;
}

// Gives -1 when nothing is selected, 1 for a failure before the save, else the save's result. The
// early returns need no cleaning: temporal and estructurada delete their layers as they are
// destroyed.
int PreparaVectorEstructuratTemporal(const char *desti, const char *origen, SELECCIO_OBJECTES *seleccio,
                                     uint8_t silenci, void *finestra_estat, int32_t id_control, int opcions)
{
    (void)finestra_estat;
    (void)id_control;
    const std::string ext = ExtensioDeSel(origen);
    static const char *const kAcceptades[] = {"pnt", "arc", "nod", "pol", "rel", "shp"};
    bool acceptada = false;
    for (const char *a : kAcceptades) acceptada = acceptada || _stricmp(ext.c_str(), a) == 0;
    if (!acceptada) {
        MostraMissatgeErrorId(49, origen);
        return 1;
    }
    // Shapefiles and database layers are read through a temporary layer of the product's formats.
    CapaTemporalSel temporal, estructurada; // the structured one goes first
    std::string llegit = origen;
    uint8_t opcions_context = uint8_t(opcions & 0xFF);
    const PeticioOrigenSel peticio{origen, seleccio, silenci, finestra_estat, id_control, opcions};
    const int ri = ImportaOrigenSel(peticio, ext, &temporal, &estructurada, &llegit, &opcions_context);
    if (ri != 0) return ri;
    const std::string ext_llegit = ExtensioDeSel(llegit.c_str());
    // Built on the layer actually read, so its records and identifiers are those the save will
    // find.
    const int r = ConstrueixLlistaObjectesSeleccionats(seleccio, llegit.c_str(), silenci ? 0x02 : 0);
    if (r != 0) return r;
    const char *ext_origen = ExtensioConstantSel(ext_llegit.c_str());
    const std::string ext_desti = ExtensioDeSel(desti);
    // The destination must have the extension of the layer read, not of the source: a polygon
    // shapefile needs a .pol name.
    if (!ext_origen || _stricmp(ext_desti.c_str(), ext_llegit.c_str()) != 0) {
        MostraMissatgeErrorId(49, desti);
        return 1;
    }
    std::string arrel_origen = ArrelDeSel(llegit.c_str()), arrel_desti = ArrelDeSel(desti);
    CONTEXT_SELECCIO c{};
    c.ArrelOrigen = strdup(arrel_origen.c_str());
    if (!c.ArrelOrigen) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c.ExtensioOrigen = ext_origen;
    c.ArrelDesti = arrel_desti.c_str();
    c.opcions = opcions_context;
    c.finestra = EnvolupantBuitSel();
    int resultat = ObreOrigenSeleccio(&c);
    if (resultat == 0) resultat = DesaVectorEstructuratFruitSeleccio(&c, seleccio);
    AlliberaOrigenSeleccio(&c);
    free(c.ArrelOrigen);
    return resultat;
}
