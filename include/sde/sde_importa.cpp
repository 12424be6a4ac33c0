// The entry through which the rest of the system imports an ArcSDE vector layer: the temporary REL of a
// context that has none, the layer's description, the spatial filter from a window or from the shapes of a
// file of the program's own, the output's name and folder, and on request the structuring of the raw result
// under the asked name.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdo_progres.h"
#include "sdo/vecsele2.h"
#include "topogen/estructura_linies.h"
#include "topogen/estructuracio.h"
#include "vector/LibTop.h"

namespace {

// ImportaCapaSDE drives an import: it makes sure the context has a REL, has the layer described,
// and hands over to ImportaCapaVectorialSDE, which builds the filter shape, chooses the output
// name and calls the point or line importer. CAPA_SDE is the state they all share, and its
// NomFitxerSortida changes meaning on the way: the asked name, then the raw result's name, then
// the asked name again. Import results are 0 for done, 1 for failure and 2 for nothing to import,
// while the structuring helpers return nonzero for success. Temporary RELs left by ended processes
// are swept before a new one is made.
const char kModulImportaSDE[] = "include\\sde\\sdetop";

// Temporary RELs (and their connection files) are named "SdeRelTmp", the process's id in hexadecimal, "-",
// random characters: unpredictable, and telling a dead run's files from a live one's of another process.
const char kPrefixRelTemporalSDE[] = "SdeRelTmp";

// The process whose temporary file a name is ("SdeRelTmp<hex>-..."); false for any other name.
bool ProcesDeRelTemporalSDE(const char *nom, DWORD *pid)
{
    // The hexadecimal digits are gathered by hand and must end at a "-". "SdeRelTmp1a4-x.rel"
    // gives 1, then 1*16+10 = 26, then 26*16+4 = 420. At most 8 digits are taken, which fill a
    // 32-bit DWORD exactly; a ninth digit stands where the "-" should be and the name is refused.
    const size_t n = strlen(kPrefixRelTemporalSDE);
    if (_strnicmp(nom, kPrefixRelTemporalSDE, n)) return false;
    const char *p = nom + n;
    uint64_t v = 0;
    size_t xifres = 0;
    for (; isxdigit((unsigned char)*p) && xifres < 8; p++, xifres++)
        v = v * 16 + (uint64_t)(isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10));
    if (!xifres || *p != '-') return false;
    *pid = (DWORD)v;
    return true;
}

// The temporary RELs and connection files of runs whose process has ended go: a killed import leaves them.
void EsborraRelsTemporalsMortsSDE()
{
    char carpeta[MAX_PATH];
    DonaDirectoriTemporal(carpeta);
    AfegeixSeparadorFinal(carpeta);
    // Names are collected first and deleted once the search is closed, so the folder does not
    // change while it is being listed.
    std::vector<std::string> morts;
    BLOC_CERCA_FITXER bloc;
    for (int r = CercaPrimerFitxerBloc((std::string(carpeta) + kPrefixRelTemporalSDE + "*").c_str(), &bloc, _A_HIDDEN);
         r == 0; r = CercaSeguentFitxerBloc(&bloc)) {
        DWORD pid = 0;
        const char *nom = bloc.dades.name;
        size_t l = strlen(nom);
        bool nostre = l > 4 && (!_stricmp(nom + l - 4, ".rel") || !_stricmp(nom + l - 4, ".sds"));
        // The search pattern accepts any ending, so the extension and the process id are checked
        // here. A file whose process still runs is kept, since another import may be using it; if
        // the id has been reused by a new process, the file waits for a later sweep.
        if (nostre && ProcesDeRelTemporalSDE(nom, &pid) && !ProcesEnMarxa(pid)) morts.push_back(std::string(carpeta) + nom);
    }
    TancaCercaFitxerBloc(&bloc);
    for (const std::string &f : morts) EsborraFitxer(f.c_str());
}

