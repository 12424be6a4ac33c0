// Point layers edited in place: the empty layer, the editor's sorted copy of a point file, adding, deleting
// and moving a point with its Z values and table records. The file is read whole and laid out again (the
// cost of moving its tail, as in place); an edit by file name works on copies put in place as one.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "metadata/taula_capa.h"
#include "rel/bdsenserel.h"
#include "refsys/llistes_sr.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/TopDBF_taules.h"
#include "vector/envfitxer.h"

namespace {

// A point file in memory.
struct CapaPunts {
    // The header bytes as read, so that the fields not touched here are written back unchanged.
    std::vector<uint8_t> cap;
    // A point's number is its index here, and also in rz and z.
    std::vector<PUNT_2D> punts;
    bool es_3d = false;
    double rang[2] = {VALOR_Z_NUL, VALOR_Z_NUL};
    // In a 3-D file with points, rz and z have one entry per point; otherwise both are empty. The
    // offsets in rz are set afresh each time the file is written.
    std::vector<REGISTRE_Z> rz;
    std::vector<std::vector<double>> z;
};

bool MalmesPunts(const char *nom)
{
    MostraMissatgeErrorId(20, nom);
    return false;
}

// Reads the whole layer into k: the header, 16 bytes per point and, in a 3-D file with points, a
// 32-byte section header, one record per point and the values at the offsets the records give.
// Each part is checked against the file's size before it is read.
bool LlegeixCapaPunts(FILE *f, const char *nom, CapaPunts *k)
{
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(f, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesPunts(nom);
    const uint32_t n = libtop::U32(&b[40]);
    // The 16ull makes the sum 64 bits wide, so a huge count in a damaged header cannot wrap round.
    // With 100 points the file needs at least 1648 bytes.
    if (b.size() < MIDA_CAPCALERA_VECTOR + 16ull * n) return MalmesPunts(nom);
    k->cap.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    k->punts.resize(n);
    for (uint32_t i = 0; i < n; i++) k->punts[i] = {libtop::F64(&b[48 + 16ull * i]), libtop::F64(&b[48 + 16ull * i + 8])};
    k->es_3d = (b[7] & VEC_3D) != 0;
    // A 3-D file without points has no Z section, so there is nothing more to read.
    if (k->es_3d && n) {
        const uint64_t s = 48 + 16ull * n;
        if (s + 32 + uint64_t(MIDA_REGISTRE_Z) * n > b.size()) return MalmesPunts(nom);
        k->rang[0] = libtop::F64(&b[s + 16]);
        k->rang[1] = libtop::F64(&b[s + 24]);
        k->rz.resize(n);
        k->z.resize(n);
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *r = &b[s + 32 + size_t(MIDA_REGISTRE_Z) * i];
            k->rz[i] = REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
            // The stored count may be negative, so it is first turned into the number of values
            // that are really on file.
            const uint64_t q = NombreValorsZEmmagatzemats(k->rz[i].nValors, 1);
            if (uint64_t(k->rz[i].OffsetValors) + 8 * q > b.size()) return MalmesPunts(nom);
            k->z[i].resize(size_t(q));
            for (uint64_t x = 0; x < q; x++) k->z[i][x] = libtop::F64(&b[k->rz[i].OffsetValors + 8 * x]);
        }
    }
    return true;
}

// Laid out again: header, points, and in a 3-D file with points the section (the stale bytes a deletion
// would leave are not kept).
bool EscriuCapaPunts(FILE *f, const char *nom, CapaPunts *k)
{
    const uint32_t n = uint32_t(k->punts.size());
    std::vector<uint8_t> b = k->cap;
    // The count comes from the vector. Callers add or erase points in the model and need not touch
    // this field of the header.
    libtop::PosaU32(&b[40], n);
    b.resize(48 + 16ull * n);
    for (uint32_t i = 0; i < n; i++) {
        libtop::PosaF64(&b[48 + 16ull * i], k->punts[i].x);
        libtop::PosaF64(&b[48 + 16ull * i + 8], k->punts[i].y);
    }
    if (k->es_3d && n) {
        const size_t s = b.size();
        // The section header and all the records are set aside, zeroed, before the first value,
        // because the values come after the last record.
        b.resize(s + 32 + size_t(MIDA_REGISTRE_Z) * n, 0);
        libtop::PosaF64(&b[s + 16], k->rang[0]);
        libtop::PosaF64(&b[s + 24], k->rang[1]);
        for (uint32_t i = 0; i < n; i++) {
            // The end of the buffer is where this point's first value will go. A point without
            // values gets that same place and takes no room.
            k->rz[i].OffsetValors = uint32_t(b.size());
            for (double x : k->z[i]) {
                b.resize(b.size() + 8);
                libtop::PosaF64(&b[b.size() - 8], x);
            }
            // Taken only after the values were added, as each resize may have moved the buffer.
            uint8_t *r = &b[s + 32 + size_t(MIDA_REGISTRE_Z) * i];
            libtop::PosaF64(r, k->rz[i].zMinim);
            libtop::PosaF64(r + 8, k->rz[i].zMaxim);
            libtop::PosaU32(r + 16, uint32_t(k->rz[i].nValors));
            libtop::PosaU32(r + 20, k->rz[i].OffsetValors);
        }
    }
    // The offsets are 32 bits wide, so a larger layer is refused here, before a single byte is
    // written to the file.
    if (b.size() > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    if (!EscriuSencerGiraArc(f, nom, b)) return false;
    // The model's header now has the new count, as on file.
    k->cap.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    return true;
}

// Equality with a relative tolerance of 25 times DBL_EPSILON: for values near 100 that is about
// 5.6e-13. Two zeros are equal, and a NaN equals nothing.
bool IgualsZPunts(double a, double b)
{
    return std::fabs(a - b) <= 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

// A value counts when it is finite and is not the missing-value mark.
bool TeZPunts(double z)
{
    return std::isfinite(z) && !IgualsZPunts(z, VALOR_Z_NUL);
}

// The file's range widened with the values (missing ones left out).
void EixamplaRangPunts(double rang[2], const double *z, uint32_t n)
{
    // A missing minimum starts at 1e300, so that the first real value replaces it. From an empty
    // range, the values 5 and 2 give 2 to 5.
    double lo = IgualsZPunts(rang[0], VALOR_Z_NUL) ? 1e300 : rang[0], hi = rang[1];
    for (uint32_t i = 0; i < n; i++) {
        if (!TeZPunts(z[i])) continue;
        lo = std::fmin(lo, z[i]);
        if (IgualsZPunts(hi, VALOR_Z_NUL) || z[i] > hi) hi = z[i];
    }
    // If no real value turned up, the range goes back to missing instead of keeping the 1e300.
    if (IgualsZPunts(hi, VALOR_Z_NUL) || lo == 1e300) lo = VALOR_Z_NUL;
    rang[0] = lo;
    rang[1] = hi;
}

uint32_t NombreZPunts(int32_t n_z)
{
    // The sign only tells how the count is stored. It is removed in 64 bits because the lowest
    // int32_t has no positive counterpart in 32: -3 gives 3 and -2147483648 gives 2147483648.
    return uint32_t(n_z < 0 ? -int64_t(n_z) : n_z);
}

// The file open and checked against the structure: the extension, the header (version 1.0 or 1.1) and the
// counts. The failure's message shown.
struct FitxerPunts {
    // Closed by the destructor, unless the worker has closed it already and set it to null, as
    // they do before working on the table.
    FILE *f = nullptr;
    CAPCALERA_VECTOR cap{};
    ~FitxerPunts()
    {
        if (f) fclose(f);
    }
    bool Obre(const char *nom)
    {
        char ext[16] = "";
        DonaExtensioFitxer(ext, sizeof ext, nom);
        const char *e = ext[0] == '.' ? ext + 1 : ext;
        // The case of the extension does not matter, and neither does whether it came with its
        // dot.
        if (strlen(e) > 8 || _stricmp(e, "pnt") != 0) {
            MostraMissatgeErrorId(49, nom);
            return false;
        }
        // Opened for reading and writing without being created or emptied, since the edit needs
        // what is there.
        f = ObreFitxer(nom, "r+b");
        if (!f) {
            MostraMissatgeErrorId(3, nom);
            return false;
        }
        return LlegeixCapcaleraTopologia(f, ".pnt", &cap);
    }
    // The structure must describe this very file, because edits use its numbers and places.
    // Whether it has Z records is compared only when there are points: an empty 3-D layer has none
    // in memory.
    bool Coincideix(const char *nom, const ESTRUCTURA_PUNTS *e) const
    {
        if (e->NPunts == cap.nElements && (cap.nElements == 0 || (e->RegistresZ != nullptr) == ((cap.flags & VEC_3D) != 0)))
            return true;
        MostraMissatgeError((FormataMissatge(125, nom) + "\n" + FormataMissatge(494)).c_str());
        return false;
    }
};

// The place where p goes in the sorted list (after any equal ones).
uint32_t PosicioPuntNumerat(const PUNT_2D &p, const PUNT_NUMERAT *l, uint32_t n)
{
    // Entries before lo are not after p, and those from hi on are after it, until the two meet. In
    // a list with places A, B, B, D, a p equal to B gives 3.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t m = lo + (hi - lo) / 2;
        if (ComparaPunts(&l[m].punt, &p) <= 0) lo = m + 1;
        else hi = m;
    }
    return lo;
}

// The entry of point number a in the sorted list: found among those equal to its place, or by scanning.
int64_t EntradaPuntNumerat(const ESTRUCTURA_PUNTS *e, const PUNT_2D &p, uint32_t a)
{
    PUNT_2D q = p;
    int32_t on = 0;
    if (e->Punts && CercaPuntNumerat(&q, e->Punts, &on, e->NPunts)) {
        // The search may land on any of several points at the same place, so the neighbours are
        // followed downwards and then upwards until the place changes.
        for (int64_t k = on; k >= 0 && ComparaPunts(&e->Punts[k].punt, &p) == 0; k--)
            if (e->Punts[k].numero == a) return k;
        for (int64_t k = on; k < e->NPunts && ComparaPunts(&e->Punts[k].punt, &p) == 0; k++)
            if (e->Punts[k].numero == a) return k;
    }
    // The slow way, for an entry that its coordinates do not lead to. If this finds nothing
    // either, the list does not know the point and the result is -1.
    for (uint32_t k = 0; k < e->NPunts; k++)
        if (e->Punts[k].numero == a) return k;
    return -1;
}

// The structure as it was, put back unless the edit is kept.
struct CopiaEstructuraPunts {
    ESTRUCTURA_PUNTS *e;
    std::vector<PUNT_NUMERAT> punts;
    std::vector<REGISTRE_Z> rz;
    uint32_t n;
    // amb_rz tells a structure without Z records from one with none to copy. feta becomes true
    // only after the files have been put in place; until then the destructor undoes every change.
    bool amb_rz, feta = false;
    explicit CopiaEstructuraPunts(ESTRUCTURA_PUNTS *es)
        : e(es), punts(es->Punts ? es->Punts : nullptr, es->Punts ? es->Punts + es->NPunts : nullptr),
          rz(es->RegistresZ ? es->RegistresZ : nullptr, es->RegistresZ ? es->RegistresZ + es->NPunts : nullptr), n(es->NPunts),
          amb_rz(es->RegistresZ != nullptr)
    {
    }
    ~CopiaEstructuraPunts()
    {
        if (feta) return;
        // At least one element is asked for, because a realloc to size zero may free the block.
        PUNT_NUMERAT *p = static_cast<PUNT_NUMERAT *>(realloc(e->Punts, sizeof(PUNT_NUMERAT) * std::max<size_t>(n, 1)));
        if (p) {
            e->Punts = p;
            if (n) memcpy(p, punts.data(), sizeof(PUNT_NUMERAT) * n);
        }
        if (amb_rz) {
            REGISTRE_Z *r = static_cast<REGISTRE_Z *>(realloc(e->RegistresZ, sizeof(REGISTRE_Z) * std::max<size_t>(n, 1)));
            if (r) {
                e->RegistresZ = r;
                if (n) memcpy(r, rz.data(), sizeof(REGISTRE_Z) * n);
            }
        } else {
            // There were no Z records before the edit, so any it brought are released.
            free(e->RegistresZ);
            e->RegistresZ = nullptr;
        }
        e->NPunts = n;
    }
};

// The structure's Z records made the file's: false after message 264.
bool PosaZEstructuraPunts(ESTRUCTURA_PUNTS *e, const CapaPunts &k)
{
    // No section on file means a null pointer in memory, which is what Coincideix and the writers
    // test.
    if (!k.es_3d || k.punts.empty()) {
        free(e->RegistresZ);
        e->RegistresZ = nullptr;
        return true;
    }
    // Until this succeeds, e keeps its old block, so a failure neither loses nor leaks it.
    REGISTRE_Z *r = static_cast<REGISTRE_Z *>(realloc(e->RegistresZ, sizeof(REGISTRE_Z) * k.rz.size()));
    if (!r) {
        MostraMissatgeErrorId(264);
        return false;
    }
    memcpy(r, k.rz.data(), sizeof(REGISTRE_Z) * k.rz.size());
    e->RegistresZ = r;
    return true;
}

// One edit of a point layer by file name, on copies put in place as one.
struct EdicioPunts {
    EdicioCapaGiraArc edicio;
    // A point layer has no polygon file, hence the null; the point file takes the place of the arc
    // file and is reached through Arc().
    EdicioPunts(const char *fitxer) : edicio(nullptr, fitxer) {}
    bool Prepara(BDXP *taula) { return edicio.Prepara(EDICIO_ARC | EDICIO_TAULA_PUNTS) && edicio.Acompanya(taula); }
};

} // namespace

// Fills e with the points of the file sorted by place, each with its number, and with the Z
// records in file order. It returns 1 after showing a message, and 0 for an empty layer, with e
// all zero.
int LlegeixEstructuraPunts(const char *fitxer, ESTRUCTURA_PUNTS *e)
{
    // What e pointed to is overwritten and not released, so a structure already in use has to go
    // through AlliberaEstructuraPunts first.
    memset(e, 0, sizeof *e);
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    const char *x = ext[0] == '.' ? ext + 1 : ext;
    if (strlen(x) > 8 || _stricmp(x, "pnt") != 0) {
        MostraMissatgeErrorId(49, fitxer);
        return 1;
    }
    FitxerPunts f;
    // Opened here only for reading, not through Obre, so a file that cannot be written can still
    // be loaded.
    f.f = ObreFitxer(fitxer, "rb");
    if (!f.f) {
        MostraMissatgeErrorId(3, fitxer);
        return 1;
    }
    if (!LlegeixCapcaleraTopologia(f.f, ".pnt", &f.cap)) return 1;
    CapaPunts k;
    if (!LlegeixCapaPunts(f.f, fitxer, &k)) return 1;
    const uint32_t n = uint32_t(k.punts.size());
    if (!n) return 0;
    e->Punts = static_cast<PUNT_NUMERAT *>(calloc(n, sizeof(PUNT_NUMERAT)));
    if (!e->Punts) {
        MostraMissatgeErrorId(256, (unsigned long long)n * sizeof(PUNT_NUMERAT));
        return 1;
    }
    // The number is the point's position in the file, and it travels with the point through the
    // sort.
    for (uint32_t i = 0; i < n; i++) e->Punts[i] = PUNT_NUMERAT{k.punts[i], i};
    // A stable sort keeps points at the same place in the order of their numbers.
    std::stable_sort(e->Punts, e->Punts + n, [](const PUNT_NUMERAT &a, const PUNT_NUMERAT &b) { return ComparaPunts(&a.punt, &b.punt) < 0; });
    e->NPunts = n;
    if (k.es_3d && !PosaZEstructuraPunts(e, k)) return 1;
    return 0;
}

// Leaves null pointers and a zero count, so a second call does nothing and the structure can be
// filled again.
void AlliberaEstructuraPunts(ESTRUCTURA_PUNTS *e)
{
    free(e->Punts);
    free(e->RegistresZ);
    e->Punts = nullptr;
    e->RegistresZ = nullptr;
    e->NPunts = 0;
}

// Overwrites just the records of the Z section with those in memory, offsets included. The section
// must already have its size, as neither its header nor the values are written here.
int EscriuRegistresZPunts(FILE *f, const ESTRUCTURA_PUNTS *e)
{
    if (!e->RegistresZ) return 0;
    std::vector<uint8_t> b(size_t(MIDA_REGISTRE_Z) * e->NPunts);
    for (uint32_t i = 0; i < e->NPunts; i++) {
        uint8_t *r = &b[size_t(MIDA_REGISTRE_Z) * i];
        libtop::PosaF64(r, e->RegistresZ[i].zMinim);
        libtop::PosaF64(r + 8, e->RegistresZ[i].zMaxim);
        libtop::PosaU32(r + 16, uint32_t(e->RegistresZ[i].nValors));
        libtop::PosaU32(r + 20, e->RegistresZ[i].OffsetValors);
    }
    // The 80 is the 48-byte header plus the section's own 32 bytes: with 10 points the records
    // start at byte 240.
    return EscriuAGiraArc(f, 16ull * e->NPunts + 80, b.data(), b.size(), "pnt") ? 0 : 1;
}

// Widens the Z range on file with the values given, in place. It does not narrow it when a value
// has gone. Without values or Z records it succeeds and does nothing.
int ActualitzaRangZFitxerPunts(FILE *f, const double *z, int32_t n_z, const ESTRUCTURA_PUNTS *e)
{
    if (!z || !n_z || !e->RegistresZ) return 0;
    uint8_t b[16];
    // The range stands 16 bytes into the section header, so with 10 points it is read and written
    // at byte 224.
    const uint64_t on = 48 + 16ull * e->NPunts + 16;
    if (!LlegeixAGiraArc(f, on, b, 16, "pnt")) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    double rang[2] = {libtop::F64(b), libtop::F64(b + 8)};
    EixamplaRangPunts(rang, z, NombreZPunts(n_z));
    libtop::PosaF64(b, rang[0]);
    libtop::PosaF64(b + 8, rang[1]);
    return EscriuAGiraArc(f, on, b, 16, "pnt") ? 0 : 1;
}

// Makes the layer in steps that lean on each other: the point file, its empty table, the table's
// description and then the metadata. A layer called roads gives roads.pnt, roadsT.dbf and
// roadsT.rel.
int CreaCapaPuntsBuida(const char *capa, const char *nom_camp, uint32_t amplada)
{
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense - 6, capa);
    const std::string pnt = std::string(sense) + ".pnt", dbf = std::string(sense) + "T.dbf";
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "PNT");
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = 0;
    // The minimums lie above the maximums, so the envelope holds nothing until a first point sets
    // it.
    cap.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    cap.nElements = 0;
    FILE *f = ObreFitxer(pnt.c_str(), "wb");
    if (!f) {
        MostraMissatgeErrorId(51, pnt.c_str());
        return 1;
    }
    const bool escrit = EscriuCapcaleraVector(f, &cap) == 0;
    // The file is closed even after a failed write, and a failed close counts too, since buffered
    // bytes may reach the disk only then.
    if (fclose(f) != 0 || !escrit) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    BDXP *t = CreaBDXP(amplada ? 2 : 1);
    if (!t) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    DefineixCampsTaulaPunts(t, 0, 1);
    if (amplada && nom_camp) OmpleCampBDXP(&t->Camp[1], nom_camp, "", 'C', amplada, 0, 0);
    strcpy(t->ModeLectura, "wb");
    if (CreaDBFDeBDXP(t, dbf.c_str(), 0) != 1) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    TancaFitxerBDXP(t, -1);
    // The table now exists, so a later opening must not use the creating mode, which would empty
    // it.
    strcpy(t->ModeLectura, "r+b");
    // The table's description in the layer's documentation file, its graphic identifier marked.
    CopiaCadenaAcotada(t->NomFitxer, dbf.c_str(), sizeof t->NomFitxer);
    BD_TAULA *bd = CreaBDDeDBFSenseREL(t, "");
    if (!bd) {
        AlliberaBDXP(t);
        return 1;
    }
    bd->TipusRelacio = RELACIO_1_N_DICC;
    // The result is kept and looked at only after everything has been released, so a failure leaks
    // nothing.
    const int desat = DesaRELDeTaula((std::string(sense) + "T.rel").c_str(), bd, 0);
    AlliberaBD(bd);
    free(bd);
    EscriuCadenaINI(nullptr, nullptr, nullptr, (std::string(sense) + "T.rel").c_str());
    AlliberaBDXP(t);
    if (desat != 0) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    md->VisioGeneral.objects = 'T';
    char id[256] = "", unitats[256] = "";
    DonaSistemaReferenciaPerDefecte(id, unitats);
    // Without a default reference system the layer is a plain plane.
    if (!id[0]) strcpy(id, "plane");
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(md, id);
    // With no default unit, or with pixels, the multilingual text for pixels is used; any other
    // unit is taken as it comes.
    const char *u = !unitats[0] || strcmp(unitats, "pixels") == 0 ? "STB#T_pixels" : unitats;
    CopiaCadenaAcotada(md->SRH.unitats, u, std::min<size_t>(sizeof md->SRH.unitats, 67));
    ActualitzaMetadadesGlobalsDeBandes(md);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pnt.c_str());
    EscriuMetadades(pnt.c_str(), md, 1);
    AlliberaMetadades(md);
    // The metadata writer leaves a cartographic system's units to the system: the layer states its own.
    const std::string rel = std::string(sense) + "T.rel";
    EscriuCadenaINI(SECCIO_SRH_REL, "unitats", u, rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    return 0;
}

