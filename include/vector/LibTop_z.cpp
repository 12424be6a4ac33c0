// The Z section of three-dimensional point and arc files, and the Z range of a layer: its check and repair.
//
// Section, behind the element data: 16 zero bytes, the file's lowest and highest Z, one 24-byte record per
// element (lowest, highest, signed count, offset of the first value), then the values. With more than one
// value per vertex the values of one vertex are stored together: value k of vertex i at i x c + k.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/LibTop.h"

using namespace libtop;

namespace {

bool IgualsTol(double a, double b, double eps)
{
    return fabs(a - b) <= 25 * eps * std::max(fabs(a), fabs(b));
}

bool EsNulZ(double z, double eps) { return IgualsTol(z, VALOR_Z_NUL, eps); }

// A value that stands for a Z: not infinite, not the undefined double, not the no-value.
bool EsValorZ(double z, double eps)
{
    return std::isfinite(z) && !IgualsTol(z, VALOR_INDEFINIT, eps) && !EsNulZ(z, eps);
}

void RangBuit(double *minim, double *maxim)
{
    *minim = VALOR_INDEFINIT;
    *maxim = -VALOR_INDEFINIT;
}

void Eixampla(double *minim, double *maxim, double z)
{
    if (z < *minim) *minim = z;
    if (z > *maxim) *maxim = z;
}

// Joins a range to another; an empty range (lowest above highest) changes nothing.
void UneixLibTopZ(double *minim, double *maxim, double altre_minim, double altre_maxim)
{
    if (altre_minim < *minim) *minim = altre_minim;
    if (altre_maxim > *maxim) *maxim = altre_maxim;
}

int64_t MidaLibTopZ(FILE *f) { return f ? DonaMidaFitxerObert(f) : -1; }

// True when the file holds `bytes` bytes from `offset`.
bool HiCap(FILE *f, uint64_t offset, uint64_t bytes)
{
    int64_t mida = MidaLibTopZ(f);
    return mida >= 0 && (uint64_t)mida >= offset && (uint64_t)mida - offset >= bytes;
}

uint64_t IniciSeccioArcs(const REGISTRE_ARC *arcs, uint32_t n)
{
    if (n == 0) return MIDA_CAPCALERA_VECTOR;
    return (uint64_t)arcs[n - 1].OffsetPrimerVertex + 16 * (uint64_t)arcs[n - 1].N_VERTEXS;
}

uint64_t IniciSeccio(const CAPCALERA_VECTOR *c, const REGISTRE_ARC *arcs)
{
    if (arcs) return IniciSeccioArcs(arcs, c->nElements);
    return MIDA_CAPCALERA_VECTOR + 16 * (uint64_t)c->nElements;
}

bool LlegeixDoubles(FILE *f, double *valors, uint64_t n)
{
    uint8_t b[8 * 64];
    for (uint64_t i = 0; i < n;) {
        size_t k = n - i < 64 ? (size_t)(n - i) : 64;
        if (fread(b, 8, k, f) != k) return false;
        for (size_t j = 0; j < k; j++) valors[i + j] = F64(b + 8 * j);
        i += k;
    }
    return true;
}

bool EscriuDoubles(FILE *f, const double *valors, uint64_t n)
{
    uint8_t b[8 * 64];
    for (uint64_t i = 0; i < n;) {
        size_t k = n - i < 64 ? (size_t)(n - i) : 64;
        for (size_t j = 0; j < k; j++) PosaF64(b + 8 * j, valors[i + j]);
        if (fwrite(b, 8, k, f) != k) return false;
        i += k;
    }
    return true;
}

void CodificaRegistreZ(uint8_t *p, const REGISTRE_Z *rz)
{
    PosaF64(p, rz->zMinim);
    PosaF64(p + 8, rz->zMaxim);
    PosaU32(p + 16, (uint32_t)rz->nValors);
    PosaU32(p + 20, rz->OffsetValors);
}

void DescodificaRegistreZ(REGISTRE_Z *rz, const uint8_t *p)
{
    rz->zMinim = F64(p);
    rz->zMaxim = F64(p + 8);
    rz->nValors = I32(p + 16);
    rz->OffsetValors = U32(p + 20);
}

// Reads the stored values of an element into `valors`, which holds at least their number; checked
// against the file first.
bool LlegeixEmmagatzemats(FILE *f, const REGISTRE_Z *rz, uint32_t v, double *valors)
{
    uint64_t n = NombreValorsZEmmagatzemats(rz->nValors, v);
    return HiCap(f, rz->OffsetValors, 8 * n) && _fseeki64(f, rz->OffsetValors, SEEK_SET) == 0 &&
           LlegeixDoubles(f, valors, n);
}

// The stored values of an element in a buffer of 50 values kept for the run, or in an allocation for
// larger elements; null on a read failure (no message) or a failed allocation (message 264).
struct ValorsElement {
    std::vector<double> gran;
    double *valors = nullptr;
    bool Llegeix(FILE *f, const REGISTRE_Z *rz, uint32_t v)
    {
        static thread_local double petit[50];
        uint64_t n = NombreValorsZEmmagatzemats(rz->nValors, v);
        if (!HiCap(f, rz->OffsetValors, 8 * n)) return false;
        if (n <= 50) {
            valors = petit;
        } else {
            try {
                gran.resize(n);
            } catch (const std::bad_alloc &) {
                MostraErrorMancaMemoria();
                return false;
            }
            valors = gran.data();
        }
        return LlegeixEmmagatzemats(f, rz, v, valors);
    }
};

} // namespace

