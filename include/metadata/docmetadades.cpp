// Documentation headers from a metadata record and back. A raster's headers are written all or none: each
// goes to a file beside its final place first, and only when every one is complete are they renamed into
// place, so that a failure at a band leaves the headers of the earlier bands as they were.
#include "metadata/docmetadades.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "metadata/Fmetadata.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/bandesmd.h"
#include "metadata/convrel.h"
#include "metadata/metadata.h"
#include "metadata/fitxgeoref.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/srsrel.h"
#include "refsys/ids_sr.h"
#include "refsys/unitats_sr.h"
#include "dbf/CapcaDBF.h"
#include "rel/BDGneric.h"
#include "rel/e_rel_qx.h"
#include "rel/nomrel.h"
#include "rel/mides_cella.h"
#include "rel/tipusdada.h"

// A header's resolution and positional error given to a band of a georeferenced record. False when the
// record's system is cartographic or local and the resolution does not read as a number (the band's own
// resolution is then left as it was).
bool ResolucioIErrorBanda(const METADADES_CAPA *md, DESCRIPCIO_BANDA *b, const char *resolucio, const char *error)
{
    // A record without a georeferenced system keeps its band as it is, error included, and this
    // counts as success.
    if (md->SRH.tipus != SRH_CARTOGRAFIC && md->SRH.tipus != SRH_LOCAL) return true;
    char r[32];
    CopiaCadenaAcotada(r, resolucio, sizeof r);
    TreuBlancsExtrems(r);
    char *fi = nullptr;
    // An empty text or "unknown" is never parsed, so fi stays null and the resolution counts as
    // not read. Text after the number is ignored: "30 m" gives 30.
    const double v = r[0] && _stricmp(r, "unknown") ? strtod(r, &fi) : 0;
    // The end pointer, not the value, tells whether a number was there, so a written 0 is accepted
    // while a word, which also yields 0, is not.
    const bool llegida = fi && fi != r;
    if (llegida) {
        // The header holds one figure, which serves both axes and is taken to be in the record's
        // own units.
        b->resolucio = b->resolucioY = v;
        CopiaCadenaAcotada(b->UnitatsResolucio, md->SRH.unitats, sizeof b->UnitatsResolucio);
    }
    // The positional error is added even when the resolution could not be read; the return value
    // speaks only of the resolution.
    AfegeixErrorPosicionalHoritzontal(&b->QualitatHoritzontal, error, md->SRH.unitats);
    return llegida;
}

namespace {

enum : unsigned { MSG_NOM_INVALID_DOCMETADADES = 10, MSG_MANCA_MEMORIA_DOCMETADADES = 264 };

// SistemaDoc writes this word and the reading functions compare against it, ignoring case, so
// changing it would make headers already written read as cartographic.
const char kSenseGeoref[] = "Grafic-Talvera";

// Gives the system and unit texts of a header, for rasters and vectors alike. A local system
// without an identifier becomes "plane", the word that reads back as local.
void SistemaDoc(const METADADES_CAPA *md, const char *rel, char *sistema, size_t mida_s, char *unitats, size_t mida_u)
{
    if (md->SRH.tipus == SRH_SENSE_GEOREF) CopiaCadenaAcotada(sistema, kSenseGeoref, mida_s);
    else if (md->SRH.tipus == SRH_LOCAL && EsCadenaBuida(md->SRH.HorizontalSystemIdentifier))
        CopiaCadenaAcotada(sistema, "plane", mida_s);
    else CopiaCadenaAcotada(sistema, md->SRH.HorizontalSystemIdentifier, mida_s);
    // The units call gets no buffer size, so the text is made in a roomier local buffer and only
    // then cut to the size of the header's field.
    char u[MIDA_UNITATS_MD + 64] = "";
    DonaUnitatsSRHMetadades(u, md, rel);
    CopiaCadenaAcotada(unitats, u, mida_u);
}

// A date counts when its year is neither 0 nor 9999.
bool DataValida(const DATA_HORA &d) { return d.any != 0 && d.any != 9999; }

// The value of a process parameter named so (case ignored), 0 when absent.
float ValorParametre(const PROCES_LLINATGE &p, const char *nom)
{
    // The first parameter with the name wins, and its long value is preferred to the short one. An
    // absent parameter and one whose text is not a number both give 0.
    for (uint32_t k = 0; k < p.nParametres; k++)
        if (!_stricmp(p.Parametres[k].identifier, nom))
            return (float)atof(p.Parametres[k].ResultValueLlarg ? p.Parametres[k].ResultValueLlarg : p.Parametres[k].ResultValue);
    return 0;
}

} // namespace

