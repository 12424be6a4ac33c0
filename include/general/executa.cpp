// Launching programs and documents. Every command line passes through the path hook just before it
// reaches the system. Texts that come from documents (names, addresses) are quoted by the system's own
// splitting rules, so that they stay one argument and can never add arguments of their own.
#include "general/executa.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <shellapi.h>

#include "general/associa.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/htmltext.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/temporal.h"

// Set by ExecutaProgramaSuite, ObreDocumentAmbPrograma and ObreFitxerHTM. The functions here that
// start a program through CreateProcess, ShellExecuteEx or spawnl leave it as it was.
UINT DarrerResultatWinExec = 0;

namespace {

const intptr_t kErrorSpawn = 2147483647;
// Empty until TrobaProgramaVeid finds a viewer. A later search that fails keeps the path found
// before.
char g_cami_veid[MAX_PATH] = "";

// A writable copy of a text passed through the path hook.
std::string AmbGanxo(const std::string &text)
{
    // The hook works in place and may lengthen the text, so the buffer gets MAX_PATH + 1 zero
    // bytes more than the text: 10 characters make a buffer of 271. The zeros also end the string.
    std::vector<char> b(text.begin(), text.end());
    b.resize(text.size() + MAX_PATH + 1, 0);
    char *r = GanxoCami ? GanxoCami(b.data()) : b.data();
    return r ? std::string(r) : std::string();
}

// One argument as the child will split it back.
std::string ArgumentExecuta(const std::string &a) { return compat::QuoteArgument(a); }

// Always in double quotes, as Explorer wants a reference, and by the same rules as any argument: a quote
// inside never ends it.
std::string ArgumentCitat(const std::string &a)
{
    // A result that already starts with a quote has been quoted and escaped in full; adding
    // another pair would break it.
    std::string q = ArgumentExecuta(a);
    if (!q.empty() && q.front() == '"') return q;
    // Neither blank nor quote inside: only final backslashes would escape the closing quote.
    size_t barres = a.size() - (a.find_last_not_of('\\') + 1);
    return "\"" + a + std::string(barres, '\\') + "\"";
}

// A program path from the registry or the program directory: quoted when it needs it.
std::string ProgramaCitat(const std::string &p)
{
    // A path from the registry may come with its quotes; quoting it again would make them part of
    // the name.
    if (!p.empty() && p.front() == '"') return p;
    return ArgumentExecuta(p);
}

// With no program directory set, the bare file name is returned and the system looks for it in its
// own way.
std::string CamiDirectoriPrograma(const char *fitxer)
{
    std::string dir = DirectoriExecutable ? DirectoriExecutable : "";
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + fitxer;
}

UINT ExecutaLinia(const std::string &linia, UINT mostra)
{
    std::string l = AmbGanxo(linia);
    return WinExec(l.c_str(), mostra);
}

bool AcabaSenseMajuscules(const std::string &text, const char *final)
{
    // The length is compared first, so that the pointer to the tail never falls before the start
    // of a shorter text.
    size_t n = strlen(final);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, final) == 0;
}

bool ConteSenseMajuscules(const std::string &text, const char *que)
{
    return CercaSubcadenaSenseMajuscules(text.c_str(), que) != nullptr;
}

} // namespace

