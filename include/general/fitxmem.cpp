// Files held in memory.
#include "general/fitxmem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "compat/crt.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"

// Null until something points it at a setting. DonaModeGestioMemoriaTaules and
// CanviaModeGestioMemoriaTaules then answer 1, and a new mode is dropped.
int *ModeGestioMemoriaTaulesParametres = nullptr;

namespace {

// Sizes, capacities and positions are kept in 32 bits, so no seek or write may pass this value;
// Offset relies on it when it narrows the difference of addresses.
const uint64_t kMaxim = 0xFFFFFFFFull; // 4 GiB - 1
const uint32_t kKiB = 1024, kMiB = 1024 * 1024;

// Positions are kept as pointers into the block, but the block may not exist yet (an empty file sought
// beyond its end): the arithmetic is done on addresses as integers.
uint32_t Offset(const FITXER_MEMORIA *fm) { return uint32_t((uintptr_t)fm->posicio - (uintptr_t)fm->bloc); }
// With a null block the pointer is just the offset as a number (offset 100 gives address 100), so
// it must not be dereferenced until a write has allocated the block and set the position again.
void PosaOffset(FITXER_MEMORIA *fm, uint64_t offset) { fm->posicio = (char *)((uintptr_t)fm->bloc + offset); }

// The block and the record come from global memory, the format buffer and the name from the C
// heap, so each pair needs its own release. The record goes last because the others are reached
// through it.
void AlliberaRegistre(FITXER_MEMORIA *fm)
{
    if (fm->bloc) AlliberaMemoriaGlobal(fm->bloc);
    free(fm->buffer_format);
    free(fm->nom_fitxer);
    AlliberaMemoriaGlobal(fm);
}

// Formats into a buffer that the record keeps between calls, then hands the text to
// EscriuFitxerMemoria. The result is the formatted length before any line-end conversion, so in
// text mode the block may grow by more than that; -1 on failure.
int EscriuFormat(FITXER_MEMORIA *fm, const char *format, va_list arguments, size_t factor)
{
    if (!fm || !format) return -1;
    size_t estimacio = EstimaLlargadaFormat(format, arguments);
    size_t cal = factor * estimacio + 1;
    for (int intent = 0; intent < 2; intent++) {
        if (!fm->buffer_format || fm->mida_buffer_format < cal) {
            if (cal > UINT32_MAX) return -1;
            char *nou = (char *)realloc(fm->buffer_format, cal);
            if (!nou) return -1;
            fm->buffer_format = nou;
            fm->mida_buffer_format = (uint32_t)cal;
        }
        va_list args;
        // Each attempt walks its own copy, since vsnprintf uses up the list and a second attempt
        // needs it from the start.
        va_copy(args, arguments);
        int n = vsnprintf(fm->buffer_format, fm->mida_buffer_format, format, args);
        va_end(args);
        if (n < 0) return -1;
        // A length equal to the buffer size also means a cut text, because the terminator needs a
        // byte. With an 11-byte buffer and a text of 15, vsnprintf returns 15, and the second
        // attempt has 16 bytes and fits.
        if ((size_t)n < fm->mida_buffer_format) {
            if (n > 0 && EscriuFitxerMemoria(fm->buffer_format, (size_t)n, 1, fm) != 1) return -1;
            return n;
        }
        // The estimate fell short: the buffer grows to the formatted length.
        cal = (size_t)n + 1;
    }
    return -1;
}

// Message 40 with the file's name and what the system said.
void MostraErrorEscriptura(const char *nom, int err)
{
    std::string text = FormataText(stb(0, 40, IDIOMA_DESCONEGUT), nom);
    text += "\n(";
    text += strerror(err);
    text += ")";
    MostraMissatgeError(text.c_str());
}

// The content written beside the file and renamed over it; where nothing can be made beside it, written in
// place. 0 done, -1 reported.
int EscriuContingut(FITXER_MEMORIA *fm)
{
    static unsigned comptador = 0;
    std::string nom = fm->nom_fitxer;
    std::string temporal;
    FILE *f = nullptr;
    for (int k = 0; k < 50 && !f; k++) {
        char sufix[48];
        snprintf(sufix, sizeof sufix, ".%lx-%x.tmp", (unsigned long)GetCurrentProcessId(), ++comptador);
        temporal = nom + sufix;
        // The exclusive mode fails if the name is taken, so a leftover temporary is never
        // overwritten: the next number is tried, up to 50 times. An error other than a taken name
        // ends the search and leads to writing in place.
        f = compat::fopen(temporal.c_str(), "wxb");
        if (!f && errno != EEXIST) break;
    }
    bool en_lloc = !f;
    // This mode does not empty the file and needs it to exist, which opening for writing has
    // ensured by creating a missing one.
    if (en_lloc) f = compat::fopen(nom.c_str(), "r+b");
    if (!f) {
        MostraErrorEscriptura(nom.c_str(), errno);
        return -1;
    }
    int err = 0;
    if (fm->bloc && fm->mida > 0 && fwrite(fm->bloc, fm->mida, 1, f) != 1) err = errno ? errno : EIO;
    if (!err && fflush(f) != 0) err = errno ? errno : EIO;
    if (!err && en_lloc && fm->mida_inicial > fm->mida && CanviaMidaFitxer(f, (int32_t)fm->mida) != 0) err = EIO;
    // The stream is closed even after an error, and before the rename, as Windows may refuse to
    // move a file that is still open. The first error found is the one reported.
    if (fclose(f) != 0 && !err) err = errno ? errno : EIO;
    if (!err && !en_lloc) {
        // ReplaceFileA needs an existing target, so a file that has disappeared since the opening
        // is put in place by a plain move. Either failure is reported as EACCES, whatever Windows
        // said.
        BOOL fet = GetFileAttributesA(nom.c_str()) != INVALID_FILE_ATTRIBUTES
                       ? ReplaceFileA(nom.c_str(), temporal.c_str(), nullptr, 0, nullptr, nullptr)
                       : MoveFileExA(temporal.c_str(), nom.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!fet) err = EACCES;
    }
    if (err) {
        if (!en_lloc) compat::remove(temporal.c_str());
        MostraErrorEscriptura(nom.c_str(), err);
        return -1;
    }
    return 0;
}

} // namespace

