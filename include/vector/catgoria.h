// The raster documentation files stand with the metadata record they are made from and into
// (metadata/catgoria.h).
#pragma once

#include "metadata/catgoria.h"
