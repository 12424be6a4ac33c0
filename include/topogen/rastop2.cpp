// The driver of raster vectorisation: reads the rows of every input into two row buffers framed by no data,
// traces every grid line, then writes the arc-node set, builds the polygons with their fields and ends with
// the polygon rebuild, the generalisation or the small-polygon elimination the caller asked for.
#include "topogen/rastop2.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "rel/tipusdada.h"
#include "topo/ciclarX.h"
#include "topogen/gen_lin.h"
#include "topogen/gen_lin_capa.h"
#include "vector/LibTop.h"

namespace {

// Shows message 486 with the source line and a module name and gives back 1, so a caller can
// report an internal inconsistency and fail in a single return statement.
int ErrorRastop2(long linia, const char *modul = MODUL_RASTOP2)
{
    MostraMissatgeErrorId(486, linia, modul);
    return 1;
}

// Null stands for every way of having no band: no metadata, no band list, a negative index or one
// past the last band. VectoritzaRaster tests each input for null before the first row is read,
// which is why LlegeixFilaEntrades uses the result without a test of its own.
const DESCRIPCIO_BANDA *BandaEntrada(const PARAMETRES_VECTORITZACIO *p, uint32_t i)
{
    if (!p->Metadades || !p->Metadades[i] || !p->Bandes) return nullptr;
    const BD_GENERICA *bd = DonaBandesCapa(p->Metadades[i]);
    if (!bd || p->Bandes[i] < 0 || uint32_t(p->Bandes[i]) >= bd->nBandes) return nullptr;
    return &bd->banda[p->Bandes[i]];
}

std::string NomImatge(const PARAMETRES_VECTORITZACIO *p, uint32_t i)
{
    return std::string(p->NomsImatges[i]) + ".img";
}

// Everything the record holds for the run, released on every way out.
struct RecursosVectoritzacio {
    PARAMETRES_VECTORITZACIO *p;
    // Runs on each return of VectoritzaRaster made after the record is accepted. Blocks the driver
    // has already released midway were set to null there, so freeing them again does nothing, and
    // each pointer goes back to null here so that the caller's record is left with no stale
    // pointers. A new buffer added to the record needs both its free and its reset in this place.
    ~RecursosVectoritzacio()
    {
        AlliberaTracatVectoritzacio(p);
        if (p->FitxerImatge) fclose(p->FitxerImatge);
        if (p->FitxerArcs) fclose(p->FitxerArcs);
        p->FitxerImatge = p->FitxerArcs = nullptr;
        // The buffers of each input go before the arrays that hold their pointers. They are
        // released through FilesA and FilesB because FilaAnterior and FilaActual only point at the
        // same buffers, in an order that the swaps change.
        for (uint32_t i = 0; i < p->NImatges; i++) {
            if (p->FilesA) free(p->FilesA[i]);
            if (p->FilesB) free(p->FilesB[i]);
        }
        free(p->FilesA);
        free(p->FilesB);
        free(p->FilaAnterior);
        free(p->FilaActual);
        free(p->PosicionsFitxer);
        free(p->Nodes);
        free(p->RegistresNodes);
        free(p->MapaArcs);
        free(p->AliesArcs);
        free(p->ValorsArcs);
        free(p->RegistresArcs);
        free(p->LongitudsEllipsoidals);
        free(p->NomTreball);
        // The transformation was created from the reference system, so it is released first.
        if (p->Transformacio) AlliberaTransformacio(p->Transformacio);
        if (p->SistemaReferencia) AlliberaSistemaReferencia(p->SistemaReferencia);
        p->Transformacio = nullptr;
        p->SistemaReferencia = nullptr;
        p->FilesA = p->FilesB = p->FilaAnterior = p->FilaActual = nullptr;
        p->PosicionsFitxer = nullptr;
        p->Nodes = nullptr;
        p->RegistresNodes = nullptr;
        p->MapaArcs = p->AliesArcs = nullptr;
        p->ValorsArcs = nullptr;
        p->RegistresArcs = nullptr;
        p->LongitudsEllipsoidals = nullptr;
        p->NomTreball = nullptr;
        p->NNodes = p->CapacitatNodes = p->NArcsSequencia = p->CapacitatMapa = 0;
        p->NArcsEscrits = p->CapacitatArcsEscrits = 0;
    }
};

// Reads the next raster row of every input into FilaActual from cell 1, no data as the undefined value.
int LlegeixFilaEntrades(PARAMETRES_VECTORITZACIO *p)
{
    for (uint32_t i = 0; i < p->NImatges; i++) {
        const DESCRIPCIO_BANDA *b = BandaEntrada(p, i);
        const std::string nom = NomImatge(p, i);
        FILE *f = p->FitxerImatge;
        if (p->NImatges > 1) {
            // One raster open at a time.
            f = ObreFitxer(nom.c_str(), "rb");
            if (!f) {
                MostraMissatgeErrorId(3, nom.c_str());
                return 1;
            }
            // The positions start at zero, so the first call reads from the start of each raster,
            // and later calls go on where the previous row of that input ended.
            if (_fseeki64(f, p->PosicionsFitxer[i], SEEK_SET)) {
                fclose(f);
                MostraMissatgeErrorId(20, nom.c_str());
                return 1;
            }
        }
        // Cell 0 and the last cell of the buffer are the no data frame. Reading from cell 1 for
        // exactly the band's columns leaves them alone, so they need setting only once for the
        // whole run.
        double *fila = p->FilaActual[i] + 1;
        const int r = LlegeixFilaIMGADouble(0, f, nullptr, fila, b->columnes, b->TipusDada->codi, b->BytesPerFila);
        if (p->NImatges > 1) {
            // The position has to be taken after the read and before the file is closed; it is the
            // only thing that tells the next call which row comes next.
            p->PosicionsFitxer[i] = _ftelli64(f);
            fclose(f);
        }
        if (r) return 1;
        // No data is unified before the comparison functions see the row: a band's own no data
        // value and the frame would otherwise count as two different values and raise a boundary
        // between them.
        SubstitueixNoDataFila(b, fila);
        // Values that are not numbers compare as no data; the undefined value stands for them all.
        for (int32_t c = 0; c < b->columnes; c++)
            if (!std::isfinite(fila[c])) fila[c] = NODATA_INTERN_IMG;
    }
    return 0;
}

// Swaps pointers and copies no cells: the row just traced becomes the one above, and the older
// buffer is free to be overwritten by the next read. Both buffers carry the frame cells, so the
// frame survives the swap.
void IntercanviaFilesVectoritzacio(PARAMETRES_VECTORITZACIO *p)
{
    for (uint32_t i = 0; i < p->NImatges; i++) std::swap(p->FilaAnterior[i], p->FilaActual[i]);
}

// The node lists name written arcs: every sequence number through its joins to the arc that was written.
int RemapejaNodes(PARAMETRES_VECTORITZACIO *p)
{
    for (uint32_t n = 0; n < p->NNodes; n++) {
        NODE_TRACAT &node = p->Nodes[n];
        int32_t nous[4];
        uint8_t k = 0;
        // Takes each listed arc to its final number. If arc 7 was joined into 3, and 3 was written
        // as arc 2, the chain goes 7, 3 and ends there because 3 has no alias, and the node lists
        // 2. The list can only shrink, so four places are enough.
        for (uint8_t j = 0; j < node.NArcs; j++) {
            int32_t s = node.Arcs[j];
            for (uint32_t passos = 0; s >= 0 && p->AliesArcs[s] >= 0; passos++) {
                // A chain longer than the number of arcs must have come back to itself; counting
                // the steps turns an endless loop into an internal error.
                if (passos > p->NArcsSequencia) return ErrorRastop2(__LINE__, MODUL_VECTORITZACIO);
                s = p->AliesArcs[s];
            }
            // At the end of the chain the arc must have been written. A negative map entry, merged
            // or still open, would put a meaningless number in the node file.
            if (s < 0 || uint32_t(s) >= p->NArcsSequencia || p->MapaArcs[s] < 0) return ErrorRastop2(__LINE__, MODUL_VECTORITZACIO);
            const int32_t escrit = p->MapaArcs[s];
            bool hi_es = false;
            for (uint8_t q = 0; q < k; q++) hi_es = hi_es || nous[q] == escrit;
            // An arc joined into one already listed is listed once.
            if (!hi_es) nous[k++] = escrit;
        }
        node.NArcs = k;
        for (uint8_t j = 0; j < k; j++) node.Arcs[j] = nous[j];
    }
    return 0;
}

} // namespace

