// Two services on a layer's metadata: the horizontal system of a record set from a system name, and the
// two-way link between an arc file and the polygon files built from it ("ArcSource" in the polygon
// layer's REL, "Ciclat" 1, 2, ... in the arc layer's REL).
#pragma once

#include "metadata/metadades.h"

#define SECCIO_ASPECTES_TECNICS_REL "OVERVIEW:ASPECTES_TECNICS"

// Sets the horizontal system from a name (a catalogue or official identifier, "plane", "Grafic-Talvera").
void AssignaSRHMetadades(METADADES_CAPA *md, const char *nom);
// The arc file a polygon file was built from, absolute, in out (260 characters); "" after a message.
char *DonaArcSourceDePol(char *out, const char *fitxer_pol);
// The arc source of a polygon file made elsewhere (a working folder) written as it reads from the polygon
// file it is to become, final_pol: a relative name then leads to the same arcs once the layer is moved.
// 0, or 1 after a message.
int ReubicaArcSourceDePol(const char *fitxer_pol, const char *final_pol);
// Makes the polygon file the only one listed for the arc file. 0 or 1.
int AssignaCiclatAArc(const char *fitxer_arc, const char *fitxer_pol);
// Adds the polygon file to the arc file's list unless it is there. 0 or 1.
int AfegeixCiclatAArc(const char *fitxer_arc, const char *fitxer_pol);
