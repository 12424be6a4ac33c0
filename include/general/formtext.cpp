// Quoting, escapes and text layout.
#include "general/formtext.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/carac.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "general/winsis.h"

namespace {

// Separators of words in abbreviations and significant characters.
bool EsSeparadorParaula(char c) { return c && strchr(" \t.,;:\"", c) != nullptr; }

// Copies the result with its NUL and checks no size, so the destination must be large enough.
// Because value is a separate string, callers may build it from the same buffer that they
// overwrite here.
char *EscriuFormtext(char *text, const std::string &value)
{
    memcpy(text, value.c_str(), value.size() + 1);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Quotes.

char *EncometaCadenaDobles(char *text, int n)
{
    // Quotes the first n characters and drops the rest; a negative n, or one beyond the length,
    // takes the whole text. The buffer needs count + 3 bytes: abcdef with n = 3 becomes "abc" in 6
    // bytes.
    size_t length = strlen(text);
    size_t count = (n < 0 || size_t(n) > length) ? length : size_t(n);
    memmove(text + 1, text, count);
    text[0] = '"';
    text[count + 1] = '"';
    text[count + 2] = '\0';
    return text;
}

// Doubles each opening or closing character found inside, so a"b becomes "a""b". In the worst case
// the buffer needs twice the length plus 3 bytes.
char *EncometaCadena(char *text, char opening, char closing)
{
    std::string r(1, opening);
    for (const char *p = text; *p; p++) {
        r += *p;
        if (*p == opening || *p == closing) r += *p;
    }
    r += closing;
    return EscriuFormtext(text, r);
}

// Leading blanks go even when no quotes are added. Unlike EncometaCadena, quotes inside the text
// are not doubled.
char *EncometaSiConteSeparadors(char *text, char opening, char closing)
{
    TreuBlancsInicials(text);
    if (strpbrk(text, " \"-")) {
        std::string r = std::string(1, opening) + text + closing;
        EscriuFormtext(text, r);
    }
    return text;
}

int TeBlancsExtrems(const char *text)
{
    if (!text || !*text) return 0;
    if (EsBlanc(text[0])) return 1;
    size_t length = strlen(text);
    return length > 1 && EsBlanc(text[length - 1]);
}

char *EncometaSiTeBlancsExtrems(char *text)
{
    if (TeBlancsExtrems(text)) EncometaCadenaDobles(text, -1);
    return text;
}

char *EncometaValorINI(char *text)
{
    // A value that already starts with a quote gets an outer pair too, since Windows strips one
    // surrounding pair when it reads a profile value.
    if (text && (TeBlancsExtrems(text) || text[0] == '"')) EncometaCadenaDobles(text, -1);
    return text;
}

namespace {

char *EncometaDinamic(char **text, char *(*encometa)(char *))
{
    if (!*text) return nullptr;
    // Three more bytes hold two quotes and the NUL, the most that either quoting function needs.
    // The block may move, so earlier copies of the pointer are no longer valid.
    char *grown = (char *)realloc(*text, strlen(*text) + 3);
    if (!grown) {
        // A failed realloc leaves the old block intact, so the caller keeps its text, unquoted.
        MostraErrorMancaMemoria();
        return *text;
    }
    *text = grown;
    return encometa(grown);
}

} // namespace

char *EncometaCadenaDinamicaSiTeBlancs(char **text) { return EncometaDinamic(text, EncometaSiTeBlancsExtrems); }
char *EncometaValorINIDinamic(char **text) { return EncometaDinamic(text, EncometaValorINI); }

// Acts only when the text starts with the quote; the closing one is removed if present, so "abc
// without its end still gives abc. A lone quote stays as it is.
static char *TreuExtrems(char *text, char quote)
{
    if (!text || text[0] != quote || text[1] == '\0') return text;
    size_t length = strlen(text);
    memmove(text, text + 1, length); // the NUL comes along
    length--;
    if (length > 0 && text[length - 1] == quote) text[length - 1] = '\0';
    return text;
}

char *TreuCometesExtremes(char *text) { return TreuExtrems(text, '"'); }
char *TreuApostrofsExtrems(char *text) { return TreuExtrems(text, '\''); }

char *EncometaArgumentOrdres(char *out, const char *text)
{
    // The quoted form takes two bytes more than the text; out may be text itself.
    if (strpbrk(text, " \t()&|<>^@")) return EscriuFormtext(out, std::string("\"") + text + "\"");
    return EscriuFormtext(out, text);
}

// ---------------------------------------------------------------------------------------------------
// Escapes.

namespace {

// Rewrites the text in place while reading from a copy; the result is never longer than the
// source. An unknown pair such as \q becomes q under the C rules and stays \q otherwise.
char *Interpreta(char *text, bool c_rules)
{
    if (!text || strlen(text) < 2) return text;
    char *copy = strdup(text);
    if (!copy) {
        MostraErrorMancaMemoria();
        return text;
    }
    char *w = text;
    for (const char *r = copy; *r;) {
        if (*r != '\\' || r[1] == '\0') {
            *w++ = *r++;
            continue;
        }
        // A value of 0 marks a pair with no translation in the current mode, as \a, \b and \f are
        // outside the C rules.
        char c = r[1], value = 0;
        switch (c) {
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case 'a': value = c_rules ? '\a' : 0; break;
        case 'b': value = c_rules ? '\b' : 0; break;
        case 'f': value = c_rules ? '\f' : 0; break;
        default: break;
        }
        if (value) {
            *w++ = value;
        } else if (c_rules) {
            *w++ = c;
        } else {
            *w++ = '\\';
            *w++ = c;
        }
        // Both characters are consumed together, so the second backslash of a pair cannot start
        // another escape.
        r += 2;
    }
    *w = '\0';
    free(copy);
    return text;
}

char LletraEscapament(char c)
{
    switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
    }
}

} // namespace

char *InterpretaSequenciesEscapament(char *text) { return Interpreta(text, false); }
char *InterpretaSequenciesC(char *text) { return Interpreta(text, true); }

// Escapes in place within size bytes, NUL included, giving up the tail when space runs out. With
// size 5, the characters a, b, newline, c lose the c and become ab\n, four characters and the NUL.
char *EscapaCaractersControl(char *text, size_t size)
{
    if (!text || size == 0) return text;
    size_t length = strlen(text);
    for (size_t i = 0; i < length; i++) {
        char letter = LletraEscapament(text[i]);
        if (!letter) continue;
        // One more character must fit within size - 1: drop the tail, but never the character at hand.
        while (length + 1 > size - 1 && length > i + 1) text[--length] = '\0';
        // The character is now the last one and its escape still does not fit, so it is removed
        // rather than left unescaped.
        if (length + 1 > size - 1) {
            text[i] = '\0';
            break;
        }
        memmove(text + i + 1, text + i, length - i + 1);
        text[i] = '\\';
        text[i + 1] = letter;
        length++;
        // Steps over the letter just written; a quote or backslash would otherwise be escaped
        // again.
        i++;
    }
    return text;
}

char *DesescapaCaractersControl(char *text)
{
    if (!text || !text[0] || !text[1]) return text;
    // The two tables run in parallel: a letter's index in the first selects its control character
    // in the second.
    static const char kLletres[] = "abfnrt", kCaracters[] = "\a\b\f\n\r\t";
    size_t j = 0;
    for (size_t i = 0; text[i]; i++) {
        if (text[i] != '\\') {
            text[j++] = text[i];
            continue;
        }
        char c = text[++i];
        // This test must come before strchr, which would match the table's own terminating NUL.
        if (!c) break; // a backslash at the very end is dropped
        const char *p = strchr(kLletres, c);
        text[j++] = p ? kCaracters[p - kLletres] : c;
    }
    text[j] = '\0';
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Lines and words.

int SeparaLinies(char *text, char ***lines, size_t *longest)
{
    const size_t kPas = 65536;
    char **array = nullptr;
    size_t room = 0;
    if (lines) {
        *lines = nullptr;
        array = (char **)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, kPas * sizeof(char *)));
        if (!array) {
            MostraErrorMancaMemoria();
            if (longest) *longest = 0;
            return 0;
        }
        room = kPas;
        array[0] = text;
    }
    int count = 0;
    size_t max_length = 0;
    char *p = text;
    while (*p) {
        char *start = p;
        while (*p && *p != '\r' && *p != '\n') p++;
        size_t length = size_t(p - start);
        if (length > max_length) max_length = length;
        count++;
        // CR LF counts as one line end, and so does a lone CR or LF.
        if (*p == '\r' && p[1] == '\n') p += 2;
        else if (*p) p++;
        if (array) {
            // The end pointer takes a slot of its own, so count lines need count + 1 entries.
            if (size_t(count) + 1 > room) {
                char **grown = (char **)ReassignaMemoriaGlobal(array, (room + kPas) * sizeof(char *), GMEM_MOVEABLE);
                if (!grown) {
                    AlliberaMemoriaGlobal(array);
                    MostraErrorMancaMemoria();
                    if (longest) *longest = 0;
                    return 0;
                }
                array = grown;
                room += kPas;
            }
            array[count] = p; // the next line's start, or the end of the text after the last line
        }
    }
    if (array) {
        array[count] = p;
        *lines = array;
    }
    if (longest) *longest = max_length;
    return count;
}

