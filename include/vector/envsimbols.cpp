// Symbol extents of a point layer: each drawn symbol becomes a rectangle centred on its point, so that a
// layer of georeferenced pictures can stand in for a list of data files. The symbol is the one file named by
// "FitxerSimbol", or per point the file that a field of the layer's table names.
#include "vector/envsimbols.h"

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/nomrel.h"
#include "vector/LibTop.h"
#include "vector/lectvec.h"

namespace {

enum : unsigned { MSG_NO_POT_OBRIR_ENVSIMBOLS = 3, MSG_FORMAT = 128, MSG_MANCA_MEMORIA_ENVSIMBOLS = 264, MSG_ERROR_INESPERAT_ENVSIMBOLS = 486 };

const char SECCIO[] = "COLOR_TEXT";

void FormatErroni(const char *pnt) { MostraMissatgeError(FormataMissatge(MSG_FORMAT, pnt).c_str()); }

// Columns and rows of a symbol file from its metadata; false when it cannot be read.
bool MidaSimbol(const char *simbol, int32_t *columnes, int32_t *files)
{
    // The outcome takes two tests, because md may be filled although the result carries an error
    // flag. It is released on both paths, and the size is copied out before that.
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(simbol, &md, nullptr, LLEGEIX_MD_SENSE_TAULA | LLEGEIX_MD_SENSE_NIVELL2);
    const bool ok = md && !(r & (MD_ERROR | MD_NO_LLEGIT));
    if (ok) {
        *columnes = md->VisioGeneral.AspectesTecnics.columns;
        *files = md->VisioGeneral.AspectesTecnics.rows;
    }
    AlliberaMetadades(md);
    return ok;
}

// A symbol name trimmed, freed of enclosing quotes and trimmed again, made absolute against a folder.
bool NomSimbol(const char *valor, const char *carpeta, char *cami)
{
    // The buffer must hold MAX_PATH characters. Blanks go first so that the quotes stand at the
    // ends, and again for those the quotes enclosed: `  " a.png " ` becomes `" a.png "`, then `
    // a.png `, then `a.png`. A name left empty fails before the folder is joined to it.
    CopiaCadenaAcotada(cami, valor, MAX_PATH);
    TreuBlancsExtrems(cami);
    TreuCometesExtremes(cami);
    TreuBlancsExtrems(cami);
    return cami[0] && ComposaCamiFitxer(carpeta, cami, true);
}

// One symbol to draw: punt is the zero-based record number in the point file, used later as a seek
// index, and the size is in cells.
struct Candidat {
    uint32_t punt;
    int32_t columnes, files;
    std::string simbol;
};

// Owns the resolution so that every early return releases it.
struct Resolucio {
    RESOLUCIO_ACCES_CAMP_BD4 *r = nullptr;
    ~Resolucio() { AlliberaResolucioAccesACampBD4(&r); }
};

// The candidates of a layer whose symbol comes from a field. False with *reportat when a message was shown.
bool CandidatsDeCamp(const char *pnt, const char *cami_camp, std::vector<Candidat> *candidats, uint32_t n_punts,
                     bool *avisat)
{
    *avisat = true;
    // The table is loaded here, unlike for a symbol file, because the field path is resolved
    // through md->taula.
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(pnt, &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
    // The guard copies the pointer, so it must come after the call that fills md.
    struct Allibera {
        METADADES_CAPA *md;
        ~Allibera() { AlliberaMetadades(md); }
    } allibera{md};
    if (!md || (r & (MD_ERROR | MD_NO_LLEGIT))) {
        FormatErroni(pnt);
        return false;
    }
    AccesACampBD4 acces{};
    if (!Cadena_a_AccesACampBD4(&md->taula, &acces, cami_camp, 7, 0)) {
        *avisat = false;
        return false;
    }
    struct AlliberaAcces {
        AccesACampBD4 *a;
        ~AlliberaAcces() { AlliberaAccesACampBD4(a); }
    } allibera_acces{&acces};
    // Declared after the guards of md and acces, so it is destroyed before the metadata and the
    // access it was resolved from.
    Resolucio res{ResolAccesACampBD4(&md->taula, &acces, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 0)};
    if (!res.r || res.r->n == 0 || !res.r->entrada) {
        FormatErroni(pnt);
        return false;
    }
    uint32_t camp = 0;
    const BD_TAULA *taula = ResolCampAccesACampBD4(&md->taula, &acces, &camp);
    if (!taula) {
        FormatErroni(pnt);
        return false;
    }
    // The descriptor may be read as a BDXP only for a DBF table, so this test must stay ahead of
    // the cast below.
    if (taula->TipusBD != BD_DBF || !taula->descriptor) {
        MostraMissatgeError(FormataMissatge(MSG_ERROR_INESPERAT_ENVSIMBOLS, 1577L, "env").c_str());
        return false;
    }
    // Relative symbol names are taken from the folder of this table's file, whereas the single
    // FitxerSimbol is taken from the folder of the point layer.
    char carpeta[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, ((const BDXP *)taula->descriptor)->NomFitxer);

    bool primer = true;
    unsigned long anterior = 0;
    for (uint32_t i = 0; i < res.r->n; i++) {
        const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = res.r->entrada[i];
        if (e.SenseClau || e.SenseValor || !e.clau || !e.valor || EsCadenaBuida(e.clau) || EsCadenaBuida(e.valor))
            continue;
        char resta = 0;
        unsigned long punt = 0;
        // The leading number of the key is the point, so "12" and "12 " both give 12. The bound
        // keeps the later seek within the records already checked against the file length.
        if (sscanf(e.clau, "%lu%c", &punt, &resta) < 1 || punt >= n_punts) continue;
        // Only neighbouring repeats are dropped: keys 3, 3, 5 give one candidate for 3 and one for
        // 5. The number is remembered before the symbol is read, so a failed first entry is not
        // replaced by the next one of the same point. The flag primer lets point 0 through, since
        // anterior also starts at 0.
        if (!primer && punt == anterior) continue;
        primer = false;
        anterior = punt;
        char simbol[MAX_PATH];
        int32_t c = 0, f = 0;
        if (!NomSimbol(e.valor, carpeta, simbol) || !MidaSimbol(simbol, &c, &f)) continue;
        candidats->push_back({(uint32_t)punt, c, f, simbol});
    }
    return true;
}

} // namespace

// Envelope i and name i belong to the same candidate, and points without a usable symbol have no
// entry. The cell sizes turn the symbol's columns and rows into the units of the coordinates. On
// failure the result is null, with *noms null and *n 0.
ENVOLUPANT *CalculaEnvolupantsSimbolsPunts(const char *pnt, char ***noms, uint32_t *n, double amplada_cella,
                                           double alcada_cella)
{
    if (noms) *noms = nullptr;
    if (n) *n = 0;
    if (!pnt) return nullptr;
    const std::string rel = DonaNomFitxerREL(pnt, nullptr, 0);
    char cami_camp[512] = "", simbol[MAX_PATH] = "";
    LlegeixCadenaINI(SECCIO, "TipusSimbols_CampQueIndexaNomSimbol", "", cami_camp, sizeof cami_camp, rel.c_str());

    FILE *f = ObreFitxer(pnt, "rb");
    if (!f) {
        MostraMissatgeErrorAmbTitol(FormataMissatge(MSG_NO_POT_OBRIR_ENVSIMBOLS, pnt).c_str(), pnt);
        return nullptr;
    }
    struct Tanca {
        FILE *f;
        ~Tanca() { fclose(f); }
    } tanca{f};
    CAPCALERA_VECTOR c;
    // The point count is taken only as far as the file holds its records.
    int64_t mida = -1;
    // The length stays -1 when the header or the seek fails, so the test below covers those cases
    // as well as a short file. With 1000 points it asks for the header plus 16000 bytes, and
    // longer files pass. The 64-bit factor keeps a large count from wrapping.
    if (LlegeixCapcaleraVector(f, "pnt", &c) == 0 && _fseeki64(f, 0, SEEK_END) == 0) mida = _ftelli64(f);
    if (mida < 0 || (uint64_t)mida < MIDA_CAPCALERA_VECTOR + 16ull * c.nElements) {
        MostraMissatgeError(FormataMissatge(MSG_NO_POT_OBRIR_ENVSIMBOLS, pnt).c_str());
        return nullptr;
    }

    std::vector<Candidat> candidats;
    TreuBlancsExtrems(cami_camp);
    // Without a field path all points share one symbol, whose size is read just once; with one,
    // each entry of the table brings its own.
    if (!cami_camp[0]) {
        char valor[MAX_PATH] = "";
        LlegeixCadenaINI(SECCIO, "FitxerSimbol", "", valor, sizeof valor, rel.c_str());
        char carpeta[MAX_PATH] = "";
        ExtreuDirectori(carpeta, sizeof carpeta, pnt);
        int32_t columnes = 0, files = 0;
        const int punts = DonaNombreElementsVector(pnt);
        if (!NomSimbol(valor, carpeta, simbol) || punts < 0 || !MidaSimbol(simbol, &columnes, &files)) {
            FormatErroni(pnt);
            return nullptr;
        }
        // The smaller count wins, so no index passes the header count that was checked against the
        // file length.
        const uint32_t n_punts = std::min<uint32_t>((uint32_t)punts, c.nElements);
        try {
            candidats.reserve(n_punts);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVSIMBOLS);
            return nullptr;
        }
        for (uint32_t k = 0; k < n_punts; k++) candidats.push_back({k, columnes, files, simbol});
    } else {
        bool avisat = false;
        if (!CandidatsDeCamp(pnt, cami_camp, &candidats, c.nElements, &avisat)) return nullptr;
    }
    // Reached when the layer has no points or no entry gave a readable symbol; null is returned
    // without a message here.
    if (candidats.empty()) return nullptr;

