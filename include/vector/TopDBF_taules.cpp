// The standard geometry and topology tables of vector layers.
#include "vector/TopDBF_taules.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/convrel.h"
#include "rel/bdsenserel.h"
#include "rel/e_rel_qx.h"
#include "rel/geotopo.h"
#include "metadata/taula_capa.h"

namespace {

// Passed with message 486 when a table definition does not have the expected number of fields.
const char *const kModulTopDBFTaules = "TopDBF";
const uint32_t kAmpladaSenseDades = 21;

std::string Descripcio(unsigned id) { return FormataMissatge(id); }
std::string DescripcioAmb(unsigned id, unsigned sufix)
{
    return FormataText("%s (%s)", FormataMissatge(id).c_str(), FormataMissatge(sufix).c_str());
}

// Defines field i as numeric. The table must already have been created with more than i fields,
// since nothing here makes room.
void Camp(BDXP *bd, uint32_t i, const char *nom, const std::string &descripcio, uint32_t amplada, uint8_t decimals,
          uint8_t visible)
{
    OmpleCampBDXP(&bd->Camp[i], nom, descripcio.c_str(), 'N', amplada, decimals, visible);
}

// A numeric field's width and decimals from its range, or 21 with the decimals given when there are no data.
uint32_t AmpladaMesura(bool dades, double minim, double maxim, uint8_t *decimals)
{
    // The decimals go by pointer, so the calculation may change them; callers must use the value
    // left there, not the one they passed. Without data they stay as given.
    return dades ? CalculaAmpladaCampNumeric(minim, maxim, decimals) : kAmpladaSenseDades;
}

uint32_t AmpladaEnter(bool dades, uint32_t maxim) { return dades ? (uint32_t)NombreXifresEnter(maxim) : kAmpladaSenseDades; }

// Field *k (and the next) of a measure: in the layer's units with the decimals asked, and, with ellipsoidal
// measures, its twin "<name>E" in metres with 3; mostra_ellipsoidal says which of the two is shown.
void CampsMesura(BDXP *bd, uint32_t *k, const char *nom, unsigned descripcio, bool dades, double minim, double maxim,
                 double minim_e, double maxim_e, bool ellipsoidal, bool mostra_ellipsoidal, uint8_t decimals)
{
    // A copy, because AmpladaMesura may change it; the field is defined with whatever the copy
    // holds afterwards. The twin has its own copy below, so the two can end with different
    // decimals.
    uint8_t d = decimals;
    uint32_t amplada = AmpladaMesura(dades, minim, maxim, &d);
    Camp(bd, (*k)++, nom, ellipsoidal ? DescripcioAmb(descripcio, 1069) : Descripcio(descripcio), amplada, d,
         mostra_ellipsoidal ? 0 : 1);
    // *k has advanced by one here and by two after the twin, which is how the callers' field count
    // goes from 5 to 6 for arcs and from 6 to 8 for polygons.
    if (!ellipsoidal) return;
    uint8_t de = 3;
    amplada = AmpladaMesura(dades, minim_e, maxim_e, &de);
    Camp(bd, (*k)++, (std::string(nom) + "E").c_str(), DescripcioAmb(descripcio, 1070), amplada, de,
         mostra_ellipsoidal ? 1 : 0);
}

// Writes a formatted value into its field of the record, at exactly the field's width.
void PosaCampTopDBFTaules(std::vector<char> &registre, const CAMP_BDXP &c, const std::string &valor)
{
    size_t n = valor.size() < c.BytesPerCamp ? valor.size() : c.BytesPerCamp;
    memset(&registre[c.BytesAcumulats], ' ', c.BytesPerCamp);
    memcpy(&registre[c.BytesAcumulats + c.BytesPerCamp - n], valor.data() + valor.size() - n, n);
}
// Digits written straight into the field, right-aligned (a table of a million records formats millions of
// them); like PosaCampTopDBFTaules, a value wider than the field keeps its last digits.
void PosaEnterTopDBFTaules(std::vector<char> &registre, const CAMP_BDXP &c, unsigned long v)
{
    char *camp = &registre[c.BytesAcumulats];
    memset(camp, ' ', c.BytesPerCamp);
    // Goes from the last digit to the first and stops when nothing remains of v or the field is
    // full. The digit is stored before v is tested, so that 0 is written as "0" and not as a blank
    // field: 1234 in a field of 3 leaves "234".
    for (size_t k = c.BytesPerCamp; k-- > 0;) {
        camp[k] = (char)('0' + v % 10);
        v /= 10;
        if (!v) break;
    }
}
// The same text as "%*.*f" (to_chars with a precision is printf's fixed form), without the formatter's cost.
void PosaRealTopDBFTaules(std::vector<char> &registre, const CAMP_BDXP &c, double v)
{
    // A double needs at most 309 digits before the point, so with sign and point 400 characters
    // leave room for 89 decimals. Beyond that to_chars reports an error and the slower formatter
    // is used.
    char b[400];
    auto [fi, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, (int)c.decimals);
    if (ec != std::errc()) {
        PosaCampTopDBFTaules(registre, c, FormataText("%*.*f", (int)c.BytesPerCamp, (int)c.decimals, v));
        return;
    }
    // posa is the number of characters that fit, taken from the end of the text: 3.14159 with 2
    // decimals in a field of 6 gives two blanks and "3.14".
    const size_t n = (size_t)(fi - b), camp = c.BytesPerCamp, posa = n < camp ? n : camp;
    char *desti = &registre[c.BytesAcumulats];
    memset(desti, ' ', camp - posa);
    memcpy(desti + camp - posa, fi - posa, posa);
}

// Writes a table defined in bd beside the final DBF, one record per element from the filler, puts it in
// place, and writes its REL. 0 done, 1 after the message.
template <typename F>
int EscriuTaula(BDXP *bd, const std::string &dbf, const std::string &rel, uint32_t n, F omple, bool versio_md)
{
    char temporal[MAX_PATH];
    FILE *f = ObreFitxerAlCostat(dbf.c_str(), temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    // Only the name was needed: CreaDBFDeBDXP writes the file by its path, so this handle is
    // closed first.
    fclose(f);
    bool be = CreaDBFDeBDXP(bd, temporal, ModeAvisosBD == 1) == 1;
    if (be) {
        strcpy(bd->ModeLectura, "r+b");
        bd->ModeAcces = MODE_ACCES_FLUX; // a stream, so that a failed write is seen at the write
        // Writing starts at the first record, just past the header that CreaDBFDeBDXP left.
        be = ObreFitxerBDXP(bd, -1) == 0 && PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0;
    }
    std::vector<char> registre(bd->BytesPerRegistre + 1, ' ');
    for (uint32_t i = 0; be && i < n; i++) {
        // Byte 0 of a DBF record is its deletion mark, and a blank means the record is live. The
        // same buffer serves all the records, so omple must rewrite each field or the previous
        // element's value would remain.
        registre[0] = ' ';
        omple(registre, i);
        be = EscriuFitxerBDXP(bd, registre.data(), bd->BytesPerRegistre) == bd->BytesPerRegistre;
    }
    if (be) {
        // 0x1A is the end-of-file mark of the DBF format, written right after the last record. The
        // flush brings out write errors still held in the stream's buffer, before the record count
        // is saved.
        const char fi = 0x1A;
        be = EscriuFitxerBDXP(bd, &fi, 1) == 1 && (!bd->pfBD || fflush(bd->pfBD) == 0);
    }
    if (be) {
        // The count goes into the file only after all the records are in it, so that it does not
        // announce records whose writing failed.
        bd->nRegistres = n;
        be = DesaNRegistresBDXP(bd) == 1 && (!bd->pfBD || fflush(bd->pfBD) == 0);
    }
    // Closed whatever the outcome, and before the replacement, because Windows may refuse to move
    // or delete a file that is still open.
    TancaFitxerBDXP(bd, -1);
    if (!be || SubstitueixFitxer(dbf.c_str(), temporal) != 0) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, dbf.c_str());
        return 1;
    }
    // The REL is built from bd, so bd must name the final file and no longer the temporary one.
    // From here on a failure returns 1 with the new DBF already in place.
    CopiaCadenaAcotada(bd->NomFitxer, dbf.c_str(), sizeof bd->NomFitxer);
    BD_TAULA *taula = CreaBDDeDBFSenseREL(bd, "");
    if (!taula) return 1;
    int r = DesaRELDeTaula(rel.c_str(), taula, 0);
    // AlliberaBD is followed by free because the structure itself is also on the heap.
    AlliberaBD(taula);
    free(taula);
    if (r == 0 && versio_md && EscriuVersioMetadades(rel.c_str()) != 1) r = 1;
    // Called whether or not the earlier steps succeeded; its result does not affect the one
    // returned.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    return r == 0 ? 0 : 1;
}

} // namespace

