// HTML texts from outside bytes, rendered without a control and into a rich edit control with links
// recorded: nothing may be read past the text's end.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/ui.h"
#include "general/htm2rich.h"
#include "general/missatge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static HWND control = nullptr;
    if (!control) {
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
        control = CreateWindowExA(0, RICHEDIT_CLASSA, "", ES_MULTILINE, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    // Exactly the bytes given, ended where the first NUL is, in a block of that size.
    size_t n = strnlen((const char *)data, size);
    char *text = (char *)malloc(n + 1);
    memcpy(text, data, n);
    text[n] = 0;
    INFORMACIO_HTML_RICH info;
    HtmlARichEdit(nullptr, text, nullptr, "\r\n", 0, &info);
    std::string titol = info.titol ? info.titol : "", sense_titol = info.titol ? "" : "-";
    free(info.titol);
    // The title does not depend on whether the text is drawn: the same text in a control gives it again.
    // Only a control reads tables, each to its "</table>" with tags of its own, where no title is taken:
    // a text with a table tag may give its title without a control only.
    std::string minuscules(text);
    for (char &c : minuscules) c = (char)tolower((unsigned char)c);
    const bool amb_taula = minuscules.find("<table") != std::string::npos;
    SetWindowTextA(control, "");
    info = INFORMACIO_HTML_RICH{};
    HtmlARichEdit(control, text, "C:\\base\\", "\r\n", 0, &info);
    if (!amb_taula && ((info.titol ? info.titol : "") != titol || (info.titol ? "" : "-") != sense_titol)) abort();
    free(info.titol);
    SetWindowTextA(control, "");
    HtmlARichEdit(control, text, "C:\\base\\", "\n", HTML_RICH_ENLLACOS | (n & 1 ? HTML_RICH_PRE : 0), &info);
    free(info.titol);
    AlliberaEnllacosHtml();
    free(text);
    return 0;
}
