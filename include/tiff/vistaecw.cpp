// ECW views: a file, a JPEG 2000 image or an "ecwp://" stream opened through the ECW library and described
// in the product's terms. Every operation here opens and closes a view of its own; the library stays bound.
#include "tiff/vistaecw.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "refsys/ids_sr.h"
#include "rel/BDGneric.h"
#include "rel/mides_cella.h"

namespace {

// Opens a view through the ECW library, copies what is needed from its file information into a
// VISTA_ECW, and serves the readers of size, data type and raster description from that record.
// Those readers bind the library first, then hold the view in a VistaOberta, so each return path
// closes it. ObreVistaECW itself does no binding and relies on its caller for that. The reference
// system is settled while the view opens, by trying the library's code, the name tables and a
// default in turn.
const unsigned kMsgNoPotObrirVista = 3, kMsgMemoriaVista = 264, kMsgErrorComprimit = 89, kMsgTipusNoSuportat = 251;

// The library's projection and datum names with their EPSG codes, for the files it gives no code for.
// Null stands for a side the row leaves unnamed, which matches only "RAW".
struct NomCodiECW {
    // Zero marks the end of a table, so no real row may carry it.
    int32_t epsg;
    const char *projeccio, *datum;
};
const NomCodiECW kProjeccionsECW[] = {
    {25828, "NUTM28", "ETRS89"}, {25829, "NUTM29", "ETRS89"}, {25830, "NUTM30", "ETRS89"},
    {25831, "NUTM31", "ETRS89"}, {23028, "NUTM28", "ED50"},   {23029, "NUTM29", "ED50"},
    {23030, "NUTM30", "ED50"},   {23031, "NUTM31", "ED50"},   {32628, "NUTM28", "WGS84"},
    {32629, "NUTM29", "WGS84"},  {32630, "NUTM30", "WGS84"},  {32631, "NUTM31", "WGS84"},
    {20248, "TMAMG48", "AGD66"}, {26729, "TMALABEF", "NAD27"}, {32161, "L2PRVIM", "NAD83"},
    {0, nullptr, nullptr}};
const NomCodiECW kGeodesiquesECW[] = {
    {4283, "GEODETIC", "GDA94"}, {4326, "GEODETIC", "WGS84"}, {4258, "GEODETIC", "ETRS89"},
    {4230, "GEODETIC", "ED50"},  {4267, "GEODETIC", "NAD27"}, {4269, "GEODETIC", "NAD83"},
    {0, nullptr, nullptr}};
// Projected systems are searched before geodetic ones, and the first match wins.
const NomCodiECW *const kTaulesECW[] = {kProjeccionsECW, kGeodesiquesECW};

// Null, an empty name and "RAW" in any case all mean that no system is given.
bool EsRAW(const char *nom) { return !nom || !*nom || !_stricmp(nom, "RAW"); }

bool CoincideixNomECW(const char *fila, const char *fitxer)
{
    if (!fila) return EsRAW(fitxer);
    return fitxer && !_stricmp(fila, fitxer);
}

// Both names must match, case ignored: "nutm31" with "ed50" gives 23031. Zero means no row
// matched.
int32_t CercaCodiNomsECW(const char *projeccio, const char *datum)
{
    for (const NomCodiECW *taula : kTaulesECW)
        for (const NomCodiECW *f = taula; f->epsg; f++)
            if (CoincideixNomECW(f->projeccio, projeccio) && CoincideixNomECW(f->datum, datum)) return f->epsg;
    return 0;
}

// "EPSG:code", made the catalogue's identifier (cartographic) when the catalogue knows it.
void AssignaCodiEPSG(int32_t codi, uint8_t *tipus, char *id, size_t mida)
{
    snprintf(id, mida, "EPSG:%u", (unsigned)codi);
    // The kind is changed only on success; otherwise it keeps the value the caller set before.
    if (ConverteixAIdGeodes(id, mida, nullptr, ID_GEODES_ACCEPTA_CATALEG)) *tipus = 0;
}

// The cartographic system of a file whose names the library and the table do not know.
void SistemaPerDefecteECW(const char *path, const char *projeccio, const char *datum, int regla_fulls, char *id,
                          size_t mida)
{
    // Sheet rule: for LOCAL with WGS84, a file name of exactly six digits carries its zone in the
    // third and fourth. "083112" gives "31" and so UTM-31N-ETRS89; a zone other than 29, 30 or 31
    // falls through to the parameter file.
    if (regla_fulls && projeccio && datum && !_stricmp(projeccio, "LOCAL") && !_stricmp(datum, "WGS84")) {
        std::string nom = NomSenseExtensio(path);
        size_t barra = nom.find_last_of("\\/:");
        if (barra != std::string::npos) nom.erase(0, barra + 1);
        bool sis_xifres = nom.size() == 6;
        for (char c : nom) sis_xifres = sis_xifres && isdigit((unsigned char)c);
        if (sis_xifres) {
            const std::string fus = nom.substr(2, 2);
            const char *s = fus == "29" ? "UTM-29N-WGS84" : fus == "30" ? "UTM-30N-WGS84" : fus == "31" ? "UTM-31N-ETRS89" : nullptr;
            if (s) {
                CopiaCadenaAcotada(id, s, mida);
                return;
            }
        }
    }
    char valor[80] = "";
    // Without a parameter file, or with an empty entry in it, the constant below is used, so the
    // identifier is always filled.
    if (NomFitxerParametres) LlegeixCadenaINI("Metrica", "RefSystem", "UTM-31N-ETRS89", valor, sizeof valor, NomFitxerParametres);
    CopiaCadenaAcotada(id, valor[0] ? valor : "UTM-31N-ETRS89", mida);
}

// The path as the library takes it: a file by its path on this system, a stream as it is.
std::string CamiPerLlibreriaECW(const char *path)
{
    // A stream address must not go through the file path conversion.
    if (EsURLECWP(path)) return path;
    return compat::LinuxPath(path);
}

void MostraNoPotObrirECW(const char *path)
{
    char text[512];
    CopiaCadenaAcotada(text, FormataMissatge(kMsgNoPotObrirVista, path).c_str(), sizeof text);
    AfegeixAvisCamiLlarg(path, text, sizeof text);
    MostraMissatgeError(text);
}

// Null means the cell type is accepted; otherwise the text is appended to the message of
// ObreVistaECW.
const char *TextTipusRefusat(int32_t tipus)
{
    switch (tipus) {
    case NCSCT_UINT32: return " (eType==NCSCT_UINT32)";
    case NCSCT_UINT64: return " (eType==NCSCT_UINT64)";
    case NCSCT_INT8: return " (eType==NCSCT_INT8)";
    case NCSCT_INT64: return " (eType==NCSCT_INT64)";
    case NCSCT_IEEE8: return " (eType==NCSCT_IEEE8)";
    default: return nullptr;
    }
}

// Closes its view when the scope ends.
struct VistaOberta {
    // Owned by this object, so it must not be copied. A null view from a failed opening is fine,
    // because TancaVistaECW ignores it.
    VISTA_ECW *v;
    ~VistaOberta() { TancaVistaECW(v); }
};

} // namespace

