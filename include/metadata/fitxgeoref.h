// World files: the six-line text file beside an image with its grid's cell size and the centre of its
// upper-left cell. Rotation terms are read as if they were zero.
#pragma once

// Reads the world file of an image: the name of the file read (a module buffer, valid until the next
// call), or null when there is no usable one. Outputs (each may be null) start from the defaults 0,
// columns, 0, rows, 1, 1, 0. The geographic flag is 1 when the extent lies within +-180 and +-90.
const char *LlegeixFitxerGeoreferencia(const char *imatge, int columnes, int files, double *min_x, double *max_x,
                                       double *min_y, double *max_y, double *ampladaCella, double *alcadaCella,
                                       int *geografiques);
// Writes the world file of an image, with the given extension (with or without its dot) or, without one,
// the writer's extension for the image's kind. The name written (module buffer), or null. The old file,
// if any, is replaced only by a complete new one. With conjunta, the file is one of a layer's: written to a
// working name of that writer and put in place with the layer's other files by its Substitueix.
const char *EscriuFitxerGeoreferencia(const char *imatge, const char *extensio, double min_x, double max_y,
                                      double ampladaCella, double alcadaCella,
                                      class EscripturaConjunta *conjunta = nullptr);
