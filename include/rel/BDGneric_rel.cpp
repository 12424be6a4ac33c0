// Band sections of a raster REL (module "BDGneric"): reading [ATTRIBUTE_DATA] and its band sections into a
// BD_GENERICA and writing them back, writing only what differs from the layer.
#include "rel/BDGneric_rel.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/mesfrequent.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "general/unitats.h"
#include "jpeg/jpeg_qx.h"
#include "dbf/qualitat_parametres.h"
#include "jpeg/png_qx.h"
#include "rel/BDGneric.h"
#include "rel/L_REL_qx.h"
#include "rel/comparacio.h"
#include "rel/e_rel_qx.h"
#include "rel/mides_cella.h"
#include "rel/nomrel.h"
#include "dbf/relcomu.h"
#include "rel/taulesassoc.h"
#include "rel/tipusdada.h"
#include "jpeg/ecwsid.h"
#include "jpeg/libtif.h"

using namespace relcomu;

namespace {

// Module name passed with the internal errors of this code.
const char kModulBDGnericRel[] = "BDGneric";
const char kSeccio[] = "ATTRIBUTE_DATA";

// The error bits of the layer being read; the band callback adds to them.
uint32_t g_errors_lectura = 0;
// The band table being written: the band writer compares each band with it.
const BD_GENERICA *g_bd_escrivint = nullptr;

// Message 398 names the refused text, its key, its section and the REL. The callers then go on
// with a default or mark the band as refused.
void Error398(const std::string &valor, const char *clau, const char *seccio, const char *rel)
{
    MostraMissatgeErrorId(398, valor.c_str(), clau, seccio, rel);
}

// Accepts a text only when it is one number and nothing else. The extra %c catches a remainder:
// "12.5" and "12.5 " convert one item and pass, "12.5 m" converts two and is refused, and an empty
// text converts none.
bool LlegeixDouble(const std::string &text, double *v)
{
    char resta;
    // The number is stored in v even when a remainder makes the text refused, so callers must look
    // at the result before they use v.
    return sscanf(text.c_str(), "%lf %c", v, &resta) == 1;
}

std::string Xifres(double v, int xifres)
{
    char b[64];
    RealACadenaXifresSignificatives(b, xifres, v);
    if (strchr(b, '.') && !strchr(b, 'E') && !strchr(b, 'e')) TreuZerosDecimalsFinals(b);
    return b;
}

// Defined means finite and smaller in magnitude than VALOR_INDEFINIT, so infinities, NaN and the
// undefined mark itself all fail.
bool DefinitBDGnericRel(double v) { return std::isfinite(v) && std::fabs(v) < VALOR_INDEFINIT; }
bool DiferentsBDGnericRel(double a, double b) { return SonDiferentsDoublesAmbIndefinits(a, b) != 0; }
// Replaces a heap text. The new copy is made before the old text is freed, so a failure leaves the
// old value in place. An empty text becomes an allocated empty string, not null.
bool SetText(char **desti, const std::string &text)
{
    char *c = strdup(text.c_str());
    if (!c) {
        MostraMissatgeErrorId(264);
        return false;
    }
    free(*desti);
    *desti = c;
    return true;
}

// Compares the extension without regard to case; the listed ones carry no dot. A null path is
// treated as an empty one.
bool ExtensioEs(const char *fitxer, std::initializer_list<const char *> llista)
{
    std::string e = Extensio(fitxer ? fitxer : "");
    for (const char *x : llista)
        if (_stricmp(e.c_str(), x) == 0) return true;
    return false;
}

// Image-file bands carry "canal" and take their size from the file.
bool EsBandaFitxerImatge(const char *fitxer)
{
    return ExtensioEs(fitxer, {"jpg", "jpeg", "png", "gif", "jp2", "j2c", "jpc", "sid"});
}

// The angle of a text (blank: undefined): false when refused.
bool LlegeixAngle(const std::string &text, double minim, double maxim, double *angle, bool *fora)
{
    *fora = false;
    // A blank text is a valid answer, "no angle", and never counts as out of range.
    if (EsTextBlanc(text)) {
        *angle = VALOR_INDEFINIT;
        return true;
    }
    double v;
    if (!LlegeixDouble(DonaNumeroCompletatPrecisioDouble(RetallaBlancsISaltsFinals(text).c_str()), &v)) return false;
    *angle = v;
    *fora = v < minim || v > maxim;
    // A number outside the range still returns true, with the angle filled in and only fora set.
    // The callers differ: for an azimuth of 400 the layer's reader reports it and keeps it, while
    // the band's reader reports it and leaves the angle undefined.
    return true;
}

// An undefined angle becomes an empty text, which LlegeixAngle reads back as undefined.
std::string TextAngle(double v) { return DefinitBDGnericRel(v) ? Xifres(v, 16) : ""; }

// An integer key in a range: the default after a message when the value is not one.
int32_t LlegeixEnterRang(const char *rel, const char *seccio, const char *clau, int32_t defecte, int32_t minim,
                         int32_t maxim)
{
    // An absent or empty key gives the default without a message. A text that is not wholly an
    // integer, or falls outside the limits, gives message 398 and the default: "3x" fails on its
    // remainder and "7" fails for limits 0 to 3.
    std::string t = ValorRetallat(rel, seccio, clau);
    if (t.empty()) return defecte;
    char *fi = nullptr;
    long v = strtol(t.c_str(), &fi, 10);
    if (!fi || *fi || v < minim || v > maxim) {
        Error398(t, clau, seccio, rel);
        return defecte;
    }
    return int32_t(v);
}

// Quality counts as present only with at least one measure; a null record has none.
bool TeQualitat(const PARAMETRES_QUALITAT *q) { return q && q->n > 0; }

// Success with nothing done when the source has no measures. The callers use it only when the
// destination has none of its own, so the copy does not mix two sets.
bool CopiaQualitatDe(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    if (!TeQualitat(origen)) return true;
    return CopiaMesuresQualitat(desti, origen, nullptr) == 0;
}

// The band's size from its image file; false when the reader failed (it said why).
bool MidaDeFitxer(DESCRIPCIO_BANDA *b, int tipus, double *env)
{
    // Starts as a failure, so a kind without a case below is refused. The band's columns and rows
    // change only after a reader has succeeded with both at least 1. Some readers fill env with
    // the file's own box, others fill the two scanning resolutions.
    int r = 1;
    int32_t c = 0, f = 0, k = 0;
    const char *nom = b->NomFitxer;
    switch (tipus) {
    case FITXER_BANDA_JPEG2000:
    case FITXER_BANDA_ECW: r = DonaInfoImatgeECW(nom, &c, &f, &k, env); break;
    case FITXER_BANDA_MRSID: r = DonaInfoImatgeMrSID(nom, 0, &c, &f, &k, env); break;
    // TIFF headers are read by the program's own reader, in every build.
    case FITXER_BANDA_TIFF:
        r = DonaInfoImatgeTIFF(nom, &c, &f, &k, &b->ResolucioEscanneigX, &b->ResolucioEscanneigY, 1);
        break;
    case FITXER_BANDA_IMATGE:
        // Within the picture kind the extension picks the reader, with JPEG for what is neither
        // png nor gif.
        if (ExtensioEs(nom, {"png"})) r = DonaInfoImatgePNG(nom, &c, &f, &k, &b->ResolucioEscanneigX, &b->ResolucioEscanneigY);
        else if (ExtensioEs(nom, {"gif"})) r = DonaInfoImatgeGIF(nom, &c, &f, &k, &b->ResolucioEscanneigX, &b->ResolucioEscanneigY);
        else r = DonaInfoImatgeJPEG(nom, &c, &f, &k, &b->ResolucioEscanneigX, &b->ResolucioEscanneigY);
        break;
    case FITXER_BANDA_BMP: r = DonaInfoImatgeBMP(nom, &c, &f, &b->ResolucioEscanneigX, &b->ResolucioEscanneigY); break;
    default: break;
    }
    if (r != 0 || c < 1 || f < 1) return false;
    b->columnes = c;
    b->files = f;
    return true;
}

// Reads one extent key with the layer's value as default; false when the text is no number.
bool LlegeixCoordenada(const char *rel, const char *seccio, const char *clau, double capa, double *v)
{
    // The layer's value is passed as text with 15 digits and read back, so an absent key follows
    // the same path as a written one.
    std::string t = ValorRetallat(rel, seccio, clau, Xifres(capa, 15).c_str());
    if (!LlegeixDouble(t, v)) {
        // A bad coordinate is reported and replaced by the layer's, so the extent is complete even
        // where the caller ignores the result.
        Error398(t, clau, seccio, rel);
        *v = capa;
        return false;
    }
    return true;
}

int LlegeixTaulaJoinBanda(const char *seccio, void *element, void *pare, uint8_t tipus_pare, const char *rel,
                          METADADES_CAPA *md, int flags)
{
    // Callback for one join table of a band. The relation kind is set before LlegeixTaulaDeREL
    // runs, and the tolerant flag is added to those that came with the layer.
    BD_TAULA *t = (BD_TAULA *)element;
    t->TipusRelacio = 2;
    return LlegeixTaulaDeREL(seccio, t, pare, tipus_pare, rel, md, flags | LLEGEIX_REL_TOLERANT);
}

} // namespace

// Classifies by extension alone, without opening the file, and the result then steers how size,
// type and channel are read. A null or empty name and an unknown extension both give
// FITXER_BANDA_ALTRE, whose size comes from the REL's keys.
int DonaTipusFitxerBanda(const char *f)
{
    if (!f || !*f) return FITXER_BANDA_ALTRE;
    if (ExtensioEs(f, {"jpg", "jpeg", "png", "gif"})) return FITXER_BANDA_IMATGE;
    if (ExtensioEs(f, {"jp2", "j2c", "jpc"})) return FITXER_BANDA_JPEG2000;
    if (ExtensioEs(f, {"sid"})) return FITXER_BANDA_MRSID;
    if (ExtensioEs(f, {"ecw"})) return FITXER_BANDA_ECW;
    if (ExtensioEs(f, {"tif", "tiff"})) return FITXER_BANDA_TIFF;
    if (ExtensioEs(f, {"bmp"})) return FITXER_BANDA_BMP;
    return FITXER_BANDA_ALTRE;
}

