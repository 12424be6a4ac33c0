// Contraction of a raster band by a block criterion and its expansion by pixel duplication, row by row:
// only h source rows and one target row are held at a time.
#pragma once

#include <cstdint>

// Flags.
#define CONTRACCIO_EMPAT_NODATA 0x01     // mode: a tie not otherwise settled gives NODATA
#define CONTRACCIO_MAJORIA_NODATA 0x02   // NODATA wins unless half of the block holds values
#define CONTRACCIO_EMPAT_MINIM 0x04      // mode: a tie not otherwise settled takes the smallest value
#define CONTRACCIO_MANTE_BUIDA 0x40      // mode: keep the output even without any valid cell
#define CONTRACCIO_FORCA_RLE 0x100       // write RLE rows with their row index

// Mode purity: none.
#define CONTRACCIO_SENSE_PURESA 2.9e301

// The band as the rows are stored: its type code (1 to 5 or their RLE forms), NODATA and value range.
struct BANDA_CONTRACCIO {
    int32_t columnes;
    int32_t files;
    uint8_t tipus;
    uint8_t te_nodata;
    double nodata;
    double minim;
    double maxim;
};

// What was written.
struct RESULTAT_CONTRACCIO {
    int32_t columnes;
    int32_t files;
    uint8_t tipus;           // the output's type code (the RLE form when packed)
    double minim;            // of the valid output cells; +2.9e301 and -2.9e301 without any
    double maxim;
    uint8_t nodata_moda;     // the mode wrote NODATA cells
    double nodata;           // the NODATA value used
    uint8_t esborrada;       // the output held NODATA only and was removed
};

// factor >= 2 expands, <= -1 contracts by -factor with the criterion 'C', 'M', 'm', 'd', 'X' or 'i'. The
// output is written beside the destination and renamed over it whole; a destination that names the source
// is refused. 0 done (also when the output was removed), 1 after a message.
int ContreuExpandeixFitxerIMG(const char *font, const BANDA_CONTRACCIO *banda, const char *desti, int32_t factor,
                              char criteri, double puresa, uint32_t opcions_mediana, uint32_t flags,
                              RESULTAT_CONTRACCIO *resultat);

// The layer form: one band of a raster layer (the band stored in channel 0 of the file `font`, documented by
// its REL) contracted or expanded into `desti` with the new layer's REL. The JPEG writer's quality and rows
// per strip are for JPEG sources. 0 done (also when the output was removed), 1 after a message.
int RemostrejaCapaRaster(const char *font, const char *desti, int32_t factor, char criteri, int16_t qualitat,
                         const char *raster_desempat, int32_t files_tira, double puresa, uint32_t opcions_mediana,
                         uint32_t flags);
