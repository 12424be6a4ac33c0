// Keywords of the identification section and the keyword thesaurus and code tables.
#include "metadata/md_niv2_paraules_clau.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/cercfitx.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/internet.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "metadata/Fmetadata.h"
#include "metadata/convrel.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"

namespace {

// Both the reader and the writer work in this one section. Each key ends in a number counted from
// 1, and the number ties together the text, type and identifier of one keyword.
const char *const kSeccioId = "IDENTIFICATION";
const char *const kModulParaules = "md_niv2";
// Serves both as the longest text asked of the file and as the bound for copies into a language
// slot, so the two have to change together.
#define MIDA_TEXT_PARAULA 255
#define N_POS_TIPUS 5
#define N_POS_ORIGENS 8

// The wait time of the downloads, changed by the wait dialog for the later ones.
PETICIO_ESPERA EsperaInicialDescarrega()
{
    PETICIO_ESPERA e{};
    e.TempsEspera = 60000;
    return e;
}
PETICIO_ESPERA g_espera_descarrega = EsperaInicialDescarrega();

// Cuts only blanks and tabs at the end; leading ones stay. A text made up entirely of them gives
// an empty string.
std::string RetallaFinal(const std::string &v)
{
    size_t b = v.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : v.substr(0, b + 1);
}

std::string ClauNumerada(const char *base, const char *sufix, uint32_t n) { return TextAmbNumero(base, sufix, n); }

std::string ValorParaula(const char *rel, const std::string &clau, uint32_t mida)
{
    // One byte more than the size passed on, so the zero at the end of the buffer is there
    // whatever the length of the value.
    std::vector<char> b(mida + 1, 0);
    LlegeixCadenaINI(kSeccioId, clau.c_str(), "", b.data(), mida, rel);
    return b.data();
}

// The table in the /DT= folder, else as given, else beside the program (a new heap text).
std::string CercaTaulaParaules(const char *nom)
{
    char *cami = CercaFitxerEnDirectoris(nom, DirectoriExecutable, DirectoriTreball);
    // A null path becomes an empty text, which the callers test as "nowhere to look".
    std::string r = cami ? cami : "";
    free(cami);
    return r;
}

const char *NomColumnaIdioma(const char *ca, const char *es, const char *us)
{
    return TriaTextSegonsIdioma(ca, es, us);
}

// Reads a code table with all its rows; 0 or 0x10.
int ObreTaulaCodis(TAULA_PARAULES_CLAU *t, const std::string &cami, std::initializer_list<const char *> columnes)
{
    AlliberaTaulaParaulesClau(t);
    // Positions start as absent, so an early return cannot leave those of a previous table.
    for (int32_t &c : t->configuracio) c = -1;
    if (cami.empty() || AccesFitxer(cami.c_str(), 4) != 0) return 0x10;
    BDXP *bd = LlegeixBDXPAmbREL(cami.c_str());
    if (!bd) return 0x10;
    int k = 0;
    // A null name still uses up its place in the list, which keeps the later positions in step
    // with the COL_ constants.
    for (const char *c : columnes) t->configuracio[k++] = c ? CercaIndexCamp(bd, -1, c) : -1;
    char **files = nullptr;
    uint32_t longitud = 0;
    // A table without rows or fields is not an error: the block is skipped and only the descriptor
    // is kept.
    if (bd->nRegistres && bd->ncamps) {
        if (!LlegeixValorsCampsBDXP(bd, -1, nullptr, &files, VALORS_CAMPS_SEPARATS | VALORS_CAMPS_TREU_FINALS | VALORS_CAMPS_TREU_INICIALS,
                                    &longitud) ||
            !files) {
            // Until the last lines the descriptor belongs to this function, so each failing path
            // has to release it.
            AlliberaBDXP(bd);
            return 0x10;
        }
        // Each row as its fields, each ended by a NUL, in a block of fixed-width rows.
        std::vector<std::string> files_text;
        // Starting at 1 keeps the row width from ever being zero.
        uint32_t ample = 1;
        for (uint32_t r = 0; r < bd->nRegistres; r++) {
            std::string fila;
            for (uint32_t i = 0; i < bd->ncamps; i++) {
                // In the separated layout each earlier field adds a terminator, hence the + i; the
                // - 1 makes offsets that count from 1 start at 0. With a first field of width 4 at
                // offset 1 and a second at 5, the cells begin at 0 and 5.
                const char *cella = files[r] + (bd->Camp[i].BytesAcumulats - 1 + i);
                fila.append(cella, strnlen(cella, bd->Camp[i].BytesPerCamp));
                fila.push_back('\0');
            }
            // The longest row sets the width of all of them; with rows of 9 and 14 bytes, each
            // takes 14.
            ample = std::max<uint32_t>(ample, (uint32_t)fila.size());
            files_text.push_back(std::move(fila));
        }
        AlliberaMatriu2DGlobal(files);
        // Zero-filled memory makes the padding of shorter rows read as empty fields.
        t->registres = (char *)calloc(bd->nRegistres, ample);
        if (!t->registres) {
            MostraMissatgeErrorId(264);
            AlliberaBDXP(bd);
            return 0x10;
        }
        for (uint32_t r = 0; r < bd->nRegistres; r++)
            memcpy(t->registres + size_t(r) * ample, files_text[r].data(), files_text[r].size());
        // Set after the rows are copied, so the count never announces rows that are not yet in the
        // block.
        t->nRegistres = bd->nRegistres;
        t->LongRegistre = ample;
    }
    // From here the table owns the descriptor.
    t->bd = bd;
    return 0;
}

// The positions are not initialised here. They have a meaning only once ObreTesaurusParaulesClau
// has opened the thesaurus, so test bd before using them.
struct TESAURE_OBERT {
    BDXP *bd = nullptr;
    int32_t pos[N_COLUMNES_TESAURE];
};

// Searches the first field for the identifier right-aligned in its width.
int ComparaClauTesaure(const void *clau, const void *llegida)
{
    // Byte order equals numeric order here because a blank sorts below the digits: "  99" comes
    // before " 100". The binary search depends on this.
    return strcmp((const char *)clau, (const char *)llegida);
}

int32_t CercaRegistreTesaure(BDXP *bd, uint32_t id)
{
    // The search needs at least one record and field, and a table open either as a file or in
    // memory.
    if (!bd || !bd->nRegistres || !bd->ncamps || (!bd->pfBD && !bd->pfmBD)) return -1;
    const CAMP_BDXP &c = bd->Camp[0];
    std::vector<char> clau(size_t(c.BytesPerCamp) + 32, 0);
    // Identifier 42 in a field of width 6 becomes four blanks and "42". The 32 spare bytes leave
    // room for a number wider than the field.
    snprintf(clau.data(), clau.size(), "%*lu", (int)c.BytesPerCamp, (unsigned long)id);
    // A number with more digits than the field is wide cannot be in the table, and its longer text
    // would not suit a fixed-width comparison.
    if (strlen(clau.data()) != c.BytesPerCamp) return -1;
    // Only a starting guess, useful when identifiers run close to record numbers. It is held
    // inside the table: identifier 1500 in a table of 1000 records starts at 999.
    int32_t pista = (int32_t)std::min<uint32_t>(id, bd->nRegistres - 1);
    int32_t iguals = 0;
    // A table held in memory is searched there.
    int32_t r = bd->pfmBD ? CercaBinariaRegistresIgualsFitxerMemoria(clau.data(), bd->pfmBD, c.BytesAcumulats,
                                                                     (int32_t)bd->nRegistres, bd->BytesPerRegistre,
                                                                     c.BytesPerCamp, bd->OffsetPrimerRegistre,
                                                                     ComparaClauTesaure, pista, &iguals)
                          : CercaBinariaRegistresIgualsFitxer(clau.data(), bd->pfBD, c.BytesAcumulats,
                                                              (int32_t)bd->nRegistres, bd->BytesPerRegistre,
                                                              c.BytesPerCamp, bd->OffsetPrimerRegistre,
                                                              ComparaClauTesaure, pista, &iguals);
    // The returned position counts only when at least one equal record was found.
    return iguals > 0 ? r : -1;
}

std::string CampRegistreTesaure(const BDXP *bd, const char *registre, int32_t pos, size_t mida)
{
    // An absent column (-1) gives an empty text, so callers need not check the positions
    // themselves.
    if (pos < 0 || (uint32_t)pos >= bd->ncamps) return "";
    const CAMP_BDXP &c = bd->Camp[pos];
    // Fields in the record are not terminated, so the length is bounded by the field width.
    std::string s(registre + c.BytesAcumulats, strnlen(registre + c.BytesAcumulats, c.BytesPerCamp));
    std::vector<char> b(s.begin(), s.end());
    b.push_back(0);
    // Conversion to ANSI happens in place, before trimming and cutting, so that the limit applies
    // to the converted text.
    ConverteixDBFaANSI(b.data(), DonaJocCaracDeLanguageDriverDBF(bd->CharSet, JocCaracTaulesSenseMarca));
    std::string t = RetallaBlancs(b.data());
    if (t.size() > mida) t.resize(mida);
    return t;
}

void TancaTesaure(BDXP **bd)
{
    // A thesaurus that was never opened, or is already closed, is accepted; the pointer is set to
    // null afterwards, so a second call does nothing.
    if (!*bd) return;
    TancaFitxerBDXP(*bd, -1);
    AlliberaBDXP(*bd);
    *bd = nullptr;
}

// The count of keywords the file can hold: each needs one key of its own in the section.
uint32_t LimitParaulesFitxer(const char *rel, uint32_t n)
{
    uint32_t n_claus = 0;
    char **claus = DonaLlistaClausINI(rel, kSeccioId, &n_claus);
    AlliberaLlistaClausINI(claus);
    return std::min(n, n_claus);
}

bool SlotAmbIdioma(const METADADES_CAPA *md, int slot)
{
    // A slot is in use when its language code is not empty.
    return md->metadades.idiomes.idioma[slot].codi[0] != 0;
}

} // namespace

