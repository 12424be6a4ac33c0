// User drivers, the part that is plain C++: message-box buttons, script lines and actions, the script
// and auto drivers, and the driver in use. A Windows build's tests compile it too, with their own way of
// seeing the real boxes and dialogs; the terminal's console driver is in ui.cpp.
#include "ui_internal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <windows.h>

#include "compat/paths.h"

namespace compat::ui {

// The order carries no meaning, because FindButton and ParseAnswer scan the whole table. No and
// Continue share the key 'n'; that stays unambiguous because BoxButtons never puts both in one
// box. The length must match the extern declaration in ui_internal.h.
const ButtonName kButtonNames[9] = {{IDOK, "OK", 'o'},         {IDCANCEL, "Cancel", 'c'},  {IDABORT, "Abort", 'a'},
                                    {IDRETRY, "Retry", 'r'},   {IDIGNORE, "Ignore", 'i'},  {IDYES, "Yes", 'y'},
                                    {IDNO, "No", 'n'},         {IDTRYAGAIN, "Try Again", 't'},
                                    {IDCONTINUE, "Continue", 'n'}};

// The result points into the static table, so it stays valid for the whole run and must not be
// freed.
const ButtonName *FindButton(int id)
{
    for (const auto &b : kButtonNames)
        if (b.id == id) return &b;
    return nullptr;
}

// A text of nothing but blanks gives an empty string through the npos check; without it the substr
// call would throw. For " ab " the ends are a = 1 and b = 2, so two characters are kept.
std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Reads left to right and takes a known escape as a pair, so a doubled backslash followed by n
// gives one backslash and the letter n, not a line end. An unknown escape, or a lone backslash at
// the end, is kept as it is.
std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 'n') out += '\n', i++;
            else if (n == 'r') out += '\r', i++;
            else if (n == 't') out += '\t', i++;
            else if (n == '\\') out += '\\', i++;
            else out += s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

bool EqualsIgnoringCase(const std::string &a, const std::string &b)
{
    // Equal lengths are what makes b[i] valid for every i in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

#ifdef _WIN32
// A Windows build has no terminal driver: without TALVERA_UI its boxes get their default buttons.
std::unique_ptr<Driver> MakeConsoleDriver() { return nullptr; }
// With false here CurrentDriver does not try a console driver and falls through to the auto
// driver.
bool OnTerminal() { return false; }
#endif

namespace {

// No one to ask: the default button, with the box written to the error output for the record.
class AutoDriver : public Driver {
public:
    const char *Name() const override { return "auto"; }
    int MessageBox(const MessageBoxRequest &box) override
    {
        // DefaultButton picks one of the box's own buttons, so the answer is one the caller of the
        // box can expect.
        int answer = DefaultButton(box.type);
        const ButtonName *b = FindButton(answer);
        std::fprintf(stderr, "[%s] %s -> %s\n", Utf8From1252(box.caption).c_str(), Utf8From1252(box.text).c_str(),
                     b ? b->name : "?");
        return answer;
    }
    // Counts how often the same window asks in a row. The first request sets the count to 0 and 25
    // more are answered; the 27th ends the program, so a dialog that stays open after its default
    // button cannot loop for ever.
    Action NextAction(const WindowView &view) override
    {
        if (view.hwnd == last_) {
            if (++count_ > 25) Fail("auto: the window \"" + Utf8From1252(view.Title()) + "\" does not end with its default button");
        } else {
            last_ = view.hwnd;
            count_ = 0;
        }
        std::fprintf(stderr, "[%s] -> default button %d\n", Utf8From1252(view.Title()).c_str(), view.default_id);
        return Action{};
    }
    // Without a user there is no second answer to try, so a refusal ends the program through Fail.
    void Refused(const WindowView &view, const Action &, const std::string &why) override
    {
        Fail("auto: the window \"" + Utf8From1252(view.Title()) + "\" cannot be answered with its default button: " + Utf8From1252(why));
    }

private:
    // The window that asked last, kept for comparison by handle; a request from a different window
    // starts the count again.
    HWND last_ = nullptr;
    int count_ = 0;
};

// The driver in use, owned here. It is null until CurrentDriver first needs one, or again after
// SetDriver was given null.
std::unique_ptr<Driver> g_driver;

// Accepts a button's English name in either case or its number: "yes" and "6" both give IDYES.
// When it returns false, *id may hold a number that belongs to no button, so the caller must not
// use it.
bool ParseAnswer(const std::string &arg, int *id)
{
    *id = 0;
    for (const auto &bn : kButtonNames)
        if (EqualsIgnoringCase(arg, bn.name)) *id = bn.id;
    // atoi gives 0 for a text that is no number, and no button has the identifier 0, so FindButton
    // below rejects it.
    if (!*id) *id = atoi(arg.c_str());
    return FindButton(*id) != nullptr;
}

} // namespace

// Finds the letter after the first single '&', in lower case, or 0 if there is none. "Save &&
// &Exit" gives 'e': the doubled '&' is a literal character and is stepped over as a pair.
char ControlView::Accelerator() const
{
    // Written as i + 1 < size rather than i < size - 1, because size - 1 would wrap around for an
    // empty text.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        return char(tolower((unsigned char)text[i + 1]));
    }
    return 0;
}

