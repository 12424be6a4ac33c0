// Reading and writing the reference-system sections of a REL, and the default systems of a record.
#include "metadata/srsrel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/cercfitx.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "metadata/Fmetadata.h"
#include "metadata/Fmetadata_exactitud.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/qualitat.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"
#include "refsys/unitats_sr.h"
#include "rel/nomrel.h"
#include "metadata/docdvc.h"

namespace {

// Moves the reference system of a record between memory and storage, which is the REL's own
// sections or, for an older REL, the documentation header of a data file. Reading settles kind,
// identifier and units first, because the second axis, the resolution and its units take their
// defaults from them. Writing runs the same defaults backwards: a value the reader would supply by
// itself is written empty. Pixel units are stored as a message descriptor and turned into the
// current language on reading. The remaining functions fill in a default system or express the
// record's units as text.
const char *const kNomsDefinicioSRH[] = {"Cartographic", "Local", NOM_SRH_SENSE_GEOREF};
#define ID_PIXELS_MINUSCULA 1064
#define ID_PIXELS_MAJUSCULA 1058

void MostraDefinicioErronia(const char *primer, const char *segon, int sense_georef_permes)
{
    std::string lloc = FormataText("%s [%s]", primer, segon);
    // The third name is offered only where the caller accepts it, so the message does not propose
    // a value that the same call would refuse.
    if (sense_georef_permes)
        MostraMissatgeError(FormataText("%s must be \"%s\", \"%s\", or \"%s\".", lloc.c_str(), kNomsDefinicioSRH[0],
                                        kNomsDefinicioSRH[1], kNomsDefinicioSRH[2])
                                .c_str());
    else
        MostraMissatgeError(
            FormataText("%s must be \"%s\", or \"%s\".", lloc.c_str(), kNomsDefinicioSRH[0], kNomsDefinicioSRH[1]).c_str());
}

// A real >= 0 read from a key; message 398 and the fallback otherwise.
double LlegeixRealPositiuSR(const char *rel, const char *seccio, const char *clau, const char *per_defecte,
                            double fallback)
{
    char valor[128];
    LlegeixClauMD(rel, seccio, clau, per_defecte, valor, sizeof valor);
    char *fi = nullptr;
    double x = strtod(valor, &fi);
    // The whole value must be a number: "12.5 m" stops strtod at the space, so *fi is not zero and
    // the fallback is returned. An empty value has to be tested apart, because there strtod also
    // leaves fi at the terminator. Infinity and NaN are refused too.
    if (!valor[0] || *fi || !std::isfinite(x) || x < 0) {
        MostraValorErroniMD(valor, clau, seccio, rel);
        return fallback;
    }
    return x;
}

// Compares by conversion factor and not by spelling, so two names of one unit count as equal. The
// writer uses it to leave out units that repeat the main ones.
bool UnitatsEquivalents(const char *a, const char *b)
{
    return FactorConversioUnitatsEsU(a, b) == 1;
}

// Gives an empty string when the message is missing, so that the _stricmp and copy calls using it
// are not handed a null pointer.
const char *TextPixels(void)
{
    const char *t = stb(0, ID_PIXELS_MINUSCULA, IDIOMA_ACTUAL);
    return t ? t : "";
}

} // namespace

