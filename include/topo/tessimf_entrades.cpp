// The input check of arc-node building: the result's metadata from one input, the kind of every input
// against the kind of result, the reference system and units shared by all inputs, the result's extent
// widened to all of them, and a result file that is not one of its inputs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "topo/tessimf.h"
#include "vector/importshp.h"

namespace {

// What an input says of itself, from its documentation header or its metadata.
struct Descripcio {
    // All five are kept as text, because the check compares an input with the result string
    // against string.
    std::string sistema, unitats, error, resolucio, objecte;
    // Stays 0 for a shapefile, so the test for an ASCII file has to be limited to .vec inputs.
    int tipus_fitxer = 0;
    int codi_tipus_id = 2;
    ENVOLUPANT ambit{};
};

// Gives the name that stands for the system of md in the comparison. Metadata inputs and the
// result both pass through it, while a .vec input brings the name in its header, so the two fixed
// names must match the spelling those headers use.
std::string SistemaEsperat(const METADADES_CAPA *md)
{
    if (md->SRH.tipus == SRH_SENSE_GEOREF) return "Grafic-Talvera";
    // An identifier of blanks counts as empty: for two spaces strspn gives 2, the character there
    // is the terminator, and the name becomes "plane".
    if (md->SRH.tipus == SRH_LOCAL && md->SRH.HorizontalSystemIdentifier[strspn(md->SRH.HorizontalSystemIdentifier, " \t")] == 0)
        return "plane";
    return md->SRH.HorizontalSystemIdentifier;
}

bool DescripcioDeDoc(const DOC_VECTOR *doc, Descripcio *d)
{
    d->sistema = doc->SistemaReferencia;
    d->unitats = doc->UnitatsReferencia;
    d->error = doc->ErrorPosicio;
    d->resolucio = doc->resolucio;
    d->objecte = doc->TipusObjecte;
    d->tipus_fitxer = doc->TipusFitxer;
    d->codi_tipus_id = doc->CodiTipusId;
    // The braces fill ENVOLUPANT by position, so this order must follow its declaration.
    d->ambit = {doc->MinX, doc->MaxX, doc->MinY, doc->MaxY};
    return true;
}

// Leaves objecte and tipus_fitxer untouched: metadata alone does not give them here, and the
// caller sets what its kind of file needs.
void DescripcioDeMetadades(const METADADES_CAPA *md, Descripcio *d)
{
    char unitats[128] = "";
    DonaUnitatsSRHMetadades(unitats, md, nullptr);
    d->sistema = SistemaEsperat(md);
    d->unitats = unitats;
    d->error = DonaTextErrorPosicional(md, 0);
    d->resolucio = DonaTextResolucio(md, 0);
    d->ambit = md->DescEspacial.env;
}

// Reads the description of input e; 1 after a message.
int LlegeixDescripcio(const ENTRADA_TESSIM *e, Descripcio *d, METADADES_CAPA **md_sortida)
{
    const std::string cami = std::string(e->Nom) + e->Extensio;
    // Extensions are compared by address, not by text, so an input must hold the shared constant
    // itself; an equal string stored elsewhere would fall through to the metadata branch below.
    if (e->Extensio == ExtensioVecTessim) {
        DOC_VECTOR *doc = LlegeixDocVector(cami.c_str(), ".vec", 0);
        if (!doc) {
            MostraMissatgeError((FormataMissatge(3, cami.c_str()) + FormataText(" (%s)", FormataMissatge(612).c_str())).c_str());
            return 1;
        }
        DescripcioDeDoc(doc, d);
        // The document is turned into metadata just for a caller that wants to keep it; the system
        // comes from the header and the extent from the description already filled.
        if (md_sortida) {
            METADADES_CAPA *md = CreaMetadades();
            if (!md) {
                AlliberaDocVector(doc);
                return 1;
            }
            AssignaSRHDesDeDocVector(doc, md);
            md->DescEspacial.env = d->ambit;
            *md_sortida = md;
        }
        // The document can go now: the description holds its own copies of the strings.
        AlliberaDocVector(doc);
        return 0;
    }
    if (e->Extensio == ExtensioShpTessim) {
        // A shapefile describes itself through the metadata made from its header and .prj; the kind of its
        // shapes is its object type.
        METADADES_CAPA *md = nullptr;
        if (LlegeixMetadadesShp(cami.c_str(), &md, 0) || !md) {
            // A failed read may still have left an object behind, which has to be released here.
            if (md) AlliberaMetadades(md);
            return 1; // the shapefile services showed why
        }
        DescripcioDeMetadades(md, d);
        const char *tipus = DonaExtensioCapaShp(cami.c_str());
        // Whatever is neither ".pnt" nor ".pol" is taken as lines.
        d->objecte = !strcmp(tipus, ".pnt") ? "point" : !strcmp(tipus, ".pol") ? "polygon" : "line";
        // Ownership passes to the caller, or the object ends here.
        if (md_sortida) *md_sortida = md;
        else AlliberaMetadades(md);
        return 0;
    }
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetadades(cami.c_str(), &md, nullptr, 0) || !md) {
        if (md) AlliberaMetadades(md);
        return 1;
    }
    DescripcioDeMetadades(md, d);
    d->objecte = e->Extensio == ExtensioArcTessim ? "line" : "point";
    d->tipus_fitxer = FITXER_DOC_BINARI;
    // The caller gets a separate copy, so the metadata read here is released in both cases; a null
    // copy becomes the failure result.
    if (md_sortida) {
        *md_sortida = CopiaMetadades(md, 0x2000000);
        AlliberaMetadades(md);
        return *md_sortida ? 0 : 1;
    }
    AlliberaMetadades(md);
    return 0;
}