// A new temporary REL of this process, created empty and exclusively with its connection file beside it;
// null after a message.
char *CreaRelTemporalSDE()
{
    // The id is written in hexadecimal and followed by "-", the form ProcesDeRelTemporalSDE reads
    // back; the two must change together.
    const std::string prefix = FormataText("%s%lx-", kPrefixRelTemporalSDE, (unsigned long)GetCurrentProcessId());
    for (int intent = 0; intent < 100; intent++) {
        char *rel = CreaNomFitxerTemporal(prefix.c_str(), ".rel", 12, NOM_UNIC_ALEATORI);
        if (!rel) break;
        char sds[MAX_PATH];
        TreuExtensio(sds, sizeof sds, rel);
        ConcatenaCadenaAcotada(sds, ".sds", sizeof sds);
        // The "x" mode makes the opening fail when the file already exists, so two imports cannot
        // take the same name. A name already taken costs one of the 100 attempts and another is
        // drawn.
        FILE *f = ObreFitxer(rel, "wbx");
        if (f) {
            fclose(f);
            if (FILE *g = ObreFitxer(sds, "wbx")) {
                fclose(g);
                return rel;
            }
            // The REL and its connection file are taken as a pair: if the .sds name is in use, the
            // REL just created is given up and another name is tried.
            EsborraFitxer(rel);
        }
        free(rel);
    }
    char carpeta[MAX_PATH];
    MostraMissatgeErrorId(51, (std::string(DonaDirectoriTemporal(carpeta)) + "\\" + prefix + "*.rel").c_str());
    return nullptr;
}

void BuidaProgresImportaSDE(const CAPA_SDE *capa) { MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, ""); }

// The extension of a path without its dot.
std::string ExtensioImportaSDE(const char *cami)
{
    // The dot is dropped here, so callers compare with "pnt", "arc" or "pol", whereas
    // DonaExtensioCapaSDE gives the extension with its dot. A path without extension gives "".
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, cami);
    return ext[0] == '.' ? ext + 1 : ext;
}

// A window bound that says something: finite and not the undefined value.
bool CotaDefinidaSDE(double v)
{
    if (!std::isfinite(v)) return false;
    // The undefined value is matched in both signs and with a relative tolerance of 25 epsilons,
    // about 5.6e-15, so that a bound which picked up rounding on its way here still counts as
    // undefined.
    for (double u : {VALOR_INDEFINIT, -VALOR_INDEFINIT})
        if (std::fabs(v - u) <= 25 * DBL_EPSILON * std::max(std::fabs(v), std::fabs(u))) return false;
    return true;
}

// Deletes a layer's files by its extension: false for an extension that names no layer.
bool EsborraCapaPerExtensioSDE(const char *cami, const std::string &ext)
{
    if (!_stricmp(ext.c_str(), "pnt")) EsborraFitxersPnt(cami);
    else if (!_stricmp(ext.c_str(), "arc")) EsborraFitxersArcNod(cami, 0);
    else if (!_stricmp(ext.c_str(), "pol")) {
        // The arcs of a polygon layer go with it, or they would stay behind without their
        // polygons.
        EsborraFitxersArcNod(cami, 0);
        EsborraFitxersPol(cami);
    } else
        return false;
    return true;
}

// The filter shape and the points and offsets it was made from, released together.
struct FormaFiltreSDE {
    SE_SHAPE forma = nullptr;
    int32_t n_punts = 0, n_parts = 0;
    int32_t *parts = nullptr;
    SE_POINT *punts = nullptr;
    void AlliberaForma()
    {
        // A null shape is what later means "no filter", so dropping it lets the import go on
        // unfiltered. Clearing the pointer also lets the destructor call this again without a
        // second free.
        if (forma) FnSDE.SE_shape_free(forma);
        forma = nullptr;
    }
    ~FormaFiltreSDE()
    {
        AlliberaForma();
        // The FormaSDEDesDe... functions store these pointers as soon as they allocate, even when
        // they fail afterwards, so this is the one place that releases them on every return.
        AlliberaMemoriaGlobal(parts);
        AlliberaMemoriaGlobal(punts);
    }
};

} // namespace

// Completes the context's output name in place, with a default file name chosen by the extension,
// which must carry its dot. Only result 1 of the completion is reported here as lack of memory;
// any other nonzero result also returns false, but without a message from this function.
bool PreparaFitxerSortidaSDE(CAPA_SDE *capa, const char *extensio)
{
    if (!capa || !extensio) return false;
    const char *defecte = !_stricmp(extensio, ".pnt")   ? "punts.pnt"
                          : !_stricmp(extensio, ".arc") ? "arcs.arc"
                          : !_stricmp(extensio, ".pol") ? "poligons.pol"
                                                        : nullptr;
    if (!defecte) {
        MostraMissatgeErrorId(486, (long)385, kModulSDE);
        return false;
    }
    const int r = CompletaNomSortidaImportacio(capa->NomFitxerSortida, sizeof capa->NomFitxerSortida, extensio,
                                               defecte, "SDETop");
    if (r == 1) MostraMissatgeErrorId(264);
    return r == 0;
}

