// Writes the language tables that ship in res/:
//
//   fes_taules_idiomes OUTPUT_FOLDER [ISO_639_2_JSON [LOCALE_FOLDER]]
//
// language.dbf: one record per ISO 639-2 language, ID_LANG its three-letter code (the bibliographic form
// where the language has two: "ger", "fre", "cze", as the metadata keeps them), 639_1 its two-letter code,
// and its name in Catalan, Spanish and English (NOM_CA, NOM_ES, NOM_US).
// lang_sin.dbf: the other ways of writing a code (the two-letter code, the terminology form "deu") in its
// first field, the code to use in its second.
//
// Source: Debian's iso-codes data, /usr/share/iso-codes/json/iso_639-2.json for the codes and English
// names, and its message catalogues /usr/share/locale/{ca,es}/LC_MESSAGES/iso_639-2.mo for the translated
// names (a name without translation stays English). The output is reproducible: rows in the source's order
// and a fixed header date.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "taula_dbf_eina.h"
#include "us_eina.h"
#include "vector/enllac_capes.h"

namespace {

using einadbf::Falla;

std::string LlegeixTot(const std::string &cami)
{
    std::ifstream f(cami, std::ios::binary);
    if (!f) Falla("cannot read " + cami);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void AfegeixUTF8(std::string &s, uint32_t cp)
{
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    }
}

// The objects of the list under the file's one key, each as its string members; the file is the flat
// form iso-codes publishes (an object holding one array of objects of strings).
class LectorJSON {
  public:
    explicit LectorJSON(std::string text) : t(std::move(text)) {}

    std::vector<std::map<std::string, std::string>> Llista()
    {
        std::vector<std::map<std::string, std::string>> r;
        Espera('{');
        Cadena();
        Espera(':');
        Espera('[');
        if (Mira() == ']') return r;
        for (;;) {
            r.push_back(Objecte());
            char c = Seguent();
            if (c == ']') return r;
            if (c != ',') Falla("',' or ']' expected in the language list");
        }
    }

  private:
    std::string t;
    size_t i = 0;

    char Mira()
    {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) i++;
        if (i >= t.size()) Falla("the language list ends early");
        return t[i];
    }
    char Seguent()
    {
        char c = Mira();
        i++;
        return c;
    }
    void Espera(char c)
    {
        if (Seguent() != c) Falla(std::string("'") + c + "' expected in the language list");
    }
    uint32_t Hex4()
    {
        if (i + 4 > t.size()) Falla("bad \\u escape");
        uint32_t v = uint32_t(std::stoul(t.substr(i, 4), nullptr, 16));
        i += 4;
        return v;
    }
    std::string Cadena()
    {
        Espera('"');
        std::string s;
        for (;;) {
            if (i >= t.size()) Falla("unterminated text in the language list");
            char c = t[i++];
            if (c == '"') return s;
            if (c != '\\') {
                s += c;
                continue;
            }
            if (i >= t.size()) Falla("bad escape");
            c = t[i++];
            switch (c) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'u': {
                uint32_t cp = Hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= t.size() && t[i] == '\\' && t[i + 1] == 'u') {
                    i += 2;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
                }
                AfegeixUTF8(s, cp);
                break;
            }
            default: s += c; break;
            }
        }
    }
    std::map<std::string, std::string> Objecte()
    {
        std::map<std::string, std::string> o;
        Espera('{');
        if (Mira() == '}') return i++, o;
        for (;;) {
            std::string clau = Cadena();
            Espera(':');
            o[clau] = Cadena();
            char c = Seguent();
            if (c == '}') return o;
            if (c != ',') Falla("',' or '}' expected in a language");
        }
    }
};

uint32_t U32De(const std::string &b, size_t pos, bool gran)
{
    if (pos + 4 > b.size()) Falla("message catalogue too short");
    uint32_t v = 0;
    for (int k = 0; k < 4; k++) {
        uint32_t octet = (uint8_t)b[pos + size_t(gran ? k : 3 - k)];
        v = (v << 8) | octet;
    }
    return v;
}

