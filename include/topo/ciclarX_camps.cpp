// The standard fields of an existing polygon table recomputed from its polygon and arc files, and whether a
// layer's outer polygon has arcs.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "topo/anells_llegits.h"
#include "topo/ciclarX.h"
#include "vector/LibTop_anells.h"

namespace {

// Recomputes vertex count, perimeter and area of each polygon of a layer from its ring vertices
// and writes them into the existing table, in place. The codes below are what the table is
// searched by to find the five fields. Planar measures come straight from the stored coordinates;
// the ellipsoidal pair needs a transformation, either the caller's or one built from the layer's
// metadata through the system name chosen here. A separate check tells from the headers and the
// first polygon record whether polygon 0 has arcs.
enum : uint8_t { GT_N_VERTEXS_CICLARX_CAMPS = 4, GT_PERIMETRE_CICLARX_CAMPS = 11, GT_PERIMETREE_CICLARX_CAMPS = 12, GT_AREA_CICLARX_CAMPS = 13, GT_AREAE_CICLARX_CAMPS = 14 };

} // namespace

// The result goes to the reference system builder, except "plane", which the caller takes as
// having no transformation. A local system gives "plane" only if its identifier is empty or just
// spaces and tabs; otherwise the identifier is returned untouched.
std::string NomSistemaCapa(const METADADES_CAPA *md)
{
    if (md->SRH.tipus == SRH_SENSE_GEOREF) return "Grafic-Talvera";
    const char *id = md->SRH.HorizontalSystemIdentifier;
    bool blanc = true;
    for (const char *p = id; *p; p++) blanc = blanc && (*p == ' ' || *p == '\t');
    if (md->SRH.tipus == SRH_LOCAL && blanc) return "plane";
    return id;
}

