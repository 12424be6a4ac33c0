// HTML into a RichEdit control. One pass over the text: runs of characters go in at the caret, tags change
// the character format (through two small stacks), the paragraph format, or insert line breaks; tables are
// read into a model and streamed in as RTF. Every scan stops at the text's end, wherever it is.
#include "general/htm2rich.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <richedit.h>

#include <windowsx.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/cerca.h"
#include "general/executa.h"
#include "general/htmltext.h"
#include "general/missatge.h"

// Turns HTML into the contents of a RichEdit control and makes the links in it clickable.
// HtmlARichEdit walks the text once with a Render as its state, gathers text into a run, flushes
// that run before acting on a tag, and offers the tag to the text, format, list and table handlers
// in turn. Link handlers record position and target in list 0 of a global array; the subclassed
// window procedure later looks up the mouse position in the list that LlistaEnllacosActual
// selects. Default formatting must be set before a conversion, which starts from it, and the lists
// last until AlliberaEnllacosHtml.
uint32_t LlistaEnllacosActual = 0;

namespace {

// Array of g_n_llistes link lists, moved by realloc when it grows, so pointers and references to
// its elements do not outlive a call to DimensionaLlistesEnllacos.
LLISTA_ENLLACOS_HTML *g_llistes = nullptr;
uint32_t g_n_llistes = 0;
// A one-shot permission: a successful subclassing clears it, and PermetSubclassificacioEnllacos
// sets it again for the next control.
bool g_subclassificacio = true;
// The previous procedure of each subclassed control; never taken apart: a destructor run at exit cost the
// pages of its code in every program.
std::vector<std::pair<HWND, WNDPROC>> &g_procediments = *new std::vector<std::pair<HWND, WNDPROC>>;

const uint32_t kMaxNivells = 10;
// HTML is outside input. A span is at most 1,000 columns, as browsers read "colspan"; a table has at most
// 1,000 columns, cells past them end in the last one.
const uint32_t kMaxExtensio = 1000;
const uint32_t kMaxColumnes = 1000;
// The largest HTML size whose font Rich Edit can show (1,638 points).
const double kMidaHtmlMaxima = 140;
// A column is at most 22 inches wide (31,680 twips), the widest page a word processor lays out.
const double kAmpladaMaximaTwips = 31680;

// A null control makes the call a no-op that gives 0, which lets the same conversion run without a
// window to get the title and the counts.
LRESULT Envia(HWND c, UINT m, WPARAM w, LPARAM l) { return c ? SendMessageA(c, m, w, l) : 0; }

bool Comença(const std::string &tag, const char *nom) { return _strnicmp(tag.c_str(), nom, strlen(nom)) == 0; }
bool Igual(const std::string &tag, const char *nom) { return _stricmp(tag.c_str(), nom) == 0; }
// The exact name, or the name, a blank and attributes.
bool Es(const std::string &tag, const char *nom)
{
    // Testing for a space alone is enough because both tag readers have already turned tabs and
    // line breaks into spaces. The separator test keeps "p" from matching "pre".
    size_t n = strlen(nom);
    return Igual(tag, nom) || (tag.size() > n && _strnicmp(tag.c_str(), nom, n) == 0 && tag[n] == ' ');
}

// The value of an attribute (" href=" and the like), its length bounded; false when absent.
bool Atribut(const std::string &tag, const char *nom, std::string &valor, size_t maxim)
{
    // The searched name carries its leading blank and its equals sign, so " href=" is not found
    // inside a longer attribute name that merely ends in href.
    const char *p = CercaSubcadenaSenseMajuscules(tag.c_str(), nom);
    if (!p) return false;
    p += strlen(nom);
    // The call receives the address of p and may move it, so the value must be copied from p after
    // this line, not from the position computed before.
    int n = DonaLlargadaPrimeraParaula(&p);
    valor.assign(p, size_t(n));
    if (valor.size() > maxim) valor.resize(maxim);
    return true;
}

// Reads an unsigned decimal, skipping opening quotes. A sign is refused, so a relative size such
// as "+1" gives false and leaves v as it was. from_chars ignores the locale, so the point is the
// decimal mark on a system that writes commas too.
bool LlegeixDoubleHtm2rich(const char *p, double &v)
{
    while (*p == '"') p++;
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
    const char *fi = p;
    while ((*fi >= '0' && *fi <= '9') || *fi == '.') fi++;
    // The collected piece may hold several points; from_chars stops at the second, so "1.2.3"
    // reads as 1.2.
    std::string t(p, fi);
    if (t[0] == '.') t = "0" + t;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc();
}

// An entity after '&': consumes its name and the ';' (at most six characters, never past the end).
const char *Entitat(const char *p, std::string &sortida)
{
    const char *q = p;
    size_t n = 0;
    while (*q && *q != ';' && n < 6) q++, n++;
    std::string nom(p, q);
    if (*q == ';') {
        int c = DonaCaracterEntitatHTML(nom.c_str());
        // A code of 0 or less adds nothing to the output, yet the name and its semicolon are still
        // consumed.
        if (c > 0) sortida += char(c);
        return q + 1;
    }
    return q;
}

// Escapes what RTF reads as its own syntax, so that a cell's text stays text.
std::string TextRtf(const std::string &t)
{
    // For example a{b} becomes a\{b\}. Only cell text may pass through here: the control words
    // that tags add to a cell must keep their bare backslash.
    std::string o;
    for (char c : t) {
        if (c == '\\' || c == '{' || c == '}') o += '\\';
        o += c;
    }
    return o;
}

// What one font or link tag replaced. The bits in canvis tell which of the saved values are
// meaningful; the others hold defaults and must not be restored.
struct NivellFont {
    int canvis = 0; // 1 colour, 2 size, 4 face
    COLORREF color = 0;
    LONG alcada = 0;
    double mida_html = 1.6;
    char font[32] = "";
};

// The state of one conversion. Changing cf or pf has no effect on the control until AplicaCar or
// AplicaPar sends them.
struct Render {
    HWND control;
    const char *base;
    std::string salt;
    int flags;
    CHARFORMATA cf{};
    PARAFORMAT pf{};
    std::vector<NivellFont> fonts;
    std::vector<DWORD> estils;
    uint32_t nivell = 0;
    int tipus[kMaxNivells] = {};
    // The current size on the HTML scale, kept beside cf.yHeight because table column widths are
    // computed from it.
    double mida_html = 1.6;
    bool pre = false;
    // True while the current paragraph has no content yet; it keeps neighbouring block tags from
    // piling up blank lines.
    bool inici_paragraf = true;
    bool llegint_titol = false;
    int enllac = -1; // the link being read, in list 0
    bool dins_enllac = false;
    // Counts the characters that Insereix puts in; tables are streamed in by another route and are
    // not included.
    long n_car = 0;
    long n_linies = 0;
    std::string titol;
    bool te_titol = false;

