// Unpacking the product packages: the dialog lists the packages of the source folder, refuses those made
// for a newer installer, warns about programs that may be running, copies the installer into the program
// folder and extracts the packages one by one with a progress callback (which keeps the dialog alive) and
// an overwrite callback (date and size decide, the user is asked when they do not).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <commctrl.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "enllac.h"
#include "instalad.h"
#include "qxz/extreu.h"
#include "qxz/instqxz.h"

// Shared by the scan, the extraction and the callbacks: Escaneja fills in the dialog's handles and
// the total, the callback adds up the bytes done, and WM_DESTROY zeroes it so that no handle
// outlives its window.
PROGRES_DESCOMPRESSIO ProgresDescompressio = {};

namespace {

const DWORD kBotoDescomp = BS_PUSHBUTTON | WS_TABSTOP;

// Both variants carry the same text ids, so the dialog procedure serves either. The button's place
// follows from the height: 132 with bars puts it at 111, 104 without them at 83.
compat::DialogTemplate PlantillaDescomprimint(const char *nom, bool barres)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.caption = "Talvera";
    t.cx = 260;
    t.cy = barres ? 132 : 104;
    t.items = {{"Static", "", 720, SS_LEFT, 7, 7, 246, 9},  {"Static", "", 721, SS_LEFT, 7, 17, 246, 9},
               {"Static", "", 722, SS_LEFT, 7, 28, 246, 9}, {"Static", "", 726, SS_LEFT, 7, 54, 246, 9},
               {"Static", "", 727, SS_LEFT, 7, 64, 246, 9}, {"Static", "", 728, SS_LEFT, 7, 75, 246, 9}};
    if (barres) {
        t.items.push_back({"msctls_progress32", "", 723, 0, 7, 39, 246, 9});
        t.items.push_back({"msctls_progress32", "", 729, 0, 7, 86, 246, 9});
    }
    t.items.push_back({"Button", "", IDCANCEL, kBotoDescomp, 105, t.cy - 21, 50, 14});
    return t;
}

const compat::DialogRegistration kDescomprimintEx([] { return PlantillaDescomprimint("DialegDescomprimintFitxersEx", true); });
const compat::DialogRegistration kDescomprimint([] { return PlantillaDescomprimint("DialegDescomprimintFitxers", false); });

// The texts are left empty in these templates and filled by the dialog procedures at
// WM_INITDIALOG. An id changed here has to be changed there too, and in the code that tests the
// value returned by DialogBoxParamA.
const compat::DialogRegistration kTanca([] { return compat::DialogTemplate{"DialegTancaAplicacions",
                                         "Talvera",
                                         0,
                                         0,
                                         0,
                                         260,
                                         90,
                                         {{"Static", "", 650, SS_LEFT, 7, 7, 246, 54},
                                          {"Button", "", 741, kBotoDescomp, 7, 69, 60, 14},
                                          {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 69, 50, 14},
                                          {"Button", "", IDCANCEL, kBotoDescomp, 203, 69, 50, 14}}}; });

const compat::DialogRegistration kLlista([] { return compat::DialogTemplate{"DialegLlistaFitxers",
                                          "Talvera",
                                          0,
                                          0,
                                          0,
                                          260,
                                          150,
                                          {{"Static", "", 742, SS_LEFT, 7, 7, 246, 9},
                                           {"Edit", "", 743, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 7, 18,
                                            246, 104},
                                           {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 105, 129, 50, 14}}}; });

const compat::DialogRegistration kDisquet([] { return compat::DialogTemplate{"DialegTincUnAltreDisquet",
                                           "Talvera",
                                           0,
                                           0,
                                           0,
                                           260,
                                           76,
                                           {{"Static", "", 732, SS_LEFT, 7, 7, 246, 36},
                                            {"Button", "", 730, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 55, 120, 14},
                                            {"Button", "", 731, kBotoDescomp, 133, 55, 120, 14}}}; });

// 680 and 681 are the answers for all files, IDYES and IDNO those for this one. IDNO is the
// default button, so Enter keeps the existing file.
const compat::DialogRegistration kSobreescriure([] { return compat::DialogTemplate{"DialegSobreEscriure",
                                                 "Talvera",
                                                 0,
                                                 0,
                                                 0,
                                                 280,
                                                 120,
                                                 {{"Static", "", 650, SS_LEFT, 7, 7, 266, 84},
                                                  {"Button", "", 680, kBotoDescomp, 7, 99, 60, 14},
                                                  {"Button", "", IDYES, kBotoDescomp, 75, 99, 60, 14},
                                                  {"Button", "", IDNO, BS_DEFPUSHBUTTON | WS_TABSTOP, 143, 99, 60, 14},
                                                  {"Button", "", 681, kBotoDescomp, 211, 99, 62, 14}}}; });

// The unpacking run.
std::vector<std::string> g_paquets;
// Index into g_paquets of the package UnPaquet takes. It moves on only after a package is
// completely done, and Escaneja sets it back to 0 for each new list.
size_t g_seguent = 0;
std::string g_programes; // the members that will be installed, one a line
// Answers for all files, which hold across packages and disks until ReiniciaRespostesSobreescriure
// clears them.
bool g_si_a_tot = false, g_no_a_tot = false;
bool g_acabat = false; // the dialog was ended: no further package is started
bool g_actualitza = false; // some program of the packages is in the program folder already
// The last figures shown, -1 when none was: the first 0 then differs from them and is sent to the
// controls.
int g_percentatge_total = -1, g_percentatge_fitxer = -1;

// What this run changed on disk, so that a failed or cancelled unpacking puts everything back: the files it
// made, the files it replaced (each kept aside under a name of its own until the end), the folders it made.
std::vector<std::string> g_nous;
std::vector<std::pair<std::string, std::string>> g_substituits; // path, the old file kept aside
std::vector<std::string> g_conservats;                           // existing files the user kept
std::vector<std::string> g_carpetes_noves;                       // outermost first
// Run from last to first by DesfesCanvisInstalacio, so each one finds the state its own step left
// behind.
std::vector<std::function<void()>> g_desfets;                    // what puts back the rest, in order

// The run's journal on disk, beside what it installs: each change is written there before it is made, so
// that a run stopped outright (killed, the machine off) can be undone by the next one. One line a change:
// "D folder" made, "N file" new, "T file" working files beside it, "S file<TAB>copy" set aside; the
// registration's steps have lines of their own (see DesfesPasDiariRegistre).
std::string g_diari;
// Null when there is no journal; EscriuDiari then does nothing and the run goes on with its lists
// in memory alone.
FILE *g_fitxer_diari = nullptr;

// Example: type S with "C:\P\a.exe" and "C:\P\a.exe.1a4.inst" gives one line, "S C:\P\a.exe", a
// tab and the copy's path. RecuperaInstalacioInterrompuda splits it at that tab.
void EscriuDiari(char tipus, const std::string &cami, const std::string &copia = "")
{
    if (!g_fitxer_diari || cami.empty()) return;
    std::string linia = std::string(1, tipus) + " " + cami + (copia.empty() ? "" : "\t" + copia) + "\n";
    fwrite(linia.data(), 1, linia.size(), g_fitxer_diari);
    // Flushed line by line: what stayed in the C library's buffer would be lost if the process
    // were killed, and the change that follows could not be undone.
    fflush(g_fitxer_diari);
}

