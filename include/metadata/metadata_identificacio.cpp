// Identification and technical-aspect keys of a plain REL: the documentary database, the code, the titles
// in each language slot, the graphic overviews, the alternative location and base, the raster size, scan
// resolution and JPEG quality, and the technical comments.
#include "metadata/metadata_seccions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "metadata/odbc_dbf_citacio.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_comu.h"
#include "metadata/srhciclat.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/nomrel.h"

namespace {

const char *const kIdentificacioMD = "IDENTIFICATION";
const char *const kVisioMD = "OVERVIEW";
// Stands in the REL in place of a title that is to be fetched from the documentary database; it is
// matched whole and with case.
const char *const kTitolBDDocumental = "#BD_DOCUMENTAL#";
// Every ending a title key may have, the bare key included; used to clear the old titles before
// writing.
const char *const kSufixosTitol[] = {"", "_cat", "_spa", "_eng", "_alt"};
// Graphic-overview sections past the last item are deleted up to this many.
#define MAX_VISIONS_ESBORRADES 10000

// A failed write: message 40 naming the REL.
int FallaEscripturaMD(const char *rel)
{
    MostraMissatgeErrorId(40, rel);
    return ESCRIU_MD_ERROR_ESCRIPTURA;
}

// A null valor leaves the key out of the REL. The result can be returned as it is, since the user
// has already been told.
int EscriuOFallaMD(const char *rel, const char *seccio, const char *clau, const char *valor)
{
    return EscriuClauMD(rel, seccio, clau, valor) ? FallaEscripturaMD(rel) : 0;
}

// The list must end in a null pointer, which is what stops the loop.
bool TeExtensioDeLlistaMetadataIdentificacio(const char *nom, const char *const *extensions)
{
    for (; *extensions; extensions++)
        if (TeExtensio(nom, *extensions)) return true;
    return false;
}

// For reading: when all the bands have one of these extensions, size and resolution are sought in
// the image headers.
const char *const kImatgesComunes[] = {"jpg", "jpeg", "png", "gif", "bmp", "tiff", "tif", nullptr};
// For writing: bands all of these types get neither size nor scan resolution keys.
const char *const kImatgesWeb[] = {"jpg", "jpeg", "png", "gif", nullptr};
// For writing: bands all of these types get no columns or rows, but their scan resolution is still
// written.
const char *const kImatgesComprimides[] = {"jp2", "j2c", "jpc", "sid", "ecw", "tiff", "tif", nullptr};

} // namespace

// The record's band table comes first; the REL is consulted when there is no such table or none of
// its bands names a file. md may be null, which goes straight to the REL. The names are copies, so
// they outlive the record.
std::vector<std::string> FitxersBandesMD(const char *rel, const METADADES_CAPA *md)
{
    std::vector<std::string> noms;
    if (md && md->taula.TipusBD == BD_BANDES && md->taula.descriptor) {
        const BD_GENERICA *bd = (const BD_GENERICA *)md->taula.descriptor;
        for (uint32_t i = 0; bd->banda && i < bd->nBandes; i++)
            if (bd->banda[i].NomFitxer) noms.push_back(bd->banda[i].NomFitxer);
        if (!noms.empty()) return noms;
    }
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    // A result of 2 means no names are taken; the list is freed in either case.
    if (LlegeixFitxersBandesDeREL(&llista, &n, rel) != 2)
        for (uint32_t i = 0; llista && i < n; i++) noms.push_back(llista[i]);
    free(llista);
    return noms;
}

