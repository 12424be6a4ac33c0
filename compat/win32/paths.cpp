// Paths and texts for a Windows build: a product path is already the system's own, and the edges that
// speak UTF-8 (zip names, XML) convert with the system's code page tables.
#include "compat/paths.h"

#include <windows.h>

namespace compat {

namespace {

std::wstring Wide(std::string_view text, UINT code_page)
{
    if (text.empty()) return {};
    int n = MultiByteToWideChar(code_page, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(code_page, 0, text.data(), int(text.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring &w, UINT code_page)
{
    if (w.empty()) return {};
    // No best-fit letters: a character that the code page lacks becomes '?', as on the Linux side.
    DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(code_page, flags, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(code_page, flags, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace

// Paths are the system's own: nothing else maps them.
std::string PathMapping() { return {}; }

std::string DriveOfRootedPath() { return {}; }

std::string LinuxPath(std::string_view windows_path) { return std::string(windows_path); }
std::string ExactLinuxPath(std::string_view windows_path) { return std::string(windows_path); }

std::string WindowsPath(std::string_view path)
{
    std::string out(path);
    for (char &c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string WindowsName(std::string_view name) { return std::string(name); }

std::string Utf8From1252(std::string_view text) { return Narrow(Wide(text, 1252), CP_UTF8); }

std::string Cp1252FromUtf8(std::string_view text)
{
    // Each malformed sequence becomes U+FFFD, and so '?'.
    return Narrow(Wide(text, CP_UTF8), 1252);
}

} // namespace compat
