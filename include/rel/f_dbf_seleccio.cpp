// Applying a record selection, and a selection as SQL and as text.
#include "rel/f_dbf_seleccio.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/datadbf.h"
#include "dbf/lect_dbf.h"
#include "general/textcomu.h"
#include "rel/odbc_dbf.h"
#include "odbc/odbc_consulta.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/tempsis.h"
#include "rel/L_REL_qx.h"
#include "rel/accescamp.h"
#include "rel/versrel.h"

namespace {

const char kModulFDbfSeleccio[] = "f_dbf";
const uint32_t kEliminat = 0xFFFFFFFDu; // the removed-record mark, -3 as unsigned: sorts after every record

void ErrorInternFDbfSeleccio(long linia, const char *modul = kModulFDbfSeleccio) { MostraMissatgeErrorId(486, linia, modul); }

// The priorities of links 0..n-1 must be a permutation of 0..n-1; reported otherwise.
bool PrioritatsCorrectes(const SELECCIO_REGISTRES *s, int n)
{
    for (int p = 0; p < n; p++) {
        int vegades = 0;
        for (int k = 0; k < n; k++)
            if (s->prioritat[k] == p) vegades++;
        if (vegades != 1) {
            // One text at a time: the message texts share one buffer.
            std::string text = FormataMissatge(vegades ? 9216 : 9217, (unsigned)(p + 1));
            text += "\n";
            text += stb(0, 9218, IDIOMA_ACTUAL);
            MostraMissatgeError(text.c_str());
            return false;
        }
    }
    return true;
}

bool NexesCorrectes(const SELECCIO_REGISTRES *s, int n, long linia)
{
    for (int k = 0; k < n; k++)
        if (s->nexe[k] != NEXE_AND && s->nexe[k] != NEXE_OR) {
            ErrorInternFDbfSeleccio(linia);
            return false;
        }
    return true;
}

// ---- The value of a condition as the testers and the SQL see it --------------------------------------------

// Numeric bounds of a condition on an 'N' field. An interval value is "a,b"; a single number is the interval
// [a,a]; a value without a number selects nothing.
struct ValorNumeric {
    double valor = VALOR_DBF_INDEFINIT;
    double superior = VALOR_DBF_INDEFINIT;
    bool cap = false; // nothing can satisfy the condition
};

ValorNumeric InterpretaValorNumeric(const char *text, uint8_t operador)
{
    ValorNumeric v;
    if (!text) text = "";
    if (operador == INTERVAL) {
        double a, b;
        int n = sscanf(text, "%lf,%lf", &a, &b);
        if (n == 2) {
            v.valor = a;
            v.superior = b;
        } else if (n == 1) {
            v.valor = v.superior = a;
        } else {
            v.valor = v.superior = NAN;
            v.cap = true;
        }
        return v;
    }
    if (!EsCadenaBuida(text)) v.valor = strtod(text, nullptr);
    return v;
}

// Prepares the condition's value for a field of the given type, as the evaluation leaves it in the
// selection: 'C' values lose their trailing blanks, blank 'N' and 'D' values become empty.
void PreparaValorCondicio(CONDICIO_SELECCIO *c, char tipus)
{
    if (!c->valor) return;
    if (tipus == 'C')
        TreuBlancsFinals(c->valor);
    else if ((tipus == 'N' || tipus == 'D') && c->operador != INTERVAL && EsCadenaBuida(c->valor))
        c->valor[0] = '\0';
}

// ---- Reading the cells of one condition over a DBF descriptor ----------------------------------------------

bool CalConvertir(int codi) { return !(GanxoDBFAANSI == ConverteixDBFaANSI && (codi == JOC_CARAC_ANSI1252 || codi == 0)); }

// Opens the table's file for reading when it is closed; the destructor closes what was opened here.
struct ObertPerLlegir {
    BDXP *b;
    bool obert = false, be = true;
    char mode[4];
    // per_blocs: the file is read in large blocks only.
    explicit ObertPerLlegir(BDXP *bd_xp, bool per_blocs = false) : b(bd_xp)
    {
        CopiaCadenaAcotada(mode, b->ModeLectura, sizeof mode);
        mode_acces = b->ModeAcces;
        if (EsFitxerBDXPObert(b)) return;
        strcpy(b->ModeLectura, "rb");
        // Records are read once, in order: a stream reads them without loading the whole file first.
        b->ModeAcces = MODE_ACCES_FLUX;
        if (ObreFitxerBDXP(b, -1) != 0) {
            strcpy(b->ModeLectura, mode);
            b->ModeAcces = mode_acces;
            be = false;
            return;
        }
        // The blocks read are larger than any stream buffer: without one they go straight to their place.
        if (per_blocs && b->pfBD) setvbuf(b->pfBD, nullptr, _IONBF, 0);
        obert = true;
    }
    ~ObertPerLlegir()
    {
        if (!obert) return;
        TancaFitxerBDXP(b, -1);
        strcpy(b->ModeLectura, mode);
        b->ModeAcces = mode_acces;
    }
    uint32_t mode_acces;
};

struct AssociatObert {
    BDXP *b;
    int32_t camp;
    bool obert = false;
    AssociatObert(BDXP *bd_xp, int32_t k) : b(bd_xp), camp(k) {}
    ~AssociatObert()
    {
        if (obert) TancaFitxerBDXP(b, camp);
    }
};

FILE *FitxerAssociatDe(BDXP *b, int32_t k)
{
    CAMP_BDXP *c = &b->Camp[k];
    if (c->CampPropietariAssociat >= 0 && (uint32_t)c->CampPropietariAssociat < b->ncamps)
        c = &b->Camp[c->CampPropietariAssociat];
    return c->FitxerAssociat;
}

// Cells are copied in words of 8 bytes: the cell buffers and the block of records have this much room
// after their last byte.
const size_t kMarge = 8;

inline void CopiaCurta(char *desti, const char *origen, uint32_t n)
{
    for (uint32_t i = 0; i < n; i += 8) {
        uint64_t w;
        memcpy(&w, origen + i, 8);
        memcpy(desti + i, &w, 8);
    }
}

// One condition ready to be evaluated: its own context, tester and field.
struct CondicioPreparada {
    AVALUACIO_CONDICIO *ctx = nullptr;
    FUNCIO_COMPROVA_REGISTRE prova = nullptr;
    CONDICIO_SELECCIO *cond = nullptr;
    const CAMP_BDXP *camp = nullptr; // over a DBF descriptor
    int32_t k = -1;                  // the associated file's field, or -1 for the main table
    char *convertit = nullptr;       // the upper-cased value of codes 9-12
    FILE *fa = nullptr;
    bool converteix = false;
    int codi = 0;
    std::vector<char> cella, clau;
};

// Tests one condition on one record: 1 accepted, 0 not (or no related record), -1 reading failed, -2 the
// tester failed. A single test leaves the condition's list as it was.
int ProvaCondicio(BDXP *b, CondicioPreparada &c, const char *reg, uint32_t r, bool sola)
{
    char *t = c.cella.data();
    uint32_t amplada = c.camp->BytesPerCamp;
    c.ctx->registre = (void *)reg;
    if (c.k >= 0) {
        const CAMP_BDXP *clau = &b->Camp[c.k];
        memcpy(c.clau.data(), reg + clau->BytesAcumulats, clau->BytesPerCamp);
        c.clau[clau->BytesPerCamp] = '\0';
        int32_t rel = RegistreOnEsValorRelacional(b, (uint32_t)c.k, c.clau.data());
        if (rel < 0) return 0;
        uint64_t pos = (uint64_t)clau->OffsetPrimerRegistreAssociat + (uint64_t)rel * clau->BytesPerRegistreAssociat +
                       c.camp->BytesAcumulats;
        if (_fseeki64(c.fa, (int64_t)pos, SEEK_SET) != 0 || fread(t, 1, amplada, c.fa) != amplada) return -1;
    } else {
        CopiaCurta(t, reg + c.camp->BytesAcumulats, amplada);
    }
    t[amplada] = '\0';
    if (c.camp->tipus == 'C') {
        uint32_t l = amplada;
        while (l > 0 && EsBlanc(t[l - 1])) l--;
        t[l] = '\0';
        if (c.converteix) GanxoDBFAANSI(t, c.codi);
    } else if (c.camp->tipus == 'D' && EsCadenaBuida(t)) {
        t[0] = '\0';
    }
    if (sola) c.ctx->n = 0;
    uint32_t abans = c.ctx->n, proves = c.ctx->proves_superades;
    if (c.prova(c.ctx, (int32_t)r) != 0) return -2;
    return c.ctx->n != abans || c.ctx->proves_superades != proves;
}

// A selection as a tree: leaves are conditions, every other node joins two subtrees by its link, in the
// order the priorities give; the root is the last node.
struct NodeSeleccio {
    int condicio; // a leaf's condition, -1 for a link
    int esq, dre;
    uint8_t nexe;
};

std::vector<NodeSeleccio> ArbreSeleccio(const SELECCIO_REGISTRES *s, int nexes)
{
    std::vector<NodeSeleccio> nodes;
    std::vector<int> arrel(nexes + 1);
    for (int i = 0; i <= nexes; i++) {
        nodes.push_back({i, -1, -1, 0});
        arrel[i] = i;
    }
    for (int p = 0; p < nexes; p++) {
        int k = 0;
        while (s->prioritat[k] != p) k++;
        int l = arrel[k], d = arrel[k + 1];
        nodes.push_back({-1, l, d, s->nexe[k]});
        int nou = (int)nodes.size() - 1;
        for (int i = 0; i <= nexes; i++)
            if (arrel[i] == l || arrel[i] == d) arrel[i] = nou;
    }
    return nodes;
}

int ValorArbre(const std::vector<NodeSeleccio> &arbre, int node, BDXP *b, std::vector<CondicioPreparada> &cs,
               const char *reg, uint32_t r)
{
    const NodeSeleccio &x = arbre[node];
    if (x.condicio >= 0) return ProvaCondicio(b, cs[x.condicio], reg, r, true);
    int a = ValorArbre(arbre, x.esq, b, cs, reg, r);
    if (a < 0 || (x.nexe == NEXE_AND ? a == 0 : a == 1)) return a;
    return ValorArbre(arbre, x.dre, b, cs, reg, r);
}

// Evaluates every condition over the records of a DBF table in one reading of the table: each condition
// into its own context, or, given the selection's tree, the selection itself into the selected records.
// 0 done, 1 failed (reported).
int AvaluaCondicionsBDXP(BDXP *b, std::vector<CondicioPreparada> &cs, const std::vector<NodeSeleccio> *arbre,
                         std::vector<int32_t> *seleccionats)
{
    ObertPerLlegir obert(b, true);
    if (!obert.be) return 1;
    std::vector<std::unique_ptr<AssociatObert>> associats;
    uint32_t bpr = b->BytesPerRegistre;
    for (CondicioPreparada &c : cs) {
        if (c.k >= 0) {
            bool ja = false;
            for (auto &a : associats) ja = ja || a->camp == c.k;
            if (!ja) {
                if (ObreFitxerBDXP(b, c.k) != 0) return 1;
                associats.push_back(std::make_unique<AssociatObert>(b, c.k));
                associats.back()->obert = true;
            }
            c.fa = FitxerAssociatDe(b, c.k);
            if (!c.fa) {
                MostraMissatgeErrorId(20, b->NomFitxer);
                return 1;
            }
        }
        const CAMP_BDXP *clau = c.k >= 0 ? &b->Camp[c.k] : nullptr;
        if (bpr == 0 || (uint64_t)c.camp->BytesAcumulats + c.camp->BytesPerCamp > (clau ? clau->BytesPerRegistreAssociat : bpr) ||
            (clau && (uint64_t)clau->BytesAcumulats + clau->BytesPerCamp > bpr)) {
            MostraMissatgeErrorId(20, b->NomFitxer);
            return 1;
        }
        try {
            c.cella.resize((size_t)c.camp->BytesPerCamp + 1 + kMarge);
            if (clau) c.clau.resize((size_t)clau->BytesPerCamp + 1);
        } catch (...) {
            MostraErrorMancaMemoria();
            return 1;
        }
        c.codi = DonaJocCaracDeByteDBF(clau ? clau->CharSetAssociat : b->CharSet);
        c.converteix = c.camp->tipus == 'C' && CalConvertir(c.codi);
        c.ctx->text_cella = c.cella.data();
    }
    // Records are read in blocks: one read per block rather than one per record.
    uint32_t per_bloc = std::max<uint32_t>(1, (uint32_t)std::min<uint64_t>(b->nRegistres ? b->nRegistres : 1, (1u << 20) / bpr));
    char *bloc = (char *)malloc((size_t)per_bloc * bpr + kMarge);
    if (!bloc) {
        MostraMissatgeErrorId(266);
        return 1;
    }
    int resultat = 0;
    bool be = PosicionaFitxerBDXP(b, b->OffsetPrimerRegistre) == 0;
    for (uint32_t r = 0; be && resultat == 0 && r < b->nRegistres;) {
        uint32_t m = std::min(per_bloc, b->nRegistres - r);
        size_t bytes = (size_t)m * bpr;
        if (LlegeixFitxerBDXP(b, bloc, bytes) != bytes) {
            be = false;
            break;
        }
        for (uint32_t q = 0; be && resultat == 0 && q < m; q++, r++) {
            const char *reg = bloc + (size_t)q * bpr;
            if (arbre) {
                // The record's value of the whole selection, each condition tested only when it decides.
                int v = ValorArbre(*arbre, (int)arbre->size() - 1, b, cs, reg, r);
                if (v < 0) {
                    be = v == -1;
                    resultat = v == -2 ? 1 : 0;
                    break;
                }
                if (v) seleccionats->push_back((int32_t)r);
                continue;
            }
            for (CondicioPreparada &c : cs) {
                int v = ProvaCondicio(b, c, reg, r, false);
                if (v < 0) {
                    be = v == -1;
                    resultat = v == -2 ? 1 : 0;
                    break;
                }
            }
        }
    }
    free(bloc);
    for (CondicioPreparada &c : cs) {
        c.ctx->registre = nullptr;
        c.ctx->text_cella = nullptr;
    }
    if (!be) {
        MostraMissatgeErrorId(20, b->NomFitxer);
        return 1;
    }
    return resultat;
}

// Evaluates a condition over a table handle through the resolution of its path: 0 done, 1 failed.
int AvaluaCondicioBD(BD_TAULA *bd, CONDICIO_SELECCIO *cond, AVALUACIO_CONDICIO *ctx, FUNCIO_COMPROVA_REGISTRE prova)
{
    RESOLUCIO_ACCES_CAMP_BD4 *res = ResolAccesACampBD4(bd, &cond->acces, 1, SENSE_OPERADOR, cond->valor, 0, 0);
    if (!res) return 1;
    std::vector<char> cella(res->AmpladaValor + 1);
    ctx->text_cella = cella.data();
    int resultat = 0;
    for (uint32_t i = 0; i < res->n; i++) {
        CopiaCadenaAcotada(cella.data(), res->entrada[i].valor, cella.size());
        if (prova(ctx, (int32_t)res->entrada[i].registre) != 0) {
            resultat = 1;
            break;
        }
    }
    ctx->text_cella = nullptr;
    AlliberaResolucioAccesACampBD4(&res);
    return resultat;
}

// The sorted, distinct records at the start of a merged range (up to the first removed mark).
size_t PrefixValid(const uint32_t *a, size_t n)
{
    return (size_t)(std::find(a, a + n, kEliminat) - a);
}

// A segment made sorted and distinct in place, removed marks at its end.
void NormalitzaSegment(uint32_t *a, size_t n)
{
    if (std::is_sorted(a, a + n) && std::adjacent_find(a, a + n) == a + n) return;
    std::sort(a, a + n);
    uint32_t *fi = std::unique(a, a + n);
    std::fill(fi, a + n, kEliminat);
}

} // namespace

