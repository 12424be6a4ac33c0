// The value getters' convention (a new heap text or CadenaBuidaMD) and the getters of the layer's kind:
// data model, spatial representation, object kind, topology level, object counts and raster dimensions.
#include "mdhtml/htm_md_valors.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_format.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"
#include "vector/LibTop.h"
#include "vector/escriumd_tin.h"
#include "vector/lectvec.h"

namespace {

// Both ids are used by several getters below: 1126 answers for per-band keys outside a band table
// and for object kinds without a name, 1162 is the note that CopiaValorAmbNotaModal appends.
const uint16_t kNoAplicableHtmMdValors = 1126, kNotaModalHtmMdValors = 1162;

// A null record counts as having no table, so callers may read md's fields right after this test
// without a null check of their own.
bool TeTaulaPrincipal(const METADADES_CAPA *md) { return md && md->taula.TipusBD != BD_CAP; }

// The band of a per-band key: "Not applicable" outside a band table, empty without a table descriptor or
// for a band beyond the count; else null with *b set.
char *ComprovaBandaHtmMdValors(const METADADES_CAPA *md, uint32_t banda, int llengua, const DESCRIPCIO_BANDA **b)
{
    *b = nullptr;
    if (!md || !md->taula.descriptor) return CadenaBuidaMD;
    if (md->taula.TipusBD != BD_BANDES) return CopiaMissatgeMD(kNoAplicableHtmMdValors, llengua);
    const BD_GENERICA *bd = DonaBandesCapa(md);
    // Bands count from 0: with nBandes 3, bands 0 to 2 pass and 3 gives the empty text.
    if (banda >= bd->nBandes || !bd->banda) return CadenaBuidaMD;
    *b = &bd->banda[banda];
    return nullptr;
}

// The data name of a layer: the REL's own name when it has one of its own, as the record keeps it.
std::string NomDades(const METADADES_CAPA *md, const char *nom_fitxer_dades)
{
    // Both conditions are needed: the record must hold a REL name and the data file must have a
    // REL of its own; otherwise the caller's name is used unchanged.
    if (md->FitxerRELPropi[0] && TeFitxerRELPropi(nom_fitxer_dades)) return md->FitxerRELPropi;
    return nom_fitxer_dades;
}

// The element file beside a REL: its name without extension and kind letter, with the REL's data extension.
std::string FitxerElementsDeREL(const std::string &rel, bool mostra)
{
    const char *ext = DonaExtensioDeNomREL(rel.c_str(), mostra ? 1 : 0);
    if (!ext) return "";
    size_t punt = rel.find_last_of('.');
    size_t barra = rel.find_last_of("\\/");
    std::string base = rel;
    // A dot counts as the start of the extension only after the last separator; in
    // "C:\dades.v2\riusA" the dot belongs to the folder and nothing is cut.
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) base.erase(punt);
    // With the extension gone, the last character is the kind letter: "riusA.rel" became "riusA"
    // and now becomes "rius", ready for the data extension.
    if (!base.empty()) base.pop_back();
    return base + ext;
}

// A nonzero llegible gives the translated message of the row, zero the ISO code name, such as
// "vector", which does not depend on the language.
char *TextCodi(const CODI_ISO_19115 &fila, int llegible, int llengua)
{
    return llegible ? CopiaMissatgeMD(fila.IdMissatge, llengua) : CopiaValorMD(fila.NomISO);
}

// Callers pick a row by its position, not by the code in its second column: 0 is vector, 1 grid
// and 2 tin, though tin's code is 4. Reordering the rows would change the answers of
// DonaTipusRepresentacioEspacial.
const CODI_ISO_19115 kRepresentacio[] = {{6376, 1, "vector"}, {6377, 2, "grid"}, {6379, 4, "tin"}};
// Picked by position too: DonaNivellTopologia takes row 0 when no topology is found, 1 for arcs
// with topology and 2 for polygons with it.
const CODI_ISO_19115 kTopologia[] = {{6364, 1, "geometryOnly"}, {6366, 3, "planarGraph"},
                                     {6367, 4, "fullPlanarGraph"}};