double CombinaValorZ(const double *valors, uint32_t n, int mode)
{
    double r = VALOR_Z_NUL;
    for (uint32_t i = 0; i < n; i++) {
        double z = valors[i];
        if (z == VALOR_Z_NUL) continue;
        if (r == VALOR_Z_NUL) {
            r = z;
            if (mode != COMBINA_Z_MAXIM && mode != COMBINA_Z_MINIM) return r;
        } else if (mode == COMBINA_Z_MAXIM ? z > r : z < r) {
            r = z;
        }
    }
    return r;
}

uint64_t NombreValorsZEmmagatzemats(int32_t n_valors, uint32_t n_vertexs)
{
    if (n_valors < 0) return (uint64_t)(-(int64_t)n_valors);
    return (uint64_t)n_vertexs * (uint64_t)n_valors;
}

int ObreFitxerTemporalZ(FILE **fz, const char *nom_fitxer, uint32_t *offset, double *z_minim, double *z_maxim)
{
    *fz = nom_fitxer ? ObreFitxer(nom_fitxer, "w+b") : nullptr;
    if (!*fz) {
        MostraMissatgeErrorId(51, nom_fitxer ? nom_fitxer : "");
        return 0;
    }
    if (offset) *offset = 0;
    if (z_minim) *z_minim = VALOR_INDEFINIT;
    if (z_maxim) *z_maxim = -VALOR_INDEFINIT;
    return 1;
}

REGISTRE_Z *InicialitzaRegistreZ(REGISTRE_Z *rz, uint32_t offset, int32_t n_valors)
{
    RangBuit(&rz->zMinim, &rz->zMaxim);
    rz->OffsetValors = offset;
    rz->nValors = n_valors;
    return rz;
}

int EscriuValorZ(FILE *fz, REGISTRE_Z *rz, double valor, const char *nom_fitxer, const char *nom_fitxer2)
{
    uint8_t b[8];
    PosaF64(b, valor);
    if (!fz || fwrite(b, 8, 1, fz) != 1) {
        if (nom_fitxer)
            MostraMissatgeErrorId(40, (std::string(nom_fitxer) + (nom_fitxer2 ? nom_fitxer2 : "")).c_str());
        else
            MostraMissatgeErrorId(24);
        return 1;
    }
    if (valor != VALOR_Z_NUL) Eixampla(&rz->zMinim, &rz->zMaxim, valor);
    return 0;
}

void AcumulaRangZ(const REGISTRE_Z *rz, uint32_t n_escrits, uint32_t *offset, double *z_minim, double *z_maxim)
{
    if (z_minim && rz->zMinim < *z_minim) *z_minim = rz->zMinim;
    if (z_maxim && rz->zMaxim > *z_maxim) *z_maxim = rz->zMaxim;
    if (offset) *offset += 8 * n_escrits;
}

int32_t CompactaValorsZ(const double *valors, int32_t c, uint32_t v)
{
    if (c == 0) return 0;
    if (v < 2 || c < 0) return c;
    const double eps = FLT_EPSILON;
    if (c == 1) {
        // All present or all missing; present ones all equal pairwise, which for the relative test is the
        // lowest against the highest (values of opposite signs or zero against non-zero never are).
        bool algun = EsValorZ(valors[0], eps);
        double minim = valors[0], maxim = valors[0];
        for (uint32_t i = 1; i < v; i++) {
            if (EsValorZ(valors[i], eps) != algun) return c;
            minim = std::min(minim, valors[i]);
            maxim = std::max(maxim, valors[i]);
        }
        return !algun || IgualsTol(minim, maxim, eps) ? -c : c;
    }
    // Several values per vertex: every present value of a vertex must match one of the first vertex's and
    // the other way round.
    auto cobert = [&](uint32_t a, uint32_t b) {
        bool b_te = false;
        for (int32_t k = 0; k < c; k++) b_te = b_te || EsValorZ(valors[(uint64_t)b * c + k], eps);
        for (int32_t k = 0; k < c; k++) {
            double z = valors[(uint64_t)a * c + k];
            if (!EsValorZ(z, eps)) continue;
            bool trobat = false;
            for (int32_t j = 0; j < c && !trobat; j++) {
                double w = valors[(uint64_t)b * c + j];
                trobat = EsValorZ(w, eps) && IgualsTol(z, w, eps);
            }
            if (!trobat || !b_te) return false;
        }
        return true;
    };
    for (uint32_t i = 1; i < v; i++)
        if (!cobert(i, 0) || !cobert(0, i)) return c;
    return -c;
}

