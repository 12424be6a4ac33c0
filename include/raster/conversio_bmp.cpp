// Pictures to and from 24-bit BMP: see conversio_bmp.h.
#include "raster/conversio_bmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "jpeg/bmp_qx.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"

namespace {

// One cell for each triple of 64-level colours, 262144 in all. It sizes both the histogram and the
// lookup table of the GIF path, and it is also the pixel count above which that table is built.
constexpr uint64_t kCellesTaulaConversioBmp = 0x40000; // 64 x 64 x 64
constexpr int kNivellsConversioBmp = 64;
// Lowest PNG alpha that covers the background: with a background given, 24 leaves it showing and
// 25 replaces it entirely, as nothing is blended.
constexpr uint8_t kAlfaVisibleConversioBmp = 25;

// Puts the name in parentheses after the text of message 11, so the user sees which of the two
// files was refused.
void MostraExtensioErronia(const char *nom)
{
    MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(11).c_str(), nom).c_str());
}

// The output file, written beside its name: removed unless put in place.
using SortidaConversioBmp = FitxerAlCostat;

// The picture read by ConverteixImatgeABMP.
struct EntradaConversioBmp {
    // Owned here, and shared with whichever reader is opened on it. At most one of the three
    // reader pointers is set, the one that matches tipus.
    FILE *f = nullptr;
    TIPUS_IMATGE tipus = IMATGE_ALTRE;
    LECTOR_JPEG *jpeg = nullptr;
    LECTOR_GIF *gif = nullptr;
    LECTOR_PNG *png = nullptr;
    // Only a JPEG changes components; the row loop uses it to recognise a grey picture.
    int32_t amplada = 0, alcada = 0, components = 1;

    // The readers go first because they were opened on f, which has to outlive them. This also
    // cleans up after an Obre that failed halfway.
    ~EntradaConversioBmp()
    {
        if (jpeg) TancaLecturaJPEG(jpeg);
        if (gif) TancaLecturaGIF(gif);
        if (png) AlliberaLecturaPNG(png);
        if (f) fclose(f);
    }

    // 0 done, 1 after a message (libpng's failures: none).
    int Obre(const char *nom)
    {
        tipus = DonaTipusImatge(nom);
        if (!(f = ObreFitxer(nom, "rb"))) {
            MostraMissatgeErrorId(3, nom);
            return 1;
        }
        switch (tipus) {
        case IMATGE_JPEG:
            if (!(jpeg = ObreLecturaJPEG(f, nom))) return 1;
            amplada = DonaAmpladaLectorJPEG(jpeg);
            alcada = DonaNFilesLectorJPEG(jpeg);
            components = DonaComponentsLectorJPEG(jpeg);
            return 0;
        case IMATGE_GIF:
            if (!(gif = ObreLecturaGIF(f, nom))) return 1;
            amplada = int32_t(gif->cinfo.image_width);
            alcada = int32_t(gif->cinfo.image_height);
            return 0;
        case IMATGE_PNG:
            // The pointer is stored before the second call, so a failure in IniciaLecturaPNG still
            // leaves the reader to the destructor.
            if (!(png = ObreLecturaPNG(f, nom)) || IniciaLecturaPNG(png)) return 1;
            amplada = int32_t(DonaAmpladaPNG(png));
            alcada = int32_t(DonaAlcadaPNG(png));
            return 0;
        // Any other kind ends here, a BMP included: this input is never copied from BMP to BMP.
        default:
            MostraExtensioErronia(nom);
            return 1;
        }
    }
};

} // namespace