// Each resolution starts as the layer's and is replaced by the band's key when that is a number
// not below 0. Returns 1 if at least one key was refused; the other key is still read.
int LlegeixResolucioEscanneig(const char *rel, const char *seccio, DESCRIPCIO_BANDA *b, const METADADES_CAPA *md)
{
    int refusat = 0;
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    struct {
        const char *clau;
        double capa;
        double *v;
    } claus[] = {{"ResolucioEscanneig_DPI", at.ResolucioEscanneig_DPI, &b->ResolucioEscanneigX},
                 {"ResolucioEscanneig_Y_DPI", at.ResolucioEscanneig_Y_DPI, &b->ResolucioEscanneigY}};
    for (auto &c : claus) {
        *c.v = c.capa;
        std::string t = ValorRetallat(rel, seccio, c.clau, Xifres(c.capa, 15).c_str());
        double v;
        if (!LlegeixDouble(t, &v) || v < 0) {
            // A text that is a number was refused for being negative and is shown as that number;
            // another text is shown as written.
            Error398(LlegeixDouble(t, &v) ? TextDecimalSenseZeros(v) : t, c.clau, seccio, rel);
            refusat = 1;
            continue;
        }
        *c.v = v;
    }
    return refusat;
}

namespace {

// What the steps of reading one band share: where it is read from, the layer it defaults to, and what the
// steps found so far.
struct LecturaBanda {
    // The REL section of the band; names of its subsections are made by adding to it, as in
    // ":EXTENT" or ":TEMPORAL".
    const char *S;
    const char *rel;
    METADADES_CAPA *md;
    // The table being read. Its layer-wide values must already be filled, because they are the
    // defaults for the band's keys.
    BD_GENERICA *bd;
    DESCRIPCIO_BANDA *b;
    int flags;
    // ERR_BANDA_VALOR here makes the whole band be dropped at the end; ERR_BANDA_IGNORAT only
    // records that a value was passed over.
    uint32_t bits = 0;             // ERR_BANDA_* of this band
    int tipus = FITXER_BANDA_ALTRE; // the kind of the band's file
    // Set by the size and extent steps and read by the cell step, which is why that one has to
    // come after both.
    bool difereix = false;         // size or extent differ from the layer's: the band has cells of its own
    // The box found inside the image file, filled while its size is read and used later for the
    // linear conversion.
    double env_fitxer[4] = {0, 0, 0, 0};
    const ASPECTES_TECNICS &at() const { return md->VisioGeneral.AspectesTecnics; }
    const char *unitats() const { return md->SRH.unitats; }
};

// Each step returns false only when memory ran out; a refused value adds to the band's bits instead.

// The band's file: its own key, or the one band file that the layer lists.
bool LlegeixFitxerBanda(LecturaBanda &l)
{
    // The layer's file is the default, so a band without a key of its own shares it. With neither,
    // the REL's list of band files is consulted.
    std::string nom = ValorRetallat(l.rel, l.S, "NomFitxer", l.bd->NomFitxer ? l.bd->NomFitxer : "");
    if (!nom.empty()) {
        std::string cami;
        // A name that cannot be joined to the REL's folder refuses the band without stopping the
        // read; only the failed copy of the text is a lack of memory.
        if (!ComposaAmbDirectori(l.rel, nom, &cami)) l.bits |= ERR_BANDA_VALOR;
        else if (!SetText(&l.b->NomFitxer, cami)) return false;
        return true;
    }
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    // The result 2 is passed on as lack of memory.
    if (LlegeixFitxersBandesDeREL(&llista, &n, l.rel) == 2) return false;
    if (n != 1) ErrorIntern(2655, kModulBDGnericRel);
    // With an empty list nothing is copied and the step still succeeds, but the band is marked as
    // refused below. With several files the first is taken, after internal error 2655.
    bool fet = n < 1 || SetText(&l.b->NomFitxer, llista[0]);
    if (n == 0) l.bits |= ERR_BANDA_VALOR;
    free(llista);
    return fet;
}

bool LlegeixUbicacioAlternativaBanda(LecturaBanda &l)
{
    // Each pair joins a key with the layer's value and the band's own field, so both locations go
    // through the same rules.
    struct {
        const char *clau;
        const char *capa;
        char **v;
    } alternatives[] = {{"UbicacioAlternativa", l.at().UbicacioAlternativa, &l.b->UbicacioAlternativa},
                        {"BaseAlternativa", l.at().BaseAlternativa, &l.b->BaseAlternativa}};
    for (auto &a : alternatives) {
        // A default that no ordinary key would hold tells an absent key from one written empty.
        // Absent means the layer's location; empty means that the band has none.
        // EscriuFitxerBandaREL writes the empty value for that second case.
        const char marca[] = "\x01\x02";
        std::string v = Valor(l.rel, l.S, a.clau, marca);
        if (v == marca) v = a.capa ? a.capa : "";
        if (!v.empty() && !SetText(a.v, v)) return false;
    }
    return true;
}

// The channel counts from 1 in the file; a bad one is the first.
void LlegeixCanalBanda(LecturaBanda &l)
{
    // The stored channel is 0-based, so "3" becomes 2 and an absent key becomes 0. The upper limit
    // keeps the value within 32 bits after the subtraction.
    std::string t = ValorRetallat(l.rel, l.S, "canal", "1");
    unsigned long long c = 0;
    if (!LlegeixNatural(t, &c) || c < 1 || c > 0xFFFFFFFFull) {
        Error398(t, "canal", l.S, l.rel);
        // Channel 1 is put in place only to leave a valid number in the field: the band is refused
        // by the bit set next.
        c = 1;
        l.bits |= ERR_BANDA_VALOR;
    }
    l.b->canal = uint32_t(c - 1);
}

// Size and channel by the kind of file: a picture file gives its own size, other bands take the layer's.
bool LlegeixMidaBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    // The kind is kept in the shared state because the type and cell steps choose by it too.
    l.tipus = DonaTipusFitxerBanda(b->NomFitxer);
    if (l.tipus != FITXER_BANDA_ALTRE) {
        LlegeixCanalBanda(l);
        // Picture and BMP files give their resolution together with their size, so the keys are
        // not read for them. For the other kinds the keys are read before the header.
        if (l.tipus != FITXER_BANDA_IMATGE && l.tipus != FITXER_BANDA_BMP && LlegeixResolucioEscanneig(l.rel, l.S, b, l.md))
            l.bits |= ERR_BANDA_IGNORAT;
        // A file whose size cannot be had leaves the band unusable: it is left out.
        if (!MidaDeFitxer(b, l.tipus, l.env_fitxer)) l.bits |= ERR_BANDA_VALOR;
    } else {
        // The file's channel, when a band of a file of several is written with one; 0 otherwise.
        if (HiHaClauINI(l.S, "canal", l.rel)) LlegeixCanalBanda(l);
        // Same reading for columns and rows, each with the layer's size as default.
        struct {
            const char *clau;
            int32_t capa;
            int32_t *v;
        } mides[] = {{"columns", l.at().columns, &b->columnes}, {"rows", l.at().rows, &b->files}};
        for (auto &m : mides) {
            std::string t = ValorRetallat(l.rel, l.S, m.clau, std::to_string(m.capa).c_str());
            char *fi = nullptr;
            long v = strtol(t.c_str(), &fi, 10);
            // Zero, negative and partly numeric sizes are refused. The layer's size then fills the
            // field, but the band is still marked as refused.
            if (t.empty() || (fi && *fi) || v < 1 || v > INT32_MAX) {
                Error398(t, m.clau, l.S, l.rel);
                v = m.capa;
                l.bits |= ERR_BANDA_VALOR;
            }
            *m.v = int32_t(v);
        }
        if (LlegeixResolucioEscanneig(l.rel, l.S, b, l.md)) l.bits |= ERR_BANDA_IGNORAT;
    }
    // From here on a band that is not refused has at least one column and one row; the cell
    // computation relies on it.
    assert((l.bits & ERR_BANDA_VALOR) || (b->columnes >= 1 && b->files >= 1));
    // The band then needs a cell size of its own, even when its extent turns out to be the
    // layer's.
    if (b->columnes != l.at().columns || b->files != l.at().rows) l.difereix = true;
    return true;
}

// The data type (from the file, or the key with the layer's as default) and the bytes of a row.
bool LlegeixTipusDadaBanda(LecturaBanda &l)
{
    // For recognised files other than BMP the type follows from the file, and "TipusCompressio" is
    // not looked at. The writer drops that key for the extensions in EsBandaFitxerImatge.
    DESCRIPCIO_BANDA *b = l.b;
    const TIPUS_DADA *fila = nullptr;
    switch (l.tipus) {
    case FITXER_BANDA_IMATGE: DonaTipusDada(&fila, 11); break;
    case FITXER_BANDA_JPEG2000:
    case FITXER_BANDA_ECW: DonaTipusDada(&fila, DonaTipusDadaFitxerECW(b->NomFitxer)); break;
    case FITXER_BANDA_MRSID: DonaTipusDada(&fila, 13); break;
    case FITXER_BANDA_TIFF: DonaTipusDada(&fila, DonaTipusDadaTIFF(b->NomFitxer, 0, 1)); break;
    default: {
        std::string t = Valor(l.rel, l.S, "TipusCompressio", l.bd->TipusDada ? l.bd->TipusDada->nom : "");
        // Cut to the length that a type name may have before it is looked up.
        if (t.size() > MIDA_NOM_TIPUS_DADA - 1) t.resize(MIDA_NOM_TIPUS_DADA - 1);
        if (!DonaTipusDadaDeNom(&fila, RetallaBlancsISaltsFinals(t).c_str())) fila = nullptr;
        break;
    }
    }
    // An unknown type refuses the band; the layer's type stands in so that the remaining steps
    // still find one.
    if (!fila) {
        l.bits |= ERR_BANDA_VALOR;
        fila = l.bd->TipusDada;
    }
    b->TipusDada = fila;
    // A BMP band keeps 0 bytes per row. For the others the row is computed only if the band is not
    // refused, since its size may be missing otherwise. DonaBytesPerFilaBanda receives the type by
    // address as well and can therefore change it.
    if (l.tipus == FITXER_BANDA_BMP) b->BytesPerFila = 0;
    else if (fila && !(l.bits & ERR_BANDA_VALOR) &&
             !DonaBytesPerFilaBanda(&b->BytesPerFila, &b->TipusDada, b->columnes, b->files, b->NomFitxer))
        l.bits |= ERR_BANDA_VALOR;
    return true;
}