uint32_t DonaCapacitatParaulesClau(uint32_t n)
{
    // There is always room for at least one more keyword: 0 gives 7, 6 gives 7 and 7 gives 14.
    return (n / 7 + 1) * 7;
}

const char *DonaCampTaulaParaulesClau(const TAULA_PARAULES_CLAU *t, uint32_t r, uint32_t i)
{
    if (!t || !t->registres || r >= t->nRegistres) return nullptr;
    const char *p = t->registres + size_t(r) * t->LongRegistre, *fi = p + t->LongRegistre;
    // Fields have no index, so each is reached by stepping over the ones before it. In a row
    // holding "12" and "Tema", field 1 starts 3 bytes in. An index past the last column lands on
    // the zero padding and reads as empty, or reaches the end of the row and gives null.
    for (uint32_t k = 0; k < i && p < fi; k++) p += strnlen(p, size_t(fi - p)) + 1;
    return p < fi ? p : nullptr;
}

int ObreTaulaTipusParaulaClau(TAULA_PARAULES_CLAU *tipus, int avisa)
{
    if (!tipus) return 0x10;
    // The names follow the order of the COL_TIPUS_ constants. The second one depends on the
    // current language and so points to the same column as one of the last three.
    int r = ObreTaulaCodis(tipus, CercaTaulaParaules("m_kwttip.dbf"),
                           {"ID_TIPUS", NomColumnaIdioma("TIPUS_CA", "TIPUS_ES", "TIPUS_US"), "TIPUS_CA", "TIPUS_ES",
                            "TIPUS_US"});
    if (r && avisa) MostraMissatgeErrorId(3, "m_kwttip.dbf");
    return r;
}

