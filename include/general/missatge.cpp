// Message boxes, transcript and appending to text files.
#include "general/missatge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "general/fitxer.h"
#include "general/stb.h"

// Shows, collects and logs the program's messages. The error and information helpers format or
// pick a text and end in MostraCaixaMissatge, which swaps working folders for final ones, shows
// the box unless silenced, then feeds the collected text and the transcript. The appending
// functions return 0 or 1 and report a failure through a separate box, so that a failed transcript
// write can't call back into the core routine. The global modes, paths and texts below are the
// state these functions share.
uint8_t ModeMut = 0;
uint8_t ModeSAC = 0;
char *NomFitxerTranscripcio = nullptr;
uint8_t FlagsRecollidaTexts = 0;
char *TextsRecollits = nullptr;
HWND FinestraPrincipalPrograma = nullptr;
const char *BannerPrograma = "Talvera";
int32_t ErrorAfegirFitxerMostrat = 0;

namespace {

char g_text_error_escriptura[1024];

// Working folders of the writers now running, and the folders their files go to.
std::vector<std::pair<std::string, std::string>> g_carpetes_treball;

// Each registered pair is applied in turn, so a later one also sees what an earlier one put in.
std::string SenseCarpetesTreball(const char *text)
{
    std::string t = text;
    for (const auto &[treball, final] : g_carpetes_treball)
        for (size_t p = t.find(treball); p != std::string::npos; p = t.find(treball, p + final.size()))
            t.replace(p, treball.size(), final);
    return t;
}

// The write error is shown straight with MessageBoxA: through the core routine the transcript would
// try to write itself again.
void AvisaErrorEscriptura(const char *path)
{
    // Under ModeMut the flag stays unset, so the first failure after silence ends is still shown.
    if (ModeMut || ErrorAfegirFitxerMostrat) return;
    // Set before the box opens, because MessageBoxA runs a message loop and another failed append
    // during it must not open a second one.
    ErrorAfegirFitxerMostrat = 1;
    snprintf(g_text_error_escriptura, sizeof g_text_error_escriptura, stb(1, 40, 3), path ? path : "");
    FesSoMissatge(MB_ICONHAND);
    MessageBoxA(GetActiveWindow(), g_text_error_escriptura, DonaBannerPrograma(), MB_ICONEXCLAMATION | MB_OK);
}

} // namespace

const char *DonaBannerPrograma(void) { return BannerPrograma ? BannerPrograma : "Talvera"; }

void RegistraCarpetaTreballMissatges(const char *treball, const char *final)
{
    // An empty working folder is refused because it would match at every position of a text. Both
    // paths are copied, so the caller may release its own.
    if (treball && treball[0] && final) g_carpetes_treball.emplace_back(treball, final);
}

void OblidaCarpetaTreballMissatges(const char *treball)
{
    for (auto it = g_carpetes_treball.begin(); it != g_carpetes_treball.end(); ++it)
        if (treball && it->first == treball) {
            // Erasing invalidates the iterator, hence the immediate return. A folder registered
            // twice needs forgetting twice.
            g_carpetes_treball.erase(it);
            return;
        }
}

int MostraCaixaMissatge(HWND owner, const char *text, const char *caption, UINT type, int silenced_result)
{
    if (!text) text = "";
    std::string net;
    if (!g_carpetes_treball.empty()) {
        net = SenseCarpetesTreball(text);
        // text now points into net, which therefore has to live until the transcript is written.
        text = net.c_str();
    }
    // When silenced, the caller gets this value as if it were the button pressed.
    int result = silenced_result;
    if (!ModeMut && !ModeSAC) result = MessageBoxA(owner, text, caption, type);
    if (FlagsRecollidaTexts & 1) AfegeixTextAMemoria(&TextsRecollits, text, 1);
    if (NomFitxerTranscripcio) {
        // The separator follows only a text that was written; after a failure a second attempt
        // would be pointless.
        if (AfegeixTextAFitxer(NomFitxerTranscripcio, text, 0) == 0)
            AfegeixTextAFitxer(NomFitxerTranscripcio, "\n---------------------------------\n", 0);
    }
    return result;
}

