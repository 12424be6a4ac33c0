// Rebuilding IDRISI vector text files through the topology code: line files cleaned and joined by the
// arc-node builder's clean-up phase, polygon files dissolved into the regions of their union by polygon
// building, each written back as a text file.
#include "topo/vectext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/unitats.h"
#include "metadata/srhciclat.h"
#include "vector/TopDBF.h"
#include "vector/LibTop_anells.h"
#include "topo/etiquet2.h"
#include "geometry/elements_vector.h"
#include "geometry/geometri.h"
#include "metadata/docdvc.h"
#include "metadata/docmetadades.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "topo/anells_llegits.h"
#include "topo/ciclarX.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "topo/vectext_intern.h"
#include "vector/LibTop.h"
#include "vector/lectvec.h"

namespace {

// The default tolerance of a job, in the units of its first input.
float ToleranciaVecRefa(const char *unitats)
{
    // Null units stop at the first test and give the 1e-5 of every unit other than degrees, so an
    // input without metadata still gets a usable tolerance.
    return float(unitats && FactorConversioUnitatsEsU(unitats, "deg") ? 8.997940382504015e-11 : 1e-5);
}

// A job of the arc-node builder over one ".vec" input, released whatever the end.
struct FeinaVecRefa {
    // Zeroed from the start, so the destructor can run after a Prepara that stopped halfway.
    CONTEXT_TESSIM c{};
    ~FeinaVecRefa()
    {
        // The output file is closed and its pointer cleared before the context is released, so
        // that no closed handle is left in it.
        if (c.FitxerSortida) fclose(c.FitxerSortida);
        c.FitxerSortida = nullptr;
        AlliberaContextTessim(&c);
    }
    // The context and its input entry; the output name without extension.
    bool Prepara(const char *entrada, const std::string &sortida, uint8_t mostra)
    {
        c.MostraMissatges = mostra;
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
        // The name comes from strdup because EscriuArcsNodesVecAlLloc later releases it with
        // free() to put its own in its place.
        c.NomSortida = strdup(sortida.c_str());
        // If just one of the two allocations fails, the other stays in the context and goes with
        // it in the destructor.
        if (!c.Entrada || !c.NomSortida) {
            if (mostra) MostraMissatgeErrorId(264);
            return false;
        }
        // The entry is counted only once its block exists, so a failed allocation leaves a count
        // of 0.
        c.NEntrades = 1;
        c.ExtensioSortida = ExtensioArcTessim;
        // The extension is put back by hand, so the caller may name the input with or without it.
        return InicialitzaEntradaTessim(&c.Entrada[0], (NomSenseExtensio(entrada) + ".vec").c_str(), 1) == 0;
    }
};

// Tests the extension alone, not whether the file exists. A null name is refused like a wrong
// extension, and the message then shows an empty one.
bool ExtensioVecRefa(const char *fitxer, const char *extensio, uint8_t mostra)
{
    if (fitxer && TeExtensio(fitxer, extensio)) return true;
    if (mostra) {
        char ext[16] = "";
        DonaExtensioFitxer(ext, sizeof ext, fitxer ? fitxer : "");
        MostraMissatgeErrorId(49, ext);
    }
    return false;
}

// A folder of the temporary folder for one rebuild, removed with what it holds.
struct CarpetaVecRefa {
    // Stays empty until the folder has been made; the destructor then has nothing to remove.
    std::string cami;
    ~CarpetaVecRefa()
    {
        if (!cami.empty()) EsborraDirectori(cami.c_str());
    }
};

// The global blocks of the vector text reader.
void AlliberaGlobalVecRefa(void *p)
{
    // The reader hands over pointers to locked global memory: the handle is recovered from the
    // pointer, then unlocked and freed. A null pointer is accepted, as when the file could not be
    // opened.
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    GlobalUnlock(h);
    GlobalFree(h);
}

// Faces of the boundaries' arc-node set that no input ring covers (a hole the polygons enclose) lose their
// value GT, so that the dissolve keeps them apart from the covered faces round them.
bool BuidaCaresNoCobertes(const std::string &cares, const char *vec)
{
    // The input's rings, every feature read as it stands.
    PUNT_2D *v = nullptr;
    // parts[i] is the number of vertices of ring i; the vertices of all the rings follow one
    // another in v.
    uint32_t *parts = nullptr, n_parts = 0, cap_v = 0, cap_p = 0;
    // Holds the addresses of the two pointers, not their values: the reader sets them after this
    // object is made, and the destructor must see the final ones.
    struct Allibera {
        PUNT_2D **v;
        uint32_t **parts;
        ~Allibera()
        {
            AlliberaGlobalVecRefa(*v);
            AlliberaGlobalVecRefa(*parts);
        }
    } allibera{&v, &parts};
    {
        FILE *f = ObreFitxer(vec, "rt");
        if (!f) {
            MostraMissatgeErrorId(3, vec);
            return false;
        }
        char id[MAX_LINIA_CAPCALERA_VEC + 2];
        const int r = LlegeixElementVec(&v, nullptr, &parts, &n_parts, &cap_v, &cap_p, f, "*", id, ELEMENT_VEC_LINIES);
        fclose(f);
        if (r != 0) return false;
    }
    // Running start of each ring in v: rings of 5, 4 and 6 vertices start at 0, 5 and 9. In the
    // loop's step k must grow by parts[i] before i moves on.
    std::vector<uint64_t> primer(n_parts);
    std::vector<ENVOLUPANT> env(n_parts);
    for (uint32_t i = 0, k = 0; i < n_parts; k += parts[i], i++) {
        primer[i] = k;
        CalculaEnvolupantPunts(v + k, parts[i], &env[i]);
    }
    // The table of a polygon layer has the layer's name with "P.dbf" at the end: zonespol.pol goes
    // with zonespolP.dbf.
    const std::string &pol = cares, dbf = NomSenseExtensio(cares.c_str()) + "P.dbf";
    // The arc file is the one the polygon file itself names, which may come without its extension.
    char arc_source[MAX_PATH] = "";
    if (!DonaArcSourceDePol(arc_source, pol.c_str()) || !arc_source[0]) return false;
    std::string nom_arcs = arc_source;
    if (!TeExtensio(nom_arcs.c_str(), "arc")) nom_arcs += ".arc";
    FILE *fpol = ObreFitxer(pol.c_str(), "rb"), *farc = ObreFitxer(nom_arcs.c_str(), "rb");
    REGISTRE_POLIGON *poligons = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    BDXP *t = nullptr;
    AnellsLlegits anells;
    double *talls = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    // The way out once files are open: it releases whatever has been obtained so far and passes
    // the result on. It captures by reference and the pointers start null, so it can be called at
    // any stage.
    auto Acaba = [&](bool r) {
        free(talls);
        free(index);
        free(poligons);
        free(arcs);
        if (t) TancaIAlliberaBDXP(t);
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        return r;
    };
    CAPCALERA_VECTOR cp{}, ca{};
    if (!fpol || !farc || LlegeixCapcaleraVector(fpol, ".pol", &cp) || LlegeixCapcaleraVector(farc, ".arc", &ca)) {
        MostraMissatgeErrorId(3, !fpol ? pol.c_str() : nom_arcs.c_str());
        return Acaba(false);
    }
    if (!(poligons = LlegeixPoligonsVector(fpol, cp.nElements, ca.nElements, pol.c_str(), true)) ||
        !(arcs = LlegeixArcsVector(farc, ca.nElements, nom_arcs.c_str(), true)))
        return Acaba(false);
    if (!(t = LlegeixCapcaleraBDXP(dbf.c_str(), 1)) || t->IdGrafic >= t->ncamps || t->ncamps < 1) return Acaba(false);
    // Set before the table is opened, since cells are rewritten below.
    strcpy(t->ModeLectura, "r+b");
    if (ObreFitxerBDXP(t, -1) != 0) return Acaba(false);
    // GT is taken to be the last field, where AfegeixCampDissolucio has just put it; this function
    // must therefore run after that one and before another field is added.
    const uint32_t gt = t->ncamps - 1;
    if (!(index = CreaIndexIdGrafic_BDXP(t, cp.nElements))) return Acaba(false);
    // The small tolerance is a thousandth of the other: 1e-5 gives 1e-8.
    const float tol = 1e-5f, tol_petita = float(0.001L * (long double)tol);
    // Polygon 0 is the outer one and is left out.
    for (uint32_t p = 1; p < cp.nElements; p++) {
        if (anells.Llegeix(fpol, farc, arcs, nullptr, poligons, p, true))
            return Acaba(false);
        // The face's first outer ring with the holes that follow it.
        uint32_t a = 0;
        // Vertices of the rings passed over on the way to the first outer one: if a hole of 4
        // vertices comes first, a ends at 1 and inici at 4.
        uint64_t inici = 0;
        while (a < anells.n_anells && !anells.indicadors[a].exterior) inici += anells.n_vertexs[a++];
        // A face without an outer ring has no inside to test and keeps its GT.
        if (a == anells.n_anells) continue;
        // b stops at the next outer ring, so a to b - 1 is one outer ring with its holes: outer,
        // hole, hole, outer gives a = 0, b = 3 and three rings handed on.
        uint32_t b = a + 1;
        while (b < anells.n_anells && !anells.indicadors[b].exterior) b++;
        ENVOLUPANT e;
        // Only the outer ring is measured, as its holes lie within it; its Y range bounds the
        // search for the inner point.
        CalculaEnvolupantPunts(anells.vertexs + inici, anells.n_vertexs[a], &e);
        PUNT_2D punt{};
        uint32_t n_talls = 0;
        // One inner point decides for the whole face, because the face's edges come from the same
        // rings it is tested against. The talls buffer is kept from face to face and freed in
        // Acaba.
        const int r = TrobaPuntInterior(&punt, anells.vertexs + inici, anells.n_vertexs + a, b - a, e.MinY, e.MaxY, &talls, &n_talls, tol, tol_petita, p,
                                        REGLA_ETIQUETA_AMPLE, ETIQUETA_SALTA_SENSE_TALLS);
        if (r == 1) return Acaba(false);
        // No point was obtained, which is not an error: the face keeps its GT and counts as
        // covered.
        if (r == 2) continue;
        bool coberta = false;
        for (uint32_t i = 0; i < n_parts && !coberta; i++) {
            // The envelope discards most distant rings cheaply before the full test of the point
            // against the ring.
            if (punt.x < env[i].MinX || punt.x > env[i].MaxX || punt.y < env[i].MinY || punt.y > env[i].MaxY) continue;
            // Each ring is tested by itself, as a polygon of one part. Anything but outside counts
            // as covered, a point on the boundary included.
            coberta = PuntDinsPoligon(v + primer[i], &parts[i], 1, &punt, nullptr, 0) != FORA_POLIGON;
        }
        if (coberta || !index[p].NRegistresId) continue;
        // Turns the byte offset of the face's first record into a record number: with records of
        // 20 bytes starting at byte 100, offset 160 is record 3. The loop below then takes the
        // face's records as consecutive.
        const uint32_t registre = (index[p].OffsetPrimerRegistre - t->OffsetPrimerRegistre) / t->BytesPerRegistre;
        char blanc[] = " ";
        for (uint32_t k = 0; k < index[p].NRegistresId; k++)
            if (EscriuCellaBDXP(t, gt, registre + k, blanc, 1) != 1) return Acaba(false);
    }
    return Acaba(true);
}

// The polygons of the dissolved layer that carry the value GT: the others are holes.
bool PoligonsCoberts(const std::string &resultat, std::vector<uint8_t> *triats)
{
    const std::string dbf = NomSenseExtensio(resultat.c_str()) + "P.dbf";
    FILE *fpol = ObreFitxer(resultat.c_str(), "rb");
    CAPCALERA_VECTOR cp{};
    // Only the header is needed, for the number of polygons, so the file is closed before the
    // result is looked at.
    const bool llegit = fpol && LlegeixCapcaleraVector(fpol, ".pol", &cp) == 0;
    if (fpol) fclose(fpol);
    if (!llegit) {
        MostraMissatgeErrorId(3, resultat.c_str());
        return false;
    }
    BDXP *t = LlegeixCapcaleraBDXP(dbf.c_str(), 1);
    if (!t) return false;
    INDEX_ID_GRAFIC *index = nullptr;
    auto Acaba = [&](bool r) {
        free(index);
        TancaIAlliberaBDXP(t);
        return r;
    };
    // Here GT is looked up by name, since the dissolved layer has a table of its own and the
    // field's position in it is not assumed. If it is not found, gt ends equal to ncamps and the
    // function fails below.
    uint32_t gt = 0;
    while (gt < t->ncamps && _stricmp(t->Camp[gt].NomCamp, "GT") != 0) gt++;
    strcpy(t->ModeLectura, "rb");
    if (gt == t->ncamps || t->IdGrafic >= t->ncamps || ObreFitxerBDXP(t, -1) != 0) return Acaba(false);
    if (!(index = CreaIndexIdGrafic_BDXP(t, cp.nElements))) return Acaba(false);
    // One byte per polygon, indexed by its number. Polygon 0 and those without records stay at 0
    // and are not written.
    triats->assign(cp.nElements, 0);
    char cella[16];
    // The record is passed as its byte offset with the sign changed. A cell that reads as empty
    // text is a hole; any other content selects the polygon.
    for (uint32_t p = 1; p < cp.nElements; p++)
        if (index[p].NRegistresId && LlegeixCellaDUnIdGrafic_DBF(cella, t, -1, gt, 0, -int64_t(index[p].OffsetPrimerRegistre),
                                                                 index[p].NRegistresId))
            (*triats)[p] = cella[0] != '\0';
    return Acaba(true);
}

} // namespace

