// Overlay of rasters with vector layers: the rasters vectorised together into polygons of constant value
// combinations, then structured with line layers into one topological layer, or made the frame whose
// polygons' attributes reach the arcs of line layers (or take theirs), or the points' attributes. The
// vectorised rasters and every intermediate layer are made in a working folder beside the output, which goes
// with them whatever the end; a polygon output made from the frame's polygons is given its own arcs there and
// takes the output's place as one, so that an older output stays whole until the new one is.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "topo/ciclarX.h"
#include "topo/emancip2.h"
#include "topogen/estructura_linies.h"
#include "topogen/ovrasvec.h"
#include "topogen/rastop2.h"

namespace {

const unsigned kExtensioSuperposicio = 11;
const unsigned kTemporalSuperposicio = 42;
const unsigned kNoCreaSuperposicio = 51;
const unsigned kErrorLecturaMdSuperposicio = 63;
const unsigned kSenseMemoriaSuperposicio = 264;
const unsigned kNoContinuaSuperposicio = 494;

// The rasters' names without ".img" and their metadata and bands: the caller's, or read from each raster
// (its band that is the raster file) where the caller gives none.
struct EntradesRaster {
    std::vector<std::string> noms;
    std::vector<char *> punters;
    std::vector<METADADES_CAPA *> mds;
    std::vector<int32_t> bandes;
    std::vector<METADADES_CAPA *> propies;
    ~EntradesRaster()
    {
        for (METADADES_CAPA *m : propies) AlliberaMetadades(m);
    }
    // 0, 1 after a message.
    int Prepara(const char *const *rasters, const METADADES_CAPA *const *md, const uint32_t *bandes_donades, uint32_t n)
    {
        if (!rasters || n == 0) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
        for (uint32_t i = 0; i < n; i++) {
            if (!rasters[i]) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
            std::string nom = rasters[i];
            if (DonaExtensioMinuscules(rasters[i]) == "img") nom.resize(nom.size() - 4);
            noms.push_back(nom);
            METADADES_CAPA *m = md ? const_cast<METADADES_CAPA *>(md[i]) : nullptr;
            int32_t banda = bandes_donades ? (int32_t)bandes_donades[i] : 0;
            if (!m) {
                if ((LlegeixMetadades((nom + ".img").c_str(), &m, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_ERROR) || !m) {
                    if (m) AlliberaMetadades(m);
                    return 1;
                }
                propies.push_back(m);
                const BD_GENERICA *bd = DonaBandesCapa(m);
                char absolut[MAX_PATH] = "";
                DonaCamiAbsolut(absolut, (nom + ".img").c_str());
                banda = bd ? DonaBandaDeFitxer(bd, absolut, 0) : -1;
                if (banda < 0) {
                    MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(kErrorLecturaMdSuperposicio).c_str(),
                                                    FormataMissatge(kNoContinuaSuperposicio).c_str())
                                            .c_str());
                    return 1;
                }
            }
            mds.push_back(m);
            bandes.push_back(banda);
        }
        for (std::string &s : noms) punters.push_back(s.data());
        return 0;
    }
};

// The working folder beside the output where the run makes its intermediate layers, and unique names there.
struct TreballSuperposicio {
    EscripturaConjunta escriptura;
    std::string carpeta;
    explicit TreballSuperposicio(const char *sortida) : escriptura(sortida) {}
    // 0, 1 after message 51.
    int Prepara(const char *sortida)
    {
        if (escriptura.CarpetaTreball(&carpeta)) return 0;
        MostraMissatgeErrorId(kNoCreaSuperposicio, sortida);
        return 1;
    }
    // A polygon layer name "MCP????" of the working folder, without extension; empty after message 42.
    std::string Temporal()
    {
        char *t = CreaNomFitxerUnic(carpeta.c_str(), "MCP", ".POL", 4, 0);
        if (!t) {
            MostraMissatgeErrorId(kTemporalSuperposicio, "MCP????.POL");
            return "";
        }
        const std::string s = NomSenseExtensio(t);
        free(t);
        return s;
    }
};

// The polygons of `origen` (a layer of the working folder whose arcs are another's) given their own arc-node
// set under the output's name, made in a second working folder and put in the output's place as one. 0, 1
// after a message.
int EmancipaASortidaSuperposicio(TreballSuperposicio &t, const char *sortida, const std::string &origen)
{
    std::string carpeta;
    if (!t.escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(kNoCreaSuperposicio, sortida);
        return 1;
    }
    const std::string desti = carpeta + DonaNomFitxer(NomSenseExtensio(sortida).c_str());
    PETICIO_EMANCIPACIO e{};
    e.NomPoligonsOrigen = strdup(origen.c_str());
    e.NomPoligonsDesti = strdup(desti.c_str());
    if (!e.NomPoligonsOrigen || !e.NomPoligonsDesti) {
        free(e.NomPoligonsOrigen);
        free(e.NomPoligonsDesti);
        MostraMissatgeErrorId(kSenseMemoriaSuperposicio);
        return 1;
    }
    const int r = EmancipaPoligons(&e);
    free(e.NomPoligonsOrigen);
    free(e.NomPoligonsDesti);
    free(e.NomArcsOrigen);
    if (r) return 1;
    t.escriptura.SubstituiraContingut(carpeta);
    std::string fallat;
    if (t.escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(kNoCreaSuperposicio, fallat.empty() ? sortida : fallat.c_str());
        return 1;
    }
    return 0;
}

