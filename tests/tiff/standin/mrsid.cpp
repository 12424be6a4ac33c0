// Stand-in for the MrSID library's C interface ("lti_dsdk_9.0.dll"): JPEG 2000 files (also under a ".sid"
// name) decoded by OpenJPEG at any magnification by nearest cell; georeference, colour space, sample type,
// magnification limits and metadata records from "<file>.standin" ("meta=KEY;TYPE;v1,v2,..."). Failures
// through STANDIN_MRSID_FALLA = "obre", "decode", "decode:N" (the N-th decoding fails), "tanca" or "meta".
// Built without ltic_decode when STANDIN_SENSE_DECODE is defined.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jp2_openjpeg.h"
#include "tiff/dllecw.h"

// C linkage keeps the names unmangled and default visibility keeps them exported, so they can be
// looked up by name.
#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// One metadata record: numbers are packed as raw bytes in dades, texts are kept in textos, with
// punters holding their C strings for the caller.
struct RegistreMeta {
    std::string clau;
    int32_t tipus = 0;
    std::vector<uint32_t> dims;
    std::vector<unsigned char> dades;
    std::vector<std::string> textos;
    std::vector<const char *> punters;
};

// The state behind an LTI_IMATGE handle, created by Obre and deleted by ltic_closeImage.
struct ImatgeStandin {
    standin::ImatgeJP2 im;
    int32_t espai = 0, tipus = 0;
    double gx = 0, gy = 0, rx = 1, ry = -1, mag_min = 1, mag_max = 1;
    std::vector<RegistreMeta> meta;
    // Decodings that got past the injected failure, counted even when their arguments are then
    // refused.
    uint32_t descodificacions = 0;
};

// Read from the environment at each call, so a test can change the failure while an image is open.
// Without the variable it gives an empty text, which callers can compare directly.
const char *FallaMrSID()
{
    const char *f = getenv("STANDIN_MRSID_FALLA");
    return f ? f : "";
}

// Bytes per sample of a type code, 0 for a code outside the table. Its one caller, ltic_decode,
// can be compiled out, hence maybe_unused.
[[maybe_unused]] size_t MidaMostra(int32_t t)
{
    static const size_t mides[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return t >= 0 && t <= 8 ? mides[t] : 0;
}

// Appends the bytes of x in the machine's own order, without padding between values.
template <class T> void Afegeix(std::vector<unsigned char> *v, T x)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&x);
    v->insert(v->end(), p, p + sizeof x);
}

// Splits "KEY;TYPE;v1,v2,...". For "K;3;10,20", a = 1 and b = 3, so the key is "K", the type 3,
// dims is {2} and dades holds two 16-bit numbers, 4 bytes. punters stays empty here; Obre fills
// it.
RegistreMeta LlegeixMeta(const std::string &text)
{
    RegistreMeta r;
    size_t a = text.find(';'), b = text.find(';', a + 1);
    r.clau = text.substr(0, a);
    r.tipus = atoi(text.substr(a + 1, b - a - 1).c_str());
    std::string valors = b == std::string::npos ? "" : text.substr(b + 1);
    std::vector<std::string> parts;
    // Empty text gives no parts, while "1,2," gives three, the last one empty. At the last value c
    // is npos, so the substr takes all that remains.
    for (size_t p = 0; !valors.empty();) {
        size_t c = valors.find(',', p);
        parts.push_back(valors.substr(p, c - p));
        if (c == std::string::npos) break;
        p = c + 1;
    }
    r.dims = {uint32_t(parts.size())};
    for (const std::string &s : parts) {
        switch (r.tipus) {
        case 1: Afegeix<uint8_t>(&r.dades, uint8_t(strtoul(s.c_str(), nullptr, 10))); break;
        case 2: Afegeix<int8_t>(&r.dades, int8_t(strtol(s.c_str(), nullptr, 10))); break;
        case 3: Afegeix<uint16_t>(&r.dades, uint16_t(strtoul(s.c_str(), nullptr, 10))); break;
        case 4: Afegeix<int16_t>(&r.dades, int16_t(strtol(s.c_str(), nullptr, 10))); break;
        case 5: Afegeix<uint32_t>(&r.dades, uint32_t(strtoul(s.c_str(), nullptr, 10))); break;
        case 6: Afegeix<int32_t>(&r.dades, int32_t(strtol(s.c_str(), nullptr, 10))); break;
        case 7: Afegeix<uint64_t>(&r.dades, strtoull(s.c_str(), nullptr, 10)); break;
        case 8: Afegeix<int64_t>(&r.dades, strtoll(s.c_str(), nullptr, 10)); break;
        case 9: Afegeix<float>(&r.dades, strtof(s.c_str(), nullptr)); break;
        case 10: Afegeix<double>(&r.dades, strtod(s.c_str(), nullptr)); break;
        case 11: r.textos.push_back(s); break;
        default: break;
        }
    }
    if (r.tipus == 0) r.dims = {0};
    return r;
}

