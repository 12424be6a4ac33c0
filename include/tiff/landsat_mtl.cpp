// The text of a Landsat MTL header: loading, the line grammar (KEY = VALUE, blocks opened by GROUP and
// closed by END_GROUP), and the walks that find a key in a sub-group of a group.
#include "tiff/landsat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"
#include "tiff/landsat_intern.h"

namespace {

// Loads an MTL header into one zero-ended string and answers questions about its groups and keys
// by reading it from the top, with no index kept. SeguentLiniaMTL cuts the lines and
// ParteixEntradaMTL splits them; RecorreMTL builds on both, tracks the groups and hands entries to
// a visitor, which is how key lookups and note writers work. CercaGrupSuperiorMTL comes first in
// practice, since the walks need the top group's name. DonaValorClauMTL answers in a buffer shared
// by its calls.
const unsigned kMsgNoObreMTL = 3, kMsgErrorLecturaMTL = 20, kMsgMemoriaMTL = 264, kMsgAtencioImatgeMTL = 6839;

// CR is not a blank here, which is why ParteixEntradaMTL cuts it and then strips again.
bool EsBlancMTL(char c)
{
    return c == ' ' || c == '\t';
}

std::string TreuBlancsMTL(const std::string &t)
{
    size_t a = 0, b = t.size();
    while (a < b && EsBlancMTL(t[a])) a++;
    while (b > a && EsBlancMTL(t[b - 1])) b--;
    return t.substr(a, b - a);
}

// A leading quote goes, and then a trailing one.
std::string TreuCometesMTL(std::string t)
{
    if (!t.empty() && t[0] == '"') {
        t.erase(0, 1);
        if (!t.empty() && t.back() == '"') t.pop_back();
    }
    return t;
}

} // namespace

// ---- Lines ----

bool SeguentLiniaMTL(const char *text, size_t *pos, std::string *linia)
{
    const char *inici = text + *pos;
    const char *lf = strchr(inici, '\n');
    if (!lf) return false; // a last line without LF is not examined
    size_t n = size_t(lf - inici);
    // Only the kept part is shortened: the position still moves past the LF, so the rest of a long
    // line is dropped and not read as a new line.
    if (n > MIDA_LINIA_MTL - 1) n = MIDA_LINIA_MTL - 1;
    linia->assign(inici, n);
    *pos = size_t(lf - text) + 1;
    return true;
}

bool ParteixEntradaMTL(const std::string &linia, std::string *clau, std::string *valor)
{
    const size_t igual = linia.find('=');
    if (igual == std::string::npos) return false;
    *clau = TreuBlancsMTL(linia.substr(0, igual));
    // The order matters: when a quoted value is followed by a blank and CR, the blank can be
    // stripped only once the CR is gone, and the closing quote is removed only if it comes last.
    std::string v = TreuBlancsMTL(linia.substr(igual + 1));
    size_t tall = v.find('\r');
    if (tall == std::string::npos) tall = v.find('\n');
    if (tall != std::string::npos) v.resize(tall);
    *valor = TreuCometesMTL(TreuBlancsMTL(v));
    return true;
}

std::string NetejaValorMTL(const std::string &valor)
{
    std::string t;
    for (char c : valor)
        if (c != '"') t += c;
    return TreuCometesMTL(TreuBlancsMTL(t));
}