// Picks the first threshold strictly above the needed size: 70000 bytes get 512 KiB, and exactly
// 64 KiB also get 512 KiB. From 512 MiB on, the current capacity grows by the largest step that
// covers the need and stays under the maximum: 512 MiB needing 600 become 640. Near the limit
// smaller steps serve: 4000 MiB needing 4010 become 4064, as 4128 would be too much. When no step
// is enough, the exact size is returned.
uint32_t DonaCapacitatCreixementFitxerMemoria(
uint32_t capacitat, uint64_t final)
{
    static const uint32_t kLlindars[] = {64 * kKiB, 512 * kKiB, kMiB, 16 * kMiB, 64 * kMiB, 128 * kMiB, 256 * kMiB, 512 * kMiB};
    for (uint32_t l : kLlindars)
        if (final < l) return l;
    static const uint32_t kPassos[] = {128 * kMiB, 64 * kMiB, 16 * kMiB, kMiB, 512 * kKiB};
    for (uint32_t p : kPassos) {
        uint64_t s = (uint64_t)capacitat + p;
        if (s < kMaxim && s > final) return (uint32_t)s;
    }
    return (uint32_t)final;
}

FITXER_MEMORIA *ObreFitxerMemoria(const char *nom_fitxer, const char *mode)
{
    if (!nom_fitxer) return nullptr;
    // The hook rewrites the path in the buffer it receives, so it works on a local copy and the
    // caller's string stays as it was.
    if (GanxoCami != RetornaArgument) {
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, nom_fitxer, sizeof cami);
        GanxoCami(cami);
        return ObreFitxerMemoriaSenseGanxo(cami, mode);
    }
    return ObreFitxerMemoriaSenseGanxo(nom_fitxer, mode);
}