int ComparaNumRegistres(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x > y ? 1 : x == y ? 0 : -1;
}

namespace {

// What a selection's steps own: each condition's preparation and the evaluation that gathers the result.
// Released in one place, whatever step stops.
struct RecursosSeleccio {
    std::vector<CondicioPreparada> cs;
    AVALUACIO_CONDICIO *ctx = nullptr;
    // The conditions' own lists and values, once they are no longer needed.
    void AlliberaCondicions()
    {
        for (CondicioPreparada &c : cs) {
            if (c.ctx) free(c.ctx->registres);
            free(c.ctx);
            free(c.convertit);
            c.ctx = nullptr;
            c.convertit = nullptr;
        }
    }
    ~RecursosSeleccio()
    {
        AlliberaCondicions();
        if (ctx) free(ctx->registres);
        free(ctx);
    }
};

// The field a condition tests and its type: false, with the error given, when it is not one of the table's.
bool ResolCampCondicioSeleccio(BDXP *bd_xp, BD_TAULA *bd, CondicioPreparada &p, char *tipus)
{
    CONDICIO_SELECCIO *cond = p.cond;
    if (!bd_xp) {
        if (!ResolCampAccesACampBD4(bd, &cond->acces, nullptr)) {
            ErrorInternFDbfSeleccio(__LINE__);
            return false;
        }
        *tipus = DonaTipusCampAccesACampBD4(bd, &cond->acces);
        return true;
    }
    if (cond->taula == CONDICIO_PER_NOM || cond->camp == CONDICIO_PER_NOM) {
        MostraMissatgeErrorId(452, bd_xp->NomFitxer);
        return false;
    }
    if (cond->taula == TAULA_CONDICIO_PRINCIPAL) {
        if (cond->camp < 0 || (uint32_t)cond->camp >= bd_xp->ncamps) {
            ErrorInternFDbfSeleccio(__LINE__);
            return false;
        }
        p.camp = &bd_xp->Camp[cond->camp];
    } else {
        p.k = cond->taula;
        if (p.k < 0 || (uint32_t)p.k >= bd_xp->ncamps || bd_xp->Camp[p.k].visible != CAMP_AMB_FITXER_ASSOCIAT ||
            cond->camp < 0 || (uint32_t)cond->camp >= bd_xp->Camp[p.k].NSubCamps || !bd_xp->Camp[p.k].SubCamp) {
            ErrorInternFDbfSeleccio(__LINE__);
            return false;
        }
        p.camp = &bd_xp->Camp[p.k].SubCamp[cond->camp];
    }
    *tipus = p.camp->tipus;
    return true;
}

// Condition `i` ready to test: its field, its tester, its value as text and number and its own list.
bool PreparaCondicioSeleccio(BDXP *bd_xp, BD_TAULA *bd, CondicioPreparada &p, CONDICIO_SELECCIO *cond, int i)
{
    p.cond = cond;
    char tipus;
    if (!ResolCampCondicioSeleccio(bd_xp, bd, p, &tipus)) return false;
    // A condition without a value compares with an empty one.
    if (!cond->valor && !(cond->valor = DuplicaCadenaAmbMidaMinima("", 48))) {
        MostraErrorMancaMemoria();
        return false;
    }
    p.prova = DonaComprovadorRegistre(cond->operador, tipus == 'N');
    if (!p.prova) {
        // An operator that the field's type does not take is refused, not run.
        std::string nom = bd_xp ? std::string(p.camp->NomCamp) : std::string(DonaNomCampAccesACampBD4(bd, &cond->acces, 0));
        std::string op = DonaNomOperadorSeleccio(cond->operador);
        if (op.empty()) op = std::to_string(cond->operador);
        MostraMissatgeError((FormataMissatge(486, (long)__LINE__, kModulFDbfSeleccio) + "\n" + op + " (" + nom + ")").c_str());
        return false;
    }
    PreparaValorCondicio(cond, tipus);
    p.ctx = (AVALUACIO_CONDICIO *)calloc(1, sizeof(AVALUACIO_CONDICIO));
    if (!p.ctx) {
        MostraErrorMancaMemoria();
        return false;
    }
    IniciaAvaluacioCondicio(p.ctx);
    ValorNumeric v = InterpretaValorNumeric(cond->valor, cond->operador);
    p.ctx->i_condicio = (uint16_t)i;
    p.ctx->text_valor = cond->valor;
    p.ctx->valor = v.valor;
    p.ctx->valor_superior = v.superior;
    if (cond->operador >= EQ_SUBCADENA_MAJUSCULES && cond->operador <= NO_EQ_SUBCADENA_SENSE_ACCENTS) {
        p.convertit = strdup(cond->valor);
        if (p.convertit) {
            GanxoInternAANSI(p.convertit);
            if (cond->operador <= NO_EQ_SUBCADENA_MAJUSCULES)
                MajusculesAmbAccents(p.convertit);
            else
                MajusculesSenseAccents(p.convertit);
            p.ctx->text_valor = p.convertit;
        }
    }
    return true;
}

// Without the count of tests passed, what each condition accepts on its own is not needed: every record is
// decided by the selection's tree, testing only the conditions that decide it. The records come in table
// order, each once: the result of the merges. 0 done, 1 failed.
int SeleccionaPerArbreSeleccio(BDXP *bd_xp, SELECCIO_REGISTRES *seleccio, int nexes, RecursosSeleccio &rs,
                               uint32_t *n_registres, int32_t **registres)
{
    std::vector<NodeSeleccio> arbre = ArbreSeleccio(seleccio, nexes);
    std::vector<int32_t> seleccionats;
    try {
        if (AvaluaCondicionsBDXP(bd_xp, rs.cs, &arbre, &seleccionats) != 0) return 1;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(263, (short)372, "");
        return 1;
    }
    rs.AlliberaCondicions();
    if (!seleccionats.empty()) {
        *registres = (int32_t *)malloc(seleccionats.size() * sizeof(int32_t));
        if (!*registres) {
            MostraMissatgeErrorId(263, (short)372, "");
            return 1;
        }
        memcpy(*registres, seleccionats.data(), seleccionats.size() * sizeof(int32_t));
        *n_registres = (uint32_t)seleccionats.size();
    }
    return 0;
}

// Each condition's own list of the records it accepts: false when a test or a reading failed.
bool AvaluaLlistesCondicionsSeleccio(BDXP *bd_xp, BD_TAULA *bd, std::vector<CondicioPreparada> &cs)
{
    if (!bd_xp) {
        for (CondicioPreparada &p : cs)
            if (AvaluaCondicioBD(bd, p.cond, p.ctx, p.prova) != 0) return false;
        return true;
    }
    // Room for every record in each condition's list when it is affordable, so that the lists never move
    // while they fill (memory not written is not used).
    if ((uint64_t)cs.size() * bd_xp->nRegistres <= (1u << 26))
        for (CondicioPreparada &p : cs) {
            int32_t *r = (int32_t *)malloc((size_t)std::max<uint32_t>(bd_xp->nRegistres, 1) * sizeof(int32_t));
            if (!r) break;
            p.ctx->registres = r;
            p.ctx->capacitat = std::max<uint32_t>(bd_xp->nRegistres, 1);
        }
    return AvaluaCondicionsBDXP(bd_xp, cs, nullptr, nullptr) == 0;
}

// The conditions' records one after another in rs.ctx's list, condition 0 first; each one's start and
// length into inici and mida. False, with the error given, when there is no memory for them.
bool AjuntaLlistesSeleccio(RecursosSeleccio &rs, std::vector<uint32_t> &inici, std::vector<uint32_t> &mida)
{
    const size_t n_cond = rs.cs.size();
    AVALUACIO_CONDICIO *ctx = rs.ctx;
    inici.assign(n_cond, 0);
    mida.assign(n_cond, 0);
    uint64_t total = 0;
    for (size_t i = 0; i < n_cond; i++) {
        inici[i] = (uint32_t)total;
        mida[i] = rs.cs[i].ctx->n;
        total += mida[i];
        ctx->proves_superades += rs.cs[i].ctx->proves_superades;
    }
    if (total > UINT32_MAX) {
        MostraErrorMancaMemoria();
        return false;
    }
    if (total) {
        if (n_cond == 1) {
            std::swap(ctx->registres, rs.cs[0].ctx->registres);
        } else {
            ctx->registres = (int32_t *)malloc((size_t)total * sizeof(int32_t));
            if (!ctx->registres) {
                MostraMissatgeErrorId(263, (short)372, "");
                return false;
            }
            for (size_t i = 0; i < n_cond; i++)
                if (mida[i]) memcpy(ctx->registres + inici[i], rs.cs[i].ctx->registres, (size_t)mida[i] * sizeof(int32_t));
        }
    }
    ctx->n = ctx->capacitat = (uint32_t)total;
    return true;
}

// The links in priority order, each merging its two neighbouring groups of `a` (laid out by inici and mida)
// in place; the records removed on the way are marked. Gives how many are.
uint32_t FusionaNexesSeleccio(const SELECCIO_REGISTRES *seleccio, int nexes, uint32_t *a, uint32_t n,
                              std::vector<uint32_t> &inici, std::vector<uint32_t> &mida)
{
    const int n_cond = nexes + 1;
    uint32_t eliminats = 0;
    for (int i = 0; i < n_cond; i++) NormalitzaSegment(a + inici[i], mida[i]);
    for (int i = 0; i < n_cond; i++) eliminats += (uint32_t)(mida[i] - PrefixValid(a + inici[i], mida[i]));
    std::vector<int> grup(n_cond, 0);
    std::vector<uint32_t> fusio;
    fusio.reserve(n);
    for (int p = 0; p < nexes; p++) {
        int k = 0;
        while (seleccio->prioritat[k] != p) k++;
        assert(k < nexes); // the priorities are checked to be a permutation of the links
        uint32_t t = mida[k] + mida[k + 1];
        uint32_t *esq = a + inici[k], *dre = a + inici[k + 1];
        size_t ne = PrefixValid(esq, mida[k]), nd = PrefixValid(dre, mida[k + 1]);
        fusio.clear();
        if (seleccio->nexe[k] == NEXE_OR)
            std::set_union(esq, esq + ne, dre, dre + nd, std::back_inserter(fusio));
        else
            std::set_intersection(esq, esq + ne, dre, dre + nd, std::back_inserter(fusio));
        eliminats += (uint32_t)(ne + nd - fusio.size());
        std::copy(fusio.begin(), fusio.end(), esq);
        std::fill(esq + fusio.size(), esq + t, kEliminat);
        int g = seleccio->nexe[k] == NEXE_OR ? p + 1 : -1 - p;
        if (grup[k] != 0)
            for (int u = k - 1, vell = grup[k]; u >= 0 && grup[u] == vell; u--) {
                mida[u] = t;
                grup[u] = g;
            }
        if (grup[k + 1] != 0)
            for (int u = k + 2, vell = grup[k + 1]; u < n_cond && grup[u] == vell; u++) {
                mida[u] = t;
                grup[u] = g;
                inici[u] = inici[k];
            }
        mida[k] = mida[k + 1] = t;
        inici[k + 1] = inici[k];
        grup[k] = grup[k + 1] = g;
    }
    assert(eliminats <= n);
    return eliminats;
}

// Several values of one field joined by OR: each accepting test counts, not each record.
bool CadaProvaComptaSeleccio(const BDXP *bd_xp, const SELECCIO_REGISTRES *seleccio, int nexes)
{
    if (nexes == 0) return true;
    const CONDICIO_SELECCIO *c0 = &seleccio->condicio[0];
    for (int i = 0; i <= nexes; i++) {
        const CONDICIO_SELECCIO *c = &seleccio->condicio[i];
        if ((i < nexes && seleccio->nexe[i] != NEXE_OR) || c->operador != EQ) return false;
        if (bd_xp ? (c->taula != c0->taula || c->camp != c0->camp) : !ComparaAccesACampBD4(&c->acces, &c0->acces))
            return false;
        for (int j = 0; j < i; j++)
            if (strcmp(seleccio->condicio[j].valor, c->valor) == 0) return false;
    }
    return true;
}

} // namespace

