// Picture rows of the raster mosaic: JPEG through libjpeg (jpeg_qx), GIF through its modules (gif_qx) and
// PNG through libpng (png_qx), read and written row by row.
#include "raster/mosaic2_imatges.h"

#include <cstdlib>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/palgif_qx.h"
#include "jpeg/png_qx.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/metadades_capa.h"

namespace {

const unsigned kNoObreImatgeMosaic = 3;
const unsigned kFitxerMalmesImatgeMosaic = 20;
const unsigned kErrorEscripturaImatgeMosaic = 40;

bool EsJPEGMosaic(int32_t tipus) { return tipus == FORMAT_MOSAIC_JPEG_GRIS || tipus == FORMAT_MOSAIC_JPEG_COLOR; }

}  // namespace

int ObreLectorImatgeMosaic(ENTRADA_MOSAIC *e, const char *fitxer, const ESCRIPTOR_GIF *gif_sortida)
{
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreImatgeMosaic, fitxer);
        return 1;
    }
    if (EsJPEGMosaic(e->tipus)) {
        LECTOR_JPEG *l = ObreLecturaJPEG(f, e->nom);
        if (!l) {
            fclose(f);
            return 1;
        }
        e->lector_jpeg = l;
    } else if (e->tipus == FORMAT_MOSAIC_GIF) {
        LECTOR_GIF *l = ObreLecturaGIF(f, e->nom);
        if (!l) {
            fclose(f);
            return 1;
        }
        if (gif_sortida &&
            ComparaPaletes(l->mapa_colors, l->nombre_colors, l->transparencia, l->index_transparent,
                           gif_sortida->mapa_colors, gif_sortida->nombre_colors, gif_sortida->transparencia,
                           gif_sortida->index_transparent) != 0 &&
            AssignaColorsMesPropers(l, gif_sortida->mapa_colors, gif_sortida->nombre_colors,
                                    gif_sortida->transparencia, gif_sortida->index_transparent) != 0) {
            TancaLecturaGIF(l);
            fclose(f);
            return 1;
        }
        e->lector_gif = l;
    } else {
        LECTOR_PNG *l = ObreLecturaPNG(f, e->nom);
        if (!l) {
            fclose(f);
            return 1;
        }
        if (IniciaLecturaPNG(l) != 0) {
            TancaLecturaPNG(l);  // closes the stream too
            return 1;
        }
        e->lector_png = l;
    }
    e->f_imatge = f;
    return 0;
}

int LlegeixFilaImatgeMosaic(ENTRADA_MOSAIC *e)
{
    int r = 1;
    if (e->plans && e->plans[0]) {
        if (e->lector_jpeg) r = LlegeixFilaJPEG(e->lector_jpeg, e->plans, -1);
        else if (e->lector_gif) r = LlegeixFilaGIF(e->lector_gif, e->plans);
        else if (e->lector_png) r = LlegeixFilaPNG(e->lector_png, e->plans[0]);
    }
    if (r != 0) {
        MostraMissatgeErrorId(kFitxerMalmesImatgeMosaic, e->nom);
        return 1;
    }
    return 0;
}

int SaltaFilesImatgeMosaic(ENTRADA_MOSAIC *e, uint32_t fila)
{
    if (fila == 0) return 0;
    if (e->lector_jpeg) {
        // The row before it, read by its number: a file in strips starts at the right strip.
        if (!e->plans || !e->plans[0] || LlegeixFilaJPEG(e->lector_jpeg, e->plans, (int32_t)fila - 1) != 0) {
            MostraMissatgeErrorId(kFitxerMalmesImatgeMosaic, e->nom);
            return 1;
        }
        return 0;
    }
    for (uint32_t u = 0; u < fila; u++)
        if (LlegeixFilaImatgeMosaic(e) != 0) return 1;
    return 0;
}

int32_t DonaComponentsImatgeMosaic(const ENTRADA_MOSAIC *e)
{
    return e->lector_jpeg ? DonaComponentsLectorJPEG(e->lector_jpeg) : 0;
}

int DonaMidesImatgeMosaic(int32_t tipus, const char *nom, int32_t *amplada, int32_t *alcada)
{
    *amplada = *alcada = 0;
    int r = 1;
    if (EsJPEGMosaic(tipus)) r = DonaInfoImatgeJPEG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    else if (tipus == FORMAT_MOSAIC_GIF) r = DonaMidesGIF(nom, amplada, alcada);
    else if (tipus == FORMAT_MOSAIC_PNG) r = DonaInfoImatgePNG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    return r != 0 || *amplada <= 0 || *alcada <= 0 ? 1 : 0;
}

int32_t DonaFilesFranjaImatgeMosaic(const ENTRADA_MOSAIC *e)
{
    return e->lector_jpeg ? DonaFilesFranjaLectorJPEG(e->lector_jpeg) : 0;
}

int DonaFonsGIFMosaic(const ENTRADA_MOSAIC *e, uint8_t *index)
{
    *index = 0;
    const LECTOR_GIF *l = e->lector_gif;
    if (!l) return 0;
    if (l->transparencia) {
        *index = l->index_transparent;
        return 1;
    }
    *index = (uint8_t)(l->nombre_colors > 0 ? l->nombre_colors - 1 : 0);
    return 0;
}

