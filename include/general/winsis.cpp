// Windows and system wrappers.
#include "general/winsis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Puts the program's Windows calls behind functions that work with byte strings and the A entry
// points. Entry points that may be absent from a system are looked up by name at run time, and
// several failures are shown with the system's own text, which depends on the thread's last error
// and so has to be fetched before another call replaces it. Little is remembered between calls:
// the COM result that pairs IniciaCOM with FinalitzaCOM, the flag of ghost windows, and the two
// screen sizes, which start at 0 and are filled by DonaResolucioPantalla.
HRESULT ResultatCOM = E_FAIL;
// Set only once the system call has been made, so a failed attempt is tried again at the next
// call.
bool FantasmesDesactivats = false;

// Gives an empty string when the system has no text, so callers can append the result without a
// test.
std::string TextErrorSistemaWinsis()
{
    char text[512];
    if (DonaTextDarrerErrorSistema(text, sizeof text) != 0) text[0] = '\0';
    return text;
}

// "%s:\n%s" with the failed call and the system's text for the error.
void MostraErrorCrida(const char *call)
{
    // Fetched before anything else is done here, because a later system call could replace the
    // last error.
    std::string error = TextErrorSistemaWinsis();
    std::string text = std::string(call) + ":\n" + error;
    MostraMissatgeError(text.c_str());
}

} // namespace

int ResolucioHoritzontalPantalla = 0;
int ResolucioVerticalPantalla = 0;

// ---------------------------------------------------------------------------------------------------
// Operating system.

void DonaVersioWindows(DWORD *platform, DWORD *code)
{
    // The record is allocated at the larger EX size although the first call declares the smaller
    // one: the same block then serves the second call, which needs the product type.
    OSVERSIONINFOEXA *v = (OSVERSIONINFOEXA *)calloc(1, sizeof(OSVERSIONINFOEXA));
    // The smaller size is declared first because systems older than the EX record refuse the
    // larger one.
    if (v) v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!v || !GetVersionExA((OSVERSIONINFOA *)v)) {
        free(v);
        *platform = VERSIO_WINDOWS_DESCONEGUDA;
        if (code) *code = VERSIO_WINDOWS_DESCONEGUDA;
        return;
    }
    *platform = v->dwPlatformId;
    if (!code) {
        free(v);
        return;
    }
    DWORD major = v->dwMajorVersion, minor = v->dwMinorVersion;
    // The numbers are tested per platform because they overlap: 4.0 is Windows 95 here and NT 4 on
    // the NT platform.
    if (v->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (major == 4 && minor == 0) *code = VERSIO_WINDOWS_95;
        else if (major == 4 && minor == 10) *code = VERSIO_WINDOWS_98;
        else if (major == 4 && minor == 90) *code = VERSIO_WINDOWS_ME;
    } else if (v->dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (major == 4) *code = VERSIO_WINDOWS_NT4;
        else if (major == 5 && minor == 0) *code = VERSIO_WINDOWS_2000;
        else if (major == 5 && minor == 1) *code = VERSIO_WINDOWS_XP;
        else if (major == 5 && minor == 2) *code = VERSIO_WINDOWS_2003;
        else {
            // From here on a workstation and a server share version numbers, for example 6.1 for
            // Windows 7 and for 2008 R2, and only the EX record's wProductType tells them apart.
            // If this second call fails the code becomes unknown but *platform keeps its value.
            v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
            if (!GetVersionExA((OSVERSIONINFOA *)v)) {
                *code = VERSIO_WINDOWS_DESCONEGUDA;
            } else {
                bool ws = v->wProductType == VER_NT_WORKSTATION;
                if (major == 6 && minor == 0) *code = ws ? VERSIO_WINDOWS_VISTA : VERSIO_WINDOWS_2008;
                else if (major == 6 && minor == 1) *code = ws ? VERSIO_WINDOWS_7 : VERSIO_WINDOWS_2008_R2;
                else if (major == 6 && minor == 2) *code = ws ? VERSIO_WINDOWS_8 : VERSIO_WINDOWS_2012;
                else if (major == 6 && minor == 3) *code = ws ? VERSIO_WINDOWS_8_1 : VERSIO_WINDOWS_2012_R2;
                else if (major == 10 && minor == 0) *code = ws ? VERSIO_WINDOWS_10 : VERSIO_WINDOWS_2016;
            }
        }
    } else {
        *code = v->dwPlatformId;
    }
    free(v);
}

