// Import of shapefiles: the driver, the point import, the line and polygon import, and the shapefile
// services.
#include "vector/importshp.h"

#include <shapefil.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/ellipsoi.h"
#include "geometry/geometri.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "rel/nomrel.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF_taules.h"
#include "vector/prjshp.h"
#include "vector/sldshp.h"

// Reads shapefiles through shapelib and writes them as point, arc or polygon layers, with their
// tables and documentation. The driver opens the file, fills the request with its type and limits,
// and sends it to the point or the line and polygon import, which write into a working folder.
// Each import goes shape by shape, keeping its counters, offsets and record arrays in one state
// structure. Vertices go to disk at once, but headers and records wait until the totals are known.
// The remaining functions answer questions about a shapefile without importing it.
uint32_t MidaMaximaFitxerVectorShp = 0x7FFFFFFFu;

namespace {


// ---- shapelib through the program's own file access ----

// A shape read from the file, destroyed with its holder.
struct DestrueixObjecteShp {
    void operator()(SHPObject *o) const { SHPDestroyObject(o); }
};
using ObjecteShp = std::unique_ptr<SHPObject, DestrueixObjecteShp>;

// Shape k of the file; null after the message that the file nom_shp (without ".shp") cannot be read.
ObjecteShp LlegeixObjecteShp(SHPHandle h, uint32_t k, const char *nom_shp)
{
    ObjecteShp o(SHPReadObject(h, (int)k));
    if (!o) MostraMissatgeErrorId(20, (std::string(nom_shp) + ".shp").c_str());
    return o;
}

// The hooks cast between the library's opaque SAFile and FILE, so a handle opened by one of them
// has to be used only with the others of this set.
SAFile Obre(const char *nom, const char *mode) { return (SAFile)ObreFitxer(nom, mode); }
SAOffset LlegeixImportshp(void *p, SAOffset mida, SAOffset n, SAFile f) { return fread(p, mida, n, (FILE *)f); }
SAOffset Escriu(void *p, SAOffset mida, SAOffset n, SAFile f) { return fwrite(p, mida, n, (FILE *)f); }
// The seek and tell use the 64-bit calls, and failure is turned into the all-ones value because
// SAOffset is unsigned.
SAOffset Posiciona(SAFile f, SAOffset on, int des_de) { return _fseeki64((FILE *)f, (int64_t)on, des_de) == 0 ? 0 : (SAOffset)-1; }
SAOffset PosicioImportshp(SAFile f) { return (SAOffset)_ftelli64((FILE *)f); }
int BuidaImportshp(SAFile f) { return fflush((FILE *)f); }
int Tanca(SAFile f) { return fclose((FILE *)f); }
int Esborra(const char *nom) { return EsborraFitxer(nom); }
// The import reports its own failures, naming the file.
void Error(const char *) {}
double Atof(const char *text) { return atof(text); }

// The default hooks are filled in first, so any entry not replaced below still holds a usable
// function. A null name gives a null handle without reaching the library, which lets callers
// report it like a file that cannot be opened.
SHPHandle ObreShp(const char *nom)
{
    SAHooks ganxos;
    SASetupDefaultHooks(&ganxos);
    ganxos.FOpen = Obre;
    ganxos.FRead = LlegeixImportshp;
    ganxos.FWrite = Escriu;
    ganxos.FSeek = Posiciona;
    ganxos.FTell = PosicioImportshp;
    ganxos.FFlush = BuidaImportshp;
    ganxos.FClose = Tanca;
    ganxos.Remove = Esborra;
    ganxos.Error = Error;
    ganxos.Atof = Atof;
    return nom ? SHPOpenLL(nom, "rb", &ganxos) : nullptr;
}

bool EsNaNImportshp(double v) { return std::isnan(v); }
bool TipusAmbZ(int t) { return t == SHPT_POINTZ || t == SHPT_MULTIPOINTZ || t == SHPT_ARCZ || t == SHPT_POLYGONZ || t == SHPT_MULTIPATCH; }
bool TipusAmbM(int t)
{
    return t == SHPT_POINTZ || t == SHPT_MULTIPOINTZ || t == SHPT_POINTM || t == SHPT_MULTIPOINTM || t == SHPT_ARCZ ||
           t == SHPT_POLYGONZ || t == SHPT_ARCM || t == SHPT_POLYGONM || t == SHPT_MULTIPATCH;
}
// A range counts only if neither end is NaN and the two are not both zero: 0 to 12.5 is usable, 0
// to 0 is not. A file whose heights are all exactly 0 is therefore imported without Z.
bool LimitsUtils(double a, double b) { return !EsNaNImportshp(a) && !EsNaNImportshp(b) && !(a == 0 && b == 0); }
// Valid only once the request holds the type and limits taken from the file header; index 2 of the
// limits is Z and index 3 is M.
bool AmbZ(const PETICIO_IMPORTACIO_SHP *p) { return TipusAmbZ(p->TipusShp) && LimitsUtils(p->MinLimits[2], p->MaxLimits[2]); }
bool AmbM(const PETICIO_IMPORTACIO_SHP *p) { return TipusAmbM(p->TipusShp) && LimitsUtils(p->MinLimits[3], p->MaxLimits[3]); }

// A Z from outside: no-values and the format's "no data" become the system's.
bool EsZValida(double z)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected
    // together with the values at or below -1e38.
    if (!(z > -1e38)) return false;
    // The tolerance is relative, about 3e-6 of the larger magnitude, so around 1e308 it rejects
    // values within roughly 3e302. Positive infinity fails too, since infinity is not greater than
    // infinity.
    return std::fabs(z - 1e308) > 25.0 * FLT_EPSILON * std::max(std::fabs(z), 1e308);
}

// Shape k (numbered from 0, as shapelib and OGR number them) has a vertex that is not a finite number, or
// becomes none once scaled and shifted: no later step could place it.
const unsigned kCoordenadaNoFinitaShp = 9771;

bool CoordenadesFinitesShp(const PUNT_2D &q, uint32_t k, const char *nom_shp)
{
    if (std::isfinite(q.x) && std::isfinite(q.y)) return true;
    MostraMissatgeErrorId(kCoordenadaNoFinitaShp, (unsigned long)k, (std::string(nom_shp) + ".shp").c_str());
    return false;
}

void MissatgeCasNoPrevist(unsigned id)
{
    MostraMissatgeError(FormataText("%s.\n%s", FormataMissatge(id).c_str(), stb(1, 480, 3)).c_str());
}

// The path is shortened before it goes into the message, and the message is then cut to 254
// characters. The buffer has 8 bytes beyond the name, enough for the extension and the final zero.
std::string Titol(const char *nom_shp)
{
    std::vector<char> cami(strlen(nom_shp) + 8);
    snprintf(cami.data(), cami.size(), "%s.shp", nom_shp);
    EscurcaCamiPerMostrar(cami.data(), 33);
    std::string t = FormataMissatge(1016, cami.data());
    if (t.size() > 254) t.resize(254);
    return t;
}

void PosaTitol(METADADES_CAPA *md, const char *nom_shp)
{
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], Titol(nom_shp).c_str(), sizeof md->identificacio.DatasetTitle[0]);
}

