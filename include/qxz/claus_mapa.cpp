// Keys of maps and REL files that name other files, mostly relative to the folder of the file that holds
// them. When a section is copied into a file in another folder its file keys are re-based so that they still
// name the same files; symbolisation keys are read with their fallbacks; one-layer raster maps are written;
// and field numbers held by symbolisation keys follow a table whose fields were reordered.
#include "qxz/claus_mapa.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/textcomu.h"
#include "geometry/vistamapa.h"
#include "odbc/odbc_consulta.h"
#include "rel/nombanda.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

// Size of every path buffer here, terminating null included, so the longest path held has 259
// characters.
constexpr size_t kCamiClausMapa = 260;
// Larger than a path on purpose: a value of 300 characters is read whole and then refused by the
// length check, where a 260-byte buffer would hand over a cut value that looks like a valid path.
constexpr size_t kValor = 512;
// Read with this default, a key present with an empty value is told from an absent one.
constexpr char kSentinella[] = "@#&%$|``|$%&#@";

// Shared by the re-basing of palettes and the renumbering of fields, so a prefix added here takes
// part in both.
const char *const kPrefixosSimbolitzacio[] = {"Color_", "ColorVores_", "VoresPoligons_", "Trames_", "ColorTrames_",
                                              "TipusSimbols_", "MidaSimbols_", "Font_"};

// A null prefix gives the bare key; "Color_" with "Paleta" gives "Color_Paleta".
std::string ClauClausMapa(const char *prefix, const char *clau) { return std::string(prefix ? prefix : "") + clau; }

std::string CarpetaClausMapa(const char *fitxer)
{
    char carpeta[kCamiClausMapa];
    ExtreuDirectori(carpeta, sizeof carpeta, fitxer);
    return carpeta;
}

// The value joined to the folder (".." steps resolved; an absolute value stays as it is); false when it
// does not fit a path.
bool UneixClausMapa(const std::string &carpeta, const char *valor, char *cami)
{
    // Checked before the bounded copy, which would otherwise cut the value and name another file.
    if (std::strlen(valor) >= kCamiClausMapa) return false;
    CopiaCadenaAcotada(cami, valor, kCamiClausMapa);
    // With an empty folder there is nothing to join, and the value counts as done just as it
    // stands.
    return carpeta.empty() || ComposaCamiFitxer(carpeta.c_str(), cami, true) != nullptr;
}

// A path relative to the folder, where the two share a root; false when it cannot be made.
bool Relatiu(const std::string &carpeta, char *cami)
{
    return carpeta.empty() || DonaCamiRelatiu(carpeta.c_str(), cami) != nullptr;
}

} // namespace

// Two steps: the value is made a full path from the source's folder, then relative to the
// target's. With the source in C:\a and the target in C:\b, "d\x.img" first becomes C:\a\d\x.img.
// The value is read from the target, which must already hold the copied section. Run it once per
// key: a second run would resolve the new value against the old folder. An absent or blank key is
// left alone, and the result is 0 in every case.
int ReubicaClauFitxer(const char *seccio, const char *prefix, const char *clau, int salta_automatic,
                      const char *desti, const char *origen)
{
    std::string nom = ClauClausMapa(prefix, clau);
    char valor[kValor];
    LlegeixCadenaINI(seccio, nom.c_str(), "", valor, sizeof valor, desti);
    if (EsTextBlanc(valor) || (salta_automatic && EsAutomatic(valor))) return 0;
    char cami[kCamiClausMapa];
    // A value too long to be a path is left as it was rather than cut.
    if (!UneixClausMapa(CarpetaClausMapa(origen), valor, cami) || !Relatiu(CarpetaClausMapa(desti), cami)) return 0;
    EscriuCadenaINI(seccio, nom.c_str(), cami, desti);
    return 0;
}

