// The topology of a structured layer as plain DBF tables: each arc's polygons on its two sides (LFRT.DBF),
// each polygon's boundary arcs (VORA.DBF), each arc's end nodes (INFI.DBF) and each node's arcs (CONV.DBF);
// and whether a point file carries the label-point mark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "rel/L_REL_qx.h"
#include "rel/bdsenserel.h"
#include "rel/nomrel.h"
#include "rel/taulesassoc.h"
#include "vector/TopDBF.h"
#include "rel/versrel.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

// Turns the topology of a structured layer into relation tables and links each one into the
// documentation of the layer whose elements it lists. The four EscriuRelacio functions share one
// path: read and check the layer, build each record as text, write the table with
// EscriuTaulaRelacions and pass its descriptor to EnllacaTaulaRelacions, which releases it. A
// record's text opens with the deletion flag and then follows the field list, so order and widths
// must agree in both. The last function stands apart and tests one header flag of a point file.
const char kModulVudeziv2Relacions[] = "..\\..\\..\\..\\..\\include\\topo\\vudeziv2";

// One field of a relation table. Its position in the vector is its field number, and amplada must
// equal the width of the text the records give it.
struct CampRelacio {
    const char *nom;
    unsigned descripcio;
    char tipus;
    uint32_t amplada;
    uint8_t tractament;
    unsigned separador = 0; // the message shown before the field, 0 none
    bool segona_forma = false;
};

// The second form only drops the line break before the title.
std::string TextSeparadorRelacions(unsigned id, bool segona_forma)
{
    const std::string m = FormataMissatge(id);
    return segona_forma ? FormataText("<HTML><b><i>%s:</i></b><br></HTML>", m.c_str())
                        : FormataText("<HTML><br><b><i>%s:</i></b><br></HTML>", m.c_str());
}

std::string ArrelRelacions(const char *nom)
{
    char b[MAX_PATH];
    TreuExtensio(b, sizeof b, nom);
    return b;
}

// The REL4 test of a layer file's documentation: message 452 naming the file otherwise.
bool EsREL4Relacions(const std::string &fitxer, const char *sufix)
{
    // The suffix replaces the extension: a layer "x.pol" with "P.rel" is documented in "xP.rel".
    const std::string rel = ArrelRelacions(fitxer.c_str()) + sufix;
    if (EsVersioREL4(rel.c_str())) return true;
    MostraMissatgeErrorId(452, fitxer.c_str());
    return false;
}

// Opens the file and checks its header: null after message 3, 62 or 167.
FILE *ObreCapcaleraRelacions(const std::string &fitxer, const char *extensio, CAPCALERA_VECTOR *cap)
{
    FILE *f = ObreFitxer(fitxer.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, fitxer.c_str());
        return nullptr;
    }
    if (!LlegeixCapcaleraTopologia(f, extensio, cap)) {
        fclose(f);
        return nullptr;
    }
    // The file is left open and the caller has to close it.
    return f;
}

uint64_t MidaFitxerRelacions(FILE *f)
{
    // The position is left at the end, so a reader must seek afterwards. A failure counts as size
    // 0, which makes any block that is not empty fail its check.
    if (fseek(f, 0, SEEK_END) != 0) return 0;
    const long m = ftell(f);
    return m < 0 ? 0 : uint64_t(m);
}

// n entries of mida bytes at offset, each checked against the file first; false after message 20.
bool LlegeixBlocRelacions(FILE *f, uint64_t offset, uint64_t n, uint32_t mida, std::vector<uint8_t> *b,
                          const std::string &nom)
{
    const uint64_t total = MidaFitxerRelacions(f);
    // offset is tested first so that total - offset cannot wrap: in a file of 100 bytes, 3 entries
    // of 5 at offset 90 need 15 where 10 remain and are refused. This comes before the resize, so
    // a bad count cannot ask for huge memory.
    if (offset > total || n * mida > total - offset || fseek(f, (long)offset, SEEK_SET) != 0) {
        MostraMissatgeErrorId(20, nom.c_str());
        return false;
    }
    b->resize(size_t(n * mida));
    if (n && fread(b->data(), mida, size_t(n), f) != n) {
        MostraMissatgeErrorId(20, nom.c_str());
        return false;
    }
    return true;
}

