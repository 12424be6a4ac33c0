// Rasterisation of vector layers by rows for the mosaic's clip: the layer's features are read into the feature
// table of the row machinery (topogen/tirafila.h), whose workers mark each row. Polygons by cell centre
// (even-odd, so that holes stay out), lines by centre sampling with every vertex its own cell, points the
// cell that holds them, a point on a cell's lower or left edge belonging to that cell.
#include "topogen/rasteritzacio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "metadata/docdvc.h"
#include "raster/LibImg.h"
#include "metadata/catgoria.h"
#include "topogen/tirafila.h"
#include "rel/relcomu.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoObreRasteritzacio = 3;
const unsigned kErrorLecturaRasteritzacio = 20;
const unsigned kNomNoValid = 41;
const unsigned kTipusObjecteRasteritzacio = 160;
const unsigned kSenseMemoria = 264;
const unsigned kNoImplementat = 508;

enum class TipusRasteritzacio { poligons, linies, punts };

// A line feature: its parts one after the other.
struct LiniaRasteritzacio {
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> parts;
    ENVOLUPANT env;
};

struct Intern {
    std::string fitxer;
    std::string extensio;  // "pol", "arc", "nod", "pnt" or "vec"
    TipusRasteritzacio tipus = TipusRasteritzacio::poligons;
    // The feature table of the row machinery, each entry's geometry on the heap.
    std::vector<ENTITAT_TIRAFILA> entitats;
    DOC_RASTER graella = {};
    CONTEXT_TIRAFILA ct = {};
    int32_t columnes_fila = 0;
    Intern() = default;
    Intern(const Intern &) = delete;
    Intern &operator=(const Intern &) = delete;
    ~Intern() { BuidaEntitats(); }
    void BuidaEntitats()
    {
        for (ENTITAT_TIRAFILA &e : entitats) AlliberaGeometriaEntitatTirafila(&e);
        entitats.clear();
        FinalitzaTirafila(&ct);
    }
};

Intern *DonaIntern(DADES_RASTERITZACIO *d) { return static_cast<Intern *>(d->intern); }

ENVOLUPANT EnvolupantBuitRasteritzacio() { return {2.9e301, -2.9e301, 2.9e301, -2.9e301}; }

void AmpliaEnvolupantRasteritzacio(ENVOLUPANT &e, const PUNT_2D &p)
{
    AmpliaEnvolupantAmbPunt(&p, &e);
}


// One feature of value 1 into the table: its parts (rings, line parts or single points) copied. Throws
// std::bad_alloc.
void AfegeixEntitatRasteritzacio(Intern *in, const PUNT_2D *v, const uint32_t *parts, uint32_t n_parts)
{
    size_t n = 0;
    for (uint32_t k = 0; k < n_parts; k++) n += parts[k];
    if (n == 0) return;
    ENTITAT_TIRAFILA e = {};
    e.vertexs = (PUNT_2D *)malloc(n * sizeof(PUNT_2D));
    e.n_vertexs_anell = (int32_t *)malloc(n_parts * sizeof(int32_t));
    if (!e.vertexs || !e.n_vertexs_anell) {
        AlliberaGeometriaEntitatTirafila(&e);
        throw std::bad_alloc();
    }
    memcpy(e.vertexs, v, n * sizeof(PUNT_2D));
    for (uint32_t k = 0; k < n_parts; k++) e.n_vertexs_anell[k] = (int32_t)parts[k];
    e.n_anells = n_parts;
    e.env = EnvolupantBuitRasteritzacio();
    for (size_t i = 0; i < n; i++) AmpliaEnvolupantRasteritzacio(e.env, v[i]);
    e.posicio = (uint32_t)in->entitats.size() + 1;
    e.valor = e.valor2 = 1;
    try {
        in->entitats.push_back(e);
    } catch (...) {
        AlliberaGeometriaEntitatTirafila(&e);
        throw;
    }
}

