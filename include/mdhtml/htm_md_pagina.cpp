// Values made fit for the page they are written into: code page, character references, attribute quotes,
// upper-casing and line ends.
#include "mdhtml/htm_md_pagina.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "general/carac.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_serveis.h"

namespace {

// The code points of a text: decoded as UTF-8 when it is valid UTF-8 holding some multi-byte character,
// else as Windows-1252 (0 where a byte has no character there).
std::vector<uint32_t> PuntsCodiHtmMdPagina(const std::string &text, bool *es_utf8)
{
    std::vector<uint32_t> punts;
    *es_utf8 = false;
    bool alt = false;
    for (unsigned char c : text)
        if (c >= 0x80) alt = true;
    if (alt) {
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), nullptr, 0);
        if (n > 0) {
            std::vector<WCHAR> w((size_t)n);
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), w.data(), n);
            for (size_t i = 0; i < w.size(); i++) {
                uint32_t u = w[i];
                if (u >= 0xD800 && u < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
                    u = 0x10000 + ((u - 0xD800) << 10) + (w[++i] - 0xDC00);
                punts.push_back(u);
            }
            *es_utf8 = true;
            return punts;
        }
    }
    for (unsigned char c : text) {
        if (c < 0x80 || c >= 0xA0) {
            punts.push_back(c);
            continue;
        }
        WCHAR w = 0;
        char b = (char)c;
        punts.push_back(MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &b, 1, &w, 1) == 1 ? w : 0xFFFD);
    }
    return punts;
}

// A character outside Latin-1 written as a numeric character reference.
void AfegeixPuntCodi(std::string &s, uint32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) s += (char)u;
    else s += "&#" + std::to_string(u) + ";";
}

} // namespace

char *AdaptaValorPaginaMD(char *valor, uint8_t TipusSortida, int es_marcatge)
{
    if (!valor || valor == CadenaBuidaMD || (TipusSortida != SORTIDA_MD_HTML && TipusSortida != SORTIDA_MD_XML))
        return valor;
    std::string s;
    try {
        bool utf8;
        for (uint32_t u : PuntsCodiHtmMdPagina(valor, &utf8)) {
            if (TipusSortida == SORTIDA_MD_HTML && !es_marcatge && u == '"') s += "&quot;";
            else if (TipusSortida == SORTIDA_MD_HTML && !es_marcatge && u == '\'') s += "&#39;";
            else AfegeixPuntCodi(s, u);
        }
    } catch (const std::bad_alloc &) {
        AlliberaValorMD(valor);
        return CopiaValorMD(nullptr);
    }
    if (s == valor) return valor;
    AlliberaValorMD(valor);
    return CopiaValorMD(s.c_str());
}

std::string MajusculesValorMD(const std::string &valor)
{
    bool utf8;
    const std::vector<uint32_t> punts = PuntsCodiHtmMdPagina(valor, &utf8);
    if (!utf8) {
        // One byte per character: upper-case all but the character references.
        std::string r = valor;
        for (size_t i = 0; i < r.size();) {
            if (r[i] == '&') {
                size_t fi = r.find(';', i);
                if (fi != std::string::npos && fi - i <= 10 && r.find_first_of(" &<", i + 1) > fi) {
                    i = fi + 1;
                    continue;
                }
            }
            r[i] = MajusculaAmbAccents(r[i]);
            i++;
        }
        return r;
    }
    // A UTF-8 text: the Latin-1 letters are upper-cased one by one, every other character is kept whole.
    std::vector<WCHAR> w;
    for (uint32_t u : punts) {
        if (u >= 0xA0 && u <= 0xFF) {
            // Only a capital that Latin-1 also has (not the 1252 capital of "\xFF").
            const unsigned char m = (unsigned char)MajusculaAmbAccents((char)u);
            if (m >= 0xA0) u = m;
        } else if (u < 0x80)
            u = (unsigned char)MajusculaAmbAccents((char)u);
        if (u >= 0x10000) {
            w.push_back(WCHAR(0xD800 + ((u - 0x10000) >> 10)));
            w.push_back(WCHAR(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else
            w.push_back(WCHAR(u));
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return valor;
    std::string r((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), r.data(), n, nullptr, nullptr);
    return r;
}

std::string SaltsDeLiniaHTMLMD(const std::string &valor)
{
    if (valor.find_first_of("\r\n") == std::string::npos) return valor;
    std::string r;
    r.reserve(valor.size() + 16);
    for (size_t i = 0; i < valor.size(); i++) {
        if (valor[i] == '\r' || valor[i] == '\n') {
            if (valor[i] == '\r' && i + 1 < valor.size() && valor[i + 1] == '\n') i++;
            r += "<br>\n";
        } else
            r += valor[i];
    }
    return r;
}