int32_t CopiaValorsZ(double *desti, const double *valors, int32_t c, uint32_t v)
{
    int32_t n = CompactaValorsZ(valors, c, v);
    memcpy(desti, valors, 8 * NombreValorsZEmmagatzemats(n, v));
    return n;
}

int32_t EscampaValorsZ(double *desti, const double *valors, int32_t n_valors, uint32_t v)
{
    if (n_valors < 0) {
        uint32_t c = (uint32_t)(-(int64_t)n_valors);
        for (uint32_t i = 0; i < v; i++) memcpy(desti + (uint64_t)i * c, valors, 8 * (size_t)c);
        return (int32_t)c;
    }
    memcpy(desti, valors, 8 * (size_t)v);
    return n_valors;
}

int EscriuZElement(REGISTRE_Z *rz, const double *valors, int32_t c, uint32_t v, FILE *fz)
{
    if (!valors || c == 0) {
        rz->zMinim = rz->zMaxim = 0;
        rz->nValors = 0;
        rz->OffsetValors = 0xFFFFFFFF;
        return 0;
    }
    RangBuit(&rz->zMinim, &rz->zMaxim);
    int64_t posicio = fz ? _ftelli64(fz) : -1;
    if (posicio < 0 || posicio > UINT32_MAX) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    rz->OffsetValors = (uint32_t)posicio;
    rz->nValors = CompactaValorsZ(valors, c, v);
    double eps = rz->nValors < 0 ? FLT_EPSILON : DBL_EPSILON;
    uint64_t n = NombreValorsZEmmagatzemats(rz->nValors, v);
    for (uint64_t i = 0; i < n; i++)
        if (EsValorZ(valors[i], eps)) Eixampla(&rz->zMinim, &rz->zMaxim, valors[i]);
    if (!EscriuDoubles(fz, valors, n)) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

int64_t CopiaZElement(FILE *desti, FILE *origen, uint32_t v, const REGISTRE_Z *rz)
{
    uint64_t n = NombreValorsZEmmagatzemats(rz->nValors, v);
    if (n == 0) return 0;
    int64_t posicio = _ftelli64(origen);
    if (posicio < 0 || !HiCap(origen, (uint64_t)posicio, 8 * n)) return -1;
    std::vector<uint8_t> b;
    try {
        b.resize(8 * n);
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return -1;
    }
    if (fread(b.data(), 8, n, origen) != n || fwrite(b.data(), 8, n, desti) != n) return -1;
    return (int64_t)n;
}

int EscriuSeccio3D(FILE *f, FILE *fz, const char *nom_fitxer, const char *nom_fitxer2, REGISTRE_Z *rz, int64_t on,
                   uint32_t n)
{
    auto error = [&]() {
        MostraMissatgeErrorId(24);
        return 1;
    };
    uint64_t inici;
    if (on == -1) {
        int64_t p = _ftelli64(f);
        if (p < 0) return error();
        inici = (uint64_t)p;
    } else if (on == 0) {
        inici = MIDA_CAPCALERA_VECTOR + 16 * (uint64_t)n;
    } else {
        // The section goes where every reader looks for it: behind the last arc's vertices, as its record in
        // the file says. A gap between the records and the vertex block moves it on; a block of `on` bytes
        // that the records do not hold is refused rather than written over.
        inici = (uint64_t)on + (uint64_t)MIDA_REGISTRE_ARC * n + MIDA_CAPCALERA_VECTOR;
        if (n > 0) {
            uint8_t b[8];
            int64_t on_registre = MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_REGISTRE_ARC * (n - 1) + 32;
            if (_fseeki64(f, on_registre, SEEK_SET) != 0 || fread(b, 1, sizeof b, f) != sizeof b) return error();
            uint64_t fi_vertexs = (uint64_t)U32(b + 4) + 16 * (uint64_t)U32(b);
            if (fi_vertexs < inici) {
                std::string nom = std::string(nom_fitxer ? nom_fitxer : "") + (nom_fitxer2 ? nom_fitxer2 : "");
                if (nom.empty()) MostraMissatgeErrorId(19);
                else MostraMissatgeErrorId(20, nom.c_str());
                return 1;
            }
            inici = fi_vertexs;
        }
    }
    uint64_t primer_valor = inici + 32 + (uint64_t)MIDA_REGISTRE_Z * n;
    if (_fseeki64(f, (int64_t)inici, SEEK_SET) != 0) return error();
    double minim, maxim;
    RangBuit(&minim, &maxim);
    for (uint32_t i = 0; i < n; i++) {
        if (rz[i].nValors == 0) continue;
        // Offsets in the file are 32 bits.
        if (primer_valor + rz[i].OffsetValors > UINT32_MAX) return error();
        rz[i].OffsetValors += (uint32_t)primer_valor;
        // An element whose values are all missing keeps its empty range, which widens nothing.
        UneixLibTopZ(&minim, &maxim, rz[i].zMinim, rz[i].zMaxim);
    }
    uint8_t b[32] = {0};
    PosaF64(b + 16, minim);
    PosaF64(b + 24, maxim);
    if (fwrite(b, 1, 32, f) != 32) return error();
    for (uint32_t i = 0; i < n; i++) {
        uint8_t r[MIDA_REGISTRE_Z];
        CodificaRegistreZ(r, &rz[i]);
        if (fwrite(r, 1, sizeof r, f) != sizeof r) return error();
    }
    if (_fseeki64(fz, 0, SEEK_SET) != 0) return error();
    std::string nom = std::string(nom_fitxer ? nom_fitxer : "") + (nom_fitxer2 ? nom_fitxer2 : "");
    return AfegeixFitxerAFitxer(f, fz, nom.c_str(), nom.c_str()) ? 1 : 0;
}

int PosicionaSeccio3DPunts(FILE *f, uint32_t n)
{
    if (!f || _fseeki64(f, MIDA_CAPCALERA_VECTOR + 16 * (int64_t)n, SEEK_SET) != 0) {
        MostraMissatgeErrorId(19);
        return 2;
    }
    return 0;
}

int PosicionaSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n)
{
    if (!f || (n && !arcs) || _fseeki64(f, (int64_t)IniciSeccioArcs(arcs, n), SEEK_SET) != 0) {
        MostraMissatgeErrorId(19);
        return 2;
    }
    return 0;
}

