// Display of four-language texts in a dialog field.
#include "textmultilingue.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "metadata/metadades.h"

namespace {

// The word of an inheritance level; the fixed-buffer display names a cut (level 4) in the main language.
std::string ParaulaNivell(int nivell, bool tall)
{
    uint16_t id;
    switch (nivell) {
    case 1: id = 1220; break;
    case 2: id = 1216; break;
    case 3: id = 1219; break;
    // Level 4 has its own word only when tall is set; otherwise it shares the general word with
    // the levels not listed above.
    default: id = (tall && nivell == 4) ? 1218 : 1965; break;
    }
    return stb(0, id, IDIOMA_ACTUAL);
}

// The text to show, or false when it cannot be made.
bool Composa(const char *const textos[4], int nivell, const IDIOMES_METADADES *idiomes, bool fix, std::string *sortida)
{
    try {
        // The main language is tried first, slot 0 when no languages are given. Its text carries
        // no language code: level 0 shows it bare, and level 1 as "[word]: text".
        const int principal = idiomes ? idiomes->slot_per_defecte : 0;
        if (principal >= 0 && principal < 4 && !EsTextBlanc(textos[principal])) {
            *sortida = nivell ? "[" + ParaulaNivell(nivell, fix) + "]: " + textos[principal] : textos[principal];
            return true;
        }
        // Otherwise the first other slot with both a text and a language code is used, and the
        // code tells the reader it is not the main language: "[word; code]: text", or "[code]:
        // text" at level 0.
        for (int i = 0; i < 4; i++) {
            if (i == principal || EsTextBlanc(textos[i])) continue;
            const char *codi = idiomes ? idiomes->idioma[i].codi : "";
            if (EsTextBlanc(codi)) continue;
            *sortida = (nivell ? "[" + ParaulaNivell(nivell, false) + "; " + codi + "]: " : std::string("[") + codi + "]: ") +
                       textos[i];
            return true;
        }
        // Having nothing to show counts as success with an empty text; false is kept for lack of
        // memory, so callers report an error just in that case.
        sortida->clear();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void PosaText(HWND dialeg, int id, const std::string *text) { SetDlgItemTextA(dialeg, id, text ? text->c_str() : ""); }

} // namespace

// The result comes from strdup and the caller must release it with free. Null means memory ran
// out, and the user has already been told.
char *ComposaTextMultilingue(const char *const textos[4], int nivell, const IDIOMES_METADADES *idiomes,
                             const char *titol)
{
    std::string text;
    char *r = Composa(textos, nivell, idiomes, false, &text) ? strdup(text.c_str()) : nullptr;
    if (!r) MostraMissatgeErrorAmbTitol(stb(0, 264, IDIOMA_ACTUAL), titol);
    return r;
}

void MostraTextMultilingueControl(HWND dialeg, int id, const char *const textos[4], int nivell,
                                  const IDIOMES_METADADES *idiomes, const char *titol)
{
    char *text = ComposaTextMultilingue(textos, nivell, idiomes, titol);
    // After a failure the field is emptied, so it does not keep the text of an earlier item.
    SetDlgItemTextA(dialeg, id, text ? text : "");
    free(text);
}

void MostraTextMultilingueFixControl(HWND dialeg, int id, const char *primer, uint32_t mida, int nivell,
                                     const IDIOMES_METADADES *idiomes, const char *titol)
{
    const char *textos[4] = {};
    // The four texts lie one after another in fields of mida bytes: with mida 100 they start at
    // offsets 0, 100, 200 and 300. Each must end in a NUL inside its field, because they are read
    // as ordinary strings.
    for (int i = 0; i < 4 && primer; i++) textos[i] = primer + size_t(i) * mida;
    std::string text;
    if (Composa(textos, nivell, idiomes, true, &text)) {
        PosaText(dialeg, id, &text);
    } else {
        MostraMissatgeErrorAmbTitol(stb(0, 264, IDIOMA_ACTUAL), titol);
        PosaText(dialeg, id, nullptr);
    }
}
