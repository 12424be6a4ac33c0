// File associations read from the registry: which program opens a document, with what arguments, and
// the icon and content type of an extension. Registry reads that fail mean "nothing registered".
#include "general/associa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <shellapi.h>
#include <shlwapi.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"

// The order is the search order of CercaExtensioExecutable: a command that holds both ".com" and
// ".exe" is cut at ".exe". The empty last entry ends the loops, so a new extension goes before it
// and the size 6 grows here and in the header.
const char ExtensionsExecutables[6][5] = {".exe", ".pif", ".bat", ".com", ".cmd", ""};

namespace {

const char kClauAvancat[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
// The final dot is part of the key name: the extension is appended without its own, so "txt" gives
// the key ".txt" under FileExts.
const char kClauFileExts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

// The default value of a subkey as a text of at most size - 1 bytes; false when it cannot be read.
bool LlegeixValorPerDefecte(HKEY arrel, const std::string &clau, char *sortida, LONG mida)
{
    sortida[0] = 0;
    // The call overwrites the size with the length it read, so it gets a copy and mida stays valid
    // for the terminator below.
    LONG n = mida;
    if (RegQueryValueA(arrel, clau.c_str(), sortida, &n) != ERROR_SUCCESS) {
        // DonaProgramaAssociat ignores the result when it reads the verb and tests just the text,
        // so a failed read must leave it empty.
        sortida[0] = 0;
        return false;
    }
    sortida[mida - 1] = 0;
    return true;
}

// A case-blind search for the first executable extension in table order.
const char *CercaExtensioExecutable(const char *text, size_t *llarg)
{
    for (int i = 0; ExtensionsExecutables[i][0]; i++) {
        const char *p = CercaSubcadenaSenseMajuscules(text, ExtensionsExecutables[i]);
        if (p) {
            *llarg = strlen(ExtensionsExecutables[i]);
            return p;
        }
    }
    return nullptr;
}

std::string TextErrorSistemaAssocia()
{
    char text[512] = "";
    // No argument array is passed, so inserts must be ignored: a system text that holds %1 would
    // otherwise ask for one.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    return text;
}

} // namespace

int DonaMostrarExtensionsExplorador(void)
{
    HKEY clau;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kClauAvancat, 0, KEY_READ, &clau) != ERROR_SUCCESS) return 0;
    DWORD tipus = 0, valor = 1, mida = sizeof valor;
    LONG r = RegQueryValueExA(clau, "HideFileExt", nullptr, &tipus, reinterpret_cast<BYTE *>(&valor), &mida);
    RegCloseKey(clau);
    // The stored value says "hide" and the result says "show", so 0 stored gives 1. A missing
    // value, another type or another size counts as hidden.
    return r == ERROR_SUCCESS && tipus == REG_DWORD && mida == 4 && valor == 0 ? 1 : 0;
}

int CanviaMostrarExtensionsExplorador(int mostra)
{
    HKEY clau;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kClauAvancat, 0, KEY_WRITE, &clau) != ERROR_SUCCESS) return 0;
    // Inverted in the same way as the reading: mostra = 1 stores 0.
    DWORD valor = mostra ? 0 : 1;
    LONG r = RegSetValueExA(clau, "HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&valor), sizeof valor);
    RegCloseKey(clau);
    return r == ERROR_SUCCESS ? 1 : 0;
}

// Cuts an open command down to its program, in place, and hands the rest over as a heap text that
// the caller frees. With "C:\p\v.exe" /s "%1" the placeholder goes, then its empty quotes and the
// final blank; ordre ends as C:\p\v.exe without quotes and *arguments as /s. The result is 1 when
// a program remains.
int SeparaOrdreObrir(char *ordre, char **arguments)
{
    if (arguments) *arguments = nullptr;
    if (!ordre) return 0;
    size_t llarg_ext = 0;
    if (CercaExtensioExecutable(ordre, &llarg_ext)) {
        std::string s = ordre;
        int trets = 0;
        // Placeholders are taken in rising order and the search ends at the first number missing:
        // with %1 and %3 but no %2, the %3 stays.
        for (int n = 1;; n++) {
            std::string marca(1, '%');
            marca += std::to_string(n);
            if (s.find(marca) == std::string::npos) break;
            TreuTotesLesAparicions(s, marca);
            // A quoted placeholder leaves an empty pair of quotes behind, which would otherwise be
            // handed on as an argument.
            TreuTotesLesAparicions(s, "\"\"");
            trets++;
        }
        // Double blanks are squeezed when at least one placeholder went; a command without
        // placeholders keeps its own spacing.
        for (int k = 0; k < trets; k++)
            for (size_t p; (p = s.find("  ")) != std::string::npos;) s.erase(p, 1);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        size_t llarg = 0;
        // Searched again because the removals may have moved the extension. None of them can break
        // one up, as it holds no '%', quote or blank, so ext is not null here.
        const char *ext = CercaExtensioExecutable(s.c_str(), &llarg);
        size_t fi = size_t(ext - s.c_str()) + llarg;
        // A closing quote stays with the program, so that the character dropped next is the one
        // after it.
        if (fi < s.size() && s[fi] == '"') fi++;
        if (fi < s.size()) {
            // The separating character goes; the rest are the arguments.
            if (arguments && fi + 1 < s.size()) {
                *arguments = strdup(s.c_str() + fi + 1);
                if (!*arguments) MostraErrorMancaMemoria();
            }
            s.resize(fi);
        }
        // CopiaCadenaAcotada fills the rest of MAX_PATH with zeros, so ordre needs that many bytes
        // even for a short command.
        CopiaCadenaAcotada(ordre, s.c_str(), MAX_PATH);
        TreuCometes(ordre);
        return 1;
    }
    // Without an executable extension, a quoted program ends at its second quote. Here the quotes
    // stay in ordre and what follows them is dropped, with *arguments left null.
    if (ordre[0] == '"') {
        char *tanca = strchr(ordre + 1, '"');
        if (!tanca) return 0;
        tanca[1] = 0;
        return 1;
    }
    // An unquoted command is cut at its first blank; one that starts with a blank ends up empty
    // and gives 0.
    char *blanc = strchr(ordre, ' ');
    if (blanc) {
        *blanc = 0;
        return ordre[0] ? 1 : 0;
    }
    return 1;
}