// Breaks text at spaces and turns its own line ends into spaces, changing the caller's buffer. A
// width of 20 allows 19 characters a line, or 11 with indent.
char *TallaTextEnLinies(char *text, int width, char *out, size_t size, int indent)
{
    if (!out || size == 0) return out;
    for (char *p = text; *p; p++)
        if (*p == '\r' || *p == '\n') *p = ' ';
    int room_chars = indent ? width - 9 : width - 1;
    size_t room = room_chars > 0 ? size_t(room_chars) : 1; // a line holds at least one character
    const char *line_break = indent ? "\n\t" : "\n";
    std::string o = indent ? " " : "";
    const char *rest = text;
    bool full = false;
    auto append = [&](const std::string &piece) {
        if (o.size() + piece.size() > size - 1) {
            // When a piece no longer fits, the remaining space is filled with raw characters from
            // rest, which still points at the start of that piece. With size 8 and room 5, hello
            // world gives hello, a line break and w.
            o.append(rest, strnlen(rest, size - 1 - (o.size() < size - 1 ? o.size() : size - 1)));
            full = true;
            return false;
        }
        o += piece;
        return true;
    };
    while (!full && strlen(rest) > room) {
        // The search starts at room itself, which is a valid index as rest is longer, so a word of
        // exactly room characters stays whole. The space at the cut is dropped.
        size_t cut = room;
        while (cut > 0 && rest[cut] != ' ') cut--;
        if (rest[cut] == ' ') {
            if (!append(std::string(rest, cut) + line_break)) break;
            rest += cut + 1;
        } else {
            // No space was found, so the word is split at room and no character is lost.
            if (!append(std::string(rest, room) + line_break)) break;
            rest += room;
        }
    }
    if (!full) append(rest);
    // Needed when size is 1 and the initial indent space alone is already too much.
    if (o.size() > size - 1) o.resize(size - 1);
    return EscriuFormtext(out, o);
}

