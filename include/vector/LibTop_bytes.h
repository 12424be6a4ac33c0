// The vector files' little-endian fields stand with their header and records (geometry/elements_vector_bytes.h).
#pragma once

#include "geometry/elements_vector_bytes.h"
