// Setting a rasterisation up from a vector file name: the layer's kind and the run's mode by the extension,
// the layer's documentation, and the output grid's documentation with what the layer gives it; the copy of a
// target grid from a template or from a raster band; the caption of the cells no feature reaches.
#include "topogen/tirafila.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "metadata/docmetadades.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/nomrel.h"

namespace {

const unsigned kNoPotObrirInicia = 3;
const unsigned kNomNoValidInicia = 41;
const unsigned kSenseExtensioInicia = 46;
const unsigned kTipusObjecteInicia = 160;
const unsigned kSenseMemoriaInicia = 264;
const unsigned kErrorInternInicia = 486;
const unsigned kAreaSensePunts = 591;
const unsigned kAreaSenseLinies = 592;
const unsigned kAreaSensePoligons = 593;
const char kModulInicia[] = "..\\..\\..\\..\\..\\include\\topogen\\tirafila";
// Longest caption of cells without features kept in the grid's documentation.
const size_t kMidaDefinicioInicia = 24;

// The loop stops at the first terminator, and the final comparison succeeds only when both texts
// end together, so "arc" matches "ARC" but not "arcs". The casts matter because std::tolower is
// undefined for negative char values, which accented letters can give.
bool IgualsSenseMajusculesInicia(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return *a == *b;
}

// Where the extension's dot is, or npos when the last path component has none.
size_t PuntExtensioInicia(const std::string &nom)
{
    // Both separators count, and a dot before the last one belongs to a directory: in "v1.2/rius"
    // the dot is at 2 and the bar at 4, so the name has no extension.
    const size_t barra = nom.find_last_of("\\/");
    const size_t punt = nom.rfind('.');
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) return std::string::npos;
    return punt;
}

// The output grid's documentation from the layer's: binary file, the layer's reference system and extent,
// unknown value units and error, no flag value.
DOC_RASTER *CreaDocRasterInicia(const DOC_VECTOR *v)
{
    // The zeroed block leaves the cell size, columns, rows and data type at zero or empty; only
    // CopiaGraellaInicia, or the caller, gives the grid its shape.
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    if (!d) return nullptr;
    d->TipusFitxer = 1;
    CopiaCadenaAcotada(d->SistemaReferencia, v->SistemaReferencia, sizeof d->SistemaReferencia);
    CopiaCadenaAcotada(d->UnitatsReferencia, v->UnitatsReferencia, sizeof d->UnitatsReferencia);
    d->UnitatDistancia = 1.0f;
    d->MinX = v->MinX;
    d->MaxX = v->MaxX;
    d->MinY = v->MinY;
    d->MaxY = v->MaxY;
    CopiaCadenaAcotada(d->ErrorPosicio, v->ErrorPosicio, sizeof d->ErrorPosicio);
    CopiaCadenaAcotada(d->UnitatsValor, "unknown", sizeof d->UnitatsValor);
    CopiaCadenaAcotada(d->ErrorValor, "unknown", sizeof d->ErrorValor);
    CopiaCadenaAcotada(d->ValorIndicador, "none", sizeof d->ValorIndicador);
    d->IndicadorNumeric = 0;
    return d;
}

// The grid of a template: type, cell, columns, rows, extent and resolution. 0, 1 after message 486.
int CopiaGraellaInicia(CONTEXT_TIRAFILA *ct, const DOC_RASTER *p, int linia)
{
    DOC_RASTER *d = ct->doc;
    CopiaCadenaAcotada(d->TipusDades, p->TipusDades, sizeof d->TipusDades);
    // The type is checked before any cell size or extent is copied, so on failure the document
    // still has the extent taken from the layer.
    if (EsCadenaBuida(d->TipusDades) || InterpretaTipusDadesDocRaster(d)) {
        MostraMissatgeErrorId(kErrorInternInicia, (long)linia, kModulInicia);
        return 1;
    }
    d->AmpladaCella = p->AmpladaCella;
    d->AlcadaCella = p->AlcadaCella;
    d->columnes = p->columnes;
    d->files = p->files;
    d->BytesFila = p->BytesFila;
    d->MinX = p->MinX;
    d->MaxX = p->MaxX;
    d->MinY = p->MinY;
    d->MaxY = p->MaxY;
    CopiaCadenaAcotada(d->resolucio, p->resolucio, sizeof d->resolucio);
    return 0;
}

}  // namespace

