// GeoTIFF georeference and reference system. Every EPSG code goes through the reference-system catalogue:
// there is no table of codes here.
#include "tiff/georef_tiff.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"
#include "rel/BDGneric.h"

namespace {

// Works out where a TIFF lies on the ground and hands its tags on to a layer's metadata record and
// to a table of control points. AplicaGeoreferenciaTIFF picks one source of placement, and its
// result decides whether AvisaGeoreferenciaNoUsadaTIFF has anything to report, so the warning must
// be asked for afterwards. The reference system is filled in separately from the GeoTIFF keys and
// gives way to what the record already states. The tie-point export builds a complete table in a
// temporary file before touching the old one. Matrix terms are compared with zero through a
// tolerance of about 5.6e-15, so rounding residue is not taken for a rotation.
bool NoNulGeorefTIFF(double v) { return std::fabs(v) > 25 * DBL_EPSILON; }

const unsigned kMsgNoPotCrearPuntsControl = 51, kMsgPuntsControlEscrits = 7612, kMsgGeorefGiradaTIFF = 9446,
               kMsgGeorefSudAmuntTIFF = 9447, kMsgGeorefPuntsControlTIFF = 9448, kMsgSRHIlegibleTIFF = 9449,
               kMsgSRHFosCatalegTIFF = 9450, kMsgSRHPerDefecteTIFF = 9451;

// A value with 15 significant digits, its trailing decimal zeros removed.
std::string TextPuntControl(double v)
{
    // Fifteen digits is what a double holds reliably in decimal; more would bring binary noise
    // into the table and widen its columns.
    char t[64];
    RealACadenaXifresSignificatives(t, 15, v);
    TreuZerosDecimalsFinals(t);
    return t;
}

// The table's decimal count comes from the finished text, after trailing zeros have gone: "12.345"
// gives 3 and "12" gives 0.
uint8_t DecimalsPuntControl(const std::string &t)
{
    size_t p = t.find('.');
    return p == std::string::npos ? 0 : (uint8_t)(t.size() - p - 1);
}

} // namespace

// Sources are tried in a fixed order: tie point with scale, unrotated transformation, world file,
// bare pixels. Results gather in locals and are copied out at the end, which is why any output may
// be null; `d` itself must not be.
GEOREFERENCIA_TIFF AplicaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env,
                                           double *amplada_cella, double *alcada_cella, double *pas_x,
                                           double *pas_y, int *geografiques)
{
    ENVOLUPANT e{};
    double cw = 1, ch = 1, px = 1, py = -1;
    int geo = 0;
    GEOREFERENCIA_TIFF cas;
    // An equality, not a mask test: a directory with just one of the two flags, or with a further
    // one, falls through to the next source.
    if (d->FlagsGeoTIFF == (GEOTIFF_CLAU_O_ESCALA | GEOTIFF_PUNT_LLIGAM)) {
        cas = GEOREF_TIFF_PUNT_LLIGAM;
        cw = px = d->PixelScaleX;
        // The pixel scale is a size, so the Y step stays positive here, while the other branches
        // give a negative one. Callers must not read the direction of the rows from its sign
        // alone.
        ch = py = d->PixelScaleY;
        // The tie point ties raster position (I, J), not always the corner, to the ground; with
        // RasterPixelIsPoint that position is a cell's centre.
        const double mig = d->GTRasterType == 2 ? 0.5 : 0;
        // With 30 m cells, tie point (0, 0) at X 400000, Y 4600000 and raster type 2, the corner
        // is half a cell away: MinX 399985 and MaxY 4600015.
        e.MinX = d->TiePointX - (d->TiePointI + mig) * cw;
        e.MaxY = d->TiePointY + (d->TiePointJ + mig) * ch;
    } else if (d->ModelTransformation[0] > 0 && NoNulGeorefTIFF(d->ModelTransformation[0]) &&
               d->ModelTransformation[5] < 0 && NoNulGeorefTIFF(d->ModelTransformation[5]) &&
               !NoNulGeorefTIFF(d->ModelTransformation[1]) && !NoNulGeorefTIFF(d->ModelTransformation[4])) {
        // A rotated or sheared transformation is no grid: its corner and steps would place the image as if
        // it were not turned.
        cas = GEOREF_TIFF_TRANSFORMACIO;
        cw = px = d->ModelTransformation[0];
        py = d->ModelTransformation[5];
        ch = -py;
        // The matrix is stored by rows, X = m0*column + m1*row + m3 and Y = m4*column + m5*row +
        // m7, so column 0, row 0 falls on elements 3 and 7.
        e.MinX = d->ModelTransformation[3];
        e.MaxY = d->ModelTransformation[7];
    } else {
        cas = LlegeixFitxerGeoreferencia(nom, (int)d->ImageWidth, (int)d->ImageLength, &e.MinX, &e.MaxX, &e.MinY,
                                         &e.MaxY, &cw, &ch, &geo)
                  ? GEOREF_TIFF_FITXER_MON
                  : GEOREF_TIFF_PIXELS;
        px = cw;
        py = -ch;
    }
    // These two sources give just the upper left corner, so the opposite edges follow from the
    // image size: MinX 400000 with 7000 columns of 30 gives MaxX 610000. The world-file reader is
    // handed all four edges and is left alone here.
    if (cas == GEOREF_TIFF_PUNT_LLIGAM || cas == GEOREF_TIFF_TRANSFORMACIO) {
        e.MaxX = d->ImageWidth ? e.MinX + double(d->ImageWidth) * cw : e.MinX;
        e.MinY = d->ImageLength ? e.MaxY - double(d->ImageLength) * ch : e.MaxY;
    }
    if (env) *env = e;
    if (amplada_cella) *amplada_cella = cw;
    if (alcada_cella) *alcada_cella = ch;
    if (pas_x) *pas_x = px;
    if (pas_y) *pas_y = py;
    if (geografiques) *geografiques = geo;
    return cas;
}

