// Values into DBF cells. Numbers are printed and read without regard to the locale; a number whose printed
// form is wider than its cell is refused rather than cut, since a cut number reads as another number.
#include "dbf/f_dbf_valors.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/textcomu.h"

namespace {

// A text that reads as one number with nothing after it (blanks around it allowed).
bool LlegeixNombreSencer(const char *text, double *v)
{
    while (*text == ' ' || *text == '\t') text++;
    // A blank text is refused here, so callers that accept an empty cell must test for it before
    // the number is read.
    if (!*text) return false;
    char *fi;
    *v = strtod(text, &fi);
    // strtod leaves the end pointer at the start when it converts nothing, as with "abc"; without
    // this test the 0 it returns would pass for a value.
    if (fi == text) return false;
    while (*fi == ' ' || *fi == '\t') fi++;
    return *fi == '\0';
}

// "%*.*f" or "%-*.*f"; empty when the printed text does not fit the width.
std::string ImprimeixNombre(double v, uint32_t amplada, uint8_t decimals, bool esquerra)
{
    // The longest double has 309 digits before the point; with a sign, the point and 60 decimals
    // that makes 371 characters, so 400 bytes are enough.
    char buf[400];
    int n = snprintf(buf, sizeof buf, esquerra ? "%-*.*f" : "%*.*f", (int)std::min<uint32_t>(amplada, 300),
                     (int)std::min<uint8_t>(decimals, 60), v);
    if (n < 0 || (size_t)n >= sizeof buf) return std::string();
    std::string s(buf, (size_t)n);
    std::string significatiu = s;
    TreuBlancsExtrems(significatiu.data());
    significatiu.resize(strlen(significatiu.c_str()));
    // The test looks at the text without its padding: 1234.5 with 2 decimals prints as "1234.50",
    // 7 characters, and is refused for a width of 5. Callers take the empty text as "does not
    // fit".
    if (significatiu.size() > amplada) return std::string();
    if (s.size() > amplada) s = esquerra ? significatiu + std::string(amplada - significatiu.size(), ' ') : s.substr(s.size() - amplada);
    return s;
}

// Writes amplada + 1 bytes because of the closing NUL, so it suits a separate text buffer; on a
// cell inside a record it would overwrite the first byte of the next field.
void Blanqueja(char *text, uint32_t amplada)
{
    memset(text, ' ', amplada);
    text[amplada] = '\0';
}

} // namespace

// Works in place and returns 1 when the value is accepted, 0 when refused. The buffer must have
// room for the field width plus the NUL even if the text is shorter, since padding fills it.
int ComprovaIFormataValorCamp(char *text, const CAMP_BDXP *camp, char *missatge, int estil, int avisa)
{
    const bool desa = estil == FORMAT_VALOR_DESA || estil == FORMAT_VALOR_ENGANXA;
    const bool omple = desa || estil == FORMAT_VALOR_COMPROVA;
    const uint32_t w = camp->BytesPerCamp;
    const char tipus = camp->tipus;
    auto escriu = [&](const std::string &m) {
        if (avisa && missatge) CopiaCadenaAcotada(missatge, m.c_str(), MIDA_MISSATGE_FORMAT_VALOR);
    };
    TreuSaltsDeLiniaFinals(text);
    size_t limit = w;
    if (tipus == 'D') {
        TreuBlancsFinals(text);
        // A date may be typed with two separators, so a field of width 8 takes up to 10
        // characters, as in "31-12-2024".
        limit = (size_t)w + 2;
        size_t l = strlen(text);
        if (l > limit) {
            size_t b = strspn(text, " \t");
            // Leading blanks go only if exactly the longest date remains: two blanks before
            // "31-12-2024" give 12 - 2 = 10. The count limit + 1 moves the NUL too.
            if (l - b == limit) memmove(text, text + b, limit + 1);
        }
    } else TreuBlancsExtrems(text);
    size_t l = strlen(text);
    if (l > limit) {
        std::string m = FormataMissatge(392, (int)limit);
        if (tipus != 'D' && tipus != 'L') {
            std::string consell = FormataMissatge(9360);
            if (estil == FORMAT_VALOR_ENGANXA) m += "   " + FormataMissatge(9359, (unsigned)l) + "   " + consell;
            else {
                size_t punt = consell.find('.');
                m += "   " + (punt == std::string::npos ? std::string() : consell.substr(punt + 1)) +
                     FormataText("   (%s: %d)", FormataMissatge(1913).c_str(), (int)l);
            }
        }
        escriu(m);
        // The text is longer than w here, so position w lies inside it. Styles that do not blank
        // keep the first w characters.
        if (desa) memset(text, ' ', w);
        text[w] = '\0';
        return 0;
    }
    // An empty value is valid for every type when padding. It must be settled before the switch,
    // where the 'L' and 'N' cases would refuse it.
    if (l == 0 && omple) {
        Blanqueja(text, w);
        return 1;
    }
    switch (tipus) {
    case 'C':
        if (omple) {
            // The width check above guarantees l <= w, so the unsigned difference cannot wrap
            // around.
            memset(text + l, ' ', w - l);
            text[w] = '\0';
        }
        return 1;
    case 'D':
        if (ValidaTextData(text, avisa)) return 1;
        // A refused date hands back an empty message, unlike the other refusals, so a caller
        // cannot rely on the buffer to explain a 0.
        if (avisa && missatge) missatge[0] = '\0';
        if (desa) Blanqueja(text, w);
        return 0;
    case 'L':
        text[0] = (char)toupper((unsigned char)text[0]);
        // The length must be tested as well: strchr also finds the closing NUL, so an empty text
        // would otherwise pass as a logical value.
        if (l == 1 && strchr("TYSFN", text[0])) return 1;
        escriu(FormataMissatge(394));
        break;
    case 'N': {
        TreuSeparadorsMilersEspai(text);
        double v;
        if (LlegeixNombreSencer(text, &v)) {
            size_t n = strlen(text);
            if (desa && n < w) {
                // Right-aligns the number as typed, without adjusting its decimals: "12" in a
                // width of 5 moves 3 bytes, NUL included, to offset 3 and gets 3 blanks in front.
                // The ranges may overlap, hence memmove.
                memmove(text + (w - n), text, n + 1);
                memset(text, ' ', w - n);
            }
            return 1;
        }
        escriu(FormataMissatge(393));
        break;
    }
    default:
        escriu(FormataText("%s (%c)", FormataMissatge(395).c_str(), tipus));
        return 0;
    }
    if (desa) Blanqueja(text, w);
    return 0;
}

