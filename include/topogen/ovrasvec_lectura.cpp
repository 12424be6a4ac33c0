// Reading a raster under a vector layer: the layer's polygons (with their holes) or arcs loaded into the row
// machinery's feature table, then every raster row read, its NODATA cells made the internal no-data value and
// handed to the row step of the context's reading mode.
#include "topogen/ovrasvec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector.h"
#include "metadata/catgoria.h"
#include "raster/LibImg.h"
#include "vector/LibTop_anells.h"

namespace {

const unsigned kNoObreLecturaOvr = 3;
const unsigned kErrorLecturaOvr = 20;
const unsigned kMemoriaBytesOvr = 256;
const unsigned kSenseMemoriaOvr = 264;

// Whether an envelope overlaps the grid by more than the tolerance in X and in Y.
bool TocaGraellaOvr(const ENVOLUPANT &e, const DOC_RASTER *d)
{
    return e.MinX < d->MaxX - 0.00001 && e.MaxX - 0.00001 > d->MinX && e.MinY < d->MaxY - 0.00001 &&
           e.MaxY - 0.00001 > d->MinY;
}

// One feature into the table (vertices and parts copied); false out of memory.
bool AfegeixEntitatOvr(std::vector<ENTITAT_TIRAFILA> &es, uint32_t posicio, const PUNT_2D *v, const uint32_t *parts,
                       uint32_t n_parts)
{
    size_t n = 0;
    for (uint32_t k = 0; k < n_parts; k++) n += parts[k];
    if (n == 0) return true;
    ENTITAT_TIRAFILA e = {};
    e.vertexs = (PUNT_2D *)malloc(n * sizeof(PUNT_2D));
    e.n_vertexs_anell = (int32_t *)malloc(n_parts * sizeof(int32_t));
    if (!e.vertexs || !e.n_vertexs_anell) {
        AlliberaGeometriaEntitatTirafila(&e);
        return false;
    }
    memcpy(e.vertexs, v, n * sizeof(PUNT_2D));
    for (uint32_t k = 0; k < n_parts; k++) e.n_vertexs_anell[k] = (int32_t)parts[k];
    e.n_anells = n_parts;
    e.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    for (size_t i = 0; i < n; i++) AmpliaEnvolupantAmbPunt(&v[i], &e.env);
    e.posicio = posicio;
    try {
        es.push_back(e);
    } catch (...) {
        AlliberaGeometriaEntitatTirafila(&e);
        return false;
    }
    return true;
}

// The arcs of an arc file that meet the grid, each checked against the file before it is read. 0, 1 after a
// message.
int CarregaArcsOvr(const std::string &nom, const DOC_RASTER *d, std::vector<ENTITAT_TIRAFILA> &es)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreLecturaOvr, nom.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    if (LlegeixCapcaleraVector(f, ".arc", &cap) != 0) {
        MostraMissatgeErrorId(kErrorLecturaOvr, nom.c_str());
    } else if ((arcs = LlegeixArcsVector(f, cap.nElements, nom.c_str(), true)) != nullptr || cap.nElements == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        ret = 0;
        std::vector<uint8_t> bytes;
        std::vector<PUNT_2D> v;
        for (uint32_t j = 0; j < cap.nElements && ret == 0; j++) {
            const REGISTRE_ARC &ra = arcs[j];
            const uint32_t n = ra.N_VERTEXS;
            if (n == 0 || !TocaGraellaOvr(ra.envolupant, d)) continue;
            // The count read from the file bounds nothing until the file is seen to hold the vertices.
            if ((uint64_t)ra.OffsetPrimerVertex + 16ull * n > mida) {
                MostraMissatgeErrorId(kErrorLecturaOvr, nom.c_str());
                ret = 1;
                break;
            }
            bytes.resize((size_t)n * 16);
            if (_fseeki64(f, ra.OffsetPrimerVertex, SEEK_SET) != 0 || fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                MostraMissatgeErrorId(kErrorLecturaOvr, nom.c_str());
                ret = 1;
                break;
            }
            v.resize(n);
            for (uint32_t i = 0; i < n; i++)
                v[i] = {octets::F64(&bytes[(size_t)i * 16]), octets::F64(&bytes[(size_t)i * 16 + 8])};
            if (!AfegeixEntitatOvr(es, j, v.data(), &n, 1)) {
                MostraMissatgeErrorId(kSenseMemoriaOvr);
                ret = 1;
            }
        }
    }
    free(arcs);
    fclose(f);
    return ret;
}