// Returns the first control with this identifier. The pointer leads into the controls vector, so
// it ends with the view or with a change to that vector.
const ControlView *WindowView::Find(int id) const
{
    for (auto &c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Gives "name (caption)" when both are set and differ, otherwise whichever is not empty, or an
// empty string when both are.
std::string WindowView::Title() const
{
    if (!name.empty() && !caption.empty() && name != caption) return name + " (" + caption + ")";
    return name.empty() ? caption : name;
}

// The order of each list matters: DefaultButton uses the default-button bits of the type as an
// index into it. A type with no case of its own, MB_OK included, gets a single OK button.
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
    // The default-button bits sit in the third hex digit, so the shift turns MB_DEFBUTTON2 (0x100)
    // into index 1: with MB_YESNO that is IDNO. MB_DEFBUTTON3 on the same box gives index 2, past
    // the end, and the first button is used.
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

// Ends the program with status 3 and does not return; callers have no fallback after it. Standard
// output is flushed first so that what the program printed comes before the message when both go
// to the same place.
void Fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(3);
}

// Reads one line of the form "[dialog] verb rest", where the prefix is optional. The text is
// expected in code page 1252, as both callers convert it first. The error pointer may be null. On
// failure *a may be partly filled, so it is to be used after true only.
bool ParseAction(const std::string &raw, Action *a, std::string *error)
{
    *a = Action{};
    std::string line = Trim(raw);
    // Kept before the prefix is cut off, so DescribeAction can show the line as it was written.
    a->source = line;
    if (!line.empty() && line[0] == '[') {
        size_t close = line.find(']');
        if (close == std::string::npos) {
            if (error) *error = "a [dialog] prefix without ']'";
            return false;
        }
        // For "[Open] click 1" the bracket is at 5, so four characters from position 1 give
        // "Open", and the line goes on as "click 1".
        a->dialog = Trim(line.substr(1, close - 1));
        line = Trim(line.substr(close + 1));
    }
    // With no blank in the line sp is npos, and the whole line becomes the verb. The next step
    // must test for npos, since substr(npos) throws. An empty line ends up as the unknown action
    // ''.
    size_t sp = line.find_first_of(" \t");
    std::string verb = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    for (char &c : verb) c = char(tolower((unsigned char)c));
    auto needs_nothing = [&](Action::Kind k) {
        if (!rest.empty()) {
            if (error) *error = "'" + verb + "' takes nothing after it";
            return false;
        }
        a->kind = k;
        return true;
    };
    // A control: a number, or a label in double quotes; then the rest of the line.
    auto control = [&](bool needs_text) {
        std::string after;
        if (!rest.empty() && rest[0] == '"') {
            size_t end = rest.find('"', 1);
            if (end == std::string::npos) {
                if (error) *error = "a label without its closing '\"'";
                return false;
            }
            // The label is taken as it stands between the quotes: there is no escape for a quote
            // inside it, and '&' marks are kept.
            a->label = rest.substr(1, end - 1);
            after = rest.substr(end + 1);
        } else {
            size_t s = rest.find_first_of(" \t");
            std::string id = rest.substr(0, s);
            char *end = nullptr;
            // Base 0 lets a script write an identifier as in a resource header: 0x10 and 16 name
            // the same control, and a leading 0 means octal.
            long v = strtol(id.c_str(), &end, 0);
            // The empty text needs its own test, because strtol leaves *end at the terminator
            // there, just as it does after a complete number.
            if (id.empty() || !end || *end) {
                if (error) *error = "'" + verb + "' needs a control identifier or a \"label\"";
                return false;
            }
            a->id = int(v);
            after = s == std::string::npos ? "" : rest.substr(s);
        }
        // One separator is removed and no more, so a typed text keeps its other leading blanks:
        // three blanks after the number leave two in the text.
        if (!after.empty() && (after[0] == ' ' || after[0] == '\t')) after.erase(0, 1);
        a->text = needs_text ? after : Trim(after);
        // Reads a->kind, so a caller has to set the kind before it calls control. Type is exempt
        // because typing an empty text is a valid action.
        if (needs_text && a->kind != Action::Type && a->text.empty()) {
            if (error) *error = "'" + verb + "' needs an item after the control";
            return false;
        }
        return true;
    };
    if (verb == "answer") {
        int id;
        // The whole rest of the line is the answer, so a name with a blank such as "Try Again"
        // needs no quotes.
        if (!ParseAnswer(rest, &id)) {
            if (error) *error = "unknown answer '" + rest + "'";
            return false;
        }
        a->kind = Action::Answer;
        a->id = id;
        return true;
    }
    if (verb == "enter") return needs_nothing(Action::Enter);
    if (verb == "escape" || verb == "cancel") return needs_nothing(Action::Escape);
    if (verb == "close") return needs_nothing(Action::Close);
    if (verb == "click" || verb == "check" || verb == "uncheck") {
        a->kind = verb == "click" ? Action::Click : verb == "check" ? Action::Check : Action::Uncheck;
        if (!control(false)) return false;
        // With needs_text false control still stores what follows the control, which is how
        // leftover words are noticed here.
        if (!a->text.empty()) {
            if (error) *error = "'" + verb + "' takes only a control";
            return false;
        }
        return true;
    }
    if (verb == "type") {
        a->kind = Action::Type;
        if (!control(true)) return false;
        // Escapes are resolved after control has split the line, so a tab written as an escape at
        // the start of the text is not taken for the separator. Carriage returns at the end,
        // written as escapes, are then dropped.
        a->text = Unescape(a->text);
        while (!a->text.empty() && a->text.back() == '\r') a->text.pop_back();
        return true;
    }
    if (verb == "choose" || verb == "header") {
        a->kind = verb == "choose" ? Action::Choose : Action::Header;
        if (!control(true)) return false;
        a->text = Trim(a->text);
        return true;
    }
    if (verb == "dblclick") {
        a->kind = Action::DoubleClick;
        // Text after the control is optional here: control trims it and leaves it in a->text
        // without requiring it.
        if (!control(false)) return false;
        return true;
    }
    if (verb == "folder" || verb == "file" || verb == "color" || verb == "colour") {
        if (rest.empty()) {
            if (error) *error = "'" + verb + "' needs a value";
            return false;
        }
        a->kind = verb == "folder" ? Action::Folder : verb == "file" ? Action::File : Action::Color;
        // The value is the rest of the line, blanks inside included. Quotes are not removed, so a
        // path with blanks is written without them.
        a->text = rest;
        return true;
    }
    if (verb == "resize") {
#ifdef _WIN32
        // Refusing the line while it is parsed makes a script fail when it is loaded and not in
        // the middle of a run.
        if (error) *error = "'resize' is not available here: the Windows build's test driver cannot drag a window's frame";
        return false;
#else
        char *end = nullptr;
        const char *p = rest.c_str();
        long w = strtol(p, &end, 10);
        // The height is read from where the width stopped. If no width was read, end still equals
        // p and the height becomes 0, which the check below rejects. "640 480" passes; "640x480"
        // stops at the x and fails.
        long h = end && end != p ? strtol(end, &end, 10) : 0;
        if (!end || *end || w <= 0 || h <= 0 || w > 100000 || h > 100000) {
            if (error) *error = "'resize' needs a width and a height in pixels";
            return false;
        }
        a->kind = Action::Resize;
        a->cx = int(w);
        a->cy = int(h);
        return true;
#endif
    }
    if (error) *error = "unknown action '" + verb + "'";
    return false;
}

// Prefers the line the action was read from. An action built in code has no such line, so its text
// is put together from its fields in the form ParseAction reads.
std::string DescribeAction(const Action &a)
{
    if (!a.source.empty()) return a.source;
    switch (a.kind) {
    case Action::Enter: return "enter";
    case Action::Escape: return "escape";
    case Action::Close: return "close";
    default: break;
    }
    // Indexed by the value of a.kind, so the order has to follow the enumeration Action::Kind; a
    // new kind needs its verb at the matching place.
    static const char *kVerbs[] = {"enter", "escape", "close", "click", "check", "uncheck", "type",
                                   "choose", "dblclick", "header", "folder", "file", "color", "answer", "resize"};
    std::string s = kVerbs[a.kind];
#ifndef _WIN32
    if (a.kind == Action::Resize) return s + " " + std::to_string(a.cx) + " " + std::to_string(a.cy);
#endif
    if (a.kind == Action::Folder || a.kind == Action::File || a.kind == Action::Color) return s + " " + a.text;
    s += a.label.empty() ? " " + std::to_string(a.id) : " \"" + a.label + "\"";
    if (!a.text.empty()) s += " " + a.text;
    return s;
}

Action Driver::NextAction(const WindowView &) { return Action{}; }

// The standard reaction to an action that does not fit is to end the program. Window and action
// texts are in code page 1252 and are converted for the terminal.
void Driver::Refused(const WindowView &view, const Action &action, const std::string &why)
{
    Fail(std::string(Name()) + ": the action \"" + Utf8From1252(DescribeAction(action)) + "\" does not fit the window \"" +
         Utf8From1252(view.Title()) + "\": " + Utf8From1252(why));
}

// Returns null for an unknown value, for a script that cannot be loaded and for "console" where
// the build has none; CurrentDriver treats these alike.
std::unique_ptr<Driver> MakeDriver(const std::string &value)
{
    if (value == "console") return MakeConsoleDriver();
    if (value == "auto") return std::make_unique<AutoDriver>();
    // A bare "script" starts with empty queues and without answers_required, for code that fills
    // them with Queue. "script:FILE" below demands an answer or action for whatever comes up, and
    // traces the boxes.
    if (value == "script") return std::make_unique<ScriptDriver>();
    // A value shorter than seven characters compares as different, so the substr(7) below cannot
    // run past its end.
    if (value.compare(0, 7, "script:") == 0) {
        auto d = std::make_unique<ScriptDriver>();
        std::string error;
        if (!d->LoadFile(value.substr(7), &error)) {
            std::fprintf(stderr, "TALVERA_UI: %s\n", error.c_str());
            return nullptr;
        }
        d->answers_required = true;
        d->trace = true;
        return d;
    }
    return nullptr;
}

// Chooses the driver on first use and keeps it: TALVERA_UI first, then the console on a terminal,
// then auto. The reference holds until SetDriver replaces the driver. A bad value ends the program
// with status 2, apart from the 3 used when a script does not fit.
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
        } else if (OnTerminal()) {
            g_driver = MakeConsoleDriver();
        }
        // Also reached on a terminal when MakeConsoleDriver returned null, so there is a driver to
        // return in either case.
        if (!g_driver) {
            g_driver = std::make_unique<AutoDriver>();
        }
    }
    return *g_driver;
}