    // With an empty selection the control keeps this format for the text inserted next at the
    // caret, so it must be sent before the run it applies to.
    void AplicaCar() { Envia(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf); }
    void AplicaPar()
    {
        // The mask limits the change to indent and numbering, leaving the other paragraph
        // properties of the control alone.
        pf.dwMask = PFM_STARTINDENT | PFM_NUMBERING;
        Envia(control, EM_SETPARAFORMAT, 0, (LPARAM)&pf);
    }
    void Insereix(const std::string &t)
    {
        if (t.empty()) return;
        // Replacing an empty selection inserts the text and leaves the caret after it, so
        // successive runs follow one another. The 0 keeps the insertion out of the undo history.
        Envia(control, EM_REPLACESEL, 0, (LPARAM)t.c_str());
        n_car += (long)t.size();
    }
    void SaltParagraf()
    {
        // Two breaks end the line and leave an empty one. A closing p followed by an opening p
        // gives a single gap, because the first call sets the flag and the second finds it set.
        if (!inici_paragraf) {
            Insereix(salt);
            Insereix(salt);
            n_linies += 2;
        }
        inici_paragraf = true;
    }
    void SaltLinia()
    {
        // At the start of a paragraph no break is written but the flag is cleared. In a list with
        // items a and b, the ul tag sets the flag, the first li uses it up without a break, and
        // the second li writes one.
        if (!inici_paragraf) {
            Insereix(salt);
            n_linies++;
        } else {
            inici_paragraf = false;
        }
    }
};

} // namespace

// Interpolates between the points of the whole sizes: 1.6 gives 7 + (10 - 7) * 0.6 = 8.8 points,
// and 3.5 gives 13. From 7 up each step adds 12 points. Sizes of 7 or more must leave before the
// table is read, since k + 1 would otherwise pass its last entry.
double MidaHtmlAPunts(double s)
{
    static const double kTaula[8] = {0, 7, 10, 12, 14, 18, 24, 36};
    if (s <= 0) return 7;
    if (s >= 7) return 36 + (s - 7) * 12;
    int k = (int)s;
    return kTaula[k] + (kTaula[k + 1] - kTaula[k]) * (s - k);
}

// A point is 20 twips, the unit of yHeight: 8.8 points give 176.
static LONG Twips(double punts) { return (LONG)std::lround(punts * 20); }