int ObreTaulaOrigensParaulaClau(TAULA_PARAULES_CLAU *origens, int avisa)
{
    if (!origens) return 0x10;
    std::string cami = CercaTaulaParaules("m_kwtori.dbf");
    // Kept as a lambda because the table may have to be read twice, before and after a download.
    auto obre = [&]() {
        return ObreTaulaCodis(origens, cami,
                              {"ID_ORIGEN", NomColumnaIdioma("ORIGEN_CA", "ORIGEN_ES", "ORIGEN_US"), "ORIGEN_CA",
                               "ORIGEN_ES", "ORIGEN_US", "DATA_PUBLI", "NOM_ORG", "LINK_ORG"});
    };
    // The download is tried only if the path is known and the file cannot be accessed. A file that
    // is present but fails to load is not replaced.
    int r = obre();
    // A table that is not there may be had from the product's server; once downloaded it is read.
    if (r && !cami.empty() && AccesFitxer(cami.c_str(), 4) != 0 && DescarregaTaulaMetadades(nullptr, cami.c_str(), 0, "kk") == 0)
        r = obre();
    if (r && avisa) MostraMissatgeErrorId(3, "m_kwtori.dbf");
    return r;
}

void AlliberaTaulaTipusParaulaClau(TAULA_PARAULES_CLAU *tipus)
{
    AlliberaTaulaParaulesClau(tipus);
}

