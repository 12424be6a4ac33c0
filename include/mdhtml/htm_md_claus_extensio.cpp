// The extent keys of the metadata documents: geographic identifier and description, scene centres, the
// envelope of the layer and of a band in its own coordinates and in degrees, the GML corners, the widths,
// the Z range and the principal point of a raster. The numbers come from the extent formatters.
#include <cstring>
#include <string>

#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"

namespace {

using Capa = char *(*)(const METADADES_CAPA *, int);
using Banda = char *(*)(const METADADES_CAPA *, uint32_t, int);
using Centre = char *(*)(const METADADES_CAPA *, int, int);
using Graus = double (*)(const METADADES_CAPA *);

} // namespace

// Resolves a key in two steps: the "EXTENT:" prefix is cut off, then the rest is compared whole
// with single names and with tables that pair a name with the formatter that answers it. A null
// result means that the key is not one of these, while a known key without a value gives a text,
// such as the shared empty one. The last parameter has no name because no value here is markup.
char *ValorClauExtensioMD(const std::string &clau, const ARGS_CLAU_MD &a, int *)
{
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // The 7 cut off below is the length of "EXTENT:".
    if (clau.rfind("EXTENT:", 0) != 0) return nullptr;
    const std::string k = clau.substr(7);
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    const DESCRIPCIO_ESPACIAL &de = md->DescEspacial;

    // The language slot is checked before it indexes the array; a slot beyond the languages gives
    // the empty text.
    if (k == "GeographicIdentifierCode")
        return a.IndexLlengua < N_IDIOMES_MD ? CopiaValorMD(de.geographicIdentifier[a.IndexLlengua]) : CadenaBuidaMD;
    if (k == "description") return ValorSlotMD(de.DescripcioExtensio, a);
    if (k == "ClauDeduidaCentreEscenaCalculat") return DonaTextCentreGeograficMD(md, 1, ll);
    if (k == "CentreEscenaNominal") return CopiaValorMD(de.CentreEscenaNominal);

    // Names are compared whole, so "MinLon" does not catch "MinLonReal" or "MinLonBanda", and the
    // order of the tables does not matter.
    static const struct {
        const char *clau;
        Capa f;
    } capa[] = {{"MinX", DonaTextMinX},
                {"MaxX", DonaTextMaxX},
                {"MinY", DonaTextMinY},
                {"MaxY", DonaTextMaxY},
                {"MinLon", DonaTextMinLon},
                {"MaxLon", DonaTextMaxLon},
                {"MinLat", DonaTextMinLat},
                {"MaxLat", DonaTextMaxLat},
                {"ClauDeduidaAmpleX", DonaTextAmpleX},
                {"ClauDeduidaAmpleY", DonaTextAmpleY},
                {"ClauDeduidaAmpleXCentre", DonaTextAmpleXCentre},
                {"ClauDeduidaAmpleYCentre", DonaTextAmpleYCentre}};
    for (const auto &c : capa)
        if (k == c.clau) return c.f(md, ll);

    // These functions return a number instead of a text, so the suffix of the key chooses the
    // format: "MinLonReal" goes through CopiaTextReal15 and "MinLonReal2Dec" through
    // CopiaTextReal2Decimals, both from the west longitude.
    static const struct {
        const char *clau;
        Graus f;
    } graus[] = {{"MinLon", DonaLongitudOest}, {"MaxLon", DonaLongitudEst}, {"MinLat", DonaLatitudSud},
                 {"MaxLat", DonaLatitudNord}};
    for (const auto &g : graus) {
        if (k == std::string(g.clau) + "Real") return CopiaTextReal15(g.f(md));
        if (k == std::string(g.clau) + "Real2Dec") return CopiaTextReal2Decimals(g.f(md));
    }

    static const struct {
        const char *clau;
        Centre f;
    } centres[] = {{"MinXCentre", DonaTextMinXCentre},
                   {"MaxXCentre", DonaTextMaxXCentre},
                   {"MinYCentre", DonaTextMinYCentre},
                   {"MaxYCentre", DonaTextMaxYCentre}};
    // The same formatter serves both forms of a key; its last argument is 1 for the plain name and
    // 0 for the "NoUnitsNiInfoModal" one.
    for (const auto &c : centres) {
        if (k == c.clau) return c.f(md, ll, 1);
        if (k == std::string(c.clau) + "NoUnitsNiInfoModal") return c.f(md, ll, 0);
    }

    static const struct {
        const char *clau;
        Banda f;
    } bandes[] = {{"MinXBanda", DonaTextMinXBanda},
                  {"MaxXBanda", DonaTextMaxXBanda},
                  {"MinYBanda", DonaTextMinYBanda},
                  {"MaxYBanda", DonaTextMaxYBanda},
                  {"MinLonBanda", DonaTextMinLonBanda},
                  {"MaxLonBanda", DonaTextMaxLonBanda},
                  {"MinLatBanda", DonaTextMinLatBanda},
                  {"MaxLatBanda", DonaTextMaxLatBanda},
                  {"MinXCentreBanda", DonaTextMinXCentreBanda},
                  {"MaxXCentreBanda", DonaTextMaxXCentreBanda},
                  {"MinYCentreBanda", DonaTextMinYCentreBanda},
                  {"MaxYCentreBanda", DonaTextMaxYCentreBanda},
                  {"ClauDeduidaAmpleXBanda", DonaTextAmpleXBanda},
                  {"ClauDeduidaAmpleYBanda", DonaTextAmpleYBanda},
                  {"ClauDeduidaAmpleXCentreBanda", DonaTextAmpleXCentreBanda},
                  {"ClauDeduidaAmpleYCentreBanda", DonaTextAmpleYCentreBanda}};
    // Band keys take the band from Index1, which the layer keys above do not read.
    for (const auto &b : bandes)
        if (k == b.clau) return b.f(md, a.Index1, ll);

    // The second argument is 1 for the lower corner and 0 for the upper one; the third is 1 for
    // the extreme envelope and 0 for the one of the cell centres.
    if (k == "LowerCornerExtrem_gml") return DonaTextCantonadaGml(md, 1, 1);
    if (k == "UpperCornerExtrem_gml") return DonaTextCantonadaGml(md, 0, 1);
    if (k == "LowerCornerCentre_gml") return DonaTextCantonadaGml(md, 1, 0);
    if (k == "UpperCornerCentre_gml") return DonaTextCantonadaGml(md, 0, 0);
    if (k == "ClauDeduida_MinZ") return DonaZExtremCapa(md, a.NomFitxerDades, 1);
    if (k == "ClauDeduida_MaxZ") return DonaZExtremCapa(md, a.NomFitxerDades, 0);
    static const char *const punt[] = {"CartographicPrincipalPointOfSymmetryX", "CartographicPrincipalPointOfSymmetryY",
                                       "CartographicPrincipalPointOfSymmetryZ"};
    // The position in the table is also the component: the key ending in Y is at 1 and reads
    // PuntPrincipal[1]. For a layer that is not a raster the answer is the not applicable text and
    // not null, so the key still counts as known.
    for (int i = 0; i < 3; i++)
        if (k == punt[i])
            return md->VisioGeneral.objects == 'I' ? CopiaTextReal15(de.PuntPrincipal[i]) : ValorNoAplicableMD(a);
    return nullptr;
}
