// The metadata-document module's shared state (one set for the process, so the module serves one document
// at a time) and its text buffers: heap texts that grow while a value is assembled, the test for a text
// that shows something, and the count of responsible parties with a role.
#pragma once

#include <cstddef>
#include <cstdint>

struct DADES_ORGANISME;

extern int IconesMDUsades;
extern unsigned ComptadorIDMD;
extern int AturaGeneracioMD;
extern int ContinuaAmbMDInsuficients;
extern char **InformeMDInsuficients;
extern int DinsCoordinadorMD, DinsPromotorMD, DinsEditorMD, DinsDistribuidorMD;
extern int NParamsProjeccioMD;
extern char DirectoriIconesMD[261];
extern char TextTreballMD[512];
// The shared empty text of the getters' results: never freed.
extern char CadenaBuidaMD[1];

// 0 when the capacity suffices or the text was enlarged to hold the needed length (the capacity becomes
// it); 1 after message 264, the text as it was.
int AmpliaTextDinamic(char **text, size_t *capacitat, size_t necessari);
// 1 when the text holds a character other than blank, tab and line feed (a carriage return counts).
int TeContingutText(const char *text);
// The number of parties with the role; *primer (when given) takes the first one's position, untouched
// when there is none.
uint32_t ComptaOrganismesAmbRol(uint8_t rol, uint32_t n, const DADES_ORGANISME *organismes, uint32_t *primer);
