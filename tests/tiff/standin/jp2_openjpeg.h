// The JPEG 2000 decoding that the stand-ins of the vendor libraries share: OpenJPEG reading a .jp2 or
// codestream file by strips of whole tiles, each sample widened to 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct ImatgeJP2 {
    std::string cami;
    uint32_t amplada = 0, alcada = 0, bandes = 0;
    uint32_t precisio = 8;
    bool amb_signe = false;
    uint32_t files_tira = 0;                // rows decoded at a time (tile height, or the whole image)
    uint32_t tira_y0 = 0, tira_y1 = 0;      // rows held
    std::vector<std::vector<int32_t>> tira; // per band, (tira_y1 - tira_y0) x amplada
};

// Reads the header; false when OpenJPEG cannot.
bool ObreJP2(const std::string &cami, ImatgeJP2 *im);
// The row of a band (width samples), decoding the strip that holds it when needed; null on failure.
const int32_t *FilaJP2(ImatgeJP2 *im, uint32_t banda, uint32_t fila);
// Decodes a window of every band (rows and columns of the full image) into per-band buffers of int32.
bool FinestraJP2(ImatgeJP2 *im, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, std::vector<std::vector<int32_t>> *sortida);

// key=value lines of "<file>.standin" beside the image: what the vendor library would read from its
// georeference boxes, and failures to inject.
std::string ValorCostat(const std::string &cami, const char *clau, const char *per_defecte);
// Every value of a key that may repeat.
std::vector<std::string> ValorsCostat(const std::string &cami, const char *clau);

} // namespace standin