// Separators, descriptors, URIDef and visibility.
bool LlegeixDescripcioBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    if (LlegeixSeparadorsCampDeREL(l.S, l.rel, l.md, &b->separador, l.flags)) return false;
    // One description for each of the four languages. A language without a suffix in this layer is
    // skipped and keeps its initial text.
    for (int i = 0; i < 4; i++) {
        const char *sufix = DonaSufixIdiomaREL(l.md, i, l.flags);
        if (!sufix) continue;
        std::string t = Valor(l.rel, l.S, (std::string("descriptor") + sufix).c_str());
        CopiaCadenaAcotada(b->descripcio[i], t.c_str(), sizeof b->descripcio[i]);
    }
    std::string uri = Valor(l.rel, l.S, "URIDef");
    if (!EsTextBlanc(uri) && !SetText(&b->URIDef, uri)) return false;
    // The key knows 0, 1 and 2, while in memory 2 is held as 4 because 3 is reserved for a band
    // with join tables. An absent or refused key means visible.
    int32_t visible = LlegeixEnterRang(l.rel, l.S, "visible", 1, 0, 2);
    b->visible = uint8_t(visible == 2 ? 4 : visible);
    return true;
}

bool LlegeixTaulesJoinBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    // Without the index key the band has no join tables and visible stays as read from its own
    // key.
    if (!HiHaClauINI(l.S, "IndexsJoinTaula", l.rel)) return true;
    void *llista = nullptr;
    uint32_t n = 0;
    // The list reader allocates the array and calls LlegeixTaulaJoinBanda for its sections, with
    // the band as their parent. The two offsets tell it where in BD_TAULA the index key and the
    // name go.
    LlegeixLlistaIndexadaDeREL(l.S, "IndexsJoinTaula", "JoinTaula_", l.rel, &n, &llista, sizeof(BD_TAULA),
                               offsetof(BD_TAULA, alies_join), offsetof(BD_TAULA, alies), b, BD_BANDES, l.md,
                               l.flags | 2, "TAULA_", LlegeixTaulaJoinBanda);
    b->TaulesAssociades = (BD_TAULA *)llista;
    b->NTaulesAssociades = n;
    // Replaces the visibility read before, so this step must run after LlegeixDescripcioBanda. An
    // empty list leaves that value alone.
    if (n) b->visible = 3;
    return true;
}

// The treatment of the variable, and the units of a quantitative one.
bool LlegeixTractamentBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    LlegeixTractamentVariable(l.S, "TractamentVariable", l.rel, l.bd->TractamentVariable, &b->TractamentVariable);
    // Units belong to a quantitative variable only; the other treatments clear what could have
    // come from the defaults. Without a units text there is nothing to show, so MostrarUnitats
    // becomes 0 and its key is not read.
    if (b->TractamentVariable == TRACTAMENT_VARIABLE_QC) {
        std::string u = Valor(l.rel, l.S, "unitats", l.bd->unitats);
        CopiaCadenaAcotada(b->unitats, u.c_str(), sizeof b->unitats);
        b->MostrarUnitats =
            b->unitats[0] ? uint8_t(LlegeixEnterRang(l.rel, l.S, "MostrarUnitats", l.bd->MostrarUnitats, 0, 1)) : 0;
    } else {
        b->unitats[0] = 0;
        b->MostrarUnitats = 0;
    }
    return true;
}

bool LlegeixNoDataBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    // The layer's text is the default. A blank result means that the band has no such value, and
    // this is how a band can opt out when its layer has one.
    std::string t = Valor(l.rel, l.S, "NODATA", l.bd->TextNoData ? l.bd->TextNoData : "");
    double v;
    b->HiHaNoData = 0;
    b->NoData = 0;
    b->DefinicioNoData[0] = 0;
    if (EsTextBlanc(t)) return true;
    // A text that is no number is reported and leaves the band without a no-data value; the band
    // itself is kept.
    if (!LlegeixDouble(t, &v)) {
        Error398(t, "NODATA", l.S, l.rel);
        return true;
    }
    // The text is kept next to the number so that writing gives back the digits as they were read.
    if (!SetText(&b->TextNoData, RetallaBlancsISaltsFinals(t))) return false;
    b->HiHaNoData = 1;
    b->NoData = v;
    std::string d = Valor(l.rel, l.S, "NODATADef", l.bd->DefinicioNoData);
    CopiaCadenaAcotada(b->DefinicioNoData, d.c_str(), sizeof b->DefinicioNoData);
    return true;
}

// Resolution and horizontal quality, with a georeference only.
bool LlegeixResolucioBanda(LecturaBanda &l)
{
    // Returns before touching the fields, which keep the values given by InicialitzaBanda.
    if (l.md->SRH.tipus == SRH_SENSE_GEOREF) return true;
    DESCRIPCIO_BANDA *b = l.b;
    const char *S = l.S, *rel = l.rel;
    const SRH_CAPA &srh = l.md->SRH;
    std::string t = ValorRetallat(rel, S, "resolution", Xifres(srh.resolution, 15).c_str());
    if (!LlegeixDouble(DonaNumeroCompletatPrecisioDouble(t.c_str()), &b->resolucio) || b->resolucio < 0) {
        Error398(t, "resolution", S, rel);
        b->resolucio = 0;
    }
    // The default is the band's own resolution just read, not the layer's: with resolution 30 and
    // no ResolutionY, both become 30. EscriuResolucioBandaREL compares in the same way, so it can
    // leave the key out.
    t = ValorRetallat(rel, S, "ResolutionY", Xifres(b->resolucio, 15).c_str());
    if (!LlegeixDouble(DonaNumeroCompletatPrecisioDouble(t.c_str()), &b->resolucioY) || b->resolucioY < 0) {
        Error398(t, "ResolutionY", S, rel);
        b->resolucioY = 0;
    }
    // Without a resolution the units keep the band's initial value, so that a band made in memory
    // and written reads back equal.
    if (b->resolucio != 0 || b->resolucioY != 0) {
        std::string u = Valor(rel, S, "ResolutionUnits", srh.ResolutionUnits);
        CopiaCadenaAcotada(b->UnitatsResolucio, u.c_str(), sizeof b->UnitatsResolucio);
    }
    t = ValorRetallat(rel, S, "EquivalentScaleDenominator", std::to_string(srh.EquivalentScaleDenominator).c_str());
    char *fi = nullptr;
    long e = strtol(t.c_str(), &fi, 10);
    // A refused denominator becomes 0, which the writer treats as none, and does not refuse the
    // band.
    if (t.empty() || (fi && *fi) || e < 0 || e > INT32_MAX) {
        Error398(t, "EquivalentScaleDenominator", S, rel);
        e = 0;
    }
    b->EquivalentScaleDenominator = int32_t(e);
    std::string q = std::string(S) + ":HORIZONTAL:QUALITY";
    if (LlegeixQualitat(&b->QualitatHoritzontal, q.c_str(), rel)) return false;
    // The band's own measures win as a whole; the layer's are copied only when the band has none.
    return TeQualitat(&b->QualitatHoritzontal) || CopiaQualitatDe(&b->QualitatHoritzontal, &srh.qualitat);
}

bool LlegeixEnvolupantBanda(LecturaBanda &l)
{
    // Each of the four coordinates defaults to the layer's, so a band may give just those that
    // differ.
    std::string E = std::string(l.S) + ":EXTENT";
    const char *rel = l.rel;
    const ENVOLUPANT &ec = l.md->DescEspacial.env;
    ENVOLUPANT &eb = l.b->DescEspacial.env;
    LlegeixCoordenada(rel, E.c_str(), "MinX", ec.MinX, &eb.MinX);
    LlegeixCoordenada(rel, E.c_str(), "MaxX", ec.MaxX, &eb.MaxX);
    LlegeixCoordenada(rel, E.c_str(), "MinY", ec.MinY, &eb.MinY);
    LlegeixCoordenada(rel, E.c_str(), "MaxY", ec.MaxY, &eb.MaxY);
    // Compared as coordinates in the layer's units rather than bit by bit, because a default that
    // went through 15-digit text may not come back identical.
    if (!SonIgualsCoordenades(eb.MinX, ec.MinX, l.unitats()) || !SonIgualsCoordenades(eb.MaxX, ec.MaxX, l.unitats()) ||
        !SonIgualsCoordenades(eb.MinY, ec.MinY, l.unitats()) || !SonIgualsCoordenades(eb.MaxY, ec.MaxY, l.unitats()))
        l.difereix = true;
    // Only defined limits can be out of order. Equal limits are refused too: from 10 to 10 there
    // is no width to divide into columns.
    if (DefinitBDGnericRel(eb.MinX) && DefinitBDGnericRel(eb.MaxX) && eb.MaxX <= eb.MinX) {
        MostraMissatgeError((Text(153) + " (" + rel + ")").c_str());
        l.bits |= ERR_BANDA_VALOR;
    }
    if (DefinitBDGnericRel(eb.MinY) && DefinitBDGnericRel(eb.MaxY) && eb.MaxY <= eb.MinY) {
        MostraMissatgeError((Text(154) + " (" + rel + ")").c_str());
        l.bits |= ERR_BANDA_VALOR;
    }
    // Here the default is 0 and not the layer's tolerance; a text that is no number also gives 0.
    std::string t = ValorRetallat(rel, E.c_str(), "toler_env", "0");
    if (!LlegeixDouble(t, &l.b->DescEspacial.toler_env)) {
        Error398(t, "toler_env", E.c_str(), rel);
        l.b->DescEspacial.toler_env = 0;
    }
    return true;
}

