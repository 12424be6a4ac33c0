// Band table of a raster layer: construction, release, band order and unique band names, and the linear
// conversion between an image file's box and a band's extent.
#include "rel/BDGneric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rel/odbc_dbf.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "dbf/relcomu.h"

namespace {

// Manages the array of bands behind a raster layer: creating it with its unset values, reordering
// it, choosing some of its bands and releasing it. Bands are plain records whose texts, tables and
// other blocks hang from pointers, and they are moved by copying the record, so ownership travels
// with the bytes and each set of pointers must end up in exactly one live band. The uniqueness
// functions compare a candidate with the names or keys already in the array. The box conversion
// stands apart and writes only into a band's spatial description.
const char kModulBDGneric[] = "BDGneric";
#define MAX_SUFIX_BANDA 99999

void AlliberaTextBanda(char **text)
{
    free(*text);
    *text = nullptr;
}

// The first of text, text_2, text_3, ... that `lliure` accepts, in `buffer`; null after the last suffix.
template <class Lliure>
const char *DonaTextUnic(char *buffer, size_t mida, const char *text, Lliure lliure, long linia)
{
    // The text is tried as it stands first, so suffixes begin at 2: with "B1" and "B1_2" taken,
    // the result is "B1_3".
    snprintf(buffer, mida, "%s", text ? text : "");
    for (unsigned i = 2; !lliure(buffer); i++) {
        if (i > MAX_SUFIX_BANDA) {
            relcomu::ErrorIntern(linia, kModulBDGneric);
            return nullptr;
        }
        // Each candidate is rebuilt from the original text, so suffixes do not pile up. For that
        // reason text must not point into buffer.
        snprintf(buffer, mida, "%s_%u", text ? text : "", i);
    }
    return buffer;
}

template <class Camp>
int EsTextBandaLliure(const BD_GENERICA *bd, const char *text, int32_t excepte, Camp camp)
{
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        // The excepted band may keep its own text. The comparison is made in 64 bits so that -1
        // matches no index; in 32 unsigned bits it would equal 4294967295.
        if (int64_t(i) == excepte) continue;
        const char *t = camp(bd->banda[i]);
        // A missing text never clashes, and letter case counts.
        if (t && text && !strcmp(t, text)) return 0;
    }
    return 1;
}

// A box gives a conversion along an axis only when both bounds are real values and the box has width.
bool EixUtil(double min, double max)
{
    // Numbers as large as the undefined mark, of either sign, are refused. The strict comparison
    // also keeps both divisions in ConversioEix away from zero.
    return std::isfinite(min) && std::isfinite(max) && fabs(min) < VALOR_INDEFINIT && fabs(max) < VALOR_INDEFINIT &&
           max > min;
}

// Band-from-file scale and offset along one axis (0 and 0 for the identity), then file-from-band.
void ConversioEix(double f_min, double f_max, double b_min, double b_max, double *banda_fitxer, double *fitxer_banda)
{
    // Band value = file value * s + o. A file axis from 0 to 100 and a band axis from 500 to 700
    // give s = 2 and o = 500, so 50 becomes 600; the way back has 0.5 and -250, and 600 returns to
    // 50.
    double s = (b_max - b_min) / (f_max - f_min);
    double o = b_min - f_min * s;
    // Identity is stored as 0 and 0, so a reader must take a scale of 0 as "no conversion" and not
    // multiply by it.
    if (s == 1 && o == 0) s = o = 0;
    banda_fitxer[0] = s;
    banda_fitxer[1] = o;
    if (s != 0) {
        double s2 = (f_max - f_min) / (b_max - b_min);
        fitxer_banda[0] = s2;
        fitxer_banda[1] = f_min - b_min * s2;
    } else {
        fitxer_banda[0] = fitxer_banda[1] = 0;
    }
}

} // namespace

BD_GENERICA *DonaBandesCapa(const METADADES_CAPA *md)
{
    // The descriptor is untyped; the cast holds only for a table of type BD_BANDES, and other
    // types give null.
    return md && md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(md->taula.descriptor) : nullptr;
}

uint32_t DonaNombreBandesCapa(const METADADES_CAPA *md)
{
    const BD_GENERICA *bd = DonaBandesCapa(md);
    return bd ? bd->nBandes : 0;
}

void BuidaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desc)
{
    if (!desc) return;
    desc->env.MinX = desc->env.MinY = NO_DEFINIT_MD;
    desc->env.MaxX = desc->env.MaxY = -NO_DEFINIT_MD;
    for (auto &g : desc->geographicIdentifier) g[0] = '\0';
    desc->CentreEscenaNominal[0] = '\0';
    for (double &x : desc->PuntPrincipal) x = NO_DEFINIT_MD;
    AlliberaText4Llengues(&desc->DescripcioExtensio);
    // The dates' pointer and count are reset together, so the description can be filled again
    // after this.
    free(desc->ContentDate);
    desc->ContentDate = nullptr;
    desc->nContentDate = 0;
    AlliberaQualitat(&desc->qualitat);
}

BD_GENERICA *CreaBDGenerica(void)
{
    auto *bd = static_cast<BD_GENERICA *>(calloc(1, sizeof(BD_GENERICA)));
    if (!bd) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    DeclaraDescriptorBandes();
    // The record comes zeroed, so only the fields whose unset value is not zero are filled in.
    strcpy(bd->unitats, "?");
    bd->IluminationElevationAngle = VALOR_INDEFINIT;
    bd->IluminationAzimuthAngle = VALOR_INDEFINIT;
    strcpy(bd->unitatsWavelength, "?");
    bd->ToneGradation = -1;
    bd->CalibRadiom = 3;
    strcpy(bd->unitatsL, "?");
    return bd;
}

// Expects a zeroed band. It sets only the defaults that are not zero and does not release or clear
// the text pointers, so a band in use must be emptied first.
void InicialitzaBanda(DESCRIPCIO_BANDA *banda)
{
    banda->visible = 1;
    banda->TractamentVariable = 3;
    strcpy(banda->unitats, "?");
    strcpy(banda->UnitatsResolucio, "?");
    InicialitzaEnvolupant(&banda->DescEspacial.env);
    banda->DescEspacial.toler_env = 0;
    for (double &v : banda->DescEspacial.ValorsNoDefinits) v = VALOR_INDEFINIT;
    InicialitzaEstadistics(&banda->estadistics);
    banda->IluminationElevationAngle = VALOR_INDEFINIT;
    banda->IluminationAzimuthAngle = VALOR_INDEFINIT;
}

DESCRIPCIO_BANDA *CreaBandes(uint32_t n)
{
    // At least one element is requested, because calloc may return null for a size of zero and
    // that would pass for lack of memory.
    auto *bandes = static_cast<DESCRIPCIO_BANDA *>(calloc(n ? n : 1, sizeof(DESCRIPCIO_BANDA)));
    if (!bandes) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) InicialitzaBanda(&bandes[i]);
    return bandes;
}

void AlliberaContingutBanda(DESCRIPCIO_BANDA *banda)
{
    AlliberaTextBanda(&banda->descriptor);
    AlliberaTextBanda(&banda->nom);
    AlliberaTextBanda(&banda->NomFitxer);
    AlliberaTextBanda(&banda->URIDef);
    AlliberaTextBanda(&banda->UbicacioAlternativa);
    AlliberaTextBanda(&banda->BaseAlternativa);
    AlliberaText4Llengues(&banda->separador);
    // The table list is released only while visible is 3, so that value must still stand when the
    // band is released.
    if (banda->visible == 3 && banda->TaulesAssociades) {
        for (uint32_t i = 0; i < banda->NTaulesAssociades; i++) {
            BD_TAULA *t = &banda->TaulesAssociades[i];
            // Temporary files are deleted before AlliberaBD, because their names are read from the
            // table it releases.
            if (banda->TaulesTemporals) {
                if (const char *fitxer = DonaNomFitxerBD(t)) EsborraFitxer(fitxer);
                if (t->NomREL) EsborraFitxer(t->NomREL);
            }
            AlliberaBD(t);
        }
        free(banda->TaulesAssociades);
        banda->TaulesAssociades = nullptr;
        banda->NTaulesAssociades = 0;
    }
    AlliberaTextBanda(&banda->TextNoData);
    AlliberaQualitat(&banda->qualitat);
    BuidaDescripcioEspacial(&banda->DescEspacial);
    AlliberaQualitat(&banda->QualitatHoritzontal);
    free(banda->radiometria);
    banda->radiometria = nullptr;
}

void AlliberaBDGenerica(BD_GENERICA *bd)
{
    free(bd->NomFitxer);
    free(bd->TextNoData);
    // The contents go before the array, which holds the only pointers to them.
    for (uint32_t i = 0; i < bd->nBandes; i++) AlliberaContingutBanda(&bd->banda[i]);
    free(bd->banda);
    free(bd);
}

