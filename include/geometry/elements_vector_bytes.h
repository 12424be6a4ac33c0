// Little-endian fields of the vector files: the platform layer's readers and writers, under the names the
// vector modules use.
#pragma once

#include <cstdint>

#include "compat/octets.h"

struct ENVOLUPANT;

namespace libtop {

using octets::F64;
using octets::I32;
using octets::PosaF64;
using octets::PosaU16;
using octets::PosaU32;
using octets::U16;
using octets::U32;

// An envelope as the vector files keep it: MinX, MaxX, MinY, MaxY (32 bytes).
void DescodificaEnvolupant(ENVOLUPANT *e, const uint8_t *p);

} // namespace libtop
