// Units of length and area, least form.
#include "rel/unitats_min.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Canonical names of length units and their aliases.
struct Alies {
    const char *alies, *unitat;
};
// The empty name and "unknown" both lead to "", which makes them a known entry without a unit,
// distinct from a name that is not listed.
const Alies kAlies[] = {{"m", "m"},         {"metre", "m"},      {"meter", "m"},     {"metres", "m"},
                        {"meters", "m"},    {"km", "km"},        {"kilometre", "km"}, {"kilometer", "km"},
                        {"cm", "cm"},       {"mm", "mm"},        {"dm", "dm"},       {"hm", "hm"},
                        {"dam", "dam"},     {"ft", "ft"},        {"feet", "ft"},     {"foot", "ft"},
                        {"yd", "yd"},       {"yard", "yd"},      {"mi", "mi"},       {"mile", "mi"},
                        {"in", "in"},       {"inch", "in"},      {"nmi", "nmi"},     {"unknown", ""},
                        {"", ""}};

// Ignores case. Null means the name is not listed, while "" means a listed name without a unit;
// callers must tell them apart.
const char *Canonica(const char *u)
{
    for (const Alies &a : kAlies)
        if (strcasecmp(a.alies, u) == 0) return a.unitat;
    return nullptr;
}

} // namespace

// Null counts as "". Unless both names are listed, their spelling decides, ignoring case: "Metres"
// equals "m" through the table.
int SonUnitatsEquivalentsMin(const char *a, const char *b)
{
    if (!a) a = "";
    if (!b) b = "";
    const char *ca = Canonica(a), *cb = Canonica(b);
    if (ca && cb) return strcmp(ca, cb) == 0;
    return strcasecmp(a, b) == 0;
}

// Appends the single byte B2, the Latin-1 superscript two, to the name as given, so "metre" keeps
// its spelling.
int DonaUnitatSuperficieMin(char *sortida, const char *unitat, size_t mida)
{
    if (!sortida || !unitat) return 0;
    const char *c = Canonica(unitat);
    if (!c || !*c) return 0;
    snprintf(sortida, mida, "%s\xB2", unitat);
    return 1;
}