namespace {

// Adds the point to the file, then to the structure, then to the table. The model is changed in
// memory and written in one go, so the checks at the start can still leave with nothing altered.
int AfegeixPuntTreball(const char *fitxer, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, uint32_t n_registres,
                       char **registres, ESTRUCTURA_PUNTS *e, const uint8_t *opcions)
{
    FitxerPunts f;
    if (!f.Obre(fitxer) || !f.Coincideix(fitxer, e)) return AFEGEIX_PUNT_ERROR;
    const uint32_t n = e->NPunts;
    const bool comprova = opcions && (opcions[0] & 0x01);
    PUNT_2D q = *p;
    int32_t on = 0;
    // With the first option bit set, a point already standing at that place ends the operation
    // before the file is touched.
    if (comprova && e->Punts && CercaPuntNumerat(&q, e->Punts, &on, n)) return AFEGEIX_PUNT_COINCIDENT;
    CapaPunts k;
    if (!LlegeixCapaPunts(f.f, fitxer, &k)) return AFEGEIX_PUNT_ERROR;
    k.punts.push_back(*p);
    if (k.es_3d) {
        // No values given means a count of zero, so the point in a 3-D file still gets a record,
        // with missing values as its range.
        const uint32_t c = z ? NombreZPunts(n_z) : 0;
        REGISTRE_Z rz{VALOR_Z_NUL, VALOR_Z_NUL, -int32_t(c), 0};
        std::vector<double> v(z, z + c);
        ActualitzaRangZ(&rz.zMinim, &rz.zMaxim, v.data(), rz.nValors, 1, false);
        if (n == 0) k.rang[0] = k.rang[1] = VALOR_Z_NUL;
        EixamplaRangPunts(k.rang, v.data(), c);
        k.rz.push_back(rz);
        k.z.push_back(v);
    }
    // The last argument tells that this is the first point, whose place becomes the envelope
    // instead of widening it. The result decides below whether the extent is written to the
    // documentation too.
    const bool canvi = EixamplaCapcaleraCapaGiraArc(k.cap, ENVOLUPANT{p->x, p->x, p->y, p->y}, n == 0);
    // Nobody checked for a point at the same place, so the layer can no longer claim to be
    // structured.
    if (!comprova) k.cap[7] &= uint8_t(~VEC_ESTRUCTURAT);
    if (!EscriuCapaPunts(f.f, fitxer, &k)) return AFEGEIX_PUNT_ERROR;
    // Every point is in the sorted list, so that each can be found and deleted later.
    PUNT_NUMERAT *l = static_cast<PUNT_NUMERAT *>(realloc(e->Punts, sizeof(PUNT_NUMERAT) * (size_t(n) + 1)));
    if (!l) {
        MostraMissatgeErrorId(264);
        return AFEGEIX_PUNT_ERROR;
    }
    e->Punts = l;
    const uint32_t pos = PosicioPuntNumerat(*p, l, n);
    // The entries from pos on move up by one. With 4 points and pos = 1, three entries move.
    memmove(&l[pos + 1], &l[pos], sizeof(PUNT_NUMERAT) * (n - pos));
    // The new point is the last in the file, so its number is the old count and no other number
    // changes.
    l[pos] = PUNT_NUMERAT{*p, n};
    e->NPunts = n + 1;
    // The records are taken after the writing, which has given them their new offsets.
    if (!PosaZEstructuraPunts(e, k)) return AFEGEIX_PUNT_ERROR;
    const ENVOLUPANT env = EnvolupantCapcaleraCapaGiraArc(k.cap);
    // Closed here, ahead of the documentation and the table, and set to null so that the
    // destructor does not close it again.
    fclose(f.f);
    f.f = nullptr;
    if (canvi) EscriuExtentAREL(&env, fitxer);
    return AfegeixRegistresElement(fitxer, taula, n_registres, registres, 0, n + 1, nullptr, nullptr, 0, 0, 0, nullptr, 1)
               ? AFEGEIX_PUNT_ERROR
               : AFEGEIX_PUNT_FET;
}

} // namespace

