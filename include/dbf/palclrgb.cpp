// Palettes and text palette files: see palclrgb.h.
#include "dbf/palclrgb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

enum class TipusPaleta { Cap, P25, Pal, P65, Dbf };

TipusPaleta TipusDeCami(const char *path)
{
    const char *barra = strrchr(path, '\\');
    const char *barra2 = strrchr(path, '/');
    if (barra2 && (!barra || barra2 > barra)) barra = barra2;
    const char *punt = strrchr(path, '.');
    if (!punt || (barra && punt < barra)) return TipusPaleta::Cap;
    punt++;
    if (!_stricmp(punt, "p25")) return TipusPaleta::P25;
    if (!_stricmp(punt, "pal")) return TipusPaleta::Pal;
    if (!_stricmp(punt, "p65")) return TipusPaleta::P65;
    if (!_stricmp(punt, "dbf")) return TipusPaleta::Dbf;
    return TipusPaleta::Cap;
}

// Stored component to the palette's width, truncated toward zero.
unsigned LlegeixComponent(TipusPaleta tipus, unsigned v, bool setze)
{
    switch (tipus) {
    case TipusPaleta::P25: return setze ? v * 257 : v;
    case TipusPaleta::Pal: return setze ? v * 1040 : v * 4;
    default: return setze ? v : v / 257;
    }
}

unsigned EscriuComponent(TipusPaleta tipus, unsigned v, bool setze)
{
    switch (tipus) {
    case TipusPaleta::P25: return setze ? v / 257 : v;
    case TipusPaleta::Pal: return setze ? v / 1040 : v / 4;
    default: return setze ? v : v * 257;
    }
}

template <typename T> int Reserva(T **p, uint32_t n)
{
    *p = static_cast<T *>(calloc(n ? n : 1, sizeof(T)));
    return *p ? 0 : 1;
}

template <typename T> void Allibera(T **p)
{
    free(*p);
    *p = nullptr;
}

int LlegeixPaletaText(const char *path, TipusPaleta tipus, PALETA *paleta, int flags, int mostra)
{
    if (ComprovaFitxerLlegible(path, 1)) return 1;
    FILE *f = ObreFitxer(path, "rt");
    if (!f) {
        if (mostra) MostraMissatgeErrorId(3, path);
        return 1;
    }
    paleta->n_colors = 256;
    if (ReservaPaleta(paleta, flags)) {
        fclose(f);
        return 1;
    }
    paleta->n_colors = 0;
    bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    char linia[80];
    while (paleta->n_colors < 256 && fgets(linia, sizeof linia, f)) {
        unsigned r, g, b;
        if (strlen(linia) <= 6 || sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3) break;
        uint32_t i = paleta->n_colors;
        if (setze) {
            paleta->r16[i] = uint16_t(LlegeixComponent(tipus, r, true));
            paleta->g16[i] = uint16_t(LlegeixComponent(tipus, g, true));
            paleta->b16[i] = uint16_t(LlegeixComponent(tipus, b, true));
        } else {
            paleta->r[i] = uint8_t(LlegeixComponent(tipus, r, false));
            paleta->g[i] = uint8_t(LlegeixComponent(tipus, g, false));
            paleta->b[i] = uint8_t(LlegeixComponent(tipus, b, false));
        }
        if (flags & PALETA_VALORS) paleta->valors[i] = double(i);
        if (flags & PALETA_TEXTS) {
            paleta->texts[i] = strdup(std::to_string(i).c_str());
            if (!paleta->texts[i]) {
                fclose(f);
                if (mostra) MostraMissatgeErrorId(264);
                return 1;
            }
        }
        paleta->n_colors++;
    }
    fclose(f);
    return 0;
}

int EscriuPaletaText(const char *path, TipusPaleta tipus, const PALETA *paleta, int flags)
{
    char temporal[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(path, temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(51, path);
        return 1;
    }
    bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    bool be = true;
    for (uint32_t i = 0; i < paleta->n_colors && be; i++) {
        unsigned r = setze ? paleta->r16[i] : paleta->r[i];
        unsigned g = setze ? paleta->g16[i] : paleta->g[i];
        unsigned b = setze ? paleta->b16[i] : paleta->b[i];
        // Text files end their lines as a Windows program writes them.
        be = fprintf(f, "%*u %5lu %5lu %5lu\r\n", 3, i, (unsigned long)EscriuComponent(tipus, r, setze),
                     (unsigned long)EscriuComponent(tipus, g, setze),
                     (unsigned long)EscriuComponent(tipus, b, setze)) > 0;
    }
    if (fflush(f) != 0 || ferror(f)) be = false;
    if (fclose(f) != 0) be = false;
    if (!be) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, path);
        return 1;
    }
    if (SubstitueixFitxer(path, temporal) != 0) {
        MostraMissatgeErrorId(40, path);
        return 1;
    }
    return 0;
}

} // namespace