// Destroys the driver used before, and with it references from CurrentDriver. Passing null makes
// the next CurrentDriver call choose afresh.
void SetDriver(std::unique_ptr<Driver> driver) { g_driver = std::move(driver); }

// ---------------------------------------------------------------------------------------------------------
// The script driver.

int ScriptDriver::MessageBox(const MessageBoxRequest &box)
{
    // Recorded before an answer is looked for, so the list holds the boxes in the order they came
    // up, with or without a queued answer.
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
    // Answers are used up strictly in order. One that the box does not offer means the script and
    // the program are out of step, so the run stops below and does not guess.
    int answer = answers.front();
    answers.pop_front();
    for (int b : buttons)
        if (b == answer) {
            if (trace) {
                const ButtonName *n = FindButton(answer);
                std::fprintf(stderr, "[%s] %s -> %s\n", Utf8From1252(box.caption).c_str(),
                             Utf8From1252(box.text).c_str(), n ? n->name : std::to_string(answer).c_str());
            }
            return answer;
        }
    std::fprintf(stderr, "script: answer %d does not fit the message box \"%s\": %s\n", answer,
                 Utf8From1252(box.caption).c_str(), Utf8From1252(box.text).c_str());
    std::exit(3);
}

Action ScriptDriver::NextAction(const WindowView &view)
{
    // A window is recorded when it differs from the one that asked last, so several requests in a
    // row from one dialog give one entry.
    if (view.hwnd != last_window_) {
        windows.push_back(view);
        last_window_ = view.hwnd;
        idle_count_ = 0;
    }
    if (actions.empty()) {
        if (answers_required)
            Fail("script: no action left for the window \"" + Utf8From1252(view.Title()) + "\"");
        // Answers are optional: the Enter key, as the auto driver would, but never for ever (also when two
        // windows keep bringing each other back).
        if (++idle_count_ > 25 || ++idle_total_ > 500)
            Fail("script: the window \"" + Utf8From1252(view.Title()) + "\" does not end with its default button");
        Action a;
        a.source = "enter (nothing queued)";
        return a;
    }
    // A queued action counts as progress, so the total of 500 applies to unanswered requests in an
    // unbroken run. idle_count_ is left alone and starts again with a change of window.
    idle_total_ = 0;
    Action a = actions.front();
    actions.pop_front();
#ifndef _WIN32
    if (a.kind == Action::Resize) last_window_ = nullptr; // the window is recorded again as the resize leaves it
#endif
    return a;
}

