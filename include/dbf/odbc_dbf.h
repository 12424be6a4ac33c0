// The table handle: one small record through which every reader of attribute data reaches a table of one
// of three kinds (a DBF table, the band table of a raster layer, the result of an ODBC query), with the
// names under which the table is known in a tree of related tables and the relation type that ties it to
// its parent field.
//
// The record stands here, below every kind of table, with InicialitzaBD (dbf/taula_bd.cpp); the functions
// that switch on the kind read ODBC and band tables and stand in the REL layer (rel/odbc_dbf.h). The tables
// and ODBC sources below it reach the few they need through FuncionsTaulaBD (dbf/funcions_taula.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"
#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"
#include "general/fitxmem.h"

// Kinds.
#define BD_CAP 0
#define BD_DBF 1
#define BD_BANDES 2
#define BD_ODBC 3

// Relation types (TipusRelacio).
#define RELACIO_N_1_DICC 0
#define RELACIO_1_1 1
#define RELACIO_1_1_DICC 2
#define RELACIO_1_N 3
#define RELACIO_1_N_DICC 4
#define RELACIO_N_1 5
#define RELACIO_N_N 6
#define RELACIO_N_N_DICC 7

// Flags byte.
#define BD_TAULA_UNICA_AMB_ORIGEN 0x01

struct BD_TAULA {
    uint8_t TipusBD;     // kind
    void *descriptor;    // BDXP, BD_GENERICA or BDODBC; owned; null when none
    char *NomREL;        // heap texts, possibly null
    char *alies_join;
    char *alies;
    uint8_t TipusRelacio;
    uint8_t NivellJerarquic;
    uint8_t flags;
};

// Lifecycle.
void InicialitzaBD(BD_TAULA *bd, uint8_t tipus, void *descriptor, uint8_t tipus_relacio);
// Flags of the handle's comparison (ComparaBD, rel/odbc_dbf.h).
#define COMPARA_BD_SENSE_NOMS_1 0x01
#define COMPARA_BD_SENSE_NOMS_2 0x02
#define COMPARA_BD_MOSTRA 0x08