std::string TextErrorECW(int error)
{
    // The library function may be unbound or return null; the error number is still printed, with
    // an empty text.
    const char *t = FuncionsECW.NCSGetErrorText ? FuncionsECW.NCSGetErrorText(error) : nullptr;
    return FormataText("Error %d = %s\n", error, t ? t : "");
}

int EsURLECWP(const char *path) { return path && !_strnicmp(path, "ecwp://", 7) ? 1 : 0; }

void DonaSistemaReferenciaECW(const char *path, const char *projeccio, const char *datum, int regla_fulls,
                              uint8_t *tipus, char *id, size_t mida_id)
{
    *tipus = 1;
    // Kind 1 and an empty identifier are the starting answer, and they remain for files with
    // neither code nor names.
    id[0] = 0;
    int32_t codi = 0;
    // A result of 0 with a zero code is not enough: the search then goes on with the names.
    // Missing names are passed as "RAW".
    if (FuncionsECW.NCSGetEPSGCode &&
        FuncionsECW.NCSGetEPSGCode(const_cast<char *>(projeccio ? projeccio : "RAW"), const_cast<char *>(datum ? datum : "RAW"),
                                   &codi) == 0 &&
        codi) {
        AssignaCodiEPSG(codi, tipus, id, mida_id);
        return;
    }
    // Must precede the default below, which would otherwise give a file without any names a
    // cartographic system.
    if (EsRAW(projeccio) && EsRAW(datum)) return;
    if ((codi = CercaCodiNomsECW(projeccio, datum)) != 0) {
        AssignaCodiEPSG(codi, tipus, id, mida_id);
        return;
    }
    *tipus = 0;
    SistemaPerDefecteECW(path, projeccio, datum, regla_fulls, id, mida_id);
}

void DonaUnitatsCellaECW(int32_t unitats, char *text)
{
    // The degree sign is the single byte B0 of the Windows Latin code page, not UTF-8.
    const char *u = unitats == ECW_CELL_METRES ? "m" : unitats == ECW_CELL_GRAUS ? "\xB0" : unitats == ECW_CELL_PEUS ? "ft" : "?";
    CopiaCadenaAcotada(text, u, 66);
}

