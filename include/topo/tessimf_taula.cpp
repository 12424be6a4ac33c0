// The attribute table of an arc-node building result: the standard fields followed by the union of the
// inputs' fields, and the result record of one attribute link of a row.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_valors.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "metadata/srsrel.h"
#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"
#include "vector/lectvec.h"

namespace {
// GeoTopo types of the standard fields.
enum : uint8_t { GT_ID_GRAFIC_TESSIMF_TAULA = 1, GT_N_VERTEXS_TESSIMF_TAULA = 4, GT_LONG_ARC = 5, GT_LONG_ARCE = 6, GT_NODE_INI = 7, GT_NODE_FI = 8 };

bool EsResultatArcsTessimfTaula(const CONTEXT_TESSIM *c) { return c->Opcions & (TESSIM_ARCS | TESSIM_LINIES); }
bool AmbLongitudsEllipsoidals(const CONTEXT_TESSIM *c) { return c->PropietatProjeccio <= 2; }

void CalculaOffsets(BDXP *t)
{
    uint32_t offset = 1;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        t->Camp[i].BytesAcumulats = offset;
        offset += t->Camp[i].BytesPerCamp;
    }
    t->BytesPerRegistre = offset;
}

void OmpleEstandard(CAMP_BDXP *camp, const char *nom, const std::string &descripcio, uint8_t visible, uint8_t tipus,
                    const char *unitats)
{
    OmpleCampBDXP(camp, nom, descripcio.c_str(), 'N', 0, 0, visible);
    camp->TipusCampGeoTopo = tipus;
    if (unitats) snprintf(camp->unitats, sizeof camp->unitats, "%s", unitats);
}

// The largest attribute source read whole into memory.
constexpr uint64_t kMidaMaximaMemoriaFont = 8u << 20;

bool ObreFontEntrada(ENTRADA_TESSIM *e)
{
    if (e->Fitxer) return true;
    std::string nom = e->Nom;
    if (e->Extensio == ExtensioVecTessim) nom += ".vec";
    else if (e->Extensio == ExtensioShpTessim) nom += ".dbf";
    else nom += DonaSufixDBFTopologia(e->Extensio);
    // Only read: the table library reads a read-only table through a stream in every memory mode.
    e->Fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom.c_str());
        return false;
    }
    // The rows reach their records in no order of the table (rows run by vertex count), and every seek of a
    // stream costs a system call: a table of up to 8 MB is read whole at once and its records are copied
    // from memory.
    free(e->MemoriaFont);
    e->MemoriaFont = nullptr;
    e->MidaMemoriaFont = 0;
    // An ASCII vector file is read whole too: its records are the elements' header lines, anywhere in it.
    uint64_t mida = 0;
    if (e->Extensio == ExtensioVecTessim) {
        if (!_fseeki64(e->Fitxer, 0, SEEK_END)) {
            const int64_t final = _ftelli64(e->Fitxer);
            if (final > 0) mida = uint64_t(final);
        }
        if (_fseeki64(e->Fitxer, 0, SEEK_SET)) mida = 0;
    } else if (e->Taula)
        mida = uint64_t(e->Taula->OffsetPrimerRegistre) + uint64_t(e->Taula->nRegistres) * e->Taula->BytesPerRegistre;
    if (mida > 0 && mida <= kMidaMaximaMemoriaFont && (e->MemoriaFont = static_cast<char *>(malloc(size_t(mida))))) {
        e->MidaMemoriaFont = fread(e->MemoriaFont, 1, size_t(mida), e->Fitxer);
        if (e->MidaMemoriaFont == 0) {
            free(e->MemoriaFont);
            e->MemoriaFont = nullptr;
        }
    }
    return true;
}

int JocCaracTaula(const BDXP *t) { return DonaJocCaracDeLanguageDriverDBF(t->CharSet, JocCaracTaulesSenseMarca); }

// The character cells of a record from the table's code page to the program's text.
void ConverteixCampsDBFAIntern(const BDXP *t, char *registre)
{
    const int codi = JocCaracTaula(t);
    if (GanxoDBFAANSI == ConverteixDBFaANSI && (codi == JOC_CARAC_ANSI1252 || codi == 0)) return;
    std::string cella;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &camp = t->Camp[i];
        if (camp.tipus != 'C' || !camp.BytesPerCamp) continue;
        char *d = registre + camp.BytesAcumulats;
        cella.assign(d, camp.BytesPerCamp);
        cella.push_back('\0');
        GanxoDBFAANSI(cella.data(), codi);
        const size_t n = strnlen(cella.data(), camp.BytesPerCamp);
        memcpy(d, cella.data(), n);
        memset(d + n, ' ', camp.BytesPerCamp - n);
    }
}
} // namespace

