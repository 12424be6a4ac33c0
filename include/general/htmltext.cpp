// HTML text utilities.
#include "general/htmltext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/docxml.h"
#include "general/fitxer.h"
#include "general/textcomu.h"

namespace {

// HTML 4 entities of the ISO 8859-1 characters 161 to 255, in code order.
const char *const kEntitatsLatin1[] = {
    "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo", "not", "shy",
    "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot", "cedil", "sup1",
    "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml",
    "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
    "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute",
    "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring",
    "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth",
    "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc",
    "uuml", "yacute", "thorn", "yuml",
};

// Entities for characters below 161, which the Latin-1 table cannot hold because a place in that
// table stands for code 161 plus the index.
struct EntitatSimple {
    const char *nom;
    int codi;
};
const EntitatSimple kEntitatsSimples[] = {{"quot", 34}, {"apos", 39}, {"lt", 60}, {"gt", 62}, {"amp", 38}};

// Both fields count their terminator: the longest keyword, "lightgoldenrodyellow", has 20
// characters, and a value such as "#f0f8ff" has 7. A longer name needs a wider field.
struct ColorCSS {
    char nom[21];
    char valor[8];
};
// The colour keywords of CSS 3 (SVG), alphabetical.
const ColorCSS kColors[] = {
    {"aliceblue", "#f0f8ff"},
    {"antiquewhite", "#faebd7"},
    {"aqua", "#00ffff"},
    {"aquamarine", "#7fffd4"},
    {"azure", "#f0ffff"},
    {"beige", "#f5f5dc"},
    {"bisque", "#ffe4c4"},
    {"black", "#000000"},
    {"blanchedalmond", "#ffebcd"},
    {"blue", "#0000ff"},
    {"blueviolet", "#8a2be2"},
    {"brown", "#a52a2a"},
    {"burlywood", "#deb887"},
    {"cadetblue", "#5f9ea0"},
    {"chartreuse", "#7fff00"},
    {"chocolate", "#d2691e"},
    {"coral", "#ff7f50"},
    {"cornflowerblue", "#6495ed"},
    {"cornsilk", "#fff8dc"},
    {"crimson", "#dc143c"},
    {"cyan", "#00ffff"},
    {"darkblue", "#00008b"},
    {"darkcyan", "#008b8b"},
    {"darkgoldenrod", "#b8860b"},
    {"darkgray", "#a9a9a9"},
    {"darkgreen", "#006400"},
    {"darkgrey", "#a9a9a9"},
    {"darkkhaki", "#bdb76b"},
    {"darkmagenta", "#8b008b"},
    {"darkolivegreen", "#556b2f"},
    {"darkorange", "#ff8c00"},
    {"darkorchid", "#9932cc"},
    {"darkred", "#8b0000"},
    {"darksalmon", "#e9967a"},
    {"darkseagreen", "#8fbc8f"},
    {"darkslateblue", "#483d8b"},
    {"darkslategray", "#2f4f4f"},
    {"darkslategrey", "#2f4f4f"},
    {"darkturquoise", "#00ced1"},
    {"darkviolet", "#9400d3"},
    {"deeppink", "#ff1493"},
    {"deepskyblue", "#00bfff"},
    {"dimgray", "#696969"},
    {"dimgrey", "#696969"},
    {"dodgerblue", "#1e90ff"},
    {"firebrick", "#b22222"},
    {"floralwhite", "#fffaf0"},
    {"forestgreen", "#228b22"},
    {"fuchsia", "#ff00ff"},
    {"gainsboro", "#dcdcdc"},
    {"ghostwhite", "#f8f8ff"},
    {"gold", "#ffd700"},
    {"goldenrod", "#daa520"},
    {"gray", "#808080"},
    {"green", "#008000"},
    {"greenyellow", "#adff2f"},
    {"grey", "#808080"},
    {"honeydew", "#f0fff0"},
    {"hotpink", "#ff69b4"},
    {"indianred", "#cd5c5c"},
    {"indigo", "#4b0082"},
    {"ivory", "#fffff0"},
    {"khaki", "#f0e68c"},
    {"lavender", "#e6e6fa"},
    {"lavenderblush", "#fff0f5"},
    {"lawngreen", "#7cfc00"},
    {"lemonchiffon", "#fffacd"},
    {"lightblue", "#add8e6"},
    {"lightcoral", "#f08080"},
    {"lightcyan", "#e0ffff"},
    {"lightgoldenrodyellow", "#fafad2"},
    {"lightgray", "#d3d3d3"},
    {"lightgreen", "#90ee90"},
    {"lightgrey", "#d3d3d3"},
    {"lightpink", "#ffb6c1"},
    {"lightsalmon", "#ffa07a"},
    {"lightseagreen", "#20b2aa"},
    {"lightskyblue", "#87cefa"},
    {"lightslategray", "#778899"},
    {"lightslategrey", "#778899"},
    {"lightsteelblue", "#b0c4de"},
    {"lightyellow", "#ffffe0"},
    {"lime", "#00ff00"},
    {"limegreen", "#32cd32"},
    {"linen", "#faf0e6"},
    {"magenta", "#ff00ff"},
    {"maroon", "#800000"},
    {"mediumaquamarine", "#66cdaa"},
    {"mediumblue", "#0000cd"},
    {"mediumorchid", "#ba55d3"},
    {"mediumpurple", "#9370db"},
    {"mediumseagreen", "#3cb371"},
    {"mediumslateblue", "#7b68ee"},
    {"mediumspringgreen", "#00fa9a"},
    {"mediumturquoise", "#48d1cc"},
    {"mediumvioletred", "#c71585"},
    {"midnightblue", "#191970"},
    {"mintcream", "#f5fffa"},
    {"mistyrose", "#ffe4e1"},
    {"moccasin", "#ffe4b5"},
    {"navajowhite", "#ffdead"},
    {"navy", "#000080"},
    {"oldlace", "#fdf5e6"},
    {"olive", "#808000"},
    {"olivedrab", "#6b8e23"},
    {"orange", "#ffa500"},
    {"orangered", "#ff4500"},
    {"orchid", "#da70d6"},
    {"palegoldenrod", "#eee8aa"},
    {"palegreen", "#98fb98"},
    {"paleturquoise", "#afeeee"},
    {"palevioletred", "#db7093"},
    {"papayawhip", "#ffefd5"},
    {"peachpuff", "#ffdab9"},
    {"peru", "#cd853f"},
    {"pink", "#ffc0cb"},
    {"plum", "#dda0dd"},
    {"powderblue", "#b0e0e6"},
    {"purple", "#800080"},
    {"red", "#ff0000"},
    {"rosybrown", "#bc8f8f"},
    {"royalblue", "#4169e1"},
    {"saddlebrown", "#8b4513"},
    {"salmon", "#fa8072"},
    {"sandybrown", "#f4a460"},
    {"seagreen", "#2e8b57"},
    {"seashell", "#fff5ee"},
    {"sienna", "#a0522d"},
    {"silver", "#c0c0c0"},
    {"skyblue", "#87ceeb"},
    {"slateblue", "#6a5acd"},
    {"slategray", "#708090"},
    {"slategrey", "#708090"},
    {"snow", "#fffafa"},
    {"springgreen", "#00ff7f"},
    {"steelblue", "#4682b4"},
    {"tan", "#d2b48c"},
    {"teal", "#008080"},
    {"thistle", "#d8bfd8"},
    {"tomato", "#ff6347"},
    {"turquoise", "#40e0d0"},
    {"violet", "#ee82ee"},
    {"wheat", "#f5deb3"},
    {"white", "#ffffff"},
    {"whitesmoke", "#f5f5f5"},
    {"yellow", "#ffff00"},
    {"yellowgreen", "#9acd32"},
};

bool ComencaSenseMajuscules(const char *text, const char *prefix)
{
    return IgualsSenseMajusculesN(text, prefix, strlen(prefix));
}

// Replaces every "&name;" of the text in place by its character; unknown names give '_'.
void DescodificaEntitats(char *text)
{
    // The text is decoded over itself: each entity takes at least its '&' and gives one character,
    // so the write position cannot pass the read position.
    char *w = text;
    for (const char *r = text; *r;) {
        if (*r != '&') {
            *w++ = *r++;
            continue;
        }
        const char *nom = r + 1;
        const char *fi = strchr(nom, ';');
        // With no ';' further on, the rest of the text counts as the name, so a text cut inside
        // its last entity, such as "Caf&eacu", ends as "Caf_".
        size_t llarg = fi ? size_t(fi - nom) : strlen(nom);
        std::string n(nom, llarg);
        // "nbsp" is handled here because the lookup does not know it, and becomes a plain blank.
        // Code 0, from "&#0;", is turned into '_' like an unknown name, since a NUL would end the
        // text early.
        int c = n == "nbsp" ? ' ' : DonaCaracterEntitatHTML(n.c_str());
        *w++ = c < 0 || c == 0 ? '_' : char(c);
        // The ';' is stepped over only when there was one; otherwise the read position is already
        // on the final NUL.
        r = nom + llarg + (fi ? 1 : 0);
    }
    *w = 0;
}

} // namespace

