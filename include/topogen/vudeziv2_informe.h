// The text report of an attribute transfer: the tables involved, the correspondence of fields, and the
// receptor elements sorted into classes (not labelled, labelled by several donors, labelled over earlier
// values). The element lines are gathered in temporary files during the table pass and copied into the
// report at its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "topogen/vudeziv2_registres.h"

struct BDXP;

// The temporary files, in report order of their classes.
enum FITXER_INFORME_TRANSFERENCIA {
    INFORME_POLIGON_0,
    INFORME_SENSE_ETIQUETA_PREVIA,
    INFORME_AMB_ETIQUETA_PREVIA,
    INFORME_DIVERSOS_INCOHERENTS,
    INFORME_DIVERSOS_INCOMPLETS,
    INFORME_DIVERSOS_COHERENTS,
    INFORME_SOBRE_PREVIA_INCOHERENTS,
    INFORME_SOBRE_PREVIA_INCOMPLETS,
    INFORME_SOBRE_PREVIA_COHERENTS,
    N_FITXERS_INFORME_TRANSFERENCIA
};

struct ESTAT_INFORME_TRANSFERENCIA {
    FILE *Fitxer[N_FITXERS_INFORME_TRANSFERENCIA];
    char *Nom[N_FITXERS_INFORME_TRANSFERENCIA];
    uint32_t Linies[N_FITXERS_INFORME_TRANSFERENCIA]; // elements written into each file
};

// The rule of a line: after its leading blanks every character becomes '-', except '+' (kept) and '|'
// (which becomes '+'); then a line end. 0, or -1 on a write error.
int EscriuLiniaSeparacio(FILE *f, const char *linia);
// The line, a line end and its rule.
int EscriuLiniaISeparacio(FILE *f, const char *linia);
int EscriuDadesTaula(FILE *f, const char *nom, const char *sufix, uint32_t elements, uint32_t registres);
// The temporary file from its start. 0, or -1 on a read or write error.
int CopiaFitxerAReport(FILE *f, FILE *temporal);
// "ID. POL" for the extension "pol"; valid until the next call.
const char *DonaCapcaleraIdentificador(const char *extensio);

// Creates the temporary files (the polygon-0 one only for a polygon receptor). 0, or 1 after message 42.
int IniciaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e, bool receptor_poligons);
// Closes and deletes the temporary files; safe on a zeroed state or one already ended.
void TancaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e);
// An element that no donor labelled, or that kept its own records: primer is the number (from 1) of its first
// record in the result table, d the number of its records with data.
void EscriuObjecteNoEtiquetat(ESTAT_INFORME_TRANSFERENCIA *e, uint32_t element, const char *marca, uint32_t primer,
                              uint32_t d);
// An element labelled by its donors: its receptor records as they were and the donor records after the
// transfer steps, with the donors they come from.
void EscriuObjecteEtiquetat(ESTAT_INFORME_TRANSFERENCIA *e, const DISPOSICIO_REGISTRES_RESULTAT *disp,
                            uint32_t element, const char *marca, const LLISTA_REGISTRES_RESULTAT *receptor,
                            const LLISTA_REGISTRES_RESULTAT *emissor,
                            const std::vector<DONANT_ELEMENT_TRANSFERENCIA> &donants, int politica);

// What the report says of the tables.
struct DADES_INFORME_TRANSFERENCIA {
    const char *NomEmissor, *SufixEmissor;
    uint32_t ElementsEmissor, RegistresEmissor;
    const char *NomReceptor, *SufixReceptor;
    uint32_t ElementsReceptor, RegistresReceptor;
    const char *NomResultat, *SufixResultat;
    uint32_t ElementsResultat, RegistresResultat;
    const char *ExtensioResultat, *ExtensioEmissor;
    const BDXP *Emissor, *Receptor, *Resultat;
    const ORIGEN_CAMP_RESULTAT *Origens;
    bool Llegenda; // proximity with node creation: the node-origin legend under the element tables
};
// Writes the report into f and deletes the temporary files. 0, or 1 after messages 7219 and 24.
int AcabaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e, FILE *f, const DADES_INFORME_TRANSFERENCIA *d);
