// The metadata record of one data file (METADADES_CAPA) and its parts, with creation, clearing and
// release. The record is plain data allocated zeroed: fixed text arrays, owned heap texts (malloc/free),
// lists as a count and a heap array. Values taken over from another record (a parent level or a
// component) carry a mark; the REL writer leaves marked values out, and detaching a record from its
// parent clears them. The records stand below the REL layer (rel/metadades_capa.h), which reads and writes
// them; the functions are the metadata layer's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "metadata/md_niv2.h"
#include "metadata/qualitat.h"
#include "rel/metadades_capa.h"

// Clearing flags.
#define BUIDA_MD_SENSE_COMPONENTS 0x400
#define BUIDA_COMPONENTS_NOMS 0x1

// A new record with its initial values; null after message 264.
METADADES_CAPA *CreaMetadades(void);
void InicialitzaMetadades(METADADES_CAPA *md);
void BuidaMetadades(METADADES_CAPA *md, int flags);
void BuidaComponentsMetadades(METADADES_CAPA *components, char (*noms)[MIDA_CAMI_MD], int flags);
void AlliberaMetadades(METADADES_CAPA *md);

// Release helpers.
void AlliberaOrigenBDEspacial(ORIGEN_BD_ESPACIAL **origen);
void BuidaIdentificacio(IDENTIFICACIO_MD *id);
void BuidaVisioGeneral(VISIO_GENERAL *vg);
void BuidaAspectesTecnics(ASPECTES_TECNICS *at);
void AlliberaPlataformaTecnics(ASPECTES_TECNICS *at);
void BuidaRestriccio(RESTRICCIO *r);
void AlliberaTextosRestriccio(uint32_t *n, TEXT_4_LLENGUES **texts);
void AlliberaRestriccioLegal(RESTRICCIO_LEGAL **legal);
void AlliberaMantenimentContingut(MANTENIMENT_CONTINGUT **m);
void BuidaSRHCapa(SRH_CAPA *srh);
void BuidaSRVertical(SR_VERTICAL *srv);
void BuidaSistemesReferencia(METADADES_CAPA *md);
void BuidaSeccioMetadades(SECCIO_METADADES *s);
void BuidaDistribucio(INFO_DISTRIBUCIO *d);
void AlliberaDistribuidors(DISTRIBUIDOR **d, uint32_t *n);
void AlliberaDistribuidor(DISTRIBUIDOR *d);
void AlliberaOpcionsTransferencia(OPCIO_TRANSFERENCIA **o, uint32_t *n);
void AlliberaOpcioTransferencia(OPCIO_TRANSFERENCIA *o);
void AlliberaFormatsDistribucio(FORMAT_DISTRIBUCIO **f, uint32_t *n);
void AlliberaFormatDistribucio(FORMAT_DISTRIBUCIO *f);
void AlliberaProcesComanda(PROCES_COMANDA *p);
void AlliberaText4LlenguesMD(TEXT_4_LLENGUES *t);
void AlliberaLlistaOrganismes(DADES_ORGANISME **llista, uint32_t *n);
void AlliberaOrganisme(DADES_ORGANISME *o);
void BuidaContacteOrganisme(DADES_ORGANISME *o);
void InicialitzaIdentificacio(IDENTIFICACIO_MD *id);
void InicialitzaIdiomesMetadades(IDIOMES_METADADES *idiomes);
void InicialitzaSeccioMetadades(SECCIO_METADADES *s);

// Sets all 19 topic bits to the low bit of the value and clears the states kept beside them.
void EstableixCategoriesTema(CATEGORIES_TEMA *tema, int valor);

INFO_PLATAFORMA_INSTRUMENT *CreaInfoPlataformaInstrument(void);
// 0 with nothing done for a null source; else a copy with its own labels; 1 after message 264.
int CopiaInfoPlataformaInstrument(INFO_PLATAFORMA_INSTRUMENT **desti, const INFO_PLATAFORMA_INSTRUMENT *origen);
void AlliberaInfoPlataformaInstrument(INFO_PLATAFORMA_INSTRUMENT **p);

// A new heap copy of n items (null for none); false after message 264.
bool DuplicaBlocMD(void **desti, const void *origen, size_t mida);
template <class T> bool DuplicaArrayMD(T **desti, const T *origen, uint32_t n)
{
    void *d = nullptr;
    bool ok = DuplicaBlocMD(&d, origen, origen ? sizeof(T) * n : 0);
    *desti = (T *)d;
    return ok;
}
// A heap copy of a text (null for null); false after message 264.
bool DuplicaTextMD(char **desti, const char *origen);