// The shapes to read: those of the selection in its order, else all.
std::vector<uint32_t> Objectes(const PETICIO_IMPORTACIO_SHP *p, const SELECCIO_ELEMENTS *s)
{
    std::vector<uint32_t> v;
    if (s && s->Elements) {
        // Numbers past the last shape are dropped silently, so a selection may yield fewer shapes
        // than it lists, or none; the imports then end with the message for an empty result.
        for (uint32_t i = 0; i < s->NElements; i++)
            if (s->Elements[i].element < (uint32_t)p->NObjectes) v.push_back(s->Elements[i].element);
    } else {
        for (int32_t k = 0; k < p->NObjectes; k++) v.push_back((uint32_t)k);
    }
    return v;
}

// The table beside the shapefile must give every shape its record: checked before anything is written.
bool TaulaCorrespon(const PETICIO_IMPORTACIO_SHP *p, bool poligons)
{
    const std::string dbf = std::string(p->NomShp) + ".dbf";
    BDXP *bd = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
    if (!bd) return false;
    const uint32_t n = bd->nRegistres;
    TancaIAlliberaBDXP(bd);
    // Polygons need exactly one record per shape, while points and lines accept spare records.
    // With 10 shapes and 12 records, a point or line import goes on and a polygon import stops.
    if (poligons ? n != (uint32_t)p->NObjectes : n < (uint32_t)p->NObjectes) {
        MostraMissatgeError(FormataText("%s.\n%s",
                                        FormataMissatge(7883, p->NomShp, (unsigned long)n, p->NomShp,
                                                        (unsigned long)p->NObjectes)
                                            .c_str(),
                                        stb(1, 480, 3))
                                .c_str());
        return false;
    }
    return true;
}

// A temporary file that is removed unless kept.
struct FitxerTemporal {
    // The name is released with free, so it has to come from malloc. It stays set after a failed
    // open, which lets Tanca still remove and release it.
    char *nom = nullptr;
    FILE *f = nullptr;
    ~FitxerTemporal() { Tanca(); }
    bool Crea(const char *prefix, const char *extensio)
    {
        nom = DonaNomFitxerTemporal(prefix, extensio);
        if (!nom) return false;
        f = ObreFitxer(nom, "w+b");
        if (!f) {
            MostraMissatgeErrorId(51, nom);
            return false;
        }
        return true;
    }
    // Closes before deleting, because Windows normally refuses to delete a file that is open. Both
    // pointers are cleared, so an explicit call followed by the destructor does the work once.
    void Tanca()
    {
        if (f) fclose(f);
        f = nullptr;
        if (nom) {
            EsborraFitxer(nom);
            free(nom);
        }
        nom = nullptr;
    }
};

} // namespace

// ---- Services ----

int LlegeixInformacioShp(PETICIO_IMPORTACIO_SHP *p)
{
    if (!p) return 1;
    SHPHandle h = ObreShp(p->NomShp);
    if (!h) {
        MostraMissatgeErrorId(128, p->NomShp ? p->NomShp : "");
        return 1;
    }
    int n = 0, tipus = 0;
    SHPGetInfo(h, &n, &tipus, p->MinLimits, p->MaxLimits);
    p->NObjectes = n;
    p->TipusShp = tipus;
    SHPClose(h);
    return 0;
}

int DonaEnvolupantShp(const PETICIO_IMPORTACIO_SHP *p, ENVOLUPANT *env)
{
    if (!env) return 1;
    // The envelope is initialised before the tests, so a caller that ignores the return value gets
    // an empty envelope and not old contents. Only the X and Y limits matter here; bad Z or M
    // limits do not cause a failure.
    InicialitzaEnvolupant(env);
    if (!p || EsNaNImportshp(p->MinLimits[0]) || EsNaNImportshp(p->MaxLimits[0]) || EsNaNImportshp(p->MinLimits[1]) || EsNaNImportshp(p->MaxLimits[1])) return 1;
    env->MinX = p->MinLimits[0];
    env->MaxX = p->MaxLimits[0];
    env->MinY = p->MinLimits[1];
    env->MaxY = p->MaxLimits[1];
    return 0;
}

namespace {

// The counts are widened explicitly because they travel through variable arguments, where their
// size must match the format text.
std::string MissatgeLimit(uint64_t importats, uint64_t total)
{
    return FormataText(stb(0, 2033, 3), (unsigned long long)importats, (unsigned long long)total);
}

} // namespace

int LlegeixEnvolupantShp(const char *fitxer, ENVOLUPANT *env)
{
    if (!env) return 1;
    InicialitzaEnvolupant(env);
    if (!fitxer || ComprovaFitxerLlegible(fitxer, 1) != 0 || !TeExtensio(fitxer, "shp")) return 1;
    const std::string base = NomSenseExtensio(fitxer);
    PETICIO_IMPORTACIO_SHP p{};
    // The request only borrows the text, so base has to outlive every use of p.
    p.NomShp = base.c_str();
    p.Escala = 1.0;
    if (LlegeixInformacioShp(&p)) return 1;
    DonaEnvolupantShp(&p, env);
    return 0;
}

// The texts returned are literals and must not be freed. Their letters also steer the driver,
// which chooses the import from the second and third characters. Null shapes and multipatches fall
// to the empty text, meaning that no layer type fits.
const char *DonaExtensioTipusShp(const PETICIO_IMPORTACIO_SHP *p)
{
    if (!p) return "";
    switch (p->TipusShp) {
    case SHPT_POINT: case SHPT_MULTIPOINT: case SHPT_POINTZ: case SHPT_MULTIPOINTZ: case SHPT_POINTM: case SHPT_MULTIPOINTM:
        return ".pnt";
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM:
        return ".arc";
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM:
        return ".pol";
    default:
        return "";
    }
}

const char *DonaExtensioCapaShp(const char *fitxer)
{
    if (!fitxer || ComprovaFitxerLlegible(fitxer, 1) != 0 || !TeExtensio(fitxer, "shp")) return "";
    const std::string base = NomSenseExtensio(fitxer);
    PETICIO_IMPORTACIO_SHP p{};
    p.NomShp = base.c_str();
    p.Escala = 1.0;
    if (LlegeixInformacioShp(&p)) return "";
    return DonaExtensioTipusShp(&p);
}

// Needs a request already filled from the file header; on a fresh one the type and limits are zero
// and the answer is false.
bool EsShpAmbZ(const PETICIO_IMPORTACIO_SHP *p) { return p && AmbZ(p); }

// The handle is untyped so that callers need not include shapelib; it is still a SHPHandle and has
// to be closed with SHPClose.
void *ObreShpLectura(const char *nom) { return ObreShp(nom); }

