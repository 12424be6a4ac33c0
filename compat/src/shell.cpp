// SHELL32 and SHLWAPI: special folders, item identifier lists, the desktop folder, ShellExecute,
// association queries and change notifications.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "compat/paths.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Code pages.

// Unicode of Windows-1252 bytes 0x80-0x9F; the five bytes the code page leaves undefined map to themselves.
const char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The bytes 0x80 to 0x9F go through the table; the rest have the same number in Unicode. Byte 0x80
// gives kHigh1252[0], 0x20AC, while 0xE9 gives 0x00E9.
char16_t From1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : char16_t(c); }

// The Windows-1252 byte of a code point, or -1.
int To1252(uint32_t cp)
{
    // Outside 0x80 to 0x9F a code point up to 0xFF is its own byte. Code point 0x80 is not in the
    // table, so it ends as -1, but 0x81 is found at index 1 and comes back as byte 0x81.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; i++)
        if (kHigh1252[i] == cp) return 0x80 + i;
    return -1;
}

// Code points of UTF-16 text; a lone surrogate becomes U+FFFD.
template <class F> void ForEachCodePoint(const char16_t *s, size_t n, F f)
{
    // The callback runs once per character, not once per 16-bit unit, so a surrogate pair counts
    // as one.
    for (size_t i = 0; i < n; i++) {
        uint32_t c = s[i];
        // The test of i + 1 < n comes before the read of s[i + 1], so a high surrogate at the very
        // end falls to the next branch and is treated as a lone one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // For example 0xD83D 0xDE00: (0x3D << 10) is 0xF400, the low half adds 0x200, and with
            // 0x10000 the result is 0x1F600. The extra i++ below skips the low half, which would
            // otherwise be reported again as U+FFFD.
            f(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u));
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            f(0xFFFD);
        } else {
            f(c);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Special folders.

std::string UserName()
{
    std::string name;
    // An unset USER and an empty one are treated alike: both fall back to the password entry of
    // the effective user, and if that is missing too the name stays empty until the check at the
    // end.
    if (const char *u = getenv("USER"); u && *u) name = u;
    else if (struct passwd *pw = getpwuid(geteuid())) name = pw->pw_name;
    name = compat::Cp1252FromUtf8(name);
    // The name becomes one folder of a path: nothing in it may act as a separator or a wildcard.
    for (char &c : name)
        if ((unsigned char)c < 0x20 || strchr("\\/:*?\"<>|", c)) c = '_';
    // An empty name would make the profile path end in a separator, and "." or ".." would name
    // C:\Users or its parent instead of a folder below it.
    if (name.empty() || name == "." || name == "..") name = "user";
    return name;
}

// The Windows path of a special folder, or empty for a virtual one (printers, control panel, ...).
std::string FolderOf(int csidl)
{
    // Only the path text is built here; nothing is created or checked on disk. SpecialFolder adds
    // that step, so callers that use FolderOf alone must not assume the folder exists.
    std::string user = "C:\\Users\\" + UserName();
    std::string roaming = user + "\\AppData\\Roaming";
    std::string menu = roaming + "\\Microsoft\\Windows\\Start Menu";
    std::string common_menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
    // Callers may combine the CSIDL with flag bits, which have to be masked off before the
    // comparison. IsVirtualFolder and SHGetSpecialFolderLocation mask in the same way.
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return user + "\\Desktop";
    case CSIDL_PROGRAMS: return menu + "\\Programs";
    case CSIDL_PERSONAL: return user + "\\Documents";
    case CSIDL_FAVORITES:
    case CSIDL_COMMON_FAVORITES: return user + "\\Favorites";
    case CSIDL_STARTUP: return menu + "\\Programs\\Startup";
    case CSIDL_RECENT: return roaming + "\\Microsoft\\Windows\\Recent";
    case CSIDL_SENDTO: return roaming + "\\Microsoft\\Windows\\SendTo";
    case CSIDL_STARTMENU: return menu;
    case CSIDL_FONTS: return "C:\\Windows\\Fonts";
    case CSIDL_TEMPLATES: return roaming + "\\Microsoft\\Windows\\Templates";
    case CSIDL_COMMON_STARTMENU: return common_menu;
    case CSIDL_COMMON_PROGRAMS: return common_menu + "\\Programs";
    case CSIDL_COMMON_STARTUP: return common_menu + "\\Programs\\Startup";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return "C:\\Users\\Public\\Desktop";
    case CSIDL_APPDATA: return roaming;
    case CSIDL_LOCAL_APPDATA: return user + "\\AppData\\Local";
    case CSIDL_COMMON_APPDATA: return "C:\\ProgramData";
    case CSIDL_WINDOWS: return "C:\\Windows";
    case CSIDL_SYSTEM: return "C:\\Windows\\System32";
    case CSIDL_PROGRAM_FILES: return "C:\\Program Files";
    case CSIDL_MYPICTURES: return user + "\\Pictures";
    case CSIDL_PROFILE: return user;
    case CSIDL_PROGRAM_FILES_COMMON: return "C:\\Program Files\\Common Files";
    case CSIDL_COMMON_TEMPLATES: return "C:\\ProgramData\\Microsoft\\Windows\\Templates";
    case CSIDL_COMMON_DOCUMENTS: return "C:\\Users\\Public\\Documents";
    // Virtual and unknown numbers both end here. SpecialFolder tells them apart with
    // IsVirtualFolder, so a new virtual CSIDL belongs in that list, or it is reported as an
    // invalid parameter.
    default: return "";
    }
}

