// The extent of a plain REL ("EXTENT"), its tolerance, the cell size of a raster and the content dates.
// An undefined limit is +2.9e301 (a minimum) or -2.9e301 (a maximum); a vector layer whose REL leaves a
// limit undefined takes the four from its data file's header.
#include "metadata/metadata_seccions.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_comu.h"
#include "rel/nomrel.h"

namespace {

const char *const kExtentMD = "EXTENT";
// Same order as LimitEnv: an even index is a minimum and an odd one a maximum. The loops below
// choose the sign of an undefined limit from that parity, so both tables must change together.
const char *const kClausExtent[4] = {"MinX", "MaxX", "MinY", "MaxY"};
// Where a vector file's header keeps its extent: four little-endian doubles.
#define OFFSET_ENV_CAPCALERA_VECTOR 8
// The extent came from the data file's header, not from the REL.
#define ENV_DE_CAPCALERA 5

// Gives a pointer into e itself, so callers can both read and set the limit; i must be 0 to 3.
double *LimitEnv(ENVOLUPANT &e, int i)
{
    double *l[4] = {&e.MinX, &e.MaxX, &e.MinY, &e.MaxY};
    return l[i];
}

// A key missing from the REL takes the default of its own position, in the order of kClausExtent.
void LlegeixLimitsMD(const char *rel, ENVOLUPANT &e, const double defectes[4])
{
    for (int i = 0; i < 4; i++) *LimitEnv(e, i) = LlegeixDoubleINI(rel, kExtentMD, kClausExtent[i], defectes[i], 15);
}

} // namespace

// Either sign counts as undefined whichever limit v is, and so does an infinity.
bool LimitEnvNoDefinitMD(double v)
{
    return std::isinf(v) || DoublesIguals(v, NO_DEFINIT_MD) || DoublesIguals(v, -NO_DEFINIT_MD);
}

// Reads the extent kept in the data file that goes with the REL. On false, e is as the caller left
// it; on true all four limits are replaced, though some may be undefined.
bool LlegeixEnvCapcaleraVectorMD(const char *rel, ENVOLUPANT &e)
{
    const char *ext = DonaExtensioDeNomREL(rel, 0);
    size_t n = strlen(rel);
    if (!ext || !ext[0] || n < 5) return false;
    // Five characters go, the suffix letter and ".rel", before the data file's extension is added.
    // The n < 5 test above keeps this unsigned subtraction from wrapping.
    std::string dades = std::string(rel, n - 5) + ext;
    FILE *f = ObreFitxer(dades.c_str(), "rb");
    if (!f) return false;
    unsigned char b[32];
    // A file too short to hold the 32 bytes fails here, before any limit is set.
    bool llegit = fseek(f, OFFSET_ENV_CAPCALERA_VECTOR, SEEK_SET) == 0 && fread(b, 1, sizeof b, f) == sizeof b;
    fclose(f);
    if (!llegit) return false;
    for (int i = 0; i < 4; i++) {
        uint64_t u = 0;
        // Built from the highest byte down, so the result does not depend on the byte order of the
        // machine.
        for (int k = 7; k >= 0; k--) u = (u << 8) | b[i * 8 + k];
        double v;
        memcpy(&v, &u, sizeof v);
        bool minim = i % 2 == 0;
        // NaN, infinities and values beyond the undefined mark become the mark itself, with the
        // sign that suits the limit.
        if (!std::isfinite(v) || (minim ? v > NO_DEFINIT_MD : v < -NO_DEFINIT_MD)) v = minim ? NO_DEFINIT_MD : -NO_DEFINIT_MD;
        *LimitEnv(e, i) = v;
    }
    return true;
}

// Compares one axis and reports it when wrong, without changing the values. With estricte equal
// limits pass; without it maxim must be greater. So 5 and 5 is accepted in the first case and
// gives the message in the second. An axis with an undefined limit is not compared.
bool ComprovaEixEnvMD(const char *rel, double *minim, double *maxim, bool estricte, unsigned id_missatge)
{
    if (LimitEnvNoDefinitMD(*minim) || LimitEnvNoDefinitMD(*maxim)) return true;
    if (estricte ? *maxim >= *minim : *maxim > *minim) return true;
    std::string m = stb(0, (uint16_t)id_missatge, IDIOMA_ACTUAL);
    MostraMissatgeError(FormataText("%s (%s)", m.c_str(), rel).c_str());
    return false;
}

