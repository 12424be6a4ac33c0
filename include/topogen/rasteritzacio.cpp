// Rasterisation of vector layers by rows for the mosaic's clip, through the row machinery
// (topogen/tirafila.h): the set-up from the layer's name, the driver that reads its features into the feature
// table (every feature of value 1, unless an attribute text selects them), and the row step. Polygons by cell
// centre (even-odd, so that holes stay out), lines by centre sampling with every vertex its own cell, points
// the cell that holds them, a point on a cell's lower or left edge belonging to that cell. With an attribute
// text (valuation 'r') only the features whose records meet the conditions it holds are drawn, each with the
// number of its graphic identifier.
#include "topogen/rasteritzacio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "dbf/f_dbf.h"
#include "general/missatge.h"
#include "metadata/catgoria.h"
#include "topogen/tirafila.h"

namespace {

const unsigned kSenseMemoria = 264;
const unsigned kNoImplementat = 508;
const unsigned kParametreIncorrecte = 8042;

struct Intern {
    CONTEXT_TIRAFILA ct;
    int32_t columnes_fila = 0;
    // The conditions read from the attribute text; the context only points at them.
    SELECCIO_REGISTRES seleccio;
    Intern()
    {
        InicialitzaContextTirafila(&ct);
        seleccio = {};
        seleccio.estat = -1;
    }
    Intern(const Intern &) = delete;
    Intern &operator=(const Intern &) = delete;
    ~Intern()
    {
        ct.seleccio = nullptr;
        AlliberaContextTirafila(&ct);
        BuidaSeleccioRegistres(&seleccio, 1);
    }
};

Intern *DonaIntern(DADES_RASTERITZACIO *d) { return static_cast<Intern *>(d->intern); }

}  // namespace

int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda)
{
    AlliberaRasteritzacio(d);
    Intern *in = new (std::nothrow) Intern;
    if (!in) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    d->intern = in;
    CONTEXT_TIRAFILA &ct = in->ct;
    if (IniciaContextTirafilaAmbBanda(&ct, fitxer ? fitxer : "", md, banda)) {
        AlliberaRasteritzacio(d);
        return 1;
    }
    EsTipusVectorDoc(ct.doc, ct.doc_vector);
    return 0;
}

int RasteritzaCapa(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in) return 1;
    CONTEXT_TIRAFILA &ct = in->ct;
    // Polygons by cell centre as gdal_rasterize burns them; lines keep their vertices where they are.
    ct.flags = TIRAFILA_SOBREESCRIU;
    if (d->valoracio == 'r' && d->llarg_atribut > 0 && d->atribut[0]) {
        // The features of the records that the text's conditions select, each valued by its graphic
        // identifier (no value field is named): the driver applies the conditions to the layer's table.
        const size_t n = std::min<size_t>((size_t)d->llarg_atribut, sizeof d->atribut);
        const std::string text(d->atribut, std::find(d->atribut, d->atribut + n, '\0'));
        BuidaSeleccioRegistres(&in->seleccio, 1);
        const int condicions = LlegeixSeleccioDeText(&in->seleccio, text.c_str());
        if (condicions <= 0) {
            MostraMissatgeErrorId(kParametreIncorrecte, text.c_str());
            return 1;
        }
        ct.mode_valor = 'r';
        ct.seleccio = &in->seleccio;
        ct.n_condicions = (int16_t)condicions;
        ct.camp_valor = ct.taula_valor = -1;
        ct.cami_valor = nullptr;
        ct.text_valor = nullptr;
    } else {
        // Every feature marks its cells with 1.
        ct.flags |= TIRAFILA_CONSTANT;
        ct.constant = 1;
    }
    snprintf(ct.doc->TipusDades, sizeof ct.doc->TipusDades, "%s", "real");
    if (InterpretaTipusDadesDocRaster(ct.doc)) return 1;
    // The grid is not known yet: every feature enters, also those on the edge of the layer's extent.
    DOC_RASTER &g = *ct.doc;
    g.MinX = g.MinY = -1e300;
    g.MaxX = g.MaxY = 1e300;
    return RasteritzaCapa(&ct);
}

int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in || in->ct.n_entitats == 0) {
        // A layer without any feature gives no extent.
        MostraMissatgeErrorId(kNoImplementat);
        return 1;
    }
    if (AjustaAmbitRasterTirafila(&in->ct)) return 1;
    const DOC_RASTER *g = in->ct.doc;
    d->env = {g->MinX, g->MaxX, g->MinY, g->MaxY};
    return 0;
}

int RasteritzaFila(DADES_RASTERITZACIO *d, int32_t fila)
{
    Intern *in = DonaIntern(d);
    if (!in || d->columnes <= 0 || d->files <= 0 || !(d->cela > 0)) return 1;
    if (!d->fila || in->columnes_fila != d->columnes) {
        free(d->fila);
        d->fila = (double *)malloc((size_t)d->columnes * sizeof(double));
        if (!d->fila) {
            in->columnes_fila = 0;
            MostraMissatgeErrorId(kSenseMemoria);
            return 1;
        }
        in->columnes_fila = d->columnes;
    }
    std::fill(d->fila, d->fila + d->columnes, NODATA_TIRAFILA);
    // The grid hangs from the envelope's top left corner, rows counted from the top.
    CONTEXT_TIRAFILA &ct = in->ct;
    DOC_RASTER &g = *ct.doc;
    g.columnes = d->columnes;
    g.files = d->files;
    g.AmpladaCella = g.AlcadaCella = d->cela;
    g.MinX = d->env.MinX;
    g.MaxX = d->env.MinX + d->columnes * d->cela;
    g.MaxY = d->env.MaxY;
    g.MinY = d->env.MaxY - d->files * d->cela;
    ct.FuncioEntitat = OmpleCellesCentreTirafila;
    ct.fila = d->fila;
    return ProcessaFilaTirafila(&ct, fila);
}

void AcabaRasteritzacio(DADES_RASTERITZACIO *d)
{
    if (Intern *in = DonaIntern(d)) FinalitzaTirafila(&in->ct);
}

void AlliberaRasteritzacio(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (in) in->ct.fila = nullptr;
    delete in;
    d->intern = nullptr;
    free(d->fila);
    d->fila = nullptr;
}

void EnllacaRasteritzacio(void)
{
    static const FUNCIONS_RASTERITZACIO funcions = {ObreRasteritzacio, RasteritzaCapa, CalculaAmbitRasteritzacio,
                                                    RasteritzaFila,    AcabaRasteritzacio, AlliberaRasteritzacio};
    EstableixFuncionsRasteritzacio(&funcions);
}