// Builds the documentation from the header, the reference system and, unless the option excludes
// it, the table. The output pointer is cleared first and set only on success, when the caller
// becomes the owner; each failure after creation releases the structure here.
int LlegeixMetadadesShp(const char *fitxer, METADADES_CAPA **sortida, int opcions)
{
    if (!sortida) return 1;
    *sortida = nullptr;
    if (!fitxer || ComprovaFitxerLlegible(fitxer, 1) != 0 || !TeExtensio(fitxer, "shp")) return 1;
    METADADES_CAPA *md = CreaMetadades();
    if (!md) return 1;
    const std::string base = NomSenseExtensio(fitxer);
    PETICIO_IMPORTACIO_SHP p{};
    p.NomShp = base.c_str();
    p.Escala = 1.0;
    if (LlegeixInformacioShp(&p)) {
        AlliberaMetadades(md);
        return 1;
    }
    const char *ext = DonaExtensioTipusShp(&p);
    const char *sufix = ext[0] ? DonaSufixRELDExtensio(ext) : nullptr;
    if (sufix && sufix[0]) md->VisioGeneral.objects = sufix[0];
    md->VisioGeneral.AspectesTecnics.representacio = md->VisioGeneral.AspectesTecnics.representacio;
    DonaEnvolupantShp(&p, &md->DescEspacial.env);
    SRH_CAPA &srh = md->SRH;
    char id[80] = "";
    DonaSistemaReferenciaShp(fitxer, id);
    CopiaCadenaAcotada(srh.HorizontalSystemIdentifier, id, sizeof srh.HorizontalSystemIdentifier);
    // Two identifiers have a meaning of their own, a local plane and no georeference; any other
    // text is treated as cartographic. Only that last kind has its units looked up, and the others
    // get a question mark.
    if (strcmp(id, "plane") == 0) srh.tipus = SRH_LOCAL;
    else if (strcmp(id, "Grafic-Talvera") == 0) srh.tipus = SRH_SENSE_GEOREF;
    else srh.tipus = SRH_CARTOGRAFIC;
    const char *u = srh.tipus == SRH_CARTOGRAFIC ? DonaUnitatsSistemaReferenciaEstatic(id, nullptr) : nullptr;
    CopiaCadenaAcotada(srh.unitats, u ? u : "?", sizeof srh.unitats);
    CopiaCadenaAcotada(srh.unitatsY, srh.unitats, sizeof srh.unitatsY);
    srh.FactorDistorsio = 1.0;
    if (srh.tipus != SRH_SENSE_GEOREF) {
        srh.resolution = srh.ResolutionY = 0;
        srh.ResolutionUnits[0] = '\0';
    }
    // With this option the layer is described without opening its table, so a shapefile with no
    // readable ".dbf" succeeds; without it the same file fails.
    if (opcions & MD_SHP_SENSE_TAULA) {
        *sortida = md;
        return 0;
    }
    BDXP *bd = LlegeixCapcaleraBDXP((base + ".dbf").c_str(), 0);
    if (!bd) {
        AlliberaMetadades(md);
        return 1;
    }
    // From here the table header belongs to the documentation, which is why it is not released on
    // this path.
    InicialitzaBD(&md->taula, BD_DBF, bd, RELACIO_1_N_DICC);
    *sortida = md;
    return 0;
}

// ---- Points ----

namespace {

struct ImportacioPunts {
    PETICIO_IMPORTACIO_SHP *p;
    SHPHandle h = nullptr;
    bool tres_d = false;
    std::string nom_pnt;
    FILE *f = nullptr;
    FitxerTemporal z;
    // One entry per point written, pairing it with its shape. A multipoint gives several entries
    // with the same shape number, which the table writer uses to repeat the source record.
    std::vector<ELEMENT_A_OBJECTE_SHP> mapa;
    std::vector<REGISTRE_Z> rz;
    // Points and shapes are counted apart: n_punts numbers the output elements, while n_importats
    // is the figure told to the user when the size limit stops the import.
    uint32_t n_punts = 0;
    uint32_t n_importats = 0;
    // Bytes written so far to the temporary Z file, 8 per point whether or not its Z is valid.
    uint64_t offset_z = 0;
    ENVOLUPANT env;
};

} // namespace

// Appends the points of one shape to the open file. Returns 0 when imported, 1 on a reported
// failure, 2 for a null shape to be skipped and 3 when the shape would pass the size limit.
static int LlegeixObjecteShpPunts(ImportacioPunts &s, uint32_t k)
{
    const ObjecteShp objecte = LlegeixObjecteShp(s.h, k, s.p->NomShp);
    if (!objecte) return 1;
    const SHPObject *o = objecte.get();
    // Tested before the type comparison, because null shapes may appear in a shapefile of any type
    // and would otherwise be reported as a mismatch.
    if (o->nSHPType == SHPT_NULL) return 2;
    if (o->nSHPType != s.p->TipusShp) {
        MissatgeCasNoPrevist(7882);
        return 1;
    }
    if (o->nParts > 1) {
        MissatgeCasNoPrevist(7884);
        return 1;
    }
    const uint32_t v = o->nVertices > 0 ? (uint32_t)o->nVertices : 0;
    // Every offset of the point file, header and Z section included, stays within the limit.
    const uint64_t mida = MIDA_CAPCALERA_VECTOR + 16ull * (s.n_punts + v) +
                          (s.tres_d ? 32 + (uint64_t)MIDA_REGISTRE_Z * (s.n_punts + v) + s.offset_z + 8ull * v : 0);
    // Decided before the first write, so a multipoint is written whole or not at all. Without Z
    // each point costs 16 bytes, so a limit of 2^31 - 1 stops the layer just short of 134,217,728
    // points.
    if (mida > MidaMaximaFitxerVectorShp) return 3;
    try {
        // Grown geometrically: an exact reserve per shape would copy the whole array every time.
        const size_t cal = (size_t)s.n_punts + v;
        // With room made here, the push_back calls in the loop below do not allocate, so running
        // out of memory can only happen inside this try block.
        if (cal > s.mapa.capacity()) s.mapa.reserve(std::max(cal, 2 * s.mapa.capacity()));
        if (s.tres_d && cal > s.rz.capacity()) s.rz.reserve(std::max(cal, 2 * s.rz.capacity()));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t i = 0; i < v; i++) {
        // The coordinates are scaled first and shifted afterwards, so the displacement is in
        // output units.
        PUNT_2D q{o->padfX[i] * s.p->Escala + s.p->DesplX, o->padfY[i] * s.p->Escala + s.p->DesplY};
        if (!CoordenadesFinitesShp(q, k, s.p->NomShp)) return 1;
        if (!EscriuPuntIEnvolupant(s.f, &q, s.nom_pnt.c_str(), nullptr, &s.env)) return 1;
        if (s.tres_d) {
            const double z = o->padfZ ? o->padfZ[i] : 0.0;
            REGISTRE_Z r;
            const double escrit = EsZValida(z) ? z : VALOR_Z_NUL;
            // An invalid Z still takes its 8 bytes in the file, but its record says zero values
            // and has no offset. For Z values 5, no data and 7, the offsets are 0, 0xFFFFFFFF and
            // 16.
            if (EsZValida(z)) r = {z, z, 1, (uint32_t)s.offset_z};
            else r = {VALOR_Z_NUL, VALOR_Z_NUL, 0, 0xFFFFFFFFu};
            if (fwrite(&escrit, sizeof escrit, 1, s.z.f) != 1) {
                MostraMissatgeErrorId(40, s.z.nom);
                return 1;
            }
            s.offset_z += 8;
            s.rz.push_back(r);
        }
        s.mapa.push_back({s.n_punts, k});
        s.n_punts++;
    }
    return 0;
}

namespace {

void EsborraCapaPunts(const std::string &base)
{
    EsborraFitxersPnt((base + ".pnt").c_str());
}

} // namespace

