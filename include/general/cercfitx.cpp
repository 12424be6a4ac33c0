// Binary search in sorted record files.
#include "general/cercfitx.h"

#include <windows.h>

#include "general/cadenes.h"
#include "general/fitxmem.h"
#include "general/memoria.h"

namespace {

// One key buffer of K + 1 bytes in movable global memory, NUL at its end.
struct BufferClau {
    // Null when the allocation fails; each search tests it before its first probe.
    char *dades;
    explicit BufferClau(uint32_t mida_clau)
    {
        dades = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)mida_clau + 1));
    }
    ~BufferClau()
    {
        if (dades) AlliberaMemoriaGlobal(dades);
    }
};

// One of the two readers the templates accept. It seeks from the start for each key and does not
// put the stream back, so the caller's file position is lost after a search.
struct LectorFitxer {
    FILE *f;
    void llegeix(char *buffer, uint64_t offset, uint32_t mida)
    {
        // Failed seeks and reads are not checked: the callers rely only on well-formed files.
        if (_fseeki64(f, (int64_t)offset, SEEK_SET) == 0) (void)!fread(buffer, mida, 1, f);
    }
};

// Same contract over a memory file. The seek takes an int32_t, so an offset above 0x7FFFFFFF is
// skipped instead of being cast to a negative one.
struct LectorMemoria {
    FITXER_MEMORIA *fm;
    void llegeix(char *buffer, uint64_t offset, uint32_t mida)
    {
        if (offset <= 0x7FFFFFFF && PosicionaFitxerMemoria(fm, (int32_t)offset, 0) == 0)
            LlegeixFitxerMemoria(buffer, mida, 1, fm);
    }
};

// What stays fixed during one search. The public functions fill it by position, and n stands after
// capcalera here, whereas they take n_registres before mida_registre; keep the field order and
// those initialisers in step.
struct CercaCercfitx {
    const void *clau;
    uint32_t offset_clau, mida_registre, mida_clau, capcalera;
    int32_t n;
    COMPARA_CLAU_FITXER compara;
};

// One probe: reads only the key of record index and compares it. The caller keeps index within 0
// to n - 1 and supplies a buffer of mida_clau + 1 bytes.
template <class Lector>
int ComparaCercfitx(Lector &lector, const CercaCercfitx &c, char *buffer, int32_t index)
{
    // Widened to 64 bits before multiplying, so large files do not wrap. With capcalera 32,
    // mida_registre 100 and offset_clau 10, the key of record 3 starts at 32 + 300 + 10 = 342.
    lector.llegeix(buffer, (uint64_t)c.capcalera + (uint64_t)c.mida_registre * (uint32_t)index + c.offset_clau,
                   c.mida_clau);
    buffer[c.mida_clau] = 0;
    return c.compara(c.clau, buffer);
}

// Brackets the key by galloping away from pista, then halves the bracket. Throughout, the key is
// not smaller than the record at low and is smaller than the one at high, where positions 0 and n
// + 1 stand for the open ends. Among equal records it returns whichever it meets. A failed
// allocation gives -1 too, the same value as no smaller record.
template <class Lector>
int32_t CercaAmbPistaCercfitx(Lector &lector, const CercaCercfitx &c, int32_t pista)
{
    BufferClau buffer(c.mida_clau);
    if (!buffer.dades) {
        MostraErrorMancaMemoria();
        return -1;
    }
    // Positions count from 1 (record i is position i + 1); low and high are exclusive bounds.
    int64_t low, high;
    // No usable hint: the whole file is the bracket. An empty file ends here too, with low 0 and
    // high 1, so the halving loop is skipped and the result is -1.
    if (pista < 0 || pista >= c.n) {
        low = 0;
        high = (int64_t)c.n + 1;
    } else {
        int64_t h = pista;
        int r = ComparaCercfitx(lector, c, buffer.dades, pista);
        if (r < 0) {
            if (h == 0) return -1;
            high = h + 1;
            // The steps are distances from the hint: 1, 3, 7, 15. From hint 20 the probes are 19,
            // 17, 13 and 5; the next would be -11, so low becomes 0.
            for (int64_t pas = 1;; pas = pas * 2 + 1) {
                int64_t i = h - pas;
                if (i < 0) {
                    low = 0;
                    break;
                }
                if (ComparaCercfitx(lector, c, buffer.dades, (int32_t)i) >= 0) {
                    low = i + 1;
                    break;
                }
                high = i + 1;
            }
        } else {
            if (h == (int64_t)c.n - 1) return pista;
            low = h + 1;
            for (int64_t pas = 1;; pas = pas * 2 + 1) {
                int64_t i = h + pas;
                if (i > (int64_t)c.n - 1) {
                    high = (int64_t)c.n + 1;
                    break;
                }
                if (ComparaCercfitx(lector, c, buffer.dades, (int32_t)i) < 0) {
                    high = i + 1;
                    break;
                }
                low = i + 1;
            }
        }
    }
    // With keys 10 20 30 40 50 and 35 sought without a hint: low 0, high 6; m 3 reads 30, low 3; m
    // 4 reads 40, high 4; the result is index 2.
    while (high - low != 1) {
        int64_t m = (low + high) / 2;
        int r = ComparaCercfitx(lector, c, buffer.dades, (int32_t)(m - 1));
        if (r == 0) return (int32_t)(m - 1);
        if (r < 0) high = m;
        else low = m;
    }
    return (int32_t)(low - 1);
}

