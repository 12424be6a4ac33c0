// Helpers of the mosaic tests: ".img" layers with their REL written from a table of cells, and the cells of
// an output read back as doubles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace mosaictest {

// One input: its cells from the top row, lower-left corner, cell size and type (1 byte, 2 integer, 4 real).
struct Capa {
    std::string nom;  // in the test folder, with ".img"
    int8_t codi;
    int columnes, files;
    double min_x, min_y, cela;
    std::vector<double> cel;
    bool nodata0 = true;
    double alcada_cela = 0;  // 0: square
    double nodata = 0;       // the NODATA value given with nodata0
};

inline int BytesValor(int8_t codi) { return codi == 1 ? 1 : codi == 2 ? 2 : 4; }

inline std::string Bytes(int8_t codi, const std::vector<double> &v)
{
    std::string s;
    for (double x : v) {
        unsigned char b[4];
        switch (codi) {
        case 1: b[0] = (uint8_t)x; break;
        case 2: { int16_t y = (int16_t)x; memcpy(b, &y, 2); break; }
        case 3: { int32_t y = (int32_t)x; memcpy(b, &y, 4); break; }
        default: { float y = (float)x; memcpy(b, &y, 4); break; }
        }
        s.append((const char *)b, (size_t)BytesValor(codi));
    }
    return s;
}

inline std::vector<double> Valors(int8_t codi, const std::string &s)
{
    std::vector<double> v;
    const int n = BytesValor(codi);
    for (size_t i = 0; i + (size_t)n <= s.size(); i += (size_t)n) {
        const unsigned char *p = (const unsigned char *)s.data() + i;
        switch (codi) {
        case 1: v.push_back(*p); break;
        case 2: { int16_t y; memcpy(&y, p, 2); v.push_back(y); break; }
        case 3: { int32_t y; memcpy(&y, p, 4); v.push_back(y); break; }
        default: { float y; memcpy(&y, p, 4); v.push_back(y); break; }
        }
    }
    return v;
}

// Writes the cells and the REL of a layer in the folder (plane coordinates in metres).
inline void Escriu(const std::string &dir, const Capa &c, const char *srh = "plane")
{
    const std::string cami = dir + "/" + c.nom;
    tvtest::WriteFile(cami, Bytes(c.codi, c.cel));
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, srh, "m", 1, tvtest::W(cami).c_str(), c.columnes, c.files, 1,
                                             c.codi, nullptr);
    ASSERT_TRUE(md) << imgtest::Caixa();
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    if (c.nodata0) {
        b.HiHaNoData = 1;
        b.NoData = c.nodata;
        free(b.TextNoData);
        b.TextNoData = strdup(c.nodata == 0 ? "0" : std::isnan(c.nodata) ? "nan" : std::to_string(c.nodata).c_str());
    }
    b.estadistics.Minim = 1;
    b.estadistics.Maxim = 250;
    const double h = c.alcada_cela > 0 ? c.alcada_cela : c.cela;
    b.DescEspacial.env = {c.min_x, c.min_x + c.columnes * c.cela, c.min_y, c.min_y + c.files * h};
    b.AmpladaCella = c.cela;
    b.AlcadaCella = h;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ASSERT_EQ(EscriuMetadades(tvtest::W(cami).c_str(), md, 0), 0) << imgtest::Caixa();
    AlliberaMetadades(md);
}

// A parameter record for the inputs (kept alive by the vectors) into the output.
struct Parametres {
    PARAMETRES_MOSAIC p;
    std::vector<std::string> noms;
    std::vector<char *> punters;
    std::string sortida, extensio;
    std::vector<std::string> rajoles;
    std::vector<char *> punters_rajoles;

    Parametres(const std::string &dir, const std::vector<Capa> &capes, const std::string &nom_sortida)
    {
        InicialitzaParametresMosaic(&p);
        for (const Capa &c : capes) noms.push_back(tvtest::W(dir + "/" + c.nom));
        for (std::string &n : noms) punters.push_back(n.data());
        sortida = tvtest::W(dir + "/" + nom_sortida);
        extensio = ".img";
        p.nom_sortida = sortida.data();
        p.extensio_sortida = extensio.data();
        p.n_entrades = (uint32_t)punters.size();
        p.noms_entrades = punters.data();
        p.mode_ambit = AMBIT_MOSAIC_UNIO;
        p.tolerancia = 0.01;
        p.flags.sobreescriu_sense_preguntar = 1;
    }
    void Rajoles(const std::string &dir, uint32_t a, uint32_t d, const std::string &base)
    {
        for (uint32_t i = 0; i < a * d; i++) rajoles.push_back(tvtest::W(dir + "/" + base + std::to_string(i) + ".img"));
        for (std::string &n : rajoles) punters_rajoles.push_back(n.data());
        p.n_rajoles_x = a;
        p.n_rajoles_y = d;
        p.noms_rajoles = punters_rajoles.data();
    }
};

// The band of a layer's REL (null when it cannot be read); the record goes to *md, freed by the caller.
inline const DESCRIPCIO_BANDA *BandaREL(const std::string &fitxer, METADADES_CAPA **md)
{
    *md = nullptr;
    if (LlegeixMetadades(tvtest::W(fitxer).c_str(), md, nullptr, 0) & MD_ERROR) return nullptr;
    if (!*md || (*md)->taula.TipusBD != BD_BANDES) return nullptr;
    BD_GENERICA *bd = static_cast<BD_GENERICA *>((*md)->taula.descriptor);
    return bd->nBandes >= 1 ? &bd->banda[0] : nullptr;
}

}  // namespace mosaictest
