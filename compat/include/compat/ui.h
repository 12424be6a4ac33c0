// The user of the platform layer: message boxes (and, later, dialogs) are answered by a user driver.
//
//   console   a person at a terminal: boxes are drawn as text and the answer is read from the keyboard;
//   script    answers from a file (TALVERA_UI=script:FILE) or queued from code by tests;
//   auto      the default button of every box; the default when there is no terminal.
// TALVERA_UI chooses the driver; without it, console on a terminal and auto otherwise.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../win/types.h"

namespace compat::ui {

// One message box as the program asked for it (texts in Windows-1252).
struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// The buttons of a box type, in order, as IDOK, IDCANCEL, ...; and its default button.
std::vector<int> BoxButtons(UINT type);
int DefaultButton(UINT type);

class Driver {
public:
    virtual ~Driver() = default;
    virtual const char *Name() const = 0;
    // Shows the box and returns the button chosen (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest &box) = 0;
    // A system sound (MessageBeep).
    virtual void Beep(UINT type) {}
};

// The driver in use (created from TALVERA_UI on first use) and its replacement.
Driver &CurrentDriver();
void SetDriver(std::unique_ptr<Driver> driver);
// Builds a driver from a TALVERA_UI value ("console", "auto", "script:FILE"); null for an unknown one.
std::unique_ptr<Driver> MakeDriver(const std::string &spec);

// The script driver: answers come from a queue, filled from a file or from code. Every box shown and every
// sound is kept, so a test can read them. A box with no answer queued gets its default button when
// answers are optional, and is an error otherwise.
class ScriptDriver : public Driver {
public:
    ScriptDriver() = default;
    const char *Name() const override { return "script"; }
    int MessageBox(const MessageBoxRequest &box) override;
    void Beep(UINT type) override { beeps.push_back(type); }

    // Loads answers from a script file: one action a line, "answer N" or "answer OK|CANCEL|YES|NO|...".
    bool LoadFile(const std::string &path, std::string *error);
    void QueueAnswer(int button) { answers.push_back(button); }

    std::deque<int> answers;
    std::vector<MessageBoxRequest> boxes;
    std::vector<UINT> beeps;
    bool answers_required = false;
};

} // namespace compat::ui