// Settles the object type and the decimals, then hands the work to the polygon or the line
// version. A type given by the caller spares reading the documentation file.
int ReconstrueixVec(const char *sortida, const char *entrada, const char *tipus_objecte, const char *identificador,
                    int decimals, uint8_t mostra)
{
    if (!entrada) return 1;
    std::string tipus;
    if (tipus_objecte) tipus = tipus_objecte;
    else {
        DOC_VECTOR *doc = LlegeixDocVector(entrada, ".dvc", 0);
        if (!doc) {
            MostraMissatgeErrorId(4);
            return 1;
        }
        // Copied before the document that holds it is released.
        tipus = doc->TipusObjecte;
        AlliberaDocVector(doc);
    }
    // Negative decimals mean "as in the input": they are measured in the file, with 6 when that
    // gives no answer.
    if (decimals < 0) {
        FILE *f = ObreFitxer(entrada, "rt");
        if (!f) {
            MostraMissatgeErrorId(3, entrada);
            return 1;
        }
        decimals = DonaDecimalsFitxerVec(f);
        fclose(f);
        if (decimals < 0) decimals = 6;
    }
    // The documentation files of other programs write the object type with a capital.
    if (_stricmp(tipus.c_str(), "polygon") == 0) return ReconstrueixPoligonsVec(sortida, entrada, identificador, decimals, mostra);
    if (_stricmp(tipus.c_str(), "line") == 0 || _stricmp(tipus.c_str(), "arc") == 0)
        return ReconstrueixLiniesVec(sortida, entrada, identificador, decimals, mostra);
    // Other types, points among them, have nothing to rebuild and are refused.
    MostraMissatgeErrorId(496);
    return 1;
}

