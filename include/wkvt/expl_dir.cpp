// Folder and file choosers. The file choosers share one "last file" for the whole process: it is their
// file-name buffer, so a chooser opened after another proposes the other's last name with its own
// extension. Filters are built from message texts, and most choosers remember the filter last chosen.
#include "expl_dir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <shlobj.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/winsis.h"

namespace {

// Asks the user for files or folders and puts the answer in a dialog control or a caller's buffer.
// A file chooser fills a Peticio with title, filter and proposed name, and Executa shows the
// system dialog for it; TriaTipus and TriaTaula hold the steps common to several choosers. Folders
// go through the shell's browser instead, with an open dialog as the substitute on old systems.
// Names, titles and filter indexes live in unlocked module variables, so the choosers belong on
// one thread. File choosers return 1 on success, but TriaDirectori returns 0.
constexpr size_t kCami = MAX_PATH;
constexpr size_t kTitol = 70;

constexpr uint16_t kTriaDirectori = 107;
constexpr uint16_t kDirectoriNoValid = 108;
constexpr uint16_t kNoEsDirectori = 109;
constexpr uint16_t kTotsElsFitxers = 196;

// The module's values, kept for the whole process.
char g_darrer_fitxer[kCami] = "";
// The palette chooser has its own name buffer and initial folder, so choosing a palette does not
// alter the name that the other choosers propose.
char g_darrera_paleta[kCami] = "";
char g_dir_inicial_paleta[kCami] = "C:\\";
char g_dir_inicial[kCami] = "C:\\";
char g_titol[kTitol] = "";

// The filter index each chooser remembers, from the palette chooser to the raster chooser.
enum IndexTria { kPaleta, kLlistaExplDir, kText, kVector, kCapa, kCapaBasica, kMascara, kRaster, kNIndexs };
// The system counts filters from 1. A new enumerator needs its own 1 here, because an element left
// out of the list would start as 0.
DWORD g_index_filtre[kNIndexs] = {1, 1, 1, 1, 1, 1, 1, 1};

// Turns a null text into an empty one, since a std::string cannot be built from a null pointer.
std::string TextExplDir(const char *s) { return s ? std::string(s) : std::string(); }

// One pair of a filter list: a description and its patterns.
using Parell = std::pair<std::string, std::string>;

// A filter list in the system's form: the texts of the pairs, each ended by a null, and an empty text.
std::string FormaFiltre(const std::vector<Parell> &parells)
{
    // The pair "Text", "*.txt" gives "Text\0*.txt\0\0", 12 bytes. Use the string's size, not
    // strlen, to copy it. Descriptions and patterns must not be empty, because an empty text marks
    // the end of the list.
    std::string f;
    for (const Parell &p : parells) {
        f += p.first;
        f.push_back('\0');
        f += p.second;
        f.push_back('\0');
    }
    f.push_back('\0');
    return f;
}

// A pair of general messages.
Parell Missatges(uint16_t descripcio, uint16_t patro) { return {TextMissatgeActual(descripcio), TextMissatgeActual(patro)}; }

// The pattern of an extension: itself when it is a pattern ("*.img;*.pol"), "*" and it when it starts with
// a dot, else "*." and it.
std::string PatroExtensio(const std::string &ext)
{
    // The length test leaves out a lone "*", which falls through to the last line and becomes
    // "*.*".
    if (ext.size() > 1 && ext[0] == '*') return ext;
    if (!ext.empty() && ext[0] == '.') return std::string("*") + ext;
    return std::string("*.") + ext;
}

// The default extension: without a leading "*." or ".".
std::string ExtensioPerDefecte(const std::string &ext)
{
    // rfind from position 0 is a prefix test: "*.img" and ".img" both give "img", the form without
    // a dot that lpstrDefExt takes.
    if (ext.rfind("*.", 0) == 0) return ext.substr(2);
    if (!ext.empty() && ext[0] == '.') return ext.substr(1);
    return ext;
}

std::string SenseExtensio(const char *cami)
{
    char sense[kCami];
    TreuExtensio(sense, sizeof sense, cami);
    return sense;
}

// The destination must have room for kCami bytes; this holds for the module's buffers and is
// required of the paths passed in by callers.
void CopiaCami(char *desti, const std::string &text) { CopiaCadenaAcotada(desti, text.c_str(), kCami); }

// The buffer is zeroed and one byte larger than the size asked for, so an empty or missing control
// gives an empty string.
std::string TextControlExplDir(HWND dialeg, int control, size_t mida = kCami)
{
    std::vector<char> buf(mida + 1, '\0');
    GetDlgItemTextA(dialeg, control, buf.data(), int(buf.size()));
    return buf.data();
}

bool EsDirectori(const char *cami)
{
    DWORD atributs = DonaAtributsFitxer(cami);
    // The failure value has all its bits set, the directory bit included, so it must be ruled out
    // before that bit is tested.
    return atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY);
}

