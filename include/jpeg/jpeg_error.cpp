// Error manager of the JPEG objects: messages with the file name in the error box, and a jump back to the
// caller instead of the library's exit on a fatal error.
#include "jpeg/jpeg_error.h"

#include <cstring>

#include "general/missatge.h"

namespace {

// Index 0 is code 1000 and the last one 1031: both without text, so the library reports the code as unknown.
const char *const kMissatgesAfegits[] = {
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
static_assert(sizeof kMissatgesAfegits / sizeof *kMissatgesAfegits ==
              DARRER_MISSATGE_JPEG_QX - PRIMER_MISSATGE_JPEG_QX + 1);

void MostraMissatgeJPEG(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    const ERROR_JPEG *err = reinterpret_cast<const ERROR_JPEG *>(cinfo->err);
    if (err->nom_fitxer)
        MostraMissatgeError(FormataText("%s (%s)\n", text, err->nom_fitxer).c_str());
    else
        MostraMissatgeError(text);
}

// The object is left for the armed point to abort or destroy: it still owns the library's memory.
[[noreturn]] void SurtErrorJPEG(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<ERROR_JPEG *>(cinfo->err)->salt, 1);
}

} // namespace

jpeg_error_mgr *IniciaErrorJPEG(ERROR_JPEG *err, const char *nom_fitxer)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = SurtErrorJPEG;
    err->pub.output_message = MostraMissatgeJPEG;
    err->pub.addon_message_table = kMissatgesAfegits;
    err->pub.first_addon_message = PRIMER_MISSATGE_JPEG_QX;
    err->pub.last_addon_message = DARRER_MISSATGE_JPEG_QX;
    err->pub.trace_level = 0;
    err->nom_fitxer = nom_fitxer;
    return &err->pub;
}
