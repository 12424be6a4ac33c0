// Spatial-database layers in dataset file lists: the renaming of imported files to the layer's names, the
// rewritten temporary copies of their documentation files and of the map that shows the layer. Opening a
// layer context belongs to the spatial databases, not offered by this build: the import answers that it
// is not available until that layer hands it over, and the collectors step over the layer.
#include "qxz/conjdades_bdespacial.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "geometry/env.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "rel/taulesassoc.h"

namespace {

// Used for every path buffer here, since ResolReferenciaFitxer and DonaFitxerArcsDePoligons take
// no size and count on 260 bytes.
constexpr size_t kCamiConjdadesBdespacial = 260;

// The separator itself is dropped: "C:\d\rius.rel" gives "C:\d", and a bare file name gives an
// empty folder.
std::string CarpetaConjdadesBdespacial(const char *cami)
{
    std::string c = cami ? cami : "";
    size_t s = c.find_last_of("\\/");
    return s == std::string::npos ? std::string() : c.substr(0, s);
}

std::string SenseExtensio(const char *cami)
{
    std::string c = cami ? cami : "";
    size_t s = c.find_last_of("\\/");
    size_t p = c.find_last_of('.');
    // A dot counts only after the last separator, so "C:\v1.2\rius" keeps its whole text instead
    // of being cut inside the folder name.
    if (p != std::string::npos && (s == std::string::npos || p > s)) c.resize(p);
    return c;
}

std::string ExtensioConjdadesBdespacial(const char *cami)
{
    std::string c = cami ? cami : "";
    size_t s = c.find_last_of("\\/");
    size_t p = c.find_last_of('.');
    if (p == std::string::npos || (s != std::string::npos && p < s)) return {};
    // The dot stays in the result, which is why callers compare with ".pol" or ".rel".
    return c.substr(p);
}

FUNCIONS_BD_ESPACIAL_CONJUNT g_funcions_bd_espacial_conjunt = {nullptr};

// The file name of a path without its folder and extension.
std::string NomCapaConjdadesBdespacial(const char *cami)
{
    std::string c = SenseExtensio(cami);
    // ':' also ends the folder part here, so "C:rius.rel" gives "rius".
    size_t s = c.find_last_of("\\/:");
    return s == std::string::npos ? c : c.substr(s + 1);
}

// Writes a key of a REL copy and writes the file back.
bool EscriuClauCopiaBdespacial(const char *rel, const char *clau, const std::string &valor)
{
    bool ok = EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", clau, valor.c_str(), rel) != 0;
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return ok;
}

} // namespace

void EstableixFuncionsBDEspacialConjunt(const FUNCIONS_BD_ESPACIAL_CONJUNT *funcions)
{
    if (!funcions) {
        g_funcions_bd_espacial_conjunt = {nullptr};
        return;
    }
    if (funcions->ImportaCapaODBC_SDO) g_funcions_bd_espacial_conjunt.ImportaCapaODBC_SDO = funcions->ImportaCapaODBC_SDO;
}

