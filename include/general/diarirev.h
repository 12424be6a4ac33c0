// A rollback journal: the files of a layer changed in place, whole or not at all, at the cost of what the
// change overwrites rather than the size of the files.
//
// Before a byte range of one of the layer's files is first overwritten (or the file cut), its original
// bytes go to the journal "<main file>.rev" beside the layer's main file, with the file's original length,
// and the journal is synced (file and folder) before the file is touched. The commit syncs the changed
// files and removes the journal: its removal is the commit. A journal that is still there when its writer
// is gone (the layer's lock is free) is hot: the next writer or opener that takes the lock writes the
// original bytes back, cuts every file to its original length (removes the files that were not there),
// and removes the journal. A torn journal is recognised by its checksums: a header that is not whole means
// no file was touched yet; the records after the first torn one were never followed by a write.
//
// Layout (little-endian): a header of 32 bytes ("TVREVJ01", version 1, a salt, the header's checksum),
// then records of 24 bytes plus a payload, each closed by a checksum (CRC-32 of the salt, the record and
// its payload):
//   'F' file   index, original length (UINT64_MAX: the file was not there), payload: its bare name for a
//               file of the journal's folder, its whole path for another folder's (a rollback writes only
//               files that are the layer's own, see FitxersPropisDiariReversio)
//   'R' range  index, offset, payload: the original bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"

// The journal's name for a layer whose main file is capa.
std::string NomDiariReversio(const char *capa);

// A hot journal of the layer rolled back. The caller holds the layer's lock (or the journal's writer is
// known to be gone). True when there was none, when it was torn before any file was touched, or when it
// was rolled back and removed; false when a file could not be put back, or when the journal names a file
// that is not the layer's (nothing is then written), the journal staying.
bool DesfesDiariReversio(const char *capa);

// The files of layer capa that a rollback may write, among noms (the files its journal names, each by its
// whole path), as the layer's files name them now; set by the library of the edits. A journal naming any
// other file is not rolled back (it stays, and the layer with it). Unset, only files of the journal's own
// folder are.
extern std::vector<std::string> (*FitxersPropisDiariReversio)(const char *capa, const std::vector<std::string> &noms);

// The same for whoever finds a journal: only when the layer's lock can be taken at once (its writer is
// gone, or is this thread). True when nothing is left to roll back.
bool RecuperaDiariReversio(const char *capa);

// A journal of layer capa kept by DiariReversio::Confirma(desa) put back, the layer's files then as they
// were before that change, provided they are still as it left them (the caller checks it, holding the
// layer's lock): made whole through a journal of its own. False when the copy is not whole, names a file
// that is not the layer's, or a file could not be written (the layer then as it was).
bool AplicaDiariReversioDesat(const char *capa, const char *desat);

// A read of the layer's files by one who does not hold its lock (an edit writes them in place): what it
// reads is the layer before or after an edit, never one being written. A reader that finds the layer's
// journal waits for its editor (the lock taken, waiting, and let go; a journal its editor left when it died
// rolled back); and a read during which the journal appeared or one of the files (fitxers, the layer's) was
// changed, replaced or removed is done again, after descarta has dropped what it made, and after a few
// times the read is made holding the lock. llegeix opens the files itself and gives 0 when it read them;
// its result is returned. The thread of the layer's edit (its journal active here, or the lock held) reads
// at once, what its edit wrote.
int LlegeixCapaSenseEdicio(const char *capa, const std::vector<std::string> &fitxers, const std::function<int()> &llegeix,
                           const std::function<void()> &descarta);
// For tests: called when such a reader is about to wait for the layer's editor.
extern void (*GanxoEsperaLecturaCapa)(void);

// What a failed step of the journal was: the outcome of its last call.
enum class ErrorDiariReversio { kCap, kEscriptura, kLectura, kCanviat };

class DiariReversio {
  public:
    // capa: the layer's main file, which names the journal.
    explicit DiariReversio(const char *capa);
    // Not confirmed: the files are put back as they were.
    ~DiariReversio();
    DiariReversio(const DiariReversio &) = delete;
    DiariReversio &operator=(const DiariReversio &) = delete;