// Appends the comment and the lineage to a growing list of lines, replacing *comentaris as the
// list moves. Returns 0, also when there is no list to append to, and 1 when memory runs out, by
// which time the user has been told. Raster headers use it as well.
int AfegeixLlinatgeADocVector(char **comentaris, const char *comentari, const LLINATGE *llinatge)
{
    if (!comentaris) return 0;
    auto Afegeix = [&](const std::string &linia) {
        // The list may be moved by the append, so the caller's pointer is replaced, but only after
        // success: on failure it still holds the previous list for the caller to release.
        char *nou = AfegeixLiniaComentari(*comentaris, linia.c_str());
        if (!nou) return false;
        *comentaris = nou;
        return true;
    };
    auto SenseMemoria = [] {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES);
        return 1;
    };
    // 1. The comment, line by line.
    if (comentari) {
        const char *p = comentari;
        // A line break at the very end adds no empty line, while an empty line in the middle is
        // kept: "a\n\nb\n" gives "a", "" and "b".
        while (*p) {
            const char *fi = strchr(p, '\n');
            std::string linia(p, fi ? (size_t)(fi - p) : strlen(p));
            while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n')) linia.pop_back();
            // A longer line is cut at 511 characters, not wrapped, and the rest is lost.
            if (linia.size() > 511) linia.resize(511);
            if (!Afegeix(linia)) return SenseMemoria();
            // The last line has no break after it, so there is no next position to move to.
            if (!fi) break;
            p = fi + 1;
        }
    }
    // 2. Each dated process with a command line.
    for (uint32_t i = 0; llinatge && i < llinatge->nProcessos; i++) {
        const PROCES_LLINATGE &p = llinatge->Processos[i];
        if (EsCadenaBuida(p.runTimeParameters)) continue;
        // One usable end of the period is enough; a process is left out only when both its start
        // and its end lack a real year.
        if (!DataValida(p.date.inici) && !DataValida(p.date.fi)) continue;
        if (p.nParametres) {
            // The six tolerances are found by parameter name, so their order in the process does
            // not matter, and those it does not have are passed as 0.
            char *nou = AfegeixComentarisTolerancies(*comentaris, ValorParametre(p, "Precision"),
                                                     ValorParametre(p, "Pseudogen"), ValorParametre(p, "Arc snap"),
                                                     ValorParametre(p, "Undershoot"), ValorParametre(p, "Node snap"),
                                                     ValorParametre(p, "Dangle"));
            // On failure the comments were released with it.
            if (!nou) {
                *comentaris = nullptr;
                // The pointer was cleared before leaving, since the caller still releases the
                // header it belongs to and would otherwise release the comments twice.
                return SenseMemoria();
            }
            *comentaris = nou;
        }
        char *periode = nullptr;
        // A failure code alone is not taken as lack of memory: only a failure that also leaves no
        // text is.
        if (LlistaPeriodes_a_Cadena(&periode, 1, &p.date, 0) != 0 && !periode) return SenseMemoria();
        // Kept in a variable because the period's text is freed before the test that needs the
        // answer.
        const bool amb_periode = periode && !EsCadenaBuida(periode);
        std::string cap = amb_periode ? FormataText("%s %s :", FormataMissatge(8045).c_str(), periode) : "";
        free(periode);
        if (!amb_periode) continue;
        std::string ordre = std::string("   -> ") + p.runTimeParameters;
        // The arrow takes 6 characters, so a command of up to 248 fits whole. A longer one keeps
        // the first 251 characters of the line plus three dots, 254 in all.
        if (ordre.size() > 254) ordre = ordre.substr(0, 251) + "...";
        if (!Afegeix(cap) || !Afegeix(ordre)) return SenseMemoria();
    }
    return 0;
}

namespace {

// Fills the header of band i, which must come in zeroed: fields not set here stay 0, and the
// comment list has to start out null because lines are appended to it. The lineage is the
// record's, so each band's header repeats it.
void OmpleDocBanda(DOC_RASTER *d, const METADADES_CAPA *md, const char *rel, uint32_t i)
{
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
    char titol[256] = "";
    DonaNomBandaMetadades(titol, md, i);
    CopiaCadenaAcotada(d->titol, titol, sizeof d->titol);
    // A record that states no representation, 0, is written as 1.
    d->TipusFitxer = md->VisioGeneral.AspectesTecnics.representacio ? md->VisioGeneral.AspectesTecnics.representacio : 1;
    SistemaDoc(md, rel, d->SistemaReferencia, sizeof d->SistemaReferencia, d->UnitatsReferencia,
               sizeof d->UnitatsReferencia);
    d->UnitatDistancia = 1;
    const bool georef = md->SRH.tipus == SRH_CARTOGRAFIC || md->SRH.tipus == SRH_LOCAL;
    // Without a georeferenced system both texts stay empty, as there are no ground units to
    // express them in.
    if (georef) {
        CopiaCadenaAcotada(d->ErrorPosicio, DonaTextErrorPosicional(md, i), sizeof d->ErrorPosicio);
        CopiaCadenaAcotada(d->resolucio, DonaTextResolucio(md, i), sizeof d->resolucio);
    }
    AfegeixLlinatgeADocVector(&d->comentaris, md->VisioGeneral.AspectesTecnics.comentari.text[0], &md->llinatge);
    // A record without a description for this band still gets a header, with the size and extent
    // of the whole record and no flag value.
    if (!b) {
        d->columnes = md->VisioGeneral.AspectesTecnics.columns;
        d->files = md->VisioGeneral.AspectesTecnics.rows;
        d->MinX = md->DescEspacial.env.MinX;
        d->MaxX = md->DescEspacial.env.MaxX;
        d->MinY = md->DescEspacial.env.MinY;
        d->MaxY = md->DescEspacial.env.MaxY;
        CopiaCadenaAcotada(d->ValorIndicador, "none", sizeof d->ValorIndicador);
        CopiaCadenaAcotada(d->DefinicioIndicador, "none", sizeof d->DefinicioIndicador);
        return;
    }
    d->CodiTipus = b->TipusDada ? b->TipusDada->codi : 0;
    // The type code has to be set before these two calls, which receive nothing but the header,
    // and the text is assigned before it is interpreted.
    AssignaTextTipusDadesDocRaster(d);
    InterpretaTipusDadesDocRaster(d);
    d->columnes = b->columnes;
    d->files = b->files;
    d->BytesFila = (int32_t)b->BytesPerFila;
    d->MinX = b->DescEspacial.env.MinX;
    d->MaxX = b->DescEspacial.env.MaxX;
    d->MinY = b->DescEspacial.env.MinY;
    d->MaxY = b->DescEspacial.env.MaxY;
    d->AmpladaCella = b->AmpladaCella;
    d->AlcadaCella = b->AlcadaCella;
    d->ValorMinim = b->estadistics.Minim;
    d->ValorMaxim = b->estadistics.Maxim;
    CopiaCadenaAcotada(d->UnitatsValor, DonaUnitatsBanda(md, i), sizeof d->UnitatsValor);
    CopiaCadenaAcotada(d->ErrorValor, DonaTextErrorBanda(md, i), sizeof d->ErrorValor);
    d->IndicadorNumeric = b->HiHaNoData ? 1 : 0;
    // The flag is written with the text the record keeps, not formatted from the number, so its
    // spelling survives. "none" reads back as no flag in NoDataBandaMdDocRaster, because it does
    // not begin like a number.
    CopiaCadenaAcotada(d->ValorIndicador, b->HiHaNoData && b->TextNoData ? b->TextNoData : "none",
                       sizeof d->ValorIndicador);
    CopiaCadenaAcotada(d->DefinicioIndicador,
                       b->HiHaNoData && !EsCadenaBuida(b->DefinicioNoData) ? b->DefinicioNoData : "none",
                       sizeof d->DefinicioIndicador);
    char **cats = nullptr;
    uint32_t n_cats = 0;
    if (DonaCategoriesDeTaulaBanda(&cats, &n_cats, nullptr, ", ", md, i, nullptr) == 0 && cats) {
        // The list now belongs to the header, and AlliberaDocsDeMetadades releases it through
        // BuidaCategoriesDocRaster. Its capacity is set to the exact count, so it has no spare
        // places.
        d->categories = cats;
        d->nCategories = d->CapacitatCategories = (int32_t)n_cats;
    }
}

// The kind letter of a REL name: the letter before ".rel".
bool LletraDeREL(const char *nom, char *lletra)
{
    // Counts back from the end and does not check the extension: in "mapaT.rel", 9 characters,
    // position 4 is 'T'. Names of 5 characters or fewer, such as "T.rel", are refused and leave
    // *lletra untouched.
    const size_t n = nom ? strlen(nom) : 0;
    if (n <= 5) return false;
    *lletra = (char)toupper((unsigned char)nom[n - 5]);
    return true;
}

// Gives the path relative to the folder, or the path unchanged when either of the two is empty.
// The conversion is done in place, hence the local copy.
std::string Relatiu(const char *carpeta, const char *cami)
{
    char c[MAX_PATH];
    CopiaCadenaAcotada(c, cami, sizeof c);
    if (carpeta[0] && cami[0]) DonaCamiRelatiu(carpeta, c);
    return c;
}

// A header file written beside its place, to be renamed into it once every header of the set is complete.
struct Provisional {
    std::string desti, temporal;
};

// The header of a band file (".rdc" beside an ".rst", ".doc" beside any other) written beside its place
// through a provisional band name of the same extension; false when it failed.
bool EscriuDocRasterProvisional(DOC_RASTER *d, const char *fitxer_banda, Provisional *p, unsigned k)
{
    char base[MAX_PATH] = "", ext[16] = "";
    // When no extension can be taken off, the whole name serves as the base.
    if (!TreuExtensio(base, sizeof base, fitxer_banda)) CopiaCadenaAcotada(base, fitxer_banda, sizeof base);
    DonaExtensioFitxer(ext, sizeof ext, fitxer_banda);
    // The extension is compared without its dot, whether or not the call put one in.
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    const bool rst = _stricmp(e, "rst") == 0 || _stricmp(e, "rdc") == 0;
    const char *doc = rst ? ".rdc" : ".doc";
    // For "ndvi.rst", process 1234 and k 0, the final name is "ndvi.rdc" and the provisional one
    // "ndvi.escrivint1234_0.rdc". Both names are set before writing, so that the caller can delete
    // what a failed write left behind.
    p->desti = std::string(base) + doc;
    // The process number keeps two running programs apart, and k keeps apart the bands of one
    // record that share a file. The base keeps its folder, so the later rename stays within it.
    const std::string provisional = std::string(base) + ".escrivint" + std::to_string(GetCurrentProcessId()) + "_" +
                                    std::to_string(k);
    p->temporal = provisional + doc;
    return EscriuDocRaster(d, (provisional + (rst ? ".rst" : ".img")).c_str()) == 0;
}

} // namespace

