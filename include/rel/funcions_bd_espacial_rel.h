// What the table reading of the REL layer asks of the spatial-database layer, which stands above it: the
// attribute description of an Oracle Spatial layer's table (a REL whose "via" is "ODBC_SDO"). Handed over at
// start-up by the programs that link that layer (EnllacaCapesBDEspacials, sdo/enllac_sdo.h); until then such
// a table cannot be described and its reading fails with a message that says so.
#pragma once

struct BDXP;

struct FUNCIONS_BD_ESPACIAL_REL {
    // The description from the layer's context when one is given (a metadata record's source), else from a
    // context opened from the REL for the call. A new descriptor, or null after the messages.
    BDXP *(*DescripcioTaulaSDO)(void *context, const char *rel);
};

extern FUNCIONS_BD_ESPACIAL_REL FuncionsBDEspacialREL;
// Takes the record given whole; null restores the default (none).
void EstableixFuncionsBDEspacialREL(const FUNCIONS_BD_ESPACIAL_REL *funcions);