// Returns 0 on success and 1 on failure; the handle is written only at the end, so a failed
// opening leaves the caller's variable as it was.
int Obre(LTI_IMATGE *imatge, const char *cami)
{
    if (!imatge || !cami || !strcmp(FallaMrSID(), "obre")) return 1;
    auto *im = new ImatgeStandin;
    if (!standin::ObreJP2(cami, &im->im)) {
        delete im;
        return 1;
    }
    const std::string c = cami;
    const uint32_t n = im->im.bandes;
    // The band count only sets the default; a "colorspace" line in the side file replaces it.
    int32_t espai = n == 1 ? LTI_COLORSPACE_GRIS : n == 3 ? LTI_COLORSPACE_RGB : LTI_COLORSPACE_MULTIBANDA;
    im->espai = atoi(standin::ValorCostat(c, "colorspace", std::to_string(espai).c_str()).c_str());
    // The smallest integer type that holds the precision: 12 unsigned bits give code 3, two bytes
    // per sample.
    int32_t tipus = im->im.precisio <= 8 ? (im->im.amb_signe ? 2 : 1) : im->im.precisio <= 16 ? (im->im.amb_signe ? 4 : 3)
                                                                                             : (im->im.amb_signe ? 6 : 5);
    im->tipus = atoi(standin::ValorCostat(c, "datatype", std::to_string(tipus).c_str()).c_str());
    im->gx = atof(standin::ValorCostat(c, "geox", "0").c_str());
    // With the default resolution of -1, an image of 100 rows starts at y = 99 and its last row
    // falls at 0.
    im->gy = atof(standin::ValorCostat(c, "geoy", std::to_string(im->im.alcada - 1).c_str()).c_str());
    im->rx = atof(standin::ValorCostat(c, "resx", "1").c_str());
    im->ry = atof(standin::ValorCostat(c, "resy", "-1").c_str());
    im->mag_min = atof(standin::ValorCostat(c, "magmin", "0.25").c_str());
    im->mag_max = atof(standin::ValorCostat(c, "magmax", "1").c_str());
    for (const std::string &m : standin::ValorsCostat(c, "meta")) im->meta.push_back(LlegeixMeta(m));
    // The pointers are taken once im->meta has stopped growing: a reallocation moves the records,
    // and a short string keeps its characters inside the object, so earlier pointers would dangle.
    for (RegistreMeta &r : im->meta)
        for (const std::string &t : r.textos) r.punters.push_back(t.c_str());
    *imatge = im;
    return 0;
}

// The handle must be one that Obre gave and that is still open; the getters below use the result
// without a null check.
ImatgeStandin *Im(LTI_IMATGE i) { return static_cast<ImatgeStandin *>(i); }

} // namespace

// Both openings share Obre because the container is recognised by its content, not by the file
// name or the function called.
EXPORTA int ltic_openMrSIDImageFile(LTI_IMATGE *imatge, const char *cami) { return Obre(imatge, cami); }
EXPORTA int ltic_openJP2ImageFile(LTI_IMATGE *imatge, const char *cami) { return Obre(imatge, cami); }

EXPORTA int ltic_closeImage(LTI_IMATGE imatge)
{
    // Freed before the result is chosen, so the handle is gone even when the "tanca" failure is
    // reported.
    delete Im(imatge);
    return !strcmp(FallaMrSID(), "tanca") ? 1 : 0;
}

EXPORTA uint32_t ltic_getWidth(LTI_IMATGE i) { return Im(i)->im.amplada; }
EXPORTA uint32_t ltic_getHeight(LTI_IMATGE i) { return Im(i)->im.alcada; }
EXPORTA int32_t ltic_getColorSpace(LTI_IMATGE i) { return Im(i)->espai; }
EXPORTA uint16_t ltic_getNumBands(LTI_IMATGE i) { return uint16_t(Im(i)->im.bandes); }
EXPORTA int32_t ltic_getDataType(LTI_IMATGE i) { return Im(i)->tipus; }
EXPORTA double ltic_getMinMagnification(LTI_IMATGE i) { return Im(i)->mag_min; }
EXPORTA double ltic_getMaxMagnification(LTI_IMATGE i) { return Im(i)->mag_max; }
EXPORTA double ltic_getGeoXOrigin(LTI_IMATGE i) { return Im(i)->gx; }
EXPORTA double ltic_getGeoYOrigin(LTI_IMATGE i) { return Im(i)->gy; }
EXPORTA double ltic_getGeoXResolution(LTI_IMATGE i) { return Im(i)->rx; }
EXPORTA double ltic_getGeoYResolution(LTI_IMATGE i) { return Im(i)->ry; }
EXPORTA uint32_t ltic_getNumMetadataRecords(LTI_IMATGE i) { return uint32_t(Im(i)->meta.size()); }

