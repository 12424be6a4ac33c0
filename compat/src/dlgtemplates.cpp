// The dialog templates that a program keeps as tables in code, registered by name; compiled in both builds
// (the Linux layer builds its dialogs from them, the Windows build writes them out as in-memory templates).
#include "compat/dialogs.h"

#include <windows.h>

namespace compat {

namespace {

// Kept to the end of the program (never destroyed): tearing the templates down at exit read pages of code
// that a program which showed no dialog never needed.
std::vector<DialogTemplate> &Built()
{
    static std::vector<DialogTemplate> *templates = new std::vector<DialogTemplate>;
    return *templates;
}

void Add(DialogTemplate &&dialog);

// The templates, those still to build built first, in the order they were registered.
std::vector<DialogTemplate> &Templates()
{
    while (const DialogRegistration *r = DialogRegistration::first_pending) {
        DialogRegistration::first_pending = r->next;
        if (!r->next) DialogRegistration::last_pending = nullptr;
        r->next = nullptr;
        Add(r->build());
    }
    return Built();
}

std::string TemplateKey(LPCSTR name)
{
    if (!name) return "";
    return IS_INTRESOURCE(name) ? "#" + std::to_string((uintptr_t)name) : std::string(name);
}

// Template names compare as Windows compares resource names: without regard to the case of ASCII letters.
bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

void Add(DialogTemplate &&dialog)
{
    for (auto &t : Built())
        if (SameName(t.name, dialog.name)) {
            t = std::move(dialog);
            return;
        }
    Built().push_back(std::move(dialog));
}

} // namespace

void RegisterDialogTemplate(const DialogTemplate &dialog) { RegisterDialogTemplate(DialogTemplate(dialog)); }

void RegisterDialogTemplate(DialogTemplate &&dialog)
{
    Templates(); // those registered before it come first, as a later one replaces an earlier of its name
    Add(std::move(dialog));
}

const DialogTemplate *FindDialogTemplate(LPCSTR name)
{
    std::string key = TemplateKey(name);
    for (auto &t : Templates())
        if (SameName(t.name, key)) return &t;
    return nullptr;
}

std::vector<std::string> DialogTemplateNames()
{
    std::vector<std::string> names;
    for (auto &t : Templates()) names.push_back(t.name);
    return names;
}

int DialogUnitsToPixelsX(int units, int point_size) { return (units * ((point_size * 6 + 4) / 8) + 2) / 4; }
int DialogUnitsToPixelsY(int units, int point_size) { return (units * ((point_size * 13 + 4) / 8) + 4) / 8; }

} // namespace compat
