// Windows command lines: splitting one into arguments, and writing arguments into one. The same code in
// the Linux layer and in the Windows build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace compat {

// Splits a command line by the Windows rules (CommandLineToArgv). With first_is_program, the first word
// follows the program name rule (quotes group, backslashes are plain); the others: blanks and tabs
// separate, "..." groups, "" inside quotes is a quote, 2n backslashes before a quote give n and the quote
// groups, 2n+1 give n and a literal quote, other backslashes are plain.
std::vector<std::string> SplitCommandLine(std::string_view line, bool first_is_program = true);
// The inverse for one argument: quoted when it holds a blank or a quote or is empty, with the
// backslashes before a quote doubled, so that SplitCommandLine gives it back.
std::string QuoteArgument(std::string_view arg);
// The command line a person types for these arguments (the program first), as Windows hands it to the
// program: a word with a blank or tab, or an empty one, between double quotes with its backslashes as
// they are; a word that holds double quotes is already written in Windows form and goes as it stands.
// The program's own readers of the line (its switches, its argument list) take quotes as grouping only.
std::string TypedCommandLine(const std::vector<std::string> &args);

} // namespace compat
