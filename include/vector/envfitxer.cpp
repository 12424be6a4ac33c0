// The envelope of a data file from its documentation, never from its data: the REL's EXTENT section and
// raster size, the older per-layer documentation files, and for image formats the image header. Bounds are
// taken as the documentation states them: no transformation and no half-cell shift.
#include "vector/envfitxer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/Fmetadata.h"
#include "jpeg/png_qx.h"
#include "rel/nomrel.h"
#include "rel/taulesassoc.h"
#include "jpeg/ecwsid.h"
#include "jpeg/libtif.h"
#include "metadata/catgoria.h"
#include "vector/envmapa.h"
#include "metadata/docdvc.h"

namespace {

enum : unsigned { MSG_NO_POT_OBRIR_METADADES = 4, MSG_ERROR_ESCRIPTURA_METADADES = 53 };

// JPEG 2000 files go to the ECW reader while this holds 1, its value for the whole run.
const uint8_t LectorJPEG2000 = 1;

const char SECCIO_EXTENT[] = "EXTENT";
const char SECCIO_TECNICS[] = "OVERVIEW:ASPECTES_TECNICS";
// The order is a contract: even positions are minima and odd ones maxima. ValorGlobalOPla picks
// the sign of its default by it, and EscriuExtentAREL lines its values up with it, so both key
// lists must keep the same order.
const char *const kClaus[4] = {"MinX", "MaxX", "MinY", "MaxY"};
const char *const kClausGlobals[4] = {"MinXGlobal", "MaxXGlobal", "MinYGlobal", "MaxYGlobal"};

// Callers pass an undefined value as the default, so a key that is absent is told apart by testing
// the number and not by a return code.
double LlegeixValor(const char *rel, const char *seccio, const char *clau, double per_defecte)
{
    return LlegeixDoubleINI(rel, seccio, clau, per_defecte, 15);
}

// The first of the values that is defined, else the last one as it stands.
double Primer(double a, double b) { return EsValorEnvolupantIndefinit(a) ? b : a; }

// Case is ignored, so "TIF" matches "tif". An empty extension matches no entry of the lists used
// here.
bool ExtensioEsUna(const char *ext, std::initializer_list<const char *> llista)
{
    for (const char *e : llista)
        if (_stricmp(ext, e) == 0) return true;
    return false;
}

// When no extension can be removed the path comes back whole, so a suffix can be appended to the
// result in either case.
std::string SenseExtensioEnvfitxer(const char *cami)
{
    char b[MAX_PATH] = "";
    return TreuExtensio(b, sizeof b, cami) ? std::string(b) : std::string(cami);
}

void ReportaEnvfitxer(unsigned id, const char *cami)
{
    MostraMissatgeError(FormataText("%s\n -> %s", FormataMissatge(id).c_str(), cami).c_str());
}

// The extents of an old documentation header, or message 4 and the empty envelope when it was not read.
template <class DOC>
int EnvolupantDeDocumentacio(ENVOLUPANT *env, DOC *doc, const char *cami, void (*allibera)(DOC *))
{
    // Takes over the header: the caller passes the reader's result straight in and keeps no
    // pointer, so it must be released here once the bounds are copied. Being a template lets
    // raster and vector headers share the path, each with its own release function.
    if (!doc) {
        ReportaEnvfitxer(MSG_NO_POT_OBRIR_METADADES, cami);
        InicialitzaEnvolupant(env);
        return 1;
    }
    env->MinX = doc->MinX;
    env->MaxX = doc->MaxX;
    env->MinY = doc->MinY;
    env->MaxY = doc->MaxY;
    allibera(doc);
    return 0;
}

// Bound i (MinX, MaxX, MinY, MaxY) from its global key of EXTENT, else from its plain key.
double ValorGlobalOPla(const char *rel, int i)
{
    // A bound found under neither key keeps the undefined value, positive for a minimum (i = 0, 2)
    // and negative for a maximum (i = 1, 3).
    return Primer(LlegeixValor(rel, SECCIO_EXTENT, kClausGlobals[i], VALOR_INDEFINIT),
                  LlegeixValor(rel, SECCIO_EXTENT, kClaus[i], i % 2 ? -VALOR_INDEFINIT : VALOR_INDEFINIT));
}

// The suffix joins the path without its extension, so "foto.jpg" is documented in "fotoJ.rel".
// Null means that the extension is not one of these image formats, and CalculaEnvolupantRaster
// then takes the band-file route.
const char *SufixFormatImatge(const char *ext)
{
    static const struct {
        const char *ext;
        const char *sufix;
    } kFormats[] = {{"jpg", "J.rel"}, {"jpeg", "J.rel"}, {"png", "G.rel"},  {"jp2", "2.rel"}, {"j2c", "C.rel"},
                    {"jpc", "C.rel"}, {"sid", "S.rel"},  {"ecw", "W.rel"},  {"tiff", "F.rel"}, {"tif", "F.rel"}};
    for (const auto &f : kFormats)
        if (_stricmp(ext, f.ext) == 0) return f.sufix;
    return nullptr;
}

// Width and height from the image's own header; false when the header cannot be read.
bool MidesCapcaleraImatge(const char *ext, const char *cami, int32_t *amplada, int32_t *alcada)
{
    // The band count is only there to satisfy the readers and is dropped.
    int32_t bandes = 0;
    if (ExtensioEsUna(ext, {"sid"})) return DonaMidesMrSID(cami, 0, amplada, alcada, &bandes) == 0;
    if (ExtensioEsUna(ext, {"ecw"})) return DonaInfoImatgeECW(cami, amplada, alcada, &bandes, nullptr) == 0;
    if (ExtensioEsUna(ext, {"jp2", "j2c", "jpc"}))
        return LectorJPEG2000 == 1 ? DonaInfoImatgeECW(cami, amplada, alcada, &bandes, nullptr) == 0
                                   : DonaMidesMrSID(cami, 0, amplada, alcada, &bandes) == 0;
    if (ExtensioEsUna(ext, {"jpg", "jpeg"}))
        return DonaInfoImatgeJPEG(cami, amplada, alcada, nullptr, nullptr, nullptr) == 0;
    if (ExtensioEsUna(ext, {"png"})) return DonaInfoImatgePNG(cami, amplada, alcada, nullptr, nullptr, nullptr) == 0;
    // TIFF is what remains after the tests above. This holds because the extension has already
    // been found in the table of SufixFormatImatge; a format added there needs its own test here.
    return DonaInfoImatgeTIFF(cami, amplada, alcada, &bandes, nullptr, nullptr, 1) == 0;
}

int EnvolupantFormatImatge(ENVOLUPANT *env, const char *cami, const char *ext, const char *sufix)
{
    const std::string rel = SenseExtensioEnvfitxer(cami) + sufix;
    const char *r = rel.c_str();
    // Without an EXTENT the envelope falls back to cell counts from the origin: 1000 columns and
    // 800 rows give X from 0 to 1000 and Y from 0 to 800.
    env->MinX = Primer(LlegeixValor(r, SECCIO_EXTENT, "MinX", VALOR_INDEFINIT), 0);
    env->MaxX = Primer(LlegeixValor(r, SECCIO_EXTENT, "MaxX", -VALOR_INDEFINIT),
                       LlegeixValor(r, SECCIO_TECNICS, "columns", VALOR_INDEFINIT));
    env->MinY = Primer(LlegeixValor(r, SECCIO_EXTENT, "MinY", VALOR_INDEFINIT), 0);
    env->MaxY = Primer(LlegeixValor(r, SECCIO_EXTENT, "MaxY", -VALOR_INDEFINIT),
                       LlegeixValor(r, SECCIO_TECNICS, "rows", VALOR_INDEFINIT));
    // The maxima end in a positive undefined value when the size is missing too, which is why only
    // that sign is tested. The image is opened just when one of them is still unknown, and its
    // header then sets both. If the header cannot be read they stay undefined and the result is
    // still 0.
    if (!DoublesIguals(env->MaxX, VALOR_INDEFINIT) && !DoublesIguals(env->MaxY, VALOR_INDEFINIT)) return 0;
    int32_t amplada = 0, alcada = 0;
    if (MidesCapcaleraImatge(ext, cami, &amplada, &alcada)) {
        env->MaxX = amplada;
        env->MaxY = alcada;
    }
    return 0;
}

int EnvolupantFitxerBandes(ENVOLUPANT *env, const char *cami, const char *ext)
{
    std::string rel;
    if (_stricmp(ext, "gif") == 0) {
        rel = SenseExtensioEnvfitxer(cami) + "I.rel";
    } else {
        // The REL is looked up through the .img of the same stem, so another file of the raster,
        // such as "sol.doc", leads to the documentation of "sol.img".
        const std::string img = SenseExtensioEnvfitxer(cami) + ".img";
        rel = DonaNomFitxerREL(img.c_str(), nullptr, 1);
    }
    const char *r = rel.c_str();
    if (rel.empty() || !EsVersioMetadades4(r)) {
        const std::string base = SenseExtensioEnvfitxer(cami);
        return EnvolupantDeDocumentacio(env, LlegeixDocRaster(base.c_str(), 0), base.c_str(), AlliberaDocRaster);
    }
    // All four bounds are read first, then each undefined one is replaced: minima by 0, maxima by
    // the column or row count. The image header is not consulted here, so a missing count leaves
    // the maximum undefined.
    double v[4];
    for (int i = 0; i < 4; i++) v[i] = ValorGlobalOPla(r, i);
    env->MinX = Primer(v[0], 0);
    env->MaxX = Primer(v[1], LlegeixValor(r, SECCIO_TECNICS, "columns", VALOR_INDEFINIT));
    env->MinY = Primer(v[2], 0);
    env->MaxY = Primer(v[3], LlegeixValor(r, SECCIO_TECNICS, "rows", VALOR_INDEFINIT));
    return 0;
}

// The path made absolute against the current folder (a MAX_PATH buffer); false after message 4.
bool CamiAbsolut(const char *fitxer, char *cami)
{
    if (fitxer && DonaCamiAbsolut(cami, fitxer)) return true;
    ReportaEnvfitxer(MSG_NO_POT_OBRIR_METADADES, fitxer ? fitxer : "");
    return false;
}

// The envelope empty and the path absolute; false on failure.
bool Prepara(ENVOLUPANT *env, const char *fitxer, char *cami)
{
    if (!env) return false;
    // Emptied before the path is resolved, so a caller that ignores the failure finds an empty
    // envelope and not stale bounds.
    InicialitzaEnvolupant(env);
    return CamiAbsolut(fitxer, cami);
}

} // namespace