// Tries a decimal reference first, then the Latin-1 table, then the short list. Names compare with
// regard to case, which they need: "Eacute" is 201 and "eacute" is 233.
int DonaCaracterEntitatHTML(const char *nom)
{
    if (!nom || !*nom) return -1;
    if (nom[0] == '#') {
        // Decimal references only; codes beyond one byte do not fit the program's texts.
        if (!nom[1]) return -1;
        long v = 0;
        for (const char *p = nom + 1; *p; p++) {
            if (*p < '0' || *p > '9') return -1;
            v = v * 10 + (*p - '0');
            // Checked after each digit, so v stays below 2560 and cannot overflow however many
            // digits follow. "#65" goes 6, 65; "#256" is refused at its last digit.
            if (v > 255) return -1;
        }
        return int(v);
    }
    // The index gives the code, so the order of the table must not change: "eacute" is at index
    // 72, and 161 + 72 = 233.
    for (size_t i = 0; i < sizeof kEntitatsLatin1 / sizeof kEntitatsLatin1[0]; i++)
        if (strcmp(nom, kEntitatsLatin1[i]) == 0) return 161 + int(i);
    for (const EntitatSimple &e : kEntitatsSimples)
        if (strcmp(nom, e.nom) == 0) return e.codi;
    return -1;
}