namespace {

// An empty list gives false, not true: a raster whose bands are unknown is thus handled through
// the size keys of the REL, both on reading and on writing.
bool TotsAmbExtensio(const std::vector<std::string> &noms, const char *const *extensions)
{
    if (noms.empty()) return false;
    for (const std::string &n : noms)
        if (!TeExtensioDeLlistaMetadataIdentificacio(n.c_str(), extensions)) return false;
    return true;
}

// "%ld", at least 1; else message 398 and false.
bool LlegeixMidaRasterMD(const char *rel, const char *clau, int32_t *valor)
{
    char v[13];
    LlegeixClauMD(rel, SECCIO_ASPECTES_TECNICS_REL, clau, "", v, sizeof v);
    // What "%ld" followed by nothing reads: blanks, a sign and decimal digits, and the end of the text.
    char *fi = nullptr;
    long x = strtol(v, &fi, 10);
    // The first test rejects a text without digits and the second one with something after them:
    // "400" is taken, while "", "400x" and "0" are reported.
    if (fi != v && !*fi && x >= 1 && x <= INT32_MAX) {
        *valor = (int32_t)x;
        return true;
    }
    MostraValorErroniMD(v, clau, SECCIO_ASPECTES_TECNICS_REL, rel);
    *valor = 0;
    return false;
}

// A scan resolution that is not at least 0 is reported and becomes 0.
bool ComprovaResolucioEscanneigMD(const char *rel, const char *clau, double *valor)
{
    // Written as "at least 0" rather than "not below 0" so that a NaN, for which the comparison is
    // false, is reported too.
    if (*valor >= 0) return true;
    MostraValorErroniMD(TextDecimalSenseZeros(*valor).c_str(), clau, SECCIO_ASPECTES_TECNICS_REL, rel);
    *valor = 0;
    return false;
}

// An alternative location or base: a present key, even an empty one, is kept as a copy.
int LlegeixTextAlternatiuMD(const char *rel, const char *clau, char **desti)
{
    char *text = nullptr;
    // An absent key (0) leaves the previous text in place, and so does a failed read.
    int p = LlegeixTextLlargPresentN2(rel, SECCIO_ASPECTES_TECNICS_REL, clau, &text);
    if (p < 0) return MD_VALOR_ERRONI;
    if (p > 0) {
        // The text just read passes to the record, which becomes responsible for freeing it.
        free(*desti);
        *desti = text;
    }
    return 0;
}

// Limits x to xifres significant digits and then drops the zeros that end its decimals, so a round
// value is written short.
std::string TextRealXifresMD(double x, int xifres)
{
    char b[64];
    RealACadenaXifresSignificatives(b, xifres, x);
    TreuZerosDecimalsFinals(b);
    return b;
}

} // namespace

// Sorts out what kind of REL this is for the section readers that receive the result. For a
// dataset the object letter is the caller's; at other levels it is read from the REL and also
// stored in the record.
CLASSE_REL_MD ClasseRelMD(const char *rel, METADADES_CAPA *md, char lletra)
{
    CLASSE_REL_MD c{};
    const char *sufix = DonaSufixRELDeNomREL(rel, 0);
    // A name with no suffix letter can yield plain ".rel", which counts as no suffix. A dataset
    // without suffix is then classed as a table below.
    c.sufix = sufix && sufix[0] && _stricmp(sufix, ".rel") ? sufix[0] : 0;
    c.propi = !EsCadenaBuida(md->FitxerRELPropi);
    c.taula = md->hierarchyLevel == MD_SCOPE_DATASET && !c.sufix;
    c.lletra = lletra;
    if (md->hierarchyLevel != MD_SCOPE_DATASET) {
        char v[512];
        LlegeixClauMD(rel, kVisioMD, "objects", "", v, sizeof v);
        c.lletra = 0;
        // Just one letter of the set is valid: "I" is kept, while "IX" or "Z" gives the message
        // and leaves the letter at 0. An empty value and "V" also end as 0, but silently. Testing
        // v[0] first matters because strchr would find the terminating zero of the set.
        if (v[0] && (v[1] || !strchr("VTNAPI", v[0]))) {
            // In two steps: stb's text lives in a buffer that the formatting of the first message reuses.
            std::string t = FormataMissatge(398, v, "objects", kVisioMD, rel);
            t += stb(0, 528, IDIOMA_ACTUAL);
            MostraMissatgeError(t.c_str());
        } else if (v[0] != 'V')
            c.lletra = v[0];
        md->VisioGeneral.objects = c.lletra;
    }
    return c;
}

