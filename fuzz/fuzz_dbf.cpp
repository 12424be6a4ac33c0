// DBF tables from outside bytes: the header is read into a descriptor (both passes over the field
// descriptors, long names, code pages) with the REL beside it (the bytes after a "\x1AREL\x1A" mark, when
// there is one), the first records are read whole and cell by cell, every record is read into rows when the
// file holds them, and the header is written back and read again: what it describes must come back.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/datadbf.h"
#include "dbf/lect_dbf.h"
#include "general/ini.h"
#include "general/memoria.h"

namespace {

void LlegeixTaula(BDXP *t)
{
    uint32_t n = t->nRegistres < 64 ? t->nRegistres : 64;
    if (t->BytesPerRegistre <= (1u << 20)) {
        std::vector<char> registre(t->BytesPerRegistre + 1);
        for (uint32_t r = 0; r < n; r++) {
            if (!LlegeixRegistreBDXPObrint(t, r, registre.data())) break;
            for (uint32_t c = 0; c < t->ncamps && c < 300; c++) {
                if (t->Camp[c].BytesPerCamp > (1u << 20)) continue;
                std::vector<char> cella(t->Camp[c].BytesPerCamp + 16, '\0');
                if (!LlegeixCellaBDXPText(t, -1, c, r, cella.data())) break;
                FormataCellaData(t, -1, c, cella.data());
            }
        }
    }
    if ((uint64_t)t->nRegistres * t->BytesPerRegistre <= (16u << 20)) {
        char **files = nullptr;
        uint32_t longitud = 0;
        if (LlegeixValorsCampsBDXP(t, -1, nullptr, &files, VALORS_CAMPS_SEPARATS | VALORS_CAMPS_AMB_MARCA, &longitud) &&
            files)
            AlliberaMatriu2DGlobal(files);
    }
}

// The header written back describes the same table.
void ComparaCapcalera(const BDXP *t, const BDXP *u)
{
    if (u->ncamps != t->ncamps || u->nRegistres != t->nRegistres || u->BytesPerRegistre != t->BytesPerRegistre)
        abort();
    for (uint32_t c = 0; c < t->ncamps; c++) {
        const CAMP_BDXP &a = t->Camp[c], &b = u->Camp[c];
        if (strcmp(a.NomCamp, b.NomCamp) != 0 || a.tipus != b.tipus || a.BytesPerCamp != b.BytesPerCamp ||
            ((a.tipus == 'N' || a.tipus == 'F') && a.decimals != b.decimals) || // decimals belong to numbers
            a.BytesAcumulats != b.BytesAcumulats)
            abort();
    }
}

const char kMarcaRel[] = "\x1AREL\x1A";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_dbf");
    std::string linux_path = carpetafuzz::g_carpeta + "/input.dbf", rel = carpetafuzz::g_carpeta + "/input.rel";
    const uint8_t *marca = size ? static_cast<const uint8_t *>(memmem(data, size, kMarcaRel, sizeof kMarcaRel - 1))
                                : nullptr;
    size_t mida_dbf = marca ? size_t(marca - data) : size;
    carpetafuzz::EscriuFitxer(linux_path, (const char *)data, mida_dbf);
    ::remove(rel.c_str());
    if (marca)
        carpetafuzz::EscriuFitxer(rel, (const char *)marca + sizeof kMarcaRel - 1,
                                  size - mida_dbf - (sizeof kMarcaRel - 1));
    std::string cami = compat::WindowsPath(linux_path);

    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 1);
    if (!t) {
        OblidaFitxerINI(compat::WindowsPath(rel).c_str());
        AlliberaCacheINI();
        return 0;
    }
    LlegeixTaula(t);
    if (t->ncamps <= 1000) {
        strcpy(t->ModeLectura, "r+b");
        if (EscriuCapcaleraDBF(t, 0, 0)) {
            // A table that lies whole in the file must come back as it was written; one cut short or with a
            // header smaller than a header (which the reader is to refuse) is only read again.
            bool sencera = t->OffsetPrimerRegistre >= 33 &&
                           (uint64_t)t->OffsetPrimerRegistre + (uint64_t)t->nRegistres * t->BytesPerRegistre <= mida_dbf;
            BDXP *u = LlegeixCapcaleraBDXP(cami.c_str(), 0);
            if (sencera && !u) abort();
            if (u) {
                if (sencera) ComparaCapcalera(t, u);
                LlegeixTaula(u);
                AlliberaBDXP(u);
            }
        }
    }
    AlliberaBDXP(t);
    // The next input's REL is read afresh.
    OblidaFitxerINI(compat::WindowsPath(rel).c_str());
    AlliberaCacheINI();
    return 0;
}
