// The entry through which the rest of the system imports an Oracle Spatial layer: the minimal REL of a layer
// that has none, the output's name, the importer of the layer's geometry type and, on request, the
// structuring of the raw result under the final name; with the file routines the entry uses.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "metadata/convrel.h"
#include "metadata/escriumd.h"
#include "rel/versrel.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_progres.h"
#include "topo/GiraArc.h"
#include "topogen/estructuracio.h"
#include "vector/LibTop.h"

namespace {

const char kModulImportaSDO[] = "..\\..\\..\\..\\..\\include\\sdo\\sdotop";

// The extension of a path, lower case, without the dot.
std::string ExtensioImportaSDO(const char *cami)
{
    char ext[8] = "";
    DonaExtensioFitxer(ext, sizeof ext, cami);
    std::string e = ext[0] == '.' ? ext + 1 : ext;
    // The cast is needed because tolower is undefined for negative values, which accented
    // characters give where char is signed.
    for (char &c : e) c = (char)tolower((unsigned char)c);
    return e;
}

void BuidaProgresImportaSDO(const CAPA_SDO *capa) { ProgresSDO(capa, ""); }

// Copies the documentation of a table file from one REL to another, neither kept in the profile cache.
bool CopiaRelImportaSDO(const std::string &origen, const std::string &desti)
{
    // The three nulls flush the cached profile of a file. The source is flushed before the copy,
    // so that pending writes are on disk when it is read, and the target after it.
    EscriuCadenaINI(nullptr, nullptr, nullptr, origen.c_str());
    int r = CopiaMetadadesFitxer(desti.c_str(), origen.c_str(), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti.c_str());
    return r == 0;
}

} // namespace

// Writes the smallest REL from which ObreCapaSDO can open the table: version, main table, data
// source and relation type. A null path and a refusal to overwrite both return 1 before anything
// is written.
int EscriuRelCapaSDO(const char *rel, const char *dsn, const char *taula, uint8_t pregunta)
{
    if (!rel) return 1;
    if (pregunta && AccesFitxer(rel, 0) == 0 && !ConfirmaSobreescriure(rel, 0)) return 1;
    EscriuVersioMetadades(rel);
    VERSIO_SECCIO v{5, 0, 0};
    EscriuVersioASeccio(rel, "VERSIO", "", &v);
    EscriuCadenaINI("METADADES", "hierarchyLevelName", "##CapaFullDeGeoDatabase##", rel);
    EscriuCadenaINI("TAULA_PRINCIPAL", "via", "ODBC_SDO", rel);
    // The data source is stored relative to the folder of the REL, DonaCamiRelatiu rewriting the
    // buffer in place, so the path must be resolved from that folder.
    char relatiu[MAX_PATH];
    CopiaCadenaAcotada(relatiu, dsn ? dsn : "", sizeof relatiu);
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, rel);
    DonaCamiRelatiu(carpeta, relatiu);
    EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", relatiu, rel);
    EscriuCadenaINI("TAULA_PRINCIPAL", "Taula", taula ? taula : "", rel);
    EscriuCadenaINI("TAULA_PRINCIPAL", "AssociatRel", "", rel);
    EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", "RELACIO_1_N", rel);
    EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", "", rel);
    VERSIO_SECCIO s{4, 10, 0};
    EscriuVersioASeccio(rel, "COLOR_TEXT", "Simb_", &s);
    // Flushes the profile, so that whoever opens the REL next finds the values written above.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return 0;
}

void EsborraRelTemporalSDO(CAPA_SDO *capa)
{
    if (!capa || EsCadenaBuida(capa->NomRel)) return;
    // The cached profile is released before the file is deleted. The name is emptied afterwards in
    // any case, so a second call does nothing and the layer counts again as one without REL.
    EscriuCadenaINI(nullptr, nullptr, nullptr, capa->NomRel);
    if (AccesFitxer(capa->NomRel, 4) == 0) EsborraFitxer(capa->NomRel);
    capa->NomRel[0] = '\0';
}

bool AssignaNomSortidaSDO(CAPA_SDO *capa, const char *ext)
{
    if (!capa || !ext) return false;
    // The type of layer decides the default file name, compared without regard to case; an
    // extension outside these three is refused with a message.
    const char *defecte = !_stricmp(ext, ".pnt") ? "punts.pnt" : !_stricmp(ext, ".arc") ? "arcs.arc"
                                                     : !_stricmp(ext, ".pol")   ? "poligons.pol"
                                                                                : nullptr;
    if (!defecte) {
        MostraMissatgeErrorId(486, (long)8030, kModulSDO);
        return false;
    }
    const int r = CompletaNomSortidaImportacio(capa->NomFitxerSortida, sizeof capa->NomFitxerSortida, ext, defecte,
                                               "ODBCSDO");
    // A result of -1 has already shown its own message about the folder, so just the lack of
    // memory is reported here.
    if (r == 1) MostraErrorMancaMemoria();
    return r == 0;
}