// Lengths take the layer's units as they are, and areas take them with TextQuadratIntern appended;
// any other kind gives an empty text. With null units an area still gets the suffix alone. sortida
// must have room for MIDA_UNITATS_CAMP characters.
int DonaUnitatsCampGeoTopo(char *sortida, int tipus_unitats, const char *unitats)
{
    std::string u;
    if ((tipus_unitats == UNITATS_ROL_LONGITUD || tipus_unitats == UNITATS_ROL_AREA) && unitats) u = unitats;
    if (tipus_unitats == UNITATS_ROL_AREA) u += TextQuadratIntern;
    CopiaCadenaAcotada(sortida, u.c_str(), MIDA_UNITATS_CAMP);
    return 0;
}

// Recognises the fields by name, ignoring case, so they must have been defined before the call. A
// field whose name matches no role keeps its properties. Only the first field with the name in
// role 0 becomes IdGrafic.
int EstableixPropietatsCampsGeoTopo(BDXP *bd_xp, const char *unitats)
{
    bool id_trobat = false;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        if (!id_trobat && _stricmp(c->NomCamp, TaulaRolsGeoTopo[0].camp_estandard) == 0) {
            id_trobat = true;
            bd_xp->IdGrafic = i;
            c->TractamentVariable = TaulaRolsGeoTopo[0].tractament;
            c->unitats[0] = 0;
            c->MostrarUnitats = 0;
            continue;
        }
        // Starts at 1 because role 0, the identifier, was dealt with above.
        for (int r = 1; r < N_ROLS_GEOTOPO; r++) {
            const ROL_GEOTOPO &rol = TaulaRolsGeoTopo[r];
            if (_stricmp(c->NomCamp, rol.camp_estandard) != 0) continue;
            EstableixTipusGeoTopoCamp(bd_xp, (int32_t)i, rol.codi, BD_DBF);
            c->TractamentVariable = rol.tractament;
            // Ellipsoidal measures are in metres whatever the layer's units.
            bool ellipsoidal = rol.codi == 6 || rol.codi == 12 || rol.codi == 14;
            // The layer's units reach the other measures only: with "km", a planar length gets
            // "km" and its ellipsoidal twin gets "m".
            DonaUnitatsCampGeoTopo(c->unitats, rol.unitats, ellipsoidal ? "m" : unitats);
            c->MostrarUnitats = rol.mostrar_unitats;
            break;
        }
    }
    return 0;
}

