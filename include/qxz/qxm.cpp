// Map files and file references: which lines of maps, REL, data-source, documentation and HTML files name
// other files, and the copy that passes each of those names through a relocation rule. The copy is always
// written beside the destination and put in its place whole, so a failure never leaves a file half
// rewritten.
#include "qxz/qxm.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/numeric.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/env.h"
#include "rel/versrel.h"

namespace {

const size_t kCamiQxm = 260;

enum class Tipus { Cap, Mapa, Rel, Dsn, Dvp, Dva, Html, Dbf };

Tipus TipusFitxer(const char *cami)
{
    char ext[9];
    if (!DonaExtensioFitxer(ext, sizeof ext, cami)) return Tipus::Cap;
    if (_stricmp(ext, "qxm") == 0) return Tipus::Mapa;
    if (_stricmp(ext, "rel") == 0) return Tipus::Rel;
    if (_stricmp(ext, "dsn") == 0) return Tipus::Dsn;
    if (_stricmp(ext, "dvp") == 0) return Tipus::Dvp;
    if (_stricmp(ext, "dva") == 0) return Tipus::Dva;
    if (_stricmp(ext, "htm") == 0 || _stricmp(ext, "html") == 0) return Tipus::Html;
    if (_stricmp(ext, "dbf") == 0) return Tipus::Dbf;
    return Tipus::Cap;
}

// Most lines open with a letter no key does: the first character settles them before any length is taken.
bool ComencaQxm(const char *linia, const char *prefix)
{
    return linia[0] == prefix[0] && std::strncmp(linia, prefix, std::strlen(prefix)) == 0;
}

// The value of a reference line: line ends, surrounding blanks and every double quote removed.
std::string Valor(std::string_view resta)
{
    std::string v;
    v.reserve(resta.size());
    for (char c : resta)
        if (c != '"' && c != '\r' && c != '\n') v.push_back(c);
    const size_t b = v.find_last_not_of(" \t");
    if (b == std::string::npos) return std::string();
    v.resize(b + 1);
    v.erase(0, v.find_first_not_of(" \t"));
    return v;
}

// The length of the key of a reference line of a REL or data-source file; 0 when none.
size_t ClauRel(const char *linia)
{
    static const char *const kClaus[] = {"NomFitxer=", "Serie_1=", "ArcSource=", "FitxerRELPropi=",
                                         "parentIdentifierFile1=", "aggregateDatasetIdentifierFile="};
    for (const char *k : kClaus)
        if (ComencaQxm(linia, k)) return std::strlen(k);
    const char *s = DonaClauSimbolitzacio(linia);
    return s ? std::strlen(s) : 0;
}

size_t ClauDsn(const char *linia)
{
    if (ComencaQxm(linia, "DBQ=")) return 4;
    if (ComencaQxm(linia, "DefaultDir=")) return 11;
    return 0;
}

// The rule's out reference for a value, with an extension added when the value has none.
std::string Reubica(FUNCIO_REUBICACIO_QXZ regla, const char *valor, const char *font, const void *arg,
                    SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    char sortida[kCamiQxm + 8] = {};
    char ref[kCamiQxm];
    CopiaCadenaAcotada(ref, valor, sizeof ref);
    regla(sortida, ref, font, arg, seccions, dada, tria);
    return sortida;
}

std::string Reubica(FUNCIO_REUBICACIO_QXZ regla, const std::string &valor, const char *font, const void *arg,
                    SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    return Reubica(regla, valor.c_str(), font, arg, seccions, dada, tria);
}

std::string AmbExtensio(const std::string &v, const char *ext)
{
    char e[9];
    DonaExtensioFitxer(e, sizeof e, v.c_str());
    return e[0] || v.empty() ? v : v + "." + ext;
}

const char *const kEsquemesIntactes[] = {"#", "http://", "ftp://", "gopher://", "mailto:", "news:", "telnet://",
                                         "https://"};

struct EtiquetaHTML {
    const char *nom;
    const char *atribut;
};
const EtiquetaHTML kEtiquetes[] = {{"a", "href"}, {"link", "href"}, {"script", "src"}, {"img", "src"}, {"body", "background"}};

// The value of one reference attribute, relocated and written between double quotes.
std::string ValorHTML(std::string v, FUNCIO_REUBICACIO_QXZ regla, const char *font, const void *arg,
                      SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    for (const char *e : kEsquemesIntactes)
        if (_strnicmp(v.c_str(), e, std::strlen(e)) == 0) return "\"" + v + "\"";
    std::string davant;
    if (_strnicmp(v.c_str(), "file://", 7) == 0) {
        davant = v.substr(0, 7);
        v.erase(0, 7);
    }
    std::string r = Reubica(regla, Valor(v), font, arg, seccions, dada, tria);
    for (char &c : r)
        if (c == '\\') c = '/';
    return "\"" + davant + r + "\"";
}

// Inside a tag, up to its closing '>' (not copied): the tag's reference attribute, outside double quotes,
// has its value relocated; line breaks become blanks. The position of the '>', or the end of the text.
size_t ReubicaAtributHTML(const std::string &t, size_t i, const EtiquetaHTML &et, std::string &o,
                          FUNCIO_REUBICACIO_QXZ regla, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                          intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    const size_t n = t.size(), la = std::strlen(et.atribut);
    bool cometes = false;
    while (i < n && (cometes || t[i] != '>')) {
        char d = t[i] == '\n' ? ' ' : t[i];
        if (d == '"') cometes = !cometes;
        if (!cometes && (d == ' ' || d == '\t') && i + 1 + la < n &&
            _strnicmp(t.c_str() + i + 1, et.atribut, la) == 0 && t[i + 1 + la] == '=') {
            o += ' ';
            o.append(t, i + 1, la);
            o += '=';
            i += la + 2;
            std::string v;
            if (i < n && t[i] == '"') {
                size_t f = t.find('"', i + 1);
                if (f == std::string::npos) f = n;
                v = t.substr(i + 1, f - i - 1);
                i = f < n ? f + 1 : n;
            } else {
                size_t f = i;
                while (f < n && t[f] != ' ' && t[f] != '>' && t[f] != '\n' && t[f] != '\t') f++;
                v = t.substr(i, f - i);
                i = f;
            }
            for (char &x : v)
                if (x == '\n') x = ' ';
            o += ValorHTML(v, regla, font, arg, seccions, dada, tria);
            continue;
        }
        o += d;
        i++;
    }
    return i;
}

// HTML: every line ends with CR LF, comments are copied as they are, and the reference attribute of the
// tags a, link, script, img and body is relocated; a tag's line breaks become blanks.
std::string ReubicaHTML(const std::string &text, FUNCIO_REUBICACIO_QXZ regla, const char *font, const void *arg,
                        SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    std::string t;
    for (char c : text)
        if (c != '\r') t += c;
    std::string o;
    size_t inici_linia = 0;
    auto FiLinia = [&]() {
        if (o.size() > inici_linia && o.back() == ' ') o.pop_back();
        o += "\r\n";
        inici_linia = o.size();
    };
    size_t i = 0, n = t.size();
    while (i < n) {
        char c = t[i];
        if (c == '\n') {
            FiLinia();
            i++;
            continue;
        }
        if (c != '<') {
            o += c;
            i++;
            continue;
        }
        if (t.compare(i, 4, "<!--") == 0) {
            size_t f = t.find("-->", i + 4);
            size_t fi = f == std::string::npos ? n : f + 3;
            for (size_t k = i; k < fi; k++) {
                if (t[k] == '\n') {
                    o += "\r\n";
                    inici_linia = o.size();
                } else {
                    o += t[k];
                }
            }
            i = fi;
            continue;
        }
        const EtiquetaHTML *et = nullptr;
        for (const EtiquetaHTML &e : kEtiquetes) {
            size_t l = std::strlen(e.nom);
            if (i + 1 + l < n && _strnicmp(t.c_str() + i + 1, e.nom, l) == 0 &&
                (t[i + 1 + l] == ' ' || t[i + 1 + l] == '\n' || t[i + 1 + l] == '\t'))
                et = &e;
        }
        if (!et) {
            // Copied up to its '>' as it is.
            size_t f = t.find('>', i);
            size_t fi = f == std::string::npos ? n : f + 1;
            for (size_t k = i; k < fi; k++) {
                if (t[k] == '\n') FiLinia();
                else o += t[k];
            }
            i = fi;
            continue;
        }
        size_t l = std::strlen(et->nom);
        o.append(t, i, 1 + l);
        i = ReubicaAtributHTML(t, i + 1 + l, *et, o, regla, font, arg, seccions, dada, tria);
        if (i < n) {
            o += '>';
            i++;
        }
    }
    if (o.size() > inici_linia) FiLinia();
    return o;
}

uint32_t Llegeix16(const std::string &s, size_t p) { return uint8_t(s[p]) | uint32_t(uint8_t(s[p + 1])) << 8; }

uint32_t Llegeix32Qxm(const std::string &s, size_t p) { return Llegeix16(s, p) | Llegeix16(s, p + 2) << 16; }

void Escriu16(std::string &s, size_t p, uint32_t v)
{
    s[p] = char(v & 0xFF);
    s[p + 1] = char((v >> 8) & 0xFF);
}

// A table: every value of every character field goes through the rule; a field too narrow for a new value
// is widened (the header and every record with it). False when the table's layout does not hold together
// (every size read from the header is checked against the file first).
bool ReubicaDBF(const std::string &t, FUNCIO_REUBICACIO_QXZ regla, const char *font, const void *arg,
                SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria, std::string *o)
{
    if (t.size() < 33) return false;
    uint32_t n_registres = Llegeix32Qxm(t, 4), capcalera = Llegeix16(t, 8), mida_registre = Llegeix16(t, 10);
    if (capcalera < 33 || capcalera > t.size() || mida_registre < 1) return false;
    if (uint64_t(n_registres) * mida_registre > t.size() - capcalera) return false;
    struct Camp {
        size_t descriptor;
        size_t posicio;
        uint32_t llarg;
        bool caracter;
    };
    std::vector<Camp> camps;
    size_t posicio = 1;
    for (size_t d = 32; d + 32 <= capcalera && t[d] != '\x0D'; d += 32) {
        Camp c{d, posicio, uint8_t(t[d + 16]), t[d + 11] == 'C'};
        camps.push_back(c);
        posicio += c.llarg;
    }
    if (camps.empty() || posicio != mida_registre) return false;
    int joc = DonaJocCaracDeLanguageDriverDBF(uint8_t(t[29]), JOC_CARAC_OEM850);
    // The new values, in record and field order; every other value keeps its bytes.
    struct Canvi {
        uint32_t registre;
        size_t camp;
        std::string valor;
    };
    std::vector<Canvi> canvis;
    std::vector<uint32_t> amplades;
    for (const Camp &c : camps) amplades.push_back(c.llarg);
    bool eixamplat = false;
    for (uint32_t r = 0; r < n_registres; r++) {
        size_t base = capcalera + size_t(r) * mida_registre;
        for (size_t f = 0; f < camps.size(); f++) {
            const Camp &c = camps[f];
            if (!c.caracter) continue;
            std::string_view v(t.data() + base + c.posicio, c.llarg);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
            if (v.empty() || v.size() >= kCamiQxm) continue;
            char valor[kCamiQxm];
            std::memcpy(valor, v.data(), v.size());
            valor[v.size()] = 0;
            ConverteixDBFaANSI(valor, joc);
            std::string sortida = Reubica(regla, valor, font, arg, seccions, dada, tria);
            if (sortida == valor) continue;
            std::string en_taula = TextADBF(sortida.c_str(), joc);
            // The classic header holds a field's width in one byte.
            if (en_taula.size() > 254) return false;
            if (en_taula.size() > amplades[f]) {
                amplades[f] = uint32_t(en_taula.size());
                eixamplat = true;
            }
            canvis.push_back({r, f, std::move(en_taula)});
        }
    }
    std::string h = t.substr(0, capcalera);
    uint32_t nova_mida = 1;
    for (size_t f = 0; f < camps.size(); f++) {
        h[camps[f].descriptor + 16] = char(amplades[f]);
        nova_mida += amplades[f];
    }
    if (nova_mida > 0xFFFF) return false;
    Escriu16(h, 10, nova_mida);
    o->assign(h);
    o->reserve(capcalera + size_t(n_registres) * nova_mida + 1);
    size_t k = 0;
    for (uint32_t r = 0; r < n_registres; r++) {
        size_t base = capcalera + size_t(r) * mida_registre;
        if (!eixamplat && (k == canvis.size() || canvis[k].registre != r)) {
            // Nothing of the record changes, nor any width: its bytes as they are.
            o->append(t, base, mida_registre);
            continue;
        }
        *o += t[base];
        for (size_t f = 0; f < camps.size(); f++) {
            const Camp &c = camps[f];
            size_t llarg = c.llarg;
            if (k < canvis.size() && canvis[k].registre == r && canvis[k].camp == f) {
                *o += canvis[k].valor;
                llarg = canvis[k].valor.size();
                k++;
            } else {
                o->append(t, base + c.posicio, c.llarg);
            }
            o->append(amplades[f] - llarg, ' ');
        }
    }
    *o += '\x1A';
    return true;
}

// A stream just opened is read straight into the text at the size its opening found, without the stream's
// own buffer (which would ask the file's status again to size itself) and in one read when the size holds.
// *estat tells whether the opening's last write time and attributes came with it.
std::string LlegeixTot(FILE *f, FILETIME *data, DWORD *atributs, bool *estat)
{
    std::string s;
    int64_t mida = -1;
    *estat = compat::OpenedStatus(f, data, &mida, nullptr, atributs);
    if (*estat && mida >= 0 && mida < (int64_t(1) << 30) && std::setvbuf(f, nullptr, _IONBF, 0) == 0) {
        // One byte more than found: a file that grew since is read on to its end.
        s.resize(size_t(mida) + 1);
        s.resize(std::fread(s.data(), 1, s.size(), f));
        if (s.size() <= size_t(mida) || std::ferror(f)) return s;
    }
    char b[65536];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    return s;
}

// Copies the lines of a map, REL, data-source or documentation file, rewriting the reference lines. Each
// line is looked at in place: the key tests stop at its line end, which no key holds.
std::string ReubicaLinies(Tipus tipus, const std::string &text, FUNCIO_REUBICACIO_QXZ regla, const char *font,
                          const void *arg)
{
    std::string o;
    o.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size();) {
        size_t f = text.find('\n', i);
        const size_t fi = f == std::string::npos ? text.size() : f + 1;
        const std::string_view linia(text.data() + i, fi - i);
        const char *l = linia.data();
        i = fi;
        if (tipus == Tipus::Dvp || tipus == Tipus::Dva) {
            // The documentation block ends at the first line that is not "key  :" shaped.
            if (linia.size() < 13 || linia[12] != ':') break;
            bool ref = tipus == Tipus::Dvp ? ComencaQxm(l, "ARC source  :") : ComencaQxm(l, "Ciclat ");
            if (!ref) {
                o += linia;
                continue;
            }
            std::string v = Valor(linia.size() > 14 ? linia.substr(14) : std::string_view());
            v = AmbExtensio(v, tipus == Tipus::Dvp ? "arc" : "pol");
            o += linia.substr(0, 13);
            o += ' ';
            o += Reubica(regla, v, font, arg, nullptr, 0, nullptr);
            o += "\r\n";
            continue;
        }
        size_t k = 0;
        if (tipus == Tipus::Mapa) DonaClauReferenciaMapa(l, &k);
        else if (tipus == Tipus::Rel) k = ClauRel(l);
        else k = ClauDsn(l);
        if (k == 0 || ((tipus != Tipus::Dsn) && DonaClauSimbolitzacio(l) && EsValorAutomatic(l + k))) {
            o += linia;
            continue;
        }
        o += linia.substr(0, k);
        o += Reubica(regla, Valor(linia.substr(k)), font, arg, nullptr, 0, nullptr);
        o += "\r\n";
    }
    return o;
}

} // namespace