int ResolNomsCampsSeleccio(SELECCIO_REGISTRES *seleccio, const BD_TAULA *bd)
{
    int n = DonaNCondicionsSeleccio(seleccio, 0);
    for (int i = 0; i < n; i++) {
        CONDICIO_SELECCIO *c = &seleccio->condicio[i];
        if (!Cadena_a_AccesACampBD4(bd, &c->acces, c->NomCamp, 7, 1)) return 1;
    }
    return 0;
}

int AplicaSeleccioRegistres(BDXP *bd_xp, BD_TAULA *bd, SELECCIO_REGISTRES *seleccio, uint32_t *n_seleccionats,
                            uint32_t *n_registres, int32_t **registres)
{
    *n_registres = 0;
    *registres = nullptr;
    if (n_seleccionats) *n_seleccionats = 0;
    if ((bd_xp == nullptr) == (bd == nullptr)) {
        ErrorInternFDbfSeleccio(111, "\\INCLUDE\\dbf/fdbf_inc");
        return 1;
    }
    if (!seleccio || seleccio->estat == -1) {
        if (seleccio && n_seleccionats) seleccio->actiu = 0;
        return 0;
    }
    int nexes = DonaNNexesSeleccio(seleccio);
    if (!PrioritatsCorrectes(seleccio, nexes) || !NexesCorrectes(seleccio, nexes, __LINE__)) return 1;

    const int n_cond = nexes + 1;
    RecursosSeleccio rs;
    rs.cs.resize(n_cond);
    rs.ctx = (AVALUACIO_CONDICIO *)calloc(1, sizeof(AVALUACIO_CONDICIO));
    if (!rs.ctx) {
        MostraErrorMancaMemoria();
        return 1;
    }
    IniciaAvaluacioCondicio(rs.ctx);
    for (int i = 0; i < n_cond; i++)
        if (!PreparaCondicioSeleccio(bd_xp, bd, rs.cs[i], &seleccio->condicio[i], i)) return 1;
    if (bd_xp && !n_seleccionats) return SeleccionaPerArbreSeleccio(bd_xp, seleccio, nexes, rs, n_registres, registres);

    std::vector<uint32_t> inici, mida;
    if (!AvaluaLlistesCondicionsSeleccio(bd_xp, bd, rs.cs) || !AjuntaLlistesSeleccio(rs, inici, mida)) return 1;
    rs.AlliberaCondicions();
    AVALUACIO_CONDICIO *ctx = rs.ctx;
    uint32_t eliminats = 0;
    if (ctx->n != 0 && nexes > 0)
        eliminats = FusionaNexesSeleccio(seleccio, nexes, (uint32_t *)ctx->registres, ctx->n, inici, mida);
    uint32_t n = ctx->n - eliminats;
    if (n_seleccionats) {
        seleccio->actiu = n != 0;
        *n_seleccionats = CadaProvaComptaSeleccio(bd_xp, seleccio, nexes) ? ctx->proves_superades : n;
    }
    if (n != 0) {
        *registres = ctx->registres;
        *n_registres = n;
        ctx->registres = nullptr; // the caller's now
    }
    return 0;
}