// The kind decides where the units come from. A cartographic system takes them from its identifier
// and the "unitats" key is not even read; the other kinds read the key and use the identifier's
// units only as a default. A wrong kind is reported and read as local, and the call still returns
// 0.
int LlegeixSRHCapa(const char *rel, const char *seccio, const char *definicio_defecte, SRH_CAPA *srh,
                   int sense_georef_permes)
{
    if (!srh) return 1;
    const char *clau_def = "HorizontalSystemDefinition";
    char valor[128];
    LlegeixClauMD(rel, seccio, clau_def, definicio_defecte, valor, sizeof valor);
    if (!_stricmp(valor, kNomsDefinicioSRH[0])) srh->tipus = SRH_CARTOGRAFIC;
    else if (!_stricmp(valor, kNomsDefinicioSRH[1])) srh->tipus = SRH_LOCAL;
    else if (sense_georef_permes && !_stricmp(valor, kNomsDefinicioSRH[2])) srh->tipus = SRH_SENSE_GEOREF;
    else {
        MostraDefinicioErronia(clau_def, seccio, sense_georef_permes);
        srh->tipus = SRH_LOCAL;
    }

    char id[MIDA_ID_SRH];
    LlegeixClauMD(rel, seccio, "HorizontalSystemIdentifier", "", id, sizeof id);
    std::string unitats_prj;
    // The conversion rewrites id in place, so the record keeps the converted identifier and not
    // the text of the file. The projection's units are looked up only when the conversion
    // succeeds.
    if (id[0] && ConverteixAIdGeodes(id, sizeof id, nullptr, ID_GEODES_ACCEPTA_CATALEG)) {
        const char *u = DonaUnitatsProjeccio(id);
        if (u) unitats_prj = u;
    }
    CopiaCadenaAcotada(srh->HorizontalSystemIdentifier, id, sizeof srh->HorizontalSystemIdentifier);

    if (srh->tipus == SRH_CARTOGRAFIC) {
        // Units are filled from weakest to strongest: "?" first, the projection's units over it,
        // then the catalogue's if they are not empty. With projection units "m" and no catalogue
        // answer the result is "m"; with no identifier at all it stays "?".
        CopiaCadenaAcotada(srh->unitats, unitats_prj.empty() ? "?" : unitats_prj.c_str(), sizeof srh->unitats);
        if (id[0]) {
            const char *u = DonaUnitatsSistemaReferenciaEstatic(id, rel);
            if (u && u[0]) CopiaCadenaAcotada(srh->unitats, u, sizeof srh->unitats);
        }
        return 0;
    }
    char unitats[MIDA_UNITATS_MD];
    LlegeixClauMD(rel, seccio, "unitats", unitats_prj.empty() ? "?" : unitats_prj.c_str(), unitats, sizeof unitats);
    // Unknown units in the file give way to those of the projection. A key that holds "?"
    // explicitly therefore ends like a missing key whenever the identifier has units.
    if (!unitats_prj.empty() && EsUnitatDesconeguda(unitats))
        CopiaCadenaAcotada(unitats, unitats_prj.c_str(), sizeof unitats);
    else if (!_strnicmp(unitats, "STB#", 4)) {
        // A bare "STB#" names no message and becomes empty units. Otherwise the descriptor starts
        // at the fifth character, and only the two pixel messages are replaced by text; another
        // descriptor stays in the record as written.
        if (!unitats[4]) unitats[0] = 0;
        else {
            uint16_t id_msg = stbDonaIDDeDescriptor(unitats + 4);
            if (id_msg == ID_PIXELS_MINUSCULA || id_msg == ID_PIXELS_MAJUSCULA)
                CopiaCadenaAcotada(unitats, TextPixels(), sizeof unitats);
        }
    } else if (unitats[0]) {
        // Pixels may have been written as plain text in another language. Each of the three
        // languages is tried without regard to case, and a match is replaced by the current
        // language's text, which is what EscriuSRHCapa later compares with.
        for (int idioma : {IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
            const char *t = stb(0, ID_PIXELS_MAJUSCULA, idioma);
            if (t && !_stricmp(unitats, t)) {
                CopiaCadenaAcotada(unitats, TextPixels(), sizeof unitats);
                break;
            }
        }
    }
    CopiaCadenaAcotada(srh->unitats, unitats, sizeof srh->unitats);
    return 0;
}

void AssignaSRHDesDeDocVector(const DOC_VECTOR *doc, METADADES_CAPA *md)
{
    SRH_CAPA *srh = &md->SRH;
    char unitats[MIDA_UNITATS_MD];
    CopiaCadenaAcotada(unitats, EsTextDesconegut(doc->UnitatsReferencia) ? "?" : doc->UnitatsReferencia, sizeof unitats);
    // These names are compared with exact case, unlike the REL's definition names: "Plane" would
    // go on to the catalogue branch.
    if (!strcmp(doc->SistemaReferencia, "plane")) {
        srh->tipus = SRH_LOCAL;
        CopiaCadenaAcotada(srh->HorizontalSystemIdentifier, "plane", sizeof srh->HorizontalSystemIdentifier);
    } else if (!strcmp(doc->SistemaReferencia, NOM_SRH_SENSE_GEOREF)) {
        srh->tipus = SRH_SENSE_GEOREF;
        srh->HorizontalSystemIdentifier[0] = '\0';
    } else {
        srh->tipus = SRH_CARTOGRAFIC;
        char id[MIDA_ID_SRH];
        CopiaCadenaAcotada(id, doc->SistemaReferencia, sizeof id);
        ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
        CopiaCadenaAcotada(srh->HorizontalSystemIdentifier, id, sizeof srh->HorizontalSystemIdentifier);
        const char *cataleg = DonaUnitatsSistemaReferenciaEstatic(id, nullptr);
        // A catalogue answer of "?" counts as no answer, and the header's units stay. If the
        // header says "m" and the catalogue says "deg", no factor links them, so the message is
        // shown and "deg" is kept.
        if (cataleg && cataleg[0] && strcmp(cataleg, "?")) {
            std::string del_cataleg = cataleg;
            if (!FactorConversioUnitatsEsU(doc->UnitatsReferencia, del_cataleg.c_str())) {
                // The message says by itself that the header's units are ignored.
                MostraMissatgeError(FormataMissatge(1625, doc->UnitatsReferencia, id, del_cataleg.c_str()).c_str());
            }
            CopiaCadenaAcotada(unitats, del_cataleg.c_str(), sizeof unitats);
        }
    }
    CopiaCadenaAcotada(srh->unitats, unitats, sizeof srh->unitats);
    CopiaCadenaAcotada(srh->unitatsY, unitats, sizeof srh->unitatsY);
    srh->FactorDistorsio = 1.0;
    srh->MarcaDefinicio = 0;
    if (srh->tipus != SRH_SENSE_GEOREF) {
        // The text is converted only if it passes as an accuracy value; otherwise, and for zero or
        // negative numbers, the resolution is 0 with empty units. The header holds a single
        // figure, so both axes receive it.
        double r = EsValorExactitud(doc->resolucio) ? strtod(doc->resolucio, nullptr) : 0;
        if (r > 0) {
            srh->resolution = srh->ResolutionY = r;
            CopiaCadenaAcotada(srh->ResolutionUnits, unitats, sizeof srh->ResolutionUnits);
        } else {
            srh->resolution = srh->ResolutionY = 0;
            srh->ResolutionUnits[0] = '\0';
        }
        // Needs srh->unitats already set above, since the positional error is recorded in those
        // units.
        AfegeixErrorPosicionalHoritzontal(&srh->qualitat, doc->ErrorPosicio, srh->unitats);
    }
    md->SRVertical.unitats[0] = '\0';
}

int LlegeixSistemesReferenciaMetadades(const char *rel, METADADES_CAPA *md, int flags)
{
    if (!EsVersioMetadades4(rel)) {
        // An older REL: the system is in its data file's own documentation header.
        char nom_rel[MAX_PATH], ext[MAX_PATH];
        CopiaCadenaAcotada(nom_rel, rel, sizeof nom_rel);
        uint32_t n = 0;
        NOM_FITXER_REL *fitxers = LlistaFitxersDadesDeREL(nom_rel, ext, nullptr, &n, 0);
        std::string dades = fitxers && n ? fitxers[0] : "";
        free(fitxers);
        if (dades.empty() || AccesFitxer(dades.c_str(), 0) != 0) return 6;
        DOC_VECTOR *doc = LlegeixDocVector(dades.c_str(), nullptr, 0);
        if (!doc) return 5;
        AssignaSRHDesDeDocVector(doc, md);
        AlliberaDocVector(doc);
        return 0;
    }
    SRH_CAPA *srh = &md->SRH;
    int resultat = 0;
    LlegeixSRHCapa(rel, SECCIO_SRH_REL, kNomsDefinicioSRH[0], srh, md->hierarchyLevel != MD_SCOPE_SERIES);
    // A cartographic system without an identifier cannot be built, so it is lowered to local. This
    // must come before the creation step below, which would otherwise be asked for a system with
    // an empty name.
    if (srh->tipus == SRH_CARTOGRAFIC && !srh->HorizontalSystemIdentifier[0]) srh->tipus = SRH_LOCAL;
    // The record may be read into more than once. The earlier system is released here and the
    // pointer cleared, so it neither leaks nor survives when this REL is not cartographic or the
    // flag is not given.
    if (srh->SistemaReferencia) {
        AlliberaSistemaReferencia(srh->SistemaReferencia);
        srh->SistemaReferencia = nullptr;
    }
    if (srh->tipus == SRH_CARTOGRAFIC && (flags & LLEGEIX_MD_CREA_SR)) {
        // Reading a file is no use of its system: the launcher's recently used list is not told here.
        srh->SistemaReferencia = CreaSistemaReferencia(srh->HorizontalSystemIdentifier, nullptr, rel, 1);
        if (!srh->SistemaReferencia) resultat |= LLEGEIX_MD_SR_NO_CREAT;
        else {
            char *codi = nullptr;
            char buffer[256];
            // The value arrives either in buffer or in an allocated string returned through codi,
            // which is why both are checked and codi is freed afterwards. "0" is the default and
            // means that there is no original coding, so the one made with the system is then left
            // alone.
            GPPS_QL(SECCIO_SRH_REL, "CodOri_SR", "0", buffer, sizeof buffer, rel, &codi);
            const char *v = codi ? codi : buffer;
            if (_stricmp(v, "0")) {
                free(srh->SistemaReferencia->CodificacioOriginal);
                srh->SistemaReferencia->CodificacioOriginal = strdup(v);
            }
            free(codi);
        }
    }
    srh->MarcaDefinicio = 0;
    // A record without georeference has a distortion factor but no resolution, scale or horizontal
    // quality; those fields are not touched here. The other kinds get the reverse, with the factor
    // fixed at 1.
    if (srh->tipus == SRH_SENSE_GEOREF) {
        LlegeixClauMD(rel, SECCIO_SRH_REL, "unitatsY", srh->unitats, srh->unitatsY, sizeof srh->unitatsY);
        srh->FactorDistorsio = LlegeixRealPositiuSR(rel, SECCIO_SRH_REL, "FactorDistorsio", "1", 1.0);
    } else {
        if (srh->tipus == SRH_LOCAL)
            LlegeixClauMD(rel, SECCIO_SRH_REL, "unitatsY", srh->unitats, srh->unitatsY, sizeof srh->unitatsY);
        else
            CopiaCadenaAcotada(srh->unitatsY, srh->unitats, sizeof srh->unitatsY);
        srh->FactorDistorsio = 1.0;
        srh->resolution = LlegeixRealPositiuSR(rel, SECCIO_SRH_REL, "resolution", "0", 0);
        // The X resolution becomes the default text for the Y one. With resolution=30 and no
        // ResolutionY key both end as 30, which lets the writer leave out an equal ResolutionY.
        char def[64];
        TextRealMD(def, srh->resolution);
        srh->ResolutionY = LlegeixRealPositiuSR(rel, SECCIO_SRH_REL, "ResolutionY", def, 0);
        if (srh->resolution != 0 || srh->ResolutionY != 0)
            LlegeixClauMD(rel, SECCIO_SRH_REL, "ResolutionUnits", srh->unitats, srh->ResolutionUnits,
                          sizeof srh->ResolutionUnits);
        else
            srh->ResolutionUnits[0] = 0;
        srh->MarcaResolucio = 0;
        char escala[64];
        LlegeixClauMD(rel, SECCIO_SRH_REL, "EquivalentScaleDenominator", "0", escala, sizeof escala);
        char *fi = nullptr;
        long e = strtol(escala, &fi, 10);
        // An empty value, a negative one or one with trailing text such as "5000x" is reported and
        // read as 0, which the writer treats as no scale.
        if (!escala[0] || *fi || e < 0 || e > INT32_MAX) {
            MostraValorErroniMD(escala, "EquivalentScaleDenominator", SECCIO_SRH_REL, rel);
            e = 0;
        }
        srh->EquivalentScaleDenominator = (int32_t)e;
        srh->MarcaEscala = 0;
        // The previous quality is released before the section is read into the same structure; the
        // vertical part below does the same.
        AlliberaQualitat(&srh->qualitat);
        LlegeixQualitat(&srh->qualitat, SECCIO_SRH_QUALITAT_REL, rel);
    }
    LlegeixClauMD(rel, SECCIO_SRV_REL, "unitats", "?", md->SRVertical.unitats, sizeof md->SRVertical.unitats);
    AlliberaQualitat(&md->SRVertical.qualitat);
    LlegeixQualitat(&md->SRVertical.qualitat, SECCIO_SRV_QUALITAT_REL, rel);
    return resultat;
}

int EscriuSRHCapa(const char *rel, const char *seccio, int tipus_defecte, const SRH_CAPA *srh, int sense_georef_permes,
                  int esborra)
{
    if (!rel || !seccio || !srh) return 1;
    // Erasing passes null for the three keys and reports success whatever each write returned.
    if (esborra) {
        int r = EscriuClauMD(rel, seccio, "HorizontalSystemDefinition", nullptr);
        r |= EscriuClauMD(rel, seccio, "HorizontalSystemIdentifier", nullptr);
        r |= EscriuClauMD(rel, seccio, "unitats", nullptr);
        (void)r;
        return 0;
    }
    const char *definicio;
    bool permes = srh->tipus == SRH_CARTOGRAFIC || srh->tipus == SRH_LOCAL ||
                  (srh->tipus == SRH_SENSE_GEOREF && sense_georef_permes);
    if (!permes) {
        MostraDefinicioErronia(seccio, "HorizontalSystemDefinition", sense_georef_permes);
        definicio = tipus_defecte == SRH_CARTOGRAFIC                        ? kNomsDefinicioSRH[0]
                    : (tipus_defecte == SRH_SENSE_GEOREF && sense_georef_permes) ? kNomsDefinicioSRH[2]
                                                                            : kNomsDefinicioSRH[1];
    } else
        definicio = srh->tipus == tipus_defecte ? "" : kNomsDefinicioSRH[srh->tipus];
    if (EscriuClauMD(rel, seccio, "HorizontalSystemDefinition", definicio)) return 1;
    if (EscriuClauMD(rel, seccio, "HorizontalSystemIdentifier", srh->HorizontalSystemIdentifier)) return 1;
    const char *unitats = "";
    // Cartographic units are not stored, as the reader derives them from the identifier. Pixels go
    // out as a descriptor instead of the text of the current language, so the REL reads the same
    // in another language.
    if (srh->tipus != SRH_CARTOGRAFIC) unitats = !_stricmp(srh->unitats, TextPixels()) ? "STB#T_pixels" : srh->unitats;
    return EscriuClauMD(rel, seccio, "unitats", unitats);
}

namespace {

// An arc layer documented the old way keeps its system in its documentation header: the arc file is the
// REL's name without its kind letter. Any other REL without metadata has nowhere to keep it.
int EscriuSRHADocArcs(const char *rel, const METADADES_CAPA *md)
{
    std::string base = rel;
    size_t barra = base.find_last_of("\\/"), punt = base.rfind('.');
    // The dot is cut only when it comes after the last separator; otherwise a folder such as
    // "v1.2" would be truncated for a name without extension. As an example, "riusA.rel" becomes
    // "riusA", loses its final A below, and with an extension of ".arc" gives "rius.arc".
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) base.resize(punt);
    const char *ext = DonaExtensioDeNomREL(rel, 0);
    size_t inici = barra == std::string::npos ? 0 : barra + 1;
    if (base.size() <= inici || toupper((unsigned char)base.back()) != 'A' || !ext || !ext[0]) {
        MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
        return 1;
    }
    base.pop_back();
    std::string arcs = base + ext;
    DOC_VECTOR *doc = LlegeixDocVector(arcs.c_str(), ext, 0);
    if (!doc) return 1;
    const SRH_CAPA &srh = md->SRH;
    // These are the names AssignaSRHDesDeDocVector recognises, so a header written here reads back
    // with the same kind. Only the system and its units are changed; the rest of the header goes
    // back as it was read.
    const char *sistema = srh.tipus == SRH_SENSE_GEOREF                                   ? "Grafic-Talvera"
                          : srh.tipus == SRH_LOCAL && EsCadenaBuida(srh.HorizontalSystemIdentifier) ? "plane"
                                                                                          : srh.HorizontalSystemIdentifier;
    CopiaCadenaAcotada(doc->SistemaReferencia, sistema, sizeof doc->SistemaReferencia);
    char unitats[MIDA_UNITATS_MD];
    DonaUnitatsSRHMetadades(unitats, md, rel);
    CopiaCadenaAcotada(doc->UnitatsReferencia, unitats, sizeof doc->UnitatsReferencia);
    int r = EscriuDocVector(doc, arcs.c_str(), ext);
    AlliberaDocVector(doc);
    return r ? 1 : 0;
}

} // namespace