// Works through the text once, opening room for each entity by moving the rest of the text up. The
// size mida is that of the whole buffer, NUL included. The characters '&', '<' and '>' are left as
// they are, so entities already in the text survive.
int TextAEntitatsHTML(char *text, size_t mida, int blancs)
{
    if (!text) return 0;
    int trets = 0;
    size_t i = 0;
    while (text[i]) {
        unsigned char c = (unsigned char)text[i];
        const char *nom = nullptr;
        // The table must keep its 95 entries, since any byte from 0xA1 to 0xFF is used as an index
        // into it.
        if (c >= 0xA1) nom = kEntitatsLatin1[c - 161];
        else if (blancs && c == ' ') nom = "nbsp";
        if (!nom) {
            i++;
            continue;
        }
        // The 2 stands for '&' and ';': "eacute" takes 8 bytes in the text.
        size_t llarg_entitat = strlen(nom) + 2;
        size_t resta = strlen(text + i);
        // The test mida > i comes first because the subtraction is unsigned and would wrap. For a
        // text of one "é", the entity takes 8 and resta is 1, so mida must be at least 10.
        if (mida > i && mida - i > llarg_entitat + resta) {
            memmove(text + i + llarg_entitat, text + i + 1, resta); // the rest with its NUL
            text[i] = '&';
            memcpy(text + i + 1, nom, llarg_entitat - 2);
            text[i + llarg_entitat - 1] = ';';
            i += llarg_entitat;
        } else {
            // A character whose entity does not fit is taken out and counted. The index stays
            // where it is, because the next character has just moved into this place.
            memmove(text + i, text + i + 1, resta);
            trets++;
        }
    }
    return trets;
}