// How the system dialog is asked for.
struct Peticio {
    // Title, name and folder are plain pointers and must stay valid until Executa returns. The
    // name buffer must have kCami bytes, the size Executa announces to the system.
    HWND propietari = nullptr;
    const char *titol = nullptr; // passed as it is
    std::string filtre;          // the system's form
    DWORD index = 1;
    char *fitxer = g_darrer_fitxer; // 260-byte file-name buffer
    const char *dir_inicial = nullptr;
    std::string extensio_defecte;     // empty: none
    uint32_t flags = 0;               // the chooser's flags
    bool avisa_sobreescriure = false; // OFN_OVERWRITEPROMPT with "must exist"
};

// Shows the chooser; true when a file was chosen (the name is in the buffer, the index in the request).
bool Executa(Peticio &p)
{
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    // The older, shorter size of the structure, without the members that Windows 2000 added at its
    // end.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = p.propietari;
    ofn.lpstrFilter = p.filtre.c_str();
    ofn.nFilterIndex = p.index;
    ofn.lpstrFile = p.fitxer;
    ofn.nMaxFile = kCami;
    ofn.lpstrInitialDir = p.dir_inicial;
    ofn.lpstrTitle = p.titol;
    if (p.flags & TRIA_HA_D_EXISTIR)
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                    (p.avisa_sobreescriure ? OFN_OVERWRITEPROMPT : 0);
    else
        ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = p.extensio_defecte.empty() ? nullptr : p.extensio_defecte.c_str();
    ofn.lCustData = LPARAM(p.flags);
    // TRIA_RECENTS takes precedence over TRIA_DESA; with neither flag the open dialog is shown.
    BOOL triat = (p.flags & TRIA_RECENTS) ? MostraDialegRecents(&ofn, p.flags)
                 : (p.flags & TRIA_DESA)   ? GetSaveFileNameA(&ofn)
                                           : GetOpenFileNameA(&ofn);
    // Cancelling and failing look the same to the callers. The index is copied back only after a
    // choice, so a cancelled dialog does not change the remembered filter.
    if (!triat) return false;
    p.index = ofn.nFilterIndex;
    return true;
}

// The name given back: without its extension with TRIA_SENSE_EXTENSIO.
std::string NomRetornat(const char *nom, uint32_t flags)
{
    // Only the returned copy loses its extension; the module's last file keeps the full name for
    // the next proposal.
    return (flags & TRIA_SENSE_EXTENSIO) ? SenseExtensio(nom) : std::string(nom);
}

// The title of the choosers that keep their own copy.
const char *CopiaTitol(const char *titol)
{
    // Titles longer than 69 characters are cut. The buffer is shared, so the pointer shows the new
    // title as soon as another chooser copies its own.
    CopiaCadenaAcotada(g_titol, TextExplDir(titol).c_str(), sizeof g_titol);
    return g_titol;
}

