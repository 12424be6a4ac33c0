// Stand-ins for the formatting helpers and getters the engine uses, kept to what the engine's documents
// need until the full module lands beside it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/htmltext.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/metadades.h"

// Every text handed out here is either a heap copy or the shared CadenaBuidaMD, and
// AlliberaValorMD frees only the first, so callers release any result without looking at it.
// Escaping takes over the text it is given and returns the pointer to release from then on. The
// other two helpers choose a message language and name the spatial representation.
char *CopiaValorMD(const char *text)
{
    if (!text || !*text) return CadenaBuidaMD;
    char *c = strdup(text);
    if (!c) {
        MostraErrorMancaMemoria();
        return CadenaBuidaMD;
    }
    return c;
}

void AlliberaValorMD(char *text)
{
    if (text && text != CadenaBuidaMD) free(text);
}

// Returns the same pointer when nothing needed escaping; otherwise the input is released and a new
// copy returned, so the old pointer must not be used again. Type 1 keeps entities, so "&lt;"
// stays; type 2 turns it into "&amp;lt;".
char *EscapaTextPerSortida(char *text, uint8_t TipusSortida)
{
    if (!text || (TipusSortida != 1 && TipusSortida != 2)) return text;
    std::string r;
    bool canvia = false;
    for (const char *c = text; *c; c++) {
        unsigned char u = (unsigned char)*c;
        if (TipusSortida == 1) {
            if (u == '<') r += "&lt;", canvia = true;
            else if (u == '&') {
                // An ampersand that already opens an entity stays.
                const char *e = c + 1;
                // Numeric entities count too: in "&#39;" the scan passes '#', reads 39 and meets
                // ';'. A bare "&;" has no name and is escaped.
                if (*e == '#') e++;
                const char *ini = e;
                while ((*e >= 'a' && *e <= 'z') || (*e >= 'A' && *e <= 'Z') || (*e >= '0' && *e <= '9')) e++;
                if (e > ini && *e == ';') r += '&';
                else r += "&amp;", canvia = true;
            } else r += *c;
        } else {
            if (u == '"') r += "&quot;", canvia = true;
            else if (u == '&') r += "&amp;", canvia = true;
            else if (u == '\'' || u == 146) r += "&apos;", canvia = true;
            else if (u == '<') r += "&lt;", canvia = true;
            else if (u == '>') r += "&gt;", canvia = true;
            else r += *c;
        }
    }
    if (!canvia) return text;
    AlliberaValorMD(text);
    return CopiaValorMD(r.c_str());
}

int DonaLlenguaMissatgesMD(const IDIOMES_METADADES *idiomes, int slot)
{
    int programa = DonaIdiomaTaulesStb();
    if (!idiomes || slot < 0 || slot >= N_IDIOMES_MD) return programa;
    const char *codi = idiomes->idioma[slot].codi;
    int llengua = programa;
    if (!strcmp(codi, "cat")) llengua = IDIOMA_CATALA;
    else if (!strcmp(codi, "spa")) llengua = IDIOMA_CASTELLA;
    else if (!strcmp(codi, "eng")) llengua = IDIOMA_ANGLES;
    // A metadata language without loaded messages falls back to the program's language.
    return stbIdiomaDisponible(llengua) ? llengua : programa;
}

char *DonaTipusRepresentacioEspacial(const METADADES_CAPA *md, const char *, int, int llengua, int llegible)
{
    if (!md || !md->taula.descriptor) return CadenaBuidaMD;
    bool grid = md->taula.TipusBD == BD_BANDES || md->VisioGeneral.objects == 'I';
    if (llegible) return CopiaValorMD(stb(0, grid ? 6377 : 6376, llengua));
    return CopiaValorMD(grid ? "grid" : "vector");
}
