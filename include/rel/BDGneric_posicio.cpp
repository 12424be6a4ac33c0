// Bands of a band table found by their file, and bands copied to a position or appended as copies.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "general/camins.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "rel/BDGneric.h"

// Makes two passes over the bands, comparing the channel first so that paths are resolved only for
// bands that could match.
int32_t DonaBandaDeFitxer(const BD_GENERICA *bd, const char *fitxer, uint32_t canal)
{
    if (!bd || !bd->banda || !fitxer) return -1;
    // The absolute forms without regard to case first: cheap, and enough for names written differently.
    char buscat[MAX_PATH];
    // When no absolute form can be made, the first pass is skipped and the file system's test
    // below decides alone.
    if (DonaCamiAbsolut(buscat, fitxer)) {
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            const DESCRIPCIO_BANDA &b = bd->banda[i];
            char propi[MAX_PATH];
            if (b.canal == canal && b.NomFitxer && DonaCamiAbsolut(propi, b.NomFitxer) && _stricmp(propi, buscat) == 0)
                return int32_t(i);
        }
    }
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        const DESCRIPCIO_BANDA &b = bd->banda[i];
        if (b.canal == canal && b.NomFitxer && EsMateixFitxer(b.NomFitxer, fitxer, 0, nullptr) == 1) return int32_t(i);
    }
    return -1;
}

int CopiaBandaAPosicio(BD_GENERICA *bd, const char *nom, const char *fitxer, uint32_t origen, uint32_t desti)
{
    // Both indexes must be below the count, so an appended band has to be counted before this is
    // called.
    if (!bd || !fitxer || origen >= bd->nBandes || desti >= bd->nBandes) return 1;
    if (nom && !EsNomBandaLliure(bd, nom, -1)) return 1;
    char posicio[16];
    // Names count from 1: target index 4 gives "5", or "5_2" when that is taken.
    snprintf(posicio, sizeof posicio, "%u", desti + 1);
    // The copy is made aside first: the source may be the target itself.
    DESCRIPCIO_BANDA copia{};
    if (CopiaBanda(&copia, &bd->banda[origen])) {
        AlliberaContingutBanda(&copia);
        return 1;
    }
    // Releasing the target is possible only now that the copy stands alone. The assignment below
    // hands its pointers to the table, so copia must not be released afterwards.
    AlliberaContingutBanda(&bd->banda[desti]);
    DESCRIPCIO_BANDA &b = bd->banda[desti];
    b = copia;
    // The names are made with the copy in place, as the other bands then see it.
    const char *unic = nom ? nom : DonaNomBandaUnic(bd, posicio);
    // Duplicated at once, because the unique name lives in a static buffer.
    char *nou_nom = unic ? strdup(unic) : nullptr;
    const char *clau = DonaClauBandaUnica(bd, posicio);
    char *nova_clau = clau ? strdup(clau) : nullptr;
    char *nou_fitxer = strdup(fitxer);
    if (!nou_nom || !nova_clau || !nou_fitxer) {
        // A null name or key was already reported as internal error 486; message 264 is for memory
        // alone.
        if (unic && clau) MostraMissatgeErrorId(264);
        free(nou_nom);
        free(nova_clau);
        free(nou_fitxer);
        return 1;
    }
    free(b.nom);
    b.nom = nou_nom;
    free(b.descriptor);
    b.descriptor = nova_clau;
    free(b.NomFitxer);
    b.NomFitxer = nou_fitxer;
    return 0;
}

int32_t AfegeixCopiaIgualBanda(BD_GENERICA *bd, uint32_t origen)
{
    // Needs a valid table and a source index below the count: neither is checked here.
    auto *noves = static_cast<DESCRIPCIO_BANDA *>(realloc(bd->banda, (bd->nBandes + 1) * sizeof(DESCRIPCIO_BANDA)));
    if (!noves) return -1;
    bd->banda = noves;
    DESCRIPCIO_BANDA *b = &bd->banda[bd->nBandes];
    InicialitzaBanda(b);
    // The source is addressed again through bd->banda, as realloc may have moved the array.
    if (CopiaBanda(b, &bd->banda[origen])) {
        AlliberaContingutBanda(b);
        return -1;
    }
    // The band counts only once it is whole.
    return int32_t(bd->nBandes++);
}

int AfegeixCopiaBanda(BD_GENERICA *bd, const char *nom, const char *fitxer, uint32_t origen)
{
    if (!bd || !fitxer || origen >= bd->nBandes) return 1;
    if (nom && !EsNomBandaLliure(bd, nom, -1)) return 1;
    DESCRIPCIO_BANDA *v = (DESCRIPCIO_BANDA *)realloc(bd->banda, (size_t(bd->nBandes) + 1) * sizeof(DESCRIPCIO_BANDA));
    if (!v) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    bd->banda = v;
    memset(&v[bd->nBandes], 0, sizeof(DESCRIPCIO_BANDA));
    // Counted early so that CopiaBandaAPosicio accepts its index; a failure takes it back. The
    // zeroed slot can be released before it is filled.
    bd->nBandes++;
    if (CopiaBandaAPosicio(bd, nom, fitxer, origen, bd->nBandes - 1)) {
        AlliberaContingutBanda(&bd->banda[bd->nBandes - 1]);
        bd->nBandes--;
        return 1;
    }
    return 0;
}
