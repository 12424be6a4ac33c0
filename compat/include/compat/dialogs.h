// Dialog templates of the platform layer: a program's dialogs are tables in code, registered under their
// template names, and DialogBoxParamA builds the dialog from the table of the name it is given.
//
//   static const compat::DialogRegistration kIdioma([] {
//       return compat::DialogTemplate{
//           "DialegIdiomaInstalacio", "Idioma/Language", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 160, 90,
//           {{"Button", "Idioma/Language", 104, BS_GROUPBOX, 7, 7, 146, 58},
//            {"Button", "&Català", 101, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 20, 80, 10},
//            {"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 55, 70, 50, 14}}};
//   });
//
// Positions and sizes are dialog units, as in a resource script; the dialog's size is its client area.
// Controls get WS_CHILD, and WS_VISIBLE unless the item is marked hidden.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../win/types.h"

namespace compat {

struct DialogItem {
    std::string cls;  // window class: "Button", "Static", "Edit", "ListBox", "ComboBox", "SysListView32",
                      // "msctls_progress32", "RichEdit20A", "ScrollBar", or a class the program registered
    std::string text; // initial text (Windows-1252); for SS_ICON statics the icon's name
    int id = -1;      // control identifier (-1 for labels that no code reads)
    DWORD style = 0;  // control style; WS_CHILD is always added, WS_VISIBLE unless hidden is set
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD exstyle = 0;
    bool hidden = false; // created without WS_VISIBLE
};

struct DialogTemplate {
    std::string name;    // template name, as DialogBoxParamA receives it ("#123" for MAKEINTRESOURCE(123))
    std::string caption; // Windows-1252
    DWORD style = 0;     // 0 gives DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<DialogItem> items;
    DWORD exstyle = 0;
    std::string font = "MS Shell Dlg";
    int point_size = 8;
};

// Makes a template known under its name (compared without regard to case); a later registration of the
// same name replaces the earlier one.
void RegisterDialogTemplate(const DialogTemplate &dialog);
// The same, taking the template over: the registrations made as a program starts give temporaries, and
// copying each was a part of every program's start-up.
void RegisterDialogTemplate(DialogTemplate &&dialog);
// The template of a name, or of MAKEINTRESOURCE(n) as "#n"; null when none is registered.
const DialogTemplate *FindDialogTemplate(LPCSTR name);
// The names of the registered templates, in the order they were registered.
std::vector<std::string> DialogTemplateNames();

// Registers a template when the program starts: one static object beside the dialog procedure. Given the
// function that builds it, the template is built when a dialog or the list of names first needs one, in the
// order of registration: building every dialog of the suite was most of a short program's start-up, and
// their code and tables were pages that such a program read for nothing.
struct DialogRegistration {
    using Builder = DialogTemplate (*)();
    explicit DialogRegistration(Builder b) : build(b)
    {
        (last_pending ? last_pending->next : first_pending) = this;
        last_pending = this;
    }
    explicit DialogRegistration(const DialogTemplate &dialog) { RegisterDialogTemplate(dialog); }
    explicit DialogRegistration(DialogTemplate &&dialog) { RegisterDialogTemplate(std::move(dialog)); }
    DialogRegistration(const DialogRegistration &) = delete;
    DialogRegistration &operator=(const DialogRegistration &) = delete;

    Builder build = nullptr;
    mutable const DialogRegistration *next = nullptr; // the next one still to build
    // Those whose templates are still to build, first registered first: plain pointers, set before any
    // constructor runs, and the constructor inline, so that registering reads no page of the platform layer.
    static inline const DialogRegistration *first_pending = nullptr, *last_pending = nullptr;
};

// Dialog units to pixels for a template's font (the same conversion MapDialogRect does).
int DialogUnitsToPixelsX(int units, int point_size = 8);
int DialogUnitsToPixelsY(int units, int point_size = 8);

} // namespace compat
