// Shell link files from outside bytes: read; what reads is written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    compat::ShellLinkData link;
    std::string error;
    if (!compat::ParseShellLink(std::string_view(reinterpret_cast<const char *>(data), size), link, &error)) {
        if (error.empty()) abort(); // a refusal always says why
        return 0;
    }
    compat::ShellLinkData again;
    if (!compat::ParseShellLink(compat::FormatShellLink(link), again, nullptr)) abort();
    if (again.target != link.target || again.arguments != link.arguments || again.working_dir != link.working_dir ||
        again.icon_index != link.icon_index)
        abort();
    return 0;
}