int EscriuSistemesReferenciaMetadades(const char *rel, METADADES_CAPA *md)
{
    if (!EsVersioMetadades4(rel)) return EscriuSRHADocArcs(rel, md);
    SRH_CAPA *srh = &md->SRH;
    EscriuSRHCapa(rel, SECCIO_SRH_REL, SRH_CARTOGRAFIC, srh, 1, srh->MarcaDefinicio);
    const char *s = SECCIO_SRH_REL;
    char b[64];
    bool ok = true;
    // Stops at the first failure: once ok is false the later keys are skipped, and the function
    // returns 1 before reaching the vertical section.
    auto escriu = [&](const char *clau, const char *valor) {
        if (ok && EscriuClauMD(rel, s, clau, valor)) ok = false;
    };
    // Written only when it differs from the main units, because the reader takes those as its
    // default for this key.
    escriu("unitatsY", !srh->MarcaDefinicio && !UnitatsEquivalents(srh->unitats, srh->unitatsY) ? srh->unitatsY : "");
    bool resolucio = !srh->MarcaResolucio && (srh->resolution != 0 || srh->ResolutionY != 0);
    if (srh->tipus == SRH_SENSE_GEOREF) {
        // A factor of 0 reads as itself: left out, it would read back as 1.
        bool factor = !srh->MarcaDefinicio && srh->FactorDistorsio >= 0 && !DoublesIguals(srh->FactorDistorsio, 1.0);
        // Adding 0.0 turns a negative zero, which passes the >= 0 test, into a plain zero before
        // it is made into text.
        escriu("FactorDistorsio", factor ? TextRealMD(b, srh->FactorDistorsio + 0.0) : "");
        escriu("resolution", "");
        escriu("ResolutionY", "");
        escriu("ResolutionUnits", "");
        if (ok) {
            // No quality is kept for this kind, so a zeroed one is written to the section and
            // srh->qualitat is ignored.
            PARAMETRES_QUALITAT buit = {};
            if (EscriuQualitat(&buit, SECCIO_SRH_QUALITAT_REL, rel)) ok = false;
        }
        if (ok) EscriuClauMD(rel, s, "EquivalentScaleDenominator", "");
    } else {
        if (srh->tipus == SRH_CARTOGRAFIC && ok) {
            std::string codi;
            if (srh->SistemaReferencia && srh->SistemaReferencia->CodificacioOriginal) {
                // A REL value occupies one line, so line breaks in the coding become spaces. The
                // change is made in the record's own string, which keeps it after the call.
                for (char *p = srh->SistemaReferencia->CodificacioOriginal; *p; p++)
                    if (*p == '\n' || *p == '\r') *p = ' ';
                codi = srh->SistemaReferencia->CodificacioOriginal;
            }
            escriu("CodOri_SR", codi.c_str());
        } else
            escriu("CodOri_SR", "");
        escriu("FactorDistorsio", "");
        escriu("resolution", resolucio && srh->resolution > 0 ? TextRealMD(b, srh->resolution) : "");
        // An equal Y resolution is left out: 30 and 30 writes only "resolution", while 30 and 25
        // writes both.
        escriu("ResolutionY", resolucio && srh->ResolutionY > 0 && !DoublesIguals(srh->ResolutionY, srh->resolution)
                                  ? TextRealMD(b, srh->ResolutionY)
                                  : "");
        escriu("ResolutionUnits",
               resolucio && !UnitatsEquivalents(srh->ResolutionUnits, srh->unitats) ? srh->ResolutionUnits : "");
        if (ok && !srh->MarcaQualitat && EscriuQualitat(&srh->qualitat, SECCIO_SRH_QUALITAT_REL, rel)) ok = false;
        if (ok) {
            if (srh->EquivalentScaleDenominator >= 1 && !srh->MarcaEscala) {
                snprintf(b, sizeof b, "%ld", (long)srh->EquivalentScaleDenominator);
                escriu("EquivalentScaleDenominator", b);
            } else
                EscriuClauMD(rel, s, "EquivalentScaleDenominator", "");
        }
    }
    if (!ok) return 1;
    const SR_VERTICAL &v = md->SRVertical;
    bool raster = md->VisioGeneral.objects == 'I';
    // Vertical units are written empty for object type 'I', for a marked record, and for empty or
    // unknown units; the reader then supplies "?".
    const char *unitats_v = raster || v.Marca || !v.unitats[0] || EsUnitatDesconeguda(v.unitats) ? "" : v.unitats;
    if (EscriuClauMD(rel, SECCIO_SRV_REL, "unitats", unitats_v)) return 1;
    if (!v.MarcaQualitat && EscriuQualitat(&v.qualitat, SECCIO_SRV_QUALITAT_REL, rel)) return 1;
    return 0;
}

