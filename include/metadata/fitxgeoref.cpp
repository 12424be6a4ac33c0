// World files beside images.
#include "metadata/fitxgeoref.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/relcomu.h"
#include "general/fitxer.h"
#include "general/substfitx.h"

namespace {

char g_nom[MAX_PATH];

struct EXTENSIONS_GEOREF {
    const char *imatge;
    const char *primera; // tried first by the reader
    const char *segona;  // tried second, or null
    const char *escriptor; // null: nothing is written
};

const EXTENSIONS_GEOREF kExtensions[] = {
    {"tif", "TFW", "TIFW", "TFW"},  {"tiff", "TFW", "TIFW", "TFW"}, {"geotiff", "TFW", "TIFW", "TFW"},
    {"jpg", "JGW", "JPGW", "JGW"},  {"jpeg", "JGW", "JPGW", "JGW"}, {"png", "PGW", nullptr, "PGW"},
    {"jp2", "J2W", nullptr, "J2W"}, {"j2c", "JCW", nullptr, "JCW"},  {"sid", "SDW", nullptr, "SDW"},
    {"bmp", "BPW", nullptr, "BPW"}, {"gif", "GFW", nullptr, nullptr},
};

const EXTENSIONS_GEOREF *ExtensionsDe(const char *imatge)
{
    std::string ext = relcomu::Extensio(imatge);
    for (const EXTENSIONS_GEOREF &e : kExtensions)
        if (_stricmp(ext.c_str(), e.imatge) == 0) return &e;
    return nullptr;
}

bool EsTIFF(const EXTENSIONS_GEOREF *e) { return !strcmp(e->primera, "TFW"); }
bool EsJPEG(const EXTENSIONS_GEOREF *e) { return !strcmp(e->primera, "JGW"); }

// The image's name without its extension, a dot and the world-file extension, in the module buffer.
bool PosaNom(const char *imatge, const char *extensio)
{
    std::string nom = relcomu::SenseExtensio(imatge) + (extensio[0] == '.' ? "" : ".") + extensio;
    if (nom.size() >= sizeof g_nom) return false;
    strcpy(g_nom, nom.c_str());
    return true;
}

// The first number of the next line (a decimal comma read as a point); false at the end of the file or
// when the line does not begin with a number.
bool LlegeixNombre(FILE *f, double *valor, char *linia, size_t mida)
{
    if (!fgets(linia, int(mida), f)) return false;
    for (char *c = linia; *c; c++)
        if (*c == ',') *c = '.';
    char *final;
    *valor = strtod(linia, &final);
    return final != linia;
}

} // namespace

const char *LlegeixFitxerGeoreferencia(const char *imatge, int columnes, int files, double *min_x, double *max_x,
                                       double *min_y, double *max_y, double *ampladaCella, double *alcadaCella,
                                       int *geografiques)
{
    double x0 = 0, x1 = columnes, y0 = 0, y1 = files, dx = 1, dy = 1;
    auto posa = [&]() {
        if (min_x) *min_x = x0;
        if (max_x) *max_x = x1;
        if (min_y) *min_y = y0;
        if (max_y) *max_y = y1;
        if (ampladaCella) *ampladaCella = dx;
        if (alcadaCella) *alcadaCella = dy;
    };
    posa();
    if (geografiques) *geografiques = 0;
    if (!imatge) return nullptr;
    const EXTENSIONS_GEOREF *e = ExtensionsDe(imatge);
    if (!e) return nullptr;
    if (!PosaNom(imatge, e->primera) || AccesFitxer(g_nom, 0) != 0) {
        if (!e->segona || !PosaNom(imatge, e->segona) || AccesFitxer(g_nom, 0) != 0) return nullptr;
    }
    FILE *f = ObreFitxer(g_nom, "rt");
    if (!f) return nullptr;
    char linia[262];
    double v, c, r;
    bool ok = false;
    do {
        // A file that is itself an image is not a world file.
        if (!fgets(linia, 261, f)) break;
        if (EsTIFF(e) && (linia[0] == 'I' || linia[0] == 'M')) break;
        if (EsJPEG(e) && (unsigned char)linia[0] == 0xFF) break;
        for (char *p = linia; *p; p++)
            if (*p == ',') *p = '.';
        char *final;
        v = strtod(linia, &final);
        if (final == linia || !(v > 0)) break;
        dx = v;
        if (!LlegeixNombre(f, &v, linia, 261) || !LlegeixNombre(f, &v, linia, 261)) break;
        if (!LlegeixNombre(f, &v, linia, 261) || !(v < 0)) break;
        dy = -v;
        if (!LlegeixNombre(f, &c, linia, 261)) break;
        x0 = c - dx / 2;
        if (columnes > 0) x1 = x0 + columnes * dx;
        if (!LlegeixNombre(f, &r, linia, 261)) break;
        y1 = r + dy / 2;
        if (files > 0) y0 = y1 - files * dy;
        ok = true;
    } while (false);
    fclose(f);
    posa();
    if (!ok) return nullptr;
    if (geografiques) *geografiques = (y0 >= -90 && y1 <= 90 && x0 >= -180 && x1 <= 180) ? 1 : 0;
    return g_nom;
}

const char *EscriuFitxerGeoreferencia(const char *imatge, const char *extensio, double min_x, double max_y,
                                      double ampladaCella, double alcadaCella, EscripturaConjunta *conjunta)
{
    if (!imatge) return nullptr;
    if (!extensio) {
        const EXTENSIONS_GEOREF *e = ExtensionsDe(imatge);
        if (!e || !e->escriptor) return nullptr;
        extensio = e->escriptor;
    }
    if (!PosaNom(imatge, extensio)) return nullptr;
    // Written beside and put in place whole, so a failed write leaves the old world file as it was. Lines
    // end as a text file of this system ends them.
    char temporal[MAX_PATH];
    std::string treball;
    FILE *f = nullptr;
    if (conjunta) {
        if (!conjunta->NomTreball(g_nom, false, &treball) || treball.size() >= sizeof temporal) return nullptr;
        strcpy(temporal, treball.c_str());
        f = ObreFitxer(temporal, "wb");
    } else {
        f = ObreFitxerAlCostat(g_nom, temporal, sizeof temporal);
    }
    if (!f) return nullptr;
    const double valors[6] = {ampladaCella, 0, 0, -alcadaCella, min_x + ampladaCella / 2, max_y - alcadaCella / 2};
    bool ok = true;
    for (int i = 0; i < 6 && ok; i++) {
        if (i == 1 || i == 2)
            ok = fputs("                  0.000000000000000\r\n", f) >= 0;
        else
            ok = fprintf(f, "%35.15f\r\n", valors[i]) > 0;
    }
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        EsborraFitxer(temporal);
        return nullptr;
    }
    if (conjunta) {
        conjunta->Substituira(g_nom, temporal);
        return g_nom;
    }
    return SubstitueixFitxer(g_nom, temporal) == 0 ? g_nom : nullptr;
}