void ConverteixCampsInternADBF(const BDXP *t, char *registre)
{
    const int codi = JocCaracTaula(t);
    std::string cella;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &camp = t->Camp[i];
        if (camp.tipus != 'C' || !camp.BytesPerCamp) continue;
        char *d = registre + camp.BytesAcumulats;
        cella.assign(d, strnlen(d, camp.BytesPerCamp));
        std::string text = TextADBF(cella.c_str(), codi);
        // A cell never grows past its width, nor is a character of the code page cut.
        text.resize(TallaTextDBF(text, camp.BytesPerCamp, codi));
        text.resize(camp.BytesPerCamp, ' ');
        memcpy(d, text.data(), camp.BytesPerCamp);
    }
}

size_t LongitudRegistreTaulaSortida(const CONTEXT_TESSIM *c) { return c->TaulaSortida ? c->TaulaSortida->BytesPerRegistre : 0; }

int PreparaTaulaSortidaTessim(CONTEXT_TESSIM *c)
{
    const bool arcs = EsResultatArcsTessimfTaula(c), ellipsoidals = arcs && AmbLongitudsEllipsoidals(c);
    const uint32_t n_estandard = arcs ? (ellipsoidals ? 6 : 5) : 1;
    BDXP *t = CreaBDXP(n_estandard);
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    uint32_t i = 0;
    OmpleEstandard(&t->Camp[i++], "ID_GRAFIC", FormataMissatge(371), 0, GT_ID_GRAFIC_TESSIMF_TAULA, nullptr);
    if (arcs) {
        OmpleEstandard(&t->Camp[i++], "N_VERTEXS", FormataMissatge(383), 0, GT_N_VERTEXS_TESSIMF_TAULA, nullptr);
        const std::string llarg = ellipsoidals ? FormataText("%s (%s)", FormataMissatge(384).c_str(), FormataMissatge(1069).c_str())
                                               : FormataMissatge(384);
        OmpleEstandard(&t->Camp[i++], "LONG_ARC", llarg, c->PropietatProjeccio == 2 || c->PropietatProjeccio == 99,
                       GT_LONG_ARC, nullptr);
        if (ellipsoidals)
            OmpleEstandard(&t->Camp[i++], "LONG_ARCE",
                           FormataText("%s (%s)", FormataMissatge(384).c_str(), FormataMissatge(1070).c_str()),
                           c->PropietatProjeccio <= 1, GT_LONG_ARCE, "m");
        OmpleEstandard(&t->Camp[i++], "NODE_INI", FormataMissatge(385), 0, GT_NODE_INI, nullptr);
        OmpleEstandard(&t->Camp[i++], "NODE_FI", FormataMissatge(386), 0, GT_NODE_FI, nullptr);
    }
    t->IdGrafic = 0;
    uint32_t usats = n_estandard;
    for (uint32_t e = 0; e < c->NEntrades; e++) {
        ENTRADA_TESSIM &in = c->Entrada[e];
        const BDXP *ti = in.Taula;
        if (!ti || !in.CampSortida) continue;
        for (uint32_t k = 0; k < ti->ncamps; k++) in.CampSortida[k] = -1;
        if (in.EsRetall == 1 || in.AportaElements != 1) continue;
        if (!CanviaNCampsBDXP(t, usats + ti->ncamps)) {
            AlliberaBDXP(t);
            MostraMissatgeErrorId(264);
            return 1;
        }
        for (uint32_t k = 0; k < ti->ncamps; k++) {
            const CAMP_BDXP &camp = ti->Camp[k];
            const uint8_t gt = camp.TipusCampGeoTopo;
            const bool geotopo_punts = in.Extensio == ExtensioPntTessim && (gt == 2 || gt == 3 || gt == 17);
            if (k == ti->IdGrafic || (gt && !geotopo_punts)) continue;
            int32_t trobat = -1;
            if (e > 0)
                for (uint32_t j = 1; j < usats && trobat < 0; j++)
                    if (!_stricmp(t->Camp[j].NomCamp, camp.NomCamp)) trobat = int32_t(j);
            if (trobat >= 0) {
                FusionaDescripcioCamp(&t->Camp[trobat], &camp);
                in.CampSortida[k] = trobat;
            } else {
                if (CopiaCampBDXP(&t->Camp[usats], &camp)) {
                    AlliberaBDXP(t);
                    MostraMissatgeErrorId(264);
                    return 1;
                }
                in.CampSortida[k] = int32_t(usats++);
            }
        }
    }
    if (usats > t->ncamps) {
        AlliberaBDXP(t);
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    if (usats != t->ncamps) CanviaNCampsBDXP(t, usats);
    CalculaOffsets(t);
    if (c->TaulaSortida) AlliberaBDXP(c->TaulaSortida);
    c->TaulaSortida = t;
    free(c->Registre);
    free(c->Registre2);
    c->Registre = static_cast<char *>(AssignaZerosTessim(t->BytesPerRegistre + 1, 1));
    c->Registre2 = static_cast<char *>(AssignaZerosTessim(t->BytesPerRegistre + 1, 1));
    if (!c->Registre || !c->Registre2) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

int FusionaDescripcioCamp(CAMP_BDXP *a, const CAMP_BDXP *b)
{
    if (a->tipus != b->tipus) {
        a->tipus = 'C';
        a->decimals = 0;
    }
    a->BytesPerCamp = std::max(a->BytesPerCamp, b->BytesPerCamp);
    if (a->tipus == 'N' && b->decimals > a->decimals) {
        a->BytesPerCamp += b->decimals - a->decimals;
        a->decimals = b->decimals;
    }
    memcpy(a->DescripcioCamp, b->DescripcioCamp, sizeof a->DescripcioCamp);
    if (!a->visible) a->visible = b->visible;
    return 0;
}

int OmpleCampsEstandardArcs(CONTEXT_TESSIM *c, uint32_t n_vertexs, uint32_t n_nodes, double longitud_maxima,
                            double longitud_ellipsoidal_maxima)
{
    free(c->Registre);
    free(c->Registre2);
    c->Registre = c->Registre2 = nullptr;
    BDXP *t = c->TaulaSortida;
    if (!t) return 0;
    char unitats[128] = "";
    if (c->Metadades) DonaUnitatsSRHMetadades(unitats, c->Metadades, nullptr);
    uint32_t comptador = 0;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        CAMP_BDXP &camp = t->Camp[i];
        if (!camp.NomCamp[0]) snprintf(camp.NomCamp, sizeof camp.NomCamp, "%s", FormataMissatge(9072).c_str());
        for (bool repetit = true; repetit;) {
            repetit = false;
            for (uint32_t j = 0; j < t->ncamps && !repetit; j++)
                if (j != i && !_stricmp(t->Camp[j].NomCamp, camp.NomCamp)) repetit = true;
            if (repetit) snprintf(camp.NomCamp, sizeof camp.NomCamp, "ATR_%06u", comptador++);
        }
        // A classic descriptor holds at most its first 10 characters.
        const size_t llarg_classic = strnlen(camp.NomCamp, sizeof camp.NomCampClassic - 1);
        memcpy(camp.NomCampClassic, camp.NomCamp, llarg_classic);
        camp.NomCampClassic[llarg_classic] = '\0';
        if (!_stricmp(camp.NomCamp, "ID_GRAFIC")) {
            camp.BytesPerCamp = uint32_t(NombreXifresEnter64(c->NArcs));
            camp.TipusCampGeoTopo = GT_ID_GRAFIC_TESSIMF_TAULA;
        } else if (!_stricmp(camp.NomCamp, "N_VERTEXS")) {
            camp.BytesPerCamp = uint32_t(NombreXifresEnter64(n_vertexs));
            camp.TipusCampGeoTopo = GT_N_VERTEXS_TESSIMF_TAULA;
        } else if (!_stricmp(camp.NomCamp, "LONG_ARC")) {
            uint8_t decimals = SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
            camp.BytesPerCamp = CalculaAmpladaCampNumeric(0, longitud_maxima, &decimals);
            camp.decimals = decimals;
            camp.TipusCampGeoTopo = GT_LONG_ARC;
        } else if (!_stricmp(camp.NomCamp, "LONG_ARCE")) {
            uint8_t decimals = 3;
            camp.BytesPerCamp = CalculaAmpladaCampNumeric(0, longitud_ellipsoidal_maxima, &decimals);
            camp.decimals = decimals;
            camp.TipusCampGeoTopo = GT_LONG_ARCE;
        } else if (!_stricmp(camp.NomCamp, "NODE_INI") || !_stricmp(camp.NomCamp, "NODE_FI")) {
            camp.BytesPerCamp = uint32_t(NombreXifresEnter64(n_nodes));
            camp.TipusCampGeoTopo = !_stricmp(camp.NomCamp, "NODE_INI") ? GT_NODE_INI : GT_NODE_FI;
        }
    }
    CalculaOffsets(t);
    return 0;
}

void TancaTaulaEntradaTessim(ENTRADA_TESSIM *entrada)
{
    if (entrada->Fitxer) fclose(entrada->Fitxer);
    entrada->Fitxer = nullptr;
    free(entrada->MemoriaFont);
    entrada->MemoriaFont = nullptr;
    entrada->MidaMemoriaFont = 0;
}

int CampEstandardArcsTessim(const char *nom)
{
    // Most fields are the inputs' own, and a record is composed per row: the first letter, folded as the
    // comparison folds it, rules them out before six comparisons each.
    const int p = tolower((unsigned char)nom[0]);
    if (p != tolower('I') && p != tolower('N') && p != tolower('L')) return 0;
    static const char *const kNoms[] = {"ID_GRAFIC", "N_VERTEXS", "NODE_INI", "NODE_FI", "LONG_ARC", "LONG_ARCE"};
    for (int i = 0; i < 6; i++)
        if (!_stricmp(nom, kNoms[i])) return i + 1;
    return 0;
}

int ComposaRegistreSortidaTessim(CONTEXT_TESSIM *c, char *registre, uint32_t arc, uint32_t enllac, const uint8_t *estandard)
{
    BDXP *t = c->TaulaSortida;
    memset(registre, ' ', t->BytesPerRegistre);
    const ARC_TESSIM &a = c->Arc[arc];
    if (enllac < a.NEnllacos) {
        const ENLLAC_ATRIBUT l = EnllacosArc(c, &a)[enllac];
        ENTRADA_TESSIM *e = l.Entrada;
        const BDXP *ti = e->Taula;
        const bool obert = e->Fitxer != nullptr;
        if (!ObreFontEntrada(e)) return 1;
        auto Falla = [&](unsigned id) {
            const std::string nom = std::string(e->Nom) +
                                    (e->Extensio == ExtensioVecTessim ? ".vec" : e->Extensio == ExtensioShpTessim ? ".dbf" : DonaSufixDBFTopologia(e->Extensio));
            if (!obert) TancaTaulaEntradaTessim(e);
            if (id == 486) ErrorInternTessimf(__LINE__);
            else MostraMissatgeErrorId(id, nom.c_str());
            return 1;
        };
        const bool vec = e->Extensio == ExtensioVecTessim;
        // A header line is taken from memory when it starts there (it is cut where the file read ends, as
        // the stream would end it); a record, when all of it is there.
        const bool en_memoria = e->MemoriaFont && l.Registre >= 0 &&
                                (vec ? uint64_t(l.Registre) < e->MidaMemoriaFont
                                     : uint64_t(l.Registre) + ti->BytesPerRegistre <= e->MidaMemoriaFont);
        if (!en_memoria && _fseeki64(e->Fitxer, l.Registre, SEEK_SET)) return Falla(20);
        if (en_memoria && !vec) {
            memcpy(e->Registre, e->MemoriaFont + l.Registre, ti->BytesPerRegistre);
            ConverteixCampsDBFAIntern(ti, e->Registre);
        } else if (vec) {
            char linia[MAX_LINIA_CAPCALERA_VEC + 2];
            if (en_memoria) {
                // As fgets reads it: up to the line's end, at most the room less one.
                const char *p = e->MemoriaFont + l.Registre, *fi = e->MemoriaFont + e->MidaMemoriaFont;
                size_t n = 0;
                while (n + 1 < sizeof linia && p + n < fi) {
                    linia[n] = p[n];
                    if (p[n++] == '\n') break;
                }
                linia[n] = 0;
            } else if (!fgets(linia, sizeof linia, e->Fitxer))
                return Falla(20);
            LlegeixCapcaleraElementVec(linia, true);
            char *id = TreuBlancsInicials(linia);
            const CAMP_BDXP &camp = ti->Camp[0];
            if (camp.tipus == 'N')
                for (char *p = id; *p; p++)
                    if (*p == ',') *p = '.';
            const int w = int(camp.BytesPerCamp);
            snprintf(e->Registre, ti->BytesPerRegistre + 1, camp.tipus == 'N' ? " %*.*s" : " %-*.*s", w, w, id);
        } else if (fread(e->Registre, 1, ti->BytesPerRegistre, e->Fitxer) != ti->BytesPerRegistre)
            return Falla(20);
        else ConverteixCampsDBFAIntern(ti, e->Registre);
        // The source stays open for the next record (one open per job, not per record: the table writer
        // and the pseudo-node joins read one or two records per row); the table writer and the context's
        // release close it.
        for (uint32_t i = 0; i < ti->ncamps; i++) {
            const int32_t s = e->CampSortida[i];
            if (s < 0) continue;
            if ((e->Extensio == ExtensioVecTessim && i > 0) || uint32_t(s) >= t->ncamps) return Falla(486);
            const CAMP_BDXP &ci = ti->Camp[i];
            const CAMP_BDXP &co = t->Camp[s];
            ConverteixValorCamp(registre, &co, e->Registre, &ci);
        }
    }
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &camp = t->Camp[i];
        if (!camp.BytesPerCamp) continue;
        const int w = int(camp.BytesPerCamp);
        const REGISTRE_ARC *ra = c->RegistreArc ? &c->RegistreArc[arc] : nullptr;
        // Formatted on the stack: a record per row, and a string per field cost more than the rest of it.
        // A field wider than the buffer takes the text from the heap.
        char buf[256];
        std::string llarg;
        auto Formata = [&](const char *format, auto... v) {
            const int n = snprintf(buf, sizeof buf, format, v...);
            if (n >= 0 && size_t(n) < sizeof buf) return std::string_view(buf, size_t(n));
            llarg = FormataText(format, v...);
            return std::string_view(llarg);
        };
        // Lengths are the one field that printf was slow to write: the same digits (the exactly rounded
        // fixed notation of the value, as printf writes it), right-aligned in the field's width.
        auto Decimals = [&](double v, int d) {
            char xifres[128];
            if (std::isfinite(v)) {
                const std::to_chars_result r = std::to_chars(xifres, xifres + sizeof xifres, v, std::chars_format::fixed, d);
                const size_t n = size_t(r.ptr - xifres), buits = n < size_t(w) ? size_t(w) - n : 0;
                if (r.ec == std::errc() && buits + n < sizeof buf) {
                    memset(buf, ' ', buits);
                    memcpy(buf + buits, xifres, n);
                    return std::string_view(buf, buits + n);
                }
            }
            return Formata("%*.*f", w, d, v);
        };
        // Counts as printf's "%*u" writes them: the decimal digits right-aligned in the field's width.
        auto Sencer = [&](uint64_t v) {
            char xifres[24];
            const std::to_chars_result r = std::to_chars(xifres, xifres + sizeof xifres, v);
            const size_t n = size_t(r.ptr - xifres), buits = n < size_t(w) ? size_t(w) - n : 0;
            if (buits + n >= sizeof buf) return Formata("%*llu", w, (unsigned long long)v);
            memset(buf, ' ', buits);
            memcpy(buf + buits, xifres, n);
            return std::string_view(buf, buits + n);
        };
        std::string_view text;
        switch (estandard ? estandard[i] : CampEstandardArcsTessim(camp.NomCamp)) {
        case 1: text = Sencer(arc); break;
        case 2: text = Sencer(ra ? ra->N_VERTEXS : 0u); break;
        case 3: text = Sencer(ra ? uint64_t(ra->NODE_INI) : 0u); break;
        case 4: text = Sencer(ra ? uint64_t(ra->NODE_FI) : 0u); break;
        case 5: text = Decimals(ra ? ra->LONG_ARC : 0.0, int(camp.decimals)); break;
        case 6: text = Decimals(c->LongitudEllipsoidal ? c->LongitudEllipsoidal[arc] : 0.0, int(camp.decimals)); break;
        default: continue;
        }
        memcpy(registre + camp.BytesAcumulats, text.data(), std::min<size_t>(text.size(), camp.BytesPerCamp));
    }
    return 0;
}
