// The display name and units of a band of a raster record.
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "rel/BDGneric.h"

namespace {

// Builds the display name and the units text of one band from a metadata record. Both public
// functions look the band up with DonaBandaMD and take the first non-empty text in order,
// description before descriptor, with empty strings treated like null pointers through the helper
// here. They differ in what they return without a band: the dataset title for the name, an empty
// text for the units.
const char *TextNoBuit(const char *t) { return t && t[0] ? t : nullptr; }

} // namespace

char *DonaNomBandaMetadades(char *out, const METADADES_CAPA *md, uint32_t banda)
{
    out[0] = '\0';
    if (!md) return out;
    const char *titol = md->identificacio.DatasetTitle[0];
    // The descriptor pointer is read as a band table only when TipusBD is BD_BANDES; otherwise bd
    // stays null and the title is returned.
    const BD_GENERICA *bd = md->taula.TipusBD == BD_BANDES ? (const BD_GENERICA *)md->taula.descriptor : nullptr;
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, banda);
    if (md->VisioGeneral.objects != 'I' || !bd || bd->nBandes < 2 || !b) {
        CopiaCadenaAcotada(out, titol, MIDA_TEXT_MD + 1);
        return out;
    }
    std::string nom;
    if (const char *t = TextNoBuit(b->descripcio[0])) nom = t;
    else if (const char *d = TextNoBuit(b->descriptor)) nom = d;
    else if (b->NomFitxer && b->NomFitxer[0]) {
        char f[MAX_PATH], n[MAX_PATH];
        ExtreuNomFitxer(f, sizeof f, b->NomFitxer);
        nom = TreuExtensio(n, sizeof n, f);
    }
    // With title "Relleu" and band text "Pendent" the result is "Relleu (Pendent)".
    std::string text = titol[0] ? std::string(titol) + " (" + nom + ")" : nom;
    CopiaCadenaAcotada(out, text.c_str(), MIDA_TEXT_MD + 1);
    return out;
}

const char *DonaUnitatsBanda(const METADADES_CAPA *md, uint32_t banda)
{
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, banda);
    if (!b) return "";
    if (b->TractamentVariable == TRACTAMENT_VARIABLE_QC) {
        if (!b->unitats[0]) return "none";
        return strcmp(b->unitats, "?") ? b->unitats : "unknown";
    }
    if (const char *t = TextNoBuit(b->descripcio[0])) return t;
    if (const char *d = TextNoBuit(b->descriptor)) return d;
    return "";
}