// DonaTipusObjecteGeometric picks by position here: row 0 for arcs, 1 for points and nodes, 2 for
// polygons.
const CODI_ISO_19115 kGeometric[] = {{6361, 3, "curve"}, {6357, 4, "point"}, {6363, 6, "surface"}};

// Takes 64 bits so that callers can widen first and then subtract or multiply without overflow.
char *EnterDecimal(int64_t valor) { return CopiaValorMD(FormataText("%" PRId64, valor).c_str()); }

} // namespace

char *CopiaMissatgeMD(uint16_t id, int llengua) { return CopiaValorMD(stb(0, id, llengua)); }

char *CopiaValorMD(const std::string &text) { return CopiaValorMD(text.c_str()); }

// An empty outcome is the shared CadenaBuidaMD and not a heap "", so callers can return the result
// straight on and AlliberaValorMD can tell the two apart by the pointer.
char *CopiaValorMD(const char *text)
{
    if (!text || !text[0]) return CadenaBuidaMD;
    char *c = strdup(text);
    if (!c) {
        MostraErrorMancaMemoria();
        return CadenaBuidaMD;
    }
    return c;
}

void AlliberaValorMD(char *text)
{
    // The pointers are compared, not the contents, because the shared text did not come from the
    // heap and must not reach free.
    if (text && text != CadenaBuidaMD) free(text);
}

uint32_t DonaNombreBandesMD(const METADADES_CAPA *md)
{
    const BD_GENERICA *bd = DonaBandesCapa(md);
    return bd ? bd->nBandes : 1;
}

// Takes ownership of valor: after the call the caller may use only the returned pointer, since the
// text may have moved or been freed.
char *CopiaValorAmbNotaModal(char *valor, const METADADES_CAPA *md, int llengua)
{
    if (!valor || !TeContingutText(valor) || DonaNombreBandesMD(md) <= 1) return valor;
    const char *nota = stb(1, kNotaModalHtmMdValors, llengua);
    size_t llarg = strlen(valor);
    // The shared empty text cannot be given to realloc; null makes realloc allocate a new block
    // instead.
    char *text = valor == CadenaBuidaMD ? nullptr : valor;
    // The 1 is the joining space. A value of 4 characters and a note of 12 need 17, and the
    // allocation adds one byte for the terminator.
    size_t nou = llarg + 1 + strlen(nota);
    char *r = static_cast<char *>(realloc(text, nou + 1));
    if (!r) {
        // A failed realloc leaves the old block allocated, so it is freed here before the shared
        // text replaces it.
        AlliberaValorMD(valor);
        return CadenaBuidaMD;
    }
    // The space overwrites the old terminator and strcpy writes the new one at the end of the
    // note.
    r[llarg] = ' ';
    strcpy(r + llarg + 1, nota);
    return r;
}

// The count is that of the whole layer; with amb_nota it goes through CopiaValorAmbNotaModal,
// which changes it only when the layer has more than one band.
char *DonaNombreColumnesCapa(const METADADES_CAPA *md, int amb_nota, int llengua)
{
    if (!md) return CadenaBuidaMD;
    char *t = EnterDecimal(md->VisioGeneral.AspectesTecnics.columns);
    return amb_nota ? CopiaValorAmbNotaModal(t, md, llengua) : t;
}

char *DonaNombreFilesCapa(const METADADES_CAPA *md, int amb_nota, int llengua)
{
    if (!md) return CadenaBuidaMD;
    char *t = EnterDecimal(md->VisioGeneral.AspectesTecnics.rows);
    return amb_nota ? CopiaValorAmbNotaModal(t, md, llengua) : t;
}

// 1024 columns give "1023", the highest index when counting from 0. The count is widened before
// the subtraction, so that cannot overflow.
char *DonaNombreColumnesMenysU(const METADADES_CAPA *md)
{
    return md ? EnterDecimal(int64_t(md->VisioGeneral.AspectesTecnics.columns) - 1) : CadenaBuidaMD;
}

char *DonaNombreFilesMenysU(const METADADES_CAPA *md)
{
    return md ? EnterDecimal(int64_t(md->VisioGeneral.AspectesTecnics.rows) - 1) : CadenaBuidaMD;
}

