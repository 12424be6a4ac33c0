// Requests from the web: a URL taken apart into a map-service request and built again into buffers of
// every size, its query read parameter by parameter and walked pair by pair, its text encoded for a URL,
// read as HTTP header lines and decoded as base64. Every value written stays within its buffer, a text
// encoded for a URL fits its stated bound, and a parsed request builds again into a request that parses into
// the same values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/b64.h"
#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "general/missatge.h"

namespace {

bool EsASCIIFuzz(const char *t)
{
    for (; *t; t++)
        if (static_cast<unsigned char>(*t) >= 0x80) return false;
    return true;
}

// Two values equal as they travel: text in UTF-8 or plain ASCII as it is, code-page text in its UTF-8 form;
// a carriage return, sent escaped, is dropped where a query is read.
bool IgualsEnURL(const char *a, const char *b)
{
    std::string sa = a, ca, cb;
    sa.erase(std::remove(sa.begin(), sa.end(), '\r'), sa.end());
    if (!CodificaURLText(sa.c_str(), &ca)) return true; // out of memory
    return CodificaURLText(b, &cb) && ca == cb;
}

// Built again whole, a WMS request parses into the same values: none emptied, cut or encoded twice.
void ComprovaPeticioRefeta(const PETICIO_SERVEI &p, size_t mida_text)
{
    if (p.tipus != SERVEI_WMS) return;
    const ENVOLUPANT env{0, 1, 0, 1};
    std::vector<char> gran(MIDA_CODIFICA_URL(mida_text) + 1024);
    if (DonaPeticioGetMap(gran.data(), gran.size(), &p, &env, 10, 10, PETICIO_AMB_ADRECA) != 0) return;
    // The dimensions the builder writes (named and valued, from version 1.1 of WMS 1) all come back; a pair
    // whose walk a malformed escape ended in the first reading may come back as well.
    uint32_t dimensions = 0;
    if (p.versio_major == 1 && p.versio_minor >= 1)
        for (uint32_t i = 0; i < p.n_dimensions; i++) dimensions += *p.dimensions[i].text1 && *p.dimensions[i].text2;
    PETICIO_SERVEI q{};
    if (InterpretaPeticioServei(gran.data(), &q) != 0) {
        // Only code-page text, longer in its UTF-8 form, may no longer fit its field.
        if (EsASCIIFuzz(p.capes) && EsASCIIFuzz(p.estils) && EsASCIIFuzz(p.format) && EsASCIIFuzz(p.crs)) abort();
    } else if (!IgualsEnURL(p.capes, q.capes) || !IgualsEnURL(p.estils, q.estils) || !IgualsEnURL(p.format, q.format) ||
               !IgualsEnURL(p.crs, q.crs) || q.n_dimensions < dimensions) {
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
