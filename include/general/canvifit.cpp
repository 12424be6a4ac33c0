// File change detection.
#include "general/canvifit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"

namespace {

constexpr size_t kInforme = 460;
// Renewed searches after "too many open files" stop here even when the system keeps granting more.
constexpr int kMaxRenovacions = 8;
// Highest handle count granted so far, kept across calls. It rises only when SetHandleCount grants
// more, so each renewal asks for ten above the last grant: 20 asks for 30, then 30 asks for 40.
unsigned g_handles = 20;

std::string MissatgeCanvifit(int id) { return stb(0, uint16_t(id), 4); }

std::string FormatCanvifit(int id, long value)
{
    char buf[512];
    snprintf(buf, sizeof buf, stb(1, uint16_t(id), 4), value);
    return buf;
}

} // namespace

// Only the low 32 bits of the size are kept, to match the field that ComparaEstatFitxer looks at.
void EstatFitxerObert(ESTAT_FITXER *state, const FILETIME &last_write, uint32_t attributes, uint64_t size)
{
    memset(state, 0, sizeof *state);
    state->trobat = 1;
    state->atributs = attributes;
    TempsFitxerLocal(last_write, &state->darrera_escriptura);
    state->mida_fitxer = uint32_t(size);
}

int DonaEstatFitxer(const char *path, ESTAT_FITXER *state, int refresh)
{
    // The state is cleared before the path is tested, so a null path leaves a state marked as not
    // found and shows no box.
    if (!state) return 0;
    memset(state, 0, sizeof *state);
    if (!path) return 0;
    if (refresh == 2 || (refresh != 0 && refresh != 1) || (refresh == 1 && PotSerCamiDeXarxa(path))) {
        char cami[260];
        CopiaCadenaAcotada(cami, path, sizeof cami);
        GanxoCami(cami);
        // The result of this opening decides nothing: a failure passes without a message and the
        // search below gives the verdict.
        HANDLE h = CreateFileA(cami, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    for (int ronda = 0;; ronda++) {
        FITXER_TROBAT ft;
        // A successful call need not reset errno, so it is cleared in each round to keep an old
        // value out of the report.
        errno = 0;
        int r = CercaPrimerFitxer(path, &ft);
        int err = errno;
        // Both error codes are saved before the search is closed, since closing may change them.
        DWORD sistema = GetLastError();
        TancaCercaFitxer(&ft);
        if (r == 0) {
            state->trobat = 1;
            state->atributs = ft.atributs;
            state->darrera_escriptura = ft.darrera_escriptura;
            state->mida_fitxer = ft.mida;
            return 1;
        }
        state->trobat = 0;
        char *informe = (char *)malloc(kInforme);
        if (!informe) {
            char buf[1024];
            snprintf(buf, sizeof buf, "[%s]\n%s...(%s)", path, MissatgeCanvifit(81).c_str(), MissatgeCanvifit(264).c_str());
            MostraMissatgeError(buf);
            return 0;
        }
        std::string text = "[" + std::string(path) + "]\n" + MissatgeCanvifit(81) + " ";
        if (err == ENOENT) {
            text += MissatgeCanvifit(82);
        } else if (err == EMFILE || err == ENFILE) {
            unsigned concedits = SetHandleCount(g_handles + 10);
            char buf[64];
            snprintf(buf, sizeof buf, "%lu handles available", (unsigned long)concedits);
            MostraMissatgeInformacio(buf);
            // Rounds 0 to 7 may renew, so at most nine searches are made before the error is
            // reported.
            if (concedits > g_handles && ronda < kMaxRenovacions) {
                g_handles = concedits;
                free(informe);
                continue;
            }
            text += MissatgeCanvifit(85) + " " + MissatgeCanvifit(80);
        } else {
            text += FormatCanvifit(525, err);
        }
        text += " ";
        // The message carries two reasons, first the C library's and then the system's.
        if (sistema == 2) text += MissatgeCanvifit(82);
        else if (sistema == 18) text += MissatgeCanvifit(84);
        else text += "DOS " + FormatCanvifit(525, long(sistema));
        CopiaCadenaAcotada(informe, text.c_str(), kInforme);
        MostraMissatgeError(informe);
        free(informe);
        return 0;
    }
}

int ComparaEstatFitxer(const ESTAT_FITXER *a, const ESTAT_FITXER *b)
{
    // A state that was not found cannot be told from an equal one here: callers must look at
    // trobat themselves.
    if (!a || !b || !a->trobat || !b->trobat) return 0;
    // The tests run from the weightiest difference to the lightest and the first one decides: a
    // new size with a new date gives 4, not 3.
    if (a->mida_fitxer != b->mida_fitxer) return 4;
    const SYSTEMTIME &x = a->darrera_escriptura, &y = b->darrera_escriptura;
    if (x.wYear != y.wYear || x.wMonth != y.wMonth || x.wDay != y.wDay) return 3;
    // Milliseconds are not compared, so two writes within the same second count as equal.
    if (x.wHour != y.wHour || x.wMinute != y.wMinute || x.wSecond != y.wSecond) return 2;
    if (a->atributs != b->atributs) return 1;
    return 0;
}