// Gives one block with a header per band, or a single header when the record has no bands. The
// caller releases it through AlliberaDocsDeMetadades with the same count and the letter 'I', since
// each header owns lists that a plain free would lose.
DOC_RASTER *CreaDocRasterDesDeMetadades(const METADADES_CAPA *md, const char *rel)
{
    if (!md) return nullptr;
    const uint32_t n = DonaNombreBandesCapa(md) ? DonaNombreBandesCapa(md) : 1;
    // Zeroed memory is required, not just convenient: OmpleDocBanda leaves some fields alone and
    // appends to lists that must start out null.
    DOC_RASTER *docs = (DOC_RASTER *)calloc(n, sizeof(DOC_RASTER));
    if (!docs) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) OmpleDocBanda(&docs[i], md, rel, i);
    return docs;
}

// Builds one vector header, to be released with AlliberaDocVector, or gives null on failure with
// nothing left allocated. The REL's kind letter decides which parts are filled: the identifier
// type for 'V', the arc source for 'P' and the cycle list for 'A'.
DOC_VECTOR *CreaDocVectorDesDeMetadades(const METADADES_CAPA *md, const char *rel)
{
    if (!md) return nullptr;
    DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    if (!d) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES);
        return nullptr;
    }
    // The record's own REL name takes precedence for the kind letter; rel is still the one that
    // gives the folder for the relative paths below.
    const char *nom = !EsCadenaBuida(md->FitxerRELPropi) ? md->FitxerRELPropi : rel;
    char lletra = 0;
    if (!LletraDeREL(nom, &lletra)) {
        AlliberaDocVector(d);
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(MSG_NOM_INVALID_DOCMETADADES).c_str(), nom ? nom : "").c_str());
        return nullptr;
    }
    char titol[256] = "";
    DonaNomBandaMetadades(titol, md, 0);
    AssignaTitolDocVector(d, titol);
    // Only a 'V' REL whose first band has a known type takes its identifier type from there; the
    // others are given as "long".
    if (lletra == 'V' && DonaBandaMD(md, 0) && DonaBandaMD(md, 0)->TipusDada) {
        const TIPUS_DADA *t = DonaBandaMD(md, 0)->TipusDada;
        CopiaCadenaAcotada(d->TipusId, t->nom, sizeof d->TipusId);
        d->CodiTipusId = t->codi == 127 ? 0 : t->codi == 40 ? 4 : 2;
    } else {
        CopiaCadenaAcotada(d->TipusId, "long", sizeof d->TipusId);
        d->CodiTipusId = 2;
    }
    d->TipusFitxer = md->VisioGeneral.AspectesTecnics.representacio ? md->VisioGeneral.AspectesTecnics.representacio : 1;
    CopiaCadenaAcotada(d->TipusObjecte, DonaNomTipusObjectes(md), sizeof d->TipusObjecte);
    SistemaDoc(md, rel, d->SistemaReferencia, sizeof d->SistemaReferencia, d->UnitatsReferencia,
               sizeof d->UnitatsReferencia);
    d->UnitatDistancia = 1;
    d->MinX = md->DescEspacial.env.MinX;
    d->MaxX = md->DescEspacial.env.MaxX;
    d->MinY = md->DescEspacial.env.MinY;
    d->MaxY = md->DescEspacial.env.MaxY;
    if (md->SRH.tipus == SRH_CARTOGRAFIC || md->SRH.tipus == SRH_LOCAL) {
        CopiaCadenaAcotada(d->ErrorPosicio, DonaTextErrorPosicional(md, 0), sizeof d->ErrorPosicio);
        CopiaCadenaAcotada(d->resolucio, DonaTextResolucio(md, 0), sizeof d->resolucio);
    }
    char carpeta[MAX_PATH] = "";
    // Without a rel the folder stays empty, and Relatiu then leaves the paths as the record has
    // them.
    ExtreuDirectori(carpeta, sizeof carpeta, rel ? rel : "");
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    // Paths are stored relative to the REL's folder, so the header still holds when the folder is
    // moved together with the files it names.
    if (lletra == 'P') CopiaCadenaAcotada(d->FontArcs, Relatiu(carpeta, at.ArcSource).c_str(), sizeof d->FontArcs);
    if (lletra == 'A')
        for (uint32_t i = 0; i < at.nCiclat; i++)
            if (AfegeixCiclatDocVector(d, Relatiu(carpeta, at.Ciclat[i]).c_str()) != 0) {
                // The header is released whole, with the title and cycles added so far, because
                // the caller only gets null.
                AlliberaDocVector(d);
                return nullptr;
            }
    CopiaCadenaAcotada(d->tolerancia, DonaTextToleranciaMaxima(md), sizeof d->tolerancia);
    if (AfegeixLlinatgeADocVector(&d->comentaris, at.comentari.text[0], &md->llinatge) != 0) {
        AlliberaDocVector(d);
        return nullptr;
    }
    return d;
}