// Works in three passes: the import writes temporary files, the usual collector lists them, and
// the entries from the main one on are renamed to the layer's names with the temporary files as
// substitutes. The REL copies are then rewritten so that their references hold from the new names.
// A failure after the listing leaves the entries added so far in the list.
int ImportaCapaBDEspacial(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *rel, const char *dsn, int32_t pare,
                          uint32_t tipus, int sde, int32_t *principal, const ENVOLUPANT *envolupant)
{
    // Until the main file is listed this is the count at entry, an index that named no entry at
    // that moment.
    if (principal) *principal = llista ? llista->n : 0;
    if (!llista || !rel) return 1;
    if (sde || !g_funcions_bd_espacial_conjunt.ImportaCapaODBC_SDO) {
        // ArcSDE layers, or a program that did not link the spatial databases.
        MostraNoDisponibleEncara("ImportaCapaBDEspacial");
        return 1;
    }
    char sortida[kCamiConjdadesBdespacial] = "";
    int r = g_funcions_bd_espacial_conjunt.ImportaCapaODBC_SDO(rel, envolupant, sortida, sizeof sortida);
    if (r) {
        MostraMissatgeError((FormataMissatge(7180) + (r == 1 ? ": \"" : ":\n\"") + rel + (r == 1 ? "\"" : "\"\n")).c_str());
        return 1;
    }
    // L: the layer's name, the data source's when it comes through one.
    const char *capa = dsn && dsn[0] ? dsn : rel;
    const std::string ext = ExtensioConjdadesBdespacial(sortida);
    const bool pol = _stricmp(ext.c_str(), ".pol") == 0, arc = _stricmp(ext.c_str(), ".arc") == 0;
    const int32_t i = llista->n;
    // A new main file is appended at the old count, so i is its index and its companions follow
    // it. If the count did not move, no entry was added and there is nothing to rename.
    if (AfegeixFitxerConjuntDades(llista, sortida, pare, tipus) != 0 || i >= llista->n) return 1;
    if (principal) *principal = i;
    // Copied before the first rename, which replaces the name of entry i; the searches below still
    // need the temporary base.
    const std::string base = SenseExtensio(llista->noms[i]);
    // Letter before the extension of the companion table and REL: with base "SDO!0001" and layer
    // "rius.rel", an arc file's "SDO!0001A.dbf" becomes "riusA.dbf".
    const char lletra = pol ? 'P' : arc ? 'A' : 'T';
    ReanomenaFitxerImportat(llista, i, base.c_str(), pol ? ".pol" : arc ? ".arc" : ".pnt", capa);
    ReanomenaFitxerImportat(llista, i, base.c_str(), (std::string(1, lletra) + ".dbf").c_str(), capa);
    const int32_t x = ReanomenaFitxerImportat(llista, i, base.c_str(), (std::string(1, lletra) + ".rel").c_str(), capa);
    char fitxer_arcs[kCamiConjdadesBdespacial] = "";
    // Must come before the REL is rewritten: the arc file is looked up from the temporary polygon
    // file, and ReescriuCopiaTemporal removes the temporary REL that lies beside it.
    if (pol && !DonaFitxerArcsDePoligons(fitxer_arcs, llista->substituts[i] ? llista->substituts[i] : sortida, nullptr))
        return 1;
    // An index equal to the count means that the layer brought no such REL, which is not a
    // failure.
    if (x < llista->n && ReescriuCopiaTemporal(llista, x) != 0) return 1;
    const std::string nom = NomCapaConjdadesBdespacial(capa);
    std::string base_nodes = base;
    if (pol) {
        // Written after the rewriting, because that step replaces the substitute with a new file.
        // The name has no folder, as the arc file is renamed into the same folder as the polygon
        // file.
        if (x < llista->n && !EscriuClauCopiaBdespacial(llista->substituts[x], "ArcSource", nom + ".arc")) return 1;
        base_nodes = SenseExtensio(fitxer_arcs);
        ReanomenaFitxerImportat(llista, i, base_nodes.c_str(), ".arc", capa);
        ReanomenaFitxerImportat(llista, i, base_nodes.c_str(), "A.dbf", capa);
        const int32_t y = ReanomenaFitxerImportat(llista, i, base_nodes.c_str(), "A.rel", capa);
        if (y < llista->n) {
            if (ReescriuCopiaTemporal(llista, y) != 0) return 1;
            // The arc REL points back to the polygon file, so both directions of the link use the
            // layer's name.
            if (!EscriuClauCopiaBdespacial(llista->substituts[y], "Ciclat1", nom + ".pol")) return 1;
        }
    }
    // Node files take their base from the arc file, which for a polygon layer may differ from the
    // polygon's own base. Those that are absent are skipped.
    if (pol || arc)
        for (const char *sufix : {".nod", "N.dbf", "N.rel"}) ReanomenaFitxerImportat(llista, i, base_nodes.c_str(), sufix, capa);
    return 0;
}

int ImportaCapaBDEspacialDeMapa(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *seccio, const char *mapa,
                                const char *rel, const char *dsn, int32_t index_mapa, int32_t pare, uint32_t tipus,
                                int sde)
{
    if (!llista || !seccio || !mapa || index_mapa < 0 || index_mapa >= llista->n) return 1;
    ENVOLUPANT env;
    LlegeixVistaMapaQXZ(mapa, "VISTA", &env);
    // A view that is not wholly defined sets no limit, and the layer is then imported entire.
    bool limitat = EsEnvolupantTotDefinit(&env);
    int32_t principal = -1;
    if (ImportaCapaBDEspacial(llista, rel, dsn, pare, tipus, sde, &principal, limitat ? &env : nullptr) != 0)
        return 1;
    if (principal < 0 || principal >= llista->n) return 1;
    // The map's entry gets a copy of its own, in which Fitxer names the imported layer.
    if (!llista->substituts[index_mapa]) {
        char *copia = DonaNomFitxerTemporal("TMP!", ".qxm");
        if (!copia) return 1;
        if (CopiaFitxer(mapa, copia, 1) != 0) {
            std::free(copia);
            return 1;
        }
        // The list now owns the path. Later layers of the same map find this copy and change it
        // further, so the edits add up in one file.
        llista->substituts[index_mapa] = copia;
    }
    const char *substitut = llista->substituts[index_mapa];
    char fitxer[kCamiConjdadesBdespacial];
    LlegeixCadenaINI(seccio, "Fitxer", "", fitxer, sizeof fitxer, substitut);
    char nou[kCamiConjdadesBdespacial];
    CopiaCadenaAcotada(nou, llista->noms[principal], sizeof nou);
    // An absolute reference stays absolute. A relative one is computed from the folder of the
    // map's listed name, not from that of the temporary copy, since the listed name is where the
    // map will be read from.
    if (!EsCamiAbsolut(fitxer) && !DonaCamiRelatiu(CarpetaConjdadesBdespacial(llista->noms[index_mapa]).c_str(), nou)) return 1;
    if (!EscriuCadenaINI(seccio, "Fitxer", nou, substitut)) return 1;
    EscriuCadenaINI(nullptr, nullptr, nullptr, substitut);
    return 0;
}

