// The records of an attribute transfer's result table as text images (byte 0 the deletion flag, then each
// field at its offset with its width): where each field comes from, which fields are structural, and the
// tests, merges and clean-ups that join a receptor element's records with those of its donors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "topogen/vudeziv2.h"

struct CAMP_BDXP;

// One per result field, in field order.
struct ORIGEN_CAMP_RESULTAT {
    int32_t CampEmissor;  // index in the donor table, -1 none
    int32_t CampReceptor; // index in the receptor table, -1 none
    int32_t Estructural;  // 1: the receptor's graphic identifier or a receptor field with a geometry-topology role
};

// The layout that the record tests read: the result's fields and where each comes from.
struct DISPOSICIO_REGISTRES_RESULTAT {
    uint32_t NCamps;
    const CAMP_BDXP *Camps;
    const ORIGEN_CAMP_RESULTAT *Origens;
    uint32_t BytesPerRegistre;
};

// n records of one length in one block, with a pointer to each. The list grows (AmpliaLlistaRegistresResultat)
// rather than drop a record.
struct LLISTA_REGISTRES_RESULTAT {
    char **Registre;
    char *Bloc;
    uint32_t N;
    uint32_t Capacitat;
    uint32_t Longitud;
};

// 0 done; 1 after message 264 (the list left empty and valid).
int CreaLlistaRegistres(LLISTA_REGISTRES_RESULTAT *l, uint32_t capacitat, uint32_t longitud);
void AlliberaLlistaRegistres(LLISTA_REGISTRES_RESULTAT *l);
// Room for at least capacitat records, those held kept. 0, or 1 after message 264 (the list as it was).
int AmpliaLlistaRegistresResultat(LLISTA_REGISTRES_RESULTAT *l, uint32_t capacitat);
// Appends a copy of the record, growing the list when full. 0, or 1 after message 264.
int AfegeixRegistreALlista(LLISTA_REGISTRES_RESULTAT *l, const char *registre);

int EsRegistreSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *registre);
uint32_t CompteRegistresAmbDades(const DISPOSICIO_REGISTRES_RESULTAT *d, char *const *registres, uint32_t n);
int SonRegistresCompatibles(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *a, const char *b);
int SonRegistresCoherents(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *a, const char *b);
void CombinaRegistres(char *out, const char *a, const char *b, uint32_t longitud);
void CopiaCampsEstructuralsARegistres(const DISPOSICIO_REGISTRES_RESULTAT *d, char *const *registres, uint32_t n,
                                      const char *origen);
void BuidaCampsNoEstructurals(const DISPOSICIO_REGISTRES_RESULTAT *d, char *registre);
// Both keep the order of what stays; the count is updated.
void EliminaRegistresRepetits(LLISTA_REGISTRES_RESULTAT *l);
void EliminaRegistresSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l);
// Each receptor record combined with every compatible donor record (or kept alone when none is), then every
// donor record not used, alone: appended to out, which grows as needed, so that no record is lost. 0, or 1
// after message 264.
int FusionaRegistresReceptorEmissor(const DISPOSICIO_REGISTRES_RESULTAT *d, const LLISTA_REGISTRES_RESULTAT *receptor,
                                    const LLISTA_REGISTRES_RESULTAT *emissor, LLISTA_REGISTRES_RESULTAT *out);
// The donors of one receptor element whose records a donor list holds: the donor and the place of its records.
struct DONANT_ELEMENT_TRANSFERENCIA {
    uint32_t Emissor;
    uint32_t Primer, N;
};
// Donor records without data go while more than one record remains; each donor's place follows.
void EliminaRegistresEmissorSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l,
                                       std::vector<DONANT_ELEMENT_TRANSFERENCIA> *donants);
// Only the records of the first donor whose records hold data stay (all, when none does).
void LimitaAlPrimerEmissorAmbDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l,
                                   std::vector<DONANT_ELEMENT_TRANSFERENCIA> *donants);
// A blank record whose graphic-identifier field holds the element number.
void OmpleRegistreNomesIdGrafic(char *registre, uint32_t longitud, uint32_t element, const CAMP_BDXP *camp_id);
uint32_t DonaMaxRelacionsPerReceptor(const RELACIO_TRANSFERENCIA *relacions, uint32_t n);
void EliminaRelacio(RELACIO_TRANSFERENCIA *relacions, uint32_t i, uint32_t *n);

// The fields of the result table: without a links file every receptor field, then each donor
// field that joins (its graphic identifier with TRANSFERENCIA_ID_GRAFIC_EMISSOR, MAPZ with
// TRANSFERENCIA_CAMPS_MAPZ, no other geometry-topology field), merged into a receptor field of its name or,
// with a layer letter, kept apart under lettered names. 0 done (both outputs the caller's: AlliberaBDXP, free),
// 1 failure (reported).
struct BDXP;
int CreaTaulaResultatTransferencia(BDXP **resultat, ORIGEN_CAMP_RESULTAT **origens, const BDXP *emissor,
                                   const BDXP *receptor, const char *enllacos, int lletra, uint32_t opcions);
void MarcaDescripcioCamp(CAMP_BDXP *camp, int lletra);
void FusionaDefinicioCamp(CAMP_BDXP *camp, const CAMP_BDXP *emissor);