// The result is an array of DOC_RASTER when *lletra comes back as 'I' and one DOC_VECTOR
// otherwise. Both n and lletra may be null, but a caller that releases the result through
// AlliberaDocsDeMetadades needs the two values.
void *ConverteixMetadadesADoc(const METADADES_CAPA *md, const char *rel, uint32_t *n, char *lletra)
{
    char l = 0;
    // A null record is tolerated up to here only so that the message can show rel as the name.
    const char *nom = md && !EsCadenaBuida(md->FitxerRELPropi) ? md->FitxerRELPropi : rel;
    if (!md || !LletraDeREL(nom, &l)) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(MSG_NOM_INVALID_DOCMETADADES).c_str(), nom ? nom : "").c_str());
        return nullptr;
    }
    // The test below uses the translated letter, and the caller gets that one too, whereas
    // CreaDocVectorDesDeMetadades works with the letter as found in the name.
    l = DonaLletraRELMetadades(l);
    if (lletra) *lletra = l;
    if (l == 'I') {
        if (n) *n = DonaNombreBandesCapa(md) ? DonaNombreBandesCapa(md) : 1;
        return CreaDocRasterDesDeMetadades(md, rel);
    }
    if (n) *n = 1;
    return CreaDocVectorDesDeMetadades(md, rel);
}

// The count and letter must be those of the conversion that made docs: the letter alone decides
// which type the pointer is cast to. A null docs is accepted.
void AlliberaDocsDeMetadades(void *docs, uint32_t n, char lletra)
{
    if (!docs) return;
    if (lletra == 'I') {
        DOC_RASTER *d = (DOC_RASTER *)docs;
        for (uint32_t i = 0; i < n; i++) {
            // Each header's lists go first; the headers themselves are one block, freed once after
            // the loop.
            BuidaCategoriesDocRaster(&d[i]);
            BuidaComentarisDocRaster(&d[i]);
        }
        free(d);
        return;
    }
    AlliberaDocVector((DOC_VECTOR *)docs);
}