    std::vector<ENVOLUPANT> envs;
    envs.reserve(candidats.size());
    size_t pas = 1;
    for (const Candidat &k : candidats) {
        uint8_t b[16];
        // Each record is 16 bytes, x then y. The seek is needed for each candidate because field
        // entries may skip points or come in another order.
        if (_fseeki64(f, MIDA_CAPCALERA_VECTOR + 16ll * k.punt, SEEK_SET) != 0 || fread(b, 1, 16, f) != 16) {
            MostraMissatgeError(FormataMissatge(MSG_NO_POT_OBRIR_ENVSIMBOLS, pnt).c_str());
            return nullptr;
        }
        const double x = octets::F64(b), y = octets::F64(b + 8);
        // Half the symbol's extent on each side: 32 columns of 0.5 give mx = 8, so a point at x =
        // 100 spans 92 to 108. The product is floating point, so an odd count keeps its half cell.
        const double mx = k.columnes * amplada_cella / 2, my = k.files * alcada_cella / 2;
        envs.push_back({x - mx, x + mx, y - my, y + my});
        // The stride is the longest name plus its terminator: names of 9 and 14 characters give
        // 15, with the second name at offset 15.
        pas = std::max(pas, k.simbol.size() + 1);
    }

    ENVOLUPANT *e = (ENVOLUPANT *)malloc(envs.size() * sizeof(ENVOLUPANT));
    char **p = (char **)malloc(envs.size() * sizeof(char *));
    char *bloc = (char *)calloc(envs.size(), pas);
    // The three blocks are tested together, since free accepts the null ones. The list is not
    // empty here, so p[0] exists and points to the start of the name block.
    if (!e || !p || !bloc) {
        free(e);
        free(p);
        free(bloc);
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVSIMBOLS);
        return nullptr;
    }
    std::copy(envs.begin(), envs.end(), e);
    for (size_t i = 0; i < candidats.size(); i++) {
        p[i] = bloc + i * pas;
        memcpy(p[i], candidats[i].simbol.c_str(), candidats[i].simbol.size() + 1);
    }
    // The caller now owns the names and frees the block through p[0]. If they were not asked for,
    // both allocations end here and only the envelopes are returned.
    if (noms) *noms = p;
    else {
        free(bloc);
        free(p);
    }
    if (n) *n = (uint32_t)envs.size();
    return e;
}
