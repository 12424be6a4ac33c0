// Location of the parameter files.
#include "general/fitxpar.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/ordres.h"
#include "general/temporal.h"
#include "general/textcomu.h"

// Settles which path a parameter file is read from and written to, by testing candidate folders in
// turn and taking the first that serves. One route searches for an existing file and keeps the
// result in a global heap text that is freed before each new search; the other looks for a
// writable place and fills the caller's buffer, falling back to the temporary folder. Candidates
// are composed in MAX_PATH buffers, and some then lose an "NT" folder level when no file is found
// there.
char *TreuSubdirectoriNT(char *path)
{
    if (!path || AccesFitxer(path, 4) == 0) return path;
    char *last = strrchr(path, '\\');
    if (!last) return path;
    size_t k = size_t(last - path);
    // The folder that holds "NT" must be more than a root such as "C:\": C:\NT\x.par stays.
    if (k <= 5) return path;
    // With C:\App\NT\x.par the last backslash is at 9, so the three characters before it are "\NT"
    // and the move leaves C:\App\x.par.
    if (_strnicmp(last - 3, "\\NT", 3) != 0) return path;
    memmove(last - 3, last, strlen(last) + 1);
    return path;
}

// ---- the parameter file in use ----

char *NomFitxerParametres = nullptr;

namespace {

const char kProgramaLlancador[] = "DirectQX.exe";

// The launcher's parameter-file name: its program name with ".par" in place of the extension.
std::string NomParLlancador()
{
    std::string nom = kProgramaLlancador;
    size_t punt = nom.rfind('.');
    // Without a dot, rfind gives npos and substr keeps the whole name.
    return nom.substr(0, punt) + ".par";
}

} // namespace

// The first two candidates must exist to be taken. The path in the second folder is returned
// without that test, so a result does not prove that the file is there.
char *CercaFitxerEnDirectoris(const char *nom, const char *segon_directori, const char *primer_directori)
{
    if (!nom) return nullptr;
    char cami[MAX_PATH], absolut[MAX_PATH];
    if (primer_directori) {
        CopiaCadenaAcotada(cami, nom, sizeof cami);
        if (ComposaCamiFitxer(primer_directori, cami, true) && DonaCamiAbsolut(absolut, cami) &&
            AccesFitxer(absolut, 0) == 0)
            return DuplicaTextOAvisa(absolut);
    }
    if (AccesFitxer(nom, 0) == 0 && DonaCamiAbsolut(absolut, nom)) return DuplicaTextOAvisa(absolut);
    if (!segon_directori) return DuplicaTextOAvisa(nom);
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    if (!ComposaCamiFitxer(segon_directori, cami, true)) return DuplicaTextOAvisa(nom);
    if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaAcotada(absolut, cami, sizeof absolut);
    TreuSubdirectoriNT(absolut);
    return DuplicaTextOAvisa(absolut);
}

// The old path is freed before the search, so nom must not point into NomFitxerParametres. On a 0
// return the path found may still be kept.
int EstableixFitxerParametres(const char *nom, const char *segon_directori, const char *primer_directori)
{
    AlliberaFitxerParametres();
    NomFitxerParametres = CercaFitxerEnDirectoris(nom, segon_directori, primer_directori);
    return NomFitxerParametres && AccesFitxer(NomFitxerParametres, 0) == 0 ? 1 : 0;
}

void AlliberaFitxerParametres(void)
{
    free(NomFitxerParametres);
    NomFitxerParametres = nullptr;
}

char *DonaNomFitxerParEnDirectori(char *sortida, const char *nom, const char *directori, int mostra)
{
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    if (directori) ComposaCamiFitxer(directori, cami, true);
    // A copy of the file held in the profile cache goes to disk before the file is looked at.
    EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    if (ComprovaFitxerEscrivible(cami, mostra) != 0) {
        // If this allocation fails or no temporary folder is known, cami keeps the path that could
        // not be written.
        char *temporal = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 512));
        if (temporal) {
            DonaDirectoriTemporal(temporal);
            if (!EsCadenaBuida(temporal)) {
                CopiaCadenaAcotada(cami, nom, sizeof cami);
                ComposaCamiFitxer(temporal, cami, true);
            }
            AlliberaMemoriaGlobal(temporal);
        }
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    }
    CopiaCadenaAcotada(sortida, cami, MAX_PATH);
    return sortida;
}

// Tries the temporary folder first and the working folder only when that path is not writable.
char *DonaNomFitxerParDirectQX(char *sortida)
{
    std::string nom = NomParLlancador();
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, nom.c_str(), sizeof cami);
    ComposaCamiFitxer(temporal, cami, true);
    TreuSubdirectoriNT(cami);
    if (ComprovaFitxerEscrivible(cami, 0) == 0) {
        CopiaCadenaAcotada(sortida, cami, MAX_PATH);
        return sortida;
    }
    return DonaNomFitxerParEnDirectori(sortida, nom.c_str(), DirectoriTreball, 0);
}