// Returns the number of fields defined, here 1, so the table must have been created with at least
// that many. The other definers of this kind return their count in the same way.
int DefineixCampsTaulaPunts(BDXP *bd_xp, uint32_t n, uint8_t sense_dades)
{
    Camp(bd_xp, 0, "ID_GRAFIC", Descripcio(371), sense_dades ? kAmpladaSenseDades : NombreXifresEnter(n), 0, 0);
    bd_xp->IdGrafic = 0;
    EstableixPropietatsCampsGeoTopo(bd_xp, "");
    return 1;
}

// A null arcs asks for the definition without data, with the fixed width for all the fields.
// Otherwise one pass finds the largest values, which set the widths. EscriuTaulaArcs addresses the
// fields by position, so a change of order here must be made there too.
int DefineixCampsTaulaArcs(BDXP *bd_xp, const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                           uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, bool mostra_ellipsoidal,
                           uint8_t decimals, const char *unitats)
{
    const bool dades = arcs != nullptr;
    uint32_t max_vertexs = 0;
    double max_long = 0, max_ell = 0;
    for (uint32_t i = 0; dades && i < n_arcs; i++) {
        if (arcs[i].N_VERTEXS > max_vertexs) max_vertexs = arcs[i].N_VERTEXS;
        if (arcs[i].LONG_ARC > max_long) max_long = arcs[i].LONG_ARC;
        // Without ellipsoidal lengths max_ell stays at 0, and it matters only if the twin field is
        // asked for.
        if (longituds_ellipsoidals && longituds_ellipsoidals[i] > max_ell) max_ell = longituds_ellipsoidals[i];
    }
    uint32_t k = 0;
    // Identifiers run from 0 to n_arcs - 1, so the width is taken from a number one above the
    // largest that is written.
    Camp(bd_xp, k++, "ID_GRAFIC", Descripcio(371), AmpladaEnter(dades, n_arcs), 0, 0);
    Camp(bd_xp, k++, "N_VERTEXS", Descripcio(383), AmpladaEnter(dades, max_vertexs), 0, 0);
    CampsMesura(bd_xp, &k, "LONG_ARC", 384, dades, 0, max_long, 0, max_ell, ellipsoidal, mostra_ellipsoidal, decimals);
    Camp(bd_xp, k++, "NODE_INI", Descripcio(385), AmpladaEnter(dades, n_nodes), 0, 0);
    Camp(bd_xp, k++, "NODE_FI", Descripcio(386), AmpladaEnter(dades, n_nodes), 0, 0);
    bd_xp->IdGrafic = 0;
    EstableixPropietatsCampsGeoTopo(bd_xp, unitats);
    return (int)k;
}