// A name already given just gets its extension if it lacks it: with ".arc", "rius" becomes
// "rius.arc" and "rius.ARC" stays. Returns 0 when done, 1 without memory and -1 if the folder
// could not be created.
int CompletaNomSortidaImportacio(char *nom, size_t mida, const char *ext, const char *defecte, const char *prefix)
{
    if (!EsCadenaBuida(nom)) {
        if (!AcabaAmbCadenaSenseMajuscules(nom, ext)) ConcatenaCadenaAcotada(nom, ext, mida);
        return 0;
    }
    // The temporary name is used for a new folder, and the default file goes inside it. Layers
    // made of several files thus stay together, and EsborraSortidaImportacioSDO can remove both
    // files and folder.
    char *carpeta = DonaNomFitxerTemporal(prefix, "");
    if (!carpeta) return 1;
    bool feta = CreaDirectori(carpeta) == 0;
    if (!feta) MostraMissatgeErrorId(51, carpeta);
    std::string cami = UneixCami(carpeta, defecte);
    free(carpeta);
    if (!feta) return -1;
    CopiaCadenaAcotada(nom, cami.c_str(), mida);
    return 0;
}

// Meant for an output in a folder of its own, because after the layer's files it tries to remove
// the folder that holds them. Returns 0 when the folder is gone.
int EsborraSortidaImportacioSDO(CAPA_SDO *capa)
{
    if (!capa || EsCadenaBuida(capa->NomFitxerSortida)) return -1;
    const std::string e = ExtensioImportaSDO(capa->NomFitxerSortida);
    if (e == "pnt") EsborraFitxersPnt(capa->NomFitxerSortida);
    else if (e == "arc") EsborraFitxersArcNod(capa->NomFitxerSortida, 0);
    else if (e == "pol") {
        // A polygon layer rests on an arc layer, so both sets of files are deleted from the same
        // name.
        EsborraFitxersArcNod(capa->NomFitxerSortida, 0);
        EsborraFitxersPol(capa->NomFitxerSortida);
    }
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, capa->NomFitxerSortida);
    return EsborraDirectori(carpeta) == 0 ? 0 : -1;
}

// Returns 1 when EstructuraCapesVectorials gives 0, and 0 when it gives something else;
// ImportaCapaSDO takes a 0 from here as the failure.
int EstructuraCapaImportadaSDO(CAPA_SDO *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *final,
                               const char *ext, uint32_t flags)
{
    if (EsCadenaBuida(capa->NomFitxerSortida)) return 1;
    const char *entrades[1] = {capa->NomFitxerSortida};
    int r;
    // Polygons take both the options and the flags, arcs the flags without the options, and points
    // neither.
    if (!_stricmp(ext, ".pol")) {
        ProgresSDO(capa, stb(0, 7352, IDIOMA_ACTUAL));
        r = EstructuraCapesVectorials(final, entrades, 1, nullptr, nullptr, opcions, 1, flags, 0);
    } else if (!_stricmp(ext, ".arc")) {
        ProgresSDO(capa, stb(0, 7353, IDIOMA_ACTUAL));
        r = EstructuraCapesVectorials(final, entrades, 1, nullptr, nullptr, nullptr, 1, flags, 0);
    } else
        r = EstructuraCapesVectorials(final, entrades, 1, nullptr, nullptr, nullptr, 1, 0, 0);
    if (r == 0) return 1;
    if (_stricmp(ext, ".pnt")) BuidaProgresImportaSDO(capa);
    return 0;
}

// Chooses by the result of the import: 0 is structured and 2, an empty layer, is copied. A failed
// import gives 1 so that ImportaCapaSDO goes on to delete the raw output and restore the final
// name, and then returns the import's own code.
int CompletaImportacioSDO(int resultat, CAPA_SDO *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *final,
                          const char *ext, uint32_t flags)
{
    if (resultat == 0) return EstructuraCapaImportadaSDO(capa, opcions, final, ext, flags);
    if (resultat != 2) return 1;
    return CopiaCapaBuidaImportadaSDO(capa->NomFitxerSortida, final, ext);
}

