// Errors, warnings and traces of the add-on table raised by the GIF, BMP and colour-map modules.
#include "jpeg/errjpeg_qx.h"

#include <cstdlib>

#include <jerror.h>

#include "general/missatge.h"

// Each code of the table has its text in jpeg/jpeg_error.cpp, in this order.
static_assert(JERR_UNSUPPORTED_FORMAT + 1 == JERR_QX_DARRER);

void ErrorJPEGQX(j_common_ptr cinfo, int codi)
{
    cinfo->err->msg_code = codi;
    (*cinfo->err->error_exit)(cinfo);
    abort(); // error_exit never returns
}

void ErrorJPEGQX1(j_common_ptr cinfo, int codi, int p1)
{
    cinfo->err->msg_parm.i[0] = p1;
    ErrorJPEGQX(cinfo, codi);
}

void ErrorJPEGLlibreria(j_common_ptr cinfo, int codi, int p1)
{
    ErrorJPEGQX1(cinfo, codi, p1);
}

void AvisJPEGQX(j_common_ptr cinfo, int codi)
{
    cinfo->err->msg_code = codi;
    (*cinfo->err->emit_message)(cinfo, -1);
}

void AvisJPEGQX1(j_common_ptr cinfo, int codi, int p1)
{
    cinfo->err->msg_parm.i[0] = p1;
    AvisJPEGQX(cinfo, codi);
}

void TracaJPEGQX(j_common_ptr cinfo, int nivell, int codi, int p1, int p2, int p3)
{
    cinfo->err->msg_code = codi;
    cinfo->err->msg_parm.i[0] = p1;
    cinfo->err->msg_parm.i[1] = p2;
    cinfo->err->msg_parm.i[2] = p3;
    (*cinfo->err->emit_message)(cinfo, nivell);
}

void LlegeixOFallaJPEG(j_common_ptr cinfo, FILE *f, void *buffer, size_t n)
{
    if (fread(buffer, 1, n, f) != n) ErrorJPEGLlibreria(cinfo, JERR_INPUT_EOF);
}

int LlegeixByteOFallaJPEG(j_common_ptr cinfo, FILE *f)
{
    int c = getc(f);
    if (c == EOF) ErrorJPEGLlibreria(cinfo, JERR_INPUT_EOF);
    return c;
}

void *ReservaObjecteModul(size_t mida)
{
    void *p = calloc(1, mida);
    if (!p) MostraMissatgeErrorId(264);
    return p;
}