// Both signs count as undefined because minima and maxima default to opposite ones; NaN and
// infinities count too.
int EsValorEnvolupantIndefinit(double v)
{
    return !std::isfinite(v) || DoublesIguals(v, VALOR_INDEFINIT) || DoublesIguals(v, -VALOR_INDEFINIT);
}

int CalculaEnvolupantRaster(ENVOLUPANT *env, const char *fitxer)
{
    char cami[MAX_PATH] = "";
    if (!Prepara(env, fitxer, cami)) return 1;
    char ext[16] = "";
    // With no extension to be had, the empty text matches no image format and the file is treated
    // as a band raster.
    if (!DonaExtensioFitxer(ext, sizeof ext, cami)) ext[0] = 0;
    if (const char *sufix = SufixFormatImatge(ext)) return EnvolupantFormatImatge(env, cami, ext, sufix);
    return EnvolupantFitxerBandes(env, cami, ext);
}

int CalculaEnvolupantVector(ENVOLUPANT *env, const char *fitxer)
{
    char cami[MAX_PATH] = "";
    if (!Prepara(env, fitxer, cami)) return 1;
    const std::string rel = DonaNomFitxerREL(cami, nullptr, 1);
    const char *r = rel.c_str();
    if (rel.empty() || !EsVersioMetadades4(r))
        return EnvolupantDeDocumentacio(env, LlegeixDocVector(cami, nullptr, 0), cami, AlliberaDocVector);
    // Unlike rasters, a vector layer has no size to fall back on: bounds missing from the REL stay
    // undefined and the result is still 0.
    env->MinX = ValorGlobalOPla(r, 0);
    env->MaxX = ValorGlobalOPla(r, 1);
    env->MinY = ValorGlobalOPla(r, 2);
    env->MaxY = ValorGlobalOPla(r, 3);
    return 0;
}

