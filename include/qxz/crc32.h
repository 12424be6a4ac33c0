// CRC-32 of zip and gzip (ISO 3309 / ITU-T V.42, reflected polynomial 0xEDB88320), shared by the
// package compressor, the inflater and the copier.
#pragma once

#include <cstddef>
#include <cstdint>

// Folds a block into a finished CRC value (0 for an empty start) and returns the new finished value, so
// that CalculaCRC32Bloc(CalculaCRC32Bloc(0, a), b) is the CRC of a followed by b.
uint32_t CalculaCRC32Bloc(uint32_t crc, const void *block, size_t length);

// The running CRC of the current package operation. With no block it starts a new CRC and returns 0; with
// a block it folds the block in and returns the CRC of everything since the start (a length of 0 just
// reads it).
uint32_t ActualitzaCRC32(const void *block, size_t length);