HWND DonaFinestraPropietaria(void) { return FinestraPrincipalPrograma ? FinestraPrincipalPrograma : GetActiveWindow(); }

int MostraMissatgeErrorAmbTitol(const char *text, const char *caption)
{
    // The sound is made even when the box is silenced. The silenced result 1 equals IDOK, so
    // callers see the same answer either way.
    FesSoMissatge(MB_ICONHAND);
    return MostraCaixaMissatge(DonaFinestraPropietaria(), text, caption ? caption : DonaBannerPrograma(),
                               MB_ICONEXCLAMATION | MB_OK, 1);
}

int MostraMissatgeError(const char *text) { return MostraMissatgeErrorAmbTitol(text, nullptr); }

namespace {
// Message tables write 64-bit fields as the Windows run-time does ("%I64u", "%I64d"); the C library of other
// systems knows them only as "ll". Returns false when the format has none, so that nothing is copied.
bool FormatAmbLongitudsC(const char *format, std::string *sortida)
{
    if (!format || !strstr(format, "I64")) return false;
    std::string &r = *sortida;
    for (const char *p = format; *p;) {
        if (*p != '%') {
            r += *p++;
            continue;
        }
        // Past a percent sign, a doubled one is copied as a pair, so "%%I64d" keeps its literal
        // I64. Otherwise flags, width and precision are copied first, since the length comes after
        // them: "%-10I64u" becomes "%-10llu".
        r += *p++;
        if (*p == '%') {
            r += *p++;
            continue;
        }
        while (*p && strchr("-+ #0123456789.*", *p)) r += *p++;
        if (strncmp(p, "I64", 3) == 0) {
            r += "ll";
            p += 3;
        }
    }
    return true;
}
} // namespace

// Formats twice: once to measure, once to write. An empty result and a formatting error both give
// an empty text.
std::string FormataTextV(const char *format, va_list args)
{
    std::string convertit;
    if (FormatAmbLongitudsC(format, &convertit)) format = convertit.c_str();
    va_list copia;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // writing pass.
    va_copy(copia, args);
    int n = vsnprintf(nullptr, 0, format, copia);
    va_end(copia);
    if (n <= 0) return std::string();
    // vsnprintf needs room for the terminator, which the resize then drops: "%d" with 42 gives n =
    // 2, a buffer of 3 and a text of 2.
    std::string s(size_t(n) + 1, '\0');
    vsnprintf(s.data(), s.size(), format, args);
    s.resize(size_t(n));
    return s;
}

std::string FormataText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormataTextV(format, args);
    va_end(args);
    return s;
}

std::string FormataMissatge(unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    std::string s = FormataTextV(stb(0, uint16_t(id), IDIOMA_ACTUAL), args);
    va_end(args);
    return s;
}

int MostraMissatgeErrorId(unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    // The arguments are expanded here and the result is shown as plain text, so a percent sign
    // inside an argument is not read as a format again.
    std::string s = FormataTextV(stb(0, uint16_t(id), IDIOMA_ACTUAL), args);
    va_end(args);
    return MostraMissatgeError(s.c_str());
}

int MostraMissatgeInformacioAmbTitol(const char *text, const char *caption)
{
    return MostraCaixaMissatge(DonaFinestraPropietaria(), text, caption ? caption : DonaBannerPrograma(),
                               MB_ICONINFORMATION | MB_OK, 0);
}

int MostraMissatgeInformacio(const char *text) { return MostraMissatgeInformacioAmbTitol(text, nullptr); }