int CalculaEnvolupantFitxer(ENVOLUPANT *env, const char *fitxer)
{
    if (!env) return 1;
    char ext[16] = "";
    // A null path is let through with an empty extension; it reaches the raster route, where
    // CamiAbsolut reports it and the result is 1.
    if (!fitxer || !DonaExtensioFitxer(ext, sizeof ext, fitxer)) ext[0] = 0;
    if (ExtensioEsUna(ext, {"pnt", "arc", "pol", "nod", "vec"})) return CalculaEnvolupantVector(env, fitxer);
    if (ExtensioEsUna(ext, {"qxm"})) return CalculaEnvolupantMapa(env, fitxer);
    if (ExtensioEsUna(ext, {"qxz", "shp"})) {
        // The envelopes of packages and shapefiles come from routines this build does not have.
        InicialitzaEnvolupant(env);
        MostraNoDisponibleEncara(_stricmp(ext, "qxz") == 0 ? "CalculaEnvolupantPaquet" : "CalculaEnvolupantShapefile");
        return 1;
    }
    return CalculaEnvolupantRaster(env, fitxer);
}

int EscriuExtentAREL(const ENVOLUPANT *env, const char *fitxer)
{
    char cami[MAX_PATH] = "";
    if (!env || !CamiAbsolut(fitxer, cami)) return 1;
    const std::string rel = DonaNomFitxerREL(cami, nullptr, 1);
    if (!rel.empty() && EsVersioMetadades4(rel.c_str())) {
        const double v[4] = {env->MinX, env->MaxX, env->MinY, env->MaxY};
        for (int i = 0; i < 4; i++) {
            char text[64];
            RealACadenaXifresSignificatives(text, 16, v[i]);
            TreuZerosDecimalsFinals(text);
            // ValorGlobalOPla prefers the global key, so one left with its old value would hide
            // the bound written next under the plain key.
            EscriuCadenaINI(SECCIO_EXTENT, kClausGlobals[i], nullptr, rel.c_str());
            EscriuCadenaINI(SECCIO_EXTENT, kClaus[i], text, rel.c_str());
        }
        return 0;
    }
    // The whole header is read and written back with just the four bounds changed, so its other
    // fields carry over.
    DOC_VECTOR *doc = LlegeixDocVector(cami, nullptr, 0);
    if (!doc) {
        ReportaEnvfitxer(MSG_NO_POT_OBRIR_METADADES, cami);
        return 1;
    }
    doc->MinX = env->MinX;
    doc->MaxX = env->MaxX;
    doc->MinY = env->MinY;
    doc->MaxY = env->MaxY;
    const int r = EscriuDocVector(doc, cami, nullptr);
    // Released before the result is tested, so the failure path does not leak it.
    AlliberaDocVector(doc);
    if (r != 0) {
        ReportaEnvfitxer(MSG_ERROR_ESCRIPTURA_METADADES, cami);
        return 1;
    }
    return 0;
}