// The proposal of TriaFitxer and TriaFitxerControl: the last file with the chooser's extension.
std::string ProposaAmbExtensio(const std::string &ext, bool afegeix_sempre)
{
    // Before any file has been chosen the pattern itself is proposed, such as "*.img", which makes
    // the dialog list the matching files.
    if (!g_darrer_fitxer[0]) return PatroExtensio(ext);
    std::string base = SenseExtensio(g_darrer_fitxer);
    // From "c:\a\map.dbf" and "*.img" this branch gives "c:\a\map.img": the asterisk is dropped
    // and a dot is added if missing.
    if (afegeix_sempre) {
        std::string e = (!ext.empty() && ext[0] == '*') ? ext.substr(1) : ext;
        if (!e.empty() && e[0] != '.') e = std::string(".") + e;
        return base + e;
    }
    // Here a pattern adds nothing, so "c:\a\map.dbf" with "*.img" is proposed as "c:\a\map". An
    // extension written as ".img" or "img" gives "c:\a\map.img".
    if (ext.size() > 1 && ext[0] == '*') return base;
    if (!ext.empty() && ext[0] == '.') return base + ext;
    return base + "." + ext;
}

// The choosers of a kind of file with their own filters, index and folders.
struct Tipus {
    std::vector<Parell> parells;
    const char *extensio;
    IndexTria index;
};

// The folder of the last file becomes the initial folder of the next opening.
const char *CarpetaDarrerFitxer()
{
    // Returns null when the last file has no folder part, which leaves the starting folder to the
    // system. The result points to a module buffer that the next call rewrites.
    ExtreuDirectori(g_dir_inicial, sizeof g_dir_inicial, g_darrer_fitxer);
    return g_dir_inicial[0] ? g_dir_inicial : nullptr;
}

// Runs a chooser that has its own remembered filter. Nothing is written to the control, and the
// stored index stays as it was, unless a file is chosen.
int TriaTipus(HWND dialeg, int control, const char *titol, const Tipus &t, uint32_t flags)
{
    Peticio p;
    p.propietari = dialeg;
    p.titol = CopiaTitol(titol);
    p.filtre = FormaFiltre(t.parells);
    p.index = g_index_filtre[t.index];
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : t.extensio;
    p.flags = flags;
    // Works on the shared last file in place, and needs the complete filter list, so the filter
    // has to be built before this call.
    TreuExtensioSegonsFiltre(g_darrer_fitxer, p.filtre.c_str());
    p.dir_inicial = CarpetaDarrerFitxer();
    if (!Executa(p)) return 0;
    g_index_filtre[t.index] = p.index;
    SetDlgItemTextA(dialeg, control, NomRetornat(g_darrer_fitxer, flags).c_str());
    return 1;
}

// The order of the pairs is the order of the filters in the dialog, and the first one joins the
// layer extensions. The list has five pairs without flags, six with TRIA_AMB_REL or TRIA_AMB_SHP,
// and seven with both.
std::vector<Parell> ParellsCapa(uint32_t flags)
{
    std::vector<Parell> v;
    if (flags & TRIA_AMB_REL)
        v.push_back({TextMissatgeActual(1862), "*.img;*.pol;*.arc;*.pnt;*.vec;*.rel"});
    else
        v.push_back({TextMissatgeActual(253), "*.img;*.pol;*.arc;*.pnt;*.vec"});
    v.push_back(Missatges(192, 222));
    if (flags & TRIA_AMB_REL) v.push_back(Missatges(426, 428));
    if (flags & TRIA_AMB_SHP) v.push_back(Missatges(1023, 1276));
    v.push_back(Missatges(184, 213));
    v.push_back(Missatges(193, 223));
    v.push_back(Missatges(188, 218));
    return v;
}

// The tables of a database: the last file is proposed unchanged.
int TriaTaula(HWND dialeg, int control, uint16_t titol, const std::vector<Parell> &parells, uint32_t flags)
{
    Peticio p;
    p.propietari = dialeg;
    // The title stays in this local string until the dialog closes, so the shared title buffer is
    // not needed.
    const std::string text_titol = TextMissatgeActual(titol);
    p.titol = text_titol.c_str();
    p.filtre = FormaFiltre(parells);
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : "dbf";
    p.flags = flags;
    p.avisa_sobreescriure = true;
    // With TRIA_PROPOSA_NOM the control's text replaces the shared last file before the dialog
    // opens, and stays there even if the user cancels. The "*.dbf" pattern serves when no file has
    // been chosen yet.
    if (flags & TRIA_PROPOSA_NOM)
        CopiaCami(g_darrer_fitxer, TextControlExplDir(dialeg, control));
    else if (!g_darrer_fitxer[0])
        CopiaCami(g_darrer_fitxer, "*.dbf");
    if (!Executa(p)) return 0;
    SetDlgItemTextA(dialeg, control, NomRetornat(g_darrer_fitxer, flags).c_str());
    return 1;
}

} // namespace

