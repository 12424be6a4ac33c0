// Quality trees and their labels, responsible parties and on-line resources (each in its own header
// included here), and the lineage records with their release, copy and comparison.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"

struct METADADES_CAPA;

#include "metadata/qualitat_parametres.h"
#include "metadata/qualitat_organisme.h"

// ---- Lineage ----

#define MIDA_NOM_PARAMETRE_PROCES 21

struct PARAMETRE_PROCES {
    char nom[MIDA_NOM_PARAMETRE_PROCES];
    double valor;
};

struct PROCES_LLINATGE {
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    char *LiniaComanda;    // owned
    char *DescripcioProgramari;
    PERIODE data;
    uint32_t nParametres;
    PARAMETRE_PROCES *Parametres;
    uint8_t Marca;
    uint8_t Origen;
};

struct FONT_LLINATGE {
    TEXT_4_LLENGUES description;
    uint8_t Marca;
    uint8_t Origen;
};

struct LLINATGE {
    TEXT_4_LLENGUES statement;
    uint8_t MarcaStatement;
    TEXT_4_LLENGUES statement2;
    uint8_t MarcaStatement2;
    uint32_t nProcessos;
    PROCES_LLINATGE *Processos;
    uint32_t nFonts;
    FONT_LLINATGE *Fonts;
};

void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n);
void AlliberaLlinatge(LLINATGE *ll);
// 0 done; 1 after message 264, with the destination left empty.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags);
// 0 when equal.
int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags);
void DesmarcaLlinatge(LLINATGE *ll);
#include "metadata/qualitat_citacio.h"
