// Files written beside their names and put in their places only when whole: one file at a time, or the
// files of a layer as one. And the clean-up of what writers killed halfway left in a folder.
//
// A layer's writer notes every file it makes in a journal of its own, "<layer>.<pid>-<n>.jrn", held locked
// while it runs. To put its files in place it takes the layer's lock, "<layer>.jrn", writes there what it is
// about to rename, renames, and removes both. The first writer of this program that touches the folder
// after a writer was killed finishes the renames of a record that was complete (the new layer, whole) and
// removes the files that the killed run made (the old layer stays whole); files of live processes and files
// that are no journal of ours are kept.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"

// One file written beside its name: Desa puts it in place once whole; otherwise (a failure, an early
// return) the working file goes and the old file stays as it was.
class FitxerAlCostat {
  public:
    // The messages shown, with the file's name, when the file cannot be made and when it cannot be put in
    // place (0: none).
    explicit FitxerAlCostat(unsigned missatge_obre = 51, unsigned missatge_desa = 51)
        : missatge_obre_(missatge_obre), missatge_desa_(missatge_desa)
    {
    }
    ~FitxerAlCostat();
    FitxerAlCostat(const FitxerAlCostat &) = delete;
    FitxerAlCostat &operator=(const FitxerAlCostat &) = delete;
    // Opens the working file beside nom in f: false after the message.
    bool Obre(const char *nom);
    // Closes f (a writer that closed it itself sets it to null) and puts the file in the place of its name:
    // 0 done, 1 after the message, the old file left whole.
    int Desa();
    // Closes f and hands the whole working file to a layer's writer, which puts it in place with the layer's
    // other files: 0, or 1 after the message.
    int Lliura(class EscripturaConjunta *e);
    const std::string &Nom() const { return nom_; }
    // The working file's name while it is there ("" once put in place or handed over).
    const char *Temporal() const { return temporal_; }
    FILE *f = nullptr;

  private:
    std::string nom_;
    char temporal_[MAX_PATH + 32] = {};
    unsigned missatge_obre_, missatge_desa_;
};

// The files of one layer written beside their names and put in place as one. Nothing is reported: the
// caller reports, naming the file.
class EscripturaConjunta {
  public:
    // capa: the layer's main file, which names its journals.
    explicit EscripturaConjunta(const char *capa);
    // What the run made goes, unless Substitueix put it in place.
    ~EscripturaConjunta();
    EscripturaConjunta(const EscripturaConjunta &) = delete;
    EscripturaConjunta &operator=(const EscripturaConjunta &) = delete;
    // A working file beside path, open for writing, that is to take path's place; its name goes to
    // *temporal when asked. Null when none can be made.
    FILE *Obre(const char *path, std::string *temporal = nullptr);
    // The same, closed again, for writers that open a file by its name.
    bool Reserva(const char *path, std::string *temporal);
    // A file that the run is about to make under a name of its own, only for its work: it goes when the run
    // ends, whatever the end, and the next writer in the folder removes it when the run was killed. False
    // when it cannot be noted (the file must not be made then).
    bool Anota(const char *path);
    // A new folder beside the layer, for writers that make a layer's files by their own names (and refer to
    // one another by them): its path, with a separator at the end, goes to *carpeta. It goes with what it
    // holds when the run ends, and the next writer in the folder removes it when the run was killed.
    bool CarpetaTreball(std::string *carpeta);
    // Every file now in that working folder is to take the place of the file of its name in the layer's
    // folder.
    void SubstituiraContingut(const std::string &carpeta);
    // A working name beside path that ends in path's own name (for writers that tell a file's kind by its
    // last letters and extension), noted
    // like Anota's; with copia, the file there now is copied to it first (for writers that add to a file).
    // Nothing is put in place: Substituira says what goes where. False after nothing is made.
    bool NomTreball(const char *path, bool copia, std::string *treball);
    // temporal, a working file of this run (noted by Anota, or one of ObreFitxerAlCostat's), is to take
    // path's place; it goes with the run's other files when they are not put in place.
    void Substituira(const char *path, const char *temporal);
    // Puts every working file in its place, as one: 0 done; otherwise the Windows error, with the file it
    // failed on in *fallat when asked. A failure on the first leaves the old layer whole.
    DWORD Substitueix(std::string *fallat = nullptr);

  private:
    bool ObreDiari();
    bool AnotaDiari(const std::string &path);
    void Acaba();

    std::string capa_, carpeta_, diari_;
    BloqueigFitxer bloqueig_diari_;
    std::vector<std::string> fets_, carpetes_;
    std::vector<std::pair<std::string, std::string>> parells_;
};

// A working folder's files put in the layer's place as one (SubstituiraContingut, then Substitueix): 0, or 1
// after message `missatge` naming the file it failed on.
int SubstitueixCarpetaTreball(EscripturaConjunta &escriptura, const std::string &carpeta, unsigned missatge);

// Called, when set, while EscripturaConjunta::Substitueix renames: with kAbansDeSubstituir when it begins
// (every file written, none in place), with 0 once the record is written, then with the number of files
// put in place after each one. For tests that stop a writer at each step.
constexpr size_t kAbansDeSubstituir = ~size_t(0);
extern void (*GanxoEscripturaConjunta)(size_t posats);