// Frees memory obtained with malloc and clears the caller's pointer, so a second call does
// nothing. Both a null argument and a pointer already null are accepted.
void AlliberaPunter(void **punter)
{
    if (punter && *punter) {
        free(*punter);
        *punter = nullptr;
    }
}

// Takes n pairs of message numbers, description then pattern: for n = 2 it reads four numbers. The
// block belongs to the caller, who frees it with AlliberaPunter. With no pairs it holds a single
// null, and it is null itself when memory runs out.
char *ConstrueixFiltreMissatges(int n, const uint16_t *parells)
{
    std::vector<Parell> v;
    for (int i = 0; i < n && parells; i++) v.push_back(Missatges(parells[2 * i], parells[2 * i + 1]));
    std::string f = FormaFiltre(v);
    char *filtre = static_cast<char *>(malloc(f.size()));
    if (!filtre) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // The list has nulls inside it, so it is copied by size; a string copy would stop after the
    // first description.
    memcpy(filtre, f.data(), f.size());
    return filtre;
}

// ---------------------------------------------------------------------------------------------------------
// Folders.

int DonaIDListDeCami(LPITEMIDLIST *llista, const char *cami)
{
    // The result is set to null before anything can fail, so callers may test it without looking
    // at the return value.
    if (!llista) return 0;
    *llista = nullptr;
    if (!cami || !*cami) return 0;
    IShellFolder *escriptori = nullptr;
    if (SHGetDesktopFolder(&escriptori) != S_OK || !escriptori) return 0;
    std::u16string nom = compat::Utf16From1252(cami);
    // ParseDisplayName wants a writable, null-terminated wide text, hence the copy into a vector.
    std::vector<WCHAR> text(nom.begin(), nom.end());
    text.push_back(0);
    ULONG consumits = 0, atributs = 0;
    PIDLIST_RELATIVE resultat = nullptr;
    // The desktop is the root of the shell's namespace, so an identifier list relative to it also
    // works as an absolute one. The caller releases it with CoTaskMemFree.
    HRESULT r = escriptori->ParseDisplayName(nullptr, nullptr, text.data(), &consumits, &resultat, &atributs);
    escriptori->Release();
    if (r != S_OK || !resultat) return 0;
    *llista = resultat;
    return 1;
}

int CALLBACK RetornTriaDirectori(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades)
{
    if (missatge == BFFM_INITIALIZED) {
        // The FALSE says that the data is an identifier list and not a path text; NavegaDirectori
        // passes it in lParam, null when the starting folder could not be found.
        if (dades) SendMessageA(finestra, BFFM_SETSELECTIONA, FALSE, dades);
    } else if (missatge == BFFM_SELCHANGED) {
        char cami[kCami];
        if (SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lparam), cami)) {
            // The path is shortened for display only; the chosen folder is obtained again from the
            // identifier list when the browser closes.
            EscurcaCamiPerMostrar(cami, 38);
            SendMessageA(finestra, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(cami));
            SendMessageA(finestra, BFFM_ENABLEOK, 0, TRUE);
        } else {
            std::string text = TextMissatgeActual(kNoEsDirectori);
            SendMessageA(finestra, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
            // Items without a file-system path, such as virtual folders, cannot be accepted, so OK
            // is disabled until another item is selected.
            SendMessageA(finestra, BFFM_ENABLEOK, 0, FALSE);
        }
    }
    return 0;
}