// ---- Graphic identifiers of the selected records -----------------------------------------------------------

namespace {

int DonaEntersCampSeleccio(uint32_t *n_ids, int32_t **ids, BDXP *bd_xp, int32_t id_maxim, uint32_t n,
                           const int32_t *registres, uint32_t camp)
{
    *n_ids = 0;
    *ids = nullptr;
    if (n == 0 || camp >= bd_xp->ncamps) return 0;
    int32_t *llista = (int32_t *)malloc((size_t)n * sizeof(int32_t));
    if (!llista) {
        MostraErrorMancaMemoria();
        return 1;
    }
    ObertPerLlegir obert(bd_xp);
    if (!obert.be) {
        free(llista);
        return 1;
    }
    std::vector<char> cella((size_t)bd_xp->Camp[camp].BytesPerCamp + 1);
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t r = registres ? registres[i] : (int32_t)i;
        if (r < 0 || (uint32_t)r >= bd_xp->nRegistres || !LlegeixCellaBDXP(bd_xp, camp, (uint32_t)r, cella.data())) {
            if (r < 0 || (uint32_t)r >= bd_xp->nRegistres) MostraMissatgeErrorId(20, bd_xp->NomFitxer);
            free(llista);
            return 1;
        }
        int id;
        if (sscanf(cella.data(), "%d", &id) != 1 || id < 0) continue;
        if (id > id_maxim) break;
        if (m > 0 && llista[m - 1] == id) continue;
        llista[m++] = id;
    }
    if (m == 0) {
        free(llista);
        return 0;
    }
    if (m < n) {
        int32_t *petita = (int32_t *)realloc(llista, (size_t)m * sizeof(int32_t));
        if (petita) llista = petita;
    }
    *ids = llista;
    *n_ids = m;
    return 0;
}

} // namespace

