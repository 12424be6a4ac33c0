// Four-language texts: the four texts of one item (a field's separators, an ODBC field's descriptions),
// one owned heap string per language slot. Which language a slot holds comes from the dataset's language
// table, not from the slot's number.
#pragma once

#define N_LLENGUES_TEXT 4

struct TEXT_4_LLENGUES {
    char *text[N_LLENGUES_TEXT]; // each owned, possibly null
};

// 1 when every slot is null or blank (only blanks and tabs), else 0.
int EsText4LlenguesBuit(const TEXT_4_LLENGUES *texts);
int EsText4LlenguesBuit_2(const TEXT_4_LLENGUES *texts);
// 0 when every slot is equal (both null, or both present and equal by strcmp); 1 at the first difference.
int ComparaText4Llengues(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b);
int ComparaText4Llengues_2(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b);
// 0 done; 1 when a copy fails (message 264): earlier slots stay copied, the failing one is null and the
// later ones are not touched. The destination's slots are overwritten, not freed.
int CopiaText4Llengues(TEXT_4_LLENGUES *dest, const TEXT_4_LLENGUES *src);
int CopiaText4Llengues_2(TEXT_4_LLENGUES *dest, const TEXT_4_LLENGUES *src);
// Frees every slot and nulls it; the _2 entry accepts null.
void AlliberaText4Llengues(TEXT_4_LLENGUES *texts);
void AlliberaText4Llengues_2(TEXT_4_LLENGUES *texts);
