// The registry's hives as the rest of the layer sees them.
#pragma once

namespace compat {

// Writes the changes that wait in memory to their hive files: before another process starts, so that it
// reads what this one wrote.
void WritePendingHives();

} // namespace compat
