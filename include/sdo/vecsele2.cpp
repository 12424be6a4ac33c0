// Selections of a vector layer saved as structured layers: the list of selected objects built from a record
// selection, the context over the source layer, and the save of points, nodes (as points) and arcs with
// their rebuilt node layer and node table. Every destination file is built in memory, written beside its
// final name, and all are put in place as one layer only when every one is whole.
#include "sdo/vecsele2.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "geometry/mesurpla.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "rel/accescamp.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"
#include "sdo/sdo_importa.h"
#include "topo/GiraPol.h"
#include "topo/ciclarX.h"
#include "topo/girapol.h"
#include "topogen/estructuracio.h"
#include "vector/importshp.h"
#include "rel/f_dbf_seleccio.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

const char ExtensioSelPnt[] = ".pnt";
const char ExtensioSelArc[] = ".arc";
const char ExtensioSelNod[] = ".nod";
const char ExtensioSelPol[] = ".pol";

namespace {

const char kModulVecsele[] = "..\\include\\topo\\vecsele2";
const unsigned kSenseAltimetriaSel = 411; // "File %s has no altimetric information ..."
const unsigned kAmbAltimetriaSel = 412;   // "File %s has altimetric information ..."

// ---- Little-endian fields of in-memory file images ----
uint32_t SelU32(const std::string &b, size_t o)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | uint8_t(b[o + size_t(i)]);
    return v;
}
uint16_t SelU16(const std::string &b, size_t o)
{
    return uint16_t(uint8_t(b[o]) | (uint8_t(b[o + 1]) << 8));
}
double SelF64(const std::string &b, size_t o)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | uint8_t(b[o + size_t(i)]);
    double d;
    memcpy(&d, &v, 8);
    return d;
}
void SelPosaU32(std::string *b, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; i++) (*b)[o + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void SelAfegeixF64(std::string *b, double d)
{
    uint64_t v;
    memcpy(&v, &d, 8);
    for (int i = 0; i < 8; i++) b->push_back(char((v >> (8 * i)) & 0xFF));
}
void SelAfegeixU32(std::string *b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b->push_back(char((v >> (8 * i)) & 0xFF));
}

bool LlegeixFitxerSencer(FILE *f, std::string *b)
{
    if (!f || fseek(f, 0, SEEK_END) != 0) return false;
    const long n = ftell(f);
    if (n < 0 || fseek(f, 0, SEEK_SET) != 0) return false;
    b->assign(size_t(n), '\0');
    return n == 0 || fread(&(*b)[0], 1, size_t(n), f) == size_t(n);
}
bool LlegeixFitxerNom(const char *nom, std::string *b)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) return false;
    const bool ok = LlegeixFitxerSencer(f, b);
    fclose(f);
    return ok;
}

const char *ExtensioConstant(const char *ext)
{
    if (*ext == '.') ext++;
    if (_stricmp(ext, "pnt") == 0) return ExtensioSelPnt;
    if (_stricmp(ext, "arc") == 0) return ExtensioSelArc;
    if (_stricmp(ext, "nod") == 0) return ExtensioSelNod;
    if (_stricmp(ext, "pol") == 0) return ExtensioSelPol;
    return nullptr;
}

std::string ExtensioDe(const char *cami)
{
    const char *barra = strrchr(cami, '/');
    const char *barra2 = strrchr(cami, '\\');
    if (barra2 > barra) barra = barra2;
    const char *punt = strrchr(cami, '.');
    if (!punt || (barra && punt < barra)) return "";
    return std::string(punt + 1).substr(0, 8);
}
std::string ArrelDe(const char *cami)
{
    const std::string e = ExtensioDe(cami);
    std::string s = cami;
    return e.empty() && s.back() != '.' ? s : s.substr(0, s.size() - e.size() - 1);
}

ENVOLUPANT EnvolupantBuit()
{
    return ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
}
void AmpliaEnvolupant(ENVOLUPANT *e, double x, double y)
{
    e->MinX = std::min(e->MinX, x);
    e->MaxX = std::max(e->MaxX, x);
    e->MinY = std::min(e->MinY, y);
    e->MaxY = std::max(e->MaxY, y);
}
void AmpliaEnvolupant(ENVOLUPANT *e, const ENVOLUPANT &o)
{
    AmpliaEnvolupant(e, o.MinX, o.MinY);
    AmpliaEnvolupant(e, o.MaxX, o.MaxY);
}

// A DBF table held in memory as its file bytes: header, records and the field that carries ID_GRAFIC.
struct TaulaSel {
    std::string b;
    uint32_t cap = 0, mida = 0, n = 0;
};
bool CarregaTaula(const char *nom, TaulaSel *t)
{
    if (!LlegeixFitxerNom(nom, &t->b) || t->b.size() < 32) return false;
    t->n = SelU32(t->b, 4);
    t->cap = SelU16(t->b, 8);
    t->mida = SelU16(t->b, 10);
    return t->mida > 0 && t->cap <= t->b.size() && uint64_t(t->cap) + uint64_t(t->mida) * t->n <= t->b.size();
}
std::string RegistreTaula(const TaulaSel &t, uint32_t r)
{
    return t.b.substr(t.cap + size_t(r) * t.mida, t.mida);
}

// Offset in the record (after the deletion byte) and width of field i.
struct CampSel {
    int32_t i = -1;
    uint32_t offset = 0, amplada = 0;
};
CampSel TrobaCamp(const BDXP *bd, int32_t i)
{
    CampSel c;
    if (i < 0 || uint32_t(i) >= bd->ncamps) return c;
    c.i = i;
    c.offset = 1;
    for (int32_t j = 0; j < i; j++) c.offset += DonaAmpladaCampBDXP(bd, -1, uint32_t(j));
    c.amplada = DonaAmpladaCampBDXP(bd, -1, uint32_t(i));
    return c;
}
// The field that links the graphic identifier: the table's own mark, else a field named ID_GRAFIC.
CampSel CampIdGrafic(const BDXP *bd)
{
    return TrobaCamp(bd, bd->IdGrafic < bd->ncamps ? int32_t(bd->IdGrafic) : CercaIndexCamp(bd, -1, "ID_GRAFIC"));
}
// The number right-justified in the field; false when it does not fit.
bool PosaNombre(std::string *registre, const CampSel &c, uint64_t v)
{
    if (c.i < 0) return true;
    char buf[32];
    const int n = snprintf(buf, sizeof buf, "%*llu", int(c.amplada), (unsigned long long)v);
    if (n < 0 || uint32_t(n) != c.amplada || c.offset + c.amplada > registre->size()) return false;
    memcpy(&(*registre)[c.offset], buf, c.amplada);
    return true;
}
int64_t LlegeixNombre(const std::string &registre, const CampSel &c)
{
    if (c.i < 0 || c.offset + c.amplada > registre.size()) return -1;
    const std::string s = registre.substr(c.offset, c.amplada);
    char *fi = nullptr;
    const long long v = strtoll(s.c_str(), &fi, 10);
    return fi == s.c_str() ? -1 : v;
}
// The table file: the source's header with the count and the records.
std::string FesTaula(const TaulaSel &model, const std::vector<std::string> &registres)
{
    std::string b = model.b.substr(0, model.cap);
    SelPosaU32(&b, 4, uint32_t(registres.size()));
    for (const std::string &r : registres) b += r;
    b.push_back(char(0x1A));
    return b;
}

std::string FesCapcalera(const char *tipus, uint8_t flags, const ENVOLUPANT &env, uint32_t n)
{
    // Type, version " 1.1" as text, flags.
    std::string b(tipus, 3);
    b += " 1.1";
    b.push_back(char(flags));
    SelAfegeixF64(&b, env.MinX);
    SelAfegeixF64(&b, env.MaxX);
    SelAfegeixF64(&b, env.MinY);
    SelAfegeixF64(&b, env.MaxY);
    SelAfegeixU32(&b, n);
    b.append(4, '\0');
    return b;
}

// The files of a save, written beside their names and put in place as one layer once every one is whole:
// a failure, or a kill at any step, leaves the old layer whole (the next writer in the folder finishes or
// undoes what a killed save left).
struct FitxersSortida {
    // capa: the destination's main file, which names the save's journals.
    explicit FitxersSortida(const std::string &capa) : escriptura(capa.c_str()) {}
    FitxersSortida(const FitxersSortida &) = delete;
    FitxersSortida &operator=(const FitxersSortida &) = delete;
    EscripturaConjunta escriptura;
    std::vector<std::pair<std::string, std::string>> fitxers; // final name, bytes
    std::vector<std::pair<std::string, std::string>> escrits; // final name, working file already written
    void Afegeix(const std::string &nom, std::string b) { fitxers.emplace_back(nom, std::move(b)); }
    void AfegeixEscrit(const std::string &nom, const std::string &temporal) { escrits.emplace_back(nom, temporal); }
    // A working name of this save beside nom, noted so that it goes when the save ends. False after message
    // 51 naming nom.
    bool NomTreball(const std::string &nom, std::string *treball)
    {
        if (escriptura.NomTreball(nom.c_str(), false, treball)) return true;
        MostraMissatgeErrorId(51, nom.c_str());
        return false;
    }
    // The working files already written go.
    void Descarta()
    {
        for (const auto &e : escrits) EsborraFitxer(e.second.c_str());
        escrits.clear();
    }
    int Escriu()
    {
        for (const auto &f : fitxers) {
            std::string t;
            FILE *s = escriptura.Obre(f.first.c_str(), &t);
            if (!s) {
                MostraMissatgeErrorId(51, f.first.c_str());
                Descarta();
                return 1;
            }
            const bool ok = fwrite(f.second.data(), 1, f.second.size(), s) == f.second.size();
            if (fclose(s) != 0 || !ok) {
                MostraMissatgeErrorId(64, f.first.c_str());
                Descarta();
                return 1;
            }
        }
        for (const auto &e : escrits) escriptura.Substituira(e.first.c_str(), e.second.c_str());
        escrits.clear();
        std::string fallat;
        if (escriptura.Substitueix(&fallat) != 0) {
            MostraMissatgeErrorId(51, fallat.c_str());
            return 1;
        }
        return 0;
    }
};

void ErrorInternVecsele(long linia)
{
    std::string t = FormataMissatge(486, linia, kModulVecsele);
    t += stb(0, 484, IDIOMA_ACTUAL);
    MostraMissatgeError(t.c_str());
}

} // namespace

// ---- The list of selected objects ----

void AlliberaLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio)
{
    if (!seleccio) return;
    if (seleccio->llista) AlliberaMemoriaGlobal(seleccio->llista);
    seleccio->llista = nullptr;
    seleccio->nObjectes = seleccio->nObjectesDiferents = 0;
}

int ConstrueixLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio, const char *capa, int opcions)
{
    const bool silenci = (opcions & 0x02) != 0;
    const std::string ext = ExtensioDe(capa);
    const bool shp = _stricmp(ext.c_str(), "shp") == 0;
    const char *sufix = shp ? ".dbf" : DonaSufixDBFTopologia(ext.c_str());
    if (!*sufix) {
        MostraMissatgeErrorId(166);
        return 1;
    }
    const uint32_t id_minim = strcmp(sufix, "P.dbf") == 0 ? 1 : 0;
    const std::string nom_taula = ArrelDe(capa) + sufix;
    BDXP *bd = LlegeixBDXPAmbREL(nom_taula.c_str());
    if (!bd) return 1;
    // Conditions that name their field are evaluated on the field of that name of the table read (the
    // table of a layer imported from a shapefile holds the shapefile's fields after its own).
    SELECCIO_REGISTRES *sr = seleccio->seleccio;
    for (int i = 0; sr && i < DonaNCondicionsSeleccio(sr, 0); i++) {
        CONDICIO_SELECCIO &cs = sr->condicio[i];
        if (!cs.NomCamp || cs.taula != TAULA_CONDICIO_PRINCIPAL) continue;
        const int32_t camp = CercaIndexCamp(bd, -1, cs.NomCamp);
        if (camp < 0) {
            MostraMissatgeErrorAmbText(159, cs.NomCamp);
            TancaIAlliberaBDXP(bd);
            return 1;
        }
        cs.camp = camp;
        if (cs.acces.n_passos != 1 || !cs.acces.pas) {
            free(cs.acces.pas);
            cs.acces.pas = static_cast<PAS_ACCES_CAMP_BD4 *>(malloc(sizeof(PAS_ACCES_CAMP_BD4)));
            if (!cs.acces.pas) {
                cs.acces.n_passos = 0;
                MostraMissatgeErrorId(264);
                TancaIAlliberaBDXP(bd);
                return 1;
            }
            cs.acces.n_passos = 1;
        }
        cs.acces.pas[0].camp = uint32_t(camp);
        cs.acces.pas[0].taula = -1;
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
    if (!shp) {
        FILE *f = ObreFitxer(capa, "rb");
        CAPCALERA_VECTOR cap;
        if (!f || LlegeixCapcaleraVector(f, ext.c_str(), &cap) != 0) {
            if (f) fclose(f);
            MostraMissatgeErrorId(3, capa);
            allibera();
            return 1;
        }
        fclose(f);
        n_elements = cap.nElements;
        id = CampIdGrafic(bd);
        if (id.i < 0 || !CarregaTaula(nom_taula.c_str(), &t)) {
            MostraMissatgeErrorId(62);
            allibera();
            return 1;
        }
    }
    AlliberaLlistaObjectesSeleccionats(seleccio);
    const size_t bytes = sizeof(OBJECTE_SELECCIONAT) * size_t(n);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    seleccio->llista = h ? static_cast<OBJECTE_SELECCIONAT *>(GlobalLock(h)) : nullptr;
    if (!seleccio->llista) {
        if (h) GlobalFree(h);
        MostraMissatgeErrorId(256, (unsigned long long)bytes);
        allibera();
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = registres ? uint32_t(registres[i]) : i;
        uint32_t ig = r;
        if (!shp) {
            if (r >= t.n) break;
            const int64_t v = LlegeixNombre(RegistreTaula(t, r), id);
            if (v < 0) {
                MostraMissatgeErrorId(62);
                AlliberaLlistaObjectesSeleccionats(seleccio);
                allibera();
                return 1;
            }
            if (uint64_t(v) < id_minim) continue;
            if (uint64_t(v) > n_elements) break;
            ig = uint32_t(v);
        }
        OBJECTE_SELECCIONAT *o = &seleccio->llista[seleccio->nObjectes];
        o->marca = 0;
        o->grup = 0;
        o->IdGrafic = ig;
        o->registre = r;
        if (seleccio->nObjectes == 0 || seleccio->llista[seleccio->nObjectes - 1].IdGrafic != ig)
            seleccio->nObjectesDiferents++;
        seleccio->nObjectes++;
    }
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

namespace {
int ComprovaCapcaleraSel(const char *nom, const char *ext, CAPCALERA_VECTOR *cap)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    const int r = LlegeixCapcaleraVector(f, ext, cap);
    fclose(f);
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
} // namespace

int ObreOrigenSeleccio(CONTEXT_SELECCIO *c)
{
    c->ExtensioDesti = c->ExtensioOrigen == ExtensioSelNod ? ExtensioSelPnt : c->ExtensioOrigen;
    const std::string nom = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    CAPCALERA_VECTOR cap;
    if (ComprovaCapcaleraSel(nom.c_str(), c->ExtensioOrigen + 1, &cap)) return 1;
    c->es3D = c->ExtensioOrigen == ExtensioSelNod ? 0 : uint8_t(cap.flags & VEC_3D);
    c->nElementsOrigen = cap.nElements;
    if (c->ExtensioOrigen == ExtensioSelPol || c->ExtensioOrigen == ExtensioSelNod) {
        if (c->ExtensioOrigen == ExtensioSelPol) {
            char arc[MAX_PATH];
            if (!*DonaArcSourceDePol(arc, nom.c_str())) return 1;
            c->ArrelArcs = strdup(ArrelDe(arc).c_str());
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
    if (c->fGeometria && fclose(c->fGeometria) != 0)
        MostraMissatgeErrorId(26, amb_arcs ? c->ArrelArcs : c->ArrelOrigen);
    if (c->fTopologia && fclose(c->fTopologia) != 0) MostraMissatgeErrorId(26, c->ArrelOrigen);
    c->fGeometria = c->fTopologia = nullptr;
}

// ---- Node positions ----

PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *fnod, FILE *farc)
{
    uint8_t b[MIDA_REGISTRE_ARC];
    auto Llegeix = [&](FILE *f, uint64_t o, size_t n) {
        return f && _fseeki64(f, int64_t(o), SEEK_SET) == 0 && fread(b, 1, n, f) == n;
    };
    auto U32 = [&](size_t o) { return uint32_t(b[o]) | (uint32_t(b[o + 1]) << 8) | (uint32_t(b[o + 2]) << 16) | (uint32_t(b[o + 3]) << 24); };
    if (!punt || !Llegeix(fnod, 40, 4) || node >= U32(0) || !Llegeix(fnod, 48 + 8ull * node, 8)) return nullptr;
    const uint16_t n_arcs = uint16_t(b[0] | (b[1] << 8));
    const uint32_t llista = U32(4);
    if (n_arcs == 0 || !Llegeix(fnod, llista, 4)) return nullptr;
    const uint32_t arc = U32(0);
    if (!Llegeix(farc, 40, 4) || arc >= U32(0) || !Llegeix(farc, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, MIDA_REGISTRE_ARC))
        return nullptr;
    REGISTRE_ARC r;
    DescodificaRegistreArc(&r, b);
    if (r.N_VERTEXS == 0 || (r.NODE_INI != node && r.NODE_FI != node)) return nullptr;
    const uint64_t v = r.OffsetPrimerVertex + (r.NODE_INI == node ? 0 : 16ull * (r.N_VERTEXS - 1));
    if (!Llegeix(farc, v, 16)) return nullptr;
    const std::string v16(reinterpret_cast<const char *>(b), 16);
    punt->x = SelF64(v16, 0);
    punt->y = SelF64(v16, 8);
    return punt;
}

int ComparaExtremsArcXY(const void *a, const void *b)
{
    const EXTREM_ARC &p = *static_cast<const EXTREM_ARC *>(a), &q = *static_cast<const EXTREM_ARC *>(b);
    if (p.X != q.X) return p.X < q.X ? -1 : 1;
    if (p.Y != q.Y) return p.Y < q.Y ? -1 : 1;
    return 0;
}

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
    return int64_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

namespace {
bool EstructuraIgual(const std::string &a, const std::string &b)
{
    if (a.size() < 32 || b.size() < 32 || a[0] != b[0] || SelU16(a, 8) != SelU16(b, 8)) return false;
    if (uint8_t(a[0]) == VERSIO_DBF_ESTESA && SelU16(a, 30) != SelU16(b, 30)) return false;
    uint32_t cap = SelU16(a, 8);
    if (uint8_t(a[0]) != VERSIO_DBF_ESTESA) cap = (cap - 1) / 32 * 32 + 1;
    const size_t n = cap >= 33 ? (cap - 33) / 32 : 0;
    if (32 + 32 * n > a.size() || 32 + 32 * n > b.size()) return false;
    return a.compare(32, 32 * n, b, 32, 32 * n) == 0;
}
} // namespace

int ComparaEstructuraDBF(FILE *a, FILE *b)
{
    std::string ba, bb;
    if (!LlegeixFitxerSencer(a, &ba) || !LlegeixFitxerSencer(b, &bb)) return 0;
    return EstructuraIgual(ba, bb) ? 1 : 0;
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

// ---- The save ----

namespace {

struct ArcSel {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
    int origen; // 0 the destination's previous arc, 1 the source
    int32_t nou;
};

bool PuntsIguals(const PUNT_2D &a, const PUNT_2D &b)
{
    return SonObjectesIguals(&a, &b, nullptr, nullptr, ExtensioSelPnt) == 1;
}
bool ArcsIguals(const ArcSel &a, const ArcSel &b)
{
    return SonObjectesIguals(&a.r, &b.r, a.v.data(), b.v.data(), ExtensioSelArc) == 1;
}

// The vertices of an arc record in a file image; false when they lie beyond it.
bool VertexsArc(const std::string &b, const REGISTRE_ARC &r, std::vector<PUNT_2D> *v)
{
    if (uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size() || r.N_VERTEXS == 0) return false;
    v->resize(r.N_VERTEXS);
    for (uint32_t i = 0; i < r.N_VERTEXS; i++) {
        (*v)[i].x = SelF64(b, r.OffsetPrimerVertex + 16ull * i);
        (*v)[i].y = SelF64(b, r.OffsetPrimerVertex + 16ull * i + 8);
    }
    return true;
}
// Arc i of the n of an arc file's image, with its vertices.
bool LlegeixArcImatge(const std::string &b, uint32_t n, uint32_t i, ArcSel *a, int origen)
{
    if (i >= n || MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    DescodificaRegistreArc(&a->r, reinterpret_cast<const uint8_t *>(b.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
    a->origen = origen;
    a->nou = -1;
    return VertexsArc(b, a->r, &a->v);
}
bool LlegeixArcsImatge(const std::string &b, uint32_t n, std::vector<ArcSel> *arcs, int origen)
{
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    arcs->resize(n);
    for (uint32_t i = 0; i < n; i++)
        if (!LlegeixArcImatge(b, n, i, &(*arcs)[i], origen)) return false;
    return true;
}

// The Z values of one element as its file stores them: count per vertex (negative: the same values at every
// vertex, stored once; 0: none) and the values.
struct ZSel {
    int32_t n = 0;
    std::vector<double> v;
};

// The Z records of a 3-D point (arcs null) or arc file of n elements; empty after the message.
std::vector<REGISTRE_Z> LlegeixRegistresZSel(FILE *f, const REGISTRE_ARC *arcs, uint32_t n)
{
    REGISTRE_Z *rz = arcs ? LlegeixSeccio3DArcs(f, arcs, n, nullptr, nullptr) : LlegeixSeccio3DPunts(f, n, nullptr, nullptr);
    std::vector<REGISTRE_Z> r;
    if (rz) r.assign(rz, rz + n);
    free(rz);
    return r;
}
// The values of an element of n_vertexs vertices. false after the message.
bool LlegeixZSel(FILE *f, const REGISTRE_Z &rz, uint32_t n_vertexs, ZSel *z)
{
    z->n = rz.nValors;
    z->v.clear();
    if (rz.nValors == 0) return true;
    double *valors = nullptr;
    uint64_t capacitat = 0;
    const bool ok = LlegeixValorsZ(&valors, &capacitat, &rz, n_vertexs, f) == 0;
    if (ok) z->v.assign(valors, valors + NombreValorsZEmmagatzemats(rz.nValors, n_vertexs));
    free(valors);
    return ok;
}

// The file bytes b (a point file, or an arc file whose vertex block of bloc bytes closes it) written beside
// nom with the Z section of its elements after them, through a Z work file in the destination's folder named
// from treball; the file joins those renamed into place. 0 done; 1 after the message.
int EscriuAmbSeccio3DSel(FitxersSortida *s, const std::string &nom, const std::string &b, const std::vector<ZSel> &zs,
                         const std::vector<uint32_t> &n_vertexs, uint64_t bloc, const char *treball)
{
    // Both work files are this save's own names beside the destination.
    const size_t barra = nom.find_last_of("\\/:");
    std::string nom_z, temporal;
    if (!s->NomTreball(nom.substr(0, barra == std::string::npos ? 0 : barra + 1) + treball, &nom_z) ||
        !s->NomTreball(nom, &temporal))
        return 1;
    FILE *fz = ObreFitxer(nom_z.c_str(), "w+b");
    FILE *f = fz ? ObreFitxer(temporal.c_str(), "w+b") : nullptr;
    int r = 1;
    if (!fz) MostraMissatgeErrorId(51, nom_z.c_str());
    else if (!f) MostraMissatgeErrorId(51, temporal.c_str());
    else {
        std::vector<REGISTRE_Z> rz(zs.size());
        r = 0;
        for (size_t i = 0; r == 0 && i < zs.size(); i++)
            r = EscriuZElement(&rz[i], zs[i].n ? zs[i].v.data() : nullptr, zs[i].n, n_vertexs[i], fz);
        if (r == 0 && fwrite(b.data(), 1, b.size(), f) != b.size()) {
            MostraMissatgeErrorId(64, temporal.c_str());
            r = 1;
        }
        if (r == 0) r = EscriuSeccio3D(f, fz, temporal.c_str(), nullptr, rz.data(), int64_t(bloc), uint32_t(zs.size()));
    }
    if (fz) fclose(fz);
    EsborraFitxer(nom_z.c_str());
    if (f && fclose(f) != 0 && r == 0) {
        MostraMissatgeErrorId(64, temporal.c_str());
        r = 1;
    }
    if (r == 0) s->AfegeixEscrit(nom, temporal);
    else if (f) EsborraFitxer(temporal.c_str());
    return r;
}

// The records of a table by ID_GRAFIC, for identifiers below a limit: those of id are
// registres[inici[id]] to registres[inici[id + 1]], in table order.
struct IndexIdSel {
    std::vector<uint32_t> inici, registres;
    void Construeix(const TaulaSel &t, const CampSel &id, uint32_t limit)
    {
        std::vector<int64_t> ids(t.n);
        inici.assign(size_t(limit) + 2, 0);
        for (uint32_t i = 0; i < t.n; i++) {
            ids[i] = LlegeixNombre(RegistreTaula(t, i), id);
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) inici[size_t(ids[i]) + 2]++;
        }
        for (size_t k = 2; k < inici.size(); k++) inici[k] += inici[k - 1];
        registres.resize(inici.back());
        for (uint32_t i = 0; i < t.n; i++)
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) registres[inici[size_t(ids[i]) + 1]++] = i;
    }
    size_t Primer(uint32_t id) const { return id + 1 < inici.size() ? inici[id] : 0; }
    size_t Final(uint32_t id) const { return id + 1 < inici.size() ? inici[size_t(id) + 1] : 0; }
};

// An index of objects by their first X, for matching within the tolerance in logarithmic time.
struct IndexX {
    std::vector<std::pair<double, uint32_t>> v;
    void Construeix(std::vector<std::pair<double, uint32_t>> e)
    {
        v = std::move(e);
        std::sort(v.begin(), v.end());
    }
    template <class F> int32_t Cerca(double x, F iguals) const
    {
        auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(x - 1e-5, 0u));
        for (; it != v.end() && it->first <= x + 1e-5; ++it)
            if (iguals(it->second)) return int32_t(it->second);
        return -1;
    }
};

struct EstatDesa {
    CONTEXT_SELECCIO *c;
    bool afegeix = false;
    TaulaSel taula_origen, taula_desti;
    CampSel id_origen;
    std::vector<std::vector<std::string>> registres; // the new table's records, per new identifier
    std::vector<CampSel> rescrits; // fields rewritten after the loop (an arc's nodes): not compared
    ENVOLUPANT env = EnvolupantBuit();
};

bool RegistresIguals(const std::string &a, std::string b, const std::vector<CampSel> &rescrits)
{
    for (const CampSel &c : rescrits)
        if (c.i >= 0 && c.offset + c.amplada <= b.size() && c.offset + c.amplada <= a.size())
            b.replace(c.offset, c.amplada, a, c.offset, c.amplada);
    return a == b;
}

// Record r of the source for object nou; a record equal to one the object already has is not repeated.
int DesaRegistre(EstatDesa *e, uint32_t r, uint32_t nou)
{
    std::string reg = RegistreTaula(e->taula_origen, r);
    if (!PosaNombre(&reg, e->id_origen, nou)) {
        MostraMissatgeErrorId(64, e->c->ArrelDesti);
        return 1;
    }
    std::vector<std::string> &v = e->registres[nou];
    for (const std::string &x : v)
        if (RegistresIguals(x, reg, e->rescrits)) return 0;
    v.push_back(std::move(reg));
    return 0;
}

} // namespace


// ---- Documentation ----

namespace {

struct MetadadesPropies {
    METADADES_CAPA *md = nullptr;
    ~MetadadesPropies() { AlliberaMetadades(md); }
};

// One REL: read from llegit (a data file), copied, given the title rule (new layer), the envelope and the
// process, and written for escrit (a data file whose REL is made beside it).
int DocumentaRELSeleccio(const std::string &llegit, const std::string &escrit, bool nou, const ENVOLUPANT &env,
                         const char *arc_source, const std::string &descrit)
{
    MetadadesPropies llegides, copia;
    if (LlegeixMetadades(llegit.c_str(), &llegides.md, nullptr, 0) & MD_ERROR) return 1;
    if (!llegides.md) return 1;
    copia.md = CopiaMetadades(llegides.md, nou ? COPIA_MD_DESVINCULA_PARE : COPIA_MD_DESVINCULA_PARE | COPIA_MD_MATEIX_IDENTIFICADOR);
    if (!copia.md) return 1;
    METADADES_CAPA *md = copia.md;
    if (nou) {
        const std::string seleccio = stb(0, 7465, IDIOMA_ACTUAL);
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            char *t = md->identificacio.DatasetTitle[i];
            if (i > 0 && !t[0]) continue;
            const std::string titol = FormataText("%s -> %s", seleccio.c_str(), t[0] ? t : ArrelDe(llegit.c_str()).c_str());
            CopiaCadenaAcotada(t, titol.c_str(), MIDA_TEXT_MD);
        }
    }
    md->DescEspacial.env = env;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    free(at.Ciclat);
    at.Ciclat = nullptr;
    at.nCiclat = 0;
    if (arc_source) CopiaCadenaAcotada(at.ArcSource, arc_source, MIDA_CAMI_MD);
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nou ? descrit.c_str() : nullptr))
        return 1;
    // The record is written over a copy of the REL read, which keeps what the record does not carry (the
    // description of the main table).
    const std::string rel_llegit = ArrelDe(llegit.c_str()) + DonaSufixRELDExtensio(ExtensioDe(llegit.c_str()).c_str());
    const std::string rel_escrit = ArrelDe(escrit.c_str()) + DonaSufixRELDExtensio(ExtensioDe(escrit.c_str()).c_str());
    std::string b;
    FILE *f = nullptr;
    if (!LlegeixFitxerNom(rel_llegit.c_str(), &b) || !(f = ObreFitxer(rel_escrit.c_str(), "wb")) ||
        fwrite(b.data(), 1, b.size(), f) != b.size() || fclose(f) != 0) {
        MostraMissatgeErrorId(51, rel_escrit.c_str());
        return 1;
    }
    return EscriuMetadades(escrit.c_str(), md, 5) == 0 ? 0 : 1;
}

// The documentation written for the stem escrit (the destination's, or the stem its files are written
// under before they are renamed).
// The source is documented in the current REL layout (else in the older per-layer files).
bool DocumentadaAmbREL(const CONTEXT_SELECCIO *c)
{
    char rel[MAX_PATH];
    const std::string nom_rel = std::string(c->ArrelOrigen) + DonaSufixRELDExtensio(c->ExtensioOrigen);
    return DonaCamiAbsolut(rel, nom_rel.c_str()) && EsVersioMetadades4(rel);
}

struct DocVectorPropi {
    DOC_VECTOR *d = nullptr;
    ~DocVectorPropi() { AlliberaDocVector(d); }
};

// The older documentation files: for a new layer the source's record under the title "Selection of ->
// title", its reference system, units and accuracies, the layer envelope (and, for polygons, the arc file
// relative to the destination's folder; for points from nodes, a comment naming the node file); a layer
// added to keeps its own with the envelope updated. Written for the stem escrit; an arc layer also as
// ".dvn". 0 done; 1 after the message.
int DocumentaDocVectorSeleccio(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, const std::string &escrit)
{
    const char *ext_doc = DonaExtensioDoc(c->ExtensioDesti);
    const std::string llegit = nou ? std::string(c->ArrelOrigen) + DonaExtensioDoc(c->ExtensioOrigen)
                                   : std::string(c->ArrelDesti) + ext_doc;
    if (AccesFitxer(llegit.c_str(), 0) != 0) {
        MostraMissatgeErrorId(16, llegit.c_str());
        return 1;
    }
    DocVectorPropi font;
    font.d = LlegeixDocVector(llegit.c_str(), nou ? DonaExtensioDoc(c->ExtensioOrigen) : ext_doc, 0);
    if (!font.d) {
        MostraMissatgeErrorId(16, llegit.c_str());
        return 1;
    }
    DocVectorPropi doc;
    doc.d = CopiaDocVector(font.d);
    if (!doc.d) return 1;
    DOC_VECTOR *d = doc.d;
    if (nou) {
        BuidaComentarisDocVector(d);
        d->FontArcs[0] = 0;
        const std::string titol = FormataText("%s -> %s", stb(0, 7465, IDIOMA_ACTUAL),
                                              font.d->titol[0] ? font.d->titol : c->ArrelOrigen);
        if (AssignaTitolDocVector(d, titol.substr(0, MIDA_TITOL_DOC - 1).c_str())) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (c->ExtensioDesti == ExtensioSelPol) {
            const std::string arrel_arcs = (c->opcions & SELECCIO_ARCS_TEMPORALS) ? c->ArrelDesti : c->ArrelArcs;
            char relatiu[MAX_PATH], carpeta[MAX_PATH];
            CopiaCadenaAcotada(relatiu, arrel_arcs.c_str(), sizeof relatiu);
            CopiaCadenaAcotada(carpeta, c->ArrelDesti, sizeof carpeta);
            char *barra = strrchr(carpeta, '/'), *barra2 = strrchr(carpeta, '\\');
            if (barra2 && (!barra || barra2 > barra)) barra = barra2;
            if (barra) barra[1] = 0;
            else carpeta[0] = 0;
            if (!DonaCamiRelatiu(carpeta, relatiu)) return 1;
            CopiaCadenaAcotada(d->FontArcs, relatiu, sizeof d->FontArcs);
        }
        if (c->ExtensioOrigen == ExtensioSelNod &&
            AfegeixComentariDocVector(d, FormataMissatge(7464, c->ArrelOrigen).c_str())) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    if (nou || c->ExtensioDesti == ExtensioSelArc) BuidaCiclatsDocVector(d);
    d->MinX = env.MinX;
    d->MaxX = env.MaxX;
    d->MinY = env.MinY;
    d->MaxY = env.MaxY;
    std::vector<const char *> extensions = {ext_doc};
    if (c->ExtensioDesti == ExtensioSelArc) extensions.push_back(".dvn");
    for (const char *e : extensions) {
        const std::string nom = escrit + e;
        if (EscriuDocVector(d, nom.c_str(), e) != 0) {
            MostraMissatgeErrorId(51, nom.c_str());
            return 1;
        }
    }
    return 0;
}

int DocumentaSeleccio(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, const std::string &escrit)
{
    const std::string origen = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    if (!DocumentadaAmbREL(c)) return DocumentaDocVectorSeleccio(c, nou, env, escrit);
    const std::string desti = std::string(c->ArrelDesti) + c->ExtensioDesti;
    std::string arc_source;
    if (c->ExtensioDesti == ExtensioSelPol) {
        char abs[MAX_PATH];
        const std::string arrel_arcs = (c->opcions & SELECCIO_ARCS_TEMPORALS) ? c->ArrelDesti : c->ArrelArcs;
        if (!DonaCamiAbsolut(abs, (arrel_arcs + ".arc").c_str())) return 1;
        arc_source = abs;
    }
    const std::string llegit = nou ? origen : desti;
    if (DocumentaRELSeleccio(llegit, escrit + c->ExtensioDesti, nou, env, arc_source.empty() ? nullptr : arc_source.c_str(), desti))
        return 1;
    if (c->ExtensioDesti == ExtensioSelArc &&
        DocumentaRELSeleccio(std::string(c->ArrelOrigen) + ".nod", escrit + ".nod", nou, env, nullptr, std::string(c->ArrelDesti) + ".nod"))
        return 1;
    return 0;
}

} // namespace

// The documentation written under a stem beside the destination, its RELs added to the files renamed into
// place, so that a failure leaves the destination's documentation as it was.
static int DocumentaSeleccioAlCostat(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, FitxersSortida *sortida)
{
    std::string temporal;
    if (!sortida->NomTreball(std::string(c->ArrelDesti) + "~sel", &temporal)) return 1;
    std::vector<std::string> sufixos;
    if (DocumentadaAmbREL(c)) {
        sufixos.push_back(DonaSufixRELDExtensio(c->ExtensioDesti));
        if (c->ExtensioDesti == ExtensioSelArc) sufixos.push_back(DonaSufixRELDExtensio(ExtensioSelNod));
    } else {
        sufixos.push_back(DonaExtensioDoc(c->ExtensioDesti));
        if (c->ExtensioDesti == ExtensioSelArc) sufixos.push_back(".dvn");
    }
    // Noted before they are made, so that a kill leaves nothing unknown.
    for (const std::string &s : sufixos) {
        if (!sortida->escriptura.Anota((temporal + s).c_str())) {
            MostraMissatgeErrorId(51, (std::string(c->ArrelDesti) + s).c_str());
            return 1;
        }
        sortida->AfegeixEscrit(std::string(c->ArrelDesti) + s, temporal + s);
    }
    if (DocumentaSeleccio(c, nou, env, temporal)) {
        sortida->Descarta();
        return 1;
    }
    return 0;
}

int DocumentaVectorSeleccio(CONTEXT_SELECCIO *context, uint8_t nou, ENVOLUPANT envolupant)
{
    return DocumentaSeleccio(context, nou != 0, envolupant, context->ArrelDesti);
}

// ---- Polygons ----

namespace {

// An entry of the list: identifiers and records never decrease and lie within the layer and its table.
// 0 good; 1 after the message.
int ComprovaEntradaSel(const OBJECTE_SELECCIONAT &o, int64_t id_anterior, int64_t *reg_anterior, uint32_t n_elements,
                       uint32_t n_registres)
{
    const unsigned missatge = int64_t(o.IdGrafic) < id_anterior ? 7473
                              : int64_t(o.registre) < *reg_anterior ? 7474
                              : o.IdGrafic >= n_elements          ? 7475
                              : o.registre >= n_registres         ? 7476
                                                                  : 0;
    if (missatge) {
        MostraMissatgeErrorId(missatge);
        return 1;
    }
    *reg_anterior = o.registre;
    return 0;
}

struct PoligonSel {
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
};

REGISTRE_POLIGON DescodificaPoligonSel(const std::string &b, size_t o)
{
    REGISTRE_POLIGON p;
    p.envolupant = ENVOLUPANT{SelF64(b, o), SelF64(b, o + 8), SelF64(b, o + 16), SelF64(b, o + 24)};
    p.N_ARCS = SelU32(b, o + 32);
    p.NArcsExterior = int32_t(SelU32(b, o + 36));
    p.N_POLIG = SelU32(b, o + 40);
    p.OffsetLlistaArcs = SelU32(b, o + 44);
    p.PERIMETRE = SelF64(b, o + 48);
    p.AREA = SelF64(b, o + 56);
    return p;
}

struct Poligon0 {
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    REGISTRE_POLIGON r{};
    uint32_t anells = 0, vertexs = 0, exteriors = 0;
};

// The start arc of the next ring: the first arc of inicis (arcs ordered topmost first, ties to the lower
// number) that has exactly one free side slot (2a reversed, 2a + 1 in the arc's direction); *seguent skips
// the arcs passed, whose sides never become free again. sentit: 1 when the free slot is the arc's own
// direction. -1 when none is left.
int64_t CercaArcInicialAnell(const std::vector<uint32_t> &inicis, size_t *seguent, const std::vector<uint8_t> &usat,
                             uint8_t *sentit)
{
    for (; *seguent < inicis.size(); ++*seguent) {
        const size_t a = inicis[*seguent];
        if (int(!usat[2 * a]) + int(!usat[2 * a + 1]) != 1) continue;
        *sentit = usat[2 * a + 1] ? 0 : 1;
        return int64_t(a);
    }
    return -1;
}

// ---- Ring flags of polygon 0 from the polygons built over the selection's boundary ----

// The entries of a list whose arc is a boundary arc, in their order.
void FiltraArcsDeLlista(std::vector<ENTRADA_LLISTA_ARCS> *llista, const std::vector<bool> &frontera)
{
    size_t n = 0;
    for (const ENTRADA_LLISTA_ARCS &e : *llista)
        if (e.arc < frontera.size() && frontera[e.arc]) (*llista)[n++] = e;
    llista->resize(n);
}

// 1 when some entry of a lies on an arc marked in arcs_b.
bool ComparteixenArc(const ENTRADA_ARC_CICLAR *a, uint32_t n, const std::vector<bool> &arcs_b)
{
    for (uint32_t k = 0; k < n; k++)
        if (a[k].Arc < arcs_b.size() && arcs_b[a[k].Arc]) return true;
    return false;
}

// Each reference entry walks the side of its arc that the saved polygon does not: its reversed bit the
// inverse of the saved entry's on that arc. The outer bit stays the one of the built ring, which already
// has polygon 0 on its side: the saved polygon's own ring there may be an outer ring around an area that
// other saved polygons close (a hole of polygon 0's that is an outer ring of it), so its inverse would be
// wrong. An arc without a saved entry is an inconsistency (486); its entry keeps its bits.
int CopiaSentitsAnell(std::vector<ENTRADA_LLISTA_ARCS> *referencia, const std::vector<int16_t> &desat)
{
    int r = 0;
    for (ENTRADA_LLISTA_ARCS &e : *referencia) {
        if (e.arc >= desat.size() || desat[e.arc] < 0) {
            ErrorInternVecsele(__LINE__);
            r = 1;
            continue;
        }
        e.flags = uint8_t((e.flags & ~LLISTA_ARC_INVERTIT) | ((desat[e.arc] & LLISTA_ARC_INVERTIT) ? 0 : LLISTA_ARC_INVERTIT));
    }
    return r;
}

// The reference list from the polygons built over the boundary arcs: the built polygon 0's entries, then
// those of every built polygon that shares no arc with it and lies on the free side of its arcs (an area
// the selection surrounds; an island of the selection inside such an area is a built polygon on the saved
// side and is left out, its arcs already listed by the area around it). The source's polygon 0 list,
// kept to its boundary arcs, must be part of it: those sides are free. The built rings' marks are kept.
int PreparaAnellsPoligon0(const CONTEXT_CICLAR &ctx, std::vector<ENTRADA_LLISTA_ARCS> llista0, const std::vector<bool> &frontera,
                          const std::vector<uint8_t> &usat, const std::vector<int16_t> &desat, std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    referencia->clear();
    if (ctx.NPoligons == 0 || !ctx.Poligons || !ctx.LlistaArcsPoligons) return 0;
    std::vector<uint64_t> inici(size_t(ctx.NPoligons) + 1, 0);
    for (uint32_t q = 0; q < ctx.NPoligons; q++) inici[q + 1] = inici[q] + ctx.Poligons[q].N_ARCS;
    if (inici.back() > ctx.NEntradesLlista && ctx.NEntradesLlista) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    std::vector<bool> de_p0(frontera.size(), false);
    for (uint64_t k = inici[0]; k < inici[1]; k++) {
        const ENTRADA_ARC_CICLAR &a = ctx.LlistaArcsPoligons[k];
        if (a.Arc < de_p0.size()) de_p0[a.Arc] = true;
        referencia->push_back(ENTRADA_LLISTA_ARCS{a.Indicadors, a.Arc});
    }
    for (uint32_t q = 1; q < ctx.NPoligons; q++) {
        const ENTRADA_ARC_CICLAR *l = ctx.LlistaArcsPoligons + inici[q];
        const uint32_t n = uint32_t(inici[q + 1] - inici[q]);
        if (n == 0 || ComparteixenArc(l, n, de_p0) || l[0].Arc >= frontera.size()) continue;
        const size_t slot = 2 * size_t(l[0].Arc) + ((l[0].Indicadors & LLISTA_ARC_INVERTIT) ? 0 : 1);
        if (usat[slot]) continue;
        for (uint32_t k = 0; k < n; k++) referencia->push_back(ENTRADA_LLISTA_ARCS{l[k].Indicadors, l[k].Arc});
    }
    // The source's polygon 0 on boundary arcs.
    FiltraArcsDeLlista(&llista0, frontera);
    std::vector<bool> a_referencia(frontera.size(), false);
    for (const ENTRADA_LLISTA_ARCS &x : *referencia)
        if (x.arc < a_referencia.size()) a_referencia[x.arc] = true;
    for (const ENTRADA_LLISTA_ARCS &x : llista0)
        if (!a_referencia[x.arc]) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
    return CopiaSentitsAnell(referencia, desat);
}

// The boundary arcs as a layer of their own, in two temporary files: arcs numbered in the order of their
// numbers in the source, the nodes they reach likewise, each node's list kept to them in its order. The
// polygon builder then walks them as it would walk them among all the source's arcs (every other arc is
// out of its way), at the cost of the boundary and not of the layer.
struct SubcapaFrontera {
    std::vector<REGISTRE_ARC> arcs;
    std::vector<REGISTRE_NODE> nodes;
    FILE *farc = nullptr, *fnod = nullptr;
    char *nom_arc = nullptr, *nom_nod = nullptr;
    ~SubcapaFrontera()
    {
        if (farc) TancaFitxerTemporal(farc, nom_arc);
        if (fnod) TancaFitxerTemporal(fnod, nom_nod);
    }
};

bool EscriuTemporalFrontera(FILE *f, const std::string &b)
{
    return fwrite(b.data(), 1, b.size(), f) == b.size() && fflush(f) == 0 && fseek(f, 0, SEEK_SET) == 0;
}

// 0 written, 1 after the message.
int EscriuSubcapaFrontera(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::string &nod,
                          const std::vector<uint32_t> &frontera, SubcapaFrontera *s)
{
    if (nod.size() < MIDA_CAPCALERA_VECTOR || geom.size() < MIDA_CAPCALERA_VECTOR) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const uint32_t k = uint32_t(frontera.size()), m = SelU32(nod, 40);
    std::vector<uint32_t> nodes;
    for (uint32_t a : frontera) {
        nodes.push_back(arcs[a].NODE_INI);
        nodes.push_back(arcs[a].NODE_FI);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    auto Nou = [](const std::vector<uint32_t> &v, uint32_t x) { return uint32_t(std::lower_bound(v.begin(), v.end(), x) - v.begin()); };
    // Nodes: records, then each list on a multiple of 8.
    std::string llistes;
    const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * nodes.size();
    s->nodes.resize(nodes.size());
    for (size_t j = 0; j < nodes.size(); j++) {
        const uint32_t n = nodes[j];
        if (n >= m || MIDA_CAPCALERA_VECTOR + 8ull * n + 8 > nod.size()) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        const uint16_t n_arcs = SelU16(nod, 48 + 8ull * n);
        const uint32_t off = SelU32(nod, 52 + 8ull * n);
        if (uint64_t(off) + 4ull * n_arcs > nod.size()) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        REGISTRE_NODE &r = s->nodes[j];
        r.ARCS_A_NOD = 0;
        r.TIPUS_NODE = uint8_t(nod[48 + 8ull * n + 2]);
        r.OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        for (uint32_t q = 0; q < n_arcs; q++) {
            const uint32_t b = SelU32(nod, off + 4ull * q);
            const uint32_t i = Nou(frontera, b);
            if (i < k && frontera[i] == b) {
                SelAfegeixU32(&llistes, i);
                r.ARCS_A_NOD++;
            }
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    }
    std::string bn = nod.substr(0, MIDA_CAPCALERA_VECTOR);
    SelPosaU32(&bn, 40, uint32_t(nodes.size()));
    for (const REGISTRE_NODE &r : s->nodes) {
        bn.push_back(char(r.ARCS_A_NOD & 0xFF));
        bn.push_back(char(r.ARCS_A_NOD >> 8));
        bn.push_back(char(r.TIPUS_NODE));
        bn.push_back('\0');
        SelAfegeixU32(&bn, r.OffsetLlistaArcs);
    }
    bn += llistes;
    // Arcs: records with the new node numbers, then their vertices in the same order. Heights are not
    // needed to build polygons: the file is flat.
    std::string ba = geom.substr(0, MIDA_CAPCALERA_VECTOR), vertexs;
    ba[7] = char(uint8_t(ba[7]) & ~VEC_3D);
    SelPosaU32(&ba, 40, k);
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * k;
    s->arcs.resize(k);
    for (uint32_t i = 0; i < k; i++) {
        REGISTRE_ARC r = arcs[frontera[i]];
        const uint64_t bytes = 16ull * r.N_VERTEXS;
        if (uint64_t(r.OffsetPrimerVertex) + bytes > geom.size() || offset + bytes > UINT32_MAX) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        vertexs.append(geom, r.OffsetPrimerVertex, size_t(bytes));
        r.OffsetPrimerVertex = uint32_t(offset);
        offset += bytes;
        r.NODE_INI = Nou(nodes, r.NODE_INI);
        r.NODE_FI = Nou(nodes, r.NODE_FI);
        s->arcs[i] = r;
        uint8_t buf[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(buf, &r);
        ba.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
    }
    ba += vertexs;
    for (auto [f, nom, b] : {std::tuple{&s->farc, &s->nom_arc, &ba}, std::tuple{&s->fnod, &s->nom_nod, &bn}}) {
        *f = ObreFitxerTemporal(nom);
        if (!*f) {
            MostraMissatgeErrorId(42, "TMP");
            return 1;
        }
        if (!EscriuTemporalFrontera(*f, *b)) {
            MostraMissatgeErrorId(64, *nom);
            return 1;
        }
    }
    return 0;
}

// Ring-flag mode: the boundary arcs (exactly one free side), the polygons built over them alone, and the
// reference list whose marks polygon 0's rings take. The builder reads the arc file's documentation (its
// units) under the source's name and the arcs from the boundary's own files. 0 done (an empty list when
// nothing is free), 1 after the message.
int PreparaLlistaPoligon0(const CONTEXT_SELECCIO *c, const std::string &geom, const std::vector<REGISTRE_ARC> &arcs,
                          const std::string &nod, const std::vector<ENTRADA_LLISTA_ARCS> &llista0, const std::vector<bool> &de_capa,
                          const std::vector<uint8_t> &usat, const std::vector<int16_t> &desat,
                          std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    referencia->clear();
    const uint32_t na = uint32_t(de_capa.size());
    std::vector<bool> frontera(na, false);
    std::vector<uint32_t> arcs_frontera;
    for (uint32_t a = 0; a < na; a++)
        if (de_capa[a] && int(!usat[2 * size_t(a)]) + int(!usat[2 * size_t(a) + 1]) == 1) {
            frontera[a] = true;
            arcs_frontera.push_back(a);
        }
    if (arcs_frontera.empty()) return 0;
    SubcapaFrontera sub;
    if (EscriuSubcapaFrontera(geom, arcs, nod, arcs_frontera, &sub)) return 1;
    const std::string pol = std::string(c->ArrelOrigen) + c->ExtensioOrigen, arc = std::string(c->ArrelArcs) + ".arc";
    CONJUNT_FITXERS_VECTOR fitxers;
    InicialitzaConjuntFitxersVector(&fitxers, pol.c_str(), arc.c_str(), nullptr);
    // Streams already open are taken as they are by the builder, which leaves them open.
    for (auto [slot, f, ext] : {std::tuple{&fitxers.Arc, sub.farc, ".arc"}, std::tuple{&fitxers.Nod, sub.fnod, ".nod"}}) {
        slot->Fitxer = f;
        CopiaCadenaAcotada(slot->ModeObertura, "rb", sizeof slot->ModeObertura);
        if (!LlegeixCapcaleraTopologia(f, ext, &slot->Capcalera)) return 1;
    }
    ESTRUCTURA_TOPOLOGICA e{};
    e.NArcs = uint32_t(sub.arcs.size());
    e.Arcs = sub.arcs.data();
    e.NNodes = uint32_t(sub.nodes.size());
    e.Nodes = sub.nodes.data();
    std::vector<uint32_t> tots(e.NArcs);
    for (uint32_t i = 0; i < e.NArcs; i++) tots[i] = i;
    CONTEXT_CICLAR ctx{};
    int r = PreparaCiclarArcs(&fitxers, &e, &ctx, e.NArcs, tots.data());
    if (r == 0 && ctx.Poligons && ctx.LlistaArcsPoligons) {
        // Back to the source's arc numbers.
        uint64_t n = 0;
        for (uint32_t q = 0; q < ctx.NPoligons; q++) n += ctx.Poligons[q].N_ARCS;
        for (uint64_t k = 0; k < n && k < ctx.NCostats; k++) {
            ENTRADA_ARC_CICLAR &x = ctx.LlistaArcsPoligons[k];
            if (x.Arc >= arcs_frontera.size()) {
                ErrorInternVecsele(__LINE__);
                r = 1;
                break;
            }
            x.Arc = arcs_frontera[x.Arc];
        }
    }
    if (r == 0) r = PreparaAnellsPoligon0(ctx, llista0, frontera, usat, desat, referencia);
    AlliberaPoligonsArcsSeleccionats(&ctx);
    return r;
}

// The start arc among the reference list's (ordered topmost first, ties to the higher arc number): the
// first with exactly one free side; *index its place in the reference list. -1 when none is left.
int64_t CercaArcInicialAnellAmbLlista(const std::vector<uint32_t> &ordre, size_t *seguent, const std::vector<uint8_t> &usat,
                                      const std::vector<ENTRADA_LLISTA_ARCS> &referencia, uint8_t *sentit, uint32_t *index)
{
    for (; *seguent < ordre.size(); ++*seguent) {
        const size_t a = referencia[ordre[*seguent]].arc;
        if (int(!usat[2 * a]) + int(!usat[2 * a + 1]) != 1) continue;
        *sentit = usat[2 * a + 1] ? 0 : 1;
        *index = ordre[*seguent];
        return int64_t(a);
    }
    return -1;
}

// Polygon 0 traced over the free sides: an arc side that no saved polygon uses. Every ring traced belongs to
// polygon 0, the selection's outer boundaries as well as the boundaries of the areas it surrounds (the
// start arc is not restricted to the inside or outside of rings already traced). A ring is marked outer
// when it runs clockwise (polygon 0 lies inside it), as the ring flags of a structured layer have it.
// The row holds what was traced: envelope, arc count (the entries written), rings, perimeter and area.
int ReconstrueixPoligonsSeleccio(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::vector<bool> &de_capa,
                                 std::vector<uint8_t> *usat, const std::string &nod, bool marca_anells, Poligon0 *p0,
                                 const std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    const uint32_t na = uint32_t(arcs.size());
    auto Lliures = [&](uint32_t a) { return int(!(*usat)[2 * size_t(a)]) + int(!(*usat)[2 * size_t(a) + 1]); };
    const uint32_t m = nod.size() >= 48 ? SelU32(nod, 40) : 0;
    std::vector<PUNT_2D> vertexs, v, vb;
    std::vector<uint32_t> per_anell;
    p0->r.envolupant = EnvolupantBuit();
    // Start arcs, topmost first (ties to the lower number): an arc's free sides only ever become used, so
    // the next start is the first of this order that still has exactly one free side.
    std::vector<uint32_t> inicis;
    for (uint32_t a = 0; a < na; a++)
        if (de_capa[a] && Lliures(a) == 1) inicis.push_back(a);
    std::stable_sort(inicis.begin(), inicis.end(),
                     [&](uint32_t x, uint32_t y) { return arcs[x].envolupant.MaxY > arcs[y].envolupant.MaxY; });
    size_t seguent_inici = 0;
    // Ring-flag mode: the reference entry of each boundary arc, and the start arcs from the reference list
    // (ties to the higher arc).
    std::vector<int32_t> de_referencia;
    std::vector<uint32_t> ordre_referencia;
    if (referencia) {
        de_referencia.assign(na, -1);
        for (uint32_t k = 0; k < referencia->size(); k++) {
            const uint32_t a = (*referencia)[k].arc;
            if (a >= na || de_referencia[a] >= 0) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            de_referencia[a] = int32_t(k);
            ordre_referencia.push_back(k);
        }
        std::sort(ordre_referencia.begin(), ordre_referencia.end(), [&](uint32_t x, uint32_t y) {
            const uint32_t ax = (*referencia)[x].arc, ay = (*referencia)[y].arc;
            if (arcs[ax].envolupant.MaxY != arcs[ay].envolupant.MaxY) return arcs[ax].envolupant.MaxY > arcs[ay].envolupant.MaxY;
            return ax > ay;
        });
    }
    for (;;) {
        uint8_t sentit = 0;
        uint32_t index_referencia = 0;
        const int64_t inici = referencia ? CercaArcInicialAnellAmbLlista(ordre_referencia, &seguent_inici, *usat, *referencia, &sentit,
                                                                         &index_referencia)
                                         : CercaArcInicialAnell(inicis, &seguent_inici, *usat, &sentit);
        if (inici < 0) break;
        (void)index_referencia;
        uint32_t arc = uint32_t(inici);
        bool directe = sentit != 0;
        const size_t primer = p0->llista.size(), primer_vertex = vertexs.size();
        for (;;) {
            ENTRADA_LLISTA_ARCS e{uint8_t(directe ? 0 : LLISTA_ARC_INVERTIT), arc};
            if (referencia) {
                // The reference entry's marks; its side must be the one walked.
                const int32_t k = de_referencia[arc];
                if (k < 0 || (((*referencia)[size_t(k)].flags ^ e.flags) & LLISTA_ARC_INVERTIT)) {
                    ErrorInternVecsele(__LINE__);
                    return 1;
                }
                e.flags = uint8_t((*referencia)[size_t(k)].flags & (LLISTA_ARC_EXTERIOR | LLISTA_ARC_INVERTIT));
            }
            p0->llista.push_back(e);
            (*usat)[2 * size_t(arc) + (directe ? 1 : 0)] = 1;
            const REGISTRE_ARC &a = arcs[arc];
            if (!VertexsArc(geom, a, &v) || v.size() < 2) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            p0->r.PERIMETRE += a.LONG_ARC;
            AmpliaEnvolupant(&p0->r.envolupant, a.envolupant);
            for (size_t k = (vertexs.size() > primer_vertex ? 1 : 0); k < v.size(); k++)
                vertexs.push_back(directe ? v[k] : v[v.size() - 1 - k]);
            const uint32_t node = directe ? a.NODE_FI : a.NODE_INI;
            if (node >= m || 48 + 8ull * node + 8 > nod.size()) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            const uint16_t n_arcs = SelU16(nod, 48 + 8ull * node);
            const uint8_t tipus = uint8_t(nod[48 + 8ull * node + 2]);
            const uint32_t off = SelU32(nod, 52 + 8ull * node);
            if (tipus == NODE_ANELL) break;
            if (uint64_t(off) + 4ull * n_arcs > nod.size()) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            const double arribada = DonaAngleExtremArc(!directe, v.data(), uint32_t(v.size()));
            int64_t millor = -1;
            bool millor_directe = true;
            double millor_angle = 0;
            for (uint32_t q = 0; q < n_arcs; q++) {
                const uint32_t b = SelU32(nod, off + 4ull * q);
                if (b >= na || b == arc || !de_capa[b] || Lliures(b) != 1) continue;
                const bool b_directe = !(*usat)[2 * size_t(b) + 1];
                const bool des_de_inici = arcs[b].NODE_INI == node && arcs[b].NODE_FI == node ? b_directe : arcs[b].NODE_INI == node;
                if (!VertexsArc(geom, arcs[b], &vb) || vb.size() < 2) {
                    MostraMissatgeErrorId(62);
                    return 1;
                }
                double d = DonaAngleExtremArc(des_de_inici, vb.data(), uint32_t(vb.size())) - arribada;
                if (d < 0) d += 2 * M_PI;
                if (millor < 0 || d < millor_angle) {
                    millor = b;
                    millor_angle = d;
                    millor_directe = b_directe;
                }
            }
            if (millor < 0) break;
            arc = uint32_t(millor);
            directe = millor_directe;
        }
        // The ring: its last entry closes it; clockwise is outer when the source marks its rings (a source
        // without ring marks gives polygon 0 none).
        std::vector<PUNT_2D> anell(vertexs.begin() + long(primer_vertex), vertexs.end());
        double s = 0;
        for (size_t k = 0; k + 1 < anell.size(); k++) s += anell[k].x * anell[k + 1].y - anell[k + 1].x * anell[k].y;
        const bool exterior = referencia ? (p0->llista[primer].flags & LLISTA_ARC_EXTERIOR) != 0 : marca_anells && s < 0;
        for (size_t k = primer; k < p0->llista.size(); k++) {
            if (referencia && bool(p0->llista[k].flags & LLISTA_ARC_EXTERIOR) != exterior) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            if (exterior) p0->llista[k].flags |= LLISTA_ARC_EXTERIOR;
        }
        if (exterior) p0->exteriors += uint32_t(p0->llista.size() - primer);
        p0->llista.back().flags |= LLISTA_ARC_TANCA_ANELL;
        per_anell.push_back(uint32_t(vertexs.size() - primer_vertex));
        p0->anells++;
    }
    p0->vertexs = uint32_t(vertexs.size());
    p0->r.N_ARCS = uint32_t(p0->llista.size());
    p0->r.NArcsExterior = int32_t(p0->exteriors);
    p0->r.N_POLIG = p0->anells;
    p0->r.AREA = p0->anells ? AreaPoligonPla(vertexs.data(), per_anell.data(), p0->anells) : 0;
    return 0;
}

// The table record of a rebuilt polygon 0: the standard fields computed, the others blank, ID_GRAFIC 0.
bool EscriuRegistrePoligonSeleccio(const BDXP *bd, const TaulaSel &t, const Poligon0 &p0, std::string *reg)
{
    reg->assign(t.mida, ' ');
    for (uint32_t i = 0; i < bd->ncamps; i++) {
        const CampSel c = TrobaCamp(bd, int32_t(i));
        if (c.offset + c.amplada > reg->size()) return false;
        const char tipus = DonaTipusCampBDXP(bd, -1, i);
        if (tipus != 'N' && tipus != 'C' && tipus != 'D' && tipus != 'L') {
            memset(&(*reg)[c.offset], 0, c.amplada);
            continue;
        }
        const char *nom = bd->Camp[i].NomCamp;
        double valor;
        bool enter = true;
        if (!_stricmp(nom, "ID_GRAFIC")) valor = 0;
        else if (!_stricmp(nom, "N_ARCS")) valor = p0.r.N_ARCS;
        else if (!_stricmp(nom, "N_POLIG")) valor = p0.anells;
        else if (!_stricmp(nom, "N_VERTEXS")) valor = p0.vertexs;
        else if (!_stricmp(nom, "PERIMETRE") || !_stricmp(nom, "AREA")) {
            valor = !_stricmp(nom, "AREA") ? p0.r.AREA : p0.r.PERIMETRE;
            enter = false;
        } else
            continue;
        char buf[64];
        const int n = enter ? snprintf(buf, sizeof buf, "%*u", int(c.amplada), unsigned(valor))
                            : snprintf(buf, sizeof buf, "%*.*f", int(c.amplada), int(DonaDecimalsCampBDXP(bd, -1, i)), valor);
        if (n < 0 || uint32_t(n) != c.amplada) return false;
        memcpy(&(*reg)[c.offset], buf, c.amplada);
    }
    return true;
}

int DesaPoligonsSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio, uint32_t primer)
{
    const std::string arrel = c->ArrelDesti, desti = arrel + ExtensioSelPol, nom_taula = arrel + "P.dbf";
    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(desti.c_str(), 0) == 0) EsborraFitxersPol(desti.c_str());
    const bool afegeix = AccesFitxer(desti.c_str(), 0) == 0 && AccesFitxer(nom_taula.c_str(), 0) == 0;
    TaulaSel taula;
    const std::string nom_taula_origen = std::string(c->ArrelOrigen) + "P.dbf";
    if (!CarregaTaula(nom_taula_origen.c_str(), &taula)) {
        MostraMissatgeErrorId(3, nom_taula_origen.c_str());
        return 1;
    }
    const CampSel id = CampIdGrafic(c->TaulaOrigen);
    if (id.i < 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    std::string geom, topo, nod;
    const bool llegit = LlegeixFitxerSencer(c->fGeometria, &geom) && LlegeixFitxerSencer(c->fTopologia, &topo);
    TancaFitxersOrigenSeleccio(c);
    const std::string nom_nod = std::string(c->ArrelArcs) + ".nod";
    if (!llegit || !LlegeixFitxerNom(nom_nod.c_str(), &nod)) {
        MostraMissatgeErrorId(llegit ? 3 : 62, nom_nod.c_str());
        return 1;
    }
    // The arc records; their vertices are read where the tracing walks.
    const uint32_t na = c->nArcs, np = c->nElementsOrigen;
    const uint64_t inici_registres = MIDA_CAPCALERA_VECTOR + 8ull * na;
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * na > geom.size() || inici_registres + 64ull * np > topo.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    std::vector<REGISTRE_ARC> arcs(na);
    for (uint32_t a = 0; a < na; a++)
        DescodificaRegistreArc(&arcs[a], reinterpret_cast<const uint8_t *>(geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * a);
    const uint8_t flags_origen = uint8_t(topo[7]);
    const int tipus = ClassificaIndicadorsPol(flags_origen);
    const bool fort = flags_origen & VEC_POL_INDEPENDENTS;
    bool mante = tipus == 2 || fort || (c->opcions & SELECCIO_MANTE_POLIGONS);
    auto LlegeixPoligonImatge = [na](const std::string &b, uint32_t k, PoligonSel *p) {
        const uint64_t o = MIDA_CAPCALERA_VECTOR + 8ull * na + 64ull * k;
        if (o + 64 > b.size()) return false;
        p->r = DescodificaPoligonSel(b, o);
        if (uint64_t(p->r.OffsetLlistaArcs) + 5ull * p->r.N_ARCS > b.size()) return false;
        p->llista.resize(p->r.N_ARCS);
        for (uint32_t q = 0; q < p->r.N_ARCS; q++) {
            DescodificaEntradaLlistaArcs(&p->llista[q], reinterpret_cast<const uint8_t *>(b.data()) + p->r.OffsetLlistaArcs + 5ull * q);
            if (p->llista[q].arc >= na) return false;
        }
        return true;
    };
    // An append keeps every polygon of the destination under its number with its records, and numbers the
    // new ones after them; a selected polygon already there (same arc list) only adds records it lacks.
    std::vector<PoligonSel> pols;
    std::vector<std::vector<std::string>> registres_pol(1);
    if (afegeix) {
        TaulaSel taula_desti;
        std::string vell;
        char arc_desti[MAX_PATH], arc_origen[MAX_PATH];
        if (!CarregaTaula(nom_taula.c_str(), &taula_desti) || !LlegeixFitxerNom(desti.c_str(), &vell) || vell.size() < 48) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        if (!EstructuraIgual(taula_desti.b, taula.b)) {
            MostraMissatgeErrorId(7461, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        if (!*DonaArcSourceDePol(arc_desti, desti.c_str()) ||
            !DonaCamiAbsolut(arc_origen, (std::string(c->ArrelArcs) + ".arc").c_str()) || _stricmp(arc_desti, arc_origen) != 0) {
            MostraMissatgeErrorId(7462, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        const int tipus_desti = ClassificaIndicadorsPol(uint8_t(vell[7]));
        mante = mante || tipus_desti == 1 || tipus_desti == 2;
        const uint32_t p_vells = SelU32(vell, 40);
        for (uint32_t k = 1; k < p_vells; k++) {
            PoligonSel p;
            if (!LlegeixPoligonImatge(vell, k, &p)) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
            pols.push_back(std::move(p));
        }
        registres_pol.resize(pols.size() + 1);
        for (uint32_t r = 0; r < taula_desti.n; r++) {
            std::string reg = RegistreTaula(taula_desti, r);
            const int64_t v = LlegeixNombre(reg, id);
            if (v >= 1 && uint64_t(v) < registres_pol.size()) registres_pol[size_t(v)].push_back(std::move(reg));
        }
        MostraMissatgeInformacio(FormataMissatge(7466, desti.c_str()).c_str());
    }
    const size_t n_vells = pols.size();
    std::vector<bool> aparellat(n_vells, false);
    IndexX index;
    {
        std::vector<std::pair<double, uint32_t>> v;
        for (uint32_t i = 0; i < n_vells; i++) v.emplace_back(pols[i].r.envolupant.MinX, i);
        index.Construeix(std::move(v));
    }
    auto PoligonsIguals = [](const PoligonSel &a, const PoligonSel &b) {
        return SonObjectesIguals(&a.r, &b.r, a.llista.data(), b.llista.data(), ExtensioSelPol) == 1;
    };
    // Arcs of the polygon layer: those with a polygon on some side.
    std::vector<bool> de_capa(na);
    for (uint32_t a = 0; a < na; a++)
        de_capa[a] = int32_t(SelU32(topo, 48 + 8ull * a)) >= 0 || int32_t(SelU32(topo, 52 + 8ull * a)) >= 0;

    std::vector<std::string> registres(1);
    registres[0].assign(taula.mida, ' ');
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim = -1; // the polygon (1 on) of the previous entry, -1 when none
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, np, taula.n)) return 1;
        if (int64_t(o.IdGrafic) != id_anterior) {
            id_anterior = o.IdGrafic;
            ultim = -1;
            if (o.IdGrafic == 0) continue; // polygon 0 is never saved as a polygon of its own
            PoligonSel p;
            if (!LlegeixPoligonImatge(topo, o.IdGrafic, &p)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            const int32_t vell = index.Cerca(p.r.envolupant.MinX, [&](uint32_t i) { return !aparellat[i] && PoligonsIguals(pols[i], p); });
            if (vell >= 0) {
                aparellat[size_t(vell)] = true;
                ultim = vell + 1;
            } else {
                const ENVOLUPANT &f = c->finestra;
                if (f.MinX <= f.MaxX &&
                    (p.r.envolupant.MaxX < f.MinX - 1e-5 || p.r.envolupant.MinX > f.MaxX + 1e-5 ||
                     p.r.envolupant.MaxY < f.MinY - 1e-5 || p.r.envolupant.MinY > f.MaxY + 1e-5))
                    continue;
                pols.push_back(std::move(p));
                registres_pol.emplace_back();
                ultim = int64_t(pols.size());
            }
        }
        if (ultim < 0) continue;
        std::string reg = RegistreTaula(taula, o.registre);
        if (!PosaNombre(&reg, id, uint64_t(ultim))) {
            MostraMissatgeErrorId(64, nom_taula.c_str());
            return 1;
        }
        std::vector<std::string> &v = registres_pol[size_t(ultim)];
        if (std::find(v.begin(), v.end(), reg) == v.end()) v.push_back(std::move(reg));
    }
    for (size_t k = 1; k < registres_pol.size(); k++)
        for (std::string &r : registres_pol[k]) registres.push_back(std::move(r));
    // Sides: two slots per arc, 2a for the side walked reversed, 2a + 1 for the other.
    std::vector<uint8_t> usat(2 * size_t(na), 0);
    std::vector<int32_t> costat(2 * size_t(na), -1);
    for (size_t k = 0; k < pols.size(); k++)
        for (const ENTRADA_LLISTA_ARCS &e : pols[k].llista) {
            const size_t s = 2 * size_t(e.arc) + ((e.flags & LLISTA_ARC_INVERTIT) ? 0 : 1);
            usat[s] = 1;
            costat[s] = int32_t(k + 1);
        }
    Poligon0 p0;
    if (mante) {
        p0.r.envolupant = EnvolupantBuit();
        PosaNombre(&registres[0], id, 0);
        for (uint32_t a = 0; a < na; a++)
            if (usat[2 * size_t(a)] != usat[2 * size_t(a) + 1]) costat[2 * size_t(a) + (usat[2 * size_t(a)] ? 1 : 0)] = 0;
    } else {
        // Ring-flag mode (a source whose rings carry their marks): polygon 0's marks come from the polygons
        // built over the selection's boundary.
        std::vector<ENTRADA_LLISTA_ARCS> referencia;
        const bool amb_marques = (flags_origen & VEC_ESTRUCTURAT) != 0;
        if (amb_marques) {
            std::vector<int16_t> desat(na, -1);
            for (const PoligonSel &p : pols)
                for (const ENTRADA_LLISTA_ARCS &e : p.llista) desat[e.arc] = e.flags;
            PoligonSel p0_origen;
            if (np > 0 && !LlegeixPoligonImatge(topo, 0, &p0_origen)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            if (PreparaLlistaPoligon0(c, geom, arcs, nod, p0_origen.llista, de_capa, usat, desat, &referencia)) return 1;
        }
        if (ReconstrueixPoligonsSeleccio(geom, arcs, de_capa, &usat, nod, amb_marques, &p0, amb_marques ? &referencia : nullptr)) return 1;
        for (const ENTRADA_LLISTA_ARCS &e : p0.llista) costat[2 * size_t(e.arc) + ((e.flags & LLISTA_ARC_INVERTIT) ? 0 : 1)] = 0;
        if (!EscriuRegistrePoligonSeleccio(c->TaulaOrigen, taula, p0, &registres[0])) {
            MostraMissatgeErrorId(64, nom_taula.c_str());
            return 1;
        }
    }
    // The file: header, sides, rows, lists each on a multiple of 8.
    const uint32_t files = uint32_t(pols.size() + 1);
    const uint64_t inici_llistes = inici_registres + 64ull * files;
    std::string llistes;
    std::vector<REGISTRE_POLIGON> rows;
    rows.push_back(p0.r);
    bool grups = false;
    ENVOLUPANT env = mante ? EnvolupantBuit() : p0.r.envolupant;
    auto EscriuLlista = [&](REGISTRE_POLIGON *r, const std::vector<ENTRADA_LLISTA_ARCS> &l) {
        r->OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        for (const ENTRADA_LLISTA_ARCS &e : l) {
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            CodificaEntradaLlistaArcs(b, &e);
            llistes.append(reinterpret_cast<const char *>(b), MIDA_ENTRADA_LLISTA_ARCS);
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    };
    EscriuLlista(&rows[0], p0.llista);
    for (PoligonSel &p : pols) {
        uint32_t fins_exteriors = 0;
        for (const ENTRADA_LLISTA_ARCS &e : p.llista)
            if ((e.flags & LLISTA_ARC_EXTERIOR) && (e.flags & LLISTA_ARC_TANCA_ANELL)) fins_exteriors++;
        grups = grups || fins_exteriors > 1;
        if (mante) AmpliaEnvolupant(&env, p.r.envolupant);
        EscriuLlista(&p.r, p.llista);
        rows.push_back(p.r);
    }
    if (inici_llistes + llistes.size() > UINT32_MAX) {
        MostraMissatgeErrorId(64, desti.c_str());
        return 1;
    }
    uint8_t flags = uint8_t(flags_origen | VEC_DECIDIT_ESTRUCTURA);
    if (tipus == 2 && !fort) flags = uint8_t((flags | VEC_POL_GRUPS) & ~VEC_ESTRUCTURAT);
    else if (!mante) {
        flags = uint8_t(grups ? flags | VEC_POL_GRUPS : flags & ~VEC_POL_GRUPS);
        flags = uint8_t(p0.exteriors ? flags | VEC_POL_0_AMB_EXTERIOR : flags & ~VEC_POL_0_AMB_EXTERIOR);
    }
    std::string b = FesCapcalera("POL", flags, env, files);
    for (uint32_t a = 0; a < na; a++) {
        const bool zeros = tipus == 2 && !fort;
        SelAfegeixU32(&b, zeros ? 0 : uint32_t(costat[2 * size_t(a)]));
        SelAfegeixU32(&b, zeros ? 0 : uint32_t(costat[2 * size_t(a) + 1]));
    }
    for (const REGISTRE_POLIGON &r : rows) {
        uint8_t buf[MIDA_REGISTRE_POLIGON];
        CodificaRegistrePoligon(buf, &r);
        b.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_POLIGON);
    }
    b += llistes;
    FitxersSortida sortida(desti);
    sortida.Afegeix(desti, std::move(b));
    sortida.Afegeix(nom_taula, FesTaula(taula, registres));
    // Arcs that do not outlive the save are copied to the destination's own arc file, which the saved
    // polygons then name (same arc numbers): made under its own names in a working folder of the save, it
    // takes the place of an older one with the polygons.
    if (c->opcions & SELECCIO_ARCS_TEMPORALS) {
        std::string carpeta;
        if (!sortida.escriptura.CarpetaTreball(&carpeta)) {
            MostraMissatgeErrorId(51, (arrel + ".arc").c_str());
            return 1;
        }
        const size_t barra = arrel.find_last_of("\\/:");
        const std::string arc_treball = carpeta + arrel.substr(barra == std::string::npos ? 0 : barra + 1) + ".arc";
        if (CopiaFitxersArcNod(arc_treball.c_str(), (std::string(c->ArrelArcs) + ".arc").c_str(), 0) != 0) return 1;
        sortida.escriptura.SubstituiraContingut(carpeta);
    }
    if (DocumentaSeleccioAlCostat(c, !afegeix, env, &sortida) || sortida.Escriu()) return 1;
    // The arc file lists the polygon files built from it; a layer whose arcs do not outlive the save is not
    // listed.
    if (!afegeix && !(c->opcions & SELECCIO_ARCS_TEMPORALS)) {
        const std::string arc = std::string(c->ArrelArcs) + ".arc", dva = std::string(c->ArrelArcs) + ".dva";
        if (DocumentadaAmbREL(c) ? AfegeixCiclatAArc(arc.c_str(), desti.c_str()) != 0
                                 : AccesFitxer(dva.c_str(), 0) == 0 && ActualitzaEnllacDocArcs(c->ArrelArcs, desti.c_str()) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio)
{
    if (!seleccio || !seleccio->llista || seleccio->nObjectes == 0) return 1;
    const char *dext = c->ExtensioDesti;
    const bool punts = dext == ExtensioSelPnt, arcs = dext == ExtensioSelArc;
    // The trailing run of the last entry's group.
    uint32_t primer = seleccio->nObjectes;
    const int16_t grup = seleccio->llista[seleccio->nObjectes - 1].grup;
    while (primer > 0 && seleccio->llista[primer - 1].grup == grup) primer--;
    if (dext == ExtensioSelPol) return DesaPoligonsSeleccio(c, seleccio, primer);
    if (!punts && !arcs) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const std::string arrel = c->ArrelDesti;
    const std::string desti = arrel + dext;
    const std::string nom_taula = arrel + DonaSufixDBFTopologia(dext);

    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(desti.c_str(), 0) == 0) {
        if (punts) EsborraFitxersPnt(desti.c_str());
        else EsborraFitxersArcNod(desti.c_str(), 0);
    }
    EstatDesa e;
    e.c = c;
    const std::string nom_taula_origen = std::string(c->ArrelOrigen) + DonaSufixDBFTopologia(c->ExtensioOrigen);
    if (!CarregaTaula(nom_taula_origen.c_str(), &e.taula_origen)) {
        MostraMissatgeErrorId(3, nom_taula_origen.c_str());
        return 1;
    }
    e.id_origen = CampIdGrafic(c->TaulaOrigen);
    if (e.id_origen.i < 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    e.afegeix = AccesFitxer(desti.c_str(), 0) == 0 && AccesFitxer(nom_taula.c_str(), 0) == 0;
    if (arcs)
        for (const char *nom : {"NODE_INI", "NODE_FI"}) e.rescrits.push_back(TrobaCamp(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, nom)));

    // Existing objects of the destination (append mode).
    std::string desti_vell;
    std::vector<PUNT_2D> punts_vells;
    std::vector<ArcSel> arcs_vells;
    CAPCALERA_VECTOR cap_vell{};
    if (e.afegeix) {
        if (!CarregaTaula(nom_taula.c_str(), &e.taula_desti)) {
            MostraMissatgeErrorId(3, nom_taula.c_str());
            return 1;
        }
        if (!EstructuraIgual(e.taula_desti.b, e.taula_origen.b)) {
            MostraMissatgeErrorId(7461, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        if (ComprovaCapcaleraSel(desti.c_str(), dext + 1, &cap_vell)) return 1;
        if (!LlegeixFitxerNom(desti.c_str(), &desti_vell)) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        e.env = cap_vell.envolupant;
        if (punts) {
            if (MIDA_CAPCALERA_VECTOR + 16ull * cap_vell.nElements > desti_vell.size()) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
            punts_vells.resize(cap_vell.nElements);
            for (uint32_t i = 0; i < cap_vell.nElements; i++)
                punts_vells[i] = PUNT_2D{SelF64(desti_vell, 48 + 16ull * i), SelF64(desti_vell, 56 + 16ull * i)};
        } else if (!LlegeixArcsImatge(desti_vell, cap_vell.nElements, &arcs_vells, 0)) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        MostraMissatgeInformacio(FormataMissatge(7466, desti.c_str()).c_str());
    }
    // A saved layer is 3-D when its source is: an appended layer of the other kind is said to lose or lack
    // heights (its old objects then have none), and the save goes on. The destination is named as the file
    // without heights or as the file with them.
    if (e.afegeix && bool(c->es3D) != bool(cap_vell.flags & VEC_3D)) {
        const std::string fitxer = FormataMissatge(c->es3D ? kSenseAltimetriaSel : kAmbAltimetriaSel, desti.c_str());
        MostraMissatgeError((fitxer + "\n" + stb(0, 413, IDIOMA_ACTUAL)).c_str());
    }

    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    std::string geom;
    const bool llegit = LlegeixFitxerSencer(c->fGeometria, &geom);
    TancaFitxersOrigenSeleccio(c);
    if (!llegit) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // Source arcs are decoded as the selection reaches them.
    const uint32_t n_arcs_origen = arcs ? c->nElementsOrigen : c->nArcs;
    if ((arcs || c->ExtensioOrigen == ExtensioSelNod) && MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n_arcs_origen > geom.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // A node source: its positions are read from its node and arc files as each node is reached.
    std::unique_ptr<FILE, int (*)(FILE *)> fnod_origen(nullptr, fclose), farc_origen(nullptr, fclose);
    if (c->ExtensioOrigen == ExtensioSelNod) {
        const std::string nn = std::string(c->ArrelOrigen) + ".nod", na = std::string(c->ArrelArcs) + ".arc";
        fnod_origen.reset(ObreFitxer(nn.c_str(), "rb"));
        farc_origen.reset(fnod_origen ? ObreFitxer(na.c_str(), "rb") : nullptr);
        if (!farc_origen) {
            MostraMissatgeErrorId(3, fnod_origen ? na.c_str() : nn.c_str());
            return 1;
        }
    }

    // Heights: the source's Z records, and the destination's for its old objects.
    std::vector<REGISTRE_Z> z_origen, z_vells;
    std::unique_ptr<FILE, int (*)(FILE *)> fz_origen(nullptr, fclose);
    std::vector<ZSel> zs;
    if (c->es3D) {
        const std::string nom_origen = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
        std::vector<REGISTRE_ARC> ra;
        if (arcs) {
            ra.resize(c->nElementsOrigen);
            for (uint32_t i = 0; i < c->nElementsOrigen; i++)
                DescodificaRegistreArc(&ra[i], reinterpret_cast<const uint8_t *>(geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
        }
        fz_origen.reset(ObreFitxer(nom_origen.c_str(), "rb"));
        if (!fz_origen) {
            MostraMissatgeErrorId(3, nom_origen.c_str());
            return 1;
        }
        z_origen = LlegeixRegistresZSel(fz_origen.get(), arcs ? ra.data() : nullptr, c->nElementsOrigen);
        if (z_origen.size() != c->nElementsOrigen) return 1;
        zs.resize(punts ? punts_vells.size() : arcs_vells.size());
        if (e.afegeix && (cap_vell.flags & VEC_3D) && !zs.empty()) {
            FILE *fv = ObreFitxer(desti.c_str(), "rb");
            std::vector<REGISTRE_ARC> rv;
            for (const ArcSel &a : arcs_vells) rv.push_back(a.r);
            if (fv) z_vells = LlegeixRegistresZSel(fv, arcs ? rv.data() : nullptr, uint32_t(zs.size()));
            bool ok = fv && z_vells.size() == zs.size();
            for (size_t i = 0; ok && i < zs.size(); i++) ok = LlegeixZSel(fv, z_vells[i], arcs ? rv[i].N_VERTEXS : 1, &zs[i]);
            if (fv) fclose(fv);
            if (!ok) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
        }
    }
    // The heights of source element i (3-D source only). false after the message.
    auto ZOrigen = [&](uint32_t i, uint32_t n_vertexs, ZSel *z) { return LlegeixZSel(fz_origen.get(), z_origen[i], n_vertexs, z); };

    IndexX index;
    {
        std::vector<std::pair<double, uint32_t>> v;
        if (punts)
            for (uint32_t i = 0; i < punts_vells.size(); i++) v.emplace_back(punts_vells[i].x, i);
        else
            for (uint32_t i = 0; i < arcs_vells.size(); i++) v.emplace_back(arcs_vells[i].v[0].x, i);
        index.Construeix(std::move(v));
    }
    // An append keeps every object of the destination under its number, with its records, and numbers the
    // new objects after them; a selected object already there (same geometry) only adds the records that
    // it does not have yet.
    std::vector<bool> aparellat(punts ? punts_vells.size() : arcs_vells.size(), false);
    std::vector<PUNT_2D> punts_nous = punts_vells;
    std::vector<ArcSel> arcs_nous = arcs_vells;
    for (size_t i = 0; i < arcs_nous.size(); i++) arcs_nous[i].nou = int32_t(i);
    for (const PUNT_2D &p : punts_nous) AmpliaEnvolupant(&e.env, p.x, p.y);
    uint32_t seguent = uint32_t(aparellat.size());
    e.registres.resize(seguent);
    if (e.afegeix)
        for (uint32_t r = 0; r < e.taula_desti.n; r++) {
            std::string reg = RegistreTaula(e.taula_desti, r);
            const int64_t v = LlegeixNombre(reg, e.id_origen);
            if (v >= 0 && uint64_t(v) < seguent) e.registres[size_t(v)].push_back(std::move(reg));
        }
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim_nou = -1; // the previous entry's object, -1 when the window left it out
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, c->nElementsOrigen, e.taula_origen.n)) return 1;
        if (int64_t(o.IdGrafic) == id_anterior) {
            if (ultim_nou >= 0 && DesaRegistre(&e, o.registre, uint32_t(ultim_nou))) return 1;
            continue;
        }
        id_anterior = o.IdGrafic;
        PUNT_2D p{};
        ArcSel a{};
        if (punts && c->ExtensioOrigen == ExtensioSelPnt) {
            if (48 + 16ull * (uint64_t(o.IdGrafic) + 1) > geom.size()) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            p = PUNT_2D{SelF64(geom, 48 + 16ull * o.IdGrafic), SelF64(geom, 56 + 16ull * o.IdGrafic)};
        } else if (punts) {
            if (!DonaCoordenadesNodeNou(&p, o.IdGrafic, fnod_origen.get(), farc_origen.get())) {
                MostraMissatgeErrorId(62);
                return 1;
            }
        } else if (!LlegeixArcImatge(geom, n_arcs_origen, o.IdGrafic, &a, 1)) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        int32_t vell = -1;
        if (e.afegeix) {
            if (punts)
                vell = index.Cerca(p.x, [&](uint32_t i) { return !aparellat[i] && PuntsIguals(punts_vells[i], p); });
            else
                vell = index.Cerca(a.v[0].x, [&](uint32_t i) { return !aparellat[i] && ArcsIguals(arcs_vells[i], a); });
        }
        ZSel z;
        if (c->es3D && !ZOrigen(o.IdGrafic, punts ? 1 : a.r.N_VERTEXS, &z)) return 1;
        if (vell >= 0) {
            aparellat[size_t(vell)] = true;
            ultim_nou = vell;
            if (c->es3D) zs[size_t(vell)] = std::move(z);
        } else {
            if (c->finestra.MinX <= c->finestra.MaxX) {
                const ENVOLUPANT &f = c->finestra;
                const bool dins = punts ? (p.x > f.MinX && p.x < f.MaxX && p.y > f.MinY && p.y < f.MaxY)
                                        : !(a.r.envolupant.MaxX < f.MinX - 1e-5 || a.r.envolupant.MinX > f.MaxX + 1e-5 ||
                                            a.r.envolupant.MaxY < f.MinY - 1e-5 || a.r.envolupant.MinY > f.MaxY + 1e-5);
                if (!dins) {
                    ultim_nou = -1;
                    continue;
                }
            }
            ultim_nou = seguent++;
            e.registres.emplace_back();
            if (c->es3D) zs.push_back(std::move(z));
            if (punts) {
                punts_nous.push_back(p);
                AmpliaEnvolupant(&e.env, p.x, p.y);
            } else {
                a.nou = int32_t(ultim_nou);
                a.origen = 1;
                arcs_nous.push_back(a);
            }
        }
        if (DesaRegistre(&e, o.registre, uint32_t(ultim_nou))) return 1;
    }

    FitxersSortida sortida(desti);
    CAPCALERA_VECTOR cap_origen;
    {
        const std::string no = std::string(c->ExtensioOrigen == ExtensioSelNod ? c->ArrelArcs : c->ArrelOrigen) +
                               (c->ExtensioOrigen == ExtensioSelNod ? ".arc" : c->ExtensioOrigen);
        if (ComprovaCapcaleraSel(no.c_str(), c->ExtensioOrigen == ExtensioSelNod ? "arc" : c->ExtensioOrigen + 1, &cap_origen))
            return 1;
    }
    if (punts) {
        uint8_t flags = uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & (c->es3D ? 0xFF : ~VEC_3D));
        std::string b = FesCapcalera("PNT", flags, e.env, uint32_t(punts_nous.size()));
        for (const PUNT_2D &p : punts_nous) {
            SelAfegeixF64(&b, p.x);
            SelAfegeixF64(&b, p.y);
        }
        if (c->es3D) {
            if (EscriuAmbSeccio3DSel(&sortida, desti, b, zs, std::vector<uint32_t>(zs.size(), 1), 0, "PNTZ.TMP")) return 1;
        } else
            sortida.Afegeix(desti, std::move(b));
    } else {
        // Nodes: every arc end, grouped by exact position (see below), numbered in ascending order of the
        // old numbers with the destination's previous nodes before the source's.
        //
        // In append mode the rows carry node numbers of two files: nodes are told apart by position, not by
        // number, so that a previous arc and a source arc ending at one point share one node, and two
        // different nodes never merge because their old numbers happen to agree.
        const uint32_t na = uint32_t(arcs_nous.size());
        ENVOLUPANT env_extrems = EnvolupantBuit();
        struct Extrem {
            EXTREM_ARC e; // position and old node
            int origen;
            uint32_t arc;
        };
        std::vector<Extrem> ex;
        ex.reserve(2 * size_t(na));
        for (uint32_t i = 0; i < na; i++) {
            const ArcSel &a = arcs_nous[i];
            ex.push_back({{a.v.front().x, a.v.front().y, EXTREM_INICIAL, i, a.r.NODE_INI}, a.origen, i});
            ex.push_back({{a.v.back().x, a.v.back().y, EXTREM_FINAL, i, a.r.NODE_FI}, a.origen, i});
            AmpliaEnvolupant(&e.env, a.r.envolupant);
            AmpliaEnvolupant(&env_extrems, a.v.front().x, a.v.front().y);
            AmpliaEnvolupant(&env_extrems, a.v.back().x, a.v.back().y);
        }
        std::vector<uint32_t> ordre(ex.size());
        for (uint32_t i = 0; i < ordre.size(); i++) ordre[i] = i;
        std::sort(ordre.begin(), ordre.end(), [&](uint32_t p, uint32_t q) {
            const int r = ComparaExtremsArcXY(&ex[p].e, &ex[q].e);
            return r ? r < 0 : p < q;
        });
        struct Grup {
            int origen;
            uint32_t vell;
            std::vector<uint32_t> extrems;
        };
        std::vector<Grup> grups;
        for (size_t k = 0; k < ordre.size(); k++) {
            const Extrem &x = ex[ordre[k]];
            if (k == 0 || ComparaExtremsArcXY(&x.e, &ex[ordre[k - 1]].e) != 0)
                grups.push_back({x.origen, uint32_t(x.e.node), {}});
            Grup &g = grups.back();
            const uint32_t vell = x.e.node; // a packed member, copied
            if (std::make_pair(x.origen, vell) < std::make_pair(g.origen, g.vell)) {
                g.origen = x.origen;
                g.vell = vell;
            }
            g.extrems.push_back(ordre[k]);
        }
        std::stable_sort(grups.begin(), grups.end(), [](const Grup &p, const Grup &q) {
            return std::make_pair(p.origen, p.vell) < std::make_pair(q.origen, q.vell);
        });
        const uint32_t m = uint32_t(grups.size());
        std::string nod = FesCapcalera("NOD", uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & ~VEC_3D), env_extrems, m);
        std::string llistes;
        std::vector<uint8_t> tipus(m);
        std::vector<uint16_t> n_arcs_node(m);
        const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + 8ull * m;
        for (uint32_t g = 0; g < m; g++) {
            std::vector<uint32_t> files;
            for (uint32_t k : grups[g].extrems) files.push_back(ex[k].arc);
            std::sort(files.begin(), files.end());
            std::vector<uint32_t> distints;
            for (size_t k = 0; k < files.size(); k++)
                if (k == 0 || files[k] != files[k - 1]) distints.push_back(files[k]);
            const size_t ne = files.size(), nd = distints.size();
            uint8_t t;
            if (ne > 2) t = NODE_TIPIC;
            else if (ne == 2 && nd == 2) t = NODE_LINIA;
            else if (ne == 2 && nd == 1) t = NODE_ANELL;
            else if (ne == 1) t = NODE_FINAL;
            else {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            if (nd > 0xFFFF) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            tipus[g] = t;
            n_arcs_node[g] = uint16_t(nd);
            REGISTRE_NODE rn{};
            rn.ARCS_A_NOD = uint16_t(nd);
            rn.TIPUS_NODE = t;
            rn.OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
            uint8_t buf[MIDA_REGISTRE_NODE];
            CodificaRegistreNode(buf, &rn);
            nod.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_NODE);
            for (uint32_t d : distints) SelAfegeixU32(&llistes, d);
            llistes.append((8 - llistes.size() % 8) % 8, '\0');
            for (uint32_t k : grups[g].extrems) {
                // The first end of an arc is its initial node; a closed arc has both ends here.
                if (k % 2 == 0) arcs_nous[ex[k].arc].r.NODE_INI = g;
                else arcs_nous[ex[k].arc].r.NODE_FI = g;
            }
        }
        if (inici_llistes + llistes.size() > UINT32_MAX) {
            MostraMissatgeErrorId(64, (arrel + ".nod").c_str());
            return 1;
        }
        nod += llistes;
        // The arc file.
        uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * na;
        std::string arc = FesCapcalera("ARC", uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & (c->es3D ? 0xFF : ~VEC_3D)), e.env, na);
        std::string vertexs;
        for (ArcSel &a : arcs_nous) {
            if (offset > UINT32_MAX) {
                MostraMissatgeErrorId(64, desti.c_str());
                return 1;
            }
            a.r.OffsetPrimerVertex = uint32_t(offset);
            offset += 16ull * a.v.size();
            uint8_t buf[MIDA_REGISTRE_ARC];
            CodificaRegistreArc(buf, &a.r);
            arc.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
            for (const PUNT_2D &p : a.v) {
                SelAfegeixF64(&vertexs, p.x);
                SelAfegeixF64(&vertexs, p.y);
            }
        }
        arc += vertexs;
        // The arc file, the node file and both tables are written beside and renamed only when all are
        // whole: an append that fails leaves the four files of the layer as they were, none restored.
        if (c->es3D) {
            std::vector<uint32_t> nv;
            for (const ArcSel &a : arcs_nous) nv.push_back(uint32_t(a.v.size()));
            const uint64_t bloc = vertexs.size();
            if (EscriuAmbSeccio3DSel(&sortida, desti, arc, zs, nv, bloc, "ARCZ.TMP")) {
                sortida.Descarta();
                return 1;
            }
        } else
            sortida.Afegeix(desti, std::move(arc));
        sortida.Afegeix(arrel + ".nod", std::move(nod));
        // NODE_INI and NODE_FI of the arc table.
        const CampSel ci = TrobaCamp(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, "NODE_INI"));
        const CampSel cf = TrobaCamp(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, "NODE_FI"));
        for (size_t k = 0; k < e.registres.size(); k++)
            for (std::string &reg : e.registres[k])
                if (!PosaNombre(&reg, ci, arcs_nous[k].r.NODE_INI) || !PosaNombre(&reg, cf, arcs_nous[k].r.NODE_FI)) {
                    MostraMissatgeErrorId(64, nom_taula.c_str());
                    return 1;
                }
        // The node table: the records of the node found at the same position among the previous arcs'
        // ends, else among the source arcs' ends.
        const std::string nt_origen = std::string(c->ArrelOrigen) + "N.dbf";
        BDXP *bdn = LlegeixBDXPAmbREL(nt_origen.c_str());
        TaulaSel tn, tn_vella;
        if (!bdn || !CarregaTaula(nt_origen.c_str(), &tn)) {
            if (bdn) TancaIAlliberaBDXP(bdn);
            MostraMissatgeErrorId(3, nt_origen.c_str());
            return 1;
        }
        const CampSel idn = CampIdGrafic(bdn);
        const CampSel ctn = TrobaCamp(bdn, CercaCampGeoTopo(bdn, 10));
        const CampSel can = TrobaCamp(bdn, CercaCampGeoTopo(bdn, 9));
        TancaIAlliberaBDXP(bdn);
        if (e.afegeix) {
            const std::string nt_vella = arrel + "N.dbf";
            if (!CarregaTaula(nt_vella.c_str(), &tn_vella) || !EstructuraIgual(tn_vella.b, tn.b)) {
                // The message first: formatted after the note was taken, it would reuse the note's result slot.
                std::string text = FormataMissatge(7461, arrel.c_str(), c->ArrelOrigen) + "\n";
                text += stb(0, 7463, IDIOMA_ACTUAL);
                MostraMissatgeError(text.c_str());
                return 1;
            }
        }
        // Each node takes the records of the node that its ends had: the destination's previous node when a
        // previous arc ends there, else the source's (a group's origin and old number come from its ends,
        // previous arcs first).
        CAPCALERA_VECTOR cap_nod_origen, cap_nod_vell{};
        if (ComprovaCapcaleraSel((std::string(c->ArrelOrigen) + ".nod").c_str(), "nod", &cap_nod_origen) ||
            (e.afegeix && ComprovaCapcaleraSel((arrel + ".nod").c_str(), "nod", &cap_nod_vell)))
            return 1;
        IndexIdSel per_node, per_node_vell;
        per_node.Construeix(tn, idn, cap_nod_origen.nElements);
        if (e.afegeix) per_node_vell.Construeix(tn_vella, idn, cap_nod_vell.nElements);
        std::vector<std::string> registres_nodes;
        for (uint32_t g = 0; g < m; g++) {
            const bool vell = grups[g].origen == 0;
            const IndexIdSel &index_nodes = vell ? per_node_vell : per_node;
            const TaulaSel &t = vell ? tn_vella : tn;
            for (size_t k = index_nodes.Primer(grups[g].vell); k < index_nodes.Final(grups[g].vell); k++) {
                std::string reg = RegistreTaula(t, index_nodes.registres[k]);
                if (!PosaNombre(&reg, idn, g) || !PosaNombre(&reg, ctn, tipus[g]) || !PosaNombre(&reg, can, n_arcs_node[g])) {
                    MostraMissatgeErrorId(64, (arrel + "N.dbf").c_str());
                    return 1;
                }
                registres_nodes.push_back(reg);
            }
        }
        sortida.Afegeix(arrel + "N.dbf", FesTaula(tn, registres_nodes));
    }
    std::vector<std::string> registres;
    for (auto &v : e.registres)
        for (std::string &r : v) registres.push_back(std::move(r));
    sortida.Afegeix(nom_taula, FesTaula(e.taula_origen, registres));
    if (DocumentaSeleccioAlCostat(c, !e.afegeix, e.env, &sortida)) return 1;
    return sortida.Escriu();
}

// ---- The driver ----

namespace {

// A layer brought into the product's formats for a save: deleted with its companions when the save ends.
FUNCIONS_SELECCIO_SDE FuncionsSeleccioSDE = {nullptr, nullptr};

struct CapaTemporalSel {
    std::string nom;     // with its extension; empty when the source is read directly
    bool sdo = false;    // imported from Oracle Spatial into a folder of its own, removed with it
    bool sde = false;    // imported from ArcSDE into a folder of its own, removed with it
    ~CapaTemporalSel()
    {
        if (nom.empty()) return;
        if (sde) {
            if (FuncionsSeleccioSDE.EsborraImportada) FuncionsSeleccioSDE.EsborraImportada(nom.c_str());
            return;
        }
        if (sdo) {
            CAPA_SDO capa;
            IniciaCapaSDO(&capa);
            CopiaCadenaAcotada(capa.NomFitxerSortida, nom.c_str(), sizeof capa.NomFitxerSortida);
            EsborraSortidaImportacioSDO(&capa);
            TancaCapaSDO(&capa);
            return;
        }
        const std::string e = ExtensioDe(nom.c_str());
        if (_stricmp(e.c_str(), "pnt") == 0) EsborraFitxersPnt(nom.c_str());
        else if (_stricmp(e.c_str(), "pol") == 0) EsborraFitxersPol(nom.c_str());
        if (_stricmp(e.c_str(), "pnt") != 0) EsborraFitxersArcNod((ArrelDe(nom.c_str()) + ".arc").c_str(), 0);
    }
};

// The imported layer structured (arcs with their nodes, polygons over them, or structured points) into a
// temporary of its kind in the imported layer's folder, where the tables that its documentation names stay
// within reach; both temporaries are removed when the save ends, the structured one first. 0 done; 1 after
// the message.
int EstructuraTemporalSel(const CapaTemporalSel &importada, CapaTemporalSel *estructurada)
{
    const std::string ext = "." + ExtensioDe(importada.nom.c_str());
    std::string carpeta = importada.nom;
    const size_t barra = carpeta.find_last_of("/\\");
    carpeta = barra == std::string::npos ? "." : carpeta.substr(0, barra);
    char *nom = CreaNomFitxerUnic(carpeta.c_str(), "TMP", ext.c_str(), 4, 0);
    if (!nom) {
        MostraMissatgeErrorId(42, (carpeta + "\\TMP" + ext).c_str());
        return 1;
    }
    estructurada->nom = nom;
    free(nom);
    const char *entrades[1] = {importada.nom.c_str()};
    return EstructuraCapesVectorials(estructurada->nom.c_str(), entrades, 1, nullptr, nullptr, nullptr, 1, 0, 0) == 0 ? 0 : 1;
}

struct ImportacioSDOSel {
    void *finestra_estat;
    int32_t id_control;
    bool estructura;
    CapaTemporalSel *temporal;
};

int ImportaSDOSel(void *context, BD_TAULA *taula, SELECCIO_OBJECTES *seleccio, void *dades)
{
    CAPA_SDO *capa = static_cast<CAPA_SDO *>(context);
    const ImportacioSDOSel *d = static_cast<const ImportacioSDOSel *>(dades);
    capa->hDlgProgres = static_cast<HWND>(d->finestra_estat);
    capa->IdControlProgres = uint32_t(d->id_control);
    capa->NomFitxerSortida[0] = 0;
    // Structured by the import into a name of its first temporary folder, the raw rows in a second one
    // that it removes itself.
    const int r = ImportaCapaSDO(capa, taula, nullptr, seleccio ? seleccio->seleccio : nullptr, nullptr,
                                 d->estructura ? IMPORTA_SDO_ESTRUCTURA : 0, 0);
    // Whatever the import left in its folders goes with the save, even when it imported nothing or failed.
    if (!EsCadenaBuida(capa->NomFitxerSortida)) {
        d->temporal->nom = capa->NomFitxerSortida;
        d->temporal->sdo = true;
    }
    return r == 0 ? 0 : (r == 2 ? -1 : 1);
}

int CompteSDOSel(void *context, uint64_t *n, void *)
{
    CAPA_SDO *capa = static_cast<CAPA_SDO *>(context);
    if (ComptaRegistresCapaSDO(capa) != 0) {
        MostraMissatgeError(FormataText("%s: %s", capa->NomRel, FormataMissatge(6906).c_str()).c_str());
        return 1;
    }
    *n = capa->NRegistres;
    return 0;
}

// The rows of an Oracle Spatial layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDOSeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal)
{
    ImportacioSDOSel dades{finestra_estat, id_control, estructura, temporal};
    const IMPORTACIO_BD_SELECCIO importacio = {ImportaSDOSel, CompteSDOSel, &dades};
    return ImportaCapaBDSeleccio(rel, ORIGEN_BD_ESPACIAL_SDO, seleccio, silenci, &importacio);
}

// The features of an ArcSDE layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDESeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal)
{
    if (!FuncionsSeleccioSDE.Importa) {
        // A program that never linked the ArcSDE module cannot read its layers.
        MostraMissatgeError(FormataText("ArcSDE: %s: %s", rel, stb(0, 508, IDIOMA_ACTUAL)).c_str());
        return 1;
    }
    char sortida[MAX_PATH] = "";
    const int r = FuncionsSeleccioSDE.Importa(rel, seleccio, silenci, finestra_estat, id_control, estructura ? 1 : 0,
                                              sortida, sizeof sortida);
    if (sortida[0]) {
        temporal->nom = sortida;
        temporal->sde = true;
    }
    return r;
}

} // namespace

void EstableixFuncionsSeleccioSDE(const FUNCIONS_SELECCIO_SDE *funcions)
{
    FuncionsSeleccioSDE = funcions ? *funcions : FUNCIONS_SELECCIO_SDE{nullptr, nullptr};
}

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

int PreparaVectorEstructuratTemporal(const char *desti, const char *origen, SELECCIO_OBJECTES *seleccio,
                                     uint8_t silenci, void *finestra_estat, int32_t id_control, int opcions)
{
    (void)finestra_estat;
    (void)id_control;
    const std::string ext = ExtensioDe(origen);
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
    if (_stricmp(ext.c_str(), "rel") == 0) {
        if (EsCapaDeGeoDatabaseSDE(origen)) {
            const int r = ImportaCapaSDESeleccio(origen, seleccio, silenci, finestra_estat, id_control,
                                                 (opcions & SELECCIO_ESTRUCTURA_IMPORTADA) != 0, &temporal);
            if (r != 0) return r;
            llegit = temporal.nom;
        } else {
            if (!EsCapaDeGeoDatabaseODBC_SDO(origen)) {
                MostraMissatgeErrorId(49, origen);
                return 1;
            }
            const int r = ImportaCapaSDOSeleccio(origen, seleccio, silenci, finestra_estat, id_control,
                                                 (opcions & SELECCIO_ESTRUCTURA_IMPORTADA) != 0, &temporal);
            if (r != 0) return r;
            llegit = temporal.nom;
        }
        opcions_context |= SELECCIO_ARCS_TEMPORALS;
    } else if (_stricmp(ext.c_str(), "shp") == 0) {
        const int r = ConstrueixLlistaObjectesSeleccionats(seleccio, origen, silenci ? 0x02 : 0);
        if (r != 0) return r;
        AlliberaLlistaObjectesSeleccionats(seleccio);
        const std::string arrel_shp = ArrelDe(origen);
        PETICIO_IMPORTACIO_SHP p{};
        p.NomShp = arrel_shp.c_str();
        p.Escala = 1.0;
        const int ri = ImportaShapefile(&p, 0, 0, nullptr);
        if (p.NomSortida && p.ExtensioSortida) temporal.nom = std::string(p.NomSortida) + p.ExtensioSortida;
        free(p.NomSortida);
        if (ri != 0) return 1;
        llegit = temporal.nom;
        if (opcions & SELECCIO_ESTRUCTURA_IMPORTADA) {
            if (EstructuraTemporalSel(temporal, &estructurada)) return 1;
            llegit = estructurada.nom;
        }
        opcions_context |= SELECCIO_ARCS_TEMPORALS;
    }
    const std::string ext_llegit = ExtensioDe(llegit.c_str());
    const int r = ConstrueixLlistaObjectesSeleccionats(seleccio, llegit.c_str(), silenci ? 0x02 : 0);
    if (r != 0) return r;
    const char *ext_origen = ExtensioConstant(ext_llegit.c_str());
    const std::string ext_desti = ExtensioDe(desti);
    if (!ext_origen || _stricmp(ext_desti.c_str(), ext_llegit.c_str()) != 0) {
        MostraMissatgeErrorId(49, desti);
        return 1;
    }
    std::string arrel_origen = ArrelDe(llegit.c_str()), arrel_desti = ArrelDe(desti);
    CONTEXT_SELECCIO c{};
    c.ArrelOrigen = strdup(arrel_origen.c_str());
    if (!c.ArrelOrigen) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c.ExtensioOrigen = ext_origen;
    c.ArrelDesti = arrel_desti.c_str();
    c.opcions = opcions_context;
    c.finestra = EnvolupantBuit();
    int resultat = ObreOrigenSeleccio(&c);
    if (resultat == 0) resultat = DesaVectorEstructuratFruitSeleccio(&c, seleccio);
    AlliberaOrigenSeleccio(&c);
    free(c.ArrelOrigen);
    return resultat;
}