// The output's name: the one given when it may be written, else a new numbered one in the layer's folder.
std::string NomSortidaRelacions(const char *sortida, const std::string &capa, const char *nom_base)
{
    // A refusal to overwrite does not stop the work; it leads to a new name in the layer's folder.
    if (sortida && *sortida && ConfirmaSobreescriure(sortida, 2) == 1) return sortida;
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, capa.c_str());
    char *nou = DonaNomFitxerUnicNumerat(carpeta, nom_base);
    // With no name to be had the text is empty, and EscriuTaulaRelacions reports that as message
    // 264.
    std::string r = nou ? nou : "";
    free(nou);
    return r;
}

// The table: its fields, then one record per text, written beside its name and put in place whole.
int EscriuTaulaRelacions(const std::string &nom, const std::vector<CampRelacio> &camps,
                         const std::vector<std::string> &registres, BDXP **descriptor)
{
    if (nom.empty()) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    BDXP *t = CreaBDXP(uint32_t(camps.size()));
    if (!t) return 1;
    for (uint32_t i = 0; i < camps.size(); i++) {
        OmpleCampBDXP(&t->Camp[i], camps[i].nom, FormataMissatge(camps[i].descripcio).c_str(), camps[i].tipus,
                      camps[i].amplada, 0, CAMP_VISIBLE);
        t->Camp[i].TractamentVariable = camps[i].tractament;
    }
    // Done once the fields have their widths, because the record length compared next depends on
    // them.
    PreparaCapcaleraBDXP(t);
    // A text longer than the record would be cut by the resize further down; it is refused here,
    // before any file is created.
    for (const std::string &r : registres)
        if (r.size() > t->BytesPerRegistre) {
            AlliberaBDXP(t);
            MostraMissatgeErrorId(486, (long)__LINE__, kModulVudeziv2Relacions);
            return 1;
        }
    EscripturaConjunta escriptura(nom.c_str());
    std::string treball;
    if (!escriptura.NomTreball(nom.c_str(), false, &treball)) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(51, nom.c_str());
        return 1;
    }
    strcpy(t->ModeLectura, "wb");
    // The table is created empty; the true count is saved only after every record has been
    // written.
    t->nRegistres = 0;
    if (!CreaDBFDeBDXP(t, treball.c_str(), 1)) {
        AlliberaBDXP(t);
        return 1;
    }
    // Creation and writing use different modes: the file made with "wb" is closed and opened again
    // with "r+b" to put records in by number.
    TancaFitxerBDXP(t, -1);
    strcpy(t->ModeLectura, "r+b");
    if (ObreFitxerBDXP(t, -1)) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    std::string r;
    for (uint32_t j = 0; j < registres.size(); j++) {
        r = registres[j];
        // A short text is filled with spaces to the full record, so the fields missing at its end
        // are blank.
        r.resize(t->BytesPerRegistre, ' ');
        if (!EscriuRegistreBDXP(t, j, r.data())) {
            TancaFitxerBDXP(t, -1);
            AlliberaBDXP(t);
            MostraMissatgeErrorId(40, nom.c_str());
            return 1;
        }
    }
    t->nRegistres = uint32_t(registres.size());
    // The result is kept aside so that the file is closed whether or not the count was saved.
    const bool desat = DesaNRegistresBDXP(t) != 0;
    TancaFitxerBDXP(t, -1);
    if (!desat) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(40, nom.c_str());
        return 1;
    }
    // The replacement waits until the working file is complete and closed; the errors before this
    // point return without asking for it.
    escriptura.Substituira(nom.c_str(), treball.c_str());
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        AlliberaBDXP(t);
        MostraMissatgeErrorId(51, nom.c_str());
        return 1;
    }
    // From here the descriptor must name the final table, since that is what gets linked into the
    // documentation.
    snprintf(t->NomFitxer, sizeof t->NomFitxer, "%s", nom.c_str());
    for (uint32_t i = 0; i < camps.size(); i++) {
        if (!camps[i].separador) continue;
        // The text belongs to the descriptor, so the old one is freed before a new copy takes its
        // place.
        free(t->Camp[i].separador.text[0]);
        t->Camp[i].separador.text[0] = strdup(TextSeparadorRelacions(camps[i].separador, camps[i].segona_forma).c_str());
    }
    *descriptor = t;
    return 0;
}

