// Requests from the web: a URL taken apart into a map-service request and built again into buffers of
// every size, its query read parameter by parameter and walked pair by pair, its text encoded for a URL,
// read as HTTP header lines and decoded as base64. Every value written stays within its buffer, a text
// encoded for a URL fits its stated bound, and a parsed request builds again into a request that parses into
// the same values.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cgi/b64.h"
#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"

namespace {

bool EsASCIIFuzz(const char *t)
{
    for (; *t; t++)
        if (static_cast<unsigned char>(*t) >= 0x80) return false;
    return true;
}

bool EsBuitSenseRetorns(const char *t)
{
    std::string s = t;
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return EsCadenaBuida(s.c_str()) != 0;
}

// A value as it travels and is read again: encoded (text in UTF-8 or plain ASCII as it is, code-page text in
// its UTF-8 form), less its carriage returns, which a query's reader drops once decoded.
std::string ComViatja(const char *v)
{
    std::string c;
    CodificaURLText(v, &c);
    for (size_t k; (k = c.find("%0D")) != std::string::npos;) c.erase(k, 3);
    return c;
}

// Built again whole, a WMS request parses into the same values: none emptied, cut or encoded twice.
void ComprovaPeticioRefeta(const PETICIO_SERVEI &p, size_t mida_text)
{
    // A URL let in only by what a parameter held (an address's "@" in a value) is no address once rebuilt.
    if (p.tipus != SERVEI_WMS || DonaLongitudPrefixURL(p.adreca[1], true) == 0) return;
    const ENVOLUPANT env{0, 1, 0, 1};
    std::vector<char> gran(MIDA_CODIFICA_URL(mida_text) + 1024);
    if (DonaPeticioGetMap(gran.data(), gran.size(), &p, &env, 10, 10, PETICIO_AMB_ADRECA) != 0) return;
    // The dimensions the builder writes (named and valued, from version 1.1 of WMS 1) all come back; a pair
    // whose walk a malformed escape ended in the first reading may come back as well.
    // Counted by name as the query will read them again: escaped returns dropped, case ignored.
    std::set<std::string> dimensions;
    if (p.versio_major == 1 && p.versio_minor >= 1)
        for (uint32_t i = 0; i < p.n_dimensions; i++) {
            if (!*p.dimensions[i].text1 || !*p.dimensions[i].text2) continue;
            std::string codificat = ComViatja(p.dimensions[i].text1);
            for (char &c : codificat) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            dimensions.insert(codificat);
        }
    PETICIO_SERVEI q{};
    if (InterpretaPeticioServei(gran.data(), &q) != 0) {
        // Only code-page text, longer in its UTF-8 form, may no longer fit its field, and a value of carriage
        // returns and blanks alone reads as absent once its escaped returns are dropped.
        if (EsASCIIFuzz(p.capes) && EsASCIIFuzz(p.estils) && EsASCIIFuzz(p.format) && EsASCIIFuzz(p.crs) &&
            !EsBuitSenseRetorns(p.capes) && !EsBuitSenseRetorns(p.format))
            abort();
    } else if (ComViatja(p.capes) != ComViatja(q.capes) || ComViatja(p.estils) != ComViatja(q.estils) ||
               ComViatja(p.format) != ComViatja(q.format) || ComViatja(p.crs) != ComViatja(q.crs) ||
               q.n_dimensions < dimensions.size()) {
        abort();
    }
    AlliberaMembresPeticioServei(&q);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ModeMut = 1;
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    PETICIO_SERVEI p{};
    if (InterpretaPeticioServei(text.c_str(), &p) == 0) {
        const ENVOLUPANT env{0, 1, 0, 1};
        for (size_t mida : {size_t(1), size_t(16), size_t(300), size_t(4096)}) {
            std::vector<char> out(mida + 8, '\x7F');
            DonaPeticioGetMap(out.data(), mida, &p, &env, 10, 10, PETICIO_AMB_ADRECA);
            if (out[mida] != '\x7F' || strnlen(out.data(), mida) == mida) abort();
            DonaPeticioGetTile(out.data(), mida, &p, 1, 1, -1, PETICIO_AMB_ADRECA);
            if (out[mida] != '\x7F' || strnlen(out.data(), mida) == mida) abort();
        }
        ComprovaPeticioRefeta(p, text.size());
    }
    AlliberaMembresPeticioServei(&p);
    std::string copia = text;
    char valor[16];
    DonaValorParametreQuery(valor, sizeof valor, "REQUEST", copia.data(), 0, QUERY_SENSE_MAJUSCULES | QUERY_TREU_PARELL);
    char nom[8], v2[8];
    for (int r = DonaParellQuery(nom, sizeof nom, v2, sizeof v2, text.c_str()), k = 0; r == 0 && k < 1000;
         r = DonaParellQuery(nom, sizeof nom, v2, sizeof v2, nullptr), k++)
        if (strlen(nom) >= sizeof nom || strlen(v2) >= sizeof v2) abort();
    std::vector<char> codificat(MIDA_CODIFICA_URL(text.size()));
    if (!CodificaURL(codificat.data(), codificat.size(), text.c_str())) abort();
    char capcalera[8];
    DonaValorCapcaleraHTTP("Content-Type", capcalera, sizeof capcalera, text.c_str());
    std::vector<unsigned char> bytes(b64_decode(text.data(), text.size(), nullptr, 0));
    b64_decode(text.data(), text.size(), bytes.data(), bytes.size());
    return 0;
}