// Lends pointers into the record, which last until the image is closed. Text records give an array
// of C strings, the others the packed numbers. On failure the output arguments are left untouched.
EXPORTA int ltic_getMetadataRecord(LTI_IMATGE i, uint32_t index, const char **clau, int32_t *tipus, uint32_t *n_dims,
                                   const uint32_t **dims, const void **valors)
{
    ImatgeStandin *im = Im(i);
    if (!strcmp(FallaMrSID(), "meta") || index >= im->meta.size()) return 1;
    const RegistreMeta &r = im->meta[index];
    *clau = r.clau.c_str();
    *tipus = r.tipus;
    *n_dims = uint32_t(r.dims.size());
    *dims = r.dims.data();
    *valors = r.tipus == LTI_METADATA_ASCII ? static_cast<const void *>(r.punters.data()) : r.dades.data();
    return 0;
}

#ifndef STANDIN_SENSE_DECODE
// The window is given in cells of the magnified image; bandes holds one buffer per band, each of w
// * h samples of the image's type, rows packed without padding.
EXPORTA int ltic_decode(LTI_IMATGE i, double x, double y, double amplada, double alcada, double mag, void **bandes)
{
    ImatgeStandin *im = Im(i);
    const char *f = FallaMrSID();
    // N counts from zero: "decode:0" fails the first decoding. The counter does not advance on
    // this failure, so later calls fail too while the variable stays set.
    if (!strcmp(f, "decode") || (!strncmp(f, "decode:", 7) && im->descodificacions == uint32_t(atoi(f + 7)))) return 1;
    im->descodificacions++;
    if (!bandes || mag <= 0 || amplada < 1 || alcada < 1) return 1;
    const uint32_t w = uint32_t(amplada), h = uint32_t(alcada), x0 = uint32_t(x), y0 = uint32_t(y);
    // The window may pass the rounded magnified size by one cell: 101 columns at 0.5 round to 51,
    // so x0 + w may reach 52. The clamp in font keeps that extra cell inside the source.
    if ((x0 + w) > uint32_t(std::floor(im->im.amplada * mag + 0.5)) + 1 ||
        (y0 + h) > uint32_t(std::floor(im->im.alcada * mag + 0.5)) + 1)
        return 1;
    // The source cells under the window at full size.
    auto font = [&](uint32_t c, uint32_t limit) { return std::min(limit - 1, uint32_t(std::floor(c / mag))); };
    // At magnification 0.25, output columns 0 to 9 map to source columns 0 to 36, so 37 columns
    // are decoded at full size and one in four is used.
    const uint32_t sx0 = font(x0, im->im.amplada), sx1 = font(x0 + w - 1, im->im.amplada);
    const uint32_t sy0 = font(y0, im->im.alcada), sy1 = font(y0 + h - 1, im->im.alcada);
    std::vector<std::vector<int32_t>> dades;
    if (!standin::FinestraJP2(&im->im, sx0, sy0, sx1 - sx0 + 1, sy1 - sy0 + 1, &dades)) return 1;
    const size_t mida = MidaMostra(im->tipus), sw = sx1 - sx0 + 1;
    for (uint32_t b = 0; b < im->im.bandes; b++) {
        auto *sortida = static_cast<unsigned char *>(bandes[b]);
        for (uint32_t r = 0; r < h; r++)
            for (uint32_t c = 0; c < w; c++) {
                // dades starts at (sx0, sy0), so both are subtracted from the source cell, and its
                // rows are sw long.
                int32_t v = dades[b][size_t(font(y0 + r, im->im.alcada) - sy0) * sw + (font(x0 + c, im->im.amplada) - sx0)];
                unsigned char *d = sortida + (size_t(r) * w + c) * mida;
                switch (mida) {
                // The narrower sizes keep the low bytes, which preserves negative values in two's
                // complement.
                case 1: *d = uint8_t(v); break;
                case 2: { uint16_t s = uint16_t(v); memcpy(d, &s, 2); break; }
                case 4: memcpy(d, &v, 4); break;
                // Sizes 0 and 8 have no conversion, so such a type fails at the first sample.
                default: return 1;
                }
            }
    }
    return 0;
}
#endif