int ReservaPaleta(PALETA *p, int flags)
{
    uint32_t n = p->n_colors;
    p->valors = nullptr;
    p->texts = p->descripcions = nullptr;
    p->r = p->g = p->b = nullptr;
    p->r16 = p->g16 = p->b16 = nullptr;
    p->estat = nullptr;
    int error = 0;
    if (flags & PALETA_COLORS_16BITS)
        error = Reserva(&p->r16, n) || Reserva(&p->g16, n) || Reserva(&p->b16, n);
    else
        error = Reserva(&p->r, n) || Reserva(&p->g, n) || Reserva(&p->b, n);
    if (!error) error = Reserva(&p->estat, n);
    if (!error && (flags & PALETA_VALORS)) error = Reserva(&p->valors, n);
    if (!error && (flags & PALETA_TEXTS)) error = Reserva(&p->texts, n);
    if (!error && (flags & PALETA_DESCRIPCIONS)) error = Reserva(&p->descripcions, n);
    if (error) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void AlliberaPaleta(PALETA *p, int flags)
{
    if (flags & PALETA_COLORS_16BITS) {
        Allibera(&p->r16);
        Allibera(&p->g16);
        Allibera(&p->b16);
    } else {
        Allibera(&p->r);
        Allibera(&p->g);
        Allibera(&p->b);
    }
    Allibera(&p->estat);
    if ((flags & PALETA_TEXTS) && p->texts)
        for (uint32_t i = 0; i < p->n_colors; i++) Allibera(&p->texts[i]);
    if ((flags & PALETA_DESCRIPCIONS) && p->descripcions)
        for (uint32_t i = 0; i < p->n_colors; i++) Allibera(&p->descripcions[i]);
    if (flags & PALETA_VALORS) Allibera(&p->valors);
    if (flags & PALETA_TEXTS) Allibera(&p->texts);
    if (flags & PALETA_DESCRIPCIONS) Allibera(&p->descripcions);
    p->n_colors = 0;
}

int LlegeixPaleta(const char *path, PALETA *paleta, int flags, int mostra_missatges)
{
    TipusPaleta tipus = TipusDeCami(path);
    if (tipus == TipusPaleta::Cap || tipus == TipusPaleta::Dbf) {
        // Symbolisation tables are read by the table layer, not here.
        if (mostra_missatges) MostraMissatgeErrorId(508);
        return 1;
    }
    return LlegeixPaletaText(path, tipus, paleta, flags, mostra_missatges);
}

int EscriuPaleta(const char *path, const PALETA *paleta, int flags)
{
    TipusPaleta tipus = TipusDeCami(path);
    if (tipus == TipusPaleta::Cap || tipus == TipusPaleta::Dbf) {
        MostraMissatgeErrorId(508);
        return 1;
    }
    if (ComprovaFitxerEscrivible(path, 1)) return 1;
    return EscriuPaletaText(path, tipus, paleta, flags);
}

uint32_t CompteEntradesPaletaText(FILE *f)
{
    uint32_t n = 0;
    unsigned short r, g, b;
    while (n < 65536 && fscanf(f, "%*s %hu %hu %hu", &r, &g, &b) == 3) n++;
    return n;
}

uint32_t DonaIndexNoDataPaleta(const PALETA *p)
{
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] == ESTAT_PALETA_NODATA) return i;
    return p->n_colors;
}

int CreaTaulaValorsPaleta(const PALETA *p, int32_t **taula, uint32_t *longitud)
{
    *taula = nullptr;
    *longitud = 0;
    if (p->n_colors == 0) return 1;
    auto cabuda = [](double v) { return v >= 0 && v < 2147483647.0; };
    double maxim = 0;
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] != ESTAT_PALETA_NODATA && cabuda(p->valors[i])) maxim = std::max(maxim, std::trunc(p->valors[i]));
    uint32_t n = std::max(p->n_colors, uint32_t(maxim) + 1);
    auto *t = static_cast<int32_t *>(malloc(size_t(n) * sizeof(int32_t)));
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) t[i] = -1;
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] != ESTAT_PALETA_NODATA && cabuda(p->valors[i])) t[uint32_t(p->valors[i])] = int32_t(i);
    *taula = t;
    *longitud = n;
    return 0;
}
