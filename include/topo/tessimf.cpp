// The arc-node building job: its inputs, the release of everything a context holds, the arcs used by
// selected polygons, and the completion and check of its tolerances.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"

// Prepares the inputs of an arc-node job, releases what a job holds, lists the arcs that bound
// chosen polygons and completes the tolerances. InicialitzaEntradaTessim turns a file name into an
// entry with its own names, attribute table and record buffer, and AlliberaEntradaTessim takes
// these back. AlliberaContextTessim ends a job by dropping the rows and their shared pools, the
// inputs, the output streams and the tables. The release functions set freed pointers to null, so
// a later release of the same structure finds nothing to free twice. The polygon list reader and
// the tolerance check use no context and work only on their arguments.
const char ExtensioVecTessim[] = ".vec";
const char ExtensioArcTessim[] = ".arc";
const char ExtensioPntTessim[] = ".pnt";
const char ExtensioShpTessim[] = ".shp";
const char ExtensioNodTessim[] = ".nod";

// Can run before the end of the job: the pointers become null, so the call made later by
// AlliberaContextTessim frees nothing again.
void AlliberaRegistresSortidaTessim(CONTEXT_TESSIM *c)
{
    free(c->ExtremArc);
    free(c->RegistreArc);
    free(c->LongitudEllipsoidal);
    free(c->RegistreZ);
    c->ExtremArc = nullptr;
    c->RegistreArc = nullptr;
    c->LongitudEllipsoidal = nullptr;
    c->RegistreZ = nullptr;
}

void ErrorInternTessimf(long linia) { MostraMissatgeErrorId(486, linia, "tessimf"); }

namespace {
// The copy belongs to the caller and is released with free. It is null when there is no memory,
// which InicialitzaEntradaTessim tests through Nom.
char *CopiaText(const char *text)
{
    const size_t n = strlen(text) + 1;
    char *c = static_cast<char *>(AssignaMemoriaTessim(n));
    if (c) memcpy(c, text, n);
    return c;
}

std::string SenseExtensioTessimf(const char *cami)
{
    char out[MAX_PATH * 2];
    TreuExtensio(out, sizeof out, cami);
    return out;
}

// The one-field table of an ASCII input: a numeric field without a name, at offset 1 of a 276-byte record,
// and no graphic-identifier field.
BDXP *TaulaUnCampVec()
{
    BDXP *t = CreaBDXP(1);
    if (!t) return nullptr;
    OmpleCampBDXP(&t->Camp[0], "", "", 'N', 0, 0, 1);
    t->Camp[0].BytesAcumulats = 1;
    t->BytesPerRegistre = 276;
    // The only field has index 0, so index 1 lies past the table and matches no field.
    t->IdGrafic = 1;
    return t;
}
} // namespace