// Like the arcs, a null array means no data and gives the fixed widths. The order of the three
// fields is the one in which EscriuTaulaNodes fills them.
int DefineixCampsTaulaNodes(BDXP *bd_xp, const REGISTRE_NODE *nodes, uint32_t n_nodes)
{
    const bool dades = nodes != nullptr;
    uint32_t max_arcs = 0;
    for (uint32_t i = 0; dades && i < n_nodes; i++)
        if (nodes[i].ARCS_A_NOD > max_arcs) max_arcs = nodes[i].ARCS_A_NOD;
    Camp(bd_xp, 0, "ID_GRAFIC", Descripcio(371), AmpladaEnter(dades, n_nodes), 0, 0);
    Camp(bd_xp, 1, "ARCS_A_NOD", Descripcio(381), AmpladaEnter(dades, max_arcs), 0, 1);
    // With data the width is one digit, so a type must lie between 0 and 9: 12 would be stored as
    // "2".
    Camp(bd_xp, 2, "TIPUS_NODE", Descripcio(382), dades ? 1 : kAmpladaSenseDades, 0, 1);
    bd_xp->IdGrafic = 0;
    EstableixPropietatsCampsGeoTopo(bd_xp, "");
    return 3;
}

int DefineixCampsTaulaPoligons(BDXP *bd_xp, const REGISTRE_POLIGON *pols, const MESURES_POLIGON *mesures,
                               uint32_t n_pols, int tipus_mesura, uint8_t decimals, const char *unitats)
{
    // Both arrays are needed to measure the data; if either is null, all the fields take the fixed
    // width.
    const bool dades = pols != nullptr && mesures != nullptr;
    // Types 0, 1 and 2 define both the planar and the ellipsoidal fields; 0 and 1 show the
    // ellipsoidal ones, 2 the planar ones. Any other type defines the planar fields alone.
    const bool ell = tipus_mesura >= 0 && tipus_mesura <= 2;
    const bool mostra_ell = tipus_mesura == 0 || tipus_mesura == 1;
    uint32_t max_vertexs = 0, max_arcs = 0, max_polig = 0;
    double max_perim = 0, min_area = 0, max_area = 0, max_perim_e = 0, min_area_e = 0, max_area_e = 0;
    for (uint32_t i = 0; dades && i < n_pols; i++) {
        const REGISTRE_POLIGON &p = pols[i];
        if (mesures[i].NVertexs > max_vertexs) max_vertexs = mesures[i].NVertexs;
        if (p.N_ARCS > max_arcs) max_arcs = p.N_ARCS;
        if (p.N_POLIG > max_polig) max_polig = p.N_POLIG;
        // The first polygon sets the limits, so the starting zeros do not enter the range: areas
        // of 12 and 40 give 12 to 40. The minimum counts for areas because a negative one also
        // needs room for its sign.
        if (i == 0 || p.PERIMETRE > max_perim) max_perim = p.PERIMETRE;
        if (i == 0 || p.AREA < min_area) min_area = p.AREA;
        if (i == 0 || p.AREA > max_area) max_area = p.AREA;
        if (ell) {
            const MESURES_POLIGON &m = mesures[i];
            if (i == 0 || m.PerimetreEllipsoidal > max_perim_e) max_perim_e = m.PerimetreEllipsoidal;
            if (i == 0 || m.AreaEllipsoidal < min_area_e) min_area_e = m.AreaEllipsoidal;
            if (i == 0 || m.AreaEllipsoidal > max_area_e) max_area_e = m.AreaEllipsoidal;
        }
    }
    uint32_t k = 0;
    Camp(bd_xp, k++, "ID_GRAFIC", Descripcio(371), AmpladaEnter(dades, n_pols), 0, 0);
    Camp(bd_xp, k++, "N_VERTEXS", Descripcio(383), AmpladaEnter(dades, max_vertexs), 0, 0);
    CampsMesura(bd_xp, &k, "PERIMETRE", 387, dades, 0, max_perim, 0, max_perim_e, ell, mostra_ell, decimals);
    CampsMesura(bd_xp, &k, "AREA", 388, dades, min_area, max_area, min_area_e, max_area_e, ell, mostra_ell, decimals);
    Camp(bd_xp, k++, "N_ARCS", Descripcio(389), AmpladaEnter(dades, max_arcs), 0, 0);
    Camp(bd_xp, k++, "N_POLIG", Descripcio(390), AmpladaEnter(dades, max_polig), 0, 0);
    bd_xp->IdGrafic = 0;
    EstableixPropietatsCampsGeoTopo(bd_xp, unitats);
    // 6 fields, or 8 with the ellipsoidal twins of the perimeter and the area.
    return (int)k;
}