int AfegeixPuntFitxer(const char *fitxer, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, uint32_t n_registres,
                      char **registres, ESTRUCTURA_PUNTS *e, const uint8_t *opcions)
{
    EdicioPunts ed(fitxer);
    if (!ed.Prepara(taula)) return AFEGEIX_PUNT_ERROR;
    // Declared after ed and so destroyed before it: on any early return the structure is put back
    // first.
    CopiaEstructuraPunts copia(e);
    // No table is passed to the worker: the caller's was handed to Prepara, and the worker finds
    // its own by the name of the working copy.
    const int r = AfegeixPuntTreball(ed.edicio.Arc(), p, z, n_z, nullptr, n_registres, registres, e, opcions);
    if (r != AFEGEIX_PUNT_FET) return r;
    if (ed.edicio.Confirma()) return AFEGEIX_PUNT_ERROR;
    // From here on files and structure agree, so the saved structure must not be put back.
    copia.feta = true;
    return AFEGEIX_PUNT_FET;
}

// Adds a point as an operation that can be undone, the step being saved with the arguments before
// the edit.
int AfegeixPunt(const char *fitxer, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, uint32_t n_registres,
                char **registres, ESTRUCTURA_PUNTS *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(fitxer, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_AFEGEIX_PUNT, nullptr);
        par.Cos.Punt = *p;
        par.Cos.NValorsZ = n_z;
        par.Cos.ValorsZ = const_cast<double *>(z);
        par.Cos.TaulaPunts = taula;
        par.Cos.NRegistres = n_registres;
        par.Cos.Registres = registres;
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = AfegeixPuntFitxer(fitxer, p, z, n_z, taula, n_registres, registres, e, opcions);
    // Any result but success drops the step, a coincident point included, because the layer did
    // not change.
    if (r != AFEGEIX_PUNT_FET) {
        if (desat) MarcaDarrerPasDescartat();
        return TractaErrorOperacio(opcions) ? AFEGEIX_PUNT_FET : r;
    }
    return r;
}