// The main table of a layer's documentation: a DBF with a graphic identifier, or null after message 9074
// or 359.
BDXP *TaulaPrincipalRelacions(BD_TAULA *bd)
{
    if (bd->TipusBD != BD_DBF || !bd->descriptor) {
        MostraMissatgeErrorId(9074);
        return nullptr;
    }
    BDXP *b = static_cast<BDXP *>(bd->descriptor);
    // An IdGrafic outside the field range means that the table has no graphic identifier.
    if (b->IdGrafic >= b->ncamps) {
        MostraMissatgeErrorId(359);
        return nullptr;
    }
    return b;
}

// Whether every identifier of the table's elements has exactly one record.
bool UnRegistrePerIdRelacions(BDXP *b, uint32_t n_elements)
{
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    // A failure here is not reported and counts as no, so the caller keeps the more general kind
    // of relation.
    if (!f) return false;
    const CAMP_BDXP &c = b->Camp[b->IdGrafic];
    INDEX_ID_GRAFIC *index = CreaIndexIdGrafic_DBF(f, n_elements, b->nRegistres, b->OffsetPrimerRegistre,
                                                   b->BytesPerRegistre, c.BytesAcumulats, c.BytesPerCamp);
    fclose(f);
    if (!index) return false;
    bool un = true;
    // Stops at the first identifier with no record or with several.
    for (uint32_t i = 0; i < n_elements && un; i++) un = index[i].NRegistresId == 1;
    free(index);
    return un;
}