// Gives the highest column and row indices as a pair whose order depends on the units. For 100
// columns and 50 rows the text is "99 49", but "49 99" when the units are degrees, where the row
// axis goes first.
char *DonaMidaGML(const METADADES_CAPA *md)
{
    if (!md) return CadenaBuidaMD;
    int64_t c = int64_t(md->VisioGeneral.AspectesTecnics.columns) - 1;
    int64_t f = int64_t(md->VisioGeneral.AspectesTecnics.rows) - 1;
    bool graus = _stricmp(md->SRH.unitats, "deg") == 0;
    return CopiaValorMD(FormataText("%" PRId64 " %" PRId64, graus ? f : c, graus ? c : f).c_str());
}

// The per-band getters share this pattern: a non-null answer from ComprovaBandaHtmMdValors is
// already the final result, and b may be read only after a null one.
char *DonaNombreColumnesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdValors(md, banda, llengua, &b)) return r;
    return EnterDecimal(b->columnes);
}

char *DonaNombreFilesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdValors(md, banda, llengua, &b)) return r;
    return EnterDecimal(b->files);
}

char *DonaNombreObjectesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdValors(md, banda, llengua, &b)) return r;
    // Each factor is widened before multiplying: 50000 by 50000 is 2500000000, which does not fit
    // in a signed 32-bit integer.
    return EnterDecimal(int64_t(b->columnes) * int64_t(b->files));
}

// Type 3 is a fixed text that ignores the language; an unknown type gives the empty text.
char *DonaTipusFitxer(int tipus_fitxer, int llengua)
{
    switch (tipus_fitxer) {
    case 1: return CopiaMissatgeMD(1164, llengua);
    case 2: return CopiaMissatgeMD(1165, llengua);
    case 3: return CopiaValorMD("pack binary");
    default: return CadenaBuidaMD;
    }
}

// Rasters are answered first, whatever the other arguments. The rest start from a base message,
// the same for both branches when general is set, and gain a 2D or 3D note in brackets only when
// dimensio is set and a file can be examined.
char *DonaModelDeDadesCapa(const METADADES_CAPA *md, int llengua, int general, int dimensio,
                           const char *nom_fitxer_dades)
{
    if (!TeTaulaPrincipal(md)) return CadenaBuidaMD;
    char tipus = md->VisioGeneral.objects;
    if (tipus == 'I') return CopiaMissatgeMD(1149, llengua);
    std::string text;
    if (md->taula.TipusBD == BD_BANDES) {
        text = stb(0, general ? 1152 : 1157, llengua);
        const BD_GENERICA *bd = DonaBandesCapa(md);
        // In a band table the first band's file decides the dimension for the whole layer;
        // nom_fitxer_dades only has to be non-null here and its content is not used.
        if (dimensio && nom_fitxer_dades && bd && bd->nBandes > 0 && bd->banda && bd->banda[0].NomFitxer)
            text += FormataText(" (%s)", stb(0, EsVector3D(bd->banda[0].NomFitxer, false) ? 50220 : 50250, llengua));
    } else if (tipus == 'T' || tipus == 'A' || tipus == 'N' || tipus == 'P') {
        text = stb(0, general ? 1152 : 1156, llengua);
        if (dimensio && nom_fitxer_dades && md->hierarchyLevel == MD_SCOPE_DATASET) {
            std::string fitxer = FitxerElementsDeREL(NomDades(md, nom_fitxer_dades), false);
            // Without the element file on disk the dimension is unknown, and the text goes out
            // without a note rather than with a guess.
            if (!fitxer.empty() && AccesFitxer(fitxer.c_str(), 0) == 0) {
                if (EsFitxerVector3D(fitxer.c_str()) != 0) {
                    const char *d3 = stb(0, 50220, llengua);
                    // TIN is tested only for polygons already found to be 3D; a 2D polygon layer
                    // just gets the 2D note.
                    if (tipus == 'P' && EsPoligonsTIN(md, fitxer.c_str())) text += FormataText(" (%s, TIN)", d3);
                    else text += FormataText(" (%s)", d3);
                } else {
                    text += FormataText(" (%s)", stb(0, 50250, llengua));
                }
            }
        }
    } else {
        return CadenaBuidaMD;
    }
    return CopiaValorMD(text.c_str());
}

