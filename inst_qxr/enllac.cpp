// File associations of the product, the uninstall entry and the product key.
//
// The association table has one row per extension; the wizard shows it in a paged dialog and then
// registers the decisions. A value that the installer replaces (an extension's class, the user's own
// Explorer choice) is kept beside it as "Talvera.bak" and put back when the associations are undone;
// what registering creates or replaces anywhere else is recorded, and undoing takes away only that.
// Every command written to the registry quotes its program path: a program folder with blanks
// ("C:\Program Files\...") would otherwise run "C:\Program" with the rest as arguments.
#include "enllac.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <shlobj.h>

#include "general/associa.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "instalad.h"

namespace {

// Messages.
constexpr uint16_t kErrorInesperat = 486;
constexpr uint16_t kImprimeix = 308;
constexpr uint16_t kMetadades = 612;
constexpr uint16_t kEdita = 1124;
constexpr uint16_t kObre = 11800;
constexpr uint16_t kObreAmb = 11801;
constexpr uint16_t kComprimeix = 11806;
constexpr uint16_t kDescomprimeix = 11807;
constexpr uint16_t kCalculadora = 11808;
constexpr uint16_t kBlocDeNotes = 11810;
constexpr uint16_t kVeidata = 11813;
constexpr uint16_t kExportaHTML = 11815;
constexpr uint16_t kEditaAtributs = 11816;
constexpr uint16_t kObrePuntsTaula = 11817;
constexpr uint16_t kGestorMetadades = 11818;

// Sizes the path buffers here, terminator included, so a path built in them holds at most MAX_PATH
// - 1 characters.
constexpr size_t kCami = MAX_PATH;
// The limit counts bytes of the label, without the terminator. The cut label is also the name of
// the verb's key under "shell", so changing this number changes key names as well as menu texts.
constexpr size_t kMaxEtiqueta = 29;

// What the uninstall entry says of the maker.
constexpr const char *kAdrecaWeb = "https://talvera.example/";
constexpr const char *kContacte = "support@talvera.example";
constexpr const char *kEditor = "Talvera";

// Ends in a dot on purpose: callers append the bare extension, so "qxz" gives "...\FileExts\.qxz".
// An extension passed with its own dot would name another key.
constexpr const char *kClauUsuariExtensions = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr const char *kClauDesinstalacio = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char *kClauProducte = "Software\\Talvera";
// The same value name is used in two places: in the extension's key under HKEY_CLASSES_ROOT for
// the former class, and in the user's FileExts key for the former "Application".
constexpr const char *kValorCopia = "Talvera.bak";

// Used for labels that end up inside a longer text or in a key's default value, where the mark of
// a menu shortcut is not wanted. The result must fit in STB_MIDA_RESULTAT bytes.
std::string SenseAmpersand(uint16_t id)
{
    std::string text = TextInstalador(id);
    char out[STB_MIDA_RESULTAT];
    TreuAmpersand(out, text.c_str());
    return out;
}

// Turns a null text into an empty one. Table fields are often null, and building a std::string
// straight from a null pointer is undefined behaviour.
std::string Text(const char *s) { return s ? std::string(s) : std::string(); }

// Equal texts when ASCII letters are folded to one case (registry names and file names).
bool IgualsSenseMajuscules(const char *a, const char *b)
{
    // Both pointers advance together. If one text is shorter, its terminator differs from the
    // other's character and the loop ends there, so neither pointer runs past its end. For
    // "VI32.EXE" and "vi32.exe" the terminators meet and the result is true.
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        // Bytes outside A to Z, accented letters included, are compared as they are, so the answer
        // does not depend on the locale.
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

bool Buit(const char *s) { return !s || !*s; }

// A program as the start of a command: always between double quotes, unless it already starts with one
// (a command with its own switches, quoted when it was built).
std::string OrdrePrograma(const char *programa)
{
    // C:\P\QX64.exe becomes "C:\P\QX64.exe" with its quotes, while a text such as "C:\P\QX64.exe"
    // /DIGITALITZAR comes back unchanged, so quoting twice does no harm. A null or empty program
    // gives a bare pair of quotes.
    std::string p = Text(programa);
    if (!p.empty() && p[0] == '"') return p;
    return std::string("\"") + p + "\"";
}

// ---------------------------------------------------------------------------------------------------------
// Registry access.

// The first failed write to the registry since it was last cleared (a Windows error), so that a road that
// writes many keys and values finds out that one of them is missing.
LONG g_error_registre = ERROR_SUCCESS;

// Hands the error back unchanged, so that it can wrap a registry call inside a condition. Later
// errors do not replace the first one, which is the one shown to the user; whoever starts a batch
// of writes must therefore clear g_error_registre first.
LONG AnotaErrorRegistre(LONG error)
{
    if (error != ERROR_SUCCESS && g_error_registre == ERROR_SUCCESS) g_error_registre = error;
    return error;
}

// A key handle closed when it goes out of scope.
struct Clau {
    // Null means that no key is open; Tanca sets it back to null, so closing twice does nothing
    // the second time.
    HKEY h = nullptr;
    Clau() = default;
    // A copy would own the same handle and close it a second time, so copying and assigning are
    // ruled out.
    Clau(const Clau &) = delete;
    Clau &operator=(const Clau &) = delete;
    ~Clau() { Tanca(); }
    void Tanca()
    {
        if (h) RegCloseKey(h);
        h = nullptr;
    }
    bool Obre(HKEY arrel, const std::string &cami, REGSAM acces)
    {
        // The key held before is closed first, so one Clau can be opened on several keys in turn,
        // as RegistraVisorNetscape does.
        Tanca();
        // A failure here is not recorded in g_error_registre: an absent key is an ordinary answer
        // for most callers. Crea does record its failures.
        return RegOpenKeyExA(arrel, cami.c_str(), 0, acces, &h) == ERROR_SUCCESS;
    }
    bool Crea(HKEY arrel, const std::string &cami)
    {
        Tanca();
        // Opens the key if it is there and otherwise makes it together with the missing keys above
        // it. That is why the callers note the first missing part of the path before they come
        // here: afterwards it can no longer be told what was new.
        return AnotaErrorRegistre(RegCreateKeyExA(arrel, cami.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                                  nullptr)) == ERROR_SUCCESS;
    }
};

// Keeps a hive open over a step that writes many keys and values, so that they are written together when the
// step commits (RegFlushKey) instead of once each. A write that fails there is the step's failure.
struct HiveObert {
    HKEY h = nullptr;
    // A null subkey name asks for the root itself. The handle is kept for the life of the object
    // and is what Escriu flushes.
    explicit HiveObert(HKEY arrel) { RegOpenKeyExA(arrel, nullptr, 0, KEY_READ, &h); }
    HiveObert(const HiveObert &) = delete;
    HiveObert &operator=(const HiveObert &) = delete;
    ~HiveObert()
    {
        if (h) RegCloseKey(h);
    }
    LONG Escriu() const { return h ? RegFlushKey(h) : ERROR_SUCCESS; }
};

// A value of any type; false when it is absent or cannot be read.
bool LlegeixValor(HKEY clau, const char *nom, std::string &dades, DWORD *tipus)
{
    DWORD t = REG_NONE, mida = 0;
    // The first call has no buffer and only asks for the size. The second reads into a buffer of
    // that size; if the value has grown in between, that call fails and the value counts as
    // unreadable.
    if (RegQueryValueExA(clau, nom, nullptr, &t, nullptr, &mida) != ERROR_SUCCESS) return false;
    // One zero byte more than the data, so the buffer is never empty, even for a value of size
    // zero.
    std::string buf(size_t(mida) + 1, '\0');
    DWORD mida2 = mida;
    if (RegQueryValueExA(clau, nom, nullptr, &t, reinterpret_cast<BYTE *>(buf.data()), &mida2) != ERROR_SUCCESS)
        return false;
    // Leaves just the bytes that were read, without the extra one. A terminator stored in the
    // value stays part of the data, which matters to the callers that write the data back byte for
    // byte.
    buf.resize(mida2 < mida ? mida2 : mida);
    dades = buf;
    if (tipus) *tipus = t;
    return true;
}

// A text value (REG_SZ or REG_EXPAND_SZ), cut at its first null; false when absent or of another type.
bool LlegeixText(HKEY clau, const char *nom, std::string &text)
{
    // REG_EXPAND_SZ is returned with its %variables% as they stand. The terminator stored with the
    // text is dropped here: the five bytes of C:\a and its null give a text of four. On failure
    // the caller's text keeps what it held.
    std::string dades;
    DWORD tipus = REG_NONE;
    if (!LlegeixValor(clau, nom, dades, &tipus) || (tipus != REG_SZ && tipus != REG_EXPAND_SZ)) return false;
    size_t nul = dades.find('\0');
    text = nul == std::string::npos ? dades : dades.substr(0, nul);
    return true;
}

bool LlegeixText(HKEY arrel, const std::string &cami, const char *nom, std::string &text)
{
    Clau c;
    return c.Obre(arrel, cami, KEY_READ) && LlegeixText(c.h, nom, text);
}

bool EscriuText(HKEY clau, const char *nom, const std::string &text)
{
    // The size counts the terminator, as the registry expects for REG_SZ; an empty text is
    // therefore stored as one byte. A null name writes the key's default value.
    return AnotaErrorRegistre(RegSetValueExA(clau, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                                             DWORD(text.size() + 1))) == ERROR_SUCCESS;
}

// The default value of a subkey, opened or created.
bool EscriuTextSubclau(HKEY clau, const std::string &subclau, const char *nom, const std::string &text)
{
    // The subkey may be a path of several parts, such as "shell\open\command", and the key may be
    // a root such as HKEY_CLASSES_ROOT. Missing keys on the way are made by Crea.
    Clau c;
    return c.Crea(clau, subclau) && EscriuText(c.h, nom, text);
}

bool ExisteixClau(HKEY arrel, const std::string &cami)
{
    Clau c;
    return c.Obre(arrel, cami, KEY_READ);
}

// Deletes a subkey with everything under it.
void EsborraArbreClau(HKEY clau, const std::string &nom)
{
    {
        // The inner block closes the key's handle before the key itself is deleted below.
        Clau c;
        if (!c.Obre(clau, nom, KEY_ALL_ACCESS)) return;
        std::vector<std::string> fills;
        char fill[256];
        // The names are gathered before anything is deleted, because deleting a subkey during the
        // enumeration would shift the indexes and skip some. 256 bytes hold the longest key name
        // the registry allows, 255 characters and the terminator.
        for (DWORD i = 0; RegEnumKeyA(c.h, i, fill, sizeof fill) == ERROR_SUCCESS; i++) fills.push_back(fill);
        for (const std::string &f : fills) EsborraArbreClau(c.h, f);
    }
    // RegDeleteKeyA refuses a key that still has subkeys, so the children have to go first, in the
    // recursion above.
    RegDeleteKeyA(clau, nom.c_str());
}

// Deletes a key, given by its whole path under a root, with everything under it.
void EsborraClauICami(HKEY arrel, const std::string &cami)
{
    // "A\B\C" is split into the parent "A\B" and the child "C", since a key is deleted by name
    // from its open parent. A path without a backslash hangs directly from the root. If the parent
    // does not open, nothing is deleted.
    size_t barra = cami.rfind('\\');
    Clau pare;
    if (barra == std::string::npos) EsborraArbreClau(arrel, cami);
    else if (pare.Obre(arrel, cami.substr(0, barra), KEY_ALL_ACCESS))
        EsborraArbreClau(pare.h, cami.substr(barra + 1));
}

// ---------------------------------------------------------------------------------------------------------
// The registration's undo steps. Each is written ahead into the run's journal (so that the next run puts it
// back after a kill) and kept as a step of the run's own undo: the same step does both. A step's fields are
// kept in hexadecimal, so that any name or data fits on the journal's one line.

std::string Hexadecimal(const std::string &text)
{
    // Two lower-case digits per byte: "A", which is 0x41, gives "41". The loop reads unsigned
    // bytes so that one above 127 cannot become a negative index.
    static const char kXifres[] = "0123456789abcdef";
    std::string h;
    h.reserve(text.size() * 2);
    for (unsigned char c : text) h += kXifres[c >> 4], h += kXifres[c & 15];
    return h;
}

bool DeHexadecimal(const std::string &h, std::string &text)
{
    // Takes only what Hexadecimal writes: an even number of digits, letters in lower case. "41"
    // gives 4 * 16 + 1 = 65, "A". An empty text is valid and decodes to an empty field, which the
    // steps need for unnamed values and absent data.
    auto xifra = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    text.clear();
    if (h.size() % 2) return false;
    for (size_t i = 0; i < h.size(); i += 2) {
        int a = xifra(h[i]), b = xifra(h[i + 1]);
        if (a < 0 || b < 0) return false;
        text += char(a * 16 + b);
    }
    return true;
}

// The journal outlives the process, so the root is stored as a word. Roots other than the current
// user's and the classes' are written as HKLM, and ArrelCodi maps the words back in the same way.
std::string CodiArrel(HKEY arrel)
{
    return arrel == HKEY_CURRENT_USER ? "HKCU" : arrel == HKEY_CLASSES_ROOT ? "HKCR" : "HKLM";
}

// The key as the failure box names it.
std::string NomComplet(HKEY arrel, const std::string &cami)
{
    // An empty path gives the root's name alone, which is what EscriuRegistreDesfet needs when a
    // whole hive cannot be flushed.
    return std::string(arrel == HKEY_CURRENT_USER   ? "HKEY_CURRENT_USER"
                       : arrel == HKEY_CLASSES_ROOT ? "HKEY_CLASSES_ROOT"
                                                    : "HKEY_LOCAL_MACHINE") +
           (cami.empty() ? "" : "\\" + cami);
}

// Declared ahead because FesPasDesfer needs it and its definition comes further down.
std::string CamiWinIni();

HKEY ArrelCodi(const std::string &codi)
{
    return codi == "HKCU" ? HKEY_CURRENT_USER : codi == "HKCR" ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
}

// A failed write while the run's changes were put back, kept for the report at its end.
LONG g_error_desfer = ERROR_SUCCESS;
// Belongs to g_error_desfer: both are set together by the first failure and cleared together in
// EscriuRegistreDesfet.
std::string g_objecte_desfer;

void AnotaErrorDesfer(LONG error, const std::string &objecte)
{
    // Only the first failure is kept, with the object it concerns, so that the report names one
    // cause. The undo itself goes on with the remaining steps.
    if (error == ERROR_SUCCESS || g_error_desfer != ERROR_SUCCESS) return;
    g_error_desfer = error;
    g_objecte_desfer = objecte;
}

// The steps: 'K' a key the run made (it goes with what is under it); 'V' a value as it was (or its absence);
// 'C' a key's values as they were (or its absence); 'P' an entry of WIN.INI's [Extensions] as it was (empty:
// none); 'F' WIN.INI, which was not there; 'A' the associations of a run that found none recorded, undone from
// their record.
void FesPasDesfer(char tipus, const std::vector<std::string> &c)
{
    // This function is reached from two sides: from the run's own undo, through the lambda stored
    // by AnotaPasDesfer, and from the journal, through DesfesPasDiariRegistre. The steps 'A' and
    // 'F' carry no fields, so they are handled before the checks on the number of fields.
    if (tipus == 'A') {
        DesfesEnllacosExtensions();
        return;
    }
    if (tipus == 'F') {
        // WIN.INI was made by the run: once its entries are put back, a file of empty sections goes.
        std::vector<char> noms(32768, '\0');
        // With a null section the call returns the section names one after another, each ended by
        // a zero. The loop steps over a name and its zero at a time.
        DWORD n = GetProfileStringA(nullptr, nullptr, "", noms.data(), DWORD(noms.size()));
        // Four bytes are enough, since only whether the section has some key matters: a cut list
        // still gives a count above zero. One section with a key is reason to leave the file where
        // it is.
        char claus[4] = "";
        for (DWORD i = 0; i < n && noms[i]; i += DWORD(strlen(&noms[i])) + 1)
            if (GetProfileStringA(&noms[i], nullptr, "", claus, sizeof claus) != 0) return;
        // The file is deleted only if it is there. If Windows gives no error code for the failure,
        // a general write error takes its place, because a code of zero would be read as success
        // by AnotaErrorDesfer.
        if (AccesFitxer(CamiWinIni().c_str(), 0) == 0 && !DeleteFileA(CamiWinIni().c_str()))
            AnotaErrorDesfer(LONG(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT), CamiWinIni());
        return;
    }
    // Fields: the extension and the entry it had. An empty former entry is passed as a null
    // pointer, which makes WriteProfileStringA delete the key instead of writing an empty one.
    if (tipus == 'P' && c.size() == 2) {
        if (!WriteProfileStringA("Extensions", c[0].c_str(), c[1].empty() ? nullptr : c[1].c_str()))
            AnotaErrorDesfer(LONG(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT), CamiWinIni());
        return;
    }
    // The steps that remain, 'K', 'V' and 'C', all begin with the root's code and the path of the
    // key.
    if (c.size() < 2) return;
    const HKEY arrel = ArrelCodi(c[0]);
    const std::string &cami = c[1];
    if (tipus == 'K') {
        EsborraClauICami(arrel, cami);
        return;
    }
    // Fields of 'V': root, path, "1" if the name is null, the name, "1" if the value existed, its
    // type in decimal, and its data. AnotaEstatPerDesfer writes them in this order, so both places
    // must change together.
    if (tipus == 'V' && c.size() == 7) {
        Clau k;
        if (!k.Obre(arrel, cami, KEY_ALL_ACCESS)) return;
        // The null name has a field of its own because the hexadecimal text of a missing name and
        // that of an empty one look alike.
        const char *v = c[2] == "1" ? nullptr : c[3].c_str();
        LONG r = c[4] == "1" ? RegSetValueExA(k.h, v, 0, DWORD(strtoul(c[5].c_str(), nullptr, 10)),
                                              reinterpret_cast<const BYTE *>(c[6].data()), DWORD(c[6].size()))
                             : RegDeleteValueA(k.h, v);
        // Deleting a value that is not there is no failure: the run may have noted the step and
        // stopped before writing the value, and then the former state already holds.
        if (r != ERROR_FILE_NOT_FOUND) AnotaErrorDesfer(r, NomComplet(arrel, cami));
        return;
    }
    // Fields of 'C': root, path, "1" if the key existed, and then three per value: name, type,
    // data. AnotaEstatClau builds them. A key that did not exist is removed whole.
    if (tipus != 'C' || c.size() < 3) return;
    if (c[2] != "1") {
        EsborraClauICami(arrel, cami);
        return;
    }
    Clau k;
    // Crea and not Obre, so that a key that has been deleted since is made again before its values
    // return.
    if (!k.Crea(arrel, cami)) return AnotaErrorDesfer(ERROR_WRITE_FAULT, NomComplet(arrel, cami));
    // First the names present now are listed and only then some are deleted, since deleting during
    // the enumeration would move the indexes. The buffer takes the longest value name the registry
    // allows, 16383 characters.
    std::vector<std::string> ara;
    for (DWORD i = 0;; i++) {
        char nom[16384];
        DWORD mida_nom = sizeof nom;
        if (RegEnumValueA(k.h, i, nom, &mida_nom, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ara.push_back(nom);
    }
    for (const std::string &nom : ara) {
        bool hi_era = false;
        // Registry names ignore case, so a value written back with other capitals is the same
        // value and must not be taken for one that the run added.
        for (size_t i = 3; i + 2 < c.size(); i += 3) hi_era = hi_era || IgualsSenseMajuscules(c[i].c_str(), nom.c_str());
        if (!hi_era) RegDeleteValueA(k.h, nom.c_str());
    }
    // The loop runs over groups of three from field 3. With two recorded values there are 3 + 6 =
    // 9 fields, so i takes 3 and 6; a group that is not complete is left out.
    for (size_t i = 3; i + 2 < c.size(); i += 3)
        AnotaErrorDesfer(RegSetValueExA(k.h, c[i].c_str(), 0, DWORD(strtoul(c[i + 1].c_str(), nullptr, 10)),
                                        reinterpret_cast<const BYTE *>(c[i + 2].data()), DWORD(c[i + 2].size())),
                         NomComplet(arrel, cami));
}

void AnotaPasDesfer(char tipus, const std::vector<std::string> &camps)
{
    // The fields are joined by commas: "HKCU" and "A" give "484b4355,41". The first field must not
    // be empty, because an empty line so far means that no comma is put before the next one. Later
    // fields may be empty.
    std::string linia;
    for (const std::string &c : camps) linia += (linia.empty() ? "" : ",") + Hexadecimal(c);
    // The journal line is written before the step is kept in memory, and callers come here before
    // they change anything. A process killed at any moment in between thus leaves a line for a
    // change that may not have been made, never a change without its line. A step without fields
    // is written as "-".
    EscriuDiariInstalacio(tipus, linia.empty() ? "-" : linia);
    // The lambda holds its own copy of the fields, since the caller's list is gone by the time the
    // undo runs.
    AnotaDesfer([tipus, camps] { FesPasDesfer(tipus, camps); });
}

// Set while an installation re-registers associations an earlier one recorded: that record cannot tell
// this run's changes from the earlier ones, so each value is kept as it was before this run wrote it.
bool g_desfa_valors = false;

// Before a value (a null name: the key alone) is written or a key made: what puts it back if the
// installation fails (the first missing key of its path goes, else the value's former data or absence).
void AnotaEstatPerDesfer(HKEY arrel, const std::string &cami, const char *nom)
{
    // Does nothing unless DesfesValorsEnllacos has switched it on, so the callers below can call
    // it before each write without asking.
    if (!g_desfa_valors) return;
    // Walks down the path: for "Software\Talvera.bak\.qxz" the parts are "Software",
    // "Software\Talvera.bak" and the whole. The last turn has no further backslash, takes the
    // entire path and ends the loop.
    for (size_t fi = 0; fi != std::string::npos;) {
        fi = cami.find('\\', fi + 1);
        const std::string part = cami.substr(0, fi);
        if (!ExisteixClau(arrel, part)) {
            // Removing the first missing key takes with it the keys and values made below it, so a
            // step for the value itself is not needed.
            AnotaPasDesfer('K', {CodiArrel(arrel), part});
            return;
        }
    }
    const std::string valor = nom ? nom : "";
    std::string dades;
    DWORD tipus = REG_NONE;
    bool hi_era;
    {
        // The block closes the key before the step is noted. If the value cannot be read, the step
        // says that it was absent, with type REG_NONE and no data.
        Clau c;
        hi_era = c.Obre(arrel, cami, KEY_READ) && LlegeixValor(c.h, nom, dades, &tipus);
    }
    AnotaPasDesfer('V', {CodiArrel(arrel), cami, nom == nullptr ? "1" : "0", valor, hi_era ? "1" : "0",
                         std::to_string(tipus), dades});
}

// Deletes a value and a subkey of the same name.
void EsborraValorISubclau(HKEY clau, const char *nom)
{
    // The name may stand for a value, a subkey or both, and an absent one is simply passed over.
    RegDeleteValueA(clau, nom);
    EsborraArbreClau(clau, nom);
}

// ---------------------------------------------------------------------------------------------------------
// What the shell has registered for an extension, read through the base library's association readers.

// The program that opens an extension (the user's choice, the class's verb or WIN.INI); false when none.
bool ProgramaAssociat(std::string &ordre, const char *extensio, char **arguments)
{
    // "arguments" may be null when the caller does not want them; when it is given, the text it
    // receives belongs to the caller, who frees it, as OmpleTaulaExtensions does.
    char text[MAX_PATH] = "";
    int r = DonaProgramaAssociat(text, extensio, arguments, 0);
    ordre = text;
    return r != 0;
}

// Whether the current user chose a program for the extension with "Open with".
bool TeAplicacioUsuari(const char *extensio)
{
    char text[MAX_PATH] = "";
    return DonaProgramaTriatExplorador(text, extensio, nullptr) != 0;
}

// On failure the file name is left as it was, so that the caller can try another extension and
// then fall back on a default.
bool IconaAssociada(std::string &fitxer, int32_t *index, const char *extensio)
{
    char text[MAX_PATH] = "";
    if (!DonaIconaAssociada(text, index, extensio)) return false;
    fitxer = text;
    return true;
}

// The installer's run state says whether Windows runs on a 64-bit processor (set at start-up).
bool EsWindows64() { return EstatInstalador.Windows64 != 0; }

// ---------------------------------------------------------------------------------------------------------
// The table.

// A heap copy, or null after the out-of-memory box (or for a null text).
char *CopiaEnllac(const char *text)
{
    // The copies are made with strdup, so they must be released with free, which
    // AlliberaFilaExtensio does for the fields of a row.
    if (!text) return nullptr;
    char *c = strdup(text);
    if (!c) MostraErrorMancaMemoria();
    return c;
}

char *CopiaTallada(const std::string &text, size_t maxim) { return CopiaEnllac(text.substr(0, maxim).c_str()); }

std::string NomFitxer(const std::string &cami)
{
    // The colon counts as a separator too: "C:\P\QX64.exe" and "C:QX64.exe" both give "QX64.exe".
    // A text without separators is returned whole.
    size_t p = cami.find_last_of("\\/:");
    return p == std::string::npos ? cami : cami.substr(p + 1);
}

// The same program built for the other processor width.
bool EsParellaAltraAmplada(const std::string &actual, const std::string &nou)
{
    // In each pair the first name is the program linked now and the second the one being
    // installed. On 64-bit Windows VI32.exe linked and QX64.exe new match, but not the other way
    // round. Both tables must have the same number of rows, because a single reference is bound to
    // one or the other.
    static const char *const k64[][2] = {{"VI32.exe", "QX64.exe"},
                                         {"Veid.exe", "Veid_64.exe"},
                                         {"KestoPlus.exe", "KestoPlus_64.exe"},
                                         {"KestoQX.exe", "KestoPlus_64.exe"}};
    static const char *const k32[][2] = {{"QX64.exe", "VI32.exe"},
                                         {"Veid_64.exe", "Veid.exe"},
                                         {"KestoPlus_64.exe", "KestoPlus.exe"},
                                         {"KestoQX.exe", "KestoPlus.exe"}};
    const auto &parelles = EsWindows64() ? k64 : k32;
    for (const auto &p : parelles)
        if (IgualsSenseMajuscules(actual.c_str(), p[0]) && IgualsSenseMajuscules(nou.c_str(), p[1])) return true;
    return false;
}

bool EsExtensio(const char *extensio, std::initializer_list<const char *> llista)
{
    for (const char *e : llista)
        if (IgualsSenseMajuscules(extensio, e)) return true;
    return false;
}

std::string UneixEnllac(const char *carpeta, const char *nom)
{
    char cami[kCami];
    // The buffer goes in with the bare name and comes out with the folder before it. If the two
    // cannot be joined, the bare name is returned.
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    if (!ComposaCamiFitxer(carpeta ? carpeta : "", cami, false)) return nom;
    return cami;
}

// A WIN.INI [Extensions] entry written by the installer: one of the product's programs, " ^." and the
// extension.
bool EsEntradaExtensionsProducte(const char *entrada, const char *extensio)
{
    // For "C:\P\QX64.exe" ^.qxz the ending is " ^.qxz", six characters. What precedes it loses its
    // quotes and its folder, and QX64.exe is then looked for in the list. The ending must match
    // what RegistraExtensio writes, and the list must name the programs of the table, Notepad
    // among them.
    std::string text = entrada;
    std::string final = std::string(" ^.") + Text(extensio);
    if (text.size() <= final.size() || !IgualsSenseMajuscules(text.c_str() + text.size() - final.size(), final.c_str()))
        return false;
    text.resize(text.size() - final.size());
    std::string programa;
    for (char c : text)
        if (c != '"') programa += c;
    std::string nom = NomFitxer(programa);
    for (const char *p : {"QX64.exe", "VI32.exe", "KestoPlus_64.exe", "KestoPlus.exe", "Veid_64.exe", "Veid.exe",
                          "Trivo.exe", "notepad.exe"})
        if (IgualsSenseMajuscules(nom.c_str(), p)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The record of what registering the associations created or replaced, so that undoing them takes away
// only that: one subkey per extension, whose values name a key ("K") or value ("V") that did not exist
// before, or a value that was replaced ("A", with its type and former data). The first record of a key
// or value is kept: it holds the state from before any installation. Beside the subkeys, "Extensions"
// says whether WIN.INI's section (or WIN.INI itself) did not exist before. What is changed in the
// current user's keys (the Explorer choices) is recorded in the user's own hive, the rest in the
// machine's.
constexpr const char *kClauRegistre = "Software\\Talvera.bak";

// Both prefixes are five characters long, and DesfesRegistre relies on it when it cuts them off
// with substr(5).
std::string NomArrel(HKEY arrel) { return arrel == HKEY_CURRENT_USER ? "HKCU\\" : "HKCR\\"; }
// The hive that holds the record of a change under this root.
HKEY ArrelRegistre(HKEY arrel) { return arrel == HKEY_CURRENT_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

bool JaAnotat(HKEY registre, const std::string &nom)
{
    // Asks with no buffers: only whether the value is there matters, not what it holds.
    return RegQueryValueExA(registre, nom.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void Anota(const char *extensio, HKEY arrel, const std::string &nom, const std::string &dades)
{
    // The name of the recorded value says what was changed and its data says how it was. A new
    // "Talvera.bak" of qxz is recorded under ".qxz" as "HKCR\.qxz|Talvera.bak" with the data "V".
    // The record itself is a change of the run, so its own former state is noted first.
    const std::string registre = std::string(kClauRegistre) + "\\." + Text(extensio);
    AnotaEstatPerDesfer(ArrelRegistre(arrel), registre, nom.c_str());
    Clau c;
    // A record already there is left alone: on a second installation the present value is the
    // product's own, and recording it would lose the one from before the first.
    if (!c.Crea(ArrelRegistre(arrel), registre) || JaAnotat(c.h, nom)) return;
    AnotaErrorRegistre(RegSetValueExA(c.h, nom.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE *>(dades.data()),
                                      DWORD(dades.size())));
}

// Before a key is created: the first part of its path that does not exist yet is recorded.
void AnotaClau(const char *extensio, HKEY arrel, const std::string &cami)
{
    // The walk is the one of AnotaEstatPerDesfer, but what it finds goes to the lasting record
    // that uninstalling reads. If the whole path exists, nothing is recorded. It must run before
    // the key is created, or the key would look as if it had been there.
    AnotaEstatPerDesfer(arrel, cami, nullptr);
    for (size_t fi = 0; fi != std::string::npos;) {
        fi = cami.find('\\', fi + 1);
        std::string part = cami.substr(0, fi);
        if (!ExisteixClau(arrel, part)) {
            Anota(extensio, arrel, NomArrel(arrel) + part, "K");
            return;
        }
    }
}

// Before a value is written: a new one, or the former data of one that is there.
void AnotaValor(const char *extensio, HKEY arrel, const std::string &cami, const char *nom)
{
    AnotaEstatPerDesfer(arrel, cami, nom);
    Clau c;
    // When the key does not open, the key is recorded instead of the value, since deleting it will
    // take the value away too.
    if (!c.Obre(arrel, cami, KEY_READ)) {
        AnotaClau(extensio, arrel, cami);
        return;
    }
    // The path and the value name are joined with "|". The default value leaves nothing after the
    // bar. DesfesRegistre splits at the last bar, so a bar in the path is harmless but one in a
    // value name would not be.
    const std::string clau = NomArrel(arrel) + cami + "|" + Text(nom);
    std::string dades;
    DWORD tipus = REG_NONE;
    if (!LlegeixValor(c.h, nom, dades, &tipus)) {
        Anota(extensio, arrel, clau, "V");
        return;
    }
    // The letter, the type in four bytes with the lowest first, and then the data. A REG_SZ, type
    // 1, starts with "A" 01 00 00 00. DesfesRegistre reads it back with the same offsets.
    std::string registre = "A";
    for (int i = 0; i < 4; i++) registre += char(uint8_t(tipus >> (8 * i)));
    Anota(extensio, arrel, clau, registre + dades);
}

// Before the user's Explorer choice of an extension changes: its key when it is new (never the folders
// above it, which other programs share), else its two values.
void AnotaEleccioUsuari(const char *extensio, const std::string &cami)
{
    // Both values are noted for the run's undo before the record is written, because the callers
    // go on to change one or both of them.
    AnotaEstatPerDesfer(HKEY_CURRENT_USER, cami, "Application");
    AnotaEstatPerDesfer(HKEY_CURRENT_USER, cami, kValorCopia);
    if (!ExisteixClau(HKEY_CURRENT_USER, cami)) {
        Anota(extensio, HKEY_CURRENT_USER, NomArrel(HKEY_CURRENT_USER) + cami, "K");
        return;
    }
    AnotaValor(extensio, HKEY_CURRENT_USER, cami, "Application");
    AnotaValor(extensio, HKEY_CURRENT_USER, cami, kValorCopia);
}

// Whether WIN.INI has a section of that name (a null section lists the names).
bool TeSeccioPerfil(const char *seccio)
{
    // Compares the section name with the names that WIN.INI lists, ignoring case. It also finds a
    // section that has no entries, which asking for its keys could not tell from a missing one.
    std::vector<char> noms(32768, '\0');
    DWORD n = GetProfileStringA(nullptr, nullptr, "", noms.data(), DWORD(noms.size()));
    for (DWORD i = 0; i < n && noms[i];) {
        if (IgualsSenseMajuscules(&noms[i], seccio)) return true;
        i += DWORD(strlen(&noms[i])) + 1;
    }
    return false;
}

std::string CamiWinIni()
{
    char windows[kCami] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\win.ini";
}

// Before an entry is written to WIN.INI's section of extensions: the entry it replaces, empty if none
// ("W"), and whether the section was there.
void AnotaSeccioExtensions(const char *extensio)
{
    // Must run before WriteProfileStringA touches the section: afterwards the former entry, the
    // missing section and the missing file could no longer be seen.
    char entrada[kCami] = "";
    GetProfileStringA("Extensions", extensio, "", entrada, sizeof entrada);
    // Written ahead whatever the record below holds: a run stopped (or a disk full) before the record is
    // written still puts back WIN.INI, and no WIN.INI where there was none.
    if (AccesFitxer(CamiWinIni().c_str(), 0) != 0) AnotaPasDesfer('F', {});
    AnotaPasDesfer('P', {extensio, entrada});
    // The letter in front keeps the data from being empty when there was no entry, since
    // DesfesRegistre passes over records without data.
    Anota(extensio, HKEY_LOCAL_MACHINE, "WIN.INI", std::string("W") + entrada);
    AnotaEstatPerDesfer(HKEY_LOCAL_MACHINE, kClauRegistre, "Extensions");
    Clau c;
    // Nothing is written if the answer was already recorded by an earlier extension or run, or if
    // the section was there before. An existing section leaves no value, and
    // DesfesSeccioExtensions then does not remove it.
    if (!c.Crea(HKEY_LOCAL_MACHINE, kClauRegistre) || JaAnotat(c.h, "Extensions") || TeSeccioPerfil("Extensions"))
        return;
    // "file" means that WIN.INI itself was missing, "section" that only the section was. Only the
    // first lets the undo delete the file.
    EscriuText(c.h, "Extensions", AccesFitxer(CamiWinIni().c_str(), 0) == 0 ? "section" : "file");
}

// Undoes what was recorded for an extension: the former values first, then the new values and keys.
// The WIN.INI entry the installation replaced comes back in "entrada".
void DesfesRegistre(const char *extensio, std::string &entrada)
{
    const std::string cami_registre = std::string(kClauRegistre) + "\\." + Text(extensio);
    struct Entrada {
        std::string nom, dades;
    };
    // The records of both hives are read into memory first and their keys closed, so that the
    // changes below do not disturb the enumeration.
    std::vector<Entrada> entrades;
    for (HKEY arrel_registre : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        Clau registre;
        if (!registre.Obre(arrel_registre, cami_registre, KEY_READ)) continue;
        for (DWORD i = 0;; i++) {
            char nom[2048];
            DWORD mida_nom = sizeof nom, mida = 0, tipus = 0;
            if (RegEnumValueA(registre.h, i, nom, &mida_nom, nullptr, &tipus, nullptr, &mida) != ERROR_SUCCESS) break;
            std::string dades;
            if (!LlegeixValor(registre.h, nom, dades, nullptr) || dades.empty()) continue;
            // The WIN.INI entry is not written here. It goes back to DesfesEnllacExtensio, which
            // first looks whether the present entry is still one of the product's.
            if (dades[0] == 'W')
                entrada = dades.substr(1);
            else
                entrades.push_back({nom, dades});
        }
    }
    for (char tipus : {'A', 'V', 'K'})
        for (const Entrada &e : entrades) {
            // One pass for each letter, in this order. Names shorter than five characters cannot
            // hold the root's prefix and are passed over.
            if (e.dades[0] != tipus || e.nom.size() < 5) continue;
            HKEY arrel = e.nom.rfind("HKCU\\", 0) == 0 ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
            std::string cami = e.nom.substr(5);
            if (tipus == 'K') {
                EsborraClauICami(arrel, cami);
                continue;
            }
            // The last bar ends the path. For "HKCR\.shp|" the path is ".shp" and the name is
            // empty, which stands for the default value and is passed on as null.
            size_t separador = cami.rfind('|');
            if (separador == std::string::npos) continue;
            std::string nom = cami.substr(separador + 1);
            const char *valor = nom.empty() ? nullptr : nom.c_str();
            Clau c;
            if (!c.Obre(arrel, cami.substr(0, separador), KEY_ALL_ACCESS)) continue;
            if (tipus == 'V') {
                RegDeleteValueA(c.h, valor);
            } else if (e.dades.size() >= 5) {
                DWORD t = 0;
                // Puts the type together from bytes 1 to 4, the lowest first; the former data
                // start at byte 5. Bytes 01 00 00 00 give type 1, REG_SZ.
                for (int i = 0; i < 4; i++) t |= DWORD(uint8_t(e.dades[size_t(1 + i)])) << (8 * i);
                RegSetValueExA(c.h, valor, 0, t, reinterpret_cast<const BYTE *>(e.dades.data() + 5),
                               DWORD(e.dades.size() - 5));
            }
        }
    // Once applied, the extension's record goes from both hives. The records of other extensions
    // stay.
    for (HKEY arrel : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        Clau arrel_registre;
        if (arrel_registre.Obre(arrel, kClauRegistre, KEY_ALL_ACCESS)) EsborraArbreClau(arrel_registre.h, "." + Text(extensio));
    }
}

// WIN.INI's section of extensions goes once empty if it (or WIN.INI) was made by the installation; the
// record goes with the last extension.
void DesfesSeccioExtensions()
{
    // The user's record goes with its last extension.
    {
        Clau c;
        char fill[256];
        // Index 0 not found means that no extension is left in the user's record. The key is
        // closed before it is deleted.
        if (c.Obre(HKEY_CURRENT_USER, kClauRegistre, KEY_READ) && RegEnumKeyA(c.h, 0, fill, sizeof fill) != ERROR_SUCCESS) {
            c.Tanca();
            EsborraArbreClau(HKEY_CURRENT_USER, kClauRegistre);
        }
    }
    Clau c;
    if (!c.Obre(HKEY_LOCAL_MACHINE, kClauRegistre, KEY_ALL_ACCESS)) return;
    std::string nova;
    char claus[4] = "";
    // Three things are needed: the record says that the installation made the section, the section
    // is still there, and it has no entries. An entry added since by another program keeps it.
    if (LlegeixText(c.h, "Extensions", nova) && TeSeccioPerfil("Extensions") &&
        GetProfileStringA("Extensions", nullptr, "", claus, sizeof claus) == 0) {
        // Null for both the key and the value removes the whole section.
        WriteProfileStringA("Extensions", nullptr, nullptr);
        // No section names left means an empty WIN.INI; it is deleted only when the record says
        // that the installation made it.
        std::vector<char> noms(4, '\0');
        if (nova == "file" && GetProfileStringA(nullptr, nullptr, "", noms.data(), DWORD(noms.size())) == 0)
            DeleteFileA(CamiWinIni().c_str());
    }
    char fill[256];
    // Some extension still has a record, so the parent key and its "Extensions" value are needed
    // for a later call. The last extension undone finds no subkey and the whole record goes.
    if (RegEnumKeyA(c.h, 0, fill, sizeof fill) == ERROR_SUCCESS) return;
    c.Tanca();
    EsborraArbreClau(HKEY_LOCAL_MACHINE, kClauRegistre);
}

} // namespace

int OmpleFilaExtensio(FILA_EXTENSIO *fila, const char *extensio, const char *programa, const char *nom_programa,
                      const char *descripcio, uint32_t opcions, const char *ordre_verb2, const char *etiqueta_verb2,
                      const char *ordre_verb3, const char *etiqueta_verb3, const char *id_programa,
                      const char *fitxer_icona, uint32_t index_icona, const char *nom_icona, const char *tipus_mime,
                      const char *arguments, const char *programa_edicio)
{
    // The row is wiped without being freed, so it must not own texts from an earlier filling. From
    // here on its texts are copies of its own and the arguments need not outlive the call.
    memset(fila, 0, sizeof *fila);
    fila->Extensio = CopiaEnllac(extensio);
    fila->Descripcio = CopiaEnllac(descripcio);
    fila->Programa = CopiaEnllac(programa);
    fila->NomPrograma = CopiaEnllac(nom_programa);
    fila->OpcionsRegistre = opcions;
    fila->IdPrograma = CopiaEnllac(id_programa);
    fila->FitxerIcona = CopiaEnllac(fitxer_icona);
    fila->IndexIcona = index_icona;
    fila->NomIcona = CopiaEnllac(nom_icona);
    fila->TipusMIME = CopiaEnllac(tipus_mime);
    fila->Arguments = CopiaEnllac(arguments);
    fila->ProgramaEdicio = CopiaEnllac(programa_edicio);
    fila->OrdreVerb2 = CopiaEnllac(ordre_verb2);
    fila->EtiquetaVerb2 = etiqueta_verb2 ? CopiaTallada(etiqueta_verb2, kMaxEtiqueta) : nullptr;
    fila->OrdreVerb3 = CopiaEnllac(ordre_verb3);
    fila->EtiquetaVerb3 = etiqueta_verb3 ? CopiaTallada(etiqueta_verb3, kMaxEtiqueta) : nullptr;

    // Remembers that the user chose a program in Explorer. The dialog uses the bit to offer its
    // override box, and EnllacaExtensions turns it into the order to remove the choice.
    if (TeAplicacioUsuari(extensio)) fila->BitsUsuari |= BITS_USUARI_TE_APLICACIO;
    // Set for each row, so that RegistraExtensio keeps the former class as "Talvera.bak" before it
    // puts in the product's.
    fila->BitsUsuari |= BITS_USUARI_DESA_CLASSE;

    // What the extension is linked to now.
    std::string actual;
    // Without a program there is nothing to keep: the row is linked by default, the "keep" choice
    // is disabled in the dialog and ProgramaActual stays null.
    if (!ProgramaAssociat(actual, extensio, nullptr) || actual.empty()) {
        fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA | ESTAT_ENLLAC_RES_A_CONSERVAR;
    } else {
        // The text is cut at the first slash, where the switches of the command begin, and then
        // trimmed of blanks before quotes, since the blank before the switch stands outside the
        // closing quote.
        size_t barra = actual.find('/');
        if (barra != std::string::npos) actual.resize(barra);
        char buf[kCami];
        CopiaCadenaAcotada(buf, actual.c_str(), sizeof buf);
        TreuBlancsExtrems(buf);
        TreuCometesExtremes(buf);
        actual = buf;
        std::string nom_actual = NomFitxer(actual), nom_nou = NomFitxer(Text(programa));
        // Another program has the extension. The product takes it by default if that program is
        // its own build for the other width, or if the extension is one of the four listed;
        // otherwise the default is to keep the present link. In both cases ProgramaActual is
        // filled so that the dialog can show it.
        if (!IgualsSenseMajuscules(nom_actual.c_str(), nom_nou.c_str())) {
            if (EsParellaAltraAmplada(nom_actual, nom_nou) || EsExtensio(extensio, {"qxz", "qxzx", "qxm", "rel"}))
                fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA;
            else
                fila->EstatEnllac = ESTAT_ENLLAC_CONSERVA;
            fila->ProgramaActual = CopiaEnllac(actual.c_str());
        } else if (IgualsSenseMajuscules(nom_actual.c_str(), "notepad.exe") ||
                   IgualsSenseMajuscules(actual.c_str(), Text(programa).c_str())) {
            // The very program that would be registered, or a Notepad in whatever folder, leaves
            // nothing to keep.
            fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA | ESTAT_ENLLAC_RES_A_CONSERVAR;
        } else {
            // Same file name in another folder. With D:\Old\QX64.exe linked and C:\New\QX64.exe to
            // install, "shp" is linked by default but the old program can be kept; "qxz" and
            // "qxzx" get the bit that disables the "do not link" button; for the other programs
            // there is nothing to keep.
            fila->ProgramaActual = CopiaEnllac(actual.c_str());
            if (EsExtensio(extensio, {"qxz", "qxzx"}))
                fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA | ESTAT_ENLLAC_SEMPRE;
            else if (IgualsSenseMajuscules(nom_actual.c_str(), "QX64.exe") ||
                     IgualsSenseMajuscules(nom_actual.c_str(), "VI32.exe"))
                fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA;
            else
                fila->EstatEnllac = ESTAT_ENLLAC_ENLLACA | ESTAT_ENLLAC_RES_A_CONSERVAR;
        }
    }

    // The options label.
    std::string opcions_text = TextInstalador(kObre);
    // Lists what registering will add, in the order of open, edit, print and the two extra verbs,
    // separated by commas. The extra labels are taken from the row, so they appear cut as they
    // will be stored.
    if (opcions & OPCIO_REGISTRE_EDITA) opcions_text += std::string(", ") + SenseAmpersand(kEdita);
    if (opcions & OPCIO_REGISTRE_IMPRIMEIX) opcions_text += std::string(", ") + TextInstalador(kImprimeix);
    if (fila->EtiquetaVerb2) opcions_text += std::string(", ") + Text(fila->EtiquetaVerb2);
    if (fila->EtiquetaVerb3) opcions_text += std::string(", ") + Text(fila->EtiquetaVerb3);
    fila->TextOpcions = CopiaEnllac(opcions_text.c_str());
    return 0;
}

int OmpleTaulaExtensions(TAULA_EXTENSIONS *taula, const char *nom_producte, const char *dir_programa,
                         const char *dir_configuracio, int win32_complet)
{
    // The table is wiped without being freed, so it must be a new one. DesfesEnllacosExtensions
    // calls this with empty names and folders, because undoing needs just the extension, the
    // options and the ProgID of each row.
    memset(taula, 0, sizeof *taula);
    const bool w64 = EsWindows64();
    const std::string QX = UneixEnllac(dir_programa, w64 ? "QX64.exe" : "VI32.exe");
    const std::string KS = UneixEnllac(dir_programa, w64 ? "KestoPlus_64.exe" : "KestoPlus.exe");
    const std::string VD = UneixEnllac(dir_programa, w64 ? "Veid_64.exe" : "Veid.exe");
    const std::string CA = UneixEnllac(dir_programa, "Trivo.exe");
    const std::string NP = "notepad.exe";
    // ArgumentDirectoriTreball is given a buffer of its own here, not the caller's constant text.
    char dt_buf[kCami];
    CopiaCadenaAcotada(dt_buf, Text(dir_configuracio).c_str(), kCami);
    // The blank at the end matters: RegistraExtensio puts "%1" in quotes straight after the
    // arguments, and without the blank the file name would stick to the folder.
    const std::string DT = ArgumentDirectoriTreball(dt_buf) + " ";
    const std::string D = Text(nom_producte);

    // The shell verbs; every command quotes its program.
    const std::string wqxz = OrdrePrograma(UneixEnllac(dir_programa, "wQXZ.exe").c_str());
    // The shell puts the path of the clicked file in place of %1; the quotes keep a path with
    // blanks in one piece.
    const std::string comp = wqxz + " /FITXERACOMPRIMIR=\"%1\"";
    const std::string desc = wqxz + " /FITXERADESCOMPRIMIR=\"%1\"";
    const std::string meta = OrdrePrograma(KS.c_str()) + " %1 " + DT;
    const std::string attr = OrdrePrograma(QX.c_str()) + " /EDITARATRIBUTS";
    const std::string pts = OrdrePrograma(QX.c_str()) + " %1 " + DT;
    const std::string note = OrdrePrograma(NP.c_str()) + " %1";
    const std::string html = OrdrePrograma(KS.c_str()) + " \"%1\" /H";
    const std::string dig = OrdrePrograma(QX.c_str()) + " /DIGITALITZAR";
    std::string xls;
    {
        // The Excel verb exists only if something opens "xls" on this machine. Otherwise xls stays
        // empty, v_xls gets a null command, and the row using it goes without that verb.
        std::string excel;
        char *args = nullptr;
        if (ProgramaAssociat(excel, "xls", &args) && !excel.empty()) {
            xls = OrdrePrograma(excel.c_str());
            if (!Buit(args)) xls += std::string(" ") + Text(args);
            xls += " %1";
        }
        // Freed whether or not a program was found; free accepts the null that remains if nothing
        // was stored.
        free(args);
    }
    const std::string l_comp = TextInstalador(kComprimeix), l_desc = TextInstalador(kDescomprimeix);
    const std::string l_meta = TextInstalador(kMetadades), l_attr = TextInstalador(kEditaAtributs);
    const std::string l_xls = TextInstalador(kObreAmb) + " Excel", l_pts = TextInstalador(kObrePuntsTaula);
    const std::string l_note = TextInstalador(kObreAmb) + " " + TextInstalador(kBlocDeNotes);
    const std::string l_html = TextInstalador(kExportaHTML);
    const std::string n_veid = TextInstalador(kVeidata), n_gestor = TextInstalador(kGestorMetadades);
    const std::string n_notes = TextInstalador(kBlocDeNotes), n_calc = TextInstalador(kCalculadora);

    // The icon of the parameter file: the one of INI files, else of TXT files, else Notepad's.
    std::string icona_ini;
    int32_t index_ini = 0;
    // The second question is asked only if the first fails, and the default applies if both do.
    // The index goes with the file, so both are set together.
    if (!IconaAssociada(icona_ini, &index_ini, "INI") && !IconaAssociada(icona_ini, &index_ini, "TXT")) {
        icona_ini = NP;
        index_ini = 0;
    }

    struct Verb {
        // Pointers to the strings above, which live until the function ends. OmpleFilaExtensio
        // copies the texts, so the rows do not depend on them afterwards. A null command means no
        // verb, whatever the label.
        const std::string *ordre, *etiqueta;
    };
    const Verb cap{nullptr, nullptr}, v_comp{&comp, &l_comp}, v_desc{&desc, &l_desc}, v_meta{&meta, &l_meta},
        v_attr{&attr, &l_attr}, v_xls{xls.empty() ? nullptr : &xls, &l_xls}, v_pts{&pts, &l_pts},
        v_note{&note, &l_note}, v_html{&html, &l_html};
    // Added to the options of each row when the full registration is not asked for; it makes
    // RegistraExtensio leave out the content type and the EditFlags.
    const uint32_t sense_tipus = win32_complet ? 0 : OPCIO_REGISTRE_SENSE_TIPUS;
    int n = 0;
    auto fila = [&](const char *ext, const std::string &prog, const std::string &nom, uint16_t desc_id,
                    uint32_t opcions, const Verb &v2, const Verb &v3, const char *progid, const char *fitxer_icona,
                    uint32_t index, const char *nom_icona, const char *mime, const std::string &args,
                    const std::string &edicio) {
        // A row too many is counted but not written, so the array is not overrun and the check at
        // the end still sees the wrong number.
        if (n >= N_FILES_EXTENSIONS) {
            n++;
            return;
        }
        // An empty program stays empty instead of becoming a pair of quotes, so that the row gets
        // a null and RegistraExtensio picks the program for editing itself.
        std::string ordre_edicio = edicio.empty() ? std::string() : OrdrePrograma(edicio.c_str());
        std::string descripcio = TextInstalador(desc_id);
        OmpleFilaExtensio(&taula->Fila[n], ext, prog.c_str(), nom.c_str(), descripcio.c_str(), opcions | sense_tipus,
                          v2.ordre ? v2.ordre->c_str() : nullptr, v2.ordre ? v2.etiqueta->c_str() : nullptr,
                          v3.ordre ? v3.ordre->c_str() : nullptr, v3.ordre ? v3.etiqueta->c_str() : nullptr, progid,
                          fitxer_icona, index, nom_icona, mime, args.empty() ? nullptr : args.c_str(),
                          ordre_edicio.empty() ? nullptr : ordre_edicio.c_str());
        n++;
    };
    const std::string cap_text;
    // Valid for the whole function, because QX is constant and outlives the rows being filled.
    const char *qx = QX.c_str();
    // The switch ends in "=" because the quoted file name is appended straight after it, giving
    // /FITXERACALCULAR="file".
    const std::string dt_calc = DT + " /FITXERACALCULAR=";
    const std::string dig_edicio = dig; // already quoted: OrdrePrograma keeps it

    // The first three rows must stay qxm, qxz and qxzx in this order: EnllacaExtensions picks them
    // by the indexes 0, 1 and 2. A null icon file means that the icon comes from the row's own
    // program.
    fila("qxm", QX, D, 11041, 0x107, v_comp, cap, "Talvera.Mapa", nullptr, 0, "ICON00MAP", "application/x-qxm", DT, NP);
    fila("qxz", QX, D, 11042, 0x2105, v_desc, cap, "Talvera.MapaComprimit", nullptr, 1, "ICON01_QXR",
         "application/x-qxz", DT, cap_text);
    fila("qxzx", QX, D, 11057, 0x2105, v_desc, cap, "Talvera.MapaComprimitX", nullptr, 1, "ICON01_QXR",
         "application/x-qxzx", DT, cap_text);
    fila("img", QX, D, 11020, 0x105, v_meta, cap, "Talvera.Raster", nullptr, 2, "ICON02_RAS", nullptr, DT, cap_text);
    fila("jpeg", QX, D, 11021, 0x105, v_meta, cap, "Talvera.RasterJPEG", nullptr, 18, "ICON18_JPG", "image/jpeg", DT,
         cap_text);
    fila("jp2", QX, D, 11022, 0x105, v_meta, cap, "Talvera.RasterJP2", nullptr, 19, "ICON19_JP2", "image/jp2", DT,
         cap_text);
    fila("jpc", QX, D, 11049, 0x105, v_meta, cap, "Talvera.RasterJPC", nullptr, 19, "ICON19_JP2", "image/jpc", DT,
         cap_text);
    fila("j2c", QX, D, 11023, 0x105, v_meta, cap, "Talvera.RasterJ2C", nullptr, 19, "ICON19_JP2", "image/j2c", DT,
         cap_text);
    fila("sid", QX, D, 11024, 0x105, v_meta, cap, "Talvera.RasterSID", nullptr, 20, "ICON20_SID", "image/sid", DT,
         cap_text);
    fila("ecw", QX, D, 11025, 0x105, v_meta, cap, "Talvera.RasterECW", nullptr, 21, "ICON21_ECW", "image/ecw", DT,
         cap_text);
    fila("tif", QX, D, 11027, 0x105, cap, cap, "Talvera.RasterTIF", nullptr, 18, "ICON18_JPG", "image/tiff", DT,
         cap_text);
    fila("BMP", QX, D, 11026, 0x105, v_meta, cap, "Talvera.RasterBMP", nullptr, 2, "ICON02_RAS", "image/bmp", DT,
         cap_text);
    fila("pnt", QX, D, 11029, 0x107, v_meta, v_attr, "Talvera.Punts", nullptr, 3, "ICON03_PNT", nullptr, DT,
         dig_edicio);
    fila("arc", QX, D, 11030, 0x107, v_meta, v_attr, "Talvera.Arcs", nullptr, 5, "ICON05_ARC", nullptr, DT, dig_edicio);
    fila("nod", QX, D, 11031, 0x105, v_meta, v_attr, "Talvera.Nodes", nullptr, 4, "ICON04_NOD", nullptr, DT, cap_text);
    fila("pol", QX, D, 11032, 0x105, v_meta, v_attr, "Talvera.Poligons", nullptr, 6, "ICON06_POL", nullptr, DT,
         dig_edicio);
    fila("vec", QX, D, 11028, 0x107, v_meta, v_attr, "Talvera.VectorASCII", nullptr, 9, "ICON09_VEC", nullptr, DT,
         dig_edicio);
    fila("shp", QX, D, 11033, 0x107, v_meta, cap, "Talvera.VectorSHP", nullptr, 16, "ICON16_SHP", nullptr, DT,
         cap_text);
    fila("gpx", QX, D, 11050, 0x107, v_meta, cap, "Talvera.VectorGPX", nullptr, 25, "ICON25_GPX", nullptr, DT,
         cap_text);
    fila("kml", QX, D, 11051, 0x107, v_meta, cap, "Talvera.VectorKML", nullptr, 26, "ICON26_KML",
         "application/vnd.google-earth.kml+xml", DT, cap_text);
    fila("kmz", QX, D, 11056, 0x107, v_meta, cap, "Talvera.VectorKMZ", nullptr, 26, "ICON26_KML",
         "application/vnd.google-earth.kmz", DT, cap_text);
    fila("gml", QX, D, 11055, 0x107, v_meta, cap, "Talvera.VectorGML", nullptr, 26, "ICON28_GML", "application/gml+xml",
         DT, cap_text);
    fila("dxf", QX, D, 11034, 0x107, v_meta, cap, "Talvera.VectorDXF", nullptr, 17, "ICON17_DXF", nullptr, DT,
         cap_text);
    fila("dgn", QX, D, 11052, 0x107, v_meta, cap, "Talvera.VectorDGN", nullptr, 17, "ICON17_DXF", nullptr, DT,
         cap_text);
    fila("sds", QX, D, 11053, 0x107, v_meta, cap, "Talvera.VectorSDS", nullptr, 27, "ICON27_SDS", nullptr, DT,
         cap_text);
    // If no Excel was found the second verb is missing but the third stays in its own place;
    // RegistraFilaExtensio looks at the two independently.
    fila("dbf", VD, n_veid, 11001, 0x2101, v_xls, v_pts, "Talvera.BasesDades", nullptr, 0, "ICONVEID",
         "application/x-dbf", cap_text, cap_text);
    fila("MDB", VD, n_veid, 11002, 0x101, v_pts, cap, "Talvera.Access", nullptr, 22, "ICON22_MDB",
         "application/msaccess", cap_text, cap_text);
    fila("DSN", VD, n_veid, 11003, 0x101, v_note, v_pts, "Talvera.FontDeDades", nullptr, 23, "ICON23_DSN", "text/plain",
         cap_text, cap_text);
    // These rows are opened by KS but take their icon from QX, hence the explicit file.
    fila("rel", KS, n_gestor, 11000, 0x2101, v_html, cap, "Talvera.Relacions", qx, 7, "ICON07_REL", "application/x-rel",
         DT, cap_text);
    fila("xml", KS, n_gestor, 11058, 0x2101, cap, cap, "Talvera.Metadades", qx, 7, "ICON07_REL", "text/xml", DT,
         cap_text);
    fila("doc", KS, n_gestor, 11014, 0x101, v_html, cap, "Talvera.Documentacio.Rasters", qx, 10, "ICON10_DOC",
         "application/x-rel", DT, cap_text);
    fila("dva", KS, n_gestor, 11010, 0x101, v_html, cap, "Talvera.Documentacio.Arcs", qx, 13, "ICON13_DVA",
         "application/x-rel", DT, cap_text);
    fila("dvt", KS, n_gestor, 11011, 0x101, v_html, cap, "Talvera.Documentacio.Punts", qx, 11, "ICON11_DVT",
         "application/x-rel", DT, cap_text);
    fila("dvn", KS, n_gestor, 11012, 0x101, v_html, cap, "Talvera.Documentacio.Nodes", qx, 12, "ICON12_DVN",
         "application/x-rel", DT, cap_text);
    fila("dvp", KS, n_gestor, 11013, 0x101, v_html, cap, "Talvera.Documentacio.Poligons", qx, 14, "ICON14_DVP",
         "application/x-rel", DT, cap_text);
    fila("dvc", KS, n_gestor, 11015, 0x101, v_html, cap, "Talvera.Documentacio.VectorsASCII", qx, 15, "ICON15_DVC",
         "application/x-rel", DT, cap_text);
    fila("P25", NP, n_notes, 11043, 0x105, cap, cap, "Talvera.Paletes.25", qx, 8, "ICON08_DOC", "text/plain", cap_text,
         cap_text);
    fila("PAL", NP, n_notes, 11044, 0x105, cap, cap, "Talvera.Paletes.256", qx, 8, "ICON08_DOC", "text/plain", cap_text,
         cap_text);
    fila("P65", NP, n_notes, 11045, 0x105, cap, cap, "Talvera.Paletes.65536", qx, 8, "ICON08_DOC", "text/plain",
         cap_text, cap_text);
    // The icon belongs to another program here. The index may be negative, as Windows allows for
    // icons given by resource number; it passes through the unsigned field and
    // RegistraFilaExtensio turns it back into a signed one.
    fila("PAR", NP, n_notes, 11046, 0x105, cap, cap, "Talvera.Parametres", icona_ini.c_str(), uint32_t(index_ini),
         "ICON00MAP", "text/plain", cap_text, cap_text);
    fila("QXC", CA, n_calc, 11047, 0x107, cap, cap, "Talvera.Calcul", qx, 24, "ICON24_QXC", "text/plain", dt_calc, NP);
    fila("MRC", NP, n_notes, 11048, 0x105, cap, cap, "Talvera.Reclassificacio", qx, 24, "ICON24_QXC", "text/plain",
         cap_text, cap_text);
    fila("mlc", QX, D, 11054, 0x107, cap, cap, "Talvera.CatalogueMLC", nullptr, 1, "ICON01_QXR", nullptr, DT,
         dig_edicio);

    // Catches a table with too few or too many rows when N_FILES_EXTENSIONS and the list above are
    // not changed together. There are 43 rows, and the dialog's number of pages is worked out from
    // the same constant.
    if (n != N_FILES_EXTENSIONS) {
        MostraMissatgeErrorId(kErrorInesperat, 2343L, "..\\inst_qxr\\enllac");
        return 1;
    }
    return 0;
}

void AlliberaFilaExtensio(FILA_EXTENSIO *fila)
{
    if (!fila) return;
    // The list must name each text the row owns; a new text field in FILA_EXTENSIO has to be added
    // here or it leaks. The pointers are set to null afterwards, so releasing a row twice does no
    // harm.
    char **textos[] = {&fila->Extensio,      &fila->Descripcio,  &fila->Programa,      &fila->ProgramaActual,
                       &fila->TextOpcions,   &fila->NomPrograma, &fila->IdPrograma,    &fila->FitxerIcona,
                       &fila->NomIcona,      &fila->TipusMIME,   &fila->Arguments,     &fila->ProgramaEdicio,
                       &fila->EtiquetaVerb2, &fila->OrdreVerb2,  &fila->EtiquetaVerb3, &fila->OrdreVerb3};
    for (char **t : textos) {
        free(*t);
        *t = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Registering.

int EstableixAplicacioUsuari(const char *extensio, const char *programa, int conserva_antiga)
{
    const std::string cami = std::string(kClauUsuariExtensions) + Text(extensio);
    // Recorded before Crea below, because once the key is made it can no longer be seen that it
    // was missing.
    AnotaEleccioUsuari(extensio, cami);
    Clau c;
    // Returns 0 when the key or the value cannot be written and 1 when the choice is in place. The
    // reason for a failure stays in g_error_registre, where EnllacaExtensions looks for it.
    if (!c.Crea(HKEY_CURRENT_USER, cami)) return 0;
    std::string antiga, copia;
    // A copy already kept holds the choice from before any installation: a later one must not replace it.
    if (conserva_antiga && LlegeixText(c.h, "Application", antiga) && !antiga.empty() && antiga != Text(programa) &&
        !(LlegeixText(c.h, kValorCopia, copia) && !copia.empty()))
        EscriuText(c.h, kValorCopia, antiga);
    // If "Other.exe" was chosen before, "Talvera.bak" now holds it and "Application" holds the new
    // program. When the choice was already this program, no copy is made.
    return EscriuText(c.h, "Application", Text(programa)) ? 1 : 0;
}

int TreuAplicacioUsuari(const char *extensio, int conserva_antiga)
{
    const std::string cami = std::string(kClauUsuariExtensions) + Text(extensio);
    Clau c;
    // No key means no choice to remove: 0 is returned and nothing is recorded.
    if (!c.Obre(HKEY_CURRENT_USER, cami, KEY_ALL_ACCESS)) return 0;
    AnotaEleccioUsuari(extensio, cami);
    std::string antiga, copia;
    if (conserva_antiga && LlegeixText(c.h, "Application", antiga) && !antiga.empty() &&
        !(LlegeixText(c.h, kValorCopia, copia) && !copia.empty()))
        EscriuText(c.h, kValorCopia, antiga);
    // The copy made above is what RestauraAplicacioUsuari puts back. The result is 0 as well when
    // there was no "Application" to delete.
    return RegDeleteValueA(c.h, "Application") == ERROR_SUCCESS ? 1 : 0;
}

int RestauraAplicacioUsuari(const char *extensio)
{
    Clau c;
    if (!c.Obre(HKEY_CURRENT_USER, std::string(kClauUsuariExtensions) + Text(extensio), KEY_ALL_ACCESS)) return 0;
    std::string copia;
    if (LlegeixText(c.h, kValorCopia, copia) && !copia.empty()) {
        // The copy is deleted only after the choice has been written back; if the write fails, the
        // copy is still there for another try.
        if (EscriuText(c.h, "Application", copia)) RegDeleteValueA(c.h, kValorCopia);
    }
    // Returns 1 also when there was no copy to restore; 0 means only that the user's key does not
    // open.
    return 1;
}

int RegistraExtensio(const char *extensio, const char *id_programa, const char *programa, const char *nom_programa,
                     const char *fitxer_icona, int32_t index_icona, uint32_t opcions, const char *descripcio,
                     const char *tipus_mime, const char *arguments, const char *programa_edicio, uint32_t bits_usuari)
{
    // Works in three stages: it settles which class the extension belongs to, writes the class's
    // own values, and then adds the verbs that the option bits ask for. Each change is recorded
    // before it is made. It stops with 0 at the first failure it tests for and leaves what is
    // already written to the record and the run's undo.
    const std::string ext = Text(extensio);
    const std::string clau_ext = std::string(".") + ext;
    // The choice is removed because Explorer puts it before the class, and the link made below
    // would have no effect for this user.
    if (bits_usuari & BITS_USUARI_TREU_APLICACIO) TreuAplicacioUsuari(extensio, 1);

    // The class.
    std::string classe;
    Clau c_ext;
    bool te_clau = c_ext.Obre(HKEY_CLASSES_ROOT, clau_ext, KEY_ALL_ACCESS);
    if (!(opcions & OPCIO_REGISTRE_CLASSE) && te_clau) {
        // The extension keeps its class and only gains verbs. If it has a key but names no class,
        // its own key serves as the class, and the verbs go under ".ext" itself.
        if (!LlegeixText(c_ext.h, nullptr, classe) || classe.empty()) classe = clau_ext;
    } else {
        // Without a ProgID (a kept link of an extension that has no class) the class is named after the
        // extension, as when a verb is added to such an extension.
        std::string nova = Buit(id_programa) ? ext + "file" : Text(id_programa);
        // The order matters: first the record that the key is new, then its creation.
        if (!te_clau) AnotaClau(extensio, HKEY_CLASSES_ROOT, clau_ext);
        if (!te_clau && !c_ext.Crea(HKEY_CLASSES_ROOT, clau_ext)) return 0;
        std::string antiga;
        // With "Other.Shp" as the class and "Talvera.VectorSHP" as the new one, the copy becomes
        // "Other.Shp". A second run finds the class already equal to the new one and leaves the
        // copy alone, so that the product's name does not replace the former one.
        if ((bits_usuari & BITS_USUARI_DESA_CLASSE) && LlegeixText(c_ext.h, nullptr, antiga) && !antiga.empty() &&
            antiga != nova) {
            AnotaValor(extensio, HKEY_CLASSES_ROOT, clau_ext, kValorCopia);
            if (!EscriuText(c_ext.h, kValorCopia, antiga)) return 0;
        }
        AnotaValor(extensio, HKEY_CLASSES_ROOT, clau_ext, nullptr);
        if (!EscriuText(c_ext.h, nullptr, nova)) return 0;
        classe = nova;
    }

    if (opcions & OPCIO_REGISTRE_CLASSE) {
        // The content type is written only when the options allow types and the row has one. The
        // optional MIME database entry is the way back, from the type to the extension, and is
        // recorded under the same extension.
        if (!(opcions & OPCIO_REGISTRE_SENSE_TIPUS) && !Buit(tipus_mime)) {
            AnotaValor(extensio, HKEY_CLASSES_ROOT, clau_ext, "Content Type");
            if (!EscriuText(c_ext.h, "Content Type", tipus_mime)) return 0;
            if (opcions & OPCIO_REGISTRE_BASE_MIME) {
                AnotaValor(extensio, HKEY_CLASSES_ROOT, std::string("MIME\\Database\\Content Type\\") + Text(tipus_mime),
                           "Extension");
                if (!EscriuTextSubclau(HKEY_CLASSES_ROOT,
                                       std::string("MIME\\Database\\Content Type\\") + Text(tipus_mime), "Extension",
                                       clau_ext))
                    return 0;
            }
        }
        std::string actual;
        // The class's description. A given one replaces what is there; without one, a text such as
        // "shp File" is written only if the class has none.
        AnotaValor(extensio, HKEY_CLASSES_ROOT, classe, nullptr);
        if (!Buit(descripcio)) {
            if (!EscriuTextSubclau(HKEY_CLASSES_ROOT, classe, nullptr, descripcio)) return 0;
        } else if (!LlegeixText(HKEY_CLASSES_ROOT, classe, nullptr, actual) || actual.empty()) {
            if (!EscriuTextSubclau(HKEY_CLASSES_ROOT, classe, nullptr, FormataText("%s File", ext.c_str()))) return 0;
        }
    }

    // Covers the road where the class was not written above, for instance an extension that named
    // a class without a key.
    AnotaClau(extensio, HKEY_CLASSES_ROOT, classe);
    Clau c_classe;
    if (!c_classe.Crea(HKEY_CLASSES_ROOT, classe)) return 0;
    // A value of the class or of one of its subkeys, recorded before it is written.
    auto escriu = [&](const std::string &sub, const char *nom, const std::string &text) {
        // An empty subkey stands for the class itself, whose handle is already open. The path is
        // put together for the record, since that one needs it whole from the root.
        AnotaValor(extensio, HKEY_CLASSES_ROOT, sub.empty() ? classe : classe + "\\" + sub, nom);
        return sub.empty() ? EscriuText(c_classe.h, nom, text) : EscriuTextSubclau(c_classe.h, sub, nom, text);
    };
    if (bits_usuari & BITS_USUARI_MOSTRA_EXTENSIO) {
        // Explorer looks at the presence of this value, not at its content, so an empty text is
        // enough to have the extension shown.
        if (!escriu("", "AlwaysShowExt", "")) return 0;
    }

    const std::string prog = OrdrePrograma(programa);
    if (opcions & OPCIO_REGISTRE_CLASSE) {
        if (!(opcions & OPCIO_REGISTRE_SENSE_TIPUS)) {
            std::string dades;
            DWORD tipus = REG_NONE;
            // Inside this block this flag hides the lambda of the same name, so the value is
            // recorded and written by hand here.
            bool escriu = false;
            uint32_t flags = 0;
            // The value is accepted by its size of four bytes, whatever its type. Only one bit is
            // switched and the others are kept: bytes 02 00 00 00 with the option set become
            // 0x10002, written as 02 00 01 00.
            if (LlegeixValor(c_classe.h, "EditFlags", dades, &tipus) && dades.size() == 4) {
                flags = uint32_t(uint8_t(dades[0])) | uint32_t(uint8_t(dades[1])) << 8 |
                        uint32_t(uint8_t(dades[2])) << 16 | uint32_t(uint8_t(dades[3])) << 24;
                if (opcions & OPCIO_REGISTRE_EDIT_FLAGS)
                    flags |= 0x10000;
                else
                    flags &= ~uint32_t(0x10000);
                escriu = true;
            } else if (opcions & OPCIO_REGISTRE_EDIT_FLAGS) {
                // There is no usable value, so one is made with this bit alone. Without the option
                // nothing is written.
                flags = 0x10000;
                escriu = true;
            }
            if (escriu) {
                BYTE b[4] = {BYTE(flags), BYTE(flags >> 8), BYTE(flags >> 16), BYTE(flags >> 24)};
                AnotaValor(extensio, HKEY_CLASSES_ROOT, classe, "EditFlags");
                if (RegSetValueExA(c_classe.h, "EditFlags", 0, REG_BINARY, b, 4) != ERROR_SUCCESS) return 0;
            }
        }
        // -1 means that no icon is to be registered. Otherwise the value has the form
        // "file,index", as in C:\P\QX64.exe,16, with the program itself as the file when the row
        // names none.
        if (index_icona != -1) {
            std::string icona =
                (Buit(fitxer_icona) ? Text(programa) : Text(fitxer_icona)) + "," + std::to_string(index_icona);
            if (!escriu("DefaultIcon", nullptr, icona)) return 0;
        }
        // The former entry and the state of WIN.INI are recorded before the next line replaces
        // them. The entry written has the form that EsEntradaExtensionsProducte recognises when
        // undoing.
        AnotaSeccioExtensions(extensio);
        WriteProfileStringA("Extensions", extensio, (prog + " ^." + ext).c_str());
        if (!escriu("shell\\open", nullptr, TextInstalador(kObre))) return 0;
        // With arguments, the command for a row of QX reads: the quoted program, the folder
        // argument with its blank at the end, and "%1" in quotes.
        std::string ordre = prog + " " + (Buit(arguments) ? std::string("%1") : Text(arguments) + "\"%1\"");
        if (!escriu("shell\\open\\command", nullptr, ordre)) return 0;
    }
    if (opcions & OPCIO_REGISTRE_OBRE_AMB) {
        // A verb of its own named after the program, beside "open". The present default stays as
        // it is and the product is one more entry in the menu.
        std::string verb = std::string("shell\\open_") + Text(nom_programa);
        if (!escriu(verb, nullptr, TextInstalador(kObreAmb) + " " + Text(nom_programa))) return 0;
        if (!escriu(verb + "\\command", nullptr, prog + " %1")) return 0;
    }
    if (opcions & OPCIO_REGISTRE_EDITA) {
        std::string edicio;
        // The editing program is the row's own, else the one that opens TXT files, else the fixed
        // path to Notepad. OrdrePrograma quotes the first two kinds alike and leaves a command
        // that is quoted already.
        if (!Buit(programa_edicio)) {
            edicio = programa_edicio;
        } else if (!ProgramaAssociat(edicio, "TXT", nullptr) || edicio.empty()) {
            edicio = "c:\\windows\\notepad.exe";
        }
        if (!escriu("shell\\edit", nullptr, SenseAmpersand(kEdita))) return 0;
        if (!escriu("shell\\edit\\command", nullptr, OrdrePrograma(edicio.c_str()) + " %1"))
            return 0;
    }
    if (opcions & OPCIO_REGISTRE_IMPRIMEIX) {
        if (!escriu("shell\\print", nullptr, TextInstalador(kImprimeix))) return 0;
        // The same command as for opening, with /p before the arguments to ask for printing.
        std::string ordre = prog + " /p " + (Buit(arguments) ? std::string("%1") : Text(arguments) + "\"%1\"");
        if (!escriu("shell\\print\\command", nullptr, ordre)) return 0;
    }
    return 1;
}

int AfegeixVerbExtensio(const char *extensio, const char *ordre, const char *etiqueta)
{
    // Called after RegistraExtensio has set the class, so it normally finds the class there and
    // adds one more verb to it. It can also stand alone: an extension without a key gets the class
    // "extfile", and one whose key names no class uses its own key.
    const std::string ext = Text(extensio);
    const std::string clau_ext = std::string(".") + ext;
    std::string classe;
    Clau c_ext;
    if (!c_ext.Obre(HKEY_CLASSES_ROOT, clau_ext, KEY_ALL_ACCESS)) {
        classe = ext + "file";
        AnotaClau(extensio, HKEY_CLASSES_ROOT, clau_ext);
        if (!c_ext.Crea(HKEY_CLASSES_ROOT, clau_ext) || !EscriuText(c_ext.h, nullptr, classe)) return 0;
    } else if (!LlegeixText(c_ext.h, nullptr, classe) || classe.empty()) {
        classe = clau_ext;
    }
    std::string actual;
    if (!LlegeixText(HKEY_CLASSES_ROOT, classe, nullptr, actual) || actual.empty()) {
        // The class gets a general description only if it has none, so that an existing text is
        // not overwritten.
        AnotaValor(extensio, HKEY_CLASSES_ROOT, classe, nullptr);
        if (!EscriuTextSubclau(HKEY_CLASSES_ROOT, classe, nullptr, FormataText("%s File", ext.c_str()))) return 0;
    }
    Clau c_classe;
    if (!c_classe.Crea(HKEY_CLASSES_ROOT, classe)) return 0;
    // The label is used both as the name of the verb's key and as the text shown, so it must not
    // contain a backslash, which would split it into two keys.
    std::string verb = std::string("shell\\") + Text(etiqueta);
    // Both values are recorded before the first write. Otherwise the verb's key would already
    // exist when the command is recorded, and the record would no longer show the topmost new key.
    AnotaValor(extensio, HKEY_CLASSES_ROOT, classe + "\\" + verb, nullptr);
    AnotaValor(extensio, HKEY_CLASSES_ROOT, classe + "\\" + verb + "\\command", nullptr);
    if (!EscriuTextSubclau(c_classe.h, verb, nullptr, Text(etiqueta))) return 0;
    if (!EscriuTextSubclau(c_classe.h, verb + "\\command", nullptr, Text(ordre))) return 0;
    return 1;
}

int RegistraFilaExtensio(FILA_EXTENSIO *fila)
{
    switch (fila->EstatEnllac & ESTAT_ENLLAC_TRIES) {
    // 0 is also the answer for a row that the user does not want linked, so it does not by itself
    // mean a failure. EnllacaExtensions judges by g_error_registre instead.
    case ESTAT_ENLLAC_NO_ENLLACA: return 0;
    case ESTAT_ENLLAC_CONSERVA: {
        // Keeping the present program takes away the options that would change the class, the
        // editing or the printing, and puts the open-with verb in their place. The row itself is
        // changed.
        fila->OpcionsRegistre &= ~uint32_t(OPCIO_REGISTRE_CLASSE | OPCIO_REGISTRE_EDITA | OPCIO_REGISTRE_IMPRIMEIX);
        fila->OpcionsRegistre |= OPCIO_REGISTRE_OBRE_AMB;
        // The current program may be known only from the user's choice or WIN.INI, with no class to add the
        // verb to: the class is then the product's own, which undoing the associations takes away again.
        const char *classe =
            ExisteixClau(HKEY_CLASSES_ROOT, std::string(".") + Text(fila->Extensio)) ? nullptr : fila->IdPrograma;
        // No icon, description or type is passed, and -1 as the icon index, because the class
        // belongs to the program that is kept.
        return RegistraExtensio(fila->Extensio, classe, fila->Programa, fila->NomPrograma, nullptr, -1,
                                fila->OpcionsRegistre, nullptr, nullptr, fila->Arguments, fila->ProgramaEdicio,
                                fila->BitsUsuari);
    }
    default: {
        int r = RegistraExtensio(fila->Extensio, fila->IdPrograma, fila->Programa, fila->NomPrograma, fila->FitxerIcona,
                                 int32_t(fila->IndexIcona), fila->OpcionsRegistre, fila->Descripcio, fila->TipusMIME,
                                 fila->Arguments, fila->ProgramaEdicio, fila->BitsUsuari);
        if (r) {
            // The extra verbs need the class that RegistraExtensio has just set, so they are added
            // only if it succeeded. Their own failures do not change the result but remain in
            // g_error_registre.
            if (fila->OrdreVerb2) AfegeixVerbExtensio(fila->Extensio, fila->OrdreVerb2, fila->EtiquetaVerb2);
            if (fila->OrdreVerb3) AfegeixVerbExtensio(fila->Extensio, fila->OrdreVerb3, fila->EtiquetaVerb3);
        }
        return r;
    }
    }
}

int RegistraVisorIExplore(const char *dir_programa, const char *descripcio, const char *extensio,
                          const char *tipus_mime)
{
    char windows[kCami];
    // Returns 1 when there is nothing to do, which includes an INI file that is missing or cannot
    // be written, and 0 when a write to it fails.
    if (!GetWindowsDirectoryA(windows, sizeof windows)) return 1;
    std::string ini = std::string(windows) + "\\iexplore.ini";
    if (AccesFitxer(ini.c_str(), 2) != 0) return 1;
    const char *mime = tipus_mime ? tipus_mime : "";
    for (int n = 0; n < 2000; n++) {
        char clau[16], valor[kCami];
        snprintf(clau, sizeof clau, "TYPE%d", n);
        // The default "*" tells a key that is missing from one that is empty. With TYPE0 holding
        // another type and TYPE1 missing, the type goes to TYPE1. If the type is already listed
        // the search ends without adding it again.
        GetPrivateProfileStringA("Viewers", clau, "*", valor, sizeof valor, ini.c_str());
        if (strcmp(valor, "*") == 0) {
            if (!WritePrivateProfileStringA("Viewers", clau, mime, ini.c_str())) return 0;
            break;
        }
        if (IgualsSenseMajuscules(valor, mime)) break;
    }
    std::string programa = UneixEnllac(dir_programa, EsWindows64() ? "QX64.exe" : "VI32.exe");
    // These sections are indexed by the type itself, so a second run overwrites its own entries
    // and adds none.
    if (!WritePrivateProfileStringA("Viewers", mime, programa.c_str(), ini.c_str())) return 0;
    if (!WritePrivateProfileStringA("Suffixes", mime, (std::string(".") + Text(extensio)).c_str(), ini.c_str()))
        return 0;
    if (!WritePrivateProfileStringA("Encodings", mime, "8bit", ini.c_str())) return 0;
    if (!WritePrivateProfileStringA("MIME Descriptions", mime, Text(descripcio).c_str(), ini.c_str())) return 0;
    if (!WritePrivateProfileStringA("SDI_Viewers", mime, "", ini.c_str())) return 0;
    return 1;
}

int RegistraVisorNetscape(const char *extensio, int registre, const char *tipus_mime)
{
    std::string ordre;
    // The result runs the other way from RegistraVisorIExplore: 0 is done, and 1 means that the
    // extension has no program yet or that one of the browser's keys could not be made. It must be
    // called after the extension is registered.
    if (!ProgramaAssociat(ordre, extensio, nullptr) || ordre.empty()) return 1;
    const std::string mime = Text(tipus_mime);

    char ini[kCami] = "";
    // The browser's INI file is found through the entry "ini" of WIN.INI's [Netscape] section.
    // Without the entry or the file, this half is left out.
    GetProfileStringA("Netscape", "ini", "", ini, sizeof ini);
    if (ini[0] && AccesFitxer(ini, 0) == 0) {
        WritePrivateProfileStringA("User Trusted External Applications", ordre.c_str(), "Yes", ini);
        WritePrivateProfileStringA("Suffixes", mime.c_str(), extensio, ini);
        WritePrivateProfileStringA("Viewers", mime.c_str(), ordre.c_str(), ini);
        int lliure = -1;
        bool hi_es = false;
        for (int n = 0; n < 5000; n++) {
            char clau[16], valor[kCami];
            snprintf(clau, sizeof clau, "TYPE%d", n);
            GetPrivateProfileStringA("Viewers", clau, "", valor, sizeof valor, ini);
            // Here an empty or a missing entry ends the search, and its number is the free one. If
            // 5000 entries are taken, lliure stays at -1 and no number is added.
            if (!valor[0]) {
                lliure = n;
                break;
            }
            if (IgualsSenseMajuscules(valor, mime.c_str())) {
                hi_es = true;
                break;
            }
        }
        if (!hi_es && lliure >= 0) {
            char clau[16];
            snprintf(clau, sizeof clau, "TYPE%d", lliure);
            WritePrivateProfileStringA("Viewers", clau, mime.c_str(), ini);
        }
    }

    const std::string navegador = "Software\\Netscape\\Netscape Navigator";
    // Only where the browser already has its key for this user and the caller asks for the
    // registry: the product does not create settings for a browser that is not there.
    if (registre && ExisteixClau(HKEY_CURRENT_USER, navegador)) {
        // Each write is recorded first, as the association's own, so that undoing it puts the browser's
        // keys back as they were.
        const std::string sufixos = navegador + "\\Suffixes", visors = navegador + "\\Viewers",
                          confiats = navegador + "\\User Trusted External Applications";
        Clau c;
        AnotaValor(extensio, HKEY_CURRENT_USER, sufixos, mime.c_str());
        if (!c.Crea(HKEY_CURRENT_USER, sufixos)) return 1;
        EscriuText(c.h, mime.c_str(), Text(extensio));
        AnotaValor(extensio, HKEY_CURRENT_USER, visors, mime.c_str());
        if (!c.Crea(HKEY_CURRENT_USER, visors)) return 1;
        EscriuText(c.h, mime.c_str(), ordre);
        int lliure = -1;
        bool hi_es = false;
        for (int n = 0; n < 5000; n++) {
            char nom[16];
            snprintf(nom, sizeof nom, "TYPE%d", n);
            std::string valor;
            // The key open in c is still "Viewers", so the numbered entries are read there. The
            // loop has to stay before c is opened on the trusted applications.
            if (!LlegeixText(c.h, nom, valor) || valor.empty()) {
                lliure = n;
                break;
            }
            if (IgualsSenseMajuscules(valor.c_str(), mime.c_str())) {
                hi_es = true;
                break;
            }
        }
        if (!hi_es && lliure >= 0) {
            const std::string tipus = "TYPE" + std::to_string(lliure);
            // The numbered entry is recorded on its own because its name is known only after the
            // search.
            AnotaValor(extensio, HKEY_CURRENT_USER, visors, tipus.c_str());
            EscriuText(c.h, tipus.c_str(), mime);
        }
        AnotaValor(extensio, HKEY_CURRENT_USER, confiats, ordre.c_str());
        if (!c.Crea(HKEY_CURRENT_USER, confiats)) return 1;
        EscriuText(c.h, ordre.c_str(), "Yes");
    }
    return 0;
}

int RegistraPropietatsOPC(const char *extensio)
{
    // Lets the extension show its document properties in Explorer by borrowing the handlers
    // registered for ".pptx". Returns 0 when done and 1 at the first failed write.
    const std::string clau_ext = std::string(".") + Text(extensio);
    for (const char *sub : {"ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", "ShellEx\\PropertyHandler"}) {
        std::string valor;
        // A handler is copied only if ".pptx" has one on this machine; otherwise that part is left
        // out and it is not a failure.
        if (LlegeixText(HKEY_CLASSES_ROOT, std::string(".pptx\\") + sub, nullptr, valor) && !valor.empty()) {
            AnotaValor(extensio, HKEY_CLASSES_ROOT, clau_ext + "\\" + sub, nullptr);
            if (!EscriuTextSubclau(HKEY_CLASSES_ROOT, clau_ext + "\\" + sub, nullptr, valor)) return 1;
        }
    }
    AnotaValor(extensio, HKEY_CLASSES_ROOT, clau_ext, "PerceivedType");
    if (!EscriuTextSubclau(HKEY_CLASSES_ROOT, clau_ext, "PerceivedType", "document")) return 1;
    const std::string associacions = std::string("SystemFileAssociations\\") + clau_ext;
    // The four names are recorded before the key is created. They must be the same as those in
    // kValors below, or a value would be written without a record.
    for (const char *v : {"PreviewDetails", "FullDetails", "ExtendedTileInfo", "InfoTip"})
        AnotaValor(extensio, HKEY_CLASSES_ROOT, associacions, v);
    Clau c;
    if (!c.Crea(HKEY_CLASSES_ROOT, associacions)) return 1;
    static const char *const kValors[][2] = {
        {"PreviewDetails",
         "prop:System.Title;System.Author;*System.Size;*System.DateModified;System.Keywords;System.Category;"
         "System.ContentStatus;System.ContentType;*System.OfflineAvailability;*System.OfflineStatus;"
         "*System.File.Owner;*System.Document.PageCount;System.Subject;System.Comment;*System.DateCreated;"
         "*System.DateAccessed;*System.Attributes;*System.SharedWith;*System.ComputerName;"
         "*System.Document.LastAuthor;*System.Document.DateCreated;*System.Document.DateSaved;"
         "*System.Document.DatePrinted;*System.Document.TotalEditingTime"},
        {"FullDetails",
         "prop:System.PropGroup.Description;System.Title;System.Subject;System.Keywords;System.Category;"
         "System.Comment;System.PropGroup.Origin;System.Author;System.Document.LastAuthor;"
         "System.Document.RevisionNumber;System.Document.Version;System.ApplicationName;System.Company;"
         "System.Document.Manager;System.Document.DateCreated;System.Document.DateSaved;"
         "System.Document.DatePrinted;System.Document.TotalEditingTime;System.PropGroup.Content;"
         "System.ContentStatus;System.ContentType;System.Document.PageCount;System.Document.WordCount;"
         "System.Document.CharacterCount;System.Document.LineCount;System.Document.ParagraphCount;"
         "System.Document.Template;System.Document.Scale;System.Document.LinksDirty;System.Language;"
         "System.PropGroup.FileSystem;System.DisplayName;System.CanonicalType;System.DisplayFolder;System.Size;"
         "System.DateCreated;System.DateModified;System.DateAccessed;System.Attributes;"
         "System.OfflineAvailability;System.OfflineStatus;System.SharedWith;System.File.Owner;"
         "System.ComputerName"},
        {"ExtendedTileInfo",
         "prop:System.CanonicalType;System.Size;System.DateModified;System.Author;System.OfflineAvailability"},
        {"InfoTip", "prop:Type;DocAuthor;DocTitle;DocSubject;DocComments;Size;Write"}};
    for (const auto &v : kValors)
        if (!EscriuText(c.h, v[0], v[1])) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Undoing.

int DesfesEnllacExtensio(const char *extensio, uint32_t opcions, const char *id_programa)
{
    // Runs first, from the copy in the user's key. The record applied next has the last word
    // wherever it holds something for the same values.
    RestauraAplicacioUsuari(extensio);
    std::string entrada_antiga;
    DesfesRegistre(extensio, entrada_antiga);
    Clau c;
    // What remains after the record was applied. A "Talvera.bak" that the record took away no
    // longer appears here; one still present gives the extension its former class back.
    if (c.Obre(HKEY_CLASSES_ROOT, std::string(".") + Text(extensio), KEY_ALL_ACCESS)) {
        std::string dades;
        DWORD tipus = REG_NONE;
        bool es_text = LlegeixValor(c.h, kValorCopia, dades, &tipus) && (tipus == REG_SZ || tipus == REG_EXPAND_SZ);
        std::string copia;
        if (es_text) LlegeixText(c.h, kValorCopia, copia);
        if (!copia.empty()) {
            if (!EscriuText(c.h, nullptr, copia)) return 0;
        } else {
            std::string actual;
            // Without a copy, the class is cleared only if it is still the product's. A class that
            // another program has set since is left alone.
            if (LlegeixText(c.h, nullptr, actual) && !Buit(id_programa) && actual == id_programa)
                RegDeleteValueA(c.h, nullptr);
        }
        // Removed only after the former class is in place; the failed write above returns before
        // reaching it.
        if (es_text) EsborraValorISubclau(c.h, kValorCopia);
    }
    // Only an entry that still names one of the product's programs goes: another program's stays.
    char entrada[kCami] = "";
    if ((opcions & OPCIO_REGISTRE_CLASSE) && GetProfileStringA("Extensions", extensio, "", entrada, sizeof entrada) &&
        EsEntradaExtensionsProducte(entrada, extensio))
        WriteProfileStringA("Extensions", extensio, entrada_antiga.empty() ? nullptr : entrada_antiga.c_str());
    // Called for each extension, but it removes the section or the record only once nothing is
    // left in them.
    DesfesSeccioExtensions();
    return 1;
}

int DesfesEnllacosExtensions(void)
{
    TAULA_EXTENSIONS *taula = static_cast<TAULA_EXTENSIONS *>(calloc(1, sizeof(TAULA_EXTENSIONS)));
    if (!taula) {
        MostraErrorMancaMemoria();
        return 0;
    }
    // The folders are empty because nothing is registered from this table. It serves as the list
    // of extensions with their options and ProgIDs.
    OmpleTaulaExtensions(taula, "", "", "", 0);
    for (FILA_EXTENSIO &f : taula->Fila) {
        // Rows that were not filled have a null extension and are passed over. Each row is
        // released as soon as it has been undone.
        if (f.Extensio) DesfesEnllacExtensio(f.Extensio, f.OpcionsRegistre, f.IdPrograma);
        AlliberaFilaExtensio(&f);
    }
    free(taula);
    // One notice after the last row, so that Explorer reads the associations again once and not
    // for each extension.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The uninstall entry and the product key.

int RegistraDesinstalacio(const char *nom_visible, const char *nom_clau, const char *dir_programa,
                          const char *nom_instalador, const char *versio)
{
    const std::string clau = std::string(kClauDesinstalacio) + "\\" + Text(nom_clau);
    // A failed installation puts back the entry it found, or takes its own away.
    AnotaEstatClau(HKEY_LOCAL_MACHINE, clau.c_str());
    // Shows the box with the key and the first recorded cause, and gives the value 1 that the
    // caller returns. It reads g_error_registre at the moment it is called.
    auto falla = [&clau]() {
        MostraFalladaInstalacio(("HKEY_LOCAL_MACHINE\\" + clau).c_str(), TextErrorSistema(DWORD(g_error_registre)));
        return 1;
    };
    Clau c;
    g_error_registre = ERROR_SUCCESS;
    // A new key is created, closed and opened again, so that both roads go on with a handle that
    // has the same rights.
    if (!c.Obre(HKEY_LOCAL_MACHINE, clau, KEY_WRITE | KEY_READ)) {
        bool feta = c.Crea(HKEY_LOCAL_MACHINE, clau);
        c.Tanca();
        if (!feta || !c.Obre(HKEY_LOCAL_MACHINE, clau, KEY_WRITE | KEY_READ)) return falla();
    }
    // The eight bytes more leave room for ".exe", which is appended to a path that may already
    // fill kCami.
    char instalador[kCami + 8];
    CopiaCadenaAcotada(instalador, Text(nom_instalador).c_str(), kCami);
    ComposaCamiFitxer(Text(dir_programa).c_str(), instalador, false);
    // Copied before the extension is added, because ModifyPath is written with the name as it was
    // given.
    const std::string sense_extensio = instalador;
    AfegeixExtensioSiCal(instalador, "exe");
    char carpeta[kCami];
    CopiaCadenaAcotada(carpeta, Text(dir_programa).c_str(), kCami);
    // The commands quote the installer and its folder: a folder with blanks would otherwise run another
    // program and cut the folder short.
    const std::string desinstala = OrdrePrograma(instalador) + " " + ArgumentDirectoriTreball(carpeta) + " /UNINSTALL";
    const std::string adreca = kAdrecaWeb;
    // A support contact set for this product takes the place of the general one.
    const std::string contacte = Buit(ContacteSuportTecnic) ? std::string(kContacte) : ContacteSuportTecnic;
    const std::string valors[][2] = {{"UninstallString", desinstala},
                                     {"DisplayName", Text(nom_visible)},
                                     {"ModifyPath", OrdrePrograma(sense_extensio.c_str())},
                                     {"DisplayIcon", instalador},
                                     {"DisplayVersion", Text(versio)},
                                     {"URLInfoAbout", adreca},
                                     {"URLUpdateInfo", adreca},
                                     {"HelpLink", adreca},
                                     {"Contact", contacte},
                                     {"Publisher", kEditor}};
    // Cleared again so that a failure reported below comes from these values and not from opening
    // the key.
    g_error_registre = ERROR_SUCCESS;
    for (const auto &v : valors)
        if (!EscriuText(c.h, v[0].c_str(), v[1])) return falla();
    // Forces the entry to disk now. A disk that refuses it is then reported as a failure of this
    // step, while the installation can still be undone.
    if (AnotaErrorRegistre(RegFlushKey(c.h)) != ERROR_SUCCESS) return falla();
    return 0;
}

int ExisteixDesinstalacio(const char *nom_clau)
{
    return !Buit(nom_clau) && ExisteixClau(HKEY_LOCAL_MACHINE, std::string(kClauDesinstalacio) + "\\" + Text(nom_clau)) ? 1 : 0;
}

int LlegeixCarpetaDesinstalacio(const char *nom_clau, char *carpeta, size_t mida)
{
    if (!carpeta || !mida) return 1;
    // The caller's buffer is emptied at once, so it holds a valid text on the roads that return 1
    // after this point.
    carpeta[0] = 0;
    std::string ordre;
    if (Buit(nom_clau) ||
        !LlegeixText(HKEY_LOCAL_MACHINE, std::string(kClauDesinstalacio) + "\\" + Text(nom_clau), "UninstallString", ordre))
        return 1;
    // "/DT=" and the program folder, quoted ("folder") or, as earlier installers wrote it, bare up to the
    // uninstall switch that ends the line.
    size_t dt = std::string::npos;
    // Finds the first "/DT=" whatever its case and leaves dt just after the four characters. The
    // condition on i keeps the comparison inside the text.
    for (size_t i = 0; i + 4 <= ordre.size() && dt == std::string::npos; i++)
        if (_strnicmp(ordre.c_str() + i, "/DT=", 4) == 0) dt = i + 4;
    if (dt == std::string::npos) return 1;
    std::string valor;
    // For /DT="C:\My Maps" /UNINSTALL the folder is what lies between the quotes, C:\My Maps. A
    // missing closing quote means a damaged command and gives 1.
    if (dt < ordre.size() && ordre[dt] == '"') {
        size_t fi = ordre.find('"', dt + 1);
        if (fi == std::string::npos) return 1;
        valor = ordre.substr(dt + 1, fi - dt - 1);
    } else {
        valor = ordre.substr(dt);
        size_t fi = std::string::npos;
        // The loop does not stop at the first match, so the last switch on the line counts: the
        // bare folder may itself contain such a text. 11 is the length of " /UNINSTALL" with its
        // blank.
        for (size_t i = 0; i + 11 <= valor.size(); i++)
            if (_strnicmp(valor.c_str() + i, " /UNINSTALL", 11) == 0) fi = i;
        if (fi != std::string::npos) valor.resize(fi);
        while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.pop_back();
    }
    // A folder that does not fit with its terminator is refused and not cut short, since a
    // shortened path would name another folder.
    if (valor.empty() || valor.size() >= mida) return 1;
    CopiaCadenaAcotada(carpeta, valor.c_str(), mida);
    return 0;
}

namespace {
// The folders outside the program folder that the installation made, one path after another.
const char kValorCarpetes[] = "TalveraFoldersMade";
const char kSeparadorCarpetes = '|'; // no Windows path holds it
} // namespace

std::vector<std::string> LlegeixCarpetesFetesInstalacio(const char *nom_clau, bool *registrades)
{
    std::vector<std::string> carpetes;
    std::string text;
    const bool hi_son = !Buit(nom_clau) && LlegeixText(HKEY_LOCAL_MACHINE, std::string(kClauDesinstalacio) + "\\" +
                                                                             Text(nom_clau), kValorCarpetes, text);
    // Tells an entry without the value from one whose list is empty: both return no folders, but
    // only the second sets the flag to true.
    if (registrades) *registrades = hi_son;
    // "C:\A|C:\B" gives C:\A up to position 4 and goes on from 5. Empty pieces between two bars,
    // or after the last one, are skipped.
    for (size_t inici = 0; hi_son && inici < text.size();) {
        size_t fi = text.find(kSeparadorCarpetes, inici);
        if (fi == std::string::npos) fi = text.size();
        if (fi > inici) carpetes.push_back(text.substr(inici, fi - inici));
        inici = fi + 1;
    }
    return carpetes;
}

int EscriuCarpetesFetesInstalacio(const char *nom_clau, const std::vector<std::string> &carpetes)
{
    const std::string clau = std::string(kClauDesinstalacio) + "\\" + Text(nom_clau);
    std::string text;
    // An empty list is written as an empty text, which the reader reports as recorded with no
    // folders.
    for (const std::string &c : carpetes) text += (text.empty() ? "" : std::string(1, kSeparadorCarpetes)) + c;
    Clau c;
    g_error_registre = ERROR_SUCCESS;
    // The key is opened, not created, so the uninstall entry must have been written before by
    // RegistraDesinstalacio.
    if (!c.Obre(HKEY_LOCAL_MACHINE, clau, KEY_WRITE | KEY_READ) || !EscriuText(c.h, kValorCarpetes, text) ||
        AnotaErrorRegistre(RegFlushKey(c.h)) != ERROR_SUCCESS) {
        MostraFalladaInstalacio(("HKEY_LOCAL_MACHINE\\" + clau).c_str(), TextErrorSistema(DWORD(g_error_registre)));
        return 1;
    }
    return 0;
}

int EsborraDesinstalacio(const char *nom_clau)
{
    const std::string clau = std::string(kClauDesinstalacio) + "\\" + Text(nom_clau);
    {
        Clau c;
        // An entry that is not there counts as removed, and 0 is returned.
        if (!c.Obre(HKEY_LOCAL_MACHINE, clau, KEY_ALL_ACCESS)) return 0;
        for (const char *valor : {"UninstallString", "DisplayName", "ModifyPath", "DisplayVersion", "URLInfoAbout",
                                  "URLUpdateInfo", "HelpLink", "Contact", "Publisher"})
            EsborraValorISubclau(c.h, valor);
    }
    Clau pare;
    if (!pare.Obre(HKEY_LOCAL_MACHINE, kClauDesinstalacio, KEY_ALL_ACCESS)) return 1;
    // The block above has closed the key by now. RegDeleteKeyA takes the key with the values it
    // still has, but refuses one that has subkeys.
    RegDeleteKeyA(pare.h, Text(nom_clau).c_str());
    return 0;
}

int ExisteixRegistreEnllacos(void)
{
    // One hive is enough: with only the current user's choices registered, the machine's record
    // may not exist.
    return ExisteixClau(HKEY_LOCAL_MACHINE, kClauRegistre) || ExisteixClau(HKEY_CURRENT_USER, kClauRegistre) ? 1 : 0;
}

// To be switched on before the associations are registered, since AnotaEstatPerDesfer looks at it
// on each call.
void DesfesValorsEnllacos(int desfes) { g_desfa_valors = desfes != 0; }

void AnotaEstatClau(HKEY arrel, const char *cami)
{
    // The key's values as they are now, or that it is absent.
    const std::string clau = Text(cami);
    // Starts as "absent" and turns to "1" if the key opens. The order of the fields is the one
    // that step 'C' of FesPasDesfer reads.
    std::vector<std::string> pas = {CodiArrel(arrel), clau, "0"};
    Clau c;
    if (c.Obre(arrel, clau, KEY_READ)) pas[2] = "1";
    // An absent key goes with the keys above it that the run will make.
    for (size_t fi = 0; pas[2] == "0" && fi != std::string::npos;) {
        fi = clau.find('\\', fi + 1);
        const std::string part = clau.substr(0, fi);
        // For an absent key the step is 'K' on the topmost missing part, so that the keys above it
        // that the run makes go as well.
        if (!ExisteixClau(arrel, part)) return AnotaPasDesfer('K', {CodiArrel(arrel), part});
    }
    for (DWORD i = 0; pas[2] == "1"; i++) {
        char nom[16384];
        DWORD mida_nom = sizeof nom;
        if (RegEnumValueA(c.h, i, nom, &mida_nom, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string dades;
        DWORD tipus = REG_NONE;
        // Three fields per value, with the type in decimal and the data as raw bytes;
        // AnotaPasDesfer turns them into hexadecimal.
        if (LlegeixValor(c.h, nom, dades, &tipus)) pas.insert(pas.end(), {nom, std::to_string(tipus), dades});
    }
    c.Tanca();
    AnotaPasDesfer('C', pas);
}

// One step covers the whole registration. It is enough because a run that found no record makes
// the record itself, and undoing from it leads back to the state before the run.
void AnotaDesferEnllacosNous(void) { AnotaPasDesfer('A', {}); }

int DesfesPasDiariRegistre(char tipus, const char *linia)
{
    // The test for zero is needed because strchr also finds the terminator of its text. 0 tells
    // the caller that the line was not carried out here.
    if (!linia || !strchr("KVCPAF", tipus) || !tipus) return 0;
    std::vector<std::string> camps;
    const std::string text = linia;
    // "Up to and including" the end, so that an empty last field is not lost: "71787a," gives
    // "qxz" and an empty text, which for step 'P' means that there was no entry before. 'A' and
    // 'F' have no fields and their "-" is not decoded.
    for (size_t inici = 0; tipus != 'A' && tipus != 'F' && inici <= text.size();) {
        size_t fi = text.find(',', inici);
        if (fi == std::string::npos) fi = text.size();
        std::string camp;
        if (!DeHexadecimal(text.substr(inici, fi - inici), camp)) return 0; // a line cut short: no step
        camps.push_back(camp);
        inici = fi + 1;
    }
    FesPasDesfer(tipus, camps);
    return 1;
}

namespace {
// The hives stay open while the run's changes go back, so that they are written once at the end, where a
// write the disk refuses is seen and reported rather than dropped with the last handle.
std::vector<std::pair<HKEY, HKEY>> g_hives_desfer; // the root, its open handle
} // namespace

void ComencaDesferRegistre(void)
{
    for (HKEY arrel : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY h = nullptr;
        // Only handles that were opened are kept. EscriuRegistreDesfet must follow, since that is
        // where they are flushed and closed.
        if (RegOpenKeyExA(arrel, nullptr, 0, KEY_READ, &h) == ERROR_SUCCESS) g_hives_desfer.push_back({arrel, h});
    }
}

int EscriuRegistreDesfet(void)
{
    for (auto [arrel, h] : g_hives_desfer) {
        // A failed flush is noted like a failed step, but an earlier failure of a step keeps its
        // place in the report.
        AnotaErrorDesfer(RegFlushKey(h), NomComplet(arrel, ""));
        RegCloseKey(h);
    }
    g_hives_desfer.clear();
    // Copied and cleared before the box is shown, so that the next undo starts without an old
    // error. Returns 0 if the whole undo went through and 1 after reporting.
    const LONG error = g_error_desfer;
    const std::string objecte = g_objecte_desfer;
    g_error_desfer = ERROR_SUCCESS;
    g_objecte_desfer.clear();
    if (error == ERROR_SUCCESS) return 0;
    std::string text = FormataMissatge(10086, objecte.c_str());
    const std::string causa = TextErrorSistema(DWORD(error));
    if (!causa.empty()) text += "\n" + causa;
    MostraMissatgeError(text.c_str());
    return 1;
}

int EscriuClauSetup(const char *text)
{
    Clau c;
    if (!c.Obre(HKEY_LOCAL_MACHINE, kClauProducte, KEY_WRITE | KEY_READ)) {
        if (!c.Crea(HKEY_LOCAL_MACHINE, kClauProducte)) return 1;
        c.Tanca();
        if (!c.Obre(HKEY_LOCAL_MACHINE, kClauProducte, KEY_WRITE | KEY_READ)) return 1;
    }
    EscriuText(c.h, "setup", Text(text));
    return 0;
}

int LlegeixClauSetup(char *text, size_t max_longitud)
{
    Clau c;
    if (!c.Obre(HKEY_LOCAL_MACHINE, kClauProducte, KEY_READ)) {
        if (text) text[0] = 0;
        return 1;
    }
    std::string valor;
    // max_longitud does not count the terminator, so the buffer must have max_longitud + 1 bytes.
    // If the key is there but holds no such text, the buffer is left as it was.
    if (text && LlegeixText(c.h, "setup", valor)) CopiaCadenaAcotada(text, valor.c_str(), max_longitud + 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The dialog "DialegEnllacExtensions": five rows a page, nine pages; OK only once the last page was seen.

namespace {

constexpr int kFilesPlana = 5;
// Rounded up: 43 rows give (43 + 4) / 5 = 9 pages, the last with three rows and two empty slots.
constexpr int kPlanes = (N_FILES_EXTENSIONS + kFilesPlana - 1) / kFilesPlana;

// Controls of a row slot k.
constexpr int IdIcona(int k) { return 141 + k; }
// The ids of neighbouring families touch: titles take 100 to 104 and the present programs start at
// 105. More than five rows a page would make ids collide, as slot 5 would have title 105.
constexpr int IdTitol(int k) { return 100 + k; }
// The three buttons of a slot must have consecutive ids, 412 to 414 for slot 0 and 422 to 424 for
// slot 1, because CheckRadioButton works on a range from the first to the last.
constexpr int IdEnllaca(int k) { return 412 + 10 * k; }
constexpr int IdConserva(int k) { return 413 + 10 * k; }
constexpr int IdNoEnllacis(int k) { return 414 + 10 * k; }
constexpr int IdOpcions(int k) { return 116 + k; }
constexpr int IdActual(int k) { return 105 + k; }
constexpr int IdAfegeix(int k) { return 121 + k; }
constexpr int IdObreAmb(int k) { return 126 + k; }
constexpr int kIdExplicacio = 200, kIdPlana = 170, kIdEnrere = 300, kIdEndavant = 301;
constexpr int kIdMostraTotes = 171, kIdMostraTalvera = 172, kIdSobreescriuUsuari = 173;
constexpr int kIdTotsUsuaris = 180, kIdUsuariActual = 181;

compat::DialogTemplate PlantillaEnllacExtensions()
{
    compat::DialogTemplate t;
    // Must be the name that EnllacaExtensions passes to DialogBoxParamA.
    t.name = "DialegEnllacExtensions";
    t.caption = "";
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 400;
    t.cy = 320;
    t.items.push_back({"Static", "", kIdExplicacio, SS_LEFT, 7, 5, 386, 22});
    for (int k = 0; k < kFilesPlana; k++) {
        // Each slot is 46 units high. The last starts at 30 + 46 * 4 = 214 and its lowest control
        // ends at 257, just above the check boxes at 262.
        int y = 30 + 46 * k;
        // WS_GROUP on the icon closes the group of the slot before, and the first radio button
        // opens a new one. Without these marks the automatic radio buttons of different rows would
        // switch each other off.
        t.items.push_back({"Static", "", IdIcona(k), SS_ICON | WS_GROUP, 7, y, 20, 20});
        t.items.push_back({"Static", "", IdTitol(k), SS_LEFT, 32, y, 361, 9});
        t.items.push_back(
            {"Button", "", IdEnllaca(k), BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 32, y + 11, 150, 10});
        t.items.push_back({"Static", "", IdOpcions(k), SS_LEFT, 185, y + 11, 208, 9});
        t.items.push_back({"Button", "", IdConserva(k), BS_AUTORADIOBUTTON, 32, y + 22, 150, 10});
        t.items.push_back({"Static", "", IdActual(k), SS_LEFT, 185, y + 22, 208, 9});
        t.items.push_back({"Static", "", IdAfegeix(k), SS_LEFT, 44, y + 33, 138, 9});
        t.items.push_back({"Static", "", IdObreAmb(k), SS_LEFT, 185, y + 33, 110, 9});
        t.items.push_back({"Button", "", IdNoEnllacis(k), BS_AUTORADIOBUTTON, 298, y + 33, 95, 10});
    }
    t.items.push_back({"Button", "", kIdMostraTotes, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 7, 262, 190, 10});
    t.items.push_back({"Button", "", kIdMostraTalvera, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 274, 190, 10});
    t.items.push_back({"Button", "", kIdSobreescriuUsuari, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 286, 386, 10});
    t.items.push_back({"Button", "", kIdTotsUsuaris, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 205, 262, 188, 10});
    t.items.push_back({"Button", "", kIdUsuariActual, BS_AUTORADIOBUTTON, 205, 274, 188, 10});
    t.items.push_back({"Static", "", kIdPlana, SS_LEFT | WS_GROUP, 7, 302, 60, 9});
    t.items.push_back({"Button", "<<", kIdEnrere, BS_PUSHBUTTON | WS_TABSTOP, 70, 300, 30, 14});
    t.items.push_back({"Button", ">>", kIdEndavant, BS_DEFPUSHBUTTON | WS_TABSTOP, 104, 300, 30, 14});
    t.items.push_back({"Button", "", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 289, 300, 50, 14});
    t.items.push_back({"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 343, 300, 50, 14});
    return t;
}

const compat::DialogRegistration kPlantillaEnllacExtensions([] { return PlantillaEnllacExtensions(); });

// The dialog's state, set at initialisation.
TAULA_EXTENSIONS *g_taula = nullptr;
// Pages count from 1 and rows from 0. Both are changed together in CanviaPlana.
int g_plana = 1;
int g_primera_fila = 0;

void PosaBotoPerDefecte(HWND dialeg, int id)
{
    // Callers move the default and the focus away before they disable a button, since a disabled
    // control that has the focus leaves the keyboard without effect.
    SendMessageA(dialeg, DM_SETDEFID, WPARAM(id), 0);
    SetFocus(GetDlgItem(dialeg, id));
}

void EscriuPlana(HWND dialeg)
{
    PosaTextControl(dialeg, kIdPlana, FormataText("%s %hd/%hd", TextInstalador(11814).c_str(), short(g_plana), short(kPlanes)));
}

// 173 as at the start: disabled, unless a row has an Explorer choice of the user: then enabled and checked.
void PosaSobreescriuUsuari(HWND dialeg)
{
    // Needs g_taula, so it runs after the dialog has stored the table. It also serves to bring the
    // box back when the user returns from "current user" to "all users".
    bool alguna = false;
    for (const FILA_EXTENSIO &f : g_taula->Fila)
        if (f.BitsUsuari & BITS_USUARI_TE_APLICACIO) alguna = true;
    ActivaControl(dialeg, kIdSobreescriuUsuari, alguna);
    if (alguna) CheckDlgButton(dialeg, kIdSobreescriuUsuari, BST_CHECKED);
}

void CanviaPlana(HWND dialeg, int plana)
{
    g_plana = plana;
    // Page 1 starts at row 0 and page 3 at 3 * 5 - 5 = 10. The state of the arrow buttons is left
    // to the caller.
    g_primera_fila = plana * kFilesPlana - kFilesPlana;
    EscriuPlana(dialeg);
    MostraPlanaExtensions(dialeg, g_taula->Fila, g_primera_fila, int(g_taula->NomesUsuariActual & 1));
}

} // namespace

void MostraFilaExtensio(HWND dialeg, FILA_EXTENSIO *fila, int k, int usuari_actual)
{
    // For the current user alone there is no open-with verb to add, so "keep" would do nothing;
    // the row is changed to "do not link". The change is made in the table itself and stays when
    // the user goes back to all users.
    if (usuari_actual && (fila->EstatEnllac & ESTAT_ENLLAC_TRIES) == ESTAT_ENLLAC_CONSERVA)
        fila->EstatEnllac = (fila->EstatEnllac & ~uint32_t(ESTAT_ENLLAC_TRIES)) | ESTAT_ENLLAC_NO_ENLLACA;

    SendDlgItemMessageA(dialeg, IdIcona(k), STM_SETICON,
                        WPARAM(fila->NomIcona ? LoadIconA(GetModuleHandleA(nullptr), fila->NomIcona) : nullptr), 0);
    PosaTextControl(dialeg, IdTitol(k), FormataMissatge(10601, Text(fila->Descripcio).c_str()));
    PosaTextControl(dialeg, IdEnllaca(k), usuari_actual ? TextInstalador(10607) : TextInstalador(10606) + ":");
    PosaTextControl(dialeg, IdOpcions(k), usuari_actual ? std::string() : Text(fila->TextOpcions));

    const std::string obre_amb = TextInstalador(kObreAmb) + " " + Text(fila->NomPrograma);
    // The texts of a present program are shown only if it is known, can be kept and the
    // registration is for all users. Otherwise the slot gets neutral texts, and the controls are
    // hidden or disabled further down.
    const bool sense_actual =
        !fila->ProgramaActual || (fila->EstatEnllac & ESTAT_ENLLAC_RES_A_CONSERVAR) || usuari_actual;
    if (sense_actual) {
        PosaTextControl(dialeg, IdConserva(k), TextInstalador(10605));
        PosaTextControl(dialeg, IdActual(k), obre_amb);
        PosaTextControl(dialeg, IdAfegeix(k), obre_amb);
        PosaTextControl(dialeg, IdObreAmb(k), "");
    } else {
        char actual[kCami];
        CopiaCadenaAcotada(actual, fila->ProgramaActual, sizeof actual);
        // Shortened in a copy: the row keeps the full path.
        EscurcaCamiPerMostrar(actual, 38);
        PosaTextControl(dialeg, IdConserva(k), TextInstalador(10603));
        PosaTextControl(dialeg, IdActual(k), actual);
        PosaTextControl(dialeg, IdAfegeix(k), TextInstalador(10604));
        PosaTextControl(dialeg, IdObreAmb(k),
                      FormataText("%s %s", TextInstalador(kObreAmb).c_str(), Text(fila->NomPrograma).c_str()));
    }
    const bool conserva = !(fila->EstatEnllac & ESTAT_ENLLAC_RES_A_CONSERVAR) && !usuari_actual;
    ActivaControl(dialeg, IdConserva(k), conserva);
    for (int id : {IdActual(k), IdAfegeix(k), IdObreAmb(k)}) MostraControl(dialeg, id, conserva);

    PosaTextControl(dialeg, IdNoEnllacis(k), TextInstalador(fila->ProgramaActual ? 11803 : 11802));
    ActivaControl(dialeg, IdEnllaca(k), true);
    // Rows with the bit ESTAT_ENLLAC_SEMPRE cannot be left without a link, so this button is
    // disabled for them.
    ActivaControl(dialeg, IdNoEnllacis(k), !(fila->EstatEnllac & ESTAT_ENLLAC_SEMPRE));

    // "Link" is the mark unless the row's choice says otherwise. The range passed below clears the
    // other two buttons of the slot.
    int marcat = IdEnllaca(k);
    if ((fila->EstatEnllac & ESTAT_ENLLAC_TRIES) == ESTAT_ENLLAC_CONSERVA)
        marcat = IdConserva(k);
    else if ((fila->EstatEnllac & ESTAT_ENLLAC_TRIES) == ESTAT_ENLLAC_NO_ENLLACA)
        marcat = IdNoEnllacis(k);
    CheckRadioButton(dialeg, IdEnllaca(k), IdNoEnllacis(k), marcat);
}

void BuidaFilaExtensio(HWND dialeg, int k)
{
    // For slots past the last row, the last two of page nine. The buttons are unmarked as well as
    // disabled, so that no choice of the page shown before remains visible.
    SendDlgItemMessageA(dialeg, IdIcona(k), STM_SETICON, 0, 0);
    for (int id : {IdTitol(k), IdEnllaca(k), IdOpcions(k), IdConserva(k), IdActual(k), IdAfegeix(k), IdObreAmb(k),
                   IdNoEnllacis(k)})
        PosaTextControl(dialeg, id, "");
    for (int id : {IdEnllaca(k), IdConserva(k), IdNoEnllacis(k)}) {
        CheckDlgButton(dialeg, id, BST_UNCHECKED);
        ActivaControl(dialeg, id, false);
    }
}

void MostraPlanaExtensions(HWND dialeg, FILA_EXTENSIO *files, int primera_fila, int usuari_actual)
{
    for (int k = 0; k < kFilesPlana; k++) {
        // Slot k shows row primera_fila + k; slots outside the table are emptied.
        int fila = primera_fila + k;
        if (fila >= 0 && fila < N_FILES_EXTENSIONS)
            MostraFilaExtensio(dialeg, &files[fila], k, usuari_actual);
        else
            BuidaFilaExtensio(dialeg, k);
    }
}

INT_PTR CALLBACK ProcDialegEnllacExtensions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        // The table comes from EnllacaExtensions through DialogBoxParamA and has to outlive the
        // dialog. The choices are written straight into its rows.
        g_taula = reinterpret_cast<TAULA_EXTENSIONS *>(lparam);
        SetWindowTextA(dialeg, TextInstalador(10600).c_str());
        PosaTextControl(dialeg, kIdExplicacio, TextInstalador(10608) + TextInstalador(10609));
        PosaTextControl(dialeg, IDOK, TextInstalador(521));
        PosaTextControl(dialeg, IDCANCEL, TextInstalador(522));
        PosaTextControl(dialeg, kIdMostraTotes, TextInstalador(10952));
        PosaTextControl(dialeg, kIdMostraTalvera, TextInstalador(10953));
        PosaTextControl(dialeg, kIdSobreescriuUsuari, TextInstalador(10954));
        PosaTextControl(dialeg, kIdTotsUsuaris, TextInstalador(10950));
        PosaTextControl(dialeg, kIdUsuariActual, TextInstalador(10951));
        CheckDlgButton(dialeg, kIdMostraTotes, DonaMostrarExtensionsExplorador() ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialeg, kIdMostraTalvera, BST_CHECKED);
        PosaSobreescriuUsuari(dialeg);
        CheckRadioButton(dialeg, kIdTotsUsuaris, kIdUsuariActual, kIdTotsUsuaris);
        g_taula->NomesUsuariActual &= ~uint32_t(1);
        // OK stays disabled until the last page has been shown, so that the user has seen all the
        // rows before accepting.
        ActivaControl(dialeg, IDOK, false);
        ActivaControl(dialeg, kIdEnrere, false);
        CanviaPlana(dialeg, 1);
        PosaBotoPerDefecte(dialeg, kIdEndavant);
        // FALSE because the focus has just been set by hand; TRUE would let the dialog manager
        // move it to the first control.
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (id == kIdEndavant) {
            if (g_plana >= kPlanes) return TRUE;
            if (g_plana == 1) ActivaControl(dialeg, kIdEnrere, true);
            // Arriving at the last page enables OK and gives it the focus before the forward
            // button is disabled. OK is not disabled again when the user goes back.
            if (g_plana + 1 == kPlanes) {
                ActivaControl(dialeg, IDOK, true);
                PosaBotoPerDefecte(dialeg, IDOK);
                ActivaControl(dialeg, kIdEndavant, false);
            }
            CanviaPlana(dialeg, g_plana + 1);
            return TRUE;
        }
        if (id == kIdEnrere) {
            if (g_plana <= 1) return TRUE;
            // Going back to page 1 passes the default to the forward button before this one is
            // disabled.
            if (g_plana - 1 == 1) {
                PosaBotoPerDefecte(dialeg, kIdEndavant);
                ActivaControl(dialeg, kIdEnrere, false);
            }
            // Leaving the last page enables the forward button again and makes this one the
            // default, unless page 1 is next, where it has just been disabled.
            if (g_plana == kPlanes) {
                ActivaControl(dialeg, kIdEndavant, true);
                if (g_plana - 1 != 1) PosaBotoPerDefecte(dialeg, kIdEnrere);
            }
            CanviaPlana(dialeg, g_plana - 1);
            return TRUE;
        }
        // A click on a radio button of slot k sets the choice in the row that the slot shows. The
        // button paints itself, so the page need not be drawn again.
        for (int k = 0; k < kFilesPlana; k++) {
            uint32_t tria = 0;
            if (id == IdEnllaca(k))
                tria = ESTAT_ENLLAC_ENLLACA;
            else if (id == IdConserva(k))
                tria = ESTAT_ENLLAC_CONSERVA;
            else if (id == IdNoEnllacis(k))
                tria = ESTAT_ENLLAC_NO_ENLLACA;
            if (!tria) continue;
            int fila = g_primera_fila + k;
            if (fila < N_FILES_EXTENSIONS) {
                FILA_EXTENSIO &f = g_taula->Fila[fila];
                // Only the bits of the choice change; those that say whether something can be kept
                // or the link is forced stay.
                f.EstatEnllac = (f.EstatEnllac & ~uint32_t(ESTAT_ENLLAC_TRIES)) | tria;
            }
            return TRUE;
        }
        switch (id) {
        case kIdTotsUsuaris:
            g_taula->NomesUsuariActual &= ~uint32_t(1);
            // The page is drawn again because the texts and the enabled buttons depend on whom the
            // registration is for.
            CanviaPlana(dialeg, g_plana);
            PosaSobreescriuUsuari(dialeg);
            return TRUE;
        case kIdUsuariActual:
            g_taula->NomesUsuariActual |= 1;
            ActivaControl(dialeg, kIdSobreescriuUsuari, false);
            CanviaPlana(dialeg, g_plana);
            return TRUE;
        case IDOK:
            // The boxes are turned into bits of the rows only on OK, and the Explorer setting is
            // changed only here, so cancelling leaves both alone.
            if (IsDlgButtonChecked(dialeg, kIdMostraTalvera) == BST_CHECKED)
                for (FILA_EXTENSIO &f : g_taula->Fila) f.BitsUsuari |= BITS_USUARI_MOSTRA_EXTENSIO;
            CanviaMostrarExtensionsExplorador(IsDlgButtonChecked(dialeg, kIdMostraTotes) == BST_CHECKED);
            if (IsDlgButtonChecked(dialeg, kIdSobreescriuUsuari) == BST_CHECKED)
                for (FILA_EXTENSIO &f : g_taula->Fila)
                    if (f.BitsUsuari & BITS_USUARI_TE_APLICACIO) f.BitsUsuari |= BITS_USUARI_TREU_APLICACIO;
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int EnllacaExtensions(const char *nom_producte, const char *dir_programa, const char *dir_configuracio, uint32_t flags)
{
    TAULA_EXTENSIONS *taula = static_cast<TAULA_EXTENSIONS *>(calloc(1, sizeof(TAULA_EXTENSIONS)));
    if (!taula) {
        MostraErrorMancaMemoria();
        return IDCANCEL;
    }
    OmpleTaulaExtensions(taula, nom_producte, dir_programa, dir_configuracio, (flags & ENLLACA_WIN32_COMPLET) ? 1 : 0);
    // Only the open-with verb for everything but the product's own packages.
    if (flags & (ENLLACA_NOMES_OBRE_AMB | ENLLACA_NOMES_OBRE_AMB_2))
        for (int i = 0; i < N_FILES_EXTENSIONS; i++)
            if (i != 1 && i != 2) taula->Fila[i].OpcionsRegistre = OPCIO_REGISTRE_OBRE_AMB;

    // Without a question the registration goes ahead as if OK had been pressed.
    INT_PTR resultat = IDOK;
    if (flags & ENLLACA_PREGUNTA) {
        resultat = DialogBoxParamA(GetModuleHandleA(nullptr), "DialegEnllacExtensions", GetActiveWindow(),
                                   ProcDialegEnllacExtensions, reinterpret_cast<LPARAM>(taula));
        // The table is released at the end of this function, so the dialog's pointer to it is
        // dropped.
        g_taula = nullptr;
    } else {
        for (FILA_EXTENSIO &f : taula->Fila) {
            // The same bits that the dialog sets when its two boxes, show the extensions and
            // replace the user's choice, are left checked.
            f.BitsUsuari |= BITS_USUARI_MOSTRA_EXTENSIO;
            if (f.BitsUsuari & BITS_USUARI_TE_APLICACIO) f.BitsUsuari |= BITS_USUARI_TREU_APLICACIO;
        }
    }

    // A row that cannot be written whole stops the registration with one box naming its key.
    std::string fallada;
    HiveObert maquina(HKEY_CLASSES_ROOT), usuari(HKEY_CURRENT_USER);
    // Cleared just before the writes, so that comprova sees the errors of this registration alone.
    g_error_registre = ERROR_SUCCESS;
    auto comprova = [&](const FILA_EXTENSIO &f, HKEY arrel, const char *prefix) {
        // True only for the first failure, whose key goes to the text of the box; the loops stop
        // on it. It depends on the errors that the write functions leave in g_error_registre, not
        // on their results.
        if (g_error_registre == ERROR_SUCCESS || !fallada.empty()) return false;
        fallada = std::string(arrel == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER\\" : "HKEY_CLASSES_ROOT\\") + prefix +
                  Text(f.Extensio);
        return true;
    };
    if (resultat == IDOK) {
        if (taula->NomesUsuariActual & 1) {
            for (FILA_EXTENSIO &f : taula->Fila) {
                // For the current user just the Explorer choice is written, and only for rows
                // marked to be linked. The classes, verbs and WIN.INI are not touched by this
                // loop.
                if ((f.EstatEnllac & ESTAT_ENLLAC_TRIES) == ESTAT_ENLLAC_ENLLACA)
                    EstableixAplicacioUsuari(f.Extensio, f.Programa, 1);
                if (comprova(f, HKEY_CURRENT_USER, kClauUsuariExtensions)) break;
            }
        } else {
            for (FILA_EXTENSIO &f : taula->Fila) {
                RegistraFilaExtensio(&f);
                if (comprova(f, HKEY_CLASSES_ROOT, ".")) break;
            }
        }
        // The rows qxz, qxzx and qxm. The browsers are told about those that are not marked "do
        // not link", and this comes after the registration because RegistraVisorNetscape asks
        // which program opens the extension.
        for (int i : {1, 2, 0}) {
            if (!fallada.empty()) break;
            FILA_EXTENSIO &f = taula->Fila[i];
            if ((f.EstatEnllac & ESTAT_ENLLAC_TRIES) == ESTAT_ENLLAC_NO_ENLLACA) continue;
            RegistraVisorIExplore(dir_programa, f.Descripcio, f.Extensio, f.TipusMIME);
            RegistraVisorNetscape(f.Extensio, (flags & ENLLACA_WIN32_COMPLET) ? 1 : 0, f.TipusMIME);
            // Row 2 is qxzx, the one extension that gets the document properties.
            if (i == 2) RegistraPropietatsOPC(f.Extensio);
            comprova(f, HKEY_CLASSES_ROOT, ".");
        }
        // The step commits: a hive that cannot be written now is named with the cause.
        const std::pair<const HiveObert *, const char *> hives[] = {{&maquina, "HKEY_CLASSES_ROOT"},
                                                                    {&usuari, "HKEY_CURRENT_USER"}};
        for (const auto &[hive, nom] : hives) {
            if (!fallada.empty()) break;
            // If a row has already failed, its key is the one reported and the flush is left out.
            if (AnotaErrorRegistre(hive->Escriu()) != ERROR_SUCCESS) fallada = nom;
        }
    }
    // Done on each road, also after cancelling and after a failure; the text of the failure is
    // held apart in "fallada".
    for (FILA_EXTENSIO &f : taula->Fila) AlliberaFilaExtensio(&f);
    free(taula);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    if (!fallada.empty()) {
        MostraFalladaInstalacio(fallada.c_str(), TextErrorSistema(DWORD(g_error_registre)));
        // Three results: IDOK when the associations are registered, IDCANCEL when the user
        // cancelled or the table or the dialog could not be made, and IDABORT after a failure
        // already shown to the user.
        return IDABORT;
    }
    return resultat == IDOK ? IDOK : IDCANCEL;
}