namespace {

// Deletes point a from the file, the structure and the table. Every number above a goes down by
// one in all three.
int EsborraPuntTreball(const char *fitxer, uint32_t a, ESTRUCTURA_PUNTS *e)
{
    FitxerPunts f;
    if (!f.Obre(fitxer)) return 1;
    if (a >= f.cap.nElements) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return 1;
    }
    if (!f.Coincideix(fitxer, e)) return 1;
    CapaPunts k;
    if (!LlegeixCapaPunts(f.f, fitxer, &k)) return 1;
    // Looked up before the file is written, so a structure that does not know the point stops the
    // edit while the file is still whole.
    const int64_t on = EntradaPuntNumerat(e, k.punts[a], a);
    if (on < 0) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    k.punts.erase(k.punts.begin() + a);
    // Empty in a 2-D layer, where there is nothing to erase alongside the point.
    if (!k.rz.empty()) {
        k.rz.erase(k.rz.begin() + a);
        k.z.erase(k.z.begin() + a);
    }
    if (!EscriuCapaPunts(f.f, fitxer, &k)) return 1;
    // Closes the gap: of 5 entries, with on = 1, the last three move down.
    memmove(&e->Punts[on], &e->Punts[on + 1], sizeof(PUNT_NUMERAT) * (e->NPunts - uint32_t(on) - 1));
    e->NPunts--;
    // The whole list is gone through, as it is ordered by place and the higher numbers may be
    // anywhere in it.
    for (uint32_t i = 0; i < e->NPunts; i++)
        if (e->Punts[i].numero > a) e->Punts[i].numero--;
    if (!PosaZEstructuraPunts(e, k)) return 1;
    fclose(f.f);
    f.f = nullptr;
    TaulaEdicioGiraArc o;
    if (!o.Obre(fitxer, nullptr) || !o.ObreFitxer()) return 1;
    return EsborraRegistresElementGiraArc(&o, a) ? 0 : 1;
}

} // namespace

