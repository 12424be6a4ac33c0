// Web helpers of the map service: parameters of a query string, URL encoding, HTTP header values, the
// language of a request, and the small file helpers of the service's outputs.
#pragma once

#include <cstddef>
#include <string>

// Flags of DonaValorParametreQuery.
#define QUERY_SENSE_MAJUSCULES 1 // names compared without regard to case
#define QUERY_TREU_PARELL 2      // the pair found is removed from the text
#define QUERY_NOMES_QUERY 4      // the text is the query part already: "?" is an ordinary character

// Language numbers of a request; 3 none known.
#define IDIOMA_QUERY_CAP 3

// The value of the occurrence-th (0: first) parameter named nom into desti (mida bytes, terminator
// included; a longer value is cut), or null when absent or malformed (desti then unchanged). With
// QUERY_TREU_PARELL the pair is removed from query in place.
char *DonaValorParametreQuery(char *desti, size_t mida, const char *nom, char *query, int occurrence, int flags);

// Walks the pairs of a text: a non-null text starts a walk, null goes on. Names and values are cut to their
// buffers' sizes. 0 a pair was delivered, 1 at the end or on a malformed escape.
int DonaParellQuery(char *nom, size_t mida_nom, char *valor, size_t mida_valor, const char *query);

// 0 Catalan, 1 English, 2 Spanish from the LANGUAGE parameter; 3 none known.
int DonaIdiomaQuery(const char *query);
// "cat", "spa" or "eng" for the current language.
const char *DonaCodiIdiomaQuery(void);

// The text encoded for a URL as urllib.parse.quote(text, safe="/:,") encodes it: letters, digits, "-", ".",
// "_", "~", "/", ":" and "," stay; every other byte (blanks, controls, "%", "&", "+", "=", "#", "?", ";" ...)
// becomes "%XX". A text that is valid UTF-8 holding some character above 0x7F is escaped byte by byte as it
// is; any other text is taken in the Windows code page and its characters above 0x7F escaped in their UTF-8
// form (up to three bytes: the euro sign and the typographic marks). Null when the output (mida bytes)
// cannot hold it; it then holds nothing. MIDA_CODIFICA_URL(n) bytes always suffice for n input bytes.
#define MIDA_CODIFICA_URL(n) (9 * (n) + 1)
char *CodificaURL(char *sortida, size_t mida, const char *text);
// The same into a string, which grows as needed; false only when memory runs out (message 264 shown).
bool CodificaURLText(const char *text, std::string *sortida);

// The value of the header nom ("Name: value") of a block of header lines, cut to mida - 1 bytes; null
// (and the output emptied) when absent.
char *DonaValorCapcaleraHTTP(const char *nom, char *sortida, size_t mida, const char *capcaleres);

// The path after a leading "\\?\", else the path itself.
const char *TreuPrefixCamiLlarg(const char *cami);

// A new empty file of a unique name in the folder that no other process can foresee, created exclusively
// and readable by its owner alone; its heap name (free()), or null after a message (854 with the folder, 51
// with the name).
char *ReservaNomFitxerUnic(const char *carpeta, const char *nom, int digits, int ignorat);

// Deletes the REL companion of an image ("G.rel" for png, "J.rel" for jpg and jpeg, else "I.rel"); 0
// deleted, -1 missing or not deleted. EsborraImatgeIREL deletes the image first.
int EsborraRELImatge(const char *imatge);
int EsborraImatgeIREL(const char *imatge);