int AvisaGeoreferenciaNoUsadaTIFF(const char *nom, const DIRECTORI_TIFF *d, GEOREFERENCIA_TIFF cas)
{
    if (!d || cas != GEOREF_TIFF_PIXELS) return 0;
    const double *m = d->ModelTransformation;
    bool transformacio = false;
    // An all-zero matrix counts as no transformation; a single non-zero element is enough to make
    // it one.
    for (int i = 0; i < 16; i++) transformacio |= m[i] != 0;
    if (!nom) nom = "";
    if (transformacio) {
        // Only a transformation with no rotation, a positive X step and a negative Y step fits the grid.
        const bool gir = NoNulGeorefTIFF(m[1]) || NoNulGeorefTIFF(m[4]) || !(m[0] > 0 && NoNulGeorefTIFF(m[0]));
        // Elements 0 and 5 of 30 and 30 report rows running north. With -30 and -30 the image is
        // mirrored in X and takes the other message, as do real rotations and a zero Y step.
        if (!gir && m[5] > 0 && NoNulGeorefTIFF(m[5])) MostraMissatgeErrorId(kMsgGeorefSudAmuntTIFF, nom);
        else MostraMissatgeErrorId(kMsgGeorefGiradaTIFF, nom);
        return 1;
    }
    // Reached without a transformation, so a file with both kinds of tags gets one message. A lone
    // tie point is not reported.
    if (d->TiePoints && d->nTiePoints >= 2) {
        MostraMissatgeErrorId(kMsgGeorefPuntsControlTIFF, nom, (unsigned)d->nTiePoints);
        return 1;
    }
    return 0;
}

int DonaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env, double *amplada_cella,
                          double *alcada_cella, double *pas_x)
{
    double px = 0;
    // After a world file the caller's `pas_x` keeps the value it had; the other outputs are
    // written whatever the source.
    if (AplicaGeoreferenciaTIFF(nom, d, env, amplada_cella, alcada_cella, &px, nullptr, nullptr) !=
            GEOREF_TIFF_FITXER_MON &&
        pas_x)
        *pas_x = px;
    return 0;
}

namespace {

// The file a record describes, for messages.
const char *NomFitxerCapaTIFF(const METADADES_CAPA *md)
{
    if (const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0); b && b->NomFitxer) return b->NomFitxer;
    // The descriptor is an untyped pointer, and this type test is what makes the cast to
    // BD_GENERICA valid.
    if (md->taula.TipusBD == BD_BANDES && md->taula.descriptor) {
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        if (bd->NomFitxer) return bd->NomFitxer;
    }
    return "";
}

} // namespace

