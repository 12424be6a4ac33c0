// The documentation headers made from and into a metadata record stand with the record (metadata/docmetadades.h).
#pragma once

#include "metadata/docmetadades.h"
