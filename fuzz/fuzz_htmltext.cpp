// The HTML text helpers on outside text (metadata documents, link texts, REL values): HTML to plain text
// with every flag, entities, markers, colours, ampersands and the line-break encoding of REL values. The
// helpers that work in place never grow a text past its room, and a REL value comes back from its
// encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/htmltext.h"

#include "edicio_dbf_fuzz.h"

namespace {

// A heap copy of the text with room for extra bytes, so that a write past the room is caught.
std::vector<char> Copia(const std::string &text, size_t extra)
{
    std::vector<char> v(text.begin(), text.end());
    v.resize(text.size() + 1 + extra, '\0');
    return v;
}

bool TeSenseMajuscules(const std::string &text, const char *cerca)
{
    std::string a = text, b = cerca;
    for (char &c : a) c = char(tolower((unsigned char)c));
    for (char &c : b) c = char(tolower((unsigned char)c));
    return a.find(b) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_htmltext");
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // the helpers take NUL-ended texts
    for (int flags = 0; flags < 8; flags++) {
        std::vector<char> v = Copia(text, 0);
        HtmlATextPla(v.data(), flags);
        if (strlen(v.data()) > text.size()) abort();
    }
    for (int blancs = 0; blancs < 2; blancs++) {
        size_t mida = text.size() + 1 + size % 64;
        std::vector<char> v = Copia(text, mida - text.size() - 1);
        TextAEntitatsHTML(v.data(), mida, blancs);
        if (strlen(v.data()) >= mida) abort();
    }
    {
        std::vector<char> v = Copia(text, 2 * text.size() + 16);
        PreparaTextPerHTML(v.data(), 2 * text.size() + 16);
    }
    {
        std::vector<char> v = Copia(text, 4 * text.size());
        EscapaAmpersandsHTML(v.data());
    }
    for (const char *obertura : {"<ARG=", "<a"}) {
        HiHaMarca(text.c_str(), obertura);
        std::vector<char> v = Copia(text, 0);
        ExtreuValorMarca(v.data(), obertura);
        if (strlen(v.data()) > text.size()) abort();
    }
    COLORREF color;
    NomColorAHex(&color, text.c_str());
    char hex[8];
    ColorAHex(hex, color);
    HexAByte(text.c_str());
    DonaCaracterEntitatHTML(text.c_str());
    {
        // With room enough, a value without the encoding's own marks comes back whole.
        size_t mida = 9 * text.size() + 10;
        std::vector<char> v = Copia(text, mida - text.size() - 1);
        EscapaTextREL(v.data(), mida);
        if (strchr(v.data(), '\n')) abort();
        DesescapaTextREL(v.data());
        if (!TeSenseMajuscules(text, " <br rel>") && text.find("\\\"") == std::string::npos && text != v.data())
            abort();
        std::vector<char> curt = Copia(text, 0);
        EscapaTextREL(curt.data(), curt.size());
        if (strlen(curt.data()) >= curt.size()) abort();
    }
    // The title of the text as an HTML file.
    const std::string fitxer = carpeta + "/t.htm";
    fuzzdbf::Escriu(fitxer, data, size);
    char titol[64];
    LlegeixTitolHTML(compat::WindowsPath(fitxer).c_str(), titol, "none", sizeof titol);
    if (strlen(titol) >= sizeof titol) abort();
    return 0;
}