// Deletes the layer and then the folder that holds it, so it is meant for a raw import in a folder
// of its own, while NomFitxerSortida still names that result. Returns -1 when there is no name or
// the folder could not be removed.
int EsborraFitxersSortidaSDE(CAPA_SDE *capa)
{
    if (!capa || EsCadenaBuida(capa->NomFitxerSortida)) return -1;
    EsborraCapaPerExtensioSDE(capa->NomFitxerSortida, ExtensioImportaSDE(capa->NomFitxerSortida));
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, capa->NomFitxerSortida);
    return EsborraDirectori(carpeta) == 0 ? 0 : -1;
}

// RelTemporal is not consulted: whatever NomRel names is deleted, so call it only for a REL made
// by CreaRelTemporalSDE. The connection file is found by changing the extension to .sds, the same
// way it was named. With NomRel emptied, the next import of this context makes a new temporary
// REL.
void EsborraRelTemporalSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    if (!EsCadenaBuida(capa->NomRel)) {
        char sds[MAX_PATH];
        TreuExtensio(sds, sizeof sds, capa->NomRel);
        ConcatenaCadenaAcotada(sds, ".sds", sizeof sds);
        for (const char *f : {(const char *)sds, (const char *)capa->NomRel}) {
            EscriuCadenaINI(nullptr, nullptr, nullptr, f);
            if (AccesFitxer(f, 4) == 0) EsborraFitxer(f);
        }
        // The connection file written for the temporary REL is gone: the context no longer names it.
        if (!_stricmp(capa->FitxerSDS, sds)) capa->FitxerSDS[0] = '\0';
    }
    capa->NomRel[0] = '\0';
    capa->RelTemporal = 0;
}

// Builds the asked layer from the raw one, returning 1 when done or when there is no raw output,
// and 0 on failure, the reverse of the structuring calls it makes. The caller's options reach only
// polygons; arcs are structured with none, and points go through the general vector routine. Only
// the line cases put up a progress text, so only they clear it on failure.
int EstructuraResultatSDE(CAPA_SDE *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *sortida,
                          const char *extensio)
{
    if (EsCadenaBuida(capa->NomFitxerSortida)) return 1;
    const std::string entrada = capa->NomFitxerSortida;
    const char *entrades[1] = {entrada.c_str()};
    int r;
    const bool linies = !_stricmp(extensio, ".pol") || !_stricmp(extensio, ".arc");
    if (!_stricmp(extensio, ".pol")) {
        MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, stb(0, 7352, IDIOMA_ACTUAL));
        r = EstructuraCapesDeLinies(sortida, entrades, 1, opcions, 0);
    } else if (!_stricmp(extensio, ".arc")) {
        MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, stb(0, 7353, IDIOMA_ACTUAL));
        r = EstructuraCapesDeLinies(sortida, entrades, 1, nullptr, 0);
    } else
        r = EstructuraCapesVectorials(sortida, entrades, 1, nullptr, nullptr, nullptr, 1, 0, 0);
    if (r == 0) return 1;
    if (linies) BuidaProgresImportaSDE(capa);
    return 0;
}

// Result 0 is structured and result 2 is copied as an empty layer. Any other result returns 1,
// meaning nothing to do here, so that the caller keeps the import's own error code.
int CopiaResultatImportacioSDE(int resultat, CAPA_SDE *capa, const OPCIONS_ESTRUCTURACIO *opcions,
                               const char *sortida, const char *extensio)
{
    if (resultat == 0) return EstructuraResultatSDE(capa, opcions, sortida, extensio);
    if (resultat != 2) return 1;
    return CopiaCapaBuidaImportadaSDO(capa->NomFitxerSortida, sortida, extensio);
}

