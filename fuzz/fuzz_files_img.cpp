// Raster rows from outside bytes: the first five bytes choose the data type, the columns, the rows and the
// padding flag, the rest is the file. Every row is reached by the scan, by the table of offsets and by the
// row index when there is one; the packed rows are decoded from memory, packet by packet and as doubles,
// and the three must agree; a decoded row packed again (both modes) must decode to itself. A corrupt file
// must end as a reported error, never as a read out of bounds or a loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "raster/LibImg.h"

namespace {

const int8_t kTipus[] = {0, 1, 2, 3, 4, 5, 8, -1, -2, -3, -4, -5, -8};

int Amplada(int8_t t)
{
    switch (t < 0 ? -t : t) {
    case 0: return 0;
    case 1: return 1;
    case 2: case 5: return 2;
    case 8: return 8;
    default: return 4;
    }
}

double ADouble(int8_t t, const unsigned char *p)
{
    switch (t < 0 ? -t : t) {
    case 1: return *p;
    case 2: { int16_t v; memcpy(&v, p, 2); return v; }
    case 3: { int32_t v; memcpy(&v, p, 4); return v; }
    case 4: { float v; memcpy(&v, p, 4); return v; }
    case 5: { uint16_t v; memcpy(&v, p, 2); return v; }
    default: { double v; memcpy(&v, p, 8); return v; }
    }
}

bool Iguals(double a, double b)
{
    return a == b || (a != a && b != b);
}

// Packs a decoded row, writes it to a file and reads it back: the same raw bytes.
void ComprovaRecompactat(const std::string &cami, int8_t tipus, const std::vector<unsigned char> &fila, int32_t columnes)
{
    size_t s = (size_t)Amplada(tipus);
    for (int mode : {0, 1}) {
        std::vector<unsigned char> p((size_t)columnes * (s + 1) + 1);
        size_t n = CompactaFilaRLE(tipus, fila.data(), columnes, p.data(), mode);
        if (n == 0 || n > (size_t)columnes * (s + 1)) abort();
        FILE *g = fopen(cami.c_str(), "w+b");
        if (!g) abort();
        fwrite(p.data(), 1, n, g);
        rewind(g);
        std::vector<unsigned char> d((size_t)columnes * s);
        if (LlegeixFilaIMG(g, d.data(), columnes, tipus, (uint32_t)n, (uint8_t)s, 0) != 0 || d != fila) abort();
        rewind(g);
        if (LlegeixFilaIMG(g, d.data(), columnes, tipus, 0, (uint8_t)s, 0) != 0 || d != fila) abort();
        if (ftell(g) != (long)n) abort();
        fclose(g);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_files_img");
    if (size < 5) return 0;
    int8_t tipus = kTipus[data[0] % sizeof kTipus];
    int32_t columnes = (int32_t)(((data[1] | data[2] << 8) % 600) + 1);
    int32_t files = data[3] % 40 + 1;
    uint8_t farciment = data[4] & 1;
    std::string cami = carpetafuzz::g_carpeta + "/input.img", copia = carpetafuzz::g_carpeta + "/copia.img";
    carpetafuzz::EscriuFitxer(cami, (const char *)data + 5, size - 5);
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    size_t s = (size_t)Amplada(tipus);
    uint32_t bytes_fila = (uint32_t)(columnes + 7) / 8;
    std::vector<unsigned char> cru((size_t)columnes * (s ? s : 1) + bytes_fila), cru2(cru.size());
    std::vector<double> dobles((size_t)columnes);

    // Padded rows are only read packet by packet, from the start.
    if (farciment && tipus == -1) {
        for (int32_t r = 0; r < files; r++)
            if (LlegeixFilaIMG(f, cru.data(), columnes, tipus, 0, 1, 1)) break;
        fclose(f);
        return 0;
    }

    int32_t *taula = DonaTaulaDesplacamentsFilesIMG(f, columnes, files, tipus, bytes_fila, (uint8_t)s);
    if (!taula) {
        // A file that gives no table must still be scanned or refused safely at any row.
        SituaFilaIMG(0, f, nullptr, columnes, files, tipus, bytes_fila, (uint8_t)s, files, nullptr);
        SituaFilaIMG(0, f, nullptr, columnes, files, tipus, bytes_fila, (uint8_t)s, files / 2, nullptr);
        fclose(f);
        return 0;
    }
    if (tipus < 0) {
        for (int32_t r = 0; r < files; r++) {
            // The scan (or the index) reaches each row where the table says it is.
            bool te_index = EsPotSituarFilaIMG(f, files, tipus) == 0;
            if (SituaFilaIMG(0, f, nullptr, columnes, files, tipus, bytes_fila, (uint8_t)s, r, nullptr) != 0) {
                if (!te_index) abort(); // the decoder read every row: the scan must reach each one
                break;
            }
            if (!te_index && ftell(f) != taula[r]) abort();
            if (te_index) continue; // the index's offsets are the file's word, not the decoder's
            int32_t llarg = taula[r + 1] - taula[r];
            if (llarg <= 0) abort();
            fseek(f, taula[r], SEEK_SET);
            if (LlegeixFilaIMG(f, cru.data(), columnes, tipus, (uint32_t)llarg, (uint8_t)s, 0) != 0) abort();
            fseek(f, taula[r], SEEK_SET);
            if (LlegeixFilaIMG(f, cru2.data(), columnes, tipus, 0, (uint8_t)s, 0) != 0) abort();
            if (memcmp(cru.data(), cru2.data(), (size_t)columnes * s) != 0) abort();
            fseek(f, taula[r], SEEK_SET);
            if (LlegeixFilaIMGADouble(0, f, nullptr, dobles.data(), columnes, tipus, 0) != 0) abort();
            for (int32_t k = 0; k < columnes; k++)
                if (!Iguals(dobles[(size_t)k], ADouble(tipus, cru.data() + (size_t)k * s))) abort();
            ComprovaRecompactat(copia, tipus, std::vector<unsigned char>(cru.begin(), cru.begin() + (long)((size_t)columnes * s)),
                                columnes);
        }
    } else {
        for (int32_t r : {0, files / 2, files - 1}) {
            if (SituaFilaIMG(0, f, nullptr, columnes, files, tipus, bytes_fila, (uint8_t)s, r, taula) != 0) abort();
            if (ftell(f) != taula[r]) abort();
            LlegeixFilaIMGADouble(0, f, nullptr, dobles.data(), columnes, tipus, bytes_fila);
        }
    }
    free(taula);
    fclose(f);
    return 0;
}
