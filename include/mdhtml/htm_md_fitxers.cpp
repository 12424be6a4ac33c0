// The files of a layer and their size for the metadata documents: found from the REL file and the record,
// summed, and listed shortly with the companions of the main file written as "*" and their suffix.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

// The sum and the short list of the files added so far; a failure ends the operation with 0.
struct Suma {
    // Both members point at the caller's variables, and a null llista means that only the sizes
    // are summed.
    char **llista;
    size_t *capacitat;
    uint64_t total = 0;
    bool llistat = false; // something is in the list
    // Once set it stays set: Afegeix then returns at once, and the callers give 0 instead of a
    // partial sum.
    bool fallada = false;

    // Adds one file to the sum and, when there is a list, to the text. The format serves from the
    // second entry on; the first one is copied as it is.
    void Afegeix(const std::string &nom, const std::string &text_llista, const char *format)
    {
        // A file that cannot be reached is skipped without a failure, so companions can be tried
        // without knowing whether they exist.
        if (fallada || AccesFitxer(nom.c_str(), 0) != 0) return;
        int64_t mida = DonaMidaFitxer(nom.c_str());
        // Tested before the cast below, which would turn -1 into 18446744073709551615.
        if (mida < 0) {
            fallada = true;
            return;
        }
        total += (uint64_t)mida;
        if (!llista) return;
        if (!llistat) {
            // The length of the full name is enough, because the first entry is either that name
            // or its last part.
            if (AmpliaTextDinamic(llista, capacitat, nom.size() + 1)) {
                fallada = true;
                return;
            }
            strcpy(*llista, text_llista.c_str());
            llistat = true;
            return;
        }
        // Each format adds at least a comma and a blank, so a text that has not grown shows that
        // the append failed.
        size_t abans = strlen(*llista);
        AfegeixTextAmbFormat(llista, capacitat, format, text_llista.c_str());
        if (strlen(*llista) <= abans) fallada = true;
    }
    // The main file: its name without folder.
    void Principal(const std::string &nom) { Afegeix(nom, SenseDirectori(nom), "%s, %s"); }
    // A companion: the base and the suffix; listed as ", *" and the suffix, or its whole path when first.
    void Company(const std::string &base, const char *sufix)
    {
        // With the base "C:\d\roads", the suffix "A.rel" measures "C:\d\roadsA.rel" and is listed
        // as "*A.rel". The asterisk stands for the main file's name, which is why the whole path
        // is written when no main file was listed.
        const std::string nom = base + sufix;
        if (llista && !llistat) Afegeix(nom, nom, "%s, *%s");
        else Afegeix(nom, sufix, "%s, *%s");
    }
    // A further file: ", " and its name without folder.
    void Altre(const std::string &nom) { Afegeix(nom, SenseDirectori(nom), "%s, %s"); }
    static std::string SenseDirectori(const std::string &nom)
    {
        size_t barra = nom.find_last_of("\\/");
        return barra == std::string::npos ? nom : nom.substr(barra + 1);
    }
};

// A dot before the last separator belongs to a folder: "C:\v1.2\map" comes back whole, while
// "C:\v1.2\map.img" loses ".img".
std::string SenseExtensio(const std::string &nom)
{
    size_t punt = nom.find_last_of('.');
    size_t barra = nom.find_last_of("\\/");
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) return nom;
    return nom.substr(0, punt);
}

std::string MinusculesHtmMdFitxers(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for the negative values
    // that accented letters can have in a char.
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

} // namespace

uint64_t DonaMidaINomFitxer(char **llista, size_t *capacitat, const char *nom)
{
    if (!nom) return 0;
    Suma s{llista, capacitat};
    s.Principal(nom);
    return s.fallada ? 0 : s.total;
}