// The cell size: the band's own where its size or extent differ from the layer's, else the layer's.
bool CalculaCellaBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    // Dividing the extent among columns and rows needs valid values, so a refused band takes the
    // other branch.
    if (l.difereix && !(l.bits & ERR_BANDA_VALOR)) {
        assert(b->columnes >= 1 && b->files >= 1);
        // Names the file and the first description in the messages of the computation, so that the
        // user can tell which band they concern.
        std::string prefix = std::string(b->NomFitxer ? b->NomFitxer : "") + "\n(" + b->descripcio[0] + ")";
        CalculaMidaCellaIVerificaQuadrada(&b->AmpladaCella, &b->AlcadaCella, &b->DescEspacial.env, b->columnes,
                                          b->files, l.unitats(), nullptr, prefix.c_str());
        // These two kinds bring their own box in env_fitxer, and the conversion relates it to the
        // extent given by the REL. When a box has no extent, the description is left unchanged.
        if (l.tipus == FITXER_BANDA_JPEG2000 || l.tipus == FITXER_BANDA_MRSID) {
            ENVOLUPANT f{l.env_fitxer[0], l.env_fitxer[1], l.env_fitxer[2], l.env_fitxer[3]};
            CalculaConversioLinealEnvolupants(&f, &b->DescEspacial);
        }
    } else {
        // Same size and extent mean the same cells, so the layer's cell size and conversion are
        // taken over without computing them again.
        b->AmpladaCella = l.at().AmpladaCella;
        b->AlcadaCella = l.at().AlcadaCella;
        memcpy(b->DescEspacial.ConversioLineal, l.md->DescEspacial.ConversioLineal,
               sizeof b->DescEspacial.ConversioLineal);
    }
    return true;
}

// The content dates and their quality, the layer's by default.
bool LlegeixTempsBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    const METADADES_CAPA *md = l.md;
    std::string T = std::string(l.S) + ":TEMPORAL";
    std::string t = Valor(l.rel, T.c_str(), "ContentDate");
    if (!EsTextBlanc(t)) {
        const uint8_t solar[2] = {1, 1};
        int32_t n = 0;
        PERIODE *p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, t.c_str(), T.c_str(), "ContentDate", l.rel, solar, 1);
        // Dates that cannot be read are passed over and noted; with the count still 0 the layer's
        // dates are taken below.
        if (!p) l.bits |= ERR_BANDA_IGNORAT;
        else {
            b->DescEspacial.ContentDate = p;
            b->DescEspacial.nContentDate = n;
        }
    }
    // The band receives its own copy, as it releases its dates independently of the layer. A
    // failure here can only be one of memory.
    if (b->DescEspacial.nContentDate == 0 && md->DescEspacial.nContentDate > 0 &&
        CopiaLlistaPeriodes(&b->DescEspacial.ContentDate, &b->DescEspacial.nContentDate, md->DescEspacial.ContentDate,
                            md->DescEspacial.nContentDate))
        return false;
    std::string q = T + ":QUALITY";
    if (LlegeixQualitat(&b->DescEspacial.qualitat, q.c_str(), l.rel)) return false;
    return TeQualitat(&b->DescEspacial.qualitat) || CopiaQualitatDe(&b->DescEspacial.qualitat, &md->DescEspacial.qualitat);
}

// The statistics the REL gives, and the band's quality.
bool LlegeixEstadisticsBanda(LecturaBanda &l)
{
    DESCRIPCIO_BANDA *b = l.b;
    // The record must be initialised first: an absent key leaves its limit as the initialiser set
    // it, and each key may be present without the other.
    InicialitzaEstadistics(&b->estadistics);
    for (const char *clau : {"min", "max"}) {
        std::string t = ValorRetallat(l.rel, l.S, clau);
        if (t.empty()) continue;
        double v;
        if (!LlegeixDouble(t, &v)) {
            Error398(t, clau, l.S, l.rel);
            v = 0;
            // Unlike a bad no-data value, a bad minimum or maximum refuses the band.
            l.bits |= ERR_BANDA_VALOR;
        }
        (clau[1] == 'i' ? b->estadistics.Minim : b->estadistics.Maxim) = v;
    }
    return !LlegeixQualitat(&b->qualitat, (std::string(l.S) + ":QUALITY").c_str(), l.rel);
}

// Illumination angles, from the layer by default.
bool LlegeixAnglesBanda(LecturaBanda &l)
{
    // The layer's angles were read before the bands, so they can serve as defaults. An undefined
    // one becomes an empty text and is read as undefined again.
    struct {
        const char *clau;
        double minim, maxim, capa;
        double *v;
    } angles[] = {{"IluminationElevationAngle", -90, 90, l.bd->IluminationElevationAngle, &l.b->IluminationElevationAngle},
                  {"IluminationAzimuthAngle", -180, 360, l.bd->IluminationAzimuthAngle, &l.b->IluminationAzimuthAngle}};
    for (auto &a : angles) {
        std::string t = Valor(l.rel, l.S, a.clau, TextAngle(a.capa).c_str());
        bool fora;
        double v;
        // Out of range is refused here as firmly as a text that is no number. A negative azimuth
        // within range is turned to its positive equal, -90 to 270, while a negative elevation is
        // kept because its upper limit is not 360.
        if (!LlegeixAngle(t, a.minim, a.maxim, &v, &fora) || fora) {
            Error398(t, a.clau, l.S, l.rel);
            *a.v = VALOR_INDEFINIT;
            continue;
        }
        *a.v = DefinitBDGnericRel(v) && v < 0 && a.maxim == 360 ? v + 360 : v;
    }
    return true;
}

// Radiometry, the layer's values by default.
bool LlegeixRadiometriaBanda(LecturaBanda &l)
{
    const BD_GENERICA *bd = l.bd;
    // Gathers the layer's values as defaults for the reader of the ":BAND" section.
    // EscriuRadiometriaBandaREL builds the same record, and the two must stay alike or a value
    // left out on writing would read back as another.
    DEFECTES_RADIOMETRIA d{};
    CopiaCadenaAcotada(d.unitatsWavelength, bd->unitatsWavelength, sizeof d.unitatsWavelength);
    d.BitsPerValue = bd->BitsPerValue;
    d.ToneGradation = bd->ToneGradation;
    d.CalibRadiom = bd->CalibRadiom;
    CopiaCadenaAcotada(d.unitatsL, bd->unitatsL, sizeof d.unitatsL);
    // This is the overload that takes the section and the defaults, not a recursion. Bit 1 of its
    // result stops the read as lack of memory, and bit 0x10 notes a value passed over.
    int rr = LlegeixRadiometriaBanda(l.b, (std::string(l.S) + ":BAND").c_str(), l.rel, &d);
    if (rr & 1) return false;
    if (rr & 0x10) l.bits |= ERR_BANDA_IGNORAT;
    return true;
}

} // namespace

int LlegeixBandaDeREL(const char *S, void *element, void *pare, uint8_t, const char *rel, METADADES_CAPA *md,
                      int flags)
{
    // Callback of the list reader for one band: element is the slot to fill and pare the table
    // being read. Returns 1 to keep the band, or 0 after releasing its contents.
    DESCRIPCIO_BANDA *b = (DESCRIPCIO_BANDA *)element;
    BD_GENERICA *bd = (BD_GENERICA *)pare;
    InicialitzaBanda(b);
    // The remaining members take their initial values from the declaration, so nothing carries
    // over from the band before.
    LecturaBanda l{S, rel, md, bd, b, flags};
    // In this order: the size needs the file, the bytes of a row the size and the type, the cells the extent.
    static constexpr bool (*const kPassos[])(LecturaBanda &) = {
        LlegeixFitxerBanda,     LlegeixUbicacioAlternativaBanda, LlegeixMidaBanda,        LlegeixTipusDadaBanda,
        LlegeixDescripcioBanda, LlegeixTaulesJoinBanda,          LlegeixTractamentBanda,  LlegeixNoDataBanda,
        LlegeixResolucioBanda,  LlegeixEnvolupantBanda,          CalculaCellaBanda,       LlegeixTempsBanda,
        LlegeixEstadisticsBanda, LlegeixAnglesBanda,             LlegeixRadiometriaBanda,
    };
    // The steps run until one reports lack of memory. A refused value does not stop them, so the
    // user gets the messages for all the bad keys of a band in one read.
    bool memoria = true;
    for (auto pas : kPassos)
        if (!(memoria = pas(l))) break;
    if (!memoria) {
        MostraMissatgeErrorId(264);
        g_errors_lectura |= ERR_BANDA_MEMORIA;
    } else {
        // The callback can only answer yes or no, so its bits reach LlegeixBDGenericaDeREL through
        // the shared variable.
        g_errors_lectura |= l.bits;
    }
    // A band with just ERR_BANDA_IGNORAT is kept. One that is refused or incomplete gives back its
    // heap members here, as the list will not hold it.
    if (!memoria || (l.bits & ERR_BANDA_VALOR)) {
        AlliberaContingutBanda(b);
        return 0;
    }
    return 1;
}