// Once the group is entered its own end is not watched, so a sub-group placed after it is still
// found. With a null argument nothing is visited.
void RecorreMTL(const char *text, const char *grup, const char *subgrup, RECORREGUT_MTL recorregut,
                const std::function<bool(const std::string &, const std::string &)> &visita)
{
    if (!text || !grup || !subgrup) return;
    auto es_subgrup = [&](const std::string &valor) {
        return recorregut == RECORREGUT_OBERT_CONTE ? valor.find(subgrup) != std::string::npos : valor == subgrup;
    };
    enum { ABANS_GRUP, ABANS_SUBGRUP, ENTRADES, DESPRES_FINAL } estat = ABANS_GRUP;
    size_t pos = 0;
    std::string linia, clau, valor;
    while (SeguentLiniaMTL(text, &pos, &linia)) {
        // A line without "=" leaves clau and valor from an earlier line, so the states test
        // entrada before using them.
        const bool entrada = ParteixEntradaMTL(linia, &clau, &valor);
        switch (estat) {
        case ABANS_GRUP:
            if (entrada && clau == "GROUP" && valor == grup) estat = ABANS_SUBGRUP;
            break;
        case ABANS_SUBGRUP:
            if (entrada && clau == "GROUP" && es_subgrup(valor)) estat = ENTRADES;
            break;
        case ENTRADES:
            if (!entrada) break;
            if (clau == "END_GROUP" && es_subgrup(valor)) {
                if (recorregut == RECORREGUT_TANCAT) return;
                if (recorregut == RECORREGUT_TANCAT_REPETIT) {
                    estat = ABANS_SUBGRUP;
                    break;
                }
                estat = DESPRES_FINAL;
                break;
            }
            // GROUP and END_GROUP lines of other groups reach the visitor too, as plain entries.
            if (!visita(clau, valor)) return;
            break;
        case DESPRES_FINAL:
            // The line after the sub-group's end is only looked at as a second end; the walk then goes on
            // through the later groups.
            if (!entrada) break;
            if (clau == "END_GROUP" && es_subgrup(valor)) return;
            // The line that resumes the walk is not itself visited: after "END_GROUP = A", the
            // line "GROUP = B" is used up here and the entries of B are visited.
            estat = ENTRADES;
            break;
        }
    }
}

// ---- Loading ----

char *CarregaFitxerTextMTL(const char *cami)
{
    FILE *f = cami ? ObreFitxer(cami, "rb") : nullptr;
    if (!f) {
        MostraMissatgeErrorId(kMsgNoObreMTL, cami ? cami : "");
        return nullptr;
    }
    // Closes the file at each return below, so the error paths have only the text to free.
    struct Tanca {
        FILE *f;
        ~Tanca() { fclose(f); }
    } tanca{f};
    if (fseek(f, 0, SEEK_END) != 0) {
        MostraMissatgeErrorId(kMsgErrorLecturaMTL, cami);
        return nullptr;
    }
    const long mida = ftell(f);
    if (mida < 0 || fseek(f, 0, SEEK_SET) != 0) {
        MostraMissatgeErrorId(kMsgErrorLecturaMTL, cami);
        return nullptr;
    }
    // One byte more for the closing zero on which the string searches rely; an empty file gives an
    // empty text, not an error.
    char *text = static_cast<char *>(malloc(size_t(mida) + 1));
    if (!text) {
        MostraMissatgeErrorId(kMsgMemoriaMTL);
        return nullptr;
    }
    if (fread(text, 1, size_t(mida), f) != size_t(mida)) {
        free(text);
        MostraMissatgeErrorId(kMsgErrorLecturaMTL, cami);
        return nullptr;
    }
    text[mida] = 0;
    return text;
}

// ---- Lookups ----

int TeGrupMTL(const char *text, const char *nom)
{
    if (!text || !nom) return 0;
    size_t pos = 0;
    std::string linia;
    while (SeguentLiniaMTL(text, &pos, &linia)) {
        const size_t igual = linia.find('=');
        if (igual == std::string::npos || TreuBlancsMTL(linia.substr(0, igual)) != "GROUP") continue;
        // Quotes stay, and blanks are not stripped again after the cut, so a name followed by a
        // blank and CR keeps that blank.
        std::string valor = TreuBlancsMTL(linia.substr(igual + 1));
        size_t tall = valor.find_first_of("\r\n");
        if (tall != std::string::npos) valor.resize(tall);
        if (valor == nom) return 1;
    }
    return 0;
}

