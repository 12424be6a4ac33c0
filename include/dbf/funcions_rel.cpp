// The keys of a REL that a table reads itself: version, separators and kind of variable.
#include "dbf/funcions_rel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "dbf/relcomu.h"

namespace {

const char kSeccioVersioRel[] = "VERSIO";

// Separator text as stored in the REL back into the text shown.
std::string DesescapaSeparador(const std::string &v)
{
    std::string r;
    // Two stored forms exist: a value beginning with "<html>" marks line ends with " <br REL>" and
    // escapes quotes, while any other value uses backslash letters.
    if (_strnicmp(v.c_str(), "<html>", 6) == 0) {
        for (size_t i = 0; i < v.size();) {
            if (v.compare(i, 9, " <br REL>") == 0) {
                r += "\r\n";
                i += 9;
            } else if (v.compare(i, 2, "\\\"") == 0) {
                r += '"';
                i += 2;
            } else {
                r += v[i++];
            }
        }
    } else {
        for (size_t i = 0; i < v.size(); i++) {
            // Only \n, \r and \t are decoded; a backslash before anything else, or at the very
            // end, is kept as it stands.
            if (v[i] == '\\' && i + 1 < v.size() && (v[i + 1] == 'n' || v[i + 1] == 'r' || v[i + 1] == 't')) {
                r += v[i + 1] == 'n' ? '\n' : v[i + 1] == 'r' ? '\r' : '\t';
                i++;
            } else {
                r += v[i];
            }
        }
        std::string crlf;
        for (size_t i = 0; i < r.size(); i++) {
            // A line feed without a carriage return before it gains one, so "a\nb" becomes
            // "a\r\nb" while an existing pair is not doubled.
            if (r[i] == '\n' && (i == 0 || r[i - 1] != '\r')) crlf += '\r';
            crlf += r[i];
        }
        r = crlf;
    }
    // A line end is always added, so even an empty stored value gives a separator of one line
    // break.
    return r + "\r\n";
}

// The order fixes the codes: LlegeixTractamentVariable returns the index plus 1, so Categoric is
// 1, Ordinal 2 and QuantitatiuContinu 3. Reordering would change what callers receive.
const char *const kTractamentsFuncionsRel[] = {"Categoric", "Ordinal", "QuantitatiuContinu"};

} // namespace

unsigned DonaVersREL(const char *rel)
{
    // A missing key counts as version 1, while a key that is empty or not purely digits, such as
    // "4.1", gives 0.
    if (!HiHaClauINI(kSeccioVersioRel, "Vers", rel)) return 1;
    // A number too large for 32 bits is still a version later than any known: it is kept at the largest
    // value, so that the REL is refused as too new instead of being taken for a REL without version.
    std::string t = RetallaBlancsISaltsFinals(relcomu::Valor(rel, kSeccioVersioRel, "Vers"));
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    unsigned long long v;
    if (!relcomu::LlegeixNatural(t, &v) || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return unsigned(v);
}

int EsVersioREL4(const char *rel)
{
    if (!rel || !HiHaClauINI(kSeccioVersioRel, "Vers", rel)) return 0;
    // A version too large to hold comes back as the largest value and therefore also counts as 4
    // or later.
    return DonaVersREL(rel) >= 4 ? 1 : 0;
}

int LlegeixSeparadorsCampAmbSufixos(const char *seccio, const char *rel, const char *const sufixos[N_LLENGUES_TEXT],
                                    TEXT_4_LLENGUES *separadors)
{
    // Languages without a suffix or a key keep a null text, which callers must expect; the zeroing
    // also lets a failure halfway release only what was allocated.
    memset(separadors, 0, sizeof *separadors);
    for (int l = 0; l < N_LLENGUES_TEXT; l++) {
        const char *sufix = sufixos[l];
        if (!sufix) continue;
        std::string clau = std::string("-SEPARA-") + sufix;
        if (!HiHaClauINI(seccio, clau.c_str(), rel)) continue;
        std::string t = DesescapaSeparador(relcomu::Valor(rel, seccio, clau.c_str()));
        // The copies belong to the caller, to be released with AlliberaText4Llengues. After a
        // failure they have already been released.
        separadors->text[l] = strdup(t.c_str());
        if (!separadors->text[l]) {
            AlliberaText4Llengues(separadors);
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    return 0;
}

void MostraErrorTractamentVariable(const char *clau, const char *rel)
{
    std::string m = FormataText("%s must be \"%s\", \"%s\" or \"%s\". (file %s)", clau, kTractamentsFuncionsRel[0],
                                kTractamentsFuncionsRel[1], kTractamentsFuncionsRel[2], rel ? rel : "");
    MostraMissatgeError(m.c_str());
}

int LlegeixTractamentVariable(const char *seccio, const char *clau, const char *rel, uint8_t per_defecte,
                              uint8_t *tractament)
{
    std::string v = relcomu::ValorRetallat(rel, seccio, clau);
    // A missing or blank key is not an error: the default is stored and 1 returned.
    if (v.empty()) {
        *tractament = per_defecte;
        return 1;
    }
    for (int k = 0; k < 3; k++)
        if (_stricmp(v.c_str(), kTractamentsFuncionsRel[k]) == 0) {
            *tractament = uint8_t(k + 1);
            return 1;
        }
    // An unknown word is reported and gives 0, yet the default is still stored, so the output is
    // set on every path.
    MostraErrorTractamentVariable(clau, rel);
    *tractament = per_defecte;
    return 0;
}