// Unlike DonaVersioWindows, this still hands back a record when the version can't be read, filled
// with fixed substitute values; null means only that the allocation failed.
OSVERSIONINFOA *DonaInfoVersioSO(void)
{
    OSVERSIONINFOA *v = (OSVERSIONINFOA *)calloc(1, sizeof(OSVERSIONINFOA));
    if (!v) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(v)) {
        // The platform identifier 1616 marks the substitute record, since it matches none of the
        // system's own platform values.
        v->dwPlatformId = 1616;
        v->dwMajorVersion = 3;
        v->dwMinorVersion = 1;
        v->dwBuildNumber = 0;
        CopiaCadenaAcotada(v->szCSDVersion, stb(0, 8044, 3), sizeof v->szCSDVersion);
    }
    return v;
}

// Works by exclusion: the listed older codes give 0 and other codes give 1, so a code newly added
// to DonaVersioWindows counts as XP or later unless it is listed here too.
int EsWindowsXPOPosterior(void)
{
    // The 0 start value matters: DonaVersioWindows leaves the code alone for an NT version it
    // doesn't list, and case 0 below then answers 0.
    DWORD platform = 0, code = 0;
    DonaVersioWindows(&platform, &code);
    if (platform == VERSIO_WINDOWS_DESCONEGUDA || platform == VER_PLATFORM_WIN32_WINDOWS) return 0;
    switch (code) {
    case VERSIO_WINDOWS_DESCONEGUDA:
    case VERSIO_WINDOWS_95:
    case VERSIO_WINDOWS_98:
    case VERSIO_WINDOWS_ME:
    case VERSIO_WINDOWS_NT4:
    case VERSIO_WINDOWS_2000:
    case 0: return 0;
    default: return 1;
    }
}

// The function is looked up by name instead of linked, so the program still starts on a Windows
// without it. There, a message is shown and the answer is 0; a failed query also gives 0.
int EsProces32BitsEnWindows64(void)
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel) return 0;
    typedef BOOL(WINAPI * IS_WOW64)(HANDLE, PBOOL);
    IS_WOW64 is_wow64 = (IS_WOW64)(void *)GetProcAddress(kernel, "IsWow64Process");
    BOOL wow64 = FALSE;
    if (!is_wow64) MostraErrorCrida("GetProcAddress(hinst_lib_kernel, IsWow64Process)");
    else if (!is_wow64(GetCurrentProcess(), &wow64)) wow64 = FALSE;
    // Balances the LoadLibraryA above, on the paths with and without the entry point.
    FreeLibrary(kernel);
    return wow64 ? 1 : 0;
}

// On failure the caller's record is left untouched, so it must be tested before info is read.
int DonaInfoNativaSistema(SYSTEM_INFO *info)
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel) return 1;
    typedef void(WINAPI * GET_NATIVE)(LPSYSTEM_INFO);
    GET_NATIVE get_native = (GET_NATIVE)(void *)GetProcAddress(kernel, "GetNativeSystemInfo");
    int result = 0;
    if (!get_native) {
        MostraErrorCrida("GetProcAddress(hinst_lib_kernel, GetNativeSystemInfo)");
        result = 1;
    } else {
        get_native(info);
    }
    FreeLibrary(kernel);
    return result;
}

int DonaBitsSistema(void)
{
    SYSTEM_INFO info;
    memset(&info, 0, sizeof info);
    // A 32-bit process on 64-bit Windows gets the emulated x86 processor from GetSystemInfo, which
    // would answer 32; the native query reports the real one.
    if (EsProces32BitsEnWindows64()) {
        if (DonaInfoNativaSistema(&info) != 0) return 0;
    } else {
        GetSystemInfo(&info);
    }
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return 32;
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_AMD64: return 64;
    default: return 0;
    }
}

int DetectaPlataformaPerFitxers(void)
{
    char *folder = (char *)malloc(MAX_PATH), *path = (char *)malloc(MAX_PATH);
    if (!folder || !path) {
        free(folder);
        free(path);
        return 0;
    }
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) folder[0] = '\0';
    size_t length = strlen(folder);
    // The names tested below begin with a backslash, so a trailing separator is removed: "C:\"
    // becomes "C:" and joins as "C:\WIN.COM".
    if (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/')) folder[length - 1] = '\0';
    auto exists = [&](const char *name) {
        snprintf(path, MAX_PATH, "%s%s", folder, name);
        return AccesFitxer(path, 0) == 0;
    };
    int result;
    if (exists("\\SYSTEM\\KERNEL32.DLL") || exists("\\KERNEL32.DLL") || exists("\\SYSTEM\\WIN32S16.DLL") ||
        exists("\\WIN32S16.DLL"))
        result = 2;
    else if (!exists("\\SYSTEM32\\KERNEL32.DLL"))
        result = 1;
    else if (exists("\\WIN.COM"))
        result = 0;
    else
        result = 2;
    free(folder);
    free(path);
    return result;
}