// Loads the lines as arcs, has them cleaned in memory and writes the arcs that remain from the
// context, one feature each, all under the same identifier. The new text replaces the old through
// a working folder at the very end.
int ReconstrueixLiniesVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                          uint8_t mostra)
{
    if (!entrada || !identificador) return 1;
    const std::string nom_entrada = NomSenseExtensio(entrada) + ".vec";
    if (!IdentificadorVecValid(identificador)) {
        InformaIdentificadorVecInvalid(sortida ? sortida : entrada, identificador, 0);
        return 1;
    }
    // In place (no output, or the input named again) the result is written beside the input and takes
    // its place only when whole: the input is never deleted before the result is there.
    const bool al_lloc = !sortida || EsMateixFitxer(sortida, nom_entrada.c_str(), 0, nullptr) == 1;
    const std::string nom_sortida = al_lloc ? nom_entrada : std::string(sortida);
    FeinaVecRefa feina;
    CONTEXT_TESSIM &c = feina.c;
    if (!feina.Prepara(entrada, NomSenseExtensio(nom_sortida.c_str()), mostra)) return 1;
    c.ReemplacaAmbit = 0;
    c.Opcions = TESSIM_ARCS;
    if (ComprovaSistemaReferenciaEntrades(&c, 4, 0)) return 1;
    const float d = ToleranciaVecRefa(c.Metadades ? c.Metadades->SRH.unitats : nullptr);
    // The same distance d serves for all six tolerances.
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{d, d, d, d, d, d, 0};
    c.MostraMissatges = mostra;
    if (LlegeixEntradesTessim(&c, 0)) return 1;
    // Checked before the working folder is made, so an input without lines leaves the output
    // untouched.
    if (!c.NArcs) {
        MostraMissatgeErrorId(7000);
        return 1;
    }
    // The clean-up must leave its result in memory: the arcs are written below as text, and this
    // job opens no arc file.
    c.Opcions |= TESSIM_SENSE_ESCRIPTURA;
    if (DepuraArcsTessim(&c)) return 1;

    EscripturaConjunta escriptura(nom_sortida.c_str());
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    // The working file already bears its final name, with only the folder differing.
    const std::string treball = carpeta + DonaNomFitxer(nom_sortida.c_str());
    FILE *f = ObreFitxer(treball.c_str(), "wt");
    if (!f) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    // The heights of a three-dimensional input go on with their vertices (the first value of a vertex
    // that has several).
    const bool amb_z = c.Entrada[0].Es3D != 0;
    // Holds the result of the writes so far; the first that fails ends both loops.
    bool be = true;
    for (uint32_t r = 0; r < c.NArcs && be; r++) {
        const ARC_TESSIM &a = c.Arc[r];
        // Arcs of fewer than two vertices are no line and are passed over.
        if (a.NVertexs < 2) continue;
        const PUNT_2D *v = VertexsArc(&c, &a);
        const double *z = a.NValorsZ > 0 ? ValorsZArc(&c, &a) : nullptr;
        be = fprintf(f, "%s %u\n", identificador, a.NVertexs) > 0;
        for (uint32_t k = 0; k < a.NVertexs && be; k++) {
            // An arc may hold several heights per vertex, stored together: with 3 per vertex,
            // vertex 2 starts at z[6]. A vertex without a height, or with a null one, gets the
            // no-value mark, so that a three-dimensional file has a height on every line.
            double zk = z ? z[uint64_t(k) * uint32_t(a.NValorsZ)] : Z_SENSE_VALOR_VEC;
            if (EsValorZNul(zk)) zk = Z_SENSE_VALOR_VEC;
            be = EscriuVertexVec(f, v[k].x, v[k].y, amb_z ? &zk : nullptr, decimals, "\n") > 0;
        }
    }
    // The header "0 0" closes a vector text file.
    be = be && fputs("0 0\n", f) >= 0;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // its own failure counts too, as buffered text may only reach the disk then.
    be = fclose(f) == 0 && be;
    if (!be) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    // In place, the documentation file beside the input is left as it is; a new output gets one
    // made from the input's metadata.
    if (!al_lloc) {
        uint32_t n = 0;
        char lletra = 0;
        DOC_VECTOR *doc = static_cast<DOC_VECTOR *>(ConverteixMetadadesADoc(c.Metadades, nom_sortida.c_str(), &n, &lletra));
        if (!doc) return 1;
        doc->TipusFitxer = FITXER_DOC_ASCII;
        CopiaCadenaAcotada(doc->TipusObjecte, "line", sizeof doc->TipusObjecte);
        // Every feature now carries the given identifier: the type is that text's, not the input's.
        std::string id = identificador;
        // Works on a copy, as the function takes a writable buffer. For example "12" gives "long"
        // and code 2, "1.5" gives "real" and 4, and "abc" gives "string" and 0.
        const int classe = ClassificaCadenaNumerica(id.data(), nullptr);
        const bool real = classe == CLASSE_REAL, enter = classe == CLASSE_ENTER || classe == CLASSE_ENTER_CURT;
        CopiaCadenaAcotada(doc->TipusId, real ? "real" : enter ? "long" : "string", sizeof doc->TipusId);
        doc->CodiTipusId = int16_t(real ? 4 : enter ? 2 : 0);
        // Written beside the working text file, so that both take their places in the same
        // replacement.
        const int r = EscriuDocVector(doc, treball.c_str(), ".dvc");
        AlliberaDocsDeMetadades(doc, n, lletra);
        if (r != 0) {
            MostraMissatgeErrorId(51, (NomSenseExtensio(nom_sortida.c_str()) + ".dvc").c_str());
            return 1;
        }
    }
    // Reached only with every file written and closed.
    return SubstitueixCarpetaTreball(escriptura, carpeta, 40);
}