int EsborraPuntFitxer(const char *fitxer, uint32_t a, BDXP *taula, ESTRUCTURA_PUNTS *e, const uint8_t *opcions)
{
    (void)opcions;
    EdicioPunts ed(fitxer);
    if (!ed.Prepara(taula)) return 1;
    CopiaEstructuraPunts copia(e);
    // The copies are put in place only after the worker succeeds. If either fails, copia gives the
    // caller its structure back.
    if (EsborraPuntTreball(ed.edicio.Arc(), a, e) || ed.edicio.Confirma()) return 1;
    copia.feta = true;
    return 0;
}

// The options serve here only to decide whether a failure is reported as one.
int EsborraPunt(const char *fitxer, uint32_t a, BDXP *taula, ESTRUCTURA_PUNTS *e, const uint8_t *opcions)
{
    if (EsborraPuntFitxer(fitxer, a, taula, e, opcions)) return TractaErrorOperacio(opcions) ? 0 : 1;
    return 0;
}

// ---- Moving a point ----

namespace {

// Point a's values replaced in the model (a 3-D file), its own range widened, the file's too.
void PosaZPuntMou(CapaPunts &k, uint32_t a, const double *z, int32_t n_z)
{
    if (!k.es_3d || !z) return;
    const uint32_t c = NombreZPunts(n_z);
    k.z[a].assign(z, z + c);
    // Kept as a negative count, the same form AfegeixPuntTreball gives a new point.
    k.rz[a].nValors = -int32_t(c);
    ActualitzaRangZ(&k.rz[a].zMinim, &k.rz[a].zMaxim, z, -int32_t(c), 1, true);
    // The file's range only grows: the values replaced here still count in it, even if no other
    // point has them.
    EixamplaRangPunts(k.rang, z, c);
}

// The sorted list's entry of point a moved to its new place.
bool RecolocaPuntMou(ESTRUCTURA_PUNTS *e, const PUNT_2D &vell, const PUNT_2D &nou, uint32_t a)
{
    // The entry still has the old coordinates, so it is looked for by them and not by the new
    // ones.
    const int64_t on = EntradaPuntNumerat(e, vell, a);
    if (on < 0) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return false;
    }
    memmove(&e->Punts[on], &e->Punts[on + 1], sizeof(PUNT_NUMERAT) * (e->NPunts - uint32_t(on) - 1));
    // Searched among one entry fewer, as the moved one has just been taken out and the last place
    // of the array is spare.
    const uint32_t pos = PosicioPuntNumerat(nou, e->Punts, e->NPunts - 1);
    memmove(&e->Punts[pos + 1], &e->Punts[pos], sizeof(PUNT_NUMERAT) * (e->NPunts - 1 - pos));
    e->Punts[pos] = PUNT_NUMERAT{nou, a};
    return true;
}

