// The listing of a MrSID or JPEG 2000 image's metadata records, with their value types and values, and its
// magnification limits: an HTML fragment for the metadata viewers, or plain text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/missatge.h"
#include "tiff/mrsid.h"

namespace {

// Builds the whole listing in one string and hands the caller a heap copy of it.
// MetadadesMrSIDAHTML opens the image, walks its records by index, writes each key with its type
// name and passes every value to TextValor, which reads the element through Valor according to the
// type code. The magnification limits come last, and must be read before the image is closed. The
// type code is both the index into this table and the case in TextValor, so the two have to keep
// the same order.
const char *const kNomsTipusMetadada[] = {"Invalid type",
                                          "unsigned integer 1 byte",
                                          "signed integer 1 byte",
                                          "unsigned integer 2 bytes",
                                          "signed integer 2 bytes",
                                          "unsigned integer 4 bytes",
                                          "signed integer 4 bytes",
                                          "unsigned integer 8 bytes",
                                          "signed integer 8 bytes",
                                          "decimal 4 bytes",
                                          "decimal 8 bytes",
                                          "ascii"};
const char kColorTipus[] = "#000088";

template <class T> T Valor(const void *valors, uint64_t i)
{
    T v;
    // Copying the bytes makes the read valid whatever the alignment of the library's array.
    memcpy(&v, static_cast<const unsigned char *>(valors) + i * sizeof(T), sizeof(T));
    return v;
}

std::string TextValor(int32_t tipus, const void *valors, uint64_t i)
{
    switch (tipus) {
    case 1: return FormataText("%u", unsigned(Valor<uint8_t>(valors, i)));
    case 2: return FormataText("%i", int(Valor<int8_t>(valors, i)));
    case 3: return FormataText("%u", unsigned(Valor<uint16_t>(valors, i)));
    case 4: return FormataText("%d", int(Valor<int16_t>(valors, i)));
    case 5: return FormataText("%u", Valor<uint32_t>(valors, i));
    case 6: return FormataText("%d", Valor<int32_t>(valors, i));
    case 7: return FormataText("%u", uint32_t(Valor<uint64_t>(valors, i)));
    case 8: return FormataText("%d", int32_t(uint32_t(Valor<uint64_t>(valors, i))));
    case 9: return FormataText("%f", double(Valor<float>(valors, i)));
    case 10: return FormataText("%f", Valor<double>(valors, i));
    case 11: {
        // For text the array holds pointers to strings, not characters; a null pointer prints as
        // nothing.
        const char *t = Valor<const char *>(valors, i);
        return t ? t : "";
    }
    default: return "";
    }
}

} // namespace

// Returns null when the image cannot be opened or the final copy fails. An image without records
// still yields the two limits. The block comes from strdup, so the caller releases it with free.
char *MetadadesMrSIDAHTML(const char *path, int flags)
{
    IMATGE_MRSID *im = ObreImatgeMrSID(path, IMATGE_MRSID_TRIA);
    if (!im) return nullptr;
    const bool html = flags & METADADES_MRSID_HTML;
    std::string text;
    const uint32_t n = DonaNombreMetadadesMrSID(im);
    for (uint32_t r = 0; r < n; r++) {
        METADADA_MRSID m;
        // A record that cannot be read is left out and the listing goes on.
        if (!DonaMetadadaMrSID(im, r, &m, true)) continue;
        const char *clau = m.clau;
        const int32_t tipus = m.tipus;
        const void *valors = m.valors;
        uint64_t nv = 0;
        for (uint32_t d = 0; m.dimensions && d < m.n_dimensions; d++) nv += m.dimensions[d];
        // Codes outside 0 to 11 take the name of entry 0, which keeps the index within the table.
        const char *nom_tipus = tipus >= 0 && tipus <= 11 ? kNomsTipusMetadada[tipus] : kNomsTipusMetadada[0];
        text += html ? FormataText("<b>%s</b> <font color=%s>(%s)</font>", clau ? clau : "", kColorTipus, nom_tipus)
                     : FormataText("%s (%s)", clau ? clau : "", nom_tipus);
        if (tipus == 0 || tipus > 11 || !valors) continue;
        text += html ? "<b> = </b>" : " = ";
        // Braces mark only records of several values: three values print as {1,2,3}, a single one
        // as 1.
        if (nv > 1) text += "{";
        for (uint64_t i = 0; i < nv; i++) {
            if (i) text += ",";
            text += TextValor(tipus, valors, i);
        }
        if (nv > 1) text += "}";
        text += html ? "<br>" : "\n";
    }
    const double mn = FuncionsMrSID.ltic_getMinMagnification(im->imatge), mx = FuncionsMrSID.ltic_getMaxMagnification(im->imatge);
    if (html)
        text += FormataText("<b>%s</b> <font color=%s>(%s)</font><b> = </b>%f<br><b>%s</b> <font color=%s>(%s)</font><b> = "
                            "</b>%f<br>",
                            "MinMagnification", kColorTipus, "decimal 8 bytes", mn, "MaxMagnification", kColorTipus,
                            "decimal 8 bytes", mx);
    else
        text += FormataText("%s (%s) = %f\n%s (%s) = %f\n", "MinMagnification", "decimal 8 bytes", mn, "MaxMagnification",
                            "decimal 8 bytes", mx);
    // The text already holds its own copies of everything taken from the image, so closing it here
    // is harmless to the result.
    TancaImatgeMrSID(im);
    char *sortida = strdup(text.c_str());
    if (!sortida) MostraMissatgeErrorId(264);
    return sortida;
}
