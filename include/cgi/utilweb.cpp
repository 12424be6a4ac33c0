// Query strings, URL encoding and HTTP header values for the map service, read in one pass each and written
// into caller buffers whose sizes are checked where each byte is written.
#include "cgi/utilweb.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <windows.h>

#include "compat/crt.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"

namespace {

int ValorHexWeb(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one character of a query text at s[*i]: *c receives it, *escapat whether it came from an escape
// (then never a separator), *descartat whether it is dropped (an escaped carriage return). False on a "%"
// without two characters after it. An escape that is not hexadecimal stands for itself.
bool DescodificaCaracterQuery(const char *s, size_t *i, char *c, bool *escapat, bool *descartat)
{
    *escapat = *descartat = false;
    if (s[*i] == '%') {
        if (s[*i + 1] == '\0' || s[*i + 2] == '\0') return false;
        const int a = ValorHexWeb(s[*i + 1]), b = ValorHexWeb(s[*i + 2]);
        if (a >= 0 && b >= 0) {
            *c = static_cast<char>(a * 16 + b);
            *escapat = true;
            *descartat = *c == '\r';
            *i += 3;
            return true;
        }
        *c = '%';
        *escapat = true;
        *i += 1;
        return true;
    }
    *c = s[*i] == '+' ? ' ' : s[*i];
    *escapat = s[*i] == '+';
    *i += 1;
    return true;
}

// Removes the pair [inici, fi) of the text, fi being its ending separator or the text's end; sep is the
// separator before it (npos: the text's start), interrogant whether that separator is the "?".
void TreuParellQuery(char *text, size_t sep, bool interrogant, size_t inici, size_t fi)
{
    const size_t n = strlen(text);
    size_t de, fins;
    if (fi >= n) {
        // The last pair goes with the separator before it.
        de = sep == std::string::npos ? 0 : sep;
        fins = n;
    } else if (interrogant) {
        de = inici;
        fins = fi + 1;
    } else {
        de = sep == std::string::npos ? 0 : sep;
        fins = fi;
    }
    memmove(text + de, text + fins, n - fins + 1);
}

} // namespace

char *DonaValorParametreQuery(char *desti, size_t mida, const char *nom, char *query, int occurrence, int flags)
{
    if (desti == nullptr || nom == nullptr || query == nullptr) return nullptr;
    const bool sense_maj = flags & QUERY_SENSE_MAJUSCULES;
    bool llegint_nom = true, coincideix = true, es_buscat = false;
    bool interrogant = (flags & QUERY_NOMES_QUERY) != 0;
    bool sep_es_interrogant = false;
    size_t pos_nom = 0, sep = std::string::npos, inici = 0;
    int comptador = 0;
    std::string valor;
    const size_t max_valor = mida > 0 ? mida - 1 : 0;
    auto lliura = [&](size_t fi) -> char * {
        if (mida > 0) {
            memcpy(desti, valor.data(), valor.size());
            desti[valor.size()] = '\0';
        }
        if (flags & QUERY_TREU_PARELL) TreuParellQuery(query, sep, sep_es_interrogant, inici, fi);
        return desti;
    };
    size_t i = 0;
    while (query[i] != '\0') {
        const size_t pos = i;
        char c;
        bool escapat, descartat;
        if (!DescodificaCaracterQuery(query, &i, &c, &escapat, &descartat)) return nullptr;
        if (!escapat && c == '=' && llegint_nom) {
            llegint_nom = false;
            if (coincideix && nom[pos_nom] == '\0') {
                if (comptador == occurrence) es_buscat = true;
                comptador++;
            }
            continue;
        }
        const bool primer_interrogant = !escapat && c == '?' && !interrogant;
        if (primer_interrogant || (!escapat && c == '&')) {
            if (!primer_interrogant && !interrogant) return nullptr; // several pairs need their "?"
            if (es_buscat) return lliura(pos);
            if (primer_interrogant) interrogant = true;
            llegint_nom = true;
            coincideix = true;
            pos_nom = 0;
            sep = pos;
            sep_es_interrogant = primer_interrogant;
            inici = pos + 1;
            continue;
        }
        if (descartat) continue;
        if (llegint_nom) {
            if (coincideix) {
                char a = c, b = nom[pos_nom];
                if (sense_maj) {
                    a = static_cast<char>(toupper(static_cast<unsigned char>(a)));
                    b = static_cast<char>(toupper(static_cast<unsigned char>(b)));
                }
                if (b == '\0' || a != b)
                    coincideix = false;
                else
                    pos_nom++;
            }
        } else if (es_buscat && valor.size() < max_valor) {
            valor.push_back(c);
        }
    }
    if (es_buscat) return lliura(i);
    return nullptr;
}

namespace {

// The walk of DonaParellQuery: one at a time.
const char *CursorParellQuery = nullptr;

} // namespace

int DonaParellQuery(char *nom, size_t mida_nom, char *valor, size_t mida_valor, const char *query)
{
    if (query != nullptr) CursorParellQuery = query;
    const char *s = CursorParellQuery;
    if (s == nullptr || nom == nullptr || valor == nullptr || mida_nom == 0 || mida_valor == 0) return 1;
    size_t n_nom = 0, n_valor = 0;
    bool en_valor = false;
    size_t i = 0;
    while (s[i] != '\0') {
        char c;
        bool escapat, descartat;
        if (!DescodificaCaracterQuery(s, &i, &c, &escapat, &descartat)) {
            CursorParellQuery = nullptr;
            return 1;
        }
        if (!escapat && c == '&') {
            if (!en_valor) {
                n_nom = 0; // a name without "=" is no pair
                continue;
            }
            nom[n_nom] = '\0';
            valor[n_valor] = '\0';
            CursorParellQuery = s + i;
            return 0;
        }
        if (!escapat && c == '=') {
            en_valor = true; // a further "=" inside a value is dropped
            continue;
        }
        if (descartat) continue;
        if (!en_valor) {
            if (n_nom + 1 < mida_nom) nom[n_nom++] = c;
        } else if (n_valor + 1 < mida_valor) {
            valor[n_valor++] = c;
        }
    }
    CursorParellQuery = s + i;
    if (!en_valor) return 1;
    nom[n_nom] = '\0';
    valor[n_valor] = '\0';
    return 0;
}

int DonaIdiomaQuery(const char *query)
{
    if (query == nullptr || EsCadenaBuida(query)) return IDIOMA_QUERY_CAP;
    std::string copia = query;
    char valor[512];
    if (!DonaValorParametreQuery(valor, sizeof valor, "LANGUAGE", copia.data(), 0, QUERY_SENSE_MAJUSCULES))
        return IDIOMA_QUERY_CAP;
    if (strcasecmp(valor, "cat") == 0) return 0;
    if (strcasecmp(valor, "spa") == 0) return 2;
    if (strcasecmp(valor, "eng") == 0) return 1;
    return IDIOMA_QUERY_CAP;
}

const char *DonaCodiIdiomaQuery(void)
{
    switch (DonaIdiomaTaulesStb()) {
    case 0:
        return "cat";
    case 2:
        return "spa";
    default:
        return "eng";
    }
}

namespace {

// The bytes urllib.parse.quote leaves as they are, with "/", ":" and "," (the separators of paths, reference
// systems and lists, which mean nothing to a query's reader).
bool EsSegurURL(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == ':' || c == ',';
}

// Valid UTF-8 holding some character above 0x7F, the test the metadata pages make of a value's bytes.
bool EsUTF8AmbAltsURL(const char *text, size_t n)
{
    bool alt = false;
    for (size_t i = 0; i < n && !alt; i++) alt = static_cast<unsigned char>(text[i]) >= 0x80;
    return alt && n <= 0x7FFFFFFF && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, int(n), nullptr, 0) > 0;
}

void EscapaByteURL(std::string &s, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (EsSegurURL(c)) {
        s.push_back(char(c));
        return;
    }
    s.push_back('%');
    s.push_back(kHex[c >> 4]);
    s.push_back(kHex[c & 15]);
}

} // namespace