// Has to run before LlegeixExtentRelMD, which uses the size stored here. The alternative texts and
// technical comments are read for any level; size, resolution and JPEG quality just for a raster
// dataset whose record has no REL of its own set.
int LlegeixAspectesTecnicsRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags)
{
    int resultat = 0;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    bool conjunt = md->hierarchyLevel == MD_SCOPE_DATASET;
    if (conjunt && !c.taula && !c.propi) at.representacio = c.sufix == 'V' ? 2 : 1;
    resultat |= LlegeixTextAlternatiuMD(rel, "UbicacioAlternativa", &at.UbicacioAlternativa);
    resultat |= LlegeixTextAlternatiuMD(rel, "BaseAlternativa", &at.BaseAlternativa);
    if (conjunt && !c.propi && c.lletra == 'I') {
        // With a null record the names come from the REL alone.
        std::vector<std::string> bandes = FitxersBandesMD(rel, nullptr);
        // The sizes of image files come from their headers.
        bool imatges = TotsAmbExtensio(bandes, kImatgesComunes);
        // These pointers lead into the strings of bandes, which must stay unchanged until the call
        // below is over.
        std::vector<const char *> noms;
        for (const std::string &b : bandes) noms.push_back(b.c_str());
        // A result of 0 means the headers gave the values. If they could not be read, the loop
        // below falls back to the keys of the REL.
        bool de_capcaleres = imatges && !DonaMidesRasterDeCapcaleres(noms.data(), uint32_t(noms.size()), &at.columns,
                                                                     &at.rows, &at.ResolucioEscanneig_DPI,
                                                                     &at.ResolucioEscanneig_Y_DPI);
        for (const char *clau : {"columns", "rows"}) {
            if (de_capcaleres) break;
            int32_t *mida = clau[0] == 'c' ? &at.columns : &at.rows;
            // A REL without the key (one written for a record of no size) reads as size 0.
            if (!HiHaClauINI(SECCIO_ASPECTES_TECNICS_REL, clau, rel)) continue;
            // A bad size marks the result as an error, yet the other key is still read, so that
            // both problems are reported at once.
            if (!LlegeixMidaRasterMD(rel, clau, mida)) resultat |= MD_ERROR;
        }
        if (!imatges) {
            const char *s = SECCIO_ASPECTES_TECNICS_REL;
            at.ResolucioEscanneig_DPI = LlegeixDoubleINI(rel, s, "ResolucioEscanneig_DPI", 0, 15);
            if (!ComprovaResolucioEscanneigMD(rel, "ResolucioEscanneig_DPI", &at.ResolucioEscanneig_DPI))
                resultat |= MD_VALOR_ERRONI;
            // The default is the X resolution after its check: with X at 300 and no Y key, Y is
            // 300. EscriuAspectesTecnicsRelMD relies on this when it leaves out an equal Y.
            at.ResolucioEscanneig_Y_DPI = LlegeixDoubleINI(rel, s, "ResolucioEscanneig_Y_DPI", at.ResolucioEscanneig_DPI, 15);
            if (!ComprovaResolucioEscanneigMD(rel, "ResolucioEscanneig_Y_DPI", &at.ResolucioEscanneig_Y_DPI))
                resultat |= MD_VALOR_ERRONI;
        } else if (c.sufix == 'J') {
            char v[16];
            LlegeixClauMD(rel, SECCIO_ASPECTES_TECNICS_REL, "QualitatJPEG", "0", v, sizeof v);
            unsigned q = 0;
            char fi;
            // The extra %c catches trailing text: "75" converts one item and is taken, "75x"
            // converts two and is rejected. Values over 100 are refused as well, and so is "-5",
            // which %u turns into a huge number.
            if (sscanf(v, "%u%c", &q, &fi) == 1 && q <= 100)
                at.QualitatJPEG = (uint16_t)q;
            else {
                MostraValorErroniMD(v, "QualitatJPEG", SECCIO_ASPECTES_TECNICS_REL, rel);
                at.QualitatJPEG = 0;
                resultat |= MD_ERROR;
            }
        }
    }
    LlegeixComentarisTecnics(md, rel, flags);
    return resultat;
}