int EscriuArcsNodesVecAlLloc(CONTEXT_TESSIM *c, const char *arc, uint8_t mostra, unsigned sense_arcs)
{
    if (!c || !arc) return 1;
    EscripturaConjunta escriptura(arc);
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(51, arc);
        return 1;
    }
    // The set is written under its own names in the working folder (its documentation names its files).
    char *treball = strdup((carpeta + NomFitxerDeCami(NomSenseExtensio(arc))).c_str());
    if (!treball) {
        if (mostra) MostraMissatgeErrorId(264);
        return 1;
    }
    // The new name was allocated first, so a failure there leaves the context with its old one.
    // From here the context owns treball, which is still used below to open the file.
    free(c->NomSortida);
    c->NomSortida = treball;
    // Closed before the working folder goes with what it holds.
    struct TancaSortida {
        CONTEXT_TESSIM *c;
        ~TancaSortida()
        {
            if (c->FitxerSortida) fclose(c->FitxerSortida);
            // Cleared so that the owner of the context does not close the file a second time.
            c->FitxerSortida = nullptr;
        }
    } tanca{c};
    if (!(c->FitxerSortida = ObreFitxer((std::string(treball) + ".arc").c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, arc);
        return 1;
    }
    if (LlegeixEntradesTessim(c, 1)) return 1;
    if (!c->NArcs) {
        // With 0 the failure is silent, but it is still returned.
        if (sense_arcs) MostraMissatgeErrorId(sense_arcs);
        return 1;
    }
    // The intersections come first because the set is written from the arcs they leave. A failure
    // in either step returns before the replacement.
    if (CalculaInterseccionsTessim(c) || EscriuArcsNodesTessim(c, 0)) return 1;
    return SubstitueixCarpetaTreball(escriptura, carpeta, 51);
}