// Returns the result of the wait, not the exit code of the program: 0 when it ended by itself,
// WAIT_TIMEOUT when it was ended here, (DWORD)-1 when it could not be started or waited for.
DWORD ExecutaIEsperaProces(const char *linia, DWORD limit_ms)
{
    if (!linia) return (DWORD)-1;
    std::string copia = AmbGanxo(linia);
    // CreateProcess takes the command line as writable memory, so it gets a buffer of its own with
    // a final zero.
    std::vector<char> buffer(copia.begin(), copia.end());
    buffer.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return (DWORD)-1;
    DWORD r = WaitForSingleObject(pi.hProcess, limit_ms);
    if (limit_ms != INFINITE && r == WAIT_TIMEOUT) {
        DWORD codi = 0;
        GetExitCodeProcess(pi.hProcess, &codi);
        TerminateProcess(pi.hProcess, codi);
        // TerminateProcess returns before the process is gone; this second wait lets the caller
        // count on its having ended.
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r == WAIT_FAILED ? (DWORD)-1 : r;
}

// Returns 0 on success and a code from 1 to 31 on failure. It does not wait for what it opens.
int ObreAmbShellExecute(const char *fitxer, const char *parametres, int mostra)
{
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = GetActiveWindow();
    info.lpFile = fitxer;
    info.lpParameters = parametres;
    info.nShow = mostra;
    if (!ShellExecuteExA(&info)) {
        intptr_t codi = reinterpret_cast<intptr_t>(info.hInstApp);
        // A shell code such as 2 (file not found) is passed on as it is. Anything outside 1 to 31,
        // 0 included, becomes 1, so that a failure can never be taken for the 0 of success.
        return codi >= 1 && codi <= 31 ? (int)codi : 1;
    }
    // SEE_MASK_NOCLOSEPROCESS leaves this handle to the caller to close. It can be null even on
    // success, when the shell hands the document to a program already running.
    if (info.hProcess) CloseHandle(info.hProcess);
    return 0;
}

namespace {

HWND CercaFinestraAmbEspera(const char *classe, DWORD limit_ms)
{
    DWORD esperat = 0;
    for (;;) {
        HWND w = FindWindowA(classe, nullptr);
        if (w) return w;
        // INFINITE, zero and limits that are negative as a signed number mean a single look with
        // no wait. Otherwise it looks every 300 ms: a limit of 1000 gives looks at 0, 300, 600,
        // 900 and 1200 ms, so the wait can pass the limit by less than one step.
        if (limit_ms == INFINITE || (int32_t)limit_ms <= 0 || esperat >= limit_ms) return nullptr;
        Sleep(300);
        esperat += 300;
    }
}

// Travels through the LPARAM of EnumThreadWindows: the class wanted goes in and the window found
// comes out. It lives on the caller's stack, which is enough because the enumeration ends before
// the call returns.
struct CercaClasse {
    const char *classe;
    HWND trobada;
};

BOOL CALLBACK ComprovaFinestra(HWND w, LPARAM p)
{
    CercaClasse *c = reinterpret_cast<CercaClasse *>(p);
    char nom[MAX_PATH] = "";
    GetClassNameA(w, nom, sizeof nom);
    // The whole class name must match, case included. Returning FALSE ends the enumeration, so the
    // first match is the one kept.
    if (strcmp(nom, c->classe) == 0) {
        c->trobada = w;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Flag 2 counts only together with flag 1. A null result does not tell a program that failed to
// start from one whose window was not found.
HWND ExecutaIDonaFinestra(const char *linia, const char *classe, DWORD limit_ms, int flags)
{
    if (!linia || !classe) return nullptr;
    if (flags & 1) {
        if (flags & 2) {
            // The event bears the name of the window class. CreateEvent succeeds on an existing
            // event too and tells so only through GetLastError, which must therefore be read at
            // once. If the event exists but no window turns up within the limit, a new copy is
            // started below.
            HANDLE e = CreateEventA(nullptr, TRUE, FALSE, classe); // kept open for the process's life
            if (e && GetLastError() == ERROR_ALREADY_EXISTS) {
                HWND w = CercaFinestraAmbEspera(classe, limit_ms);
                if (w) return w;
            }
        }
        std::string fitxer, parametres;
        const char *l = linia;
        // The shell wants program and parameters apart. "C:\a b\x.exe" /p is cut after the closing
        // quote: fitxer keeps both quotes and parametres is " /p", its blank included. Without a
        // closing quote the whole line is the file.
        if (l[0] == '"') {
            const char *tanca = strchr(l + 1, '"');
            if (tanca) {
                fitxer.assign(l, std::min<size_t>(size_t(tanca - l) + 1, MAX_PATH - 1));
                const char *b = strchr(tanca + 1, ' ');
                if (b) parametres = b;
            } else {
                fitxer = l;
            }
        } else {
            // The search starts at the second character, so a leading blank does not end the name.
            // An empty line is kept out, since l + 1 would lie beyond its end.
            const char *b = l[0] ? strchr(l + 1, ' ') : nullptr;
            if (b) {
                fitxer.assign(l, std::min<size_t>(size_t(b - l), MAX_PATH - 1));
                parametres = b;
            } else {
                fitxer = l;
            }
        }
        if (ObreAmbShellExecute(AmbGanxo(fitxer).c_str(), parametres.c_str(), SW_SHOWDEFAULT) != 0) return nullptr;
        return CercaFinestraAmbEspera(classe, limit_ms);
    }
    std::string copia = AmbGanxo(linia);
    std::vector<char> buffer(copia.begin(), copia.end());
    buffer.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si,
                        &pi))
        return nullptr;
    // The new program must have finished its start-up before its windows are listed. limit_ms
    // plays no part on this path.
    WaitForInputIdle(pi.hProcess, INFINITE);
    CercaClasse c{classe, nullptr};
    // Looks just at the windows of the first thread of the new process, so the window of another
    // running copy with the same class is not mistaken for it.
    EnumThreadWindows(pi.dwThreadId, ComprovaFinestra, reinterpret_cast<LPARAM>(&c));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return c.trobada;
}

// Every way out frees linia, so the caller must not touch it after the call, whatever the result.
// On success the value of spawnl is returned unchanged.
intptr_t ExecutaProgramaAmbLinia(int mode, const char *programa, char *linia)
{
    if (!programa) {
        free(linia);
        return kErrorSpawn;
    }
    char *copia = strdup(programa);
    if (!copia) {
        free(linia);
        MostraMissatgeErrorId(264);
        return kErrorSpawn;
    }
    // The whole line goes to spawnl as a single argument, so it must already start with the
    // program's name and be quoted as the child will split it.
    std::string p = AmbGanxo(copia), l = AmbGanxo(linia ? linia : "");
    free(copia);
    free(linia);
    // A -1 can also be the exit code of a program that was waited for. With errno cleared
    // beforehand, such a result meets no stale error code and shows no message.
    errno = 0;
    intptr_t r = compat::spawnl(mode, p.c_str(), l.c_str(), (const char *)nullptr);
    if (r != -1) return r;
    switch (errno) {
    case ENOENT: MostraMissatgeErrorId(47, programa); break;
    case ENOMEM: MostraMissatgeErrorId(264); break;
    case EINVAL: MostraMissatgeError((FormataMissatge(48) + "\n(Invalid argument)").c_str()); break;
    case E2BIG: MostraMissatgeError((FormataMissatge(48) + "\n" + FormataMissatge(7184, -1)).c_str()); break;
    case ENOEXEC: MostraMissatgeErrorId(77, programa); break;
    default: break;
    }
    return kErrorSpawn;
}

intptr_t ExecutaProgramaAmbVectorArguments(int mode, int n, const char *const *arguments)
{
    // arguments[0] serves twice: quoted, it opens the command line, and unquoted it names the
    // program to start.
    if (n < 1 || !arguments || !arguments[0]) return kErrorSpawn;
    // Each argument is quoted by the splitting rules of the child, quotes inside it escaped, so that an
    // argument never turns into several.
    std::string linia;
    for (int i = 0; i < n; i++) {
        if (i) linia += ' ';
        linia += ArgumentExecuta(arguments[i] ? arguments[i] : "");
    }
    char *heap = strdup(linia.c_str());
    if (!heap) {
        MostraMissatgeErrorId(264);
        return kErrorSpawn;
    }
    // The heap copy now belongs to the called function, which frees it.
    return ExecutaProgramaAmbLinia(mode, arguments[0], heap);
}

int ExecutaIEsperaArgumentsAmbLimit(int n, const char *const *arguments, DWORD limit_ms, DWORD *codi)
{
    // Set before anything can fail, so the caller finds (DWORD)-1 whenever the result is 1 or 2.
    if (codi) *codi = (DWORD)-1;
    if (n < 1 || !arguments || !arguments[0]) return 1;
    std::string linia;
    for (int i = 0; i < n; i++) {
        if (i) linia += ' ';
        linia += ArgumentExecuta(arguments[i] ? arguments[i] : "");
    }
    // The program is named apart from the line: it is taken as given, never searched for.
    std::string programa = AmbGanxo(arguments[0]);
    std::string copia = AmbGanxo(linia);
    std::vector<char> buffer(copia.begin(), copia.end());
    buffer.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(programa.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 1;
    DWORD r = WaitForSingleObject(pi.hProcess, limit_ms);
    int resultat = 0;
    // A wait that failed is handled like a time-out: the program is ended and 2 is returned, so
    // none is left running hidden.
    if (r != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        resultat = 2;
    } else if (codi) {
        GetExitCodeProcess(pi.hProcess, codi);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return resultat;
}

// The list must end with a null pointer of type const char *. The program started is the first
// text after programa, which here just marks where the list begins.
intptr_t ExecutaProgramaAmbArguments(int mode, const char *programa, ...)
{
    std::vector<const char *> v;
    va_list ap;
    va_start(ap, programa);
    for (const char *a = va_arg(ap, const char *); a; a = va_arg(ap, const char *)) v.push_back(a);
    va_end(ap);
    if (v.empty()) return kErrorSpawn;
    return ExecutaProgramaAmbVectorArguments(mode, (int)v.size(), v.data());
}

// Shortens a line longer than maxim by moving what follows position tall to a temporary file and
// putting " @file" in its place. With "prog a b", tall 4 and maxim 5, the file gets "a b" plus an
// /ARG switch with its own name, and the line becomes "prog @file". The file is left on disk for
// the program that reads it.
int PassaArgumentsAFitxer(char **linia, size_t tall, size_t maxim)
{
    if (!linia || !*linia) return 0;
    size_t n = strlen(*linia);
    if (n <= maxim) return 1;
    if (tall >= n) tall = n;
    // The character at tall is the separator and goes to neither side, so tall must point at the
    // blank between two arguments.
    std::string cua = tall < n ? std::string(*linia + tall + 1) : std::string();
    char *nom = DonaNomFitxerTemporal("ARG", ".tmp");
    if (!nom) return 0;
    FILE *f = ObreFitxer(nom, "wt");
    if (!f) {
        MostraMissatgeErrorId(42, nom);
        free(nom);
        return 0;
    }
    std::vector<char> oem(cua.begin(), cua.end());
    oem.push_back(0);
    ConverteixTextANSIaOEM(oem.data());
    std::string nom_citat = nom;
    if (strchr(nom, ' ')) nom_citat = "\"" + nom_citat + "\"";
    std::string text = std::string(oem.data()) + " /ARG" + nom_citat + "\n";
    bool error = fwrite(text.data(), 1, text.size(), f) != text.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    if (fclose(f) != 0) error = true;
    if (error) {
        MostraMissatgeErrorId(40, nom);
        free(nom);
        return 0;
    }
    std::string nova = std::string(*linia, tall) + " @" + nom_citat;
    free(nom);
    char *heap = strdup(nova.c_str());
    if (!heap) {
        MostraMissatgeErrorId(264);
        return 0;
    }
    // The old line is freed once its replacement exists; on each earlier failure *linia is still
    // valid and unchanged.
    free(*linia);
    *linia = heap;
    return 1;
}

// Returns 0 on every path. Whether the program started is read from DarrerResultatWinExec, which
// stays as it was when the program file is missing.
int ExecutaProgramaSuite(const char *fitxer, const char *arguments, int mode)
{
    if (!fitxer) return 0;
    std::string switches = arguments ? arguments : "";
    if (DirectoriTreball && DirectoriTreball[0]) switches += " /DT=" + ArgumentExecuta(DirectoriTreball);
    if (TaulesStb.IdiomaActual != TaulesStb.IdiomaInicial)
        switches += FormataText(" /IDIOMA=%s", DonaCodiIdioma(TaulesStb.IdiomaActual));
    if (mode == 2) switches += " /SQX=-1";
    // The limit covers the switches alone, not the program path. The caller's own come first, so
    // the cut reaches the added ones before them.
    if (switches.size() > 511) switches.resize(511);
    std::string cami = CamiDirectoriPrograma(fitxer);
    if (AccesFitxer(cami.c_str(), 0) != 0) {
        std::string text = FormataText(TriaTextSegonsIdioma("El programa %s no està disponible en aquesta instal·lació.",
                                                            "El programa %s no está disponible en esta instalación.",
                                                            "The program %s is not available in this installation."),
                                       cami.c_str());
        MostraMissatgeError(text.substr(0, 511).c_str());
        return 0;
    }
    std::string linia = ArgumentExecuta(cami) + " " + switches;
    DarrerResultatWinExec = ExecutaLinia(linia, SW_SHOWNORMAL);
    // WinExec gives 2 for a file not found, which has a text of its own; the other values below 32
    // go out by number.
    if (DarrerResultatWinExec == 2) {
        std::string text = FormataText(
            TriaTextSegonsIdioma("No es pot executar %s: els seus fitxers no estan instal·lats.",
                                 "No se puede ejecutar %s: sus ficheros no están instalados.",
                                 "Cannot run %s: its files are not installed."),
            cami.c_str());
        MostraMissatgeError(text.substr(0, 511).c_str());
    } else if (DarrerResultatWinExec < 32) {
        MostraMissatgeErrorId(211, DarrerResultatWinExec, linia.c_str());
    }
    return 0;
}

int TrobaProgramaVeid(void)
{
    // Veid.exe wins when both are there. The path found is stored for DonaCamiProgramaVeid and for
    // ObreDocumentAmbPrograma.
    for (const char *nom : {"Veid.exe", "Veid_64.exe"}) {
        std::string cami = CamiDirectoriPrograma(nom);
        if (AccesFitxer(cami.c_str(), 0) == 0) {
            CopiaCadenaAcotada(g_cami_veid, cami.c_str(), sizeof g_cami_veid);
            return 1;
        }
    }
    return 0;
}

// Points to the static buffer: never null, empty before the first success, and rewritten by the
// next successful search.
const char *DonaCamiProgramaVeid(void) { return g_cami_veid; }

// Works in four steps: takes the <ARG=...> marker out of the reference, classifies the reference
// and picks a program, launches it if llanca is set, and puts the marker back. The result is
// DOC_RES_CAP when no program suits or the launch failed.
uint8_t ObreDocumentAmbPrograma(char *referencia, char *programa, char *ordre, const char *cami_defecte,
                                uint8_t llanca)
{
    if (programa) programa[0] = 0;
    if (ordre) ordre[0] = 0;
    if (!referencia || !referencia[0]) return DOC_RES_CAP;

    char *marca = nullptr;
    if (HiHaMarca(referencia, "<ARG=")) {
        marca = strdup(referencia);
        if (!marca) {
            MostraMissatgeErrorId(264);
            return DOC_RES_CAP;
        }
        ExtreuValorMarca(marca, "<ARG=");
        // The marker ends at its first single '>': a doubled one belongs to its value.
        char *inici = CercaSubcadenaSenseMajuscules(referencia, "<ARG=");
        char *p = inici + 5;
        while (*p && !(*p == '>' && p[1] != '>')) p += *p == '>' ? 2 : 1;
        // Closes the gap left by the marker. In "a.pdf <ARG=x>>y>#3" the doubled > is stepped
        // over, the scan stops at the > before #, and "a.pdf #3" remains. A marker without its end
        // loses everything up to the end of the text.
        memmove(inici, *p ? p + 1 : p, strlen(*p ? p + 1 : p) + 1);
        TreuBlancsFinals(referencia);
    }

    uint8_t tipus = DOC_RES_CAP;
    char *args_assoc = nullptr;
    std::string prog;         // the program, as it will stand on the line
    std::string interruptor;  // the data viewer's "/R" switch
    bool passa_dt = false, rundll = false, correu = false;
    // Zero means that the reference is no URL; a negative value marks a mail address written
    // without "mailto:", which is added before the launch.
    int prefix = DonaLongitudPrefixURL(referencia, true);
    bool url = prefix != 0;
    correu = prefix < 0 || _strnicmp(referencia, "mailto:", 7) == 0;
    std::string linia;
    bool cercat = false; // the reference was valid and a program was looked for

    // A lambda called on the spot: its returns leave just the classification, so the marker is
    // still put back and the memory freed below.
    [&] {
        if (!url) {
            std::string carpeta = DonaDirectoriFitxer(cami_defecte ? cami_defecte : "");
            const char *ext0 = DonaExtensioFinsCoixinet(referencia);
            if (ext0 && _stricmp(ext0, "dbf") == 0 && referencia[0] == '/') {
                const char *r = referencia + 1;
                if (*r == 'R' || *r == 'r') r++;
                while (*r >= '0' && *r <= '9') r++;
                // A table may carry a switch in front: "/R12 taula.dbf" gives the switch "/R12"
                // and the name "taula.dbf". They are kept apart so that each can be quoted as its
                // own argument.
                interruptor.assign(referencia, size_t(r - referencia));
                while (*r == ' ') r++;
                char nom[MAX_PATH];
                CopiaCadenaAcotada(nom, r, sizeof nom);
                ComposaCamiFitxer(carpeta.c_str(), nom, true);
                CopiaCadenaAcotada(referencia, nom, MAX_PATH);
            } else {
                // A character not allowed in a path, or an empty name, ends the classification
                // with cercat still false, so no message about a missing program appears.
                for (const char *p = referencia; *p; p++)
                    if (!EsCaracterValidCami((unsigned char)*p)) return;
                const char *nom = DonaNomSenseExtensio(referencia);
                if (!nom || !nom[0]) return;
                ComposaCamiFitxer(carpeta.c_str(), referencia, true);
            }
        }
        cercat = true;
        char registrat[MAX_PATH] = "";
        const char *ext = DonaExtensioFinsCoixinet(referencia);
        std::string e = ext ? ext : "";
        static const char *const kProducte[] = {"qxz", "img", "jpg", "jpeg", "pnt", "arc", "pol", "nod", "vec"};
        if (url) {
            tipus = DOC_URL;
            if (DonaProgramaAssociat(registrat, correu ? "mailto" : "htm", &args_assoc, 0)) prog = ProgramaCitat(registrat);
            else tipus = DOC_RES_CAP;
        } else if (_stricmp(e.c_str(), "qxm") == 0 ||
                   std::any_of(std::begin(kProducte), std::end(kProducte),
                               [&](const char *x) { return _stricmp(e.c_str(), x) == 0; })) {
            tipus = _stricmp(e.c_str(), "qxm") == 0 ? DOC_MAPA : DOC_FITXER_PRODUCTE;
            prog = ArgumentExecuta(CamiDirectoriPrograma("VI32.exe"));
            passa_dt = DirectoriTreball && DirectoriTreball[0];
        } else if (_stricmp(e.c_str(), "dbf") == 0 && TrobaProgramaVeid()) {
            // Reached only when the viewer was found; without it a dbf goes on to the program
            // registered for it.
            tipus = DOC_TAULA_DBF;
            prog = ArgumentExecuta(g_cami_veid);
            passa_dt = DirectoriTreball && DirectoriTreball[0];
        } else if (DonaProgramaAssociat(registrat, e.c_str(), &args_assoc, 0)) {
            // An association found with no program name means that the document is itself a
            // program.
            if (!registrat[0]) {
                tipus = DOC_ES_PROGRAMA;
            } else {
                tipus = DOC_PROGRAMA_ASSOCIAT;
                rundll = ConteSenseMajuscules(registrat, "rundll32.exe") || ConteSenseMajuscules(registrat, "rundll.exe");
                // A rundll command is kept raw, since quoting it as one path would swallow the
                // arguments that follow the program name. The reference is later added unquoted
                // too.
                prog = rundll ? std::string(registrat) : ProgramaCitat(registrat);
            }
        }
    }();

    // Filled in even when nothing is launched, so a call with llanca 0 can be used to learn the
    // program.
    if (programa && !prog.empty()) CopiaCadenaAcotada(programa, prog.c_str(), MAX_PATH);
    if (llanca && cercat && tipus == DOC_RES_CAP) MostraMissatgeErrorId(123);
    // A document that is itself a program is not run by opening it: a link or a name in a document must
    // never start a program.
    if (llanca && tipus == DOC_ES_PROGRAMA) {
        MostraMissatgeErrorId(123);
        tipus = DOC_RES_CAP;
    }
    if (llanca && tipus != DOC_RES_CAP) {
        std::string ref = referencia;
        if (prefix < 0) ref = "mailto:" + ref;
        std::string nom_prog = prog;
        // Takes off the surrounding quotes so that the file name can be compared; the last
        // character is taken to be the closing quote.
        if (!nom_prog.empty() && nom_prog.front() == '"') nom_prog = nom_prog.substr(1, nom_prog.size() - 2);
        bool explorer = _strnicmp(DonaNomFitxer(nom_prog.c_str()), "explorer", 8) == 0;
        linia = prog;
        if (passa_dt) linia += " /DT=" + ArgumentExecuta(DirectoriTreball);
        if (args_assoc) linia += std::string(" ") + args_assoc;
        if (!interruptor.empty()) linia += " " + ArgumentExecuta(interruptor);
        // Arguments that end in ':' or '=' expect the document joined to them: "-url=" becomes
        // "-url=doc", while "-n" becomes "-n doc".
        if (!linia.empty() && linia.back() != ':' && linia.back() != '=') linia += ' ';
        if (rundll) linia += ref;
        else if (explorer) linia += ArgumentCitat(ref);
        else linia += ArgumentExecuta(ref);
        if (marca) linia += std::string(" ") + marca;
        // The copy for the caller is bounded to 520 bytes; the line launched below is not cut.
        if (ordre) CopiaCadenaAcotada(ordre, linia.c_str(), 520);
        DarrerResultatWinExec = ExecutaLinia(linia, SW_SHOW);
        // When netscape.exe does not start, navstart.exe in the same folder is tried: the last 12
        // characters, the length of the name, are replaced. This second line carries just the
        // reference, without the associated arguments or the marker value.
        if (DarrerResultatWinExec < 32 && nom_prog.size() > 12 && AcabaSenseMajuscules(nom_prog, "netscape.exe")) {
            std::string nav = nom_prog.substr(0, nom_prog.size() - 12) + "navstart.exe";
            std::string segona = ArgumentExecuta(nav) + " " + ArgumentExecuta(ref);
            DarrerResultatWinExec = ExecutaLinia(segona, SW_SHOW);
        }
        if (DarrerResultatWinExec < 32) {
            MostraMissatgeErrorId(211, DarrerResultatWinExec, linia.c_str());
            tipus = DOC_RES_CAP;
        }
    }

    if (marca) {
        // Each > inside the value is doubled again, so "x>y" goes back as " <ARG=x>>y>" and the
        // next call reads the same value. The marker always goes to the end of the reference.
        std::string m = " <ARG=";
        for (const char *p = marca; *p; p++) {
            m += *p;
            if (*p == '>') m += '>';
        }
        m += '>';
        ConcatenaCadenaAcotada(referencia, m.c_str(), MAX_PATH);
        free(marca);
    }
    free(args_assoc);
    return tipus;
}

uint8_t ObreDocument(const char *referencia)
{
    if (!referencia) return DOC_RES_CAP;
    char ref[MAX_PATH], programa[MAX_PATH], ordre[520];
    // ObreDocumentAmbPrograma changes its reference in place, so it gets a local copy of the size
    // it requires.
    CopiaCadenaAcotada(ref, referencia, sizeof ref);
    return ObreDocumentAmbPrograma(ref, programa, ordre, "", 1);
}

// Returns 1 only when the launch failed, after a message. A null name or no program registered for
// htm gives 0 without a message, the same as success.
int ObreFitxerHTM(const char *fitxer)
{
    if (!fitxer) return 0;
    char programa[MAX_PATH] = "";
    char *args = nullptr;
    if (!DonaProgramaAssociat(programa, "htm", &args, 0) || !programa[0]) {
        free(args);
        return 0;
    }
    std::string linia = ProgramaCitat(programa);
    if (args) linia += std::string(" ") + args;
    free(args);
    // The file is one argument even when its name holds blanks.
    linia += " ";
    linia += ArgumentExecuta(fitxer);
    DarrerResultatWinExec = ExecutaLinia(linia, SW_SHOW);
    if (DarrerResultatWinExec < 32) {
        std::string text = FormataMissatge(77, linia.c_str()) + "\n" + FormataMissatge(518, DarrerResultatWinExec);
        MostraMissatgeError(text.c_str());
        return 1;
    }
    return 0;
}

// Returns 0, after a message, when the file cannot be opened or its name or mode is null. A null
// ordre writes an empty command line. With an appending mode, each call adds its own "@echo off".
int EscriuFitxerBatch(const char *ordre, const char *fitxer, const char *mode)
{
    FILE *f = fitxer && mode ? ObreFitxer(fitxer, mode) : nullptr;
    if (!f) {
        MostraMissatgeErrorId(3, fitxer ? fitxer : "");
        return 0;
    }
    fprintf(f, "@echo off\n%s\n", ordre ? ordre : "");
    fclose(f);
    return 1;
}