const char *DonaClauSimbolitzacio(const char *linia)
{
    static char clau[64];
    if (!linia) return nullptr;
    static const char *const kSimples[] = {"Paleta=", "TaulaSimbols=", "FitxerSimbol="};
    for (const char *k : kSimples)
        if (ComencaQxm(linia, k)) return k;
    static const char *const kPrefixos[] = {"Color_", "ColorVores_", "VoresPoligons_", "Trames_",
                                            "ColorTrames_", "TipusSimbols_", "MidaSimbols_", "Font_"};
    for (const char *p : kPrefixos) {
        size_t n = std::strlen(p);
        if (linia[0] == p[0] && std::strncmp(linia, p, n) == 0 && ComencaQxm(linia + n, "Paleta=")) {
            std::snprintf(clau, sizeof clau, "%sPaleta=", p);
            return clau;
        }
    }
    return nullptr;
}

const char *DonaClauReferenciaMapa(const char *linia, size_t *llarg)
{
    static const char *const kClaus[] = {"Fitxer=", "FitxerR=", "FitxerG=", "FitxerB=", "SerieColorTextVisuLlegenda="};
    if (llarg) *llarg = 0;
    if (!linia) return nullptr;
    const char *k = nullptr;
    for (const char *c : kClaus)
        if (ComencaQxm(linia, c)) k = c;
    if (!k) k = DonaClauSimbolitzacio(linia);
    if (k && llarg) *llarg = std::strlen(k);
    return k;
}