int32_t ReanomenaFitxerImportat(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t primer, const char *base_temporal,
                                const char *sufix, const char *nom_capa)
{
    if (!llista || !base_temporal || !sufix || !nom_capa) return llista ? llista->n : 0;
    std::string buscat = std::string(base_temporal) + sufix;
    for (int32_t j = primer < 0 ? 0 : primer; j < llista->n; j++) {
        if (!llista->noms[j] || _stricmp(llista->noms[j], buscat.c_str()) != 0) continue;
        std::string nou = SenseExtensio(nom_capa) + sufix;
        // Allocated before the entry is touched, so a lack of memory leaves its name and
        // substitute as they were.
        char *nom = strdup(nou.c_str());
        if (!nom) {
            MostraErrorMancaMemoria();
            return llista->n;
        }
        if (!llista->substituts[j]) {
            // The old name's memory passes to the substitute, so it is not freed here.
            llista->substituts[j] = llista->noms[j];
        } else {
            // The entry already takes its content from another file, so the temporary file under
            // the old name is no longer needed; it is kept only when both paths are the same file.
            if (EsMateixFitxer(llista->substituts[j], llista->noms[j], 0, nullptr) != 1) EsborraFitxer(llista->noms[j]);
            std::free(llista->noms[j]);
        }
        llista->noms[j] = nom;
        return j;
    }
    return llista->n;
}

// The new copy is completed before the old one is removed, so a failure leaves the entry with its
// previous substitute.
int ReescriuCopiaTemporal(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t j)
{
    if (!llista || j < 0 || j >= llista->n || !llista->substituts[j]) return 1;
    const char *substitut = llista->substituts[j];
    std::string ext = ExtensioConjdadesBdespacial(substitut);
    // Writes pending key changes to disk first, as the copy below is made from the file's content.
    if (_stricmp(ext.c_str(), ".rel") == 0) EscriuCadenaINI(nullptr, nullptr, nullptr, substitut);
    char *nou = DonaNomFitxerTemporal("TMP!", ext.c_str());
    if (!nou) return 1;
    std::string carpeta = CarpetaConjdadesBdespacial(substitut);
    // Borrows the entry's name and the local folder text, both of which outlive the call that uses
    // them.
    COPIA_TEMPORAL_CONJUNT arg{llista->noms[j], carpeta.c_str()};
    if (ReubicaReferenciesFitxer(nou, substitut, llista->noms[j], &arg, nullptr, 0, nullptr, ReubicaReferenciaACopia) >
        0) {
        EsborraFitxer(nou);
        std::free(nou);
        return 1;
    }
    EsborraFitxer(substitut);
    std::free(llista->substituts[j]);
    llista->substituts[j] = nou;
    return 0;
}

int ReubicaReferenciaACopia(char *sortida, const char *referencia, const char *, const void *arg, SECCIONS_QXZ *,
                            intptr_t, FUNCIO_TRIA_DIRECTORI_QXZ)
{
    // The output starts as the unchanged reference, so each early return below leaves it as it
    // was.
    CopiaCadenaAcotada(sortida, referencia, kCamiConjdadesBdespacial);
    const auto *a = static_cast<const COPIA_TEMPORAL_CONJUNT *>(arg);
    if (!a || !a->nom || !EsTextDeCami(referencia) || !referencia[0]) return 0;
    char c[kCamiConjdadesBdespacial + 1];
    CopiaCadenaAcotada(c, referencia, kCamiConjdadesBdespacial);
    // The result is ignored: only the cleaned and joined path left in c matters, and the file need
    // not exist under the entry's name.
    ResolReferenciaFitxer(c, a->nom, nullptr);
    // A path still relative is taken from the folder of the substitute, where the referring
    // content really lies.
    if (!EsCamiAbsolut(c) && a->carpeta_substitut && a->carpeta_substitut[0] &&
        !ComposaCamiFitxer(a->carpeta_substitut, c, false))
        return 0;
    if (!DonaCamiRelatiu(CarpetaConjdadesBdespacial(a->nom).c_str(), c)) return 0;
    char ext[8] = "";
    DonaExtensioFitxer(ext, sizeof ext, c);
    // Resolving may strip an anchor or a switch from the reference, so the suffix is put back from
    // the original text.
    RestitueixSufixReferencia(c, referencia, ext);
    CopiaCadenaAcotada(sortida, c, kCamiConjdadesBdespacial);
    return 0;
}
