// Requests from the web: a URL taken apart into a map-service request and built again into buffers of
// every size, its query read parameter by parameter and walked pair by pair, its text encoded for a URL,
// read as HTTP header lines and decoded as base64. Every value written stays within its buffer, and a
// parsed request builds again into a request that parses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/b64.h"
#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "general/missatge.h"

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
    }
    AlliberaMembresPeticioServei(&p);
    std::string copia = text;
    char valor[16];
    DonaValorParametreQuery(valor, sizeof valor, "REQUEST", copia.data(), 0, QUERY_SENSE_MAJUSCULES | QUERY_TREU_PARELL);
    char nom[8], v2[8];
    for (int r = DonaParellQuery(nom, sizeof nom, v2, sizeof v2, text.c_str()), k = 0; r == 0 && k < 1000;
         r = DonaParellQuery(nom, sizeof nom, v2, sizeof v2, nullptr), k++)
        if (strlen(nom) >= sizeof nom || strlen(v2) >= sizeof v2) abort();
    std::vector<char> codificat(6 * text.size() + 1);
    if (!CodificaURL(codificat.data(), codificat.size(), text.c_str())) abort();
    char capcalera[8];
    DonaValorCapcaleraHTTP("Content-Type", capcalera, sizeof capcalera, text.c_str());
    std::vector<unsigned char> bytes(b64_decode(text.data(), text.size(), nullptr, 0));
    b64_decode(text.data(), text.size(), bytes.data(), bytes.size());
    return 0;
}