namespace {

REGISTRE_Z *LlegeixSeccio(FILE *f, uint64_t inici, uint32_t n, double *z_minim, double *z_maxim)
{
    // The records must be in the file before they are sized.
    if (!HiCap(f, inici, 32 + (uint64_t)MIDA_REGISTRE_Z * n) || _fseeki64(f, (int64_t)inici + 16, SEEK_SET) != 0) {
        MostraMissatgeErrorId(19);
        return nullptr;
    }
    REGISTRE_Z *rz = (REGISTRE_Z *)calloc(n ? n : 1, sizeof(REGISTRE_Z));
    if (!rz) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    uint8_t b[16];
    bool ok = fread(b, 1, 16, f) == 16;
    if (ok && z_minim) *z_minim = F64(b);
    if (ok && z_maxim) *z_maxim = F64(b + 8);
    std::vector<uint8_t> bloc((size_t)MIDA_REGISTRE_Z * 1024);
    for (uint32_t i = 0; ok && i < n;) {
        uint32_t k = n - i < 1024 ? n - i : 1024;
        ok = fread(bloc.data(), MIDA_REGISTRE_Z, k, f) == k;
        for (uint32_t j = 0; ok && j < k; j++) DescodificaRegistreZ(&rz[i + j], bloc.data() + MIDA_REGISTRE_Z * j);
        i += k;
    }
    if (!ok) {
        free(rz);
        MostraMissatgeErrorId(19);
        return nullptr;
    }
    return rz;
}

} // namespace

REGISTRE_Z *LlegeixSeccio3DPunts(FILE *f, uint32_t n, double *z_minim, double *z_maxim)
{
    return LlegeixSeccio(f, MIDA_CAPCALERA_VECTOR + 16 * (uint64_t)n, n, z_minim, z_maxim);
}

REGISTRE_Z *LlegeixSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n, double *z_minim, double *z_maxim)
{
    if (n && !arcs) return nullptr;
    return LlegeixSeccio(f, IniciSeccioArcs(arcs, n), n, z_minim, z_maxim);
}

int LlegeixValorsZAPosicio(double *valors, int32_t n_valors, uint32_t v, uint32_t offset, FILE *f)
{
    REGISTRE_Z rz = {0, 0, n_valors, offset};
    if (!f || !LlegeixEmmagatzemats(f, &rz, v, valors)) {
        MostraMissatgeErrorId(19);
        return 1;
    }
    return 0;
}

int LlegeixValorsZ(double **valors, uint64_t *capacitat, const REGISTRE_Z *rz, uint32_t v, FILE *f)
{
    uint64_t n = NombreValorsZEmmagatzemats(rz->nValors, v);
    if (!f || !HiCap(f, rz->OffsetValors, 8 * n)) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    if (n > *capacitat || !*valors) {
        double *nou = (double *)realloc(*valors, 8 * (size_t)(n ? n : 1));
        if (!nou) {
            MostraErrorMancaMemoria();
            return 1;
        }
        *valors = nou;
        *capacitat = n ? n : 1;
    }
    if (!LlegeixEmmagatzemats(f, rz, v, *valors)) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    return 0;
}