// Reads the file line by line until a closing tag is found, the title fills the output, or the
// file ends. The default text is used just when the file cannot be opened, not when it has no
// title.
int LlegeixTitolHTML(const char *nom_fitxer, char *sortida, const char *per_defecte, size_t mida)
{
    if (!sortida || mida == 0) return 1;
    FILE *f = ObreFitxer(nom_fitxer, "rt");
    if (!f) {
        CopiaCadenaAcotada(sortida, per_defecte ? per_defecte : "", mida);
        return 1;
    }
    static const char *const kObre[] = {"<TITLE>", "<title>", "<Title>"};
    static const char *const kTanca[] = {"</TITLE>", "</title>", "</Title>"};
    char linia[512];
    std::string titol;
    bool trobat = false, acabat = false;
    while (!acabat && fgets(linia, sizeof linia, f)) {
        const char *inici = linia;
        if (!trobat) {
            // Of the three spellings, the one that stands first in the line wins, whatever its
            // order in the list.
            const char *primer = nullptr;
            for (const char *t : kObre) {
                const char *p = strstr(linia, t);
                if (p && (!primer || p < primer)) primer = p;
            }
            if (!primer) continue;
            trobat = true;
            inici = primer + 7;
        }
        // The search starts at inici, after the opening tag on the line that has it, so a closing
        // tag before that point is not taken for the end of the title.
        const char *fi = nullptr;
        for (const char *t : kTanca) {
            const char *p = strstr(inici, t);
            if (p && (!fi || p < fi)) fi = p;
        }
        if (fi) {
            titol.append(inici, fi);
            acabat = true;
        } else {
            // A title that goes on over several lines is joined with one blank in place of each
            // line end: "One" and "Two" on two lines give "One Two".
            std::string resta(inici);
            while (!resta.empty() && (resta.back() == '\n' || resta.back() == '\r')) resta.pop_back();
            titol += resta;
            titol += ' ';
        }
        // Leaves room for the dots and the NUL: with mida 20 the title is cut to 16 characters and
        // becomes 19 with "...". With mida 3 the title goes altogether and the dots are cut to
        // "..".
        if (titol.size() >= mida) {
            titol.resize(mida >= 4 ? mida - 4 : 0);
            titol += "...";
            if (titol.size() >= mida) titol.resize(mida - 1);
            acabat = true;
        }
    }
    fclose(f);
    // Without a title the output keeps what the caller put there, and the two steps below still
    // run on it, so it must hold a terminated text on entry. Decoding comes after the cut and can
    // only shorten the text, so mida still holds.
    if (trobat) CopiaCadenaAcotada(sortida, titol.c_str(), mida);
    DescodificaEntitats(sortida);
    GanxoANSIAIntern(sortida);
    return 0;
}

