// One edit of a layer made whole or not at all: the edit changes the layer's files in place, and a rollback
// journal beside the layer (DiariReversio, general/diarirev.h) keeps the original bytes of every range it
// overwrites, synced before the file is touched; the journal's removal is the commit. An edit that fails
// is rolled back from the journal; one killed leaves a hot journal, rolled back by the next edit of the
// layer (or the next writer in its folder, or the next reader of its structure) before it reads. The
// journal lies beside the arc file and names the polygon file and tables of another folder by their whole
// paths; a rollback writes only the layer's own files (FitxersPropisDiariReversio). A reader that does not
// hold the layer waits for an edit in progress (LlegeixCapaSenseEdicio). The edit writes the tables through
// descriptors of its own: the caller's table descriptors are closed meanwhile and take the new layout of
// their files (widened columns, record counts) only when the edit is made, and its topology structure is
// put back as it was when the edit fails.
//
// Two editors of one layer never lose one's work: an edit holds the layer from before it reads it until
// its journal is gone (BloqueigEdicioGiraArc), so a second editor, in this or another process, waits for
// the first and then reads what the first made; and the state of the layer's files taken when the edit
// read them must be theirs still when it first writes each of them and when it commits (a writer that does
// not hold the layer changed them otherwise): the edit is then refused with a message, undone, and the
// other writer's files stay.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/diarirev.h"
#include "general/fitxer.h"
#include "general/substfitx.h"
#include "vector/LibTop_topologia.h"

// Which files of the layer an edit may change.
#define EDICIO_ARC 0x01
#define EDICIO_NOD 0x02
#define EDICIO_TAULA_ARCS 0x04
#define EDICIO_TAULA_NODES 0x08
#define EDICIO_POL 0x10
#define EDICIO_TAULA_POLIGONS 0x20
#define EDICIO_TAULA_PUNTS 0x40 // T.rel and T.dbf beside the file named as the arcs

// Heap copies of table records that an edit hands to its steps (malloc'd, as the steps may keep them),
// freed when the edit ends, whatever the way out.
struct CopiesRegistresGiraArc {
    std::vector<char *> v;
    CopiesRegistresGiraArc() = default;
    CopiesRegistresGiraArc(const CopiesRegistresGiraArc &) = delete;
    CopiesRegistresGiraArc &operator=(const CopiesRegistresGiraArc &) = delete;
    ~CopiesRegistresGiraArc()
    {
        for (char *x : v) free(x);
    }
};

// The layer held by this thread's edit: an exclusive lock on the file that names the layer (its arc file,
// or a point layer's file), which the system drops when the process ends, so that a killed editor holds
// nothing. A holder of the same thread is held again at once (a journaled entry and its worker), and the
// layer stays held until the outer holder lets it go. A layer file that does not exist holds nothing (the
// edit reports it). Once held, a journal that a holder killed halfway left is rolled back first.
class BloqueigEdicioGiraArc {
  public:
    // False after message 9994 naming the file (none with avisa false).
    bool Pren(const char *capa, bool avisa = true);
    void Deixa() { b_.Deixa(); }

  private:
    BloqueigFitxer b_;
};

// For tests: called when the layer is held by another editor, before the edit waits for it.
extern void (*GanxoEsperaEdicioGiraArc)(void);

class EdicioCapaGiraArc {
  public:
    // pol may be null or blank; arc names the layer.
    EdicioCapaGiraArc(const char *pol, const char *arc);
    ~EdicioCapaGiraArc();
    EdicioCapaGiraArc(const EdicioCapaGiraArc &) = delete;
    EdicioCapaGiraArc &operator=(const EdicioCapaGiraArc &) = delete;
    // Holds the layer, rolls back a hot journal, checks the files, and has the journal keep the files named
    // by quins; false after a message.
    bool Prepara(unsigned quins);
    // The names of the polygon and arc files that the edit writes (null for no polygon file).
    const char *Pol() const { return pol_treball_.empty() ? nullptr : pol_treball_.c_str(); }
    const char *Arc() const { return arc_treball_.c_str(); }
    // A caller's table, closed until the edit ends and then given its file's new layout when the edit is
    // made; false after a message when it is not one of the files the edit may change.
    bool Acompanya(BDXP *taula);
    // The structure as it is now, to be put back if the edit fails.
    bool GuardaEstructura(ESTRUCTURA_TOPOLOGICA *e);
    // The caller's structure, or without one the layer's read for the edit (released with it); null
    // after a message.
    ESTRUCTURA_TOPOLOGICA *Estructura(ESTRUCTURA_TOPOLOGICA *e);
    // A table opened by the edit must be one of the files the edit may change; false after a message
    // otherwise.
    bool EsCopia(const BDXP *taula) const;
    // The arc table (and the polygon table, amb_poligons) that the layer's documentation files name are
    // files the edit may change (false after a message otherwise); the arc table's record length goes to
    // *mida_arcs.
    bool TaulesSonCopies(bool amb_poligons, uint32_t *mida_arcs = nullptr) const;
    // Commits the edit (its files synced, the journal removed): 0, or 1 after a message naming the file
    // (9995 when the layer's files are no longer those the edit read), the edit then undone.
    // feta: the caller's structure as the edit updated it (matching the files the edit leaves); null: the one
    // GuardaEstructura kept, if any.
    int Confirma(const ESTRUCTURA_TOPOLOGICA *feta = nullptr);

  private:
    struct TaulaAcompanyada {
        BDXP *taula;
        bool oberta;
    };
    std::string pol_, arc_, pol_treball_, arc_treball_;
    std::vector<TaulaAcompanyada> taules_;
    BloqueigEdicioGiraArc bloqueig_;
    // Declared after the lock: rolled back before the layer is let go.
    DiariReversio diari_;
    // The journal of an outer edit of the same layer in this thread, which this one is part of.
    DiariReversio *exterior_ = nullptr;
    DiariReversio *Diari() { return exterior_ ? exterior_ : &diari_; }
    const DiariReversio *Diari() const { return exterior_ ? exterior_ : &diari_; }
    std::unique_ptr<ActivaDiariReversio> activa_;
    // The layer's files as the edit read them (false: not there).
    std::vector<std::pair<std::string, std::pair<bool, ESTAT_IDENTITAT_FITXER>>> llegits_;
    ESTRUCTURA_TOPOLOGICA *estructura_ = nullptr;
    ESTRUCTURA_TOPOLOGICA guardada_{};
    ESTRUCTURA_TOPOLOGICA local_{};
    bool confirmada_ = false;
};

// The undo journal's hand-off (GiraArc_diari.cpp): a step of an operation whose edit keeps its own undo
// record asks the edit of its layer (arc) to keep its rollback journal when it commits. The path where
// the committing edit keeps it ("" when no step wants it; a step takes one), and the step told once the
// edit is made.
std::string DiariPasDesferPendent(const std::string &arc);
void DiariPasDesferDesat(const std::string &desat);
// The operation that recorded the step has ended: a later edit keeps nothing for it.
void AcabaPasDesferPendent(void);

// A copy of a structure's arrays (false after message 264), and its release.
bool CopiaEstructuraTopologicaGiraArc(ESTRUCTURA_TOPOLOGICA *desti, const ESTRUCTURA_TOPOLOGICA *origen);