void AvisaFitxerMassaGran(void) { MostraMissatgeError(stb(0, 8135, 3)); }

// Returns 0 whatever CoInitialize answered; the outcome is kept only for FinalitzaCOM.
int IniciaCOM(void)
{
    ResultatCOM = CoInitialize(nullptr);
    return 0;
}

void FinalitzaCOM(void)
{
    if (ResultatCOM == S_OK) CoUninitialize();
    // Resetting the result keeps a second call from closing COM again without a new start.
    ResultatCOM = E_FAIL;
}

// ---------------------------------------------------------------------------------------------------
// Windows and screen.

LONG CanviaEstilFinestra(HWND window, LONG style)
{
    LONG previous = SetWindowLongA(window, GWL_STYLE, style);
    if (previous == 0) MostraMissatgeError("Could not change window style");
    return previous;
}

void DesactivaFantasmesFinestres(void)
{
    if (FantasmesDesactivats) return;
    HMODULE user = LoadLibraryA("user32.dll");
    if (!user) {
        // The error text is taken before the message is built, since loading the message could
        // change the last error.
        std::string error = TextErrorSistemaWinsis();
        char text[600];
        // The message is used as a format, so it must hold exactly one %s, for the library's name.
        snprintf(text, sizeof text, stb(0, 3, 3), "user32.dll");
        std::string whole = std::string(text) + "\n" + error;
        MostraMissatgeError(whole.c_str());
        return;
    }
    typedef void(WINAPI * DISABLE_GHOSTING)(void);
    DISABLE_GHOSTING disable = (DISABLE_GHOSTING)(void *)GetProcAddress(user, "DisableProcessWindowsGhosting");
    if (!disable) {
        MostraErrorCrida("GetProcAddress(hLib, DisableProcessWindowsGhosting)");
    } else {
        disable();
        FantasmesDesactivats = true;
    }
    FreeLibrary(user);
}

void DonaResolucioPantalla(int show)
{
    // When there is neither a main window nor an active one, the handle is null and GetDC gives
    // the context of the whole screen.
    HWND window = FinestraPrincipalPrograma ? FinestraPrincipalPrograma : GetActiveWindow();
    HDC dc = GetDC(window);
    if (!dc) {
        ResolucioHoritzontalPantalla = 800;
        ResolucioVerticalPantalla = 600;
        if (show)
            MostraMissatgeInformacio("Cannot get display information context.\n"
                                     "The program will suppose a horizontal resolution of 800 pixels.");
        return;
    }
    // HORZRES and VERTRES describe the display device, not the window, so the window's size has no
    // influence.
    ResolucioHoritzontalPantalla = GetDeviceCaps(dc, HORZRES);
    ResolucioVerticalPantalla = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(window, dc);
}

// Scale relative to 96 dots per inch: 144 gives 1.5. If no context is available both factors are
// 1.0. The horizontal factor is returned and the vertical one is optional.
double DonaFactorEscalaPantalla(double *vertical)
{
    int x = 96, y = 96;
    HDC dc = GetDC(nullptr);
    if (dc) {
        x = GetDeviceCaps(dc, LOGPIXELSX);
        y = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
    }
    if (vertical) *vertical = y / 96.0;
    return x / 96.0;
}

// ---------------------------------------------------------------------------------------------------
// Clipboard.

int CopiaTextAPortaretalls(const char *text, size_t bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes);
    char *data = block ? (char *)GlobalLock(block) : nullptr;
    if (!data) {
        if (block) GlobalFree(block);
        MostraErrorMancaMemoria();
        return 0;
    }
    memcpy(data, text, bytes);
    // The block has to be unlocked before it is handed to the clipboard.
    GlobalUnlock(block);
    if (!OpenClipboard(GetFocus())) {
        GlobalFree(block);
        MostraMissatgeError(stb(0, 8063, 3));
        return 0;
    }
    EmptyClipboard();
    // Once accepted, the block belongs to the system and must not be freed here; only a refused
    // block is still ours.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    return 1;
}