// Works a row at a time: each input kind is unpacked into three colour planes, which are then
// handed to the BMP writer. The output takes its final name only in the last step, so an early
// return leaves no partial picture under it. Null names return 1 without a message.
int ConverteixImatgeABMP(const char *nom_bmp, const char *nom_imatge, const COLOR_RGB *fons)
{
    if (!nom_bmp || !nom_imatge) return 1;
    EntradaConversioBmp in;
    if (in.Obre(nom_imatge)) return 1;
    const size_t w = size_t(in.amplada);
    std::vector<uint8_t> fila;
    uint8_t *plans[3] = {};
    std::vector<uint8_t> sortida;
    try {
        // A PNG row arrives as four bytes a pixel and a GIF row as one index a pixel. JPEG rows go
        // straight into the planes and do not use this buffer.
        fila.resize(in.tipus == IMATGE_PNG ? w * 4 : w);
        sortida.resize(w * 3);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(w * 4));
        return 1;
    }
    // Red, green and blue lie one after another in a single block: with a width of 100 they start
    // at bytes 0, 100 and 200.
    for (int i = 0; i < 3; i++) plans[i] = sortida.data() + w * size_t(i);

    // Nothing is created under a name that is not a BMP's.
    if (DonaTipusImatge(nom_bmp) != IMATGE_BMP) {
        MostraExtensioErronia(nom_bmp);
        return 1;
    }
    SortidaConversioBmp out;
    if (!out.Obre(nom_bmp)) return 1;
    ESCRIPTOR_BMP *bmp = ObreEscripturaBMP(out.f, nom_bmp, in.amplada, in.alcada);
    if (!bmp) return 1;
    auto Abandona = [&] {
        {
            SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
            TancaEscripturaBMP(bmp);
        }
        return 1;
    };

    uint8_t *pla_gif[1] = {fila.data()};
    for (int32_t y = 0; y < in.alcada; y++) {
        // Laid again for each row, since the planes still hold the previous row. Pixels skipped
        // further down keep this colour; without a background no pixel is skipped.
        if (fons) {
            memset(plans[0], VermellRGB(*fons), w);
            memset(plans[1], VerdRGB(*fons), w);
            memset(plans[2], BlauRGB(*fons), w);
        }
        bool llegida = true;
        if (in.tipus == IMATGE_JPEG) {
            llegida = !LlegeixFilaJPEG(in.jpeg, plans, -1);
            // A grey JPEG fills only the first plane, so it is copied to the other two to give
            // equal red, green and blue.
            if (llegida && in.components == 1) {
                memcpy(plans[1], plans[0], w);
                memcpy(plans[2], plans[0], w);
            }
        } else if (in.tipus == IMATGE_GIF) {
            llegida = !LlegeixFilaGIF(in.gif, pla_gif);
            // Without a background the transparent index is not special, and its pixels take their
            // palette colour.
            const bool transparencia = fons && in.gif->transparencia;
            JSAMPARRAY mapa = in.gif->mapa_colors;
            for (size_t x = 0; llegida && x < w; x++) {
                const uint8_t i = fila[x];
                if (transparencia && i == in.gif->index_transparent) continue;
                // An index beyond the palette must not be used to read the map: with 16 colours,
                // index 20 gives black. A picture without a map comes out black too.
                if (mapa && int32_t(i) < in.gif->nombre_colors) {
                    plans[0][x] = mapa[0][i];
                    plans[1][x] = mapa[1][i];
                    plans[2][x] = mapa[2][i];
                } else {
                    plans[0][x] = plans[1][x] = plans[2][x] = 0;
                }
            }
        } else {
            llegida = !LlegeixFilaPNG(in.png, fila.data());
            for (size_t x = 0; llegida && x < w; x++) {
                const uint8_t *p = &fila[4 * x];
                if (fons && p[3] < kAlfaVisibleConversioBmp) continue;
                plans[0][x] = p[0];
                plans[1][x] = p[1];
                plans[2][x] = p[2];
            }
        }
        if (!llegida) {
            MostraMissatgeErrorId(20, nom_imatge);
            return Abandona();
        }
        if (EscriuFilaBMP(bmp, plans)) return Abandona();
    }
    // The writer is closed before the file is put in place, and a failed close prevents that, so
    // an incomplete BMP does not take the final name.
    if (TancaEscripturaBMP(bmp)) return 1;
    return out.Desa();
}