// Points go straight to the output file, while Z values wait in a temporary file because their
// section follows the points. Header, Z section, table and documentation come after the last
// shape. Expects HandleShp open and the type and limits filled in by the driver.
int ImportaPuntsShp(PETICIO_IMPORTACIO_SHP *p, const SELECCIO_ELEMENTS *seleccio)
{
    ImportacioPunts s;
    s.p = p;
    s.h = (SHPHandle)p->HandleShp;
    s.tres_d = AmbZ(p);
    const std::string base = p->NomSortida;
    s.nom_pnt = base + ".pnt";
    InicialitzaEnvolupant(&s.env);
    // Runs before any file is created, so this failure and a failed open can return directly
    // without the cleanup below.
    if (!TaulaCorrespon(p, false)) return 1;
    if (!ObreFitxerBinariNou(&s.f, s.nom_pnt.c_str(), MIDA_CAPCALERA_VECTOR)) return 1;
    // Files are closed before they are deleted. The point file's pointer must be null if it was
    // closed already, or it would be closed twice.
    auto falla = [&]() {
        if (s.f) fclose(s.f);
        s.f = nullptr;
        s.z.Tanca();
        EsborraCapaPunts(base);
        return 1;
    };
    if (s.tres_d && !s.z.Crea("ZZZ", ".TMP")) return falla();
    // Told once for the whole file, when its M range is usable; the import reads X, Y and Z only.
    if (AmbM(p)) MostraMissatgeInformacio(FormataMissatge(7895).c_str());
    bool limit = false;
    for (uint32_t k : Objectes(p, seleccio)) {
        const int r = LlegeixObjecteShpPunts(s, k);
        if (r == 1) return falla();
        // The limit ends the reading but is not a failure: the points written so far still become
        // a complete layer, and the caller learns of it through the return value.
        if (r == 3) {
            limit = true;
            break;
        }
        if (r == 0) s.n_importats++;
    }
    // Also reached when every shape was null, when the selection matched nothing, or when the very
    // first shape was already too large.
    if (!s.n_punts) {
        MostraMissatgeErrorId(7881);
        return falla();
    }
    // The header can only be built now, since it carries the envelope and the number of points,
    // which grow with each shape read.
    const CAPCALERA_VECTOR cap = CapcaleraVectorNova("PNT", s.tres_d, s.env, s.n_punts);
    if (EscriuCapcaleraVector(s.f, &cap) != 0) {
        MostraMissatgeErrorId(24);
        return falla();
    }
    if (s.tres_d) {
        // The flush brings out write errors still hidden in the buffer before the temporary file
        // is read back into the layer.
        if (fflush(s.z.f) != 0 ||
            EscriuSeccio3D(s.f, s.z.f, s.nom_pnt.c_str(), nullptr, s.rz.data(), 0, s.n_punts) != 0)
            return falla();
        s.z.Tanca();
    }
    // The result of closing matters because the last buffered bytes are written then, and a full
    // disk may only show up here. The pointer is cleared at once so that the cleanup does not
    // close it again.
    const bool tancat = fclose(s.f) == 0;
    s.f = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, s.nom_pnt.c_str());
        return falla();
    }
    if (EscriuTaulaPuntsShp(base.c_str(), p->NomShp, s.mapa.data(), s.n_punts, (uint32_t)p->NObjectes)) return falla();
    METADADES_CAPA *md = CreaMetadades();
    if (!md) return falla();
    md->DescEspacial.env = md->DescEspacial.EnvGlobal = s.env;
    md->VisioGeneral.objects = 'T';
    PosaTitol(md, p->NomShp);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, s.nom_pnt.c_str());
    char id[80] = "";
    if (ReconeixSistemaReferenciaPrj((std::string(p->NomShp) + ".prj").c_str(), id) == PRJ_RECONEGUT) {
        CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
        AssignaSRHMetadades(md, id);
    }
    const int r = EscriuMetadades(s.nom_pnt.c_str(), md, 1);
    // Released before the result is tested, so both outcomes free it.
    AlliberaMetadades(md);
    if (r != 0) return falla();
    if (limit) {
        MostraMissatgeInformacio(MissatgeLimit(s.n_importats, (uint64_t)p->NObjectes).c_str());
        return IMPORTA_SHP_LIMIT_MIDA;
    }
    return 0;
}

// ---- Lines and polygons ----

namespace {

// One part of the shape being read, its kept vertices already in the state's buffers.
struct Part {
    uint32_t primer; // first kept vertex in the shape's buffers
    uint32_t m;      // kept vertices
    ENVOLUPANT env;
    // Planar length in output units, measured over the kept vertices only.
    double longitud;
    // This and the ellipsoidal area stay at zero unless a transformation to the ellipsoid is
    // available.
    double longitud_ell;
    double area_ell;
    // Nonzero marks a ring stored as a hole, zero an outer ring. It is worked out for polygons
    // only.
    int antihorari;
    double area2; // twice the signed area, clockwise positive
    double z_min, z_max;
};

// The arrays used here but not declared, such as the arcs, their ends and the polygon records,
// come from the base structure. Arc number a indexes the arcs and, when they are filled, the
// ellipsoidal lengths and the Z records, so each arc has to be appended to all of them in the same
// order.
struct ImportacioArcs : TaulesArcsPoligons {
    PETICIO_IMPORTACIO_SHP *p;
    SHPHandle h;
    bool poligons = false, tres_d = false, ellipsoidal = false;
    std::string base, nom_arc, nom_pol, unitats;
    // Borrowed from the resources structure, which releases it; this state must not.
    TRANSFORMACIO_COORD *transf = nullptr;
    FILE *farc = nullptr, *fpol = nullptr;
    FitxerTemporal z;
    std::vector<ELEMENT_A_OBJECTE_SHP> mapa;
    // One byte per shape of the file, 1 when it produced no polygon or arc, so that the table
    // writer can leave out its record.
    std::vector<uint8_t> saltats;
    // The kept vertices of the shape being read, part after part, and their Z values.
    std::vector<PUNT_2D> vertexs;
    std::vector<double> zs;
    std::vector<PUNT_2D> geo;
    std::vector<Part> parts;
    // Each offset counts from the start of its own block: vertices, arc lists and Z values. They
    // are 64 bits wide so that the size test can be made before they are narrowed into records.
    uint64_t offset_vertexs = 0, offset_llistes = 0, offset_z = 0;
    // For polygons the count starts at 1, because number 0 is kept for the general polygon and the
    // first shape takes number 1.
    uint32_t n_poligons = 0, n_importats = 0;
    ENVOLUPANT env;
    // Set when some shape has more than one outer ring, and later added to the polygon file's
    // flags even if the caller did not ask for groups.
    bool grups = false;
};

} // namespace