// An available clipboard without text is not an error: the result is 1 with a null block, so
// callers must test the block as well as the result.
int LlegeixTextPortaretalls(char **block, size_t *bytes)
{
    *block = nullptr;
    *bytes = 0;
    if (!IsClipboardFormatAvailable(CF_TEXT)) return 1;
    if (!OpenClipboard(nullptr)) {
        MostraMissatgeError(stb(0, 8063, 3));
        return 0;
    }
    HANDLE data = GetClipboardData(CF_TEXT);
    int result = 1;
    if (data) {
        // This is the size of the memory block, which can be larger than the text with its null,
        // so *bytes is not the text's length.
        size_t size = GlobalSize(data);
        const char *source = (const char *)GlobalLock(data);
        // The caller receives the locked pointer, not the handle. A failed allocation passes a
        // null handle to GlobalLock, which gives null and leads to the memory message. An empty
        // source still gets one byte.
        char *copy = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, size ? size : 1));
        if (!copy) {
            MostraErrorMancaMemoria();
            result = 0;
        } else {
            if (source) memcpy(copy, source, size);
            *block = copy;
            *bytes = size;
        }
        // The clipboard's own handle is only unlocked, never freed, because the system owns it;
        // the copy has to be finished before CloseClipboard.
        GlobalUnlock(data);
    }
    CloseClipboard();
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Texts.

int DonaTextDarrerErrorSistema(char *buffer, size_t size)
{
    // Read on entry, before any other call can change it.
    DWORD error = GetLastError();
    if (!buffer || size == 0) return 1;
    // No insert arguments are supplied, so sequences such as %1 must be left in the text as they
    // are.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, DWORD(size), nullptr);
    if (n == 0) {
        buffer[0] = '\0';
        return 1;
    }
    // The hook works on the caller's buffer and is not told its size.
    if (GanxoANSIAIntern) GanxoANSIAIntern(buffer);
    return 0;
}

// The array and each text in it must come from malloc: repeated texts are freed and the array is
// reallocated. Null entries are allowed, sort first and collapse into one: {"b", null, "a", "b",
// null} becomes {null, "a", "b"} and the count goes from 5 to 3.
int OrdenaIEliminaRepetitsCadenes(char ***array, uint32_t *count)
{
    char **texts = *array;
    uint32_t n = *count;
    if (!texts || n == 0) return 1;
    auto less = [](const char *a, const char *b) {
        // Nulls are settled before strcmp, which can't take them; two nulls compare as equal, as
        // std::sort requires.
        if (!a || !b) return !a && b;
        return strcmp(a, b) < 0; // strcmp orders by unsigned bytes
    };
    std::sort(texts, texts + n, less);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Neither text being less than the other means equality, nulls included. Sorting made
        // equal texts neighbours, so comparing with the last kept one is enough.
        if (kept > 0 && !less(texts[kept - 1], texts[i]) && !less(texts[i], texts[kept - 1])) {
            free(texts[i]);
            continue;
        }
        texts[kept++] = texts[i];
    }
    if (kept == n) return 1;
    *count = kept;
    // The count is already reduced here, so if shrinking fails the old array and the new count
    // still agree.
    char **shrunk = (char **)realloc(texts, size_t(kept ? kept : 1) * sizeof(char *));
    if (!shrunk) {
        // The texts stay sorted and distinct in the old block.
        MostraErrorMancaMemoria();
        return 0;
    }
    *array = shrunk;
    return 1;
}

// The step is measured after the function has run, so a function that edits the text in place must
// keep its length or the walk loses its position. The function's return value is ignored.
char *RecorreLlistaCadenesDobleNul(char *block, char *(*function)(char *text))
{
    for (char *p = block; p && *p; p += strlen(p) + 1) function(p);
    return block;
}

// Has the form RecorreLlistaCadenesDobleNul takes as its function; with it the walk changes
// nothing.
char *FuncioIdentitat(char *text) { return text; }

char *CopiaCadenaAmbMida(char *dest, const char *src, size_t size) { return CopiaCadenaAcotada(dest, src, size); }

// ---------------------------------------------------------------------------------------------------
// One-line wrappers.

LRESULT EnviaMissatgeFinestra(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return SendMessageA(window, message, wparam, lparam);
}

// The meaning of the result depends on post: posting only tells whether the message was queued,
// while sending waits and gives the window procedure's answer. Pointers in a posted message must
// stay valid until it is handled.
LRESULT EnviaMissatgeUsuari(HWND window, WPARAM wparam, LPARAM lparam, int post)
{
    if (post) return PostMessageA(window, WM_USER + 1, wparam, lparam);
    return SendMessageA(window, WM_USER + 1, wparam, lparam);
}