BD_GENERICA *LlegeixBDGenericaDeREL(const char *rel, METADADES_CAPA *md, uint32_t *errors, int flags)
{
    // Lets the rest of the function add bits without asking whether the caller wanted them.
    uint32_t bits_locals = 0;
    if (!errors) errors = &bits_locals;
    // The bands take their defaults from the layer's record, which the caller owns.
    if (!md) {
        ErrorIntern(4641, kModulBDGnericRel);
        *errors |= ERR_BANDA_VALOR;
        return nullptr;
    }
    BD_GENERICA *bd = CreaBDGenerica();
    // Common way out: adds the bits for the caller, releases the table with the bands attached to
    // it so far, and returns null.
    auto Falla = [&](uint32_t bits) -> BD_GENERICA * {
        *errors |= bits;
        AlliberaBDGenerica(bd);
        return nullptr;
    };
    // The bands of an ArcSDE raster (the record's source of kind 1) are its own: their sizes, extents and
    // types come from the spatial database, through a module that this program does not include.
    if (md->OrigenBDEspacial && md->OrigenBDEspacial->tipus == 1) {
        MostraFaltaModulBDEspacial("SDE", "ATTRIBUTE_DATA", rel);
        return Falla(ERR_BANDA_VALOR);
    }
    if (!bd) return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
    const char *S = kSeccio;
    // 1.
    std::string nom = Valor(rel, S, "NomFitxer");
    if (nom.size() > MAX_PATH - 1) nom.resize(MAX_PATH - 1);
    // Kept joined to the REL's folder, as the band files are.
    std::string cami_capa;
    // A name that cannot be joined to the folder is kept as written. Without the key the layer's
    // file stays null for now and may be filled from its single band at the end.
    if (!EsTextBlanc(nom) && !ComposaAmbDirectori(rel, RetallaBlancsISaltsFinals(nom), &cami_capa)) cami_capa = RetallaBlancsISaltsFinals(nom);
    if (!cami_capa.empty() && !(bd->NomFitxer = strdup(cami_capa.c_str()))) {
        MostraMissatgeErrorId(264);
        return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
    }
    // 2.
    std::string tipus = Valor(rel, S, "TipusCompressio", "byte-JPEG");
    if (tipus.size() > MIDA_NOM_TIPUS_DADA - 1) tipus.resize(MIDA_NOM_TIPUS_DADA - 1);
    // The layer's type has to be known, because the bands fall back on it and the row size is
    // computed from it; an unknown name ends the read.
    if (!DonaTipusDadaDeNom(&bd->TipusDada, RetallaBlancsISaltsFinals(tipus).c_str())) {
        Error398(tipus, "TipusCompressio", S, rel);
        return Falla(ERR_BANDA_VALOR);
    }
    // A row size that cannot be computed is no failure of the layer: 0 is stored and each band
    // works out its own.
    if (!DonaBytesPerFila(&bd->BytesPerFila, bd->TipusDada->codi, md->VisioGeneral.AspectesTecnics.columns))
        bd->BytesPerFila = 0;
    // 3.
    LlegeixTractamentVariable(S, "TractamentVariable", rel, TRACTAMENT_VARIABLE_QC, &bd->TractamentVariable);
    // The same rule as for the bands, with "?" as the units when the key is absent. An empty key
    // gives no units and therefore MostrarUnitats 0.
    if (bd->TractamentVariable == TRACTAMENT_VARIABLE_QC) {
        std::string u = Valor(rel, S, "unitats", "?");
        CopiaCadenaAcotada(bd->unitats, u.c_str(), sizeof bd->unitats);
        bd->MostrarUnitats = bd->unitats[0] ? uint8_t(LlegeixEnterRang(rel, S, "MostrarUnitats", 1, 0, 1)) : 0;
    } else {
        bd->unitats[0] = 0;
        bd->MostrarUnitats = 0;
    }
    // 4.
    std::string nd = Valor(rel, S, "NODATA");
    // A blank key means no such value. A text that is no number is reported, and the layer is read
    // on without one.
    if (!EsTextBlanc(nd)) {
        double v;
        if (LlegeixDouble(nd, &v)) {
            // The text is set before the flag, so HiHaNoData is never 1 with the copy of the text
            // missing.
            if (!(bd->TextNoData = strdup(RetallaBlancsISaltsFinals(nd).c_str()))) {
                MostraMissatgeErrorId(264);
                return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
            }
            bd->HiHaNoData = 1;
            bd->NoData = v;
            CopiaCadenaAcotada(bd->DefinicioNoData, Valor(rel, S, "NODATADef").c_str(), sizeof bd->DefinicioNoData);
        } else {
            Error398(nd, "NODATA", S, rel);
        }
    }
    // 5.
    struct {
        const char *clau;
        double minim, maxim;
        double *v;
    } angles[] = {{"IluminationElevationAngle", -90, 90, &bd->IluminationElevationAngle},
                  {"IluminationAzimuthAngle", -180, 360, &bd->IluminationAzimuthAngle}};
    // Unlike the reader of the bands, this one keeps an angle out of range after reporting it. An
    // azimuth of -190 is reported and then held as 170.
    for (auto &a : angles) {
        std::string t = Valor(rel, S, a.clau);
        bool fora;
        double v;
        if (!LlegeixAngle(t, a.minim, a.maxim, &v, &fora)) {
            Error398(t, a.clau, S, rel);
            *errors |= ERR_BANDA_IGNORAT;
            *a.v = VALOR_INDEFINIT;
            continue;
        }
        if (fora) {
            Error398(t, a.clau, S, rel);
            *errors |= ERR_BANDA_IGNORAT;
        }
        *a.v = DefinitBDGnericRel(v) && v < 0 && a.maxim == 360 ? v + 360 : v;
    }
    // 6.
    CopiaCadenaAcotada(bd->unitatsWavelength, Valor(rel, S, "unitatsWavelength").c_str(), sizeof bd->unitatsWavelength);
    bd->BitsPerValue = uint8_t(LlegeixEnterRang(rel, S, "BitsPerValue", 0, 0, 255));
    // -1 stands for an absent value, as 0 may be a real one; the writer leaves the key out for -1
    // alone.
    bd->ToneGradation = LlegeixEnterRang(rel, S, "ToneGradation", -1, INT32_MIN, INT32_MAX);
    bd->CalibRadiom = uint8_t(LlegeixEnterRang(rel, S, "CalibRadiom", 0, 0, 3));
    CopiaCadenaAcotada(bd->unitatsL, Valor(rel, S, "unitatsL").c_str(), sizeof bd->unitatsL);
    // 7.
    uint32_t anteriors = g_errors_lectura;
    // The error bits are set aside and cleared so that only those of this table's bands are
    // collected, and put back afterwards for a read that may be in progress around this one.
    g_errors_lectura = 0;
    void *llista = nullptr;
    uint32_t n = 0;
    // Calls LlegeixBandaDeREL for the bands named in the index. The layer-wide values above must
    // be complete by now, since the bands take their defaults from the table passed as parent.
    LlegeixLlistaIndexadaDeREL(S, "IndexsNomsCamps", "NomCamp_", rel, &n, &llista, sizeof(DESCRIPCIO_BANDA),
                               offsetof(DESCRIPCIO_BANDA, descriptor), offsetof(DESCRIPCIO_BANDA, nom), bd, BD_BANDES,
                               md, flags, "ATTRIBUTE_DATA:", LlegeixBandaDeREL);
    uint32_t bits_bandes = g_errors_lectura;
    g_errors_lectura = anteriors;
    // The list is attached before the errors are examined, so that the failure path releases the
    // bands already read together with the table.
    bd->banda = (DESCRIPCIO_BANDA *)llista;
    bd->nBandes = n;
    *errors |= bits_bandes & ERR_BANDA_IGNORAT;
    // Refused bands do not appear in the caller's bits: they are simply missing from the list.
    // Lack of memory fails the whole table, because the list may be cut short.
    if (bits_bandes & ERR_BANDA_MEMORIA) return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
    // 8.
    if (n == 0) {
        MostraMissatgeErrorId(599, rel, S, "IndexsNomsCamps", "NomCamp_");
        return Falla(ERR_BANDA_VALOR);
    }
    // 9.
    if (n >= 2) {
        for (uint32_t i = 0; i < n; i++)
            if (!bd->banda[i].NomFitxer || !bd->banda[i].NomFitxer[0]) {
                MostraMissatgeError(FormataText("File %s is multiband, but in band %s, there is no valid \"%s=\" key.",
                                                rel, bd->banda[i].nom ? bd->banda[i].nom : "", "NomFitxer")
                                        .c_str());
                return Falla(ERR_BANDA_VALOR);
            }
    } else if (!bd->banda[0].NomFitxer || !bd->banda[0].NomFitxer[0]) {
        // 10.
        std::string arrel = SenseExtensio(rel);
        // The REL's name has one more character than the data file's: "terraI.rel" gives "terraI",
        // then "terra", and the band's file becomes "terra.img".
        if (!arrel.empty()) arrel.pop_back();
        if (!SetText(&bd->banda[0].NomFitxer, arrel + ".img")) return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
    }
    // The writer leaves out the file of a one-band layer that is the REL's own: it is the layer's file too.
    if (n == 1 && !bd->NomFitxer && !SetText(&bd->NomFitxer, bd->banda[0].NomFitxer))
        return Falla(ERR_BANDA_MEMORIA | ERR_BANDA_VALOR);
    return bd;
}

// Writes each scanning resolution only when it is positive and not the layer's. A null value takes
// the key out, so an old one does not survive when the band comes to match the layer. Returns 1 at
// the first failed write.
int EscriuResolucioEscanneig(const char *rel, const char *S, const DESCRIPCIO_BANDA *b, const METADADES_CAPA *md)
{
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    struct {
        const char *clau;
        double banda, capa;
    } claus[] = {{"ResolucioEscanneig_DPI", b->ResolucioEscanneigX, at.ResolucioEscanneig_DPI},
                 {"ResolucioEscanneig_Y_DPI", b->ResolucioEscanneigY, at.ResolucioEscanneig_Y_DPI}};
    for (auto &c : claus) {
        bool escriu = c.banda > 0 && DiferentsBDGnericRel(c.banda, c.capa);
        if (!relcomu::EscriuValor(S, c.clau, escriu ? TextDecimalSenseZeros(c.banda).c_str() : nullptr, rel)) return 1;
    }
    return 0;
}