// Returns 1 when copied and 0 on failure, the reverse of the file routines it calls. Those also
// differ in argument order: CopiaFitxer takes the source first, while DuplicaFitxersArcNod and
// CopiaFitxersArcNod take the target first.
int CopiaCapaBuidaImportadaSDO(const char *origen, const char *final, const char *ext)
{
    // An empty layer is copied as it is: there is nothing to structure.
    const std::string temporal = SenseExtensioSDO(origen);
    const std::string desti = SenseExtensioSDO(final);
    if (!_stricmp(ext, ".arc")) return DuplicaFitxersArcNod(desti.c_str(), temporal.c_str(), 0) == 0;
    if (!_stricmp(ext, ".pnt")) {
        // The companion files carry a letter after the base name: "punts" gives punts.pnt,
        // puntsT.dbf and puntsT.rel, and a polygon layer uses P in place of T.
        if (CopiaFitxer((temporal + ".pnt").c_str(), (desti + ".pnt").c_str(), 1) ||
            CopiaFitxer((temporal + "T.dbf").c_str(), (desti + "T.dbf").c_str(), 1))
            return 0;
        return CopiaRelImportaSDO(temporal + "T.rel", desti + "T.rel") ? 1 : 0;
    }
    if (CopiaFitxer((temporal + ".pol").c_str(), (desti + ".pol").c_str(), 1)) return 0;
    CopiaDatesFitxer((temporal + ".pol").c_str(), (desti + ".pol").c_str());
    if (CopiaFitxer((temporal + "P.dbf").c_str(), (desti + "P.dbf").c_str(), 1)) return 0;
    CopiaDatesFitxer((temporal + "P.dbf").c_str(), (desti + "P.dbf").c_str());
    if (!CopiaRelImportaSDO(temporal + "P.rel", desti + "P.rel")) return 0;
    if (CopiaFitxersArcNod((desti + ".pol").c_str(), (temporal + ".pol").c_str(), 1)) return 0;
    // Has to come last, once the copied arcs exist: the new .pol takes the dates of the new .arc
    // in place of those it was given above.
    CopiaDatesFitxer((desti + ".arc").c_str(), (desti + ".pol").c_str());
    return 1;
}

// The codes are the last digit of Oracle's geometry types: 1 and 5 are points, 2 and 6 lines, 3
// and 7 polygons, in their single and multiple forms. Lines and polygons share an importer, and
// id_extra is passed on for polygons alone, lines getting 0.
int ImportaGeometriesSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                         uint8_t id_extra, SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus)
{
    switch (capa->TipusGeometria) {
    case 1:
    case 5:
        return ImportaPuntsSDO(capa, nomes_estructura, taula, finestra, seleccio, n_claus, claus);
    case 2:
    case 6:
        return ImportaLiniesPoligonsSDO(capa, nomes_estructura, taula, finestra, 0, seleccio, n_claus, claus);
    case 3:
    case 7:
        return ImportaLiniesPoligonsSDO(capa, nomes_estructura, taula, finestra, id_extra, seleccio, n_claus, claus);
    default:
        MostraMissatgeError("opci\xF3 no implementada");
        return 1;
    }
}

