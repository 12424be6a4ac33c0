// Windows command lines, split and written; compiled in both builds.
#include "compat/cmdline.h"

namespace compat {

namespace {

// Splits a command line into arguments by the Windows quoting rules and writes arguments back into
// one. SplitCommandLine and QuoteArgument are counterparts: what the second quotes, the first
// reads back as the same argument. TypedCommandLine instead joins arguments as a person would type
// them, without escapes.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line, bool first_is_program)
{
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    while (i < n && IsBlank(line[i])) i++;
    // In the program's name a backslash is an ordinary character, and quotes just switch blanks on
    // and off as separators.
    if (first_is_program && i < n) {
        std::string arg;
        bool quoted = false;
        for (; i < n && (quoted || !IsBlank(line[i])); i++) {
            if (line[i] == '"') quoted = !quoted;
            else arg += line[i];
        }
        args.push_back(arg);
    }
    for (;;) {
        while (i < n && IsBlank(line[i])) i++;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t count = 0;
                for (; i < n && line[i] == '\\'; i++) count++;
                if (i < n && line[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; two
                    // and a quote give one backslash, and the quote is left for the next round to
                    // toggle.
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        i++;
                    }
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                // A doubled quote inside quotes is one literal quote, and the quoted part goes on.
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
    // An empty argument needs its quotes, or it would vanish between blanks.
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
    // Backslashes at the end stand before the closing quote, so they are doubled to keep it from
    // reading as a literal one.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string TypedCommandLine(const std::vector<std::string> &args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (i) line += ' ';
        bool blank = a.empty() || a.find_first_of(" \t") != std::string::npos;
        // No backslash escapes: "/DT=c:\My Dir\" must reach the switch reader with its one separator.
        if (blank && a.find('"') == std::string::npos) line += '"' + a + '"';
        else line += a;
    }
    return line;
}

} // namespace compat
