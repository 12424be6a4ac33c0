// Raster layer metadata: the record of a raster without REL, made in one call.
#include "metadata/mdraster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "metadata/metadata.h"
#include "rel/BDGneric.h"
#include "dbf/relcomu.h"
#include "rel/tipusdada.h"

namespace {

// Key, name and channel of band i of n.
void NomBanda(uint32_t i, uint32_t n, int numerades, std::string *nom, uint32_t *canal)
{
    // The letters cover indexes 0 to 3 only, so a later band takes its number even when numerades
    // is 0: six bands are named R, G, B, K, 5, 6. The number is i + 1, while the channel stays
    // zero based.
    static const char *const colors[] = {"R", "G", "B", "K"};
    *canal = i;
    // A single band is handled first; otherwise it would fall through to the letters and be named
    // "R".
    if (n == 1) *nom = numerades ? "1" : "BW";
    else if (numerades || i >= 4) *nom = std::to_string(i + 1);
    else *nom = colors[i];
}

} // namespace

// Fills the record step by step, storing each new block in it as soon as it is made. A failure at
// any later step can then release the whole half-built record with one AlliberaMetadades.
METADADES_CAPA *CreaMetadadesRaster(uint8_t tipus_srh, const char *id_srh, const char *unitats, uint32_t n_bandes,
                                    const char *fitxer, int32_t columnes, int32_t files, int numerades, int8_t codi,
                                    const char *unitats_bandes)
{
    // 1-2.
    METADADES_CAPA *md = CreaMetadades();
    // CreaMetadades has already shown its message, so nothing more is reported here.
    if (!md) return nullptr;
    auto Falla = [&]() -> METADADES_CAPA * {
        AlliberaMetadades(md);
        return nullptr;
    };
    // A copy that did not fit in memory: the out-of-memory box, then the failure.
    auto SenseMemoria = [&]() -> METADADES_CAPA * {
        MostraMissatgeErrorId(264);
        return Falla();
    };
    md->VisioGeneral.objects = 'I';
    md->SRH.tipus = tipus_srh;
    // 3.
    if (tipus_srh == SRH_CARTOGRAFIC) {
        // Only a cartographic system falls back to the application's reference system. In the
        // other branch a null id_srh leaves the identifier empty, as CreaMetadades set it.
        CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id_srh ? id_srh : ParametresAplicacio.RefSystem,
                           sizeof md->SRH.HorizontalSystemIdentifier);
        const char *u = unitats ? unitats : ParametresAplicacio.RefUnits;
        CopiaCadenaAcotada(md->SRH.unitats, u, sizeof md->SRH.unitats);
        CopiaCadenaAcotada(md->SRH.unitatsY, u, sizeof md->SRH.unitatsY);
    } else {
        if (id_srh) CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id_srh, sizeof md->SRH.HorizontalSystemIdentifier);
        std::string u = unitats ? unitats : relcomu::Text(1064);
        CopiaCadenaAcotada(md->SRH.unitats, u.c_str(), sizeof md->SRH.unitats);
        CopiaCadenaAcotada(md->SRH.unitatsY, u.c_str(), sizeof md->SRH.unitatsY);
    }
    // 4.
    md->SRVertical.unitats[0] = 0;
    // 5.
    if (n_bandes < 1) n_bandes = 1;
    BD_GENERICA *bd = CreaBDGenericaDeTaula(&md->taula);
    if (!bd) return Falla();
    bd->banda = CreaBandes(n_bandes);
    if (!bd->banda) return Falla();
    // The count is stored only once the array exists, so it does not announce bands that could not
    // be allocated.
    bd->nBandes = n_bandes;
    // 6-7.
    DESCRIPCIO_BANDA *b = bd->banda;
    if (fitxer) {
        if (!(b[0].NomFitxer = DuplicaText(fitxer))) return SenseMemoria();
        CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(fitxer), sizeof md->FileIdentifier);
    }
    b[0].columnes = columnes;
    b[0].files = files;
    b[0].visible = 1;
    if (fitxer) {
        std::string titol = relcomu::SenseExtensio(fitxer);
        // A file name with two extensions loses both in the title: "x.tif.gz" becomes "x.tif" and
        // then "x".
        std::string segona = relcomu::Extensio(titol.c_str());
        if (!segona.empty()) titol = relcomu::SenseExtensio(titol.c_str());
        CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), sizeof md->identificacio.DatasetTitle[0]);
    }
    // 8. Names.
    for (uint32_t i = 0; i < n_bandes; i++) {
        std::string nom;
        NomBanda(i, n_bandes, numerades, &nom, &b[i].canal);
        // The label differs from the descriptor only for a single band not named by number:
        // descriptor "BW", label "B&W".
        std::string etiqueta = n_bandes == 1 && !numerades ? "B&W" : nom;
        if (!(b[i].descriptor = DuplicaText(nom.c_str())) || !(b[i].nom = DuplicaText(etiqueta.c_str()))) return SenseMemoria();
        // Band 0 received its copy of the file name before the loop; a second one here would leak
        // the first.
        if (i > 0 && fitxer && !(b[i].NomFitxer = DuplicaText(fitxer))) return SenseMemoria();
    }
    // The band table names the file for several bands too: it is what the REL written from this record
    // gives back when read.
    if (fitxer && !(bd->NomFitxer = DuplicaText(fitxer))) return SenseMemoria();
    // 9-11.
    const TIPUS_DADA *fila = nullptr;
    // The row of the data type is looked up once, and the bands all hold this same const pointer,
    // not copies of it.
    DonaTipusDada(&fila, codi);
    for (uint32_t i = 0; i < n_bandes; i++) {
        // No data is read here, so the limits are the same 0 and 255 whatever codi says.
        b[i].estadistics.Minim = 0;
        b[i].estadistics.Maxim = 255;
        b[i].columnes = columnes;
        b[i].files = files;
        b[i].visible = 1;
        b[i].TipusDada = fila;
        // A row size that cannot be worked out is stored as 0 and does not make the call fail.
        if (!DonaBytesPerFila(&b[i].BytesPerFila, codi, columnes)) b[i].BytesPerFila = 0;
        CopiaCadenaAcotada(b[i].unitats, unitats_bandes ? unitats_bandes : "DN", sizeof b[i].unitats);
        b[i].AmpladaCella = b[i].AlcadaCella = 1.0;
        // With cells of 1 by 1 the envelope equals the raster size: 400 columns and 300 rows give
        // X from 0 to 400 and Y from 0 to 300.
        b[i].DescEspacial.env = {0, double(columnes), 0, double(files)};
    }
    // 12. Dates of a local data file.
    if (fitxer && DonaLongitudPrefixURL(fitxer, false) == 0) {
        char nom[MAX_PATH];
        CopiaCadenaAcotada(nom, fitxer, sizeof nom);
        DonaPeriodeDatesFitxers(&md->VisioGeneral.CreationDate, 1, nom, 0);
        DonaDataHoraActualLocal(&md->metadades.dateStamp.inici);
        IniciaDataHora(&md->metadades.dateStamp.fi);
    }
    // 13.
    ActualitzaMetadadesGlobalsDeBandes(md);
    return md;
}
