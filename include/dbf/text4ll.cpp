// Four-language texts.
#include "dbf/text4ll.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"

// Tests, compares, deep-copies and frees the four owned strings of one TEXT_4_LLENGUES slot by
// slot, with null standing for a slot without text; each _2 function forwards to its plain
// counterpart.
int EsText4LlenguesBuit(const TEXT_4_LLENGUES *texts)
{
    for (int i = 0; i < N_LLENGUES_TEXT; i++)
        if (texts->text[i] && !EsCadenaBuida(texts->text[i])) return 0;
    return 1;
}

int EsText4LlenguesBuit_2(const TEXT_4_LLENGUES *texts) { return EsText4LlenguesBuit(texts); }

int ComparaText4Llengues(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b)
{
    for (int i = 0; i < N_LLENGUES_TEXT; i++) {
        const char *x = a->text[i], *y = b->text[i];
        // Two nulls count as equal and must be passed over first: in the next test a single null
        // means a difference, and strcmp needs two real strings.
        if (!x && !y) continue;
        if (!x || !y || strcmp(x, y) != 0) return 1;
    }
    return 0;
}

int ComparaText4Llengues_2(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b)
{
    return ComparaText4Llengues(a, b);
}

int CopiaText4Llengues(TEXT_4_LLENGUES *dest, const TEXT_4_LLENGUES *src)
{
    for (int i = 0; i < N_LLENGUES_TEXT; i++) {
        if (!src->text[i]) {
            // Storing the null keeps AlliberaText4Llengues from later freeing whatever pointer
            // dest held here before.
            dest->text[i] = nullptr;
            continue;
        }
        dest->text[i] = strdup(src->text[i]);
        if (!dest->text[i]) {
            MostraErrorMancaMemoria();
            return 1;
        }
    }
    return 0;
}

int CopiaText4Llengues_2(TEXT_4_LLENGUES *dest, const TEXT_4_LLENGUES *src)
{
    return CopiaText4Llengues(dest, src);
}

void AlliberaText4Llengues(TEXT_4_LLENGUES *texts)
{
    for (int i = 0; i < N_LLENGUES_TEXT; i++) {
        free(texts->text[i]);
        texts->text[i] = nullptr;
    }
}

void AlliberaText4Llengues_2(TEXT_4_LLENGUES *texts)
{
    if (texts) AlliberaText4Llengues(texts);
}
