// The symbolisation of a layer copied from one documentation file (REL) to another: the palette reference
// alone, or the colour and legend sections whole, following the series the source layer belongs to.
#pragma once

// Arguments are data files or RELs (a name ending in ".rel"). Nothing is done when new RELs are REL1. 0 done,
// 1 when a key cannot be written or memory runs out.
int CopiaPaletaRel(const char *desti, const char *origen);
// Copies (or moves) the sections "COLOR_TEXT" and "VISU_LLEGENDA", their file names re-based on the
// destination, and the symbolisation of the series the source belongs to unless the link is kept; per band,
// the sections of the source's bands. Failed key reads and writes are not reported. 0 done, 1 out of memory.
int CopiaSimbolitzacioRel(const char *desti, const char *origen, int mou, int mante_enllac, int per_bandes);