namespace {

// A band's file as written: relative to the REL's folder, or as it stands when it cannot be made so. A
// name that ends with a separator keeps it: the relative form drops a folder's final separator, and the
// name would read back as another file.
std::string FitxerRelatiuAlREL(const char *rel, const char *fitxer)
{
    // Works on a copy, since DonaCamiRelatiu changes the buffer in place. If there is no folder or
    // no relative form, the original path is returned, not the buffer.
    std::string carpeta = Directori(rel);
    char buffer[MAX_PATH * 4];
    CopiaCadenaAcotada(buffer, fitxer, sizeof buffer);
    if (carpeta.empty() || !DonaCamiRelatiu(carpeta.c_str(), buffer)) return fitxer;
    std::string r = buffer;
    const size_t n = strlen(fitxer);
    // Compares the ends of both forms and adds the separator only when it was lost.
    if (n && EsSeparadorCami(fitxer[n - 1]) && (r.empty() || !EsSeparadorCami(r.back()))) r += fitxer[n - 1];
    return r;
}

// What every write of one band's keys needs: its section, the band, its table and layer, the REL.
struct EscripturaBanda {
    // One of these is made per band and passed to all the writing steps, which change nothing in
    // it. Only the band it points to can change, in the step for join tables.
    const char *S;
    DESCRIPCIO_BANDA *b;
    const BD_GENERICA *bd;
    const char *rel;
    METADADES_CAPA *md;
    int flags;
    const ASPECTES_TECNICS &at() const { return md->VisioGeneral.AspectesTecnics; }
    // A null value removes the key and an empty one writes it blank. The readers tell the two
    // apart: a removed key takes the layer's value, a blank one says that the band has none.
    bool E(const char *clau, const char *valor) const { return relcomu::EscriuValor(S, clau, valor, rel); }
};

// File: in each band section only when the bands are not all in one file; then its other locations.
bool EscriuFitxerBandaREL(const EscripturaBanda &w)
{
    const DESCRIPCIO_BANDA *b = w.b;
    const BD_GENERICA *bd = w.bd;
    // Compares each band with the first, without regard to case; bands without a file do not count
    // as different.
    bool un_fitxer = true;
    for (uint32_t i = 1; i < bd->nBandes; i++)
        if (bd->banda[i].NomFitxer && bd->banda[0].NomFitxer &&
            _stricmp(bd->banda[i].NomFitxer, bd->banda[0].NomFitxer) != 0)
            un_fitxer = false;
    if (!un_fitxer && b->NomFitxer) {
        // The key is written for all the bands that have a file as soon as two files differ, even
        // for those in the layer's own file.
        if (!w.E("NomFitxer", FitxerRelatiuAlREL(w.rel, b->NomFitxer).c_str())) return false;
    } else if (!w.E("NomFitxer", nullptr)) {
        return false;
    }
    struct {
        const char *clau;
        const char *banda, *capa;
    } alternatives[] = {{"UbicacioAlternativa", b->UbicacioAlternativa, w.at().UbicacioAlternativa},
                        {"BaseAlternativa", b->BaseAlternativa, w.at().BaseAlternativa}};
    for (auto &a : alternatives) {
        const char *v = nullptr;
        // Three outcomes: a location unlike the layer's is written, a missing one under a layer
        // that has one is written blank, and an equal one, or none on both sides, removes the key.
        if (a.banda && (!a.capa || _stricmp(a.banda, a.capa) != 0)) v = a.banda;
        else if (!a.banda && a.capa) v = "";
        if (!w.E(a.clau, v)) return false;
    }
    return true;
}

// Channel, size, scanning resolution and compression.
bool EscriuMidaBandaREL(const EscripturaBanda &w)
{
    const DESCRIPCIO_BANDA *b = w.b;
    int tipus = DonaTipusFitxerBanda(b->NomFitxer);
    bool imatge = EsBandaFitxerImatge(b->NomFitxer);
    // Every band of a file of several keeps its channel: a TIFF, ECW, BMP or raster band read with
    // "canal" gets it back, or its channel would be lost on the next read.
    char t[64];
    snprintf(t, sizeof t, "%u", b->canal + 1);
    // Back to counting from 1: channel 2 is written as "3". For the extensions in
    // EsBandaFitxerImatge the key is always present; for the others channel 0 needs none, because
    // that is what the reader assumes.
    if (!w.E("canal", imatge || b->canal > 0 ? t : nullptr)) return false;
    // These two kinds count as image files and so miss the branch below, but their scanning
    // resolution is read from the keys and has to be written here.
    if (tipus == FITXER_BANDA_JPEG2000 || tipus == FITXER_BANDA_MRSID) {
        if (EscriuResolucioEscanneig(w.rel, w.S, b, w.md)) return false;
    }
    // Other bands state their size only where it differs from the layer's. Image files give their
    // own size, so size keys left from before are removed.
    if (!imatge) {
        snprintf(t, sizeof t, "%ld", (long)b->columnes);
        if (!w.E("columns", b->columnes != w.at().columns ? t : nullptr)) return false;
        snprintf(t, sizeof t, "%ld", (long)b->files);
        if (!w.E("rows", b->files != w.at().rows ? t : nullptr)) return false;
        if (EscriuResolucioEscanneig(w.rel, w.S, b, w.md)) return false;
    } else if (!w.E("columns", nullptr) || !w.E("rows", nullptr)) {
        return false;
    }
    // Types are compared by pointer, as the layer and the band both refer to entries handed out by
    // the type lookup. An image file's type is found from the file again.
    return w.E("TipusCompressio",
               !imatge && b->TipusDada && b->TipusDada != w.bd->TipusDada ? b->TipusDada->nom : nullptr);
}

// Separators, descriptions, definition, visibility, the variable's treatment and units, and no data.
bool EscriuDescripcioBandaREL(const EscripturaBanda &w)
{
    DESCRIPCIO_BANDA *b = w.b;
    const BD_GENERICA *bd = w.bd;
    if (EscriuSeparadorsCampAREL(w.S, w.rel, w.md, &b->separador, w.flags)) return false;
    static const char *const sufixos[] = {"", "_cat", "_spa", "_eng", "_alt"};
    // All forms of the key are removed first. The suffixes in use depend on the layer and the
    // flags, and a description under a former suffix would otherwise stay behind.
    for (const char *s : sufixos)
        if (!w.E((std::string("descriptor") + s).c_str(), nullptr)) return false;
    for (int l = 0; l < 4; l++) {
        const char *sufix = DonaSufixIdiomaREL(w.md, l, w.flags & ESCRIU_REL_SUFIX_PRIMERA_LLENGUA);
        if (!sufix || EsTextBlanc(b->descripcio[l])) continue;
        if (!w.E((std::string("descriptor") + sufix).c_str(), b->descripcio[l])) return false;
    }
    if (!w.E("URIDef", b->URIDef)) return false;
    // The reverse of the reading: 4 goes back to "2". Neither 1 nor 3 needs a key, since 1 is the
    // default and 3 follows from the join tables.
    if (!w.E("visible", b->visible == 0 ? "0" : b->visible == 4 ? "2" : nullptr)) return false;
    if (!EscriuTractamentVariable(w.S, "TractamentVariable", w.rel, bd->TractamentVariable, b->TractamentVariable, 0))
        return false;
    // The units keys are removed for other treatments, whose units the reader clears anyway. For a
    // quantitative variable they are written only where they differ from the layer's.
    bool qc = b->TractamentVariable == TRACTAMENT_VARIABLE_QC;
    if (!w.E("unitats", qc && strcmp(b->unitats, bd->unitats) != 0 ? b->unitats : nullptr)) return false;
    char t[64];
    snprintf(t, sizeof t, "%d", b->MostrarUnitats);
    if (!w.E("MostrarUnitats", qc && b->MostrarUnitats != bd->MostrarUnitats ? t : nullptr)) return false;
    const char *v = nullptr;
    // The text counts only together with its flag. If the layer has "-9999" and the band has none,
    // the key is written blank so that the band does not take over the layer's value on the next
    // read.
    const char *tb = b->HiHaNoData ? b->TextNoData : nullptr, *tc = bd->HiHaNoData ? bd->TextNoData : nullptr;
    if (tb && !(tc && strcmp(tb, tc) == 0)) v = tb;
    else if (!tb && tc) v = "";
    if (!w.E("NODATA", v)) return false;
    bool def = b->HiHaNoData && !EsTextBlanc(b->DefinicioNoData) && strcmp(b->DefinicioNoData, bd->DefinicioNoData) != 0;
    return w.E("NODATADef", def ? b->DefinicioNoData : nullptr);
}

// Resolution and horizontal quality: none without a reference system.
bool EscriuResolucioBandaREL(const EscripturaBanda &w)
{
    DESCRIPCIO_BANDA *b = w.b;
    const std::string qh = std::string(w.S) + ":HORIZONTAL:QUALITY";
    // The reader skips these keys for such a layer, so what an earlier georeference left is taken
    // out, with the whole quality section.
    if (w.md->SRH.tipus == SRH_SENSE_GEOREF) {
        for (const char *c : {"resolution", "ResolutionY", "ResolutionUnits", "EquivalentScaleDenominator"})
            if (!w.E(c, nullptr)) return false;
        return relcomu::EsborraValor(qh.c_str(), nullptr, w.rel);
    }
    const SRH_CAPA &srh = w.md->SRH;
    const bool propia = b->resolucio > 0 && DiferentsBDGnericRel(b->resolucio, srh.resolution);
    if (!relcomu::EscriuValor(w.S, "resolution", propia ? Xifres(b->resolucio, 15).c_str() : "", w.rel)) return false;
    if (!propia && !w.E("resolution", nullptr)) return false;
    // Compared with the band's own resolution, which is the reader's default for this key. With 30
    // in both no key is needed, even if the layer has 10.
    bool ry = b->resolucioY > 0 && DiferentsBDGnericRel(b->resolucioY, b->resolucio);
    if (!w.E("ResolutionY", ry ? Xifres(b->resolucioY, 15).c_str() : nullptr)) return false;
    bool ru = (b->resolucio != 0 || b->resolucioY != 0) && !SonUnitatsEquivalents(b->UnitatsResolucio, srh.ResolutionUnits);
    if (!w.E("ResolutionUnits", ru ? b->UnitatsResolucio : nullptr)) return false;
    char t[64];
    snprintf(t, sizeof t, "%ld", (long)b->EquivalentScaleDenominator);
    bool esc = b->EquivalentScaleDenominator >= 1 && b->EquivalentScaleDenominator != srh.EquivalentScaleDenominator;
    if (!w.E("EquivalentScaleDenominator", esc ? t : nullptr)) return false;
    // ComparaQualitat is nonzero for equal measures, so the section is written only when the band
    // has measures unlike the layer's. Otherwise it is erased, and the next read copies the
    // layer's.
    if (TeQualitat(&b->QualitatHoritzontal) && !ComparaQualitat(&b->QualitatHoritzontal, &srh.qualitat))
        return !EscriuQualitat(&b->QualitatHoritzontal, qh.c_str(), w.rel);
    return relcomu::EsborraValor(qh.c_str(), nullptr, w.rel);
}

// Extent, where it differs from the layer's, and its tolerance.
bool EscriuExtensioBandaREL(const EscripturaBanda &w)
{
    const DESCRIPCIO_BANDA *b = w.b;
    const std::string X = std::string(w.S) + ":EXTENT";
    const ENVOLUPANT &eb = b->DescEspacial.env, &ec = w.md->DescEspacial.env;
    struct {
        const char *clau;
        double banda, capa;
    } claus[] = {{"MinX", eb.MinX, ec.MinX}, {"MaxX", eb.MaxX, ec.MaxX}, {"MinY", eb.MinY, ec.MinY}, {"MaxY", eb.MaxY, ec.MaxY}};
    for (auto &c : claus) {
        // Uses the same comparison as LlegeixEnvolupantBanda, so a coordinate that the reader
        // would take for the layer's is not written.
        bool escriu = !SonIgualsCoordenades(c.banda, c.capa, w.md->SRH.unitats);
        if (!relcomu::EscriuValor(X.c_str(), c.clau, escriu ? Xifres(c.banda, 15).c_str() : nullptr, w.rel)) return false;
    }
    double tb = b->DescEspacial.toler_env;
    if (DiferentsBDGnericRel(tb, w.md->DescEspacial.toler_env) || tb == 0) {
        // A tolerance of 0 removes the key, because the reader takes an absent one as 0.
        if (!relcomu::EscriuValor(X.c_str(), "toler_env", tb != 0 ? Xifres(tb, 15).c_str() : nullptr, w.rel)) {
            MostraMissatgeError(Text(24).c_str());
            return false;
        }
    }
    return true;
}

// Statistics (the range in the digits of the band's type) and the band's quality.
bool EscriuEstadistiquesBandaREL(const EscripturaBanda &w)
{
    DESCRIPCIO_BANDA *b = w.b;
    const RESUM_ESTADISTIC &e = b->estadistics;
    // A range is written whole or not at all: if one limit is undefined, or the minimum is above
    // the maximum, both keys are removed.
    if (!(DefinitBDGnericRel(e.Minim) && DefinitBDGnericRel(e.Maxim)) || e.Minim > e.Maxim) {
        if (!w.E("min", nullptr) || !w.E("max", nullptr)) return false;
    } else {
        // The values used when the band has no type: 15 digits with idle zeros trimmed. With a
        // type, DonaXifresValorsTipusDada may change both.
        int xifres = 15, retalla = 1;
        if (b->TipusDada) DonaXifresValorsTipusDada(b->TipusDada->codi, &xifres, &retalla);
        for (const char *c : {"min", "max"}) {
            // The second letter tells the keys apart, "min" from "max".
            double v = c[1] == 'i' ? e.Minim : e.Maxim;
            char buf[64];
            RealACadenaXifresSignificatives(buf, xifres, v);
            if (retalla && strchr(buf, '.') && !strchr(buf, 'E')) TreuZerosDecimalsFinals(buf);
            if (!w.E(c, buf)) return false;
        }
    }
    return !EscriuQualitat(&b->qualitat, (std::string(w.S) + ":QUALITY").c_str(), w.rel);
}

// Illumination angles and radiometry, against the band table's defaults.
bool EscriuRadiometriaBandaREL(const EscripturaBanda &w)
{
    DESCRIPCIO_BANDA *b = w.b;
    const BD_GENERICA *bd = w.bd;
    struct {
        const char *clau;
        double banda, capa;
    } angles[] = {{"IluminationElevationAngle", b->IluminationElevationAngle, bd->IluminationElevationAngle},
                  {"IluminationAzimuthAngle", b->IluminationAzimuthAngle, bd->IluminationAzimuthAngle}};
    for (auto &a : angles) {
        const char *v = nullptr;
        // The text has its own variable because v may point into it until the key is written.
        std::string text = TextAngle(a.banda);
        // The same three outcomes as for the alternative locations: written when unlike the
        // layer's, blank when only the layer has an angle, removed otherwise.
        if (DefinitBDGnericRel(a.banda) && DiferentsBDGnericRel(a.banda, a.capa)) v = text.c_str();
        else if (!DefinitBDGnericRel(a.banda) && DefinitBDGnericRel(a.capa)) v = "";
        if (!w.E(a.clau, v)) return false;
    }
    DEFECTES_RADIOMETRIA d{};
    CopiaCadenaAcotada(d.unitatsWavelength, bd->unitatsWavelength, sizeof d.unitatsWavelength);
    d.BitsPerValue = bd->BitsPerValue;
    d.ToneGradation = bd->ToneGradation;
    d.CalibRadiom = bd->CalibRadiom;
    CopiaCadenaAcotada(d.unitatsL, bd->unitatsL, sizeof d.unitatsL);
    return !EscriuRadiometriaBanda(b, (std::string(w.S) + ":BAND").c_str(), w.rel, &d);
}

// Time: the band's dates where they are not the layer's, and their quality.
bool EscriuTempsBandaREL(const EscripturaBanda &w)
{
    const std::string T = std::string(w.S) + ":TEMPORAL";
    const DESCRIPCIO_ESPACIAL &db = w.b->DescEspacial, &dc = w.md->DescEspacial;
    // The loop runs only when the counts agree, so it never indexes past the shorter list.
    bool iguals = db.nContentDate == dc.nContentDate;
    for (int32_t i = 0; iguals && i < db.nContentDate; i++)
        if (memcmp(&db.ContentDate[i], &dc.ContentDate[i], sizeof(PERIODE)) != 0) iguals = false;
    char *text = nullptr;
    // If the dates cannot be turned into text, the partial result is dropped and the key is
    // removed as if the dates were the layer's.
    if (db.nContentDate > 0 && !iguals && LlistaPeriodes_a_Cadena(&text, db.nContentDate, db.ContentDate, 0) != 0) {
        free(text);
        text = nullptr;
    }
    // Periods that give no text (none with a begin year) are no dates of the band: an empty key would
    // read back as the layer's dates and be deleted the next time.
    bool ok = relcomu::EscriuValor(T.c_str(), "ContentDate", text && !EsTextBlanc(text) ? text : nullptr, w.rel);
    free(text);
    if (!ok) return false;
    const std::string qt = T + ":QUALITY";
    // The quality of the dates is written when there are measures, MarcaQualitat is not set and
    // they differ from the layer's; in the other cases the section is erased.
    if (TeQualitat(&db.qualitat) && !db.MarcaQualitat && !ComparaQualitat(&db.qualitat, &dc.qualitat))
        return !EscriuQualitat(&db.qualitat, qt.c_str(), w.rel);
    return relcomu::EsborraValor(qt.c_str(), nullptr, w.rel);
}

// Join tables; the temporary ones are named to the user once, as they will not be there next time.
bool EscriuJoinsBandaREL(const EscripturaBanda &w)
{
    DESCRIPCIO_BANDA *b = w.b;
    // A band whose visible is not 3 passes a count of 0, so tables from an earlier write do not
    // stay listed in the REL.
    if (EscriuLlistaIndexadaAREL(w.S, "IndexsJoinTaula", "JoinTaula_", w.rel, b->visible == 3 ? b->NTaulesAssociades : 0,
                                 b->TaulesAssociades, sizeof(BD_TAULA), offsetof(BD_TAULA, alies_join),
                                 offsetof(BD_TAULA, alies), SENSE_OFFSET_SALT, w.md, w.flags | ESCRIU_REL_JA_COMPROVAT,
                                 "TAULA_", EscriuElementTaulaAREL))
        return false;
    if (b->visible == 3 && b->NTaulesAssociades && b->TaulesTemporals) {
        // Only the form of the name is wanted: each table's file is compared with it without
        // extension and without regard to case, and the matching ones are shown to the user.
        // Without a name no message is given, but the flag is still cleared.
        char *temporal = DonaNomFitxerTemporal("K", "dbf");
        if (temporal) {
            std::string tmp = SenseExtensio(temporal);
            free(temporal);
            for (uint32_t j = 0; j < b->NTaulesAssociades; j++) {
                const BDXP *x = DonaBDXPDeBD(&b->TaulesAssociades[j]);
                if (!x || _stricmp(SenseExtensio(x->NomFitxer).c_str(), tmp.c_str()) != 0) continue;
                MostraMissatgeInformacio((Text(421) + "\n" + FormataMissatge(119, x->NomFitxer)).c_str());
            }
        }
        // Clearing the flag keeps a later write of the same band from showing the message again.
        // It is the one change that writing makes to the band.
        b->TaulesTemporals = 0;
    }
    return true;
}

// The writes of one band; false at the first failure.
bool EscriuBanda(const char *S, DESCRIPCIO_BANDA *b, const BD_GENERICA *bd, const char *rel, METADADES_CAPA *md,
                 int flags)
{
    const EscripturaBanda w{S, b, bd, rel, md, flags};
    // The steps write to separate keys and sections, and the first one that fails stops the chain,
    // with what was already written left in the REL.
    return EscriuFitxerBandaREL(w) && EscriuMidaBandaREL(w) && EscriuDescripcioBandaREL(w) &&
           EscriuResolucioBandaREL(w) && EscriuExtensioBandaREL(w) && EscriuEstadistiquesBandaREL(w) &&
           EscriuRadiometriaBandaREL(w) && EscriuTempsBandaREL(w) && EscriuJoinsBandaREL(w);
}

} // namespace