// Has two ways of working, chosen by flag 1: without it the tags are removed and the text between
// them stays; with it the attributes of the tags are kept too, without tag names and brackets.
// Both write over the text being read and return the same pointer.
char *HtmlATextPla(char *text, int flags)
{
    if (!text) return text;
    // Without attributes to flatten, only tags change a text: one with no '<' is left as it is unread.
    if (!(flags & 1) && !strchr(text, '<')) return text;
    // Set when an XML declaration was removed. In such a text "<br>" and "<p>" are ordinary
    // element names and give no line ends.
    bool xml = false;
    if (strncmp(text, "<?xml version=", 14) == 0) {
        char *fi = strchr(text, '>');
        if (fi) {
            fi++;
            if (*fi == '\r') fi++;
            if (*fi == '\n') fi++;
            memmove(text, fi, strlen(fi) + 1);
            xml = true;
        }
    }
    // The result is written over the text as it is read; an insertion never passes the read position,
    // so a paragraph mark with no room for its blank line gets a single line end.
    char *w = text;
    const char *r = text;
    // Inserts n characters only if they end at or before despres, the read position; otherwise it
    // writes nothing and returns false. Without this limit an insertion would overwrite text not
    // yet read.
    auto posa = [&](const char *s, size_t n, const char *despres) -> bool {
        if (w + n > despres) return false;
        memmove(w, s, n);
        w += n;
        return true;
    };
    if (!(flags & 1)) {
        while (*r) {
            if (*r != '<') {
                *w++ = *r++;
                continue;
            }
            // A run of '>' is taken as part of the tag: "<b>>x" leaves just "x".
            const char *tanca = strchr(r, '>');
            if (!tanca) break;
            while (tanca[1] == '>') tanca++;
            const char *tag = r;
            size_t llarg = size_t(tanca - tag) + 1;
            r = tanca + 1;
            if (!xml && (strncmp(tag, "<br>", 4) == 0 || strncmp(tag, "<br ", 4) == 0)) {
                posa("\r\n", 2, r);
            } else if (!xml && (strncmp(tag, "<p>", 3) == 0 || strncmp(tag, "<p ", 3) == 0)) {
                // A "<p>" at the very start frees 3 bytes, too few for the 4 of a blank line, so
                // it gets 2. After an earlier tag has been removed, as in "<b></b><p>", all 4 fit.
                if (!posa("\r\n\r\n", 4, r)) posa("\r\n", 2, r);
            } else if ((flags & 2) && llarg > 1 && tag[1] == '/') {
                posa("\r\n", 2, r);
            }
        }
        memmove(w, r, strlen(r) + 1); // the text after a '<' that has no '>' stays
        return text;
    }

    // Attribute text: tags flattened to their attribute assignments.
    while (*r) {
        char c = *r;
        if (c == '\r' || c == '\n') {
            r++;
            continue;
        }
        if (c != '<') {
            *w++ = *r++;
            continue;
        }
        // Remembered before the tag name is skipped, for the line end that flag 2 may add at the
        // closing '>'.
        bool tancament = r[1] == '/';
        r++;
        while (*r && *r != ' ' && *r != '\t' && *r != '>') r++; // the tag name
        if (*r == ' ' || *r == '\t') r++;
        // These three variables carry the state within one tag: the open quote, if any, whether a
        // value is being read, and whether that value has no quotes. With flags 1, "<a href="x"
        // id=y>z" becomes "href="x" id=yz".
        bool valor_sense_cometes = false;
        char cometa = 0;
        bool en_valor = false;
        while (*r) {
            c = *r;
            // Inside quotes a '>', '/', '=' or blank is plain text, and just the same kind of
            // quote ends the value. Line ends are dropped even here, so a value broken over two
            // lines is joined.
            if (cometa) {
                if (c == cometa) {
                    *w++ = *r++;
                    cometa = 0;
                    en_valor = false;
                    if (flags & 4) posa("\r\n", 2, r);
                } else if (c == '\r' || c == '\n') {
                    r++;
                } else {
                    *w++ = *r++;
                }
                continue;
            }
            if (c == '>') {
                r++;
                if ((flags & 2) && tancament && valor_sense_cometes && en_valor) posa("\r\n", 2, r);
                break;
            }
            // Outside quotes a '/' is dropped, so the end of a tag such as "<br />" leaves no
            // slash behind.
            if (c == '/' || c == '\r' || c == '\n') {
                r++;
                continue;
            }
            if (c == '=') {
                *w++ = *r++;
                // The character right after the '=' settles how the value ends: at the matching
                // quote, or else at a blank, a tab or the '>'.
                if (*r == '"' || *r == '\'') {
                    cometa = *r;
                    *w++ = *r++;
                    valor_sense_cometes = false;
                } else {
                    valor_sense_cometes = true;
                }
                en_valor = true;
                continue;
            }
            // A blank ends an unquoted value. With flag 4 the line end goes before that blank,
            // which is itself kept.
            if ((c == ' ' || c == '\t') && en_valor && valor_sense_cometes) {
                en_valor = false;
                if (flags & 4) posa("\r\n", 2, r);
                *w++ = *r++;
                continue;
            }
            *w++ = *r++;
        }
    }
    *w = 0;
    return text;
}