// Identifier and units are settled one after the other, each only where the record has nothing
// useful: a blank or "plane" identifier, blank or unknown units. What the record already states
// wins over the keys.
void AssignaSRHDesDeEPSGTIFF(const DIRECTORI_TIFF *d, METADADES_CAPA *md, int per_defecte)
{
    if (!d || !md) return;
    const char *nom = NomFitxerCapaTIFF(md);
    const uint16_t u = d->ProjLinearUnits;
    // 9001 is the metre: any other unit the keys give belongs to the file, and no metric default may
    // stand for a system measured in it.
    const bool metres = u == 0 || u == 9001;
    bool sense_sistema = false;
    char *id = md->SRH.HorizontalSystemIdentifier;
    char actual[sizeof md->SRH.HorizontalSystemIdentifier];
    CopiaCadenaAcotada(actual, id, sizeof actual);
    TreuBlancsExtrems(actual);
    if (!actual[0] || !_stricmp(actual, "plane")) {
        char nou[sizeof md->SRH.HorizontalSystemIdentifier] = "";
        const uint16_t pcs = d->ProjectedCSType, gcs = d->GeographicType;
        uint16_t codi = 0;
        // A projected code goes before a geographic one: 32631 with 4326 gives EPSG:32631, and 0
        // with 4326 gives EPSG:4326. 32767 means user-defined, and then even a valid geographic
        // code is refused, as it would label projected coordinates as degrees.
        if (pcs >= 1 && pcs <= 32766) codi = pcs;
        else if (pcs == 32767 || gcs < 4200 || gcs > 4999) {
            // Leaves the whole function, so the units stay as they were too.
            if (!per_defecte) return;
            if (pcs == 32767 || gcs != 0 || !metres) {
                // A system the keys define themselves, or a code the catalogue cannot hold: the default of
                // the parameter file would relabel the coordinates, so the layer keeps none.
                MostraMissatgeErrorId(kMsgSRHIlegibleTIFF, nom);
                sense_sistema = true;
            } else {
                char unitats[MIDA_UNITATS_MD];
                DonaSistemaReferenciaPerDefecte(nou, unitats);
                MostraMissatgeErrorId(kMsgSRHPerDefecteTIFF, nom, nou);
            }
        } else
            codi = gcs;
        if (codi) {
            snprintf(nou, sizeof nou, "EPSG:%hu", codi);
            // An official code the catalogue does not know is kept as its bare number, and said so.
            if (!ConverteixAIdGeodes(nou, sizeof nou, nullptr, 0)) {
                snprintf(nou, sizeof nou, "%hu", codi);
                MostraMissatgeErrorId(kMsgSRHFosCatalegTIFF, nou, nom, nou);
            }
        }
        if (!sense_sistema) {
            AssignaSRHMetadades(md, nou);
            // Follows the assignment above because band 0 takes its resolution units from what the
            // record holds by then.
            if (DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0))
                CopiaCadenaAcotada(b->UnitatsResolucio, md->SRH.unitats, sizeof b->UnitatsResolucio);
        }
    }
    // Empty units are as unknown as "unknown" itself.
    char u_actual[MIDA_UNITATS_MD];
    CopiaCadenaAcotada(u_actual, md->SRH.unitats, sizeof u_actual);
    if (TreuBlancsExtrems(u_actual)[0] && !EsUnitatDesconeguda(u_actual)) return;
    char unitats[MIDA_UNITATS_MD];
    if (u == 0) {
        // A file whose system could not be read gets no default units either; they would describe
        // a system it was just denied.
        if (!per_defecte || sense_sistema) return;
        char sistema[sizeof md->SRH.HorizontalSystemIdentifier];
        DonaSistemaReferenciaPerDefecte(sistema, unitats);
    } else if (u >= 9000 && u <= 9199) {
        // Unit 9001 becomes "EPSG:9001" and is then normalised to a unit name; a code outside 9000
        // to 9199, such as 32767, is stored as a bare number.
        snprintf(unitats, sizeof unitats, "EPSG:%hu", u);
        NormalitzaNomUnitatLongitud(unitats, sizeof unitats);
    } else
        snprintf(unitats, sizeof unitats, "%hu", u);
    CopiaCadenaAcotada(md->SRH.unitats, unitats, sizeof md->SRH.unitats);
    if (DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0))
        CopiaCadenaAcotada(b->UnitatsResolucio, md->SRH.unitats, sizeof b->UnitatsResolucio);
}

