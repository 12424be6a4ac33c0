// The documentation of a saved selection: the source's REL metadata (or its older per-layer documentation
// files) copied with the selection's title, the layer envelope and the process, written beside the
// destination with the save's other files.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "rel/nomrel.h"

namespace {

struct MetadadesPropies {
    METADADES_CAPA *md = nullptr;
    ~MetadadesPropies() { AlliberaMetadades(md); }
};

// One REL: read from llegit (a data file), copied, given the title rule (new layer), the envelope and the
// process, and written for escrit (a data file whose REL is made beside it).
int DocumentaRELSeleccio(const std::string &llegit, const std::string &escrit, bool nou, const ENVOLUPANT &env,
                         const char *arc_source, const std::string &descrit)
{
    MetadadesPropies llegides, copia;
    if (LlegeixMetadades(llegit.c_str(), &llegides.md, nullptr, 0) & MD_ERROR) return 1;
    if (!llegides.md) return 1;
    copia.md = CopiaMetadades(llegides.md, nou ? COPIA_MD_DESVINCULA_PARE : COPIA_MD_DESVINCULA_PARE | COPIA_MD_MATEIX_IDENTIFICADOR);
    if (!copia.md) return 1;
    METADADES_CAPA *md = copia.md;
    if (nou) {
        const std::string seleccio = stb(0, 7465, IDIOMA_ACTUAL);
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            char *t = md->identificacio.DatasetTitle[i];
            if (i > 0 && !t[0]) continue;
            const std::string titol = FormataText("%s -> %s", seleccio.c_str(), t[0] ? t : ArrelDeSel(llegit.c_str()).c_str());
            CopiaCadenaAcotada(t, titol.c_str(), MIDA_TEXT_MD);
        }
    }
    md->DescEspacial.env = env;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    free(at.Ciclat);
    at.Ciclat = nullptr;
    at.nCiclat = 0;
    if (arc_source) CopiaCadenaAcotada(at.ArcSource, arc_source, MIDA_CAMI_MD);
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nou ? descrit.c_str() : nullptr))
        return 1;
    // The record is written over a copy of the REL read, which keeps what the record does not carry (the
    // description of the main table).
    const std::string rel_llegit = ArrelDeSel(llegit.c_str()) + DonaSufixRELDExtensio(ExtensioDeSel(llegit.c_str()).c_str());
    const std::string rel_escrit = ArrelDeSel(escrit.c_str()) + DonaSufixRELDExtensio(ExtensioDeSel(escrit.c_str()).c_str());
    std::string b;
    FILE *f = nullptr;
    if (!LlegeixFitxerNomSel(rel_llegit.c_str(), &b) || !(f = ObreFitxer(rel_escrit.c_str(), "wb")) ||
        fwrite(b.data(), 1, b.size(), f) != b.size() || fclose(f) != 0) {
        MostraMissatgeErrorId(51, rel_escrit.c_str());
        return 1;
    }
    return EscriuMetadades(escrit.c_str(), md, 5) == 0 ? 0 : 1;
}

} // namespace

bool DocumentadaAmbRELSel(const CONTEXT_SELECCIO *c)
{
    char rel[MAX_PATH];
    const std::string nom_rel = std::string(c->ArrelOrigen) + DonaSufixRELDExtensio(c->ExtensioOrigen);
    return DonaCamiAbsolut(rel, nom_rel.c_str()) && EsVersioMetadades4(rel);
}