void AlliberaTaulaOrigensParaulaClau(TAULA_PARAULES_CLAU *origens)
{
    AlliberaTaulaParaulesClau(origens);
}

int32_t DonaCodiOrigenParaulaClau(const char *text, const TAULA_PARAULES_CLAU *origens)
{
    if (!text || !origens || !origens->registres) return 0;
    // Case and trailing blanks do not count in the comparison, and the first matching row wins.
    std::string t = RetallaFinal(text);
    for (uint32_t r = 0; r < origens->nRegistres; r++) {
        const char *camp = DonaCampTaulaParaulesClau(origens, r, 0);
        // The number comes from the table's own field, so a listed identifier that is not numeric
        // gives 0, the same as one not found.
        if (camp && !_stricmp(RetallaFinal(camp).c_str(), t.c_str())) return (int32_t)atol(camp);
    }
    return 0;
}

// Opens each thesaurus on its own and collects the failures as bits, so one may be usable while
// the other is null. The caller closes those that are open and frees the buffers, except after bit
// 1, when everything has already been released.
int ObreTesaurusParaulesClau(BDXP **mestre, BDXP **usuari, int n_columnes, int32_t *pos_mestre, int32_t *pos_usuari,
                             char **registre1, char **registre2)
{
    if (!mestre || !usuari) return 0x10;
    *mestre = *usuari = nullptr;
    if (registre1) *registre1 = nullptr;
    if (registre2) *registre2 = nullptr;
    int bits = 0;
    // The order has to match the COL_TESAURE_ constants, since the positions are stored by index.
    static const char *const columnes[N_COLUMNES_TESAURE] = {"ID_KEYWORD", "ORIGEN",     "KEYWORD_CA",
                                                             "KEYWORD_ES", "KEYWORD_US", "CONCEPTURL"};
    auto obre = [&](const char *nom, BDXP **bd, int32_t *pos, bool obligatori) {
        std::string cami = CercaTaulaParaules(nom);
        // An empty path is reported for either thesaurus, even the optional one.
        if (cami.empty()) {
            MostraMissatgeErrorId(3, nom);
            bits |= 0x10;
            return;
        }
        if (AccesFitxer(cami.c_str(), 4) != 0) {
            // Only the master thesaurus is required; a user thesaurus that cannot be accessed is
            // passed over without a message.
            if (obligatori) {
                MostraMissatgeErrorId(3, nom);
                bits |= 0x10;
            }
            return;
        }
        *bd = LlegeixBDXPAmbREL(cami.c_str());
        if (!*bd) {
            MostraMissatgeErrorId(3, nom);
            bits |= 0x10;
            return;
        }
        // The opening mode has to be in the descriptor before ObreFitxerBDXP is called.
        strcpy((*bd)->ModeLectura, "rb");
        (*bd)->ModeAcces = MODE_ACCES_FLUX;
        if (ObreFitxerBDXP(*bd, -1) != 0) {
            // The descriptor was loaded but the data file did not open, so it is released and the
            // caller sees null.
            AlliberaBDXP(*bd);
            *bd = nullptr;
            bits |= 0x10;
            return;
        }
        // Keeps a larger request from running past the list of names.
        int n = std::min(n_columnes, N_COLUMNES_TESAURE);
        for (int i = 0; pos && i < n; i++) pos[i] = CercaIndexCamp(*bd, -1, columnes[i]);
        int seguides = 0;
        while (pos && seguides < n && pos[seguides] >= 0) seguides++;
        // Counts the unbroken run of columns found from the first. With all 6 requested only the
        // first 5 are required, so CONCEPTURL may be missing; with 2 requested both are. The
        // thesaurus stays open even when this test fails.
        if (pos && seguides < std::min(n, 5)) {
            MostraMissatgeError("Wrong structure in keywords table");
            bits |= 0x10;
        }
    };
    obre("m_kw.dbf", mestre, pos_mestre, true);
    obre("u_kw.dbf", usuari, pos_usuari, false);
    // Both buffers take the larger record size, so either can hold a record of either thesaurus.
    // The extra byte is for the terminator that the reader adds.
    uint32_t mida = std::max(*mestre ? (*mestre)->BytesPerRegistre : 0, *usuari ? (*usuari)->BytesPerRegistre : 0) + 1;
    for (char **b : {registre1, registre2}) {
        if (!b) continue;
        *b = (char *)calloc(1, mida);
        if (!*b) {
            // If the second buffer fails the first already exists, so both thesauri and that
            // buffer are released before returning.
            TancaTesaure(mestre);
            TancaTesaure(usuari);
            free(registre1 ? *registre1 : nullptr);
            if (registre1) *registre1 = nullptr;
            MostraMissatgeErrorId(264);
            return bits | 1;
        }
    }
    return bits;
}