int EscriuFitxerPuntsControl(const DIRECTORI_TIFF *d, const char *nom_dbf)
{
    if (!d || !nom_dbf || !d->TiePoints || d->nTiePoints < 2) return 0;
    const uint32_t n = d->nTiePoints;
    // The texts of every value, by field: LON, LAT, Z, COL, ROW, K, ROW_Y.
    std::vector<std::string> textos(size_t(n) * 7);
    bool z_zero = true, k_zero = true;
    for (uint32_t j = 0; j < n; j++) {
        const PUNT_LLIGAM_TIFF &p = d->TiePoints[j];
        // ROW_Y counts rows from the bottom edge: in an image of 1000 rows, J = 200 gives 800.
        const double v[7] = {p.X, p.Y, p.Z, p.I, p.J, p.K, double(d->ImageLength) - p.J};
        for (int c = 0; c < 7; c++) textos[size_t(j) * 7 + c] = TextPuntControl(v[c]);
        z_zero &= p.Z == 0;
        k_zero &= p.K == 0;
    }
    static const char *const kNomsPuntsControl[7] = {"LON", "LAT", "Z", "COL", "ROW", "K", "ROW_Y"};
    uint32_t amplada[7];
    uint8_t decimals[7];
    // Widths and decimals go into the table's header, so every text is measured before the first
    // record is written.
    for (int c = 0; c < 7; c++) {
        size_t llarg = 1;
        uint8_t dec = 0;
        for (uint32_t j = 0; j < n; j++) {
            const std::string &t = textos[size_t(j) * 7 + c];
            llarg = std::max(llarg, t.size());
            dec = std::max(dec, DecimalsPuntControl(t));
        }
        // A Z or K column that is zero throughout shrinks to one character, and the record loop
        // writes "0" to match.
        const bool zero = (c == 2 && z_zero) || (c == 5 && k_zero);
        amplada[c] = zero ? 1 : c < 3 ? 21 : (uint32_t)llarg;
        decimals[c] = zero ? 0 : dec;
    }
    BDXP *bd = CreaBDXP(7);
    if (!bd) return 1;
    for (int c = 0; c < 7; c++) OmpleCampBDXP(&bd->Camp[c], kNomsPuntsControl[c], nullptr, 'N', amplada[c], decimals[c], CAMP_VISIBLE);
    // Written beside the old table and renamed over it: a failed write leaves the old one whole.
    char temporal[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(nom_dbf, temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(kMsgNoPotCrearPuntsControl, nom_dbf);
        AlliberaBDXP(bd);
        return 1;
    }
    // Just the reserved name is needed: the table is created by name and reopened below.
    fclose(f);
    // The table calls differ in their success value: 1 for creating and saving the count, 0 for
    // opening and positioning.
    bool be = CreaDBFDeBDXP(bd, temporal, 0) == 1;
    if (be) {
        // "r+b" opens for writing without truncating, so the header just created survives.
        strcpy(bd->ModeLectura, "r+b");
        bd->ModeAcces = MODE_ACCES_FLUX;
        be = ObreFitxerBDXP(bd, -1) == 0 && PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0;
        std::vector<char> registre(bd->BytesPerRegistre + 1, ' ');
        for (uint32_t j = 0; be && j < n; j++) {
            // The first byte of a DBF record is its deletion mark; a space means the record is
            // live.
            registre[0] = ' ';
            for (int c = 0; c < 7; c++)
                PosaTextDretaRegistre(registre, bd->Camp[c],
                                      (c == 2 && z_zero) || (c == 5 && k_zero) ? std::string("0") : textos[size_t(j) * 7 + c]);
            be = EscriuFitxerBDXP(bd, registre.data(), bd->BytesPerRegistre) == bd->BytesPerRegistre;
        }
        if (be) {
            // 0x1A is the DBF end-of-file mark and follows the last record.
            const char fi = 0x1A;
            be = EscriuFitxerBDXP(bd, &fi, 1) == 1;
        }
        if (be) {
            // The count is stored once all records are down, and the flush brings out a late write
            // error, such as a full disk, before the rename.
            bd->nRegistres = n;
            be = DesaNRegistresBDXP(bd) == 1 && (!bd->pfBD || fflush(bd->pfBD) == 0);
        }
        TancaFitxerBDXP(bd, -1);
    }
    AlliberaBDXP(bd);
    // After a failed write the replacement is not even tried, and the temporary file is removed.
    if (!be || SubstitueixFitxer(nom_dbf, temporal) != 0) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(kMsgNoPotCrearPuntsControl, nom_dbf);
        return 1;
    }
    std::string text = FormataMissatge(kMsgPuntsControlEscrits);
    std::vector<char> tallat(text.size() * 2 + 16);
    TallaTextEnLinies(text.data(), 80, tallat.data(), tallat.size(), 0);
    MostraMissatgeInformacio(tallat.data());
    return 0;
}