namespace {

// Browses for a folder from the given one; true with the folder chosen.
bool NavegaDirectori(HWND propietari, const char *titol, const char *inicial, char *triat)
{
    std::string text_titol = (titol && *titol) ? std::string(titol) : TextMissatgeActual(kTriaDirectori);
    // The system requires a buffer for the display name; the result is taken from the identifier
    // list instead.
    char nom[512] = "";
    LPITEMIDLIST inici = nullptr;
    DonaIDListDeCami(&inici, inicial); // none: the browser starts at the desktop
    BROWSEINFOA bi;
    memset(&bi, 0, sizeof bi);
    bi.hwndOwner = propietari;
    bi.pszDisplayName = nom;
    bi.lpszTitle = text_titol.c_str();
    // The new dialog style requires COM to be initialised on the calling thread.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    bi.lpfn = RetornTriaDirectori;
    bi.lParam = reinterpret_cast<LPARAM>(inici);
    PIDLIST_ABSOLUTE llista = SHBrowseForFolderA(&bi);
    // The starting list is used by the callback while the browser is open, so it can be released
    // only after the browser returns.
    if (inici) CoTaskMemFree(inici);
    if (!llista) return false;
    // The path goes to a local buffer first, so the caller's text stays intact if the conversion
    // fails.
    char cami[kCami];
    bool ok = SHGetPathFromIDListA(llista, cami) != FALSE;
    CoTaskMemFree(llista);
    if (ok) CopiaCami(triat, cami);
    return ok;
}

} // namespace

int TriaDirectori(HWND propietari, const char *titol, char *cami)
{
    if (!cami) return 1;
    // The same buffer supplies the starting folder and receives the choice. It needs kCami bytes
    // and keeps its text on cancel, when the return is 1.
    return NavegaDirectori(propietari, titol, cami, cami) ? 0 : 1;
}

// Lets the user choose a folder for a control. On the browser path the return is 0 with or without
// a choice, and the result is seen in the control. The open-dialog path returns 1 after a choice.
int TriaDirectoriControl(HWND dialeg, int control, int flag)
{
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    // The folder browser is used on the Windows 95 family and on NT from version 4 on.
    const bool navegador = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
                           (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 4);
    if (navegador) {
        std::string inicial = TextControlExplDir(dialeg, control, 512);
        char triat[kCami];
        if (NavegaDirectori(dialeg, nullptr, inicial.c_str(), triat)) SetDlgItemTextA(dialeg, control, triat);
        return 0;
    }

    // Older systems have no folder browser: an open dialog on a placeholder name stands in.
    std::string inicial = TextControlExplDir(dialeg, control);
    // Gives CarpetaDarrerFitxer a folder to extract when no file has been chosen in this process.
    if (!g_darrer_fitxer[0]) CopiaCami(g_darrer_fitxer, "c:\\-.");
    char nom[kCami] = "-.";
    const char *carpeta = EsDirectori(inicial.c_str()) ? inicial.c_str() : CarpetaDarrerFitxer();
    const std::string titol = TextMissatgeActual(kTriaDirectori);
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = dialeg;
    ofn.lpstrFile = nom;
    ofn.nMaxFile = sizeof nom;
    ofn.lpstrInitialDir = carpeta;
    ofn.lpstrTitle = titol.c_str();
    // Without the flags that demand an existing file, the user can accept the placeholder name
    // just to choose the folder being shown.
    ofn.Flags = OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn)) return 0;
    CopiaCami(g_darrer_fitxer, nom);
    char carpeta_triada[kCami];
    ExtreuDirectori(carpeta_triada, sizeof carpeta_triada, nom);
    // Only the low byte of the flag counts. Zero writes the folder; any other value writes the
    // chosen file if it can be accessed, or else the folder combined with "*.*".
    if ((flag & 0xFF) == 0) {
        SetDlgItemTextA(dialeg, control, carpeta_triada);
    } else if (AccesFitxer(nom, 0) == 0) {
        SetDlgItemTextA(dialeg, control, nom);
    } else {
        char tots[kCami] = "*.*";
        ComposaCamiFitxer(carpeta_triada, tots, false);
        SetDlgItemTextA(dialeg, control, tots);
    }
    return 1;
}