int LlegeixZVertexs(double *z, FILE *f, uint32_t v, const REGISTRE_Z *rz, int mode)
{
    for (uint32_t i = 0; i < v; i++) z[i] = VALOR_Z_NUL;
    if (rz->nValors == 0 || v == 0) return 0;
    ValorsElement e;
    if (!e.Llegeix(f, rz, v)) return 1;
    if (rz->nValors < 0) {
        double z0 = CombinaValorZ(e.valors, (uint32_t)(-(int64_t)rz->nValors), mode);
        if (z0 != VALOR_Z_NUL)
            for (uint32_t i = 0; i < v; i++) z[i] = z0;
        return 0;
    }
    uint32_t c = (uint32_t)rz->nValors;
    for (uint32_t i = 0; i < v; i++) z[i] = CombinaValorZ(e.valors + (uint64_t)i * c, c, mode);
    return 0;
}

double DonaValorZVertex(FILE *f, uint32_t vertex, uint32_t v, const REGISTRE_Z *rz, int mode)
{
    if (v == 0 || rz->nValors == 0 || vertex >= v) return VALOR_Z_NUL;
    ValorsElement e;
    if (!e.Llegeix(f, rz, v)) return VALOR_Z_NUL;
    if (rz->nValors < 0) return CombinaValorZ(e.valors, (uint32_t)(-(int64_t)rz->nValors), mode);
    uint32_t c = (uint32_t)rz->nValors;
    return CombinaValorZ(e.valors + (uint64_t)vertex * c, c, mode);
}

double DonaValorZElement(FILE *f, const REGISTRE_Z *rz, int mode)
{
    if (rz->nValors == 0) return VALOR_Z_NUL;
    if (mode == COMBINA_Z_MAXIM) return rz->zMaxim;
    if (mode == COMBINA_Z_MINIM) return rz->zMinim;
    uint64_t n = (uint64_t)std::abs((int64_t)rz->nValors);
    if (!HiCap(f, rz->OffsetValors, 8 * n) || _fseeki64(f, rz->OffsetValors, SEEK_SET) != 0) return VALOR_Z_NUL;
    for (uint64_t i = 0; i < n; i++) {
        double z;
        if (!LlegeixDoubles(f, &z, 1)) return VALOR_Z_NUL;
        if (z != VALOR_Z_NUL) return z;
    }
    return VALOR_Z_NUL;
}

void ActualitzaRangZ(double *z_minim, double *z_maxim, const double *valors, int32_t n_valors, uint32_t v,
                     bool continua)
{
    if (!continua) RangBuit(z_minim, z_maxim);
    uint64_t n = NombreValorsZEmmagatzemats(n_valors, v);
    for (uint64_t i = 0; i < n; i++)
        if (!EsNulZ(valors[i], FLT_EPSILON)) Eixampla(z_minim, z_maxim, valors[i]);
}

double InterpolaZ(double z1, double z2, const PUNT_2D *p1, const PUNT_2D *p, const PUNT_2D *p2)
{
    if (IgualsTol(z1, VALOR_INDEFINIT, FLT_EPSILON) || EsNulZ(z1, FLT_EPSILON) ||
        IgualsTol(z2, VALOR_INDEFINIT, FLT_EPSILON) || EsNulZ(z2, FLT_EPSILON))
        return VALOR_Z_NUL;
    if (IgualsTol(z1, z2, DBL_EPSILON)) return z1;
    if (IgualsTol(p1->x, p2->x, DBL_EPSILON)) {
        if (IgualsTol(p1->y, p2->y, DBL_EPSILON)) return (z1 + z2) / 2;
        return z1 + (z2 - z1) * (p->y - p1->y) / (p2->y - p1->y);
    }
    return z1 + (z2 - z1) * (p->x - p1->x) / (p2->x - p1->x);
}

int SeparaPuntsIValorsZ(const PUNT_3D *punts, uint32_t n, PUNT_2D **punts_2d, double **z)
{
    if (!punts || !punts_2d) return 1;
    PUNT_2D *p = (PUNT_2D *)malloc(sizeof(PUNT_2D) * (n ? n : 1));
    double *zz = z ? (double *)malloc(sizeof(double) * (n ? n : 1)) : nullptr;
    if (!p || (z && !zz)) {
        free(p);
        free(zz);
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) {
        p[i] = {punts[i].x, punts[i].y};
        if (zz) zz[i] = punts[i].z;
    }
    *punts_2d = p;
    if (z) *z = zz;
    return 0;
}