// Unlike the line rebuild, which fixes its own distances, this one starts from empty tolerances
// marked as a single one and has them checked against the units of the input.
int ConstrueixArcsDeVec(const char *arc, const char *entrada, uint8_t mostra)
{
    if (!ExtensioVecRefa(entrada, "vec", mostra) || !ExtensioVecRefa(arc, "arc", mostra)) return 1;
    FeinaVecRefa feina;
    CONTEXT_TESSIM &c = feina.c;
    if (!feina.Prepara(entrada, NomSenseExtensio(arc), mostra)) return 1;
    c.ReemplacaAmbit = 1;
    c.Opcions = TESSIM_ARCS;
    if (ComprovaSistemaReferenciaEntrades(&c, 2, 0)) return 1;
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    // Stays empty when the input has no metadata, and is passed on like that.
    char unitats[128] = "";
    if (c.Metadades) DonaUnitatsSRHMetadades(unitats, c.Metadades, nullptr);
    if (ComprovaTolerancies(&c.Tolerancies, unitats)) return 1;
    return EscriuArcsNodesVecAlLloc(&c, arc, mostra, mostra ? 7000 : 0);
}

// Adds a one-character field GT at the end of the layer's table and gives it the same value in
// every record but the first, so that the dissolve can join all the faces that keep it.
int AfegeixCampDissolucio(const char *pol)
{
    if (!pol) return 1;
    const std::string dbf = NomSenseExtensio(pol) + "P.dbf";
    BDXP *t = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
    if (!t) return 1;
    // The number of fields before the addition is also the index the new field will have: with 5
    // fields, it goes after field 4 and becomes field 5.
    const uint32_t n = t->ncamps;
    // Closed before CreaCamp changes the structure of the same file; the header is read again
    // afterwards.
    TancaIAlliberaBDXP(t);
    CAMP_BDXP gt;
    InicialitzaCampBDXP(&gt);
    if (!OmpleCampBDXP(&gt, "GT", "gt", 'C', 1, 0, 1)) return 1;
    const bool creat = CreaCamp(dbf.c_str(), 1, int32_t(n) - 1, &gt, 1, 1, 0, 0, 0);
    AlliberaExtresCampBDXP(&gt);
    if (!creat) return 1;
    if (!(t = LlegeixCapcaleraBDXP(dbf.c_str(), 0))) return 1;
    strcpy(t->ModeLectura, "r+b");
    // The count confirms that the field is where n points before anything is written there.
    bool be = t->ncamps == n + 1 && ObreFitxerBDXP(t, -1) == 0;
    char sis[] = "6";
    // Record 0 is the outer polygon's and stays blank.
    for (uint32_t r = 1; be && r < t->nRegistres; r++) be = EscriuCellaBDXP(t, n, r, sis, 1) == 1;
    TancaIAlliberaBDXP(t);
    return be ? 0 : 1;
}