// The caller owns the view and releases it with TancaVistaECW. Each failure after the null check
// shows a message and frees what had been made so far.
VISTA_ECW *ObreVistaECW(const char *path)
{
    if (!path) return nullptr;
    // A stream has no file to reach or test beforehand, so its errors only appear when the library
    // opens it.
    if (!EsURLECWP(path)) {
        ConnectaRecursXarxa(path);
        if (AccesFitxer(path, 4) != 0) {
            MostraNoPotObrirECW(path);
            return nullptr;
        }
    }
    // Zero-filled, so the units stay empty unless set and TancaVistaECW can tell whether there is
    // a library view to close.
    auto *v = static_cast<VISTA_ECW *>(calloc(1, sizeof(VISTA_ECW)));
    if (!v) {
        MostraMissatgeErrorId(kMsgMemoriaVista);
        return nullptr;
    }
    std::string cami = CamiPerLlibreriaECW(path);
    // The library takes a writable string, so it gets its own copy with the terminating null
    // added.
    std::vector<char> url(cami.begin(), cami.end());
    url.push_back(0);
    int e = FuncionsECW.NCScbmOpenFileView(url.data(), &v->vista, nullptr);
    if (e) {
        MostraMissatgeError((TextErrorECW(e) +
                             FormataText("%s NCScbmOpenFileView(szUrlPath=\"%s\", ppNCSFileView=%p, pRefreshCallback=NULL)",
                                         FormataMissatge(kMsgErrorComprimit).c_str(), path, v->vista))
                                .c_str());
        // No library view was opened, so only the record is freed; from here on failures go
        // through TancaVistaECW.
        free(v);
        return nullptr;
    }
    NCS_INFO_FITXER_ECW *info = nullptr;
    e = FuncionsECW.NCScbmGetViewFileInfoEx(v->vista, &info);
    if (e || !info) {
        TancaVistaECW(v);
        MostraMissatgeError((TextErrorECW(e) + FormataText("%s %s %s", FormataMissatge(kMsgErrorComprimit).c_str(), path,
                                                           "(NCScbmGetViewFileInfoEx)"))
                                .c_str());
        return nullptr;
    }
    CopiaCadenaAcotada(v->path, path, sizeof v->path);
    v->amplada = info->nSizeX;
    v->alcada = info->nSizeY;
    v->n_bandes = info->nBands;
    v->TipusCella = info->eCellType;
    // Refused before the reference system and envelope are worked out, since such a view is not
    // returned.
    if (const char *refusat = TextTipusRefusat(v->TipusCella)) {
        MostraMissatgeError(
            (FormataText("%s %s", FormataMissatge(kMsgTipusNoSuportat).c_str(), path) + refusat).c_str());
        TancaVistaECW(v);
        return nullptr;
    }
    DonaSistemaReferenciaECW(path, info->szProjection, info->szDatum, 1, &v->TipusSRH, v->IdSRH, sizeof v->IdSRH);
    // Units are filled only for a local system; a cartographic one leaves them empty.
    if (v->TipusSRH == 1) DonaUnitatsCellaECW(info->eCellSizeUnits, v->unitats);
    // The origin is the centre of the first cell.
    const double dx = info->fCellIncrementX, dy = info->fCellIncrementY;
    // Half a cell is taken off to reach the outer edge: origin 1000, cells of 10 and 50 columns
    // give 995 to 1495.
    v->env.MinX = info->fOriginX - dx / 2;
    v->env.MaxX = v->env.MinX + v->amplada * dx;
    // A negative step means the first row is the top one: origin 2000, step -10 and 40 rows give
    // MaxY 2005 and MinY 1605. With a positive step the origin belongs to the bottom row and the
    // envelope grows upwards.
    if (dy < 0) {
        v->env.MaxY = info->fOriginY - dy / 2;
        v->env.MinY = v->env.MaxY + v->alcada * dy;
    } else {
        v->env.MinY = info->fOriginY - dy / 2;
        v->env.MaxY = v->env.MinY + v->alcada * dy;
    }
    v->AmpladaCella = dx;
    // The sign is made uniform whichever way the file steps.
    v->AlcadaCella = -fabs(dy);
    return v;
}

void TancaVistaECW(VISTA_ECW *vista)
{
    if (!vista) return;
    // The record is freed even when there is no library view or the closing function is not bound.
    if (vista->vista && FuncionsECW.NCScbmCloseFileViewEx) FuncionsECW.NCScbmCloseFileViewEx(vista->vista, 1);
    free(vista);
}