// The relation table linked into the owner's documentation as an associated table of its graphic
// identifier, the other layer's table linked from the given fields of the relation table, the separator
// before the owner's next field, and the process in the owner's lineage. 0, or 1 after its message.
struct EnllacAltraTaula {
    // Field number in the relation table, where 0 is the owner's identifier and the links start at
    // 1.
    uint32_t camp;
    const char *alies;
};
// Takes over relacio and releases it on every return. The owner's documentation is written only at
// the end, so an earlier failure leaves it as it was, although the relation table already exists
// on disk.
int EnllacaTaulaRelacions(const std::string &propietari, BDXP *relacio, const char *alies, uint8_t tipus,
                          int tipus_si_un, uint32_t n_elements, unsigned separador, const std::string &altra,
                          const std::vector<EnllacAltraTaula> &enllacos)
{
    METADADES_CAPA *md = nullptr;
    // Runs on each return below. It holds the address of md, not its value, because md is filled
    // only after the guard is built.
    struct Allibera {
        METADADES_CAPA **md;
        BDXP *relacio;
        ~Allibera()
        {
            AlliberaMetadades(*md);
            if (relacio) AlliberaBDXP(relacio);
        }
    } allibera{&md, relacio};
    if ((LlegeixMetadades(propietari.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) return 1;
    BDXP *taula = TaulaPrincipalRelacions(&md->taula);
    if (!taula) return 1;
    // A negative tipus_si_un turns this test off. Otherwise a table with exactly one record per
    // element changes the kind, for instance from RELACIO_N_N to RELACIO_1_N.
    if (tipus_si_un >= 0 && UnRegistrePerIdRelacions(taula, n_elements)) tipus = uint8_t(tipus_si_un);
    // The separator goes to the first field after the identifier that has a kind.
    for (uint32_t i = taula->IdGrafic + 1; i < taula->ncamps; i++)
        if (taula->Camp[i].visible != CAMP_AMAGAT) {
            free(taula->Camp[i].separador.text[0]);
            taula->Camp[i].separador.text[0] = strdup(TextSeparadorRelacions(separador, false).c_str());
            break;
        }
    BD_TAULA *rel = CreaBDDeDBFSenseREL(relacio, nullptr);
    if (!rel) return 1;
    // The treatments are set again on rel's own descriptor, as that is the one that goes into the
    // documentation while relacio is released.
    for (uint32_t i = 0; i < relacio->ncamps; i++) {
        BDXP *copia = static_cast<BDXP *>(rel->descriptor);
        copia->Camp[i].TractamentVariable = relacio->Camp[i].TractamentVariable;
    }
    free(rel->alies);
    free(rel->alies_join);
    rel->alies = strdup(alies);
    rel->alies_join = strdup(alies);
    BD_TAULA altra_bd{};
    char ext[8];
    // The other layer's extension decides the suffix of its documentation file.
    DonaExtensioFitxer(ext, sizeof ext, altra.c_str());
    const std::string rel_altra = ArrelRelacions(altra.c_str()) + DonaSufixRELDExtensio(ext);
    if (ObreTaulaDeCapa(rel_altra.c_str(), &altra_bd, nullptr, 0) != 0) {
        AlliberaBD(rel);
        free(rel);
        return 1;
    }
    BDXP *altra_taula = TaulaPrincipalRelacions(&altra_bd);
    if (!altra_taula) {
        AlliberaBD(&altra_bd);
        AlliberaBD(rel);
        free(rel);
        return 1;
    }
    // Each link needs its own copy, because the field it hangs from keeps the contents: the arc
    // and polygon table links the polygons twice, as POL_ESQ from field 1 and as POL_DRET from
    // field 2.
    for (const EnllacAltraTaula &e : enllacos) {
        BD_TAULA copia{};
        if (CopiaBD(&copia, &altra_bd)) {
            AlliberaBD(&altra_bd);
            AlliberaBD(rel);
            free(rel);
            return 1;
        }
        free(copia.alies);
        free(copia.alies_join);
        copia.alies = strdup(e.alies);
        copia.alies_join = strdup(e.alies);
        // Many relation records can name the same element of the other layer, and each names at
        // most one.
        copia.TipusRelacio = RELACIO_N_1_DICC;
        if (AfegeixTaulaAssociadaCamp(&copia, static_cast<BDXP *>(copia.descriptor)->IdGrafic, &static_cast<BDXP *>(rel->descriptor)->Camp[e.camp],
                                      nullptr, nullptr)) {
            AlliberaBD(&copia);
            AlliberaBD(&altra_bd);
            AlliberaBD(rel);
            free(rel);
            return 1;
        }
    }
    // The links hold their own copies, so the table they were copied from can go.
    AlliberaBD(&altra_bd);
    rel->TipusRelacio = tipus;
    // Comes after the links above, since rel's contents pass to the owner's field here. Field 0 of
    // the relation table is matched with the owner's graphic identifier.
    if (AfegeixTaulaAssociadaCamp(rel, 0, &taula->Camp[taula->IdGrafic], nullptr, nullptr)) {
        AlliberaBD(rel);
        free(rel);
        return 1;
    }
    free(rel); // its contents belong to the owner's field now
    // The process is added before the write below so that the same write saves it.
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, propietari.c_str());
    if (EscriuMetadades(propietari.c_str(), md, 2048)) return 1;
    return 0;
}

// A number right-aligned in its width, or blanks for a value that names no element (a side of -1 or -2).
std::string NumeroRelacions(int64_t v, uint32_t amplada)
{
    // In a width of 3, 7 becomes "  7" and -1 three spaces. The width is only a minimum: a longer
    // number would push the following fields out of place, so amplada must fit the largest value.
    if (v < 0) return std::string(amplada, ' ');
    return FormataText("%*llu", int(amplada), (unsigned long long)v);
}

// The polygon layer with its arc source: headers checked, the per-arc sides, the polygon records.
struct CapaPoligonsRelacions {
    std::string pol, arc;
    CAPCALERA_VECTOR cap_pol{}, cap_arc{};
    std::vector<COSTATS_ARC> costats;
    std::vector<REGISTRE_POLIGON> poligons;
    // Stays open after the layer is read because the boundary lists of the polygons are read from
    // it later.
    FILE *fpol = nullptr;
    ~CapaPoligonsRelacions()
    {
        if (fpol) fclose(fpol);
    }
};

int LlegeixCapaPoligonsRelacions(const char *capa, CapaPoligonsRelacions *c)
{
    c->pol = ArrelRelacions(capa) + ".pol";
    if (!EsREL4Relacions(c->pol, "P.rel")) return 1;
    if (!(c->fpol = ObreCapcaleraRelacions(c->pol, "pol", &c->cap_pol))) return 1;
    // A layer with groups is accepted only when it is also structured.
    if ((c->cap_pol.flags & VEC_POL_GRUPS) && !(c->cap_pol.flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeError((FormataMissatge(7305) + "\n" + FormataMissatge(7306)).c_str());
        return 1;
    }
    char arc_source[MAX_PATH];
    // The arc file is not guessed from the polygon layer's name; the layer itself says which one
    // it is.
    if (!DonaArcSourceDePol(arc_source, c->pol.c_str())[0]) return 1;
    c->arc = arc_source;
    if (!EsREL4Relacions(c->arc, "A.rel")) return 1;
    FILE *farc = ObreCapcaleraRelacions(c->arc, "arc", &c->cap_arc);
    if (!farc) return 1;
    // Only the header of the arc file is needed, for its element count; the sides of the arcs come
    // from the polygon file.
    fclose(farc);
    const uint32_t a = c->cap_arc.nElements, p = c->cap_pol.nElements;
    // With no arcs nothing is read and costats stays empty, so a null result below can only mean a
    // failure.
    if (a) {
        COSTATS_ARC *s = LlegeixCostatsArcsPol(c->fpol, a, c->pol.c_str(), true);
        if (!s) return 1;
        c->costats.assign(s, s + a);
        free(s);
    }
    if (p) {
        REGISTRE_POLIGON *r = LlegeixPoligonsVector(c->fpol, p, a, c->pol.c_str(), true);
        if (!r) return 1;
        c->poligons.assign(r, r + p);
        free(r);
    }
    return 0;
}

// The arc and node layers with their structure in memory; the node file stays open because the arc
// lists of the nodes are read from it.
struct CapaArcNodeRelacions {
    std::string arc, nod;
    ESTRUCTURA_TOPOLOGICA t{};
    FILE *fnod = nullptr;
    ~CapaArcNodeRelacions()
    {
        if (fnod) fclose(fnod);
        AlliberaEstructuraTopologica(&t);
    }
};

int LlegeixCapaArcNodeRelacions(const char *capa, CapaArcNodeRelacions *c)
{
    const std::string arrel = ArrelRelacions(capa);
    c->nod = arrel + ".nod";
    c->arc = arrel + ".arc";
    if (!EsREL4Relacions(c->nod, "N.rel")) return 1;
    // Serves both header checks in turn; its contents are not used, as the counts come from the
    // structure.
    CAPCALERA_VECTOR cap;
    if (!(c->fnod = ObreCapcaleraRelacions(c->nod, "nod", &cap))) return 1;
    if (!EsREL4Relacions(c->arc, "A.rel")) return 1;
    FILE *farc = ObreCapcaleraRelacions(c->arc, "arc", &cap);
    if (!farc) return 1;
    const int r = ObreILlegeixEstructuraTopologica(nullptr, nullptr, c->arc.c_str(), farc, c->fnod, &c->t);
    fclose(farc);
    return r != 0;
}

} // namespace

// Gives one record per arc. With widths 2 and 1, arc 3 with polygon 4 on its left and none on its
// right becomes "  34 ": the flag, " 3", "4" and a blank.
int EscriuRelacioArcPoligon(const char *sortida, const char *capa_pol)
{
    CapaPoligonsRelacions c;
    if (LlegeixCapaPoligonsRelacions(capa_pol, &c)) return 1;
    const uint32_t a = c.cap_arc.nElements, p = c.cap_pol.nElements;
    // The widths come from the counts; identifiers run from 0 to the count less one, so each of
    // them fits.
    const uint32_t wa = NombreXifresEnter(a), wp = NombreXifresEnter(p);
    std::vector<std::string> registres;
    for (uint32_t i = 0; i < a; i++)
        registres.push_back(" " + NumeroRelacions(i, wa) + NumeroRelacions(c.costats[i].PolEsquerre, wp) +
                            NumeroRelacions(c.costats[i].PolDret, wp));
    const std::vector<CampRelacio> camps = {{"ID_ARC", 371, 'N', wa, TRACTAMENT_VARIABLE_ORDINAL},
                                            {"ID_POL_ESQ", 9236, 'N', wp, TRACTAMENT_VARIABLE_CATEGORIC, 9236},
                                            {"ID_POL_DRET", 9235, 'N', wp, TRACTAMENT_VARIABLE_CATEGORIC, 9235}};
    BDXP *t = nullptr;
    if (EscriuTaulaRelacions(NomSortidaRelacions(sortida, c.pol, "LFRT.DBF"), camps, registres, &t)) return 1;
    // The numbers 1 and 2 are positions in camps above; a change in its order must be made here
    // too.
    return EnllacaTaulaRelacions(c.arc, t, "ARC_POL", RELACIO_N_1_DICC, -1, a, 1134, c.pol, {{1, "POL_ESQ"}, {2, "POL_DRET"}});
}

int EscriuRelacioPoligonArc(const char *sortida, const char *capa_pol)
{
    CapaPoligonsRelacions c;
    if (LlegeixCapaPoligonsRelacions(capa_pol, &c)) return 1;
    const uint32_t a = c.cap_arc.nElements, p = c.cap_pol.nElements;
    // The lists are all read before any record is built, because the width of the ring field
    // depends on the largest ring count of the whole layer.
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes(p);
    uint32_t max_anells = 0;
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < p; i++) {
        const REGISTRE_POLIGON &r = c.poligons[i];
        if (!LlegeixBlocRelacions(c.fpol, r.OffsetLlistaArcs, r.N_ARCS, MIDA_ENTRADA_LLISTA_ARCS, &b,
                                  ArrelRelacions(capa_pol)))
            return 1;
        llistes[i].resize(r.N_ARCS);
        // Entries are packed in 5 bytes, so entry 3 starts at byte 15; the step must agree with
        // MIDA_ENTRADA_LLISTA_ARCS.
        for (uint32_t k = 0; k < r.N_ARCS; k++) DescodificaEntradaLlistaArcs(&llistes[i][k], &b[5 * size_t(k)]);
        max_anells = std::max(max_anells, r.N_POLIG);
    }
    const uint32_t wa = NombreXifresEnter(a), wp = NombreXifresEnter(p), wr = NombreXifresEnter(max_anells);
    std::vector<std::string> registres;
    for (uint32_t i = 0; i < p; i++) {
        // The ring of an entry: 1, then one more after each entry that closes a ring.
        uint32_t anell = 1;
        for (const ENTRADA_LLISTA_ARCS &e : llistes[i]) {
            // A number beyond the arc count names no arc and could overflow its field, so the work
            // stops before any table is written.
            if (e.arc >= a) {
                MostraMissatgeErrorId(20, ArrelRelacions(capa_pol).c_str());
                return 1;
            }
            registres.push_back(" " + NumeroRelacions(i, wp) + NumeroRelacions(e.arc, wa) +
                                ((e.flags & LLISTA_ARC_EXTERIOR) ? "T" : "F") + ((e.flags & LLISTA_ARC_INVERTIT) ? "T" : "F") +
                                NumeroRelacions(anell, wr));
            // Raised after the record is added, so the closing arc keeps its own ring: three
            // entries of which the second and third close a ring get 1, 1 and 2.
            if (e.flags & LLISTA_ARC_TANCA_ANELL) anell++;
        }
    }
    const std::vector<CampRelacio> camps = {{"ID_POL", 371, 'N', wp, TRACTAMENT_VARIABLE_ORDINAL},
                                            {"IDARC_VORA", 9237, 'N', wa, TRACTAMENT_VARIABLE_CATEGORIC, 9237, true},
                                            {"EXTERIOR", 9238, 'L', 1, TRACTAMENT_VARIABLE_CATEGORIC},
                                            {"GIRAT", 1136, 'L', 1, TRACTAMENT_VARIABLE_CATEGORIC},
                                            {"ID_ANELL", 1135, 'N', wr, TRACTAMENT_VARIABLE_CATEGORIC}};
    BDXP *t = nullptr;
    if (EscriuTaulaRelacions(NomSortidaRelacions(sortida, c.pol, "VORA.DBF"), camps, registres, &t)) return 1;
    // The relation is declared many to many and becomes one to many when the polygon table has
    // exactly one record per polygon.
    return EnllacaTaulaRelacions(c.pol, t, "POL_ARC", RELACIO_N_N_DICC, RELACIO_1_N_DICC, p, 1137, c.arc, {{1, "ARC_VORA"}});
}

