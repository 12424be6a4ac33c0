// Error manager of the GIF, BMP and colour-map modules: see errjpeg_qx.h.
#include "jpeg/errjpeg_qx.h"

#include <cstring>
#include <string>

#include <jerror.h>

#include "general/missatge.h"

namespace {

// Indexed from code 1000; the first and the last code have no text, and the library then reports its own
// text for an unknown code.
const char *const kTaulaMissatgesQX[] = {
    nullptr,
    "Unsupported BMP colormap format",
    "Only 8- and 24-bit BMP files are supported",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "BMP output must be grayscale or RGB",
    "Sorry, compressed BMPs not yet supported",
    "Not a BMP file - does not start with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colormapped BMP image",
    "%ux%u 24-bit OS2 BMP image",
    "%ux%u 8-bit colormapped OS2 BMP image",
    "GIF output got confused",
    "Bogus GIF codesize %d",
    "GIF output must be grayscale or RGB",
    "Too few images in GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Warning: unexpected GIF version number '%c%c%c'",
    "Ignoring GIF extension block of type 0x%02x",
    "Caution: nonsquare pixels in input",
    "Corrupt data in GIF file",
    "Bogus char 0x%02x in GIF file, ignoring",
    "Premature end of GIF image",
    "Ran out of GIF bits",
    "Targa support was not compiled",
    "Color map file is invalid or of unsupported format",
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format",
    "Unsupported output file format",
    nullptr,
};
static_assert(sizeof kTaulaMissatgesQX / sizeof kTaulaMissatgesQX[0] == JERR_QX_DARRER - JERR_QX_PRIMER + 1);

GESTOR_ERRORS_JPEG *Gestor(j_common_ptr cinfo)
{
    return reinterpret_cast<GESTOR_ERRORS_JPEG *>(cinfo->err);
}

void MostraMissatgeJPEG(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::string complet = text;
    if (const char *nom = Gestor(cinfo)->nom_fitxer) complet += FormataText(" (%s)\n", nom);
    MostraMissatgeError(complet.c_str());
}

// Shown, then back to the armed caller, which destroys the object: nothing of the library is used again.
[[noreturn]] void SurtErrorJPEG(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(Gestor(cinfo)->salt, 1);
}

} // namespace

jpeg_error_mgr *IniciaGestorErrorsJPEG(GESTOR_ERRORS_JPEG *err, const char *nom_fitxer)
{
    jpeg_std_error(&err->pub);
    err->pub.addon_message_table = kTaulaMissatgesQX;
    err->pub.first_addon_message = JERR_QX_PRIMER;
    err->pub.last_addon_message = JERR_QX_DARRER;
    err->pub.trace_level = 0;
    err->pub.error_exit = SurtErrorJPEG;
    err->pub.output_message = MostraMissatgeJPEG;
    err->nom_fitxer = nom_fitxer;
    return &err->pub;
}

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