// Runs one raw import in order: REL if asked, filter shape, output name, then the importer for the
// layer's type. A selection file takes precedence over the window as the server filter, though the
// window is still passed to the importers. Returns 2, before any output name is prepared, when the
// window is incomplete or misses the layer.
int ImportaCapaVectorialSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, int es_3d, const char *sr, int copia_id,
                            int nomes_estructura, int mante_amplada, int pregunta, const char *fitxer_seleccio,
                            SELECCIO_OBJECTES *seleccio, BD_TAULA *taula, uint32_t n_camps,
                            const AccesACampBD4 *camps, int)
{
    // 1.
    if (capa->EscriuRelAbansImportar && EscriuRelCapaSDE(capa)) return 1;
    // 2.
    if (!nomes_estructura)
        MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres,
                         FormataText("%s... [%s]\n", stb(0, 7171, IDIOMA_ACTUAL), capa->Taula).c_str());
    // Every early exit from here on goes through this, so that the progress text put up above does
    // not stay on screen.
    auto Falla = [&](int r) {
        BuidaProgresImportaSDE(capa);
        return r;
    };
    // Its destructor frees the shape and its points at every return. It must outlive the importer
    // calls, because the filter record only points to the shape.
    FormaFiltreSDE f;
    int32_t metode = 0;
    auto NovaFormaFiltre = [&]() {
        int32_t r = FnSDE.SE_shape_create(capa->RefCoordenades, &f.forma);
        if (r) {
            f.forma = nullptr;
            InformaErrorSDE(r);
            return false;
        }
        return true;
    };
    // 3. The shapes of a file of the program's own.
    if (fitxer_seleccio) {
        if (!NovaFormaFiltre()) return Falla(1);
        // A selection is applied to the file only for polygons, by writing the selected ones to a
        // temporary layer; with any other extension all the shapes of the file make the filter.
        if (seleccio && !_stricmp(ExtensioImportaSDE(fitxer_seleccio).c_str(), "pol")) {
            char *temporal = DonaNomFitxerTemporal("VecSeltmp", ".pol");
            if (!temporal) {
                MostraMissatgeErrorId(264);
                return Falla(1);
            }
            const std::string nom = temporal;
            free(temporal);
            if (PreparaVectorEstructuratTemporal(nom.c_str(), fitxer_seleccio, seleccio, 1, nullptr, 0, 128) != 0) {
                // Without the selection's polygons the layer is imported whole.
                f.AlliberaForma();
            } else if (!FormaSDEDesDeFitxer(nom.c_str(), f.forma, &f.n_punts, &f.n_parts, &f.parts, &f.punts)) {
                EsborraFitxersPol(nom.c_str());
                EsborraFitxersArcNod(nom.c_str(), 0);
                return Falla(1);
            }
            // Reached both when the conversion worked and when the preparation failed. The points
            // are already held in f, so the temporary layer is no longer needed.
            EsborraFitxersPol(nom.c_str());
            EsborraFitxersArcNod(nom.c_str(), 0);
        } else if (!FormaSDEDesDeFitxer(fitxer_seleccio, f.forma, &f.n_punts, &f.n_parts, &f.parts, &f.punts))
            return Falla(1);
        metode = 6;
    } else if (finestra) {
        // 4. The window.
        const double cotes[4] = {finestra->MinX, finestra->MaxX, finestra->MinY, finestra->MaxY};
        int definides = 0;
        // Each defined bound adds one. With none defined the window is ignored and no filter is
        // made; with one to three it is incomplete and ends in result 2 below.
        for (double c : cotes) definides += CotaDefinidaSDE(c);
        if (definides) {
            if (!NovaFormaFiltre()) return Falla(1);
            const ENVOLUPANT &e = capa->EnvolupantCapa;
            // Strict comparisons let a window that only touches the layer's edge go on. With a
            // layer from 0 to 100 in X, a window starting at 100 passes and one starting at 100.1
            // gives 2.
            if (definides < 4 || finestra->MinX > e.MaxX || finestra->MinY > e.MaxY || finestra->MaxX < e.MinX ||
                finestra->MaxY < e.MinY)
                return Falla(2);
            // A side shorter than 1 unit is widened by 0.5 at each end, so that a point or a very
            // thin window still makes a rectangle. X from 10.2 to 10.6 becomes 9.7 to 11.1, which
            // is then cut to the layer's extent.
            const double dx = finestra->MaxX - finestra->MinX < 1 ? 0.5 : 0;
            const double dy = finestra->MaxY - finestra->MinY < 1 ? 0.5 : 0;
            SE_ENVELOPE r{std::max(finestra->MinX - dx, e.MinX), std::max(finestra->MinY - dy, e.MinY),
                          std::min(finestra->MaxX + dx, e.MaxX), std::min(finestra->MaxY + dy, e.MaxY)};
            // After the cut a side can have no length, for instance when the layer itself has no
            // width. No rectangle can be made then, so the shape is dropped and the import runs
            // without a server filter. The negated comparisons also catch NaN.
            if (!(r.minx < r.maxx) || !(r.miny < r.maxy))
                f.AlliberaForma();
            else if (int32_t codi = FnSDE.SE_shape_generate_rectangle(&r, f.forma)) {
                InformaErrorSDE(codi);
                return Falla(1);
            }
            metode = 0;
        }
    }
    // 5. The filter record.
    SE_FILTER filtre;
    memset(&filtre, 0, sizeof filtre);
    if (f.forma) {
        CopiaCadenaAcotada(filtre.table, capa->Taula, sizeof filtre.table);
        CopiaCadenaAcotada(filtre.column, EsCadenaBuida(capa->ColumnaEspacial) ? "Shape" : capa->ColumnaEspacial,
                           sizeof filtre.column);
        filtre.filter_type = 1;
        filtre.shape = f.forma;
        filtre.method = metode;
        filtre.truth = 1;
    }
    // 6.
    const char *ext = DonaExtensioCapaSDE(capa);
    if (!ext || !PreparaFitxerSortidaSDE(capa, ext)) return Falla(1);
    // 7.
    SELECCIO_REGISTRES *registres = seleccio ? seleccio->seleccio : nullptr;
    // The importers get null when no shape survived, whatever method was set above; the zeroed
    // record is then never passed.
    const SE_FILTER *pf = f.forma ? &filtre : nullptr;
    int r;
    if (!_stricmp(ext, ".pnt"))
        r = ImportaPuntsSDE(capa, es_3d, sr, finestra, nomes_estructura, mante_amplada, pregunta, pf, registres, taula,
                            n_camps, camps);
    else if (!_stricmp(ext, ".arc") || !_stricmp(ext, ".pol")) {
        const int pol = !_stricmp(ext, ".pol");
        if (pol) capa->PredimensionaPol = capa->PredimensionaArc = 1;
        // Points, arcs and polygons share this path except for the identifier copy, which is
        // passed on only for polygons.
        r = ImportaLiniesPoligonsSDE(capa, es_3d, pol, sr, pol ? copia_id : 0, finestra, nomes_estructura,
                                     mante_amplada, pregunta, pf, registres, taula, n_camps, camps);
    } else {
        MostraMissatgeErrorId(486, (long)828, kModulSDE);
        r = 1;
    }
    // 9.
    if (r == 0 && capa->hDlgProgres)
        MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres,
                         (FormataMissatge(7172, capa->NomFitxerSortida) + "\n").c_str());
    else if (r != 0)
        BuidaProgresImportaSDE(capa);
    return r;
}

