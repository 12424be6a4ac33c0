// Counts of the calls the layer makes to find names on disk (compat/target.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <ctime>
#include <sys/types.h>

#include <windows.h>

namespace compat {

extern std::atomic<uint64_t> g_name_lookups;
extern std::atomic<uint64_t> g_folder_listings;

inline void CountLookup() { g_name_lookups.fetch_add(1, std::memory_order_relaxed); }
inline void CountListing() { g_folder_listings.fetch_add(1, std::memory_order_relaxed); }

// Drops what is kept of the listing of the folder of a path that the layer itself creates, renames or removes,
// when that listing is kept by the folder's times; a watched listing learns of every change from its watch.
void ForgetFolderListing(const std::string &linux_path);

// The attributes a search gives an entry of that name and mode (the link attribute apart).
DWORD FindAttributesOf(const std::string &linux_name, mode_t mode);
// A system time as a file time (100-nanosecond intervals since 1601; 0 before then).
FILETIME FileTimeOf(const struct timespec &ts);

} // namespace compat
