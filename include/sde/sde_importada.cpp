// The REL of a layer written by an ArcSDE import: its extent, reference system, title, table, kind and
// lineage, with the symbolisation of the ArcSDE layer's own REL.
#include <cmath>
#include <cstring>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "raster/simbolitzacio_rel.h"
#include "rel/metadades_capa.h"
#include "sde/sde_intern.h"

namespace {

// A single limit that is infinite, NaN or plus or minus 2.9e301 is enough for the caller to drop
// the whole REL extent.
bool EsLimitDefinitSDE(double v) { return std::isfinite(v) && v != 2.9e301 && v != -2.9e301; }

} // namespace

// Passes the output file name as the written file too, so the REL lands beside the final layer. A
// null capa gets through here and is turned into a 0 by the called function.
int DocumentaCapaImportadaSDE(CAPA_SDE *capa, const char *sistema_referencia, BDXP **taula, int tipus,
                              const char *fitxer_arcs)
{
    return DocumentaCapaImportadaSDEA(capa, sistema_referencia, taula, tipus, fitxer_arcs,
                                      capa ? capa->NomFitxerSortida : nullptr);
}

// Returns 1 once the REL is written and 0 on failure. A return before the table is handed over
// leaves *taula with the caller; after that point the caller's pointer is null even if the writing
// fails.
int DocumentaCapaImportadaSDEA(CAPA_SDE *capa, const char *sistema_referencia, BDXP **taula, int tipus,
                               const char *fitxer_arcs, const char *escrit)
{
    if (!capa) return 0;
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraErrorMancaMemoria();
        return 0;
    }
    const ENVOLUPANT &r = capa->EnvolupantREL;
    // All four limits must be defined, so the extent comes whole from the REL or whole from the
    // layer, never a mix of both.
    bool rel_definit = EsLimitDefinitSDE(r.MinX) && EsLimitDefinitSDE(r.MaxX) && EsLimitDefinitSDE(r.MinY) &&
                       EsLimitDefinitSDE(r.MaxY);
    md->DescEspacial.env = md->DescEspacial.EnvGlobal = rel_definit ? r : capa->EnvolupantCapa;
    const char *sr = sistema_referencia ? sistema_referencia : "";
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, sr, sizeof md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(md, sr);
    // k indexes the three-entry arrays of title words, object letters and suffixes below, so a
    // kind outside 0 to 2 falls back to 0 to stay within them.
    int k = tipus < 0 || tipus > 2 ? 0 : tipus;
    std::string titol;
    if (!EsCadenaBuida(capa->NomRel)) {
        METADADES_CAPA *origen = nullptr;
        int lectura = LlegeixMetadades(capa->NomRel, &origen, nullptr, 0);
        if (lectura & MD_ERROR) {
            // The ArcSDE layer's REL cannot be read (reported there): nothing is written, and that is a failure.
            AlliberaMetadades(origen);
            AlliberaMetadades(md);
            return 0;
        }
        // The title is copied into its own string because origen is freed on the next line.
        if (origen && !EsCadenaBuida(origen->identificacio.DatasetTitle[0])) titol = origen->identificacio.DatasetTitle[0];
        AlliberaMetadades(origen);
    }
    // Reached when the layer has no REL name or its REL gives no title: the table name then
    // serves, followed by a word for the kind in the current language.
    if (titol.empty()) {
        static const uint16_t paraules[] = {1159, 1158, 1127};
        titol = std::string(capa->Taula) + " (" + stb(0, paraules[k], IDIOMA_ACTUAL) + ")";
    }
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), sizeof md->identificacio.DatasetTitle[0]);
    if (taula && *taula) {
        InicialitzaBD(&md->taula, BD_DBF, *taula, RELACIO_1_N_DICC);
        *taula = nullptr;
    }
    static const char lletres[] = {'T', 'A', 'P'};
    md->VisioGeneral.objects = lletres[k];
    if (k == 2 && fitxer_arcs)
        CopiaCadenaAcotada(md->VisioGeneral.AspectesTecnics.ArcSource, fitxer_arcs,
                           sizeof md->VisioGeneral.AspectesTecnics.ArcSource);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, FormataMissatge(7162).c_str(), nullptr, nullptr,
                                capa->NomFitxerSortida);
    // The arc file lists the polygon file as the two are written (side by side), so that its link holds
    // once both are in place.
    if (k == 2 && fitxer_arcs) AfegeixCiclatAArc(fitxer_arcs, escrit ? escrit : capa->NomFitxerSortida);
    static const char *const sufixos[] = {"T.rel", "A.rel", "P.rel"};
    std::string base = escrit ? escrit : capa->NomFitxerSortida;
    size_t punt = base.find_last_of('.'), barra = base.find_last_of("/\\");
    // A dot counts as an extension only after the last folder separator: "a.b/rius.pol" with kind
    // 2 gives "a.b/riusP.rel", while "a.b/rius" keeps its folder intact and gives the same name.
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) base.resize(punt);
    std::string rel = base + sufixos[k];
    int error_escriptura = EscriuMetadades(rel.c_str(), md, 4);
    // Freed before the result is tested, so that both outcomes release the record.
    AlliberaMetadades(md);
    if (error_escriptura) return 0;
    // The symbolisation is copied into the REL on disk, so this has to follow the successful
    // write.
    if (!EsCadenaBuida(capa->NomRel)) CopiaSimbolitzacioRel(rel.c_str(), capa->NomRel, 0, 0, 0);
    return 1;
}