// The code is ten times the sample group plus the container, 2 for JPEG 2000, 3 for sid and 4
// otherwise: NCSCT_UINT16 in "jp2" gives 52, and in "ecw" 54. Unlisted cell types count as group
// 1.
int8_t DonaTipusDadaECW(int32_t tipus_cella, const char *extensio)
{
    int8_t contenidor = 4;
    if (extensio) {
        // A leading dot is accepted and skipped.
        const char *e = extensio[0] == '.' ? extensio + 1 : extensio;
        if (!_stricmp(e, "jp2") || !_stricmp(e, "jpc") || !_stricmp(e, "j2c")) contenidor = 2;
        else if (!_stricmp(e, "sid")) contenidor = 3;
    }
    int8_t grup = 1;
    switch (tipus_cella) {
    case NCSCT_UINT16: grup = 5; break;
    case NCSCT_INT16: grup = 2; break;
    case NCSCT_INT32: grup = 3; break;
    case NCSCT_IEEE4: grup = 4; break;
    // Not reached for views from ObreVistaECW, which refuses this type; it serves direct callers.
    case NCSCT_IEEE8: grup = 8; break;
    default: grup = 1;
    }
    return int8_t(grup * 10 + contenidor);
}

// Any output may be null when it is not wanted. The four envelope values come as MinX, MaxX, MinY,
// MaxY, and nothing is written on failure.
int DonaInfoImatgeECWDeLlibreria(const char *path, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *env)
{
    if (!path || EnllacaFuncionsECW()) return 1;
    VistaOberta v{ObreVistaECW(path)};
    if (!v.v) return 1;
    if (amplada) *amplada = int32_t(v.v->amplada);
    if (alcada) *alcada = int32_t(v.v->alcada);
    if (bandes) *bandes = int32_t(v.v->n_bandes);
    if (env) {
        env[0] = v.v->env.MinX;
        env[1] = v.v->env.MaxX;
        env[2] = v.v->env.MinY;
        env[3] = v.v->env.MaxY;
    }
    return 0;
}

int8_t DonaTipusDadaFitxerECWDeLlibreria(const char *path)
{
    // 14 is also a valid answer, group 1 in container 4, so callers cannot tell a failure from
    // such a file.
    if (!path || EnllacaFuncionsECW()) return 14;
    VistaOberta v{ObreVistaECW(path)};
    if (!v.v) return 14;
    char ext[9];
    DonaExtensioFitxer(ext, sizeof ext, path);
    return DonaTipusDadaECW(v.v->TipusCella, ext);
}

int CreaDescripcioRasterDesDeECW(const char *path, METADADES_CAPA **sortida)
{
    if (!sortida) return 1;
    *sortida = nullptr;
    if (!path || EnllacaFuncionsECW()) return 1;
    VistaOberta v{ObreVistaECW(path)};
    if (!v.v) return 1;
    char ext[9];
    DonaExtensioFitxer(ext, sizeof ext, path);
    const int8_t codi = DonaTipusDadaECW(v.v->TipusCella, ext);
    // Empty identifier and units are passed as null, so that absence is distinct from an empty
    // text.
    METADADES_CAPA *md = CreaMetadadesRaster(v.v->TipusSRH, v.v->IdSRH[0] ? v.v->IdSRH : nullptr,
                                             v.v->unitats[0] ? v.v->unitats : nullptr, v.v->n_bandes, path,
                                             int32_t(v.v->amplada), int32_t(v.v->alcada), 0, codi, nullptr);
    if (!md) return 1;
    auto *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    DESCRIPCIO_BANDA *b = bd->banda;
    b[0].DescEspacial.env = v.v->env;
    // The cell size is derived from the envelope and the counts, not copied from the view, whose
    // height is negative.
    CalculaMidaCellaIVerificaQuadrada(&b[0].AmpladaCella, &b[0].AlcadaCella, &v.v->env, int32_t(v.v->amplada),
                                      int32_t(v.v->alcada), v.v->unitats, nullptr, nullptr);
    // The bands share one grid, so the others repeat the first band's cell size and envelope.
    for (uint32_t i = 1; i < v.v->n_bandes; i++) {
        b[i].AmpladaCella = b[0].AmpladaCella;
        b[i].AlcadaCella = b[0].AlcadaCella;
        b[i].DescEspacial.env = b[0].DescEspacial.env;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    std::string titol = NomSenseExtensio(path);
    // The title is the bare file name: "C:\dades\orto.ecw" gives "orto". The colon covers a drive
    // letter without a backslash.
    size_t barra = titol.find_last_of("\\/:");
    if (barra != std::string::npos) titol.erase(0, barra + 1);
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), sizeof md->identificacio.DatasetTitle[0]);
    *sortida = md;
    return 0;
}

void CopiaGeoreferenciaAVistaECW(VISTA_ECW *vista, const METADADES_CAPA *md)
{
    if (!vista || !md || !md->taula.descriptor) return;
    const DESCRIPCIO_BANDA *b = static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda;
    vista->env = b[0].DescEspacial.env;
    vista->AmpladaCella = b[0].AmpladaCella;
    // Negated because the view keeps the cell height at zero or below, while the band record holds
    // it positive.
    vista->AlcadaCella = -b[0].AlcadaCella;
}
