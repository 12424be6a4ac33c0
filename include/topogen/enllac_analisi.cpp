// The start-up link of the analysis layer: after the lower layers' own links, it hands the raster and
// metadata layers the analysis and imagery functions they call upward.
#include "topogen/enllac_analisi.h"

#include "metadata/funcions_imatges.h"
#include "raster/funcions_estructuracio.h"
#include "topogen/estructuracio.h"
#include "topogen/rasteritzacio.h"
#include "vector/enllac_capes.h"
#include "jpeg/ecwsid.h"
#include "tiff/descripcio_tiff.h"
#include "tiff/mrsid.h"
#include "tiff/vistaecw.h"
#include "raster/imatges_md.h"

namespace {

// A MrSID image is described as the layer readers ask, its kind told by its extension.
int DescripcioMrSIDPerExtensio(const char *nom, METADADES_CAPA **md) { return CreaDescripcioRasterDesDeMrSID(nom, 0, md); }

} // namespace

void EnllacaCapesAnalisi(void)
{
    EnllacaCapes();
    EnllacaRasteritzacio();
    // The metadata reader describes pictures without a REL through the picture modules.
    const FUNCIONS_IMATGES_METADADES imatges = {CreaDescripcioRasterDesDeJPEG, CreaDescripcioRasterDesDePNG,
                                                CreaDescripcioRasterDesDeGIF,  CreaDescripcioRasterDesDeTIFF,
                                                CreaDescripcioRasterDesDeECW,  DescripcioMrSIDPerExtensio};
    EstableixFuncionsImatgesMetadades(&imatges);
    // The band keys and the raster envelope reach ECW and MrSID images through the vendor libraries.
    const FUNCIONS_ECW_MRSID ecw_mrsid = {DonaInfoImatgeECWDeLlibreria, DonaTipusDadaFitxerECWDeLlibreria,
                                          DonaInfoImatgeMrSIDDeLlibreria, DonaMidesMrSIDDeLlibreria};
    EstableixFuncionsECWMrSID(&ecw_mrsid);
    const FUNCIONS_ESTRUCTURACIO estructuracio = {EstructuraCapesVectorials};
    EstableixFuncionsEstructuracio(&estructuracio);
}