// The moved point's records given to h (those not already h's, after h's), its own gone, and every number
// above a lowered: records are never lost, whichever side has none.
bool FusionaRegistresMou(const char *fitxer, uint32_t a, uint32_t h)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(fitxer, nullptr) || !o.ObreFitxer()) return false;
    std::vector<std::string> vells, resta, moguts, de_h;
    if (!o.Registres(&vells)) return false;
    for (std::string &r : vells) {
        const int64_t id = o.Id(r);
        if (id == int64_t(a)) {
            // The number is changed before the records are compared, so that a record of a with
            // the same contents as one of h is equal to it and can be left out.
            o.PosaEnter(r, o.t->IdGrafic, h);
            moguts.push_back(r);
        } else {
            if (id == int64_t(h)) de_h.push_back(r);
            resta.push_back(r);
        }
    }
    std::vector<std::string> nous;
    size_t k = 0;
    // Behind the last record numbered h or below, in the table's order.
    size_t on = 0;
    // The last such record decides, even if the table is not in order. With numbers 0, 1, 3, 4
    // left and h = 1, the moved records go in at position 2.
    for (size_t i = 0; i < resta.size(); i++)
        if (o.Id(resta[i]) >= 0 && o.Id(resta[i]) <= int64_t(h)) on = i + 1;
    for (; k < on; k++) nous.push_back(resta[k]);
    for (const std::string &m : moguts)
        if (std::find(de_h.begin(), de_h.end(), m) == de_h.end()) nous.push_back(m);
    for (; k < resta.size(); k++) nous.push_back(resta[k]);
    // Done last, over the moved records too: with a = 2 and h = 5 both h's own records and those
    // given to it end as 4.
    for (std::string &r : nous) {
        const int64_t id = o.Id(r);
        if (id > int64_t(a)) o.PosaEnter(r, o.t->IdGrafic, uint64_t(id - 1));
    }
    return ReescriuRegistresGiraArc(o.t, nous);
}