// Palettes may hold the automatic value, which names no file and is skipped; the symbol keys are
// re-based whatever text they hold.
int ReubicaFitxersSimbolitzacio(const char *seccio, const char *desti, const char *origen)
{
    ReubicaClauFitxer(seccio, nullptr, "Paleta", 1, desti, origen);
    for (const char *prefix : kPrefixosSimbolitzacio) ReubicaClauFitxer(seccio, prefix, "Paleta", 1, desti, origen);
    ReubicaClauFitxer(seccio, nullptr, "TaulaSimbols", 0, desti, origen);
    ReubicaClauFitxer(seccio, nullptr, "FitxerSimbol", 0, desti, origen);
    return 0;
}

// Keys that the section lacks read as blank and are not created, so this can run on a section of
// any kind.
int ReubicaFitxersCapaMapa(const char *seccio, const char *desti, const char *origen)
{
    for (const char *clau : {"Fitxer", "FitxerR", "FitxerG", "FitxerB", "SerieColorTextVisuLlegenda"})
        ReubicaClauFitxer(seccio, nullptr, clau, 0, desti, origen);
    return ReubicaFitxersSimbolitzacio(seccio, desti, origen);
}

// Goes through all the target's sections without asking which are layers, and relies on absent
// keys being ignored.
int ReubicaFitxersSeccionsMapa(const char *desti, const char *origen)
{
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(desti, &n);
    if (!seccions) return 1;
    for (uint32_t i = 0; i < n; i++) ReubicaFitxersCapaMapa(seccions[i], desti, origen);
    AlliberaLlistaSeccionsINI(seccions);
    // Names no section, key or value: this call changes no key and is what writes the target back.
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti);
    return 0;
}

// The copy comes first because the re-basing reads and rewrites the keys in the target itself. If
// the sections then cannot be read, the result is 1 and the copied file stays on disk.
int CopiaMapaReubicant(const char *desti, const char *origen)
{
    int r = CopiaFitxer(origen, desti, 1);
    if (r != 0) return r;
    // The cache must not answer for the target with what it held before the copy.
    OblidaFitxerINI(desti);
    CopiaDatesFitxer(origen, desti);
    return ReubicaFitxersSeccionsMapa(desti, origen);
}

// Tries the most specific place first. For section S, subsection B, prefix "Color_" and key
// "Paleta" with prova_clau_sola, the order is [S:B] Color_Paleta, [S:B] Paleta, [S] Color_Paleta,
// [S] Paleta. The first key present wins, even when its value is empty.
int LlegeixClauSimbolitzacio(char *valor, const char *seccio, const char *subseccio, const char *prefix,
                             const char *clau, int prova_clau_sola, int mante_automatic, const char *fitxer)
{
    valor[0] = 0;
    std::string seccions[2];
    int n_seccions = 0;
    if (subseccio) seccions[n_seccions++] = std::string(seccio) + ":" + subseccio;
    seccions[n_seccions++] = seccio;
    char llegit[kCamiClausMapa];
    bool trobat = false;
    for (int s = 0; s < n_seccions && !trobat; s++) {
        std::string claus[2];
        int n_claus = 0;
        if (prefix) claus[n_claus++] = ClauClausMapa(prefix, clau);
        if (!prefix || prova_clau_sola) claus[n_claus++] = clau;
        for (int c = 0; c < n_claus && !trobat; c++) {
            LlegeixCadenaINI(seccions[s].c_str(), claus[c].c_str(), kSentinella, llegit, sizeof llegit, fitxer);
            trobat = std::strcmp(llegit, kSentinella) != 0;
        }
    }
    if (!trobat) return 1;
    // These values name no file; joined to the folder they would turn into a false path.
    if (EsTextBlanc(llegit) || (mante_automatic && EsAutomatic(llegit))) {
        CopiaCadenaAcotada(valor, llegit, kCamiClausMapa);
        return 0;
    }
    char cami[kCamiClausMapa];
    // A value that cannot be joined is returned as it is stored.
    if (UneixClausMapa(CarpetaClausMapa(fitxer), llegit, cami)) CopiaCadenaAcotada(valor, cami, kCamiClausMapa);
    else CopiaCadenaAcotada(valor, llegit, kCamiClausMapa);
    return 0;
}