// Writes base + "A.dbf" and its "A.rel", so base is a path without extension. sense_dades changes
// only the widths: the records are still filled from arcs, which must hold n_arcs elements in
// either case.
int EscriuTaulaArcs(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double *longituds_ellipsoidals, bool ellipsoidal, const char *unitats, uint8_t sense_dades)
{
    const uint32_t esperats = longituds_ellipsoidals ? 6 : 5;
    // The flag must agree with the lengths given: checked before any field is filled, so that a table made
    // for five fields never receives six.
    if ((ellipsoidal ? 6u : 5u) != esperats) {
        MostraMissatgeErrorId(486, 987L, kModulTopDBFTaules);
        return 1;
    }
    BDXP *bd = CreaBDXP(esperats);
    if (!bd) return 1;
    DefineixCampsTaulaArcs(bd, sense_dades ? nullptr : arcs, longituds_ellipsoidals, n_arcs, n_nodes, ellipsoidal,
                           ellipsoidal, 6, unitats);
    // The ellipsoidal length takes position 3 when present, which moves NODE_INI from 3 to 4 and
    // NODE_FI from 4 to 5.
    const uint32_t k_ini = ellipsoidal ? 4 : 3;
    // The filler reads bd->Camp while EscriuTaula writes, so bd is released only after it returns,
    // on success and on failure alike.
    int r = EscriuTaula(
        bd, std::string(base) + "A.dbf", std::string(base) + "A.rel", n_arcs,
        [&](std::vector<char> &reg, uint32_t i) {
            // The identifier is the element's position in the array, so the table comes out sorted
            // by it, as CreaIndexIdGrafic_BDXP requires.
            PosaEnterTopDBFTaules(reg, bd->Camp[0], i);
            PosaEnterTopDBFTaules(reg, bd->Camp[1], arcs[i].N_VERTEXS);
            PosaRealTopDBFTaules(reg, bd->Camp[2], arcs[i].LONG_ARC);
            if (ellipsoidal) PosaRealTopDBFTaules(reg, bd->Camp[3], longituds_ellipsoidals[i]);
            PosaEnterTopDBFTaules(reg, bd->Camp[k_ini], arcs[i].NODE_INI);
            PosaEnterTopDBFTaules(reg, bd->Camp[k_ini + 1], arcs[i].NODE_FI);
        },
        false);
    AlliberaBDXP(bd);
    return r;
}

int EscriuTaulaNodes(const char *base, const REGISTRE_NODE *nodes, uint32_t n_nodes, uint8_t sense_dades)
{
    BDXP *bd = CreaBDXP(3);
    if (!bd) return 1;
    // Compares the fields defined with the 3 the table was created for; a definer changed without
    // its writer stops here, before a file is created.
    if (DefineixCampsTaulaNodes(bd, sense_dades ? nullptr : nodes, n_nodes) != 3) {
        MostraMissatgeErrorId(486, 1179L, kModulTopDBFTaules);
        AlliberaBDXP(bd);
        return 1;
    }
    // Follows the same path as the arcs with the suffix "N", but passes true at the end, so the
    // metadata version is also written to the REL.
    int r = EscriuTaula(
        bd, std::string(base) + "N.dbf", std::string(base) + "N.rel", n_nodes,
        [&](std::vector<char> &reg, uint32_t i) {
            PosaEnterTopDBFTaules(reg, bd->Camp[0], i);
            PosaEnterTopDBFTaules(reg, bd->Camp[1], nodes[i].ARCS_A_NOD);
            PosaEnterTopDBFTaules(reg, bd->Camp[2], nodes[i].TIPUS_NODE);
        },
        true);
    AlliberaBDXP(bd);
    return r;
}
