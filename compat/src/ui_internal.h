// Inside the user drivers: what the script part (ui_script.cpp, plain C++ that a Windows build's tests
// compile too) and the terminal part (ui.cpp, Linux only) share.
#pragma once

#include <memory>
#include <string>

#include "compat/ui.h"

namespace compat::ui {

// A message-box button: its identifier, its English name and the key that chooses it on a terminal.
struct ButtonName {
    int id;
    const char *name;
    char key;
};
// The buttons a box can have, and one of them by identifier (null for none).
extern const ButtonName kButtonNames[9];
const ButtonName *FindButton(int id);

// Blanks and line ends cut from both ends.
std::string Trim(const std::string &s);
// \n, \r, \t and \\ in typed texts.
std::string Unescape(const std::string &s);
// ASCII letters compared without regard to case.
bool EqualsIgnoringCase(const std::string &a, const std::string &b);

// The console driver, or null where the build has none; and whether the program runs on a terminal.
std::unique_ptr<Driver> MakeConsoleDriver();
bool OnTerminal();

} // namespace compat::ui