const char *CercaGrupSuperiorMTL(const char *text)
{
    // The second test accepts the name with the blank that TeGrupMTL keeps before a CR. The name
    // is returned without it because the walks compare values that ParteixEntradaMTL has stripped
    // again.
    if (TeGrupMTL(text, "L1_METADATA_FILE") || TeGrupMTL(text, "L1_METADATA_FILE ")) return "L1_METADATA_FILE";
    if (TeGrupMTL(text, "LANDSAT_METADATA_FILE")) return "LANDSAT_METADATA_FILE";
    return nullptr;
}

const char *DonaValorClauMTL(const char *text, const char *grup, const char *subgrup, const char *clau)
{
    // The returned pointer is good until the next call, which empties the text first, so a caller
    // that needs two values must copy the first. A missing key and an empty value both give "".
    static std::string resultat;
    resultat.clear();
    RecorreMTL(text, grup, subgrup, RECORREGUT_OBERT_CONTE, [&](const std::string &k, const std::string &v) {
        if (k != clau) return true;
        resultat = NetejaValorMTL(v);
        return false;
    });
    return resultat.c_str();
}

int EsBandaSaturadaMTL(const char *text, const char *grup, const char *subgrup, unsigned n)
{
    const std::string clau = "SATURATION_BAND_" + std::to_string(n);
    // Case does not count, and a missing key gives "", which is taken as not saturated.
    return _stricmp(DonaValorClauMTL(text, grup, subgrup, clau.c_str()), "Y") == 0 ? 1 : 0;
}

void AfegeixNotaMTL(METADADES_CAPA *md, const std::string &nota)
{
    ConcatenaText4Llengues(&md->VisioGeneral.AspectesTecnics.comentari, nota.c_str(), "\r\n", 0);
}

void AfegeixClausMTLAComentari(METADADES_CAPA *md, const char *text, const char *grup, const char *subgrup,
                               const char *clau, const char *clau2, int exacte)
{
    if (!md || !clau) return;
    RecorreMTL(text, grup, subgrup, RECORREGUT_OBERT_CONTE, [&](const std::string &k, const std::string &v) {
        // Exact mode notes the first entry that equals either key and stops; otherwise each entry
        // whose key contains either text is noted until the walk ends.
        const bool coincideix = exacte ? (k == clau || (clau2 && k == clau2))
                                       : (k.find(clau) != std::string::npos || (clau2 && k.find(clau2) != std::string::npos));
        if (!coincideix) return true;
        const std::string valor = NetejaValorMTL(v);
        AfegeixNotaMTL(md, k + "=" + valor);
        if (!exacte) return true;
        if (strcmp(clau, "NADIR_OFFNADIR") == 0 && valor != "NADIR")
            MostraMissatgeInformacio(FormataMissatge(kMsgAtencioImatgeMTL, valor.c_str()).c_str());
        return false;
    });
}

void AfegeixDataCreacioMTL(const char *text, uint32_t banda, METADADES_CAPA *md, const char *grup, const char *subgrup)
{
    // The note concerns the whole product, so it is written with band 0 and not repeated for the
    // others.
    if (banda != 0 || !md) return;
    RecorreMTL(text, grup, subgrup, RECORREGUT_TANCAT_REPETIT, [&](const std::string &k, const std::string &v) {
        if (k == "PRODUCT_CREATION_TIME") AfegeixNotaMTL(md, "Product Creation Time = " + v);
        return true;
    });
}

void AfegeixProgramariProcesMTL(METADADES_CAPA *md, const char *text, uint32_t banda, const char *grup,
                                const char *subgrup)
{
    if (banda != 0 || !md) return;
    // The open walk starts at the exact sub-group and goes on into later groups; returning true
    // lets it note further occurrences.
    RecorreMTL(text, grup, subgrup, RECORREGUT_OBERT, [&](const std::string &k, const std::string &v) {
        if (k == "PROCESSING_SOFTWARE_VERSION") AfegeixNotaMTL(md, "Processing Software = " + v);
        return true;
    });
}
