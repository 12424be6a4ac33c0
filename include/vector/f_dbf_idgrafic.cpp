// One record per graphic identifier. The layer is checked and the table indexed by identifier first;
// the new record sequence is then worked out from the index and handed to the table rewriter (modes 2
// and 3), or a table of the reduced structure is written beside the old one and renamed over it (mode
// 1). A failure at any point leaves the table as it was.
#include "vector/f_dbf_idgrafic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "dbf/f_dbf_taula_nova.h"
#include "dbf/odbc_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/qualitat.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "rel/nomrel.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"
#include "metadata/taula_capa.h"

namespace {

constexpr int kNoCapa = 9406;
constexpr int kNoDBF = 9074;
constexpr int kSenseIdGrafic = 359;
constexpr int kVersioVector = 167;
constexpr int kTaulaCorrompuda = 9091;

// Everything the preparation holds, released on every way out.
struct Capa {
    BD_TAULA bd;
    NOM_FITXER_REL *fitxers = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    Capa() { InicialitzaBD(&bd, BD_CAP, nullptr, 0); }
    ~Capa()
    {
        free(index);
        free(fitxers);
        BDXP *b = DonaBDXPDeBD(&bd);
        if (b) TancaFitxerBDXP(b, -1);
        AlliberaBD(&bd);
    }
};

// The records the index covers lie one after another from the first indexed record on.
struct Cobertura {
    uint32_t primer = 0; // the first indexed record
    uint32_t n = 0;      // indexed records
};

Cobertura DonaCobertura(const BDXP *b, const INDEX_ID_GRAFIC *index, uint32_t n_ids)
{
    Cobertura c;
    bool trobat = false;
    for (uint32_t i = 0; i < n_ids; i++) {
        if (index[i].NRegistresId == 0) continue;
        if (!trobat) c.primer = (index[i].OffsetPrimerRegistre - b->OffsetPrimerRegistre) / b->BytesPerRegistre;
        trobat = true;
        c.n += index[i].NRegistresId;
    }
    return c;
}

uint32_t PrimerRegistre(const BDXP *b, const INDEX_ID_GRAFIC &e)
{
    return (e.OffsetPrimerRegistre - b->OffsetPrimerRegistre) / b->BytesPerRegistre;
}

// Reads the records of one identifier through the table's open file.
bool LlegeixRegistresId(BDXP *b, const INDEX_ID_GRAFIC &e, std::vector<char> &bloc)
{
    size_t n = (size_t)e.NRegistresId * b->BytesPerRegistre;
    bloc.resize(n);
    return PosicionaFitxerBDXP(b, e.OffsetPrimerRegistre) == 0 && LlegeixFitxerBDXP(b, bloc.data(), n) == n;
}

// Modes 1 and 3 give every identifier one slot in identifier order: a table with records outside the
// index, or an element without records, cannot be laid out so and is refused before anything changes.
bool CobreixTotaLaTaula(const BDXP *b, const INDEX_ID_GRAFIC *index, uint32_t n_ids)
{
    Cobertura c = DonaCobertura(b, index, n_ids);
    bool be = c.primer == 0 && c.n == b->nRegistres;
    for (uint32_t i = 0; be && i < n_ids; i++) be = index[i].NRegistresId > 0;
    if (!be) MostraMissatgeError((FormataMissatge(kTaulaCorrompuda) + "\n" + b->NomFitxer).c_str());
    return be;
}

int ModeRepetits(Capa &capa, BDXP *b, uint32_t n_ids, uint32_t d, const uint32_t *llista, uint32_t n_llista)
{
    const INDEX_ID_GRAFIC *index = capa.index;
    const uint32_t l = b->BytesPerRegistre;
    // The fields compared: all but GeoTopo fields and those of the list; without a list, whole records.
    std::vector<std::pair<uint32_t, uint32_t>> cel_les;
    if (llista) {
        for (uint32_t i = 0; i < b->ncamps; i++) {
            if (b->Camp[i].TipusCampGeoTopo) continue;
            if (std::find(llista, llista + n_llista, i) != llista + n_llista) continue;
            cel_les.push_back({b->Camp[i].BytesAcumulats, b->Camp[i].BytesPerCamp});
        }
    }
    auto iguals = [&](const char *x, const char *y) {
        if (!llista) return memcmp(x, y, l) == 0;
        for (auto &[o, w] : cel_les)
            if (memcmp(x + o, y + o, w) != 0) return false;
        return true;
    };
    Cobertura cob = DonaCobertura(b, index, n_ids);
    std::vector<TROS_REGISTRES> trossos;
    auto antics = [&](uint32_t inici, uint32_t n) { trossos.push_back({TROS_REGISTRES::ANTICS, inici, n, nullptr, nullptr, 0}); };
    // Records before the first element with repeats, and those the index leaves out, stay as they are.
    uint32_t inici_d = PrimerRegistre(b, index[d]);
    antics(0, inici_d);
    bool canvis = false;
    std::vector<char> bloc;
    for (uint32_t i = d; i < n_ids; i++) {
        const INDEX_ID_GRAFIC &e = index[i];
        if (e.NRegistresId == 0) continue;
        uint32_t r0 = PrimerRegistre(b, e);
        if (e.NRegistresId == 1) {
            antics(r0, 1);
            continue;
        }
        if (!LlegeixRegistresId(b, e, bloc)) {
            MostraMissatgeErrorId(20, b->NomFitxer);
            return 1;
        }
        std::vector<uint32_t> queden;
        for (uint32_t k = 0; k < e.NRegistresId; k++) {
            bool repetit = false;
            for (uint32_t q : queden)
                if (iguals(bloc.data() + (size_t)q * l, bloc.data() + (size_t)k * l)) repetit = true;
            if (repetit)
                canvis = true;
            else
                queden.push_back(k);
        }
        for (uint32_t k : queden) antics(r0 + k, 1);
    }
    antics(cob.primer + cob.n, b->nRegistres - (cob.primer + cob.n));
    if (!canvis) return 0;
    TancaFitxerBDXP(b, -1);
    strcpy(b->ModeLectura, "r+b");
    // The update date stays as it was.
    CANVI_CAPCALERA_REGISTRES canvi{false, 0, 0, 0, 40};
    return RecomposaRegistresBDXP(b, trossos, canvi);
}

int ModeTria(Capa &capa, BDXP *b, uint32_t n_ids, int16_t selector, const char *rel)
{
    if (!CobreixTotaLaTaula(b, capa.index, n_ids)) return 1;
    std::vector<TROS_REGISTRES> trossos;
    for (uint32_t i = 0; i < n_ids; i++) {
        const INDEX_ID_GRAFIC &e = capa.index[i];
        // Selector and count compare as signed 16-bit numbers.
        int16_t c = (int16_t)e.NRegistresId;
        uint32_t posicio = 0;
        if (selector >= 0 && selector < c)
            posicio = (uint32_t)selector;
        else if (selector < 0 && -selector <= c)
            posicio = (uint32_t)(c + selector);
        trossos.push_back({TROS_REGISTRES::ANTICS, PrimerRegistre(b, e) + posicio, 1, nullptr, nullptr, 0});
    }
    TancaFitxerBDXP(b, -1);
    strcpy(b->ModeLectura, "r+b");
    CANVI_CAPCALERA_REGISTRES canvi{false, 0, 0, 0, 40};
    if (RecomposaRegistresBDXP(b, trossos, canvi) != 0) return 1;
    capa.bd.TipusRelacio = RELACIO_1_1_DICC;
    if (DesaRELDeTaula(rel, &capa.bd, ESCRIU_REL_ASSOCIADES_NOMES_NOVES) != 0) return 1;
    // The choice of one record per element is a processing step of the layer.
    // Only metadata that the model reads (version 4 on) are read and written back here.
    if (AccesFitxer(rel, 0) != 0 || !EsVersioMetadades4(rel)) return 0;
    METADADES_CAPA *md = nullptr;
    int resultat = 0;
    if (LlegeixMetadades(rel, &md, nullptr, 0) == 0 && md) {
        AfegeixProcesLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (EscriuMetadades(rel, md, 0) != 0) {
            MostraMissatgeErrorId(65);
            resultat = 1;
        }
    }
    AlliberaMetadades(md);
    return resultat;
}

int ModeCamps(Capa &capa, BDXP *b, uint32_t n_ids, uint32_t d, const char *rel)
{
    const INDEX_ID_GRAFIC *index = capa.index;
    if (!CobreixTotaLaTaula(b, index, n_ids)) return 1;
    const uint32_t l = b->BytesPerRegistre;
    // 2 a GeoTopo field (always kept), 1 kept so far, 0 to be removed.
    std::vector<uint32_t> marca(b->ncamps);
    for (uint32_t i = 0; i < b->ncamps; i++) marca[i] = b->Camp[i].TipusCampGeoTopo ? 2 : 1;
    std::vector<char> bloc;
    for (uint32_t i = d; i < n_ids; i++) {
        const INDEX_ID_GRAFIC &e = index[i];
        if (e.NRegistresId == 1) continue;
        if (!LlegeixRegistresId(b, e, bloc)) {
            MostraMissatgeErrorId(20, b->NomFitxer);
            return 1;
        }
        for (uint32_t f = 0; f < b->ncamps; f++) {
            if (marca[f] != 1) continue;
            const CAMP_BDXP &c = b->Camp[f];
            for (uint32_t k = 1; k < e.NRegistresId && marca[f] == 1; k++)
                if (memcmp(bloc.data() + c.BytesAcumulats, bloc.data() + (size_t)k * l + c.BytesAcumulats, c.BytesPerCamp))
                    marca[f] = 0;
        }
    }

    // The reduced table: a copy of the handle without the fields that differ.
    BD_TAULA copia;
    if (CopiaBD(&copia, &capa.bd) != 0) return 1;
    struct Allibera {
        BD_TAULA *bd;
        ~Allibera() { AlliberaBD(bd); }
    } allibera{&copia};
    BDXP *nova = DonaBDXPDeBD(&copia);
    if (!nova) return 1;
    for (uint32_t f = b->ncamps; f-- > 0;)
        if (marca[f] == 0 && EsborraCampBDXP(nova, f) != 0) return 1;
    nova->nRegistres = n_ids;

    // The new table is written whole beside the old one; its header write is checked like every write. The
    // table is held as an append holds it, and must still hold the records read.
    BloqueigFitxer bloqueig;
    if (!BloquejaTaulaASubstituir(bloqueig, b->NomFitxer, b->nRegistres)) return 1;
    char temporal[MAX_PATH + 64];
    FILE *f = ObreFitxerAlCostat(b->NomFitxer, temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(40, b->NomFitxer);
        return 1;
    }
    fclose(f);
    bool be = CreaDBFDeBDXP(nova, temporal, 1) == 1;
    FILE *desti = be ? ObreFitxer(temporal, "r+b") : nullptr;
    be = desti && _fseeki64(desti, nova->OffsetPrimerRegistre, SEEK_SET) == 0;
    std::vector<char> registre(nova->BytesPerRegistre);
    for (uint32_t i = 0; be && i < n_ids; i++) {
        const INDEX_ID_GRAFIC &e = index[i];
        registre.resize(l);
        if (PosicionaFitxerBDXP(b, e.OffsetPrimerRegistre) != 0 || LlegeixFitxerBDXP(b, registre.data(), l) != l) {
            MostraMissatgeErrorId(20, b->NomFitxer);
            be = false;
            break;
        }
        // The kept cells follow each other from byte 1; byte 0, the record flag, stays.
        uint32_t w = 1;
        for (uint32_t k = 0; k < b->ncamps; k++) {
            if (marca[k] == 0) continue;
            memmove(registre.data() + w, registre.data() + b->Camp[k].BytesAcumulats, b->Camp[k].BytesPerCamp);
            w += b->Camp[k].BytesPerCamp;
        }
        be = fwrite(registre.data(), 1, nova->BytesPerRegistre, desti) == nova->BytesPerRegistre;
        if (!be) MostraMissatgeErrorId(40, b->NomFitxer);
    }
    if (desti && fclose(desti) != 0 && be) {
        MostraMissatgeErrorId(40, b->NomFitxer);
        be = false;
    }
    TancaFitxerBDXP(b, -1);
    if (!be) {
        EsborraFitxer(temporal);
        return 1;
    }
    if (SubstitueixFitxer(b->NomFitxer, temporal) != 0) {
        MostraMissatgeErrorId(40, b->NomFitxer);
        return 1;
    }
    CopiaCadenaAcotada(nova->NomFitxer, b->NomFitxer, sizeof nova->NomFitxer);
    return DesaRELDeTaula(rel, &copia, ESCRIU_REL_ASSOCIADES_NOMES_NOVES) == 0 ? 0 : 1;
}

} // namespace

