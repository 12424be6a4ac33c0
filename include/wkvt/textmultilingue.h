// Four-language metadata texts shown in one dialog field: the main language's text, or else the first other
// language that has one, marked with its code and with the level it was inherited from.
#pragma once

#include <cstdint>

#include <windows.h>

struct IDIOMES_METADADES;

// A new heap text to show (the caller frees it), or null after message 264 in an error box with the caption.
char *ComposaTextMultilingue(const char *const textos[4], int nivell, const IDIOMES_METADADES *idiomes,
                             const char *titol);
// The composed text (empty on failure) into the control.
void MostraTextMultilingueControl(HWND dialeg, int id, const char *const textos[4], int nivell,
                                  const IDIOMES_METADADES *idiomes, const char *titol);
// The same for four consecutive fixed buffers of the given size.
void MostraTextMultilingueFixControl(HWND dialeg, int id, const char *primer, uint32_t mida, int nivell,
                                     const IDIOMES_METADADES *idiomes, const char *titol);