// Writes the given headers or, when docs is null, ones made here from the record. Headers passed
// in remain the caller's. For a vector, bit 1 of flags leaves out the main table's REL, and bits 2
// and 4 are handed on to the call that writes it.
int EscriuDocsDesDeMetadades(const char *rel, const METADADES_CAPA *md, void *docs, int flags)
{
    if (!rel || !md) return ESCRIU_DOC_ERROR_ESCRIPTURA;
    uint32_t n = 0;
    char lletra = 0;
    void *propis = nullptr;
    if (!docs) {
        propis = docs = ConverteixMetadadesADoc(md, rel, &n, &lletra);
        if (!docs) return ESCRIU_DOC_ERROR_ESCRIPTURA;
    } else {
        // Kind and count are worked out again by the rule of ConverteixMetadadesADoc, so headers
        // passed in must be of that kind and, for a raster, one per band.
        char l = 0;
        LletraDeREL(!EsCadenaBuida(md->FitxerRELPropi) ? md->FitxerRELPropi : rel, &l);
        lletra = DonaLletraRELMetadades(l);
        n = lletra == 'I' ? (DonaNombreBandesCapa(md) ? DonaNombreBandesCapa(md) : 1) : 1;
    }
    // Releases on each way out only what was made here: propis is null when the caller supplied
    // the headers, and releasing null does nothing.
    struct Allibera {
        void *p;
        uint32_t n;
        char l;
        ~Allibera() { AlliberaDocsDeMetadades(p, n, l); }
    } allibera{propis, n, lletra};

    if (lletra == 'I') {
        std::vector<Provisional> fets;
        bool ok = true;
        // First pass: all headers are written under provisional names and no final name is
        // touched, so a failure here needs nothing put back.
        for (uint32_t i = 0; i < n && ok; i++) {
            const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
            // A band without a file name has no place for its header, and that fails the whole
            // set.
            if (!b || !b->NomFitxer) {
                ok = false;
                break;
            }
            Provisional p;
            ok = EscriuDocRasterProvisional(&((DOC_RASTER *)docs)[i], b->NomFitxer, &p, i);
            // A header that failed never enters fets, so its partial file is deleted at once; the
            // cleanup further down covers only the complete ones.
            if (ok) fets.push_back(p);
            else EsborraFitxer(p.temporal.c_str());
        }
        // Several bands may share one file and so one header: the last one written stands, as before.
        // Each header already in place is copied aside first, so that when a later rename fails the
        // headers renamed before it are put back as they were.
        std::vector<std::string> copies(fets.size());
        // Headers with an index below this count have been renamed into place and are the ones to
        // undo.
        size_t fets_renombrats = 0;
        for (size_t k = 0; k < fets.size() && ok; k++) {
            // A place with no file yet gets no copy. Its empty name in copies later tells the undo
            // to delete the new header instead of restoring one.
            const DWORD atributs = GetFileAttributesA(fets[k].desti.c_str());
            if (atributs != INVALID_FILE_ATTRIBUTES && !(atributs & FILE_ATTRIBUTE_DIRECTORY)) {
                copies[k] = fets[k].temporal + ".abans";
                ok = CopiaFitxer(fets[k].desti.c_str(), copies[k].c_str(), 1) == 0;
                if (!ok) {
                    // A partial copy is worthless; at this point the header itself has not been
                    // replaced, so it needs no restoring.
                    EsborraFitxer(copies[k].c_str());
                    copies[k].clear();
                    break;
                }
            }
            ok = SubstitueixFitxer(fets[k].desti.c_str(), fets[k].temporal.c_str()) == 0;
            if (ok) fets_renombrats = k + 1;
        }
        if (!ok) {
            // The undo must run backwards because bands may share a header. If bands 0 and 1 both
            // write "a.doc", copy 0 is the old header and copy 1 is band 0's. Putting back 1 and
            // then 0 ends with the old one; the other order would leave band 0's.
            for (size_t k = fets_renombrats; k-- > 0;) {
                if (!copies[k].empty()) {
                    // A copy put back has become the header again, so its name is cleared and the
                    // last loop does not look for it.
                    if (SubstitueixFitxer(fets[k].desti.c_str(), copies[k].c_str()) == 0) copies[k].clear();
                } else {
                    EsborraFitxer(fets[k].desti.c_str());
                }
            }
            for (const Provisional &p : fets) EsborraFitxer(p.temporal.c_str());
        }
        // After a success this is where the copies of the replaced headers go.
        for (const std::string &c : copies)
            if (!c.empty()) EsborraFitxer(c.c_str());
        return ok ? 0 : ESCRIU_DOC_ERROR_ESCRIPTURA;
    }
    // The data files of the REL; the header goes beside the first.
    char nom_rel[MAX_PATH];
    CopiaCadenaAcotada(nom_rel, rel, sizeof nom_rel);
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n_dades = 0;
    LlistaFitxersDadesDeREL(nom_rel, nullptr, &llista, &n_dades, 0);
    // The first name is copied out before the list is freed. No list, or an empty one, gives an
    // empty string and the result ESCRIU_DOC_SENSE_DADES.
    std::string dades = llista && n_dades ? llista[0] : "";
    free(llista);
    if (dades.empty()) return ESCRIU_DOC_SENSE_DADES;
    if (EscriuDocVector((DOC_VECTOR *)docs, dades.c_str(), nullptr) != 0) return ESCRIU_DOC_ERROR_ESCRIPTURA;
    // The caller wants the header only, which is already written by now.
    if (flags & 1) return 0;
    // The main table's REL, unless the table is the band of a ".vec" file.
    if (md->taula.TipusBD && md->taula.descriptor) {
        bool vec = false;
        if (md->taula.TipusBD == BD_BANDES) {
            const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
            char ext[16] = "";
            if (b && b->NomFitxer) DonaExtensioFitxer(ext, sizeof ext, b->NomFitxer);
            // Without a band file the extension is empty, the comparison fails and the table's REL
            // is written.
            vec = !_stricmp(ext[0] == '.' ? ext + 1 : ext, "vec");
        }
        // The REL goes to disk now, so that a write that fails is told.
        if (!vec && (EscriuRELDeTaula(rel, const_cast<BD_TAULA *>(&md->taula), flags & 6,
                                      const_cast<METADADES_CAPA *>(md)) != 0 ||
                     !DesaIOblidaREL(rel)))
            return ESCRIU_DOC_ERROR_TAULA;
    }
    return 0;
}