// Gives one record per arc and needs only the structure in memory; the open node file is not read
// again.
int EscriuRelacioArcNode(const char *sortida, const char *capa)
{
    CapaArcNodeRelacions c;
    if (LlegeixCapaArcNodeRelacions(capa, &c)) return 1;
    const uint32_t a = c.t.NArcs, m = c.t.NNodes;
    const uint32_t wa = NombreXifresEnter(a), wn = NombreXifresEnter(m);
    std::vector<std::string> registres;
    for (uint32_t i = 0; i < a; i++)
        registres.push_back(" " + NumeroRelacions(i, wa) + NumeroRelacions(c.t.Arcs[i].NODE_INI, wn) +
                            NumeroRelacions(c.t.Arcs[i].NODE_FI, wn));
    const std::vector<CampRelacio> camps = {{"ID_ARC", 371, 'N', wa, TRACTAMENT_VARIABLE_ORDINAL},
                                            {"ID_NOD_INI", 385, 'N', wn, TRACTAMENT_VARIABLE_CATEGORIC, 385},
                                            {"ID_NOD_FI", 386, 'N', wn, TRACTAMENT_VARIABLE_CATEGORIC, 386}};
    BDXP *t = nullptr;
    if (EscriuTaulaRelacions(NomSortidaRelacions(sortida, c.nod, "INFI.DBF"), camps, registres, &t)) return 1;
    // No test for single records is asked for here, so the kind stays RELACIO_N_1.
    return EnllacaTaulaRelacions(c.arc, t, "ARC_NOD", RELACIO_N_1, -1, a, 1134, c.nod, {{1, "NODE_INI"}, {2, "NODE_FI"}});
}

