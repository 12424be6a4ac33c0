// A package's thumbnail asked of the suite's main program. The conversation is one way at a time: the
// program is asked whether it is ready, to resize its window, to run a command file that saves a capture,
// and to close. Every question has a bounded wait, so that a program that hangs costs a bounded time, and
// a program that has not ended when the conversation is over is stopped.
#include "qxz/qxz_miniatura.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/temporal.h"

char *CarpetaProgramaPrincipalQXZ = nullptr;
uint32_t EscalaEsperesMiniaturaQXZ = 100;

namespace {

enum : uint16_t {
    MSG_PROGRAMA_NO_INSTAL_LAT = 519,
};

constexpr char kClasseFinestra[] = "Talvera";
constexpr char kPrograma[] = "VI32.exe";

struct MissatgesPrograma {
    UINT estas_lliure, canvia_mida, comanda, plega;
};

// The main program while it runs: its process and the window it answers through (none when not found).
struct ProgramaPrincipal {
    HANDLE proces = nullptr;
    DWORD fil = 0;
    HWND finestra = nullptr;

    bool Viu() const { return proces && WaitForSingleObject(proces, 0) == WAIT_TIMEOUT; }
};

DWORD Pausa(DWORD ms) { return DWORD((uint64_t(ms) * EscalaEsperesMiniaturaQXZ + 99) / 100); }

// A question to the program's window that cannot block longer than one pause, even when the program has
// stopped answering its messages.
LRESULT Envia(const ProgramaPrincipal &p, UINT missatge, WPARAM w, LPARAM l, DWORD pausa)
{
    if (!p.finestra) return 0;
    DWORD_PTR resposta = 0;
    if (!SendMessageTimeoutA(p.finestra, missatge, w, l, SMTO_BLOCK | SMTO_ABORTIFHUNG, pausa ? pausa : 1, &resposta))
        return 0;
    return LRESULT(resposta);
}

// Asks whether the program is ready until it says so, the pauses run out or the program has ended.
void Espera(const ProgramaPrincipal &p, const MissatgesPrograma &m, int n_pauses, DWORD ms)
{
    DWORD pausa = Pausa(ms);
    for (int i = 0; Envia(p, m.estas_lliure, 0, 0, pausa) == 0 && i < n_pauses; i++) {
        if (!p.Viu()) return;
        Sleep(pausa);
    }
}

BOOL CALLBACK PrimeraFinestraTalvera(HWND finestra, LPARAM dada)
{
    char classe[64] = "";
    GetClassNameA(finestra, classe, sizeof classe);
    if (std::strcmp(classe, kClasseFinestra) != 0) return TRUE;
    *reinterpret_cast<HWND *>(dada) = finestra;
    return FALSE;
}

// Starts the program and takes the first window of its main thread with the suite's class.
bool Engega(const std::string &linia, ProgramaPrincipal *p)
{
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string ordre = linia;
    if (!CreateProcessA(nullptr, ordre.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    p->proces = pi.hProcess;
    p->fil = pi.dwThreadId;
    WaitForInputIdle(p->proces, Pausa(10000));
    EnumThreadWindows(p->fil, PrimeraFinestraTalvera, reinterpret_cast<LPARAM>(&p->finestra));
    return true;
}

// Once asked to close, the program has one more wait to do so; then it is stopped.
void Atura(ProgramaPrincipal *p, const MissatgesPrograma &m)
{
    if (!p->proces) return;
    if (p->finestra) PostMessageA(p->finestra, m.plega, 1, 0);
    if (WaitForSingleObject(p->proces, Pausa(5000)) == WAIT_TIMEOUT) {
        TerminateProcess(p->proces, 1);
        WaitForSingleObject(p->proces, INFINITE);
    }
    CloseHandle(p->proces);
    p->proces = nullptr;
}

bool FitxerAmbDades(const char *cami)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return false;
    bool dades = std::fgetc(f) != EOF;
    std::fclose(f);
    return dades;
}

} // namespace

int DemanaMiniaturaAlPrograma(const char *jpeg, const char *fitxer_dades)
{
    MissatgesPrograma m{RegisterWindowMessageA("EXE_A_QX_EstasLliure"), RegisterWindowMessageA("EXE_A_QX_CanviaMida"),
                        RegisterWindowMessageA("EXE_A_QX_Comanda"), RegisterWindowMessageA("EXE_A_QX_Plega")};
    if (!CarpetaProgramaPrincipalQXZ || !CarpetaProgramaPrincipalQXZ[0] || !jpeg || !fitxer_dades) return 1;

    std::string programa = CarpetaProgramaPrincipalQXZ;
    if (programa.back() != '\\' && programa.back() != '/') programa += '\\';
    programa += kPrograma;
    if (AccesFitxer(programa.c_str(), 0) != 0) {
        // Nothing to start and so nothing to wait for.
        MostraMissatgeErrorId(MSG_PROGRAMA_NO_INSTAL_LAT, programa.c_str());
        return 1;
    }
    char absolut[MAX_PATH] = "";
    DonaCamiAbsolut(absolut, fitxer_dades);
    // A double quote inside a name would end its argument and start another one.
    if (std::strchr(absolut, '"') || std::strchr(programa.c_str(), '"')) return 1;
    std::string linia = "\"" + programa + "\" \"" + absolut + "\" /HWND_SQX /MUT /~";

    ProgramaPrincipal p;
    if (!Engega(linia, &p)) return 1;
    Espera(p, m, 100, 100);
    Envia(p, m.canvia_mida, 512, 512, Pausa(50));
    Espera(p, m, 100, 50);
    Envia(p, m.canvia_mida, 512, 512, Pausa(50));
    Espera(p, m, 100, 50);

    char *ordres = DonaNomFitxerTemporal("EXQX", ".mse");
    if (ordres) {
        Espera(p, m, 150, 100);
        EscriuCadenaINI("COMANDA", "Comanda_Vers", "1", ordres);
        EscriuCadenaINI("COMANDA", "Comanda_SubVers", "0", ordres);
        EscriuCadenaINI("COMANDA", "Xerraire", "0", ordres);
        EscriuCadenaINI("COMANDA", "Comanda", "CapturaPantallaFitxer", ordres);
        EscriuCadenaINI("COMANDA", "Fitxer", jpeg, ordres);
        EscriuCadenaINI(nullptr, nullptr, nullptr, ordres);
        const char *nom = std::strrchr(ordres, '\\');
        nom = nom ? nom + 1 : ordres;
        long numero = std::strtol(nom + 4, nullptr, 10);
        Envia(p, m.comanda, 0, LPARAM(numero), Pausa(100));
        Espera(p, m, 150, 100);
    }
    Atura(&p, m);
    // The command file is the program's to remove; once it has ended, nobody will.
    if (ordres) {
        EsborraFitxer(ordres);
        std::free(ordres);
    }
    return FitxerAmbDades(jpeg) ? 0 : 1;
}