namespace {

struct DocVectorPropi {
    DOC_VECTOR *d = nullptr;
    ~DocVectorPropi() { AlliberaDocVector(d); }
};

// The older documentation files: for a new layer the source's record under the title "Selection of ->
// title", its reference system, units and accuracies, the layer envelope (and, for polygons, the arc file
// relative to the destination's folder; for points from nodes, a comment naming the node file); a layer
// added to keeps its own with the envelope updated. Written for the stem escrit; an arc layer also as
// ".dvn". 0 done; 1 after the message.
int DocumentaDocVectorSeleccio(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, const std::string &escrit)
{
    const char *ext_doc = DonaExtensioDoc(c->ExtensioDesti);
    const std::string llegit = nou ? std::string(c->ArrelOrigen) + DonaExtensioDoc(c->ExtensioOrigen)
                                   : std::string(c->ArrelDesti) + ext_doc;
    if (AccesFitxer(llegit.c_str(), 0) != 0) {
        MostraMissatgeErrorId(16, llegit.c_str());
        return 1;
    }
    DocVectorPropi font;
    font.d = LlegeixDocVector(llegit.c_str(), nou ? DonaExtensioDoc(c->ExtensioOrigen) : ext_doc, 0);
    if (!font.d) {
        MostraMissatgeErrorId(16, llegit.c_str());
        return 1;
    }
    DocVectorPropi doc;
    doc.d = CopiaDocVector(font.d);
    if (!doc.d) return 1;
    DOC_VECTOR *d = doc.d;
    if (nou) {
        BuidaComentarisDocVector(d);
        d->FontArcs[0] = 0;
        const std::string titol = FormataText("%s -> %s", stb(0, 7465, IDIOMA_ACTUAL),
                                              font.d->titol[0] ? font.d->titol : c->ArrelOrigen);
        if (AssignaTitolDocVector(d, titol.substr(0, MIDA_TITOL_DOC - 1).c_str())) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (c->ExtensioDesti == ExtensioSelPol) {
            const std::string arrel_arcs = (c->opcions & SELECCIO_ARCS_TEMPORALS) ? c->ArrelDesti : c->ArrelArcs;
            char relatiu[MAX_PATH], carpeta[MAX_PATH];
            CopiaCadenaAcotada(relatiu, arrel_arcs.c_str(), sizeof relatiu);
            CopiaCadenaAcotada(carpeta, c->ArrelDesti, sizeof carpeta);
            char *barra = strrchr(carpeta, '/'), *barra2 = strrchr(carpeta, '\\');
            if (barra2 && (!barra || barra2 > barra)) barra = barra2;
            if (barra) barra[1] = 0;
            else carpeta[0] = 0;
            if (!DonaCamiRelatiu(carpeta, relatiu)) return 1;
            CopiaCadenaAcotada(d->FontArcs, relatiu, sizeof d->FontArcs);
        }
        if (c->ExtensioOrigen == ExtensioSelNod &&
            AfegeixComentariDocVector(d, FormataMissatge(7464, c->ArrelOrigen).c_str())) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    if (nou || c->ExtensioDesti == ExtensioSelArc) BuidaCiclatsDocVector(d);
    d->MinX = env.MinX;
    d->MaxX = env.MaxX;
    d->MinY = env.MinY;
    d->MaxY = env.MaxY;
    std::vector<const char *> extensions = {ext_doc};
    if (c->ExtensioDesti == ExtensioSelArc) extensions.push_back(".dvn");
    for (const char *e : extensions) {
        const std::string nom = escrit + e;
        if (EscriuDocVector(d, nom.c_str(), e) != 0) {
            MostraMissatgeErrorId(51, nom.c_str());
            return 1;
        }
    }
    return 0;
}

// The documentation written for the stem escrit (the destination's, or the stem its files are written
// under before they are renamed).
int DocumentaSeleccio(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, const std::string &escrit)
{
    const std::string origen = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    if (!DocumentadaAmbRELSel(c)) return DocumentaDocVectorSeleccio(c, nou, env, escrit);
    const std::string desti = std::string(c->ArrelDesti) + c->ExtensioDesti;
    std::string arc_source;
    if (c->ExtensioDesti == ExtensioSelPol) {
        char abs[MAX_PATH];
        const std::string arrel_arcs = (c->opcions & SELECCIO_ARCS_TEMPORALS) ? c->ArrelDesti : c->ArrelArcs;
        if (!DonaCamiAbsolut(abs, (arrel_arcs + ".arc").c_str())) return 1;
        arc_source = abs;
    }
    const std::string llegit = nou ? origen : desti;
    if (DocumentaRELSeleccio(llegit, escrit + c->ExtensioDesti, nou, env, arc_source.empty() ? nullptr : arc_source.c_str(), desti))
        return 1;
    if (c->ExtensioDesti == ExtensioSelArc &&
        DocumentaRELSeleccio(std::string(c->ArrelOrigen) + ".nod", escrit + ".nod", nou, env, nullptr, std::string(c->ArrelDesti) + ".nod"))
        return 1;
    return 0;
}

} // namespace

int DocumentaSeleccioAlCostat(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, FitxersSortida *sortida)
{
    std::string temporal;
    if (!sortida->NomTreball(std::string(c->ArrelDesti) + "~sel", &temporal)) return 1;
    std::vector<std::string> sufixos;
    if (DocumentadaAmbRELSel(c)) {
        sufixos.push_back(DonaSufixRELDExtensio(c->ExtensioDesti));
        if (c->ExtensioDesti == ExtensioSelArc) sufixos.push_back(DonaSufixRELDExtensio(ExtensioSelNod));
    } else {
        sufixos.push_back(DonaExtensioDoc(c->ExtensioDesti));
        if (c->ExtensioDesti == ExtensioSelArc) sufixos.push_back(".dvn");
    }
    // Noted before they are made, so that a kill leaves nothing unknown.
    for (const std::string &s : sufixos) {
        if (!sortida->escriptura.Anota((temporal + s).c_str())) {
            MostraMissatgeErrorId(51, (std::string(c->ArrelDesti) + s).c_str());
            return 1;
        }
        sortida->AfegeixEscrit(std::string(c->ArrelDesti) + s, temporal + s);
    }
    if (DocumentaSeleccio(c, nou, env, temporal)) {
        sortida->Descarta();
        return 1;
    }
    return 0;
}

int DocumentaVectorSeleccio(CONTEXT_SELECCIO *context, uint8_t nou, ENVOLUPANT envolupant)
{
    return DocumentaSeleccio(context, nou != 0, envolupant, context->ArrelDesti);
}