int ComptaParaules(const char *text)
{
    if (!text) return 0;
    int n = 0;
    for (const char *p = text; *p; p++)
        if (!EsBlanc(*p) && (p == text || EsBlanc(p[-1]))) n++;
    return n;
}

int ComptaCaractersSignificatius(const char *text)
{
    if (!text) return 0;
    int n = 0;
    for (const char *p = text; *p; p++)
        if (!EsSeparadorParaula(*p)) n++;
    return n;
}

char *TreuDarreraParaula(char *text)
{
    if (!text) return text;
    // Drops trailing blanks, then the word, then the blanks before it; a single word leaves an
    // empty text.
    size_t n = strlen(text);
    while (n > 0 && EsBlanc(text[n - 1])) n--;
    while (n > 0 && !EsBlanc(text[n - 1])) n--;
    while (n > 0 && EsBlanc(text[n - 1])) n--;
    text[n] = '\0';
    return text;
}

char *NormalitzaBlancs(char *text)
{
    if (!text) return text;
    char *w = text;
    for (const char *r = text; *r; r++) {
        char c = *r == '\t' ? ' ' : *r;
        // Compares with the last character written, not read, so a tab next to a space also
        // collapses. One leading space survives.
        if (c == ' ' && w > text && w[-1] == ' ') continue;
        *w++ = c;
    }
    *w = '\0';
    return text;
}

