// Accuracy and resolution texts, and accuracy measures stored from numeric texts. The quality elements are
// named by the current language's texts of their messages, as the quality trees compare them.
#include "metadata/Fmetadata_exactitud.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "rel/BDGneric.h"

namespace {

// Reads accuracy and resolution values out of a metadata record as short texts, and stores RMS
// measures into a quality tree. Readers first choose the tree or number, from the band for rasters
// and from the reference system for other records, and fall back to "unknown". Writers check the
// numeric text before adding it. Both sides build the element names from the same message
// identifiers in the current language, so a stored measure is found by name only while those texts
// match.
#define ID_EXACTITUD_POSICIONAL 6000
#define ID_EXACTITUD_QUANTITATIVA 6001
#define ID_EXACTITUD_HORITZ_RELATIVA 6004
#define ID_EXACTITUD_RELATIVA 6005
#define ID_RMS 6009
#define MIDA_TEXT_EXACTITUD 20

const char *const kDesconegut = "unknown";

// The band of a raster record's band table; null for other records or an index out of range.
const DESCRIPCIO_BANDA *BandaMD(const METADADES_CAPA *md, uint32_t banda)
{
    // The objects test comes first, so non-raster records never reach the band lookup.
    return md && md->VisioGeneral.objects == 'I' ? DonaBandaMD(md, banda) : nullptr;
}

// The named measure's value; failing it, the first measure in tree order that has a value.
const char *TextExactitud(const PARAMETRES_QUALITAT *tree, uint16_t parametre, uint16_t indicador, char *text)
{
    std::string p = TextMissatgeActual(parametre), i = TextMissatgeActual(indicador),
                m = TextMissatgeActual(ID_RMS);
    const char *valor = DonaValorMesuraQualitat(tree, p.c_str(), i.c_str(), m.c_str());
    // Each loop repeats the test for an empty value, so all three stop together at the first
    // measure with text: values "", "2.5", "3" give "2.5". When the named lookup has already
    // succeeded, no loop runs.
    for (uint32_t a = 0; !valor[0] && tree && a < tree->n; a++)
        for (uint32_t b = 0; !valor[0] && b < tree->Parametres[a].nIndicadors; b++) {
            const INDICADOR_QUALITAT &ind = tree->Parametres[a].Indicadors[b];
            for (uint32_t c = 0; !valor[0] && c < ind.nMesures; c++) valor = ind.Mesures[c].valor;
        }
    CopiaCadenaAcotada(text, valor[0] ? valor : kDesconegut, MIDA_TEXT_EXACTITUD);
    return text;
}


int AfegeixRMS(PARAMETRES_QUALITAT *qualitat, uint16_t parametre, uint16_t indicador, const char *valor,
               const char *unitats)
{
    // A rejected value returns 0 just as a stored one does, so callers cannot take 0 as proof that
    // the tree changed.
    if (!qualitat || !EsValorExactitud(valor)) return 0;
    std::string p = TextMissatgeActual(parametre), i = TextMissatgeActual(indicador),
                m = TextMissatgeActual(ID_RMS);
    return AfegeixMesuraQualitat(qualitat, p.c_str(), i.c_str(), m.c_str(), 'F', valor, unitats ? unitats : "?", 0, 0, 1);
}

} // namespace

const char *DonaTextErrorBanda(const METADADES_CAPA *md, uint32_t banda)
{
    // This buffer is separate from those of the other two getters, so one text from each can be
    // held at once.
    static char text[MIDA_TEXT_EXACTITUD];
    const DESCRIPCIO_BANDA *b = BandaMD(md, banda);
    if (!b || b->TractamentVariable != TRACTAMENT_VARIABLE_QC) return kDesconegut;
    return TextExactitud(&b->qualitat, ID_EXACTITUD_QUANTITATIVA, ID_EXACTITUD_RELATIVA, text);
}

const char *DonaTextErrorPosicional(const METADADES_CAPA *md, uint32_t banda)
{
    static char text[MIDA_TEXT_EXACTITUD];
    if (!md) return kDesconegut;
    const PARAMETRES_QUALITAT *tree = &md->SRH.qualitat;
    if (md->VisioGeneral.objects == 'I') {
        const DESCRIPCIO_BANDA *b = BandaMD(md, banda);
        if (!b) return kDesconegut;
        // A raster uses its band's horizontal quality alone; the record's own tree is not tried
        // when the band has no value.
        tree = &b->QualitatHoritzontal;
    }
    return TextExactitud(tree, ID_EXACTITUD_POSICIONAL, ID_EXACTITUD_HORITZ_RELATIVA, text);
}

const char *DonaTextResolucio(const METADADES_CAPA *md, uint32_t banda)
{
    static char text[MIDA_TEXT_EXACTITUD];
    if (!md) return kDesconegut;
    double v = md->SRH.resolution;
    if (md->VisioGeneral.objects == 'I') {
        const DESCRIPCIO_BANDA *b = BandaMD(md, banda);
        v = b ? b->resolucio : 0;
    }
    // The limit is about 0.000003, so 0.000002 gives "unknown" while 0.00001 is shown. Infinite
    // and NaN values must be caught separately, since NaN fails the comparison.
    if (!std::isfinite(v) || std::fabs(v) <= 25 * FLT_EPSILON) return kDesconegut;
    char buffer[64];
    RealACadenaXifresSignificatives(buffer, 15, v);
    CopiaCadenaAcotada(text, TreuZerosDecimalsFinals(buffer), sizeof text);
    return text;
}

bool EsValorExactitud(const char *valor)
{
    // The first character rules out null, empty text, "-3" and "nan" before strtod runs. A leading
    // blank is let through, so " -3" is stopped only by the sign test below.
    if (!valor || !(isdigit((unsigned char)valor[0]) || valor[0] == '.' || valor[0] == ' ' || valor[0] == '+'))
        return false;
    char *fi = nullptr;
    double x = strtod(valor, &fi);
    return fi != valor && std::isfinite(x) && x >= 0;
}

int AfegeixErrorPosicionalHoritzontal(PARAMETRES_QUALITAT *qualitat, const char *valor, const char *unitats)
{
    // These identifiers are the pair DonaTextErrorPosicional looks up; change both together.
    return AfegeixRMS(qualitat, ID_EXACTITUD_POSICIONAL, ID_EXACTITUD_HORITZ_RELATIVA, valor, unitats);
}

int AfegeixErrorRelatiu(PARAMETRES_QUALITAT *qualitat, const char *valor, const char *unitats)
{
    return AfegeixRMS(qualitat, ID_EXACTITUD_QUANTITATIVA, ID_EXACTITUD_RELATIVA, valor, unitats);
}