// Empties the control as well as resetting its default format. The effect bits are in the mask
// while dwEffects is 0, which switches bold, italic, underline and strikeout off.
int RestableixFormatRichEdit(HWND control)
{
    SetWindowTextA(control, "");
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE;
    // In twips: 9 points.
    cf.yHeight = 180;
    cf.crTextColor = 0;
    strcpy(cf.szFaceName, "Microsoft Sans Serif");
    SendMessageA(control, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
    return 0;
}

// Resets first, which deletes the text and clears the effects, then overrides colour, size and
// face. HtmlARichEdit reads the default format when it starts, so this belongs before the
// conversion. A null font is passed on as an empty face name.
int EstableixFormatRichEdit(HWND control, double mida_html, const char *font, COLORREF color)
{
    RestableixFormatRichEdit(control);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_SIZE | CFM_FACE;
    cf.crTextColor = color;
    cf.yHeight = Twips(MidaHtmlAPunts(mida_html));
    CopiaCadenaAcotada(cf.szFaceName, font ? font : "", 32);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
    return 0;
}

// The control calls this repeatedly until it delivers 0 bytes. The cookie holds the text and the
// offset already delivered: ten characters asked for in fours go out as 4, 4, 2 and then 0. The
// offset stops at the terminating NUL, so the remaining length is never negative.
DWORD CALLBACK LlegeixBlocRtf(DWORD_PTR cookie, LPBYTE buffer, LONG volgut, LONG *llegit)
{
    auto *c = reinterpret_cast<std::pair<const char *, size_t> *>(cookie);
    size_t queda = strlen(c->first + c->second);
    size_t n = std::min<size_t>(queda, volgut > 0 ? size_t(volgut) : 0);
    memcpy(buffer, c->first + c->second, n);
    c->second += n;
    if (llegit) *llegit = LONG(n);
    return 0;
}

int InsereixRtfRichEdit(HWND control, const char *rtf)
{
    // The cookie can live on the stack because SendMessage returns after the whole stream has been
    // read.
    std::pair<const char *, size_t> cookie{rtf ? rtf : "", 0};
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = LlegeixBlocRtf;
    // SFF_SELECTION puts the RTF in place of the selection; without it the stream would replace
    // the entire contents of the control.
    SendMessageA(control, EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&es);
    return 0;
}

// Frees what the record points to, not the record itself, which belongs to the caller. The final
// zeroing makes a second call harmless, and a table left half built by failed allocations can be
// released too, since its unset pointers are null.
void AlliberaTaulaHtml(TAULA_HTML *t)
{
    if (!t) return;
    for (uint32_t i = 0; i < t->n_files; i++) {
        free(t->files[i].llargades);
        free(t->files[i].amplades);
        free(t->files[i].extensions);
        free(t->files[i].rtf);
    }
    free(t->files);
    free(t->amplades_columna);
    free(t->amplades_acumulades);
    memset(t, 0, sizeof *t);
}

namespace {

// The table model is built in C++ containers and copied into the plain records at the end.
struct Cel {
    std::string rtf;
    uint32_t extensio = 1;
};
struct Fila {
    std::vector<Cel> cel;
};

bool AcabaEnCell(const std::string &t) { return t.size() >= 6 && t.compare(t.size() - 6, 6, "\\cell ") == 0; }

} // namespace

// Expects html just past the opening table tag and returns the position after the closing one, or
// the end of the text. When the record's arrays cannot be allocated, it still returns that
// position and leaves an empty table, so the caller can carry on. A filled table must be released
// with AlliberaTaulaHtml.
const char *LlegeixTaulaHtml(TAULA_HTML *taula, const char *html, int pre_inicial, double mida_html)
{
    if (!taula || !html) return html;
    memset(taula, 0, sizeof *taula);
    std::vector<Fila> files;
    std::string buffer;
    bool pre = pre_inicial != 0;
    const char *p = html;
    // Creates the missing row or cell first, so text or formatting that comes before any tr or td
    // has a place to go and back() is not called on an empty vector.
    auto afegeix = [&](const std::string &t) {
        if (files.empty()) files.emplace_back();
        if (files.back().cel.empty()) files.back().cel.emplace_back();
        files.back().cel.back().rtf += t;
    };
    while (*p) {
        char c = *p;
        if (c != '<') {
            if (c == '&') {
                p = Entitat(p + 1, buffer);
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n') {
                // Outside preformatted text a series of blanks shrinks to one space within the
                // buffer, which starts afresh at each tag.
                if (pre) buffer += c;
                else if (buffer.empty() || buffer.back() != ' ') buffer += ' ';
            } else if (c != '\r' || pre) {
                buffer += c;
            }
            p++;
            continue;
        }
        // The text must be stored before the tag is acted on: a td tag opens a new cell, and the
        // words before it belong to the previous one.
        if (!buffer.empty()) {
            afegeix(TextRtf(buffer));
            buffer.clear();
        }
        std::string tag;
        p++;
        while (*p && *p != '>') {
            char t = *p++;
            tag += (t == '\t' || t == '\n' || t == '\r') ? ' ' : t;
        }
        if (*p == '>') p++;
        if (Es(tag, "tr")) {
            files.emplace_back();
        } else if (Es(tag, "td") || Es(tag, "th")) {
            if (files.empty()) files.emplace_back();
            Fila &f = files.back();
            // Closes a cell whose end tag was left out: with td a td b, the second td adds the
            // \cell that the first cell lacks.
            if (!f.cel.empty() && !AcabaEnCell(f.cel.back().rtf)) f.cel.back().rtf += "\\cell ";
            Cel nova;
            std::string span;
            if (Atribut(tag, " colspan=", span, 16)) {
                unsigned long long v = 0;
                // Zero or an unreadable number keeps the default span of 1. Spans of at least 1
                // matter below, where the end column minus 1 is used as an index. The limit is
                // applied before narrowing to 32 bits, so a huge number becomes 1000 and does not
                // wrap.
                if (sscanf(span.c_str(), "%llu", &v) == 1 && v > 0) nova.extensio = uint32_t(std::min<unsigned long long>(v, kMaxExtensio));
            }
            // Header cells are centred and bold; the closing th tag switches the bold off before
            // it ends the cell.
            if (Es(tag, "th")) nova.rtf = "\\qc\\b1 ";
            f.cel.push_back(nova);
        } else if (Igual(tag, "/th")) {
            afegeix("\\b0\\cell ");
        } else if (Igual(tag, "/td")) {
            afegeix("\\cell ");
        } else if (Igual(tag, "b")) afegeix("\\b1");
        else if (Igual(tag, "/b")) afegeix("\\b0");
        else if (Igual(tag, "u")) afegeix("\\ul1");
        else if (Igual(tag, "/u")) afegeix("\\ulnone ");
        else if (Igual(tag, "i")) afegeix("\\i1");
        else if (Igual(tag, "/i")) afegeix("\\i0");
        else if (Igual(tag, "br")) afegeix("\\line ");
        else if (Es(tag, "p")) afegeix("\\par ");
        else if (Igual(tag, "pre")) pre = true;
        else if (Igual(tag, "/pre")) pre = false;
        else if (Igual(tag, "/table")) break;
    }
    // Reached with text left only when the HTML ends without another tag. With no row at all the
    // text is dropped.
    if (!buffer.empty() && !files.empty()) afegeix(TextRtf(buffer));
    // Widths: characters per cell, cumulative characters per column, twips per column. A cell ends at the
    // column its spans reach, or at the last column.
    auto llarg = [](const Cel &c) {
        // The length of the cell's RTF, without the 6 characters of its closing "\cell ".
        return uint32_t(AcabaEnCell(c.rtf) ? c.rtf.size() - 6 : c.rtf.size());
    };
    // Gives the column after the cell's last one. From column 2 a span of 3 ends at 5, so its last
    // index is 4; at the limit the result stays 1000 and the index 999. Since a span is at least
    // 1, the result is too.
    auto fins = [](uint32_t fi, const Cel &c) { return std::min(fi + c.extensio, kMaxColumnes); };
    uint32_t columnes = 0;
    for (Fila &f : files) {
        uint32_t s = 0;
        for (Cel &c : f.cel) s = fins(s, c);
        columnes = std::max(columnes, s);
    }
    // The widest cell that ends at each column, in one pass over the cells.
    std::vector<uint32_t> acumulada(columnes, 0), amplada(columnes, 0), maxim(columnes, 0);
    // Marks the columns in which some cell ends; a column lying wholly inside spans stays unmarked
    // and gets no width.
    std::vector<bool> algun(columnes, false);
    for (Fila &f : files) {
        uint32_t fi = 0;
        for (Cel &c : f.cel) {
            fi = fins(fi, c);
            maxim[fi - 1] = algun[fi - 1] ? std::max(maxim[fi - 1], llarg(c)) : llarg(c);
            algun[fi - 1] = true;
        }
    }
    for (uint32_t col = 0; col < columnes; col++) {
        uint32_t anterior = col ? acumulada[col - 1] : 0;
        acumulada[col] = algun[col] ? anterior + maxim[col] : anterior;
        // At size 1.6 the product 1.6 * 0.625 is 1, so a character takes 115 twips and a cell of
        // 10 characters 1150. Larger sizes widen the column in proportion.
        double twips = (double(acumulada[col]) - double(anterior)) * 115 * mida_html * 0.625;
        // The cap is applied while the value is still a double, so the conversion to 32 bits
        // cannot overflow.
        amplada[col] = twips > 0 ? uint32_t(std::min(twips, kAmpladaMaximaTwips)) : 0;
    }
    taula->n_columnes = columnes;
    if (columnes) {
        taula->amplades_columna = (uint32_t *)calloc(columnes, sizeof(uint32_t));
        taula->amplades_acumulades = (uint32_t *)calloc(columnes, sizeof(uint32_t));
        if (!taula->amplades_columna || !taula->amplades_acumulades) {
            AlliberaTaulaHtml(taula);
            return p;
        }
        memcpy(taula->amplades_columna, amplada.data(), columnes * sizeof(uint32_t));
        memcpy(taula->amplades_acumulades, acumulada.data(), columnes * sizeof(uint32_t));
    }
    if (!files.empty()) {
        taula->files = (FILA_HTML *)calloc(files.size(), sizeof(FILA_HTML));
        if (!taula->files) {
            AlliberaTaulaHtml(taula);
            return p;
        }
        // Set only once the array exists, because AlliberaTaulaHtml uses it to walk the rows.
        taula->n_files = (uint32_t)files.size();
        for (size_t i = 0; i < files.size(); i++) {
            FILA_HTML &d = taula->files[i];
            size_t n = files[i].cel.size();
            d.n_cel_les = (uint32_t)n;
            // A row without cells still gets a block of one element: EscriuTaulaRtf takes a null
            // amplades for a failed allocation and would refuse the table.
            d.llargades = (uint32_t *)calloc(n ? n : 1, sizeof(uint32_t));
            d.amplades = (uint32_t *)calloc(n ? n : 1, sizeof(uint32_t));
            d.extensions = (uint32_t *)calloc(n ? n : 1, sizeof(uint32_t));
            std::string rtf;
            uint32_t fi = 0;
            for (size_t k = 0; k < n; k++) {
                const Cel &c = files[i].cel[k];
                fi = fins(fi, c);
                if (d.llargades) d.llargades[k] = llarg(c);
                if (d.amplades) d.amplades[k] = amplada[fi - 1];
                if (d.extensions) d.extensions[k] = c.extensio;
                rtf += c.rtf;
            }
            // A failed copy, like a failed width array, is not reported here; EscriuTaulaRtf
            // checks for both before it writes the row.
            d.rtf = strdup(rtf.c_str());
        }
    }
    return p;
}

// Builds the whole RTF document in memory before streaming it, so a failure in some row leaves the
// control untouched. Returns 1 on failure, having shown a message unless taula was null.
int EscriuTaulaRtf(HWND control, TAULA_HTML *taula)
{
    if (!taula) return 1;
    std::string rtf = "{\\rtf1\r\n";
    for (uint32_t i = 0; i < taula->n_files; i++) {
        FILA_HTML &f = taula->files[i];
        if (!f.rtf || !f.amplades) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        rtf += "\\trowd \r\n";
        unsigned long long suma = 0;
        for (uint32_t k = 0; k < f.n_cel_les; k++) {
            // RTF wants the right edge of each cell, not its width: widths of 1150 and 575 give
            // \cellx1150 and \cellx1725.
            suma += f.amplades[k];
            char b[32];
            snprintf(b, sizeof b, "\\cellx%llu", suma);
            rtf += b;
        }
        std::string t = f.rtf;
        // The blank after the last \cell only ends that control word; the backslash of \row does
        // the same.
        if (!t.empty() && t.back() == ' ') t.pop_back();
        rtf += "\\intbl ";
        rtf += t + "\\row";
    }
    rtf += "\r\n}";
    InsereixRtfRichEdit(control, rtf.c_str());
    return 0;
}

// The array only grows; 0 or a size already reached succeeds without doing anything. On failure it
// returns 1 and the existing lists stay valid, because the old pointer is replaced only after
// realloc succeeds.
int DimensionaLlistesEnllacos(uint32_t n)
{
    if (n == 0) return 0;
    if (n <= g_n_llistes) return 0;
    auto *nou = (LLISTA_ENLLACOS_HTML *)realloc(g_llistes, n * sizeof(LLISTA_ENLLACOS_HTML));
    if (!nou) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // New lists must be all zero: AmpliaLlistaEnllacos reallocates their null pointer, and
    // BuidaLlista relies on their capacity of 0.
    memset(nou + g_n_llistes, 0, (n - g_n_llistes) * sizeof(LLISTA_ENLLACOS_HTML));
    g_llistes = nou;
    g_n_llistes = n;
    return 0;
}

static void BuidaLlista(LLISTA_ENLLACOS_HTML &l)
{
    // Runs to the capacity and not to n: a link that was opened but not closed already owns its
    // base while n does not count it yet. Unused entries are zeroed, and freeing null does
    // nothing.
    for (uint32_t i = 0; i < l.capacitat; i++) free(l.enllacos[i].base);
    free(l.enllacos);
    memset(&l, 0, sizeof l);
}

int AmpliaLlistaEnllacos(uint32_t capacitat, uint32_t llista)
{
    if (llista >= g_n_llistes && DimensionaLlistesEnllacos(llista + 1)) return 1;
    LLISTA_ENLLACOS_HTML &l = g_llistes[llista];
    // Leaves room for at least 100 links beyond those in use, so a small request on a list with n
    // = 250 still asks for 350 entries.
    uint32_t nova = std::max(capacitat, l.n + 100);
    if (nova <= l.capacitat) return 0;
    auto *e = (ENLLAC_HTML *)realloc(l.enllacos, nova * sizeof(ENLLAC_HTML));
    if (!e) {
        MostraMissatgeErrorId(264);
        // A failed realloc leaves the old block in place; it is released here, so the links
        // collected so far in this list are lost.
        BuidaLlista(l);
        return 1;
    }
    memset(e + l.capacitat, 0, (nova - l.capacitat) * sizeof(ENLLAC_HTML));
    l.enllacos = e;
    l.capacitat = nova;
    return 0;
}

// Leaves the module as at the start: the next conversion that asks for links creates list 0 again.
// Pointers obtained from DonaLlistaEnllacosHtml are invalid afterwards.
void AlliberaEnllacosHtml(void)
{
    for (uint32_t i = 0; i < g_n_llistes; i++) BuidaLlista(g_llistes[i]);
    free(g_llistes);
    g_llistes = nullptr;
    g_n_llistes = 0;
}

// The result points into the global array, so it holds until the lists are enlarged or freed; null
// for an index out of range.
const LLISTA_ENLLACOS_HTML *DonaLlistaEnllacosHtml(uint32_t llista)
{
    return llista < g_n_llistes ? &g_llistes[llista] : nullptr;
}

namespace {

// The text of a run goes in at the caret, or becomes the title while the title is read.
void BuidaTramHtm2rich(Render &r, std::string &run)
{
    // The first tag after the title tag ends the title, which is why no handler for its closing
    // tag is needed. An empty title counts as a title too.
    if (r.llegint_titol) {
        r.titol = run;
        r.te_titol = true;
        r.llegint_titol = false;
    } else if (!run.empty()) {
        for (char c : run)
            if (c == '\n') r.n_linies++;
        r.Insereix(run);
    }
    run.clear();
}

// One character or entity of text added to the run; blanks collapse outside preformatted text.
const char *LlegeixCaracterHtm2rich(Render &r, const char *p, std::string &run)
{
    char c = *p;
    assert(c && c != '<');
    size_t abans = run.size();
    if (c == '&') {
        p = Entitat(p + 1, run);
    } else {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (r.pre) run += c;
            else if (run.empty() || run.back() != ' ') run += ' ';
        } else if (c != '\r' || r.pre) {
            run += c;
        }
        p++;
    }
    // A dropped carriage return or an entity that produced nothing does not count as content, nor
    // does title text; otherwise the next paragraph tag would write a gap with nothing before it.
    if (run.size() > abans && !r.llegint_titol) r.inici_paragraf = false;
    return p;
}

// The text of a tag after its '<', blanks of any kind made spaces; past its '>' or at the text's end.
const char *LlegeixEtiquetaHtm2rich(const char *p, std::string &tag)
{
    while (*p && *p != '>') {
        char t = *p++;
        tag += (t == '\t' || t == '\n' || t == '\r') ? ' ' : t;
    }
    return *p == '>' ? p + 1 : p;
}

// Puts back what the innermost font level changed.
void DesempilaFontHtm2rich(Render &r)
{
    if (r.fonts.empty()) return;
    NivellFont nf = r.fonts.back();
    r.fonts.pop_back();
    if (nf.canvis & 1) r.cf.crTextColor = nf.color;
    if (nf.canvis & 2) r.cf.yHeight = nf.alcada, r.mida_html = nf.mida_html;
    if (nf.canvis & 4) memcpy(r.cf.szFaceName, nf.font, sizeof nf.font);
}

// A link: underlined in blue; with links asked for, its start and target go to list 0. False when that
// list cannot grow.
bool ObreEnllacHtm2rich(Render &r, const std::string &tag)
{
    // Effects and colour go to separate stacks, and TancaEnllacHtm2rich takes one level from each
    // to undo the link.
    r.estils.push_back(r.cf.dwEffects);
    NivellFont nf;
    nf.canvis = 1;
    nf.color = r.cf.crTextColor;
    r.fonts.push_back(nf);
    r.cf.dwEffects |= CFE_UNDERLINE;
    // A COLORREF keeps blue in its third byte, so this is pure blue.
    r.cf.crTextColor = 0xFF0000;
    r.AplicaCar();
    r.dins_enllac = true;
    if (!(r.flags & HTML_RICH_ENLLACOS)) return true;
    // List 0 must already exist; HtmlARichEdit creates it before reading when links are asked for.
    LLISTA_ENLLACOS_HTML &l = g_llistes[0];
    if (l.n >= l.capacitat && AmpliaLlistaEnllacos(l.n + 100, 0)) return false;
    assert(g_llistes[0].n < g_llistes[0].capacitat);
    ENLLAC_HTML &e = g_llistes[0].enllacos[g_llistes[0].n];
    DWORD a = 0, b = 0;
    // The text before the link has already been flushed to the control, so the caret marks the
    // link's first character.
    Envia(r.control, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    e.inici = (int32_t)a;
    e.linia = (int32_t)Envia(r.control, EM_EXLINEFROMCHAR, 0, (LPARAM)a);
    std::string desti;
    Atribut(tag, " href=", desti, 1299);
    CopiaCadenaAcotada(e.desti, desti.c_str(), sizeof e.desti);
    // The entry may have been filled by a link that was never closed, since n advances only at the
    // closing tag; its base is released before being replaced. In an entry not used before it is
    // null.
    free(e.base);
    e.base = r.base ? strdup(r.base) : nullptr;
    e.en_us = 0;
    r.enllac = (int)g_llistes[0].n;
    return true;
}

// The end of a link: its format undone, and its length and entry completed in list 0.
void TancaEnllacHtm2rich(Render &r)
{
    // A closing tag with no open link, such as that of an anchor without href, must not pop levels
    // that belong to other tags.
    if (!r.dins_enllac) return;
    r.dins_enllac = false;
    DesempilaFontHtm2rich(r);
    if (!r.estils.empty()) {
        r.cf.dwEffects = r.estils.back();
        r.estils.pop_back();
    }
    r.AplicaCar();
    if (!(r.flags & HTML_RICH_ENLLACOS) || r.enllac < 0) return;
    assert(g_n_llistes > 0 && uint32_t(r.enllac) < g_llistes[0].capacitat);
    ENLLAC_HTML &e = g_llistes[0].enllacos[r.enllac];
    DWORD a = 0, b = 0;
    Envia(r.control, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    // The caret now stands after the link's text: opened at 10 and closed at 25, the length is 15.
    // Only now does the entry become valid and counted.
    e.llargada = (int32_t)a - e.inici;
    e.en_us = 1;
    g_llistes[0].n++;
    r.enllac = -1;
}

// <font color= size= face=>: each attribute given changes the format and is kept to be undone.
void ObreFontHtm2rich(Render &r, const std::string &tag)
{
    NivellFont nf;
    std::string v;
    if (Atribut(tag, " color=", v, 20) && !v.empty()) {
        nf.canvis |= 1;
        nf.color = r.cf.crTextColor;
        COLORREF col = 0;
        if (NomColorAHex(&col, v.c_str()) == 0) {
            r.cf.crTextColor = col;
            r.AplicaCar();
        } else {
            r.cf.crTextColor = 0; // black, shown with the next change
        }
    }
    const char *s = CercaSubcadenaSenseMajuscules(tag.c_str(), " size=");
    double mida;
    if (s && LlegeixDoubleHtm2rich(s + 6, mida)) {
        mida = std::min(mida, kMidaHtmlMaxima);
        // Whole sizes are cut down, not rounded: 2.7 becomes 2, which gives 10 points or 200
        // twips.
        if (r.flags & HTML_RICH_MIDES_ENTERES) mida = std::floor(mida);
        nf.canvis |= 2;
        nf.alcada = r.cf.yHeight;
        nf.mida_html = r.mida_html;
        r.mida_html = mida;
        r.cf.yHeight = Twips(MidaHtmlAPunts(mida));
        r.AplicaCar();
    }
    if (Atribut(tag, " face=", v, 31) && !v.empty()) {
        nf.canvis |= 4;
        memcpy(nf.font, r.cf.szFaceName, sizeof nf.font);
        CopiaCadenaAcotada(r.cf.szFaceName, v.c_str(), 32);
        r.AplicaCar();
    }
    if (nf.canvis && r.fonts.size() < kMaxNivells) r.fonts.push_back(nf);
}

// The kind of an ordered list: 3 numbers, 4 capitals, 5 small letters, 6 capital roman, 7 small roman.
int TipusLlistaOrdenadaHtm2rich(const Render &r, const std::string &tag)
{
    std::string v;
    if (!Atribut(tag, " type=", v, 8) || v.empty()) return 3;
    switch (v[0]) {
    case 'A': return 4;
    case 'a': return 5;
    case 'I': return 6;
    case 'i': return 7;
    case '1': return 3;
    default: return r.nivell < kMaxNivells ? r.tipus[r.nivell] : 3;
    }
}

// Lists and definition lists: each level indents 400 twips; an item starts half a level back, with the
// numbering of its list. True when the tag is one of them.
bool EtiquetaLlistaHtm2rich(Render &r, const std::string &tag)
{
    if (Es(tag, "ul") || Es(tag, "ol")) {
        int tipus = Es(tag, "ol") ? TipusLlistaOrdenadaHtm2rich(r, tag) : 2;
        r.SaltParagraf();
        // Levels past the limit are still counted though they change no format, so the closing
        // tags find their way back to the right level.
        r.nivell++;
        if (r.nivell < kMaxNivells) {
            r.tipus[r.nivell] = tipus;
            r.pf.dxStartIndent = LONG(r.nivell * 400);
            r.pf.wNumbering = 0;
            r.AplicaPar();
        }
    } else if (Es(tag, "li")) {
        r.SaltLinia();
        if (r.nivell < kMaxNivells) {
            r.pf.dxStartIndent = LONG(r.nivell * 400) - 200;
            // Turns the list kind into the control's numbering code. The control puts small
            // letters before capitals, so kind 4 gives 4 and kind 5 gives 3, and likewise for the
            // roman kinds.
            static const WORD kNumeracio[8] = {0, 0, 1, 2, 4, 3, 6, 5};
            int t = r.tipus[r.nivell];
            r.pf.wNumbering = t >= 2 && t <= 7 ? kNumeracio[t] : 0;
            r.AplicaPar();
        }
    } else if (Igual(tag, "/ul") || Igual(tag, "/ol")) {
        r.SaltParagraf();
        r.pf.dxStartIndent = LONG(std::min(r.nivell, kMaxNivells) * 400);
        r.pf.wNumbering = 0;
        if (r.nivell > 0) {
            if (r.nivell < kMaxNivells) r.tipus[r.nivell] = 0;
            r.nivell--;
            r.AplicaPar();
        }
    } else if (Igual(tag, "dl")) {
        r.SaltParagraf();
        r.nivell++;
        if (r.nivell < kMaxNivells) {
            r.pf.dxStartIndent = LONG((r.nivell - 1) * 400);
            r.AplicaPar();
        }
    } else if (Igual(tag, "/dl")) {
        r.SaltParagraf();
        // The level is unsigned: a stray closing tag at level 0 would make the subtraction wrap
        // around.
        if (r.nivell > 0) {
            r.pf.dxStartIndent = LONG((std::min(r.nivell, kMaxNivells) - 1) * 400);
            r.nivell--;
            r.AplicaPar();
        }
    } else if (Igual(tag, "dt")) {
        r.SaltLinia();
        if (r.nivell > 0) {
            r.pf.dxStartIndent = LONG((std::min(r.nivell, kMaxNivells) - 1) * 400);
            r.AplicaPar();
        }
    } else if (Igual(tag, "dd")) {
        r.SaltLinia();
        // Definitions sit one step to the right of their terms: at level 1 a dt starts at 0 twips
        // and a dd at 400, at level 2 they start at 400 and 800.
        r.pf.dxStartIndent = LONG(std::min(r.nivell, kMaxNivells) * 400);
        r.AplicaPar();
    } else {
        return false;
    }
    return true;
}

// The tags that change the character format: links, fonts, bold, italic and underline. True when the tag
// is one of them; *error when the links could not be listed.
bool EtiquetaFormatHtm2rich(Render &r, const std::string &tag, bool *error)
{
    // An anchor without href falls through and is ignored as an unknown tag.
    if (Es(tag, "a") && CercaSubcadenaSenseMajuscules(tag.c_str(), " href=")) {
        *error = !ObreEnllacHtm2rich(r, tag);
    } else if (Comença(tag, "/a")) {
        TancaEnllacHtm2rich(r);
    } else if (Es(tag, "font")) {
        ObreFontHtm2rich(r, tag);
    } else if (Igual(tag, "/font")) {
        if (r.fonts.empty()) return true;
        DesempilaFontHtm2rich(r);
        r.AplicaCar();
    } else if (Igual(tag, "b") || Igual(tag, "i") || Igual(tag, "u")) {
        // The complete set of effects is saved, not a single bit. After b and then i the stack
        // holds none and bold; closing i brings back bold, closing b brings back none.
        if (r.estils.size() < kMaxNivells) r.estils.push_back(r.cf.dwEffects);
        r.cf.dwEffects |= Igual(tag, "b") ? CFE_BOLD : Igual(tag, "i") ? CFE_ITALIC : CFE_UNDERLINE;
        r.AplicaCar();
    } else if (Igual(tag, "/b") || Igual(tag, "/i") || Igual(tag, "/u")) {
        if (r.estils.empty()) return true;
        r.cf.dwEffects = r.estils.back();
        r.estils.pop_back();
        r.AplicaCar();
    } else {
        return false;
    }
    return true;
}

// The tags that change no format: preformatted text, breaks, paragraphs and the title. True when the tag
// is one of them.
bool EtiquetaTextHtm2rich(Render &r, const std::string &tag)
{
    if (Igual(tag, "pre")) {
        r.pre = true;
    } else if (Igual(tag, "/pre")) {
        r.pre = false;
    } else if (Igual(tag, "br")) {
        r.Insereix(r.salt);
        r.n_linies++;
    } else if (Es(tag, "p") || Igual(tag, "/p")) {
        r.SaltParagraf();
    } else if (Igual(tag, "title")) {
        r.llegint_titol = true;
    } else {
        return false;
    }
    return true;
}

// A table is read to its end and streamed in as RTF; p is left past it. False when it could not be written.
bool EscriuTaulaHtm2rich(Render &r, const char *&p)
{
    TAULA_HTML t;
    p = LlegeixTaulaHtml(&t, p, r.pre, r.mida_html);
    int error = EscriuTaulaRtf(r.control, &t);
    // The model is released before the result is examined, so the failing path does not leak it.
    AlliberaTaulaHtml(&t);
    if (error) return false;
    // The table counts as content, so the next paragraph tag separates itself from it.
    r.inici_paragraf = false;
    return true;
}

} // namespace

// Inserts at the caret without clearing the control, and returns the number of characters inserted
// or -1 on failure. On failure informacio keeps its zero count and null title; on success the
// title is a heap copy that passes to the caller.
int HtmlARichEdit(HWND control, const char *html, const char *base, const char *salt_linia, int flags,
                  INFORMACIO_HTML_RICH *informacio)
{
    if (informacio) {
        informacio->n_linies = 0;
        informacio->titol = nullptr;
    }
    if (!html) return -1;
    Render r;
    r.control = control;
    r.base = base;
    r.salt = salt_linia ? salt_linia : "\r\n";
    r.flags = flags;
    r.pre = (flags & HTML_RICH_PRE) != 0;
    r.cf.cbSize = sizeof r.cf;
    r.pf.cbSize = sizeof r.pf;
    if (control) {
        // Starts from the control's default format, so text outside formatting tags looks as
        // EstableixFormatRichEdit left it.
        Envia(control, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&r.cf);
        Envia(control, EM_GETPARAFORMAT, 0, (LPARAM)&r.pf);
    }
    r.cf.dwMask = CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    // With automatic colour on, the control would ignore crTextColor, and links and font colours
    // would not show.
    r.cf.dwEffects &= ~CFE_AUTOCOLOR;
    // An existing list is kept, and new links are added after those already in it.
    if ((flags & HTML_RICH_ENLLACOS) && g_n_llistes == 0 && DimensionaLlistesEnllacos(1)) return -1;

    std::string run;
    const char *p = html;
    while (*p) {
        if (*p != '<') {
            p = LlegeixCaracterHtm2rich(r, p, run);
            continue;
        }
        BuidaTramHtm2rich(r, run);
        std::string tag;
        p = LlegeixEtiquetaHtm2rich(p + 1, tag);
        // Without a control only the tags that change no format count.
        if (EtiquetaTextHtm2rich(r, tag) || !control) continue;
        bool error = false;
        if (EtiquetaFormatHtm2rich(r, tag, &error) || EtiquetaLlistaHtm2rich(r, tag)) {
            if (error) return -1;
        } else if (Es(tag, "table") && !EscriuTaulaHtm2rich(r, p)) {
            return -1;
        }
    }
    // Text after the last tag is still waiting in the run.
    BuidaTramHtm2rich(r, run);
    if (control) {
        LRESULT primera = Envia(control, EM_GETFIRSTVISIBLELINE, 0, 0);
        // Inserting has scrolled the view down to the caret; moving back by the first visible line
        // shows the beginning.
        Envia(control, EM_LINESCROLL, 0, -primera);
    }
    if (informacio) {
        informacio->n_linies = (int32_t)r.n_linies;
        if (r.te_titol) informacio->titol = strdup(r.titol.c_str());
    }
    return (int)r.n_car;
}

// Returns 0 in all cases. A control already in the list is skipped: subclassing it again would
// record ProcedimentFinestraEnllacos as its own predecessor, and passing a message on would never
// end.
int SubclassificaRichEditEnllacos(HWND control)
{
    if (!control || !g_subclassificacio) return 0;
    for (auto &p : g_procediments)
        if (p.first == control) return 0;
    WNDPROC anterior = (WNDPROC)SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)ProcedimentFinestraEnllacos);
    g_procediments.emplace_back(control, anterior);
    g_subclassificacio = false;
    return 0;
}