void ParaulaClauNoTrobada(PARAULA_CLAU *p, const char *text, int avisa)
{
    if (!p) return;
    p->Origen = 0;
    // Saved before it is cleared, because message 969 shows the identifier.
    uint32_t id = p->keyword_id;
    p->keyword_id = 0;
    if (!avisa) return;
    std::string m = text ? FormataMissatge(2029, text) : FormataMissatge(969, (long)id);
    MostraMissatgeInformacio(m.c_str());
}

PARAULA_CLAU *CopiaLlistaParaulesClau(uint32_t *n_desti, uint32_t *capacitat_desti, uint32_t n, uint32_t capacitat,
                                      const PARAULA_CLAU *origen)
{
    if (!n_desti || !capacitat_desti) return nullptr;
    *n_desti = *capacitat_desti = 0;
    // The two outputs are already zero here, so a null result always goes with a count and
    // capacity of zero.
    if (capacitat == 0 || !origen) return nullptr;
    PARAULA_CLAU *c = (PARAULA_CLAU *)calloc(capacitat, sizeof(PARAULA_CLAU));
    if (!c) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // A count larger than the capacity is cut, so the copy cannot run past the new array. The
    // elements after it stay zero, and the caller owns the array and releases it with free.
    n = std::min(n, capacitat);
    if (n) memcpy(c, origen, sizeof(PARAULA_CLAU) * n);
    *n_desti = n;
    *capacitat_desti = capacitat;
    return c;
}

int DescarregaTaulaMetadades(HWND propietaria, const char *cami_local, int mantenir, const char *titol)
{
    if (!cami_local) return 1;
    std::string base = ParametresAplicacio.URLBaseDescarreguesRecursos;
    // The base may be configured with or without its final slash; an empty base is left alone.
    if (!base.empty() && base.back() != '/') base += '/';
    const char *nom = DonaNomFitxer(cami_local);
    char relatiu[MAX_PATH];
    // Only the file name of the local path goes into the address: for m_kwtori.dbf the relative
    // part is "v10/md/m_kwtori.dbf".
    snprintf(relatiu, sizeof relatiu, "v%d/md/%s", 10, nom ? nom : "");
    std::string url = base + relatiu;
    (void)titol; // the caption of the out-of-memory box, which std::string reports by itself
    const char *ajuda = TriaTextSegonsIdioma("v10/md/cat/index.htm", "v10/md/esp/index.htm", "v10/md/eng/index.htm");
    std::string url_ajuda = base + ajuda;
    return DescarregaFitxerURL(propietaria, cami_local, url.c_str(), url_ajuda.c_str(), &g_espera_descarrega,
                               mantenir ? 4 : 1);
}