void ScriptDriver::Refused(const WindowView &view, const Action &action, const std::string &why)
{
    Fail("script: the action \"" + Utf8From1252(DescribeAction(action)) + "\" does not fit the window \"" +
         Utf8From1252(view.Title()) + "\": " + Utf8From1252(why));
}

// Takes a line in UTF-8 and returns false, with nothing queued, if it does not parse. Answers and
// window actions go to separate queues, so their order relative to each other is not kept: boxes
// draw from one, windows from the other.
bool ScriptDriver::Queue(const std::string &line)
{
    Action a;
    std::string error;
    if (!ParseAction(Cp1252FromUtf8(line), &a, &error)) return false;
    if (a.kind == Action::Answer) answers.push_back(a.id);
    else actions.push_back(a);
    return true;
}

// Empties the queues, the records and the loop counters. answers_required and trace are settings
// and keep their values.
void ScriptDriver::Clear()
{
    answers.clear();
    actions.clear();
    boxes.clear();
    windows.clear();
    beeps.clear();
    last_window_ = nullptr;
    idle_count_ = 0;
    idle_total_ = 0;
}

// Stops at the first line that does not parse, with path and line number in the error. Lines
// before it are already queued by then; MakeDriver throws the whole driver away in that case.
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
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // what an editor shows.
        number++;
        // '#' starts a comment, except where it names an item ("choose 5 #2") or sits in a typed text.
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::string verb = t.substr(0, t.find_first_of(" \t"));
        for (char &c : verb) c = char(tolower((unsigned char)c));
        if (verb == "answer" || verb == "click" || verb == "check" || verb == "uncheck" || verb == "enter" ||
            verb == "escape" || verb == "cancel" || verb == "close") {
            // These verbs may carry a comment at the end of the line: "answer yes # save it"
            // becomes "answer yes". For other verbs the '#' stays part of the value.
            size_t hash = t.find('#');
            if (hash != std::string::npos) t = Trim(t.substr(0, hash));
        }
        Action a;
        std::string why;
        if (!ParseAction(Cp1252FromUtf8(t), &a, &why)) {
            if (error) *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        a.source = Cp1252FromUtf8(t);
        if (a.kind == Action::Answer) answers.push_back(a.id);
        else actions.push_back(a);
    }
    return true;
}

} // namespace compat::ui