// Tells a known folder without a path from a number the layer does not know. The first can still
// be given as an item list by SHGetSpecialFolderLocation, the second cannot.
bool IsVirtualFolder(int csidl)
{
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_INTERNET:
    case CSIDL_CONTROLS:
    case CSIDL_PRINTERS:
    case CSIDL_BITBUCKET:
    case CSIDL_DRIVES:
    case CSIDL_NETWORK: return true;
    default: return false;
    }
}

// Creates the folder and its parents; a Windows error.
DWORD MakeFolder(const std::string &windows_path)
{
    std::string linux = compat::LinuxPath(windows_path);
    std::string partial;
    size_t i = 0;
    // Each pass makes one longer prefix of the path. For /a/b the prefixes are "", "/a" and
    // "/a/b"; the empty one before the leading slash is skipped. The bound is <= so that a path
    // ending in a slash still terminates normally, since i is always set one past the separator or
    // the end.
    while (i <= linux.size()) {
        size_t j = linux.find('/', i);
        if (j == std::string::npos) j = linux.size();
        partial = linux.substr(0, j);
        // EEXIST is the usual case for the parents and is not an error. It is also what mkdir
        // gives when a plain file has the name, which is why the final stat checks the type.
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return compat::ErrorFromErrno(errno);
        i = j + 1;
    }
    struct stat st;
    if (stat(linux.c_str(), &st) != 0) return compat::ErrorFromErrno(errno);
    return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// The folder of a CSIDL, created; false with a Windows error for a virtual or unknown one.
bool SpecialFolder(int csidl, std::string &path, DWORD &error)
{
    // The path is set before the folder is made, so it may hold a value even when the function
    // returns false. On an empty path the error is chosen here; otherwise it comes from MakeFolder
    // and is ERROR_SUCCESS exactly when the result is true.
    path = FolderOf(csidl);
    if (path.empty()) {
        error = IsVirtualFolder(csidl) ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER;
        return false;
    }
    error = MakeFolder(path);
    return error == ERROR_SUCCESS;
}

// The result has two meanings, as in GetWindowsDirectory: the length without the null when the
// text was copied, or the size needed with the null when it was not. For C:\Windows, 10
// characters, a buffer of 11 is filled and gives 10; a buffer of 10 is left untouched and gives
// 11.
UINT CopyFolderOut(const std::string &path, LPSTR buffer, UINT size)
{
    if (!buffer || path.size() + 1 > size) return UINT(path.size() + 1);
    memcpy(buffer, path.c_str(), path.size() + 1);
    return UINT(path.size());
}

// ---------------------------------------------------------------------------------------------------------
// Item identifier lists. The layer's items: "TV", a kind byte (1 a file-system path, 2 a virtual folder),
// then the path with its null, or the folder's CSIDL as 16 bits.

constexpr unsigned char kFileItem = 1, kVirtualItem = 2;

// Builds a list of exactly one item followed by the two zero bytes that end a list. The memory
// comes from CoTaskMemAlloc and belongs to the caller, who frees it with ILFree.
PIDLIST_ABSOLUTE MakeItem(unsigned char kind, const void *payload, size_t size)
{
    // The length counts itself: 2 bytes of length, 3 of "TV" and kind, then the payload. The path
    // C:\a is a payload of 5 with its null, so cb is 10 and 12 bytes are allocated. The length
    // field has 16 bits, so anything over 0xFFFF is refused rather than cut.
    size_t cb = 2 + 3 + size;
    if (cb > 0xFFFF) return nullptr;
    auto *p = static_cast<BYTE *>(CoTaskMemAlloc(cb + 2));
    if (!p) return nullptr;
    p[0] = BYTE(cb & 0xFF);
    p[1] = BYTE(cb >> 8);
    p[2] = 'T';
    p[3] = 'V';
    p[4] = kind;
    memcpy(p + 5, payload, size);
    p[cb] = 0;
    p[cb + 1] = 0;
    return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

PIDLIST_ABSOLUTE MakeFileItem(const std::string &windows_path)
{
    // The null is part of the payload; PathOfList rejects a file item that lacks it.
    return MakeItem(kFileItem, windows_path.c_str(), windows_path.size() + 1);
}

PIDLIST_ABSOLUTE MakeEmptyList()
{
    // A list with no items is just the two-byte terminator. It stands for the desktop, the root of
    // the shell's name space.
    auto *p = static_cast<BYTE *>(CoTaskMemAlloc(2));
    if (p) p[0] = p[1] = 0;
    return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

// The path an item list stands for: the desktop for the empty list, the path of a file item; false for
// a virtual folder or a list that is not one of ours.
bool PathOfList(PCIDLIST_ABSOLUTE pidl, std::string &path)
{
    if (!pidl) return false;
    const BYTE *p = reinterpret_cast<const BYTE *>(pidl);
    // The length is put together byte by byte, low byte first, so the read needs no alignment and
    // matches what MakeItem wrote.
    size_t cb = p[0] | (size_t(p[1]) << 8);
    // The empty list has no path of its own, so the desktop folder is looked up, and created if
    // needed. The lookup can fail, so even this case may return false.
    if (cb == 0) {
        DWORD error;
        return SpecialFolder(CSIDL_DESKTOPDIRECTORY, path, error);
    }
    // The smallest file item is 6 bytes: the 5 of the header and the null of an empty path. The
    // length is tested first, so that the header bytes are read only when the item claims to
    // contain them.
    if (cb < 6 || p[2] != 'T' || p[3] != 'V' || p[4] != kFileItem) return false;
    const char *text = reinterpret_cast<const char *>(p + 5);
    // The search for the null stops at the end of the item. Finding none gives len equal to cb -
    // 5, and the item is refused instead of reading on into what follows it.
    size_t len = strnlen(text, cb - 5);
    if (len == cb - 5) return false;
    if (p[cb] != 0 || p[cb + 1] != 0) return false; // one item only
    path.assign(text, len);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The desktop folder.

class DesktopFolder : public IShellFolder {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellFolder) {
            *ppv = static_cast<IShellFolder *>(this);
            // A pointer handed out through QueryInterface counts as a reference by COM rules, even
            // though the count is a constant here.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One object for the whole process, as the desktop is.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The object is a static in SHGetDesktopFolder, so a release frees nothing and the pointer
    // stays usable however often callers release it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx *, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *ppidl,
                                               ULONG *attributes) override
    {
        if (!ppidl) return E_POINTER;
        *ppidl = nullptr;
        if (!name) return E_INVALIDARG;
        size_t n = 0;
        while (name[n]) n++;
        // The path is kept in Windows-1252 from here on. A character the code page lacks becomes
        // '?', so such a name is looked up with the question mark in it.
        std::string path = compat::Cp1252FromUtf16(reinterpret_cast<const char16_t *>(name), n);
        // Only a full path is accepted: a drive with a separator such as C:\a, or a name that
        // starts with two backslashes. C:a and a bare file name are refused, since the desktop
        // folder has no current directory to complete them with.
        bool rooted = (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                      path.compare(0, 2, "\\\\") == 0;
        if (!rooted) return E_INVALIDARG;
        struct stat st;
        if (stat(compat::LinuxPath(path).c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *ppidl = MakeFileItem(path);
        if (!*ppidl) return E_OUTOFMEMORY;
        // Reports the count in UTF-16 units of the whole name, because a name is either parsed
        // completely or not at all.
        if (eaten) *eaten = ULONG(n);
        // On entry the caller's bits say which attributes it asks about; the mask leaves only
        // those that also hold. A file asked for SFGAO_FOLDER and SFGAO_FILESYSTEM comes back with
        // SFGAO_FILESYSTEM alone.
        if (attributes) {
            ULONG have = SFGAO_FILESYSTEM | (S_ISDIR(st.st_mode) ? SFGAO_FOLDER : 0);
            *attributes &= have;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override
    {
        std::string pa, pb;
        // Items are compared by their paths, so a list without one, such as a virtual folder,
        // cannot be ordered and gives an error. The empty list compares as the desktop folder.
        if (!PathOfList(a, pa) || !PathOfList(b, pb)) return E_INVALIDARG;
        int c = lstrcmpiA(pa.c_str(), pb.c_str());
        // The order travels in the low 16 bits of a success code. Without the cast to uint16_t, -1
        // would be 0xFFFFFFFF and read as a failure; with it the value is 0x0000FFFF, whose low
        // word the caller reads as the signed -1.
        return HRESULT(uint16_t(c < 0 ? -1 : c > 0 ? 1 : 0));
    }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT *, void **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name) override
    {
        if (!name) return E_POINTER;
        std::string path;
        if (!PathOfList(pidl, path)) return E_INVALIDARG;
        if (!(flags & SHGDN_FORPARSING)) {
            size_t slash = path.find_last_of('\\');
            if (slash != std::string::npos && slash + 1 < path.size()) path = path.substr(slash + 1);
        }
        std::u16string w = compat::Utf16From1252(path);
        // The string is handed over in the STRRET, and the caller frees it with CoTaskMemFree, so
        // it must come from the matching allocator.
        auto *out = static_cast<char16_t *>(CoTaskMemAlloc((w.size() + 1) * sizeof(char16_t)));
        if (!out) return E_OUTOFMEMORY;
        memcpy(out, w.c_str(), (w.size() + 1) * sizeof(char16_t));
        name->uType = STRRET_WSTR;
        name->pOleStr = reinterpret_cast<LPWSTR>(out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD *) override
    {
        return E_NOTIMPL;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Associations.

std::mutex g_changes_mutex;
// Every change reported through SHChangeNotify, oldest first, until ForgetShellChanges clears it.
// Read or change it only while holding g_changes_mutex.
std::vector<compat::ShellChange> g_changes;

// Reads the unnamed value of a key as text. A missing key, a missing value, an empty one and one
// that is not a string all give an empty result, so callers cannot tell these apart. The type is
// left untouched when the key cannot be opened, so the caller should initialise it.
std::string DefaultValue(HKEY root, const std::string &key, DWORD *type = nullptr)
{
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return "";
    std::string out;
    DWORD t = 0, size = 0;
    // The first query asks only for the type and size, the second fetches the data into a buffer
    // of that size.
    if (RegQueryValueExA(h, nullptr, nullptr, &t, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
        (t == REG_SZ || t == REG_EXPAND_SZ)) {
        // Registry strings may be stored without their null. The extra zero byte ends the text in
        // that case too.
        std::vector<BYTE> buf(size + 1, 0);
        if (RegQueryValueExA(h, nullptr, nullptr, &t, buf.data(), &size) == ERROR_SUCCESS)
            out = reinterpret_cast<const char *>(buf.data());
    }
    if (type) *type = t;
    RegCloseKey(h);
    return out;
}

bool KeyExists(HKEY root, const std::string &key)
{
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// %Name% of a REG_EXPAND_SZ: the Windows folders of the prefix, else the process environment.
std::string ExpandVariables(const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // A name needs a closing percent sign. Without one the sign is treated as plain text.
        size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        std::string name = end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
        // Names that start with a digit are refused so that command placeholders survive. In "%1
        // %windir%" the text between the first two signs is "1 ", which is not a name.
        bool valid = !name.empty() && (isalpha((unsigned char)name[0]) || name[0] == '_');
        for (char c : name)
            if (!isalnum((unsigned char)c) && c != '_' && c != '(' && c != ')') valid = false;
        if (!valid) {
            // Only the percent sign itself is copied, and the scan goes on with the next
            // character. In "%1 %windir%" this lets the second sign open %windir% instead of being
            // used up as the end of the first name.
            out += text[i++];
            continue;
        }
        std::string value;
        std::string upper = name;
        // The prefix's own variables match in any case, as on Windows. The environment lookup
        // further down uses the name as written, since getenv is case-sensitive.
        for (char &c : upper) c = char(toupper((unsigned char)c));
        if (upper == "SYSTEMROOT" || upper == "WINDIR") value = FolderOf(CSIDL_WINDOWS);
        else if (upper == "PROGRAMFILES") value = FolderOf(CSIDL_PROGRAM_FILES);
        else if (upper == "USERPROFILE") value = FolderOf(CSIDL_PROFILE);
        else if (upper == "APPDATA") value = FolderOf(CSIDL_APPDATA);
        else if (upper == "LOCALAPPDATA") value = FolderOf(CSIDL_LOCAL_APPDATA);
        else if (upper == "PROGRAMDATA" || upper == "ALLUSERSPROFILE") value = FolderOf(CSIDL_COMMON_APPDATA);
        else if (upper == "SYSTEMDRIVE") value = "C:";
        else if (const char *env = getenv(name.c_str())) value = compat::Cp1252FromUtf8(env);
        else {
            // An unknown variable stays in the text with both its percent signs. The scan then
            // continues after the closing one, so that sign cannot open another name.
            out += text.substr(i, end - i + 1);
            i = end + 1;
            continue;
        }
        // The value is appended and not scanned again, so percent signs inside it are not
        // expanded.
        out += value;
        i = end + 1;
    }
    return out;
}

// The class of a document or address: ".ext" -> its class (the key itself when the class is empty).
bool ClassOf(const std::string &assoc, std::string &cls)
{
    if (assoc.empty()) return false;
    // Anything without a leading dot is taken as a class name already, for example a scheme such
    // as "http" or a class such as "Directory".
    if (assoc[0] != '.') {
        cls = assoc;
        return KeyExists(HKEY_CLASSES_ROOT, cls);
    }
    if (!KeyExists(HKEY_CLASSES_ROOT, assoc)) return false;
    cls = DefaultValue(HKEY_CLASSES_ROOT, assoc);
    // An extension may carry its shell commands directly, or name a class that is not registered.
    // In both cases the extension's own key serves as the class.
    if (cls.empty() || !KeyExists(HKEY_CLASSES_ROOT, cls)) cls = assoc;
    return true;
}

// The command of a verb of a class: the verb given, else the class's default verb, else "open", else the
// first verb. Expanded when it is a REG_EXPAND_SZ.
bool CommandOf(const std::string &cls, const std::string &verb_asked, std::string &command)
{
    std::string shell = cls + "\\shell";
    std::vector<std::string> verbs;
    // A verb the caller names is the only one tried: asking for "print" on a class without it
    // fails instead of running "open".
    if (!verb_asked.empty()) {
        verbs.push_back(verb_asked);
    } else {
        std::string def = DefaultValue(HKEY_CLASSES_ROOT, shell);
        if (!def.empty()) verbs.push_back(def);
        verbs.push_back("open");
        // RegEnumKeyA with index 0 gives the first verb subkey. It goes in last, so it counts only
        // when neither the default verb nor "open" has a command.
        HKEY h;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, shell.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
            char name[256];
            if (RegEnumKeyA(h, 0, name, sizeof name) == ERROR_SUCCESS) verbs.push_back(name);
            RegCloseKey(h);
        }
    }
    // The first verb with a non-empty command wins. A verb may be listed twice, for example when
    // the default is "open", which costs only a repeated lookup.
    for (const std::string &verb : verbs) {
        DWORD type = 0;
        std::string c = DefaultValue(HKEY_CLASSES_ROOT, shell + "\\" + verb + "\\command", &type);
        if (!c.empty()) {
            command = type == REG_EXPAND_SZ ? ExpandVariables(c) : c;
            return true;
        }
    }
    return false;
}

// Tests for a scheme before the first colon: a letter, then letters, digits, '+', '-' or '.'. So
// "mailto:x" passes, while "docs\a:b" fails on its backslash. It says nothing of whether the
// scheme is registered; Execute checks that.
bool IsUrl(const std::string &s)
{
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2) return false; // "C:" is a drive
    if (!isalpha((unsigned char)s[0])) return false;
    for (size_t i = 1; i < colon; i++)
        if (!isalnum((unsigned char)s[i]) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
    return true;
}

std::string ExtensionOf(const std::string &path)
{
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: C:\v1.2\readme has no extension. The
    // result includes the dot, as ClassOf expects.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// The comparison ignores case and includes the dot, so ext must come in the form ExtensionOf
// returns.
bool IsProgramExtension(const std::string &ext)
{
    for (const char *e : {".exe", ".com", ".bat", ".cmd", ".pif"})
        if (strcasecmp(ext.c_str(), e) == 0) return true;
    return false;
}

// Replaces the placeholders of one word of a registered command. %1, %L and %0 are the document, %* all
// the parameters, %2 to %9 single parameters; "%%" is a percent sign, and other placeholders vanish.
std::string Substitute(const std::string &word, const std::string &document, const std::vector<std::string> &params,
                       const std::string &param_line, bool &used_document)
{
    std::string out;
    for (size_t i = 0; i < word.size(); i++) {
        // A percent sign at the very end has no letter to go with it and is kept: "100%" stays
        // "100%".
        if (word[i] != '%' || i + 1 >= word.size()) {
            out += word[i];
            continue;
        }
        char c = word[++i];
        if (c == '1' || c == 'L' || c == 'l' || c == '0') {
            out += document;
            // Set but never cleared, so the flag holds over a series of calls, one per word of the
            // command.
            used_document = true;
        } else if (c == '*') {
            // Here %* is part of a longer word and gives the raw parameter text. CommandArguments
            // deals with a word that is only %* before it gets here.
            out += param_line;
        } else if (c >= '2' && c <= '9') {
            // The numbering starts at the second placeholder because %1 is the document. With
            // parameters x and y, %2 gives x, %3 gives y and %4 gives nothing.
            size_t k = size_t(c - '2');
            if (k < params.size()) out += params[k];
        } else if (c == '%') {
            out += '%';
        } else if (isalpha((unsigned char)c)) {
            // %I, %D, %S and the like: nothing to give here.
        } else {
            out += '%';
            out += c;
        }
    }
    return out;
}

// The argument vector of a registered command for a document, built word by word, so that the document
// and the parameters can never become more or other arguments than the command places them in.
std::vector<std::string> CommandArguments(const std::string &command, const std::string &document,
                                          const std::string &parameters)
{
    // The command is split first and the placeholders filled afterwards; the other order would let
    // a space in a file name start a new argument. With the words v.exe, %1 and %*, the document
    // C:\a b.txt and the parameters x and y, the vector is v.exe, C:\a b.txt, x, y.
    std::vector<std::string> words = compat::SplitCommandLine(command, true);
    std::vector<std::string> params = compat::SplitCommandLine(parameters, false);
    std::vector<std::string> argv;
    bool used_document = false;
    for (size_t i = 0; i < words.size(); i++) {
        // A word that is only %* becomes as many arguments as there are parameters, possibly none.
        // The first word is excluded because it names the program.
        if (i > 0 && words[i] == "%*") {
            argv.insert(argv.end(), params.begin(), params.end());
            continue;
        }
        argv.push_back(Substitute(words[i], document, params, parameters, used_document));
    }
    // A command without a placeholder for the document gets it at the end.
    if (!used_document && !document.empty()) argv.push_back(document);
    return argv;
}

// The Windows command line of a registered command for a document: the placeholders filled in the text,
// as Windows does. The child takes it only where it splits into the arguments above.
std::string CommandLineOf(const std::string &command, const std::string &document, const std::string &parameters)
{
    bool used_document = false;
    // Substitute runs here over the whole command at once, not word by word, so any quotes around
    // a placeholder come from the command itself.
    std::string line = Substitute(command, document, compat::SplitCommandLine(parameters, false), parameters,
                                  used_document);
    // Follows the same rule as CommandArguments: a document the command does not mention goes
    // last. The two must agree, since both describe one call.
    if (!used_document && !document.empty()) line += " " + compat::TypedCommandLine({document});
    return line;
}

// Requires at least one character before the suffix, so ".exe" alone does not count.
bool IsExeExtension(const std::string &path)
{
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".exe") == 0;
}

// Results of ShellExecute up to 32 mean failure, so each Windows error is mapped to one of the
// small codes. ERROR_BAD_EXE_FORMAT is 193 and would look like success if passed through. Errors
// without a case of their own are reported as access denied.
int ShellErrorOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
    default: return SE_ERR_ACCESSDENIED;
    }
}

std::string AbsoluteWindowsPath(const std::string &file, const std::string &directory)
{
    // Any name with a colon in second place or a leading separator is returned unchanged. This
    // includes C:a, which is not resolved against a current folder of the drive.
    bool absolute = (file.size() >= 2 && file[1] == ':') || (!file.empty() && (file[0] == '\\' || file[0] == '/'));
    if (absolute) return file;
    std::string base = directory;
    if (base.empty()) {
        char cwd[PATH_MAX];
        // With no directory given, the process's current folder is used, translated to its Windows
        // form. The name report.txt and the directory D:\x give D:\x\report.txt.
        if (getcwd(cwd, sizeof cwd)) base = compat::WindowsPath(cwd);
    }
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    return base + file;
}

// ShellExecuteEx without its record: the Windows error, and the process handle when asked.
DWORD Execute(const std::string &verb, const std::string &file_given, const std::string &parameters,
              const std::string &directory, const char *class_name, HANDLE *process)
{
    // A name given in double quotes (as a program path taken from a command line) is the name inside.
    std::string file = file_given;
    // The size test keeps a lone quote character, which is both first and last, from being cut as
    // a pair.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
    if (file.empty() && !class_name) return ERROR_FILE_NOT_FOUND;
    std::string cls, document;
    std::vector<std::string> argv;
    std::string program, line;
    // A class given by the caller decides the command, so neither the file's extension nor its
    // existence is looked at.
    if (class_name) {
        cls = class_name;
        document = IsUrl(file) ? file : AbsoluteWindowsPath(file, directory);
    } else if (IsUrl(file)) {
        cls = file.substr(0, file.find(':'));
        if (!KeyExists(HKEY_CLASSES_ROOT, cls)) return ERROR_NO_ASSOCIATION;
        document = file;
    } else {
        document = AbsoluteWindowsPath(file, directory);
        struct stat st;
        std::string linux = compat::LinuxPath(document);
        bool exists = stat(linux.c_str(), &st) == 0;
        std::string ext = ExtensionOf(document);
        // A file can be run directly only for the default verb or "open"; "edit" on a .bat file
        // goes to the class instead. Besides the known extensions, a regular file with execute
        // permission counts as a program.
        bool is_program = (verb.empty() || strcasecmp(verb.c_str(), "open") == 0) &&
                          (IsProgramExtension(ext) || (exists && S_ISREG(st.st_mode) && access(linux.c_str(), X_OK) == 0));
        bool bare = file.find_first_of("\\/:") == std::string::npos;
        // A missing file may still be a program to be searched for: any name ending in .exe, or a
        // bare name without an extension such as "notepad". A missing "a.txt" does not qualify and
        // ends in the not-found branch.
        if (is_program || (!exists && (IsExeExtension(document) || (bare && ext.empty())))) {
            // A program named without a folder is looked for as CreateProcess looks for it.
            DWORD error;
            if (!compat::FindProgram(exists || !bare ? document : file, !exists && bare, program, error)) return error;
            // The first argument is the name as the caller gave it, without outer quotes, not the
            // path FindProgram resolved.
            argv.push_back(file);
            for (const std::string &p : compat::SplitCommandLine(parameters, false)) argv.push_back(p);
            line = compat::TypedCommandLine({file}) + (parameters.empty() ? "" : " " + parameters);
        } else if (!exists) {
            // Looks at the parent folder to choose the error: a missing file in an existing folder
            // is ERROR_FILE_NOT_FOUND, a missing folder is ERROR_PATH_NOT_FOUND. ShellErrorOf maps
            // them to different codes.
            struct stat fs;
            std::string folder = linux.substr(0, linux.find_last_of('/'));
            return stat(folder.c_str(), &fs) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        } else if (S_ISDIR(st.st_mode)) {
            cls = KeyExists(HKEY_CLASSES_ROOT, "Directory") ? "Directory" : "Folder";
        } else if (!ClassOf(ext, cls)) {
            return ERROR_NO_ASSOCIATION;
        }
    }
    // An empty program means that the file was not run directly and the registered command of its
    // class is needed. The three class routes above meet here.
    if (program.empty()) {
        std::string command;
        if (!CommandOf(cls, verb, command)) return ERROR_NO_ASSOCIATION;
        argv = CommandArguments(command, document, parameters);
        if (argv.empty()) return ERROR_NO_ASSOCIATION;
        line = CommandLineOf(command, document, parameters);
        DWORD error;
        // The program is taken from the registered command before any placeholder is filled, so
        // the document's text plays no part in finding it.
        if (!compat::FindProgram(compat::ProgramOfCommandLine(command), true, program, error)) return error;
    }
    PROCESS_INFORMATION pi{};
    DWORD error = compat::StartProcess(program, argv, line, directory, nullptr, false, &pi);
    if (error != ERROR_SUCCESS) return error;
    // StartProcess hands back two handles. The thread's is not used and is closed at once; the
    // process handle goes to the caller, who must close it, or is closed here when nobody asked
    // for it.
    CloseHandle(pi.hThread);
    if (process) *process = pi.hProcess;
    else CloseHandle(pi.hProcess);
    return ERROR_SUCCESS;
}

} // namespace

// =============================================================================================================

namespace compat {

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// reporting changes.
std::vector<ShellChange> ShellChanges()
{
    std::lock_guard<std::mutex> lock(g_changes_mutex);
    return g_changes;
}

void ForgetShellChanges()
{
    std::lock_guard<std::mutex> lock(g_changes_mutex);
    g_changes.clear();
}

std::u16string Utf16From1252(std::string_view text)
{
    std::u16string out;
    // The loop variable is unsigned because a plain char may be negative from 0x80 up, and the
    // table lookup needs the value 0x80 to 0xFF.
    for (unsigned char c : text) out += From1252(c);
    return out;
}

std::string Cp1252FromUtf16(const char16_t *text, size_t length)
{
    std::string out;
    ForEachCodePoint(text, length, [&](uint32_t cp) {
        int b = To1252(cp);
        // What the code page cannot hold becomes one question mark per code point. An emoji is a
        // surrogate pair and gives one '?', and so does a lone surrogate by way of U+FFFD.
        out += b < 0 ? '?' : char(b);
    });
    return out;
}

} // namespace compat

// -------------------------------------------------------------------------------------------------------------

PIDLIST_ABSOLUTE WINAPI ILCreateFromPathA(LPCSTR pszPath)
{
    // The path is taken as given, without checking that it exists; ParseDisplayName is the one
    // that does.
    if (!pszPath || !*pszPath) return nullptr;
    return MakeFileItem(pszPath);
}

// Adds up the items by their length fields until a zero length, then counts the two bytes of the
// terminator. An empty list gives 2 and a single item of 10 bytes gives 12. The list must be
// terminated, as nothing else ends the walk.
UINT WINAPI ILGetSize(PCIDLIST_ABSOLUTE pidl)
{
    if (!pidl) return 0;
    const BYTE *p = reinterpret_cast<const BYTE *>(pidl);
    size_t total = 0;
    for (;;) {
        size_t cb = p[total] | (size_t(p[total + 1]) << 8);
        if (cb == 0) return UINT(total + 2);
        total += cb;
    }
}

PIDLIST_ABSOLUTE WINAPI ILClone(PCIDLIST_ABSOLUTE pidl)
{
    if (!pidl) return nullptr;
    // The size includes the terminator, so the copy is a complete list. It is a separate
    // allocation that the caller frees with ILFree.
    UINT size = ILGetSize(pidl);
    void *copy = CoTaskMemAlloc(size);
    if (copy) memcpy(copy, pidl, size);
    return static_cast<PIDLIST_ABSOLUTE>(copy);
}

void WINAPI ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }

BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath)
{
    if (!pszPath) return FALSE;
    // Emptied first, so the caller finds an empty string and not old contents when the call fails.
    pszPath[0] = 0;
    std::string path;
    // The caller passes no size, and by the API's convention the buffer holds MAX_PATH characters.
    // The comparison is >= because the null needs a place too.
    if (!PathOfList(pidl, path) || path.size() >= MAX_PATH) return FALSE;
    memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE *ppidl)
{
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    // The desktop has to be caught before SpecialFolder, which would turn it into a file item. It
    // is the empty list here, and PathOfList maps that back to the desktop's path.
    if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_DESKTOP) {
        *ppidl = MakeEmptyList();
        return *ppidl ? S_OK : E_OUTOFMEMORY;
    }
    if (IsVirtualFolder(csidl)) {
        // A virtual folder travels as its CSIDL in two bytes, low byte first. PathOfList refuses
        // this kind, so SHGetPathFromIDListA returns FALSE for such a list.
        uint16_t id = uint16_t(csidl & ~CSIDL_FLAG_MASK);
        BYTE payload[2] = {BYTE(id & 0xFF), BYTE(id >> 8)};
        *ppidl = MakeItem(kVirtualItem, payload, sizeof payload);
        return *ppidl ? S_OK : E_OUTOFMEMORY;
    }
    std::string path;
    DWORD error;
    if (!SpecialFolder(csidl, path, error)) return error == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(error);
    *ppidl = MakeFileItem(path);
    return *ppidl ? S_OK : E_OUTOFMEMORY;
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate)
{
    if (!pszPath) return FALSE;
    pszPath[0] = 0;
    std::string path;
    DWORD error;
    if (!SpecialFolder(csidl, path, error) || path.size() >= MAX_PATH) {
        SetLastError(error);
        return FALSE;
    }
    memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}

HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath)
{
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = 0;
    std::string path;
    DWORD error;
    if (!SpecialFolder(csidl, path, error))
        return error == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(error);
    // The folder exists by now; only its path is too long for the MAX_PATH characters the caller
    // is expected to provide.
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    memcpy(pszPath, path.c_str(), path.size() + 1);
    return S_OK;
}

// The prefix's Windows folder looks like that of the Windows version the layer reports (10): programs that
// tell the platform from the system files find the 32-bit kernel in System32 and no Windows 9x files.
// Done once per process, so that a test may take the files away again.
static void PrepareWindowsFolder()
{
    static std::once_flag once;
    // An early return inside counts as done as well, so a failure to create the folder is not
    // tried again in this process.
    std::call_once(once, [] {
        std::string system = FolderOf(CSIDL_SYSTEM);
        if (MakeFolder(system) != ERROR_SUCCESS) return;
        std::string kernel = compat::LinuxPath(system + "\\kernel32.dll");
        struct stat st;
        // An existing file must be left alone, since opening it with "wb" would empty it. The file
        // created below has no contents; only its presence matters.
        if (stat(kernel.c_str(), &st) == 0) return;
        if (FILE *f = std::fopen(kernel.c_str(), "wb")) std::fclose(f);
    });
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    std::string path = FolderOf(CSIDL_WINDOWS);
    // The result is not checked: the caller gets the path even when the folder could not be
    // created.
    MakeFolder(path);
    PrepareWindowsFolder();
    return CopyFolderOut(path, lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    std::string path = FolderOf(CSIDL_SYSTEM);
    MakeFolder(path);
    return CopyFolderOut(path, lpBuffer, uSize);
}

HRESULT WINAPI SHGetDesktopFolder(IShellFolder **ppshf)
{
    // Constructed at the first call and kept until the process ends. All callers share this one
    // object, which has no fields of its own.
    static DesktopFolder desktop;
    if (!ppshf) return E_INVALIDARG;
    *ppshf = &desktop;
    return S_OK;
}

// -------------------------------------------------------------------------------------------------------------

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd)
{
    // The zeroed record leaves fMask at 0, so no class or item list is used and the process handle
    // is closed rather than returned.
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd;
    info.lpVerb = lpOperation;
    info.lpFile = lpFile;
    info.lpParameters = lpParameters;
    info.lpDirectory = lpDirectory;
    info.nShow = nShowCmd;
    ShellExecuteExA(&info);
    // Filled on both outcomes: 33 after success, a code of at most 32 after a failure. The return
    // value of ShellExecuteExA is therefore not needed.
    return info.hInstApp;
}

BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA *pExecInfo)
{
    if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SHELLEXECUTEINFOA &info = *pExecInfo;
    // Cleared before anything can fail, so a caller that closes a non-null handle does not act on
    // an old value.
    info.hProcess = nullptr;
    std::string file = info.lpFile ? info.lpFile : "";
    // The item list is used only when no file name is given. A virtual folder has no path, so the
    // name stays empty and, without a class, Execute reports ERROR_FILE_NOT_FOUND.
    if (file.empty() && (info.fMask & SEE_MASK_IDLIST) && info.lpIDList) {
        PathOfList(static_cast<PCIDLIST_ABSOLUTE>(info.lpIDList), file);
    }
    // SEE_MASK_CLASSKEY contains the bit of SEE_MASK_CLASSNAME, so both bits are compared. A
    // caller that passes a class key is not mistaken for one that passes a name in lpClass.
    const char *cls = (info.fMask & SEE_MASK_CLASSKEY) == SEE_MASK_CLASSNAME ? info.lpClass : nullptr;
    bool want_process = (info.fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
    DWORD error = Execute(info.lpVerb ? info.lpVerb : "", file, info.lpParameters ? info.lpParameters : "",
                          info.lpDirectory ? info.lpDirectory : "", cls, want_process ? &info.hProcess : nullptr);
    if (error != ERROR_SUCCESS) {
        info.hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(ShellErrorOf(error)));
        SetLastError(error);
        return FALSE;
    }
    // ShellExecute reports success with a value above 32, and 33 is the smallest one. It is not a
    // real instance handle.
    info.hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(33));
    return TRUE;
}

HRESULT WINAPI AssocQueryStringA(ASSOCF flags, ASSOCSTR str, LPCSTR pszAssoc, LPCSTR pszExtra, LPSTR pszOut,
                                 DWORD *pcchOut)
{
    if (!pszAssoc || !*pszAssoc || !pcchOut) return E_INVALIDARG;
    std::string assoc = pszAssoc, cls, result;
    if (!ClassOf(assoc, cls)) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
    switch (str) {
    case ASSOCSTR_COMMAND:
    case ASSOCSTR_EXECUTABLE: {
        std::string command;
        if (!CommandOf(cls, pszExtra ? pszExtra : "", command)) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
        // The command comes back with its placeholders unfilled; for the executable only the
        // program part is cut out.
        result = str == ASSOCSTR_COMMAND ? command : compat::ProgramOfCommandLine(command);
        break;
    }
    case ASSOCSTR_CONTENTTYPE: {
        HKEY h;
        // The content type is a value of the extension's own key, not of its class, so a class
        // name has none to offer.
        if (assoc[0] != '.' || RegOpenKeyExA(HKEY_CLASSES_ROOT, assoc.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
        char buf[256];
        // One byte is held back so that the null can be written at buf[size] even when the stored
        // text fills the rest. A longer value makes the query fail and is reported as no
        // association.
        DWORD size = sizeof buf - 1, type = 0;
        LONG r = RegQueryValueExA(h, "Content Type", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
        RegCloseKey(h);
        if (r != ERROR_SUCCESS || type != REG_SZ) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
        buf[size] = 0;
        result = buf;
        break;
    }
    case ASSOCSTR_DEFAULTICON:
        result = DefaultValue(HKEY_CLASSES_ROOT, cls + "\\DefaultIcon");
        if (result.empty()) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
        break;
    default: return E_NOTIMPL;
    }
    // Sizes count the null. A null buffer is a question for the size and gives S_FALSE; a buffer
    // that is too small gives E_POINTER and stays unwritten. In each case, as after success,
    // *pcchOut holds the size needed.
    DWORD need = DWORD(result.size() + 1);
    if (!pszOut) {
        *pcchOut = need;
        return S_FALSE;
    }
    if (*pcchOut < need) {
        *pcchOut = need;
        return E_POINTER;
    }
    memcpy(pszOut, result.c_str(), need);
    *pcchOut = need;
    return S_OK;
}

void WINAPI SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1, LPCVOID dwItem2)
{
    std::lock_guard<std::mutex> lock(g_changes_mutex);
    // Only the event and its flags are recorded. The two items are not looked at, so the caller
    // may free them right after the call.
    g_changes.push_back({wEventId, uFlags});
}