// Runs the conversion in a fixed order: checks, working folder, tracing, node renumbering, arc and
// node files, polygons, final pass. The steps hand data on through the record, so they cannot be
// exchanged: renumbering needs the sequence maps, and the files need the renumbered nodes.
int VectoritzaRaster(PARAMETRES_VECTORITZACIO *p)
{
    if (!p || !p->NImatges || !p->NomsImatges || !p->NomSortida || !p->Metadades || !p->Bandes) return ErrorRastop2(__LINE__);
    // Declared after the null test, because its destructor reads the record, and before the first
    // allocation, so that later returns need no release code of their own.
    RecursosVectoritzacio recursos{p};
    const uint8_t ind = p->Indicadors;
    const bool nomes_arcs = (ind & VECTORITZA_NOMES_ARCS) != 0, directes = (ind & VECTORITZA_CAMPS_DIRECTES) != 0;
    // A second output name has a meaning only when the layer is generalised.
    if ((nomes_arcs || directes) && p->NomSortidaGeneralitzada) return ErrorRastop2(__LINE__);
    const DESCRIPCIO_BANDA *b0 = nullptr;
    for (uint32_t i = 0; i < p->NImatges; i++) {
        const DESCRIPCIO_BANDA *b = BandaEntrada(p, i);
        if (!p->NomsImatges[i] || !b || !b->TipusDada) {
            MostraMissatgeErrorId(63);
            return 1;
        }
        if (!b0) b0 = b;
        // Bands of another grid would be traced cell against unrelated cell.
        if (b->columnes != b0->columnes || b->files != b0->files) return ErrorRastop2(__LINE__);
    }
    // Written as a negated comparison so that a cell width that is not a number is refused too.
    if (b0->columnes <= 0 || b0->files <= 0 || !(b0->AmpladaCella > 0)) {
        MostraMissatgeErrorId(63);
        return 1;
    }
    p->Columnes = b0->columnes;
    p->Files = b0->files;
    p->AmpladaCela = b0->AmpladaCella;
    // A band without a positive cell height is taken to have square cells.
    p->AlcadaCela = b0->AlcadaCella > 0 ? b0->AlcadaCella : b0->AmpladaCella;
    p->MinX = b0->DescEspacial.env.MinX;
    p->MinY = b0->DescEspacial.env.MinY;
    // Ellipsoidal lengths, when the setting asks for them and the first input's projection keeps distances
    // in some way (property 0 to 2); a caller may turn them off with 99.
    if (p->PropietatProjeccio != 99) {
        // The value goes back to 99 first and takes the property found only when the reference
        // system, the transformation and the ellipsoid have all been obtained. The arc table tests
        // for 2 or less, so a failure halfway leaves the layer with plain lengths only instead of
        // stopping the run.
        p->PropietatProjeccio = 99;
        const METADADES_CAPA *md = p->Metadades[0];
        const char *id = md->SRH.HorizontalSystemIdentifier;
        if (DonaCampsAmbMesuresEllipsoidals() && md->SRH.tipus == SRH_CARTOGRAFIC && id[0]) {
            const int propietat = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
            if (propietat >= 0 && propietat <= 2) {
                p->SistemaReferencia = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
                p->Transformacio = p->SistemaReferencia ? CreaTransformacio(p->SistemaReferencia, nullptr, 5) : nullptr;
                if (p->Transformacio && EstableixEllipsoideGeodesic(p->SistemaReferencia) == 0)
                    p->PropietatProjeccio = uint32_t(propietat);
            }
        }
    }

    // The layer is made under its own names in a working folder beside the output, and takes the output's
    // place only when whole.
    const std::string sortida = p->NomSortida;
    EscripturaConjunta escriptura((sortida + ".arc").c_str());
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(51, (sortida + ".arc").c_str());
        return 1;
    }
    const std::string treball = carpeta + DonaNomFitxer(p->NomSortida);
    p->NomTreball = strdup(treball.c_str());
    if (!p->NomTreball) return MostraMissatgeErrorId(264), 1;

    // With one input the raster stays open for the whole run and is read straight through; with
    // several, LlegeixFilaEntrades opens them in turn.
    if (p->NImatges == 1) {
        const std::string nom = NomImatge(p, 0);
        if (!(p->FitxerImatge = ObreFitxer(nom.c_str(), "rb"))) {
            MostraMissatgeErrorId(3, nom.c_str());
            return 1;
        }
    }
    const std::string arc = treball + ".arc";
    if (!(p->FitxerArcs = ObreFitxer(arc.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, (sortida + ".arc").c_str());
        return 1;
    }
    // One frame cell on each side: a raster of 100 columns uses buffers of 102 cells, with the
    // data in cells 1 to 100. The frame gives the outermost cells a no data neighbour, so
    // boundaries close along the raster's sides.
    p->AmpladaFila = uint32_t(p->Columnes) + 2;
    const uint32_t n = p->NImatges;
    p->FilesA = static_cast<double **>(calloc(n, sizeof(double *)));
    p->FilesB = static_cast<double **>(calloc(n, sizeof(double *)));
    p->FilaAnterior = static_cast<double **>(calloc(n, sizeof(double *)));
    p->FilaActual = static_cast<double **>(calloc(n, sizeof(double *)));
    if (n > 1) p->PosicionsFitxer = static_cast<int64_t *>(calloc(n, sizeof(int64_t)));
    if (!p->FilesA || !p->FilesB || !p->FilaAnterior || !p->FilaActual || (n > 1 && !p->PosicionsFitxer))
        return MostraMissatgeErrorId(264), 1;
    for (uint32_t i = 0; i < n; i++) {
        p->FilesA[i] = static_cast<double *>(malloc(size_t(p->AmpladaFila) * sizeof(double)));
        p->FilesB[i] = static_cast<double *>(malloc(size_t(p->AmpladaFila) * sizeof(double)));
        if (!p->FilesA[i] || !p->FilesB[i]) return MostraMissatgeErrorId(264), 1;
        p->FilaAnterior[i] = p->FilesA[i];
        p->FilaActual[i] = p->FilesB[i];
        // The row above the first one is entirely no data, which makes the top edge of the raster
        // an ordinary grid line for the tracer.
        for (uint32_t c = 0; c < p->AmpladaFila; c++) p->FilaAnterior[i][c] = NODATA_INTERN_IMG;
        p->FilaActual[i][0] = p->FilaActual[i][p->AmpladaFila - 1] = NODATA_INTERN_IMG;
    }
    const bool mascara = (ind & VECTORITZA_MASCARA) != 0;
    // The comparison is chosen once, by number of inputs and by mask option, so the tracer calls
    // through one pointer and does not test the options at each cell edge.
    p->Compara = n == 1 ? (mascara ? ComparaMascaraImatge : ComparaCelesImatge)
                        : (mascara ? ComparaMascaraImatges : ComparaCelesImatges);
    if (IniciaTracatVectoritzacio(p)) return 1;

    if (LlegeixFilaEntrades(p) || SegueixVoresRaster(p, 0)) return 1;
    for (int32_t f = 1; f < p->Files; f++) {
        IntercanviaFilesVectoritzacio(p);
        if (LlegeixFilaEntrades(p) || SegueixVoresRaster(p, f)) return 1;
    }
    // The bottom edge needs one more line. The last row moves above and the buffer below is filled
    // with no data, which gives the arcs still open a line on which to close.
    IntercanviaFilesVectoritzacio(p);
    for (uint32_t i = 0; i < n; i++)
        for (int32_t c = 1; c <= p->Columnes; c++) p->FilaActual[i][c] = NODATA_INTERN_IMG;
    if (SegueixVoresRaster(p, p->Files)) return 1;
    if (FinalitzaTracatVectoritzacio(p)) return 1;
    if (p->FitxerImatge) fclose(p->FitxerImatge);
    p->FitxerImatge = nullptr;
    // Must come before the two maps are released just below, as it is their last reader.
    if (RemapejaNodes(p)) return 1;
    // The sequence numbers have served: the rest of the run holds only what the layer's files need.
    free(p->MapaArcs);
    free(p->AliesArcs);
    p->MapaArcs = p->AliesArcs = nullptr;
    p->NArcsSequencia = p->CapacitatMapa = 0;

    // A raster with no boundary is not reported as a failure: the empty arc file is removed and -1
    // is returned, so the caller can tell this case from an error.
    if (p->NArcsEscrits == 0) {
        fclose(p->FitxerArcs);
        p->FitxerArcs = nullptr;
        EsborraFitxer(arc.c_str());
        if (n == 1) MostraMissatgeErrorId(7405, NomImatge(p, 0).c_str());
        else MostraMissatgeErrorId(7406);
        return -1;
    }
    // Uses up the tracer's results: it closes FitxerArcs, releases the node lists and leaves the
    // arc and node records for polygon building.
    if (EscriuFitxersArcNodVectoritzats(p)) return 1;

    std::string capa = treball;
    if (!nomes_arcs) {
        if (CampsAtributPoligonsVectoritzats(p)) return 1;
        // The polygons carry their values now; the rebuild that follows needs memory of its own.
        free(p->ValorsArcs);
        free(p->LongitudsEllipsoidals);
        p->ValorsArcs = p->LongitudsEllipsoidals = nullptr;
        if (!directes) {
            if (!p->NomSortidaGeneralitzada) return ErrorRastop2(__LINE__);
            // The generalised layer is written at its own name; the first output never leaves the working
            // folder.
            OPCIONS_GENERALITZACIO g{};
            g.AdmetLiniesCurtes = 0;
            g.Suavitza = 1;
            // Tolerances follow the cell: with cells of 30 units, lines may move up to 30 and are
            // simplified with 3.
            g.ToleranciaDesplacament = p->AmpladaCela;
            g.SenseControlDesplacament = 0;
            g.Simplifica = 1;
            g.ToleranciaSimplificacio = 0.1 * p->AmpladaCela;
            g.Opcions = GENERALITZACIO_CAPA_VORA_EXTERIOR;
            g.TipusPesos = 2;
            g.Pesos = nullptr;
            g.MidaFinestra = 3;
            if (GeneralitzaCapa((treball + ".pol").c_str(), (std::string(p->NomSortidaGeneralitzada) + ".pol").c_str(), &g,
                                GENERALITZA_POLIGONS_COPIA, 1))
                return 1;
            capa = std::string(p->NomSortidaGeneralitzada);
        }
    }
    // Reached by layers with direct fields; the final pass works inside the working folder, so the
    // output's place is taken only after it has succeeded. The elimination pass and the plain
    // rebuild exclude each other.
    if (!nomes_arcs && capa == treball) {
        if (p->Opcions) {
            if (EliminaPoligonsPetits((treball + ".pol").c_str(), p->Opcions)) return 1;
        } else {
            // The dangling-arc option adds 4 to the base mode, so the rebuild receives 18, 22, 26
            // or 30.
            int modes = (ind & VECTORITZA_REFA_MODE_18) ? 18 : 26;
            if (ind & VECTORITZA_PENJANTS) modes |= 4;
            if (ReconstrueixPoligons(nullptr, (treball + ".pol").c_str(), modes)) return 1;
        }
    }
    // Arcs-only layers come here directly, without a polygon pass, and direct layers after theirs.
    if (capa == treball) return SubstitueixCarpetaTreball(escriptura, carpeta, 51);
    // The generalised layer stands at its own name: the rebuild or the elimination runs on it in place.
    if (p->Opcions) return EliminaPoligonsPetits((capa + ".pol").c_str(), p->Opcions) ? 1 : 0;
    int modes = (ind & VECTORITZA_REFA_MODE_18) ? 18 : 26;
    if (ind & VECTORITZA_PENJANTS) modes |= 4;
    return ReconstrueixPoligons(nullptr, (capa + ".pol").c_str(), modes) ? 1 : 0;
}

