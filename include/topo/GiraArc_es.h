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
// ara: what the file holds now, when the caller has it (read whole and not written since).
bool EscriuSencerGiraArc(FILE *f, const char *nom, const std::vector<uint8_t> &b, const std::vector<uint8_t> *ara = nullptr);
// The open table's records replaced by these (each one record long), with their count and the end mark:
// false after message 68.
bool ReescriuRegistresGiraArc(BDXP *t, const std::vector<std::string> &registres);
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
    // The record's ID_GRAFIC, or -1 for a blank or unreadable one.
    int64_t Id(const std::string &r) const;
    // A number written right-aligned into the field of record image r (a real that does not fit as "*"s).
    void PosaEnter(std::string &r, uint32_t camp, uint64_t x) const;
    void PosaReal(std::string &r, uint32_t camp, double x) const;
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