// Each run of digits becomes one replacement: a12b3 with # gives a#b#. A longer replacement needs
// room in the buffer.
char *SubstitueixNombres(char *text, const char *replacement)
{
    std::string r;
    for (const char *p = text; *p;) {
        if (*p >= '0' && *p <= '9') {
            while (*p >= '0' && *p <= '9') p++;
            r += replacement;
        } else {
            r += *p++;
        }
    }
    return EscriuFormtext(text, r);
}

// Takes character k of each word, or _ where the word is shorter, and returns the number of words
// handled. No NUL is added to out.
int ExtreuLletraParaules(const char *text, int k, char *out, int limit)
{
    int w = 0;
    const char *p = text;
    while (*p && w < limit) {
        while (*p && EsSeparadorParaula(*p)) p++;
        if (!*p) break;
        const char *start = p;
        while (*p && !EsSeparadorParaula(*p)) p++;
        out[w++] = (k >= 0 && k < p - start) ? start[k] : '_';
    }
    return w;
}

// Returns 1 when the text is simply copied, with _ for separators, and 0 when it is abbreviated;
// out needs length + 1 bytes. Each word gets an equal share of places, rounded up: Open file in 6
// places gives 3 to each and takes Ope and fil before conversion.
int AbreujaText(const char *text, char *out, int length)
{
    if (length < 0) length = 0;
    if (length > 256 || ComptaCaractersSignificatius(text) < length) {
        int i = 0;
        for (; i < length && text[i]; i++) out[i] = EsSeparadorParaula(text[i]) ? '_' : text[i];
        out[i] = '\0';
        return 1;
    }
    int n = ComptaParaules(text);
    // Keeps the division below from dividing by zero when the text has no words.
    if (n < 1) n = 1;
    int share = (length + n - 1) / n;
    // Counted by separators rather than blanks, as ExtreuLletraParaules does, so a,b is two words
    // here but one for n. Places beyond length are skipped below.
    int words = 0;
    for (const char *p = text; *p; p++)
        if (!EsSeparadorParaula(*p) && (p == text || EsSeparadorParaula(p[-1]))) words++;
    std::vector<char> letters(size_t(words) + 1);
    memset(out, '_', size_t(length));
    for (int i = 0; i < share; i++) {
        int got = ExtreuLletraParaules(text, i, letters.data(), words);
        for (int w = 0; w < got; w++) {
            int at = i + w * share;
            if (at < length) out[at] = CaracterIdentificador(MajusculaAmbAccents(letters[size_t(w)]));
        }
    }
    out[length] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Multi-strings. The first text is always stepped over, even when it is empty.

int SeparaCadenaEnMultiCadena(char *text, char c)
{
    size_t length = strlen(text);
    int n = 1;
    for (size_t i = 0; i < length; i++)
        if (text[i] == c) {
            text[i] = '\0';
            n++;
        }
    // The second NUL ends the list, so the buffer needs length + 2 bytes.
    text[length + 1] = '\0';
    return n;
}

int UneixMultiCadena(char *multi, char c)
{
    char *p = multi + strlen(multi);
    int n = 1;
    // p stands on the NUL of the current text; another NUL right after it ends the list.
    while (p[1]) {
        *p = c;
        p += strlen(p + 1) + 1;
        n++;
    }
    return n;
}

// Points at the NUL that closes the list, which is where a further text could be appended.
char *DonaFinalMultiCadena(const char *multi)
{
    const char *p = multi + strlen(multi) + 1;
    while (*p) p += strlen(p) + 1;
    return (char *)p;
}

size_t DonaMidaMultiCadena(const char *multi) { return size_t(DonaFinalMultiCadena(multi) - multi) + 1; }

int ComptaCadenesMultiCadena(const char *multi)
{
    int n = 1;
    for (const char *p = multi + strlen(multi) + 1; *p; p += strlen(p) + 1) n++;
    return n;
}

char *DonaCadenaNMultiCadena(const char *multi, int n)
{
    const char *p = multi;
    for (int i = 0; i < n; i++) {
        // An n past the end yields the final empty text instead of running beyond the list.
        if (i > 0 && *p == '\0') break; // the final empty text: nothing beyond it
        p += strlen(p) + 1;
    }
    return (char *)p;
}

char *DuplicaMultiCadena(const char *multi)
{
    size_t size = DonaMidaMultiCadena(multi);
    char *copy = (char *)malloc(size);
    if (copy) memcpy(copy, multi, size);
    return copy;
}

// The pointers lead into multi, so only the array is to be freed, and multi must outlive it.
// Unlike in the functions above, an empty first text gives null and a count of 0.
char **DonaPunterosMultiCadena(uint32_t *count, const char *multi)
{
    *count = 0;
    if (!multi || !*multi) return nullptr;
    uint32_t n = uint32_t(ComptaCadenesMultiCadena(multi));
    char **pointers = (char **)malloc(n * sizeof(char *));
    if (!pointers) return nullptr;
    const char *p = multi;
    for (uint32_t i = 0; i < n; i++) {
        pointers[i] = (char *)p;
        p += strlen(p) + 1;
    }
    *count = n;
    return pointers;
}

WCHAR *MultiCadenaAWide(const char *multi)
{
    size_t size = DonaMidaMultiCadena(multi);
    // One WCHAR per source byte is enough, since an ANSI character never converts to more units
    // than it has bytes.
    WCHAR *wide = (WCHAR *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 2 * size));
    if (!wide) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    size_t at = 0;
    const char *p = multi;
    do {
        int n = TextANSIAWide(p, wide + at, int(size - at));
        if (n == 0) {
            char error[512];
            if (DonaTextDarrerErrorSistema(error, sizeof error) != 0) error[0] = '\0';
            AlliberaMemoriaGlobal(wide);
            MostraMissatgeError(error);
            return nullptr;
        }
        // The count n has to include the NUL, so that the next text starts after it.
        at += size_t(n);
        p += strlen(p) + 1;
    } while (*p);
    wide[at] = 0;
    return wide;
}