// Adds a folder to a list box while avoiding nested folders: entries inside the new folder are
// removed, and a new folder inside an entry is not added. Returns 1 for an invalid folder, 2 for
// one already in the list, and 0 otherwise, even when an entry already covers it.
int AfegeixDirectoriLlista(HWND dialeg, int llista, const char *directori)
{
    if (!directori || !*directori || !EsDirectori(directori)) {
        MostraMissatgeError(TextMissatgeActual(kDirectoriNoValid).c_str());
        return 1;
    }
    HWND caixa = GetDlgItem(dialeg, llista);
    // LB_FINDSTRINGEXACT ignores case, and -1 makes it search the list from the beginning.
    if (SendMessageA(caixa, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(directori)) != LB_ERR) return 2;

    // Components split at "\", compared without regard to case.
    auto parts = [](const std::string &cami) {
        std::vector<std::string> v;
        size_t p = 0;
        for (;;) {
            size_t q = cami.find('\\', p);
            std::string part = cami.substr(p, q == std::string::npos ? std::string::npos : q - p);
            // Empty parts between separators are skipped, and the one after a final separator is
            // removed below. "C:\dades\mapes" gives three parts, "C:\" just "C:".
            if (!part.empty() || q == std::string::npos) v.push_back(part);
            if (q == std::string::npos) break;
            p = q + 1;
        }
        if (!v.empty() && v.back().empty()) v.pop_back(); // a drive root "C:\" has one component
        return v;
    };
    auto iguals = [](const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; };

    const std::string nou = directori;
    const bool nou_te_separador = nou.find('\\') != std::string::npos;
    const std::vector<std::string> parts_nou = parts(nou);
    bool cobert = false;
    LRESULT i = 0;
    // The count is asked for again on each pass because entries may be deleted inside the loop. A
    // new folder without a separator is not compared at all.
    while (nou_te_separador && i < SendMessageA(caixa, LB_GETCOUNT, 0, 0)) {
        LRESULT llarg = SendMessageA(caixa, LB_GETTEXTLEN, WPARAM(i), 0);
        if (llarg == LB_ERR) break;
        std::vector<char> buf(size_t(llarg) + 1, '\0');
        SendMessageA(caixa, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf.data()));
        const std::string entrada = buf.data();
        if (entrada.find('\\') == std::string::npos) {
            i++;
            continue;
        }
        const std::vector<std::string> parts_entrada = parts(entrada);
        size_t k = 0;
        while (k < parts_nou.size() && k < parts_entrada.size() && iguals(parts_nou[k], parts_entrada[k])) k++;
        // C:\a\b against C:\a\c stops at k = 2 with parts left on both sides, so neither holds the
        // other and both stay.
        if (k == 0 || (k < parts_nou.size() && k < parts_entrada.size())) {
            i++; // different first components, or two components at the same depth differ
        } else if (k == parts_nou.size() && k < parts_entrada.size()) {
            // For C:\a against the entry C:\a\b, the new folder's parts run out first. The index
            // is not advanced, because the following entry moves into the deleted position.
            SendMessageA(caixa, LB_DELETESTRING, WPARAM(i), 0); // the new folder holds the entry
        } else if (k == parts_entrada.size() && k < parts_nou.size()) {
            // For C:\a\b against the entry C:\a, the entry's parts run out first. One covering
            // entry is enough, so the search ends.
            cobert = true; // the entry holds the new folder
            break;
        } else {
            i++;
        }
    }
    if (!cobert) SendMessageA(caixa, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(directori));
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Files.

int TriaFitxer(HWND propietari, const char *titol, const char *descripcio, const char *extensio, char *cami,
               uint32_t flags)
{
    // The path needs kCami bytes. It is read as the proposal with TRIA_PROPOSA_NOM, and written
    // only when a file is chosen.
    if (!cami) return 0;
    const std::string ext = TextExplDir(extensio);
    std::vector<Parell> parells = {{TextExplDir(descripcio), PatroExtensio(ext)}};
    if (flags & TRIA_TOTS_FITXERS) parells.push_back({TextMissatgeActual(kTotsElsFitxers), "*.*"});
    Peticio p;
    p.propietari = propietari;
    p.titol = titol;
    p.filtre = FormaFiltre(parells);
    // The default extension is passed even with TRIA_SENSE_EXTENSIO, unlike in TriaFitxerControl;
    // NomRetornat removes it from the result.
    p.extensio_defecte = ExtensioPerDefecte(ext);
    p.flags = flags;
    p.avisa_sobreescriure = true;
    CopiaCami(g_darrer_fitxer, (flags & TRIA_PROPOSA_NOM) ? std::string(cami) : ProposaAmbExtensio(ext, false));
    if (!Executa(p)) return 0;
    CopiaCami(cami, NomRetornat(g_darrer_fitxer, flags));
    return 1;
}