// The extension, compared without regard to case, decides the stored name, the file kind and where
// the table comes from. The entry must arrive zeroed: an early return leaves the remaining fields
// untouched, and AlliberaEntradaTessim frees whatever pointers it finds there. What was assigned
// before a failure stays in the entry for that release.
int InicialitzaEntradaTessim(ENTRADA_TESSIM *entrada, const char *nom, uint8_t aporta_elements)
{
    char ext[MAX_PATH];
    DonaExtensioFitxer(ext, sizeof ext, nom);
    const std::string base = SenseExtensioTessimf(nom);
    bool necessita_md = false;
    if (!ext[0] || !_stricmp(ext, "vec")) {
        entrada->Extensio = ExtensioVecTessim;
        // A name without extension is kept exactly as given; only a name ending in .vec uses the
        // stripped form.
        entrada->Nom = CopiaText(ext[0] ? base.c_str() : nom);
        entrada->Taula = TaulaUnCampVec();
        if (!entrada->Taula) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    } else if (!_stricmp(ext, "arc") || !_stricmp(ext, "pnt") || !_stricmp(ext, "nod")) {
        // The nodes of an arc-node set are points whose table is the set's N.dbf.
        entrada->Extensio = !_stricmp(ext, "arc") ? ExtensioArcTessim : !_stricmp(ext, "pnt") ? ExtensioPntTessim : ExtensioNodTessim;
        entrada->Nom = CopiaText(base.c_str());
        necessita_md = true;
    } else if (!_stricmp(ext, "shp")) {
        entrada->Extensio = ExtensioShpTessim;
        entrada->Nom = CopiaText(base.c_str());
        entrada->Taula = LlegeixCapcaleraBDXP((base + ".dbf").c_str(), 0);
        if (!entrada->Taula) return 1;
    } else if (!_stricmp(ext, "pol")) {
        // A polygon file is read through its arcs: NomPoligons keeps the polygon name, while Nom
        // and Extensio describe the arc file it refers to. From here on the entry has the same
        // form as one opened directly from an .arc file.
        entrada->Extensio = ExtensioArcTessim;
        entrada->NomPoligons = CopiaText(base.c_str());
        char arc[MAX_PATH * 2] = "";
        if (!DonaArcSourceDePol(arc, nom) || !arc[0]) return 1;
        entrada->Nom = CopiaText(SenseExtensioTessimf(arc).c_str());
        necessita_md = true;
    } else {
        MostraMissatgeErrorId(49, nom);
        return 1;
    }
    if (!entrada->Nom) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (necessita_md) {
        const std::string fitxer = std::string(entrada->Nom) + entrada->Extensio;
        if (ComprovaFitxerLlegible(fitxer.c_str(), 1)) return 1;
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(fitxer.c_str(), &md, nullptr, 0);
        // A failed read may still have handed back a metadata object, so it is released on this
        // path too.
        if (r || !md) {
            if (md) AlliberaMetadades(md);
            return 1;
        }
        if (md->taula.TipusBD != BD_DBF || !md->taula.descriptor) {
            AlliberaMetadades(md);
            MostraMissatgeErrorId(9074);
            return 1;
        }
        entrada->Taula = CreaBDXP(0);
        // The entry takes its own copy of the table because the metadata that holds the descriptor
        // is released on the next line. A failed creation and a failed copy both end in rc
        // different from 0, tested after that release.
        const int rc = entrada->Taula ? CopiaBDXP(entrada->Taula, static_cast<const BDXP *>(md->taula.descriptor)) : 1;
        AlliberaMetadades(md);
        if (rc) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    entrada->Fitxer = nullptr;
    entrada->EsRetall = 0;
    entrada->Seleccio = nullptr;
    entrada->AportaElements = aporta_elements;
    // Minus 1 stands for no field, since 0 is the index of the first one.
    entrada->CampZ = -1;
    // At least one element is requested, so a table without fields does not lead to a request for
    // zero bytes.
    entrada->CampSortida = static_cast<int32_t *>(AssignaZerosTessim(std::max<uint32_t>(entrada->Taula->ncamps, 1), sizeof(int32_t)));
    // One byte more than the record: 277 for the 276-byte record of an ASCII input.
    entrada->Registre = static_cast<char *>(AssignaZerosTessim(std::max<uint32_t>(entrada->Taula->BytesPerRegistre, 1) + 1, 1));
    if (!entrada->CampSortida || !entrada->Registre) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void AlliberaEntradaTessim(ENTRADA_TESSIM *entrada)
{
    if (!entrada) return;
    free(entrada->Nom);
    free(entrada->NomPoligons);
    free(entrada->ArcsSeleccio);
    free(entrada->PoligonsSeleccio);
    free(entrada->CampSortida);
    free(entrada->Registre);
    if (entrada->Taula) {
        // A table made in memory (an ASCII input's, a frame's) has no file whose state could be asked for.
        if (EsFitxerBDXPObert(entrada->Taula)) TancaFitxerBDXP(entrada->Taula, -1);
        AlliberaBDXP(entrada->Taula);
    }
    if (entrada->Fitxer) fclose(entrada->Fitxer);
    free(entrada->MemoriaFont);
    entrada->MemoriaFont = nullptr;
    entrada->MidaMemoriaFont = 0;
    entrada->Nom = entrada->NomPoligons = nullptr;
    entrada->ArcsSeleccio = entrada->PoligonsSeleccio = nullptr;
    entrada->CampSortida = nullptr;
    entrada->Registre = nullptr;
    entrada->Taula = nullptr;
    entrada->Fitxer = nullptr;
    entrada->Seleccio = nullptr;
    entrada->NArcsSeleccio = entrada->NPoligonsSeleccio = 0;
}

// Only forgets the row's stretches; nothing is given back to the pools or counted as a gap. It
// therefore suits rows whose pools are about to be freed. On a row of a live list, the used counts
// of the pools would no longer match what the rows hold.
void AlliberaArcTessim(ARC_TESSIM *arc)
{
    if (!arc) return;
    arc->NVertexs = arc->Vertex = 0;
    arc->NEnllacos = arc->Enllac = 0;
    arc->NValorsZ = 0;
    arc->ValorZ = 0;
}

void AlliberaContextTessim(CONTEXT_TESSIM *c)
{
    if (!c) return;
    for (uint32_t i = 0; i < c->NArcs && c->Arc; i++) AlliberaArcTessim(&c->Arc[i]);
    free(c->Arc);
    c->Arc = nullptr;
    c->NArcs = c->NArcsReservats = 0;
    free(c->Vertex);
    c->Vertex = nullptr;
    c->NVertexs = c->NVertexsReservats = c->NVertexsLliures = 0;
    AlliberaMagatzemEnvBlocs(&c->EnvBlocs);
    AlliberaRetallTessim(c);
    for (uint32_t i = 0; i < c->NEntrades && c->Entrada; i++) AlliberaEntradaTessim(&c->Entrada[i]);
    free(c->Entrada);
    c->Entrada = nullptr;
    c->NEntrades = 0;
    free(c->NomSortida);
    c->NomSortida = nullptr;
    if (c->FitxerSortida) fclose(c->FitxerSortida);
    c->FitxerSortida = nullptr;
    AlliberaRegistresSortidaTessim(c);
    if (c->FitxerZ) fclose(c->FitxerZ);
    c->FitxerZ = nullptr;
    // The stream is closed before this point because Windows normally refuses to delete a file
    // that is still open.
    if (c->NomFitxerZ) EsborraFitxer(c->NomFitxerZ);
    free(c->NomFitxerZ);
    c->NomFitxerZ = nullptr;
    if (c->Metadades) AlliberaMetadades(c->Metadades);
    c->Metadades = nullptr;
    if (c->TaulaSortida) {
        if (EsFitxerBDXPObert(c->TaulaSortida)) TancaFitxerBDXP(c->TaulaSortida, -1);
        AlliberaBDXP(c->TaulaSortida);
    }
    c->TaulaSortida = nullptr;
    free(c->Registre);
    free(c->Registre2);
    c->Registre = c->Registre2 = nullptr;
    // The links hold pointers to input entries that are already freed here, so the pool is dropped
    // without following them.
    free(c->Enllac);
    c->Enllac = nullptr;
    c->NEnllacos = c->NEnllacosReservats = c->NEnllacosLliures = 0;
    free(c->ValorZ);
    c->ValorZ = nullptr;
    c->NValorsZ = c->NValorsZReservats = c->NValorsZLliures = 0;
    if (c->TransformacioGeografiques) AlliberaTransformacio(c->TransformacioGeografiques);
    c->TransformacioGeografiques = nullptr;
    if (c->SistemaReferencia) AlliberaSistemaReferencia(c->SistemaReferencia);
    c->SistemaReferencia = nullptr;
    AlliberaLlistaPuntsOrdenada(&c->Punts);
}

// Drops only the row list and the vertex pool, with the names of one input if given. The link and
// Z value arrays stay allocated until AlliberaContextTessim.
void AlliberaArcsIVertexs(CONTEXT_TESSIM *c, ENTRADA_TESSIM *entrada)
{
    for (uint32_t i = 0; i < c->NArcs && c->Arc; i++) BuidaVertexsArc(c, i);
    free(c->Vertex);
    c->Vertex = nullptr;
    c->NVertexs = c->NVertexsReservats = c->NVertexsLliures = 0;
    free(c->Arc);
    c->Arc = nullptr;
    c->NArcs = c->NArcsReservats = 0;
    if (entrada) {
        free(entrada->Nom);
        free(entrada->NomPoligons);
        // The entry itself stays in use, so its names must be null for the later
        // AlliberaEntradaTessim.
        entrada->Nom = entrada->NomPoligons = nullptr;
    }
}

int LlegeixArcsPoligonsSeleccionats(uint32_t *n_arcs, uint32_t **arcs, FILE *f_pol, const REGISTRE_POLIGON *poligons,
                                    uint32_t n_poligons, const uint32_t *numeros, uint32_t n_poligons_fitxer,
                                    uint32_t n_arcs_fitxer)
{
    *n_arcs = 0;
    *arcs = nullptr;
    if (!n_poligons) return 0;
    // The file's length bounds every list before anything is sized from its count.
    if (_fseeki64(f_pol, 0, SEEK_END)) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    const int64_t mida = _ftelli64(f_pol);
    // Starts with two arcs per polygon and no fewer than 256 places: 100 polygons give 256, 1000
    // give 2000. The test before doubling keeps the product within 32 bits.
    uint32_t capacitat = std::max<uint32_t>(n_poligons > UINT32_MAX / 2 ? UINT32_MAX : 2 * n_poligons, 256);
    uint32_t *llista = static_cast<uint32_t *>(AssignaZerosTessim(capacitat, sizeof(uint32_t)));
    if (!llista) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    uint32_t n = 0;
    // Captures the list by reference, so it frees the current block even after a growth. The
    // outputs were set to 0 and null at the start, so the caller receives nothing to release.
    auto Falla = [&](unsigned missatge) {
        free(llista);
        MostraMissatgeErrorId(missatge);
        return 1;
    };
    for (uint32_t i = 0; i < n_poligons; i++) {
        // The numbers count from 0 and are checked before they index the polygon records.
        if (numeros[i] >= n_poligons_fitxer) return Falla(62);
        const REGISTRE_POLIGON &p = poligons[numeros[i]];
        // Computed in 64 bits, so a large arc count cannot wrap around and pass the test.
        if (int64_t(p.OffsetLlistaArcs) + int64_t(p.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > mida) return Falla(62);
        // Growth adds the size needed, or 256 if that is more. With 256 places, 200 used and 60 to
        // add, 260 reaches the limit and the new capacity is 256 + 260 = 516.
        if (uint64_t(n) + p.N_ARCS >= capacitat) {
            const uint64_t nova = uint64_t(capacitat) + std::max<uint64_t>(uint64_t(n) + p.N_ARCS, 256);
            void *q = nova > UINT32_MAX ? nullptr
                                        : ReassignaZerosTessim(llista, size_t(nova) * sizeof(uint32_t),
                                                               size_t(capacitat) * sizeof(uint32_t));
            if (!q) return Falla(264);
            llista = static_cast<uint32_t *>(q);
            capacitat = uint32_t(nova);
        }
        if (_fseeki64(f_pol, p.OffsetLlistaArcs, SEEK_SET)) return Falla(62);
        for (uint32_t j = 0; j < p.N_ARCS; j++) {
            uint8_t entrada[MIDA_ENTRADA_LLISTA_ARCS];
            if (fread(entrada, 1, sizeof entrada, f_pol) != sizeof entrada) return Falla(62);
            ENTRADA_LLISTA_ARCS e;
            DescodificaEntradaLlistaArcs(&e, entrada);
            if (e.arc >= n_arcs_fitxer) return Falla(62);
            llista[n++] = e.arc;
        }
    }
    // An arc shared by two chosen polygons was added once for each; sorting brings the repeats
    // together so that unique can drop them.
    std::sort(llista, llista + n);
    n = uint32_t(std::unique(llista, llista + n) - llista);
    if (n != capacitat) {
        void *q = ReassignaZerosTessim(llista, std::max<size_t>(n, 1) * sizeof(uint32_t), size_t(n) * sizeof(uint32_t));
        // A failed shrink is no error: the larger block is still valid and is returned as it is.
        if (q) llista = static_cast<uint32_t *>(q);
    }
    *n_arcs = n;
    *arcs = llista;
    return 0;
}

// Values are changed in place. Without TOLERANCIA_UNICA a negative tolerance means not set and
// takes the default, while 0 is kept, except in Precisio, which is raised to the default whenever
// it is below the threshold. Null units take the 1e-5 default.
int ComprovaTolerancies(TOLERANCIES_TOPOLOGIA *t, const char *unitats)
{
    const double d = unitats && FactorConversioUnitatsEsU(unitats, "deg") ? 8.997940382504015e-11 : 1e-5;
    // The tolerances are single precision, and a default stored as float can fall just under its
    // double value: 1e-5 becomes about 9.9999997e-6. The threshold, about 9.9999988e-6, lets it
    // pass as equal.
    const double llindar = d - d / 8388608.0;
    const float df = float(d);
    if (t->OpcionsTolerancies & TOLERANCIA_UNICA) {
        // SnapArcs alone rules the four distances: 2 sets them all to 2, while 1e-6 or a negative
        // value, being below the threshold, sets them all to 0. The other two get the default
        // whatever they held, and the order warnings are not reached.
        if (t->SnapArcs < llindar) t->SnapArcs = t->SnapNodes = t->Escurcades = t->Allargades = 0;
        else t->SnapNodes = t->Escurcades = t->Allargades = t->SnapArcs;
        t->Precisio = t->Pseudogeneralitzacio = df;
        return 0;
    }
    if (t->SnapArcs < 0) t->SnapArcs = df;
    if (t->Precisio < llindar) t->Precisio = df;
    if (t->Pseudogeneralitzacio < 0) t->Pseudogeneralitzacio = df;
    if (t->Escurcades < 0) t->Escurcades = df;
    if (t->SnapNodes < 0) t->SnapNodes = df;
    if (t->Allargades < 0) t->Allargades = df;
    if (t->OpcionsTolerancies & TOLERANCIA_AVISA_ORDRE) {
        const struct {
            float a, b;
            unsigned missatge;
        } parelles[] = {{t->Precisio, t->Pseudogeneralitzacio, 7071}, {t->Pseudogeneralitzacio, t->SnapArcs, 7072},
                        {t->SnapArcs, t->Escurcades, 7073},           {t->Escurcades, t->SnapNodes, 7074},
                        {t->SnapNodes, t->Allargades, 7075}};
        // Only neighbours in the list are compared, after the defaults are filled in, and a pair
        // with a zero is skipped. SnapArcs 5 with Escurcades 3 shows message 7073; the values stay
        // as they are and the result is still 0.
        for (const auto &p : parelles)
            if (p.a != 0 && p.b != 0 && p.a > p.b)
                MostraMissatgeInformacio(FormataText("%s\n%s", FormataMissatge(p.missatge).c_str(),
                                                     FormataMissatge(482).c_str())
                                             .c_str());
    }
    return 0;
}
