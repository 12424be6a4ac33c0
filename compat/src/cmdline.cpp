// The process's command line, rebuilt from the arguments Linux gives.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"

namespace {

// Quotes one argument so that the Windows splitting rules give it back unchanged.
std::string Quote(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

LPSTR WINAPI GetCommandLineA(void)
{
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < raw.size(); i++)
            if (raw[i] == 0) {
                args.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        std::string joined;
        for (size_t i = 0; i < args.size(); i++) {
            // The program itself in Windows form, as GetModuleFileName would give it.
            std::string a = i == 0 && !args[i].empty() && args[i][0] == '/' ? compat::WindowsPath(args[i])
                                                                             : compat::Cp1252FromUtf8(args[i]);
            if (i) joined += ' ';
            joined += Quote(a);
        }
        return joined;
    }();
    return line.data();
}