// Returns 0 on success and 1 on failure. A negative count means the one in the polygon header;
// null polygons are read here, and a null transformation is derived from the metadata. Polygon i
// goes to table record i, so the table must follow polygon order. Records written before a failure
// stay changed.
int ActualitzaCampsPoligons(const char *fitxer_pol, int64_t n_poligons, const REGISTRE_POLIGON *poligons,
                            const TRANSFORMACIO_COORD *transformacio)
{
    SISTEMA_REFERENCIA *sr_propi = nullptr;
    TRANSFORMACIO_COORD *t_propia = nullptr;
    const TRANSFORMACIO_COORD *t = transformacio;
    BDXP *taula = nullptr;
    FILE *fpol = nullptr, *farc = nullptr;
    REGISTRE_POLIGON *pol_propis = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    AnellsLlegits anells;
    // Every exit after this point goes through here, so only what was opened or created is
    // released. The caller's polygons and transformation are never freed, as only the own copies
    // are tracked.
    auto Acaba = [&](int r) {
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        free(pol_propis);
        free(arcs);
        if (t_propia) AlliberaTransformacio(t_propia);
        if (sr_propi) AlliberaSistemaReferencia(sr_propi);
        if (taula) TancaIAlliberaBDXP(taula);
        return r;
    };
    const std::string base = [&] {
        std::string s = fitxer_pol;
        const size_t barra = s.find_last_of("/\\"), punt = s.find_last_of('.');
        // A dot counts as an extension only after the last separator: "a.b/c" stays whole, while
        // "a.b/c.pol" becomes "a.b/c" and its table "a.b/cP.dbf".
        if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
        return s;
    }();
    const std::string pol = base + ".pol", dbf = base + "P.dbf";
    if (!t) {
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(pol.c_str(), &md, nullptr, 0);
        if (r & MD_ERROR) {
            if (md) AlliberaMetadades(md);
            return Acaba(1);
        }
        const std::string nom = md ? NomSistemaCapa(md) : "plane";
        if (md) AlliberaMetadades(md);
        if (_stricmp(nom.c_str(), "plane") != 0) {
            sr_propi = CreaSistemaReferencia(nom.c_str(), nullptr, nullptr, 1);
            t_propia = sr_propi ? CreaTransformacio(sr_propi, nullptr, 5) : nullptr;
            // Failing to build the transformation is not an error: t stays null and the
            // ellipsoidal fields keep their old values.
            if (!t_propia && sr_propi) {
                AlliberaSistemaReferencia(sr_propi);
                sr_propi = nullptr;
            }
            t = t_propia;
        }
    }
    // Set only for a system created here; with a caller's transformation the geodesic ellipsoid is
    // left as it was.
    if (sr_propi) EstableixEllipsoideGeodesic(sr_propi);
    if (!(taula = LlegeixBDXPAmbREL(dbf.c_str()))) {
        MostraMissatgeErrorId(20, dbf.c_str());
        return Acaba(1);
    }
    strcpy(taula->ModeLectura, "r+b");
    taula->ModeAcces = uint32_t(DonaModeGestioMemoriaTaules());
    if (ObreFitxerBDXP(taula, -1)) {
        MostraMissatgeErrorId(3, dbf.c_str());
        return Acaba(1);
    }
    const int32_t camp_nv = CercaCampGeoTopo(taula, GT_N_VERTEXS_CICLARX_CAMPS), camp_per = CercaCampGeoTopo(taula, GT_PERIMETRE_CICLARX_CAMPS),
                  camp_area = CercaCampGeoTopo(taula, GT_AREA_CICLARX_CAMPS),
                  camp_pere = t ? CercaCampGeoTopo(taula, GT_PERIMETREE_CICLARX_CAMPS) : -1,
                  camp_areae = t ? CercaCampGeoTopo(taula, GT_AREAE_CICLARX_CAMPS) : -1;
    // Both files are only read: opened read-only.
    if (!(fpol = ObreFitxer(pol.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, pol.c_str());
        return Acaba(1);
    }
    CAPCALERA_VECTOR cp;
    if (LlegeixCapcaleraVector(fpol, ".pol", &cp)) {
        MostraMissatgeErrorId(62);
        return Acaba(1);
    }
    const uint32_t p = n_poligons < 0 ? cp.nElements : uint32_t(n_poligons);
    char arc_source[MAX_PATH] = "";
    DonaArcSourceDePol(arc_source, pol.c_str());
    if (!arc_source[0]) return Acaba(1);
    if (!(farc = ObreFitxer(arc_source, "rb"))) {
        MostraMissatgeErrorId(3, arc_source);
        return Acaba(1);
    }
    CAPCALERA_VECTOR ca;
    if (LlegeixCapcaleraVector(farc, ".arc", &ca)) {
        MostraMissatgeErrorId(62);
        return Acaba(1);
    }
    // The arc records lie behind the arc file's header; a count the file cannot hold is refused by the reader.
    if (!(arcs = LlegeixArcsVector(farc, ca.nElements, pol.c_str(), true))) return Acaba(1);
    // The polygon file is needed even when the caller supplies the records, because the rings are
    // read through it.
    if (!poligons) {
        if (!(pol_propis = LlegeixPoligonsVector(fpol, p, ca.nElements, pol.c_str(), true))) return Acaba(1);
        poligons = pol_propis;
    }
    std::vector<char> cella(taula->BytesPerRegistre + 64);
    auto Escriu = [&](int32_t camp, uint32_t registre, bool enter, double valor) {
        // A missing field counts as written, so a table with only some of the fields is still
        // updated.
        if (camp < 0) return true;
        const CAMP_BDXP &k = taula->Camp[camp];
        if (enter) snprintf(cella.data(), cella.size(), "%*u", int(k.BytesPerCamp), uint32_t(valor));
        else snprintf(cella.data(), cella.size(), "%*.*f", int(k.BytesPerCamp), int(k.decimals), valor);
        return EscriuCellaBDXP(taula, uint32_t(camp), registre, cella.data(), 1) != 0;
    };
    for (uint32_t i = 0; i < p; i++) {
        anells.n_anells = 0;
        if (anells.Llegeix(fpol, farc, arcs, nullptr, poligons, i, false))
            return Acaba(1);
        // A polygon without rings, or whose first ring is empty, keeps the values its record
        // already had.
        if (!anells.n_anells || !anells.n_vertexs[0]) continue;
        uint64_t nv = 0;
        double perimetre = 0, area = 0;
        // primer advances by the current ring's size before r moves on; swapping the two steps
        // would add the next ring's size.
        for (uint32_t r = 0, primer = 0; r < anells.n_anells; primer += anells.n_vertexs[r], r++) {
            nv += anells.n_vertexs[r];
            // No closing segment is added, so a ring must repeat its first vertex at the end.
            for (uint32_t k = primer; k + 1 < primer + anells.n_vertexs[r]; k++) {
                const PUNT_2D &a = anells.vertexs[k], &b = anells.vertexs[k + 1];
                perimetre += std::hypot(b.x - a.x, b.y - a.y);
                // Clockwise rings add and counterclockwise ones subtract, so holes running
                // opposite to their outer ring reduce the area. The square (0,0), (0,1), (1,1),
                // (1,0), (0,0) sums to 2, halved to 1.
                area += b.x * a.y - a.x * b.y;
            }
        }
        area /= 2;
        bool be = Escriu(camp_nv, i, true, double(nv)) && Escriu(camp_per, i, false, perimetre) && Escriu(camp_area, i, false, area);
        if (be && t && (camp_pere >= 0 || camp_areae >= 0)) {
            // The vertices are transformed in place, so the planar measures must already be done.
            TransformaPuntsPerParts(t, anells.vertexs, anells.n_vertexs, anells.n_anells);
            const double pere = LongitudGeodesicaPerParts(anells.vertexs, anells.n_vertexs, anells.n_anells);
            const double areae = std::fabs(AreaEllipsoidalPoligonSobreescrivint(anells.vertexs, anells.n_vertexs, anells.n_anells));
            be = Escriu(camp_pere, i, false, pere) && Escriu(camp_areae, i, false, areae);
        }
        if (!be) {
            MostraMissatgeErrorId(40, dbf.c_str());
            return Acaba(1);
        }
    }
    return Acaba(0);
}

// Moves the file position when it has to read the record. A failed seek or short read gives false,
// the same answer as no arcs.
bool Poligon0TeArcs(FILE *fpol, const CAPCALERA_VECTOR *cap_pol, const CAPCALERA_VECTOR *cap_arc)
{
    if ((cap_pol->flags & VEC_POL_INDEPENDENTS) || !(cap_pol->flags & VEC_ESTRUCTURAT)) return false;
    // With at most one polygon the answer is true without looking at the record.
    if (cap_pol->nElements <= 1) return true;
    uint8_t r[MIDA_REGISTRE_POLIGON];
    // Polygon 0's record follows the header and one sides entry per arc, hence the arc count from
    // the arc file; the 64-bit product avoids overflow.
    if (_fseeki64(fpol, MIDA_CAPCALERA_VECTOR + int64_t(MIDA_COSTATS_ARC) * cap_arc->nElements, SEEK_SET) ||
        fread(r, 1, sizeof r, fpol) != sizeof r)
        return false;
    uint32_t n_arcs;
    memcpy(&n_arcs, r + 32, 4);
    return n_arcs != 0;
}