// The polygons (from 1: polygon 0 is the layer's outside) that meet the grid, every ring of each. 0, 1 after
// a message.
int CarregaPoligonsOvr(const std::string &nom, const DOC_RASTER *d, std::vector<ENTITAT_TIRAFILA> &es)
{
    ANELLS_CAPA_POLIGONS capa = {};
    if (!LlegeixAnellsCapaPoligons(nom.c_str(), &capa, false)) return 1;
    int ret = 0;
    for (uint32_t p = 1; p < capa.NPoligons && ret == 0; p++) {
        const ANELLS_POLIGON_CAPA &pc = capa.Poligons[p];
        uint32_t n = 0;
        for (uint32_t a = 0; a < pc.NAnells; a++) n += pc.NVertexsAnell[a];
        ENVOLUPANT env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (uint32_t i = 0; i < n; i++) AmpliaEnvolupantAmbPunt(&pc.Vertexs[i], &env);
        if (n == 0 || !TocaGraellaOvr(env, d)) continue;
        if (!AfegeixEntitatOvr(es, p, pc.Vertexs, pc.NVertexsAnell, pc.NAnells)) {
            MostraMissatgeErrorId(kSenseMemoriaOvr);
            ret = 1;
        }
    }
    AlliberaAnellsCapaPoligons(&capa);
    return ret;
}

// The points of a point file that fall in the grid: 16-byte records after the header, the count checked
// against the file. 0, 1 after a message.
int CarregaPuntsOvr(const std::string &nom, const DOC_RASTER *d, std::vector<ENTITAT_TIRAFILA> &es)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreLecturaOvr, nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    int ret = 1;
    if (LlegeixCapcaleraVector(f, ".pnt", &cap) == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        std::vector<uint8_t> bytes;
        if (MIDA_CAPCALERA_VECTOR + 16ull * cap.nElements <= mida) {
            bytes.resize((size_t)cap.nElements * 16);
            if (_fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 && fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
                ret = 0;
                const uint32_t u = 1;
                for (uint32_t j = 0; j < cap.nElements && ret == 0; j++) {
                    const PUNT_2D p = {octets::F64(&bytes[(size_t)j * 16]), octets::F64(&bytes[(size_t)j * 16 + 8])};
                    // A point on the grid's west or south edge is in it; one on its east or north edge too, for
                    // the row reader to decide.
                    if (!(p.x >= d->MinX - 0.00001 && p.x <= d->MaxX + 0.00001 && p.y >= d->MinY - 0.00001 &&
                          p.y <= d->MaxY + 0.00001))
                        continue;
                    if (!AfegeixEntitatOvr(es, j, &p, &u, 1)) {
                        MostraMissatgeErrorId(kSenseMemoriaOvr);
                        ret = 2;
                    }
                }
            }
        }
    }
    if (ret == 1) MostraMissatgeErrorId(kErrorLecturaOvr, nom.c_str());
    fclose(f);
    return ret ? 1 : 0;
}

void AlliberaEntitatsOvr(std::vector<ENTITAT_TIRAFILA> &es)
{
    for (ENTITAT_TIRAFILA &e : es) AlliberaGeometriaEntitatTirafila(&e);
    es.clear();
}

}  // namespace

