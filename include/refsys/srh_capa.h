// The horizontal reference system of a layer: the record stands with the metadata record's types.
#pragma once

#include "rel/srh_capa.h"