int EscriuRelacioNodeArc(const char *sortida, const char *capa)
{
    CapaArcNodeRelacions c;
    if (LlegeixCapaArcNodeRelacions(capa, &c)) return 1;
    const uint32_t a = c.t.NArcs, m = c.t.NNodes;
    const uint32_t wa = NombreXifresEnter(a), wn = NombreXifresEnter(m);
    std::vector<std::string> registres;
    std::vector<uint8_t> b;
    // Records come out grouped by node, in the order of each node's list; a node without arcs
    // gives none.
    for (uint32_t j = 0; j < m; j++) {
        const REGISTRE_NODE &n = c.t.Nodes[j];
        if (!LlegeixBlocRelacions(c.fnod, n.OffsetLlistaArcs, n.ARCS_A_NOD, 4, &b, ArrelRelacions(capa))) return 1;
        for (uint32_t k = 0; k < n.ARCS_A_NOD; k++) {
            // Each list entry is an arc number of 4 bytes, so entry k starts at byte 4k.
            const uint32_t arc = octets::U32(&b[4 * size_t(k)]);
            if (arc >= a) {
                MostraMissatgeErrorId(20, ArrelRelacions(capa).c_str());
                return 1;
            }
            registres.push_back(" " + NumeroRelacions(j, wn) + NumeroRelacions(arc, wa));
        }
    }
    const std::vector<CampRelacio> camps = {{"ID_NOD", 371, 'N', wn, TRACTAMENT_VARIABLE_ORDINAL},
                                            {"IDARC_CONV", 9315, 'N', wa, TRACTAMENT_VARIABLE_CATEGORIC, 9315, true}};
    BDXP *t = nullptr;
    if (EscriuTaulaRelacions(NomSortidaRelacions(sortida, c.nod, "CONV.DBF"), camps, registres, &t)) return 1;
    // The owner is the node layer, and field 1 of each record leads to the arc table under the
    // name ARC_CONV.
    return EnllacaTaulaRelacions(c.nod, t, "NOD_ARC", RELACIO_N_N, RELACIO_1_N, m, 1907, c.arc, {{1, "ARC_CONV"}});
}

int TePuntsMarcaEtiquetes(const char *fitxer_pnt)
{
    CAPCALERA_VECTOR cap;
    // A null name is turned into an empty one, because a std::string cannot be built from a null
    // pointer.
    FILE *f = ObreCapcaleraRelacions(fitxer_pnt ? fitxer_pnt : "", "pnt", &cap);
    if (!f) return 1;
    // The mark is in the header already read, so the file can be closed before it is tested.
    fclose(f);
    return (cap.flags & VEC_ARC_POLIGONAT) ? 1 : 0;
}