// Returns an array whose first entry is also the start of the single copied text: release
// fields[0] and then the array.
char **SeparaCadenaEnLlista(uint32_t *count, const char *text, const char *separator)
{
    *count = uint32_t(ComptaSubcadena(text, separator)) + 1;
    char *copy = strdup(text);
    char **fields = copy ? (char **)malloc(*count * sizeof(char *)) : nullptr;
    if (!fields) {
        free(copy);
        *count = 0;
        return nullptr;
    }
    uint32_t found = 0;
    char *state = nullptr;
    for (char *field = strtok_s(copy, separator, &state); field && found < *count;
         field = strtok_s(nullptr, separator, &state))
        fields[found++] = field;
    // Every field must be there, the first one at the start of the copy that it owns.
    if (found < *count || fields[0] != copy) {
        free(copy);
        free(fields);
        *count = 0;
        return nullptr;
    }
    return fields;
}

// ---------------------------------------------------------------------------------------------------
// Labels and small helpers.

char *TreuAmpersand(char *out, const char *text)
{
    if (EsCadenaBuida(text)) {
        out[0] = '\0';
        return out;
    }
    // Only the first & goes, so A && B becomes A & B.
    const char *amp = strchr(text, '&');
    if (!amp) return EscriuFormtext(out, text);
    std::string r(text, size_t(amp - text));
    r += amp + 1;
    return EscriuFormtext(out, r);
}

char *TreuPuntsSuspensius(char *out, const char *text)
{
    size_t length = strlen(text);
    if (length >= 3 && strcmp(text + length - 3, "...") == 0) return EscriuFormtext(out, std::string(text, length - 3));
    return EscriuFormtext(out, text);
}

char *TreuCaracterFinal(char *text, char c)
{
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == c) text[length - 1] = '\0';
    return text;
}

char *CopiaSenseCaracterFinal(char *out, const char *text, char c)
{
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == c) length--;
    return EscriuFormtext(out, std::string(text, length));
}

int XorCadena(const char *text)
{
    unsigned char x = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) x ^= *p;
    return x;
}

// The text must start with two hex digits in either case; nothing is checked. The comparisons rely
// on digits coming before capitals and capitals before small letters: 7f gives 7 * 16 + 15 = 127.
char DonaByteDeDigitsHex(const char *text)
{
    auto value = [](char c) {
        if (c < 'A') return c - '0';
        if (c < 'a') return c - 'A' + 10;
        return c - 'a' + 10;
    };
    return char(value(text[0]) * 16 + value(text[1]));
}