// Moves point a or changes its values, in one of three ways set by h: n for a plain move, a itself
// for new values on the spot, and any other number for a merge into that point. A null p leaves
// the place alone and a null z the values.
int MouPuntTreball(const char *fitxer, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, ESTRUCTURA_PUNTS *e,
                   const uint8_t *opcions)
{
    FitxerPunts f;
    if (!f.Obre(fitxer)) return MOU_PUNT_ERROR;
    if (a >= f.cap.nElements) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return MOU_PUNT_ERROR;
    }
    if (!f.Coincideix(fitxer, e)) return MOU_PUNT_ERROR;
    CapaPunts k;
    if (!LlegeixCapaPunts(f.f, fitxer, &k)) return MOU_PUNT_ERROR;
    const PUNT_2D vell = k.punts[a];
    const bool fusio = opcions && (opcions[0] & 0x01);
    const uint32_t n = e->NPunts;
    uint32_t h = n; // the point met at the new place: none
    if (fusio) {
        // With no new place the point can only meet itself.
        if (!p) h = a;
        else {
            // Only looked for: a move that meets no point leaves the list with its own entries. Of the points
            // there, the lowest-numbered other than a; a itself when only it stands there.
            PUNT_2D q = *p;
            int32_t on = 0;
            if (e->Punts && CercaPuntNumerat(&q, e->Punts, &on, n)) {
                bool ell = false;
                // The search may have landed in the middle of the points at that place, so both
                // directions are followed. The entry at on is seen twice, which changes neither
                // the minimum nor the flag.
                for (int64_t i = on; i >= 0 && ComparaPunts(&e->Punts[i].punt, p) == 0; i--)
                    if (e->Punts[i].numero == a) ell = true;
                    else h = std::min(h, e->Punts[i].numero);
                for (int64_t i = on; i < n && ComparaPunts(&e->Punts[i].punt, p) == 0; i++)
                    if (e->Punts[i].numero == a) ell = true;
                    else h = std::min(h, e->Punts[i].numero);
                if (h == n && ell) h = a;
            }
        }
    }
    int r;
    if (h == n) {
        // A plain move.
        PosaZPuntMou(k, a, z, n_z);
        if (p) {
            k.punts[a] = *p;
            // The envelope is widened to take in the new place and is not shrunk where the point
            // left.
            EixamplaCapcaleraCapaGiraArc(k.cap, ENVOLUPANT{p->x, p->x, p->y, p->y}, false);
            // Without the check the point may now stand on another, so the structured mark goes.
            if (!fusio) k.cap[7] &= uint8_t(~VEC_ESTRUCTURAT);
            if (!RecolocaPuntMou(e, vell, *p, a)) return MOU_PUNT_ERROR;
        }
        r = MOU_PUNT_MOGUT;
    } else if (h == a) {
        // The values replaced where it stands.
        PosaZPuntMou(k, a, z, n_z);
        r = MOU_PUNT_FUSIONAT;
    } else {
        // Merged into h: h gains the new values it lacks, point a goes.
        if (k.es_3d && z) {
            std::vector<double> &vh = k.z[h];
            // vh grows while it is compared, so a value repeated within z enters once. Missing
            // values are left out. If h has 10 and z brings 10 and 12, h ends with 10 and 12.
            for (uint32_t i = 0; i < NombreZPunts(n_z); i++)
                if (TeZPunts(z[i]) && std::none_of(vh.begin(), vh.end(), [&](double x) { return IgualsZPunts(x, z[i]); })) vh.push_back(z[i]);
            k.rz[h].nValors = -int32_t(vh.size());
            ActualitzaRangZ(&k.rz[h].zMinim, &k.rz[h].zMaxim, vh.data(), k.rz[h].nValors, 1, true);
            EixamplaRangPunts(k.rang, vh.data(), uint32_t(vh.size()));
        }
        // Found after h's values are set but before anything is erased: h is an old number, and
        // erasing a would shift it when h is the higher one.
        const int64_t on = EntradaPuntNumerat(e, vell, a);
        if (on < 0) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return MOU_PUNT_ERROR;
        }
        k.punts.erase(k.punts.begin() + a);
        if (!k.rz.empty()) {
            k.rz.erase(k.rz.begin() + a);
            k.z.erase(k.z.begin() + a);
        }
        memmove(&e->Punts[on], &e->Punts[on + 1], sizeof(PUNT_NUMERAT) * (e->NPunts - uint32_t(on) - 1));
        e->NPunts--;
        // The list follows the erased point: those above a, h perhaps among them, go down by one
        // as they did in the model.
        for (uint32_t i = 0; i < e->NPunts; i++)
            if (e->Punts[i].numero > a) e->Punts[i].numero--;
        r = MOU_PUNT_FUSIONAT;
    }
    if (!EscriuCapaPunts(f.f, fitxer, &k) || !PosaZEstructuraPunts(e, k)) return MOU_PUNT_ERROR;
    fclose(f.f);
    f.f = nullptr;
    // Only a merge touches the table. The numbers a and h are still the old ones, as are the
    // table's; the lowering is done inside.
    if (h != n && h != a && !FusionaRegistresMou(fitxer, a, h)) return MOU_PUNT_ERROR;
    return r;
}

} // namespace