int TriaFitxerControl(HWND dialeg, int control, const char *titol, const char *descripcio, const char *extensio,
                      uint32_t flags)
{
    const std::string ext = TextExplDir(extensio);
    std::vector<Parell> parells = {{TextExplDir(descripcio), PatroExtensio(ext)}};
    if (flags & TRIA_TOTS_FITXERS) parells.push_back({TextMissatgeActual(kTotsElsFitxers), "*.*"});
    Peticio p;
    p.propietari = dialeg;
    p.titol = CopiaTitol(titol);
    p.filtre = FormaFiltre(parells);
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : ExtensioPerDefecte(ext);
    p.flags = flags;
    p.avisa_sobreescriure = true;
    // The proposal replaces the shared last file before the dialog opens, so it remains there
    // after a cancel too.
    CopiaCami(g_darrer_fitxer,
              (flags & TRIA_PROPOSA_NOM) ? TextControlExplDir(dialeg, control) : ProposaAmbExtensio(ext, false));
    if (!Executa(p)) return 0;
    SetDlgItemTextA(dialeg, control, NomRetornat(g_darrer_fitxer, flags).c_str());
    return 1;
}

int TriaFitxerAmbFiltres(HWND dialeg, int control, const char *titol, int n, const uint16_t *parells,
                         const char *extensio_defecte, uint32_t flags)
{
    char *filtre = ConstrueixFiltreMissatges(n, parells);
    if (!filtre) return 0;
    size_t mida = 0;
    while (filtre[mida]) mida += strlen(filtre + mida) + 1;
    const std::string ext = TextExplDir(extensio_defecte);
    Peticio p;
    p.propietari = dialeg;
    p.titol = CopiaTitol(titol);
    // The extra byte takes in the final null. Once the list has been copied, the heap block can be
    // freed before the dialog opens.
    p.filtre.assign(filtre, mida + 1);
    AlliberaPunter(reinterpret_cast<void **>(&filtre));
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : ExtensioPerDefecte(ext);
    p.flags = flags;
    p.avisa_sobreescriure = true;
    CopiaCami(g_darrer_fitxer,
              (flags & TRIA_PROPOSA_NOM) ? TextControlExplDir(dialeg, control) : ProposaAmbExtensio(ext, true));
    if (!Executa(p)) return 0;
    SetDlgItemTextA(dialeg, control, NomRetornat(g_darrer_fitxer, flags).c_str());
    return 1;
}

int TriaTaulaBD(HWND dialeg, int control, uint32_t flags)
{
    return TriaTaula(dialeg, control, 100,
                     {Missatges(1004, 1005), Missatges(170, 248), Missatges(244, 249), Missatges(245, 250)}, flags);
}

int TriaTaulaOFontSDS(HWND dialeg, int control, uint32_t flags)
{
    return TriaTaula(
        dialeg, control, 881,
        {Missatges(1855, 1856), Missatges(170, 248), Missatges(244, 249), Missatges(245, 250), Missatges(426, 428)},
        flags);
}

int TriaPaleta(HWND dialeg, int control, uint32_t flags)
{
    Peticio p;
    p.propietari = dialeg;
    const std::string titol = TextMissatgeActual(74);
    p.titol = CopiaTitol(titol.c_str());
    p.filtre = FormaFiltre({Missatges(403, 404), Missatges(186, 215), Missatges(185, 214), Missatges(187, 216)});
    p.index = g_index_filtre[kPaleta];
    // Directs the request to the palette's own buffer instead of the shared last file, which is
    // the default in Peticio.
    p.fitxer = g_darrera_paleta;
    p.dir_inicial = g_dir_inicial_paleta;
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : "dbf";
    p.flags = flags;
    p.avisa_sobreescriure = true;
    TreuExtensioSegonsFiltre(g_darrera_paleta, p.filtre.c_str());
    if (!Executa(p)) return 0;
    g_index_filtre[kPaleta] = p.index;
    SetDlgItemTextA(dialeg, control, NomRetornat(g_darrera_paleta, flags).c_str());
    return 1;
}

