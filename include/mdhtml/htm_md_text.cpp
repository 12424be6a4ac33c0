// Text services of the metadata documents: appending with a format, escaping for the output kind, ISO
// 639-1 codes and the message language of a slot. Every pass over a value is linear in its length, so a
// value of any size costs what it holds.
#include "mdhtml/htm_md_text.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_memoria.h"
#include "general/cadenes.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "metadata/idiomes.h"
#include "metadata/metadades.h"

void AfegeixTextAmbFormat(char **text, size_t *capacitat, const char *format, const char *afegit)
{
    if (!text || !capacitat || !format) return;
    // The format comes from our own code, but it is expanded by hand: only "%s" and "%%" mean anything, so
    // no value can ever be read as a conversion.
    std::string nou;
    const char *parts[2] = {*text ? *text : "", afegit ? afegit : ""};
    int n = 0;
    try {
        for (const char *c = format; *c; c++) {
            if (c[0] == '%' && c[1] == 's') {
                if (n < 2) nou += parts[n];
                n++;
                c++;
            } else if (c[0] == '%' && c[1] == '%') {
                nou += '%';
                c++;
            } else {
                nou += *c;
            }
        }
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        if (*text) {
            (*text)[0] = '\0';
        } else if ((*text = static_cast<char *>(malloc(1))) != nullptr) {
            (*text)[0] = '\0';
            *capacitat = 0;
        }
        return;
    }
    if (AmpliaTextDinamic(text, capacitat, nou.size())) return;
    memcpy(*text, nou.c_str(), nou.size() + 1);
}

namespace {

// For each position, whether an ampersand there opens an entity: a ";" comes before the next blank or the
// end of the text (the rule of EscapaAmpersandsHTML), found for all positions in one backward pass.
std::vector<bool> AmpersandsEntitat(const char *text, size_t llarg)
{
    std::vector<bool> entitat(llarg, false);
    bool punt_i_coma = false; // what the nearest ';' or ' ' after the position is
    for (size_t i = llarg; i-- > 0;) {
        if (text[i] == '&') entitat[i] = punt_i_coma;
        if (text[i] == ';') punt_i_coma = true;
        else if (text[i] == ' ') punt_i_coma = false;
    }
    return entitat;
}

const char *SubstitutXML(unsigned char c)
{
    switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'':
    case 0x92: return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
    }
}

char *FallaEscapat(char *text)
{
    MostraErrorMancaMemoria();
    if (text != CadenaBuidaMD) free(text);
    return CadenaBuidaMD;
}

} // namespace

char *EscapaTextPerSortida(char *text, int tipus_sortida)
{
    if (!text || (tipus_sortida != SORTIDA_MD_HTML && tipus_sortida != SORTIDA_MD_XML)) return text;
    size_t llarg = strlen(text);
    std::string sortida;
    try {
        if (tipus_sortida == SORTIDA_MD_HTML) {
            if (!strpbrk(text, "<&")) return text;
            std::vector<bool> entitat = AmpersandsEntitat(text, llarg);
            sortida.reserve(llarg + llarg / 4 + 8);
            for (size_t i = 0; i < llarg; i++) {
                if (text[i] == '<') sortida += "&lt;";
                else if (text[i] == '&' && !entitat[i]) sortida += "&amp;";
                else sortida += text[i];
            }
        } else {
            if (!strpbrk(text, "<&'\x92\">\x95")) return text;
            sortida.reserve(llarg + llarg / 4 + 8);
            for (size_t i = 0; i < llarg; i++) {
                const char *s = SubstitutXML((unsigned char)text[i]);
                if (s) sortida += s;
                else sortida += text[i];
            }
        }
    } catch (const std::bad_alloc &) {
        return FallaEscapat(text);
    }
    if (sortida.size() == llarg) return text;
    char *nou = static_cast<char *>(realloc(text == CadenaBuidaMD ? nullptr : text, sortida.size() + 1));
    if (!nou) return FallaEscapat(text);
    memcpy(nou, sortida.c_str(), sortida.size() + 1);
    return nou;
}

namespace {

// The first record, in the table's order, whose field "cerca" equals the text (case ignored): the value of
// field "dona" cut to mida - 1 characters into resultat; CadenaBuidaMD when there is none.
char *CercaIdiomaTaula(const char *text, const char *cerca, const char *dona, char *resultat, size_t mida)
{
    if (!text || ObreTaulaIdiomes() != 0) return CadenaBuidaMD;
    const DBF_EN_MEMORIA *taula = DonaTaulaIdiomes();
    if (!taula || !taula->table || !taula->records) return CadenaBuidaMD;
    int32_t camp_cerca = CercaIndexCamp(taula->table, -1, cerca);
    int32_t camp_dona = CercaIndexCamp(taula->table, -1, dona);
    if (camp_cerca < 0 || camp_dona < 0) return CadenaBuidaMD;
    std::vector<char> cella(DonaAmpladaMaximaCampsBDXP(taula->table, -1) + 1);
    for (uint32_t r = 0; r < taula->table->nRegistres; r++) {
        if (taula->records[r][0] == '*') continue; // deleted
        DonaCellaDBFEnMemoria(taula, uint32_t(camp_cerca), r, cella.data());
        if (_stricmp(cella.data(), text) != 0) continue;
        DonaCellaDBFEnMemoria(taula, uint32_t(camp_dona), r, cella.data());
        CopiaCadenaAcotada(resultat, cella.data(), mida);
        return resultat;
    }
    return CadenaBuidaMD;
}

} // namespace

char *DonaIdiomaDeCodi639_1(const char *codi)
{
    thread_local char idioma[4];
    return CercaIdiomaTaula(codi, "639_1", "ID_LANG", idioma, sizeof idioma);
}

char *DonaCodi639_1DIdioma(const char *idioma)
{
    thread_local char codi[3];
    return CercaIdiomaTaula(idioma, "ID_LANG", "639_1", codi, sizeof codi);
}

int DonaPosicioIdiomaPrograma(const IDIOMES_METADADES *idiomes)
{
    if (!idiomes) return SLOT_IDIOMA_ABSENT;
    int32_t slot = SLOT_IDIOMA_ABSENT;
    switch (TaulesStb.IdiomaActual) {
    case IDIOMA_CATALA: slot = idiomes->slot_catala; break;
    case IDIOMA_CASTELLA: slot = idiomes->slot_castella; break;
    case IDIOMA_ANGLES: slot = idiomes->slot_angles; break;
    default: break;
    }
    return slot >= 0 && slot < SLOT_IDIOMA_ABSENT ? int(slot) : SLOT_IDIOMA_ABSENT;
}

int DonaLlenguaMissatgesMD(const IDIOMES_METADADES *idiomes, int slot)
{
    int programa = TaulesStb.IdiomaActual;
    if (!idiomes || slot < 0 || slot >= N_IDIOMES_MD || EsCadenaBuida(idiomes->idioma[slot].codi)) return programa;
    const char *codi = idiomes->idioma[slot].codi;
    int llengua;
    if (strcmp(codi, "cat") == 0) llengua = IDIOMA_CATALA;
    else if (strcmp(codi, "spa") == 0) llengua = IDIOMA_CASTELLA;
    else if (strcmp(codi, "eng") == 0) llengua = IDIOMA_ANGLES;
    else return programa;
    return stbIdiomaDisponible(llengua) ? llengua : programa;
}