void AssignaSRHDeParametres(METADADES_CAPA *md)
{
    char id[MIDA_ID_SRH], unitats[MIDA_UNITATS_MD];
    DonaSistemaReferenciaPerDefecte(id, unitats);
    md->SRH.tipus = SRH_CARTOGRAFIC;
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(md->SRH.unitats, unitats, sizeof md->SRH.unitats);
    CopiaCadenaAcotada(md->SRH.unitatsY, unitats, sizeof md->SRH.unitatsY);
}

// Any answer other than yes falls through to the parameter file's system, the same result as not
// asking.
void AssignaSRHPerDefecte(METADADES_CAPA *md, int pregunta)
{
    if (pregunta) {
        char id[MIDA_ID_SRH], unitats[MIDA_UNITATS_MD];
        DonaSistemaReferenciaPerDefecte(id, unitats);
        std::string text = std::string(stb(0, 1771, IDIOMA_ACTUAL)) + "\n";
        text += FormataMissatge(1772, id);
        if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONINFORMATION, IDYES) ==
            IDYES) {
            md->SRH.tipus = SRH_CARTOGRAFIC;
            strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-WGS84");
            strcpy(md->SRH.unitats, "deg");
            strcpy(md->SRH.unitatsY, "deg");
            return;
        }
    }
    AssignaSRHDeParametres(md);
}