int EsValorAutomatic(const char *valor)
{
    if (!valor) return 0;
    while (*valor == ' ' || *valor == '\t') valor++;
    return std::strncmp(valor, "<Automatic>", 11) == 0 ? 1 : 0;
}

namespace {

// The file's text: 0 read, 1 failure (reported unless `calla`). *dates gets the file's date and attributes
// when its reading saw them (*amb_dates).
int LlegeixText(Tipus tipus, const char *font, std::string *text, ENTRADA_QXZ *dates, bool *amb_dates, bool calla)
{
    if (amb_dates) *amb_dates = false;
    // Changes still held in the profile cache go to disk first (when it holds any).
    if ((tipus == Tipus::Mapa || tipus == Tipus::Rel || tipus == Tipus::Dsn) && HiHaCanvisPendentsINI())
        EscriuCadenaINI(nullptr, nullptr, nullptr, font);
    FILETIME data{};
    DWORD atributs = 0;
    bool estat = false;
    // The text a collector has just read of the file is taken instead of opening it again.
    if (AmbitTextsFitxers::Pren(font, text, &data, &atributs)) {
        estat = true;
    } else {
        FILE *f = ObreFitxer(font, "rb");
        if (!f) {
            if (!calla) MostraMissatgeErrorId(3, font);
            return 1;
        }
        *text = LlegeixTot(f, &data, &atributs, &estat);
        bool error_lectura = std::ferror(f) != 0;
        std::fclose(f);
        if (error_lectura) {
            if (!calla) MostraMissatgeErrorId(3, font);
            return 1;
        }
    }
    if (estat && dates && amb_dates) {
        *dates = ENTRADA_QXZ{};
        PosaDataIAtributsDeFitxerQXZ(dates, data, atributs);
        *amb_dates = true;
    }
    return 0;
}

// The text with every reference passed through the rule: 0 done, 1 failure (reported).
int ReubicaText(Tipus tipus, const std::string &text, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla, std::string *nou)
{
    if (tipus == Tipus::Dbf) {
        if (!ReubicaDBF(text, regla, font, arg, seccions, dada, tria, nou)) {
            MostraMissatgeErrorId(128, font);
            return 1;
        }
    } else {
        *nou = tipus == Tipus::Html ? ReubicaHTML(text, regla, font, arg, seccions, dada, tria)
                                    : ReubicaLinies(tipus, text, regla, font, arg);
    }
    return 0;
}

// The file's text and its text with every reference passed through the rule: -1 the kind carries no
// references, 0 read, 1 failure (reported). *dates gets the file's date and attributes when its reading
// saw them (*amb_dates).
int LlegeixIReubica(const char *font, const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                    FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla, std::string *text,
                    std::string *nou, ENTRADA_QXZ *dates = nullptr, bool *amb_dates = nullptr)
{
    if (amb_dates) *amb_dates = false;
    Tipus tipus = TipusFitxer(font);
    if (tipus == Tipus::Cap) return -1;
    if (LlegeixText(tipus, font, text, dates, amb_dates, false) != 0) return 1;
    return ReubicaText(tipus, *text, font, arg, seccions, dada, tria, regla, nou);
}

// The source's dates and attributes, for the file written from it (read only when one is written).
void LlegeixDates(const char *font, ENTRADA_QXZ *dates, bool *amb_dates)
{
    *dates = ENTRADA_QXZ{};
    dates->cami_disc = const_cast<char *>(font);
    *amb_dates = LlegeixDataIAtributsEntradaQXZ(dates) == 0;
}

// Writes the text beside desti and puts it in place whole, with the source's dates: 0 done, 1 failure
// (reported). With `propi`, desti is the source rewritten in place, whose attributes the working file takes
// over with its mode as it replaces it: only its date is set, through the working file's own stream.
int EscriuReubicat(const char *desti, const std::string &nou, ENTRADA_QXZ *dates, bool amb_dates, bool propi = false)
{
    // The rewritten file is read anew: nothing the profile cache holds for it may be written over it later.
    Tipus tipus = TipusFitxer(dates->cami_disc);
    if (tipus == Tipus::Mapa || tipus == Tipus::Rel || tipus == Tipus::Dsn) EscriuCadenaINI(nullptr, nullptr, nullptr, desti);
    char temporal[kCamiQxm + 64];
    FILE *o = ObreFitxerAlCostat(desti, temporal, sizeof temporal);
    if (!o) {
        MostraMissatgeErrorId(51, desti);
        return 1;
    }
    // The whole text goes in one write: a stream buffer would only ask the file's status to size itself.
    std::setvbuf(o, nullptr, _IONBF, 0);
    bool escrit = std::fwrite(nou.data(), 1, nou.size(), o) == nou.size();
    escrit = std::fflush(o) == 0 && escrit;
    // The date goes on before the file takes its name (a rename keeps it), as the stream is still open.
    const bool data_posada = propi && amb_dates && escrit &&
                             (dates->data == 0 ||
                              PosaDataModificacioFitxerObert(o, dates->data / 10000, dates->data / 100 % 100,
                                                             dates->data % 100, dates->hora, dates->minut,
                                                             2 * dates->segons_2) == 0);
    escrit = std::fclose(o) == 0 && escrit;
    if (!escrit) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(24);
        return 1;
    }
    if (SubstitueixFitxer(desti, temporal) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    if (amb_dates && !data_posada) {
        dates->cami_disc = const_cast<char *>(desti);
        PosaDataIAtributsEntradaQXZ(dates);
    }
    return 0;
}

} // namespace

