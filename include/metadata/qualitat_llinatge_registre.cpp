// The running process recorded in the metadata of the files it has written.
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

namespace {

// Recording is forced on for the call and put back however it ends.
struct ForcaEnregistraLlinatge {
    int anterior = EnregistraLlinatge;
    ForcaEnregistraLlinatge() { EnregistraLlinatge = 1; }
    ~ForcaEnregistraLlinatge() { EnregistraLlinatge = anterior; }
};

// Reads the metadata of the file, appends the running process naming that file and writes it back.
int RegistraProcesEnFitxer(const char *fitxer)
{
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(fitxer, &md, nullptr, 0);
    if (r & MD_ERROR) {
        if (md) AlliberaMetadades(md);
        return 1;
    }
    int resultat = AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, fitxer);
    // A REL left without the process is a failure, not a success.
    if (resultat == 0 && EscriuMetadades(fitxer, md, 0) != 0) resultat = 1;
    AlliberaMetadades(md);
    return resultat;
}

} // namespace

int RegistraProcesEnFitxersCapa(const char *fitxer, METADADES_CAPA *md, int flags)
{
    if (!fitxer) return 1;
    ForcaEnregistraLlinatge forca;
    if (flags & REGISTRA_PROCES_FITXER) {
        if (md) return AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, fitxer);
        return RegistraProcesEnFitxer(fitxer);
    }
    static const struct {
        int flag;
        const char *extensio;
    } kTopologia[] = {{REGISTRA_PROCES_POL, ".pol"},
                      {REGISTRA_PROCES_ARC, ".arc"},
                      {REGISTRA_PROCES_NOD, ".nod"},
                      {REGISTRA_PROCES_PNT, ".pnt"}};
    for (const auto &t : kTopologia) {
        if (!(flags & t.flag)) continue;
        std::vector<char> base(strlen(fitxer) + 1);
        TreuExtensio(base.data(), base.size(), fitxer);
        if (RegistraProcesEnFitxer((std::string(base.data()) + t.extensio).c_str())) return 1;
    }
    return 0;
}
