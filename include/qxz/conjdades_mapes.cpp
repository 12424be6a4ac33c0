// Map and HTML collectors of dataset file lists: the layers, palettes and symbol tables that a map's lines
// name, and the pages, style sheets, scripts and images that an HTML document links to.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "odbc/odbc_consulta.h"
#include "qxz/conjdades.h"
#include "qxz/conjdades_intern.h"
#include "qxz/reubica.h"
#include "rel/versrel.h"

using namespace conjunt;

namespace {

// AfegeixFitxersMapa tries these after the plain file keys, with automatic values left out.
// TaulaSimbols is compared by name again later, because its table needs a list of fields.
const char *const kClausSimbolitzacio[] = {"Paleta",        "Color_Paleta",        "ColorVores_Paleta",
                                           "VoresPoligons_Paleta", "Trames_Paleta", "ColorTrames_Paleta",
                                           "TipusSimbols_Paleta",  "MidaSimbols_Paleta", "Font_Paleta",
                                           "TaulaSimbols",  "FitxerSimbol"};

// "Fitxer" followed by one to ten digits and '=': the value, else null.
const char *ValorClauNumerada(const char *linia)
{
    // "Fitxer12=a.img" counts two digits and gives "a.img"; "Fitxer=a.img" counts none and
    // "FitxerR=a.img" meets a letter, so both give null.
    if (std::strncmp(linia, "Fitxer", 6) != 0) return nullptr;
    const char *p = linia + 6;
    int xifres = 0;
    // The cast matters for accented characters: isdigit is undefined for the negative values that
    // a signed char can hold.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        p++;
        xifres++;
    }
    if (xifres < 1 || xifres > 10 || *p != '=') return nullptr;
    return p + 1;
}

bool ComencaSenseCas(const char *text, const char *prefix)
{
    size_t n = std::strlen(prefix);
    return _strnicmp(text, prefix, n) == 0;
}

// The line a map's section names, for the flag that leaves out the first raster sections.
bool EsSeccioRaster1(const std::string &seccio)
{
    // Whole names are compared, so RASTER_10 and RASTER_2 are not taken for the first raster.
    return _stricmp(seccio.c_str(), "RASTER_1") == 0 || _stricmp(seccio.c_str(), "RASTER_RGB_1") == 0;
}

// A spatial-database layer of a map that the list was asked to import: the import is not built yet, so
// the layer is reported and passed over.
void AvisaCapaBDEspacial(const char *nom)
{
    std::string text = FormataMissatge(508);
    text += " ";
    text += nom;
    MostraMissatgeError(text.c_str());
}

} // namespace

// Matches only at the start of the line, with case, and with '=' right after the key, so "Fitxer"
// does not match "FitxerR=...". The buffer must hold kCami characters. It may be overwritten even
// when 0 is returned, since an automatic value is rejected after the copy.
int LlegeixValorClauLinia(char *valor, const char *prefix, const char *clau, int salta_automatic, const char *linia)
{
    std::string k = std::string(prefix ? prefix : "") + clau + "=";
    if (std::strncmp(linia, k.c_str(), k.size()) != 0) return 0;
    CopiaCadenaAcotada(valor, linia + k.size(), kCami);
    if (salta_automatic && EsAutomatic(valor)) return 0;
    return 1;
}