// Wraps one raster band in a one-element record and runs VectoritzaRaster with the direct fields
// option forced on, so this entry never generalises.
int VectoritzaRasterIMG(const char *sortida, const char *raster, METADADES_CAPA *metadades, int32_t banda,
                        const OPCIONS_ESTRUCTURACIO *opcions, uint8_t indicadors)
{
    if (!sortida || !raster) return ErrorRastop2(__LINE__);
    std::string nom = raster;
    // The driver adds extensions itself, so names must arrive bare. A name made up of the
    // extension alone is left as it is.
    if (nom.size() > 4 && _stricmp(nom.c_str() + nom.size() - 4, ".img") == 0) nom.resize(nom.size() - 4);
    std::string nom_sortida = sortida;
    for (const char *ext : {".pol", ".arc", ".nod"})
        if (nom_sortida.size() > 4 && _stricmp(nom_sortida.c_str() + nom_sortida.size() - 4, ext) == 0)
            nom_sortida.resize(nom_sortida.size() - 4);
    METADADES_CAPA *propies = nullptr;
    METADADES_CAPA *md = metadades;
    // Metadata read here belongs to this function and is released on each way out, while the
    // caller's is never released. The band argument counts only with the caller's metadata;
    // otherwise the band is looked up by the raster's absolute path.
    if (!md) {
        if (LlegeixMetadades((nom + ".img").c_str(), &propies, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_ERROR || !propies) {
            if (propies) AlliberaMetadades(propies);
            return 1;
        }
        md = propies;
        const BD_GENERICA *bd = DonaBandesCapa(md);
        char absolut[MAX_PATH] = "";
        DonaCamiAbsolut(absolut, (nom + ".img").c_str());
        banda = bd ? DonaBandaDeFitxer(bd, absolut, 0) : -1;
        if (banda < 0) {
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(63).c_str(), FormataMissatge(494).c_str()).c_str());
            AlliberaMetadades(propies);
            return 1;
        }
    }
    // Zeroed, since the driver's release step reads every pointer in it. PropietatProjeccio
    // therefore starts at 0 and not 99, which leaves the decision on ellipsoidal lengths to the
    // driver. The names and arrays are locals that the record only points at, so they must outlive
    // the call.
    PARAMETRES_VECTORITZACIO p{};
    char *noms[1] = {nom.data()};
    METADADES_CAPA *mds[1] = {md};
    int32_t bandes[1] = {banda};
    p.NImatges = 1;
    p.NomsImatges = noms;
    p.NomSortida = nom_sortida.data();
    p.Metadades = mds;
    p.Bandes = bandes;
    p.Opcions = opcions;
    p.Indicadors = uint8_t(indicadors | VECTORITZA_CAMPS_DIRECTES);
    const int r = VectoritzaRaster(&p);
    if (propies) AlliberaMetadades(propies);
    // The driver's -1 for a raster without boundaries becomes 1 here, as its message has been
    // shown already.
    return r == 0 ? 0 : 1;
}