// Takes the rings through arcs, faces and a dissolve on GT in a temporary folder, then writes the
// regions that carry GT back as text. The output is not touched until the last two steps, so a
// failure before them leaves an input rebuilt in place as it was.
int ReconstrueixPoligonsVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                            uint8_t mostra)
{
    if (!identificador || !ExtensioVecRefa(entrada, "vec", mostra)) return 1;
    if (sortida && !ExtensioVecRefa(sortida, "vec", mostra)) return 1;
    const std::string nom_sortida = sortida ? std::string(sortida) : NomSenseExtensio(entrada) + ".vec";
    if (!IdentificadorVecValid(identificador)) {
        InformaIdentificadorVecInvalid(nom_sortida.c_str(), identificador, 0);
        return 1;
    }
    char temporal[MAX_PATH] = "", carpeta[MAX_PATH] = "";
    if (!DonaDirectoriTemporal(temporal) || !CreaDirectoriUnicDatat(temporal, carpeta)) {
        MostraMissatgeErrorId(42, temporal);
        return 1;
    }
    // Declared before neteja and so destroyed after it: the layers' files are deleted first, then
    // the folder.
    CarpetaVecRefa esborra;
    esborra.cami = carpeta;
    const std::string base = DonaNomFitxer(NomSenseExtensio(entrada).c_str());
    // Builds a path inside the temporary folder.
    auto Nom = [&](const std::string &nom, const char *extensio) {
        char b[MAX_PATH];
        CopiaCadenaAcotada(b, nom.c_str(), sizeof b);
        ComposaCamiFitxer(carpeta, b, true);
        AfegeixExtensioSiCal(b, extensio);
        return std::string(b);
    };
    // The suffixes keep the three sets apart in one folder: an input zones.vec gives zones.arc,
    // zonespol.pol and zonesout.pol.
    const std::string arcs = Nom(base, ".arc"), cares = Nom(base + "pol", ".pol"), resultat = Nom(base + "out", ".pol");
    struct Neteja {
        std::string arcs, cares, resultat;
        ~Neteja()
        {
            EsborraFitxersArcNod(arcs.c_str(), 0);
            EsborraFitxersPol(cares.c_str());
            EsborraFitxersPol(resultat.c_str());
        }
    } neteja{arcs, cares, resultat};
    // The input's metadata is read before anything is written: in place its documentation file is the
    // one about to be rewritten.
    METADADES_CAPA *md = nullptr;
    struct AlliberaMd {
        // A pointer to the pointer, because md is still null here and is filled only near the end.
        METADADES_CAPA **md;
        ~AlliberaMd() { AlliberaMetadades(*md); }
    } allibera_md{&md};
    if (ConstrueixArcsDeVec(arcs.c_str(), entrada, mostra)) return 1;
    // With this option a set without faces counts as success, so the existence of the file has to
    // be checked as well.
    if (ConstrueixPoligonsDesDArcs(cares.c_str(), arcs.c_str(), CONSTRUEIX_POL_SENSE_CARES_ES_EXIT) ||
        AccesFitxer(cares.c_str(), 0) != 0) {
        // No face but the outside: nothing encloses an area.
        if (AccesFitxer(cares.c_str(), 0) != 0) MostraMissatgeErrorId(7119);
        return 1;
    }
    // The order matters: the field must exist with its value before the uncovered faces can be
    // blanked, and both must be done before the dissolve.
    if (AfegeixCampDissolucio(cares.c_str()) || !BuidaCaresNoCobertes(cares, entrada)) return 1;
    if (ReconstrueixPoligonsDePoligons(resultat.c_str(), cares.c_str(), mostra)) return 1;
    std::vector<uint8_t> triats;
    if (!PoligonsCoberts(resultat, &triats)) return 1;
    // Without its table: a text file's identifiers are in the file itself, and its REL names none.
    if (LlegeixMetadades(entrada, &md, nullptr, LLEGEIX_MD_SENSE_TAULA) != 0 || !md) return 1;
    // The identifier is the given constant, so no table field is named (-1), and triats leaves out
    // the regions that are holes.
    if (EscriuPoligonsVecTriats(nom_sortida.c_str(), resultat.c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, identificador,
                                0, decimals, 0, mostra, 0, &triats))
        return 1;
    // The metadata goes last, once the text file it describes has been written.
    return EscriuMetadades(nom_sortida.c_str(), md, 0) != 0 ? 1 : 0;
}
