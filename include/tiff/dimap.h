// SPOT scenes delivered in DIMAP 1.1: the ".dim" XML document beside the image enriches the image's
// metadata record (titles, platform and instrument, dates, reference system, scene centre, lineage,
// bands, calibration and NODATA; everything without a field of its own goes to the technical comments).
#pragma once

struct DOM_XML;
struct METADADES_CAPA;

// Fills the record from the document. 0 when every step ran (some may have reported problems); 1 for a
// null record, a document that cannot be loaded, or a reading that a step ended (what was written stays).
int OmpleMDDesDeXMLSpot(const char *fitxer, METADADES_CAPA *md);

// The section steps: 0 nothing to report, 1 something was reported, 2 the reading must end.
int ComprovaMetadataIdDIMAP(DOM_XML *document);
int ComprovaRasterDimensionsDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixDatasetIdDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixDatasetFrameDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixSistemaReferenciaDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixProductionDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixDataProcessingDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixImageDisplayDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixDatasetSourcesDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixImageInterpretationDIMAP(DOM_XML *document, METADADES_CAPA *md);
int LlegeixDataStripDIMAP(DOM_XML *document, METADADES_CAPA *md);