int AfegeixTextAFitxer(const char *path, const char *text, int line_end)
{
    if (!path) return 0;
    FILE *f = ObreFitxer(path, "at");
    bool ok = f != nullptr;
    if (ok && text && *text) ok = fputs(text, f) >= 0;
    if (ok && line_end) ok = fputs("\n", f) >= 0;
    // Buffered text may reach the disk only on closing, so a failed fclose counts as a failed
    // append. The file is closed even when a write failed.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
        AvisaErrorEscriptura(path);
        return 1;
    }
    return 0;
}

int AfegeixFormatAFitxer(const char *path, const char *format, va_list args, int line_end)
{
    if (!path) return 0;
    FILE *f = ObreFitxer(path, "at");
    bool ok = f != nullptr;
    // args is used up here; the caller may only call va_end on it afterwards.
    if (ok) ok = vfprintf(f, format ? format : "", args) >= 0;
    if (ok && line_end) fputs("\n", f);
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
        AvisaErrorEscriptura(path);
        return 1;
    }
    return 0;
}

int EscriuFormatAFitxer(const char *path, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = AfegeixFormatAFitxer(path, format, args, 0);
    va_end(args);
    return r;
}

int EscriuLiniaRegistre(const char *path, int number, const char *text, const char *text2)
{
    // Number 7 with "a" and a null second text writes "> 00007 a " and a line end, the blank
    // before it included.
    return EscriuFormatAFitxer(path, "> %05d %s %s\n", number, text ? text : "", text2 ? text2 : "");
}

int EscriuLiniaRegistreAmbData(const char *path, int number, const char *text, const char *text2)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EscriuFormatAFitxer(path, "%02d-%02d-%04d %02d:%02d:%02d.%03d> %05d %s %s\n", t.wDay, t.wMonth, t.wYear,
                               t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, number, text ? text : "",
                               text2 ? text2 : "");
}

int AfegeixTextAMemoria(char **text, const char *addition, int line_end)
{
    if (!text) return 1;
    if (!addition) addition = "";
    size_t la = strlen(addition);
    if (!*text) {
        // The two extra bytes hold the terminator and the optional line end, which strcat adds
        // below without another allocation.
        char *p = (char *)malloc(la + 2);
        if (!p) return 1;
        memcpy(p, addition, la + 1);
        *text = p;
    } else {
        size_t lt = strlen(*text);
        char *p = (char *)realloc(*text, lt + la + 2);
        if (!p) {
            // The collection is dropped rather than left half-written.
            free(*text);
            *text = nullptr;
            return 1;
        }
        // Copying starts over the old terminator and brings the new one: "ab" plus "cd" takes 6
        // bytes, five of them used without a line end.
        memcpy(p + lt, addition, la + 1);
        *text = p;
    }
    if (line_end) strcat(*text, "\n");
    return 0;
}

int ActivaRecollidaTexts(int flags)
{
    FlagsRecollidaTexts = uint8_t(flags);
    return flags;
}

void DesactivaRecollidaTexts(void) { FlagsRecollidaTexts = 0; }

char *TreuTextsRecollits(void)
{
    // Ownership passes to the caller, who releases the text with free or AlliberaText. The flags
    // stay as they are, so collection goes on in a new text.
    char *t = TextsRecollits;
    TextsRecollits = nullptr;
    return t;
}

void DescartaTextsRecollits(void)
{
    // Only acts while a flag is set: texts kept past DesactivaRecollidaTexts remain until they are
    // taken.
    if (FlagsRecollidaTexts) AlliberaText(&TextsRecollits);
}

void AlliberaText(char **text)
{
    if (!text) return;
    // Nulling the pointer afterwards makes a repeated call harmless, as free accepts null.
    free(*text);
    *text = nullptr;
}

void FesSoMissatge(UINT sound) { MessageBeep(sound); }

void MostraMissatgeErrorAmbText(int id, const char *text)
{
    std::string buf(2048, '\0');
    snprintf(buf.data(), buf.size(), stb(0, uint16_t(id), IDIOMA_ACTUAL), text ? text : "");
    // Passed through c_str so that the text ends at its terminator, not at the 2048 bytes of the
    // buffer.
    MostraMissatgeError(buf.c_str());
}