int EscriuBandaAREL(const char *S, void *element, const char *rel, METADADES_CAPA *md, int flags)
{
    // Callback of the list writer for one band. Returns 1 when written and 0 on failure, the
    // opposite sense of EscriuBDGenericaAREL, which gives 0 for success.
    DESCRIPCIO_BANDA *b = (DESCRIPCIO_BANDA *)element;
    const BD_GENERICA *bd = g_bd_escrivint;
    // Outside a write of the whole table, the table comes from the layer's own handle, provided
    // that it is one of bands.
    if (!bd && md && md->taula.TipusBD == BD_BANDES) bd = (const BD_GENERICA *)md->taula.descriptor;
    // The band must lie inside the array of that table; otherwise it would be compared with the
    // defaults of another layer. This excludes a loose copy of a band.
    if (!bd || !md || b < bd->banda || b >= bd->banda + bd->nBandes) {
        ErrorIntern(4640, kModulBDGnericRel);
        return 0;
    }
    if (!EscriuBanda(S, b, bd, rel, md, flags)) {
        MostraMissatgeErrorId(40, rel);
        return 0;
    }
    return 1;
}

int EscriuBDGenericaAREL(BD_GENERICA *bd, const char *rel, METADADES_CAPA *md, int flags)
{
    // The bands are written against the layer's record, which the caller owns.
    if (!md) {
        ErrorIntern(4642, kModulBDGnericRel);
        return 0x100;
    }
    // The callback has no parameter for the table, so it is passed through this variable for the
    // duration of the write.
    const BD_GENERICA *anterior = g_bd_escrivint;
    g_bd_escrivint = bd;
    struct Neteja {
        const BD_GENERICA *anterior;
        // Restores the former table on all the ways out, the early failures included, so the
        // variable does not keep pointing to a table that may be released later.
        ~Neteja() { g_bd_escrivint = anterior; }
    } neteja{anterior};
    const char *S = kSeccio;
    // Common failure: message 40 with the REL's name and the value 0x100. The failure of the band
    // list returns without it, as EscriuBandaAREL shows that message itself.
    auto Falla = [&]() {
        MostraMissatgeErrorId(40, rel);
        return 0x100;
    };
    auto E = [&](const char *clau, const char *valor) { return relcomu::EscriuValor(S, clau, valor, rel); };
    char t[64];
    // 1. "NomFitxer".
    {
        // The same test as in EscriuFitxerBandaREL, which has to agree with it: one common file is
        // written here and left out of the bands, several are written in the bands and left out
        // here.
        bool un_fitxer = true;
        for (uint32_t i = 1; i < bd->nBandes; i++)
            if (bd->banda[i].NomFitxer && bd->banda[0].NomFitxer &&
                _stricmp(bd->banda[i].NomFitxer, bd->banda[0].NomFitxer) != 0)
                un_fitxer = false;
        const char *primer = bd->nBandes ? bd->banda[0].NomFitxer : nullptr;
        std::string valor;
        bool escriu = un_fitxer && primer;
        // For a single band the key is dropped when its file has the REL's own name: "terraI.rel"
        // loses its extension and last letter and matches "terra.img" without extension. A gif is
        // always named.
        if (escriu && bd->nBandes == 1 && !ExtensioEs(primer, {"gif"})) {
            std::string arrel = SenseExtensio(rel);
            if (!arrel.empty()) arrel.pop_back();
            std::string sense = SenseExtensio(primer);
            if (_stricmp(sense.c_str(), arrel.c_str()) == 0 || EsMateixFitxer(sense.c_str(), arrel.c_str(), 0, nullptr))
                escriu = false;
        }
        if (escriu) valor = FitxerRelatiuAlREL(rel, primer);
        if (!E("NomFitxer", escriu ? valor.c_str() : nullptr)) return Falla();
    }
    // 2.
    bool tipus_fitxer = false;
    if (bd->TipusDada) {
        // Types with these codes are not written by name. They include 11 and 13, which
        // LlegeixTipusDadaBanda assigns from the kind of file and not from the key.
        int c = bd->TipusDada->codi;
        tipus_fitxer = (c >= 11 && c <= 15) || (c >= 22 && c <= 25) || (c >= 32 && c <= 35) || (c >= 42 && c <= 45) ||
                       (c >= 52 && c <= 55) || (c >= 82 && c <= 85);
    }
    if (!E("TipusCompressio", bd->TipusDada && !tipus_fitxer ? bd->TipusDada->nom : nullptr)) return Falla();
    if (!EscriuTractamentVariable(S, "TractamentVariable", rel, TRACTAMENT_VARIABLE_QC, bd->TractamentVariable, 0))
        return Falla();
    bool qc = bd->TractamentVariable == TRACTAMENT_VARIABLE_QC;
    if (!E("unitats", qc ? bd->unitats : nullptr)) return Falla();
    snprintf(t, sizeof t, "%d", bd->MostrarUnitats);
    // The reader's default is 1, so only another value needs the key.
    if (!E("MostrarUnitats", qc && bd->MostrarUnitats != 1 ? t : nullptr)) return Falla();
    if (!E("NODATA", bd->HiHaNoData ? (bd->TextNoData ? bd->TextNoData : "") : nullptr)) return Falla();
    if (!E("NODATADef", bd->HiHaNoData && !EsTextBlanc(bd->DefinicioNoData) ? bd->DefinicioNoData : nullptr)) return Falla();
    // 3. The band list; the list writer first removes the old list and its sections.
    if (EscriuLlistaIndexadaAREL(S, "IndexsNomsCamps", "NomCamp_", rel, bd->nBandes, bd->banda, sizeof(DESCRIPCIO_BANDA),
                                 offsetof(DESCRIPCIO_BANDA, descriptor), offsetof(DESCRIPCIO_BANDA, nom),
                                 SENSE_OFFSET_SALT, md, flags, "ATTRIBUTE_DATA:", EscriuBandaAREL))
        return 0x100;
    // 4. The layer's reader adds 360 to a negative azimuth and keeps one out of range: a negative one held
    // came from the file 360 lower, which is what reads back as it.
    double azimut = bd->IluminationAzimuthAngle;
    // For example, a file with -400 is read as -40 after adding 360. Writing -40 would read back
    // as 320, whereas -400 gives -40 again.
    if (DefinitBDGnericRel(azimut) && azimut < 0) azimut -= 360;
    for (auto a : {std::make_pair("IluminationElevationAngle", bd->IluminationElevationAngle),
                   std::make_pair("IluminationAzimuthAngle", azimut)})
        if (!E(a.first, DefinitBDGnericRel(a.second) ? TextAngle(a.second).c_str() : nullptr)) return Falla();
    if (!E("unitatsWavelength", EsTextBlanc(bd->unitatsWavelength) ? nullptr : bd->unitatsWavelength)) return Falla();
    snprintf(t, sizeof t, "%d", bd->BitsPerValue);
    // This and the keys below are left out when they hold what the layer's reader assumes without
    // them: 0 here, -1 for the gradation, 0 for the calibration and blank for the units.
    if (!E("BitsPerValue", bd->BitsPerValue ? t : nullptr)) return Falla();
    snprintf(t, sizeof t, "%ld", (long)bd->ToneGradation);
    if (!E("ToneGradation", bd->ToneGradation != -1 ? t : nullptr)) return Falla();
    snprintf(t, sizeof t, "%d", bd->CalibRadiom);
    if (!E("CalibRadiom", bd->CalibRadiom ? t : nullptr)) return Falla();
    if (!E("unitatsL", EsTextBlanc(bd->unitatsL) ? nullptr : bd->unitatsL)) return Falla();
    return 0;
}