// Asks the shell for the executable of an extension; programa needs MAX_PATH bytes. Failing to
// load the library or to find its function is shown to the user, while an extension without a
// program just gives 0 and an empty text.
int DonaProgramaAssociatShlwapi(char *programa, const char *extensio_amb_punt)
{
    HMODULE lib = LoadLibraryA("Shlwapi.dll");
    if (!lib) {
        std::string text = FormataMissatge(3, "Shlwapi.dll");
        text += '\n';
        text += TextErrorSistemaAssocia();
        MostraMissatgeError(text.c_str());
        return 0;
    }
    typedef HRESULT(WINAPI * FuncioAssoc)(ASSOCF, ASSOCSTR, LPCSTR, LPCSTR, LPSTR, DWORD *);
    FuncioAssoc assoc = (FuncioAssoc)(void *)GetProcAddress(lib, "AssocQueryStringA");
    if (!assoc) {
        std::string text = FormataText("%s:\n%s", "GetProcAddress(hLib, AssocQueryString)", TextErrorSistemaAssocia().c_str());
        MostraMissatgeError(text.c_str());
        FreeLibrary(lib);
        return 0;
    }
    DWORD mida = MAX_PATH;
    HRESULT r = assoc(0, ASSOCSTR_EXECUTABLE, extensio_amb_punt, nullptr, programa, &mida);
    // The function pointer is valid only while the library is loaded, so the release follows the
    // call.
    FreeLibrary(lib);
    if (r != S_OK) {
        programa[0] = 0;
        return 0;
    }
    return 1;
}

int DonaProgramaTriatExplorador(char *ordre, const char *extensio, char **arguments)
{
    if (arguments) *arguments = nullptr;
    HKEY clau;
    std::string nom = std::string(kClauFileExts) + extensio;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, nom.c_str(), 0, KEY_READ, &clau) != ERROR_SUCCESS) return 0;
    char aplicacio[MAX_PATH] = "";
    // One byte is held back: a registry text may be stored without its NUL, and the zeroed last
    // byte then ends it.
    DWORD tipus = 0, mida = sizeof aplicacio - 1;
    LONG r = RegQueryValueExA(clau, "Application", nullptr, &tipus, reinterpret_cast<BYTE *>(aplicacio), &mida);
    RegCloseKey(clau);
    if (r != ERROR_SUCCESS || tipus != REG_SZ || !aplicacio[0]) return 0;
    std::string subclau = std::string("Applications\\") + aplicacio + "\\shell\\open\\command";
    // A name too long for the key buffer is refused, not cut into another key's name.
    if (subclau.size() >= MAX_PATH) return 0;
    char orde[MAX_PATH];
    if (!LlegeixValorPerDefecte(HKEY_CLASSES_ROOT, subclau, orde, sizeof orde) || !orde[0]) return 0;
    CopiaCadenaAcotada(ordre, orde, MAX_PATH);
    return SeparaOrdreObrir(ordre, arguments);
}