void TancaLectorImatgeMosaic(ENTRADA_MOSAIC *e)
{
    if (e->lector_png) AlliberaLecturaPNG(e->lector_png);
    e->lector_png = nullptr;
    if (e->lector_jpeg) TancaLecturaJPEG(e->lector_jpeg);
    e->lector_jpeg = nullptr;
    if (e->lector_gif) TancaLecturaGIF(e->lector_gif);
    e->lector_gif = nullptr;
    if (e->f_imatge) fclose(e->f_imatge);
    e->f_imatge = nullptr;
}

int ObreEscriptorImatgeMosaic(PARAMETRES_MOSAIC *p, SORTIDA_MOSAIC *s, FILE *f, const char *nom, int32_t amplada,
                              int32_t alcada)
{
    if (p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR) {
        // A grey first input in a colour mosaic (made colour by a later raster) gives three bands all the same.
        const int bandes = p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS ? 1 : 3;
        const uint16_t q = p->md_sortida ? p->md_sortida->VisioGeneral.AspectesTecnics.QualitatJPEG : 0;
        ESCRIPTOR_JPEG *e = ObreEscripturaJPEG(f, nom, bandes, q ? q : 75, amplada, alcada,
                                               p->files_tira > 0 ? p->files_tira : 0, nullptr);
        if (!e) {
            fclose(f);
            return 1;
        }
        s->escriptor_jpeg = e;
    } else if (p->format_sortida == FORMAT_MOSAIC_GIF) {
        ENTRADA_MOSAIC *e0 = p->entrades ? &p->entrades[p->primera_entrada] : nullptr;
        LECTOR_GIF *l = e0 ? e0->lector_gif : nullptr;
        if (!l || !l->mapa_colors) {
            fclose(f);
            MostraMissatgeErrorId(kFitxerMalmesImatgeMosaic, e0 && e0->nom ? e0->nom : "");
            return 1;
        }
        // The first input's colours, then the built-in ones.
        unsigned char **paleta = nullptr;
        int32_t n = 0;
        if (CompletaPaletaAmbColorsPerDefecte(&paleta, &n, l->mapa_colors[0], l->mapa_colors[1], l->mapa_colors[2],
                                              l->nombre_colors, l->transparencia, l->index_transparent) != 0) {
            fclose(f);
            return 1;
        }
        ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, nom, paleta[0], paleta[1], paleta[2], n, l->transparencia,
                                             l->index_transparent, amplada, alcada);
        free(paleta[0]);
        free(paleta);
        if (!e) {
            fclose(f);
            return 1;
        }
        s->escriptor_gif = e;
        if (!l->taula_reassignacio &&
            ComparaPaletes(l->mapa_colors, l->nombre_colors, l->transparencia, l->index_transparent, e->mapa_colors,
                           e->nombre_colors, e->transparencia, e->index_transparent) != 0 &&
            AssignaColorsMesPropers(l, e->mapa_colors, e->nombre_colors, e->transparencia, e->index_transparent) !=
                0) {
            s->f_imatge = f;
            AnullaEscriptorImatgeMosaic(s);  // closes the stream
            return 1;
        }
    } else {
        ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom);
        if (!e) {
            fclose(f);
            return 1;
        }
        if (EscriuCapcaleraPNG(e, (uint32_t)amplada, (uint32_t)alcada) != 0) {
            AnullaEscripturaPNG(e);  // closes the stream
            return 1;
        }
        s->escriptor_png = e;
    }
    s->f_imatge = f;
    return 0;
}

int EscriuFilaImatgeMosaic(SORTIDA_MOSAIC *s, unsigned char **plans)
{
    int r = 1;
    if (plans && plans[0]) {
        if (s->escriptor_jpeg) r = EscriuFilaJPEG(s->escriptor_jpeg, plans);
        else if (s->escriptor_gif) r = EscriuFilaGIF(s->escriptor_gif, plans);
        else if (s->escriptor_png) r = EscriuFilaPNG(s->escriptor_png, plans[0]);
    }
    if (r != 0) {
        MostraMissatgeErrorId(kErrorEscripturaImatgeMosaic, s->nom_final ? s->nom_final : "");
        return 1;
    }
    return 0;
}

int TancaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s)
{
    int r = 0;
    if (s->escriptor_jpeg) r = TancaEscripturaJPEG(s->escriptor_jpeg);
    else if (s->escriptor_gif) r = TancaEscripturaGIF(s->escriptor_gif);
    else if (s->escriptor_png) r = TancaEscripturaPNG(s->escriptor_png);
    s->escriptor_jpeg = nullptr;
    s->escriptor_gif = nullptr;
    s->escriptor_png = nullptr;
    return r;
}

void AnullaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s)
{
    if (s->escriptor_png) {
        AnullaEscripturaPNG(s->escriptor_png);  // closes the stream
        s->escriptor_png = nullptr;
        s->f_imatge = nullptr;
        return;
    }
    if (s->escriptor_jpeg) AnullaEscripturaJPEG(s->escriptor_jpeg);
    s->escriptor_jpeg = nullptr;
    if (s->escriptor_gif) {
        // Given up: no trailer is written.
        s->escriptor_gif->fallat = 1;
        TancaEscripturaGIF(s->escriptor_gif);
        s->escriptor_gif = nullptr;
    }
    if (s->f_imatge) fclose(s->f_imatge);
    s->f_imatge = nullptr;
}