// The journal goes once nothing of the run needs it any more (the file first, then its folder).
void TancaDiari()
{
    // Closed before it is deleted, as Windows does not as a rule delete a file that is still open.
    if (g_fitxer_diari) fclose(g_fitxer_diari);
    g_fitxer_diari = nullptr;
    if (!g_diari.empty()) EsborraFitxer(g_diari.c_str());
    g_diari.clear();
}

// Paths are compared without regard to case, as Windows does: the same file may come spelled one
// way from a package and another way from the disk.
bool Conte(const std::vector<std::string> &llista, const char *cami)
{
    for (const std::string &c : llista)
        if (_stricmp(c.c_str(), cami) == 0) return true;
    return false;
}

bool Substituit(const char *cami)
{
    for (const auto &s : g_substituits)
        if (_stricmp(s.first.c_str(), cami) == 0) return true;
    return false;
}

// The cause of the last failed write as the system words it, when the disk is full; else empty.
std::string CausaEscriptura(int error)
{
    // Both errno values give the system's text for a full disk. Any other error gives an empty
    // string, which the callers take as no known cause.
    return error == ENOSPC || error == EFBIG ? TextErrorSistema(ERROR_DISK_FULL) : "";
}

// The messages of a library step, kept back so that a failure makes one box of them with the file's name.
class Recull {
public:
    // The members are initialised in the order they are declared: mode and flags are saved and the
    // texts already waiting are taken out before collecting is switched on. An object made inside
    // another therefore keeps the outer one's texts apart.
    Recull() : sac_(ModeSAC), flags_(FlagsRecollidaTexts), abans_(TreuTextsRecollits())
    {
        ModeSAC = 1;
        ActivaRecollidaTexts(1);
    }
    ~Recull()
    {
        // Texts nobody fetched are dropped first; only then does the older buffer go back to its
        // owner. In the other order the earlier texts would be discarded too.
        DescartaTextsRecollits();
        ModeSAC = sac_;
        FlagsRecollidaTexts = flags_;
        TextsRecollits = abans_;
    }
    // What was reported since, without the last line end.
    std::string Texts()
    {
        // The buffer belongs to the caller once taken and is freed here. Null means nothing was
        // reported and gives an empty string.
        char *t = TreuTextsRecollits();
        std::string r = t ? t : "";
        free(t);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
        return r;
    }

private:
    uint8_t sac_, flags_;
    char *abans_;
};


