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
    // Every field comes back; the flags are the writer's own, worked out from what the link holds.
    if (again.file_attributes != link.file_attributes || again.creation_time != link.creation_time ||
        again.access_time != link.access_time || again.write_time != link.write_time ||
        again.file_size != link.file_size || again.icon_index != link.icon_index ||
        again.show_command != link.show_command || again.hotkey != link.hotkey || again.target != link.target ||
        again.description != link.description || again.relative_path != link.relative_path ||
        again.working_dir != link.working_dir || again.arguments != link.arguments ||
        again.icon_location != link.icon_location)
        abort();
    return 0;
}