// Replaces the record's keyword list. Each number of the file is resolved in turn: its type
// against the type table, its identifier against the master or user thesaurus, and its texts from
// there or from the file. Problems with tables and values are gathered in the returned bits while
// reading goes on.
int LlegeixParaulesClau(const char *rel, METADADES_CAPA *md, int flags)
{
    if (!rel || !md) return 0x10;
    IDENTIFICACIO_MD &id = md->identificacio;
    free(id.ParaulesClau);
    id.ParaulesClau = nullptr;
    // The pointer and both counts are reset together, so every later return leaves a consistent
    // list, even an empty one.
    id.nParaulesClau = id.nMaxParaulesClau = 0;

    char text_n[64];
    LlegeixCadenaINI(kSeccioId, "n_keywords", "0", text_n, sizeof text_n, rel);
    unsigned n_fitxer = 0;
    // What "%u" reads: blanks, a sign and decimal digits, the value cut to 32 bits; anything may follow.
    char *fi_n = nullptr;
    n_fitxer = (unsigned)strtoul(text_n, &fi_n, 10);
    if (fi_n == text_n) {
        MostraValorErroniMD(text_n, "n_keywords", kSeccioId, rel);
        return 0x10;
    }
    // A count from the file sizes nothing until it is bounded by the keys the file holds.
    uint32_t n = LimitParaulesFitxer(rel, n_fitxer);
    if (n == 0) return 0;
    // For 12 keywords this reserves 14 elements, leaving spare zeroed ones after the last.
    uint32_t capacitat = DonaCapacitatParaulesClau(n);
    id.ParaulesClau = (PARAULA_CLAU *)calloc(capacitat, sizeof(PARAULA_CLAU));
    if (!id.ParaulesClau) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    id.nMaxParaulesClau = capacitat;

    // The two code tables stay in the record after reading, while the thesauri are closed at the
    // end of this function.
    int bits = ObreTaulaTipusParaulaClau(&id.TaulaParaulesClau1, 1);
    bits |= ObreTaulaOrigensParaulaClau(&id.TaulaParaulesClau2, 1);
    TESAURE_OBERT mestre, usuari;
    char *registre = nullptr, *registre2 = nullptr;
    bits |= ObreTesaurusParaulesClau(&mestre.bd, &usuari.bd, N_COLUMNES_TESAURE, mestre.pos, usuari.pos, &registre,
                                     &registre2);
    // After bit 1 the thesauri and buffers are already released, so there is nothing to close. The
    // list keeps its zero count.
    if (bits & 1) return bits;
    // Without a table the keywords are still read: a thesaurus keyword whose thesaurus is not open keeps its
    // identifier, so that writing the record back loses nothing.
    const TAULA_PARAULES_CLAU &tipus = id.TaulaParaulesClau1;
    // Two counters run here: num follows the numbers in the file and k the keywords kept. If
    // number 2 yields nothing, number 3 is stored in the second element.
    uint32_t k = 0;
    for (uint32_t num = 1; num <= n; num++) {
        PARAULA_CLAU &p = id.ParaulesClau[k];
        // The element may still hold the remains of a number that was dropped.
        memset(&p, 0, sizeof p);
        // Slot 0 is read before looking at the identifier. A thesaurus text replaces it later only
        // when the language of the slot is one the thesaurus has.
        CopiaCadenaAcotada(p.keyword[0], ValorParaula(rel, ClauNumerada("keyword", DonaSufixIdioma(md, 0, flags), num), MIDA_TEXT_PARAULA).c_str(),
                           MIDA_TEXT_PARAULA);
        std::string t = RetallaBlancs(ValorParaula(rel, ClauNumerada("keyword_type", "", num), 512));
        int valor_tipus = 0;
        if (!t.empty() && sscanf(t.c_str(), "%d", &valor_tipus) == 1) {
            // Without the table there is nothing to check against, so the number is taken as read.
            if (!tipus.bd) p.keyword_type = valor_tipus;
            else
                for (uint32_t r = 0; r < tipus.nRegistres; r++) {
                    const char *f = DonaCampTaulaParaulesClau(&tipus, r, 0);
                    // The whole trimmed text is compared, not its value, so "02" does not match a
                    // listed "2". An unlisted type stays 0.
                    if (f && RetallaBlancs(f) == t) {
                        p.keyword_type = valor_tipus;
                        break;
                    }
                }
        }
        std::string text_id = ValorParaula(rel, ClauNumerada("keyword_id", "", num), 64);
        long identificador = 0;
        // A value that is not a number, or is 0, means a free keyword.
        bool te_id = !text_id.empty() && sscanf(text_id.c_str(), "%ld", &identificador) == 1 && identificador != 0;
        // 1000000 still belongs to the master thesaurus and 1000001 to the user one.
        TESAURE_OBERT *tes = !te_id ? nullptr : identificador > MAX_ID_PARAULA_CLAU_MESTRA ? &usuari : &mestre;
        auto llegeix_slots_rel = [&](int primer) {
            for (int s = primer; s < N_IDIOMES_MD; s++)
                if (SlotAmbIdioma(md, s))
                    CopiaCadenaAcotada(
                        p.keyword[s],
                        ValorParaula(rel, ClauNumerada("keyword", DonaSufixIdioma(md, s, flags | SUFIX_IDIOMA_SLOT_0), num),
                                     MIDA_TEXT_PARAULA)
                            .c_str(),
                        MIDA_TEXT_PARAULA);
        };
        if (!te_id) {
            llegeix_slots_rel(1);
        } else if (!tes->bd) {
            p.keyword_id = (uint32_t)identificador;
            llegeix_slots_rel(1);
            bits |= 0x10;
        } else {
            p.keyword_id = (uint32_t)identificador;
            int32_t r = CercaRegistreTesaure(tes->bd, (uint32_t)identificador);
            if (r < 0) {
                // Skipping the increment of k makes the next number reuse this element, so an
                // identifier that cannot be resolved leaves no entry in the list.
                ParaulaClauNoTrobada(&p, nullptr, 1);
                continue;
            }
            if (!registre) {
                MostraMissatgeErrorId(486, (long)(tes == &mestre ? 2269 : 2378), kModulParaules);
                bits |= 0x10;
                break;
            }
            if (!LlegeixRegistreBDXP(tes->bd, (uint32_t)r, registre)) {
                ParaulaClauNoTrobada(&p, nullptr, 1);
                continue;
            }
            // Uses the extra byte reserved for the buffer, so text functions stop at the end of
            // the record.
            registre[tes->bd->BytesPerRegistre] = 0;
            if (tes == &mestre) {
                int origen = 0;
                std::string o = CampRegistreTesaure(tes->bd, registre, tes->pos[COL_TESAURE_ORIGEN], 64);
                if (sscanf(o.c_str(), "%d", &origen) == 1) {
                    // These four numbers are accepted directly. Another one, such as 7, has to be
                    // listed in the origin table, otherwise it becomes 0.
                    if (origen != 1 && origen != 2 && origen != 4 && origen != 5)
                        origen = DonaCodiOrigenParaulaClau(o.c_str(), &id.TaulaParaulesClau2);
                } else
                    origen = 0;
                p.Origen = (uint8_t)origen;
            } else
                p.Origen = ORIGEN_PARAULA_CLAU_USUARI;
            // Texts are placed by language code and not by slot number, since the languages of the
            // record may come in another order than the columns.
            for (int s = 0; s < N_IDIOMES_MD; s++) {
                const char *codi = md->metadades.idiomes.idioma[s].codi;
                int col = !strcmp(codi, "cat") ? COL_TESAURE_CA
                          : !strcmp(codi, "spa") ? COL_TESAURE_ES
                          : !strcmp(codi, "eng") ? COL_TESAURE_US
                                                 : -1;
                // A language the thesaurus does not have takes its text from the "_alt" key. In
                // slot 0 the text read at the start of the loop stays.
                if (col >= 0)
                    CopiaCadenaAcotada(p.keyword[s], CampRegistreTesaure(tes->bd, registre, tes->pos[col], 254).c_str(),
                                       MIDA_TEXT_PARAULA);
                else if (s > 0 && codi[0])
                    CopiaCadenaAcotada(p.keyword[s],
                                       ValorParaula(rel, ClauNumerada("keyword", "_alt", num), MIDA_TEXT_PARAULA).c_str(),
                                       MIDA_TEXT_PARAULA);
            }
        }
        bool algun = false;
        // A keyword counts only if some language slot has text; otherwise its element is used
        // again.
        for (auto &kw : p.keyword) algun |= kw[0] != 0;
        if (algun) k++;
    }
    // Clears what dropped numbers left in the tail. Elements from n on were never touched and are
    // still zero.
    if (k < n) memset(&id.ParaulesClau[k], 0, sizeof(PARAULA_CLAU) * (n - k));
    id.nParaulesClau = k;
    TancaTesaure(&mestre.bd);
    TancaTesaure(&usuari.bd);
    free(registre);
    free(registre2);
    return bits;
}

