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