namespace {

// The record's system and units from the first band's header: unknown words are "?"; a catalogue system's
// own units stand over the header's.
uint8_t SistemaIUnitatsMdDocRaster(const DOC_RASTER &d0, int flags, char (&id)[MIDA_ID_SRH], std::string *unitats)
{
    // Cartographic is the assumption; only the two reserved words change it, and they leave id
    // empty. Any other system is translated to a catalogue identifier or, failing that, kept as
    // the header spells it.
    uint8_t tipus = SRH_CARTOGRAFIC;
    if (_stricmp(d0.SistemaReferencia, "plane") == 0) tipus = SRH_LOCAL;
    else if (_stricmp(d0.SistemaReferencia, kSenseGeoref) == 0) tipus = SRH_SENSE_GEOREF;
    else if (ConverteixAIdGeodes(id, sizeof id, d0.SistemaReferencia, 0) != 0 || !id[0])
        CopiaCadenaAcotada(id, d0.SistemaReferencia, sizeof id);
    *unitats = EsTextDesconegut(d0.UnitatsReferencia) ? "?" : d0.UnitatsReferencia;
    // With bit 1 of flags the catalogue is not consulted and the header's units stand.
    if (!(flags & 1) && tipus == SRH_CARTOGRAFIC) {
        char cataleg[MIDA_UNITATS_MD] = "";
        DonaUnitatsSistemaReferencia(cataleg, sizeof cataleg, id, nullptr);
        // An empty or "?" answer from the catalogue does not displace the header's units.
        // Otherwise the catalogue's spelling is taken even when the two are equivalent, and the
        // message appears only when they are not.
        if (cataleg[0] && strcmp(cataleg, "?") != 0) {
            if (!SonUnitatsEquivalents(unitats->c_str(), cataleg))
                MostraMissatgeError(FormataMissatge(1625, unitats->c_str(), id, cataleg).c_str());
            *unitats = cataleg;
        }
    }
    return tipus;
}

void TreuBlancsFinalsMdDocRaster(std::string &s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The title: the common beginning of the band titles when it is most of the longest, else the longest. In
// the first case each band's description is the rest of its title, without a closing bracket the common
// part opened.
std::string TitolIDescripcionsMdDocRaster(const DOC_RASTER *docs, uint32_t n, std::vector<std::string> *descripcions)
{
    // The list is given its n entries before any return, so the caller can index it by band even
    // when the title comes out empty.
    descripcions->assign(n, std::string());
    uint32_t llarg = 0;
    for (uint32_t i = 1; i < n; i++)
        if (strlen(docs[i].titol) > strlen(docs[llarg].titol)) llarg = i;
    const std::string t = docs[llarg].titol;
    if (EsCadenaBuida(t.c_str())) return std::string();
    // Starts at the longest title's full length and shrinks with each title that differs sooner,
    // ignoring case. Empty titles are skipped, as they would bring it down to 0.
    size_t comu = t.size();
    for (uint32_t i = 0; i < n; i++) {
        if (EsCadenaBuida(docs[i].titol)) continue;
        size_t k = 0;
        while (k < comu && docs[i].titol[k] && toupper((unsigned char)docs[i].titol[k]) == toupper((unsigned char)t[k]))
            k++;
        comu = k;
    }
    // "Relleu (nord)" and "Relleu (sud)" share 8 characters of 13, more than half, so the common
    // part is used. "Nord" and "Nou" share 2 of 4, which is not more than half: the title is
    // "Nord" and the descriptions stay empty.
    if (t.size() >= 2 * comu) return t.substr(0, 254);
    std::string titol = t.substr(0, std::min<size_t>(comu, 254));
    TreuBlancsFinalsMdDocRaster(titol);
    char tancament = 0;
    // From "Relleu (" the bracket and the blank go, leaving "Relleu", and the matching ')' is then
    // taken off "nord)" and "sud)".
    if (!titol.empty() && (titol.back() == '(' || titol.back() == '[')) {
        tancament = titol.back() == '(' ? ')' : ']';
        titol.pop_back();
        TreuBlancsFinalsMdDocRaster(titol);
    }
    for (uint32_t i = 0; i < n; i++) {
        // A title skipped above as empty can be shorter than the common part; the length test
        // avoids pointing past its end.
        std::string r = strlen(docs[i].titol) > comu ? std::string(docs[i].titol + comu) : std::string();
        TreuBlancsFinalsMdDocRaster(r);
        if (tancament && !r.empty() && r.back() == tancament) {
            r.pop_back();
            TreuBlancsFinalsMdDocRaster(r);
        }
        (*descripcions)[i] = r.substr(0, MIDA_DESCRIPCIO_BANDA - 1);
    }
    return titol;
}

// Dates and identifier from the band files and their headers.
void DatesIIdentificadorMdDocRaster(METADADES_CAPA *md, const char (*noms)[260], uint32_t n)
{
    // Without file names there are no dates to read, and the identifier is generated from an empty
    // name.
    if (!noms) {
        CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(""), sizeof md->FileIdentifier);
        return;
    }
    DonaPeriodeDatesFitxers(&md->VisioGeneral.CreationDate, (int32_t)n, noms[0], 1);
    // The names are packed 260 bytes apart, the layout of noms, because the dates call receives
    // one pointer and a count.
    std::vector<char> docs_noms((size_t)n * 260, 0);
    for (uint32_t i = 0; i < n; i++) {
        char base[MAX_PATH] = "";
        if (!TreuExtensio(base, sizeof base, noms[i])) CopiaCadenaAcotada(base, noms[i], sizeof base);
        CopiaCadenaAcotada(&docs_noms[(size_t)i * 260], (std::string(base) + ".doc").c_str(), 260);
    }
    DonaPeriodeDatesFitxers(&md->metadades.dateStamp, (int32_t)n, docs_noms.data(), 1);
    char base[MAX_PATH] = "";
    if (!TreuExtensio(base, sizeof base, noms[0])) CopiaCadenaAcotada(base, noms[0], sizeof base);
    // The identifier comes from the first band's name without its extension and with an "I" added:
    // "ndvi.img" gives "ndviI".
    CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier((std::string(base) + "I").c_str()),
                       sizeof md->FileIdentifier);
}

// Brings a header's system to one comparable form, so that two spellings that translate to the
// same identifier do not count as different.
std::string SistemaBandaMdDocRaster(const DOC_RASTER &d, uint8_t tipus)
{
    if (tipus == SRH_LOCAL) return std::string("plane");
    if (tipus == SRH_SENSE_GEOREF) return std::string(kSenseGeoref);
    char i[MIDA_ID_SRH] = "";
    if (ConverteixAIdGeodes(i, sizeof i, d.SistemaReferencia, 0) != 0 || !i[0])
        CopiaCadenaAcotada(i, d.SistemaReferencia, sizeof i);
    return std::string(i);
}

std::string UnitatsBandaMdDocRaster(const DOC_RASTER &d)
{
    return EsTextDesconegut(d.UnitatsReferencia) ? std::string("?") : std::string(d.UnitatsReferencia);
}