// The answer is a row of kRepresentacio that starts at vector. Only 'I' moves it to grid, and only
// a polygon layer outside band tables, with opcio_claus set and a TIN found in its file, moves it
// to tin.
char *DonaTipusRepresentacioEspacial(const METADADES_CAPA *md, const char *nom_fitxer_dades, int opcio_claus,
                                     int llengua, int llegible)
{
    if (!TeTaulaPrincipal(md)) return CadenaBuidaMD;
    char tipus = md->VisioGeneral.objects;
    bool bandes = md->taula.TipusBD == BD_BANDES;
    int fila = 0; // vector
    if (tipus == 'I') {
        fila = 1;
    } else if (!bandes && tipus != 'T' && tipus != 'A' && tipus != 'N' && tipus != 'P') {
        // A series may lack a known object kind and still be called vector; any other level with
        // an unknown kind has no answer.
        if (md->hierarchyLevel != MD_SCOPE_SERIES) return CadenaBuidaMD;
    } else if (tipus == 'P' && !bandes && opcio_claus && nom_fitxer_dades &&
               !EsCapaDeGeoDatabaseSDE(nom_fitxer_dades) && !EsCapaDeGeoDatabaseODBC_SDO(nom_fitxer_dades)) {
        std::string dades = NomDades(md, nom_fitxer_dades);
        size_t punt = dades.find_last_of('.');
        size_t barra = dades.find_last_of("\\/");
        if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) dades.erase(punt);
        if (!dades.empty()) dades.pop_back();
        // The ".pol" name is built here directly, without asking for the REL's data extension:
        // "parcelesP.rel" gives "parceles.pol".
        if (EsPoligonsTIN(md, (dades + ".pol").c_str())) fila = 2;
    }
    return TextCodi(kRepresentacio[fila], llegible, llengua);
}

char *DonaTipusObjecteCapa(const METADADES_CAPA *md, int llengua, int llarg, const char *nom_fitxer_dades)
{
    if (!md) return CadenaBuidaMD;
    char tipus = md->VisioGeneral.objects;
    if (md->taula.TipusBD == BD_BANDES) {
        if (tipus == 'I') return CopiaMissatgeMD(1065, llengua);
        // The ids differ from those of layers without a band table: arcs use 1160 instead of 1158,
        // and nodes have none, so 'N' falls to "not applicable" here but gives 1161 below.
        uint16_t id = tipus == 'T' ? 1159 : tipus == 'A' ? 1160 : tipus == 'P' ? 1127 : kNoAplicableHtmMdValors;
        std::string text = stb(0, id, llengua);
        if (llarg) text += FormataText(" %s", stb(1, 50277, llengua));
        return CopiaValorMD(text.c_str());
    }
    uint16_t id = tipus == 'T' ? 1159 : tipus == 'A' ? 1158 : tipus == 'N' ? 1161 : tipus == 'P' ? 1127 : 0;
    if (!id) return CopiaMissatgeMD(kNoAplicableHtmMdValors, llengua);
    std::string text = stb(0, id, llengua);
    if (llarg && nom_fitxer_dades && md->hierarchyLevel == MD_SCOPE_DATASET) {
        std::string fitxer = FitxerElementsDeREL(NomDades(md, nom_fitxer_dades), false);
        if (!fitxer.empty() && AccesFitxer(fitxer.c_str(), 0) == 0) {
            FILE *f = ObreFitxer(fitxer.c_str(), "rb");
            CAPCALERA_VECTOR cap{};
            size_t punt = fitxer.find_last_of('.');
            int llegit = f ? LlegeixCapcaleraVector(f, fitxer.c_str() + punt, &cap) : 1;
            if (f) fclose(f);
            if (!f || llegit != 0) {
                MostraMissatgeErrorId(20, fitxer.c_str());
            } else {
                bool b0 = cap.flags & 0x01, b3 = cap.flags & 0x08, b6 = cap.flags & 0x40;
                // Bits 0, 3 and 6 of the header flags choose the note. Flags 0x09 set bits 0 and 3
                // but not 6 and give 50299; with bit 0 clear, bit 6 makes no difference, so 0x40
                // gives 50277 just as 0 does.
                uint16_t nota = b0 ? (b3 ? (b6 ? 51900 : 50299) : (b6 ? 51901 : 50276)) : (b3 ? 50275 : 50277);
                text += FormataText(" (%s)", stb(1, nota, IDIOMA_ACTUAL));
            }
        }
    }
    return CopiaValorMD(text.c_str());
}