void PermetSubclassificacioEnllacos(void) { g_subclassificacio = true; }

namespace {

// Compares the line alone, so that the search yields all links starting on a line. Comparisons
// instead of a subtraction avoid overflow.
int ComparaLinia(const void *a, const void *b)
{
    int32_t la = static_cast<const ENLLAC_HTML *>(a)->linia, lb = static_cast<const ENLLAC_HTML *>(b)->linia;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// The link under the mouse, or null.
const ENLLAC_HTML *EnllacSota(HWND w, LPARAM lp)
{
    if (LlistaEnllacosActual >= g_n_llistes) return nullptr;
    const LLISTA_ENLLACOS_HTML &l = g_llistes[LlistaEnllacosActual];
    if (!l.n) return nullptr;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // RichEdit takes the point by address and returns a full character index, unlike a plain edit
    // control, which packs its answer into 16-bit halves.
    LONG ch = (LONG)SendMessageA(w, EM_CHARFROMPOS, 0, (LPARAM)&pt);
    ENLLAC_HTML clau{};
    clau.linia = (int32_t)SendMessageA(w, EM_EXLINEFROMCHAR, 0, ch);
    uint32_t n = 0;
    int32_t i = CercaRangIguals(&clau, l.enllacos, l.n, sizeof(ENLLAC_HTML), ComparaLinia, 0, &n);
    if (i < 0) return nullptr;
    for (uint32_t k = 0; k < n; k++) {
        const ENLLAC_HTML &e = l.enllacos[i + k];
        // Both ends are included: a link at 10 with length 5 answers for positions 10 to 15.
        if (e.en_us && e.inici <= ch && ch <= e.inici + e.llargada) return &e;
    }
    return nullptr;
}

} // namespace

LRESULT CALLBACK ProcedimentFinestraEnllacos(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    WNDPROC anterior = nullptr;
    for (auto &p : g_procediments)
        if (p.first == w) anterior = p.second;
    if (m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN) {
        if (const ENLLAC_HTML *e = EnllacSota(w, lp)) {
            if (m == WM_MOUSEMOVE) {
                HCURSOR ma = LoadCursorA(GetModuleHandleA(nullptr), "CURSMANETA");
                // Uses the program's own hand cursor if it has that resource, otherwise the
                // system's. The message then ends here, so the control's procedure does not set
                // its own cursor over it.
                SetCursor(ma ? ma : LoadCursorA(nullptr, IDC_HAND));
            } else {
                // Only the user's click opens a link; the target must fit the opener's buffer whole.
                char referencia[MAX_PATH], programa[MAX_PATH], ordre[520];
                // The comparison leaves room for the terminating NUL: with MAX_PATH at 260, a
                // target of 259 characters is opened and one of 260 brings up the message.
                if (strlen(e->desti) < sizeof referencia) {
                    strcpy(referencia, e->desti);
                    ObreDocumentAmbPrograma(referencia, programa, ordre, e->base ? e->base : "", 1);
                } else {
                    MostraMissatgeErrorId(123);
                }
                PostMessageA(w, WM_LBUTTONUP, wp, lp);
                return 0;
            }
        }
    }
    // Messages that concern no link go to the procedure recorded at subclassing, which keeps the
    // control working normally.
    return anterior ? CallWindowProcA(anterior, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}
