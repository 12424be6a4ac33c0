// Writing the "IMG 1.0" row index at the end of a raster (or of a JPEG file written in strips): a block of
// row offsets and the 32-byte trailer that points to it. A write that fails takes back what it appended.
#include "raster/LibImg.h"

#include <cstring>
#include <vector>

#include "general/copiafit.h"
#include "general/fitxmem.h"
#include "general/missatge.h"

namespace {

const unsigned kErrorEscripturaLibImgIndex = 24;
const unsigned kFitxerMes2GBLibImgIndex = 8962;
const char kMagic[8] = {'I', 'M', 'G', ' ', '1', '.', '0', '\0'};

void PosaEnter(std::vector<unsigned char> &b, int32_t v)
{
    uint32_t u = (uint32_t)v;
    for (int k = 0; k < 4; k++) b.push_back((unsigned char)(u >> (8 * k)));
}

// The end of the stream as an offset, or -1; offsets of 2 GiB and more cannot be stored in the index.
int64_t Final(uint32_t m, FILE *f, FITXER_MEMORIA *fm)
{
    if (m) {
        if (PosicionaFitxerOMemoria(m, f, fm, 0, SEEK_END)) return -1;
        return DonaPosicioFitxerOMemoria(m, f, fm);
    }
    if (_fseeki64(f, 0, SEEK_END)) return -1;
    return _ftelli64(f);
}

// Cuts the stream back to `mida` bytes after a failed append.
void RetallaLibImgIndex(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int64_t mida)
{
    if (m) {
        if (fm && mida >= 0 && (uint32_t)mida <= fm->mida) {
            fm->mida = (uint32_t)mida;
            fm->posicio = fm->bloc ? fm->bloc + mida : nullptr;
        }
        return;
    }
    clearerr(f);
    CanviaMidaFitxer(f, (int32_t)mida);
}

// Appends the bytes in one write; on failure the stream is cut back to where it ended.
bool Afegeix(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int64_t final, const std::vector<unsigned char> &b)
{
    bool ok = EscriuFitxerOMemoria(m, b.data(), 1, b.size(), f, fm) == b.size();
    if (ok && !m) ok = fflush(f) == 0;
    if (ok) return true;
    RetallaLibImgIndex(m, f, fm, final);
    MostraMissatgeErrorId(kErrorEscripturaLibImgIndex);
    return false;
}

int32_t NombreDesplacaments(int32_t files, int32_t files_grup)
{
    if (files <= 0) return 0;
    return files_grup > 1 ? (files + files_grup - 1) / files_grup : files;
}

// The bytes of a block of row offsets; false after message 8962 when an offset cannot be held in 32 bits.
bool FesBloc(std::vector<unsigned char> &b, int32_t files, int32_t files_grup, const int32_t *desplacaments,
             int32_t seguent)
{
    int32_t n = NombreDesplacaments(files, files_grup);
    for (int32_t i = 0; i < n; i++)
        if (desplacaments[i] < 0) {
            MostraMissatgeErrorId(kFitxerMes2GBLibImgIndex);
            return false;
        }
    int32_t ultim = n ? desplacaments[n - 1] : 0;
    int32_t element = ultim < 255 ? 1 : ultim < 65535 ? 2 : 4;
    bool agrupat = files_grup > 1;
    b.insert(b.end(), kMagic, kMagic + 8);
    PosaEnter(b, 2);
    PosaEnter(b, element);
    PosaEnter(b, agrupat ? files : 0);
    PosaEnter(b, agrupat ? files_grup : 0);
    PosaEnter(b, seguent);
    PosaEnter(b, agrupat ? 2 : 0);
    for (int32_t i = 0; i < n; i++) {
        uint32_t u = (uint32_t)desplacaments[i];
        for (int k = 0; k < element; k++) b.push_back((unsigned char)(u >> (8 * k)));
    }
    return true;
}

void FesPeu(std::vector<unsigned char> &b, int32_t bloc)
{
    b.insert(b.end(), 16, 0);
    b.insert(b.end(), kMagic, kMagic + 8);
    PosaEnter(b, bloc);
    PosaEnter(b, 0);
}

// The end of the stream, when it can still be written as a 32-bit offset; -1 after message 8962 otherwise.
int64_t FinalIndexable(uint32_t m, FILE *f, FITXER_MEMORIA *fm)
{
    int64_t final = Final(m, f, fm);
    if (final > INT32_MAX) {
        MostraMissatgeErrorId(kFitxerMes2GBLibImgIndex);
        return -1;
    }
    return final;
}

} // namespace

int32_t EscriuBlocIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t files, int32_t files_grup,
                                const int32_t *desplacaments, int32_t bloc_seguent)
{
    int64_t final = FinalIndexable(es_memoria, f, fm);
    if (final < 0) return -1;
    std::vector<unsigned char> b;
    if (!FesBloc(b, files, files_grup, desplacaments, bloc_seguent)) return -1;
    if (!Afegeix(es_memoria, f, fm, final, b)) return -1;
    return (int32_t)final;
}

int EscriuPeuIndexIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t bloc)
{
    int64_t final = FinalIndexable(es_memoria, f, fm);
    if (final < 0) return -1;
    std::vector<unsigned char> b;
    FesPeu(b, bloc);
    return Afegeix(es_memoria, f, fm, final, b) ? 0 : -1;
}

int DesaIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t files, int32_t files_grup,
                      const int32_t *desplacaments)
{
    // The block and its trailer go in one write, so that a failure takes both back and the file keeps no
    // partial index; a file already past 2 GiB gets none (its offsets cannot be stored).
    int64_t final = FinalIndexable(es_memoria, f, fm);
    if (final < 0) return 1;
    std::vector<unsigned char> b;
    if (!FesBloc(b, files, files_grup, desplacaments, 0)) return 1;
    if (final + (int64_t)b.size() + 32 > INT32_MAX) {
        MostraMissatgeErrorId(kFitxerMes2GBLibImgIndex);
        return 1;
    }
    FesPeu(b, (int32_t)final);
    return Afegeix(es_memoria, f, fm, final, b) ? 0 : 1;
}