// The caller's buffer must hold MIDA_UNITATS_MD characters. With a null out the result lies in one
// shared buffer, which the next such call overwrites. Empty units of a "plane" system read as
// "pixels", and "?" reads as "unknown".
char *DonaUnitatsSRHMetadades(char *out, const METADADES_CAPA *md, const char *rel)
{
    static char estatic[MIDA_UNITATS_MD];
    char *desti = out ? out : estatic;
    const SRH_CAPA &s = md->SRH;
    std::string t;
    if (s.tipus != SRH_CARTOGRAFIC) {
        const char *nom = s.tipus == SRH_SENSE_GEOREF ? NOM_SRH_SENSE_GEOREF
                          : !s.HorizontalSystemIdentifier[0] ? "plane"
                                                             : s.HorizontalSystemIdentifier;
        if (!strcmp(nom, "plane") && !s.unitats[0]) t = "pixels";
        else t = !strcmp(s.unitats, "?") ? "unknown" : s.unitats;
    } else if (!strcmp(s.HorizontalSystemIdentifier, "plane") && !s.unitats[0])
        t = "pixels";
    else {
        const char *u = DonaUnitatsSistemaReferenciaEstatic(s.HorizontalSystemIdentifier, rel);
        t = u && u[0] ? u : "";
        // The record's own units win over the catalogue's. Empty units take the catalogue's text,
        // or "unknown" if there is none, while "?" gives "unknown" even when the catalogue has an
        // answer.
        bool propies = s.unitats[0] && strcmp(s.unitats, "?");
        if (propies) t = s.unitats;
        else if (t.empty() || !strcmp(s.unitats, "?")) t = "unknown";
    }
    CopiaCadenaAcotada(desti, t.c_str(), MIDA_UNITATS_MD);
    return desti;
}

int EsSRHCartografic(const METADADES_CAPA *md)
{
    return md && md->SRH.tipus == SRH_CARTOGRAFIC ? 1 : 0;
}
