// Looking up the "IMG 1.0" row index at the end of a raster or JPEG file.
#include "jpeg/indeximg.h"

#include <cstring>

#include "compat/octets.h"
#include "general/missatge.h"

namespace {

const int kFitxerMes2GBIndeximg = 8962;

// Asks for single bytes, so a short read returns a count below n and fails.
bool Llegeix(uint32_t m, FILE *f, FITXER_MEMORIA *fm, void *b, size_t n)
{
    return LlegeixFitxerOMemoria(m, b, 1, n, f, fm) == n;
}

bool LlegeixEnter(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int32_t *v)
{
    unsigned char b[4];
    if (!Llegeix(m, f, fm, b, 4)) return false;
    *v = octets::I32(b);
    return true;
}

// "IMG " then a major version 1, "." and a decimal minor version; the eighth byte is not looked at.
bool VersioAcceptada(const unsigned char *v)
{
    return memcmp(v, "IMG ", 4) == 0 && v[4] == '1' && v[5] == '.' && v[6] >= '0' && v[6] <= '9';
}

} // namespace

// Works backwards from the end: the trailer gives the first block's offset, then the chain is
// followed to the first block of kind 2, whose header is checked before its table is used.
int CercaIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, uint32_t files, int32_t *n_files,
                       int32_t *files_grup)
{
    if (!f && !fm) return 0;
    if (PosicionaFitxerOMemoria(es_memoria, f, fm, 0, SEEK_END)) return 0;
    int64_t mida = DonaPosicioFitxerOMemoria(es_memoria, f, fm);
    // 64 bytes are the trailer plus a block header, and each row needs at least one table byte:
    // 100 rows need 164.
    if (mida < 32 || (files && mida < (int64_t)files + 64)) return 0;
    unsigned char peu[32];
    if (PosicionaFitxerOMemoria(es_memoria, f, fm, (int32_t)(mida - 32), SEEK_SET) ||
        !Llegeix(es_memoria, f, fm, peu, sizeof peu))
        return 0;
    for (int i = 0; i < 16; i++)
        if (peu[i]) return 0;
    if (!VersioAcceptada(peu + 16)) return 0;
    int32_t bloc = 0, alt = 0;
    bloc = octets::I32(peu + 24);
    // The block offset is held in 32 bits, so a nonzero word after it is refused with a message.
    alt = octets::I32(peu + 28);
    if (alt) {
        MostraMissatgeErrorId(kFitxerMes2GBIndeximg);
        return 0;
    }
    // Each block of the chain is at least 32 bytes long, so a longer chain than the file can hold loops.
    for (int64_t salts = 0; salts <= mida / 32; salts++) {
        if (bloc < 0 || (int64_t)bloc + 32 > mida) return 0;
        unsigned char versio[8];
        int32_t tipus = 0;
        // Looser than VersioAcceptada, so blocks of other kinds may carry another version and
        // still be stepped over.
        if (PosicionaFitxerOMemoria(es_memoria, f, fm, bloc, SEEK_SET) || !Llegeix(es_memoria, f, fm, versio, 8) ||
            memcmp(versio, "IMG ", 4) != 0 || versio[5] != '.' || !LlegeixEnter(es_memoria, f, fm, &tipus))
            return 0;
        if (tipus != 2) {
            int32_t seguent = 0;
            // 12 bytes of the block are read by now; skipping 12 more reaches the link at byte 24,
            // where zero ends the chain.
            if (PosicionaFitxerOMemoria(es_memoria, f, fm, 12, SEEK_CUR) || !LlegeixEnter(es_memoria, f, fm, &seguent) ||
                seguent == 0)
                return 0;
            bloc = seguent;
            continue;
        }
        if (!VersioAcceptada(versio)) return 0;
        int64_t resta = mida - bloc;
        if (files && ((int64_t)bloc < 2 * (int64_t)files || resta < (int64_t)files + 64)) return 0;
        int32_t element = 0;
        if (!LlegeixEnter(es_memoria, f, fm, &element) || (element != 8 && element != 4 && element != 2 && element != 1))
            return 0;
        if (files) {
            // With 100 rows of 4-byte offsets, 464 bytes must remain from the block's start.
            if (resta < (int64_t)files * element + 64) return 0;
            // From byte 16 to byte 32, where the table starts.
            if (PosicionaFitxerOMemoria(es_memoria, f, fm, 16, SEEK_CUR)) return 0;
        } else {
            int32_t v = 0;
            if (!LlegeixEnter(es_memoria, f, fm, &v)) return 0;
            // Stored before the later reads, so the output may have changed even when 0 is
            // returned.
            if (n_files) *n_files = v;
            if (!LlegeixEnter(es_memoria, f, fm, &v)) return 0;
            if (files_grup) *files_grup = v;
            // Bytes 24 to 31 are skipped, leaving the stream at the table as in the other branch.
            if (PosicionaFitxerOMemoria(es_memoria, f, fm, 8, SEEK_CUR)) return 0;
        }
        return element;
    }
    return 0;
}
