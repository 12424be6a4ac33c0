// Counts of the calls the layer makes to find names on disk (compat/target.h).
#pragma once

#include <atomic>
#include <cstdint>

namespace compat {

extern std::atomic<uint64_t> g_name_lookups;
extern std::atomic<uint64_t> g_folder_listings;

inline void CountLookup() { g_name_lookups.fetch_add(1, std::memory_order_relaxed); }
inline void CountListing() { g_folder_listings.fetch_add(1, std::memory_order_relaxed); }

} // namespace compat