// Clears the old keys of the list before writing and then numbers the keywords afresh, so the
// section ends up with consecutive numbers from 1. All writes are attempted even when one fails.
int EscriuParaulesClau(const char *rel, const METADADES_CAPA *md, int flags)
{
    if (!rel || !md) return 1;
    const IDENTIFICACIO_MD &id = md->identificacio;
    uint32_t n = id.ParaulesClau ? id.nParaulesClau : 0;
    int r = 0;
    uint32_t propies = 0;
    // Keywords with another Marca stay in memory but are neither counted nor written.
    for (uint32_t i = 0; i < n; i++) propies += id.ParaulesClau[i].Marca == 0;
    // A count of zero removes the key, which the reader takes as 0.
    r |= EscriuClauMD(rel, kSeccioId, "n_keywords", propies ? std::to_string(propies).c_str() : nullptr);
    auto esborra_numero = [&](uint32_t m) {
        int e = 0;
        // Every suffix is removed, not only those in use, because the languages of the record may
        // have changed since the file was last written.
        for (const char *s : {"", "_cat", "_spa", "_eng", "_alt"}) e |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword", s, m).c_str(), nullptr);
        e |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword_type", "", m).c_str(), nullptr);
        e |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword_id", "", m).c_str(), nullptr);
        return e;
    };
    // This has to finish before any writing, otherwise a new keyword could inherit the type,
    // identifier or texts of the old one with its number.
    for (uint32_t m = 1; m <= n; m++) r |= esborra_numero(m);
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++) {
        const PARAULA_CLAU &p = id.ParaulesClau[i];
        if (p.Marca != 0) continue;
        // Numbers are given only to the keywords written: with Marca 0, 1, 0 the first and third
        // become 1 and 2.
        m++;
        r |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword_type", "", m).c_str(),
                          p.keyword_type ? std::to_string(p.keyword_type).c_str() : nullptr);
        // A thesaurus keyword stores its identifier without the Catalan, Spanish or English texts,
        // because the reader takes those from the thesaurus.
        if (p.Origen != 0 && p.keyword_id != 0) {
            r |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword_id", "", m).c_str(), std::to_string(p.keyword_id).c_str());
            for (int s = 0; s < N_IDIOMES_MD; s++) {
                const char *codi = md->metadades.idiomes.idioma[s].codi;
                if (!codi[0] || !strcmp(codi, "cat") || !strcmp(codi, "spa") || !strcmp(codi, "eng")) continue;
                if (p.keyword[s][0]) {
                    // Slot 0 uses the bare key unless the flag asks for a suffix.
                    const char *sufix = (s == 0 && !(flags & SUFIX_IDIOMA_SLOT_0)) ? "" : "_alt";
                    r |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword", sufix, m).c_str(), p.keyword[s]);
                }
                // There is a single "_alt" key per number, so only the first slot with another
                // language is considered.
                break;
            }
        } else {
            for (int s = 0; s < N_IDIOMES_MD; s++) {
                // Slot 0 counts as used even without a language code, so a text of undefined
                // language is still stored.
                bool usat = s == 0 ? true : SlotAmbIdioma(md, s);
                if (!usat || !p.keyword[s][0]) continue;
                r |= EscriuClauMD(rel, kSeccioId, ClauNumerada("keyword", DonaSufixIdioma(md, s, flags), m).c_str(),
                                  p.keyword[s]);
            }
        }
    }
    // Numbers left over from a longer list of an older file.
    for (uint32_t k = m + 1;; k++) {
        // The scan stops at the first number that has none of these three keys. With 3 keywords
        // written over an older list of 10, it goes on from 4.
        if (!HiHaClauINI(kSeccioId, ClauNumerada("keyword", "", k).c_str(), rel) &&
            !HiHaClauINI(kSeccioId, ClauNumerada("keyword_type", "", k).c_str(), rel) &&
            !HiHaClauINI(kSeccioId, ClauNumerada("keyword_id", "", k).c_str(), rel))
            break;
        r |= esborra_numero(k);
    }
    return r ? 1 : 0;
}
