// Where the creation time of a file comes from on Linux: its birth time where the file system keeps one
// (statx), else the time of its last status change, the nearest to Windows' creation time (a copy made
// later is created later). Tests choose the second source to see that road on any file system.
#pragma once

namespace compat {

enum class CreationTimeSource { birth_or_change, change_only };
void SetCreationTimeSource(CreationTimeSource source);

} // namespace compat
