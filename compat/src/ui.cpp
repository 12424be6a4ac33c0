// User drivers and the message boxes that go through them.
#include "compat/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"

namespace compat::ui {

namespace {

struct ButtonName {
    int id;
    const char *name;
    char key;
};
const ButtonName kButtons[] = {{IDOK, "OK", 'o'},         {IDCANCEL, "Cancel", 'c'},  {IDABORT, "Abort", 'a'},
                               {IDRETRY, "Retry", 'r'},   {IDIGNORE, "Ignore", 'i'},  {IDYES, "Yes", 'y'},
                               {IDNO, "No", 'n'},         {IDTRYAGAIN, "Try Again", 't'},
                               {IDCONTINUE, "Continue", 'n'}};

const ButtonName *FindButton(int id)
{
    for (const auto &b : kButtons)
        if (b.id == id) return &b;
    return nullptr;
}

const char *IconWord(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONEXCLAMATION: return "Warning";
    case MB_ICONASTERISK: return "Information";
    default: return nullptr;
    }
}

// The terminal: the box drawn as text, the answer read as a letter or a number.
class ConsoleDriver : public Driver {
public:
    const char *Name() const override { return "console"; }

    int MessageBox(const MessageBoxRequest &box) override
    {
        std::vector<int> buttons = BoxButtons(box.type);
        std::string caption = Utf8From1252(box.caption);
        std::string rule(std::max<size_t>(caption.size() + 4, 40), '=');
        std::fprintf(stdout, "\n%s\n  %s", rule.c_str(), caption.c_str());
        if (const char *icon = IconWord(box.type)) std::fprintf(stdout, "  [%s]", icon);
        std::fprintf(stdout, "\n%s\n%s\n\n", rule.c_str(), Utf8From1252(box.text).c_str());
        int def = DefaultButton(box.type);
        for (;;) {
            for (size_t i = 0; i < buttons.size(); i++) {
                const ButtonName *b = FindButton(buttons[i]);
                std::fprintf(stdout, "  %zu) %s%s", i + 1, b->name, buttons[i] == def ? " *" : "");
            }
            std::fprintf(stdout, "\n  Choice (Enter = *): ");
            std::fflush(stdout);
            std::string line;
            if (!std::getline(std::cin, line)) return buttons.size() == 1 ? buttons[0] : (HasCancel(buttons) ? IDCANCEL : def);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.empty()) return def;
            if (line.size() == 1 && isdigit((unsigned char)line[0])) {
                size_t n = size_t(line[0] - '0');
                if (n >= 1 && n <= buttons.size()) return buttons[n - 1];
            }
            for (int id : buttons) {
                const ButtonName *b = FindButton(id);
                if (strcasecmp(line.c_str(), b->name) == 0 || (line.size() == 1 && tolower((unsigned char)line[0]) == b->key))
                    return id;
            }
            std::fprintf(stdout, "  Please choose one of the buttons.\n");
        }
    }

    void Beep(UINT) override
    {
        if (isatty(STDOUT_FILENO)) std::fputc('\a', stdout);
    }

private:
    static bool HasCancel(const std::vector<int> &buttons)
    {
        for (int b : buttons)
            if (b == IDCANCEL) return true;
        return false;
    }
};

// No one to ask: the default button, with the box written to the error output for the record.
class AutoDriver : public Driver {
public:
    const char *Name() const override { return "auto"; }
    int MessageBox(const MessageBoxRequest &box) override
    {
        int answer = DefaultButton(box.type);
        const ButtonName *b = FindButton(answer);
        std::fprintf(stderr, "[%s] %s -> %s\n", Utf8From1252(box.caption).c_str(), Utf8From1252(box.text).c_str(),
                     b ? b->name : "?");
        return answer;
    }
};

std::unique_ptr<Driver> g_driver;

} // namespace

std::vector<int> BoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

int DefaultButton(UINT type)
{
    std::vector<int> buttons = BoxButtons(type);
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

std::unique_ptr<Driver> MakeDriver(const std::string &spec)
{
    if (spec == "console") return std::make_unique<ConsoleDriver>();
    if (spec == "auto") return std::make_unique<AutoDriver>();
    if (spec == "script") return std::make_unique<ScriptDriver>();
    if (spec.compare(0, 7, "script:") == 0) {
        auto d = std::make_unique<ScriptDriver>();
        std::string error;
        if (!d->LoadFile(spec.substr(7), &error)) {
            std::fprintf(stderr, "TALVERA_UI: %s\n", error.c_str());
            return nullptr;
        }
        d->answers_required = true;
        return d;
    }
    return nullptr;
}

Driver &CurrentDriver()
{
    if (!g_driver) {
        const char *env = getenv("TALVERA_UI");
        if (env && *env) {
            g_driver = MakeDriver(env);
            if (!g_driver) {
                std::fprintf(stderr, "TALVERA_UI=%s is not a user driver (console, auto, script:FILE)\n", env);
                std::exit(2);
            }
        } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
            g_driver = std::make_unique<ConsoleDriver>();
        } else {
            g_driver = std::make_unique<AutoDriver>();
        }
    }
    return *g_driver;
}

void SetDriver(std::unique_ptr<Driver> driver) { g_driver = std::move(driver); }

int ScriptDriver::MessageBox(const MessageBoxRequest &box)
{
    boxes.push_back(box);
    std::vector<int> buttons = BoxButtons(box.type);
    if (answers.empty()) {
        if (answers_required) {
            std::fprintf(stderr, "script: no answer for the message box \"%s\": %s\n",
                         Utf8From1252(box.caption).c_str(), Utf8From1252(box.text).c_str());
            std::exit(3);
        }
        return DefaultButton(box.type);
    }
    int answer = answers.front();
    answers.pop_front();
    for (int b : buttons)
        if (b == answer) return answer;
    std::fprintf(stderr, "script: answer %d does not fit the message box \"%s\": %s\n", answer,
                 Utf8From1252(box.caption).c_str(), Utf8From1252(box.text).c_str());
    std::exit(3);
}

bool ScriptDriver::LoadFile(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open the script " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::string verb, arg;
        size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        size_t b = line.find_first_of(" \t", a);
        verb = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
        if (b != std::string::npos) {
            size_t c = line.find_first_not_of(" \t", b);
            if (c != std::string::npos) arg = line.substr(c);
        }
        while (!arg.empty() && (arg.back() == '\r' || arg.back() == ' ')) arg.pop_back();
        if (verb != "answer") {
            if (error) *error = path + ":" + std::to_string(number) + ": unknown action '" + verb + "'";
            return false;
        }
        int id = 0;
        for (const auto &bn : kButtons)
            if (strcasecmp(arg.c_str(), bn.name) == 0) id = bn.id;
        if (!id) id = atoi(arg.c_str());
        if (!FindButton(id)) {
            if (error) *error = path + ":" + std::to_string(number) + ": unknown answer '" + arg + "'";
            return false;
        }
        answers.push_back(id);
    }
    return true;
}

} // namespace compat::ui

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    compat::ui::MessageBoxRequest box;
    box.owner = hWnd;
    box.text = lpText ? lpText : "";
    box.caption = lpCaption ? lpCaption : "Error";
    box.type = uType;
    return compat::ui::CurrentDriver().MessageBox(box);
}

BOOL WINAPI MessageBeep(UINT uType)
{
    compat::ui::CurrentDriver().Beep(uType);
    return TRUE;
}

HWND WINAPI GetActiveWindow(void) { return nullptr; }
