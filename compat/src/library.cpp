// Run-time libraries: the layer's own system modules, and vendor libraries through dlopen.
#include <cctype>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "compat/paths.h"

// Does nothing; it exists so that the user32 entry of Builtins has an address to hand out.
void WINAPI DisableProcessWindowsGhosting(void) {}

namespace {

struct Export {
    const char *name;
    FARPROC proc;
};

// Through void (*)(void), the type that stands for "any function" in casts.
template <class F> FARPROC Proc(F *f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(f)); }

// The name is in lower case and without ".dll", the form to which FindBuiltin reduces a request
// before comparing.
struct BuiltinModule {
    const char *name;
    std::vector<Export> exports;
};

// Built once, on the first call, and never changed afterwards: Module::builtin keeps pointers into
// this vector, which a later insertion could leave dangling.
const std::vector<BuiltinModule> &Builtins()
{
    static const std::vector<BuiltinModule> modules = {
        {"kernel32",
         {{"GetNativeSystemInfo", Proc(GetNativeSystemInfo)},
          {"GetSystemInfo", Proc(GetSystemInfo)},
          {"IsWow64Process", Proc(IsWow64Process)},
          {"GetWindowsDirectoryA", Proc(GetWindowsDirectoryA)},
          {"GetSystemDirectoryA", Proc(GetSystemDirectoryA)}}},
        {"user32", {{"DisableProcessWindowsGhosting", Proc(DisableProcessWindowsGhosting)}}},
        {"shell32",
         {{"SHGetFolderPathA", Proc(SHGetFolderPathA)},
          {"SHGetSpecialFolderPathA", Proc(SHGetSpecialFolderPathA)},
          {"SHGetSpecialFolderLocation", Proc(SHGetSpecialFolderLocation)},
          {"SHGetPathFromIDListA", Proc(SHGetPathFromIDListA)},
          {"SHChangeNotify", Proc(SHChangeNotify)},
          {"ShellExecuteA", Proc(ShellExecuteA)},
          {"ShellExecuteExA", Proc(ShellExecuteExA)}}},
        {"shlwapi", {{"AssocQueryStringA", Proc(AssocQueryStringA)}}},
    };
    return modules;
}

constexpr uint32_t kModuleMagic = 0x4D4F4431; // "MOD1"

// What an HMODULE points to. Either builtin or dl is set, not both, and that decides how
// GetProcAddress searches and whether FreeLibrary calls dlclose. The key repeats the one in
// g_by_key, so the record can be removed from the table starting from its handle.
struct Module {
    uint32_t magic = kModuleMagic;
    const BuiltinModule *builtin = nullptr;
    void *dl = nullptr;
    int refs = 0;
    std::string key;
};

// Guards g_by_key and the reference counts in its modules. The exported functions take it; Lookup
// takes no lock itself and relies on its caller holding it.
std::mutex g_mutex_library;
// Never destroyed: a library a program keeps loaded to its end (as Windows allows) stays reachable, and one
// loaded by a destructor at exit still finds the table.
std::map<std::string, Module *> &g_by_key = *new std::map<std::string, Module *>;

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F may be.
    for (char &c : s) c = char(tolower((unsigned char)c));
    return s;
}