// Every further band is checked against the record's system and units; a difference is only reported.
void ComprovaBandesMdDocRaster(const METADADES_CAPA *md, const DOC_RASTER *docs, const char (*noms)[260],
                               uint32_t n, int flags)
{
    const DOC_RASTER &d0 = docs[0];
    // With the record only, the record's system is a new record's: local, without identifier.
    const std::string sistema_rec = (flags & 1) ? std::string("plane") : SistemaBandaMdDocRaster(d0, md->SRH.tipus);
    // Band 0 is the reference, so the check begins at 1; with a single band there is nothing to
    // compare.
    for (uint32_t k = 1; k < n; k++) {
        const DOC_RASTER &d = docs[k];
        const uint8_t tipus_k = !_stricmp(d.SistemaReferencia, "plane")          ? SRH_LOCAL
                                : !_stricmp(d.SistemaReferencia, kSenseGeoref) ? SRH_SENSE_GEOREF
                                                                                : SRH_CARTOGRAFIC;
        // The band is read by its own kind, not the record's, so a "plane" band among cartographic
        // ones shows up as a difference.
        const std::string sistema_k = SistemaBandaMdDocRaster(d, tipus_k);
        const char *nom0 = noms ? noms[0] : "", *nomk = noms ? noms[k] : "";
        if (_stricmp(sistema_rec.c_str(), sistema_k.c_str()))
            MostraMissatgeError(FormataMissatge(7056, d0.SistemaReferencia, d.SistemaReferencia, nom0, nomk).c_str());
        const std::string u0 = UnitatsBandaMdDocRaster(d0), uk = UnitatsBandaMdDocRaster(d);
        // Unknown units cannot be shown to agree, so a "?" on either side is reported, even when
        // both have it.
        if (u0 == "?" || uk == "?" || !SonUnitatsEquivalents(u0.c_str(), uk.c_str()))
            MostraMissatgeError(FormataMissatge(7057, u0.c_str(), uk.c_str(), nom0, nomk).c_str());
    }
}

// The flag value, when the header gives a number: as it is written, whatever the band's type can hold.
void NoDataBandaMdDocRaster(DESCRIPCIO_BANDA *b, const DOC_RASTER &d)
{
    b->HiHaNoData = 0;
    const char c = d.ValorIndicador[0];
    // The test for an empty value must come first, because strchr also finds the terminating zero
    // and would let it through.
    if (!c || !(isdigit((unsigned char)c) || strchr(". +-", c))) return;
    // "none" is what OmpleDocBanda writes for a missing definition, so it is read back as no
    // definition.
    const char *def = EsCadenaBuida(d.DefinicioIndicador) || !_stricmp(d.DefinicioIndicador, "none")
                          ? nullptr
                          : d.DefinicioIndicador;
    char text[32];
    CopiaCadenaAcotada(text, d.ValorIndicador, sizeof text);
    TreuBlancsExtrems(text);
    char *fi = nullptr;
    const double valor = strtod(text, &fi);
    // The whole text must be a number: " -9999 " is accepted once trimmed, while "-9999 m" and a
    // lone "." are not. The band then has no flag.
    if (fi == text || *fi) return;
    free(b->TextNoData);
    // The text is kept beside the number so that a header written later shows the flag with the
    // same characters, "-9999.0" and not "-9999".
    b->TextNoData = strdup(text);
    b->HiHaNoData = 1;
    b->NoData = valor;
    if (def) CopiaCadenaAcotada(b->DefinicioNoData, def, sizeof b->DefinicioNoData);
}

// A categorical band: its legend becomes a value table the band links to. Otherwise the band is
// quantitative, in the header's value units.
void ValorsBandaMdDocRaster(METADADES_CAPA *md, DESCRIPCIO_BANDA *b, const DOC_RASTER &d)
{
    // Relies on the file name, the description and the flag value already being in the band, which
    // is why OmpleBandaMdDocRaster calls it after setting them.
    if (!(d.nCategories > 0 && d.categories)) {
        b->TractamentVariable = TRACTAMENT_VARIABLE_QC;
        if (EsCadenaBuida(d.UnitatsValor) || !_stricmp(d.UnitatsValor, "none")) b->unitats[0] = 0;
        else if (EsTextDesconegut(d.UnitatsValor)) CopiaCadenaAcotada(b->unitats, "?", sizeof b->unitats);
        else CopiaCadenaAcotada(b->unitats, d.UnitatsValor, sizeof b->unitats);
        b->MostrarUnitats = 1;
        return;
    }
    // With a legend, the header's value units serve as a name for the classes and join the
    // description: "Usos" with "classe" gives "Usos (classe)". An empty description becomes the
    // units text alone.
    std::string desc = b->descripcio[0];
    if (EsCadenaBuida(desc.c_str())) desc = d.UnitatsValor;
    else if (!EsCadenaBuida(d.UnitatsValor)) desc += std::string(" (") + d.UnitatsValor + ")";
    CopiaCadenaAcotada(b->descripcio[0], desc.c_str(), sizeof b->descripcio[0]);
    b->TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
    BD_TAULA *taula = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    if (taula && !CreaTaulaValorsCategories(taula, b->NomFitxer ? b->NomFitxer : "", d.UnitatsValor,
                                            (const char *const *)d.categories, (uint32_t)d.nCategories,
                                            d.IndicadorNumeric, b->NoData, 1, 1, &md->taula, b)) {
        // From here the band holds the table. If it could not be created, the band stays
        // categorical with no table linked.
        b->TaulesAssociades = taula;
        b->NTaulesAssociades = 1;
        b->TaulesTemporals = 1;
        b->visible = 3;
    } else {
        free(taula);
    }
}


