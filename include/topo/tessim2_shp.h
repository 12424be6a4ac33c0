// Shapefile reading shared by the input and clip-ring stages of arc-node building.
#pragma once

#include <string>

#include <shapefil.h>

// Shape k, or null after message 20; a shape whose parts do not lie inside its vertices counts as unreadable.
SHPObject *LlegeixObjecteShpTessim(SHPHandle h, int k, const std::string &nom_shp);
