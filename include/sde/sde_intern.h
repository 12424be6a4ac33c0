// What the ArcSDE module's files share among themselves.
#pragma once

#include "odbc/odbc_c.h"
#include "sde/sdetop.h"

// A text received from the server, or about to be sent to it, through the program's text hooks, in place.
inline char *TextEntrantSDE(char *text)
{
    if (text && GanxoTextEntrada) GanxoTextEntrada(text);
    return text;
}
inline char *TextSortintSDE(char *text)
{
    if (text && GanxoTextSortida) GanxoTextSortida(text);
    return text;
}

// DocumentaCapaImportadaSDE with the REL written beside escrit (a working file of the new layer) while the
// lineage names NomFitxerSortida.
int DocumentaCapaImportadaSDEA(CAPA_SDE *capa, const char *sistema_referencia, BDXP **taula, int tipus,
                               const char *fitxer_arcs, const char *escrit);
