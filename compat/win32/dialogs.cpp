// Dialog templates kept as tables in code, for a Windows build: each is written out as the system's
// in-memory template (DLGTEMPLATE with its items) when a dialog box is asked for by its name.
#include "compat/dialogs.h"

#include <cstring>

#include <windows.h>

#undef DialogBoxParamA
#undef DialogBoxParam
#undef CreateDialogParamA
#undef CreateDialogParam

namespace compat {

namespace {

// The in-memory template: WORDs, DWORD-aligned items, texts in UTF-16.
class Writer {
public:
    void Word(WORD w) { data_.push_back(w); }
    void Dword(DWORD d)
    {
        Word(WORD(d & 0xFFFF));
        Word(WORD(d >> 16));
    }
    void Text(const std::string &text)
    {
        if (!text.empty()) {
            int n = MultiByteToWideChar(1252, 0, text.data(), int(text.size()), nullptr, 0);
            std::wstring w(size_t(n > 0 ? n : 0), L'\0');
            if (n > 0) MultiByteToWideChar(1252, 0, text.data(), int(text.size()), w.data(), n);
            for (wchar_t c : w) Word(WORD(c));
        }
        Word(0);
    }
    void AlignDword()
    {
        if (data_.size() % 2) Word(0);
    }
    std::vector<WORD> Words() const { return data_; }

private:
    std::vector<WORD> data_;
};

// The predefined classes have an atom of their own in a template.
WORD ClassAtom(const std::string &cls)
{
    static const struct {
        const char *name;
        WORD atom;
    } kAtoms[] = {{"Button", 0x80}, {"Edit", 0x81}, {"Static", 0x82}, {"ListBox", 0x83}, {"ScrollBar", 0x84},
                  {"ComboBox", 0x85}};
    for (const auto &a : kAtoms)
        if (_stricmp(a.name, cls.c_str()) == 0) return a.atom;
    return 0;
}

} // namespace


namespace {

// The in-memory template of a registered one.
std::vector<WORD> BuildTemplate(const DialogTemplate &tpl)
{
    Writer w;
    DWORD style = tpl.style ? tpl.style : (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    w.Dword(style | DS_SETFONT);
    w.Dword(tpl.exstyle);
    w.Word(WORD(tpl.items.size()));
    w.Word(WORD(tpl.x));
    w.Word(WORD(tpl.y));
    w.Word(WORD(tpl.cx));
    w.Word(WORD(tpl.cy));
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.Text(tpl.caption);
    w.Word(WORD(tpl.point_size > 0 ? tpl.point_size : 8));
    w.Text(tpl.font);
    for (const DialogItem &item : tpl.items) {
        if (_strnicmp(item.cls.c_str(), "RichEdit", 8) == 0) LoadLibraryA("riched20.dll");
        w.AlignDword();
        w.Dword(item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE));
        w.Dword(item.exstyle);
        w.Word(WORD(item.x));
        w.Word(WORD(item.y));
        w.Word(WORD(item.cx));
        w.Word(WORD(item.cy));
        w.Word(WORD(item.id));
        if (WORD atom = ClassAtom(item.cls)) {
            w.Word(0xFFFF);
            w.Word(atom);
        } else {
            w.Text(item.cls);
        }
        w.Text(item.text);
        w.Word(0); // no creation data
    }
    return w.Words();
}

} // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM param)
{
    if (!instance) instance = GetModuleHandleA(nullptr);
    const DialogTemplate *found = FindDialogTemplate(name);
    if (!found) return ::DialogBoxParamA(instance, name, owner, procedure, param);
    // The procedure may register templates while this one is shown: the template is built first.
    std::vector<WORD> data = BuildTemplate(*found);
    return ::DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(data.data()), owner, procedure, param);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM param)
{
    if (!instance) instance = GetModuleHandleA(nullptr);
    const DialogTemplate *found = FindDialogTemplate(name);
    if (!found) return ::CreateDialogParamA(instance, name, owner, procedure, param);
    std::vector<WORD> data = BuildTemplate(*found);
    return ::CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(data.data()), owner, procedure, param);
}

} // namespace compat