bool CoincideixenValorsZ(const double *a, uint32_t na, const double *b, uint32_t nb)
{
    if (na != nb) return false;
    for (uint32_t i = 0; i < nb; i++) {
        bool trobat = false;
        for (uint32_t j = 0; j < na && !trobat; j++) trobat = IgualsTol(b[i], a[j], FLT_EPSILON);
        if (!trobat) return false;
    }
    return true;
}

// ---- Z range of a layer ----

int LlegeixRangZFitxer(FILE *f, const CAPCALERA_VECTOR *c, const REGISTRE_ARC *arcs, double *z_minim,
                       double *z_maxim)
{
    // The caller's stream stays open whatever happens: it is the caller's to close.
    if (!f || !c || !z_minim || !z_maxim || (!arcs && !strcmp(c->tipus, "ARC"))) return 1;
    uint8_t b[16];
    if (_fseeki64(f, (int64_t)IniciSeccio(c, arcs) + 16, SEEK_SET) != 0 || fread(b, 1, 16, f) != 16) return 1;
    *z_minim = F64(b);
    *z_maxim = F64(b + 8);
    return 0;
}

namespace {

int EscriuRangA(FILE *f, uint64_t offset, double z_minim, double z_maxim)
{
    uint8_t b[16];
    PosaF64(b, z_minim);
    PosaF64(b + 8, z_maxim);
    if (!f || offset > INT64_MAX || _fseeki64(f, (int64_t)offset, SEEK_SET) != 0 || fwrite(b, 1, 16, f) != 16) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

} // namespace

int EscriuRangZElementArc(FILE *f, uint32_t arc, double z_minim, double z_maxim, const CAPCALERA_VECTOR *c,
                          const REGISTRE_ARC *arcs, REGISTRE_Z *rz)
{
    if (!f || !c || !arcs || !rz || arc >= c->nElements) return 1;
    if (EscriuRangA(f, IniciSeccio(c, arcs) + 32 + (uint64_t)MIDA_REGISTRE_Z * arc, z_minim, z_maxim)) return 1;
    rz[arc].zMinim = z_minim;
    rz[arc].zMaxim = z_maxim;
    return 0;
}

int EscriuRangZElementPunt(FILE *f, uint32_t punt, double z_minim, double z_maxim, const CAPCALERA_VECTOR *c,
                           REGISTRE_Z *rz)
{
    if (!f || !c || !rz || punt >= c->nElements) return 1;
    if (EscriuRangA(f, IniciSeccio(c, nullptr) + 32 + (uint64_t)MIDA_REGISTRE_Z * punt, z_minim, z_maxim)) return 1;
    rz[punt].zMinim = z_minim;
    rz[punt].zMaxim = z_maxim;
    return 0;
}

int EscriuRangZFitxer(FILE *f, double z_minim, double z_maxim, const CAPCALERA_VECTOR *c, const REGISTRE_ARC *arcs)
{
    if (!f || !c) return 1;
    return EscriuRangA(f, IniciSeccio(c, arcs) + 16, z_minim, z_maxim);
}

int DonaRangZCapa(const char *fitxer, double *z_minim, double *z_maxim)
{
    char *elements = DonaFitxerElementsCapa(fitxer, nullptr, nullptr, nullptr);
    if (!elements) return 1;
    std::string nom = elements;
    if (elements != fitxer) free(elements);
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    CAPCALERA_VECTOR c;
    if (!f || LlegeixCapcaleraVector(f, DonaExtensioMinuscules(nom.c_str()).c_str(), &c) != 0) {
        if (f) fclose(f);
        MostraMissatgeErrorId(20, nom.c_str());
        return 1;
    }
    REGISTRE_ARC *arcs = nullptr;
    bool es_arc = !strcmp(c.tipus, "ARC");
    int r = 1;
    if (!es_arc || (arcs = LlegeixArcsVector(f, c.nElements, nom.c_str(), true)) != nullptr)
        r = LlegeixRangZFitxer(f, &c, arcs, z_minim, z_maxim);
    free(arcs);
    fclose(f);
    return r;
}

namespace {

// A check of a layer's Z ranges: what it holds, released on the one way out, and the repair's copy.
struct ComprovacioRangsZ {
    std::string nom; // the element file
    FILE *f = nullptr, *fw = nullptr;
    char temporal[MAX_PATH + 64] = "";
    CAPCALERA_VECTOR c{};
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_Z *rz = nullptr;
    COSTATS_ARC *costats = nullptr;
    double *valors = nullptr;
    uint64_t capacitat = 0;
    uint64_t per_llegir = 0; // Z values the file may still hold
    bool repara = false;
    int resultat = 0;
    double calc_minim = 0, calc_maxim = 0;