int ReubicaReferenciesFitxer(const char *desti, const char *font, const char *, const void *arg,
                             SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria,
                             FUNCIO_REUBICACIO_QXZ regla)
{
    if (!desti || !font || !regla) return 1;
    std::string text, nou;
    ENTRADA_QXZ dates{};
    bool amb_dates = false;
    int r = LlegeixIReubica(font, arg, seccions, dada, tria, regla, &text, &nou, &dates, &amb_dates);
    if (r != 0) return r;
    // Rewritten in place without a change, the file would only be written again as it is.
    if (nou == text && std::strcmp(desti, font) == 0) return 0;
    if (!amb_dates) LlegeixDates(font, &dates, &amb_dates);
    dates.cami_disc = const_cast<char *>(font);
    return EscriuReubicat(desti, nou, &dates, amb_dates);
}

int EsFitxerAmbReferencies(const char *cami) { return cami && TipusFitxer(cami) != Tipus::Cap ? 1 : 0; }

namespace {

// The rewrite of a file's text once read (ReubicaReferenciesFitxerSiCal).
int ReubicaTextLlegitSiCal(Tipus tipus, const char *fitxer, const std::string &text, ENTRADA_QXZ *dates,
                           bool amb_dates, const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                           FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla,
                           bool (*cal_llegir)(const std::string &text), bool (*cal_escriure)(const void *arg),
                           FUNCIO_ESCRIU_REUBICAT_QXZ escriu, void *context)
{
    std::string nou;
    if (cal_llegir && !cal_llegir(text)) return -1;
    if (ReubicaText(tipus, text, fitxer, arg, seccions, dada, tria, regla, &nou) != 0) return 1;
    if ((cal_escriure && !cal_escriure(arg)) || nou == text) return -1;
    if (!amb_dates) LlegeixDates(fitxer, dates, &amb_dates);
    dates->cami_disc = const_cast<char *>(fitxer);
    if (!escriu) return EscriuReubicat(fitxer, nou, dates, amb_dates, true);
    // The rewritten file is read anew: nothing the profile cache holds for it may be written over it later.
    if (tipus == Tipus::Mapa || tipus == Tipus::Rel || tipus == Tipus::Dsn) EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    return escriu(fitxer, nou, dates, amb_dates, context);
}

} // namespace