bool CodificaURLText(const char *text, std::string *sortida)
{
    sortida->clear();
    if (text == nullptr) return true;
    const size_t n = strlen(text);
    try {
        sortida->reserve(3 * n);
        if (EsUTF8AmbAltsURL(text, n)) {
            for (size_t i = 0; i < n; i++) EscapaByteURL(*sortida, static_cast<unsigned char>(text[i]));
            return true;
        }
        char *utf8 = nullptr;
        size_t capacitat = 0;
        bool ok = true;
        for (size_t i = 0; i < n && ok; i++) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                EscapaByteURL(*sortida, c);
                continue;
            }
            const char u[2] = {static_cast<char>(c), '\0'};
            ok = ConverteixAUTF8(&utf8, &capacitat, u) == 0; // reports its own failure
            for (const char *q = ok ? utf8 : ""; *q; q++) EscapaByteURL(*sortida, static_cast<unsigned char>(*q));
        }
        free(utf8);
        if (!ok) sortida->clear();
        return ok;
    } catch (const std::bad_alloc &) {
        sortida->clear();
        MostraMissatgeError(FormataMissatge(264).c_str());
        return false;
    }
}

char *CodificaURL(char *sortida, size_t mida, const char *text)
{
    if (sortida == nullptr || mida == 0) return nullptr;
    sortida[0] = '\0';
    std::string s;
    if (!CodificaURLText(text, &s) || s.size() >= mida) return nullptr;
    memcpy(sortida, s.c_str(), s.size() + 1);
    return sortida;
}