// Returns 0 when imported, 2 for an empty layer and 1 on failure. The context may be closed and
// opened again on the way, so pointers a caller took from capa beforehand may no longer hold.
int ImportaCapaSDO(CAPA_SDO *capa, BD_TAULA *taula, const ENVOLUPANT *finestra, SELECCIO_REGISTRES *seleccio,
                   const OPCIONS_ESTRUCTURACIO *opcions, uint32_t flags, uint32_t flags_estructura)
{
    if (!capa) return 1;
    CursorEsperaSDO cursor;
    // 1. A layer without REL gets a temporary one, and the context is opened again from it.
    if (EsCadenaBuida(capa->NomRel)) {
        char *rel = DonaNomFitxerTemporal("SdoRelTmp", ".rel");
        if (!rel) {
            MostraErrorMancaMemoria();
            return 1;
        }
        std::string nom_rel = rel;
        free(rel);
        // Copied into strings of their own because the context they come from is closed below,
        // before the new one is opened.
        std::string dsn = capa->NomFitxerDSN, nom_taula = capa->Taula ? capa->Taula : "";
        if (EscriuRelCapaSDO(nom_rel.c_str(), dsn.c_str(), nom_taula.c_str(), 0)) return 1;
        // The output name and the progress dialog belong to the caller and are not in the REL, so
        // they are set aside before the context is closed and put back once it is open again.
        char sortida[MAX_PATH];
        CopiaCadenaAcotada(sortida, capa->NomFitxerSortida, sizeof sortida);
        HWND dialeg = capa->hDlgProgres;
        uint32_t control = capa->IdControlProgres;
        TancaCapaSDO(capa);
        if (ObreCapaSDO(nom_rel.c_str(), 1, capa, 1)) {
            // The context is closed: the temporary REL has no one left to delete it.
            EsborraFitxer(nom_rel.c_str());
            return 1;
        }
        CopiaCadenaAcotada(capa->NomFitxerSortida, sortida, sizeof capa->NomFitxerSortida);
        capa->hDlgProgres = dialeg;
        capa->IdControlProgres = control;
    }
    // A layer with no geometry to tell its type by has nothing to import: the answer of an empty import.
    if (capa->TipusGeometria == 0 && LlegeixTipusGeometriaSDO(capa) == 0 && capa->TipusGeometria == 0) {
        // This exit comes before the common cleanup at the end, so it deletes the temporary REL
        // itself.
        if (capa->EsborraRelEnTancar) EsborraRelTemporalSDO(capa);
        BuidaProgresImportaSDO(capa);
        return 2;
    }
    // 2. Structure only.
    if (flags & IMPORTA_SDO_NOMES_ESTRUCTURA)
        return ImportaGeometriesSDO(capa, 1, taula, finestra, 0, seleccio, 0, nullptr);
    // 3, 4. The output file.
    const char *ext_capa = DonaExtensioCapaSDO(capa);
    std::string ext = ext_capa ? ext_capa : "";
    // The comparisons and the name completion below expect the extension with its dot, so it is
    // added if missing.
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    if (EsCadenaBuida(capa->NomFitxerSortida) && !AssignaNomSortidaSDO(capa, ext.c_str())) {
        BuidaProgresImportaSDO(capa);
        return 1;
    }
    // For a name the caller gave without extension; one from AssignaNomSortidaSDO already ends in
    // it.
    if (!ext.empty() && !AcabaAmbCadenaSenseMajuscules(capa->NomFitxerSortida, ext.c_str()))
        ConcatenaCadenaAcotada(capa->NomFitxerSortida, ext.c_str(), sizeof capa->NomFitxerSortida);
    // 5. Overwriting, asked.
    if (flags & IMPORTA_SDO_PREGUNTA_SOBREESCRIURE) {
        // Asks when the file exists and can be written. On acceptance the old layer's files are
        // deleted together before the import, so that none is left beside the new ones.
        if (AccesFitxer(capa->NomFitxerSortida, 2) == 0) {
            if (!ConfirmaSobreescriure(capa->NomFitxerSortida, 2)) return 1;
            if (ext == ".pnt") EsborraFitxersPnt(capa->NomFitxerSortida);
            else if (ext == ".arc") EsborraFitxersArcNod(capa->NomFitxerSortida, 0);
            else if (ext == ".pol") {
                EsborraFitxersArcNod(capa->NomFitxerSortida, 0);
                EsborraFitxersPol(capa->NomFitxerSortida);
            } else {
                MostraMissatgeErrorId(486, (long)8435, kModulImportaSDO);
                return 1;
            }
        }
    }
    // 6. Structured: the raw import goes to a temporary folder.
    std::string final;
    uint8_t id_extra = 0;
    const bool estructura = (flags & IMPORTA_SDO_ESTRUCTURA) != 0;
    if (estructura) {
        // The final name is set aside because, until the structuring ends, NomFitxerSortida has to
        // name the raw import, which is the input of EstructuraCapaImportadaSDO.
        final = capa->NomFitxerSortida;
        capa->NomFitxerSortida[0] = '\0';
        id_extra = 1;
    }
    // 7. The import.
    int resultat = ImportaGeometriesSDO(capa, 0, taula, finestra, id_extra, seleccio, 0, nullptr);
    // 8. The structuring, or the copy of an empty result.
    if (estructura) {
        // Not reversed: 0 is the failure here, and an import that failed comes through with 1, to
        // be reported by the return at the end.
        if (!CompletaImportacioSDO(resultat, capa, opcions, final.c_str(), ext.c_str(), flags_estructura)) {
            BuidaProgresImportaSDO(capa);
            return 1;
        }
        // Must precede the restoring of the name: EsborraSortidaImportacioSDO deletes whatever
        // NomFitxerSortida names, and after the next line that would be the finished layer.
        EsborraSortidaImportacioSDO(capa);
        CopiaCadenaAcotada(capa->NomFitxerSortida, final.c_str(), sizeof capa->NomFitxerSortida);
    }
    // 9. The temporary REL.
    if (capa->EsborraRelEnTancar) EsborraRelTemporalSDO(capa);
    // 10, 11.
    if (resultat == 1) BuidaProgresImportaSDO(capa);
    return resultat;
}
