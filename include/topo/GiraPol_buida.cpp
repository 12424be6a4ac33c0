// The empty polygon layer: the polygon file with one side record (0, 0) per arc and the outer polygon's
// record, its table with the standard fields and the outer polygon's record, and its documentation file.
#include <algorithm>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "general/ini.h"
#include "rel/bdsenserel.h"
#include "rel/nomrel.h"
#include "topo/GiraPol_buida.h"
#include "vector/TopDBF_taules.h"

namespace {

// A zero-length write counts as success; otherwise a short write, as on a full disk, gives false.
bool EscriuTotBuida(FILE *f, const void *b, size_t n) { return n == 0 || fwrite(b, 1, n, f) == n; }

} // namespace

// The steps depend on each other: the arc header gives the number of side records, the finished
// polygon file is followed by its table, and the documentation is written from the table's
// descriptor. The descriptor t is released by hand on each failure until the documentation takes
// it over.
int CreaCapaPoligonsBuida(const char *pol, const char *arc, const char *titol, uint8_t decimals, uint32_t opcions)
{
    if (!pol || !*pol || !arc || !*arc) {
        MostraMissatgeErrorId(486, long(__LINE__), "GiraPol");
        return 1;
    }
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense - 6, pol);
    const std::string dbf = std::string(sense) + "P.dbf";
    // An existing layer is never overwritten by a new empty one.
    for (const std::string &f : {std::string(pol), dbf})
        if (AccesFitxer(f.c_str(), 0) == 0) {
            MostraMissatgeErrorId(1307, f.c_str());
            return 1;
        }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "POL");
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    // Topological polygons mark the file as structured; without that option the polygons are
    // flagged as independent. The two flags are alternatives and are not combined here.
    cap.flags = (opcions & CAPA_POL_BUIDA_TOPOLOGICA) ? VEC_ESTRUCTURAT : VEC_POL_INDEPENDENTS;
    cap.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    // The count is 1 and not 0 because the outer polygon has a record of its own, number 0, even
    // with no arcs in its list.
    cap.nElements = 1;
    FILE *f = ObreFitxer(pol, "wb");
    if (!f) {
        MostraMissatgeErrorId(51, pol);
        return 1;
    }
    if (EscriuCapcaleraVector(f, &cap) != 0) {
        fclose(f);
        MostraMissatgeErrorId(24);
        return 1;
    }
    // The arc file is opened only to read its header, and is closed before the result is tested.
    // The polygon file is already open at this point, so each early return below has to close it.
    FILE *fa = ObreFitxer(arc, "rb");
    if (!fa) {
        fclose(f);
        MostraMissatgeErrorId(3, arc);
        return 1;
    }
    CAPCALERA_VECTOR ca;
    const bool llegida = LlegeixCapcaleraVector(fa, ".arc", &ca) == 0;
    fclose(fa);
    if (!llegida) {
        fclose(f);
        MostraMissatgeErrorId(62);
        return 1;
    }
    // Only versions 1.0 and 1.1 are accepted, for example 1.2 and 2.0 are refused, since the
    // element count taken from this header fixes the layout of the polygon file.
    if (ca.VersioMajor != 1 || ca.VersioMinor > 1) {
        fclose(f);
        MostraMissatgeErrorId(167);
        return 1;
    }
    const uint32_t n_arcs = ca.nElements;
    bool be = true;
    {
        // Eight bytes are the two 4-byte polygon numbers of an arc, one for each side; zero in
        // both says that the outer polygon lies on either side.
        const uint8_t costats[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // The first failed write ends the loop, and be carries the failure past the record to the
        // common close and message below.
        for (uint32_t i = 0; be && i < n_arcs; i++) be = EscriuTotBuida(f, costats, sizeof costats);
        REGISTRE_POLIGON p{};
        p.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        // The arc list would start right after the single record, which is the end of the file, so
        // the list is empty. With 3 arcs the offset is the header size plus 24 plus one record
        // size. EsborraPoligonFitxerPol relies on these offsets to find where a list begins and
        // ends.
        p.OffsetLlistaArcs = uint32_t(MIDA_CAPCALERA_VECTOR + 8ull * n_arcs + MIDA_REGISTRE_POLIGON);
        uint8_t r[MIDA_REGISTRE_POLIGON];
        CodificaRegistrePoligon(r, &p);
        be = be && EscriuTotBuida(f, r, sizeof r);
    }
    // fclose comes first in the condition so that the file is closed even when a write has already
    // failed.
    if (fclose(f) != 0 || !be) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    const bool dos_per = opcions & CAPA_POL_BUIDA_PERIMETRES, dos_area = opcions & CAPA_POL_BUIDA_AREES;
    // Six fields are fixed and each option adds one, giving 6 to 8. This must equal the number of
    // Camp calls below, because Camp writes to the next slot without checking the bound.
    const uint32_t n_camps = 6 + (dos_per ? 1 : 0) + (dos_area ? 1 : 0);
    BDXP *t = CreaBDXP(n_camps);
    if (!t) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    const std::string amb_proj = FormataText("%s (%s)", FormataMissatge(387).c_str(), FormataMissatge(1069).c_str());
    const std::string amb_ell = FormataText("%s (%s)", FormataMissatge(387).c_str(), FormataMissatge(1070).c_str());
    const std::string area_proj = FormataText("%s (%s)", FormataMissatge(388).c_str(), FormataMissatge(1069).c_str());
    const std::string area_ell = FormataText("%s (%s)", FormataMissatge(388).c_str(), FormataMissatge(1070).c_str());
    char sup[64] = "";
    DonaUnitatSuperficie(sup, "m", sizeof sup);
    uint32_t k = 0;
    // Fills slot k and moves on, so the order of the calls is the order of the fields in the
    // table, and k ends as the number of fields for the record loop below. Units are touched only
    // when mostra is true, and a null unitats then leaves the unit text as it was.
    auto Camp = [&](const char *nom, const std::string &desc, uint32_t amplada, uint8_t d, bool visible, const char *unitats,
                    bool mostra) {
        OmpleCampBDXP(&t->Camp[k], nom, desc.c_str(), 'N', amplada, d, visible ? 1 : 0);
        if (mostra) {
            if (unitats) CopiaCadenaAcotada(t->Camp[k].unitats, unitats, sizeof t->Camp[k].unitats);
            t->Camp[k].MostrarUnitats = 1;
        }
        k++;
    };
    Camp("ID_GRAFIC", FormataMissatge(371), 10, 0, false, nullptr, false);
    Camp("N_VERTEXS", FormataMissatge(383), 10, 0, false, nullptr, false);
    Camp("PERIMETRE", dos_per ? amb_proj : FormataMissatge(387), 21, decimals, !(opcions & CAPA_POL_BUIDA_MOSTRA_PERIMETREE), nullptr, true);
    // One option creates the ellipsoidal field and another picks which of the pair is visible:
    // 0x100 alone shows PERIMETRE and hides PERIMETREE, while 0x300 does the reverse. The area
    // pair follows the same pattern with 0x400 and 0x800.
    if (dos_per) Camp("PERIMETREE", amb_ell, 21, decimals, (opcions & CAPA_POL_BUIDA_MOSTRA_PERIMETREE) != 0, "m", true);
    Camp("AREA", dos_area ? area_proj : FormataMissatge(388), 21, decimals, !(opcions & CAPA_POL_BUIDA_MOSTRA_AREAE), nullptr, true);
    if (dos_area) Camp("AREAE", area_ell, 21, decimals, (opcions & CAPA_POL_BUIDA_MOSTRA_AREAE) != 0, sup, true);
    Camp("N_ARCS", FormataMissatge(389), 10, 0, false, nullptr, false);
    Camp("N_POLIG", FormataMissatge(390), 10, 0, false, nullptr, false);
    // Index of ID_GRAFIC, which therefore has to stay the first Camp call; EsborraPoligonConjunt
    // refuses a table whose index is out of range.
    t->IdGrafic = 0;
    EstableixPropietatsCampsGeoTopo(t, "m");
    PreparaCapcaleraBDXP(t);
    strcpy(t->ModeLectura, "wb");
    if (CreaDBFDeBDXP(t, dbf.c_str(), 0) != 1) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    TancaFitxerBDXP(t, -1);
    strcpy(t->ModeLectura, "r+b");
    // A dBase record begins with its deletion mark, and a space means that the record is live.
    std::string r = " ";
    for (uint32_t i = 0; i < k; i++) {
        const CAMP_BDXP &c = t->Camp[i];
        // Each zero is right-aligned to the field's width: width 10 gives nine spaces and "0", and
        // width 21 with 2 decimals gives 17 spaces and "0.00". This makes the record's ID_GRAFIC
        // 0, the number of the outer polygon.
        r += FormataText("%*.*f", int(c.BytesPerCamp), int(c.decimals), 0.0); // "0" alone for an integer field
    }
    r.resize(t->BytesPerRegistre, ' ');
    bool escrit = ObreFitxerBDXP(t, -1) == 0 && EscriuRegistreBDXP(t, 0, r.data()) != 0;
    if (escrit) {
        // The count is raised only once the record has been written, and is then saved to the
        // file.
        t->nRegistres = 1;
        escrit = DesaNRegistresBDXP(t) != 0;
    }
    TancaFitxerBDXP(t, -1);
    if (!escrit) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(40, dbf.c_str());
        return 1;
    }
    // The table's description (fields, graphic identifier) in the layer's documentation file.
    const std::string rel = DonaNomFitxerREL(pol, nullptr, 0);
    CopiaCadenaAcotada(t->NomFitxer, dbf.c_str(), sizeof t->NomFitxer);
    // An empty documentation name and a failed creation both end as a null bd, so one check
    // handles them.
    BD_TAULA *bd = rel.empty() ? nullptr : CreaBDDeDBFSenseREL(t, "");
    if (!bd) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(64);
        return 1;
    }
    bd->TipusRelacio = RELACIO_1_N_DICC;
    // The result is held back until bd has been released; t is still needed afterwards, both on
    // the failure path and for the full documentation.
    const int desat_taula = DesaRELDeTaula(rel.c_str(), bd, 0);
    AlliberaBD(bd);
    free(bd);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    if (desat_taula != 0) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(64);
        return 1;
    }
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(264);
        return 1;
    }
    md->VisioGeneral.objects = 'P';
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, t, RELACIO_1_N_DICC); // the record owns the descriptor now
    // A null title leaves the field as CreaMetadades set it, with no fallback to the file name as
    // in CreaConjuntArcNodBuit.
    if (titol) CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol, std::min<size_t>(sizeof md->identificacio.DatasetTitle[0], 256));
    CopiaCadenaAcotada(md->VisioGeneral.AspectesTecnics.ArcSource, arc,
                       std::min<size_t>(sizeof md->VisioGeneral.AspectesTecnics.ArcSource, 261));
    ActualitzaMetadadesGlobalsDeBandes(md);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pol);
    // The result is tested only after the documentation, and t with it, has been released, so
    // success and failure share the cleanup.
    const int desat = EscriuMetadades(pol, md, 1);
    AlliberaMetadades(md);
    if (desat != 0) {
        MostraMissatgeErrorId(64);
        return 1;
    }
    // Comes last, so the link with the arc file is made only when the polygon file, table and
    // documentation have all been written.
    AfegeixCiclatAArc(arc, pol);
    return 0;
}