// The hinted search does not say whether it stopped on an equal or a smaller record, so the key
// found is read once more and compared.
template <class Lector>
int32_t CercaExacta(Lector &lector, const CercaCercfitx &c, int32_t pista)
{
    int32_t r = CercaAmbPistaCercfitx(lector, c, pista);
    if (r == -1) return -1;
    BufferClau buffer(c.mida_clau);
    if (!buffer.dades) {
        MostraErrorMancaMemoria();
        return -1;
    }
    return ComparaCercfitx(lector, c, buffer.dades, r) == 0 ? r : -1;
}

// Finds one equal record and walks outwards from it, one read per neighbour, so the cost grows
// with the length of the run. The count is cleared first so that the failing returns leave 0.
template <class Lector>
int32_t CercaIguals(Lector &lector, const CercaCercfitx &c, int32_t pista, int32_t *n_iguals)
{
    if (n_iguals) *n_iguals = 0;
    int32_t r = CercaExacta(lector, c, pista);
    if (r == -1) return -1;
    BufferClau buffer(c.mida_clau);
    if (!buffer.dades) {
        MostraErrorMancaMemoria();
        return -1;
    }
    // The bounds are tested before each probe, which keeps the index inside the file. Equal
    // records 4 to 6 with r 5 give primer 4, darrer 6 and a count of 3.
    int32_t primer = r, darrer = r;
    while (primer > 0 && ComparaCercfitx(lector, c, buffer.dades, primer - 1) == 0) primer--;
    while (darrer < c.n - 1 && ComparaCercfitx(lector, c, buffer.dades, darrer + 1) == 0) darrer++;
    if (n_iguals) *n_iguals = darrer - primer + 1;
    return primer;
}

} // namespace

// An earlier result can be passed as pista as it stands: -1 simply means no hint.
int32_t CercaBinariaFitxerAmbPista(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                   uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                   COMPARA_CLAU_FITXER compara, int32_t pista)
{
    LectorFitxer l{f};
    return CercaAmbPistaCercfitx(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara}, pista);
}

int32_t CercaBinariaExactaFitxer(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                 uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                 COMPARA_CLAU_FITXER compara, int32_t pista)
{
    LectorFitxer l{f};
    return CercaExacta(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara}, pista);
}

int32_t CercaBinariaRegistresIgualsFitxer(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                          uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                          COMPARA_CLAU_FITXER compara, int32_t pista, int32_t *n_iguals)
{
    LectorFitxer l{f};
    return CercaIguals(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara},
                       pista, n_iguals);
}

int32_t CercaBinariaFitxerMemoriaAmbPista(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                          int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                          uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista)
{
    LectorMemoria l{fm};
    return CercaAmbPistaCercfitx(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara}, pista);
}

int32_t CercaBinariaExactaFitxerMemoria(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                        int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                        uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista)
{
    LectorMemoria l{fm};
    return CercaExacta(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara}, pista);
}

int32_t CercaBinariaRegistresIgualsFitxerMemoria(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                                 int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                                 uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista,
                                                 int32_t *n_iguals)
{
    LectorMemoria l{fm};
    return CercaIguals(l, CercaCercfitx{clau, offset_clau, mida_registre, mida_clau, capcalera, n_registres, compara},
                       pista, n_iguals);
}