namespace {

// A numeric cell copied into a numeric cell when it holds a whole number in its plain form (blanks, an
// optional minus, at most 15 digits without leading zeros and no minus zero, blanks): the text that reading it and printing it
// back writes, made without either (a table copied record by record spends most of its time there). False
// for every other cell, which takes the general way.
bool CopiaSencerNumeric(char *d, uint32_t wd, uint8_t decimals, const char *o, uint32_t wo)
{
    if (wd > 300 || decimals > 20) return false;
    uint32_t i = 0;
    while (i < wo && o[i] == ' ') i++;
    const uint32_t inici = i;
    if (i < wo && o[i] == '-') i++;
    const uint32_t xifres = i;
    while (i < wo && o[i] >= '0' && o[i] <= '9') i++;
    const uint32_t n_xifres = i - xifres;
    // A double holds every whole number of 15 digits exactly, so printing would return the same
    // digits. Leading zeros are excluded because "007" would come back as "7".
    if (n_xifres == 0 || n_xifres > 15 || (o[xifres] == '0' && (n_xifres > 1 || xifres > inici))) return false;
    const uint32_t fi = i;
    while (i < wo && o[i] == ' ') i++;
    if (i != wo) return false;
    // Sign and digits plus the point and decimals: "-42" with 2 decimals needs 3 + 1 + 2 = 6, so a
    // width of 8 gives two blanks and "-42.00".
    const uint32_t n = fi - inici + (decimals ? 1u + decimals : 0u);
    if (n > wd) return false;
    memset(d, ' ', wd - n);
    memcpy(d + (wd - n), o + inici, fi - inici);
    if (decimals) {
        d[wd - n + (fi - inici)] = '.';
        memset(d + (wd - decimals), '0', decimals);
    }
    return true;
}

} // namespace

// Each cell is found by its own layout's offset, and exactly wd bytes are written without a NUL,
// so neighbouring fields stay intact. Each return of 2 comes before the copy.
int ConverteixValorCamp(char *desti, const CAMP_BDXP *cd, const char *origen, const CAMP_BDXP *co)
{
    const uint32_t wd = cd->BytesPerCamp, wo = co->BytesPerCamp;
    char *d = desti + cd->BytesAcumulats;
    const char *o = origen + co->BytesAcumulats;
    if (cd->tipus == 'N' && co->tipus == 'N' && CopiaSencerNumeric(d, wd, cd->decimals, o, wo)) return 0;
    // A cell in a record has no closing NUL; reading the number straight from it could run on into
    // the next field.
    std::string cella(o, wo);
    std::string r;
    if (cd->tipus == 'C') {
        if (co->tipus == 'N') {
            double v;
            // The number is printed left-aligned at the source width and its last non-blank
            // position compared with the destination: "12.50" ends at index 4, so it fits 5
            // characters but not 4. A blank cell stays blank.
            if (EsCampDEspais(o, wo)) r = cella;
            else if (!LlegeixNombreSencer(cella.c_str(), &v) || (r = ImprimeixNombre(v, wo, co->decimals, true)).empty() ||
                     r.find_last_not_of(' ') >= wd)
                return 2; // the text of the number would be cut
        } else if (co->tipus == 'C') {
            // Whatever follows a NUL inside the source text is replaced by blanks. Unlike a
            // number, a text longer than the destination is cut without a refusal.
            size_t n = strnlen(o, wo);
            r.assign(o, n);
            r.resize(wo, ' ');
        } else r = cella;
        r.resize(std::max<size_t>(r.size(), wd), ' ');
        memcpy(d, r.data(), wd);
        return 0;
    }
    if (cd->tipus == 'N') {
        if (EsCampDEspais(o, wo)) {
            memset(d, ' ', wd);
            return 0;
        }
        double v;
        if (!LlegeixNombreSencer(cella.c_str(), &v)) return 2;
        // Only the width can refuse here; surplus decimals are rounded, so 1.256 with 2 decimals
        // is stored as 1.26.
        r = ImprimeixNombre(v, wd, cd->decimals, false);
        if (r.empty()) return 2;
        memcpy(d, r.data(), wd);
        return 0;
    }
    cella.resize(std::max<size_t>(wo, wd), ' ');
    memcpy(d, cella.data(), wd);
    return 0;
}