FITXER_MEMORIA *ObreFitxerMemoriaSenseGanxo(const char *nom_fitxer, const char *mode)
{
    if (!nom_fitxer || !mode) return nullptr;
    char m[8] = {0};
    // At most 6 characters are copied into 8 zeroed bytes, so the mode stays terminated and the
    // letter after an optional plus can be replaced below.
    strncpy(m, mode, 6);
    // The zero fill matters: the failure paths and AlliberaRegistre rely on null pointers for
    // whatever was not allocated yet. A failed allocation gives null through GlobalLock too.
    FITXER_MEMORIA *fm = (FITXER_MEMORIA *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FITXER_MEMORIA)));
    if (!fm) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    fm->mode_text = 't';
    fm->acces = 'r';
    bool afegir = false;
    size_t i = 1;
    switch (m[0]) {
    case 'r':
        if (m[1] == '+') fm->acces = 'w';
        break;
    case 'w':
        fm->acces = 'w';
        break;
    case 'a':
        fm->acces = 'w';
        afegir = true;
        break;
    default:
        AlliberaMemoriaGlobal(fm);
        return nullptr;
    }
    if (m[1] == '+') i = 2;
    if (m[i] == 'b') {
        fm->mode_text = 'b';
    } else if (m[i] == 't' || m[i] == 0) {
        // Text is the default, but the stream is opened in binary ("r+t" becomes "r+b"), so the
        // block holds the bytes as on disk. Line ends are converted by the read and write
        // functions instead.
        m[i] = 'b';
        m[i + 1] = 0;
    } else {
        AlliberaMemoriaGlobal(fm);
        return nullptr;
    }
    // The content is loaded and later written back whole, beside the file and renamed over it: an existing
    // file is opened for update (so that a file that cannot be written fails now) and never emptied before
    // the close; a missing one is created.
    bool buit = m[0] == 'w';
    if (fm->acces == 'w') {
        strcpy(m, compat::access(nom_fitxer, 0) == 0 ? "r+b" : "w+b");
        // The name is kept only for write access, because TancaFitxerMemoria opens files again by
        // name to write the content back.
        fm->nom_fitxer = strdup(nom_fitxer);
        if (!fm->nom_fitxer) {
            MostraErrorMancaMemoria();
            AlliberaMemoriaGlobal(fm);
            return nullptr;
        }
    }
    fm->fitxer = compat::fopen(nom_fitxer, m);
    if (!fm->fitxer) {
        free(fm->nom_fitxer);
        AlliberaMemoriaGlobal(fm);
        return nullptr;
    }
    // "w": an empty content, written on closing even when nothing else is.
    if (buit) fm->modificat = 1;
    uint32_t llargada = 0;
    if (!buit && !CarregaFitxerABlocGlobal(fm->fitxer, fm, &llargada, 0)) {
        free(fm->nom_fitxer);
        fclose(fm->fitxer);
        AlliberaMemoriaGlobal(fm);
        return nullptr;
    }
    fm->posicio = fm->bloc;
    fm->capacitat = fm->mida_inicial = fm->mida = llargada;
    // Appending only sets the starting position. Unlike a C append stream, a later seek moves
    // where the next write goes.
    if (afegir) PosicionaFitxerMemoria(fm, 0, 2);
    return fm;
}

// Releases the record whatever the result, so the pointer is invalid afterwards even on -1. A null
// record counts as closed.
int TancaFitxerMemoria(FITXER_MEMORIA *fm)
{
    if (!fm) return 0;
    int resultat = 0;
    if (fm->fitxer) {
        bool escriu = fm->acces == 'w' && fm->modificat == 1 && fm->nom_fitxer;
        // The stream must be closed before the write back, which may rename another file over this
        // one. A failed close counts only when no write back follows, since the content is still
        // whole in memory.
        if (fclose(fm->fitxer) != 0 && !escriu) resultat = -1;
        fm->fitxer = nullptr;
        if (escriu) resultat = EscriuContingut(fm);
    }
    AlliberaRegistre(fm);
    return resultat;
}

