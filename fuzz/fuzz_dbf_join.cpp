// The physical join of two DBF tables from outside bytes. The input holds two tables split by a
// "\x1AJOIN\x1A" mark, after four bytes that choose the keys, the field map (a wrong one included), the
// match kind and the options. A join that answers done leaves a table that reads again; with one match at
// most and the unmatched main records kept, it holds one record for each main record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_join.h"

namespace {

const char kMarcaJoin[] = "\x1AJOIN\x1A";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_dbf_join");
    if (size < 4) return 0;
    const uint8_t o[4] = {data[0], data[1], data[2], data[3]};
    data += 4;
    size -= 4;
    const uint8_t *marca = size ? static_cast<const uint8_t *>(memmem(data, size, kMarcaJoin, sizeof kMarcaJoin - 1)) : nullptr;
    size_t n1 = marca ? size_t(marca - data) : size;
    const uint8_t *t2 = marca ? marca + sizeof kMarcaJoin - 1 : data;
    size_t n2 = marca ? size - n1 - (sizeof kMarcaJoin - 1) : size;
    const std::string &carpeta = carpetafuzz::g_carpeta;
    std::string a = carpeta + "/a.dbf", b = carpeta + "/b.dbf", r = carpeta + "/r.dbf";
    carpetafuzz::EscriuFitxer(a, (const char *)data, n1);
    carpetafuzz::EscriuFitxer(b, (const char *)t2, n2);
    ::remove(r.c_str());
    // Up to three key pairs (o[2] & 3): the third repeats the first.
    uint32_t k1[3] = {o[0] & 3u, (o[0] >> 2) & 3u, o[0] & 3u}, k2[3] = {(o[0] >> 4) & 3u, (o[0] >> 6) & 3u, (o[0] >> 4) & 3u};
    CORRESPONDENCIA_CAMP mapa[3] = {{o[1] & 3u, (int32_t)(o[1] >> 6) - 1}, {(o[1] >> 2) & 3u, 1}, {(o[1] >> 4) & 3u, 2}};
    if (!(o[2] & 0x80)) mapa[0].desti = 0; // mostly a right map, sometimes a wrong one
    LLISTA_REGISTRES llista = {0, (uint32_t)(o[3] & 7), nullptr};
    bool amb_llista = (o[2] & 0x40) && InicialitzaLlistaRegistres(&llista);
    int fet = JoinFisicDBFIRP(compat::WindowsPath(a).c_str(), compat::WindowsPath(b).c_str(), compat::WindowsPath(r).c_str(),
                              o[2] & 3, k1, k2, 2, 1, mapa, (o[2] & 4) ? 1 : 2, (o[2] >> 3) & 1, (o[2] >> 4) & 1,
                              (o[2] >> 5) & 1, amb_llista ? &llista : nullptr, 1);
    if (fet && std::filesystem::exists(r)) {
        BDXP *t = LlegeixCapcaleraBDXP(compat::WindowsPath(r).c_str(), 0);
        if (!t) abort();
        // One match at most and the unmatched kept, over every main record: one result record for each.
        const bool un_per_registre = !(o[2] & 4) && ((o[2] >> 3) & 1) && !(((o[2] >> 5) & 1) && amb_llista);
        if (un_per_registre) {
            BDXP *principal = LlegeixCapcaleraBDXP(compat::WindowsPath(a).c_str(), 0);
            if (!principal || principal->nRegistres != t->nRegistres) abort();
            AlliberaBDXP(principal);
        }
        AlliberaBDXP(t);
    }
    if (amb_llista) BuidaLlistaRegistres(&llista);
    return 0;
}