// Counterpart of LlegeixClauSimbolitzacio, but it writes to one place only: the subsection when
// given, otherwise the section. A null value is written as an empty one.
int EscriuClauSimbolitzacio(const char *valor, const char *seccio, const char *subseccio, const char *prefix,
                            const char *clau, int mante_buit_o_automatic, const char *desti)
{
    std::string s = subseccio ? std::string(seccio) + ":" + subseccio : std::string(seccio);
    std::string nom = ClauClausMapa(prefix, clau);
    const char *v = valor ? valor : "";
    if (mante_buit_o_automatic && (EsTextBlanc(v) || EsAutomatic(v))) {
        EscriuCadenaINI(s.c_str(), nom.c_str(), v, desti);
        return 0;
    }
    char cami[kCamiClausMapa];
    CopiaCadenaAcotada(cami, v, sizeof cami);
    if (std::strlen(v) < kCamiClausMapa) Relatiu(CarpetaClausMapa(desti), cami);
    EscriuCadenaINI(s.c_str(), nom.c_str(), cami, desti);
    return 0;
}

// The palette is handled first, so when no band matches, the result is 1 and the title stays
// empty. A REL without a palette key is no failure: the palette is left empty and the title is
// still read.
int DonaPaletaITitolCapa(char *paleta, char *titol, const char *fitxer_dades)
{
    if (paleta) paleta[0] = 0;
    if (titol) titol[0] = 0;
    char sufix[16];
    const char *nom_rel = DonaNomFitxerREL(fitxer_dades, sufix, 1);
    if (!nom_rel || EsTextBlanc(nom_rel)) return 1;
    std::string rel = nom_rel;
    if (paleta) {
        char banda[kCamiClausMapa];
        if (!DonaNomBandaDeFitxerREL(banda, nullptr, fitxer_dades, rel.c_str())[0]) return 1;
        // Looks in the band's own subsection before the general section; a relative palette comes
        // back joined to the REL's folder.
        if (LlegeixClauSimbolitzacio(paleta, "COLOR_TEXT", banda, "Color_", "Paleta", 1, 1, rel.c_str()) != 0)
            paleta[0] = 0;
    }
    if (titol) LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", titol, 255, rel.c_str());
    return 0;
}

namespace {

void EscriuRelatiuAlMapa(const char *mapa, const char *seccio, const char *clau, const char *fitxer)
{
    char cami[kCamiClausMapa];
    CopiaCadenaAcotada(cami, fitxer ? fitxer : "", sizeof cami);
    // An empty name stays empty instead of being turned into a path.
    if (cami[0]) Relatiu(CarpetaClausMapa(mapa), cami);
    EscriuCadenaINI(seccio, clau, cami, mapa);
}

} // namespace

int EscriuMapaRasterRGB(const char *mapa, const char *vermell, const char *verd, const char *blau, const char *titol,
                        const ENVOLUPANT *vista)
{
    EscriuCadenaINI("DOCUMENT", "Titol", titol ? titol : "", mapa);
    EscriuRelatiuAlMapa(mapa, "RASTER_RGB_1", "FitxerR", vermell);
    EscriuRelatiuAlMapa(mapa, "RASTER_RGB_1", "FitxerG", verd);
    EscriuRelatiuAlMapa(mapa, "RASTER_RGB_1", "FitxerB", blau);
    return EscriuVistaMapa(vista, vista, mapa);
}