int TriaLlistaFitxers(HWND dialeg, int control, uint32_t flags)
{
    // The temporary title lives until TriaTipus returns, by which time the dialog has closed.
    return TriaTipus(dialeg, control, TextMissatgeActual(862).c_str(),
                     {{Missatges(980, 981), Missatges(196, 235)}, "txt", kLlistaExplDir}, flags);
}

int TriaFitxerText(HWND dialeg, int control, const char *titol, uint32_t flags)
{
    return TriaTipus(dialeg, control, titol, {{Missatges(195, 234), Missatges(196, 235)}, "txt", kText}, flags);
}

int TriaVectorEstructurat(HWND dialeg, int control, uint32_t flags)
{
    Peticio p;
    p.propietari = dialeg;
    const std::string titol = TextMissatgeActual(76);
    p.titol = CopiaTitol(titol.c_str());
    p.filtre = FormaFiltre({Missatges(193, 223), Missatges(189, 219), Missatges(190, 220), Missatges(191, 221)});
    p.index = g_index_filtre[kVector];
    p.extensio_defecte = (flags & TRIA_SENSE_EXTENSIO) ? "" : "arc";
    p.flags = flags;
    // This chooser starts from the pattern and not from the last name, which is overwritten for
    // the other choosers as well.
    CopiaCami(g_darrer_fitxer, "*.arc");
    p.dir_inicial = CarpetaDarrerFitxer();
    if (!Executa(p)) return 0;
    g_index_filtre[kVector] = p.index;
    std::string nom = g_darrer_fitxer;
    if (flags & TRIA_SENSE_EXTENSIO) {
        // The name can come back with a pattern attached. "c:\a\riu;*.arc" is cut to "c:\a\riu"
        // before NomRetornat takes off any extension.
        size_t tall = nom.find(";*.");
        if (tall != std::string::npos) nom.resize(tall);
    }
    SetDlgItemTextA(dialeg, control, NomRetornat(nom.c_str(), flags).c_str());
    return 1;
}

int TriaCapa(HWND dialeg, int control, char *cami, uint32_t flags)
{
    const std::string titol = TextMissatgeActual(103);
    if (!TriaTipus(dialeg, control, titol.c_str(), {ParellsCapa(flags), "img", kCapa}, flags)) return 0;
    // TriaTipus leaves the chosen name in the shared last file, so it can be copied from there.
    // The path is optional; when given, it needs kCami bytes.
    if (cami) CopiaCami(cami, NomRetornat(g_darrer_fitxer, flags));
    return 1;
}

// Offers four fixed filters whatever the flags say, and remembers its filter apart from TriaCapa.
int TriaCapaBasica(HWND dialeg, int control, uint32_t flags)
{
    const std::string titol = TextMissatgeActual(103);
    return TriaTipus(dialeg, control, titol.c_str(),
                     {{{TextMissatgeActual(253), "*.img;*.pnt;*.arc;*.pol;*.vec"},
                       Missatges(184, 213),
                       Missatges(193, 223),
                       Missatges(188, 218)},
                      "img",
                      kCapaBasica},
                     flags);
}

int TriaMascara(HWND dialeg, int control, uint32_t flags)
{
    std::vector<Parell> parells = {Missatges(422, 423), Missatges(184, 213), Missatges(191, 221), Missatges(188, 218)};
    // The optional pairs go at the end, so the four fixed filters keep positions 1 to 4 and a
    // remembered index among them means the same filter with any flags.
    if (flags & TRIA_AMB_REL) parells.push_back(Missatges(426, 428));
    if (flags & TRIA_AMB_SHP) parells.push_back(Missatges(1023, 1276));
    const std::string titol = TextMissatgeActual(103);
    return TriaTipus(dialeg, control, titol.c_str(), {parells, "img", kMascara}, flags);
}

int TriaRaster(HWND dialeg, int control, uint32_t flags)
{
    // The title is held in a local string so that its text stays valid for the whole call.
    const std::string titol = TextMissatgeActual(96);
    return TriaTipus(dialeg, control, titol.c_str(),
                     {{Missatges(417, 418), Missatges(184, 213), Missatges(414, 415)}, "img", kRaster}, flags);
}