int DonaIdGraficsSeleccio(uint32_t *n_ids, int32_t **ids, BDXP *bd_xp, int32_t id_maxim, uint32_t n,
                          const int32_t *registres)
{
    return DonaEntersCampSeleccio(n_ids, ids, bd_xp, id_maxim, n, registres, bd_xp->IdGrafic);
}

int DonaValorsCampRelacionalSeleccio(uint32_t *n_ids, int32_t **ids, BDXP *bd_xp, int32_t id_maxim, uint32_t n,
                                     const int32_t *registres)
{
    return DonaEntersCampSeleccio(n_ids, ids, bd_xp, id_maxim, n, registres, bd_xp->CampRelacional);
}

// ---- A selection as SQL and as text ------------------------------------------------------------------------

namespace {

// Keywords of SQL and of the common servers that a plain name must not be taken for.
const char *const kParaulesClau[] = {
    "ABSOLUTE", "ACCESS", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC",
    "ASSERTION", "AT", "AUDIT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY",
    "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH",
    "CHECK", "CLOSE", "CLUSTER", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMENT", "COMMIT", "COMPRESS",
    "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT",
    "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
    "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE",
    "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXCLUSIVE", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL",
    "EXTRACT", "FALSE", "FETCH", "FILE", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET",
    "GLOB", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTIFIED", "IDENTITY", "IMMEDIATE",
    "IN", "INCREMENT", "INDEX", "INDICATOR", "INITIAL", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT",
    "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION", "JOIN", "KEY", "LANGUAGE",
    "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCAL", "LOCK", "LONG", "LOWER", "MATCH", "MAX",
    "MAXEXTENTS", "MIN", "MINUS", "MINUTE", "MLSLABEL", "MODE", "MODIFY", "MODULE", "MONTH", "NAMES", "NATIONAL",
    "NATURAL", "NCHAR", "NEXT", "NO", "NOAUDIT", "NOCOMPRESS", "NOT", "NOTNULL", "NOWAIT", "NULL", "NULLIF",
    "NUMBER", "NUMERIC", "OCTET_LENGTH", "OF", "OFFLINE", "OFFSET", "ON", "ONLINE", "ONLY", "OPEN", "OPTION", "OR",
    "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "PCTFREE", "POSITION", "PRECISION", "PREPARE",
    "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "RAW", "READ", "REAL", "REFERENCES",
    "REGEXP", "RELATIVE", "RENAME", "RESOURCE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWID",
    "ROWNUM", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SHARE",
    "SIZE", "SMALLINT", "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "START", "SUBSTRING",
    "SUCCESSFUL", "SUM", "SYNONYM", "SYSDATE", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP",
    "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION",
    "TRIGGER", "TRIM", "TRUE", "UID", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING",
    "VALIDATE", "VALUE", "VALUES", "VARCHAR", "VARCHAR2", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH",
    "WORK", "WRITE", "YEAR", "ZONE"};

bool EsParaulaClau(const std::string &nom)
{
    std::string m = nom;
    for (char &c : m) c = (char)toupper((unsigned char)c);
    for (const char *p : kParaulesClau)
        if (m == p) return true;
    return false;
}

bool EsLletraASCII(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// A name as an SQL identifier: plain when it can only be read as that name, else delimited; always delimited
// when asked (a server that folds plain names to one letter case would read another name).
std::string IdentificadorSQL(const std::string &nom, bool delimita = false)
{
    bool pla = !delimita && !nom.empty() && EsLletraASCII(nom[0]);
    for (char c : nom)
        if (!EsLletraASCII(c) && !(c >= '0' && c <= '9')) pla = false;
    if (pla && !EsParaulaClau(nom)) return nom;
    std::string r = "\"";
    for (char c : nom) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// A text as an SQL string literal.
std::string LiteralSQL(const std::string &v)
{
    std::string r = "'";
    for (char c : v) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// A number as an SQL numeric literal, written here (never the caller's text).
std::string NombreSQL(double v)
{
    if (std::isinf(v)) return v > 0 ? "9e999" : "-9e999";
    // The shortest text that reads back as the same double, whatever the locale.
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// A 'D' cell value "YYYYMMDD" (a complete, valid date) as a date escape.
bool DataSQL(const std::string &v, std::string *sortida)
{
    if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    int any = atoi(v.substr(0, 4).c_str()), mes = atoi(v.substr(4, 2).c_str()), dia = atoi(v.substr(6, 2).c_str());
    static const int dies[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mes < 1 || mes > 12 || dia < 1) return false;
    bool traspas = (any % 4 == 0 && any % 100 != 0) || any % 400 == 0;
    if (dia > dies[mes - 1] + (mes == 2 && traspas ? 1 : 0)) return false;
    char b[32];
    snprintf(b, sizeof b, "{d '%04d-%02d-%02d'}", any, mes, dia);
    *sortida = b;
    return true;
}

// "F LIKE '%v%'" with the wildcards of the value taken literally.
std::string LikeSQL(const std::string &f, const std::string &v, bool nega)
{
    std::string patro = "%";
    bool escapa = false;
    for (char c : v) {
        if (c == '%' || c == '_' || c == '!') {
            patro += '!';
            escapa = true;
        }
        patro += c;
    }
    patro += '%';
    std::string r = f + (nega ? " NOT LIKE " : " LIKE ") + LiteralSQL(patro);
    if (escapa) r += " ESCAPE '!'";
    return nega ? "(" + r + " OR " + f + " is null) " : r + " ";
}

const char kMaiCert[] = "1=0 ";
const char kSempreCert[] = "1=1 ";

// The SQL text of one condition in the caller's name form: F is the written name. False after reporting.
bool CondicioSQL(const std::string &f, const char *valor_condicio, uint8_t op, char tipus, std::string *out)
{
    std::string v = valor_condicio;
    while (!v.empty() && EsBlanc(v.back())) v.pop_back();
    bool buit = v.find_first_not_of(" \t") == std::string::npos;
    const char *comparacio = op == LT ? "<" : op == GT ? ">" : op == LT_EQ ? "<=" : op == GT_EQ ? ">=" : nullptr;
    if (op > NO_EQ_SUBCADENA) {
        ErrorInternFDbfSeleccio(3499);
        return false;
    }
    if (buit && op == EQ) {
        *out = f + " is null ";
        return true;
    }
    if (buit && op == NO_EQ) {
        *out = f + " is not null ";
        return true;
    }
    if (tipus == 'N') {
        if (op == EQ_SUBCADENA || op == NO_EQ_SUBCADENA) {
            MostraMissatgeError((FormataMissatge(486, (long)__LINE__, kModulFDbfSeleccio) + "\n" + DonaNomOperadorSeleccio(op) + " (" + f + ")").c_str());
            return false;
        }
        ValorNumeric n = InterpretaValorNumeric(v.c_str(), op);
        if (op == INTERVAL) {
            *out = n.cap || std::isnan(n.valor) || std::isnan(n.superior)
                       ? kMaiCert
                       : "(" + f + ">=" + NombreSQL(n.valor) + " AND " + f + "<=" + NombreSQL(n.superior) + ") ";
        } else if (std::isnan(n.valor)) {
            *out = op == NO_EQ ? kSempreCert : kMaiCert;
        } else if (op == EQ) {
            *out = f + "=" + NombreSQL(n.valor) + " ";
        } else if (op == NO_EQ) {
            *out = "(" + f + "<>" + NombreSQL(n.valor) + " OR " + f + " is null) ";
        } else {
            *out = f + comparacio + NombreSQL(n.valor) + " ";
        }
        return true;
    }
    if (op == EQ_SUBCADENA || op == NO_EQ_SUBCADENA) {
        // An empty text occurs in every cell.
        *out = buit && v.empty() ? (op == EQ_SUBCADENA ? kSempreCert : kMaiCert) : LikeSQL(f, v, op == NO_EQ_SUBCADENA);
        return true;
    }
    if (op == INTERVAL) {
        size_t coma = v.find(',');
        if (coma == std::string::npos) {
            *out = kMaiCert; // an interval needs both ends
            return true;
        }
        std::string a = v.substr(0, coma), b = v.substr(coma + 1);
        std::string la = LiteralSQL(a), lb = LiteralSQL(b);
        if (tipus == 'D' && ((!a.empty() && !DataSQL(a, &la)) || !DataSQL(b, &lb))) {
            MostraMissatgeErrorId(356, v.c_str());
            return false;
        }
        // A text before every cell: blank cells are inside the interval too.
        *out = a.empty() ? "(" + f + "<=" + lb + " OR " + f + " is null) "
                         : "(" + f + ">=" + la + " AND " + f + "<=" + lb + ") ";
        return true;
    }
    if (buit) {
        // Nothing comes before an empty text, and every text that is not blank comes after it.
        *out = (op == LT || op == LT_EQ) ? std::string(kMaiCert) : f + " is not null ";
        return true;
    }
    std::string lv = LiteralSQL(v);
    if (tipus == 'D' && !DataSQL(v, &lv)) {
        MostraMissatgeErrorId(356, v.c_str());
        return false;
    }
    if (op == EQ)
        *out = f + "=" + lv + " ";
    else if (op == NO_EQ)
        *out = "(" + f + "<>" + lv + " OR " + f + " is null) ";
    else
        *out = f + comparacio + lv + " ";
    return true;
}

std::string EscapaHTML(const std::string &t)
{
    std::string r;
    for (char c : t) {
        if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (c == '&')
            r += "&amp;";
        else
            r += c;
    }
    return r;
}

bool CondicioEnllacadaSQL(BD_TAULA *bd, CONDICIO_SELECCIO *cond, std::string *out);

struct Context {
    SELECCIO_REGISTRES *s;
    BDXP *bd_xp;
    BD_TAULA *bd;
    const char *nom;
    const char *qualificador;
    unsigned flags;
};

// Name of a condition's field in the readable forms.
std::string NomLlegible(const Context &x, const CONDICIO_SELECCIO *c)
{
    if (x.bd) return DonaDescripcioONomCampAccesACampBD4(x.bd, &c->acces, 0);
    if (x.bd_xp && c->camp >= 0 &&
        ((c->taula == -1 && (uint32_t)c->camp < x.bd_xp->ncamps) ||
         (c->taula >= 0 && (uint32_t)c->taula < x.bd_xp->ncamps && x.bd_xp->Camp[c->taula].SubCamp &&
          (uint32_t)c->camp < x.bd_xp->Camp[c->taula].NSubCamps)))
        return DonaDescripcioONomCampBDXP(x.bd_xp, c->taula, (uint32_t)c->camp, 1, 0);
    return stb(0, 9067, IDIOMA_ACTUAL);
}

char TipusLlegible(const Context &x, const CONDICIO_SELECCIO *c)
{
    if (x.bd) return c->acces.n_passos ? DonaTipusCampAccesACampBD4(x.bd, &c->acces) : 'N';
    if (x.bd_xp && c->camp >= 0 &&
        ((c->taula == -1 && (uint32_t)c->camp < x.bd_xp->ncamps) ||
         (c->taula >= 0 && (uint32_t)c->taula < x.bd_xp->ncamps && x.bd_xp->Camp[c->taula].SubCamp &&
          (uint32_t)c->camp < x.bd_xp->Camp[c->taula].NSubCamps)))
        return DonaTipusCampBDXP(x.bd_xp, c->taula, (uint32_t)c->camp);
    return 'N';
}

std::string DataLlegible(const std::string &v)
{
    std::vector<char> b(v.begin(), v.end());
    b.resize(std::max<size_t>(b.size(), 11) + 1, '\0');
    return DataDBFAText(b.data());
}

// The table that an ODBC handle's first query reads, or null.
const char *NomTaulaODBC(const BD_TAULA *t)
{
    if (!t || t->TipusBD != BD_ODBC || !t->descriptor) return nullptr;
    const BDODBC *b = (const BDODBC *)t->descriptor;
    if (!b->NConsultesSQL || !b->Num_Connec) return nullptr;
    const CONSULTA_SQL &q = b->consultes[0];
    if (q.TaulaOrigen && q.TaulaOrigen->taula) return q.TaulaOrigen->taula;
    return q.descripcio && q.descripcio->taula ? q.descripcio->taula : nullptr;
}

// One condition's text: false after reporting a failure; *res_buit set when the whole result becomes "".
bool TextCondicio(const Context &x, int i, std::string *out, bool *res_buit)
{
    CONDICIO_SELECCIO *c = &x.s->condicio[i];
    bool html = x.flags & SELECCIO_TEXT_HTML;
    auto b = [&](const char *m) { return html ? std::string(m) : std::string(); };
    if (x.flags & SELECCIO_SQL_TAULES_ODBC) {
        uint32_t i = 0;
        BD_TAULA *t = ResolCampAccesACampBD4(x.bd, &c->acces, &i);
        // Only an ODBC query that reads one table names the table a field comes from.
        const char *taula = NomTaulaODBC(t);
        if (!taula || !c->valor) {
            MostraMissatgeError("Cannot get table name.");
            *res_buit = true;
            return false;
        }
        const CONNEXIO_ODBC *cn = &((const BDODBC *)t->descriptor)->connexions[0];
        std::string f = DelimitaIdentificadorSQL(taula, cn) + "." + DelimitaIdentificadorSQL(DonaNomCampBD(t, i, 0), cn);
        return CondicioSQL(f, c->valor, c->operador, DonaTipusCampBD(t, 0, i), out);
    }
    if (x.flags & SELECCIO_SQL_NOM_CAMP) {
        if (c->acces.n_passos > 1) return CondicioEnllacadaSQL(x.bd, c, out);
        std::string nom = x.nom ? x.nom : DonaNomCampAccesACampBD4(x.bd, &c->acces, 0);
        if (nom.empty() && c->NomCamp) nom = c->NomCamp;
        if (!c->valor || nom.empty()) {
            ErrorInternFDbfSeleccio(3101);
            return false;
        }
        std::string f = IdentificadorSQL(nom, (x.flags & SELECCIO_SQL_NOM_DELIMITAT) != 0);
        if (x.qualificador && !EsCadenaBuida(x.qualificador)) f = IdentificadorSQL(x.qualificador) + "." + f;
        return CondicioSQL(f, c->valor, c->operador, DonaTipusCampAccesACampBD4(x.bd, &c->acces), out);
    }
    std::string valor = c->valor ? c->valor : "";
    bool valor_buit = EsCadenaBuida(valor.c_str());
    if (html) valor = EscapaHTML(valor);
    if (x.flags & SELECCIO_TEXT_LLARG) {
        static const uint16_t frases[] = {1074, 1075, 1076, 1077, 1078, 1079, 1080, 1099, 1101, 1081, 1082, 1100, 1102};
        if (c->operador > NO_EQ_SUBCADENA_SENSE_ACCENTS) {
            ErrorInternFDbfSeleccio(3650);
            return false;
        }
        std::string nom = NomLlegible(x, c);
        if (html) nom = EscapaHTML(nom);
        *out = (x.nom ? std::string(x.nom) + " " : std::string()) + b("<b>") + nom + b("</b>") + " " +
               stb(0, frases[c->operador], IDIOMA_ACTUAL) + " " + (c->operador == INTERVAL ? "[" : "") + b("<b>") +
               (valor_buit ? "\"" + valor + "\"" : valor) + b("</b>") + (c->operador == INTERVAL ? "]" : "");
        return true;
    }
    if (x.flags & SELECCIO_TEXT_CURT) {
        std::string nom = NomLlegible(x, c);
        if (nom.find(' ') != std::string::npos) nom = "'" + nom + "'";
        if (html) nom = EscapaHTML(nom);
        std::string op;
        if (c->operador == EQ_SUBCADENA || c->operador == NO_EQ_SUBCADENA)
            op = std::string(" ") + DonaSimbolOperadorSeleccio(c->operador, html) + " ";
        else if (c->operador == INTERVAL)
            op = "=[";
        else
            op = DonaSimbolOperadorSeleccio(c->operador, html);
        std::string v;
        char tipus = TipusLlegible(x, c);
        if (valor_buit) {
            v = "\"" + valor + "\"";
        } else if (tipus == 'D') {
            std::string crua = c->valor;
            size_t coma = c->operador == INTERVAL ? crua.find(',') : std::string::npos;
            v = coma == std::string::npos ? DataLlegible(crua)
                                          : DataLlegible(crua.substr(0, coma)) + "," + DataLlegible(crua.substr(coma + 1));
            if (html) v = EscapaHTML(v);
        } else if (tipus == 'L') {
            v = "'" + valor + "'";
        } else if (tipus == 'N') {
            v = valor;
        } else {
            v = "\"" + valor + "\"";
        }
        *out = b("<b>") + nom + b("</b>") + op + v + (c->operador == INTERVAL ? "]" : "");
        return true;
    }
    if (x.flags & SELECCIO_TEXT_MARCADORS) {
        *out = "{" + std::to_string(i + 1) + "}";
        return true;
    }
    MostraMissatgeErrorId(508);
    return false;
}

// The text of a whole selection: false after reporting a failure (*res_buit: the result is "").
bool TextSeleccio(const Context &x, std::string *out, bool *res_buit)
{
    out->clear();
    SELECCIO_REGISTRES *s = x.s;
    if (!s || s->estat == -1 || ((x.flags & (SELECCIO_SQL_TAULES_ODBC | SELECCIO_SQL_NOM_CAMP)) && !x.bd)) return true;
    bool sql = x.flags & (SELECCIO_SQL_TAULES_ODBC | SELECCIO_SQL_NOM_CAMP);
    if (!sql && !(x.flags & (SELECCIO_TEXT_LLARG | SELECCIO_TEXT_CURT | SELECCIO_TEXT_MARCADORS))) {
        MostraMissatgeErrorId(508);
        return false;
    }
    int n = DonaNNexesSeleccio(s);
    for (int k = 0; k < n; k++)
        if (s->nexe[k] != NEXE_AND && s->nexe[k] != NEXE_OR) {
            // The walk ends here; the selection keeps its link, so that releasing it still reaches every
            // condition it owns.
            ErrorInternFDbfSeleccio(4152);
            n = k;
            break;
        }
    if (!PrioritatsCorrectes(s, n)) return false;
    bool html = x.flags & SELECCIO_TEXT_HTML;
    struct Grup {
        std::string contingut;
        int nexe = 0; // 0 one condition, else the link that formed the group
        std::string Text() const { return nexe ? "(" + contingut + ")" : contingut; }
    };
    std::vector<Grup> grups(n + 1);
    std::vector<std::string> separadors(n);
    for (int i = 0; i <= n; i++) {
        if (!TextCondicio(x, i, &grups[i].contingut, res_buit)) return false;
        if (i == n) break;
        std::string sep = sql ? "" : (x.flags & SELECCIO_TEXT_LLARG) ? ", " : " ";
        if (html) sep += "<font color=\"#FF3030\" face=\"Arial\" size=3>";
        sep += sql ? DonaNomNexeSeleccio(s->nexe[i]) : stb(0, s->nexe[i] == NEXE_AND ? 9025 : 9026, IDIOMA_ACTUAL);
        if (html) sep += "</font>";
        separadors[i] = sep + " ";
    }
    bool iguals = true;
    for (int k = 1; k < n; k++)
        if (s->nexe[k] != s->nexe[0]) iguals = false;
    if (iguals) {
        for (int i = 0; i <= n; i++) *out += grups[i].contingut + (i < n ? separadors[i] : "");
        return true;
    }
    // Groups are merged in priority order, as the evaluation does; a group joined to one of its own kind
    // shares its brackets, and the last link needs none.
    std::vector<int> grup_de(n + 1);
    for (int i = 0; i <= n; i++) grup_de[i] = i;
    for (int p = 0; p < n; p++) {
        int k = 0;
        while (s->prioritat[k] != p) k++;
        int l = grup_de[k], r = grup_de[k + 1];
        Grup fusio;
        if (p == n - 1) {
            fusio.contingut = grups[l].Text() + separadors[k] + grups[r].Text();
            *out = fusio.contingut;
        } else {
            fusio.nexe = s->nexe[k];
            fusio.contingut = (grups[l].nexe == fusio.nexe ? grups[l].contingut : grups[l].Text()) + separadors[k] +
                              (grups[r].nexe == fusio.nexe ? grups[r].contingut : grups[r].Text());
        }
        grups[l] = fusio;
        for (int i = 0; i <= n; i++)
            if (grup_de[i] == r) grup_de[i] = l;
    }
    return true;
}

// Writes a text into the caller's movable global block, growing it to the exact length when needed.
char *EscriuBloc(char **text, size_t *mida, const std::string &t)
{
    size_t cal = t.size() + 1;
    if (!*text || *mida < cal) {
        void *nou;
        if (*text) {
            nou = ReassignaMemoriaGlobal(*text, cal, GMEM_MOVEABLE);
        } else {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cal);
            nou = h ? GlobalLock(h) : nullptr;
            if (!nou && h) GlobalFree(h);
        }
        if (!nou) {
            MostraErrorMancaMemoria();
            return nullptr;
        }
        *text = (char *)nou;
        *mida = cal;
    }
    memcpy(*text, t.c_str(), cal);
    return *text;
}

bool CondicioEnllacadaSQL(BD_TAULA *bd, CONDICIO_SELECCIO *cond, std::string *out)
{
    out->clear();
    if (!bd || bd->TipusBD != BD_DBF || cond->acces.n_passos < 2 || !cond->valor) {
        ErrorInternFDbfSeleccio(__LINE__);
        return false;
    }
    const PAS_ACCES_CAMP_BD4 &primer = cond->acces.pas[0];
    BD_TAULA *t = primer.taula >= 0 ? DonaTaulaAssociadaCampBD(bd, primer.camp, (uint32_t)primer.taula) : nullptr;
    if (!t) {
        ErrorInternFDbfSeleccio(__LINE__);
        return false;
    }
    std::string nom_f = DonaNomCampBD(bd, primer.camp, 0);
    char tipus_f = DonaTipusCampBD(bd, 0, primer.camp);

    // The rest of the path, from the linked table.
    SELECCIO_REGISTRES *una = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    if (!una) {
        MostraErrorMancaMemoria();
        return false;
    }
    CONDICIO_SELECCIO *c = &una->condicio[0];
    c->taula = c->camp = CONDICIO_PER_NOM;
    c->operador = cond->operador;
    c->acces.n_passos = (uint16_t)(cond->acces.n_passos - 1);
    c->acces.pas = (PAS_ACCES_CAMP_BD4 *)malloc(c->acces.n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    c->valor = strdup(cond->valor);
    if (!c->acces.pas || !c->valor) {
        BuidaSeleccioRegistres(una, 1);
        free(una);
        MostraErrorMancaMemoria();
        return false;
    }
    una->estat = 0;
    memcpy(c->acces.pas, cond->acces.pas + 1, c->acces.n_passos * sizeof(PAS_ACCES_CAMP_BD4));

    std::vector<std::string> claus;
    bool be = true;
    char tipus_clau = 'C';
    if (t->TipusBD == BD_DBF) {
        uint32_t n = 0;
        int32_t *regs = nullptr;
        BDXP *b = DonaBDXPDeBD(t);
        if (!b || b->CampRelacional >= b->ncamps) {
            ErrorInternFDbfSeleccio(__LINE__);
            be = false;
        } else if (AplicaSeleccioRegistres(nullptr, t, una, nullptr, &n, &regs) != 0) {
            be = false;
        } else {
            tipus_clau = b->Camp[b->CampRelacional].tipus;
            std::vector<char> cella((size_t)b->Camp[b->CampRelacional].BytesPerCamp + 1);
            ObertPerLlegir obert(b);
            be = obert.be;
            for (uint32_t i = 0; be && i < n; i++) {
                if (!LlegeixCellaBDXP(b, b->CampRelacional, (uint32_t)regs[i], cella.data())) {
                    MostraMissatgeErrorId(20, b->NomFitxer);
                    continue;
                }
                claus.push_back(cella.data());
            }
            free(regs);
        }
    } else {
        RESOLUCIO_ACCES_CAMP_BD4 *res = ResolAccesACampBD4(t, &c->acces, 1, c->operador, c->valor, 1, 0);
        if (!res) {
            be = false;
        } else {
            tipus_clau = res->TipusClau;
            for (uint32_t i = 0; i < res->n; i++) claus.push_back(res->entrada[i].clau);
            AlliberaResolucioAccesACampBD4(&res);
        }
    }
    BuidaSeleccioRegistres(una, 1);
    free(una);
    if (!be) return false;

    std::vector<std::string> peces;
    std::vector<std::string> vistes;
    std::string f = IdentificadorSQL(nom_f);
    for (std::string &k : claus) {
        std::vector<char> b(k.begin(), k.end());
        b.push_back('\0');
        if (tipus_clau == 'N')
            TreuZerosDecimalsFinals(TreuBlancsExtrems(b.data()));
        else
            TreuBlancsExtrems(b.data());
        std::string clau = b.data();
        // A record without a key links to nothing; one key is enough once.
        if (clau.empty() || std::find(vistes.begin(), vistes.end(), clau) != vistes.end()) continue;
        vistes.push_back(clau);
        std::string peca;
        if (!CondicioSQL(f, clau.c_str(), EQ, tipus_f, &peca)) return false;
        peces.push_back(peca);
    }
    if (peces.empty()) {
        *out = kMaiCert; // nothing linked satisfies the condition
    } else if (peces.size() == 1) {
        *out = peces[0];
    } else {
        *out = "(" + peces[0];
        for (size_t i = 1; i < peces.size(); i++) *out += "OR " + peces[i];
        *out += ")";
    }
    return true;
}

} // namespace

char *ConverteixSeleccioASQL(char **text, size_t *mida, SELECCIO_REGISTRES *seleccio, BDXP *bd_xp, BD_TAULA *bd,
                             const char *nom, const char *qualificador, unsigned flags)
{
    Context x{seleccio, bd_xp, bd, nom, qualificador, flags};
    std::string t;
    bool res_buit = false;
    if (!TextSeleccio(x, &t, &res_buit)) {
        if (!res_buit) return nullptr;
        t.clear();
    }
    return EscriuBloc(text, mida, t);
}

int ConverteixCondicioEnllacadaASQL(char **text, size_t *mida, BD_TAULA *bd, CONDICIO_SELECCIO *condicio)
{
    std::string t;
    if (!condicio || !CondicioEnllacadaSQL(bd, condicio, &t)) return 1;
    return EscriuBloc(text, mida, t) ? 0 : 1;
}

int DonaNomsTaulesODBCSeleccio(SELECCIO_REGISTRES *seleccio, BD_TAULA *bd, uint32_t maxim, uint32_t *n,
                               char **noms, int delimita)
{
    if (!seleccio || !bd || !n || !noms) return 1;
    *n = 0;
    if (seleccio->estat == -1) return 0;
    int nexes = DonaNNexesSeleccio(seleccio);
    for (int k = 0; k <= nexes && k < MAX_CONDICIONS_SELECCIO; k++) {
        BD_TAULA *t = ResolCampAccesACampBD4(bd, &seleccio->condicio[k].acces, nullptr);
        const char *taula = NomTaulaODBC(t);
        if (!taula) continue;
        std::string nom = delimita ? DelimitaIdentificadorSQL(taula, &((const BDODBC *)t->descriptor)->connexions[0])
                                   : std::string(taula);
        bool repetit = false;
        for (uint32_t j = 0; j < *n; j++) repetit = repetit || _stricmp(noms[j], nom.c_str()) == 0;
        if (repetit || *n >= maxim || !noms[*n]) continue;
        // The caller's buffers hold a table name as the driver allows it.
        CopiaCadenaAcotada(noms[*n], nom.c_str(), MAX_PATH);
        (*n)++;
    }
    return 0;
}
