// The files of a raster layer as a set (deleting a layer by format), and raw rasters imported as band
// files of rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/nomrel.h"
#include "rel/tipusdada.h"

namespace {

std::string AmbExtensio(const char *nom, const char *extensio)
{
    return std::string(DonaNomSenseExtensio(nom)) + extensio;
}

void EsborraSiExisteix(const std::string &cami)
{
    if (AccesFitxer(cami.c_str(), 0) == 0) EsborraFitxer(cami.c_str());
}

// Old-style band documentation goes only when it may be written: a read-only one is somebody else's.
void EsborraDocSiModificable(const char *nom)
{
    const std::string doc = AmbExtensio(nom, ".doc");
    if (AccesFitxer(doc.c_str(), 2) == 0) EsborraFitxer(doc.c_str());
}

// The profile cache writes out what it holds of the REL and forgets it, so that the file on disk is the
// whole truth and no later flush brings a deleted REL back.
void DesaIOblidaREL(const char *rel)
{
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
}

int EsborraContenidor(const char *nom, const char *extensio, const char *sufix_rel)
{
    if (!nom) return 0;
    EsborraSiExisteix(AmbExtensio(nom, extensio));
    const std::string rel = AmbExtensio(nom, sufix_rel);
    DesaIOblidaREL(rel.c_str());
    EsborraSiExisteix(rel);
    return 0;
}

struct TancaFitxer {
    FILE *f = nullptr;
    ~TancaFitxer()
    {
        if (f) fclose(f);
    }
};

// The working file of the destination, gone unless put in place.
struct Temporal {
    char nom[MAX_PATH + 32] = {};
    ~Temporal()
    {
        if (nom[0]) EsborraFitxer(nom);
    }
};

// Black margins of a byte row become NODATA 255 and the genuine 255 inside become 254. The columns come
// from tables the caller may have filled: they are kept within the row.
void TractaMarges(double *fila, int32_t columnes, int32_t primera, int32_t darrera)
{
    const int32_t inici = primera < 0 ? 0 : (primera > columnes ? columnes : primera);
    for (int32_t c = 0; c < inici; c++) fila[c] = 255;
    if (primera >= columnes) return;
    const int32_t fi = darrera >= columnes ? columnes - 1 : darrera;
    for (int32_t c = inici; c <= fi; c++)
        if (fila[c] == 255) fila[c] = 254;
    for (int32_t c = fi + 1 < 0 ? 0 : fi + 1; c < columnes; c++) fila[c] = 255;
}

} // namespace

int EsborraFitxerIMG(const char *nom)
{
    if (!nom) return 0;
    const std::string rel = DonaNomFitxerREL(nom, nullptr, 0);
    if (!rel.empty()) DesaIOblidaREL(rel.c_str());
    if (rel.empty() || AccesFitxer(rel.c_str(), 0) != 0) {
        EsborraSiExisteix(AmbExtensio(nom, ".img"));
        EsborraDocSiModificable(nom);
        return 0;
    }
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(rel.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
    if (!md || (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR))) {
        if (md) AlliberaMetadades(md);
        MostraMissatgeErrorId(4);
        return 1;
    }
    const BD_GENERICA *bd =
        md->taula.TipusBD == BD_BANDES ? static_cast<const BD_GENERICA *>(md->taula.descriptor) : nullptr;
    if (bd && bd->banda && bd->nBandes > 0) {
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            const char *fitxer = bd->banda[i].NomFitxer;
            if (!fitxer || !*fitxer) continue;
            EsborraDocSiModificable(fitxer);
            EsborraSiExisteix(fitxer);
        }
    } else {
        // Not a band list: the layer is the one file.
        EsborraDocSiModificable(nom);
        EsborraSiExisteix(nom);
    }
    AlliberaMetadades(md);
    DesaIOblidaREL(rel.c_str());
    EsborraFitxer(rel.c_str());
    return 0;
}

int EsborraFitxerJP2(const char *nom) { return EsborraContenidor(nom, ".jp2", "2.rel"); }
int EsborraFitxerJ2C(const char *nom) { return EsborraContenidor(nom, ".j2c", "C.rel"); }
int EsborraFitxerSID(const char *nom) { return EsborraContenidor(nom, ".sid", "S.rel"); }