// Lists the map and then the files its lines name, with the map as their parent. A map that is
// already listed just gains a relation to the new parent and is not read again. The result is 0
// when done, 1 on failure, and 2 when the list runs out while a DBF is being added.
int AfegeixFitxersMapa(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    if (!llista || !fitxer || std::strlen(fitxer) >= kCami) return 1;
    int32_t i = CercaFitxerLlista(llista, fitxer);
    if (i >= 0) return AfegeixRelacioLlista(llista, pare, i, tipus);
    if (!Es(Extensio(fitxer), {"qxm"}) || !Admes(llista, fitxer)) return 1;
    std::string real = Real(llista, fitxer);
    EscriuCadenaINI(nullptr, nullptr, nullptr, real.c_str());
    FILE *f = ObreFitxer(real.c_str(), "r");
    if (!f) {
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    const bool sense_mapa = (llista->flags & LLISTA_CONJUNT_SENSE_MAPA) != 0;
    int32_t m = -1;
    // When the list leaves maps out, m stays -1 and is passed on as the parent of the files found
    // below.
    if (!sense_mapa) {
        m = AfegeixFitxerLlista(llista, fitxer, pare, tipus);
        if (m < 0) {
            std::fclose(f);
            return 1;
        }
    }
    // Created after the map's own entry and kept until the function returns.
    // ReanomenaCampsMapaContenidor depends on levels: it looks for a map whose level is below the
    // list's current one.
    NivellMesProfund nivell(llista);
    std::vector<char> linia(512);
    std::string seccio;
    int resultat = 0;
    while (resultat == 0 && std::fgets(linia.data(), int(linia.size()), f)) {
        char *l = linia.data();
        TreuSaltsDeLiniaFinals(l);
        if (EsCadenaBuida(l)) continue;
        // A '[' with no ']' after it is not a header, and the line goes on to the key tests under
        // the section already in force.
        if (l[0] == '[') {
            const char *fi = std::strchr(l, ']');
            if (fi) {
                seccio.assign(l + 1, size_t(fi - l - 1));
                if (seccio.size() > 79) seccio.resize(79);
                continue;
            }
        }
        if ((llista->flags & LLISTA_CONJUNT_SENSE_RASTER_1) && EsSeccioRaster1(seccio)) continue;
        char valor[kCami];
        const char *clau = nullptr;
        // The keys are tried in a fixed order and the first match wins. A list without maps skips
        // these four, but still tries the symbol keys and the numbered ones.
        if (!sense_mapa)
            for (const char *k : {"Fitxer", "FitxerR", "FitxerG", "FitxerB"})
                if (LlegeixValorClauLinia(valor, "", k, 0, l)) {
                    clau = k;
                    break;
                }
        if (!clau && LlegeixValorClauLinia(valor, "", "SerieColorTextVisuLlegenda", 0, l))
            clau = "SerieColorTextVisuLlegenda";
        for (const char *k : kClausSimbolitzacio)
            if (!clau && LlegeixValorClauLinia(valor, "", k, 1, l)) clau = k;
        if (!clau) {
            const char *v = ValorClauNumerada(l);
            if (v) {
                CopiaCadenaAcotada(valor, v, sizeof valor);
                clau = "Fitxer";
            }
        }
        if (!clau || !valor[0]) continue;
        GanxoTextDeFitxer(valor);
        // A reference that cannot be normalised against the map's name loses just its own line;
        // the walk goes on.
        if (NormalitzaReferenciaFitxer(valor, fitxer) != 0) continue;
        std::string ext = Extensio(valor);
        int r = 0;
        if (Es(ext, {"dbf"})) {
            LLISTA_NOMS_CAMPS camps{};
            // For the other keys the field list stays empty, and the DBF is added without it.
            if (std::strcmp(clau, "TaulaSimbols") == 0) r = LlegeixCampsTaulaSimbols(&camps, valor, llista);
            if (r == 0) r = AfegeixFitxersDBF(llista, valor, nullptr, &camps, m, RELACIO_CONJUNT_TAULA_SIMBOLITZACIO);
            AlliberaLlistaNomsCamps(&camps);
            // Unlike the general case at the end of the loop, a failed DBF ends the walk even when
            // the list still has room.
            if (r != 0) resultat = Exhaurida(llista) ? 2 : 1;
            continue;
        }
        if (Es(ext, {"rel", "dsn"})) {
            if (!Admes(llista, valor)) continue;
            std::string rel = Real(llista, valor);
            if (AccesFitxer(rel.c_str(), 4) != 0) {
                AvisaFitxerNoTrobat(llista, valor);
                resultat = 1;
                continue;
            }
            bool bd_espacial = (llista->flags & LLISTA_CONJUNT_BD_ESPACIAL) != 0;
            if (Es(ext, {"dsn"})) {
                // A data source is listed only through the import of its layer, which names its table.
                if (!bd_espacial) continue;
                char taula[512];
                // The table name is looked up by section and key rather than awaited in the walk,
                // because its line may stand before or after this one.
                LlegeixCadenaINI(seccio.c_str(), "Taula", "", taula, sizeof taula, real.c_str());
                if (EsCadenaBuida(taula)) {
                    std::string text = FormataMissatge(410, "Taula");
                    text += FormataText(": %s.", valor);
                    MostraMissatgeError(text.c_str());
                    resultat = 1;
                    continue;
                }
                AvisaCapaBDEspacial(valor);
                continue;
            }
            // Without the import flag, a REL of a spatial layer goes on to be listed like other
            // files.
            if (bd_espacial && (EsCapaDeGeoDatabaseSDE(rel.c_str()) || EsCapaDeGeoDatabaseODBC_SDO(rel.c_str()))) {
                AvisaCapaBDEspacial(valor);
                continue;
            }
        }
        // A file that cannot be added does not stop the map; an exhausted list does.
        if (AfegeixFitxerConjuntDades(llista, valor, m, RELACIO_CONJUNT_ALTRES) != 0 && Exhaurida(llista))
            resultat = 1;
    }
    std::fclose(f);
    return resultat;
}

// ---- HTML ----

namespace {

const char *const kEsquemesURL[] = {"http://", "https://", "ftp://",    "gopher://",
                                    "mailto:", "news:",    "telnet://", "javascript:"};

// Reads the next line of the document into the buffer after one blank; false at the end of the file.
bool LlegeixLiniaSeguent(FILE *f, CURSOR_HTML *c)
{
    // The attribute search needs a blank or tab before the name, so this blank lets it find an
    // attribute that opens a continuation line.
    c->linia[0] = ' ';
    if (!std::fgets(c->linia + 1, 511, f)) {
        c->linia[0] = 0;
        c->p = c->linia;
        return false;
    }
    TreuSaltsDeLiniaFinals(c->linia + 1);
    c->p = c->linia;
    return true;
}

} // namespace

// Scans from the cursor to the '>' that closes the tag, reading more lines as needed, and leaves
// the cursor on that '>' or on an empty line at the end of the file. With a null attribute it just
// passes over the tag. If the attribute is repeated, the last value stays. The buffer must hold
// kCami characters.
char *LlegeixAtributEtiquetaHTML(FILE *f, CURSOR_HTML *c, const char *atribut, char *valor)
{
    bool cometes = false, trobat = false;
    size_t n_atribut = atribut ? std::strlen(atribut) : 0;
    for (;;) {
        if (!*c->p) {
            if (!LlegeixLiniaSeguent(f, c)) break;
            continue;
        }
        char ch = *c->p;
        // Quoted text is passed over, so a '>' inside it does not close the tag.
        if (ch == '"') {
            cometes = !cometes;
            c->p++;
            continue;
        }
        if (cometes) {
            c->p++;
            continue;
        }
        if (ch == '>') break;
        // The separator before the name keeps "data-href=" from matching "href". In '
        // href="a.htm">' the value starts after the quote and ends at the next one, giving the
        // five characters a.htm.
        if (atribut && (ch == ' ' || ch == '\t') && _strnicmp(c->p + 1, atribut, n_atribut) == 0 &&
            c->p[1 + n_atribut] == '=') {
            const char *v = c->p + 1 + n_atribut + 1;
            const char *fi;
            if (*v == '"') {
                v++;
                fi = std::strchr(v, '"');
                if (!fi) fi = v + std::strlen(v);
            } else {
                fi = v;
                while (*fi && *fi != ' ' && *fi != '>') fi++;
            }
            size_t n = size_t(fi - v);
            if (n >= kCami) n = kCami - 1;
            std::memcpy(valor, v, n);
            valor[n] = 0;
            trobat = true;
            // The scan goes on after the value; a closing quote is passed over, not taken as an opening one.
            c->p = const_cast<char *>(*fi == '"' ? fi + 1 : fi);
            continue;
        }
        c->p++;
    }
    return trobat ? valor : nullptr;
}

// Lists the document and then the files its tags link to. The document's entry is made before its
// links are followed, so a later call for the same name finds it and adds just a relation.
int AfegeixFitxersHTML(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    if (!llista || !fitxer || std::strlen(fitxer) >= kCami) return 1;
    int32_t i = CercaFitxerLlista(llista, fitxer);
    if (i >= 0) return AfegeixRelacioLlista(llista, pare, i, tipus);
    if (!Es(Extensio(fitxer), {"htm", "html"}) || !Admes(llista, fitxer)) return 1;
    FILE *f = ObreFitxer(Real(llista, fitxer).c_str(), "rb");
    if (!f) {
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    int32_t h = AfegeixFitxerLlista(llista, fitxer, pare, tipus);
    if (h < 0) {
        std::fclose(f);
        return 1;
    }
    NivellMesProfund nivell(llista);
    // Each document walks its own line: a document it names is read while this walk is half way.
    std::vector<CURSOR_HTML> cursor(1);
    CURSOR_HTML *c = cursor.data();
    int resultat = 0;
    bool fi_fitxer = false;
    while (resultat == 0 && !fi_fitxer && std::fgets(c->linia, 512, f)) {
        TreuSaltsDeLiniaFinals(c->linia);
        size_t n = std::strlen(c->linia);
        if (n == 0) continue;
        // The closing blank lets a tag name at the end of a line match: "<img" becomes "<img ",
        // and its attributes are then read from the next line.
        if (c->linia[n - 1] != ' ') {
            c->linia[n] = ' ';
            c->linia[n + 1] = 0;
        }
        c->p = c->linia;
        while (resultat == 0 && *c->p) {
            if (*c->p != '<') {
                c->p++;
                continue;
            }
            c->p++;
            // Tags inside a comment are not collected, even when the comment runs over several
            // lines.
            if (std::strncmp(c->p, "!--", 3) == 0) {
                c->p += 3;
                const char *fi;
                while (!(fi = std::strstr(c->p, "-->")))
                    if (!LlegeixLiniaSeguent(f, c)) {
                        fi_fitxer = true;
                        break;
                    }
                if (fi_fitxer) break;
                c->p = const_cast<char *>(fi + 3);
                continue;
            }
            const char *atribut = nullptr;
            size_t salt = 0;
            // The blank in each prefix keeps "<abbr " from matching "a ". The jump covers the name
            // alone and leaves the cursor on that blank, which the attribute search needs: "link
            // href=" moves on 4 to " href=".
            if (ComencaSenseCas(c->p, "a ")) atribut = "href", salt = 1;
            else if (ComencaSenseCas(c->p, "link ")) atribut = "href", salt = 4;
            else if (ComencaSenseCas(c->p, "script ")) atribut = "src", salt = 6;
            else if (ComencaSenseCas(c->p, "img ")) atribut = "src", salt = 3;
            else if (ComencaSenseCas(c->p, "body ")) atribut = "background", salt = 4;
            // Other tags keep a null attribute and a jump of 0, but are still walked to their '>'
            // so that their quoted text is not taken for tags.
            c->p += salt;
            char valor[kCami];
            char *v = LlegeixAtributEtiquetaHTML(f, c, atribut, valor);
            if (*c->p == '>') c->p++;
            // A value that starts with '#' points inside the same document.
            if (!v || v[0] == '#') continue;
            bool esquema = false;
            for (const char *e : kEsquemesURL) esquema = esquema || ComencaSenseCas(v, e);
            if (esquema) continue;
            if (ComencaSenseCas(v, "file://")) std::memmove(v, v + 7, std::strlen(v + 7) + 1);
            GanxoTextDeFitxer(v);
            if (ResolReferenciaFitxer(v, fitxer, llista->taula_substitucio) != 0 || EsDinsVariableCami(v, llista->variables))
                continue;
            if (AfegeixFitxerConjuntDades(llista, v, h, RELACIO_CONJUNT_HIPERVINCLE) != 0 && Exhaurida(llista))
                resultat = 1;
        }
    }
    std::fclose(f);
    return resultat;
}