namespace {

// The BMP read by ConverteixBMPAImatge; reopened from the start for a second pass.
struct EntradaBMP {
    FILE *f = nullptr;
    LECTOR_BMP *lector = nullptr;
    ~EntradaBMP()
    {
        if (lector) TancaLecturaBMP(lector);
        if (f) fclose(f);
    }
    // Closes the old reader before moving the shared stream, then reads the header again from the
    // start. If that fails, lector is null and the destructor has nothing to close twice.
    bool Reobre(const char *nom)
    {
        TancaLecturaBMP(lector);
        rewind(f);
        lector = ObreLecturaBMP(f, nom);
        return lector != nullptr;
    }
};

// The GIF of a BMP: a palette reduced from the BMP's colours, with the transparent colour as an entry.
int EscriuBMPComGIF(const char *nom_gif, FILE *sortida, const char *nom_bmp, EntradaBMP &in, uint8_t **plans,
                    const COLOR_RGB *transparent)
{
    // The size is copied out because the reader it comes from is replaced between the two passes.
    // The first pass counts colours, from which the palette is made; the second turns each pixel
    // into a palette index.
    const int32_t amplada = int32_t(in.lector->cinfo.image_width), alcada = int32_t(in.lector->cinfo.image_height);
    const size_t w = size_t(amplada);
    std::vector<uint8_t> paleta;
    std::vector<uint64_t> histograma;
    try {
        paleta.assign(3 * 256, 0);
        histograma.assign(kCellesTaulaConversioBmp, 0);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (int32_t y = 0; y < alcada; y++) {
        if (LlegeixFilaBMP(in.lector, plans)) {
            MostraMissatgeErrorId(20, nom_bmp);
            return 1;
        }
        for (size_t x = 0; x < w; x++)
            histograma[CellaNivells64(ANivell64(plans[0][x]), ANivell64(plans[1][x]), ANivell64(plans[2][x]))]++;
    }
    // The first pass has consumed all the rows, so the second needs a new reader.
    if (!in.Reobre(nom_bmp)) return 1;

    uint32_t n = 0;
    COLOR_LLISTA *reduida = RedueixColorsAPaleta(&n, histograma.data(), kNivellsConversioBmp, nullptr, nullptr,
                                                 REDUCCIO_SENSE_BLANC_I_NEGRE);
    if (!reduida) return 1;
    // Swapping with an empty vector gives the memory back at once, 2 MB of counts, where clear()
    // would keep it reserved.
    std::vector<uint64_t>().swap(histograma);
    if (n > 256) n = 256;
    std::vector<COLOR_LLISTA> llista(reduida, reduida + n);
    free(reduida);

    // Number of entries searched when the lookup table is filled. It is one less than n when the
    // transparent colour has to be put in as an extra last entry.
    uint32_t n_cerca = n;
    uint8_t index_transparent = 0;
    int nt_r = 0, nt_g = 0, nt_b = 0;
    if (transparent) {
        nt_r = ANivell64(VermellRGB(*transparent));
        nt_g = ANivell64(VerdRGB(*transparent));
        nt_b = ANivell64(BlauRGB(*transparent));
        uint32_t i = 0;
        while (i < n && !(llista[i].r == nt_r && llista[i].g == nt_g && llista[i].b == nt_b)) i++;
        // The transparent colour is missing from the reduced palette. With 200 colours it becomes
        // entry 200 and n is 201; with 256 there is no room, so it replaces entry 255. Either way
        // it stays out of the table's search, so that other colours are not drawn to it.
        if (i == n) {
            if (n < 256) {
                try {
                    llista.push_back(COLOR_LLISTA{});
                } catch (const std::bad_alloc &) {
                    MostraMissatgeErrorId(264);
                    return 1;
                }
                n++;
            }
            i = n - 1;
            llista[i].r = uint8_t(nt_r);
            llista[i].g = uint8_t(nt_g);
            llista[i].b = uint8_t(nt_b);
            n_cerca = n - 1;
        }
        index_transparent = uint8_t(i);
    }
    // Three runs of 256 bytes in one block; entries from n onwards stay zero.
    uint8_t *r = paleta.data(), *g = r + 256, *b = g + 256;
    for (uint32_t i = 0; i < n; i++) {
        r[i] = DeNivell64(llista[i].r);
        g[i] = DeNivell64(llista[i].g);
        b[i] = DeNivell64(llista[i].b);
    }
    ESCRIPTOR_GIF *gif =
        ObreEscripturaGIF(sortida, nom_gif, r, g, b, int32_t(n), transparent ? 1 : 0, index_transparent, amplada, alcada);
    if (!gif) return 1;
    auto Abandona = [&] {
        {
            SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
            TancaEscripturaGIF(gif);
        }
        return 1;
    };

    // Large pictures look every colour up once in a table of all level triples.
    std::vector<uint8_t> taula;
    // Filling the table costs one search a cell, so it pays only with more pixels than cells: 512
    // x 512 is exactly 262144 and does without, 600 x 500 uses it. The product is made in 64 bits
    // because it can exceed 32.
    const bool amb_taula = uint64_t(amplada) * uint64_t(alcada) > kCellesTaulaConversioBmp;
    if (amb_taula) {
        try {
            taula.resize(kCellesTaulaConversioBmp);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(256, (unsigned long long)kCellesTaulaConversioBmp);
            return Abandona();
        }
        for (int rr = 0; rr < kNivellsConversioBmp; rr++)
            for (int gg = 0; gg < kNivellsConversioBmp; gg++)
                for (int bb = 0; bb < kNivellsConversioBmp; bb++)
                    taula[CellaNivells64(rr, gg, bb)] =
                        uint8_t(CercaColorMesProper(llista.data(), n_cerca, kNivellsConversioBmp, rr, gg, bb));
        // Set after the fill so that it overrides the search, which may have left the transparent
        // entry out.
        if (transparent) taula[CellaNivells64(nt_r, nt_g, nt_b)] = index_transparent;
    }
    std::vector<uint8_t> fila(w);
    uint8_t *pla[1] = {fila.data()};
    for (int32_t y = 0; y < alcada; y++) {
        if (LlegeixFilaBMP(in.lector, plans)) {
            MostraMissatgeErrorId(20, nom_bmp);
            return Abandona();
        }
        for (size_t x = 0; x < w; x++) {
            const uint8_t pr = plans[0][x], pg = plans[1][x], pb = plans[2][x];
            if (amb_taula) {
                fila[x] = taula[CellaNivells64(ANivell64(pr), ANivell64(pg), ANivell64(pb))];
            } else if (transparent && pr == VermellRGB(*transparent) && pg == VerdRGB(*transparent) &&
                       pb == BlauRGB(*transparent)) {
                fila[x] = index_transparent;
            } else {
                fila[x] = uint8_t(CercaColorMesProper(llista.data(), n, kNivellsConversioBmp, ANivell64(pr), ANivell64(pg),
                                                      ANivell64(pb)));
            }
        }
        if (EscriuFilaGIF(gif, pla)) return Abandona();
    }
    return TancaEscripturaGIF(gif);
}

} // namespace

// Checks both names before creating the output, then follows one of three paths: GIF needs two
// passes over the BMP, JPEG and PNG a single one. All share the same row planes, and each closes
// its writer before the output is put in place.
int ConverteixBMPAImatge(const char *nom_imatge, const char *nom_bmp, const COLOR_RGB *transparent)
{
    if (!nom_imatge || !nom_bmp) return 1;
    if (DonaTipusImatge(nom_bmp) != IMATGE_BMP) {
        MostraExtensioErronia(nom_bmp);
        return 1;
    }
    EntradaBMP in;
    if (!(in.f = ObreFitxer(nom_bmp, "rb"))) {
        MostraMissatgeErrorId(3, nom_bmp);
        return 1;
    }
    if (!(in.lector = ObreLecturaBMP(in.f, nom_bmp))) return 1;
    const int32_t amplada = int32_t(in.lector->cinfo.image_width), alcada = int32_t(in.lector->cinfo.image_height);
    const size_t w = size_t(amplada);
    // One block holds the three planes of a row; it is released with free on every return.
    uint8_t *bloc = static_cast<uint8_t *>(ReservaMemoriaAvisant(w * 3));
    if (!bloc) return 1;
    std::unique_ptr<uint8_t, decltype(&free)> allibera(bloc, &free);
    uint8_t *plans[3] = {bloc, bloc + w, bloc + 2 * w};

    // The kind is known before anything is created.
    const TIPUS_IMATGE tipus = DonaTipusImatge(nom_imatge);
    if (tipus != IMATGE_JPEG && tipus != IMATGE_PNG && tipus != IMATGE_GIF) {
        MostraExtensioErronia(nom_imatge);
        return 1;
    }
    SortidaConversioBmp out;
    if (!out.Obre(nom_imatge)) return 1;

    if (tipus == IMATGE_GIF) {
        if (EscriuBMPComGIF(nom_imatge, out.f, nom_bmp, in, plans, transparent)) return 1;
        return out.Desa();
    }
    if (tipus == IMATGE_JPEG) {
        // Three components are written, one for each plane. The transparent colour is not used on
        // this path, so such pixels keep their own colour.
        ESCRIPTOR_JPEG *jpeg = ObreEscripturaJPEG(out.f, nom_imatge, 3, 75, amplada, alcada, 0, nullptr);
        if (!jpeg) return 1;
        for (int32_t y = 0; y < alcada; y++) {
            bool fet = !LlegeixFilaBMP(in.lector, plans);
            if (!fet) MostraMissatgeErrorId(20, nom_bmp);
            // A failed read skips the write, so stale planes are not written. Both failures close
            // the writer here and leave the output out of place.
            if (!fet || EscriuFilaJPEG(jpeg, plans)) {
                {
                    SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
                    TancaEscripturaJPEG(jpeg);
                }
                return 1;
            }
        }
        if (TancaEscripturaJPEG(jpeg)) return 1;
        return out.Desa();
    }

    ESCRIPTOR_PNG *png = ObreEscripturaPNG(out.f, nom_imatge);
    if (!png) return 1;
    auto Abandona = [&] {
        AnullaEscripturaPNG(png); // closes the stream
        // Cleared so that the output's owner does not close the same stream again.
        out.f = nullptr;
        return 1;
    };
    std::vector<uint8_t> rgba;
    try {
        // The writer already exists at this point, so running out of memory has to go through
        // Abandona as well.
        rgba.resize(w * 4);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(w * 4));
        return Abandona();
    }
    if (EscriuCapcaleraPNG(png, uint32_t(amplada), uint32_t(alcada))) return Abandona();
    for (int32_t y = 0; y < alcada; y++) {
        if (LlegeixFilaBMP(in.lector, plans)) {
            MostraMissatgeErrorId(20, nom_bmp);
            return Abandona();
        }
        for (size_t x = 0; x < w; x++) {
            uint8_t *p = &rgba[4 * x];
            p[0] = plans[0][x];
            p[1] = plans[1][x];
            p[2] = plans[2][x];
            // Only an exact match on all three bytes becomes transparent: for 255,0,255 a pixel of
            // 254,0,255 stays opaque. The colour bytes are kept in both cases, and no alpha
            // between 0 and 255 is produced.
            p[3] = transparent && p[0] == VermellRGB(*transparent) && p[1] == VerdRGB(*transparent) &&
                           p[2] == BlauRGB(*transparent)
                       ? 0
                       : 255;
        }
        if (EscriuFilaPNG(png, rgba.data())) return Abandona();
    }
    if (TancaEscripturaPNG(png)) return 1;
    return out.Desa();
}