int ReubicaReferenciesFitxerSiCal(const char *fitxer, const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                                  FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla,
                                  bool (*cal_llegir)(const std::string &text), bool (*cal_escriure)(const void *arg),
                                  FUNCIO_ESCRIU_REUBICAT_QXZ escriu, void *context)
{
    if (!fitxer || !regla) return 1;
    Tipus tipus = TipusFitxer(fitxer);
    if (tipus == Tipus::Cap) return -1;
    std::string text;
    ENTRADA_QXZ dates{};
    bool amb_dates = false;
    // A file that does not open is one the caller has nothing to rewrite in.
    if (LlegeixText(tipus, fitxer, &text, &dates, &amb_dates, true) != 0) return -1;
    return ReubicaTextLlegitSiCal(tipus, fitxer, text, &dates, amb_dates, arg, seccions, dada, tria, regla, cal_llegir,
                                  cal_escriure, escriu, context);
}

int ReubicaReferenciesTextSiCal(const char *fitxer, const std::string &text, const ENTRADA_QXZ *dates,
                                const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                                FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla,
                                bool (*cal_llegir)(const std::string &text), bool (*cal_escriure)(const void *arg),
                                FUNCIO_ESCRIU_REUBICAT_QXZ escriu, void *context)
{
    if (!fitxer || !regla || !dates) return 1;
    Tipus tipus = TipusFitxer(fitxer);
    if (tipus == Tipus::Cap) return -1;
    ENTRADA_QXZ copia = *dates;
    return ReubicaTextLlegitSiCal(tipus, fitxer, text, &copia, true, arg, seccions, dada, tria, regla, cal_llegir,
                                  cal_escriure, escriu, context);
}