// Writes a new place, new values or both for point a in a file already open, and returns the
// resulting envelope when env is given. It refreshes only the Z records of e, so the sorted list
// keeps the old place and is left to the caller.
int EscriuPosicioIZPunt(FILE *f, const char *nom, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, ENVOLUPANT *env,
                        ESTRUCTURA_PUNTS *e)
{
    CapaPunts k;
    if (!LlegeixCapaPunts(f, nom, &k)) return 1;
    if (a >= k.punts.size()) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return 1;
    }
    PosaZPuntMou(k, a, z, n_z);
    if (p) {
        k.punts[a] = *p;
        EixamplaCapcaleraCapaGiraArc(k.cap, ENVOLUPANT{p->x, p->x, p->y, p->y}, false);
    }
    if (!EscriuCapaPunts(f, nom, &k)) return 1;
    if (env) *env = EnvolupantCapcaleraCapaGiraArc(k.cap);
    // The offsets changed with the writing, so e must take the records again; a null e is allowed.
    return e && !PosaZEstructuraPunts(e, k) ? 1 : 0;
}

int MouPuntFitxer(const char *fitxer, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, ESTRUCTURA_PUNTS *e,
                  const uint8_t *opcions)
{
    EdicioPunts ed(fitxer);
    if (!ed.Prepara(taula)) return MOU_PUNT_ERROR;
    CopiaEstructuraPunts copia(e);
    const int r = MouPuntTreball(ed.edicio.Arc(), a, p, z, n_z, e, opcions);
    // A move and a merge are both confirmed; only the error result leaves the layer and the
    // structure as they were.
    if (r == MOU_PUNT_ERROR || ed.edicio.Confirma()) return MOU_PUNT_ERROR;
    copia.feta = true;
    return r;
}

// Moves a point as an operation that can be undone. The undo step is saved beforehand, and dropped
// if the edit fails.
int MouPunt(const char *fitxer, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, ESTRUCTURA_PUNTS *e,
            const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(fitxer, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_MOU_PUNT, nullptr);
        par.Cos.Element = a;
        // p may be null when only the values change, and then the step's point is not set here.
        if (p) par.Cos.Punt = *p;
        par.Cos.ValorsZ = const_cast<double *>(z);
        par.Cos.NValorsZ = n_z;
        par.Cos.TaulaPunts = taula;
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = MouPuntFitxer(fitxer, a, p, z, n_z, taula, e, opcions);
    if (r == MOU_PUNT_ERROR) {
        if (desat) MarcaDarrerPasDescartat();
        // A failure taken care of by TractaErrorOperacio is returned as a plain move, otherwise
        // the error goes back to the caller.
        if (TractaErrorOperacio(opcions)) return MOU_PUNT_MOGUT;
    }
    return r;
}
