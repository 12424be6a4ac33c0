// Topic-category and restriction-code sets: parsing the REL lists and formatting codes or names.
#include "metadata/md_niv2_categories.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/metadades.h"

// Turns comma lists of ISO codes into bit sets and bit sets back into text, for topic categories
// and for restrictions. Reading goes through LlegeixLlistaCodis, which hands each code in range to
// a lambda that sets its bit; formatting walks the codes upwards and appends members through
// AfegeixMembreAText. In both sets code k is bit k-1, and a category also carries a level. Each
// family has one result buffer shared by its formatting functions, so a caller must copy a text
// before asking for another of that family.
const CODI_ISO_19115 MD_TopicCategoryCode[N_MD_TopicCategoryCode] = {
    {6300, 1, "farming"},
    {6301, 2, "biota"},
    {6302, 3, "boundaries"},
    {6303, 4, "climatologyMeteorologyAtmosphere"},
    {6304, 5, "economy"},
    {6305, 6, "elevation"},
    {6306, 7, "environment"},
    {6307, 8, "geoscientificInformation"},
    {6308, 9, "health"},
    {6309, 10, "imageryBaseMapsEarthCover"},
    {6310, 11, "intelligenceMilitary"},
    {6311, 12, "inlandWaters"},
    {6312, 13, "location"},
    {6313, 14, "oceans"},
    {6314, 15, "planningCadastre"},
    {6315, 16, "society"},
    {6316, 17, "structure"},
    {6317, 18, "transportation"},
    {6318, 19, "utilitiesCommunication"},
};

namespace {

// The module buffers of the formatted sets: valid until the next call of the same function.
std::string g_text_categories;
std::string g_text_restriccions;

// iniciat is read and updated: the first member finds it false and gets no separator, later ones
// do. Codes 3 and 12 with "," give "003" and then "003,012". With a null iniciat no separator is
// ever written.
void AfegeixMembreAText(const CODI_ISO_19115 &fila, int tipus, std::string *text, int idioma, bool *iniciat,
                        const char *separador)
{
    if (!text) return;
    if (iniciat && *iniciat) text->append(separador ? separador : ", ");
    if (tipus == TEXT_CONJUNT_CODIS) {
        char b[8];
        snprintf(b, sizeof b, "%03d", fila.CodiISO);
        text->append(b);
    } else {
        // Kind 2 ignores idioma and takes the current language.
        const char *m = stb(0, fila.IdMissatge, tipus == TEXT_CONJUNT_NOMS ? IDIOMA_ACTUAL : idioma);
        text->append(m ? m : "");
    }
    if (iniciat) *iniciat = true;
}

// The text moves to a module buffer so that the pointer outlives the caller's local string. A
// blank text comes back as null, so callers must test for it.
const char *ResultatConjunt(std::string *buffer, const std::string &text)
{
    *buffer = text;
    return EsCadenaBuida(buffer->c_str()) ? nullptr : buffer->c_str();
}

// The members of a comma list into the flags fixa(k) for k in 1..maxim. 0 when every member was a code.
template <class Fixa> int LlegeixLlistaCodis(const char *text, int maxim, Fixa fixa)
{
    // The list is cut in place by writing terminators over the commas, hence a copy of the const
    // text.
    char *copia = strdup(text);
    if (!copia) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    int resultat = 0;
    char *membre = copia;
    while (membre) {
        char *seguent = strchr(membre, ',');
        // Without a comma seguent stays null and this member is the last. In "3," it points to an
        // empty string, so one more turn runs, finds a blank member and gives 1 with code 3
        // already set.
        if (seguent) *seguent++ = 0;
        TreuBlancsExtrems(membre);
        int classe = ClassificaCadenaNumerica(membre, nullptr);
        int valor = 0;
        // sscanf alone would read 3 from "3abc", so the class of the whole member is asked first.
        if (classe == CLASSE_NO_NUMERO || classe == CLASSE_BUIDA || sscanf(membre, "%d", &valor) != 1) {
            // What follows a member that is not a number is not taken.
            resultat = 1;
            break;
        }
        // A number out of range spoils the result but does not stop the reading: with maxim 19,
        // "3,25,12" sets 3 and 12 and returns 1. A result of 1 therefore does not mean an empty
        // set.
        if (valor >= 1 && valor <= maxim) fixa(valor);
        else resultat = 1;
        membre = seguent;
    }
    free(copia);
    return resultat;
}

} // namespace

void EstableixTotesTopicCategory(CATEGORIES_TEMA *tema, int valor)
{
    if (tema) EstableixCategoriesTema(tema, valor);
}

int TeTopicCategory(const CATEGORIES_TEMA *tema, int categoria)
{
    // The range test also keeps the shift between 0 and 18.
    if (!tema || categoria < 1 || categoria > N_TOPIC_CATEGORY) return 0;
    return (tema->bits >> (categoria - 1)) & 1;
}