int ReubicaReferenciesACopiaTemporal(char **copia, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                                     FUNCIO_REUBICACIO_QXZ regla)
{
    if (copia) *copia = nullptr;
    if (!copia || !font || !regla) return 1;
    std::string text, nou;
    ENTRADA_QXZ dates{};
    bool amb_dates = false;
    int r = LlegeixIReubica(font, arg, seccions, 0, nullptr, regla, &text, &nou, &dates, &amb_dates);
    if (r != 0) return r;
    if (nou == text) return -1;
    if (!amb_dates) LlegeixDates(font, &dates, &amb_dates);
    // The copy is a new file of our own, created exclusively: it is written straight into its name (no file
    // beside it to rename over), and a failure only removes it.
    Tipus tipus = TipusFitxer(font);
    char *nom = nullptr;
    FILE *o = nullptr;
    for (int intent = 0; intent < 100 && !o; intent++) {
        std::free(nom);
        nom = DonaNomFitxerTemporal("QXZ!", ".TMP");
        if (!nom) break;
        // Nothing the profile cache holds under this name may be written over the copy later.
        if (tipus == Tipus::Mapa || tipus == Tipus::Rel || tipus == Tipus::Dsn)
            EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
        o = ObreFitxer(nom, "wxb");
        if (!o && errno != EEXIST) break;
    }
    if (!o) {
        MostraMissatgeErrorId(51, nom ? nom : "QXZ!.TMP");
        std::free(nom);
        return 1;
    }
    bool escrit = std::fwrite(nou.data(), 1, nou.size(), o) == nou.size();
    escrit = std::fflush(o) == 0 && escrit;
    escrit = std::fclose(o) == 0 && escrit;
    if (!escrit) {
        EsborraFitxer(nom);
        std::free(nom);
        MostraMissatgeErrorId(24);
        return 1;
    }
    if (amb_dates) {
        dates.cami_disc = nom;
        PosaDataIAtributsEntradaQXZ(&dates);
    }
    *copia = nom;
    return 0;
}

