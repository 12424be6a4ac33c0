// Key helpers shared by the level-2 section readers and writers: language slots, long texts told apart
// when absent, and writes that report a failure with message 40.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/text4ll.h"

struct METADADES_CAPA;

// A slot whose language code is blank is neither read nor written.
bool SlotUsatN2(const METADADES_CAPA *md, int slot);
// The flags handed to the parties' reader and writer: the same value both ways, so that the suffix of
// slot 0 that the writer chose is the one the reader looks for.
int FlagsOrganismeN2(int flags);
// A text of any length; 0 absent, 1 present (*text a new heap copy, possibly empty), -1 out of memory
// (message 264).
int LlegeixTextLlargPresentN2(const char *rel, const char *seccio, const char *clau, char **text);
// The same into one slot of a four-language text (its old text freed when the key is present).
int LlegeixTextSlotN2(const char *rel, const char *seccio, const std::string &clau, TEXT_4_LLENGUES *t, int slot);
// A text of any length, "" when absent.
std::string LlegeixTextLlargN2(const char *rel, const char *seccio, const char *clau);
// A count read from the file, bounded by what the file holds: beyond its number of sections every entry
// would be an absent one, so such a count stops at the last section named prefix<k> that is present.
uint32_t LimitaCompteSeccionsN2(const char *rel, const std::string &prefix, uint32_t n);
// The numbers k from 1 to n of the sections named prefix<k> that the file holds, ascending: a reader of
// numbered sections goes over these alone, so a count of any size costs what the file holds.
std::vector<uint32_t> NumerosSeccionsN2(const char *rel, const std::string &prefix, uint32_t n);
// Writes a key (null deletes it); a failed write shows message 40 with the REL and gives 0x10.
int EscriuValorN2(const char *rel, const char *seccio, const std::string &clau, const char *valor);
// Deletes the key and its forms with every language suffix (followed by the number, when given).
void EsborraMultilingueN2(const char *rel, const char *seccio, const char *base, const char *numero = "");
// Writes each used slot's text under base<suffix><number>; a null text deletes. 0 or 0x10.
int EscriuText4N2(const char *rel, const char *seccio, const char *base, const METADADES_CAPA *md, int flags,
                  const TEXT_4_LLENGUES *t, const char *numero = "");
