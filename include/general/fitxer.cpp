// File access through the path hook.
#include "general/diarirev.h"
#include "general/fitxer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/missatge.h"

namespace {

// The path as the system gets it: the caller's own text with the identity hook (no copy, no length
// limit); otherwise a converted copy of at most 259 characters.
class CamiSistema {
public:
    explicit CamiSistema(const char *path) : path_(path)
    {
        if (path && GanxoCami != RetornaArgument) {
            CopiaCadenaAcotada(buffer_, path, sizeof buffer_);
            path_ = GanxoCami(buffer_);
        }
    }
    const char *c_str() const { return path_; }

private:
    const char *path_;
    char buffer_[MAX_PATH];
};

bool EntradaAcceptada(const compat::finddata_t &d, unsigned mask)
{
    unsigned special = d.attrib & (_A_HIDDEN | _A_SYSTEM | _A_SUBDIR);
    return (special & ~mask) == 0;
}

int SeguentAcceptada(BLOC_CERCA_FITXER *block)
{
    for (;;) {
        if (compat::findnext(block->cerca, &block->dades) != 0) {
            compat::findclose(block->cerca);
            block->cerca = -1;
            return -1;
        }
        if (EntradaAcceptada(block->dades, block->mascara)) return 0;
    }
}

// The answers kept by the open AmbitAccesFitxers of this thread, by path: bit 1 there, bit 2 readable.
// Made by the outermost scope and freed at its end: a thread-local object with a destructor would run it
// at every thread's exit, which the Windows toolchain's run-time does not survive.
// Paths are looked up as they are given, without a copy of each.
struct HashTextFitxer {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct AccesosRecordats {
    unsigned nivell = 0;
    std::unordered_map<std::string, unsigned, HashTextFitxer, std::equal_to<>> bits;
};
thread_local AccesosRecordats *g_accesos_recordats = nullptr;

unsigned BitsAccesFitxer(int mode) { return mode == 0 ? 1u : mode == 4 ? 3u : 0u; }

// The texts kept by the open AmbitTextsFitxers of this thread, made and freed as the accesses above are.
// They are also found by their file's name (its last step, case folded): a file written under another
// spelling of its path (the profile cache's own, a name resolved without regard to case) is forgotten too.
struct TextGuardat {
    std::string text;
    FILETIME data;
    DWORD atributs;
    int64_t pes; // what it holds of the budget
};
struct TextsGuardats {
    unsigned nivell = 0;
    int64_t pressupost = 0, retingut = 0;
    std::unordered_map<std::string, TextGuardat, HashTextFitxer, std::equal_to<>> textos;
    // The paths point at the keys of textos, which stay where they are while their texts are kept.
    std::unordered_multimap<std::string, const std::string *> per_nom;
};
thread_local TextsGuardats *g_textos_guardats = nullptr;

// What a kept text holds of the heap: its bytes and its path, each with the allocator's header, and the
// nodes and buckets of both maps.
int64_t PesTextGuardat(std::string_view path, size_t size)
{
    return int64_t(size + path.size()) + 2 * 16 + int64_t(sizeof(std::string) + sizeof(TextGuardat)) +
           int64_t(2 * sizeof(std::string) + sizeof(void *)) + 4 * 16 + 4 * int64_t(sizeof(void *));
}

std::string NomTextGuardat(const char *path)
{
    const char *nom = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') nom = p + 1;
    std::string n = nom;
    for (char &c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

void TreuTextGuardat(decltype(TextsGuardats::textos)::iterator it)
{
    TextsGuardats &g = *g_textos_guardats;
    auto [a, b] = g.per_nom.equal_range(NomTextGuardat(it->first.c_str()));
    for (; a != b; ++a)
        if (a->second == &it->first) {
            g.per_nom.erase(a);
            break;
        }
    g.retingut -= it->second.pes;
    g.textos.erase(it);
}

void OblidaTextsGuardats()
{
    if (!g_textos_guardats) return;
    g_textos_guardats->textos.clear();
    g_textos_guardats->per_nom.clear();
    g_textos_guardats->retingut = 0;
}

// Every text kept under a path that may name the same file: the same last step in any case; all of them
// for a short name, whose long name is not known here.
void OblidaTextGuardat(const char *path)
{
    if (!path || !g_textos_guardats || g_textos_guardats->textos.empty()) return;
    if (std::strchr(path, '~')) {
        OblidaTextsGuardats();
        return;
    }
    TextsGuardats &g = *g_textos_guardats;
    std::vector<std::string> camins;
    auto [a, b] = g.per_nom.equal_range(NomTextGuardat(path));
    for (; a != b; ++a) camins.push_back(*a->second);
    for (const std::string &c : camins) {
        auto it = g.textos.find(std::string_view(c));
        if (it != g.textos.end()) TreuTextGuardat(it);
    }
}

} // namespace

AmbitAccesFitxers::AmbitAccesFitxers()
{
    if (!g_accesos_recordats) g_accesos_recordats = new AccesosRecordats;
    g_accesos_recordats->nivell++;
}

AmbitAccesFitxers::~AmbitAccesFitxers()
{
    if (--g_accesos_recordats->nivell == 0) {
        delete g_accesos_recordats;
        g_accesos_recordats = nullptr;
    }
}

void AmbitAccesFitxers::Oblida(const char *path)
{
    if (!path || !g_accesos_recordats) return;
    auto it = g_accesos_recordats->bits.find(std::string_view(path));
    if (it != g_accesos_recordats->bits.end()) g_accesos_recordats->bits.erase(it);
}

void AmbitAccesFitxers::Recorda(const char *path)
{
    if (path && g_accesos_recordats) g_accesos_recordats->bits[path] |= 3u;
}

AmbitTextsFitxers::AmbitTextsFitxers(int64_t budget)
{
    if (!g_textos_guardats) {
        g_textos_guardats = new TextsGuardats;
        g_textos_guardats->pressupost = budget;
    }
    g_textos_guardats->nivell++;
}

AmbitTextsFitxers::~AmbitTextsFitxers()
{
    if (--g_textos_guardats->nivell == 0) {
        delete g_textos_guardats;
        g_textos_guardats = nullptr;
    }
}

bool AmbitTextsFitxers::Obert() { return g_textos_guardats != nullptr; }

void AmbitTextsFitxers::Guarda(const char *path, const void *text, size_t size, const FILETIME &last_write,
                               DWORD attributes)
{
    if (!path || (!text && size > 0) || !g_textos_guardats) return;
    TextsGuardats &g = *g_textos_guardats;
    auto antic = g.textos.find(std::string_view(path));
    if (antic != g.textos.end()) TreuTextGuardat(antic);
    const int64_t pes = PesTextGuardat(path, size);
    if (g.retingut + pes > g.pressupost) return;
    try {
        TextGuardat t{std::string(static_cast<const char *>(text), size), last_write, attributes, pes};
        auto it = g.textos.emplace(path, std::move(t)).first;
        try {
            g.per_nom.emplace(NomTextGuardat(path), &it->first);
        } catch (const std::bad_alloc &) {
            g.textos.erase(it);
            throw;
        }
        g.retingut += pes;
    } catch (const std::bad_alloc &) {
        // Not kept: the reader opens the file again.
    }
}

bool AmbitTextsFitxers::Pren(const char *path, std::string *text, FILETIME *last_write, DWORD *attributes)
{
    if (!path || !text || !g_textos_guardats) return false;
    auto it = g_textos_guardats->textos.find(std::string_view(path));
    if (it == g_textos_guardats->textos.end()) return false;
    *text = std::move(it->second.text);
    if (last_write) *last_write = it->second.data;
    if (attributes) *attributes = it->second.atributs;
    TreuTextGuardat(it);
    return true;
}

void AmbitTextsFitxers::Oblida(const char *path) { OblidaTextGuardat(path); }

int64_t AmbitTextsFitxers::Retingut() { return g_textos_guardats ? g_textos_guardats->retingut : 0; }

FILE *ObreFitxer(const char *path, const char *mode)
{
    if (!path || !mode) return nullptr;
    // A file opened to be written no longer holds the text kept of it.
    if (g_textos_guardats && (mode[0] != 'r' || std::strchr(mode, '+'))) OblidaTextGuardat(path);
    // A file of an edit in progress made again or added to: its original bytes go to the edit's journal.
    if (mode[0] != 'r' && !AbansDeSubstituirDiariActiu(path)) return nullptr;
    CamiSistema p(path);
    FILE *f = compat::fopen(p.c_str(), mode);
    // A file opened for reading is there and readable: a later question within the scope is answered.
    if (f && g_accesos_recordats && mode[0] == 'r' && !std::strchr(mode, '+')) g_accesos_recordats->bits[path] |= 3u;
    return f;
}

bool EscriuTotFitxer(FILE *f, const void *p, size_t n, unsigned missatge)
{
    if (fwrite(p, 1, n, f) == n) return true;
    MostraMissatgeErrorId(missatge);
    return false;
}

int AccesFitxer(const char *path, int mode)
{
    if (!path) return -1;
    const unsigned bits = g_accesos_recordats ? BitsAccesFitxer(mode) : 0u;
    if (bits) {
        auto it = g_accesos_recordats->bits.find(std::string_view(path));
        if (it != g_accesos_recordats->bits.end() && (it->second & bits) == bits) return 0;
    }
    CamiSistema p(path);
    // Within a scope, whether a file is there is asked as whether it is readable, which the same run asks
    // of it later: one call answers both. Only a refusal leaves it open whether the file is there.
    if (bits == 1) {
        if (compat::access(p.c_str(), 4) == 0) {
            g_accesos_recordats->bits[path] |= 3u;
            return 0;
        }
        if (errno != EACCES) return -1;
    }
    int r = compat::access(p.c_str(), mode);
    if (r == 0 && bits) g_accesos_recordats->bits[path] |= bits;
    return r;
}

int EsborraFitxer(const char *path)
{
    if (!path) return -1;
    if (!AbansDeSubstituirDiariActiu(path)) return -1;
    AmbitAccesFitxers::Oblida(path);
    OblidaTextGuardat(path);
    CamiSistema p(path);
    return compat::remove(p.c_str());
}

int CanviaNomFitxer(const char *old_path, const char *new_path)
{
    if (!old_path || !new_path) return -1;
    if (!AbansDeSubstituirDiariActiu(old_path) || !AbansDeSubstituirDiariActiu(new_path)) return -1;
    if (g_accesos_recordats) g_accesos_recordats->bits.clear();
    OblidaTextsGuardats();
    CamiSistema a(old_path), b(new_path);
    const int r = compat::rename(a.c_str(), b.c_str());
    if (r == 0) DespresDeSubstituirDiariActiu(new_path);
    return r;
}

int CreaDirectori(const char *path)
{
    if (!path) return -1;
    CamiSistema p(path);
    return compat::mkdir(p.c_str());
}

int EsborraDirectori(const char *path)
{
    if (!path) return -1;
    if (g_accesos_recordats) g_accesos_recordats->bits.clear();
    OblidaTextsGuardats();
    CamiSistema p(path);
    return compat::rmdir(p.c_str());
}

int CanviaDirectoriTreball(const char *path)
{
    if (!path) return -1;
    CamiSistema p(path);
    return compat::chdir(p.c_str());
}

BOOL CanviaDirectoriActual(const char *path)
{
    if (!path) return FALSE;
    CamiSistema p(path);
    return SetCurrentDirectoryA(p.c_str());
}

DWORD DonaAtributsFitxer(const char *path)
{
    if (!path) return INVALID_FILE_ATTRIBUTES;
    CamiSistema p(path);
    return GetFileAttributesA(p.c_str());
}

DWORD PosaAtributsFitxer(const char *path, DWORD attributes)
{
    if (!path) return INVALID_FILE_ATTRIBUTES;
    OblidaTextGuardat(path);
    CamiSistema p(path);
    return SetFileAttributesA(p.c_str(), attributes) ? attributes : INVALID_FILE_ATTRIBUTES;
}

int DonaDadesFitxer(const char *path, struct stat *out)
{
    if (!path || !out) return -1;
    CamiSistema p(path);
    // Opening first makes the system refresh what it knows of the file before the status is read.
    if (FILE *f = compat::fopen(p.c_str(), "rb")) fclose(f);
    return compat::stat(p.c_str(), out);
}

int CanviaDataFitxer(const char *path, const time_t times[2])
{
    if (!path) return -1;
    OblidaTextGuardat(path);
    CamiSistema p(path);
    return compat::utime(p.c_str(), times);
}

int ExecutaOrdreSistema(const char *command)
{
    if (!command) return compat::system(nullptr);
    // A command line has no length limit: it is converted on a heap copy.
    char *copy = strdup(command);
    if (!copy) return compat::system(command);
    int r = compat::system(GanxoCami(copy));
    free(copy);
    return r;
}

bool ProcesEnMarxa(DWORD pid)
{
    if (pid == GetCurrentProcessId()) return true;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Only "no such process" says it ended: a process of another user cannot be opened, and still runs.
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD codi = 0;
    bool viu = !GetExitCodeProcess(h, &codi) || codi == STILL_ACTIVE;
    CloseHandle(h);
    return viu;
}

namespace {

// One byte far above any file's data, taken only by this library's writers: a lock on the data itself would
// also bar this process's own streams on Windows.
constexpr DWORD kOffsetBloqueig = 0x7FFFFFF0u, kOffsetAltBloqueig = 0x40000001u;

} // namespace

namespace {

// The files this thread holds locked, by identity: a writer nested in another of the same file must not
// wait for its own caller.
struct IdentitatBloqueig {
    DWORD volum, alt, baix;
    HANDLE h;
};
thread_local std::vector<IdentitatBloqueig> t_bloquejats;

bool IdentitatFitxer(HANDLE h, IdentitatBloqueig &id)
{
    BY_HANDLE_FILE_INFORMATION i{};
    if (!GetFileInformationByHandle(h, &i)) return false;
    id = {i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow, h};
    return true;
}

} // namespace

bool BloqueigFitxer::Pren(const char *path, unsigned maneres)
{
    Deixa();
    if (!path) return false;
    CamiSistema p(path);
    const bool crea = (maneres & kCrea) != 0;
    for (int intent = 0; intent < 1000; intent++) {
        h = CreateFileA(p.c_str(), crea ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, crea ? OPEN_ALWAYS : OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        IdentitatBloqueig id{};
        const bool identificat = IdentitatFitxer(h, id);
        for (const IdentitatBloqueig &b : t_bloquejats)
            if (identificat && b.volum == id.volum && b.alt == id.alt && b.baix == id.baix) {
                CloseHandle(h);
                h = INVALID_HANDLE_VALUE;
                repetit = true;
                return true;
            }
        OVERLAPPED o{};
        o.Offset = kOffsetBloqueig;
        o.OffsetHigh = kOffsetAltBloqueig;
        const DWORD manera = LOCKFILE_EXCLUSIVE_LOCK | ((maneres & kSenseEspera) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
        if (!LockFileEx(h, manera, 0, 1, 0, &o)) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            return false;
        }
        // The path must still name the file locked: one renamed over it meanwhile is locked afresh.
        if (identificat && CamiEsDelFitxerObert(h, p.c_str())) {
            t_bloquejats.push_back(id);
            return true;
        }
        Deixa();
    }
    return false;
}

bool DonaEstatIdentitatFitxer(const char *path, ESTAT_IDENTITAT_FITXER *e)
{
    if (!path || !e) return false;
    CamiSistema p(path);
    HANDLE h = CreateFileA(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION i{};
    const bool be = GetFileInformationByHandle(h, &i) != 0;
    CloseHandle(h);
    if (!be) return false;
    *e = ESTAT_IDENTITAT_FITXER{i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow, i.nFileSizeHigh, i.nFileSizeLow,
                                i.ftLastWriteTime};
    return true;
}

bool CamiEsDelFitxerObert(HANDLE h, const char *cami_sistema)
{
    HANDLE ara = CreateFileA(cami_sistema, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    IdentitatBloqueig a{}, b{};
    bool mateix = ara != INVALID_HANDLE_VALUE && IdentitatFitxer(h, a) && IdentitatFitxer(ara, b) &&
                  a.volum == b.volum && a.alt == b.alt && a.baix == b.baix;
    if (ara != INVALID_HANDLE_VALUE) CloseHandle(ara);
    return mateix;
}

void BloqueigFitxer::Deixa()
{
    repetit = false;
    if (h == INVALID_HANDLE_VALUE) return;
    for (auto it = t_bloquejats.begin(); it != t_bloquejats.end(); ++it)
        if (it->h == h) {
            t_bloquejats.erase(it);
            break;
        }
    OVERLAPPED o{};
    o.Offset = kOffsetBloqueig;
    o.OffsetHigh = kOffsetAltBloqueig;
    UnlockFileEx(h, 0, 1, 0, &o);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

FILE *ObreFitxerAlCostat(const char *path, char *temp_name, size_t size)
{
    static unsigned counter = 0;
    if (!path || !path[0] || !temp_name || size == 0) return nullptr;
    // Working files that killed processes left beside this file go before this one makes its own.
    EsborraTreballsAbandonats(path);
    for (int k = 0; k < 50; k++) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".%lx-%x.tmp", (unsigned long)GetCurrentProcessId(), ++counter);
        if (strlen(path) + strlen(suffix) >= size) return nullptr;
        snprintf(temp_name, size, "%s%s", path, suffix);
        FILE *f = ObreFitxer(temp_name, "wxb");
        if (f) return f;
        if (errno != EEXIST) break;
    }
    temp_name[0] = 0;
    return nullptr;
}

DWORD SubstitueixFitxer(const char *path, const char *temp_name)
{
    if (!path || !temp_name) return ERROR_INVALID_PARAMETER;
    if (!AbansDeSubstituirDiariActiu(path)) return ERROR_WRITE_FAULT;
    AmbitAccesFitxers::Oblida(temp_name);
    OblidaTextGuardat(path);
    OblidaTextGuardat(temp_name);
    CamiSistema desti(path), origen(temp_name);
    DWORD err = 0;
    // Windows refuses to replace a file that another program has open for a moment (a reader, a probe,
    // a virus scanner); the replace is tried again for about a second before it is given up.
    for (int intent = 0; intent < 20; intent++) {
        if (intent > 0) Sleep(50);
        BOOL ok = GetFileAttributesA(desti.c_str()) != INVALID_FILE_ATTRIBUTES
                      ? ReplaceFileA(desti.c_str(), origen.c_str(), nullptr, 0, nullptr, nullptr)
                      : MoveFileExA(origen.c_str(), desti.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (ok) {
            DespresDeSubstituirDiariActiu(path);
            return 0;
        }
        err = GetLastError();
        if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) break;
    }
    EsborraFitxer(temp_name);
    return err ? err : DWORD(ERROR_ACCESS_DENIED);
}

int CercaPrimerFitxerBloc(const char *pattern, BLOC_CERCA_FITXER *block, unsigned attribute_mask)
{
    if (!block) return -1;
    block->cerca = -1;
    block->mascara = attribute_mask;
    if (!pattern) return -1;
    char buffer[MAX_PATH];
    CopiaCadenaAcotada(buffer, pattern, sizeof buffer);
    GanxoCami(buffer);
    block->cerca = compat::findfirst(buffer, &block->dades);
    if (block->cerca == -1) return -1;
    if (!EntradaAcceptada(block->dades, block->mascara) && SeguentAcceptada(block) != 0) return -1;
    GanxoNom(block->dades.name);
    return 0;
}

int CercaSeguentFitxerBloc(BLOC_CERCA_FITXER *block)
{
    if (!block || block->cerca == -1) return -1;
    if (SeguentAcceptada(block) != 0) return -1;
    GanxoNom(block->dades.name);
    return 0;
}

void TancaCercaFitxerBloc(BLOC_CERCA_FITXER *block)
{
    if (!block || block->cerca == -1) return;
    compat::findclose(block->cerca);
    block->cerca = -1;
}

char *DonaDirectoriTreball(char *buffer, int size)
{
    char *r = compat::getcwd(buffer, size);
    if (r) GanxoNom(r);
    return r;
}

DWORD DonaDirectoriActual(DWORD size, char *buffer)
{
    DWORD n = GetCurrentDirectoryA(size, buffer);
    if (n > 0 && n < size) GanxoNom(buffer);
    return n;
}

DWORD DonaCamiTemporalSistema(DWORD size, char *buffer)
{
    DWORD n = GetTempPathA(size, buffer);
    if (n > 0 && n < size) GanxoNom(buffer);
    return n;
}

char *DonaNomTemporalSistema(char *buffer)
{
    static char own[MAX_PATH];
    static unsigned counter = 0;
    char *out = buffer ? buffer : own;
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) folder[0] = 0;
    // As tmpnam: a name that no file has now, unique within the process.
    for (int tries = 0; tries < 100000; tries++) {
        char name[32];
        snprintf(name, sizeof name, "s%x.%x", unsigned(GetCurrentProcessId()) & 0xFFFFF, ++counter);
        CopiaCadenaAcotada(out, folder, MAX_PATH);
        ConcatenaCadenaAcotada(out, name, MAX_PATH);
        if (compat::access(out, 0) != 0) break;
    }
    GanxoNom(out);
    return out;
}

bool LlegeixAPosicio(FILE *f, uint64_t offset, void *buffer, size_t n)
{
    return offset <= INT64_MAX && _fseeki64(f, (int64_t)offset, SEEK_SET) == 0 && fread(buffer, 1, n, f) == n;
}

long long BytesFinsAlFinal(FILE *f)
{
    long long ara = ftell(f);
    if (ara < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
    long long fi = ftell(f);
    if (fseek(f, long(ara), SEEK_SET) != 0 || fi < ara) return -1;
    return fi - ara;
}

bool ExisteixFitxer(const char *path) { return path && *path && AccesFitxer(path, 0) == 0; }