    ComprovacioRangsZ() = default;
    ComprovacioRangsZ(const ComprovacioRangsZ &) = delete;
    ComprovacioRangsZ &operator=(const ComprovacioRangsZ &) = delete;
    ~ComprovacioRangsZ()
    {
        if (f) fclose(f);
        if (fw) fclose(fw);
        if (temporal[0]) EsborraFitxer(temporal);
        free(arcs);
        free(rz);
        free(costats);
        free(valors);
    }

    // A repair writes on a copy beside the file, which replaces it only once every write has been made: a
    // failure leaves the file as it was.
    bool ObreEscriptura()
    {
        if (fw) return true;
        FILE *copia = ObreFitxerAlCostat(nom.c_str(), temporal, sizeof temporal);
        bool ok = copia && CopiaContingutFlux(f, copia, nom.c_str(), temporal, 0) == 0;
        if (copia && fclose(copia) != 0) ok = false;
        if (ok) fw = ObreFitxer(temporal, "r+b");
        if (!fw) MostraMissatgeErrorId(24);
        return fw != nullptr;
    }

    // The values of different elements never share bytes: a file whose records name more values than it
    // holds is corrupt, and is refused before it costs more than one reading of the file.
    bool Compta(const REGISTRE_Z *r, uint32_t v)
    {
        uint64_t n = NombreValorsZEmmagatzemats(r->nValors, v);
        if (n > per_llegir) {
            MostraMissatgeErrorId(20, nom.c_str());
            return false;
        }
        per_llegir -= n;
        return true;
    }

