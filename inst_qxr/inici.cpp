// Start-up and shutdown of the installer: the embedded package with the message tables and the splash
// picture is written out and unpacked into the temporary folder, the command line read, the wizard window
// created and its loop run; at exit what was unpacked is deleted again.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/dialogs.h"
#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/winsis.h"
#include "vector/enllac_capes.h"
#include "enllac.h"
#include "instalad.h"
#include "qxz/extreu.h"

// The values are positional and the same list is repeated in ReiniciaEstatInstalador, so a new
// field or a changed default has to go into both. The leading 3 means that no known language was
// given on the command line, and the 2 in the tenth place is UBICACIO_LOCAL.
ESTAT_INSTALADOR EstatInstalador = {3, nullptr, 0, nullptr, 0, 2, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0};
char *CarpetaTemporalInstalador = nullptr;
char *CamiInstalador = nullptr;
DIRECTORI_QXZ *DirectoriPaquetInstalacio = nullptr;
char CamiPortada[MIDA_DIR] = "";
char TitolInstalador[80] = NOM_INSTALADOR;
char TitolProducte[80] = "";
char TitolProgramaInstalador[65] = "";

namespace {

// The language the program was built for; it preselects the language dialog.
constexpr int IDIOMA_COMPILACIO = IDIOMA_CATALA;

// The texts are literals in three languages because this dialog is on screen while the tables are
// still packed. A letter from a to f, or a digit, placed right after a \x escape would be read as
// part of it.
const compat::DialogRegistration kPreparant([] { return compat::DialogTemplate{"DialegPreparantInstalacio",
                                             "Talvera",
                                             DS_MODALFRAME | WS_POPUP | WS_CAPTION,
                                             0,
                                             0,
                                             220,
                                             74,
                                             {{"Static", "Preparant els fitxers per a la instal\xB7laci\xF3.", -1,
                                               SS_LEFT, 7, 7, 206, 9},
                                              {"Static", "Preparando los ficheros para la instalaci\xF3n.", -1,
                                               SS_LEFT, 7, 18, 206, 9},
                                              {"Static", "Preparing files for the installation.", -1, SS_LEFT, 7, 29,
                                               206, 9},
                                              {"Static", "Si us plau, espereu... / Por favor, espere... / Please, wait...",
                                               -1, SS_LEFT, 7, 48, 206, 9}}}; });

// Before the message tables are read, a failure to write them out can be told only in the system's words:
// one box naming the file and the cause, and the program ends with a failure status.
[[noreturn]] void FallaPreparacio(const char *fitxer, int error)
{
    // A full disk and a file grown too large are told as a full disk; any other value of error, 0
    // included, is told as denied access.
    std::string text = std::string(fitxer) + "\n" +
                       TextErrorSistema(error == ENOSPC || error == EFBIG ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
    // The title is still NOM_INSTALADOR here, since PosaTitolInstalador runs only after the tables
    // are loaded.
    MessageBoxA(GetActiveWindow(), text.c_str(), TitolInstalador, MB_OK | MB_ICONSTOP);
    ExitProcess(1);
}

// Reached when DesplegaPaquetInstalacio comes back with null, that is, when it got no temporary
// file name or no temporary folder; its other failures end the process themselves.
[[noreturn]] void ErrorGeneral()
{
    MessageBoxA(GetActiveWindow(), "General Error!", TitolInstalador, MB_OK | MB_ICONSTOP);
    ExitProcess(1);
}

// The caller owns the copy and frees it. Null is copied as an empty text, so a null result means
// out of memory, and its message has already been shown.
char *Duplica(const char *text)
{
    char *c = strdup(text ? text : "");
    if (!c) MostraMissatgeError(FormataMissatge(264).c_str());
    return c;
}

// The length-prefixed blocks of the embedded package, each checked against what is left of the data.
template <typename F> bool RecorreBlocs(F escriu)
{
    size_t pos = 0;
    while (pos < MidaDadesPaquetInstalacio) {
        // Subtracting from the size cannot wrap, because pos is below it here; adding to pos
        // could.
        if (MidaDadesPaquetInstalacio - pos < 4) return false;
        const unsigned char *p = DadesPaquetInstalacio + pos;
        // The length is stored lowest byte first: the bytes 10 02 00 00 (hex) give 0x210, a block
        // of 528 bytes.
        uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos += 4;
        // A block may end exactly where the data ends. With 10 bytes in all and a first length of
        // 6, pos is 4, 6 bytes are left, the block is taken and the loop ends at 10 with true.
        if (n > MidaDadesPaquetInstalacio - pos) return false;
        if (!escriu(DadesPaquetInstalacio + pos, n)) return false;
        pos += n;
    }
    return true;
}

// The program folder of the installation the machine has, as its uninstall entry names it, when that folder
// is still there: a new run proposes it (and, through its parameter file, its language) rather than
// installing a second copy beside it.
bool CarpetaInstalacioExistent(char *carpeta, size_t mida)
{
    if (LlegeixCarpetaDesinstalacio(TextInstalador(11811).c_str(), carpeta, mida) != 0) return false;
    // The buffer is emptied when the folder is gone, so that the caller is not left with a stale
    // path.
    if (AccesFitxer(carpeta, 0) != 0) {
        carpeta[0] = 0;
        return false;
    }
    return true;
}

} // namespace

void ReiniciaEstatInstalador(void)
{
    // Both texts are heap copies owned by the state. The assignment below sets them to null, so a
    // second call frees nothing twice.
    free(EstatInstalador.DirDesti);
    free(EstatInstalador.CamiOrigen);
    EstatInstalador = ESTAT_INSTALADOR{3, nullptr, 0, nullptr, 0, 2, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0};
}

int EscriuPaquetInstalacio(const char *cami)
{
    // The message tables are not read yet: the caller tells a failure (errno says why).
    FILE *f = ObreFitxer(cami, "wb");
    if (!f) return 1;
    // The cause is kept apart because fclose may change errno. It stays 0 when the walk stops on a
    // bad length rather than on a failed write.
    int error = 0;
    bool bo = RecorreBlocs([&](const unsigned char *bloc, uint32_t n) {
        if (fwrite(bloc, 1, n, f) == n) return true;
        error = errno;
        return false;
    });
    // Buffered data may reach the disk only at fclose, so a full disk can show up here first. The
    // cause of an earlier failed write is kept.
    if (fclose(f) != 0 && bo) bo = false, error = errno;
    errno = error;
    return bo ? 0 : 1;
}

char *DonaCarpetaTemporal(void)
{
    char carpeta[MIDA_DIR];
    DWORD n = DonaCamiTemporalSistema(sizeof carpeta, carpeta);
    // Zero counts as failure, and a length that does not fit the buffer with its terminator is
    // refused as well.
    if (n == 0 || n >= sizeof carpeta) {
        MostraMissatgeError(FormataMissatge(481, "TempPath error").c_str());
        return nullptr;
    }
    size_t l = strlen(carpeta);
    // A drive root such as "C:\" has three characters and keeps its separator, while "C:\Temp\"
    // becomes "C:\Temp".
    if (l > 3 && carpeta[l - 1] == '\\') carpeta[l - 1] = 0;
    return Duplica(carpeta);
}

// The package is first written whole to a temporary .QXZ file, then unpacked from there, and that
// file is deleted on every way out. The result is also kept in DirectoriPaquetInstalacio, which
// ExecutaInstalador releases at the end; the folder name passes to the caller, or is freed when
// carpeta is null.
DIRECTORI_QXZ *DesplegaPaquetInstalacio(char **carpeta)
{
    char *nom = DonaNomFitxerTemporal("TMP", ".QXZ");
    if (!nom) {
        MostraMissatgeError(FormataMissatge(42, "TMP????.QXZ").c_str());
        return nullptr;
    }
    if (EscriuPaquetInstalacio(nom) != 0) {
        // Both errno and the name are copied before the cleanup, which may change the one and
        // frees the other; FallaPreparacio does not return, so nothing can be released after it.
        int error = errno;
        std::string fitxer = nom;
        EsborraFitxer(nom);
        free(nom);
        FallaPreparacio(fitxer.c_str(), error);
    }
    char *temporal = DonaCarpetaTemporal();
    if (!temporal) {
        EsborraFitxer(nom);
        free(nom);
        return nullptr;
    }
    // Our own package is input like any other: a member naming a place outside the folder is refused. Its
    // messages could not be read yet: a member not written is told below.
    int error;
    {
        SilenciMissatges silenci;
        DirectoriPaquetInstalacio = DescomprimeixFitxerQXZ(temporal, nom, 0, EXTREU_QXZ_REFUSA_FORA, nullptr, nullptr,
                                                           nullptr, nullptr, 0, nullptr);
        // Read inside the block, before the end of the silencing object can disturb errno.
        error = errno;
    }
    // Without a directory the package file itself is blamed; otherwise the first entry that has a
    // path on disk but is not marked fitxer_de_treball.
    std::string fallat = DirectoriPaquetInstalacio ? "" : nom;
    for (uint32_t i = 0; DirectoriPaquetInstalacio && i < DirectoriPaquetInstalacio->n_entrades; i++) {
        const ENTRADA_QXZ &e = DirectoriPaquetInstalacio->entrades[i];
        if (e.cami_disc && !e.fitxer_de_treball && fallat.empty()) fallat = e.cami_disc;
    }
    if (!fallat.empty()) {
        // Only the entries marked fitxer_de_treball are deleted, so a file that this run did not
        // write stays where it is.
        for (uint32_t i = 0; DirectoriPaquetInstalacio && i < DirectoriPaquetInstalacio->n_entrades; i++)
            if (DirectoriPaquetInstalacio->entrades[i].fitxer_de_treball)
                EsborraFitxer(DirectoriPaquetInstalacio->entrades[i].cami_disc);
        AlliberaDirectoriQXZ(DirectoriPaquetInstalacio);
        DirectoriPaquetInstalacio = nullptr;
        EsborraFitxer(nom);
        free(nom);
        free(temporal);
        FallaPreparacio(fallat.c_str(), error);
    }
    if (carpeta) *carpeta = temporal;
    else free(temporal);
    EsborraFitxer(nom);
    free(nom);
    return DirectoriPaquetInstalacio;
}

INT_PTR CALLBACK ProcDialegPreparantInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    // The work is posted rather than done here, because a dialog is shown only after WM_INITDIALOG
    // returns; unpacking at this point would leave the user without the waiting text.
    case WM_INITDIALOG: PostMessageA(dialeg, WM_COMMAND, 500, 0); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == 500) {
            // ErrorGeneral ends the process, so once the dialog closes the folder and the
            // directory are both set.
            if (!DesplegaPaquetInstalacio(&CarpetaTemporalInstalador)) ErrorGeneral();
            EndDialog(dialeg, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

void EsborraFitxersDesplegats(void)
{
    // A null folder means that nothing was unpacked, or that it was already cleaned up.
    if (!CarpetaTemporalInstalador) return;
    char cami[MIDA_DIR];
    if (CamiPortada[0]) EsborraFitxer(CamiPortada);
    auto esborra = [&](const char *nom, const char *const *altres) {
        snprintf(cami, sizeof cami, "%s\\%s", CarpetaTemporalInstalador, nom);
        EsborraFitxer(cami);
        size_t l = strlen(cami);
        for (; altres && *altres; altres++) {
            // The extension is overwritten in place: "inst_qx10.stb" becomes "inst_qx10.sca", then
            // ".ses" and so on. This relies on every extension having three letters, which keeps l
            // valid.
            if (l >= 3) memcpy(cami + l - 3, *altres, 3);
            EsborraFitxer(cami);
        }
    };
    static const char *const stb_altres[] = {"sca", "ses", "sus", "dst", nullptr};
    static const char *const lang_altres[] = {"sca", "ses", "sus", nullptr};
    esborra(NOM_INSTALADOR ".stb", stb_altres);
    // The General and Metadata tables go only when their flags are set, so this has to run before
    // ReiniciaEstatInstalador clears them.
    if (EstatInstalador.EsborrarGeneralStb) esborra("General.stb", lang_altres);
    if (EstatInstalador.EsborrarGeneralDst) esborra("General.dst", nullptr);
    if (EstatInstalador.EsborrarMetadataStb) esborra("Metadata.stb", lang_altres);
    if (EstatInstalador.EsborrarMetadataDst) esborra("Metadata.dst", nullptr);
}

std::string TextInstalador(uint16_t id) { return stb(0, id, IDIOMA_ACTUAL); }

void PosaTitolInstalador(int desinstalar)
{
    // Each text is copied out before the next stb call, which may reuse the result buffer of slot
    // 0.
    CopiaCadenaAcotada(TitolInstalador, stb(0, desinstalar ? 10032 : 10030, IDIOMA_ACTUAL), sizeof TitolInstalador);
    CopiaCadenaAcotada(TitolProgramaInstalador, TitolInstalador, sizeof TitolProgramaInstalador);
    // BannerPrograma is given the global buffer, which lasts as long as the process; a local one
    // would leave it dangling.
    BannerPrograma = TitolProgramaInstalador;
    CopiaCadenaAcotada(TitolProducte, stb(0, 11811, IDIOMA_ACTUAL), sizeof TitolProducte);
}

void TreuSeparadorFinalDirectori(char *dir)
{
    size_t l = strlen(dir);
    // Just one separator is taken off: "c:\Talvera\" becomes "c:\Talvera". "c:\" has to stay whole
    // because "c:" alone means the current folder of that drive.
    if (l == 0 || dir[l - 1] != '\\') return;
    if (l >= 2 && dir[l - 2] == ':') return; // a drive root keeps its separator
    dir[l - 1] = 0;
}

// The result points into the given text, so it lives as long as that text and must not be freed.
// With nothing after the name it is an empty string.
char *LiniaOrdresSenseNomPrograma(char *linia)
{
    if (*linia == '"') {
        linia++;
        while (*linia && *linia != '"') linia++;
        // A missing closing quote leaves the pointer on the terminator, which must not be stepped
        // over.
        if (*linia) linia++;
    } else {
        while (*linia && *linia != ' ' && *linia != '\t') linia++;
    }
    while (*linia == ' ' || *linia == '\t') linia++;
    return linia;
}

const char kUsInstalador[] =
    "usage: inst_qx10 [/DT=FOLDER] [/UNINSTALL] [/IDIOMA=CAT|SPA|ENG] [SOURCE_PACKAGE]\n"
    "  /DT=FOLDER     the product's folder (default: the installed one, or c:\\Talvera)\n"
    "  /UNINSTALL     removes the product installed in that folder\n"
    "  /IDIOMA=CODE   the language of the installer's texts\n"
    "  SOURCE_PACKAGE installs that package without questions, beside the installer\n";

bool DemanaUsInstalador(const char *linia)
{
    // The switches are cut out of this copy, so that LlegeixLiniaOrdresInstalador still finds them
    // in the real line.
    std::string resta(linia ? linia : "");
    char valor[MIDA_DIR];
    // The same switches LlegeixLiniaOrdresInstalador takes, taken out of a copy.
    for (const char *sw : {"/DT=", "/DT", "/UNINSTALL", "/IDIOMA="})
        ExtreuParametreLiniaComandes(resta.data(), sw, 0, 0, valor, sizeof valor, 0);
    size_t i = resta.find_first_not_of(" \t\"");
    if (i == std::string::npos) return false;
    // "/?" is the Windows way to ask (a word of its own: a Linux path also starts with '/').
    if (resta.compare(i, 2, "/?") == 0) {
        // "/?" counts alone, in quotes or before a blank; "/?abc" is taken for a path.
        size_t fi = i + 2;
        if (fi < resta.size() && resta[fi] == '"') fi++;
        return fi == resta.size() || resta[fi] == ' ' || resta[fi] == '\t';
    }
    return resta[i] == '-';
}

int LlegeixLiniaOrdresInstalador(char *linia)
{
    char valor[MIDA_DIR];
    // The second form is tried only when the first is not found, so one of them at most supplies
    // the folder.
    if (ExtreuParametreLiniaComandes(linia, "/DT=", 0, 0, valor, sizeof valor, 0) ||
        ExtreuParametreLiniaComandes(linia, "/DT", 0, 0, valor, sizeof valor, 0)) {
        TreuCometes(valor);
        free(DirectoriTreball);
        DirectoriTreball = strdup(valor);
    }
    if (ExtreuParametreLiniaComandes(linia, "/UNINSTALL", 0, 0, nullptr, 0, 0)) EstatInstalador.Desinstalar = 1;
    if (ExtreuParametreLiniaComandes(linia, "/IDIOMA=", 0, 0, valor, sizeof valor, 0)) {
        TreuCometes(valor);
        int idioma = DonaIdiomaDeCodi(valor);
        // A code outside 0 to 2 becomes 3, the same as giving no switch.
        EstatInstalador.IdiomaLiniaComandes = idioma >= 0 && idioma <= 2 ? idioma : 3;
    }

    // The rest names a package to install without questions.
    char origen[MIDA_DIR];
    // The switches have to be taken out before this point, or they would be read as part of the
    // package's path.
    CopiaCadenaAcotada(origen, linia, sizeof origen);
    TreuCometes(TreuBlancsExtrems(origen));
    if (origen[0]) {
        char absolut[MIDA_DIR];
        if (AccesFitxer(origen, 0) != 0 || !DonaCamiAbsolut(absolut, origen)) {
            MostraMissatgeError(FormataMissatge(3, origen).c_str());
            return 1;
        }
        if (!(EstatInstalador.CamiOrigen = Duplica(absolut))) return 2;
    }

    char desti[MIDA_DIR];
    // The target is chosen in this order: beside the installer when a package was named, then the
    // working folder, then the installation already present, then the default. A named package
    // therefore wins over /DT=. CamiInstalador must be set before the call.
    if (EstatInstalador.CamiOrigen) ExtreuDirectori(desti, sizeof desti, CamiInstalador);
    else if (DirectoriTreball && DirectoriTreball[0]) CopiaCadenaAcotada(desti, TreuCometes(DirectoriTreball), sizeof desti);
    else if (!CarpetaInstalacioExistent(desti, sizeof desti)) CopiaCadenaAcotada(desti, "c:\\Talvera", sizeof desti);
    TreuSeparadorFinalDirectori(desti);
    if (!(EstatInstalador.DirDesti = Duplica(desti))) return 2;
    return 0;
}

int WINAPI WinMain(HINSTANCE instancia, HINSTANCE, LPSTR linia_ordres, int mostra)
{
    EnllacaCapes();
    char modul[MIDA_DIR];
    // When the module's path cannot be had, the run goes on with an empty one.
    if (GetModuleFileNameA(nullptr, modul, sizeof modul) == 0) modul[0] = 0;
    return ExecutaInstalador(instancia, modul, linia_ordres, mostra);
}

// The steps depend on each other: unpacking gives the tables, the tables give the texts that
// reading the command line may need, and the command line decides the title and the work of the
// window. From the reading of the command line on, every return goes through acaba.
int ExecutaInstalador(HINSTANCE instancia, const char *cami_instalador, const char *linia_ordres, int mostra)
{
    EstatInstalador.Windows64 = DonaBitsSistema() == 64;

    // The dialog is modal, so this returns only when the package is unpacked.
    DialogBoxParamA(instancia, "DialegPreparantInstalacio", GetActiveWindow(), ProcDialegPreparantInstalacio, 0);

    char cami_taules[MIDA_DIR];
    snprintf(cami_taules, sizeof cami_taules, "%s\\%s.exe", CarpetaTemporalInstalador, NOM_INSTALADOR);
    if (IniciaStb(cami_taules, STB_TANCA_FITXERS | STB_CARREGA_EN_MEMORIA | STB_OBRE_METADADES) != 0) {
        EsborraFitxersDesplegats();
        return 1;
    }
    int primer = DonaPrimerIdiomaNoCarregat();
    // This is only a warning: the run goes on after the box.
    if (primer != IDIOMA_COMPILACIO && primer != IDIOMA_DESCONEGUT)
        MostraMissatgeError("Idioma mal definit entre el projecte i l'stb. Cal modificar #define IDIOMA_DESCONEGUT");

    if (!(CamiInstalador = strdup(cami_instalador))) {
        MostraMissatgeError(FormataMissatge(264).c_str());
        FinalitzaStb();
        ExitProcess(1);
    }

    // Reading the switches alters the line, so it works on a copy, freed straight afterwards
    // because the state keeps its own texts. A failed copy counts as out of memory.
    char *linia = strdup(linia_ordres ? linia_ordres : "");
    int r = linia ? LlegeixLiniaOrdresInstalador(linia) : 2;
    free(linia);
    // The order matters: the tables are closed before their files are deleted, and the deletion
    // needs both the folder name and the flags that are freed and reset after it. The pointers are
    // set to null so that nothing released here is used again.
    auto acaba = [&](int codi) {
        FinalitzaStb();
        EsborraFitxersDesplegats();
        AlliberaDirectoriQXZ(DirectoriPaquetInstalacio);
        DirectoriPaquetInstalacio = nullptr;
        free(CarpetaTemporalInstalador);
        CarpetaTemporalInstalador = nullptr;
        free(CamiInstalador);
        CamiInstalador = nullptr;
        ReiniciaEstatInstalador();
        return codi;
    };
    // Both cases have already shown their message; a missing package ends with status 0, lack of
    // memory with 1.
    if (r == 1) return acaba(0);
    if (r == 2) return acaba(1);

    InicialitzaAleatori(0);

    WNDCLASSA classe{};
    classe.style = CS_HREDRAW | CS_VREDRAW;
    classe.lpfnWndProc = ProcFinestraInstalador;
    classe.hInstance = instancia;
    classe.hIcon = LoadIconA(instancia, "ICON00INST_QXR");
    classe.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    classe.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    classe.lpszClassName = NOM_INSTALADOR;
    RegisterClassA(&classe);

    // The path and the titles are set before CreateWindowExA, which already sends messages to the
    // window procedure.
    snprintf(CamiPortada, sizeof CamiPortada, "%s\\portada.bmp", CarpetaTemporalInstalador);
    PosaTitolInstalador(EstatInstalador.Desinstalar);

    // WS_CAPTION without WS_SYSMENU gives a title bar with no close button. The 535 by 321 is the
    // outer size, frame and caption included.
    HWND finestra = CreateWindowExA(0, NOM_INSTALADOR, TitolInstalador, WS_CAPTION, 50, 50, 535, 321, nullptr,
                                    nullptr, instancia, nullptr);
    if (finestra) {
        ShowWindow(finestra, mostra);
        UpdateWindow(finestra);
    }
    MSG msg{};
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop. Without a window
    // the loop is skipped and the zeroed msg makes the exit status 0.
    while (finestra && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // After WM_QUIT, wParam holds the code that was given to PostQuitMessage.
    return acaba(int(msg.wParam));
}
