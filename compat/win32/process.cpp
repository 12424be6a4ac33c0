// The run-time's spawn calls and the texts of COM calls for a Windows build.
#include <cstdarg>
#include <process.h>

#include <windows.h>

namespace compat {

// Hands argument lists to the run-time's _spawnv and converts text between code page 1252 and
// UTF-16, passing through a wstring.
intptr_t spawnv(int mode, const char *path, const char *const *argv) { return ::_spawnv(mode, path, argv); }

intptr_t spawnl(int mode, const char *path, const char *arg0, ...)
{
    // The loop stops once the null pointer is itself in the vector, which gives _spawnv its
    // terminated list; a null arg0 means no further argument is read.
    std::vector<const char *> argv{arg0};
    va_list ap;
    va_start(ap, arg0);
    while (argv.back()) argv.push_back(va_arg(ap, const char *));
    va_end(ap);
    return ::_spawnv(mode, path, argv.data());
}

std::u16string Utf16From1252(std::string_view text)
{
    std::u16string out;
    if (text.empty()) return out;
    int n = MultiByteToWideChar(1252, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(1252, 0, text.data(), int(text.size()), w.data(), n);
    return std::u16string(w.begin(), w.end());
}

std::string Cp1252FromUtf16(const char16_t *text, size_t length)
{
    if (!text || !length) return {};
    std::wstring w(text, text + length);
    // The first call only measures, the second fills. Without best-fit letters, a character that
    // 1252 lacks becomes the default character, not a look-alike.
    int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace compat