// One band of the record from its header. False (told) when memory runs out.
bool OmpleBandaMdDocRaster(METADADES_CAPA *md, DESCRIPCIO_BANDA *b, const DOC_RASTER &d, const char *nom,
                           const std::string &descripcio)
{
    if (nom) {
        // The new name is duplicated before the old one is freed, so running out of memory leaves
        // the band with its previous name.
        char *c = strdup(nom);
        if (!c) {
            MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES);
            return false;
        }
        free(b->NomFitxer);
        b->NomFitxer = c;
    }
    CopiaCadenaAcotada(b->descripcio[0], descripcio.c_str(), sizeof b->descripcio[0]);
    b->columnes = d.columnes;
    b->files = d.files;
    b->DescEspacial.env = {d.MinX, d.MaxX, d.MinY, d.MaxY};
    b->AmpladaCella = d.AmpladaCella;
    b->AlcadaCella = d.AlcadaCella;
    // Written as negated comparisons so that a NaN size, like 0 or a negative one, is replaced by
    // one worked out from the extent and the numbers of columns and rows.
    if (!(b->AmpladaCella > 0) || !(b->AlcadaCella > 0))
        CalculaMidaCellaIVerificaQuadrada(&b->AmpladaCella, &b->AlcadaCella, &b->DescEspacial.env, d.columnes, d.files,
                                          d.UnitatsReferencia, nullptr, nullptr);
    const TIPUS_DADA *fila = nullptr;
    // An unknown type code leaves the band's type and bytes per row as the record was created
    // with.
    if (DonaTipusDada(&fila, d.CodiTipus)) {
        b->TipusDada = fila;
        DonaBytesPerFila(&b->BytesPerFila, d.CodiTipus, d.columnes);
    }
    // The order of these calls matters: the value table needs the flag found first, and the
    // relative error below needs the treatment and units that ValorsBandaMdDocRaster sets.
    NoDataBandaMdDocRaster(b, d);
    ValorsBandaMdDocRaster(md, b, d);
    ResolucioIErrorBanda(md, b, d.resolucio, d.ErrorPosicio);
    AfegeixErrorRelatiu(&b->qualitat, d.ErrorValor,
                        b->TractamentVariable == TRACTAMENT_VARIABLE_CATEGORIC ? "?" : b->unitats);
    // An infinite or NaN statistic is replaced by a figure that puts the minimum far above the
    // maximum, an inverted range that no real data gives.
    b->estadistics.Minim = std::isfinite(d.ValorMinim) ? d.ValorMinim : 2.9e301;
    b->estadistics.Maxim = std::isfinite(d.ValorMaxim) ? d.ValorMaxim : -2.9e301;
    return true;
}

// Lets a unique_ptr release the record with AlliberaMetadades, so each early return in
// CreaMetadadesDeDocRaster frees it with all it holds.
struct AlliberaMdDocRaster {
    void operator()(METADADES_CAPA *md) const { AlliberaMetadades(md); }
};

} // namespace

// Builds a record from n raster headers; the caller owns it. The first header sets the system,
// units and lineage, and the others are only compared with it. noms may be null, in which case
// bands keep the names they were created with. With bit 1 of flags the record gets its general
// part only and no band is filled. Null means no headers or a failure.
METADADES_CAPA *CreaMetadadesDeDocRaster(DOC_RASTER *docs, const char (*noms)[260], uint32_t n, const char *separador,
                                         const char *organisme, int flags)
{
    if (!docs || n == 0) return nullptr;
    const DOC_RASTER &d0 = docs[0];
    char id[MIDA_ID_SRH] = "";
    std::string unitats;
    const uint8_t tipus = SistemaIUnitatsMdDocRaster(d0, flags, id, &unitats);
    // With bit 1 an empty record is created, so the system and units worked out above do not go
    // into it.
    std::unique_ptr<METADADES_CAPA, AlliberaMdDocRaster> md(
        (flags & 1) ? CreaMetadades()
                    : CreaMetadadesRaster(tipus, id, unitats.c_str(), n, noms ? noms[0] : "", d0.columnes, d0.files,
                                          1, d0.CodiTipus, ""));
    if (!md) return nullptr;

    std::vector<std::string> descripcions;
    const std::string titol = TitolIDescripcionsMdDocRaster(docs, n, &descripcions);
    assert(descripcions.size() == n);
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), sizeof md->identificacio.DatasetTitle[0]);
    DatesIIdentificadorMdDocRaster(md.get(), noms, n);
    md->VisioGeneral.objects = 'I';
    md->VisioGeneral.AspectesTecnics.representacio = 1;
    // Only the first header's comments are read for the lineage, split at the given separator or
    // at "\r\n" when there is none.
    if (LlegeixLlinatgeDeComentaris(md.get(), d0.comentaris ? d0.comentaris : "", 0, separador ? separador : "\r\n",
                                    organisme))
        return nullptr;
    ComprovaBandesMdDocRaster(md.get(), docs, noms, n, flags);
    if (flags & 1) return md.release();

    for (uint32_t i = 0; i < n; i++) {
        DESCRIPCIO_BANDA *b = DonaBandaMD(md.get(), i);
        if (!b) break;
        if (!OmpleBandaMdDocRaster(md.get(), b, docs[i], noms ? noms[i] : nullptr, descripcions[i])) return nullptr;
    }
    // Comes after the loop because it receives only the record and needs its bands already filled.
    ActualitzaMetadadesGlobalsDeBandes(md.get());
    return md.release();
}

// Writes the georeference file of one raster from the metadata found for it. Gives null when these
// cannot be read, when the main table is not one of bands, or when the file is not among its
// bands.
const char *EscriuFitxerGeoreferenciaDesDeMetadades(const char *fitxer, const char *extensio)
{
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(fitxer, &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
    struct Allibera {
        METADADES_CAPA *md;
        ~Allibera() { AlliberaMetadades(md); }
    } allibera{md};
    // A read that reports an error may still have produced a record; the guard declared above
    // releases it on this return too.
    if (!md || (r & MD_ERROR)) return nullptr;
    if (md->taula.TipusBD != BD_BANDES || !md->taula.descriptor) return nullptr;
    // A negative index means the file is no band of the table, so it is tested before the
    // conversion to unsigned.
    const int32_t i = DonaBandaDeFitxer((const BD_GENERICA *)md->taula.descriptor, fitxer, 0);
    const DESCRIPCIO_BANDA *b = i >= 0 ? DonaBandaMD(md, (uint32_t)i) : nullptr;
    if (!b) return nullptr;
    // The minimum X and the maximum Y are the upper left corner of the band's extent, from which
    // the cells are laid out.
    return EscriuFitxerGeoreferencia(fitxer, extensio, b->DescEspacial.env.MinX, b->DescEspacial.env.MaxY,
                                     b->AmpladaCella, b->AlcadaCella);
}