// The translations of a GNU message catalogue (.mo): original -> first translated form.
std::map<std::string, std::string> LlegeixCatalegMissatges(const std::string &cami)
{
    std::string b = LlegeixTot(cami);
    bool gran;
    if (U32De(b, 0, false) == 0x950412DE) gran = false;
    else if (U32De(b, 0, true) == 0x950412DE) gran = true;
    else Falla(cami + " is not a message catalogue");
    uint32_t n = U32De(b, 8, gran), originals = U32De(b, 12, gran), traduccions = U32De(b, 16, gran);
    auto text = [&](uint32_t taula, uint32_t k) {
        size_t entrada = size_t(taula) + size_t(k) * 8;
        uint32_t llargada = U32De(b, entrada, gran), posicio = U32De(b, entrada + 4, gran);
        if (size_t(posicio) + llargada > b.size()) Falla(cami + " holds a text beyond its end");
        std::string s = b.substr(posicio, llargada);
        return s.substr(0, s.find('\0'));
    };
    std::map<std::string, std::string> r;
    for (uint32_t k = 0; k < n; k++) {
        std::string original = text(originals, k);
        if (original.empty()) continue; // the catalogue's own header
        std::string traduit = text(traduccions, k);
        if (!traduit.empty()) r[original] = traduit;
    }
    return r;
}

bool EsCodi3(const std::string &c)
{
    if (c.size() != 3) return false;
    for (char ch : c)
        if (ch < 'a' || ch > 'z') return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    EnllacaCapes();
    einadbf::programa = "fes_taules_idiomes";
    const char us[] = "usage: fes_taules_idiomes OUTPUT_FOLDER [ISO_639_2_JSON [LOCALE_FOLDER]]\n";
    if (einaus::DemanaUs(argc, argv, us, argc)) return 2;
    if (argc < 2 || argc > 4) {
        std::fputs(us, stderr);
        return 2;
    }
    const std::string carpeta = argv[1];
    const std::string json = argc > 2 ? argv[2] : "/usr/share/iso-codes/json/iso_639-2.json";
    const std::string locale = argc > 3 ? argv[3] : "/usr/share/locale";
    auto catala = LlegeixCatalegMissatges(locale + "/ca/LC_MESSAGES/iso_639-2.mo");
    auto castella = LlegeixCatalegMissatges(locale + "/es/LC_MESSAGES/iso_639-2.mo");
    auto nom = [](const std::map<std::string, std::string> &cataleg, const std::string &angles) {
        auto it = cataleg.find(angles);
        return it == cataleg.end() ? angles : it->second;
    };

    einadbf::Taula llengues, sinonims;
    llengues.camps = {{"ID_LANG", 'C', 3, 0}, {"639_1", 'C', 2, 0}, {"NOM_CA", 'C', 0, 0},
                      {"NOM_ES", 'C', 0, 0},  {"NOM_US", 'C', 0, 0}};
    llengues.clau_unica = true;
    sinonims.camps = {{"CODI", 'C', 3, 0}, {"ID_LANG", 'C', 3, 0}};
    sinonims.clau_unica = true;
    for (auto &l : LectorJSON(LlegeixTot(json)).Llista()) {
        const std::string alfa3 = l["alpha_3"], alfa2 = l["alpha_2"], biblio = l["bibliographic"];
        // Ranges such as "qaa-qtz" name no language.
        if (!EsCodi3(alfa3)) continue;
        const std::string id = EsCodi3(biblio) ? biblio : alfa3;
        const std::string &angles = l["name"];
        if (angles.empty()) Falla("language " + alfa3 + " without a name");
        llengues.Afegeix({id, alfa2, nom(catala, angles), nom(castella, angles), angles});
        if (!alfa2.empty()) sinonims.Afegeix({alfa2, id});
        if (id != alfa3) sinonims.Afegeix({alfa3, id});
    }
    if (llengues.files.empty()) Falla(json + " holds no language");
    einadbf::EscriuDBF(carpeta + "/language.dbf", llengues);
    einadbf::EscriuDBF(carpeta + "/lang_sin.dbf", sinonims);
    return 0;
}