// Origins 0, 1 and 2 count from the start, the position and the end: with 100 bytes, -10 from the
// end gives 90. Any refused move leaves the position alone. The displacement is signed 32 bits, so
// positions past 2 GiB need a relative seek.
int PosicionaFitxerMemoria(FITXER_MEMORIA *fm, int32_t desplacament, int origen)
{
    if (!fm) return -1;
    int64_t desti;
    switch (origen) {
    case 0: desti = desplacament; break;
    case 1: desti = (int64_t)Offset(fm) + desplacament; break;
    case 2: desti = (int64_t)fm->mida + desplacament; break;
    default: return -1;
    }
    if (desti < 0 || (uint64_t)desti > kMaxim) return -1;
    // A reader may stand at the end but not beyond it. A writer may go beyond; the size changes
    // only when something is written there.
    if (fm->acces == 'r' && desti > (int64_t)fm->mida) return -1;
    PosaOffset(fm, (uint64_t)desti);
    return 0;
}

uint32_t DonaPosicioFitxerMemoria(const FITXER_MEMORIA *fm) { return fm ? Offset(fm) : 0; }

// Gives all the elements or none: with 10 bytes held and the position at 8, asking for 4 returns 0
// and does not move. In text mode the buffer must have room for one byte more than asked, for the
// terminator.
size_t LlegeixFitxerMemoria(void *buffer, size_t mida, size_t nombre, FITXER_MEMORIA *fm)
{
    if (!fm || !buffer) return 0;
    uint64_t n = (uint64_t)mida * nombre;
    if ((mida && n / mida != nombre) || n > kMaxim) return 0;
    uint32_t offset = Offset(fm);
    if ((uint64_t)offset + n > fm->mida) return 0;
    if (n) memcpy(buffer, fm->bloc + offset, (size_t)n);
    PosaOffset(fm, offset + n);
    if (fm->mode_text == 't') {
        ((char *)buffer)[n] = 0;
        // Conversion can shorten the text in the buffer, but the position has advanced by the
        // stored bytes and the result still counts the elements asked for.
        ConverteixCRLFaLF((char *)buffer);
    }
    return nombre;
}

// Returns the number of elements on success and 0 on failure; an empty write returns at once
// without marking the file modified. The block is touched only after the conversion, the size
// limit and the allocation have succeeded.
size_t EscriuFitxerMemoria(const void *dades, size_t mida, size_t nombre, FITXER_MEMORIA *fm)
{
    if (!fm) return 0;
    if (mida == 0 || nombre == 0) return nombre;
    uint64_t n = (uint64_t)mida * nombre;
    if (n / mida != nombre) return 0;
    const char *origen = (const char *)dades;
    char *temporal = nullptr;
    if (fm->mode_text == 'b') {
        if (n > kMaxim) return 0;
    } else {
        // In the worst case each byte is a line feed and doubles, hence twice the size plus the
        // terminator. "a\nb" takes 3 bytes and is stored as 4.
        if (2 * n + 1 > kMaxim) return 0;
        temporal = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)(2 * n + 1)));
        if (!temporal) {
            MostraErrorMancaMemoria();
            return 0;
        }
        memcpy(temporal, dades, (size_t)n);
        temporal[n] = 0;
        if (ConverteixLFaCRLF(temporal) < 0) {
            AlliberaMemoriaGlobal(temporal);
            return 0;
        }
        n = strlen(temporal);
        origen = temporal;
    }
    // The offset is taken before the block can move, because the position is a pointer into the
    // old block and has to be rebuilt from this number after a reallocation.
    uint32_t offset = Offset(fm);
    uint64_t final = (uint64_t)offset + n;
    if (final > kMaxim) {
        std::string text = std::string(stb(0, 264, 3)) + "\n\n" + stb(1, 8138, 3);
        MostraMissatgeError(text.c_str());
        if (temporal) AlliberaMemoriaGlobal(temporal);
        return 0;
    }
    if (final > fm->capacitat) {
        uint32_t nova = DonaCapacitatCreixementFitxerMemoria(fm->capacitat, final);
        char *bloc = fm->bloc ? (char *)ReassignaMemoriaGlobal(fm->bloc, nova, GMEM_MOVEABLE)
                              : (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, nova));
        if (!bloc) {
            MostraErrorMancaMemoria();
            if (temporal) AlliberaMemoriaGlobal(temporal);
            return 0;
        }
        fm->bloc = bloc;
        PosaOffset(fm, offset);
        fm->capacitat = nova;
    }
    // A write beyond the end after a seek leaves a gap: it reads as zeros, as on disk.
    if (offset > fm->mida) memset(fm->bloc + fm->mida, 0, offset - fm->mida);
    if (final > fm->mida) fm->mida = (uint32_t)final;
    fm->modificat = 1;
    if (n) memcpy(fm->bloc + offset, origen, (size_t)n);
    PosaOffset(fm, final);
    if (temporal) AlliberaMemoriaGlobal(temporal);
    return nombre;
}