void AfegeixTopicCategory(CATEGORIES_TEMA *tema, int categoria, uint8_t nivell)
{
    if (!tema || categoria < 1 || categoria > N_TOPIC_CATEGORY) return;
    // Category 3 sets bit 2, value 4. Adding a category again keeps its bit and replaces its
    // level.
    tema->bits |= 1u << (categoria - 1);
    // Only the low three bits of the level are kept, so 9 would be stored as 1.
    tema->NivellTema[categoria - 1] = uint8_t(nivell & 7);
}

void AfegeixTopicCategoryAText(int categoria, int tipus, std::string *text, int idioma, bool *iniciat,
                               const char *separador)
{
    if (categoria < 1 || categoria > N_MD_TopicCategoryCode) return;
    AfegeixMembreAText(MD_TopicCategoryCode[categoria - 1], tipus, text, idioma, iniciat, separador);
}

const char *DonaTextConjuntTopicCategory(const CATEGORIES_TEMA *tema, int tipus, int idioma, const char *separador,
                                         int tots)
{
    if (!tema || tipus < TEXT_CONJUNT_CODIS || tipus > TEXT_CONJUNT_NOMS_IDIOMA) return nullptr;
    std::string text;
    bool iniciat = false;
    for (int k = 1; k <= N_TOPIC_CATEGORY; k++) {
        // Without tots, a category with a level other than 0 is skipped even though its bit is
        // set.
        if (!TeTopicCategory(tema, k) || (!tots && tema->NivellTema[k - 1] != 0)) continue;
        AfegeixTopicCategoryAText(k, tipus, &text, idioma, &iniciat, separador);
    }
    return ResultatConjunt(&g_text_categories, text);
}

const char *DonaCodisTopicCategory(const CATEGORIES_TEMA *tema)
{
    // Leaves out categories of a nonzero level, unlike the two name lists below, and uses a bare
    // comma, a form LlegeixTopicCategories can read back.
    return DonaTextConjuntTopicCategory(tema, TEXT_CONJUNT_CODIS, IDIOMA_ACTUAL, ",", 0);
}

const char *DonaTextTopicCategory(const CATEGORIES_TEMA *tema, const char *separador)
{
    return DonaTextConjuntTopicCategory(tema, TEXT_CONJUNT_NOMS, IDIOMA_ACTUAL, separador, 1);
}

const char *DonaTextTopicCategoryIdioma(const CATEGORIES_TEMA *tema, int idioma, const char *separador)
{
    return DonaTextConjuntTopicCategory(tema, TEXT_CONJUNT_NOMS_IDIOMA, idioma, separador, 1);
}

int LlegeixTopicCategories(const char *text, CATEGORIES_TEMA *tema)
{
    // Null or blank text returns before the set is cleared, so the old contents stay. Past this
    // point they are lost even if the list proves wrong.
    if (!text || !tema || EsCadenaBuida(text)) return 1;
    EstableixTotesTopicCategory(tema, 0);
    return LlegeixLlistaCodis(text, N_TOPIC_CATEGORY, [tema](int k) { AfegeixTopicCategory(tema, k, 0); });
}

void AfegeixRestriccioAText(int codi, int tipus, std::string *text, int idioma, bool *iniciat, const char *separador)
{
    // Row k of the model's list is code k; row 0 is the unknown one.
    if (codi < 1 || codi > N_CODIS_RESTRICCIO || codi >= N_MD_RestrictionCode) return;
    AfegeixMembreAText(MD_RestrictionCode[codi], tipus, text, idioma, iniciat, separador);
}

const char *DonaTextConjuntRestriccions(const uint8_t *conjunt, int tipus, int idioma, const char *separador)
{
    if (!conjunt || tipus < TEXT_CONJUNT_CODIS || tipus > TEXT_CONJUNT_NOMS_IDIOMA) return nullptr;
    std::string text;
    bool iniciat = false;
    // Eight codes fill the byte exactly: 0x82 has bits 1 and 7, so codes 2 and 8 are appended.
    for (int k = 1; k <= N_CODIS_RESTRICCIO; k++)
        if ((*conjunt >> (k - 1)) & 1) AfegeixRestriccioAText(k, tipus, &text, idioma, &iniciat, separador);
    return ResultatConjunt(&g_text_restriccions, text);
}

const char *DonaCodisRestriccio(const uint8_t *conjunt)
{
    return DonaTextConjuntRestriccions(conjunt, TEXT_CONJUNT_CODIS, IDIOMA_ACTUAL, ",");
}

const char *DonaTextRestriccioIdioma(const uint8_t *conjunt, int idioma, const char *separador)
{
    return DonaTextConjuntRestriccions(conjunt, TEXT_CONJUNT_NOMS_IDIOMA, idioma, separador);
}

int LlegeixCodisRestriccio(const char *text, uint8_t *conjunt)
{
    // As with the categories, blank text leaves the set untouched.
    if (!text || !conjunt || EsCadenaBuida(text)) return 1;
    *conjunt = 0;
    // The OR is computed as int, hence the cast back. "2,8" gives 0x02 and then 0x82.
    return LlegeixLlistaCodis(text, N_CODIS_RESTRICCIO, [conjunt](int k) { *conjunt = uint8_t(*conjunt | (1u << (k - 1))); });
}
