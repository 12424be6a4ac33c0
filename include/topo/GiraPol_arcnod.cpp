// An arc-node set that holds no element yet: the files that new arcs and nodes are appended to.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "refsys/llistes_sr.h"
#include "topo/GiraPol.h"
#include "vector/TopDBF_taules.h"

namespace {

// The element file holding only its header; 0, or 1 after message 51 or 24.
int EscriuCapcaleraSolaArcNod(const std::string &nom, const CAPCALERA_VECTOR &cap)
{
    // Opening with "wb" empties a file that already exists, so CreaConjuntArcNodBuit asks for
    // confirmation on the whole list of names before the first call here.
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    if (!f) {
        MostraMissatgeErrorId(51, nom.c_str());
        return 1;
    }
    // The write result is kept rather than returned at once, so that fclose runs in both cases;
    // buffered bytes may reach the disk only at the close, which is why its result counts too.
    const bool escrit = EscriuCapcaleraVector(f, &cap) == 0;
    if (fclose(f) != 0 || !escrit) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

// The table's file made from its definition (t then owned by the documentation written here) and the REL
// of the element file, with its main table, title, reference system, units and lineage. 0, or 1 after a
// message.
int CreaTaulaIRelArcNod(BDXP *t, const std::string &dbf, const std::string &rel, const std::string &element, char objecte,
                        uint8_t relacio, const std::string &titol)
{
    strcpy(t->ModeLectura, "wb");
    // From this call on the descriptor belongs to this function: each failure before the
    // documentation takes it over releases it here, and the caller never frees t.
    if (CreaDBFDeBDXP(t, dbf.c_str(), ModeAvisosBD == 1) != 1) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    TancaFitxerBDXP(t, -1);
    // The file now exists, so the mode changes from creating to updating; a later opening with
    // "wb" would empty it.
    strcpy(t->ModeLectura, "r+b");
    CopiaCadenaAcotada(t->NomFitxer, dbf.c_str(), sizeof t->NomFitxer);
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(264);
        return 1;
    }
    md->VisioGeneral.objects = objecte;
    // Whatever table the new documentation started with is released before its slot is filled with
    // t. After the next line AlliberaMetadades releases t as well, so no later path may call
    // AlliberaBDXP on it.
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, t, relacio);
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), std::min<size_t>(sizeof md->identificacio.DatasetTitle[0], 256));
    char id[256] = "", unitats[256] = "";
    DonaSistemaReferenciaPerDefecte(id, unitats);
    // With no default reference system the identifier becomes "plane", and the same text goes both
    // into the field and to AssignaSRHMetadades, so the two agree.
    if (!id[0]) strcpy(id, "plane");
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(md, id);
    // Empty units and "pixels" both become the "STB#T_pixels" key; other units, such as "m", are
    // stored as they come.
    const char *u = !unitats[0] || strcmp(unitats, "pixels") == 0 ? "STB#T_pixels" : unitats;
    CopiaCadenaAcotada(md->SRH.unitats, u, std::min<size_t>(sizeof md->SRH.unitats, 67));
    ActualitzaMetadadesGlobalsDeBandes(md);
    // A lineage failure sets r, which skips writing the REL but still reaches the cleanup below.
    int r = AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, element.c_str()) ? 1 : 0;
    // A documentation file that cannot be written leaves the set without its table: a failure.
    if (!r && EscriuMetadades(rel.c_str(), md, 0) != 0) {
        MostraMissatgeErrorId(51, rel.c_str());
        r = 1;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    AlliberaMetadades(md);
    return r;
}

} // namespace

// Works in two independent halves, nodes first and arcs second, that share one header structure; a
// failure in the node half returns before the arc files are touched.
int CreaConjuntArcNodBuit(const char *arc, const char *titol, uint8_t decimals, uint32_t opcions, int que)
{
    if (!arc || !arc[0] || que < CONJUNT_BUIT_TOT || que > CONJUNT_BUIT_NODES) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    char sense[MAX_PATH];
    // The six bytes held back let the stem take the longest suffix, such as "N.dbf" with five
    // characters, and its terminator within MAX_PATH.
    TreuExtensio(sense, sizeof sense - 6, arc);
    const std::string stem = sense;
    // Each half is excluded only by the request for the other one, so CONJUNT_BUIT_TOT leaves both
    // true.
    const bool nodes = que != CONJUNT_BUIT_ARCS, arcs = que != CONJUNT_BUIT_NODES;
    std::vector<std::string> fitxers;
    if (nodes) fitxers.insert(fitxers.end(), {stem + ".nod", stem + "N.dbf", stem + "N.rel"});
    if (arcs) fitxers.insert(fitxers.end(), {stem + ".arc", stem + "A.dbf", stem + "A.rel"});
    // An existing layer is not written over unless the user agrees, as the other layer writers ask.
    for (const std::string &f : fitxers)
        if (AccesFitxer(f.c_str(), 0) == 0 && !ConfirmaSobreescriure(f.c_str(), 1)) return 1;
    const std::string nom = titol && titol[0] ? titol : DonaNomFitxer(stem.c_str());
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = (opcions & CONJUNT_BUIT_SENSE_ESTRUCTURAT) ? 0 : VEC_ESTRUCTURAT;
    // The box is inverted, with a huge minimum and a hugely negative maximum, so that extending it
    // by a first coordinate of 5 gives 5 to 5.
    cap.envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    cap.nElements = 0;
    if (nodes) {
        strcpy(cap.tipus, "NOD");
        if (EscriuCapcaleraSolaArcNod(stem + ".nod", cap)) return 1;
        BDXP *t = CreaBDXP(3);
        if (!t) {
            MostraMissatgeErrorId(51, (stem + "N.dbf").c_str());
            return 1;
        }
        DefineixCampsTaulaNodes(t, nullptr, 0);
        if (CreaTaulaIRelArcNod(t, stem + "N.dbf", stem + "N.rel", stem + ".nod", 'N', RELACIO_1_N_DICC,
                                FormataText("%s [%s]", nom.c_str(), FormataMissatge(1161).c_str())))
            return 1;
    }
    if (!arcs) return 0;
    strcpy(cap.tipus, "ARC");
    // The 3D flag is added only after the node header has been written from the same structure, so
    // it marks the arc file alone.
    if (opcions & CONJUNT_BUIT_3D) cap.flags |= VEC_3D;
    if (EscriuCapcaleraSolaArcNod(stem + ".arc", cap)) return 1;
    const bool ell = (opcions & CONJUNT_BUIT_LONG_ELLIPSOIDAL) != 0;
    // The ellipsoidal length needs a sixth field; the count reserved here has to match what
    // DefineixCampsTaulaArcs fills in for the same ell.
    BDXP *t = CreaBDXP(ell ? 6 : 5);
    if (!t) {
        MostraMissatgeErrorId(51, (stem + "A.dbf").c_str());
        return 1;
    }
    DefineixCampsTaulaArcs(t, nullptr, nullptr, 0, 0, ell, ell, decimals, "m");
    return CreaTaulaIRelArcNod(t, stem + "A.dbf", stem + "A.rel", stem + ".arc", 'A', RELACIO_1_1,
                               FormataText("%s [%s]", nom.c_str(), FormataMissatge(1158).c_str()));
}
