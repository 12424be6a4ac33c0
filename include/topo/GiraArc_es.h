// Reads and writes of the editing operations at absolute offsets, every one checked: a failure shows
// message 20 (reading) or 68 (writing) with the file's name, so that an edit never goes on after a lost
// write. And the search of an element's records in its table by ID_GRAFIC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"

// For tests: asked before every write of an edit; false makes the write fail as a full disk would.
extern bool (*GanxoEscripturaGiraArc)(void);
// For tests: asked before the caller's arc or polygon copies are resized; false makes it fail as a full
// memory would.
extern bool (*GanxoCopiesGiraArc)(void);

// Message 9995 when the edit's journal found the file changed by another writer, 68 naming nom otherwise.
void MostraErrorEscripturaGiraArc(const char *nom);
bool LlegeixAGiraArc(FILE *f, uint64_t offset, void *bytes, size_t n, const char *nom);
bool EscriuAGiraArc(FILE *f, uint64_t offset, const void *bytes, size_t n, const char *nom);
// The ranges a step of an edit is about to write, noted in the edit's journal with one sync of it before
// the first is written (the writes then add nothing to it): false after the message (9995 or 68).
struct RangGiraArc {
    uint64_t offset, n;
};
bool NotaRangsGiraArc(const char *nom, const std::vector<RangGiraArc> &rangs);
// The same for records primer.. of the open table (n of them).
bool NotaRegistresGiraArc(const BDXP *t, const std::vector<uint32_t> &registres);
// The records of element e in the open table (sorted by ID_GRAFIC) appended to *r.
void AfegeixRegistresElementGiraArc(BDXP *t, uint32_t e, int32_t pista, std::vector<uint32_t> *r);
// The ranges of these records, with the table's count and everything from its end mark on for n_nous
// appended records (NotaRangsGiraArc).
bool NotaRegistresIAfegitsGiraArc(const BDXP *t, const std::vector<uint32_t> &registres, uint32_t n_nous);
// The file's length, or -1 after message 20.
int64_t MidaFitxerGiraArc(FILE *f, const char *nom);
// Flushes what was written: false after message 68.
bool BuidaGiraArc(FILE *f, const char *nom);
// The whole file into *b: false after message 20 (or 256 when it cannot be held).
bool LlegeixSencerGiraArc(FILE *f, const char *nom, std::vector<uint8_t> *b);
// The file's new content written over it through its stream, only the ranges that differ from what it
// holds, and the file cut to its length: false after message 68 (9995 when the edit's journal found it
// changed by another writer).
// ara: what the file holds now, when the caller has it (read whole in this edit and not written since):
// the edit's journal takes the original bytes from it.
bool EscriuSencerGiraArc(FILE *f, const char *nom, const std::vector<uint8_t> &b, const std::vector<uint8_t> *ara = nullptr);
// The open table's records replaced by these (each one record long), with their count and the end mark:
// false after message 68.
bool ReescriuRegistresGiraArc(BDXP *t, const std::vector<std::string> &registres);
// The records of an open table rewritten from one image of its file (TaulaEdicioGiraArc::Imatge), taken in
// their new order: runs of records kept as they are copied at once, the others changed in a copy of their
// own. When every record keeps its place (the last ones may go), only the changed records, the count and
// the end mark are compared and written; otherwise the new file image is built and compared whole.
class NousRegistresGiraArc {
  public:
    NousRegistresGiraArc(const BDXP *t, const std::vector<uint8_t> &ara);
    // Record i of the image.
    const uint8_t *Vell(uint32_t i) const { return &ara_[inici_ + size_t(i) * mida_]; }
    // Record i of the image kept as it is, behind those taken so far.
    void Mante(uint32_t i);
    // Record i kept, changed: its copy, to be changed before the next call.
    uint8_t *Copia(uint32_t i);
    // Records (one behind another, each a changed copy of record vells[k] of the image, or of none:
    // UINT32_MAX) put before new record posicio.
    void Insereix(uint32_t posicio, const uint8_t *registres, const std::vector<uint32_t> &vells);
    // The records with their count and the end mark written over the table's file, only what differs from
    // the image: false after message 68.
    bool Escriu(BDXP *t);

  private:
    struct Tros {
        uint32_t vell, n;
        size_t copia; // SIZE_MAX: records vell.. of the image
    };
    const std::vector<uint8_t> &ara_;
    size_t inici_, mida_;
    std::vector<Tros> trossos_;
    std::vector<uint8_t> copies_;
};
// The first record of element e in the open table (sorted by ID_GRAFIC) and their number in *n; -1 and 0
// when there is none.
int32_t CercaRegistresElementGiraArc(BDXP *t, uint32_t e, int32_t pista, int32_t *n);
// The value right-aligned in the field's width ("%*u"), written into record r: false after message 68.
bool EscriuEnterCellaGiraArc(BDXP *t, uint32_t camp, uint32_t r, uint64_t valor);

// A layer table opened for an edit (the caller's own, or one opened here from the layer's REL), read and
// written through a stream so that every write is checked where it is made; put back as it was found when
// the record goes.
struct TaulaEdicioGiraArc {
    BD_TAULA bd{};
    BDXP *t = nullptr;
    BDXP *donada = nullptr;
    uint32_t mode_acces = 0;
    TaulaEdicioGiraArc() = default;
    TaulaEdicioGiraArc(const TaulaEdicioGiraArc &) = delete;
    TaulaEdicioGiraArc &operator=(const TaulaEdicioGiraArc &) = delete;
    ~TaulaEdicioGiraArc();
    // The table of the layer file (donada: the caller's, when given): false after the message.
    bool Obre(const char *fitxer, BDXP *taula_donada);
    // Reopened read-write as a stream.
    bool ObreFitxer();
    // Every record, each one record long: false after message 20.
    bool Registres(std::vector<std::string> *r);
    // The whole file, which must hold every record: false after message 20 (or 256).
    bool Imatge(std::vector<uint8_t> *ara);
    // The record's ID_GRAFIC, or -1 for a blank or unreadable one.
    int64_t Id(const std::string &r) const;
    int64_t Id(const uint8_t *r) const;
    // A number written right-aligned into the field of record image r (a real that does not fit as "*"s).
    void PosaEnter(std::string &r, uint32_t camp, uint64_t x) const;
    void PosaReal(std::string &r, uint32_t camp, double x) const;
    void PosaEnter(uint8_t *r, uint32_t camp, uint64_t x) const;
    void PosaReal(uint8_t *r, uint32_t camp, double x) const;
    // Whether PosaEnter(r, camp, x) would leave record r as it is.
    bool TeEnter(const uint8_t *r, uint32_t camp, uint64_t x) const;
};

// Records appended to the open table: each one record long, then the count in the header and the end mark.
// False after message 68.
bool AfegeixRegistresTaulaGiraArc(BDXP *t, const std::vector<std::string> &nous);
// The node table of an arc file (N.rel beside it), which must be a DBF table: false after the message.
struct TaulaEdicioGiraArc;
bool ObreTaulaNodesGiraArc(const char *arc, TaulaEdicioGiraArc *o);
// The records of element k taken out of the open table and every higher ID_GRAFIC lowered by one (by value,
// so that a table out of order or without k's records is renumbered too); *esborrats their count. False
// after message 20 or 68.
bool EsborraRegistresElementGiraArc(TaulaEdicioGiraArc *o, uint32_t k, uint32_t *esborrats = nullptr);