// Entry for a whole import, run in two passes when the context has no REL: the first makes a
// temporary one and calls this same function, the second does the work. With the structuring flag
// the raw result goes elsewhere first and the asked name receives the structured layer.
int ImportaCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const char *fitxer_seleccio,
                   SELECCIO_OBJECTES *seleccio, BD_TAULA *taula, uint32_t n_camps, const AccesACampBD4 *camps,
                   const OPCIONS_ESTRUCTURACIO *opcions, uint32_t flags)
{
    if (!capa) return 1;
    CursorEsperaSDO cursor;
    // 2. A context without REL gets a temporary one for the call.
    if (EsCadenaBuida(capa->NomRel)) {
        EsborraRelsTemporalsMortsSDE();
        char *rel = CreaRelTemporalSDE();
        if (!rel) return 1;
        CopiaCadenaAcotada(capa->NomRel, rel, sizeof capa->NomRel);
        free(rel);
        capa->RelTemporal = 1;
        int r = 1;
        // The REL is written and then read back into the context before the second pass. NomRel is
        // no longer empty there, so the call does not recurse again.
        if (EscriuRelCapaSDE(capa) == 0 && LlegeixRelCapaSDE(capa))
            r = ImportaCapaSDE(capa, finestra, fitxer_seleccio, seleccio, taula, n_camps, camps, opcions, flags);
        // Done whatever the result, so neither the files nor their names in the context outlive
        // the call.
        EsborraRelTemporalSDE(capa);
        return r;
    }
    // 3.
    int es_3d = 0;
    char sr[80] = "";
    int r = DescriuCapaSDE(capa, &es_3d, sr);
    if (r) return r;
    const int mante = (flags & IMPORTA_SDE_AMPLADA_FIXA) != 0, pregunta = (flags & IMPORTA_SDE_PREGUNTA) != 0;
    const int reservat = (flags & IMPORTA_SDE_RESERVAT) != 0;
    // 4. Structure only.
    if (flags & IMPORTA_SDE_NOMES_ESTRUCTURA) {
        // Window, selection and table are passed as null: only the layer's structure is wanted.
        // Any result other than 1 is returned as 0.
        r = ImportaCapaVectorialSDE(capa, nullptr, es_3d, sr, 0, 1, mante, pregunta, nullptr, nullptr, nullptr,
                                    n_camps, camps, reservat);
        if (r == 1) {
            BuidaProgresImportaSDE(capa);
            return 1;
        }
        return 0;
    }
    // 5. Structured: the raw import goes to a new temporary folder.
    const bool estructura = (flags & IMPORTA_SDE_ESTRUCTURA) != 0;
    std::string sortida, ext;
    int copia_id = 0;
    if (estructura) {
        const char *e = DonaExtensioCapaSDE(capa);
        ext = e ? e : "";
        if (EsCadenaBuida(capa->NomFitxerSortida) && !PreparaFitxerSortidaSDE(capa, ext.c_str())) {
            BuidaProgresImportaSDE(capa);
            return 1;
        }
        // The asked name may come without its extension: "rius" for an arc layer becomes
        // "rius.arc", while "rius.ARC" is left alone.
        if (!ext.empty() && !AcabaAmbCadenaSenseMajuscules(capa->NomFitxerSortida, ext.c_str()))
            ConcatenaCadenaAcotada(capa->NomFitxerSortida, ext.c_str(), sizeof capa->NomFitxerSortida);
        // The user is asked only if this flag is set and the file exists and can be written. A
        // refusal returns 1 before anything is imported; on acceptance the old layer is deleted by
        // its own extension.
        if ((flags & IMPORTA_SDE_PREGUNTA_SOBREESCRIURE) && AccesFitxer(capa->NomFitxerSortida, 2) == 0) {
            if (!ConfirmaSobreescriure(capa->NomFitxerSortida, 2)) return 1;
            if (!EsborraCapaPerExtensioSDE(capa->NomFitxerSortida, ExtensioImportaSDE(capa->NomFitxerSortida))) {
                MostraMissatgeErrorId(486, (long)1157, kModulImportaSDE);
                return 1;
            }
        }
        // The asked name is put aside and the field emptied, so that PreparaFitxerSortidaSDE
        // chooses a new place for the raw result instead of writing over the asked one.
        sortida = capa->NomFitxerSortida;
        capa->NomFitxerSortida[0] = '\0';
        copia_id = 1;
    }
    // 6.
    r = ImportaCapaVectorialSDE(capa, finestra, es_3d, sr, copia_id, 0, mante, pregunta, fitxer_seleccio, seleccio,
                                taula, n_camps, camps, reservat);
    // 7. The structuring or the copy into the asked name; the temporary folder goes whatever came of it.
    if (estructura) {
        // An empty name means the import stopped before preparing its output, as with a window
        // outside the layer; nothing is structured and r stays as it was, here 2. Otherwise only a
        // failed structuring or copy turns r into 1.
        const bool fet = EsCadenaBuida(capa->NomFitxerSortida) ||
                         CopiaResultatImportacioSDE(r, capa, opcions, sortida.c_str(), ext.c_str()) != 0;
        // The raw result must be deleted before the asked name is put back, or the deletion would
        // fall on the finished layer and its folder.
        if (!EsCadenaBuida(capa->NomFitxerSortida)) EsborraFitxersSortidaSDE(capa);
        CopiaCadenaAcotada(capa->NomFitxerSortida, sortida.c_str(), sizeof capa->NomFitxerSortida);
        if (!fet) r = 1;
    }
    // 8.
    if (r == 1) BuidaProgresImportaSDE(capa);
    return r;
}

int ImportaCapaSDEFinestra(CAPA_SDE *capa, const ENVOLUPANT *finestra, int nomes_estructura,
                           const char *fitxer_seleccio, SELECCIO_OBJECTES *seleccio, BD_TAULA *taula)
{
    // No structuring flag is passed, so the output is the raw import. In structure-only mode the
    // window, the selection and the table given here have no effect.
    return ImportaCapaSDE(capa, finestra, fitxer_seleccio, seleccio, taula, 0, nullptr, nullptr,
                          nomes_estructura ? IMPORTA_SDE_NOMES_ESTRUCTURA : 0);
}