// Pointers held by the context are released before being replaced, so nom_base, doc_vector and doc
// must be null or owned on entry. Returns 0 when the context is ready and 1 on failure, which can
// leave it partly changed: the base name and extension are replaced before the layer's
// documentation is read, and the output document only at the end.
int IniciaContextTirafila(CONTEXT_TIRAFILA *ct, const char *fitxer)
{
    // A null name becomes an empty one and ends in the message for a missing extension, as does a
    // name that finishes in a dot.
    const std::string nom = fitxer ? fitxer : "";
    const size_t punt = PuntExtensioInicia(nom);
    if (punt == std::string::npos || punt + 1 == nom.size()) {
        MostraMissatgeErrorId(kSenseExtensioInicia);
        return 1;
    }
    const std::string ext = nom.substr(punt + 1, 8);
    static const char *const kExtensions[] = {".pnt", ".nod", ".arc", ".pol", ".vec"};
    const char *extensio = nullptr;
    // The match ignores case and keeps the lower-case literal: "rius.ARC" gives ".arc". That is
    // why plain strcmp is enough further down, and why ct->extensio, which points at static text,
    // must not be freed.
    for (const char *e : kExtensions)
        if (IgualsSenseMajusculesInicia(ext.c_str(), e + 1)) extensio = e;
    if (!extensio || nom.size() - punt - 1 > 8) {
        MostraMissatgeErrorId(kNomNoValidInicia, nom.c_str());
        return 1;
    }
    // The name was already copied into nom, so this release does not disturb it even if fitxer
    // pointed at the old base name.
    free(ct->nom_base);
    ct->nom_base = strdup(nom.substr(0, punt).c_str());
    if (!ct->nom_base) {
        MostraMissatgeErrorId(kSenseMemoriaInicia);
        return 1;
    }
    ct->extensio = extensio;
    AlliberaDocVector(ct->doc_vector);
    // Cleared at once because the failure returns below would otherwise leave the context holding
    // a released document.
    ct->doc_vector = nullptr;
    const std::string base = ct->nom_base;
    if (strcmp(extensio, ".vec") != 0) {
        METADADES_CAPA *md = nullptr;
        const std::string dades = base + extensio;
        // Both the error bit and a null result count as failure; other bits in the returned value
        // do not stop the run.
        if ((LlegeixMetadades(dades.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) {
            AlliberaMetadades(md);
            return 1;
        }
        const std::string rel = base + DonaSufixRELDExtensio(extensio);
        ct->doc_vector = CreaDocVectorDesDeMetadades(md, rel.c_str());
        AlliberaMetadades(md);
        if (!ct->doc_vector) return 1;
    } else {
        ct->doc_vector = LlegeixDocVector(base.c_str(), ".vec", 0);
        if (!ct->doc_vector) {
            MostraMissatgeErrorId(kNoPotObrirInicia, (base + DonaExtensioDoc(".vec")).c_str());
            return 1;
        }
    }
    // The object type decides the kind only for .vec; the other extensions settle it by
    // themselves, with codes 0 to 3 against 4 to 6 for .vec.
    const char *objecte = ct->doc_vector->TipusObjecte;
    if (!strcmp(extensio, ".pnt")) {
        ct->tipus_capa = 3;
        ct->mode = MODE_TIRAFILA_PUNTS;
    } else if (!strcmp(extensio, ".nod")) {
        ct->tipus_capa = 2;
        ct->mode = MODE_TIRAFILA_PUNTS;
    } else if (!strcmp(extensio, ".arc")) {
        ct->tipus_capa = 1;
        ct->mode = MODE_TIRAFILA_LINIES;
    } else if (!strcmp(extensio, ".pol")) {
        ct->tipus_capa = 0;
        // The incoming mode is read here, so it must be set before the call: a zonal polygon run
        // chosen by the caller survives for .pol, while every other branch overwrites it.
        if (ct->mode != MODE_TIRAFILA_ZONAL_POLIGONS) ct->mode = MODE_TIRAFILA_POLIGONS;
    } else if (IgualsSenseMajusculesInicia(objecte, "point") || IgualsSenseMajusculesInicia(objecte, "node")) {
        ct->tipus_capa = 6;
        ct->mode = MODE_TIRAFILA_PUNTS;
    } else if (IgualsSenseMajusculesInicia(objecte, "line") || IgualsSenseMajusculesInicia(objecte, "arc")) {
        ct->tipus_capa = 5;
        ct->mode = MODE_TIRAFILA_LINIES;
    } else if (IgualsSenseMajusculesInicia(objecte, "polygon")) {
        ct->tipus_capa = 4;
        ct->mode = MODE_TIRAFILA_POLIGONS;
    } else {
        MostraMissatgeErrorId(kTipusObjecteInicia);
        return 1;
    }
    // Flags, margin, point size and angle restart on each call, so callers have to set their own
    // values afterwards.
    ct->flags = TIRAFILA_SOBREESCRIU | TIRAFILA_MAJORIA_CENTRE;
    ct->raster_existent = nullptr;
    AlliberaDocRaster(ct->doc);
    ct->doc = CreaDocRasterInicia(ct->doc_vector);
    if (!ct->doc) {
        MostraMissatgeErrorId(kSenseMemoriaInicia);
        return 1;
    }
    ct->marge = 0;
    ct->mida_punt = 0.0;
    ct->angle = 0.0;
    return 0;
}

// The layer is set up first because the template's grid is written over the document created
// there. With a null template the call succeeds and the grid has no columns or rows yet.
int IniciaContextTirafilaAmbDocRaster(CONTEXT_TIRAFILA *ct, const char *fitxer, const DOC_RASTER *plantilla)
{
    if (IniciaContextTirafila(ct, fitxer)) return 1;
    return plantilla ? CopiaGraellaInicia(ct, plantilla, __LINE__) : 0;
}

int IniciaContextTirafilaAmbBanda(CONTEXT_TIRAFILA *ct, const char *fitxer, const METADADES_CAPA *md, uint32_t banda)
{
    if (IniciaContextTirafila(ct, fitxer)) return 1;
    if (!md) return 0;
    uint32_t n = 0;
    char lletra = 0;
    DOC_RASTER *bandes = (DOC_RASTER *)ConverteixMetadadesADoc(md, md->FitxerRELPropi, &n, &lletra);
    // The letter tells which kind of document the array holds, so its elements are used as
    // DOC_RASTER only after 'I' is confirmed. Bands count from zero: with n = 3, band 3 is
    // refused.
    if (!bandes || lletra != 'I' || banda >= n) {
        if (bandes) AlliberaDocsDeMetadades(bandes, n, lletra);
        MostraMissatgeErrorId(kErrorInternInicia, (long)__LINE__, kModulInicia);
        return 1;
    }
    int r = CopiaGraellaInicia(ct, &bandes[banda], __LINE__);
    // Replaces the resolution text just copied from the band's document with the one the metadata
    // gives for that band.
    if (!r) CopiaCadenaAcotada(ct->doc->resolucio, DonaTextResolucio(md, banda), sizeof ct->doc->resolucio);
    // Released on success and failure alike, and only after the copy, which reads from this array.
    AlliberaDocsDeMetadades(bandes, n, lletra);
    return r;
}

// Returns 1 for an unrecognised object type and leaves the raster's documentation untouched.
int EsTipusVectorDoc(DOC_RASTER *doc, const DOC_VECTOR *vec)
{
    const char *t = vec->TipusObjecte;
    unsigned id;
    if (IgualsSenseMajusculesInicia(t, "point") || IgualsSenseMajusculesInicia(t, "node")) id = kAreaSensePunts;
    else if (IgualsSenseMajusculesInicia(t, "arc") || IgualsSenseMajusculesInicia(t, "line")) id = kAreaSenseLinies;
    else if (IgualsSenseMajusculesInicia(t, "polygon")) id = kAreaSensePoligons;
    else return 1;
    const std::string text = FormataMissatge(id);
    // Two limits apply: the caption is cut to 24 bytes, so a 30-byte message loses its last 6, and
    // the copy is also bounded by the field's own size.
    CopiaCadenaAcotada(doc->DefinicioIndicador, text.substr(0, kMidaDefinicioInicia).c_str(),
                       sizeof doc->DefinicioIndicador);
    return 0;
}
