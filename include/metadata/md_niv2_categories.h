// Sets of ISO 19115 codes of the level-2 metadata: the topic categories of the identification and the
// access and use restrictions of a constraint. In the REL a set is a list of code numbers separated by
// commas; here it is a set of flags. Formatting gives the codes ("%03d") or the names in a language.
#pragma once

#include <cstdint>
#include <string>

struct CATEGORIES_TEMA;
struct CODI_ISO_19115;

// MD_TopicCategoryCode: row k-1 is category k, with its message (6300 to 6318) and ISO name.
#define N_MD_TopicCategoryCode 19
extern const CODI_ISO_19115 MD_TopicCategoryCode[N_MD_TopicCategoryCode];

#define N_CODIS_RESTRICCIO 8
// Text kinds of a formatted set.
#define TEXT_CONJUNT_CODIS 1       // "%03d" codes
#define TEXT_CONJUNT_NOMS 2        // message texts in the current language
#define TEXT_CONJUNT_NOMS_IDIOMA 3 // message texts in the language given

// Every category flag to the low bit of the value, every category level to 0.
void EstableixTotesTopicCategory(CATEGORIES_TEMA *tema, int valor);
// Category 1..19: 1 when it is in the set.
int TeTopicCategory(const CATEGORIES_TEMA *tema, int categoria);
// Adds category 1..19 with the inheritance level given.
void AfegeixTopicCategory(CATEGORIES_TEMA *tema, int categoria, uint8_t nivell);

// The text of a set (valid until the next call), or null for a null set, a kind other than 1-3 or a blank
// result. idioma is one of the IDIOMA_ values of the message tables, IDIOMA_ACTUAL for the current one; a
// null separator is ", ". Without tots only the categories of level 0 are listed. The text grows with the
// separator: it is never cut.
const char *DonaTextConjuntTopicCategory(const CATEGORIES_TEMA *tema, int tipus, int idioma, const char *separador,
                                         int tots);
const char *DonaCodisTopicCategory(const CATEGORIES_TEMA *tema);
const char *DonaTextTopicCategory(const CATEGORIES_TEMA *tema, const char *separador);
const char *DonaTextTopicCategoryIdioma(const CATEGORIES_TEMA *tema, int idioma, const char *separador);
// Appends category 1..19 as the kind says; the separator goes before every member but the first.
void AfegeixTopicCategoryAText(int categoria, int tipus, std::string *text, int idioma, bool *iniciat,
                               const char *separador);
// 0 when every member of the list was a category; 1 otherwise (null or blank text, null set included).
int LlegeixTopicCategories(const char *text, CATEGORIES_TEMA *tema);

// Restrictions: bit k-1 of the byte for code k (1 copyright ... 8 otherRestrictions).
const char *DonaTextConjuntRestriccions(const uint8_t *conjunt, int tipus, int idioma, const char *separador);
const char *DonaCodisRestriccio(const uint8_t *conjunt);
const char *DonaTextRestriccioIdioma(const uint8_t *conjunt, int idioma, const char *separador);
void AfegeixRestriccioAText(int codi, int tipus, std::string *text, int idioma, bool *iniciat, const char *separador);
int LlegeixCodisRestriccio(const char *text, uint8_t *conjunt);