int CarregaEntitatsLecturaTirafila(CONTEXT_TIRAFILA *ct)
{
    if (!ct->doc || !ct->nom_base || !ct->extensio) {
        MostraMissatgeErrorId(486, (long)__LINE__, "..\\..\\..\\..\\..\\include\\topo\\ovrasvec");
        return 1;
    }
    const std::string nom = std::string(ct->nom_base) + ct->extensio;
    std::vector<ENTITAT_TIRAFILA> es;
    int r;
    try {
        r = ct->tipus_capa == 0   ? CarregaPoligonsOvr(nom, ct->doc, es)
            : ct->tipus_capa == 3 ? CarregaPuntsOvr(nom, ct->doc, es)
                                  : CarregaArcsOvr(nom, ct->doc, es);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaOvr);
        r = 1;
    }
    if (r) {
        AlliberaEntitatsOvr(es);
        return 1;
    }
    ENTITAT_TIRAFILA *taula = (ENTITAT_TIRAFILA *)calloc(es.size() + 1, sizeof(ENTITAT_TIRAFILA));
    if (!taula) {
        AlliberaEntitatsOvr(es);
        MostraMissatgeErrorId(kSenseMemoriaOvr);
        return 1;
    }
    if (!es.empty()) memcpy(taula, es.data(), es.size() * sizeof(ENTITAT_TIRAFILA));
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        AlliberaGeometriaEntitatTirafila(&ct->entitats[i]);
        free(ct->entitats[i].acumulador);
    }
    free(ct->entitats);
    ct->entitats = taula;
    ct->n_entitats = (uint32_t)es.size();
    return 0;
}

int LlegeixFilesRasterTirafila(CONTEXT_TIRAFILA *ct)
{
    if (!ct->fitxer_raster || !ct->doc || ct->doc->columnes <= 0 || ct->doc->files < 0) {
        MostraMissatgeErrorId(486, (long)__LINE__, "..\\..\\..\\..\\..\\include\\topo\\ovrasvec");
        return 1;
    }
    if (CarregaEntitatsLecturaTirafila(ct) || InstallaRutinesTirafila(ct)) return 1;
    const bool zonal = ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS || ct->mode == MODE_TIRAFILA_ZONAL_ARCS;
    for (uint32_t i = 0; zonal && i < ct->n_entitats; i++)
        if (CreaAcumuladorZonalTirafila(ct, &ct->entitats[i])) return 1;
    const DOC_RASTER *d = ct->doc;
    const size_t C = (size_t)d->columnes;
    double *llegida = (double *)malloc(C * sizeof(double));
    if (!llegida) {
        MostraMissatgeErrorId(kMemoriaBytesOvr, (unsigned long long)(C * sizeof(double)));
        return 1;
    }
    // The row of values is the middle row of a window of 2h + 1 rows, which moves a row down before each row.
    double *fila_caller = ct->fila;
    const int32_t h = ct->semi_finestra;
    int r = 0;
    auto Llegeix = [&](int32_t fila) -> int {
        if (fila >= d->files) return 2;
        if (LlegeixFilaIMGADouble(0, ct->fitxer_raster, nullptr, llegida, d->columnes, d->CodiTipus, (uint32_t)d->BytesFila)) {
            MostraMissatgeErrorId(kErrorLecturaOvr, (std::string(ct->raster_existent ? ct->raster_existent : "") + ".img").c_str());
            return 1;
        }
        SubstitueixNoDataFilaDesDeText(d, llegida);
        return 0;
    };
    if (PreparaFinestraTirafila(ct)) r = 1;
    for (int32_t k = 0; r == 0 && k < h; k++) {
        const int l = Llegeix(k);
        if (l == 1) r = 1;
        else AvancaFinestraTirafila(ct, l == 0 ? llegida : nullptr);
    }
    for (int32_t fila = 0; r == 0 && fila < d->files; fila++) {
        const int l = Llegeix(fila + h);
        if (l == 1) {
            r = 1;
            break;
        }
        AvancaFinestraTirafila(ct, l == 0 ? llegida : nullptr);
        if (ProcessaFilaTirafila(ct, fila)) r = 1;
    }
    free(llegida);
    FinalitzaTirafila(ct);
    ct->fila = fila_caller;
    return r;
}