// The rasters vectorised, with the options, into a new temporary polygon layer of the working folder: its name
// without extension, empty after a message.
std::string VectoritzaTemporalSuperposicio(TreballSuperposicio &t, const char *const *rasters, const METADADES_CAPA *const *md,
                                           const uint32_t *bandes, uint32_t n, const OPCIONS_ESTRUCTURACIO *opcions)
{
    const std::string temporal = t.Temporal();
    if (temporal.empty()) return "";
    if (VectoritzaISuperposa((temporal + ".pol").c_str(), rasters, md, bandes, n, opcions)) return "";
    return temporal;
}

}  // namespace

int VectoritzaISuperposa(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                         const uint32_t *bandes, uint32_t n, const OPCIONS_ESTRUCTURACIO *opcions)
{
    if (!sortida) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
    EntradesRaster e;
    if (e.Prepara(rasters, md, bandes, n)) return 1;
    std::string nom = sortida;
    for (const char *ext : {"pol", "arc", "nod"})
        if (DonaExtensioMinuscules(sortida) == ext) nom.resize(nom.size() - 4);
    PARAMETRES_VECTORITZACIO p{};
    p.NImatges = n;
    p.NomsImatges = e.punters.data();
    p.NomSortida = nom.data();
    p.Metadades = e.mds.data();
    p.Bandes = e.bandes.data();
    p.Indicadors = VECTORITZA_CAMPS_DIRECTES | VECTORITZA_PENJANTS;
    // No boundary at all (-1) is a failure too: there is no layer to overlay.
    if (VectoritzaRaster(&p) != 0) return 1;
    // A record whose criteria select nothing runs no pass.
    if (opcions && (opcions->CriterisEliminacio & 0x0F) && EliminaPoligonsPetits((nom + ".pol").c_str(), opcions)) return 1;
    return 0;
}

int SuperposaRastersILinies(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                            const uint32_t *bandes, uint32_t n_rasters, const char *const *vectors, uint32_t n_vectors,
                            const OPCIONS_ESTRUCTURACIO *opcions, int temporal_primer)
{
    if (!sortida || (n_vectors && !vectors)) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
    TreballSuperposicio t(sortida);
    if (t.Prepara(sortida)) return 1;
    const std::string temporal = VectoritzaTemporalSuperposicio(t, rasters, md, bandes, n_rasters, nullptr);
    if (temporal.empty()) return 1;
    const std::string pol = temporal + ".pol";
    std::vector<const char *> entrades;
    if (temporal_primer) entrades.push_back(pol.c_str());
    for (uint32_t i = 0; i < n_vectors; i++) entrades.push_back(vectors[i]);
    if (!temporal_primer) entrades.push_back(pol.c_str());
    return EstructuraCapesDeLinies(sortida, entrades.data(), (uint32_t)entrades.size(), opcions, 0) ? 1 : 0;
}

int SuperposaLiniesARasters(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                            const uint32_t *bandes, uint32_t n_rasters, const char *const *vectors, uint32_t n_vectors,
                            const OPCIONS_ESTRUCTURACIO *opcions, int opcions_transferencia)
{
    if (!sortida || !vectors || n_vectors == 0) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
    const std::string ext = DonaExtensioMinuscules(sortida);
    if (ext != "arc" && ext != "pol") return MostraMissatgeErrorId(kExtensioSuperposicio), 1;
    TreballSuperposicio t(sortida);
    if (t.Prepara(sortida)) return 1;
    const std::string temporal = VectoritzaTemporalSuperposicio(t, rasters, md, bandes, n_rasters, opcions);
    if (temporal.empty()) return 1;
    const std::string marc = temporal + ".pol";
    if (ext == "arc")
        return EstructuraLiniesAmbMarc(sortida, marc.c_str(), vectors, n_vectors, 0, 0, opcions_transferencia) ? 1 : 0;
    // The frame's polygons with the lines' attributes, made with a copy of the frame's arcs beside them (the
    // structuring puts its result in place from a folder of its own, where a name of the frame's folder would
    // not lead back), then their own arcs under the output's name.
    const std::string segon = t.Temporal();
    if (segon.empty() ||
        EstructuraLiniesAmbMarc((segon + ".pol").c_str(), marc.c_str(), vectors, n_vectors, 0, 1, opcions_transferencia))
        return 1;
    return EmancipaASortidaSuperposicio(t, sortida, segon);
}

int SuperposaPuntsARasters(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                           const uint32_t *bandes, CONTEXT_TIRAFILA *const *contextos, uint32_t n_rasters,
                           const char *const *vectors, uint32_t n_vectors, const OPCIONS_ESTRUCTURACIO *opcions)
{
    const std::string e = DonaExtensioMinuscules(sortida);
    if (e == "pnt") {
        if (n_rasters != 1 || n_vectors != 1 || !rasters || !vectors || !contextos || !contextos[0]) {
            MostraMissatgeErrorId(508);
            return 1;
        }
        if (md && !contextos[0]->md_raster) contextos[0]->md_raster = md[0];
        return ValorsRasterEnPunts(sortida, vectors[0], rasters[0], contextos[0]);
    }
    if (!sortida || !vectors || n_vectors == 0) return MostraMissatgeErrorId(486, (long)__LINE__, MODUL_OVRASVEC), 1;
    if (e != "pol") return MostraMissatgeErrorId(kExtensioSuperposicio), 1;
    TreballSuperposicio t(sortida);
    if (t.Prepara(sortida)) return 1;
    const std::string temporal = VectoritzaTemporalSuperposicio(t, rasters, md, bandes, n_rasters, opcions);
    if (temporal.empty()) return 1;
    // The points' attributes carried into the frame's polygons that hold them, then the polygons' own arcs.
    const std::string segon = t.Temporal();
    if (segon.empty() || TransfereixAtributsAmbMarc((segon + ".pol").c_str(), (temporal + ".pol").c_str(), vectors,
                                                    (int)n_vectors, 1, 0))
        return 1;
    return EmancipaASortidaSuperposicio(t, sortida, segon);
}