int ReubicaReferenciesAMemoria(std::string *text, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                               FUNCIO_REUBICACIO_QXZ regla, ENTRADA_QXZ *dates, bool *amb_dates)
{
    if (amb_dates) *amb_dates = false;
    if (!text || !font || !regla) return 1;
    std::string original;
    text->clear();
    int r = LlegeixIReubica(font, arg, seccions, 0, nullptr, regla, &original, text, dates, amb_dates);
    if (r != 0) return r;
    if (*text != original) return 0;
    *text = std::move(original);
    return -1;
}

int AfegeixCapaVectorMapa(const char *mapa, const char *capa, COLORREF color, double gruix, int flags)
{
    if (!mapa || !capa) return 1;
    char ordre[4096];
    const char *kAbsent = "@#&%$|``|$%&#@";
    LlegeixCadenaINI("VISTA", "ordre", kAbsent, ordre, sizeof ordre, mapa);
    std::string seccio, nou_ordre;
    if (std::strcmp(ordre, kAbsent) != 0) {
        // The first number whose section the map does not hold yet.
        int k = 0;
        for (; k < 32767; k++) {
            seccio = "VECTOR_CAMP_MAPA" + std::to_string(k);
            if (!HiHaSeccioINI(seccio.c_str(), mapa) && !HiHaClauINI("VISTA", seccio.c_str(), mapa)) break;
        }
        if (k >= 32767) {
            MostraMissatgeErrorId(486, long(__LINE__), "qxm");
            return 1;
        }
        if (!ordre[0]) nou_ordre = seccio;
        else nou_ordre = (flags & CAPA_MAPA_PRIMERA) ? seccio + "," + ordre : std::string(ordre) + "," + seccio;
        if (!EscriuCadenaINI("VISTA", "ordre", nou_ordre.c_str(), mapa)) return 1;
    } else {
        int n = CompteSeccionsNumeradesINI("VECTOR_", mapa);
        seccio = "VECTOR_" + std::to_string(n + 1);
        if (flags & CAPA_MAPA_PRIMERA) {
            nou_ordre = seccio;
            for (int k = 1; k <= n; k++) nou_ordre += ",VECTOR_" + std::to_string(k);
            if (!EscriuCadenaINI("VISTA", "ordre", nou_ordre.c_str(), mapa)) return 1;
        }
    }
    char relatiu[kCamiQxm];
    CopiaCadenaAcotada(relatiu, capa, sizeof relatiu);
    char carpeta[kCamiQxm];
    ExtreuDirectori(carpeta, sizeof carpeta, mapa);
    if (carpeta[0] && !DonaCamiRelatiu(carpeta, relatiu)) return 1;
    if (!EscriuCadenaINI(seccio.c_str(), "Fitxer", relatiu, mapa)) return 1;
    VERSIO_SECCIO v{4, 5, 0};
    if (!EscriuVersioASeccio(mapa, seccio.c_str(), "Simb_", &v)) return 1;
    if (flags & CAPA_MAPA_COLOR) {
        if (!EscriuCadenaINI(seccio.c_str(), "ColorLinia", std::to_string(long(color)).c_str(), mapa) ||
            !EscriuCadenaINI(seccio.c_str(), "ColorConstant_L", "1", mapa))
            return 1;
    }
    if (flags & CAPA_MAPA_GRUIX) {
        if (!EscriuCadenaINI(seccio.c_str(), "GruixLinia", FormataText("%.2f", gruix).c_str(), mapa) ||
            !EscriuCadenaINI(seccio.c_str(), "GruixConstant_L", "1", mapa) ||
            !EscriuCadenaINI(seccio.c_str(), "UnitatsGruix_L", "0", mapa))
            return 1;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    return 0;
}

void LlegeixVistaMapaQXZ(const char *mapa, const char *seccio, ENVOLUPANT *e)
{
    e->MinX = LlegeixDoubleINI(mapa, seccio, "MinX", VALOR_INDEFINIT, 15);
    e->MaxX = LlegeixDoubleINI(mapa, seccio, "MaxX", -VALOR_INDEFINIT, 15);
    e->MinY = LlegeixDoubleINI(mapa, seccio, "MinY", VALOR_INDEFINIT, 15);
    e->MaxY = LlegeixDoubleINI(mapa, seccio, "MaxY", -VALOR_INDEFINIT, 15);
    if (DoublesIguals(e->MaxX, -VALOR_INDEFINIT)) e->MinX = VALOR_INDEFINIT;
    if (DoublesIguals(e->MaxY, -VALOR_INDEFINIT)) e->MinY = VALOR_INDEFINIT;
}