char *DonaNomBandaDeFitxer(char *nom, uint32_t *n, const char *fitxer, const char *rel)
{
    // Finds the name of the first band that lives in the given file and counts the named bands,
    // reading the REL's keys directly without building a table. The buffer must hold MAX_PATH
    // characters; it stays empty when nothing matches. The count may be null.
    nom[0] = 0;
    if (n) *n = 0;
    std::string capa = Valor(rel, kSeccio, "NomFitxer");
    std::string index = Valor(rel, kSeccio, "IndexsNomsCamps");
    uint32_t k = 0;
    bool trobat = false;
    // Walks the comma-separated index. For "a,b" the pieces end at 1 and at the end of the text,
    // after which p passes the size and the loop stops; blank pieces are skipped.
    for (size_t p = 0; p <= index.size();) {
        size_t q = index.find(',', p);
        if (q == std::string::npos) q = index.size();
        std::string clau = RetallaBlancsISaltsFinals(index.substr(p, q - p));
        p = q + 1;
        if (clau.empty()) continue;
        std::string banda = ValorRetallat(rel, kSeccio, ("NomCamp_" + clau).c_str());
        if (banda.empty()) continue;
        // Bands are counted before the search is consulted, so the count covers the whole index
        // even after a match.
        k++;
        if (trobat) continue;
        std::string f = RetallaBlancsISaltsFinals(Valor(rel, ("ATTRIBUTE_DATA:" + banda).c_str(), "NomFitxer", capa.c_str()));
        std::string cami;
        // A name that begins with * or ? is not joined to the folder; its path stays empty and
        // cannot match below. A name that fails to join is passed over, though it was already
        // counted.
        if (!f.empty() && f[0] != '*' && f[0] != '?' && !ComposaAmbDirectori(rel, f, &cami)) continue;
        // A band with no file, neither its own nor the layer's, is taken as a match without
        // comparing paths.
        if (f.empty() || (!cami.empty() && EsMateixFitxer(cami.c_str(), fitxer, 0, nullptr))) {
            CopiaCadenaAcotada(nom, banda.c_str(), MAX_PATH);
            trobat = true;
        }
    }
    if (n) *n = k;
    return nom;
}

int DonaMidesRasterDeCapcaleres(const char *const *fitxers, uint32_t n, int32_t *columnes, int32_t *files,
                                double *res_x, double *res_y)
{
    // Needs at least one file. Returns 1, with the outputs untouched, when no header could be
    // read.
    if (!fitxers || n == 0) return 1;
    std::vector<int32_t> c(n, 0), f(n, 0);
    bool algun = false;
    for (uint32_t i = 0; i < n; i++) {
        // Several bands of one file often follow each other, so the file just handled is not
        // opened again. Only neighbours are compared.
        if (i > 0 && _stricmp(fitxers[i], fitxers[i - 1]) == 0) {
            c[i] = c[i - 1];
            f[i] = f[i - 1];
            continue;
        }
        // A temporary band used just to call MidaDeFitxer. It borrows the caller's path, which is
        // not modified, so its contents must not be released.
        DESCRIPCIO_BANDA b{};
        b.NomFitxer = const_cast<char *>(fitxers[i]);
        double env[4];
        int tipus = DonaTipusFitxerBanda(fitxers[i]);
        // Only headers of these kinds are read here; the size of the other files stays unknown, as
        // 0.
        if (tipus != FITXER_BANDA_IMATGE && tipus != FITXER_BANDA_TIFF && tipus != FITXER_BANDA_BMP) continue;
        // A file that is not there leaves the size to the REL's keys; a header that cannot be read leaves
        // that file's size unknown, never a size of 0 taken as read.
        if (!Existeix(fitxers[i]) || !MidaDeFitxer(&b, tipus, env)) continue;
        c[i] = b.columnes;
        f[i] = b.files;
        // The scanning resolution comes from the first file whose header could be read; later ones
        // affect only the size.
        if (!algun) {
            if (res_x) *res_x = b.ResolucioEscanneigX;
            if (res_y) *res_y = b.ResolucioEscanneigY;
        }
        algun = true;
    }
    // Columns and rows are then chosen separately, each as the most frequent value: widths of 100,
    // 100 and 200 give 100.
    if (!algun) return 1;
    *columnes = *DonaValorMesFrequentEnter(c.data(), sizeof(int32_t), n);
    *files = *DonaValorMesFrequentEnter(f.data(), sizeof(int32_t), n);
    return 0;
}
