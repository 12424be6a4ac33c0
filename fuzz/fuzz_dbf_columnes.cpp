// Columns of DBF tables from outside bytes: the table is loaded whole into memory, sorted and searched by
// every field, its cells read and its last cell found again; every column's distinct values are read from
// the file and converted to texts, one for each; every column is searched for a text (the matches are
// records searched, in order) and for its first record's cell (found there); and each record's cells get
// their display texts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_memoria.h"
#include "general/cerca.h"
#include "general/fitxer.h"
#include "rel/f_dbf_columnes.h"

namespace {

void EnMemoria(const std::string &cami)
{
    DBF_EN_MEMORIA m{};
    if (CarregaDBFEnMemoria(&m, cami.c_str(), DBF_MEMORIA_AVISA) == 0 && m.table && m.records) {
        for (uint32_t c = 0; c < m.table->ncamps && c < 64; c++) {
            std::vector<char> text((size_t)m.table->Camp[c].BytesPerCamp + 1);
            if (OrdenaDBFEnMemoriaPerCamp(&m, c) != 0) continue;
            uint32_t llegits = 0;
            for (uint32_t r = 0; r < m.table->nRegistres && r < 64; r++, llegits++)
                if (DonaCellaDBFEnMemoria(&m, c, r, text.data()) != 0) abort(); // a record that is there
            if (!llegits) continue;
            // The last cell read is in the sorted records: the search finds a record that holds it, when the
            // text given back is the cell (no NUL inside, nothing but blanks after it).
            std::string buscat = text.data();
            const CAMP_BDXP &camp = m.table->Camp[c];
            std::string farcit = buscat + std::string(camp.BytesPerCamp - buscat.size(), ' ');
            if (memcmp(m.records[llegits - 1] + camp.BytesAcumulats, farcit.data(), farcit.size()) != 0) continue;
            int32_t p = CercaDBFEnMemoria(&m, c, buscat.c_str());
            if (p < 0 || DonaCellaDBFEnMemoria(&m, c, (uint32_t)p, text.data()) != 0 || buscat != text.data()) abort();
        }
    }
    AlliberaDBFEnMemoria(&m);
}

void Columnes(BDXP *t)
{
    for (uint32_t c = 0; c < t->ncamps && c < 64; c++) {
        char **textos = nullptr;
        double *doubles = nullptr;
        uint32_t n = 0, no = 0, amplada = 0;
        uint8_t decimals = 0;
        int r = LlegeixColumnaBDXP(&textos, &doubles, &n, &no, &amplada, nullptr, &decimals, nullptr, nullptr, nullptr,
                                   t, -1, c);
        // Distinct values of the records there are; as texts, one for each.
        if (r && n > t->nRegistres) abort();
        if (r && amplada < 4096) {
            char **llista = nullptr;
            uint32_t n_llista = 0;
            if (ConverteixValorsColumnaAText(&llista, &n_llista, textos, doubles, n, amplada, decimals, 0) == 0) {
                if (n_llista != n) abort();
                AlliberaVectorCadenes(&llista, &n_llista);
            }
            if (ConverteixValorsColumnaAText(&llista, &n_llista, textos, doubles, n, amplada, decimals,
                                             VALORS_TEXT_BLOC_UNIC) == 0) {
                if (n_llista != n) abort();
                AlliberaVectorBlocUnic(&llista, &n_llista);
            }
        }
        AlliberaValorsColumna(&textos, &doubles);
    }
}

// The first record's cell as the file holds it, without outer blanks and tabs; false when it is not all
// in the bytes or is not plain ASCII text.
bool PrimeraCella(const BDXP *t, uint32_t c, const uint8_t *data, size_t size, std::string &text)
{
    uint64_t inici = (uint64_t)t->OffsetPrimerRegistre + t->Camp[c].BytesAcumulats, amplada = t->Camp[c].BytesPerCamp;
    if (t->nRegistres == 0 || amplada == 0 || inici + amplada > size) return false;
    text.assign(reinterpret_cast<const char *>(data) + inici, size_t(amplada));
    // Plain ASCII, which every code page of a table reads alike.
    if (std::any_of(text.begin(), text.end(), [](char ch) { return (ch < 0x20 && ch != '\t') || ch > 0x7E; }))
        return false;
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    return true;
}

void Cerques(BDXP *t, const std::string &cami, const uint8_t *data, size_t size)
{
    FILE *f = ObreFitxer(cami.c_str(), "rb");
    if (!f) return;
    const uint32_t registres = t->nRegistres < 256 ? t->nRegistres : 256;
    for (uint32_t c = 0; c < t->ncamps && c < 16; c++) {
        const uint64_t offset = (uint64_t)t->OffsetPrimerRegistre + t->Camp[c].BytesAcumulats;
        uint32_t n = 0;
        int32_t *llista = nullptr;
        int32_t primer = CercaTextEnColumnaDBF(f, registres, offset, t->Camp[c].BytesPerCamp, t->BytesPerRegistre,
                                               " a ", &n, &llista);
        // The matches are records searched, in order, the first of them the one given.
        if (n > registres || (n && (!llista || llista[0] != primer)) || (!n && primer != -1)) abort();
        for (uint32_t i = 0; i < n; i++)
            if (llista[i] < 0 || uint32_t(llista[i]) >= registres || (i && llista[i] <= llista[i - 1])) abort();
        free(llista);
        std::string text;
        if (PrimeraCella(t, c, data, size, text) &&
            CercaTextEnColumnaDBF(f, registres, offset, t->Camp[c].BytesPerCamp, t->BytesPerRegistre, text.c_str(),
                                  nullptr, nullptr) != 0)
            abort(); // the first record holds it
    }
    fclose(f);
}

void TextsCelles(BDXP *t)
{
    if (t->BytesPerRegistre > (1u << 20)) return;
    std::vector<char> registre((size_t)t->BytesPerRegistre + 1);
    std::vector<char> text((size_t)t->BytesPerRegistre + 16);
    for (uint32_t r = 0; r < t->nRegistres && r < 16; r++) {
        if (PosicionaFitxerBDXP(t, (uint64_t)t->OffsetPrimerRegistre + (uint64_t)r * t->BytesPerRegistre) != 0 ||
            LlegeixFitxerBDXP(t, registre.data(), t->BytesPerRegistre) != t->BytesPerRegistre)
            break;
        for (uint32_t c = 0; c < t->ncamps && c < 64; c++)
            DonaTextCellaBDXP(t, text.data(), c, registre.data(), nullptr, "; ", 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_dbf_columnes");
    std::string linux_path = carpetafuzz::g_carpeta + "/input.dbf";
    carpetafuzz::EscriuFitxer(linux_path, (const char *)data, size);
    std::string cami = compat::WindowsPath(linux_path);

    EnMemoria(cami);
    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t) return 0;
    Columnes(t);
    Cerques(t, cami, data, size);
    if (ObreFitxerBDXP_Avis(t, -1, 0) == 0) {
        TextsCelles(t);
        TancaFitxerBDXP(t, -1);
    }
    AlliberaBDXP(t);
    return 0;
}