// Every vertex record of an arc file, each arc checked against the file before it is read. 0, 1 after a
// message.
int LlegeixArcsRasteritzacio(const std::string &nom, std::vector<LiniaRasteritzacio> &linies)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    if (LlegeixCapcaleraVector(f, ".arc", &cap) != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
    } else if ((arcs = LlegeixArcsVector(f, cap.nElements, nom.c_str(), true)) != nullptr || cap.nElements == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        ret = 0;
        std::vector<uint8_t> bytes;
        for (uint32_t j = 0; j < cap.nElements && ret == 0; j++) {
            const REGISTRE_ARC &ra = arcs[j];
            const uint32_t n = ra.N_VERTEXS;
            if (n == 0) continue;
            if ((uint64_t)ra.OffsetPrimerVertex + 16ull * n > mida) {
                MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
                ret = 1;
                break;
            }
            bytes.resize((size_t)n * 16);
            if (_fseeki64(f, ra.OffsetPrimerVertex, SEEK_SET) != 0 || fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
                ret = 1;
                break;
            }
            LiniaRasteritzacio l;
            l.env = EnvolupantBuitRasteritzacio();
            l.vertexs.resize(n);
            for (uint32_t i = 0; i < n; i++) {
                l.vertexs[i] = {octets::F64(&bytes[(size_t)i * 16]), octets::F64(&bytes[(size_t)i * 16 + 8])};
                AmpliaEnvolupantRasteritzacio(l.env, l.vertexs[i]);
            }
            l.parts.push_back(n);
            linies.push_back(std::move(l));
        }
    }
    free(arcs);
    fclose(f);
    return ret;
}

// The points of a point file: 16-byte records after the header. 0, 1 after a message.
int LlegeixPuntsRasteritzacio(const std::string &nom, std::vector<PUNT_2D> &punts)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVector(f, ".pnt", &cap) == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        // The count bounds nothing until the file is seen to hold its records.
        std::vector<uint8_t> bytes;
        if (MIDA_CAPCALERA_VECTOR + 16ull * cap.nElements <= mida) {
            bytes.resize((size_t)cap.nElements * 16);
            if (_fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 && fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
                for (uint32_t j = 0; j < cap.nElements; j++)
                    punts.push_back({octets::F64(&bytes[(size_t)j * 16]), octets::F64(&bytes[(size_t)j * 16 + 8])});
                ret = 0;
            }
        }
    }
    if (ret) MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
    fclose(f);
    return ret;
}

// The nodes of a node file stand at the ends of the arcs of its arc file: each node once, at the first end
// that names it. 0, 1 after a message.
int LlegeixNodesRasteritzacio(const std::string &nom_nod, const std::string &nom_arc, std::vector<PUNT_2D> &punts)
{
    FILE *f = ObreFitxer(nom_nod.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom_nod.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int r = LlegeixCapcaleraVector(f, ".nod", &cap);
    fclose(f);
    if (r != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_nod.c_str());
        return 1;
    }
    FILE *fa = ObreFitxer(nom_arc.c_str(), "rb");
    if (!fa) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom_arc.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR ca;
    REGISTRE_ARC *arcs = nullptr;
    if (LlegeixCapcaleraVector(fa, ".arc", &ca) != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_arc.c_str());
    } else if ((arcs = LlegeixArcsVector(fa, ca.nElements, nom_arc.c_str(), true)) != nullptr || ca.nElements == 0) {
        _fseeki64(fa, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(fa), 0);
        std::vector<uint8_t> vist(cap.nElements, 0);
        std::vector<PUNT_2D> posicio(cap.nElements);
        ret = 0;
        for (uint32_t j = 0; j < ca.nElements && ret == 0; j++) {
            const REGISTRE_ARC &ra = arcs[j];
            if (ra.N_VERTEXS == 0) continue;
            const uint32_t node[2] = {ra.NODE_INI, ra.NODE_FI};
            const uint64_t offset[2] = {ra.OffsetPrimerVertex, ra.OffsetPrimerVertex + 16ull * (ra.N_VERTEXS - 1)};
            for (int k = 0; k < 2 && ret == 0; k++) {
                if (node[k] >= cap.nElements || vist[node[k]]) continue;
                uint8_t b[16];
                if (offset[k] + 16 > mida || _fseeki64(fa, (int64_t)offset[k], SEEK_SET) != 0 || fread(b, 1, 16, fa) != 16) {
                    MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_arc.c_str());
                    ret = 1;
                    break;
                }
                posicio[node[k]] = {octets::F64(b), octets::F64(b + 8)};
                vist[node[k]] = 1;
            }
        }
        for (uint32_t i = 0; i < cap.nElements && ret == 0; i++)
            if (vist[i]) punts.push_back(posicio[i]);
    }
    free(arcs);
    fclose(fa);
    return ret;
}