bool EndsWithNoCase(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// "C:\x\Kernel32.DLL" -> "kernel32" when it names one of the layer's own modules.
const BuiltinModule *FindBuiltin(const std::string &name)
{
    // The folder or drive is dropped, so a request with a full path to a built-in name still gets
    // the layer's module and the disk is not consulted.
    std::string base = name.substr(name.find_last_of("\\/:") == std::string::npos ? 0 : name.find_last_of("\\/:") + 1);
    if (EndsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
    base = Lower(base);
    for (const BuiltinModule &m : Builtins())
        if (base == m.name) return &m;
    return nullptr;
}

bool IsFileLibrary(const std::string &p)
{
    struct stat st;
    // stat follows symbolic links, so the usual link from a .so name to a versioned file counts,
    // while a folder of that name does not.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares the handle with the modules in the table before anything reads through it, so a value
// that is not there gives null instead of a bad memory access.
Module *Lookup(HMODULE h)
{
    auto *m = reinterpret_cast<Module *>(h);
    for (const auto &entry : g_by_key)
        if (entry.second == m) return m;
    return nullptr;
}

} // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = lpLibFileName;
    std::lock_guard<std::mutex> lock(g_mutex_library);

    if (const BuiltinModule *b = FindBuiltin(name)) {
        std::string key = std::string("builtin:") + b->name;
        // The reference is to the slot in the map, which operator[] creates as null on the first
        // load; assigning m below therefore also registers the module.
        Module *&m = g_by_key[key];
        if (!m) {
            m = new Module;
            m->builtin = b;
            m->key = key;
        }
        m->refs++;
        return reinterpret_cast<HMODULE>(m);
    }

    // The shared objects that may stand for the library, most specific first.
    std::string base = name.substr(name.find_last_of("\\/:") == std::string::npos ? 0 : name.find_last_of("\\/:") + 1);
    // For "Foo.dll" the candidates are libFoo.so, Foo.so, libfoo.so, foo.so and at last Foo.dll
    // itself. A name without that ending, such as "libz.so.1", is tried first exactly as given.
    std::string stem = EndsWithNoCase(base, ".dll") ? base.substr(0, base.size() - 4) : base;
    std::vector<std::string> names;
    if (!EndsWithNoCase(base, ".dll")) names.push_back(base);
    for (const std::string &s : {stem, Lower(stem)}) {
        names.push_back("lib" + s + ".so");
        names.push_back(s + ".so");
    }
    if (EndsWithNoCase(base, ".dll")) names.push_back(base);

    std::vector<std::string> files; // Linux paths to dlopen, or bare names for the system's search
    bool has_folder = name.find_first_of("\\/:") != std::string::npos;
    if (has_folder) {
        // The folder keeps its final separator, since only the length of base is cut off.
        std::string folder = name.substr(0, name.size() - base.size());
        for (const std::string &n : names) files.push_back(compat::LinuxPath(folder + n));
    } else {
        // Without a folder, the program's own directory comes before the system's search. readlink
        // writes no terminator, hence the byte held back for the zero.
        char exe[PATH_MAX];
        ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (len > 0) {
            exe[len] = 0;
            std::string dir(exe, strrchr(exe, '/') - exe);
            for (const std::string &n : names) files.push_back(compat::LinuxPath(compat::WindowsPath(dir) + "\\" + n));
        }
        for (const std::string &n : names)
            if (n.find('/') == std::string::npos) files.push_back(n);
    }

    // Remembers that a candidate existed on disk, so that the final error can tell a file that
    // would not load from one that was not found.
    bool seen_file = false;
    for (const std::string &f : files) {
        bool path = f.find('/') != std::string::npos;
        if (path && !IsFileLibrary(f)) continue;
        if (path) seen_file = true;
        // The prefix keeps bare names apart from paths. One library reached under two keys gets
        // two modules, but dlopen counts its own references, so it stays loaded until both are
        // closed.
        std::string key = path ? f : "so:" + f;
        if (auto it = g_by_key.find(key); it != g_by_key.end()) {
            it->second->refs++;
            return reinterpret_cast<HMODULE>(it->second);
        }
        // RTLD_NOW makes a library with unresolved symbols fail here, where the next candidate can
        // still be tried, rather than at a later call.
        void *dl = dlopen(f.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) continue;
        auto *m = new Module;
        m->dl = dl;
        m->refs = 1;
        m->key = key;
        g_by_key[key] = m;
        return reinterpret_cast<HMODULE>(m);
    }
    SetLastError(seen_file ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    std::lock_guard<std::mutex> lock(g_mutex_library);
    Module *m = Lookup(hModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An ordinal (a number in the pointer's low word) names no entry we can find.
    if (!lpProcName || (reinterpret_cast<uintptr_t>(lpProcName) >> 16) == 0) {
        // Decided before strcmp or dlsym, which would read the small number as the address of a
        // text.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // A built-in module offers only the names in its table; one that is missing falls through to
    // the same error as a failed dlsym.
    if (m->builtin) {
        for (const Export &e : m->builtin->exports)
            if (strcmp(e.name, lpProcName) == 0) return e.proc;
    } else if (void *sym = dlsym(m->dl, lpProcName)) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(sym));
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    std::lock_guard<std::mutex> lock(g_mutex_library);
    Module *m = Lookup(hLibModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Each successful load added one reference, so the handle stays valid until as many frees have
    // been made.
    if (--m->refs > 0) return TRUE;
    // The table entry goes first and the module last, because both the key and the dl handle are
    // read from the module.
    g_by_key.erase(m->key);
    if (m->dl) dlclose(m->dl);
    delete m;
    return TRUE;
}