    // An element's range differs from its record's: told in the result, and written when repairing
    // (escriu). False when the repair fails.
    template <typename E> bool Difereix(double minim, double maxim, const REGISTRE_Z &r, E escriu)
    {
        if (IgualsTol(minim, r.zMinim, DBL_EPSILON) && IgualsTol(maxim, r.zMaxim, DBL_EPSILON)) return true;
        if (resultat == 0) resultat = 2;
        return !repara || (ObreEscriptura() && !escriu());
    }
};

// Widens the range with the values from primer to fi that are not null.
void EixamplaAmbValorsZ(double *minim, double *maxim, const double *valors, uint64_t primer, uint64_t fi)
{
    for (uint64_t k = primer; k < fi; k++)
        if (!EsNulZ(valors[k], DBL_EPSILON)) Eixampla(minim, maxim, valors[k]);
}

// The points' ranges against their records. 0, or 3 (reported).
int ComprovaRangsZPunts(ComprovacioRangsZ &s)
{
    if (!(s.rz = LlegeixSeccio3DPunts(s.f, s.c.nElements, nullptr, nullptr))) return 3;
    for (uint32_t i = 0; i < s.c.nElements; i++) {
        if (s.rz[i].nValors == 0) continue;
        if (!s.Compta(&s.rz[i], 1) || LlegeixValorsZ(&s.valors, &s.capacitat, &s.rz[i], 1, s.f)) return 3;
        double minim, maxim;
        RangBuit(&minim, &maxim);
        EixamplaAmbValorsZ(&minim, &maxim, s.valors, 0, NombreValorsZEmmagatzemats(s.rz[i].nValors, 1));
        if (!s.Difereix(minim, maxim, s.rz[i], [&] { return EscriuRangZElementPunt(s.fw, i, minim, maxim, &s.c, s.rz); }))
            return 3;
        UneixLibTopZ(&s.calc_minim, &s.calc_maxim, minim, maxim);
    }
    return 0;
}

// The sides of the polygon layer's arcs, whose arcs that bound no polygon are passed over. 0, or 3
// (reported).
int LlegeixCostatsRangsZ(ComprovacioRangsZ &s, const char *fitxer)
{
    FILE *fp = ObreFitxer(fitxer, "rb");
    CAPCALERA_VECTOR cp;
    if (!fp || LlegeixCapcaleraVector(fp, "pol", &cp) != 0) {
        if (fp) fclose(fp);
        MostraMissatgeErrorId(20, fitxer);
        return 3;
    }
    s.costats = LlegeixCostatsArcsPol(fp, s.c.nElements, fitxer, true);
    fclose(fp);
    return s.costats ? 0 : 3;
}

// The arcs' ranges (of their ends only for a node layer, whose records are not checked) against their
// records. 0, or 3 (reported).
int ComprovaRangsZArcs(ComprovacioRangsZ &s, const char *fitxer, bool era_nod, bool era_pol)
{
    if (!(s.arcs = LlegeixArcsVector(s.f, s.c.nElements, s.nom.c_str(), true))) return 3;
    if (!(s.rz = LlegeixSeccio3DArcs(s.f, s.arcs, s.c.nElements, nullptr, nullptr))) return 3;
    if (era_pol && LlegeixCostatsRangsZ(s, fitxer)) return 3;
    for (uint32_t i = 0; i < s.c.nElements; i++) {
        if (s.rz[i].nValors == 0) continue;
        if (s.costats && s.costats[i].PolEsquerre < 0 && s.costats[i].PolDret < 0) continue;
        uint32_t v = s.arcs[i].N_VERTEXS;
        if (!s.Compta(&s.rz[i], v) || LlegeixValorsZ(&s.valors, &s.capacitat, &s.rz[i], v, s.f)) return 3;
        double minim, maxim;
        RangBuit(&minim, &maxim);
        if (era_nod) {
            // Only the ends of the arcs make nodes.
            int32_t cc = s.rz[i].nValors;
            // An arc without vertices stores nothing to read.
            uint64_t primer = std::min((uint64_t)std::abs((int64_t)cc), NombreValorsZEmmagatzemats(cc, v));
            EixamplaAmbValorsZ(&minim, &maxim, s.valors, 0, primer);
            if (cc > 0 && v > 0) EixamplaAmbValorsZ(&minim, &maxim, s.valors, (uint64_t)v * cc - cc, (uint64_t)v * cc);
        } else {
            EixamplaAmbValorsZ(&minim, &maxim, s.valors, 0, NombreValorsZEmmagatzemats(s.rz[i].nValors, v));
            if (!s.Difereix(minim, maxim, s.rz[i],
                            [&] { return EscriuRangZElementArc(s.fw, i, minim, maxim, &s.c, s.arcs, s.rz); }))
                return 3;
        }
        UneixLibTopZ(&s.calc_minim, &s.calc_maxim, minim, maxim);
    }
    return 0;
}

// The repaired copy takes the file's place. 0, or 3 after its message.
int SubstitueixReparacioRangsZ(ComprovacioRangsZ &s)
{
    int tancat = fclose(s.fw);
    s.fw = nullptr;
    fclose(s.f);
    s.f = nullptr;
    if (tancat != 0 || SubstitueixFitxer(s.nom.c_str(), s.temporal) != 0) {
        MostraMissatgeErrorId(40, s.nom.c_str());
        return 3;
    }
    s.temporal[0] = 0;
    return 0;
}

} // namespace

int ComprovaRangsZ(const char *fitxer, double *z_minim_calc, double *z_maxim_calc, double *z_minim_reg,
                   double *z_maxim_reg, bool repara)
{
    if (!fitxer) return 3;
    bool era_nod = false, era_pol = false;
    char *resolt = DonaFitxerElementsCapa(fitxer, nullptr, &era_nod, &era_pol);
    if (!resolt) return 3;
    ComprovacioRangsZ s;
    s.nom = resolt;
    if (resolt != fitxer) free(resolt);
    s.repara = repara;

    s.f = ObreFitxer(s.nom.c_str(), "rb");
    if (!s.f || LlegeixCapcaleraVector(s.f, DonaExtensioMinuscules(s.nom.c_str()).c_str(), &s.c) != 0) {
        MostraMissatgeErrorId(20, s.nom.c_str());
        return 3;
    }
    bool es_pnt = !strcmp(s.c.tipus, "PNT");
    if (!es_pnt && strcmp(s.c.tipus, "ARC")) {
        MostraMissatgeErrorId(20, s.nom.c_str());
        return 3;
    }
    // An element or a file without any Z keeps the system's empty range, so that a repair writes the
    // empty markers back rather than other values.
    RangBuit(&s.calc_minim, &s.calc_maxim);
    int64_t mida = DonaMidaFitxerObert(s.f);
    s.per_llegir = mida > 0 ? (uint64_t)mida / 8 : 0;
    if (es_pnt ? ComprovaRangsZPunts(s) : ComprovaRangsZArcs(s, fitxer, era_nod, era_pol)) return 3;

    double reg_minim, reg_maxim;
    if (LlegeixRangZFitxer(s.f, &s.c, s.arcs, &reg_minim, &reg_maxim)) {
        MostraMissatgeErrorId(20, s.nom.c_str());
        return 3;
    }
    if (z_minim_calc) *z_minim_calc = s.calc_minim;
    if (z_maxim_calc) *z_maxim_calc = s.calc_maxim;
    if (z_minim_reg) *z_minim_reg = reg_minim;
    if (z_maxim_reg) *z_maxim_reg = reg_maxim;
    if (!IgualsTol(s.calc_minim, reg_minim, DBL_EPSILON) || !IgualsTol(s.calc_maxim, reg_maxim, DBL_EPSILON)) {
        s.resultat = 1;
        if (repara && !era_nod && !era_pol &&
            (!s.ObreEscriptura() || EscriuRangZFitxer(s.fw, s.calc_minim, s.calc_maxim, &s.c, s.arcs)))
            return 3;
    }
    if (s.fw && SubstitueixReparacioRangsZ(s)) return 3;
    return s.resultat;
}
