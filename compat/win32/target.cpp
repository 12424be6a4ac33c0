// The folder an extraction run writes into (compat/target.h), for a Windows build: each folder step is
// checked as it is found on disk, a reparse point (a link or junction) by the final path of the folder it
// opens, and a file is put in place by moving it over its name, a link of that name removed first.
#include "compat/target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace compat {

// Writes files below a root folder in two stages. Create walks the folder steps, refuses a link
// that leads outside the root, and opens a uniquely named working file beside the target; Place
// closes that file, moves it over the final name and sets its attributes. State holds the one open
// stream with its two paths, so a new Create, Discard or the destructor drops a file not yet
// placed.
NameLookups CountedNameLookups() { return {}; }

namespace {

// The final path of an existing file or folder, with every link resolved; empty when it cannot be opened.
std::string FinalPath(const std::string &path)
{
    // Backup semantics are what lets CreateFileA open a folder. The open follows links, so the
    // handle is that of the final target.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    // For a buffer too small the call returns the size it needs, so a large n means that buf holds
    // no path.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

bool EndsWithSeparator(const std::string &s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

} // namespace

struct TargetFolder::State {
    std::string root;
    std::string real;  // the root's final path, once made
    FILE *stream = nullptr;
    std::string path, working;
    unsigned counter = 0;

    bool OpenRoot(bool make, DWORD *error)
    {
        // The root is resolved once; later calls keep comparing against the same final path.
        if (!real.empty()) return true;
        std::string p = root.empty() ? std::string(".") : root;
        if (make && GetFileAttributesA(p.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // Makes each prefix in turn: for "a\b" first "a", then "a\b". Failures are ignored
            // here, since an existing prefix fails too; FinalPath decides afterwards.
            for (size_t i = 1; i <= p.size(); i++)
                if (i == p.size() || p[i] == '\\' || p[i] == '/') CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
        }
        real = FinalPath(p);
        if (real.empty()) *error = GetLastError() ? GetLastError() : DWORD(ERROR_PATH_NOT_FOUND);
        return !real.empty();
    }

    std::string Base() const
    {
        std::string p = root.empty() ? std::string(".") : root;
        if (!EndsWithSeparator(p)) p += '\\';
        return p;
    }

    Result Walk(const std::vector<std::string> &steps, bool make, std::string *folder, DWORD *error)
    {
        *error = 0;
        if (!OpenRoot(make, error)) return kFailed;
        std::string p = Base();
        // The last step is the file's own name, which is left to the caller.
        for (size_t i = 0; i + 1 < steps.size(); i++) {
            p += steps[i];
            DWORD a = GetFileAttributesA(p.c_str());
            if (a == INVALID_FILE_ATTRIBUTES) {
                if (!make) return kFailed;
                // Another process may make the folder between the two calls, so an existing one is
                // accepted and its attributes are read again.
                if (!CreateDirectoryA(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    *error = GetLastError();
                    return kFailed;
                }
                a = GetFileAttributesA(p.c_str());
            }
            if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
                *error = a == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD(ERROR_DIRECTORY);
                return kFailed;
            }
            if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
                std::string f = FinalPath(p);
                // The prefix must end at a separator: with the root \\?\C:\out, \\?\C:\out\a is
                // inside, but \\?\C:\outer has 'e' at index 10 and is outside. A root that is a
                // whole drive already ends with its separator.
                bool inside = !f.empty() && f.size() >= real.size() && _strnicmp(f.c_str(), real.c_str(), real.size()) == 0 &&
                              (f.size() == real.size() || f[real.size()] == '\\' || EndsWithSeparator(real));
                if (!inside) return kOutside;
            }
            p += '\\';
        }
        *folder = p;
        return kDone;
    }
};

TargetFolder::TargetFolder(std::string_view root) : state_(std::make_unique<State>())
{
    state_->root = std::string(root);
}

TargetFolder::~TargetFolder() { Discard(); }

bool TargetFolder::Exists(const std::vector<std::string> &steps)
{
    if (steps.empty()) return false;
    std::string folder;
    DWORD error;
    if (state_->Walk(steps, false, &folder, &error) != kDone) return false;
    return GetFileAttributesA((folder + steps.back()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TargetFolder::Result TargetFolder::Create(const std::vector<std::string> &steps, FILE **stream, DWORD *error)
{
    State &s = *state_;
    *stream = nullptr;
    Discard();
    if (steps.empty()) {
        *error = ERROR_INVALID_NAME;
        return kFailed;
    }
    std::string folder;
    Result r = s.Walk(steps, true, &folder, error);
    if (r != kDone) return r;
    std::string path = folder + steps.back();
    DWORD a = GetFileAttributesA(path.c_str());
    // A real folder of that name is never replaced; a link to a folder passes, because Place
    // removes the link.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *error = ERROR_ACCESS_DENIED;
        return kFailed;
    }
    int fd = -1;
    std::string working;
    // Exclusive creation never opens an existing file. Only a taken name leads to another try,
    // with the next counter value; other errors end the loop.
    for (int k = 0; k < 50 && fd < 0; k++) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".%lx-%x.tmp", (unsigned long)GetCurrentProcessId(), ++s.counter);
        working = path + suffix;
        fd = ::_open(working.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = errno == EACCES ? DWORD(ERROR_ACCESS_DENIED) : DWORD(ERROR_CANNOT_MAKE);
        return kFailed;
    }
    FILE *out = ::_fdopen(fd, "wb");
    if (!out) {
        ::_close(fd);
        DeleteFileA(working.c_str());
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return kFailed;
    }
    s.stream = out;
    s.path = path;
    s.working = working;
    *stream = out;
    return kDone;
}

DWORD TargetFolder::Place(const FILETIME *last_write, DWORD attributes, bool *attributes_failed)
{
    State &s = *state_;
    *attributes_failed = false;
    if (!s.stream) return ERROR_INVALID_HANDLE;
    FILE *out = s.stream;
    // Cleared before closing, so that a later Discard cannot close the stream twice.
    s.stream = nullptr;
    // Buffered bytes go out before the time is set, as a later write would change it again.
    bool ok = std::fflush(out) == 0;
    if (ok && last_write &&
        !SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))), nullptr, nullptr, last_write))
        *attributes_failed = true;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        DeleteFileA(s.working.c_str());
        return ERROR_WRITE_FAULT;
    }
    // A link of that name goes itself; a read-only file is replaced as an extraction may.
    DWORD a = GetFileAttributesA(s.path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A link to a folder needs RemoveDirectoryA, which removes the link and leaves its target
        // alone.
        if (a & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryA(s.path.c_str());
        else DeleteFileA(s.path.c_str());
    } else if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesA(s.path.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    }
    if (!MoveFileExA(s.working.c_str(), s.path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD err = GetLastError();
        DeleteFileA(s.working.c_str());
        return err ? err : DWORD(ERROR_ACCESS_DENIED);
    }
    // By now the file is in place, so a failure here is only flagged and the result is still 0.
    if (!SetFileAttributesA(s.path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL)) *attributes_failed = true;
    return 0;
}

bool TargetFolder::FreeSpace(uint64_t *bytes, DWORD *error)
{
    ULARGE_INTEGER free_bytes;
    std::string p = state_->root.empty() ? std::string(".") : state_->root;
    // A folder not made yet lies on the disk of its nearest existing parent.
    while (!GetDiskFreeSpaceExA(p.c_str(), &free_bytes, nullptr, nullptr)) {
        // The search starts before a trailing separator: "C:\a\b\" becomes "C:\a\", then "C:\",
        // and after that nothing is left to cut.
        size_t cut = p.find_last_of("\\/", p.size() > 1 ? p.size() - 2 : 0);
        if (cut == std::string::npos || cut < 2) {
            *error = GetLastError();
            return false;
        }
        p.resize(cut + 1);
    }
    *bytes = free_bytes.QuadPart;
    return true;
}

void TargetFolder::Discard()
{
    State &s = *state_;
    // A null stream means that nothing is pending, so an old working name is not deleted.
    if (!s.stream) return;
    std::fclose(s.stream);
    s.stream = nullptr;
    DeleteFileA(s.working.c_str());
}

} // namespace compat