// Tries its sources in turn and stops at the first that gives a program: the shell when asked, the
// user's choice in Explorer, the class under HKEY_CLASSES_ROOT, and last the Extensions section of
// win.ini. "mailto" is a protocol key without a dot, so it skips the first two.
int DonaProgramaAssociat(char *ordre, const char *extensio, char **arguments, uint8_t prova_shell)
{
    if (arguments) *arguments = nullptr;
    if (!ordre || !extensio) return 0;
    ordre[0] = 0;
    bool mailto = _stricmp(extensio, "mailto") == 0;
    std::string clau = mailto ? std::string("mailto") : std::string(".") + extensio;
    if (!mailto) {
        // An executable needs no other program: the result is 1 with ordre empty, and callers must
        // be ready for that empty text.
        for (int i = 0; ExtensionsExecutables[i][0]; i++)
            if (_stricmp(clau.c_str(), ExtensionsExecutables[i]) == 0) return 1;
        if (prova_shell && DonaProgramaAssociatShlwapi(ordre, clau.c_str())) return 1;
        if (DonaProgramaTriatExplorador(ordre, extensio, arguments)) return 1;
    }
    char classe[MAX_PATH];
    if (LlegeixValorPerDefecte(HKEY_CLASSES_ROOT, clau, classe, sizeof classe)) {
        // An extension without a class name may hold the shell keys itself, so its own key takes
        // the place of the class; for "mailto" the key itself is used whatever its default value.
        if (!classe[0] || mailto) CopiaCadenaAcotada(classe, clau.c_str(), sizeof classe);
        char verb[MAX_PATH];
        LlegeixValorPerDefecte(HKEY_CLASSES_ROOT, std::string(classe) + "\\shell", verb, sizeof verb);
        // The default value of "shell" names the preferred verb; without one, "open" is taken.
        std::string clau_ordre = verb[0] ? std::string(classe) + "\\shell\\" + verb + "\\command"
                                         : std::string(classe) + "\\shell\\open\\command";
        char text[MAX_PATH];
        // A key name that does not fit the system's buffer is not looked up.
        if (clau_ordre.size() < MAX_PATH && LlegeixValorPerDefecte(HKEY_CLASSES_ROOT, clau_ordre, text, sizeof text) &&
            text[0]) {
            CopiaCadenaAcotada(ordre, text, MAX_PATH);
            return SeparaOrdreObrir(ordre, arguments);
        }
    }
    char text[MAX_PATH] = "";
    GetProfileStringA("Extensions", extensio, "", text, sizeof text);
    if (!text[0]) return 0;
    CopiaCadenaAcotada(ordre, text, MAX_PATH);
    return SeparaOrdreObrir(ordre, arguments);
}

int DonaIconaAssociada(char *fitxer_icona, int32_t *index, const char *extensio)
{
    if (!fitxer_icona || !index || !extensio) return 0;
    std::string clau = std::string(".") + extensio;
    char classe[MAX_PATH];
    if (!LlegeixValorPerDefecte(HKEY_CLASSES_ROOT, clau, classe, sizeof classe) || !classe[0])
        CopiaCadenaAcotada(classe, clau.c_str(), sizeof classe);
    char text[MAX_PATH] = "";
    LONG n = sizeof text;
    LONG r = RegQueryValueA(HKEY_CLASSES_ROOT, (std::string(classe) + "\\DefaultIcon").c_str(), text, &n);
    text[sizeof text - 1] = 0;
    // ERROR_INVALID_DATA is let through when some text came with it; the NUL written above makes
    // that text end inside the buffer.
    if ((r != ERROR_SUCCESS && r != ERROR_INVALID_DATA) || !text[0]) return 0;
    // The index follows the last comma: "shell32.dll,-152" gives the file "shell32.dll" and the
    // index -152. Without a comma the index is 0.
    char *coma = strrchr(text, ',');
    *index = 0;
    if (coma) {
        *index = (int32_t)atol(coma + 1);
        *coma = 0;
    }
    TreuCometes(text);
    CopiaCadenaAcotada(fitxer_icona, text, MAX_PATH);
    return 1;
}

int DonaTipusContingut(char *tipus, size_t mida, const char *extensio)
{
    if (!tipus || !extensio || mida == 0) return 0;
    std::string clau = extensio[0] == '.' ? std::string(extensio) : std::string(".") + extensio;
    HKEY h;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    // The extra zero byte ends a value that fills the whole of mida; the copy below then cuts it
    // to mida - 1 characters.
    std::vector<char> valor(mida + 1, 0);
    DWORD n = (DWORD)mida, t = 0;
    LONG r = RegQueryValueExA(h, "Content Type", nullptr, &t, reinterpret_cast<BYTE *>(valor.data()), &n);
    RegCloseKey(h);
    if (r == ERROR_SUCCESS && valor[0]) {
        CopiaCadenaAcotada(tipus, valor.data(), mida);
        return 1;
    }
    tipus[0] = 0;
    return 0;
}

int ExtreuIconesFitxer(const char *fitxer, HICON *gran, HICON *petita)
{
    // Index -1 asks for the number of icons, so a file without icons ends here.
    UINT n = ExtractIconExA(fitxer, -1, nullptr, nullptr, 0);
    if (n == 0 || n == (UINT)-1) return 0;
    std::vector<HICON> grans(n), petites(n);
    UINT fets = ExtractIconExA(fitxer, 0, grans.data(), petites.data(), 1);
    if (fets == 0 || fets == (UINT)-1) return 0;
    // The handles given out belong to the caller, who releases them with DestroyIcon.
    if (gran) *gran = grans[0];
    if (petita) *petita = petites[0];
    return (int)fets;
}