// A text that begins with "<html>" is taken as HTML already and just loses its wrappers; other
// text is escaped. The caller's buffer must hold espai bytes beyond the text and its NUL.
int PreparaTextPerHTML(char *text, size_t espai)
{
    if (!text) return 0;
    if (ComencaSenseMajuscules(text, "<html>")) {
        memmove(text, text + 6, strlen(text + 6) + 1);
        // Cuts a closing tag off the end, looking past blanks and line ends after it. If the text
        // does not end in that tag, nothing changes, trailing blanks included.
        auto treu_final = [&](const char *marca) {
            size_t n = strlen(text);
            while (n > 0 && (EsBlanc(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
            size_t m = strlen(marca);
            if (n >= m && IgualsSenseMajusculesN(text + n - m, marca, m)) text[n - m] = 0;
        };
        // This must come before the "</pre>" below, which is looked for just at the end of the
        // text: "<html><pre>a</pre></html>" loses "</html>" first and ends as "a".
        treu_final("</html>");
        size_t inici = 0;
        while (EsBlanc(text[inici]) || text[inici] == '\r' || text[inici] == '\n') inici++;
        if (ComencaSenseMajuscules(text + inici, "<pre>")) {
            memmove(text, text + inici + 5, strlen(text + inici + 5) + 1);
            treu_final("</pre>");
        }
        return 0;
    }
    return EscapaTextXMLEnLloc(text, strlen(text) + 1 + espai);
}

// The value is copied down to the start of the same buffer. Within it ">>" stands for one '>':
// with "<ARG=", the text "x<ARG=a>>b>y" becomes "a>b". A marker that is missing or not closed
// gives an empty text.
char *ExtreuValorMarca(char *text, const char *obertura)
{
    if (!text) return text;
    char *p = obertura && *obertura ? CercaSubcadenaSenseMajuscules(text, obertura) : nullptr;
    if (!p) {
        *text = 0;
        return text;
    }
    const char *r = p + strlen(obertura);
    char *w = text;
    for (;;) {
        if (*r == 0) { // no closing '>'
            *text = 0;
            return text;
        }
        if (*r == '>') {
            if (r[1] == '>') {
                *w++ = '>';
                r += 2;
                continue;
            }
            break;
        }
        *w++ = *r++;
    }
    *w = 0;
    return text;
}

// Follows the closing rule of ExtreuValorMarca without changing the text: a marker counts only
// when a single '>' ends it, so "<ARG=a>>" gives 0.
int HiHaMarca(const char *text, const char *obertura)
{
    if (!text || !obertura || !*obertura) return 0;
    const char *p = CercaSubcadenaSenseMajuscules((char *)text, obertura);
    if (!p) return 0;
    for (p += strlen(obertura); *p; p++) {
        if (*p != '>') continue;
        if (p[1] == '>') {
            // Steps over the first '>' of the pair, and the loop's own step takes the second.
            p++;
            continue;
        }
        return 1;
    }
    return 0;
}

int HexAByte(const char *text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (!text) return -1;
    // The first digit is checked before the second is read, so an empty text is not read past its
    // NUL. Characters after the second are ignored: "12z" gives 1 * 16 + 2 = 18.
    int a = digit(text[0]);
    if (a < 0) return -1;
    int b = digit(text[1]);
    if (b < 0) return -1;
    return a * 16 + b;
}

int NomColorAHex(COLORREF *color, const char *text)
{
    // Set before anything can fail, so the caller finds 0 in the colour whenever 1 is returned.
    if (color) *color = 0;
    if (!color || !text) return 1;
    const char *hex = text;
    if (text[0] != '#') {
        hex = nullptr;
        // The comparison runs over the whole name field, not just the keyword's length, so that
        // "redder" is not taken for "red".
        for (const ColorCSS &c : kColors)
            if (IgualsSenseMajusculesN(text, c.nom, sizeof c.nom)) {
                hex = c.valor;
                break;
            }
        if (!hex) return 1;
    }
    // Makes sure that the pairs at 1, 3 and 5 lie inside the text. Longer texts are accepted, and
    // what follows the sixth digit is ignored.
    if (strlen(hex) < 7) return 1;
    // A COLORREF keeps red in its lowest byte, the reverse of the written order: "#ff8000" gives
    // 0x0080FF.
    int r = HexAByte(hex + 1), g = HexAByte(hex + 3), b = HexAByte(hex + 5);
    if (r < 0 || g < 0 || b < 0) return 1;
    *color = COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
    return 0;
}

// The inverse of NomColorAHex for "#" texts: 0x0080FF gives "#FF8000". The masks keep each part to
// two digits, so the text and its NUL fill exactly 8 bytes.
char *ColorAHex(char *sortida, COLORREF color)
{
    snprintf(sortida, 8, "#%02X%02X%02X", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
             unsigned((color >> 16) & 0xFF));
    return sortida;
}

// Each bare '&' makes the text 4 bytes longer, and no size is passed to check against, so the
// caller must allow for that growth.
char *EscapaAmpersandsHTML(char *text)
{
    if (!text) return text;
    for (char *p = strchr(text, '&'); p; p = strchr(p, '&')) {
        // An '&' is taken to open an entity when a ';' comes before any blank or the end, whatever
        // the name. So "a&b;" stays as it is, while "a & b" becomes "a &amp; b".
        const char *q = p + 1;
        while (*q && *q != ';' && *q != ' ') q++;
        if (*q == ';') {
            p++;
            continue;
        }
        memmove(p + 5, p + 1, strlen(p + 1) + 1);
        memcpy(p, "&amp;", 5);
        p += 5;
    }
    return text;
}

// Each line end makes the text 8 bytes longer, as one character becomes nine. Buffers under 10
// bytes cannot hold a marker and its NUL, and are left alone.
char *EscapaTextREL(char *text, size_t mida)
{
    if (!text || mida < 10) return text;
    static const char kMarca[] = " <br REL>";
    for (size_t i = 0; text[i]; i++) {
        if (text[i] != '\n') continue;
        size_t llarg = strlen(text);
        // When the longer text would not fit, its end is cut first: with mida 20 it is cut to 11
        // characters, and the marker then makes it 19 and the NUL 20.
        if (llarg + 9 >= mida) {
            text[mida - 9] = 0;
            // The cut took away the line end itself, so there is nothing left to encode.
            if (i >= mida - 9) break;
            llarg = mida - 9;
        }
        memmove(text + i + 9, text + i + 1, llarg - i); // the rest with its NUL
        memcpy(text + i, kMarca, 9);
        // With the loop's own step this lands just after the marker.
        i += 8;
    }
    return text;
}

// Reads from a copy and writes into the text, which cannot outgrow its buffer because each
// replacement is shorter than what it replaces. If the copy cannot be allocated, a message is
// shown and the text is returned unchanged.
char *DesescapaTextREL(char *text)
{
    if (!text) return text;
    size_t n = strlen(text);
    char *copia = (char *)malloc(n + 1);
    if (!copia) {
        MessageBoxA(GetActiveWindow(), "\n\aNo memory", nullptr, MB_OK | MB_ICONERROR);
        return text;
    }
    memcpy(copia, text, n + 1);
    char *w = text;
    for (const char *r = copia; *r;) {
        // The marker is matched without regard to case. A backslash before a double quote is also
        // removed here, which EscapaTextREL does not add.
        if (IgualsSenseMajusculesN(r, " <br REL>", 9)) {
            *w++ = '\n';
            r += 9;
        } else if (r[0] == '\\' && r[1] == '"') {
            *w++ = '"';
            r += 2;
        } else {
            *w++ = *r++;
        }
    }
    *w = 0;
    free(copia);
    return text;
}
