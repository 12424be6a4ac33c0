/*
 * Reads JPEG 2000 files through OpenJPEG and serves them whole-window or row by row. ObreJP2 must
 * come first: it fills the ImatgeJP2 whose sizes the other calls divide and index by. FilaJP2
 * keeps one strip of all the bands in that struct and calls FinestraJP2 when a row falls outside
 * it. FinestraJP2 reopens the file by its path, so no OpenJPEG handle outlives a call.
 */
#include "jp2_openjpeg.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include <openjpeg.h>

namespace standin {

namespace {

// A JP2 file carries its signature box type at bytes 4 to 7, after a 4-byte length. Anything else,
// including a short file, is tried as a bare codestream.
bool EsJP2(const std::string &cami)
{
    unsigned char cap[12] = {};
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return false;
    size_t n = fread(cap, 1, sizeof cap, f);
    fclose(f);
    return n == 12 && cap[4] == 'j' && cap[5] == 'P' && cap[6] == ' ' && cap[7] == ' ';
}

void Silenci(const char *, void *) {}

// Owns the three OpenJPEG handles; the destructor frees those that exist, so Obre can return at
// any step.
struct Descodificador {
    opj_stream_t *flux = nullptr;
    opj_codec_t *codec = nullptr;
    opj_image_t *imatge = nullptr;
    ~Descodificador()
    {
        if (imatge) opj_image_destroy(imatge);
        if (codec) opj_destroy_codec(codec);
        if (flux) opj_stream_destroy(flux);
    }
    bool Obre(const std::string &cami)
    {
        flux = opj_stream_create_default_file_stream(cami.c_str(), 1);
        if (!flux) return false;
        codec = opj_create_decompress(EsJP2(cami) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (!codec) return false;
        opj_set_info_handler(codec, Silenci, nullptr);
        opj_set_warning_handler(codec, Silenci, nullptr);
        opj_set_error_handler(codec, Silenci, nullptr);
        opj_dparameters_t p;
        opj_set_default_decoder_parameters(&p);
        if (!opj_setup_decoder(codec, &p)) return false;
        opj_codec_set_threads(codec, 1);
        // The component check lets ObreJP2 read comps[0].
        return opj_read_header(flux, codec, &imatge) && imatge && imatge->numcomps > 0;
    }
};

} // namespace

bool ObreJP2(const std::string &cami, ImatgeJP2 *im)
{
    Descodificador d;
    if (!d.Obre(cami)) return false;
    im->cami = cami;
    im->amplada = d.imatge->x1 - d.imatge->x0;
    im->alcada = d.imatge->y1 - d.imatge->y0;
    im->bandes = d.imatge->numcomps;
    im->precisio = d.imatge->comps[0].prec;
    im->amb_signe = d.imatge->comps[0].sgnd != 0;
    opj_codestream_info_v2_t *info = opj_get_cstr_info(d.codec);
    // With tiles of 256 rows in a 1000-row image this gives 256; an untiled image gives 1000.
    im->files_tira = info && info->tdy < im->alcada ? info->tdy : im->alcada;
    if (info) opj_destroy_cstr_info(&info);
    return im->amplada && im->alcada;
}

bool FinestraJP2(ImatgeJP2 *im, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, std::vector<std::vector<int32_t>> *sortida)
{
    Descodificador d;
    if (!d.Obre(im->cami)) return false;
    // The area needs the header already read and must be set before decoding; its right and bottom
    // ends are exclusive.
    if (!opj_set_decode_area(d.codec, d.imatge, int32_t(x0), int32_t(y0), int32_t(x0 + w), int32_t(y0 + h))) return false;
    if (!opj_decode(d.codec, d.flux, d.imatge) || !opj_end_decompress(d.codec, d.flux)) return false;
    sortida->assign(im->bandes, {});
    for (uint32_t b = 0; b < im->bandes; b++) {
        const opj_image_comp_t &c = d.imatge->comps[b];
        // A subsampled component comes out smaller than the window and fails here, so rows can be
        // indexed by w.
        if (c.w != w || c.h != h || !c.data) return false;
        (*sortida)[b].assign(c.data, c.data + size_t(w) * h);
    }
    return true;
}

const int32_t *FilaJP2(ImatgeJP2 *im, uint32_t banda, uint32_t fila)
{
    if (banda >= im->bandes || fila >= im->alcada) return nullptr;
    // A failed decoding empties the strip but leaves the old range, hence the test for emptiness.
    if (fila < im->tira_y0 || fila >= im->tira_y1 || im->tira.empty()) {
        // Row 800 with strips of 256 in a 1000-row image: y0 = 3 * 256 = 768, y1 = min(1000, 1024)
        // = 1000.
        uint32_t y0 = fila / im->files_tira * im->files_tira;
        uint32_t y1 = std::min(im->alcada, y0 + im->files_tira);
        if (!FinestraJP2(im, 0, y0, im->amplada, y1 - y0, &im->tira)) {
            im->tira.clear();
            return nullptr;
        }
        im->tira_y0 = y0;
        im->tira_y1 = y1;
    }
    // The pointer lasts until another strip is decoded.
    return im->tira[banda].data() + size_t(fila - im->tira_y0) * im->amplada;
}

std::string ValorCostat(const std::string &cami, const char *clau, const char *per_defecte)
{
    // The first matching line wins; without the side file the loop ends at once and the default is
    // returned.
    std::ifstream f(cami + ".standin");
    std::string linia, prefix = std::string(clau) + "=";
    while (std::getline(f, linia))
        if (linia.compare(0, prefix.size(), prefix) == 0) return linia.substr(prefix.size());
    return per_defecte;
}

std::vector<std::string> ValorsCostat(const std::string &cami, const char *clau)
{
    std::vector<std::string> v;
    std::ifstream f(cami + ".standin");
    std::string linia, prefix = std::string(clau) + "=";
    while (std::getline(f, linia))
        if (linia.compare(0, prefix.size(), prefix) == 0) v.push_back(linia.substr(prefix.size()));
    return v;
}

} // namespace standin
