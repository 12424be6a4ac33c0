// Operations of the table handle on whole tables: the files of a tree of DBF tables, and the entry points
// that create, read or name a table for both DBF and ODBC tables (not implemented for ODBC tables).
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "odbc/odbc_c.h"

struct BD_TAULA;
struct AccesACampBD4;

// 0 opened, 1 failure. Kinds other than DBF answer 1, with the not-implemented box when informa is set.
int ObreFitxerBD(BD_TAULA *bd, int informa);
// 0 every DBF table of the tree opened, else the first failure's code.
int ObreFitxersArbreBD(BD_TAULA *bd);
// As ObreFitxersArbreBD for a tree of at most 40 tables; 2 without opening anything for a larger one.
int ObreFitxersArbreBDSiCap(BD_TAULA *bd);
void TancaFitxerBD(BD_TAULA *bd);
void TancaFitxersArbreBD(BD_TAULA *bd);

// DBF tables; for an ODBC table (kind 3) the not-implemented box and 0.
int Crea_Camp_BDXP_O_BDODBC(const char *cami, const CAMP_BDXP *camp, uint8_t tipus);
int Llegeix_Capcalera_BDXP_O_BDODBC(BD_TAULA *bd, const char *cami);
int Desa_Nom_DBF_o_TaulaODBC(char *desti, const char *nom, uint8_t tipus);
int CreaTaula_BDXP_O_BDODBC(const BD_TAULA *bd, BDXP *bd_xp);
int AfegeixCamps_BDXP_O_BDODBC(BDXP *bd_xp, uint8_t tipus, uint32_t n);

// Releases the base when there is one and answers the code unchanged.
int AlliberaBDODBCIRetorna(int codi, BDODBC *bd);
// Fills DBF field i from ODBC field i (the parts of OmpleCampBDXPDeCampODBC). 0.
int OmpleBDXPDeTaulaODBC(BDXP *bd_xp, const TAULA_ODBC *odbc, int parts);
// The field a path reaches, as a DBF field. 0 done, 1 failure.
int CopiaCampAccesACampBD4(CAMP_BDXP *camp, const BD_TAULA *bd, const AccesACampBD4 *acces);