int UnificaRegistresPerIdGrafic(const char *nom_taula, int aplica, int16_t selector, int mode,
                                const uint32_t *camps, uint32_t n_camps)
{
    // 1-2. The layer's REL.
    char rel[MAX_PATH];
    std::string sense = std::string(DonaNomSenseExtensio(nom_taula)) + ".rel";
    DonaCamiAbsolut(rel, sense.c_str());
    if (ComprovaFitxerLlegible(rel, 1) != 0) {
        MostraMissatgeErrorId(kNoCapa);
        return 1;
    }
    // 3-4. The main table.
    Capa capa;
    if (ObreTaulaDeCapa(rel, &capa.bd, nullptr, 0) != 0) return 1;
    if (capa.bd.TipusBD != BD_DBF || !DonaBDXPDeBD(&capa.bd)) {
        MostraMissatgeErrorId(kNoDBF);
        return 1;
    }
    BDXP *b = DonaBDXPDeBD(&capa.bd);
    if (b->IdGrafic >= b->ncamps) {
        MostraMissatgeErrorId(kSenseIdGrafic);
        return 1;
    }
    // 5-6. The element count from the header of the first data file.
    uint32_t n_fitxers = 0;
    if (!LlistaFitxersDadesDeREL(rel, nullptr, &capa.fitxers, &n_fitxers, 0) || n_fitxers == 0) {
        MostraMissatgeErrorId(kNoCapa);
        return 1;
    }
    const char *dades = capa.fitxers[0];
    FILE *f = ObreFitxer(dades, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, dades);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    int r = LlegeixCapcaleraVector(f, DonaExtensioCurta(dades), &cap);
    int64_t mida_dades = DonaMidaFitxerObert(f);
    fclose(f);
    if (r != 0) {
        MostraMissatgeErrorId(20, dades);
        return 1;
    }
    if (cap.VersioMajor != 1 || cap.VersioMinor > 1) {
        MostraMissatgeErrorId(kVersioVector);
        return 1;
    }
    // The count read from the file bounds the index only once the file can hold that many elements.
    const uint32_t n_ids = cap.nElements;
    if (mida_dades < 0 || (uint64_t)n_ids > (uint64_t)mida_dades) {
        MostraMissatgeErrorId(20, dades);
        return 1;
    }
    if (n_ids == 0 || b->nRegistres == 0) return 0;

    // 7. The index by identifier.
    if (ObreFitxerBDXP(b, -1) != 0) {
        MostraMissatgeErrorId(3, b->NomFitxer);
        return 1;
    }
    capa.index = CreaIndexIdGrafic_BDXP(b, n_ids);
    if (!capa.index) {
        TancaFitxerBDXP(b, -1);
        MostraMissatgeErrorId(264);
        return 1;
    }
    // 8. The first element with several records.
    uint32_t d = 0;
    while (d < n_ids && capa.index[d].NRegistresId <= 1) d++;
    if (d == n_ids || !aplica) return 0;

    int resultat;
    if (mode & UNIFICA_PER_CAMPS)
        resultat = ModeCamps(capa, b, n_ids, d, rel);
    else if (mode & UNIFICA_REPETITS)
        resultat = ModeRepetits(capa, b, n_ids, d, camps, n_camps);
    else
        resultat = ModeTria(capa, b, n_ids, selector, rel);
    return resultat;
}
