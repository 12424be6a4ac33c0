// The run-time's spawn calls and the command-line rules for a Windows build.
#include <cstdarg>
#include <process.h>

#include <windows.h>

namespace compat {

intptr_t spawnv(int mode, const char *path, const char *const *argv) { return ::_spawnv(mode, path, argv); }

intptr_t spawnl(int mode, const char *path, const char *arg0, ...)
{
    std::vector<const char *> argv{arg0};
    va_list ap;
    va_start(ap, arg0);
    while (argv.back()) argv.push_back(va_arg(ap, const char *));
    va_end(ap);
    return ::_spawnv(mode, path, argv.data());
}

std::vector<std::string> SplitCommandLine(std::string_view line, bool first_is_program)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    while (i < n && blank(line[i])) i++;
    if (first_is_program && i < n) {
        std::string arg;
        bool quoted = false;
        for (; i < n && (quoted || !blank(line[i])); i++) {
            if (line[i] == '"') quoted = !quoted;
            else arg += line[i];
        }
        args.push_back(arg);
    }
    for (;;) {
        while (i < n && blank(line[i])) i++;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                size_t count = 0;
                for (; i < n && line[i] == '\\'; i++) count++;
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        i++;
                    }
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    i++;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

std::string QuoteArgument(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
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
    int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace compat