int MouBanda(BD_GENERICA *bd, uint32_t de, uint32_t a)
{
    if (de >= bd->nBandes || a >= bd->nBandes) return 1;
    DESCRIPCIO_BANDA *b = bd->banda;
    // The other bands keep their relative order: in A B C D, moving 0 to 2 gives B C A D, and
    // moving 3 to 1 gives A D B C.
    if (de < a) std::rotate(b + de, b + de + 1, b + a + 1);
    else if (de > a) std::rotate(b + a, b + de, b + de + 1);
    return 0;
}

int IntercanviaBandes(BD_GENERICA *bd, uint32_t a, uint32_t b)
{
    if (a >= bd->nBandes || b >= bd->nBandes) return 1;
    std::swap(bd->banda[a], bd->banda[b]);
    return 0;
}

int EsNomBandaLliure(const BD_GENERICA *bd, const char *nom, int32_t excepte)
{
    return EsTextBandaLliure(bd, nom, excepte, [](const DESCRIPCIO_BANDA &b) { return b.nom; });
}

int EsClauBandaLliure(const BD_GENERICA *bd, const char *clau, int32_t excepte)
{
    return EsTextBandaLliure(bd, clau, excepte, [](const DESCRIPCIO_BANDA &b) { return b.descriptor; });
}

const char *DonaNomBandaUnic(const BD_GENERICA *bd, const char *nom)
{
    // The result lasts until the next call, so the caller must copy it to keep it. The eight spare
    // bytes hold the longest suffix, "_99999", and the terminator. Keys have a buffer of their
    // own, so a name and a key can be held together.
    static char buffer[MIDA_DESCRIPCIO_BANDA + 8];
    return DonaTextUnic(buffer, sizeof buffer, nom, [bd](const char *t) { return EsNomBandaLliure(bd, t, -1); },
                        2094);
}

const char *DonaClauBandaUnica(const BD_GENERICA *bd, const char *clau)
{
    static char buffer[MIDA_DESCRIPCIO_BANDA + 8];
    return DonaTextUnic(buffer, sizeof buffer, clau, [bd](const char *t) { return EsClauBandaLliure(bd, t, -1); },
                        2121);
}

int CalculaConversioLinealEnvolupants(const ENVOLUPANT *fitxer, DESCRIPCIO_ESPACIAL *desc)
{
    const ENVOLUPANT &f = *fitxer, &b = desc->env;
    // An empty or undefined box would give infinite or undefined scales, which every later coordinate
    // would carry: such a pair of boxes gives no conversion.
    if (!EixUtil(f.MinX, f.MaxX) || !EixUtil(f.MinY, f.MaxY) || !EixUtil(b.MinX, b.MaxX) || !EixUtil(b.MinY, b.MaxY))
        return 1;
    double *c = desc->ConversioLineal;
    // Pairs of scale and offset: 0 and 2 start the file-from-band pairs for X and Y, 4 and 6 the
    // band-from-file ones. A refused pair of boxes returns earlier and leaves all of them as they
    // were.
    ConversioEix(f.MinX, f.MaxX, b.MinX, b.MaxX, c + 4, c + 0);
    ConversioEix(f.MinY, f.MaxY, b.MinY, b.MaxY, c + 6, c + 2);
    return 0;
}

// Keeps the listed bands in the order of the list. The indices must be below nBandes and distinct,
// since a repeated one would give two bands the same owned pointers.
bool DeixaBandes(BD_GENERICA *bd, const uint32_t *triades, uint32_t n)
{
    auto *noves = static_cast<DESCRIPCIO_BANDA *>(calloc(n, sizeof(DESCRIPCIO_BANDA)));
    if (!noves) return false;
    // The copies take over the owned pointers, so only the bands left out are released below. With
    // four bands and the list 2, 0, the new order is 2, 0, and bands 1 and 3 are released.
    for (uint32_t i = 0; i < n; i++) noves[i] = bd->banda[triades[i]];
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        bool triada = false;
        for (uint32_t j = 0; j < n; j++) triada |= triades[j] == i;
        if (!triada) AlliberaContingutBanda(&bd->banda[i]);
    }
    free(bd->banda);
    bd->banda = noves;
    bd->nBandes = n;
    return true;
}

bool AssignaFitxerBanda(DESCRIPCIO_BANDA *b, const char *cami, uint32_t canal)
{
    // The copy is made before the old name is freed, so a failure leaves the band unchanged and
    // cami may be the band's own NomFitxer.
    char *copia = strdup(cami);
    if (!copia) return false;
    free(b->NomFitxer);
    b->NomFitxer = copia;
    b->canal = canal;
    return true;
}