// FileIdentifier must already be in the record, as it replaces an empty code. Running out of
// memory stops the reading; a documentary database that cannot be opened just gives a message and
// is not stored.
int LlegeixIdentificacioRelMD(const char *rel, METADADES_CAPA *md, int flags)
{
    char bd[513];
    LlegeixClauMD(rel, SECCIO_METADADES_REL, "BD_Documental", "", bd, sizeof bd);
    if (bd[0]) {
        // Mode 4 asks whether the file can be read. The identifier within the database is read
        // only after this succeeds, since it means nothing without it.
        if (AccesFitxer(bd, 4) == 0) {
            free(md->BD_Documental);
            if (!(md->BD_Documental = strdup(bd))) {
                MostraMissatgeErrorId(264);
                return MD_SENSE_MEMORIA;
            }
            LlegeixClauMD(rel, SECCIO_METADADES_REL, "Id_BD_Documental", "", md->Id_BD_Documental,
                          sizeof md->Id_BD_Documental);
        } else
            MostraMissatgeErrorId(3, bd);
    }
    IDENTIFICACIO_MD &id = md->identificacio;
    LlegeixClauMD(rel, kIdentificacioMD, "code", "", id.code, sizeof id.code);
    if (!id.code[0]) CopiaCadenaAcotada(id.code, md->FileIdentifier, sizeof id.code);
    LlegeixClauMD(rel, kIdentificacioMD, "codeSpace", "", id.codeSpace, sizeof id.codeSpace);
    for (int i = 0; i < N_IDIOMES_MD; i++) {
        // Slots without a language keep whatever the record had.
        if (!SlotUsatN2(md, i)) continue;
        std::string clau = std::string("DatasetTitle") + DonaSufixIdioma(md, i, flags);
        LlegeixClauMD(rel, kIdentificacioMD, clau.c_str(), "", id.DatasetTitle[i], sizeof id.DatasetTitle[i]);
    }
    // A "#BD_DOCUMENTAL#" title is the documentary database's; one that cannot be had stays the marker.
    for (int i = 0; i < N_IDIOMES_MD && md->BD_Documental; i++) {
        // Slots after the first are looked up only when flag 0x0200 is given; otherwise their
        // marker stays.
        if (strcmp(id.DatasetTitle[i], kTitolBDDocumental) || (i && !(flags & 0x0200))) continue;
        // The database title arrives in slot 0 whichever slot asked for it, so the title there is
        // set aside first. If slot 0 holds "Rius" and slot 1 the marker, the call overwrites
        // "Rius", the new title is copied to slot 1 and "Rius" is put back. When slot 0 itself
        // asked, the new title stays.
        std::string propi = id.DatasetTitle[0];
        // On 2 there is no title to use: slot 0 is restored in case it was touched, and slot i
        // still holds the marker.
        if (OmpleCitacioDesDeBDDocumental(CITACIO_BD_TITOL, md, 0) == 2) {
            CopiaCadenaAcotada(id.DatasetTitle[0], propi.c_str(), sizeof id.DatasetTitle[0]);
            continue;
        }
        if (i) {
            CopiaCadenaAcotada(id.DatasetTitle[i], id.DatasetTitle[0], sizeof id.DatasetTitle[i]);
            CopiaCadenaAcotada(id.DatasetTitle[0], propi.c_str(), sizeof id.DatasetTitle[0]);
        }
    }
    return 0;
}

