// The table handle: one small record through which every reader of attribute data reaches a table of one
// of three kinds (a DBF table, the band table of a raster layer, the result of an ODBC query), with the
// names under which the table is known in a tree of related tables and the relation type that ties it to
// its parent field.
//
// The record stands here, below every kind of table, with its life cycle: the handle releases, copies and
// compares its descriptor through the operations of its kind. The DBF kind is this layer's own; the layer
// that makes a descriptor of another kind (an ODBC source, a band table) declares the operations of that kind
// when it makes one, so that no handle holds a descriptor whose kind has none. The accessors that switch on
// the kind read ODBC and band tables and stand in the REL layer (rel/odbc_dbf.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"
#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"

// Kinds.
#define BD_CAP 0
#define BD_DBF 1
#define BD_BANDES 2
#define BD_ODBC 3

// Relation types (TipusRelacio).
#define RELACIO_N_1_DICC 0
#define RELACIO_1_1 1
#define RELACIO_1_1_DICC 2
#define RELACIO_1_N 3
#define RELACIO_1_N_DICC 4
#define RELACIO_N_1 5
#define RELACIO_N_N 6
#define RELACIO_N_N_DICC 7

// Flags byte.
#define BD_TAULA_UNICA_AMB_ORIGEN 0x01

struct BD_TAULA {
    uint8_t TipusBD;     // kind
    void *descriptor;    // BDXP, BD_GENERICA or BDODBC; owned; null when none
    char *NomREL;        // heap texts, possibly null
    char *alies_join;
    char *alies;
    uint8_t TipusRelacio;
    uint8_t NivellJerarquic;
    uint8_t flags;
};

// The DBF descriptor of a handle of the DBF kind; null for no handle or another kind (nothing reported).
inline BDXP *DescriptorDBFDeBD(const BD_TAULA *bd) { return bd && bd->TipusBD == BD_DBF ? (BDXP *)bd->descriptor : nullptr; }

// What a kind of table does with its descriptor.
struct OPERACIONS_DESCRIPTOR_BD {
    // Frees the descriptor and its record.
    void (*Allibera)(void *descriptor);
    // A new copy in *desti, set even when the copy fails half-way so that the handle's release frees it: 0, or
    // 1 failed (reported).
    int (*Copia)(void **desti, const void *origen);
    // 0 equal; the flags of ComparaBD.
    int (*Compara)(const void *a, const void *b, int flags);
};
// Declares the operations of a kind (BD_BANDES or BD_ODBC; the DBF kind's are this layer's own). A handle
// whose kind has none gives the module's internal error and leaves its descriptor alone.
void DeclaraOperacionsDescriptorBD(uint8_t tipus, const OPERACIONS_DESCRIPTOR_BD *operacions);
// A new zeroed descriptor record of `mida` bytes; null after the out-of-memory message.
void *ReservaDescriptorBD(size_t mida);

// The operations of a kind whose descriptor record T is released (record and all) by Allibera, copied into a
// zeroed record by Copia (0 done) and compared by Compara (0 equal) with the flags of ComparaBD masked.
template <class T, void (*Allibera)(T *), int (*Copia)(T *, const T *), int (*Compara)(const T *, const T *, int),
          int Mascara = -1>
struct OperacionsDescriptorDe {
    static void AlliberaDescriptor(void *descriptor) { Allibera((T *)descriptor); }
    static int CopiaDescriptor(void **desti, const void *origen)
    {
        T *copia = (T *)ReservaDescriptorBD(sizeof(T));
        *desti = copia;
        return !copia || Copia(copia, (const T *)origen) ? 1 : 0;
    }
    static int ComparaDescriptor(const void *a, const void *b, int flags)
    {
        return Compara((const T *)a, (const T *)b, flags & Mascara) ? 1 : 0;
    }
    static constexpr OPERACIONS_DESCRIPTOR_BD operacions = {AlliberaDescriptor, CopiaDescriptor, ComparaDescriptor};
};

// Lifecycle.
void InicialitzaBD(BD_TAULA *bd, uint8_t tipus, void *descriptor, uint8_t tipus_relacio);
int CopiaBD(BD_TAULA *desti, const BD_TAULA *origen);
#define COMPARA_BD_SENSE_NOMS_1 0x01
#define COMPARA_BD_SENSE_NOMS_2 0x02
#define COMPARA_BD_MOSTRA 0x08
int ComparaBD(const BD_TAULA *a, const BD_TAULA *b, int flags);
void AlliberaBD(BD_TAULA *bd);
int CopiaTaulesAssociades(BD_TAULA **desti, uint32_t *n_desti, const BD_TAULA *origen, uint32_t n_origen);