// Needs columns and rows already in the record, as LlegeixAspectesTecnicsRelMD leaves them: they
// serve as default extent and as divisors of the cell size. Problems are gathered as bits in the
// result and reading goes on.
int LlegeixExtentRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags)
{
    int resultat = 0;
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    d.FlagEnv = 0;
    if (!c.propi) {
        ENVOLUPANT &e = d.env;
        if (c.lletra == 'I') {
            // A raster without extent keys is given its own size: 400 columns by 300 rows yields X
            // 0 to 400 and Y 0 to 300. A size of 0 gives an undefined maximum instead.
            double mx = at.columns ? (double)at.columns : -NO_DEFINIT_MD, my = at.rows ? (double)at.rows : -NO_DEFINIT_MD;
            double defectes[4] = {0, mx, 0, my};
            LlegeixLimitsMD(rel, e, defectes);
            // The default minimum is 0, so without this an axis of unknown size would be left half
            // defined.
            if (LimitEnvNoDefinitMD(e.MaxX)) e.MinX = NO_DEFINIT_MD;
            if (LimitEnvNoDefinitMD(e.MaxY)) e.MinY = NO_DEFINIT_MD;
        } else {
            double defectes[4] = {NO_DEFINIT_MD, -NO_DEFINIT_MD, NO_DEFINIT_MD, -NO_DEFINIT_MD};
            LlegeixLimitsMD(rel, e, defectes);
            bool algun = LimitEnvNoDefinitMD(e.MinX) || LimitEnvNoDefinitMD(e.MaxX) || LimitEnvNoDefinitMD(e.MinY) || LimitEnvNoDefinitMD(e.MaxY);
            if (algun && !c.taula && md->hierarchyLevel == MD_SCOPE_DATASET && LlegeixEnvCapcaleraVectorMD(rel, e))
                d.FlagEnv = ENV_DE_CAPCALERA;
        }
        bool no_estricte = c.lletra == 'I' || c.lletra == 'P';
        if (!ComprovaEixEnvMD(rel, &e.MinX, &e.MaxX, !no_estricte, no_estricte ? 153 : 151)) resultat |= MD_ERROR;
        if (!ComprovaEixEnvMD(rel, &e.MinY, &e.MaxY, !no_estricte, no_estricte ? 154 : 152)) resultat |= MD_ERROR;
        d.toler_env = LlegeixDoubleINI(rel, kExtentMD, "toler_env", 0, 15);

        // A negative p is a failed read and 0 an absent key, which leaves the record's dates as
        // they were.
        if (!(flags & LLEGEIX_MD_SENSE_NIVELL2)) {
            char *text = nullptr;
            int p = LlegeixTextLlargPresentN2(rel, "OVERVIEW", "ContentDate", &text);
            if (p < 0) resultat |= MD_VALOR_ERRONI;
            if (p > 0 && !EsCadenaBuida(text)) {
                static const uint8_t solar = 1;
                int32_t n = 0;
                PERIODE *llista = Cadena_a_LlistaPeriodes(&n, 0, nullptr, text, "OVERVIEW", "ContentDate", rel, &solar, 1);
                // The old list goes even when the new text could not be converted; the count then
                // drops to 0 to match the null list.
                free(d.ContentDate);
                d.ContentDate = llista;
                d.nContentDate = llista ? n : 0;
                if (!llista) resultat |= MD_VALOR_ERRONI;
            }
            free(text);
            AlliberaQualitat(&d.qualitat);
            if (LlegeixQualitat(&d.qualitat, "EXTENT:TEMPORAL:QUALITY", rel)) resultat |= MD_VALOR_ERRONI;
        }
    }
    // The cell size of a raster from its extent and size.
    if (c.lletra == 'I' && at.columns > 0 && at.rows > 0 && !LimitEnvNoDefinitMD(d.env.MinX) && !LimitEnvNoDefinitMD(d.env.MaxX) &&
        !LimitEnvNoDefinitMD(d.env.MinY) && !LimitEnvNoDefinitMD(d.env.MaxY)) {
        // This also runs when the extent was not read from this REL. An X extent of 0 to 800 over
        // 400 columns gives cells 2 wide.
        at.AmpladaCella = (d.env.MaxX - d.env.MinX) / at.columns;
        at.AlcadaCella = (d.env.MaxY - d.env.MinY) / at.rows;
    }
    return resultat;
}

// Counterpart of LlegeixExtentRelMD: a limit that the reader can work out again is passed as null,
// so that the REL holds no copy of it that could go stale.
int EscriuExtentRelMD(const char *rel, const METADADES_CAPA *md)
{
    const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    const ENVOLUPANT &e = d.env;
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    // An extent equal to the raster's size is what the reader assumes by default.
    bool de_mida = md->VisioGeneral.objects == 'I' && e.MinX == 0 && e.MaxX == at.columns && e.MinY == 0 &&
                   e.MaxY == at.rows;
    bool no_definit = LimitEnvNoDefinitMD(e.MinX) && LimitEnvNoDefinitMD(e.MaxX) && LimitEnvNoDefinitMD(e.MinY) && LimitEnvNoDefinitMD(e.MaxY);
    bool escriu = !de_mida && !no_definit && d.FlagEnv == 0;
    for (int i = 0; i < 4; i++) {
        char b[64];
        double v = *LimitEnv(const_cast<ENVOLUPANT &>(e), i);
        // Reached with a partly undefined extent: an infinity is written as the finite mark, which
        // the reader recognises.
        if (LimitEnvNoDefinitMD(v)) v = i % 2 == 0 ? NO_DEFINIT_MD : -NO_DEFINIT_MD;
        if (EscriuClauMD(rel, kExtentMD, kClausExtent[i], escriu ? TextRealMD(b, v) : nullptr)) {
            MostraMissatgeErrorId(40, rel);
            return ESCRIU_MD_ERROR_ESCRIPTURA;
        }
    }
    char b[64];
    // A tolerance this close to 0 is treated as 0, the value read when the key is missing.
    bool toler = std::fabs(d.toler_env) > 25 * DBL_EPSILON;
    if (EscriuClauMD(rel, kExtentMD, "toler_env", toler ? TextRealMD(b, d.toler_env) : nullptr)) {
        MostraMissatgeErrorId(40, rel);
        return ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    return 0;
}