uint64_t DonaMidaILlistaFitxersCapa(const METADADES_CAPA *md, char **llista, size_t *capacitat, const char *rel,
                                    const char *TitolErrors)
{
    if (!md || !rel) return 0;
    // Emptied first, so that the early returns below do not leave the text of an earlier call.
    if (llista && *llista) **llista = 0;
    Suma s{llista, capacitat};
    if (md->hierarchyLevelName == 2 || md->hierarchyLevelName == 3) {
        if (!md->taula.descriptor) return 0;
        if (md->taula.TipusBD != BD_DBF) {
            MostraMissatgeErrorAmbTitol(stb(0, 9510, IDIOMA_ACTUAL), TitolErrors);
            return 0;
        }
        const char *dbf = DonaTextConnexioBD(&md->taula);
        if (!dbf) return 0;
        s.Principal(dbf);
        const std::string rel_s = rel;
        // The size is taken from the real path of the REL file, even though the list shows only
        // "*.rel" after the DBF.
        if (llista && !s.llistat) s.Afegeix(rel_s, rel_s, "%s, *%s");
        else s.Afegeix(rel_s, ".rel", "%s, *%s");
        return s.fallada ? 0 : s.total;
    }

    // The data files: the bands in order, or the files the REL documents.
    std::vector<std::string> dades;
    char rel_buf[MAX_PATH];
    // The record's own REL file replaces the given one only when TeFitxerRELPropi holds and its
    // name is not empty.
    snprintf(rel_buf, sizeof rel_buf, "%s", TeFitxerRELPropi(rel) && md->FitxerRELPropi[0] ? md->FitxerRELPropi : rel);
    if (md->taula.TipusBD == BD_BANDES && md->taula.descriptor) {
        // One entry per band, in band order, so a file shared by several bands is repeated here.
        for (uint32_t i = 0; i < DonaNombreBandesMD(md); i++)
            if (const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i)) dades.push_back(b->NomFitxer ? b->NomFitxer : "");
    } else {
        NOM_FITXER_REL *noms = nullptr;
        uint32_t n = 0;
        // The names are copied into strings so that the array can be freed at once; a null array
        // leaves the vector empty.
        LlistaFitxersDadesDeREL(rel_buf, nullptr, &noms, &n, 0);
        for (uint32_t i = 0; noms && i < n; i++) dades.push_back(noms[i]);
        free(noms);
    }
    const char *sufix = DonaSufixRELDeNomREL(rel_buf, 0);
    const std::string base = SenseExtensio(rel);
    if (sufix && !_stricmp(sufix, "V.rel")) {
        if (dades.size() > 1) {
            char text[STB_MIDA_RESULTAT + 64];
            snprintf(text, sizeof text, stb(0, 486, IDIOMA_ACTUAL), 607L, "HTM_MD.c");
            MostraMissatgeErrorAmbTitol(text, TitolErrors);
            if (llista && *llista) **llista = 0;
            return 0;
        }
        s.Principal(base + ".vec");
        s.Company(base, ".dvc");
        return s.fallada ? 0 : s.total;
    }
    if (dades.empty()) return 0;
    char ext_buf[16] = "";
    // The first data file decides the kind of the whole layer; its extension is put in lower case
    // so that "ARC" matches "arc".
    DonaExtensioFitxer(ext_buf, 9, dades[0].c_str());
    const std::string ext = MinusculesHtmMdFitxers(ext_buf);
    const bool rel4 = EsVersioREL4(rel_buf) != 0;
    const std::string principal = dades[0];
    const std::string base_dades = SenseExtensio(principal);
    // Each row gives the companions of one vector extension. For "roads.arc" they are
    // "roadsA.dbf", "roads.dva" (left out when EsVersioREL4 holds) and "roadsA.rel".
    static const struct {
        const char *ext, *taula, *dv, *rel;
    } vectors[] = {{"pnt", "T.dbf", ".dvt", "T.rel"}, {"arc", "A.dbf", ".dva", "A.rel"},
                   {"nod", "N.dbf", ".dvn", "N.rel"}, {"pol", "P.dbf", ".dvp", "P.rel"}};
    for (const auto &v : vectors) {
        if (ext != v.ext) continue;
        s.Principal(principal);
        s.Company(base_dades, v.taula);
        if (!rel4) s.Company(base_dades, v.dv);
        s.Company(base_dades, v.rel);
        return s.fallada ? 0 : s.total;
    }
    if (ext == "img" || ext == "jpg" || ext == "jpeg") {
        // With one image, "dem.img" goes with "demI.rel" when EsVersioREL4 holds and with
        // "dem.doc" otherwise; a JPEG has "J.rel" in the first case and no companion in the
        // second.
        if (dades.size() == 1) {
            s.Principal(principal);
            if (rel4) s.Company(base_dades, ext == "img" ? "I.rel" : "J.rel");
            else if (ext == "img") s.Company(base_dades, ".doc");
            return s.fallada ? 0 : s.total;
        }
        // With several files the REL file heads the list, and the data files follow by their own
        // names, since they need not share a base.
        s.Principal(rel);
        for (size_t i = 0; i < dades.size(); i++) {
            char e[16] = "";
            DonaExtensioFitxer(e, 9, dades[i].c_str());
            bool repetit = false;
            // Only files that are not "img" are compared with the earlier ones: three bands read
            // from one JPEG add its size once.
            if (MinusculesHtmMdFitxers(e) != "img")
                for (size_t j = 0; j < i && !repetit; j++)
                    repetit = EsMateixFitxer(dades[i].c_str(), dades[j].c_str(), 0, nullptr) == 1;
            if (!repetit) s.Altre(dades[i]);
        }
        return s.fallada ? 0 : s.total;
    }
    // Any other extension gives 0 with the list still empty.
    return 0;
}

uint64_t DonaMidaFitxersCapa(const METADADES_CAPA *md, char **llista, size_t *capacitat, const char *rel,
                             const char *TitolErrors)
{
    if (!md) return 0;
    if (md->hierarchyLevel == MD_SCOPE_DATASET) return DonaMidaILlistaFitxersCapa(md, llista, capacitat, rel, TitolErrors);
    return DonaMidaINomFitxer(llista, capacitat, rel);
}
