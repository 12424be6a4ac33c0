// Helpers shared by the REL readers.
#include "dbf/relcomu.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <windows.h>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace relcomu {

namespace {

// The value of a key, or the first name of a list, taken from the buffer once (trimmed of blanks, and of line
// ends at its end, when asked).
std::string LlegeixValor(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte,
                         bool retalla)
{
    char b[512];
    char *llarg = nullptr;
    DWORD n = GPPS_QL(seccio, clau, per_defecte ? per_defecte : "", b, sizeof b, fitxer, &llarg);
    const char *t = llarg ? llarg : b;
    // A key's value holds no NUL, so its length is the count the read gives; a list's first name ends at
    // its NUL.
    std::string_view v(t, seccio && clau ? size_t(n) : strlen(t));
    std::string r = retalla ? RetallaBlancsISaltsFinals(v) : std::string(v);
    free(llarg);
    return r;
}

} // namespace

std::string Valor(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte)
{
    return LlegeixValor(fitxer, seccio, clau, per_defecte, false);
}

std::string ValorRetallat(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte)
{
    return LlegeixValor(fitxer, seccio, clau, per_defecte, true);
}

bool SeccioTeClaus(const char *fitxer, const char *seccio)
{
    char b[4];
    b[0] = 0;
    LlegeixCadenaINI(seccio, nullptr, "", b, sizeof b, fitxer);
    return b[0] != 0;
}

bool Existeix(const char *cami) { return ExisteixFitxer(cami); }

bool LlegeixNatural(const std::string &text, unsigned long long *valor)
{
    std::string t = RetallaBlancsISaltsFinals(text);
    if (t.empty() || t.size() > 19) return false;
    unsigned long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (valor) *valor = v;
    return true;
}

std::string Extensio(const char *cami)
{
    if (!cami) return std::string();
    const char *p = cami + strlen(cami);
    while (p > cami) {
        char c = p[-1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') return std::string(p);
        p--;
    }
    return std::string();
}

std::string SenseExtensio(const char *cami)
{
    if (!cami) return std::string();
    std::string s = cami;
    std::string e = Extensio(cami);
    size_t n = s.size();
    for (size_t i = n; i > 0; i--) {
        char c = s[i - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') return s.substr(0, i - 1);
    }
    (void)e;
    return s;
}

std::string Directori(const char *cami)
{
    if (!cami) return std::string();
    // From the end, where the folder's last separator is: one pass and one copy.
    const char *p = cami + strlen(cami);
    while (p > cami && p[-1] != '\\' && p[-1] != '/' && p[-1] != ':') p--;
    return std::string(cami, size_t(p - cami));
}

bool ComposaAmbDirectori(const char *fitxer_base, const std::string &nom, std::string *sortida)
{
    return ComposaCamiCopia(Directori(fitxer_base).c_str(), nom.c_str(), false, sortida);
}

void ErrorIntern(long linia, const char *modul) { MostraMissatgeErrorId(486, linia, modul); }

std::string Text(int id) { return TextMissatgeActual(unsigned(id)); }

bool EscriuValor(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    return EscriuCadenaINI(seccio, clau, valor, fitxer) != 0;
}

bool EsborraValor(const char *seccio, const char *clau, const char *fitxer) { return EscriuValor(seccio, clau, nullptr, fitxer); }

} // namespace relcomu