// Stops at the first key that fails to be written, so a failure can leave the REL with part of the
// new values. The clearing of old keys is not checked.
int EscriuIdentificacioRelMD(const char *rel, METADADES_CAPA *md, int flags)
{
    int r = 0;
    bool bd = md->BD_Documental && md->BD_Documental[0];
    r |= EscriuOFallaMD(rel, SECCIO_METADADES_REL, "BD_Documental", bd ? md->BD_Documental : nullptr);
    if (r) return r;
    // Without a database its identifier is dropped too, so the REL does not keep one that refers
    // to nothing.
    r |= EscriuOFallaMD(rel, SECCIO_METADADES_REL, "Id_BD_Documental",
                        bd && !EsCadenaBuida(md->Id_BD_Documental) ? md->Id_BD_Documental : nullptr);
    if (r) return r;

    IDENTIFICACIO_MD &id = md->identificacio;
    // Both are cleared beforehand because codeSpace is not written again when MarcaCode is set,
    // and an old one would otherwise remain beside the new code.
    EscriuClauMD(rel, kIdentificacioMD, "code", nullptr);
    EscriuClauMD(rel, kIdentificacioMD, "codeSpace", nullptr);
    if ((r = EscriuOFallaMD(rel, kIdentificacioMD, "code", id.code))) return r;
    if (!id.MarcaCode && (r = EscriuOFallaMD(rel, kIdentificacioMD, "codeSpace", id.codeSpace))) return r;

    // A language may have left the record or changed its suffix since the last writing; clearing
    // all the endings keeps its old title from surviving.
    for (const char *s : kSufixosTitol) EscriuClauMD(rel, kIdentificacioMD, (std::string("DatasetTitle") + s).c_str(), nullptr);
    for (int i = 0; i < N_IDIOMES_MD; i++) {
        if (!SlotUsatN2(md, i)) continue;
        // The marker is written instead of the fetched text, so the next reading asks the database
        // again.
        const char *titol = i == 0 && id.TitolDeBDDocumental ? kTitolBDDocumental : id.DatasetTitle[i];
        if (EsCadenaBuida(titol)) continue;
        std::string clau = std::string("DatasetTitle") + DonaSufixIdioma(md, i, flags);
        if ((r = EscriuOFallaMD(rel, kIdentificacioMD, clau.c_str(), titol))) return r;
    }

    // Declared outside the loop because its final value, the number of overviews written, tells
    // where the stale sections begin.
    uint32_t n = 0;
    for (; id.GraphicOverview && n < id.nGraphicOverview; n++) {
        const GRAPHIC_OVERVIEW &g = id.GraphicOverview[n];
        // Sections are numbered from 1, so item 0 goes to "IDENTIFICATION:GRAPHIC_OVERVIEW_1".
        std::string s = FormataText("%s:%s_%d", kIdentificacioMD, "GRAPHIC_OVERVIEW", (int)n + 1);
        EscriuCadenaINI(s.c_str(), "fileName", EsCadenaBuida(g.fileName) ? "" : CamiRelatiuAlFitxer(rel, g.fileName).c_str(), rel);
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            // The first slot's description is also left out when the title belongs to the
            // documentary database.
            if (!SlotUsatN2(md, i) || EsCadenaBuida(g.fileDescription[i]) || (i == 0 && id.TitolDeBDDocumental)) continue;
            std::string clau = std::string("fileDescription") + DonaSufixIdioma(md, i, flags);
            if ((r = EscriuOFallaMD(rel, s.c_str(), clau.c_str(), g.fileDescription[i]))) return r;
        }
        EscriuCadenaINI(s.c_str(), "fileType", g.fileType, rel);
    }
    // Stops at the first number without a section. With 2 overviews now and 5 before, sections 3,
    // 4 and 5 are deleted and the missing 6 ends the loop.
    for (uint32_t k = n + 1; k <= n + MAX_VISIONS_ESBORRADES; k++) {
        std::string s = FormataText("%s:%s_%d", kIdentificacioMD, "GRAPHIC_OVERVIEW", (int)k);
        if (!HiHaSeccioINI(s.c_str(), rel)) break;
        EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel);
    }
    return 0;
}