namespace {

// Part j of shape k (its vertices from inici to fi) into the state's buffers: repeated vertices dropped (a
// part keeps two at least, the second moved a little), its envelope, lengths, area and orientation. 0, or
// 1 after its message.
int LlegeixPartShp(ImportacioArcs &s, const SHPObject *o, uint32_t k, int inici, uint32_t v, Part *part)
{
    const double escala = s.p->Escala, dx = s.p->DesplX, dy = s.p->DesplY;
    *part = Part{};
    part->primer = (uint32_t)s.vertexs.size();
    InicialitzaEnvolupant(&part->env);
    part->z_min = 2.9e301;
    part->z_max = -2.9e301;
    uint32_t eliminats = 0;
    try {
        for (uint32_t i = 0; i < v; i++) {
            PUNT_2D q{o->padfX[inici + i] * escala + dx, o->padfY[inici + i] * escala + dy};
            if (!CoordenadesFinitesShp(q, k, s.p->NomShp)) return 1;
            const double zq = s.tres_d && o->padfZ ? o->padfZ[inici + i] : 0.0;
            if (i > 0) {
                const PUNT_2D &darrer = s.vertexs.back();
                // In a layer with Z, two vertices on the same spot but at different heights are
                // both kept, so vertical segments survive.
                const bool repetit = SonPuntsIguals(&q, &darrer) && (!s.tres_d || std::fabs(zq - s.zs.back()) <= 1e-5);
                if (repetit) {
                    // Counts what would remain if this vertex went. Four equal vertices: the
                    // second and third are dropped (4 and then 3 exceed 2), and the fourth is kept
                    // and moved 5e-6 in x, leaving an arc with two distinct ends.
                    if (v - eliminats > 2) {
                        eliminats++;
                        continue;
                    }
                    q.x += 5e-6;
                }
            }
            if (i > 0) {
                const PUNT_2D &a = s.vertexs.back();
                part->longitud += std::sqrt((q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y));
                // Relative to the ring's first vertex, so that the terms stay as small as the ring.
                const PUNT_2D &o0 = s.vertexs[part->primer];
                // Each segment adds the cross product taken from the first vertex. For the
                // clockwise square (0,0), (0,1), (1,1), (1,0), (0,0) the terms are 0, 1, 1 and 0,
                // so the sum is 2 and the area 1. A counterclockwise hole gives a negative sum.
                part->area2 += (q.x - o0.x) * (a.y - o0.y) - (a.x - o0.x) * (q.y - o0.y);
            }
            s.vertexs.push_back(q);
            // The Z buffer runs in step with the vertices, index for index, but only in layers
            // with Z; otherwise it stays empty.
            if (s.tres_d) s.zs.push_back(zq);
            AmpliaEnvolupantAmbPunt(&q, &part->env);
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    part->m = (uint32_t)s.vertexs.size() - part->primer;
    if (s.poligons) part->antihorari = EsAnellAntihorari(&s.vertexs[part->primer], part->m, s.unitats.c_str());
    if (s.ellipsoidal) {
        // The transformation works in place, so it gets a copy and the projected vertices stay
        // intact for writing. Copying up to the end is right because this part is the last one in
        // the buffer.
        s.geo.assign(s.vertexs.begin() + part->primer, s.vertexs.end());
        TransformaPuntsPerParts(s.transf, s.geo.data(), &part->m, 1);
        part->longitud_ell = LongitudGeodesica(s.geo.data(), part->m);
        if (s.poligons) part->area_ell = AreaEllipsoidalPoligon(s.geo.data(), &part->m, 1);
    }
    return 0;
}

// Every part of shape k into memory (parts of fewer than two vertices draw no line: an arc needs two
// ends). 0, or 1 after its message.
int LlegeixPartsShp(ImportacioArcs &s, const SHPObject *o, uint32_t k)
{
    // Clearing keeps the capacity, so the buffers are reused from shape to shape.
    s.vertexs.clear();
    s.zs.clear();
    s.parts.clear();
    for (int j = 0; j < o->nParts; j++) {
        const int inici = o->panPartStart[j];
        const int fi = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
        // Part starts come from the file, and a damaged one would make the reading go outside the
        // coordinate arrays.
        if (inici < 0 || fi > o->nVertices || fi < inici) {
            MostraMissatgeErrorId(20, (std::string(s.p->NomShp) + ".shp").c_str());
            return 1;
        }
        const uint32_t v = (uint32_t)(fi - inici);
        // With starts 0, 5 and 6 and 10 vertices, the parts have 5, 1 and 4 vertices; the middle
        // one is left out and the shape continues with two.
        if (v < 2) continue;
        Part part;
        if (LlegeixPartShp(s, o, k, inici, v, &part)) return 1;
        s.parts.push_back(part);
    }
    return 0;
}

// Whether the parts read fit the arc file: every offset, with its records and Z section, within 2^31 - 1.
bool PartsCabenFitxerArcs(const ImportacioArcs &s)
{
    // Counts the arcs already written together with those waiting in memory, because the final
    // file also holds a record for each of them.
    const uint64_t n_arcs = s.arcs.size() + s.parts.size();
    const uint64_t bytes_vertexs = s.offset_vertexs + 16ull * s.vertexs.size();
    uint64_t mida = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * n_arcs + bytes_vertexs;
    if (s.tres_d) mida += 32 + (uint64_t)MIDA_REGISTRE_Z * n_arcs + s.offset_z + 8ull * s.zs.size();
    // Each arc has two ends, so the first bound keeps the number of ends within 32 bits. The
    // second is what makes the later narrowing of offsets to 32 bits lossless.
    return n_arcs <= UINT32_MAX / 2 && mida <= MidaMaximaFitxerVectorShp;
}

// The Z values of a part to the Z file, with the record of their range. 0, or 1 after its message.
int EscriuZPartShp(ImportacioArcs &s, const Part &part)
{
    // The range starts inverted so that the first valid Z replaces both ends. The offset is taken
    // before it is advanced, and so points at the first value of this part.
    REGISTRE_Z rz{2.9e301, -2.9e301, 1, (uint32_t)s.offset_z};
    for (uint32_t i = 0; i < part.m; i++) {
        double zi = s.zs[part.primer + i];
        if (EsZValida(zi)) {
            rz.zMinim = std::min(rz.zMinim, zi);
            rz.zMaxim = std::max(rz.zMaxim, zi);
        } else
            zi = VALOR_Z_NUL;
        if (fwrite(&zi, sizeof zi, 1, s.z.f) != 1) {
            MostraMissatgeErrorId(40, s.z.nom);
            return 1;
        }
    }
    s.offset_z += 8ull * part.m;
    s.rz.push_back(rz);
    return 0;
}

// Writes a part of shape k as an arc: its vertices, record, ends and Z values. 0, or 1 after its message.
int EscriuArcPartShp(ImportacioArcs &s, const Part &part, uint32_t k)
{
    // The new arc's number is the array size before the append; the ends and the map below depend
    // on it.
    const uint32_t a = (uint32_t)s.arcs.size();
    const PUNT_2D *pv = &s.vertexs[part.primer];
    if (fwrite(pv, sizeof(PUNT_2D), part.m, s.farc) != part.m) {
        MostraMissatgeErrorId(40, s.nom_arc.c_str());
        return 1;
    }
    REGISTRE_ARC r;
    InicialitzaRegistreArc(&r);
    r.envolupant = part.env;
    r.N_VERTEXS = part.m;
    // Relative to the first vertex of the layer, starting from 0, and not to the beginning of the
    // file.
    r.OffsetPrimerVertex = (uint32_t)s.offset_vertexs;
    r.NODE_INI = 2 * k;
    r.NODE_FI = 2 * k + 1;
    r.LONG_ARC = part.longitud;
    s.arcs.push_back(r);
    if (s.ellipsoidal) s.ell.push_back(part.longitud_ell);
    UneixEnvolupants(&s.env, &part.env);
    EXTREM_ARC e0, e1;
    OmpleExtremArc(&e0, pv[0].x, pv[0].y, EXTREM_INICIAL, a, 0);
    OmpleExtremArc(&e1, pv[part.m - 1].x, pv[part.m - 1].y, EXTREM_FINAL, a, 0);
    // Two ends per arc, initial one first, so the ends of arc 3 are entries 6 and 7.
    s.extrems.push_back(e0);
    s.extrems.push_back(e1);
    s.offset_vertexs += 16ull * part.m;
    if (s.tres_d && EscriuZPartShp(s, part)) return 1;
    s.mapa.push_back({a, k});
    return 0;
}

// Writes the parts read of shape k: an arc each and, for polygons, the shape's polygon (its parts as rings,
// outer or holes by their orientation). 0, or 1 after its message.
int EscriuPartsShp(ImportacioArcs &s, uint32_t k)
{
    REGISTRE_POLIGON *pol = nullptr;
    MESURES_POLIGON *mes = nullptr;
    if (s.poligons) {
        // The polygon arrays were given their full size beforehand and do not grow here, so these
        // pointers stay valid while the arc arrays do.
        pol = &s.pols[s.n_poligons];
        mes = &s.mesures[s.n_poligons];
        InicialitzaEnvolupant(&pol->envolupant);
    }
    double perimetre = 0, area2 = 0;
    uint32_t exteriors = 0;
    try {
        for (const Part &part : s.parts) {
            const uint32_t a = (uint32_t)s.arcs.size();
            if (EscriuArcPartShp(s, part, k)) return 1;
            if (!s.poligons) continue;
            // One entry per arc with its two sides: polygon 0 on one and this shape's polygon on
            // the other. Shared borders are not merged, since each ring brings its own arc.
            s.costats.push_back({0, (int32_t)s.n_poligons});
            // Each ring is a single arc that closes on itself, so every entry carries the closing
            // flag, and the outer flag is added unless the ring runs counterclockwise.
            ENTRADA_LLISTA_ARCS entrada{(uint8_t)(LLISTA_ARC_TANCA_ANELL | (part.antihorari ? 0 : LLISTA_ARC_EXTERIOR)), a};
            if (!part.antihorari) exteriors++;
            if (!EscriuEntradaLlistaArcs(s.fpol, &entrada, s.nom_pol.c_str(), nullptr)) return 1;
            UneixEnvolupants(&pol->envolupant, &part.env);
            perimetre += part.longitud;
            // The signed areas are added, so clockwise rings add and counterclockwise ones
            // subtract. An outer ring of 100 with a hole of 20 sums to 160 here and is recorded as
            // 80.
            area2 += part.area2;
            mes->NVertexs += part.m;
            mes->PerimetreEllipsoidal += part.longitud_ell;
            mes->AreaEllipsoidal += part.area_ell;
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (exteriors > 1) s.grups = true;
    if (s.poligons) {
        const uint32_t n = (uint32_t)s.parts.size();
        // Takes the list offset before the alignment below moves it on to where the next polygon's
        // list begins; swapping the two would make the record point at the wrong list.
        OmpleRegistrePoligon(pol, nullptr, n, (int32_t)exteriors, n, (uint32_t)s.offset_llistes, perimetre, area2 * 0.5);
        if (!AlineaLlistaArcs(s.fpol, s.nom_pol.c_str(), nullptr, n, &s.offset_llistes)) return 1;
        s.n_poligons++;
    }
    return 0;
}

} // namespace

// Reads, measures and writes one shape. Returns 0 when imported, 1 on a reported failure, 2 when
// there is nothing to draw and 3 when the shape does not fit.
static int LlegeixObjecteShpArcs(ImportacioArcs &s, uint32_t k)
{
    const ObjecteShp objecte = LlegeixObjecteShp(s.h, k, s.p->NomShp);
    if (!objecte) return 1;
    const SHPObject *o = objecte.get();
    if (o->nSHPType == SHPT_NULL || o->nParts <= 0) return 2;
    if (o->nSHPType != s.p->TipusShp) {
        MissatgeCasNoPrevist(7882);
        return 1;
    }
    // Every part is read into memory first: the shape is written whole or, past the size limit, not at all,
    // so that no arc names a polygon that is never written.
    if (LlegeixPartsShp(s, o, k)) return 1;
    // A shape whose parts were all too short counts as skipped, like a null one, and gets neither
    // arcs nor a polygon number.
    if (s.parts.empty()) return 2;
    if (!PartsCabenFitxerArcs(s)) return 3;
    if (EscriuPartsShp(s, k)) return 1;
    s.n_importats++;
    return 0;
}

namespace {

// Expects both files closed already. It may run at any stage of the import, so the loops check
// that each file exists before deleting it.
void EsborraCapaArcs(const ImportacioArcs &s)
{
    if (s.poligons) EsborraFitxersPol(s.nom_pol.c_str());
    EsborraFitxersArcNod(s.nom_arc.c_str(), 0);
    // What the node building or a table writer left before the arc file was complete.
    for (const char *sufix : {".arc", ".nod", "A.dbf", "A.rel", "N.dbf", "N.rel"}) {
        const std::string f = s.base + sufix;
        if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
    }
    if (s.poligons)
        for (const char *sufix : {".pol", "P.dbf", "P.rel"}) {
            const std::string f = s.base + sufix;
            if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
        }
}

// What the import of lines or polygons owns besides its state.
struct RecursosArcsShp {
    METADADES_CAPA *md = nullptr;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_COORD *transf = nullptr;
    // The transformation is released before the reference system it was made from. Being a
    // destructor, it covers each early return of the import.
    ~RecursosArcsShp()
    {
        if (transf) AlliberaTransformacio(transf);
        if (sr) AlliberaSistemaReferencia(sr);
        if (md) AlliberaMetadades(md);
    }
};

// The layer's documentation with its reference system from the ".prj" file, and the transformation to the
// ellipsoid when ellipsoidal measures are made. 0, or 1 (reported).
int PreparaDocumentacioArcsShp(ImportacioArcs &s, RecursosArcsShp *rec)
{
    rec->md = CreaMetadades();
    if (!rec->md) return 1;
    METADADES_CAPA *md = rec->md;
    char id[80] = "";
    const int r_prj = ReconeixSistemaReferenciaPrj((std::string(s.p->NomShp) + ".prj").c_str(), id);
    if (r_prj == PRJ_RECONEGUT) {
        CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
        AssignaSRHMetadades(md, id);
    } else if (r_prj == PRJ_PROJECCIO_MUNDIAL) {
        CopiaCadenaAcotada(md->SRH.unitats, "m", sizeof md->SRH.unitats);
        CopiaCadenaAcotada(md->SRH.unitatsY, "m", sizeof md->SRH.unitatsY);
    }
    s.unitats = md->SRH.unitats;
    const char *srh = md->SRH.HorizontalSystemIdentifier;
    // Projected systems always try for ellipsoidal measures; geographic coordinates do so only if
    // the program's setting asks for those fields.
    if (!EsCadenaBuida(srh) && (DonaCampsAmbMesuresEllipsoidals() || _stricmp(srh, "lat/long") != 0)) {
        rec->sr = CreaSistemaReferencia(srh, nullptr, nullptr, 1);
        // Failing to create either object is not an error: the import goes on with planar measures
        // only.
        if (rec->sr) rec->transf = CreaTransformacio(rec->sr, nullptr, 5);
        if (rec->transf) {
            EstableixEllipsoideGeodesic(rec->sr);
            s.ellipsoidal = true;
            s.transf = rec->transf;
        }
    }
    return 0;
}

// Room for the records of every shape. 0, or 1 after its message.
int ReservaImportacioArcsShp(ImportacioArcs &s)
{
    const PETICIO_IMPORTACIO_SHP *p = s.p;
    try {
        const size_t capacitat = std::max<size_t>((size_t)p->NObjectes, 50);
        s.arcs.reserve(capacitat);
        s.mapa.reserve(capacitat);
        s.extrems.reserve(2 * capacitat);
        if (s.poligons) {
            // One more than the shapes, for polygon 0: 3 shapes need 4 records. The measures must
            // start at zero because they are accumulated part by part.
            s.pols.assign((size_t)p->NObjectes + 1, REGISTRE_POLIGON{});
            s.mesures.assign((size_t)p->NObjectes + 1, MESURES_POLIGON{});
        }
        s.saltats.assign((size_t)p->NObjectes, 0);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

// Reads and writes the shapes chosen, marking those skipped; past the size limit what was read until then
// makes the layer (*resultat IMPORTA_SHP_LIMIT_MIDA, told, without a selection). 0, or 1 after its message.
int ImportaObjectesArcsShp(ImportacioArcs &s, const SELECCIO_ELEMENTS *seleccio, int *resultat)
{
    const bool amb_seleccio = seleccio && seleccio->Elements;
    // With a selection every shape starts out as skipped and each imported one is cleared below,
    // so those not chosen remain marked.
    if (amb_seleccio) std::fill(s.saltats.begin(), s.saltats.end(), 1);
    const std::vector<uint32_t> objectes = Objectes(s.p, seleccio);
    for (size_t i = 0; i < objectes.size(); i++) {
        const uint32_t k = objectes[i];
        const int r = LlegeixObjecteShpArcs(s, k);
        if (r == 1) return 1;
        if (r == 0) s.saltats[k] = 0;
        else if (r == 2) s.saltats[k] = 1;
        else {
            // Marks the shape that did not fit and all those after it. If the third of five fails,
            // shapes 2, 3 and 4 are marked, even though a later, smaller one might have fitted.
            for (size_t j = i; j < objectes.size(); j++) s.saltats[objectes[j]] = 1;
            if (!amb_seleccio) {
                MostraMissatgeInformacio(MissatgeLimit(s.n_importats, (uint64_t)s.p->NObjectes).c_str());
                *resultat = IMPORTA_SHP_LIMIT_MIDA;
            }
            break;
        }
    }
    return 0;
}

// The arc file made whole: its nodes built, its header, records and Z section written, and closed; the
// node count in *n_nodes. 0, or 1 after its message.
int CompletaArcsShp(ImportacioArcs &s, METADADES_CAPA *md, uint32_t *n_nodes)
{
    const uint32_t n = (uint32_t)s.arcs.size();
    // Swapping with an empty vector gives the memory back, which clear would not do; the node
    // building that follows can then use it.
    std::vector<PUNT_2D>().swap(s.vertexs);
    std::vector<double>().swap(s.zs);
    CAPCALERA_VECTOR cap = CapcaleraVectorNova("ARC", s.tres_d, s.env, n);
    md->DescEspacial.env = md->DescEspacial.EnvGlobal = s.env;
    // Goes before the arc records are written, since it works on those records and on the header
    // whose flags are used further down.
    if (ConstrueixFitxerNodes(s.base.c_str(), s.arcs.data(), n_nodes, s.extrems.data(), n, &cap, md, nullptr, true,
                              1e-5f, 1e-5f, 0, 0, 0, 0, 0, false) != 0)
        return 1;
    std::vector<EXTREM_ARC>().swap(s.extrems);
    PosaTitol(md, s.p->NomShp);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, s.nom_arc.c_str());
    // Fits in 32 bits because each shape passed the size test before it was written.
    const uint32_t bytes_vertexs = (uint32_t)s.offset_vertexs;
    if (!CompletaFitxerArcs(s.farc, s.arcs.data(), s.nom_arc.c_str(), ".arc", 0, n, cap.flags, &s.env, false))
        return 1;
    if (s.tres_d) {
        // The Z section goes in after the arc records, so the temporary file must be flushed first
        // and can be removed as soon as it has been copied.
        if (fflush(s.z.f) != 0 ||
            EscriuSeccio3D(s.farc, s.z.f, s.nom_arc.c_str(), nullptr, s.rz.data(), bytes_vertexs, n) != 0)
            return 1;
        s.z.Tanca();
    }
    const bool tancat = fclose(s.farc) == 0;
    s.farc = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, s.nom_arc.c_str());
        return 1;
    }
    return 0;
}

// The polygon layer over the arcs written: the arcs' table and documentation, the polygon file made whole
// and closed, its table and documentation. 0, or 1 after its message.
int CompletaPoligonsShp(ImportacioArcs &s, METADADES_CAPA *md, uint32_t n_nodes, int grups, int copia_id)
{
    const uint32_t n = (uint32_t)s.arcs.size();
    // A null pointer tells the table writer that there are no ellipsoidal lengths.
    const double *ell = s.ellipsoidal ? s.ell.data() : nullptr;
    if (EscriuTaulaArcs(s.base.c_str(), s.arcs.data(), n, n_nodes, ell, s.ellipsoidal, md->SRH.unitats, 0)) return 1;
    // The same documentation is written twice: first for the arcs, then, with its object type
    // changed, for the polygons. What is set here before the first writing appears in both.
    CopiaCadenaAcotada(md->VisioGeneral.AspectesTecnics.ArcSource, s.nom_arc.c_str(),
                       sizeof md->VisioGeneral.AspectesTecnics.ArcSource);
    if (EscriuMetadades(s.nom_arc.c_str(), md, 4) != 0) return 1;
    const uint32_t np = s.n_poligons;
    uint8_t flags = VEC_POL_INDEPENDENTS | ((grups || s.grups) ? VEC_POL_GRUPS : 0) | (s.tres_d ? VEC_3D : 0);
    if (!CompletaFitxerPoligons(s.fpol, s.pols.data(), s.costats.data(), s.nom_pol.c_str(), ".pol", 0, np, n, flags,
                                &s.env, false, false))
        return 1;
    const bool tancat_pol = fclose(s.fpol) == 0;
    s.fpol = nullptr;
    if (!tancat_pol) {
        MostraMissatgeErrorId(40, s.nom_pol.c_str());
        return 1;
    }
    // The skipped marks let the writer pair polygons with source records. Importing four shapes in
    // file order with shape 1 skipped, polygons 1, 2 and 3 belong to shapes 0, 2 and 3.
    if (EscriuTaulaPoligonsShp(s.base.c_str(), s.p->NomShp, s.pols.data(), s.mesures.data(), np, s.saltats.data(),
                               (uint32_t)s.p->NObjectes, 0, md->SRH.unitats, copia_id))
        return 1;
    md->VisioGeneral.objects = 'P';
    // Done once both the arc documentation and the polygon files exist, since it links the two.
    if (AfegeixCiclatAArc(s.nom_arc.c_str(), s.base.c_str()) != 0) return 1;
    return EscriuMetadades(s.nom_pol.c_str(), md, 1) != 0 ? 1 : 0;
}

} // namespace

// Shares one path for lines and polygons up to the finished arc file, then splits: polygons add
// their own file, tables and documentation, while lines only need their table. copia_id and grups
// affect polygons only. Expects the request as the driver leaves it, with HandleShp open.
int ImportaArcsOPoligonsShp(PETICIO_IMPORTACIO_SHP *p, int copia_id, int grups, const SELECCIO_ELEMENTS *seleccio)
{
    ImportacioArcs s;
    s.p = p;
    s.h = (SHPHandle)p->HandleShp;
    const int t = p->TipusShp;
    s.poligons = t == SHPT_POLYGON || t == SHPT_POLYGONZ || t == SHPT_POLYGONM || t == SHPT_MULTIPATCH;
    s.base = p->NomSortida;
    s.nom_arc = s.base + ".arc";
    s.nom_pol = s.base + ".pol";
    if (!TaulaCorrespon(p, s.poligons)) return 1;
    RecursosArcsShp rec;
    if (PreparaDocumentacioArcsShp(s, &rec)) return 1;
    METADADES_CAPA *md = rec.md;
    s.tres_d = AmbZ(p);
    InicialitzaEnvolupant(&s.env);
    if (ReservaImportacioArcsShp(s)) return 1;
    auto falla = [&]() {
        if (s.farc) fclose(s.farc);
        if (s.fpol) fclose(s.fpol);
        s.farc = s.fpol = nullptr;
        s.z.Tanca();
        EsborraCapaArcs(s);
        return 1;
    };
    // No file of the layer exists yet if this first open fails, so it returns without cleaning up;
    // from the next step on, each failure goes through the cleanup.
    if (s.poligons && !ObreFitxerBinariNou(&s.fpol, s.nom_pol.c_str(), 0)) return 1;
    if (!ObreFitxerBinariNou(&s.farc, s.nom_arc.c_str(), 0)) return falla();
    if (s.tres_d && !s.z.Crea("ZZZ", ".TMP")) return falla();
    // Has to be set before the first shape is read, as it is the number the first polygon will
    // take.
    s.n_poligons = s.poligons ? 1 : 0;
    if (AmbM(p)) MostraMissatgeInformacio(FormataMissatge(7895).c_str());

    int resultat = 0;
    if (ImportaObjectesArcsShp(s, seleccio, &resultat)) return falla();
    const uint32_t n = (uint32_t)s.arcs.size();
    if (!n) {
        MostraMissatgeErrorId(7881);
        return falla();
    }
    uint32_t n_nodes = 0;
    if (CompletaArcsShp(s, md, &n_nodes)) return falla();
    if (s.poligons) return CompletaPoligonsShp(s, md, n_nodes, grups, copia_id) ? falla() : resultat;
    const double *ell = s.ellipsoidal ? s.ell.data() : nullptr;
    // The map from arcs to shapes is passed because a shape with several parts gives several arcs,
    // each needing that shape's record.
    if (EscriuTaulaArcsShp(s.base.c_str(), p->NomShp, s.arcs.data(), n, n_nodes, ell, s.mapa.data(),
                           (uint32_t)p->NObjectes, s.ellipsoidal, md->SRH.unitats))
        return falla();
    md->VisioGeneral.objects = 'A';
    if (EscriuMetadades(s.nom_arc.c_str(), md, 1) != 0) return falla();
    return resultat;
}

// ---- The driver ----

int ImportaShapefile(PETICIO_IMPORTACIO_SHP *p, int copia_id, int grups, const SELECCIO_ELEMENTS *seleccio)
{
    if (!p || !p->NomShp) return 1;
    SHPHandle h = ObreShp(p->NomShp);
    if (!h) {
        MostraMissatgeErrorId(128, p->NomShp);
        return 1;
    }
    p->HandleShp = h;
    int n = 0, tipus = 0;
    SHPGetInfo(h, &n, &tipus, p->MinLimits, p->MaxLimits);
    p->NObjectes = n;
    p->TipusShp = tipus;
    // Each exit after the file is open has to go through here, so that the handle is closed and
    // the request does not keep a dead pointer.
    auto acaba = [&](int r) {
        SHPClose(h);
        p->HandleShp = nullptr;
        return r;
    };
    if (n <= 0 || tipus == SHPT_NULL) {
        MostraMissatgeErrorId(7881);
        return acaba(1);
    }
    // Refused with its own message before the extension lookup, which would only give the general
    // one.
    if (tipus == SHPT_MULTIPATCH) {
        MostraMissatgeErrorId(508);
        return acaba(1);
    }
    const char *e = DonaExtensioTipusShp(p);
    if (!e[0]) {
        MostraMissatgeErrorId(128, p->NomShp);
        return acaba(1);
    }
    // A missing extension is filled in from the shape type; one given by the caller must agree
    // with it, ignoring case.
    if (!p->ExtensioSortida) p->ExtensioSortida = e;
    else if (_stricmp(p->ExtensioSortida, e) != 0) {
        MostraMissatgeErrorId(49, (std::string(p->NomSortida ? p->NomSortida : "") + p->ExtensioSortida).c_str());
        return acaba(1);
    }
    if (!p->NomSortida) {
        // The generated name stays in the request after the return, so releasing it falls to the
        // caller.
        p->NomSortida = DonaNomFitxerTemporal("TMP", e);
        if (!p->NomSortida) return acaba(1);
    }
    {
        // The output without the layer's own extension, in place.
        const size_t l = strlen(p->NomSortida), le = strlen(e);
        // Shortens the caller's own buffer, which must be writable: "roads.arc" becomes "roads".
        // The strict comparison leaves a name that is nothing but the extension as it is.
        if (l > le && _stricmp(p->NomSortida + l - le, e) == 0) p->NomSortida[l - le] = '\0';
    }
    // The layer is made whole in a working folder beside it, under its own names (its files name one
    // another), and its files then take the place of the old ones as one: a failure, a kill or another
    // import of the same layer at once never leaves a layer mixed from two.
    const std::string final_capa = std::string(p->NomSortida) + e;
    EscripturaConjunta escriptura(final_capa.c_str());
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(51, final_capa.c_str());
        return acaba(1);
    }
    const char *nom = p->NomSortida;
    // Leaves nom after the last separator, so "D:\maps\roads" and "D:roads" both give "roads". The
    // folder is joined to it directly, so it has to end in a separator already.
    for (const char *c = p->NomSortida; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') nom = c + 1;
    std::string treball = carpeta + nom;
    // The request points into a local string while the import runs. The original pointer must be
    // put back before returning, both for the caller and for the steps below that need the final
    // name.
    char *sortida = p->NomSortida;
    p->NomSortida = treball.data();
    int r;
    // ".pnt" and ".pol" share their first letter, so the second one decides; ".arc" is told by its
    // first letter and anything left is a polygon layer.
    if (e[1] == 'p' && e[2] == 'n') r = ImportaPuntsShp(p, seleccio);
    else if (e[1] == 'a') r = ImportaArcsOPoligonsShp(p, 0, 1, seleccio);
    else r = ImportaArcsOPoligonsShp(p, copia_id, grups, seleccio);
    p->NomSortida = sortida;
    // A layer cut short by the size limit is still complete in itself, so it replaces the old one
    // too. If the replacement fails the result becomes 1, which also prevents the symbolisation
    // below.
    if (r == 0 || r == IMPORTA_SHP_LIMIT_MIDA) {
        if (SubstitueixCarpetaTreball(escriptura, carpeta, 51) != 0) r = 1;
    }
    // The symbolisation, only of a layer that was made; its tables are named in the REL where they stand.
    if (p->NomSLD && (r == 0 || r == IMPORTA_SHP_LIMIT_MIDA)) ImportaEstilSLD(p);
    return acaba(r);
}