char *DonaNivellTopologia(const METADADES_CAPA *md, const char *nom_fitxer_dades, int llegible, int llengua)
{
    if (!md) return CadenaBuidaMD;
    char tipus = md->VisioGeneral.objects;
    if (tipus == 'I') return CadenaBuidaMD;
    if (md->taula.TipusBD == BD_BANDES || tipus == 'T' || tipus == 'N') return TextCodi(kTopologia[0], llegible, llengua);
    if (tipus != 'A' && tipus != 'P') return CadenaBuidaMD;
    // Row 0, geometryOnly, stays as the answer when the level is not a dataset, the file cannot be
    // opened, its header cannot be read or its bit 0 is clear.
    int fila = 0;
    if (nom_fitxer_dades && md->hierarchyLevel == MD_SCOPE_DATASET) {
        std::string fitxer = FitxerElementsDeREL(NomDades(md, nom_fitxer_dades), false);
        FILE *f = fitxer.empty() ? nullptr : ObreFitxer(fitxer.c_str(), "rb");
        if (f) {
            CAPCALERA_VECTOR cap{};
            size_t punt = fitxer.find_last_of('.');
            if (LlegeixCapcaleraVector(f, fitxer.c_str() + punt, &cap) == 0 && (cap.flags & 0x01))
                fila = tipus == 'A' ? 1 : 2;
            fclose(f);
        }
    }
    return TextCodi(kTopologia[fila], llegible, llengua);
}

// Decided by the object letter alone, with no file read; rasters and unknown kinds give the empty
// text.
char *DonaTipusObjecteGeometric(const METADADES_CAPA *md, int llegible, int llengua)
{
    if (!md) return CadenaBuidaMD;
    switch (md->VisioGeneral.objects) {
    case 'T':
    case 'N': return TextCodi(kGeometric[1], llegible, llengua);
    case 'A': return TextCodi(kGeometric[0], llegible, llengua);
    case 'P': return TextCodi(kGeometric[2], llegible, llengua);
    default: return CadenaBuidaMD;
    }
}

char *DonaNombreObjectesCapa(const METADADES_CAPA *md, const char *nom_fitxer_dades, int llengua)
{
    if (!TeTaulaPrincipal(md) || md->hierarchyLevel != MD_SCOPE_DATASET) return CadenaBuidaMD;
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    if (md->VisioGeneral.objects == 'I') {
        // Rasters count their cells, in 64 unsigned bits: 100000 by 100000 gives 10000000000,
        // beyond 32 bits.
        uint64_t n = uint64_t(uint32_t(at.columns)) * uint64_t(uint32_t(at.rows));
        return CopiaValorAmbNotaModal(CopiaValorMD(FormataText("%" PRIu64, n).c_str()), md, llengua);
    }
    if (md->hierarchyLevelName == NIVELL_CAPA_FULL_PNT_DE_TAULA) return CadenaBuidaMD;
    // The feature count of a spatial database's layer lives in that database's own context, which this
    // module does not read.
    if (md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE) return CadenaBuidaMD;
    std::string fitxer;
    const BD_GENERICA *bd = DonaBandesCapa(md);
    if (bd) {
        // A band table uses the first band's file and does not fall back on nom_fitxer_dades when
        // that band has no name.
        if (bd->nBandes > 0 && bd->banda && bd->banda[0].NomFitxer) fitxer = bd->banda[0].NomFitxer;
    } else if (nom_fitxer_dades) {
        fitxer = FitxerElementsDeREL(NomDades(md, nom_fitxer_dades), true);
    }
    if (fitxer.empty()) return CadenaBuidaMD;
    int n = DonaNombreElementsVector(fitxer.c_str());
    // INT_MAX is the reader's sign that there is no count, so it must not be printed as one.
    if (n == INT_MAX) return CadenaBuidaMD;
    return CopiaValorMD(FormataText("%u", unsigned(n)).c_str());
}