// Earlier runs that were stopped leave their working files beside the members ("name.1a2b-3.tmp"): the
// members about to be written take their places again.
void EsborraTemporalsAntics(const char *cami)
{
    std::string patro = std::string(cami) + ".*.tmp";
    // What follows the member's own name is the suffix to check. The min keeps substr from
    // throwing out_of_range when a found name is shorter than the member's.
    size_t base = std::string(DonaNomFitxer(cami)).size();
    std::string carpeta = DonaDirectoriFitxer(cami);
    FITXER_TROBAT trobat;
    for (int r = CercaPrimerFitxer(patro.c_str(), &trobat); r == 0; r = CercaSeguentFitxer(&trobat)) {
        if (trobat.atributs & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string sufix = std::string(trobat.nom).substr(std::min(base, strlen(trobat.nom)));
        // ".<hex>-<hex>.tmp" and nothing else.
        size_t guio = sufix.find('-');
        // Example: "name.1a2b-3.tmp" leaves ".1a2b-3.tmp", 11 characters with the hyphen at 5. It
        // passes because there is a digit at least on each side of the hyphen: 5 > 1, and 11 - 5 =
        // 6 > 5.
        bool nostre = sufix.size() > 7 && sufix[0] == '.' && guio != std::string::npos && guio > 1 &&
                      sufix.size() - guio > 5 && _stricmp(sufix.c_str() + sufix.size() - 4, ".tmp") == 0;
        // Everything between the first dot and ".tmp" has to be a hexadecimal digit, except that
        // one hyphen. A user's "name.old-copy.tmp" fails at its first letter and stays.
        for (size_t i = 1; nostre && i < sufix.size() - 4; i++)
            nostre = i == guio || isxdigit((unsigned char)sufix[i]);
        if (nostre) EsborraFitxer(DinsCarpeta(carpeta.c_str(), trobat.nom).c_str());
    }
    TancaCercaFitxer(&trobat);
}

// Works on a copy because the shortening is done in place. A null path gives an empty string.
std::string Escurcat(const char *cami)
{
    char buf[MIDA_DIR];
    CopiaCadenaAcotada(buf, cami ? cami : "", sizeof buf);
    EscurcaCamiPerMostrar(buf, 38);
    return buf;
}

// True for "a:" and "b:" paths in either case. The second character is read only after the first
// has matched, so an empty string is no problem.
bool EsDisquet(const char *dir)
{
    return dir && (dir[0] == 'a' || dir[0] == 'A' || dir[0] == 'b' || dir[0] == 'B') && dir[1] == ':';
}

// The figure is first brought into 0 to 100 and then compared with the last one shown. A caller
// that wants it sent whatever it is sets the last one to -1 beforehand.
void PosaPercentatge(HWND text, HWND barra, int percentatge, int *darrer)
{
    if (percentatge < 0) percentatge = 0;
    if (percentatge > 100) percentatge = 100;
    if (percentatge == *darrer) return; // the same figure again costs nothing
    *darrer = percentatge;
    char buf[80];
    snprintf(buf, sizeof buf, "%s: %3d%%", TextInstalador(10551).c_str(), percentatge);
    if (text) SendMessageA(text, WM_SETTEXT, 0, LPARAM(buf));
    // The position is the percentage itself, since a progress bar's range is 0 to 100 unless it is
    // changed.
    if (barra && EstatInstalador.Win32Complet) SendMessageA(barra, PBM_SETPOS, WPARAM(percentatge), 0);
}

int Percentatge(int64_t fet, int64_t total)
{
    if (total <= 0) return 100; // nothing to do counts as done
    // Cut, not rounded: 999 of 1000 bytes show 99, and 100 appears only when everything is done.
    return int(double(fet) * 100.0 / double(total));
}

void ProgresTotal(PROGRES_DESCOMPRESSIO *p)
{
    PosaPercentatge(p->hTextTotal, p->hBarraTotal, Percentatge(p->fet, p->total), &g_percentatge_total);
}

// Takes only the messages of the dialog and its child windows. Dispatching them can re-enter the
// dialog procedure in the middle of an extraction, so a Cancel may have set g_acabat by the time
// this returns. A null dialog is skipped, since PeekMessageA would then take the messages of every
// window of the thread.
void ProcessaCua(HWND dialeg)
{
    MSG msg;
    while (dialeg && PeekMessageA(&msg, dialeg, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Asked only when the source is a floppy drive. Any result other than 730, including a dialog that
// could not be shown, counts as no.
bool PreguntaAltreDisquet(HWND dialeg)
{
    return EsDisquet(DirectorisInstalacio.DirOrigen) &&
           DialogBoxParamA(nullptr, "DialegTincUnAltreDisquet", dialeg, ProcDialegAltreDisquet, 0) == 730;
}

// The installer's copy in the program folder, which the uninstall entry runs. False after its message.
bool CopiaInstalador()
{
    std::string desti = std::string(DirectorisInstalacio.DirPrograma) + "\\" NOM_INSTALADOR ".exe";
    // Nothing is copied when the installer's path is not known, or when it is already running from
    // the program folder: the file would be copied over itself.
    if (!CamiInstalador || !CamiInstalador[0] || EsMateixFitxer(desti.c_str(), CamiInstalador, 0, nullptr) == 1)
        return true;
    // Escaneja clears old working files only for the members of the packages; this copy is made
    // apart from them and clears its own.
    EsborraTemporalsAntics(desti.c_str());
    return CopiaFitxerInstalacio(desti.c_str(), CamiInstalador);
}

void AcabaDescomp(HWND dialeg, int resultat)
{
    // EndDialog only marks the dialog to close, so messages already posted may still arrive. With
    // the flag set first, a pending 724 finds it and UnPaquet returns at once.
    g_acabat = true;
    EndDialog(dialeg, resultat);
}

// Runs on command 725, once at the start and again after each further disk. It lists and checks
// the packages, notes in the journal what they will write, asks about running programs, copies the
// installer and finally posts 724 for the first package. Each early way out ends the dialog,
// except a further disk, which posts 725 again.
void Escaneja(HWND dialeg)
{
    PROGRES_DESCOMPRESSIO &p = ProgresDescompressio;
    p = PROGRES_DESCOMPRESSIO{};
    p.hDialeg = dialeg;
    p.hTextTotal = GetDlgItem(dialeg, 722);
    p.hTextFitxer = GetDlgItem(dialeg, 728);
    p.hNomFitxer = GetDlgItem(dialeg, 727);
    if (EstatInstalador.Win32Complet) {
        p.hBarraTotal = GetDlgItem(dialeg, 723);
        p.hBarraFitxer = GetDlgItem(dialeg, 729);
        SendMessageA(p.hBarraTotal, PBM_SETPOS, 0, 0);
        SendMessageA(p.hBarraFitxer, PBM_SETPOS, 0, 0);
    }
    g_percentatge_total = g_percentatge_fitxer = -1;
    // With a source file given, the pattern below finds only that file; without one it takes the
    // folder's packages.
    if (EstatInstalador.CamiOrigen) {
        SetDlgItemTextA(dialeg, 722, "        ...");
        SetDlgItemTextA(dialeg, 728, "        ...");
    } else {
        PosaPercentatge(p.hTextTotal, nullptr, 0, &g_percentatge_total);
        PosaPercentatge(p.hTextFitxer, nullptr, 0, &g_percentatge_fitxer);
    }

    const char *dir_origen = DirectorisInstalacio.DirOrigen;
    std::string patro = std::string(dir_origen) + "\\" +
                        (EstatInstalador.CamiOrigen ? DonaNomFitxer(EstatInstalador.CamiOrigen) : "*.qxz");
    g_paquets.clear();
    g_programes.clear();
    g_actualitza = false;
    bool programes = false, primer = true;
    int64_t total = 0;
    FITXER_TROBAT trobat;
    int r = CercaPrimerFitxer(patro.c_str(), &trobat);
    for (; r == 0; r = CercaSeguentFitxer(&trobat)) {
        // Hidden and system files and folders that happen to match the pattern are no packages.
        if (trobat.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::string cami = std::string(dir_origen) + "\\" + trobat.nom;
        if (primer) {
            SetDlgItemTextA(dialeg, 721, Escurcat(cami.c_str()).c_str());
            primer = false;
        }
        FILE *f = ObreFitxerQXZ(cami.c_str(), "rb");
        // A package that cannot be opened is reported and passed over, and the others still go on.
        // One that opens but cannot be read ends the whole run further down.
        if (!f) {
            MostraMissatgeError(FormataMissatge(3, cami.c_str()).c_str());
            continue;
        }
        DIRECTORI_QXZ *d;
        std::string causa;
        {
            // The inner block ends the collecting before any message is shown, so the box comes up
            // with the earlier message mode restored.
            Recull recull;
            d = LlegeixDirectoriQXZ(f);
            causa = recull.Texts();
        }
        fclose(f);
        if (!d) {
            // A damaged package would install a product without its files: nothing of it is installed.
            MostraFalladaInstalacio(cami.c_str(), causa);
            TancaCercaFitxer(&trobat);
            AcabaDescomp(dialeg, IDABORT);
            return;
        }
        // Three outcomes: 1 ends the run as cancelled, 0 takes the package, and any other value
        // leaves out this package alone. The directory is freed on each of them.
        int versio = ComprovaVersioInstalador(d);
        if (versio == 1) {
            AlliberaDirectoriQXZ(d);
            TancaCercaFitxer(&trobat);
            AcabaDescomp(dialeg, IDCANCEL);
            return;
        }
        if (versio == 0) {
            g_paquets.push_back(cami);
            for (uint32_t i = 0; i < d->n_entrades; i++) {
                const ENTRADA_QXZ &en = d->entrades[i];
                if (en.mida > 0) total += en.mida;
                const char *nom = en.cami_paquet ? en.cami_paquet : "";
                std::string lloc = nom;
                // Packages may use forward slashes; the path is turned to backslashes before it is
                // joined to the program folder and compared with it.
                for (char &c : lloc)
                    if (c == '/') c = '\\';
                const std::string desti = DinsCarpeta(DirectorisInstalacio.DirPrograma, lloc.c_str());
                if (EsCamiDinsCarpeta(desti.c_str(), DirectorisInstalacio.DirPrograma)) {
                    // Noted now because the extraction writes the files itself, and UnPaquet
                    // learns which ones only after the package is done. If the process is killed
                    // in between, these lines tell the next run what to remove.
                    EscriuDiari('T', desti);
                    // Only for a path that is still free. An existing file must not get an N line,
                    // as recovery would delete the user's own; it gets its S line when it is set
                    // aside.
                    if (AccesFitxer(desti.c_str(), 0) != 0) EscriuDiari('N', desti);
                    EsborraTemporalsAntics(desti.c_str());
                    // The folders the extraction makes for it go again if the installation fails.
                    AnotaCarpetaNova(DonaDirectoriSenseSeparador(desti.c_str()));
                }
                // The manifest counts in the total, since its bytes are extracted too, but it is
                // not shown in the list of files.
                if (_stricmp(DonaNomFitxer(nom), NOM_MANIFEST_QXZ) == 0) continue;
                const char *punt = strrchr(nom, '.');
                if (punt && _stricmp(punt, ".exe") == 0) {
                    programes = true;
                    // One program already in its place is enough to make this an update, which
                    // changes the wording of the two dialogs that follow.
                    if (AccesFitxer(DinsCarpeta(DirectorisInstalacio.DirPrograma, nom).c_str(), 0) == 0)
                        g_actualitza = true;
                }
                g_programes += nom;
                // An edit control breaks its lines only at a carriage return with a line feed.
                g_programes += "\r\n";
            }
        }
        AlliberaDirectoriQXZ(d);
    }
    TancaCercaFitxer(&trobat);
    // The record counts in 32 bits: a larger medium shows its progress on a scale that fits.
    p.total = total > INT32_MAX ? INT32_MAX : int32_t(total);
    // Asked once the whole list is known and before the installer or a package is written. It is
    // left out when no member is an .exe.
    if (programes && DialogBoxParamA(nullptr, "DialegTancaAplicacions", dialeg, ProcDialegTancaAplicacions, 0) ==
                         IDCANCEL) {
        AcabaDescomp(dialeg, IDCANCEL);
        return;
    }
    p.fet = 0;
    g_seguent = 0;
    // Without packages the installer alone is copied, and the run still ends with IDOK. The other
    // disk is offered first, if the source is a floppy.
    if (g_paquets.empty()) {
        MostraMissatgeInformacio(FormataMissatge(10061, dir_origen).c_str());
        if (PreguntaAltreDisquet(dialeg)) {
            PostMessageA(dialeg, WM_COMMAND, 725, 0);
            return;
        }
        AcabaDescomp(dialeg, CopiaInstalador() ? IDOK : IDABORT);
        return;
    }
    if (!CopiaInstalador()) {
        AcabaDescomp(dialeg, IDABORT);
        return;
    }
    // Posted, not called: the dialog gets back to its message loop, where it can repaint and take
    // a Cancel before the first package.
    PostMessageA(dialeg, WM_COMMAND, 724, 0);
}

// Handles one package for each 724 message and posts the next itself. The steps are extraction,
// noting what was written, checking that nothing is missing, the language parameters and the files
// of the user folders. A failure in any of them ends the dialog with IDABORT; the changes stay
// noted for DesfesCanvisInstalacio.
void UnPaquet(HWND dialeg)
{
    if (g_acabat || g_seguent >= g_paquets.size()) return;
    const std::string &paquet = g_paquets[g_seguent];
    SetDlgItemTextA(dialeg, 721, Escurcat(paquet.c_str()).c_str());
    // Members outside the program folder are refused without asking: the medium is outside input.
    const char *programa = DirectorisInstalacio.DirPrograma;
    DIRECTORI_QXZ *d;
    std::string causa;
    int error;
    {
        Recull recull;
        d = DescomprimeixFitxerQXZ(programa, paquet.c_str(), 1, EXTREU_QXZ_REFUSA_FORA, &ProgresDescompressio,
                                   MostraProgresDescompressio, dialeg, PreguntaSobreescriure, 0, nullptr);
        // Read before anything else, because fetching the texts and freeing memory may change
        // errno.
        error = errno;
        causa = recull.Texts();
    }
    // A member that should have been written and was not (neither kept by the user nor refused for its
    // place) stops the installation.
    std::string fallat = d ? "" : paquet;
    // Goes through all entries even after a failure is found: members written after the missing
    // one must still be noted, or they would be left behind when the run is undone.
    for (uint32_t i = 0; d && i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (!e.cami_disc) continue;
        // Set for a member that was written. If it replaced a file, PreguntaSobreescriure has
        // already set that one aside and the path is in g_substituits; otherwise the file is new
        // and goes into g_nous.
        if (e.fitxer_de_treball) {
            if (!Substituit(e.cami_disc) && !Conte(g_nous, e.cami_disc)) {
                EscriuDiari('N', e.cami_disc);
                g_nous.push_back(e.cami_disc);
            }
        } else if (fallat.empty() && EsCamiDinsCarpeta(e.cami_disc, programa) && !EsNomDispositiuCami(e.cami_disc) &&
                   !Conte(g_conservats, e.cami_disc)) {
            // The first missing member is the one named in the message.
            fallat = e.cami_disc;
        }
    }
    if (!fallat.empty()) {
        std::string sistema = CausaEscriptura(error);
        // The system's text is added only if the library has not already reported it, so the box
        // does not say the same thing twice.
        if (!sistema.empty() && causa.find(sistema) == std::string::npos) causa += (causa.empty() ? "" : "\n") + sistema;
        MostraFalladaInstalacio(fallat.c_str(), causa);
        AlliberaDirectoriQXZ(d);
        AcabaDescomp(dialeg, IDABORT);
        return;
    }
    if (!causa.empty()) MostraMissatgeError(causa.c_str()); // what the extraction reported, in one box
    if (d) {
        EsborraManifestQXZ(d);
        std::string copiant = std::string(TextInstalador(10555)) + ":";
        // The language version of the parameter file and the user folders' files are installed files too:
        // one that cannot be written stops the installation with its one box.
        bool bo = InstallaParametresIdioma(d) == 0;
        if (bo) SetDlgItemTextA(dialeg, 726, copiant.c_str());
        // The user folders are handled only after the language parameters succeeded. Both run
        // before the directory is freed, since they work from its entries.
        if (!bo || !MouDadesReferenciaUsuari(d, &ProgresDescompressio)) {
            AlliberaDirectoriQXZ(d);
            AcabaDescomp(dialeg, IDABORT);
            return;
        }
        std::string descomprimint = std::string(TextInstalador(10550)) + ":";
        SetDlgItemTextA(dialeg, 726, descomprimint.c_str());
        AlliberaDirectoriQXZ(d);
    }
    ProgresTotal(&ProgresDescompressio);
    // The dialog may have been ended while messages were handled during the extraction. Without
    // this test a further package would be posted, or the dialog ended a second time with IDOK
    // over the user's Cancel.
    if (g_acabat) return;
    if (++g_seguent < g_paquets.size()) {
        PostMessageA(dialeg, WM_COMMAND, 724, 0);
        return;
    }
    // A further disk starts a new scan, which rebuilds the package list. What was changed from the
    // earlier disks stays noted, so a later failure undoes all of them together.
    if (PreguntaAltreDisquet(dialeg)) {
        PostMessageA(dialeg, WM_COMMAND, 725, 0);
        return;
    }
    AcabaDescomp(dialeg, IDOK);
}

} // namespace

// Neither the start nor the end of the dialog clears these answers, so a run that is to ask afresh
// needs this call first.
void ReiniciaRespostesSobreescriure(void) { g_si_a_tot = g_no_a_tot = false; }

// 724 and 725 belong to no control: they are commands the code posts to itself, 725 for a scan and
// 724 for the next package, so the work is cut into steps of the message loop.
INT_PTR CALLBACK ProcDialegDescomprimint(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        g_acabat = false;
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        std::string text = std::string(TextInstalador(10550)) + ":";
        SetDlgItemTextA(dialeg, 720, text.c_str());
        SetDlgItemTextA(dialeg, 726, text.c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, TextInstalador(522).c_str());
        // Posted so that the scan starts after the dialog has been set up, not inside
        // WM_INITDIALOG.
        PostMessageA(dialeg, WM_COMMAND, 725, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 725: Escaneja(dialeg); return TRUE;
        case 724: UnPaquet(dialeg); return TRUE;
        case IDCANCEL: AcabaDescomp(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        // Only the lists of the scan go here. The record of changes on disk has to outlive the
        // dialog, because the run is confirmed or undone after it.
        g_paquets.clear();
        g_programes.clear();
        ProgresDescompressio = PROGRES_DESCOMPRESSIO{};
        return FALSE;
    default: return FALSE;
    }
}

// The name tells three kinds of call apart: a plain name starts a member, one beginning with '*'
// ends it, and null reports bytes within it. Example: with 3000 bytes done before a member of
// 1000, halfway gives 3000 + 500 = 3500 and the end gives 4000.
void MostraProgresDescompressio(const char *nom, int32_t fet, int32_t mida, PROGRES_DESCOMPRESSIO *p)
{
    if (!p) return;
    if (nom && nom[0] != '*') {
        // Forgets the last figure so that the 0 of the new member is sent even if the previous one
        // also stopped at 0.
        g_percentatge_fitxer = -1;
        PosaPercentatge(p->hTextFitxer, p->hBarraFitxer, 0, &g_percentatge_fitxer);
        if (_stricmp(DonaNomFitxer(nom), NOM_MANIFEST_QXZ) != 0 && p->hNomFitxer)
            SendMessageA(p->hNomFitxer, WM_SETTEXT, 0, LPARAM(Escurcat(nom).c_str()));
        // Progress within a member is counted from its start, so each report is added to this base
        // and not to the one before it.
        p->fet_abans = p->fet;
    } else if (nom) {
        PosaPercentatge(p->hTextFitxer, p->hBarraFitxer, 100, &g_percentatge_fitxer);
        // The end counts the full size, whatever the last report within the member was.
        p->fet = p->fet_abans + mida;
        ProgresTotal(p);
    } else {
        PosaPercentatge(p->hTextFitxer, p->hBarraFitxer, Percentatge(fet, mida), &g_percentatge_fitxer);
        p->fet = p->fet_abans + fet;
        ProgresTotal(p);
    }
    ProcessaCua(p->hDialeg);
}

namespace {

int DecideixSobreescriure(ENTRADA_QXZ *entrada, void *propietari);

} // namespace

// Returns 1 to replace the file and 0 to leave it. A file the decision leaves goes into
// g_conservats, and UnPaquet accepts that it was not written. One that should be replaced but
// cannot be set aside also gives 0 but is not listed there, so UnPaquet takes it as a failure and
// stops.
int PreguntaSobreescriure(ENTRADA_QXZ *entrada, void *propietari)
{
    int r = DecideixSobreescriure(entrada, propietari);
    // A file about to be replaced is kept aside until the installation is over.
    if (r == 1 && !DesaAbansDeSubstituir(entrada->cami_disc)) r = 0;
    else if (r == 0 && entrada->cami_disc) g_conservats.push_back(entrada->cami_disc);
    return r;
}

namespace {

// Returns 1 for yes. An older file on disk is replaced and one of the same date and size is kept,
// both without a question; only a newer file, or one of equal date but another size, is asked
// about.
int DecideixSobreescriure(ENTRADA_QXZ *entrada, void *propietari)
{
    HWND finestra = HWND(propietari);
    ENTRADA_QXZ disc{};
    disc.cami_disc = entrada->cami_disc;
    disc.cami_paquet = entrada->cami_disc;
    // With no path, or a file whose date cannot be read, there is nothing to compare and the
    // answer is to leave it.
    if (!entrada->cami_disc || LlegeixDataIAtributsEntradaQXZ(&disc) != 0) return 0;
    int c = ComparaDataEntradesAmbMargeQXZ(&disc, entrada);
    if (c < 0) return 1;
    int64_t mida = DonaMidaFitxer(entrada->cami_disc);
    if (c == 0 && mida == entrada->mida) return 0;

    // The date is one decimal number: 20031224 gives 24, 12 and 2003 by remainder and division.
    // Seconds are held in steps of two, so 15 is shown as 30.
    auto data = [&](const ENTRADA_QXZ &e, long n) {
        return FormataMissatge(91, n, (unsigned short)(e.data % 100), (unsigned short)(e.data / 100 % 100),
                               (unsigned short)(e.data / 10000), (unsigned short)e.hora, (unsigned short)e.minut,
                               (unsigned short)(e.segons_2 * 2));
    };
    std::string text = FormataMissatge(1307, entrada->cami_disc) + TextInstalador(c > 0 ? 1309 : 1308) + "\n\n" + TextInstalador(1311) +
                       ":\n" + data(disc, long(mida)) + "\n\n" + TextInstalador(1312) + ":\n" + data(*entrada, entrada->mida) +
                       "\n\n" + FormataMissatge(32, entrada->cami_disc);
    bool si;
    if (g_si_a_tot) si = true;
    else if (g_no_a_tot) si = false;
    else {
        INT_PTR r = DialogBoxParamA(nullptr, "DialegSobreEscriure", finestra, ProcDialegSobreescriure,
                                    LPARAM(text.c_str()));
        // An answer for all also settles this file: 680 counts as yes just below, while 681, like
        // any other result, leaves it as no.
        if (r == 680) g_si_a_tot = true;
        if (r == 681) g_no_a_tot = true;
        si = r == IDYES || r == 680;
    }
    // A read-only file gets its own question even after an answer of yes to all, with No as the
    // default. If the user declines or the attribute cannot be cleared, the file is left as it is.
    if (si && (disc.atributs & FILE_ATTRIBUTE_READONLY)) {
        std::string pregunta = FormataMissatge(67, entrada->cami_disc) + "\n" + FormataMissatge(32, entrada->cami_disc);
        if (MessageBoxA(finestra, pregunta.c_str(), TextInstalador(11811).c_str(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
            return 0;
        if (PosaAtributsFitxer(entrada->cami_disc, FILE_ATTRIBUTE_NORMAL) == INVALID_FILE_ATTRIBUTES) {
            MostraMissatgeError(FormataMissatge(56, entrada->cami_disc).c_str());
            return 0;
        }
    }
    return si ? 1 : 0;
}

} // namespace

INT_PTR CALLBACK ProcDialegSobreescriure(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        // The text belongs to the caller, which waits in DialogBoxParamA; it is copied into the
        // control here and not used afterwards.
        SetDlgItemTextA(dialeg, 650, reinterpret_cast<const char *>(lparam));
        SetDlgItemTextA(dialeg, 680, TextInstalador(539).c_str());
        SetDlgItemTextA(dialeg, IDYES, TextInstalador(534).c_str());
        SetDlgItemTextA(dialeg, IDNO, TextInstalador(535).c_str());
        SetDlgItemTextA(dialeg, 681, TextInstalador(540).c_str());
        CanviaBotoPerDefecte(dialeg, IDNO, IDNO, IDYES);
        // FALSE tells Windows not to set the focus itself, which would go against the default
        // button chosen just before.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDYES:
        case IDNO:
        case 680:
        case 681: EndDialog(dialeg, LOWORD(wparam)); return TRUE;
        // Esc or closing the box counts as no for this file alone and does not set an answer for
        // the rest.
        case IDCANCEL: EndDialog(dialeg, IDNO); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegTancaAplicacions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        std::string boto = TextInstalador(10925);
        // The button's label is quoted in the text without its first character. An empty label is
        // kept as it is, since substr(1) on it would throw.
        std::string nom = boto.empty() ? boto : boto.substr(1);
        // A first installation replaces no program: it is no update.
        std::string text = std::string(TextInstalador(g_actualitza ? 10072 : 10080)) + "\n\n" +
                           FormataMissatge(g_actualitza ? 10073 : 10081, nom.c_str());
        SetDlgItemTextA(dialeg, 650, text.c_str());
        SetDlgItemTextA(dialeg, 741, boto.c_str());
        SetDlgItemTextA(dialeg, IDOK, TextInstalador(521).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, TextInstalador(522).c_str());
        // Enter goes on with the installation; the list is only shown on request.
        CanviaBotoPerDefecte(dialeg, IDOK, IDOK, 741);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 741: DialogBoxParamA(nullptr, "DialegLlistaFitxers", dialeg, ProcDialegLlistaFitxers, 0); return TRUE;
        case IDOK:
        // IDCANCEL here ends the scan and with it the whole unpacking; IDOK lets it go on to the
        // installer's copy.
        case IDCANCEL: EndDialog(dialeg, LOWORD(wparam)); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegLlistaFitxers(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        SetDlgItemTextA(dialeg, 742, TextInstalador(g_actualitza ? 10074 : 10082).c_str());
        SetDlgItemTextA(dialeg, 743, g_programes.c_str());
        SetDlgItemTextA(dialeg, IDOK, TextInstalador(521).c_str());
        return TRUE;
    case WM_COMMAND:
        // Esc closes the list just as OK does: it is for reading only, and the dialog below
        // ignores the result.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialeg, IDOK);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegAltreDisquet(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        SetDlgItemTextA(dialeg, 732, TextInstalador(10552).c_str());
        SetDlgItemTextA(dialeg, 730, TextInstalador(10553).c_str());
        SetDlgItemTextA(dialeg, 731, TextInstalador(10554).c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 730: EndDialog(dialeg, 730); return TRUE;
        case 731:
        // Refusing and closing give the same 731; the caller tests for 730 alone.
        case IDCANCEL: EndDialog(dialeg, 731); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Moves the written members below one package folder to the user's folder and keeps their
// subfolders: with the package folder "Abc", the member "Abc/x/y.dat" goes to "x\y.dat" under
// dir_usuari. A missing folder means nothing to do and gives true; false comes only from a failed
// copy, which has shown its message already.
bool MouFitxersCarpetaUsuari(DIRECTORI_QXZ *directori, const char *dir_usuari, const char *carpeta_paquet,
                             PROGRES_DESCOMPRESSIO *progres)
{
    if (!directori || !dir_usuari || !dir_usuari[0] || !carpeta_paquet) return true;
    size_t n = strlen(carpeta_paquet);
    HWND dialeg = progres ? progres->hDialeg : nullptr;
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        ENTRADA_QXZ &e = directori->entrades[i];
        if (!e.cami_paquet || !e.cami_disc || !e.fitxer_de_treball) continue;
        std::string cami = e.cami_paquet;
        for (char &c : cami)
            if (c == '/') c = '\\';
        // The name has to go on with a backslash and one character more. With "Abc", the member
        // "Abcd\x" fails at its fourth character and "Abc\" is too short to name a file.
        if (cami.size() <= n + 1 || _strnicmp(cami.c_str(), carpeta_paquet, n) != 0 || cami[n] != '\\') continue;
        char desti[MIDA_DIR];
        CopiaCadenaAcotada(desti, cami.c_str() + n + 1, sizeof desti);
        if (!ComposaCamiFitxer(dir_usuari, desti, true)) continue;
        // When the user's folder is the one the package was unpacked into, the file is already
        // there; going on would copy it onto itself and then delete it.
        if (EsMateixFitxer(desti, e.cami_disc, 0, nullptr) == 1) continue;
        if (dialeg) SetDlgItemTextA(dialeg, 727, Escurcat(desti).c_str());
        ProcessaCua(dialeg);
        TreuAtributsFitxer(desti);
        // Copied first and deleted afterwards, so the member is never missing from both places.
        // The copy also goes through the undo record, like any other installed file.
        if (!CopiaFitxerInstalacio(desti, e.cami_disc)) return false;
        // The stop folder is the program folder, whatever folders lie above it.
        EsborraFitxerIDirectorisBuits(e.cami_disc, DirectorisInstalacio.DirPrograma);
    }
    return true;
}

// Each folder is tried under its fixed name and then under its name in the current language,
// because a package may use either. The second pass is left out when that name is empty or differs
// only in case. The first failure stops everything.
bool MouDadesReferenciaUsuari(DIRECTORI_QXZ *directori, PROGRES_DESCOMPRESSIO *progres)
{
    const DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    // The folders the packages fill, and their names in the current language where they differ.
    const struct {
        const char *usuari, *paquet;
        uint16_t nom;
    } carpetes[] = {{d.DirPaletes, CARPETA_PALETES, 443},
                    {d.DirSimbols, CARPETA_SIMBOLS, 444},
                    {d.DirPlantilles, CARPETA_PLANTILLES, 445}};
    for (const auto &c : carpetes) {
        if (!MouFitxersCarpetaUsuari(directori, c.usuari, c.paquet, progres)) return false;
        std::string traduit = TextInstalador(c.nom);
        if (!traduit.empty() && _stricmp(traduit.c_str(), c.paquet) != 0 &&
            !MouFitxersCarpetaUsuari(directori, c.usuari, traduit.c_str(), progres))
            return false;
    }
    return MouFitxersCarpetaUsuari(directori, d.DirColleccions, "Mapes\\ColleccionsPreferides", progres);
}

// Uses the same three kinds of call as MostraProgresDescompressio, but draws the text straight on
// a device context.
void EscriuProgresText(HDC dc, const char *nom, int32_t fet, int32_t mida, int32_t total)
{
    char buf[300];
    // The blanks at the end paint over what is left of a longer name drawn before at the same
    // place.
    if (nom && nom[0] != '*') snprintf(buf, sizeof buf, "  0 %%  -> %s                    ", nom);
    else if (nom) snprintf(buf, sizeof buf, "100 %% ->");
    else {
        if (total < 500000 || mida <= 0) return;
        // Multiplied in 64 bits: 30000000 bytes times 100 no longer fits in 32. Only whole
        // quarters are drawn, so 150000 of 600000 shows 25 while 26 is passed over.
        long p = long(int64_t(fet) * 100 / mida);
        if (p % 25 != 0) return;
        snprintf(buf, sizeof buf, " %2ld %%", p);
    }
    TextOutA(dc, 10, 10, buf, int(strlen(buf)));
}

// Renames an existing file out of the way, once in a run. A path already set aside returns true at
// once, so the first copy, the file from before the run, is never replaced by something this run
// wrote. False means the file is still in its place and must not be overwritten.
bool DesaAbansDeSubstituir(const char *cami)
{
    // A file this run made goes anyway on a failure: there is nothing of the user's to keep.
    if (!cami || AccesFitxer(cami, 0) != 0 || Substituit(cami) || Conte(g_nous, cami)) return true;
    char copia[MIDA_DIR];
    // The process id in hexadecimal keeps the copies of different runs apart: id 420 turns "a.exe"
    // into "a.exe.1a4.inst".
    snprintf(copia, sizeof copia, "%s.%lx.inst", cami, (unsigned long)GetCurrentProcessId());
    // A dot, up to 8 digits, ".inst" and the final zero need 15 characters, so 20 leaves room. A
    // path too long for that is refused, since a cut name would point to another file.
    if (strlen(cami) + 20 >= sizeof copia) return false;
    // A copy left by an earlier process with the same id is removed, so that the rename finds the
    // name free.
    if (AccesFitxer(copia, 0) == 0) {
        TreuAtributsFitxer(copia);
        EsborraFitxer(copia);
    }
    // Written before the rename. If the run stops between the two, recovery finds no copy and
    // leaves the file alone; the other way round, the copy would be on disk with nothing pointing
    // to it.
    EscriuDiari('S', cami, copia);
    if (CanviaNomFitxer(cami, copia) != 0) return false;
    g_substituits.emplace_back(cami, copia);
    return true;
}

// To be called before an installed file is put in its place. On true the path is in g_substituits
// or g_nous, so it can be undone; on false the caller must not write it.
bool PreparaEscripturaInstalacio(const char *cami)
{
    if (!cami || !DesaAbansDeSubstituir(cami)) return false;
    if (!Substituit(cami) && !Conte(g_nous, cami)) {
        EscriuDiari('N', cami);
        g_nous.push_back(cami);
    }
    return true;
}

// For steps that set a file aside themselves. Only the first copy of a path is noted, because that
// is the one holding the file from before the run.
void AnotaCopiaApartada(const char *cami, const char *copia)
{
    if (cami && copia && !Substituit(cami)) {
        EscriuDiari('S', cami, copia);
        g_substituits.emplace_back(cami, copia);
    }
}

// Writes the journal line alone, ahead of the rename; AnotaCopiaApartada adds the copy to the list
// once it exists. The two S lines do no harm: recovery puts the copy back at one and finds it gone
// at the other.
void AnotaCopiaApartadaPrevista(const char *cami, const char *copia)
{
    if (cami && copia) EscriuDiari('S', cami, copia);
}

void EscriuDiariInstalacio(char tipus, const std::string &text) { EscriuDiari(tipus, text); }

// Closes and deletes any journal still open and starts a new one in the given folder. If the file
// cannot be created the run goes on without it, and can then be undone only while the process
// lives.
void IniciaDiariInstalacio(const char *carpeta)
{
    TancaDiari();
    if (!carpeta || !carpeta[0]) return;
    g_diari = DinsCarpeta(carpeta, NOM_DIARI_INSTALACIO);
    g_fitxer_diari = ObreFitxer(g_diari.c_str(), "wb");
    if (!g_fitxer_diari) {
        g_diari.clear();
        return;
    }
    // What the run changed before the journal was there: the folders its questions made.
    for (const std::string &c : g_carpetes_noves) EscriuDiari('D', c);
    for (const std::string &n : g_nous) EscriuDiari('N', n);
    for (const auto &sub : g_substituits) EscriuDiari('S', sub.first, sub.second);
}

// Returns 1 when a journal was found and worked through, 0 when there was none. It has to run
// before IniciaDiariInstalacio for the same folder, which opens the journal for writing and
// empties it.
int RecuperaInstalacioInterrompuda(const char *carpeta)
{
    if (!carpeta || !carpeta[0]) return 0;
    const std::string diari = DinsCarpeta(carpeta, NOM_DIARI_INSTALACIO);
    if (AccesFitxer(diari.c_str(), 0) != 0) return 0;
    std::vector<std::string> linies;
    {
        std::string text;
        FILE *f = ObreFitxer(diari.c_str(), "rb");
        if (f) {
            char bloc[4096];
            for (size_t n; (n = fread(bloc, 1, sizeof bloc, f)) > 0;) text.append(bloc, n);
            fclose(f);
        }
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // A line cut short by the stop is no change that was made.
            if (l.size() > 2 && l[1] == ' ') linies.push_back(l);
        }
    }
    std::vector<std::string> carpetes;
    bool registre = false;
    // Read from the end, so the changes are undone in the opposite order to that in which they
    // were made.
    for (auto it = linies.rbegin(); it != linies.rend(); ++it) {
        const char tipus = (*it)[0];
        std::string cami = it->substr(2), copia;
        size_t tab = cami.find('\t');
        // The copy is taken out before the path is cut at the tab; once it is cut, the rest is
        // gone.
        if (tab != std::string::npos) copia = cami.substr(tab + 1), cami.resize(tab);
        switch (tipus) {
        // Folders wait until all files are dealt with, since one that still holds a file cannot be
        // removed. Read backwards, the inner folders come before those that contain them.
        case 'D': carpetes.push_back(cami); break;
        case 'N':
            if (AccesFitxer(cami.c_str(), 0) == 0) {
                TreuAtributsFitxer(cami.c_str());
                EsborraFitxer(cami.c_str());
            }
            break;
        case 'T': EsborraTemporalsAntics(cami.c_str()); break;
        case 'S':
            // A copy already put back, or never made, leaves the file in its place as it is.
            if (copia.empty() || AccesFitxer(copia.c_str(), 0) != 0) break;
            if (AccesFitxer(cami.c_str(), 0) == 0) {
                TreuAtributsFitxer(cami.c_str());
                EsborraFitxer(cami.c_str());
            }
            // Only after the new file is gone, so that the name is free for the old one.
            CanviaNomFitxer(copia.c_str(), cami.c_str());
            break;
        default:
            // A registry value or a WIN.INI entry of the registration steps.
            if (!registre) ComencaDesferRegistre();
            registre = true;
            // Gets the rest of the line uncut, as these lines have a layout of their own in which
            // a tab may mean something else.
            DesfesPasDiariRegistre(tipus, it->c_str() + 2);
            break;
        }
    }
    if (registre) EscriuRegistreDesfet();
    // Deleted after the other files, so a recovery that is itself cut short starts again from the
    // same lines, and before the folders, because it lies in one of them.
    EsborraFitxer(diari.c_str());
    // Only folders left empty go: what the user put there meanwhile stays.
    for (const std::string &c : carpetes) EsborraDirectori(c.c_str());
    return 1;
}

// The function is kept until the run is undone or confirmed, so what it captures has to stay valid
// until then. An empty one is ignored, as calling it would throw.
void AnotaDesfer(std::function<void()> desfes)
{
    if (desfes) g_desfets.push_back(std::move(desfes));
}

// Writes a complete working file beside the target and only then exchanges the two, so the old
// file stays untouched while the copy can still fail. Every false has already shown its message,
// so callers only have to stop.
bool CopiaFitxerInstalacio(const char *desti, const char *origen)
{
    FILE *font = ObreFitxer(origen, "rb");
    if (!font) {
        MostraFalladaInstalacio(desti, FormataMissatge(3, origen));
        return false;
    }
    // Noted before the working file exists, so that a run stopped during the copy leaves a line by
    // which the next one finds and removes it.
    EscriuDiari('T', desti);
    // The folders it needs are made now, and noted so that a failure takes them away again.
    char carpeta[MIDA_DIR];
    ExtreuDirectori(carpeta, sizeof carpeta, desti);
    TreuSeparadorFinalDirectori(carpeta);
    // Has to come before the folders are created: it works out which ones are new from those that
    // do not exist yet.
    AnotaCarpetaNova(carpeta);
    CreaDirectoriIPares(carpeta);
    char treball[MIDA_DIR];
    FILE *f = ObreFitxerAlCostat(desti, treball, sizeof treball);
    int error = errno;
    bool bo = f != nullptr;
    std::vector<char> bloc(1 << 16);
    while (bo) {
        size_t n = fread(bloc.data(), 1, bloc.size(), font);
        if (n == 0) break;
        if (fwrite(bloc.data(), 1, n, f) != n) bo = false, error = errno;
    }
    // fread gives 0 both at the end of the file and on an error; without this test a file read
    // only in part would be installed as a whole one.
    bo = bo && !ferror(font);
    fclose(font);
    // Closing writes out what is still buffered, so a full disk may show only here. An error found
    // earlier is kept as the cause.
    if (f && fclose(f) != 0 && bo) bo = false, error = errno;
    if (!bo) {
        if (f) EsborraFitxer(treball);
        MostraFalladaInstalacio(desti, CausaFalladaEscriptura(error, desti));
        return false;
    }
    // The installed file carries its source's date, which a later run compares to decide about
    // overwriting. It is set after closing, as writing would change it again.
    CopiaDatesFitxer(origen, treball);
    // The old file is set aside first, and then the working file takes the free name. If the
    // exchange fails, the old one is still noted and comes back with the undoing.
    if (!PreparaEscripturaInstalacio(desti) || SubstitueixFitxer(desti, treball) != 0) {
        EsborraFitxer(treball);
        MostraFalladaInstalacio(desti, FormataMissatge(40, desti));
        return false;
    }
    return true;
}

// Runs a step with its messages collected and shows one box naming objecte if it fails. A step
// that returns 0 but reported something counts as failed too.
bool PasInstalacio(const char *objecte, const std::function<int()> &pas)
{
    int r, error;
    std::string causa;
    {
        Recull recull;
        // Cleared so that a full disk from some earlier call is not blamed on this step.
        errno = 0;
        r = pas();
        error = errno;
        causa = recull.Texts();
    }
    if (r == 0 && causa.empty()) return true;
    // A write retried reports the same line again: each line once.
    std::string lines;
    std::istringstream text(causa);
    std::vector<std::string> vistes;
    for (std::string linia; std::getline(text, linia);) {
        if (std::find(vistes.begin(), vistes.end(), linia) != vistes.end()) continue;
        vistes.push_back(linia);
        lines += (lines.empty() ? "" : "\n") + linia;
    }
    causa = lines;
    std::string sistema = CausaEscriptura(error);
    if (!sistema.empty() && causa.find(sistema) == std::string::npos) causa += (causa.empty() ? "" : "\n") + sistema;
    MostraFalladaInstalacio(objecte, causa);
    return false;
}

// Climbs from the folder towards the root until it meets one that exists or is already noted.
// Example: for "C:\P\A\B" with only "C:\P" there, it collects B and then A, and writes A and then
// B. Paths of three characters or fewer, such as "C:\", end the climb.
void AnotaCarpetaNova(const char *carpeta)
{
    std::vector<std::string> falten;
    std::string c = carpeta ? carpeta : "";
    while (c.size() > 3 && AccesFitxer(c.c_str(), 0) != 0 && !Conte(g_carpetes_noves, c.c_str())) {
        falten.push_back(c);
        size_t barra = c.find_last_of("\\/");
        if (barra == std::string::npos) break;
        c.resize(barra);
    }
    for (auto it = falten.rbegin(); it != falten.rend(); ++it) EscriuDiari('D', *it);
    g_carpetes_noves.insert(g_carpetes_noves.end(), falten.rbegin(), falten.rend());
}

std::vector<std::string> CarpetesNovesInstalacio(void) { return g_carpetes_noves; }

// Puts back everything noted since the last confirmation: registration steps first, then new
// files, replaced files and folders. The lists are emptied at the end, so a second call finds
// nothing to do.
void DesfesCanvisInstalacio(void)
{
    // What is not a file (registry entries) was changed last: it goes back first. What could not be written
    // back (a full disk) is reported.
    if (!g_desfets.empty()) {
        ComencaDesferRegistre();
        for (auto it = g_desfets.rbegin(); it != g_desfets.rend(); ++it) (*it)();
        EscriuRegistreDesfet();
    }
    for (auto it = g_nous.rbegin(); it != g_nous.rend(); ++it) {
        TreuAtributsFitxer(it->c_str());
        EsborraFitxer(it->c_str());
    }
    for (auto it = g_substituits.rbegin(); it != g_substituits.rend(); ++it) {
        // A copy put back already by its own step leaves the file in its place as it is.
        if (AccesFitxer(it->second.c_str(), 0) != 0) continue;
        if (AccesFitxer(it->first.c_str(), 0) == 0) {
            TreuAtributsFitxer(it->first.c_str());
            EsborraFitxer(it->first.c_str());
        }
        CanviaNomFitxer(it->second.c_str(), it->first.c_str());
    }
    // The journal goes only after the files are back, so a stop before this point can still be
    // recovered. It goes before the folders, because the one holding it would otherwise not be
    // empty.
    TancaDiari();
    // Only folders left empty go: what the user put there meanwhile stays.
    for (auto it = g_carpetes_noves.rbegin(); it != g_carpetes_noves.rend(); ++it) EsborraDirectori(it->c_str());
    g_nous.clear();
    g_substituits.clear();
    g_conservats.clear();
    g_carpetes_noves.clear();
    g_desfets.clear();
}

// Called when the installation is complete: the copies set aside are deleted and nothing of the
// run can be undone afterwards. If it is stopped halfway, some copies stay behind, but the
// installed files are kept.
void ConfirmaCanvisInstalacio(void)
{
    // The journal goes first: once the copies set aside start to go, the run can no longer be undone.
    TancaDiari();
    for (const auto &s : g_substituits) {
        TreuAtributsFitxer(s.second.c_str());
        EsborraFitxer(s.second.c_str());
    }
    g_nous.clear();
    g_substituits.clear();
    g_conservats.clear();
    g_carpetes_noves.clear();
    g_desfets.clear();
}

void MostraFalladaInstalacio(const char *objecte, const std::string &causa)
{
    std::string text = FormataMissatge(10084, objecte);
    if (!causa.empty()) text += "\n" + causa;
    MostraMissatgeError(text.c_str());
}

std::string CausaFalladaEscriptura(int error, const char *fitxer)
{
    // A full disk is named as such; any other error gives the general message with the file's
    // name, so the result does not depend on the error being known.
    std::string causa = CausaEscriptura(error);
    return causa.empty() ? FormataMissatge(40, fitxer) : causa;
}

std::string TextErrorSistema(DWORD error)
{
    char text[512] = "";
    // IGNORE_INSERTS leaves marks such as %1 in the system's texts as they are, since no arguments
    // are passed for them. Error 0 and an error without a text both give an empty string.
    if (!error || !FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr))
        return "";
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}
