// The reference-system catalogue: locating, loading and searching its nine entries. Tables are read
// whole with one read after their header; their record count and length come from outside (users edit
// the U_ tables), so they are checked against the file's size before anything is allocated.
#include "refsys/cataleg_sr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "rel/versrel.h"

ENTRADA_CATALEG_SR CatalegSR[N_ENTRADES_CATALEG_SR] = {
    {"Geodes.dbf", "ID_GEODES", {}, {}, 1},
    {"Datum.dbf", "ID_GRUP", {}, {}, 1},
    {"ParDtm.dbf", "ID_DATUM", {}, {}, 1},
    {"Ellip.dbf", "ID_ELLIP", {}, {}, 1},
    {"ParPrj.dbf", "ID_PRJ", {}, {}, 0},
    {"Prj.dbf", "ID_PRJ", {}, {}, 0},
    {"IdOfic.dbf", "PSIDGEODES", {}, {}, 1},
    {"ValPrj.ini", nullptr, {}, {}, 1},
    {"Geo_KW.dbf", "ID_GEODES", {}, {}, 1},
};

namespace {

// Default of profile reads that tells an absent key from an empty one.
const char kSentinella[] = "\x01#SR-no-trobat#\x01";

bool AlliberamentRegistrat = false;

// Bumped whenever a table is found, loaded or released (see RespostaRecordadaCatalegSR).
uint64_t g_generacio = 1;

// The kept answers, with the generation and hooks they were found under.
struct RespostesCatalegSR {
    uint64_t generacio = 0;
    GANXO_CAS majuscula = nullptr;
    GANXO_TEXT_JOC a_dbf = nullptr, de_dbf = nullptr;
    std::unordered_map<std::string, std::string> respostes;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
RespostesCatalegSR &g_respostes = *new RespostesCatalegSR;
// A process that names many systems keeps no more than this many answers.
const size_t kMaximRespostes = 1024;

int g_font_resposta = FONT_CATALEG_SR_CAP;

char *Resposta(char *out, int font)
{
    g_font_resposta = font;
    return out;
}

bool RespostesVigents()
{
    return g_respostes.generacio == g_generacio && g_respostes.majuscula == GanxoMajuscula &&
           g_respostes.a_dbf == GanxoANSIADBF && g_respostes.de_dbf == GanxoDBFAANSI;
}

bool EntradaValida(int entrada) { return entrada >= 0 && entrada < N_ENTRADES_CATALEG_SR; }

TAULA_CATALEG_SR *DonaTaula(int entrada, int quina)
{
    if (!EntradaValida(entrada)) return nullptr;
    if (quina == TAULA_CATALEG_SR_MESTRA) return &CatalegSR[entrada].Mestra;
    if (quina == TAULA_CATALEG_SR_USUARI) return &CatalegSR[entrada].Usuari;
    return nullptr;
}

bool EsTaulaDBF(int entrada) { return CatalegSR[entrada].CampClau != nullptr; }

// Where each value of a key field lies in a loaded table, built on the first search of that field: a
// layer that names a catalogue system searches the catalogue a score of times, and scanning its hundreds
// of records each time (past the first match, to tell duplicates) was most of the cost of reading it.
// Values are the field's bytes as stored (searches that ignore case: without trailing blanks, folded);
// each gives its records in file order.
struct IndexCampCataleg {
    GANXO_CAS plegador = nullptr; // the case hook that folded the values
    std::unordered_map<std::string, std::vector<uint32_t>> registres;
};
// table -> (field index, ignores case) -> index; dropped with the table's records.
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::map<const TAULA_CATALEG_SR *, std::map<std::pair<int32_t, bool>, IndexCampCataleg>> &IndexsCataleg = *new std::map<const TAULA_CATALEG_SR *, std::map<std::pair<int32_t, bool>, IndexCampCataleg>>;

void AlliberaRegistres(TAULA_CATALEG_SR *t)
{
    g_generacio++;
    IndexsCataleg.erase(t);
    free(t->Registres);
    free(t->Bloc);
    t->Registres = nullptr;
    t->Bloc = nullptr;
}

void AlliberaTaula(TAULA_CATALEG_SR *t)
{
    AlliberaRegistres(t);
    if (t->Taula) TancaIAlliberaBDXP(t->Taula);
    t->Taula = nullptr;
    free(t->Cami);
    t->Cami = nullptr;
}

// Length of a text of at most n bytes (it may have no end inside them) without trailing blanks and tabs.
size_t LlargadaSenseBlancsFinals(const char *s, size_t n)
{
    size_t l = strnlen(s, n);
    while (l > 0 && EsBlanc(s[l - 1])) l--;
    return l;
}

void TreuBlancsIEspaisExtrems(char *s)
{
    size_t l = LlargadaSenseBlancsFinals(s, strlen(s));
    s[l] = '\0';
    size_t i = 0;
    while (EsBlanc(s[i])) i++;
    if (i) memmove(s, s + i, l - i + 1);
}

// The first n bytes equal once folded by the case hook the index uses (GanxoMajuscula), not by ASCII alone.
bool IgualsPlegatsAmbGanxoMajuscula(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (GanxoMajuscula(a[i]) != GanxoMajuscula(b[i])) return false;
    return true;
}

// Step 1 of the loading: find the file's path, check it can be read. True when the path is kept.
bool LocalitzaFitxer(TAULA_CATALEG_SR *t, const char *prefix, const char *nom, bool avisa, bool *no_trobat = nullptr)
{
    if (t->Cami) return true;
    std::string complet = std::string(prefix) + nom;
    char *cami = CercaFitxerEnDirectoris(complet.c_str(), DirectoriExecutable, DirectoriTreball);
    if (!cami) {
        if (no_trobat) *no_trobat = true;
        if (avisa) MostraMissatgeErrorId(264);
        return false;
    }
    if (AccesFitxer(cami, 0) != 0) {
        // The search gives its last candidate when no folder holds the file: it is not there either.
        if (no_trobat) *no_trobat = true;
        if (avisa) MostraMissatgeErrorId(3, cami);
        free(cami);
        return false;
    }
    if (AccesFitxer(cami, 4) != 0) {
        if (avisa) MostraMissatgeErrorId(20, cami);
        free(cami);
        return false;
    }
    t->Cami = cami;
    g_generacio++;
    return true;
}

// Steps 3 and 4: the header and the whole record block. False with the table released.
bool CarregaTaula(TAULA_CATALEG_SR *t, bool avisa)
{
    if (!t->Taula) {
        t->Taula = LlegeixCapcaleraBDXP(t->Cami, 0);
        if (!t->Taula) {
            AlliberaTaula(t);
            return false;
        }
    }
    if (t->Registres) return true;
    BDXP *bd = t->Taula;
    uint64_t n = bd->nRegistres, mida = bd->BytesPerRegistre;
    uint64_t total = n * mida; // both below 2^32: no overflow
    int64_t mida_fitxer = DonaMidaFitxer(t->Cami);
    // The counts of the header bound nothing until the file is seen to hold that many records.
    if (mida_fitxer < 0 || (uint64_t)bd->OffsetPrimerRegistre + total > (uint64_t)mida_fitxer ||
        total > (uint64_t)SIZE_MAX / 2) {
        if (avisa) MostraMissatgeErrorId(20, t->Cami);
        AlliberaTaula(t);
        return false;
    }
    // One byte more than the records: every record's last field can then be read as a text.
    t->Registres = (char **)calloc(n ? n : 1, sizeof(char *));
    t->Bloc = (char *)malloc(total + 1);
    if (!t->Registres || !t->Bloc) {
        if (avisa) MostraMissatgeErrorId(264);
        AlliberaTaula(t);
        return false;
    }
    for (uint64_t i = 0; i < n; i++) t->Registres[i] = t->Bloc + i * mida;
    t->Bloc[total] = '\0';
    bd->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP_Avis(bd, -1, 0) != 0) {
        if (avisa) MostraMissatgeErrorId(3, t->Cami);
        AlliberaTaula(t);
        return false;
    }
    bool ok = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0 &&
              (total == 0 || LlegeixFitxerBDXP(bd, t->Bloc, (size_t)total) == (size_t)total);
    TancaFitxerBDXP(bd, -1);
    if (!ok) {
        if (avisa) MostraMissatgeErrorId(20, t->Cami);
        AlliberaTaula(t);
        return false;
    }
    g_generacio++;
    return true;
}

// User tables found nowhere, remembered until the tables are released: every lookup opens the entries it
// reads, and searching the folders again for a file most installations lack cost most of a system's loading.
bool UsuariNoTrobat[N_ENTRADES_CATALEG_SR];

bool ObreTaulaCatalegSR(int entrada, int quina, bool avisa)
{
    TAULA_CATALEG_SR *t = DonaTaula(entrada, quina);
    if (!t) return false;
    const bool usuari = quina != TAULA_CATALEG_SR_MESTRA;
    if (usuari && UsuariNoTrobat[entrada]) return false;
    const char *prefix = usuari ? PREFIX_CATALEG_SR_USUARI : PREFIX_CATALEG_SR_MESTRA;
    bool no_trobat = false;
    if (!LocalitzaFitxer(t, prefix, CatalegSR[entrada].NomFitxer, avisa, &no_trobat)) {
        if (usuari && no_trobat) UsuariNoTrobat[entrada] = true;
        return false;
    }
    if (!EsTaulaDBF(entrada)) return true;
    return CarregaTaula(t, avisa);
}

bool EsTaulaCarregada(const TAULA_CATALEG_SR *t) { return t->Taula && t->Registres; }

// The key formatted as a value of the field, in the table's code page; false when it cannot be one
// (longer than the field): no record can then hold it.
bool FormataClau(std::string &clau_formatada, const BDXP *bd, const CAMP_BDXP *camp, const char *clau)
{
    std::string c = clau ? clau : "";
    size_t amplada = camp->BytesPerCamp;
    if (camp->tipus == 'N' || camp->tipus == 'F') {
        size_t i = 0, j = c.size();
        while (i < j && EsBlanc(c[i])) i++;
        while (j > i && EsBlanc(c[j - 1])) j--;
        c = c.substr(i, j - i);
        if (c.size() > amplada) return false;
        clau_formatada = std::string(amplada - c.size(), ' ') + c;
    } else {
        if (c.size() > amplada) {
            // Trailing blanks beyond the width are the padding of a shorter value.
            size_t l = LlargadaSenseBlancsFinals(c.data(), c.size());
            if (l > amplada) return false;
            c.resize(l);
        }
        clau_formatada = c + std::string(amplada - c.size(), ' ');
    }
    // Code-page conversions of these tables keep one byte a character.
    GanxoANSIADBF(clau_formatada.data(), DonaJocCaracBDXP(bd));
    return true;
}

// Copies field i of a record into out (at most mida characters), converted and trimmed at both ends.
char *CopiaCamp(char *out, size_t mida, const BDXP *bd, const char *registre, uint32_t i)
{
    const CAMP_BDXP *c = &bd->Camp[i];
    size_t n = c->BytesPerCamp < mida ? c->BytesPerCamp : mida;
    memcpy(out, registre + c->BytesAcumulats, n);
    out[n] = '\0';
    out[strnlen(out, n)] = '\0';
    GanxoDBFAANSI(out, DonaJocCaracBDXP(bd));
    TreuBlancsIEspaisExtrems(out);
    return out;
}

// The record of the key in one table. 0 found (*registre), 1 no match, 2 a definite none (duplicates,
// occurrence past the matches, the field missing) that stops the search.
int CercaEnTaula(const char **registre, const TAULA_CATALEG_SR *t, const char *clau, int ocurrencia,
                 const char *camp_clau, uint32_t flags)
{
    const BDXP *bd = t->Taula;
    int32_t ic = CercaIndexCamp(bd, -1, camp_clau);
    if (ic < 0) return 1;
    const CAMP_BDXP *camp = &bd->Camp[ic];
    std::string formatada;
    if (!FormataClau(formatada, bd, camp, clau)) return 1;
    size_t llarg_clau = formatada.size();
    bool sense_maj = (flags & CATALEG_SR_SENSE_MAJUSCULES) != 0;
    if (sense_maj) llarg_clau = LlargadaSenseBlancsFinals(formatada.data(), formatada.size());
    IndexCampCataleg &index = IndexsCataleg[t][{ic, sense_maj}];
    if (index.registres.empty() || (sense_maj && index.plegador != GanxoMajuscula)) {
        index.registres.clear();
        index.plegador = GanxoMajuscula;
        std::string v;
        for (uint32_t r = 0; r < bd->nRegistres; r++) {
            const char *valor = t->Registres[r] + camp->BytesAcumulats;
            if (sense_maj) {
                v.assign(valor, LlargadaSenseBlancsFinals(valor, camp->BytesPerCamp));
                for (char &c : v) c = GanxoMajuscula(c);
            } else {
                v.assign(valor, camp->BytesPerCamp);
            }
            index.registres[v].push_back(r);
        }
    }
    std::string cercat;
    if (sense_maj) {
        cercat.assign(formatada.data(), llarg_clau);
        for (char &c : cercat) c = GanxoMajuscula(c);
    } else {
        if (formatada.size() != camp->BytesPerCamp) return 1;
        cercat = formatada;
    }
    auto it = index.registres.find(cercat);
    if (it == index.registres.end() || it->second.empty()) return 1;
    const std::vector<uint32_t> &trobats = it->second;
    if (ocurrencia >= 0) {
        if ((size_t)ocurrencia >= trobats.size()) return 2; // occurrence beyond the matches
        *registre = t->Registres[trobats[(size_t)ocurrencia]];
        return 0;
    }
    if (trobats.size() > 1) {
        MostraMissatgeErrorId(9068, clau ? clau : "", t->Cami);
        return 2;
    }
    *registre = t->Registres[trobats[0]];
    return 0;
}

// One table source: 0 value in out, 1 go on, 2 none and stop.
int LlegeixDeTaula(char *out, size_t mida, const char *camp, const TAULA_CATALEG_SR *t, const char *clau,
                   int ocurrencia, const char *camp_clau, uint32_t flags)
{
    if (!EsTaulaCarregada(t)) return 1;
    const char *registre = nullptr;
    int r = CercaEnTaula(&registre, t, clau, ocurrencia, camp_clau, flags);
    if (r != 0) return r;
    int32_t i = CercaIndexCamp(t->Taula, -1, camp);
    if (i < 0) return 2;
    CopiaCamp(out, mida, t->Taula, registre, (uint32_t)i);
    return 0;
}

// A profile source: true with the value in out.
bool LlegeixDePerfil(char *out, size_t mida, const char *seccio, const char *clau, const char *fitxer)
{
    if (!fitxer || mida == 0) return false;
    std::string valor(mida, '\0');
    DWORD n = (DWORD)(mida < UINT32_MAX ? mida : UINT32_MAX);
    LlegeixCadenaINI(seccio, clau, kSentinella, valor.data(), n, fitxer);
    valor.resize(strlen(valor.c_str()));
    if (valor == std::string(kSentinella).substr(0, n - 1)) return false;
    CopiaCadenaAcotada(out, valor.c_str(), mida);
    return true;
}

const char *const kCampsDescripcio[N_ENTRADES_CATALEG_SR][3] = {
    {"DESCGEODES", "DESCGEOSPA", "DESCGEOENG"},
    {"DESC_DATUM", "DESC_DASPA", "DESC_DAENG"},
    {"LLOCS", "LLOCSSPA", "LLOCSENG"},
    {"DESC_ELLIP", "DESC_ELSPA", "DESC_ELENG"},
    {"DESCPARPRJ", "DESCPARSPA", "DESCPARENG"},
    {"DESC_PRJ", "DESC_PRSPA", "DESC_PRENG"},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

const char *CampDescripcioDeTaula(int entrada, const TAULA_CATALEG_SR *t)
{
    const char *const *c = kCampsDescripcio[entrada];
    int idioma = TaulesStb.IdiomaActual;
    const char *preferit = idioma == IDIOMA_ANGLES ? c[2] : idioma == IDIOMA_CASTELLA ? c[1] : nullptr;
    if (preferit && t->Taula && CercaIndexCamp(t->Taula, -1, preferit) >= 0) return preferit;
    return c[0];
}

} // namespace

int ObreTaulesCatalegSR(int entrada)
{
    if (!EntradaValida(entrada)) return 1;
    if (!AlliberamentRegistrat) {
        AlliberamentRegistrat = true;
        atexit(AlliberaTaulesCatalegSR);
    }
    if (!ObreTaulaCatalegSR(entrada, TAULA_CATALEG_SR_MESTRA, true)) return 1;
    if (!CatalegSR[entrada].TaulaUsuariPermesa) return 0;
    return ObreTaulaCatalegSR(entrada, TAULA_CATALEG_SR_USUARI, false) ? 0 : 2;
}

int TaulaCatalegSRDisponible(int entrada, int quina)
{
    if (!EntradaValida(entrada) || ObreTaulesCatalegSR(entrada) != 0) return 0;
    const TAULA_CATALEG_SR *t = DonaTaula(entrada, quina);
    return t && t->Cami ? 1 : 0;
}

char *LlegeixCampCatalegSR(char *out, size_t mida, const char *camp, const char *clau, int ocurrencia, int entrada,
                           const char *camp_clau, const char *rel, uint32_t flags)
{
    g_font_resposta = FONT_CATALEG_SR_CAP;
    if (!out || !camp || !EntradaValida(entrada)) return nullptr;
    out[0] = '\0';
    const ENTRADA_CATALEG_SR &e = CatalegSR[entrada];
    if (!camp_clau) camp_clau = e.CampClau;
    bool dbf = EsTaulaDBF(entrada);
    std::string seccio = clau ? clau : "";

    if (flags & CATALEG_SR_CERCA_MESTRA) {
        if (dbf) {
            int r = LlegeixDeTaula(out, mida, camp, &e.Mestra, clau, ocurrencia, camp_clau, flags);
            if (r == 0) return Resposta(out, FONT_CATALEG_SR_MESTRA);
            if (r == 2) return nullptr;
        } else if (LlegeixDePerfil(out, mida, seccio.c_str(), camp, e.Mestra.Cami)) {
            return Resposta(out, FONT_CATALEG_SR_MESTRA);
        }
    }
    if (rel && rel[0] && EsVersioREL4(rel)) {
        std::string base(e.NomFitxer);
        size_t punt = base.rfind('.');
        if (punt != std::string::npos) base.resize(punt);
        std::string clau_rel;
        if (dbf)
            clau_rel = FormataText("%s%s.%s", base.c_str(), (flags & CATALEG_SR_REL_ALTERNATIU) ? "_alt" : "", camp);
        else
            clau_rel = FormataText("%s.%s%u_%s", base.c_str(), "Parameter", ocurrencia < 0 ? 0u : (unsigned)ocurrencia,
                                   camp);
        if (LlegeixDePerfil(out, mida, SECCIO_REL_SR_HORIZONTAL, clau_rel.c_str(), rel))
            return Resposta(out, FONT_CATALEG_SR_REL);
    }
    if ((flags & CATALEG_SR_CERCA_USUARI) && e.TaulaUsuariPermesa) {
        if (dbf) {
            if (LlegeixDeTaula(out, mida, camp, &e.Usuari, clau, ocurrencia, camp_clau, flags) == 0)
                return Resposta(out, FONT_CATALEG_SR_USUARI);
        } else if (LlegeixDePerfil(out, mida, seccio.c_str(), camp, e.Usuari.Cami)) {
            return Resposta(out, FONT_CATALEG_SR_USUARI);
        }
    }
    out[0] = '\0';
    return nullptr;
}

int DonaCampsDescripcioCatalegSR(int entrada, char *camp_mestra, char *camp_usuari)
{
    if (!EntradaValida(entrada) || !kCampsDescripcio[entrada][0]) return 1;
    const ENTRADA_CATALEG_SR &e = CatalegSR[entrada];
    if (camp_mestra) CopiaCadenaAcotada(camp_mestra, CampDescripcioDeTaula(entrada, &e.Mestra), 11);
    if (camp_usuari) CopiaCadenaAcotada(camp_usuari, CampDescripcioDeTaula(entrada, &e.Usuari), 11);
    return 0;
}

char *LlegeixDescripcioCatalegSR(char *out, size_t mida, const char *clau, int ocurrencia, int entrada,
                                 const char *camp_clau, const char *rel, uint32_t extra, int *quina)
{
    if (quina) *quina = 3;
    char mestra[11], usuari[11];
    if (!out || DonaCampsDescripcioCatalegSR(entrada, mestra, usuari) != 0) return nullptr;
    extra &= CATALEG_SR_SENSE_MAJUSCULES | CATALEG_SR_REL_ALTERNATIU;
    if (LlegeixCampCatalegSR(out, mida, mestra, clau, ocurrencia, entrada, camp_clau, rel,
                             CATALEG_SR_CERCA_MESTRA | extra)) {
        if (quina) *quina = 1;
        return out;
    }
    if (CatalegSR[entrada].TaulaUsuariPermesa &&
        LlegeixCampCatalegSR(out, mida, usuari, clau, ocurrencia, entrada, camp_clau, rel,
                             CATALEG_SR_CERCA_USUARI | extra)) {
        if (quina) *quina = 2;
        return out;
    }
    return nullptr;
}

const char *DonaCampNotaIdOficialSR(void)
{
    if (TaulesStb.IdiomaActual == IDIOMA_ANGLES) return "NOTA_ENG";
    if (TaulesStb.IdiomaActual == IDIOMA_CASTELLA) return "NOTA_SPA";
    return "NOTA_CAT";
}

char *DuplicaTextAmbSTB(const char *text, int16_t *numero)
{
    if (numero) *numero = 0;
    if (!text) text = "";
    const char *copia = text;
    if (_strnicmp(text, "STB#", 4) == 0 && text[4] >= '0' && text[4] <= '9') {
        char *fi = nullptr;
        errno = 0;
        unsigned long n = strtoul(text + 4, &fi, 10);
        // Only a whole message number that an identifier can hold stands for a message.
        if (errno == 0 && n > 0 && n < STB_ID_NO_TROBAT && fi && *fi == '\0' && stbExisteixID((uint16_t)n)) {
            copia = stb(0, (uint16_t)n, IDIOMA_ACTUAL);
            if (numero) *numero = (int16_t)(uint16_t)n;
        }
    }
    char *resultat = strdup(copia ? copia : "");
    if (!resultat) {
        MostraMissatgeErrorId(264);
        if (numero) *numero = 0;
    }
    return resultat;
}

int DonaTaulaDescripcioSR(const char *id_geodes)
{
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    char descripcio[256];
    int quina = 3;
    LlegeixDescripcioCatalegSR(descripcio, sizeof descripcio - 1, id_geodes, -1, CATALEG_SR_GEODES, nullptr, nullptr,
                               CATALEG_SR_SENSE_MAJUSCULES, &quina);
    return quina;
}

uint32_t DonaNRegistresCatalegSR(int entrada, int quina)
{
    const TAULA_CATALEG_SR *t = DonaTaula(entrada, quina);
    return t && EsTaulaCarregada(t) ? t->Taula->nRegistres : 0;
}

char *LlegeixCampRegistreCatalegSR(char *out, size_t mida, int entrada, int quina, uint32_t registre,
                                   const char *camp)
{
    const TAULA_CATALEG_SR *t = DonaTaula(entrada, quina);
    if (!out || !camp || !t || !EsTaulaCarregada(t) || registre >= t->Taula->nRegistres) return nullptr;
    int32_t i = CercaIndexCamp(t->Taula, -1, camp);
    if (i < 0) return nullptr;
    return CopiaCamp(out, mida, t->Taula, t->Registres[registre], (uint32_t)i);
}

int CercaPrefixCatalegSR(int entrada, int quina, const char *camp, const char *prefix, uint32_t **indexs,
                         uint32_t *n)
{
    *indexs = nullptr;
    *n = 0;
    const TAULA_CATALEG_SR *t = DonaTaula(entrada, quina);
    if (!camp || !t || !EsTaulaCarregada(t)) return 0;
    int32_t ic = CercaIndexCamp(t->Taula, -1, camp);
    if (ic < 0) return 0;
    const CAMP_BDXP *c = &t->Taula->Camp[ic];
    char cercat[MAX_PREFIX_CATALEG_SR + 1];
    CopiaCadenaAcotada(cercat, prefix ? prefix : "", sizeof cercat);
    size_t lp = LlargadaSenseBlancsFinals(cercat, strlen(cercat));
    uint32_t capacitat = 0;
    for (uint32_t r = 0; r < t->Taula->nRegistres; r++) {
        const char *valor = t->Registres[r] + c->BytesAcumulats;
        size_t l = LlargadaSenseBlancsFinals(valor, c->BytesPerCamp);
        if (l < lp || !IgualsPlegatsAmbGanxoMajuscula(valor, cercat, lp)) continue;
        if (*n == capacitat) {
            uint32_t *nou = (uint32_t *)realloc(*indexs, (capacitat + 10) * sizeof(uint32_t));
            if (!nou) {
                MostraMissatgeErrorId(264);
                free(*indexs);
                *indexs = nullptr;
                *n = 0;
                return 1;
            }
            *indexs = nou;
            capacitat += 10;
        }
        (*indexs)[(*n)++] = r;
    }
    return 0;
}

char *CercaFitxerCatalegSR(const char *nom)
{
    char *cami = CercaFitxerEnDirectoris(nom ? nom : "", DirectoriExecutable, DirectoriTreball);
    if (!cami) MostraMissatgeErrorId(264);
    return cami;
}

const std::string *RespostaRecordadaCatalegSR(const std::string &clau)
{
    if (!RespostesVigents()) return nullptr;
    auto it = g_respostes.respostes.find(clau);
    return it == g_respostes.respostes.end() ? nullptr : &it->second;
}

void RecordaRespostaCatalegSR(const std::string &clau, const std::string &resposta)
{
    if (!RespostesVigents() || g_respostes.respostes.size() >= kMaximRespostes) {
        g_respostes.respostes.clear();
        g_respostes.generacio = g_generacio;
        g_respostes.majuscula = GanxoMajuscula;
        g_respostes.a_dbf = GanxoANSIADBF;
        g_respostes.de_dbf = GanxoDBFAANSI;
    }
    g_respostes.respostes[clau] = resposta;
}

uint64_t GeneracioCatalegSR(void) { return g_generacio; }

int FontRespostaCatalegSR(void) { return g_font_resposta; }

void AlliberaTaulesCatalegSR(void)
{
    g_generacio++;
    g_respostes.respostes.clear();
    for (ENTRADA_CATALEG_SR &e : CatalegSR) {
        AlliberaTaula(&e.Mestra);
        AlliberaTaula(&e.Usuari);
    }
    for (bool &absent : UsuariNoTrobat) absent = false;
}