int ConverteixRawAIMG(const char *origen, const char *desti, double *minim, double *maxim, int32_t columnes,
                      int32_t files, int8_t tipus_origen, int8_t tipus_desti, uint32_t bytes_fila_bit,
                      int32_t **primeres, int32_t **darreres, int taules_donades, int amb_index,
                      uint32_t bytes_capcalera, uint32_t bytes_abans_fila, uint32_t bytes_despres_fila)
{
    if (!origen || !desti || !minim || !maxim || !primeres || !darreres) return 1;
    if (taules_donades && (!*primeres || !*darreres)) return 1;
    if (columnes <= 0 || files <= 0) return 1;
    const auto bytes_fila = [&](int8_t tipus, uint32_t *bytes) {
        if (tipus == TIPUS_IMG_BIT) {
            *bytes = bytes_fila_bit;
            return bytes_fila_bit >= uint32_t((int64_t(columnes) + 7) / 8);
        }
        *bytes = 0;
        return DonaBytesPerFila(bytes, tipus, columnes) != 0;
    };
    uint32_t fila_origen = 0, fila_desti = 0;
    if (!bytes_fila(tipus_origen, &fila_origen) || !bytes_fila(tipus_desti, &fila_desti)) {
        MostraMissatgeErrorId(480);
        return 1;
    }

    TancaFitxer entrada{ObreFitxer(origen, "rb")};
    if (!entrada.f) {
        MostraMissatgeErrorId(3, origen);
        return 1;
    }
    // The sizes come from the caller, often from a header beside the file: the file must hold the rows
    // they promise before anything is sized by them. Packed rows have no fixed length and stop the row
    // reader at the end of the file instead.
    const int64_t mida = DonaMidaFitxerObert(entrada.f);
    const int64_t pas = int64_t(bytes_abans_fila) + int64_t(fila_origen) + int64_t(bytes_despres_fila);
    const bool plana = !EsTipusDadaRLE(tipus_origen);
    if (mida < 0 || int64_t(bytes_capcalera) > mida ||
        (plana && (mida - int64_t(bytes_capcalera)) / pas < int64_t(files) - 1) ||
        (plana && int64_t(bytes_capcalera) + (int64_t(files) - 1) * pas + int64_t(bytes_abans_fila) +
                          int64_t(fila_origen) > mida)) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(104).c_str(), origen).c_str());
        return 1;
    }
    if (_fseeki64(entrada.f, int64_t(bytes_capcalera), SEEK_SET)) {
        MostraMissatgeErrorId(3, origen);
        return 1;
    }

    std::vector<double> fila;
    std::vector<int32_t> desplacaments;
    int32_t *primera = nullptr, *darrera = nullptr;
    try {
        fila.resize(size_t(columnes));
        if (amb_index) desplacaments.assign(size_t(files) + 1, 0);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 2;
    }
    if (taules_donades) {
        primera = *primeres;
        darrera = *darreres;
    } else {
        primera = static_cast<int32_t *>(calloc(size_t(files), sizeof(int32_t)));
        darrera = static_cast<int32_t *>(calloc(size_t(files), sizeof(int32_t)));
        if (!primera || !darrera) {
            free(primera);
            free(darrera);
            MostraMissatgeErrorId(264);
            return 2;
        }
    }
    // Tables made here are the caller's once the import is done, and freed on the way out otherwise.
    struct Taules {
        int32_t *p, *d;
        bool propies;
        ~Taules()
        {
            if (propies) {
                free(p);
                free(d);
            }
        }
    } taules{primera, darrera, !taules_donades};

    Temporal temporal;
    TancaFitxer sortida{ObreFitxerAlCostat(desti, temporal.nom, sizeof temporal.nom)};
    if (!sortida.f) {
        temporal.nom[0] = 0;
        MostraMissatgeErrorId(3, desti);
        return 1;
    }

    *minim = 2.9e301;
    *maxim = -2.9e301;
    const bool byte = EsTipusIMGByte(tipus_origen);
    const double nodata_byte = 255;
    for (int32_t r = 0; r < files; r++) {
        if (bytes_abans_fila && _fseeki64(entrada.f, int64_t(bytes_abans_fila), SEEK_CUR)) {
            MostraMissatgeErrorId(3, origen);
            return 1;
        }
        // A row that cannot be read was reported by the reader; a plain source was measured above, so
        // only a packed one can end early, and it ends the import instead of repeating the last row.
        if (LlegeixFilaIMGADouble(0, entrada.f, nullptr, fila.data(), columnes, tipus_origen, fila_origen)) return 1;
        if (byte) {
            if (!taules_donades) {
                int32_t p = columnes, d = 0;
                for (int32_t c = 0; c < columnes; c++)
                    if (fila[size_t(c)] != 0) {
                        if (p == columnes) p = c;
                        d = c;
                    }
                primera[r] = p;
                darrera[r] = d;
            }
            TractaMarges(fila.data(), columnes, primera[r], darrera[r]);
        }
        CalculaMinMaxFilaIMG(TIPUS_IMG_DOUBLE, columnes, fila.data(), minim, maxim, byte ? &nodata_byte : nullptr);
        if (EscriuFilaIMGDesDeDouble(sortida.f, fila.data(), MODE_RLE_AMB_LITERALS, columnes, tipus_desti,
                                     fila_desti))
            return 1;
        if (bytes_despres_fila && _fseeki64(entrada.f, int64_t(bytes_despres_fila), SEEK_CUR)) {
            MostraMissatgeErrorId(3, origen);
            return 1;
        }
        if (amb_index) {
            const int64_t posicio = _ftelli64(sortida.f);
            if (posicio < 0 || posicio > INT32_MAX) {
                MostraMissatgeErrorId(8962);
                return 1;
            }
            desplacaments[size_t(r) + 1] = int32_t(posicio);
        }
    }
    if (amb_index && DesaIndexFilesIMG(0, sortida.f, nullptr, files, 1, desplacaments.data())) return 1;
    const bool tancat = fclose(sortida.f) == 0;
    sortida.f = nullptr;
    if (!tancat || SubstitueixFitxer(desti, temporal.nom)) {
        MostraMissatgeErrorId(51, desti);
        return 1;
    }
    temporal.nom[0] = 0;
    if (!taules_donades) {
        *primeres = primera;
        *darreres = darrera;
        taules.propies = false;
    }
    return 0;
}

bool EsTipusIMGByte(int8_t tipus) { return tipus == TIPUS_IMG_BYTE || tipus == -TIPUS_IMG_BYTE; }