char *DonaValorCapcaleraHTTP(const char *nom, char *sortida, size_t mida, const char *capcaleres)
{
    if (sortida == nullptr) return nullptr;
    if (mida > 0) sortida[0] = '\0';
    if (nom == nullptr || capcaleres == nullptr) return nullptr;
    const size_t n_nom = strlen(nom);
    const char *linia = capcaleres;
    while (*linia) {
        const char *fi = strchr(linia, '\n');
        size_t n = fi ? static_cast<size_t>(fi - linia) : strlen(linia);
        if (n > 0 && linia[n - 1] == '\r') n--;
        if (n == 0) break; // the block ends at the first empty line
        if (n > n_nom + 1 && strncasecmp(linia, nom, n_nom) == 0 && linia[n_nom] == ':' && linia[n_nom + 1] == ' ') {
            if (mida > 0) {
                size_t v = n - n_nom - 2;
                if (v > mida - 1) v = mida - 1;
                memcpy(sortida, linia + n_nom + 2, v);
                sortida[v] = '\0';
            }
            return sortida;
        }
        if (!fi) break;
        linia = fi + 1;
    }
    return nullptr;
}

const char *TreuPrefixCamiLlarg(const char *cami)
{
    if (cami && strncmp(cami, "\\\\?\\", 4) == 0) return cami + 4;
    return cami;
}

char *ReservaNomFitxerUnic(const char *carpeta, const char *nom, int digits, int /*ignorat*/)
{
    // Created exclusively and readable by its owner alone: a file or a link already under the name (one
    // planted there, or a name another process took meanwhile) is never opened or followed, and a taken
    // name is drawn again.
    for (int intent = 0; intent < 100; intent++) {
        char *fitxer = CreaNomFitxerUnic(carpeta, nom, nullptr, digits, NOM_UNIC_ALEATORI);
        if (fitxer == nullptr) break;
        FILE *f = compat::CreateNewPrivateFile(fitxer);
        if (f != nullptr && fclose(f) == 0) return fitxer;
        const bool presa = f == nullptr && errno == EEXIST;
        if (f != nullptr) EsborraFitxer(fitxer);
        if (!presa) {
            MostraMissatgeError(FormataMissatge(51, fitxer).c_str());
            free(fitxer);
            return nullptr;
        }
        free(fitxer);
    }
    MostraMissatgeError(FormataMissatge(854, carpeta ? carpeta : "").c_str());
    return nullptr;
}

int EsborraRELImatge(const char *imatge)
{
    if (imatge == nullptr) return -1;
    char ext[9];
    DonaExtensioFitxer(ext, sizeof ext, imatge);
    const char *sufix = "I.rel";
    if (strcmp(ext, "png") == 0)
        sufix = "G.rel";
    else if (strcmp(ext, "jpg") == 0 || strcasecmp(ext, "jpeg") == 0)
        sufix = "J.rel";
    std::string rel = imatge;
    const size_t punt = rel.rfind('.');
    if (ext[0] != '\0' && punt != std::string::npos) rel.erase(punt);
    rel += sufix;
    OblidaFitxerINI(rel.c_str());
    if (AccesFitxer(rel.c_str(), 0) != 0) return -1;
    return EsborraFitxer(rel.c_str()) == 0 ? 0 : -1;
}

int EsborraImatgeIREL(const char *imatge)
{
    if (imatge && AccesFitxer(imatge, 0) == 0) EsborraFitxer(imatge);
    return EsborraRELImatge(imatge);
}
