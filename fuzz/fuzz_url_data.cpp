// URLs and HTTP dates from outside (links in documents, server headers): a URL is split into its parts
// and given back for messages, which never hold a user name or password that libcurl would read in it;
// a date becomes ISO 8601 within the buffer it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <curl/curl.h>

#include "general/internet.h"

#include "edicio_dbf_fuzz.h"

namespace {

// libcurl reads the text, as its transfers would, without a user or a password.
void SenseCredencials(const char *url)
{
    CURLU *h = curl_url();
    if (!h) abort();
    if (curl_url_set(h, CURLUPART_URL, url, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *usuari = nullptr, *contrasenya = nullptr;
        bool te = curl_url_get(h, CURLUPART_USER, &usuari, 0) == CURLUE_OK ||
                  curl_url_get(h, CURLUPART_PASSWORD, &contrasenya, 0) == CURLUE_OK;
        curl_free(usuari);
        curl_free(contrasenya);
        if (te) abort();
    }
    curl_url_cleanup(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzdbf::Carpeta("fuzz_url_data");
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();

    char *missatge = DonaURLPerMissatges(text.c_str());
    if (!missatge) abort();
    SenseCredencials(missatge);
    free(missatge);

    PARTS_URL parts;
    if (DescomponURL(&parts, text.c_str()) == 0) {
        char objecte[64];
        DonaObjecteURL(objecte, sizeof objecte, &parts);
        if (strlen(objecte) >= sizeof objecte) abort();
        AlliberaPartsURL(&parts);
    }

    for (size_t mida : {size_t(1), size_t(20), size_t(26), size_t(64)}) {
        std::string sortida(mida + 8, '#');
        int r = DataRFC822ADataISO(text.c_str(), sortida.data(), mida);
        if (sortida.compare(mida, 8, std::string(8, '#')) != 0) abort(); // nothing past the buffer
        size_t llarg = strnlen(sortida.data(), mida);
        if (llarg >= mida || (r != 0 && llarg != 0)) abort();
        // "YYYY-MM-DDThh:mm:ss", then a zone at most.
        if (r == 0 && llarg && (llarg < 19 || sortida[4] != '-' || sortida[7] != '-' || sortida[10] != 'T')) abort();
    }
    return 0;
}