int EscriuValorARegistre(char *registre, const CAMP_BDXP *camp, ...)
{
    va_list ap;
    va_start(ap, camp);
    const uint32_t w = camp->BytesPerCamp;
    std::string r;
    if (camp->tipus == 'N') {
        // Variable arguments are not converted to the type read here, so an integer passed for an
        // 'N' field must be cast to double by the caller.
        double v = va_arg(ap, double);
        r = ImprimeixNombre(v, w, camp->decimals, false);
    } else {
        const char *t = va_arg(ap, const char *);
        r = t ? t : "";
        r.resize(std::max<size_t>(r.size(), w), ' ');
    }
    va_end(ap);
    // Texts have been padded to w by now, so only a number that did not fit can be empty here.
    if (r.empty() && w > 0) return 2;
    memcpy(registre + camp->BytesAcumulats, r.data(), w);
    return 0;
}

int FesValorUnicCamp(PETICIO_VALOR_UNIC *p)
{
    if (!p || !p->bd_xp || !p->candidat || !*p->candidat || p->camp >= p->bd_xp->ncamps) return 0;
    BDXP *b = p->bd_xp;
    char **files = nullptr;
    uint32_t longitud;
    if (!LlegeixValorsCampsBDXP_Opcions(b, 1, &p->camp, &files, 0, 0, 0, &longitud)) return 0;
    std::vector<std::string> cel;
    // The column is copied into strings, so the later searches do not depend on the table, whose
    // field may be widened meanwhile.
    for (uint32_t r = 0; r < b->nRegistres && files; r++) cel.emplace_back(files[r]);
    if (files) AlliberaMatriu2DGlobal(files);
    // A cell that begins with the candidate, without regard to case, holds it.
    auto hi_es = [&](const char *c) {
        size_t n = strlen(c);
        for (const std::string &s : cel)
            if (s.size() >= n && _strnicmp(s.c_str(), c, n) == 0) return true;
        return false;
    };
    char *c = *p->candidat;
    if (!hi_es(c)) return 1;
    const uint32_t w = b->Camp[p->camp].BytesPerCamp;
    size_t l = strlen(c);
    // A digit needs one free character in the field, or the option that allows widening it.
    if ((p->opcions & VALOR_UNIC_SUFIX) && (l + 1 <= w || (p->opcions & VALOR_UNIC_ENSAMPLA))) {
        char *nou = (char *)realloc(c, l + 3);
        if (!nou) {
            MostraErrorMancaMemoria();
            return 0;
        }
        *p->candidat = c = nou;
        bool eixamplat = false;
        if (l + 1 > w) {
            if (CanviaAmpladaIDecimalsCamp(b, p->camp, w + 1, b->Camp[p->camp].decimals, 0, MODE_AMPLADA_MANTE_TEXTOS) != 0)
                return 0;
            eixamplat = true;
        }
        // Tries "1" to "9" after the original text. On success a widened field keeps its new
        // width; if all nine are taken, the text and the width are put back.
        for (unsigned d = 1; d <= 9; d++) {
            snprintf(c + l, 3, "%u", d);
            if (!hi_es(c)) return 2;
        }
        c[l] = '\0';
        if (eixamplat && CanviaAmpladaIDecimalsCamp(b, p->camp, w, b->Camp[p->camp].decimals, 0, MODE_AMPLADA_MANTE_TEXTOS) != 0)
            return 0;
    }
    if (p->opcions & (VALOR_UNIC_ENSAMPLA | VALOR_UNIC_SUFIX)) {
        std::string abans = c;
        InicialitzaAleatori(0);
        // One attempt only, with the length of the original text; if the result is also taken, the
        // candidate is restored and 0 returned.
        TextAleatori(c, (int)l);
        if (!hi_es(c)) return 3;
        memcpy(c, abans.c_str(), abans.size() + 1);
    }
    return 0;
}
