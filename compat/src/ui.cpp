// User drivers: who answers the message boxes, the dialogs and the windows that wait for input.
#include "ui_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"

namespace compat::ui {

namespace {

// One line of the standard input without its end, as std::getline gives it: false when the input ended
// before any character. Read through the C library's stream, which std::cin shares: the C++ standard
// streams were set up at every program's start (a twentieth of a short run) only for these questions.
bool ReadStdinLine(std::string &line)
{
    // The end of the input in the middle of a line still yields that line; the call after it
    // returns false.
    line.clear();
    bool read = false;
    for (int c; (c = std::getc(stdin)) != EOF;) {
        read = true;
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return read;
}

const char *IconWord(UINT type)
{
    // Null when the box has no icon; MessageBox then leaves out the bracketed word.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONEXCLAMATION: return "Warning";
    case MB_ICONASTERISK: return "Information";
    default: return nullptr;
    }
}

std::string KindWord(ControlKind k)
{
    switch (k) {
    case ControlKind::Button: return "button";
    case ControlKind::Check: return "check box";
    case ControlKind::Radio: return "radio button";
    case ControlKind::Group: return "group box";
    case ControlKind::Static: return "text";
    case ControlKind::Icon: return "icon";
    case ControlKind::Edit: return "edit";
    case ControlKind::List: return "list";
    case ControlKind::Combo: return "combo box";
    case ControlKind::ListView: return "list";
    case ControlKind::Progress: return "progress bar";
    default: return "control";
    }
}

// Texts are kept in Windows-1252 and shown as UTF-8. What is typed takes the opposite way through
// Cp1252FromUtf8 before it is compared or stored.
std::string Plain(const std::string &text) { return Utf8From1252(text); }

// Drops the & that marks an accelerator and turns && into a single &: "&Save && exit" becomes
// "Save & exit". A lone & at the end goes too.
std::string WithoutMarks(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', i++;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The key of each control, in the order of the view: its marked letter, or, when an earlier control has that
// letter already (Windows would cycle between them), the first other letter of its text that no control
// has; 0 for none. A key always reaches one control.
std::vector<char> Keys(const WindowView &view)
{
    std::vector<char> keys(view.controls.size(), 0);
    // Starts with the marked letters of all controls, later ones included, so that a replacement
    // letter does not take one that a later control needs. given holds only the letters handed out
    // so far.
    std::string taken;
    for (const auto &c : view.controls)
        if (char a = c.Accelerator()) taken += a;
    std::string given;
    for (size_t i = 0; i < view.controls.size(); i++) {
        char a = view.controls[i].Accelerator();
        if (!a) continue;
        // With "&Open" before "&Options", the second finds o given, skips it as taken and gets p.
        // If no letter is free, it stays without a key and is reached by its identifier.
        if (given.find(a) != std::string::npos) {
            a = 0;
            for (char c : WithoutMarks(view.controls[i].text)) {
                char l = char(tolower((unsigned char)c));
                if (isalnum((unsigned char)l) && taken.find(l) == std::string::npos) {
                    a = l;
                    break;
                }
            }
        }
        if (!a) continue;
        keys[i] = a;
        given += a;
        taken += a;
    }
    return keys;
}

// The terminal: boxes and windows drawn as text, the choice read from the keyboard.
class ConsoleDriver : public Driver {
public:
    const char *Name() const override { return "console"; }

    int MessageBox(const MessageBoxRequest &box) override
    {
        // A progress bar may have left the cursor in the middle of a line.
        EndProgressLine();
        std::vector<int> buttons = BoxButtons(box.type);
        std::string caption = Utf8From1252(box.caption);
        std::string rule(std::max<size_t>(caption.size() + 4, 40), '=');
        std::fprintf(stdout, "\n%s\n  %s", rule.c_str(), caption.c_str());
        if (const char *icon = IconWord(box.type)) std::fprintf(stdout, "  [%s]", icon);
        std::fprintf(stdout, "\n%s\n%s\n\n", rule.c_str(), Utf8From1252(box.text).c_str());
        int def = DefaultButton(box.type);
        for (;;) {
            for (size_t i = 0; i < buttons.size(); i++) {
                // The result is used without a test, so BoxButtons must return only identifiers
                // that FindButton knows.
                const ButtonName *b = FindButton(buttons[i]);
                std::fprintf(stdout, "  %zu) %s%s", i + 1, b->name, buttons[i] == def ? " *" : "");
            }
            std::fprintf(stdout, "\n  Choice (Enter = *): ");
            std::fflush(stdout);
            std::string line;
            // At the end of the input nobody can answer, and asking again would loop for ever: the
            // only button is taken, else Cancel if there is one, else the default.
            if (!ReadStdinLine(line)) return buttons.size() == 1 ? buttons[0] : (HasCancel(buttons) ? IDCANCEL : def);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.empty()) return def;
            // One digit counts the buttons from 1, as printed. A 0 or a number too high falls
            // through to the names and then to another question.
            if (line.size() == 1 && isdigit((unsigned char)line[0])) {
                size_t n = size_t(line[0] - '0');
                if (n >= 1 && n <= buttons.size()) return buttons[n - 1];
            }
            for (int id : buttons) {
                const ButtonName *b = FindButton(id);
                // The whole name matches in either case; a single letter is lowered and compared
                // with the button's key.
                if (strcasecmp(line.c_str(), b->name) == 0 || (line.size() == 1 && tolower((unsigned char)line[0]) == b->key))
                    return id;
            }
            std::fprintf(stdout, "  Please choose one of the buttons.\n");
        }
    }

    void Beep(UINT) override
    {
        // Written only to a terminal, so that redirected output gets no control character.
        if (isatty(STDOUT_FILENO)) std::fputc('\a', stdout);
    }

    Action NextAction(const WindowView &view) override
    {
        EndProgressLine();
        Show(view);
        for (;;) {
            std::fprintf(stdout, "> ");
            std::fflush(stdout);
            std::string line;
            if (!ReadStdinLine(line)) {
                // The first end of input dismisses the window with Escape or Close. If the next
                // question for an action meets the end again, dismissing did not finish the job,
                // and Fail is called instead of repeating it for ever.
                if (eof_seen_) Fail("console: the input ended while the window \"" + Plain(view.Title()) + "\" waits");
                eof_seen_ = true;
                std::fprintf(stdout, "\n");
                Action a;
                a.kind = view.dialog ? Action::Escape : Action::Close;
                a.source = "end of input";
                return a;
            }
            // Any line read here clears the flag, so only two ends in a row count as failure.
            eof_seen_ = false;
            line = Trim(Cp1252FromUtf8(line));
            // A fresh action for each line: Interpret fills in fields even when it returns false.
            Action a;
            std::string error;
            if (Interpret(view, line, &a, &error)) return a;
            // An empty error means that there is nothing to report, as after the help or when the
            // input ended inside a further question; the loop just prompts again.
            if (!error.empty()) std::fprintf(stdout, "  %s\n", Plain(error).c_str());
        }
    }

    void Refused(const WindowView &, const Action &, const std::string &why) override
    {
        std::fprintf(stdout, "  Cannot do that: %s.\n", Plain(why).c_str());
    }

    void Progress(const WindowView &view, const ControlView &bar) override
    {
        std::string label;
        // The label is the nearest static text before the bar in the order of the view; without
        // one it stays empty.
        for (size_t i = 0; i < view.controls.size(); i++) {
            if (view.controls[i].hwnd != bar.hwnd) continue;
            // The test comes before the decrement, so the unsigned index stops after 0 and a bar
            // in first place has nothing to search.
            for (size_t j = i; j-- > 0;)
                if (view.controls[j].kind == ControlKind::Static) {
                    label = WithoutMarks(view.controls[j].text);
                    break;
                }
            break;
        }
        int range = bar.high - bar.low;
        // Multiplied as long long so that a wide range does not overflow, and 0 for an empty
        // range. With low 0, high 200 and pos 50 this is 25%, drawn as 5 # and 15 -.
        int percent = range > 0 ? int((long long)(bar.pos - bar.low) * 100 / range) : 0;
        percent = std::clamp(percent, 0, 100);
        std::string filled(size_t(percent / 5), '#');
        filled.resize(20, '-');
        // The carriage return redraws over the previous bar, and the escape sequence clears what a
        // longer line left behind. No line end is written, which is why progress_line_ is set.
        std::fprintf(stdout, "\r  %s [%s] %3d%%\x1b[K", Plain(label).c_str(), filled.c_str(), percent);
        std::fflush(stdout);
        progress_line_ = true;
    }

private:
    static bool HasCancel(const std::vector<int> &buttons)
    {
        for (int b : buttons)
            if (b == IDCANCEL) return true;
        return false;
    }

    void EndProgressLine()
    {
        if (progress_line_) std::fprintf(stdout, "\n");
        progress_line_ = false;
    }

    void Show(const WindowView &view)
    {
        std::string caption = Plain(view.caption);
        // Rules are at least 50 wide and are measured in bytes of UTF-8, so accented letters make
        // them a little longer than the caption.
        std::string rule(std::max<size_t>(caption.size() + 4, 50), '=');
        std::fprintf(stdout, "\n%s\n  %s", rule.c_str(), caption.c_str());
        if (!view.name.empty() && view.name != view.caption) std::fprintf(stdout, "   [%s]", Plain(view.name).c_str());
        std::fprintf(stdout, "\n%s\n", rule.c_str());
        // The same function serves ByKey, so a letter shown here is the one that works when typed.
        std::vector<char> keys = Keys(view);
        for (size_t n = 0; n < view.controls.size(); n++) {
            const ControlView &c = view.controls[n];
            std::string text = Plain(WithoutMarks(c.text));
            std::string off = c.enabled ? "" : "  (disabled)";
            std::string key = keys[n] ? std::string("  (") + keys[n] + ")" : "";
            std::string tip = c.tooltip.empty() ? "" : Plain(c.tooltip);
            switch (c.kind) {
            case ControlKind::Group: std::fprintf(stdout, "  -- %s --\n", text.c_str()); break;
            case ControlKind::Static: std::fprintf(stdout, "  %s\n", text.c_str()); break;
            case ControlKind::Icon: break;
            case ControlKind::Button:
                // The star marks the default button. A button without text, such as one with only
                // a picture, is named by its tooltip.
                std::fprintf(stdout, "  [%d%s] %s%s%s\n", c.id, c.is_default ? "*" : "",
                             text.empty() ? tip.c_str() : text.c_str(), key.c_str(), off.c_str());
                break;
            case ControlKind::Check:
                // x is checked, a blank is unchecked, and ? stands for any other state.
                std::fprintf(stdout, "  [%c] %d  %s%s%s\n", c.check == BST_CHECKED ? 'x' : c.check ? '?' : ' ', c.id,
                             text.c_str(), key.c_str(), off.c_str());
                break;
            case ControlKind::Radio:
                std::fprintf(stdout, "  (%c) %d  %s%s%s\n", c.check ? 'o' : ' ', c.id, text.c_str(), key.c_str(), off.c_str());
                break;
            case ControlKind::Edit: {
                // Taken from the raw text and not from text: in an edit an & is content, not an
                // accelerator mark.
                std::string shown = Plain(c.text);
                if (c.multiline && c.readonly) {
                    // A text to read: its lines as lines.
                    std::fprintf(stdout, "  %d:  (read-only)%s\n", c.id, off.c_str());
                    size_t inici = 0;
                    // Cuts at each line feed and drops a carriage return before it. Empty lines
                    // inside are kept, but a line end that closes the text adds no extra line.
                    while (inici < shown.size()) {
                        size_t fi = shown.find('\n', inici);
                        if (fi == std::string::npos) fi = shown.size();
                        std::string linia = shown.substr(inici, fi - inici);
                        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
                        std::fprintf(stdout, "    %s\n", linia.c_str());
                        inici = fi + 1;
                    }
                    break;
                }
                // Line ends appear as a literal \n, the form in which they are typed back, so the
                // edit stays on one line. The replacement holds no line end, so the search
                // finishes.
                for (size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.replace(p, 2, "\\n");
                std::fprintf(stdout, "  %d: [%s]%s%s\n", c.id, shown.c_str(), c.readonly ? "  (read-only)" : "", off.c_str());
                break;
            }
            case ControlKind::Combo:
            case ControlKind::List:
            case ControlKind::ListView: {
                // Only a combo box has a text of its own next to its items.
                std::string current = c.kind == ControlKind::Combo ? "  [" + Plain(c.text) + "]" : "";
                std::fprintf(stdout, "  %s %d:%s%s\n", KindWord(c.kind).c_str(), c.id, current.c_str(), off.c_str());
                if (!c.columns.empty()) {
                    std::string head;
                    for (size_t i = 0; i < c.columns.size(); i++) head += (i ? " | " : "") + Plain(c.columns[i]);
                    std::fprintf(stdout, "        %s\n", head.c_str());
                }
                for (size_t i = 0; i < c.items.size(); i++) {
                    bool sel = std::find(c.selected.begin(), c.selected.end(), int(i)) != c.selected.end();
                    // Items are numbered from 0 here, unlike the buttons of a message box; > marks
                    // the selected ones.
                    std::fprintf(stdout, "    %s#%zu  %s\n", sel ? "> " : "  ", i, Plain(c.items[i]).c_str());
                }
                break;
            }
            case ControlKind::Progress: {
                int range = c.high - c.low;
                int percent = range > 0 ? std::clamp(int((long long)(c.pos - c.low) * 100 / range), 0, 100) : 0;
                std::string filled(size_t(percent / 5), '#');
                filled.resize(20, '-');
                std::fprintf(stdout, "  [%s] %3d%%\n", filled.c_str(), percent);
                break;
            }
            default:
                std::fprintf(stdout, "  %d  %s%s\n", c.id, text.c_str(), off.c_str());
                break;
            }
        }
        std::fprintf(stdout, "%s\n", std::string(rule.size(), '-').c_str());
        // Only what the keys would do: a disabled default button or Cancel is not offered.
        const ControlView *d = view.default_id ? view.Find(view.default_id) : nullptr;
        // A default identifier without a control in the view is still offered, with an empty name;
        // a disabled one is not.
        if (view.default_id && (!d || d->enabled))
            std::fprintf(stdout, "  Enter: %d %s.", view.default_id, d ? Plain(WithoutMarks(d->text)).c_str() : "");
        const ControlView *cancel = view.Find(IDCANCEL);
        // Escape presses the Cancel button: the footer names it as the dialog does ("Skip", "Close", ...).
        std::string cancel_text = cancel ? Plain(WithoutMarks(cancel->text)) : "";
        // Windows that are not dialogs are offered close and not esc, as NextAction does when the
        // input ends. In a dialog, a disabled Cancel offers nothing, and a missing or unnamed one
        // reads "esc: cancel.".
        const std::string escape = !view.dialog                 ? "close: closes the window."
                                   : cancel && !cancel->enabled ? ""
                                   : cancel_text.empty()        ? "esc: cancel."
                                                                : "esc: " + cancel_text + ".";
        std::fprintf(stdout, "  %s  Type an identifier or a letter; id=text types; id:item chooses; ? helps.\n",
                     escape.c_str());
    }

    static void Help()
    {
        std::fprintf(stdout,
                     "  Enter            the default button\n"
                     "  esc              Cancel (the Escape key)\n"
                     "  close            closes the window\n"
                     "  ID or letter     clicks a button, a check box or a radio button; asks for a text or an item\n"
                     "  ID=text          types the text into an edit (\\n for a line end)\n"
                     "  ID:item          chooses an item by its #number or its text (+item adds to the selection)\n"
                     "  any script line  click, check, uncheck, type, choose, dblclick, header, folder, file, color\n");
    }

    // Finds a control by identifier or by letter; null when there is none. The result points into
    // the view and is valid only as long as the view is.
    const ControlView *ByKey(const WindowView &view, const std::string &key)
    {
        char *end = nullptr;
        // Base 0 also takes hexadecimal, so 0x10 is 16, and a leading zero means octal, so 010 is
        // 8. A key that is wholly a number is looked up only as an identifier, even if a control
        // has that digit as its letter.
        long id = strtol(key.c_str(), &end, 0);
        if (!key.empty() && end && !*end) return view.Find(int(id));
        if (key.size() == 1) {
            char letter = char(tolower((unsigned char)key[0]));
            std::vector<char> keys = Keys(view);
            for (size_t i = 0; i < view.controls.size(); i++) {
                if (keys[i] != letter) continue;
                // The letter of a label selects the control after it.
                if ((view.controls[i].kind == ControlKind::Static || view.controls[i].kind == ControlKind::Group) &&
                    i + 1 < view.controls.size())
                    return &view.controls[i + 1];
                return &view.controls[i];
            }
        }
        return nullptr;
    }

    // Asks for one more line; false at the end of the input. Only carriage returns are stripped,
    // so spaces at either end of a typed text are kept.
    bool Ask(const std::string &prompt, std::string *out)
    {
        std::fprintf(stdout, "  %s", prompt.c_str());
        std::fflush(stdout);
        std::string line;
        if (!ReadStdinLine(line)) return false;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        *out = Cp1252FromUtf8(line);
        return true;
    }

    // Turns a line into an action by trying, in this order, the fixed words, the script syntax,
    // id=text, id:item and last a bare identifier or letter. The action may be used only when the
    // result is true.
    bool Interpret(const WindowView &view, const std::string &line, Action *a, std::string *error)
    {
        a->source = line;
        // Must come before the test for escape characters, which an empty line would also pass,
        // turning Enter into Escape.
        if (line.empty()) {
            a->kind = Action::Enter;
            return true;
        }
        if (line == "?" || EqualsWord(line, "help")) {
            Help();
            return false;
        }
        // The Escape key itself reaches a line as its control character (alone, or as a terminal repeats it).
        if (EqualsWord(line, "esc") || line == "-" || line.find_first_not_of('\x1b') == std::string::npos) {
            a->kind = Action::Escape;
            return true;
        }
        std::string parse_error;
        // A parse error is dropped, because the line may still be one of the short forms below. An
        // Answer is not accepted as an action for a window, so such a line goes on to them too.
        if (ParseAction(line, a, &parse_error) && a->kind != Action::Answer) return true;
        // Whichever separator comes first decides, and the other may appear in the value: 5=a:b
        // types "a:b" into control 5, while 5:x=y chooses "x=y" in it.
        size_t eq = line.find('='), colon = line.find(':');
        if (eq != std::string::npos && (colon == std::string::npos || eq < colon)) {
            const ControlView *c = ByKey(view, Trim(line.substr(0, eq)));
            if (!c) return (*error = "There is no such control."), false;
            a->kind = Action::Type;
            a->id = c->id;
            a->text = Unescape(line.substr(eq + 1));
            return true;
        }
        if (colon != std::string::npos) {
            const ControlView *c = ByKey(view, Trim(line.substr(0, colon)));
            if (!c) return (*error = "There is no such control."), false;
            a->kind = Action::Choose;
            a->id = c->id;
            a->text = Trim(line.substr(colon + 1));
            return true;
        }
        const ControlView *c = ByKey(view, line);
        if (!c) return (*error = "There is no such control; ? shows the keys."), false;
        // Set once for all the kinds below, which differ only in the action and in whether they
        // need a text.
        a->id = c->id;
        switch (c->kind) {
        case ControlKind::Edit: {
            std::string text;
            // False without an error: the prompt in NextAction then meets the end of the input
            // itself and handles it there.
            if (!Ask("New text for " + std::to_string(c->id) + " (\\n for a line end): ", &text)) return false;
            a->kind = Action::Type;
            a->text = Unescape(text);
            return true;
        }
        case ControlKind::List:
        case ControlKind::ListView:
        case ControlKind::Combo: {
            std::string item;
            if (!Ask("Item (#number or text): ", &item)) return false;
            // An editable combo box takes free text. A # at the start still means an item number
            // and goes on to Choose below, as does an empty answer.
            if (c->editable && !item.empty() && item[0] != '#') {
                a->kind = Action::Type;
                a->text = item;
                // Text equal to an item, in either case, becomes a choice of that item instead of
                // typing.
                for (const auto &i : c->items)
                    if (strcasecmp(i.c_str(), item.c_str()) == 0) a->kind = Action::Choose;
                return true;
            }
            a->kind = Action::Choose;
            a->text = Trim(item);
            return true;
        }
        // Reached mostly by identifier, since ByKey sends the letter of a static text or a group
        // to the control after it.
        case ControlKind::Group:
        case ControlKind::Icon:
        case ControlKind::Progress:
        case ControlKind::Static: *error = "Nothing can be done with that."; return false;
        // Buttons, check boxes, radio buttons and controls of other kinds are clicked.
        default: a->kind = Action::Click; return true;
        }
    }

    static bool EqualsWord(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

    // True while the cursor stands at the end of a progress bar without a line end;
    // EndProgressLine clears it.
    bool progress_line_ = false;
    // True when the last read in NextAction met the end of the input. Message boxes neither set
    // nor clear it.
    bool eof_seen_ = false;
};

} // namespace

std::unique_ptr<Driver> MakeConsoleDriver() { return std::make_unique<ConsoleDriver>(); }

// Both ends must be terminals: with either one redirected, nobody could both see the question and
// answer it.
bool OnTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

} // namespace compat::ui