namespace {

char *ResolucioEscanneig(double valor, const METADADES_CAPA *md, int llengua, bool amb_nota)
{
    // A resolution this close to 0 counts as not given and leaves the field empty instead of
    // showing 0.
    if (std::fabs(valor) < 1e-9) return CadenaBuidaMD;
    char *t = CopiaTextReal(valor);
    return amb_nota ? CopiaValorAmbNotaModal(t, md, llengua) : t;
}

} // namespace

char *DonaResolucioEscanneigX(const METADADES_CAPA *md, int llengua)
{
    return md ? ResolucioEscanneig(md->VisioGeneral.AspectesTecnics.ResolucioEscanneig_DPI, md, llengua, true)
              : CadenaBuidaMD;
}

char *DonaResolucioEscanneigY(const METADADES_CAPA *md, int llengua)
{
    return md ? ResolucioEscanneig(md->VisioGeneral.AspectesTecnics.ResolucioEscanneig_Y_DPI, md, llengua, true)
              : CadenaBuidaMD;
}

char *DonaResolucioEscanneigXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdValors(md, banda, llengua, &b)) return r;
    // The value is the band's own, so it goes without the modal note that the layer getters add.
    return ResolucioEscanneig(b->ResolucioEscanneigX, md, llengua, false);
}

char *DonaResolucioEscanneigYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdValors(md, banda, llengua, &b)) return r;
    return ResolucioEscanneig(b->ResolucioEscanneigY, md, llengua, false);
}

char *DonaZExtremCapa(const METADADES_CAPA *md, const char *nom_fitxer_dades, int minim)
{
    if (!md) return CadenaBuidaMD;
    // These starting values lie outside any plausible height, so a range that the reader left
    // untouched can be recognised at the end.
    const double inici_minim = 1e300, inici_maxim = -1e300;
    double z_minim = inici_minim, z_maxim = inici_maxim;
    // A spatial database keeps its Z range in its own context, which this module does not read; a point
    // layer made from a table, or a record that is not a layer, has no file to read.
    if (md->hierarchyLevel != MD_SCOPE_DATASET || md->hierarchyLevelName == NIVELL_CAPA_FULL_PNT_DE_TAULA ||
        md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE || !nom_fitxer_dades)
        return CadenaBuidaMD;
    char rel[MAX_PATH];
    CopiaCadenaAcotada(rel, NomDades(md, nom_fitxer_dades).c_str(), sizeof rel);
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    LlistaFitxersDadesDeREL(rel, nullptr, &llista, &n, 0);
    // Frees the list on every return below; primer points into it, so the list has to live until
    // the function ends.
    std::unique_ptr<NOM_FITXER_REL, decltype(&free)> allibera(llista, &free);
    if (!llista || n == 0) return CadenaBuidaMD;
    const char *primer = llista[0];
    const char *sufix = DonaSufixRELDeNomREL(rel, 0);
    // The "V.rel" suffix chooses the reader: such layers are opened as text and read by
    // DonaRangZVec, all others by DonaRangZCapa from the file name.
    if (sufix && _stricmp(sufix, "V.rel") == 0) {
        if (EsVector3D(primer, false) == 0) return CadenaBuidaMD;
        FILE *f = ObreFitxer(primer, "rt");
        if (!f) return CadenaBuidaMD;
        int r = DonaRangZVec(f, &z_minim, &z_maxim);
        fclose(f);
        if (r != 0 || std::isinf(z_minim) || std::isinf(z_maxim)) return CadenaBuidaMD;
    } else {
        if (md->VisioGeneral.objects == 'I' || EsFitxerVector3D(primer) == 0) return CadenaBuidaMD;
        if (DonaRangZCapa(primer, &z_minim, &z_maxim) != 0) return CadenaBuidaMD;
    }
    double valor = minim ? z_minim : z_maxim, inici = minim ? inici_minim : inici_maxim;
    // The chosen end still at its start value means that no Z was read; without this test 1e300
    // would be printed as a height.
    if (DoublesIguals(valor, inici)) return CadenaBuidaMD;
    return CopiaTextReal(valor);
}
