// Expression fields: a character field whose cells hold queries over XML documents, written
// xpath("url","xpath"), instead of values. The distinct queries are evaluated once each, their results go
// into a new two-field table (the query and its value), and that table hangs from the field, so the rest of
// the system reads the computed values through an ordinary join.
//
// Cells are outside text: a query reads only local documents inside the folder of the table's file unless
// the caller allows documents elsewhere, and nothing from the network unless the caller allows it.
#pragma once

#include <cstdint>

struct BD_TAULA;

// Permissions of a conversion.
#define EXPRESSIO_PERMET_URL 0x01          // documents may be downloaded from the network
#define EXPRESSIO_PERMET_FORA_CARPETA 0x02 // local documents may lie outside the table's folder

// The most results one query may give, and the longest result kept.
#define MAX_RESULTATS_EXPRESSIO 1000000u
#define MAX_LLARGADA_RESULTAT_EXPRESSIO 255u

// 0 when the text after "xpath(" holds a quoted URL, a comma, a quoted XPath and a closing parenthesis, 1
// otherwise. A doubled quote inside the quotes stands for one and is collapsed in place; both outputs point
// into the text.
int AnalitzaExpressioXPath(char *text, char **url, char **xpath);

// principal: the main table of the layer's metadata, or null. 0 done (also without records), 1 failure
// (reported; the field stays an expression field).
int ConverteixCampExpressioEnJoin(BD_TAULA *principal, BD_TAULA *bd, uint32_t camp, int temporal,
                                  int permisos = 0);
