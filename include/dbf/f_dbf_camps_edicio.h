// Field edits of DBF tables: removing, inserting, moving and duplicating fields, copying columns to the
// clipboard and pasting the clipboard into a column, and changing a field's width, type, name or all its
// attributes, with the table's REL kept in step where asked.
//
// Every edit that changes the records writes the whole new table into a file beside the old one and puts
// it in the old one's place only once it is complete, so that a failure at any point (a full disk, a size
// limit, a read error) leaves the table as it was before the call, and the descriptor with it.
#pragma once

#include <cstdint>
#include <functional>

#include "dbf/CapcaDBF.h"

// "after" of InsereixCampsBDXP and CreaCamp: after the last field.
#define DARRER_CAMP_DBF 2147483647
// "after" of CopiaCampsFitxerDBF: the block's columns to the clipboard, or the clipboard into a column.
#define COPIA_CAMPS_A_PORTARETALLS (-2)
#define ENGANXA_PORTARETALLS_A_CAMP (-3)

// Operations on a descriptor: 0 done, 1 failed.
int EsborraRangCampsBDXP(BDXP *bd_xp, uint32_t primer, uint32_t darrer, int comprova, int rel);
int InsereixCampsBDXP(BDXP *bd_xp, uint32_t n, int32_t despres, const CAMP_BDXP *nous, int comprova, int blancs,
                      int rel, int amaga, int confiat);

// Operations on a file name: true done, false failed.
bool EsborraRangCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova, int rel);
bool CreaCamp(const char *nom_fitxer, uint32_t n, int32_t despres, const CAMP_BDXP *nous, int comprova, int blancs,
              int rel, int amaga, int confiat);
bool MouCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova);
bool CopiaCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova, int rel);
bool DuplicaCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, uint32_t vegades, int comprova,
                           int rel);
bool CanviaAmpladaCampFitxerDBF(const char *nom_fitxer, uint32_t camp, uint32_t amplada, uint8_t decimals,
                                int comprova, int pregunta, int mode);
bool CanviaTipusCampFitxerDBF(const char *nom_fitxer, uint32_t camp, char tipus, uint8_t decimals, int comprova,
                              int pregunta);
bool CanviaNomCamp(const char *nom_fitxer, uint32_t camp, const char *nom_nou, int comprova, int rel);
bool CanviaAtributsCamp(const char *nom_fitxer, uint32_t camp, const CAMP_BDXP *nou, int comprova, int pregunta,
                        int rel, int mode);

// Helpers.
bool ExisteixNomCamp(const BDXP *bd_xp, const char *text);
bool ExisteixNomCampOClassic(const BDXP *bd_xp, const char *text);
// A new heap text of `mida` bytes: the name, "_" and n; the suffix overwrites the name's end when the
// whole does not fit. Null after message 264.
char *AfegeixSufixNumeric(const char *nom, uint32_t n, size_t mida);

// ---- The rewrite shared by the structural edits -----------------------------------------------------------

// Fills the new cell (amplada_nova bytes, blanks on entry) from the old one (amplada_antiga bytes); a
// non-zero result stops the rewrite, which then fails.
typedef std::function<int(const char *antiga, uint32_t amplada_antiga, char *nova, uint32_t amplada_nova,
                          uint32_t registre)>
    CONVERSIO_CELLA_DBF;

// Where a field of the new layout takes its cells from.
struct ORIGEN_CAMP_DBF {
    int32_t camp = -1;                 // field of the old layout; -1: a new field, blank cells
    bool mou = false;                  // the new record took over the old field's owned members
    CONVERSIO_CELLA_DBF converteix;    // empty: the old bytes, cut or padded with blanks
};

// Writes the table in the new layout (n fields in `nous`, a calloc'd array that the call always takes)
// into a file beside it and puts that file in its place. Done (0): the descriptor describes the new file
// (fields, record and header lengths, version, today's date, the IdGrafic and relational field found
// again), the old fields not moved into the new layout are released, access mode 0. Failed (1, reported
// with message 68 or 24): the file and the descriptor are as they were. A file that the caller had open
// is open again on return.
int ReescriuTaulaDBF(BDXP *bd_xp, CAMP_BDXP *nous, uint32_t n, const ORIGEN_CAMP_DBF *origens);

// A copy of the whole table kept beside it by an edit made of several rewrites: put back in the table's
// place (owner, mode and links kept) when a later step fails, removed otherwise.
class CopiaSeguretatTaula {
public:
    CopiaSeguretatTaula() = default;
    CopiaSeguretatTaula(const CopiaSeguretatTaula &) = delete;
    CopiaSeguretatTaula &operator=(const CopiaSeguretatTaula &) = delete;
    ~CopiaSeguretatTaula();
    // False after message 68 when no copy can be made beside the table.
    bool Fes(const char *cami);
    // False after message 40 when the copy could not be put back.
    bool Restaura();
    void Descarta();

private:
    char cami_[MAX_PATH] = {0};
    char copia_[MAX_PATH + 64] = {0};
    bool activa_ = false;
};