// Two degrees of failure: a lost size, quality, object letter or comment returns at once, while a
// lost alternative text or resolution is noted in the result and the writing continues.
int EscriuAspectesTecnicsRelMD(const char *rel, const METADADES_CAPA *md, int flags)
{
    int resultat = 0;
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    const char *s = SECCIO_ASPECTES_TECNICS_REL;
    // At these levels the reader cannot count on the caller's letter and takes it from this key,
    // in ClasseRelMD.
    if (md->hierarchyLevelName == NIVELL_SERIE || md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE) {
        char lletra[2] = {md->VisioGeneral.objects, 0};
        if (EscriuOFallaMD(rel, kVisioMD, "objects", lletra[0] ? lletra : nullptr)) return ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    // An empty alternative location or base is kept as an empty key, as it was read; a failed one only warns.
    if (!EscriuCadenaINI(s, "UbicacioAlternativa",
                         at.UbicacioAlternativa && !at.MarcaUbicacioAlternativa ? at.UbicacioAlternativa : nullptr, rel) ||
        !EscriuCadenaINI(s, "BaseAlternativa", at.BaseAlternativa && !at.MarcaBaseAlternativa ? at.BaseAlternativa : nullptr,
                         rel)) {
        MostraMissatgeErrorId(40, rel);
        resultat |= ESCRIU_MD_SECCIO;
    }
    if (md->VisioGeneral.objects == 'I' && md->hierarchyLevelName != NIVELL_CAPA_FULL_DE_GEODATABASE) {
        // The record's own bands decide here, so a change of band files is taken into account
        // before the REL shows it.
        std::vector<std::string> bandes = FitxersBandesMD(rel, md);
        if (!TotsAmbExtensio(bandes, kImatgesWeb)) {
            if (!TotsAmbExtensio(bandes, kImatgesComprimides)) {
                // A size of 0 is no size: left out, it reads back as 0 rather than as a wrong value.
                char v[32];
                snprintf(v, sizeof v, "%ld", (long)at.columns);
                if (EscriuOFallaMD(rel, s, "columns", at.columns > 0 ? v : nullptr)) return ESCRIU_MD_ERROR_ESCRIPTURA;
                snprintf(v, sizeof v, "%ld", (long)at.rows);
                if (EscriuOFallaMD(rel, s, "rows", at.rows > 0 ? v : nullptr)) return ESCRIU_MD_ERROR_ESCRIPTURA;
            }
            double x = at.ResolucioEscanneig_DPI, y = at.ResolucioEscanneig_Y_DPI;
            // X is left out when 0 and Y when equal to X, as the reader fills in both: 300 and 300
            // writes X alone, 300 and 600 writes the two.
            if (EscriuClauMD(rel, s, "ResolucioEscanneig_DPI", x != 0 ? TextRealXifresMD(x, 16).c_str() : nullptr) ||
                EscriuClauMD(rel, s, "ResolucioEscanneig_Y_DPI", y != x ? TextRealXifresMD(y, 16).c_str() : nullptr)) {
                MostraMissatgeErrorId(40, rel);
                resultat |= ESCRIU_MD_SECCIO;
            }
        }
        char q[16];
        snprintf(q, sizeof q, "%hu", at.QualitatJPEG);
        // A quality of 0 needs no key, because the reader takes "0" when it is missing.
        if (EscriuOFallaMD(rel, s, "QualitatJPEG", at.QualitatJPEG ? q : nullptr)) return ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    if (EscriuComentarisTecnics(md, rel, flags)) return ESCRIU_MD_ERROR_ESCRIPTURA;
    return resultat;
}