// The features of an ASCII vector file as its documentation's object type says they are; consecutive
// features of one identifier are the parts (rings) of one. 0, 1 after a
// message.
int LlegeixVecRasteritzacio(Intern *in)
{
    FILE *f = ObreFitxer(in->fitxer.c_str(), "r");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, in->fitxer.c_str());
        return 1;
    }
    PUNT_2D *v = nullptr;
    uint32_t *parts = nullptr;
    uint32_t cap_v = 0, cap_p = 0, n_parts = 0;
    char id[MAX_LINIA_CAPCALERA_VEC + 2];
    bool error = false;
    for (;;) {
        const long posicio = ftell(f);
        if (!LlegeixElementVecParts(f, id, (int)sizeof id, &v, &cap_v, &parts, &cap_p, &n_parts, true)) {
            // The end of the file, or a feature that could not be read (its message shown): a header there
            // tells them apart.
            uint32_t n_capcalera = 0;
            error = posicio < 0 || fseek(f, posicio, SEEK_SET) != 0 ||
                    LlegeixLiniaCapcaleraVec(id, (int)sizeof id, &n_capcalera, f) != 0;
            break;
        }
        if (n_parts == 0) break;
        uint32_t n = 0;
        for (uint32_t k = 0; k < n_parts; k++) n += parts[k];
        if (in->tipus == TipusRasteritzacio::punts) {
            const uint32_t u = 1;
            for (uint32_t i = 0; i < n; i++) AfegeixEntitatRasteritzacio(in, v + i, &u, 1);
        } else {
            AfegeixEntitatRasteritzacio(in, v, parts, n_parts);
        }
    }
    const bool error_fitxer = ferror(f) != 0;
    free(v);
    free(parts);
    fclose(f);
    if (error_fitxer) MostraMissatgeErrorId(kErrorLecturaRasteritzacio, in->fitxer.c_str());
    return error || error_fitxer ? 1 : 0;
}

}  // namespace
int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda)
{
    (void)md;
    (void)banda;
    std::string e = relcomu::Extensio(fitxer ? fitxer : "");
    for (char &c : e) c = (char)tolower((unsigned char)c);
    if (e != "pol" && e != "arc" && e != "nod" && e != "pnt" && e != "vec") {
        MostraMissatgeErrorId(kNomNoValid, fitxer ? fitxer : "");
        return 1;
    }
    TipusRasteritzacio tipus = e == "pol"   ? TipusRasteritzacio::poligons
                               : e == "arc" ? TipusRasteritzacio::linies
                                            : TipusRasteritzacio::punts;
    if (e == "vec") {
        // The kind of an ASCII layer is its documentation's object type.
        const std::string dvc = relcomu::SenseExtensio(fitxer) + ".dvc";
        DOC_VECTOR *doc = LlegeixDocVector(dvc.c_str(), ".vec", 0);
        if (!doc) return 1;
        std::string objecte = doc->TipusObjecte;
        AlliberaDocVector(doc);
        for (char &c : objecte) c = (char)tolower((unsigned char)c);
        if (objecte == "point" || objecte == "node") tipus = TipusRasteritzacio::punts;
        else if (objecte == "line" || objecte == "arc") tipus = TipusRasteritzacio::linies;
        else if (objecte == "polygon") tipus = TipusRasteritzacio::poligons;
        else {
            MostraMissatgeErrorId(kTipusObjecteRasteritzacio);
            return 1;
        }
    }
    AlliberaRasteritzacio(d);
    try {
        Intern *i = new Intern;
        i->fitxer = fitxer;
        i->extensio = e;
        i->tipus = tipus;
        d->intern = i;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    return 0;
}

int RasteritzaCapa(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in) return 1;
    try {
        in->BuidaEntitats();
        if (in->extensio == "vec") return LlegeixVecRasteritzacio(in);
        if (in->extensio == "arc") {
            std::vector<LiniaRasteritzacio> linies;
            if (LlegeixArcsRasteritzacio(in->fitxer, linies)) return 1;
            for (const LiniaRasteritzacio &l : linies)
                AfegeixEntitatRasteritzacio(in, l.vertexs.data(), l.parts.data(), (uint32_t)l.parts.size());
            return 0;
        }
        if (in->extensio == "pnt" || in->extensio == "nod") {
            std::vector<PUNT_2D> punts;
            if (in->extensio == "pnt" ? LlegeixPuntsRasteritzacio(in->fitxer, punts)
                                      : LlegeixNodesRasteritzacio(in->fitxer, relcomu::SenseExtensio(in->fitxer.c_str()) + ".arc", punts))
                return 1;
            const uint32_t u = 1;
            for (const PUNT_2D &p : punts) AfegeixEntitatRasteritzacio(in, &p, &u, 1);
            return 0;
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    ANELLS_CAPA_POLIGONS capa = {};
    if (!LlegeixAnellsCapaPoligons(in->fitxer.c_str(), &capa, false)) return 1;
    int ret = 0;
    try {
        // Polygon 0 is the outside of the layer.
        for (uint32_t p = 1; p < capa.NPoligons; p++) {
            const ANELLS_POLIGON_CAPA &pc = capa.Poligons[p];
            AfegeixEntitatRasteritzacio(in, pc.Vertexs, pc.NVertexsAnell, pc.NAnells);
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        ret = 1;
    }
    AlliberaAnellsCapaPoligons(&capa);
    return ret;
}

int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    ENVOLUPANT u = EnvolupantBuitRasteritzacio();
    if (in)
        for (const ENTITAT_TIRAFILA &e : in->entitats) {
            AmpliaEnvolupantRasteritzacio(u, {e.env.MinX, e.env.MinY});
            AmpliaEnvolupantRasteritzacio(u, {e.env.MaxX, e.env.MaxY});
        }
    if (u.MinX > u.MaxX) {
        // A layer without any feature gives no extent.
        MostraMissatgeErrorId(kNoImplementat);
        return 1;
    }
    d->env = u;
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
    std::fill(d->fila, d->fila + d->columnes, NODATA_INTERN_IMG);
    // The grid hangs from the envelope's top left corner, rows counted from the top.
    DOC_RASTER &g = in->graella;
    g.columnes = d->columnes;
    g.files = d->files;
    g.AmpladaCella = g.AlcadaCella = d->cela;
    g.MinX = d->env.MinX;
    g.MaxX = d->env.MinX + d->columnes * d->cela;
    g.MaxY = d->env.MaxY;
    g.MinY = d->env.MaxY - d->files * d->cela;
    CONTEXT_TIRAFILA &ct = in->ct;
    if (!ct.FuncioFila) {
        ct.mode = in->tipus == TipusRasteritzacio::poligons ? MODE_TIRAFILA_POLIGONS
                  : in->tipus == TipusRasteritzacio::linies ? MODE_TIRAFILA_LINIES
                                                            : MODE_TIRAFILA_PUNTS;
        ct.tipus_capa = ct.mode == MODE_TIRAFILA_POLIGONS ? 0 : ct.mode == MODE_TIRAFILA_LINIES ? 1 : 3;
        // Polygons by cell centre, as gdal_rasterize burns them; lines keep their vertices where they are.
        ct.flags = TIRAFILA_SOBREESCRIU;
        ct.doc = &g;
        if (InstallaRutinesTirafila(&ct)) return 1;
        ct.FuncioEntitat = OmpleCellesCentreTirafila;
    }
    ct.doc = &g;
    ct.fila = d->fila;
    ct.entitats = in->entitats.data();
    ct.n_entitats = (uint32_t)in->entitats.size();
    return ProcessaFilaTirafila(&ct, fila);
}

void AcabaRasteritzacio(DADES_RASTERITZACIO *d) { (void)d; }

void AlliberaRasteritzacio(DADES_RASTERITZACIO *d)
{
    delete DonaIntern(d);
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