// Stores only the low byte but returns the argument unchanged: 0x141 writes 0x41 and returns
// 0x141.
int EscriuCaracterFitxerMemoria(int c, FITXER_MEMORIA *fm)
{
    char b = (char)(c & 0xFF);
    if (EscriuFitxerMemoria(&b, 1, 1, fm) != 1) return -1;
    fm->modificat = 1;
    return c;
}

int EscriuCadenaFitxerMemoria(const char *text, FITXER_MEMORIA *fm)
{
    if (!fm || !text) return -1;
    size_t n = strlen(text);
    // An empty write would return before marking the file, so it is marked here: even an empty
    // string makes the close write the file back.
    if (n == 0) {
        fm->modificat = 1;
        return 1;
    }
    if (EscriuFitxerMemoria(text, n, 1, fm) != 1) return -1;
    fm->modificat = 1;
    return 1;
}

int EscriuFormatVFitxerMemoria(FITXER_MEMORIA *fm, const char *format, va_list arguments)
{
    // The factor only sizes the first attempt, 2 here and 1 in EscriuFormatFitxerMemoria; the text
    // written is the same.
    return EscriuFormat(fm, format, arguments, 2);
}

int EscriuFormatFitxerMemoria(FITXER_MEMORIA *fm, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = EscriuFormat(fm, format, args, 1);
    va_end(args);
    return n;
}

int LlegeixCaracterFitxerMemoria(FITXER_MEMORIA *fm)
{
    // The second byte takes the terminator that a text mode read adds. Being unsigned, a byte 0xFF
    // returns 255 and is not confused with the -1 of the end.
    unsigned char c[2];
    if (LlegeixFitxerMemoria(c, 1, 1, fm) != 1) return -1;
    return c[0];
}

void RebobinaFitxerMemoria(FITXER_MEMORIA *fm)
{
    if (fm) fm->posicio = fm->bloc;
}

int DonaModeGestioMemoriaTaules(void)
{
    if (!ModeGestioMemoriaTaulesParametres) return 1;
    int mode = *ModeGestioMemoriaTaulesParametres;
    // The stored values -1 and 3 both read as mode 1; others pass through unchanged.
    return mode == -1 || mode == 3 ? 1 : mode;
}

int CanviaModeGestioMemoriaTaules(int mode)
{
    if (!ModeGestioMemoriaTaulesParametres) return 1;
    int anterior = *ModeGestioMemoriaTaulesParametres;
    *ModeGestioMemoriaTaulesParametres = mode;
    // The previous value is returned raw, not translated as in DonaModeGestioMemoriaTaules, so
    // passing it back restores the setting exactly, -1 included.
    return anterior;
}