int EscriuMapaRaster(const char *mapa, const char *raster, const char *paleta, const char *titol,
                     const ENVOLUPANT *vista)
{
    EscriuCadenaINI("DOCUMENT", "Titol", titol ? titol : "", mapa);
    EscriuRelatiuAlMapa(mapa, "RASTER_1", "Fitxer", raster);
    if (paleta && paleta[0]) {
        // The automatic value is no path, so it is written without being made relative.
        if (EsAutomatic(paleta)) EscriuCadenaINI("RASTER_1", "Paleta", paleta, mapa);
        else EscriuRelatiuAlMapa(mapa, "RASTER_1", "Paleta", paleta);
    }
    return EscriuVistaMapa(vista, vista, mapa);
}

// Translates a field number through the field's name: if the key holds "2", old field 2 is AREA
// and AREA is field 5 in the new table, the key becomes "5". Run it once per key, since a second
// run would take 5 for an old number.
int ReindexaCampClau(const char *seccio, const char *prefix, const char *clau, const char *fitxer, const BDXP *nova,
                     const BDXP *antiga)
{
    std::string nom = ClauClausMapa(prefix, clau);
    char valor[kValor];
    LlegeixCadenaINI(seccio, nom.c_str(), "", valor, sizeof valor, fitxer);
    if (EsTextBlanc(valor)) return 0;
    const char *p = valor;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) return 0;
    uint64_t numero = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        numero = numero * 10 + uint64_t(*p - '0');
        // Checked at each digit, so the 64-bit sum cannot overflow however long the number is.
        if (numero > UINT32_MAX) return 0;
    }
    while (*p == ' ' || *p == '\t') p++;
    // Only a lone number inside the old table is translated. A field name such as "AREA", or "3a",
    // stops the digit loop early and is left as it is.
    if (*p || numero >= antiga->ncamps) return 0;
    int32_t nou = CercaIndexCamp(nova, -1, antiga->Camp[numero].NomCamp);
    // A field that the new table lacks keeps its old number in the key.
    if (nou < 0) return 0;
    EscriuCadenaINI(seccio, nom.c_str(), std::to_string(nou).c_str(), fitxer);
    return 0;
}

// The type of the old vector gives the letter for both: riu.arc leads to riuA.rel and riuA.dbf.
// Other extensions have nothing to renumber.
int ReindexaCampsSimbolitzacio(const char *seccio, const char *fitxer, const char *vector_nou,
                               const char *vector_antic)
{
    char ext[8];
    DonaExtensioFitxer(ext, sizeof ext, vector_antic);
    char lletra;
    if (_stricmp(ext, "pnt") == 0) lletra = 'T';
    else if (_stricmp(ext, "arc") == 0) lletra = 'A';
    else if (_stricmp(ext, "pol") == 0) lletra = 'P';
    else if (_stricmp(ext, "nod") == 0) lletra = 'N';
    else return 0;
    auto nom = [lletra](const char *vector, const char *extensio) {
        char base[kCamiClausMapa];
        TreuExtensio(base, sizeof base, vector);
        return std::string(base) + lletra + extensio;
    };
    std::string rel_nou = nom(vector_nou, ".rel");
    if (EsVersioREL4(rel_nou.c_str())) return 0;
    BDXP *antiga = LlegeixCapcaleraBDXP(nom(vector_antic, ".dbf").c_str(), 0);
    BDXP *nova = antiga ? LlegeixCapcaleraBDXP(nom(vector_nou, ".dbf").c_str(), 0) : nullptr;
    // The new table is opened only after the old one, so here nova is null in both cases and only
    // antiga may need releasing.
    if (!antiga || !nova) {
        TancaIAlliberaBDXP(antiga);
        return 1;
    }
    ReindexaCampClau(seccio, nullptr, "CampTextOQueIndexaColor", fitxer, nova, antiga);
    for (const char *prefix : kPrefixosSimbolitzacio)
        ReindexaCampClau(seccio, prefix, "CampTextOQueIndexaColor", fitxer, nova, antiga);
    TancaIAlliberaBDXP(nova);
    TancaIAlliberaBDXP(antiga);
    return 0;
}
