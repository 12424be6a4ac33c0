// Message tables: every text shown to the user is looked up by a 16-bit identifier in the general table
// (0 to 9999), the program's own table (10000 to 49999) or the metadata table (50000 and above). Each
// table is a definition file (".DST": descriptor and identifier) and a message file per language
// (".STB" for the language the tables were opened with; ".sca", ".sus", ".ses" for further ones).
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

// Languages.
#define IDIOMA_CATALA 0
#define IDIOMA_ANGLES 1
#define IDIOMA_CASTELLA 2
#define IDIOMA_DESCONEGUT 3 // no language, or the one in slot 0
#define IDIOMA_ACTUAL 4     // lookups only: the current language

// Flags of IniciaStb.
#define STB_TANCA_FITXERS 1
#define STB_SENSE_TAULA_PROGRAMA 2
#define STB_CARREGA_EN_MEMORIA 4
#define STB_OBRE_METADADES 8
#define MANTENIR_MISSATGES_EN_MEMORIA (STB_TANCA_FITXERS | STB_CARREGA_EN_MEMORIA)

// Tables, language slots and identifier ranges.
#define STB_N_TAULES 3
#define STB_N_SLOTS 3
#define STB_TAULA_GENERAL 0
#define STB_TAULA_PROGRAMA 1
#define STB_TAULA_METADADES 2
#define STB_PRIMER_ID_PROGRAMA 10000
#define STB_PRIMER_ID_METADADES 50000
#define STB_SENSE_PISTA 0xFFFF
#define STB_ID_NO_TROBAT 0xFFFF

// Result slots of stb: 0 and 1; 100 and 101 are the same slots with the text converted for text files.
#define STB_MIDA_RESULTAT 256
#define STB_MIDA_DESCRIPTOR 80
#define STB_MIDA_LINIA 336

struct ENTRADA_STB {
    uint16_t id;
    char *descriptor; // in the table's descriptor pool
    char *text;       // in the table's text pool, escapes resolved
};

struct TAULES_STB {
    char *NomFitxerDefinicions[STB_N_TAULES];
    FILE *FitxerDefinicions[STB_N_TAULES];
    // [table][slot]
    char *NomFitxerMissatges[STB_N_TAULES][STB_N_SLOTS];
    FILE *FitxerMissatges[STB_N_TAULES][STB_N_SLOTS];
    ENTRADA_STB *Index[STB_N_TAULES][STB_N_SLOTS];
    char *PoolTexts[STB_N_TAULES][STB_N_SLOTS];
    char *PoolDescriptors[STB_N_TAULES][STB_N_SLOTS];
    uint32_t NEntrades[STB_N_TAULES][STB_N_SLOTS];
    uint16_t Pista[STB_N_TAULES];
    uint16_t PistaDescriptor[STB_N_TAULES];
    uint16_t PistaExisteix[STB_N_TAULES];
    uint8_t MapaIdiomes[3]; // language -> slot, 3 when not loaded
    uint8_t NSlots;
    int32_t IdiomaActual;
    int32_t IdiomaInicial;
    const char *NomTaula; // "general", "private" or "metadata"
    char Resultat[2][STB_MIDA_RESULTAT];
    char ResultatModul[2][STB_MIDA_RESULTAT];
    char ResultatDescriptor[2][STB_MIDA_DESCRIPTOR];
    char Linia[STB_MIDA_LINIA];
    char Descriptor[82];
};

// The program-wide instance.
extern TAULES_STB TaulesStb;
// Kept from the start-up: the executable's folder (with its final separator) and its path without
// extension. Null until IniciaStb.
extern char *DirectoriExecutable;
extern char *CamiExecutableSenseExtensio;
// The support contact named in the message-table problem reports (empty unless the program sets one).
extern const char *ContacteSuportTecnic;

// 0 done, 255 no memory, 254 no executable path or a program name shorter than three characters,
// 10 a file failed to open, 1 loading into memory failed. The installer passes 13.
int IniciaStb(const char *program, int flags);
int FinalitzaStb(void);

char *stb(int result_slot, uint16_t id, int language);
// A copy of the message's text in the current language: texts looked up one after another stay apart
// (stb keeps its result in one buffer).
std::string TextMissatgeActual(unsigned id);
char *stbDonaTextDeModul(int result_slot, uint16_t id, const char *module_path, int flags);
char *stbDonaDescriptorDeID(int result_slot, uint16_t id);
uint16_t stbDonaIDDeDescriptor(const char *descriptor);
// The same without a message: STB_ID_NO_TROBAT when no table has the descriptor (texts from files ask this).
uint16_t stbCercaIDDeDescriptor(const char *descriptor);
int stbExisteixID(uint16_t id);

int IniciaStbL(int language);
int CanviaIdiomaStb(int language);
int stbIdiomaDisponible(int language);
int DonaIdiomaTaulesStb(void);
// The first of Catalan (0), English (1), Spanish (2) whose tables are not loaded; 3 when all are.
int DonaPrimerIdiomaNoCarregat(void);
const char *DonaCodiIdioma(int language);
int DonaIdiomaDeCodi(const char *code);
const char *TriaTextSegonsIdioma(const char *catalan, const char *spanish, const char *english);

// "STB#DESCRIPTOR" becomes that message (current language); other texts are copied. Release with
// AlliberaTextSTB.
char *TradueixTextSTB(const char *text);
void AlliberaTextSTB(char *text);
// Replaces the "STB#DESCRIPTOR" texts of a menu and its submenus by their messages. 0 done, 1 failed.
int TradueixMenuSTB(HMENU menu);