    // A file of the layer whose writes the journal keeps; esperat, when given, is the state the file must
    // still have when it is first touched (another writer changed it otherwise).
    void Registra(const char *nom, const ESTAT_IDENTITAT_FITXER *esperat = nullptr);
    // Whether nom is a file registered here (its name as given or as any other spelling of its path).
    bool EsDelDiari(const char *nom);
    // Before n bytes at offset of file nom are written (n = UINT64_MAX: up to its end, as for a cut): their
    // original bytes noted and synced. True also for a file that is not registered (it is not the layer's).
    // With sincronitza false the record waits for Sincronitza (several ranges noted with one sync); the
    // file must not be touched before.
    bool AbansDEscriure(const char *nom, uint64_t offset, uint64_t n, bool sincronitza = true);
    // The same, the original bytes taken from imatge, what the file holds from its start (mida bytes of
    // it), where it holds them, instead of being read from the file again. The caller vouches that the
    // file holds them: read whole in this edit, under its lock, and not written since. Large payloads are
    // written to the journal from imatge itself: it must stay as it is until the records are synced (this
    // call with sincronitza, or Sincronitza).
    bool AbansDEscriure(const char *nom, uint64_t offset, uint64_t n, const uint8_t *imatge, uint64_t mida, bool sincronitza = true);
    // The records noted so far written and synced: false after the failure.
    bool Sincronitza();
    // Before the file is cut to mida, or replaced or removed whole.
    bool AbansDeTallar(const char *nom, uint64_t mida, bool sincronitza = true) { return AbansDEscriure(nom, mida, UINT64_MAX, sincronitza); }
    bool AbansDeTallar(const char *nom, uint64_t mida, const uint8_t *imatge, uint64_t mida_imatge, bool sincronitza = true)
    {
        return AbansDEscriure(nom, mida, UINT64_MAX, imatge, mida_imatge, sincronitza);
    }
    bool AbansDeSubstituir(const char *nom) { return AbansDEscriure(nom, 0, UINT64_MAX); }
    // Whether file nom was touched (noted before a write).
    bool Tocat(const char *nom);
    // After the edit itself put a new file in the place of nom: that one is the file it writes now.
    void DespresDeSubstituir(const char *nom);
    // Whether ara is the state of the file the edit last wrote as nom (the same file, not one another
    // writer renamed over it).
    bool EsElQueVaEscriure(const char *nom, const ESTAT_IDENTITAT_FITXER &ara);
    // The files touched, synced, then the journal removed: the change is made. False when a file or the
    // folder could not be synced (the journal then stays: the change is undone at the end).
    bool Confirma();
    // The same, a copy of the journal (what the change overwrote) first kept as desa, made exclusively and
    // synced: AplicaDiariReversioDesat then takes the layer back to what it was before the change.
    bool Confirma(const char *desa);
    // The change undone now (what the destructor does when not confirmed): false when a file could not be
    // put back.
    bool Desfes();
    // Marks the journal as one that must not be confirmed (a step inside the edit failed).
    void Invalida() { invalid_ = true; }
    bool Invalid() const { return invalid_; }
    bool Confirmat() const { return confirmat_; }
    ErrorDiariReversio Error() const { return error_; }
    // The file the last failure was on.
    const std::string &FitxerError() const { return fitxer_error_; }
    const std::string &Nom() const { return diari_; }

  private:
    struct Fitxer {
        std::string nom, absolut;
        bool esperat_donat = false;
        ESTAT_IDENTITAT_FITXER esperat{};
        bool tocat = false;
        bool identificat = false;
        ESTAT_IDENTITAT_FITXER identitat{}; // the file the edit writes
        uint64_t mida_original = 0; // UINT64_MAX: not there
        // Ranges noted, disjoint and apart, as inici -> fi.
        std::map<uint64_t, uint64_t> notats;
        HANDLE lectura = INVALID_HANDLE_VALUE; // where the original bytes are read
    };
    Fitxer *Busca(const char *nom);
    bool Obre();
    bool Toca(Fitxer *f);
    // dades written from where they are (not copied) when extern_: see AbansDEscriure.
    bool Afegeix(uint8_t tipus, uint32_t index, uint64_t a, const void *dades, size_t n, bool extern_ = false);
    void CopiaExterns();
    void TancaLectures();
    bool Falla(ErrorDiariReversio e, const std::string &fitxer);
    bool DesaCopia(const char *desa);

    std::string capa_, diari_, carpeta_;
    HANDLE h_ = INVALID_HANDLE_VALUE;
    uint64_t sal_ = 0, mida_ = 0;
    std::vector<Fitxer> fitxers_;
    std::vector<std::pair<std::string, size_t>> noms_; // spellings seen, and their file
    std::vector<uint8_t> pendent_;                      // records written, not yet synced
    // Payloads of those records that stay in the caller's image, each to be written after the first
    // `posicio` bytes of pendent_ (in order).
    struct TrosExtern {
        size_t posicio;
        const uint8_t *p;
        size_t n;
    };
    std::vector<TrosExtern> externs_;
    bool confirmat_ = false, invalid_ = false;
    ErrorDiariReversio error_ = ErrorDiariReversio::kCap;
    std::string fitxer_error_;
};

// The journal of this thread's edit in progress (null when none): the writers of layer files that know no
// journal note their writes through it.
DiariReversio *DiariReversioActiu();
// Sets it for a scope (the previous one is put back at its end).
class ActivaDiariReversio {
  public:
    explicit ActivaDiariReversio(DiariReversio *d);
    ~ActivaDiariReversio();
    ActivaDiariReversio(const ActivaDiariReversio &) = delete;
    ActivaDiariReversio &operator=(const ActivaDiariReversio &) = delete;

  private:
    DiariReversio *abans_;
};
// Shortcuts of the active journal: true when there is none or the file is not the layer's.
bool AbansDEscriureDiariActiu(const char *nom, uint64_t offset, uint64_t n);
bool AbansDeSubstituirDiariActiu(const char *nom);
void DespresDeSubstituirDiariActiu(const char *nom);

// For tests: called after each record the journal has synced, and before the journal is removed at the
// commit (with kDiariReversioConfirma).
constexpr size_t kDiariReversioConfirma = ~size_t(0);
extern void (*GanxoDiariReversio)(size_t registres);