// The match is exact, letter case included.
bool EsDesconegut(const std::string &t) { return t == "unknown" || t == "desconeguda" || t == "desconocida"; }

} // namespace

// Input r is described first and its metadata become c->Metadades, which the later inputs are
// compared with and partly merged into. The loop also sets TipusElements of each input. Returns 0,
// or 1 at the first refusal, when c->Metadades and the inputs already visited keep the changes
// made so far.
int ComprovaSistemaReferenciaEntrades(CONTEXT_TESSIM *c, int mode, uint32_t r)
{
    // Also catches an empty input list, since no r is below 0.
    if (r >= c->NEntrades) {
        MostraMissatgeErrorId(486, long(__LINE__), "tessimf");
        return 1;
    }
    Descripcio dr;
    if (c->Metadades) AlliberaMetadades(c->Metadades);
    // Cleared before the read, so that a failure leaves null and not a pointer to released
    // metadata.
    c->Metadades = nullptr;
    if (LlegeixDescripcio(&c->Entrada[r], &dr, &c->Metadades)) return 1;
    // With neither option set, any result extension passes.
    if (((c->Opcions & TESSIM_PUNTS) && c->ExtensioSortida != ExtensioPntTessim) ||
        ((c->Opcions & TESSIM_ARCS) && c->ExtensioSortida != ExtensioArcTessim)) {
        std::string m = FormataMissatge(166);
        // The closing full stop becomes a colon because the file name follows it.
        if (!m.empty() && m.back() == '.') m.back() = ':';
        MostraMissatgeError(FormataText("%s %s", m.c_str(), c->NomSortida ? c->NomSortida : "").c_str());
        return 1;
    }
    // Input r is read again here, because its kind has to be checked and recorded like that of the
    // others.
    for (uint32_t i = 0; i < c->NEntrades; i++) {
        ENTRADA_TESSIM &e = c->Entrada[i];
        Descripcio d;
        if (LlegeixDescripcio(&e, &d, nullptr)) return 1;
        const std::string cami = std::string(e.Nom) + e.Extensio;
        // Returns 1 so that a refusal can show its message and leave the function in one
        // statement.
        auto Refusa = [&]() {
            MostraMissatgeErrorId(180, cami.c_str());
            return 1;
        };
        if (e.Extensio == ExtensioVecTessim || e.Extensio == ExtensioShpTessim) {
            const bool vec = e.Extensio == ExtensioVecTessim;
            if (vec && d.tipus_fitxer != FITXER_DOC_ASCII) {
                MostraMissatgeError((FormataMissatge(128, e.Nom) + "\n" + FormataMissatge(130)).c_str());
                return 1;
            }
            // An input with EsRetall 1 must be polygons, and it skips the tests against the
            // result's options: it is accepted even when the result is points.
            if (e.EsRetall == 1) {
                if (_stricmp(d.objecte.c_str(), "polygon")) {
                    MostraMissatgeErrorId(7038, e.Nom, e.Extensio);
                    return 1;
                }
                // TipusElements is 1 for lines, 2 for points and 3 for polygons.
                e.TipusElements = 3;
            } else if (!_stricmp(d.objecte.c_str(), "point")) {
                if (c->Opcions & TESSIM_ARCS) {
                    MostraMissatgeErrorId(7034, e.Nom);
                    return 1;
                }
                e.TipusElements = 2;
            } else if (!_stricmp(d.objecte.c_str(), "polygon")) {
                if (c->Opcions & TESSIM_PUNTS) return Refusa();
                // Mode 3 refuses polygons from a .vec but lets those of a shapefile through.
                if (mode == 3 && vec) {
                    MostraMissatgeError((FormataMissatge(7035, e.Nom) + FormataMissatge(7036)).c_str());
                    return 1;
                }
                if (vec && c->MostraMissatges) MostraMissatgeInformacio(FormataMissatge(7037, e.Nom).c_str());
                e.TipusElements = 3;
            } else {
                // Reached by any object type other than point or polygon, an empty one included.
                if (c->Opcions & TESSIM_PUNTS) return Refusa();
                e.TipusElements = 1;
            }
            // A zero CodiTipusId in the header makes the first field of the table a 'C' field;
            // without a table or fields there is nothing to change.
            if (vec && d.codi_tipus_id == 0 && e.Taula && e.Taula->ncamps) e.Taula->Camp[0].tipus = 'C';
        } else if (e.Extensio == ExtensioPntTessim || e.Extensio == ExtensioNodTessim) {
            if (e.EsRetall == 1) {
                MostraMissatgeErrorId(7054, e.Nom, e.Extensio);
                return 1;
            }
            if (c->Opcions & TESSIM_ARCS) {
                MostraMissatgeErrorId(7034, e.Nom);
                return 1;
            }
            e.TipusElements = 2;
        } else {
            // Line inputs with EsRetall 1 need NomPoligons, since lines alone do not say which
            // polygons they bound.
            if (e.EsRetall == 1 && !e.NomPoligons) {
                MostraMissatgeErrorId(7038, e.Nom, e.Extensio);
                return 1;
            }
            // Lines cannot feed a point result, except through an input with EsRetall 1, which
            // passed the test above.
            if (e.EsRetall != 1 && (c->Opcions & TESSIM_PUNTS)) return Refusa();
            e.TipusElements = 1;
        }
        // Input r is the source of the metadata, so comparing it with itself is skipped. A
        // different system or unit stops the check, while a different error or resolution is just
        // reported.
        if (i != r) {
            METADADES_CAPA *md = c->Metadades;
            const std::string esperat = SistemaEsperat(md);
            const char *nom_r = c->Entrada[r].Nom, *nom_i = e.Nom;
            if (d.sistema != esperat) {
                MostraMissatgeErrorId(7039, md->SRH.HorizontalSystemIdentifier, d.sistema.c_str(), nom_r, nom_i);
                return 1;
            }
            char unitats[128] = "";
            DonaUnitatsSRHMetadades(unitats, md, nullptr);
            if (d.unitats != unitats) {
                MostraMissatgeErrorId(7040, unitats, d.unitats.c_str(), nom_r, nom_i);
                return 1;
            }
            const std::string error = DonaTextErrorPosicional(md, 0);
            if (d.error != error)
                MostraMissatgeInformacio((FormataMissatge(7042, error.c_str(), d.error.c_str(), nom_r, nom_i) + "; " +
                                          FormataMissatge(7044, d.error.c_str()))
                                             .c_str());
            const std::string resolucio = DonaTextResolucio(md, 0);
            if (d.resolucio != resolucio) {
                // The finer resolution wins: "25" against "10" stores 10. If either text is
                // unknown, as in "unknown" against "10", 0 is stored.
                if (!EsDesconegut(d.resolucio) && !EsDesconegut(resolucio))
                    md->SRH.resolution = std::min(atof(d.resolucio.c_str()), atof(resolucio.c_str()));
                else md->SRH.resolution = 0;
                MostraMissatgeInformacio((FormataMissatge(7043, resolucio.c_str(), d.resolucio.c_str(), nom_r, nom_i) +
                                          "; " + FormataMissatge(7044, d.resolucio.c_str()))
                                             .c_str());
            }
            // The extent starts as that of input r and grows with each input that passed the
            // comparisons.
            UneixEnvolupants(&md->DescEspacial.env, &d.ambit);
        }
        FILE *f = ObreFitxer(cami.c_str(), "rb");
        if (f) fclose(f);
        else MostraMissatgeErrorId(3, cami.c_str());
    }
    if (c->NomSortida) {
        const std::string resultat = std::string(c->NomSortida) + (c->ExtensioSortida ? c->ExtensioSortida : "");
        for (uint32_t i = 0; i < c->NEntrades; i++) {
            const ENTRADA_TESSIM &e = c->Entrada[i];
            // Inputs are compared with the result where both are .pnt or both are .arc; with
            // different extensions the names could not meet.
            const bool compara = (c->ExtensioSortida == ExtensioPntTessim && e.Extensio == ExtensioPntTessim) ||
                                 (c->ExtensioSortida == ExtensioArcTessim && e.Extensio == ExtensioArcTessim);
            if (compara && EsMateixFitxer(resultat.c_str(), (std::string(e.Nom) + e.Extensio).c_str(), 1, nullptr) == 1)
                return 1;
        }
    }
    return 0;
}