int LlegeixTextFinestra(HWND window, char *buffer, int size) { return GetWindowTextA(window, buffer, size); }
BOOL EscriuTextFinestra(HWND window, const char *text) { return SetWindowTextA(window, text); }

UINT LlegeixTextControlDialeg(HWND dialog, int control, char *buffer, int size)
{
    return GetDlgItemTextA(dialog, control, buffer, size);
}

BOOL EscriuTextControlDialeg(HWND dialog, int control, const char *text) { return SetDlgItemTextA(dialog, control, text); }

// LB_GETTEXT takes no buffer size, so the caller must supply room for the whole item and its null.
// It is a list box message and doesn't serve combo boxes.
LRESULT LlegeixTextLlistaControl(HWND dialog, int control, int item, char *buffer)
{
    return SendDlgItemMessageA(dialog, control, LB_GETTEXT, WPARAM(item), LPARAM(buffer));
}

LRESULT EscriuTextItemLlistaVista(HWND list_view, int item, int subitem, const char *text)
{
    LVITEMA lvi;
    memset(&lvi, 0, sizeof lvi);
    lvi.iSubItem = subitem;
    // The record is shared with reading calls and has a non-const pointer, hence the cast; setting
    // a text only reads it.
    lvi.pszText = (LPSTR)text;
    return SendMessageA(list_view, LVM_SETITEMTEXTA, WPARAM(item), LPARAM(&lvi));
}

LRESULT LlegeixTextItemLlistaVista(HWND list_view, int item, int subitem, char *buffer, int size)
{
    LVITEMA lvi;
    memset(&lvi, 0, sizeof lvi);
    lvi.iSubItem = subitem;
    lvi.pszText = buffer;
    // The limit includes the closing null, so at most size - 1 characters of text arrive.
    lvi.cchTextMax = size;
    return SendMessageA(list_view, LVM_GETITEMTEXTA, WPARAM(item), LPARAM(&lvi));
}

INT_PTR ObreDialegModal(HINSTANCE instance, const char *template_name, HWND owner, DLGPROC procedure, LPARAM param)
{
    return DialogBoxParamA(instance, template_name, owner, procedure, param);
}

int DibuixaText(HDC dc, const char *text, int length, RECT *rect, UINT format)
{
    return DrawTextA(dc, text, length, rect, format);
}

// Takes its length from strlen, so the text must be non-null and null-terminated; DibuixaText
// serves texts of known length.
int DibuixaCadena(HDC dc, const char *text, RECT *rect, UINT format)
{
    return DrawTextA(dc, text, int(strlen(text)), rect, format);
}

BOOL EscriuTextDC(HDC dc, int x, int y, const char *text, int length) { return TextOutA(dc, x, y, text, length); }
BOOL EscriuCadenaDC(HDC dc, int x, int y, const char *text) { return TextOutA(dc, x, y, text, int(strlen(text))); }

BOOL MesuraText(HDC dc, const char *text, int length, SIZE *size)
{
    return GetTextExtentPoint32A(dc, text, length, size);
}

HWND ObreFinestraEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowExA(ex_style, class_name, window_name, style, x, y, width, height, parent, menu, instance,
                           param);
}

BOOL AfegeixItemMenu(HMENU menu, UINT flags, UINT_PTR identifier, const char *text)
{
    return AppendMenuA(menu, flags, identifier, text);
}

BOOL InsereixItemMenu(HMENU menu, UINT position, UINT flags, UINT_PTR identifier, const char *text)
{
    return InsertMenuA(menu, position, flags, identifier, text);
}

DWORD DonaCamiModul(HMODULE module, char *buffer, DWORD size) { return GetModuleFileNameA(module, buffer, size); }

// Failure is INVALID_HANDLE_VALUE, not null, so callers must compare with that value.
HANDLE ObreFitxerSistema(const char *path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE template_file)
{
    return CreateFileA(path, access, share, security, disposition, flags, template_file);
}

// FALSE stands for a cancelled dialog as well as for an error; CommDlgExtendedError tells them
// apart.
BOOL DialegObrirFitxer(OPENFILENAMEA *ofn) { return GetOpenFileNameA(ofn); }
BOOL DialegDesarFitxer(OPENFILENAMEA *ofn) { return GetSaveFileNameA(ofn); }
// No size is passed, so the buffer must hold at least MAX_PATH characters.
BOOL DonaCamiDeIDList(LPCITEMIDLIST list, char *buffer) { return SHGetPathFromIDListA(list, buffer); }
