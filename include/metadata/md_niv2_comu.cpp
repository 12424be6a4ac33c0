// Key helpers shared by the level-2 section readers and writers.
#include "metadata/md_niv2_comu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"

// Finds which numbered sections a REL holds, reads key values of any length, and writes or erases
// keys in their language variants. LlegeixTextSlotN2 and LlegeixTextLlargN2 both build on
// LlegeixTextLlargPresentN2, which tells an absent key from an empty one and hands over a heap
// string. EscriuText4N2 writes through EscriuValorN2 and joins its result bits.
bool SlotUsatN2(const METADADES_CAPA *md, int slot)
{
    if (slot < 0 || slot >= N_IDIOMES_MD) return false;
    return md->metadades.idiomes.idioma[slot].codi[0] != '\0';
}

uint32_t LimitaCompteSeccionsN2(const char *rel, const std::string &prefix, uint32_t n)
{
    FITXER_INI *f = DonaFitxerINIMemoria(rel, 0);
    if (!f) return 0;
    // A count no larger than the file's number of sections is accepted without a search. A larger
    // one is cut to the highest matching number up to n: with 40 sections, n = 1000000 and numbers
    // 1, 2 and 7, the result is 7, gaps included.
    if (n <= f->n_seccions) return n;
    uint32_t darrer = 0;
    for (uint32_t i = 0; i < f->n_seccions; i++) {
        const char *nom = f->seccions[i].nom;
        if (!nom || _strnicmp(nom, prefix.c_str(), prefix.size())) continue;
        const char *x = nom + prefix.size();
        if (!*x || strspn(x, "0123456789") != strlen(x)) continue;
        // On overflow strtoull gives its largest value, which the comparison with n rejects.
        unsigned long long k = strtoull(x, nullptr, 10);
        if (k <= n && k > darrer) darrer = (uint32_t)k;
    }
    return darrer;
}

std::vector<uint32_t> NumerosSeccionsN2(const char *rel, const std::string &prefix, uint32_t n)
{
    std::vector<uint32_t> v;
    FITXER_INI *f = DonaFitxerINIMemoria(rel, 0);
    if (!f) return v;
    for (uint32_t i = 0; i < f->n_seccions; i++) {
        const char *nom = f->seccions[i].nom;
        if (!nom || _strnicmp(nom, prefix.c_str(), prefix.size())) continue;
        const char *x = nom + prefix.size();
        // Only the number as the readers write it names the section they look up.
        if (!*x || *x == '0' || strspn(x, "0123456789") != strlen(x) || strlen(x) > 10) continue;
        unsigned long long k = strtoull(x, nullptr, 10);
        if (k <= n) v.push_back((uint32_t)k);
    }
    // unique removes only adjacent repeats, so the sort must come first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

int FlagsOrganismeN2(int flags) { return (flags & NIVELL2_SUFIX_SLOT_0) ? ORGANISME_SUFIX_SLOT_0 : 0; }

// Returns 1 with *text owned by the caller, 0 for an absent key, or -1 after the memory message;
// *text is null in the last two cases. A present but empty key gives 1.
int LlegeixTextLlargPresentN2(const char *rel, const char *seccio, const char *clau, char **text)
{
    *text = nullptr;
    char buffer[512];
    char *llarg = nullptr;
    GPPS_QL(seccio, clau, SENTINELLA_CLAU_ABSENT, buffer, sizeof buffer, rel, &llarg);
    const char *v = llarg ? llarg : buffer;
    if (!strcmp(v, SENTINELLA_CLAU_ABSENT)) {
        free(llarg);
        return 0;
    }
    *text = llarg ? llarg : strdup(v);
    if (!*text) {
        MostraMissatgeErrorId(264);
        return -1;
    }
    return 1;
}

int LlegeixTextSlotN2(const char *rel, const char *seccio, const std::string &clau, TEXT_4_LLENGUES *t, int slot)
{
    char *v = nullptr;
    int r = LlegeixTextLlargPresentN2(rel, seccio, clau.c_str(), &v);
    if (r > 0) {
        // The old text is freed only once a new one has been read, so an absent key leaves the
        // slot as it was. slot must be a valid index.
        free(t->text[slot]);
        t->text[slot] = v;
    }
    return r;
}

std::string LlegeixTextLlargN2(const char *rel, const char *seccio, const char *clau)
{
    char *v = nullptr;
    // Absent key, failure and empty value all end as an empty string here.
    if (LlegeixTextLlargPresentN2(rel, seccio, clau, &v) <= 0) return std::string();
    std::string s = v;
    free(v);
    return s;
}

int EscriuValorN2(const char *rel, const char *seccio, const std::string &clau, const char *valor)
{
    // A null value erases the key, and its outcome is not reported.
    if (EscriuCadenaINI(seccio, clau.c_str(), valor, rel) || !valor) return 0;
    MostraMissatgeErrorId(40, rel);
    return NIVELL2_VALOR_ERRONI;
}

void EsborraMultilingueN2(const char *rel, const char *seccio, const char *base, const char *numero)
{
    // The number follows the language suffix: base "X" and number "2" erase "X2", "X_cat2" and so
    // on.
    for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"})
        EscriuCadenaINI(seccio, (std::string(base) + sufix + numero).c_str(), nullptr, rel);
}

int EscriuText4N2(const char *rel, const char *seccio, const char *base, const METADADES_CAPA *md, int flags,
                  const TEXT_4_LLENGUES *t, const char *numero)
{
    int r = 0;
    // Keys of unused language slots are left alone; a null text in a used slot erases its key.
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i))
            r |= EscriuValorN2(rel, seccio, std::string(base) + DonaSufixIdioma(md, i, flags) + numero, t->text[i]);
    return r;
}
