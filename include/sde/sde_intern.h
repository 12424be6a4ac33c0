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

struct BD_GENERICA;
// The band table of a raster column's context: one band per band of its raster, with its data type, size and
// extent. Null after the message (or for a context without bands).
BD_GENERICA *DescripcioBandesRasterSDE(const CAPA_SDE *capa);

// After an import's rows: the count of text characters that the table's code page has no byte for (each
// written as "?"), named in one message when there are any.
void InformaCaractersPerdutsSDE(const CAPA_SDE *capa, const BDXP *atributs);

// Frees the stream at the end of an import's rows (null after); false when the server refused, reported.
bool AlliberaStreamLecturaSDE(SE_STREAM *stream);

// The column descriptions of the context's table (SE_table_describe), freed with the record; ok is false
// after the server's refusal is reported.
struct DescripcioTaulaSDE {
    int16_t n = 0;
    SE_COLUMN_DEF *defs = nullptr;
    bool ok = false;
    explicit DescripcioTaulaSDE(const CAPA_SDE *capa);
    DescripcioTaulaSDE(const DescripcioTaulaSDE &) = delete;
    DescripcioTaulaSDE &operator=(const DescripcioTaulaSDE &) = delete;
    ~DescripcioTaulaSDE();
};
