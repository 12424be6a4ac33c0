// Reading and writing the lineage section tree of a REL file. Processes and sources of every depth are
// numbered sections under the root; lists of identifiers make the tree. A REL is outside input: the
// reading keeps the sections on the current path, refuses one met again (a cycle), and stops at a depth
// and at a number of records, each with a message.
#include "metadata/qualitat_llinatge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"
#include "metadata/qualitat_llinatge_citacio.h"
#include "metadata/qualitat_organisme.h"
#include "rel/nomrel.h"

namespace {

// Records on one path (processes and sources inside each other): beyond this a branch is not read.
constexpr int kMaxProfunditatLlinatge = 100;
// Records (processes, parameters and sources) one reading may make: a few sections that name each other
// many times must not grow a tree without end.
constexpr uint64_t kMaxRegistresLlinatge = 2000000;
// Lists the profile cache may hold longer than the file's own guard.
constexpr uint32_t kMaxLlistaLlinatge = 10000000;
// Entries of one list a write puts out.
constexpr uint32_t kMaxEscripturaLlistaLlinatge = 100000;

// State of one reading, shared by readers that call each other in a ring: a source reads
// processes, a process its parameters, and a parameter may read a source again. cami grows and
// shrinks with PasLlinatge, so it holds the ancestors of the current record and not its finished
// siblings. registres only grows, so it bounds the whole tree however its branches are spread.
struct LecturaLlinatge {
    std::vector<std::string> cami; // "FILE|SECTION", upper case, of the records being read
    uint64_t registres = 0;
    // Keeps message 486 to one showing per reading, since each list met after the budget is spent
    // would report it again.
    bool avisat_registres = false;
};

// Null outside a reading. PasLlinatge and QuedaPressupostLlinatge use it without a check, so an
// AmbLecturaLlinatge must be alive on the thread before either is used.
thread_local LecturaLlinatge *g_lectura_llinatge = nullptr;

// The reading state of the outermost reader on this thread; nested readers share it.
class AmbLecturaLlinatge {
  public:
    // The first guard on the thread installs its own state; a nested one finds the pointer set and
    // leaves its propia_ unused. This lets every reader below open with a guard and be called
    // either directly or from another reader.
    AmbLecturaLlinatge()
    {
        if (!g_lectura_llinatge) {
            g_lectura_llinatge = &propia_;
            meva_ = true;
        }
    }
    ~AmbLecturaLlinatge()
    {
        // An inner guard must not clear the pointer, or the outer reader would go on with a null
        // state after the first nested call returned.
        if (meva_) g_lectura_llinatge = nullptr;
    }
    // The global pointer may refer to propia_ inside this very object, and a copied meva_ would
    // clear it twice, so the guard stays where it was made.
    AmbLecturaLlinatge(const AmbLecturaLlinatge &) = delete;
    AmbLecturaLlinatge &operator=(const AmbLecturaLlinatge &) = delete;
    LecturaLlinatge &operator*() { return *g_lectura_llinatge; }

  private:
    LecturaLlinatge propia_;
    bool meva_ = false;
};

// Changes the ASCII letters and leaves other bytes alone, so accented letters in a path compare
// exactly.
std::string MajusculesLlinatge(std::string t)
{
    for (char &c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return t;
}

// Enters a record's section on the path: false when it is already on the path (message 398 naming the
// identifier and the key that led there) or the path is too deep (the depth-limit message).
class PasLlinatge {
  public:
    PasLlinatge(const char *rel, const std::string &seccio, const std::string &id, const char *clau,
                const char *pare)
    {
        LecturaLlinatge &l = *g_lectura_llinatge;
        // The file is part of the key because two RELs number their sections alike: PROCESS1 of
        // one and PROCESS1 of another are different records. Upper case makes two spellings of one
        // section meet.
        std::string c = MajusculesLlinatge(std::string(rel ? rel : "") + "|" + seccio);
        bool repetit = false;
        // A linear search is enough, as the depth test below keeps the path near a hundred
        // entries.
        for (const std::string &s : l.cami) repetit = repetit || s == c;
        if (repetit) {
            MostraMissatgeErrorId(398, id.c_str(), clau, pare, rel);
            return;
        }
        // The test lets the path reach 101 entries. The root entered by LlegeixNodeLlinatge takes
        // one, which leaves 100 for the records below it; the root section of an associated REL
        // takes a place too.
        if (l.cami.size() > (size_t)kMaxProfunditatLlinatge) {
            // A valid identifier beyond the bound: the message names the limit, not the value.
            MostraMissatgeErrorId(50990, kMaxProfunditatLlinatge, id.c_str(), clau, pare, rel);
            return;
        }
        l.cami.push_back(c);
        dins_ = true;
    }
    ~PasLlinatge()
    {
        // A refused step pushed nothing and so must pop nothing, or it would remove its parent's
        // entry. Steps are local objects that end in reverse order, so the last entry is this
        // one's own.
        if (dins_) g_lectura_llinatge->cami.pop_back();
    }
    PasLlinatge(const PasLlinatge &) = delete;
    PasLlinatge &operator=(const PasLlinatge &) = delete;
    // Callers must ask this before reading the section, since the constructor reports a refusal
    // but cannot stop them.
    bool dins() const { return dins_; }

  private:
    bool dins_ = false;
};

// Counts n more records against the reading's budget; false once it is spent (reported once).
bool QuedaPressupostLlinatge(uint64_t n, const char *seccio, const char *rel)
{
    LecturaLlinatge &l = *g_lectura_llinatge;
    // A request is granted whole or not at all, and a refusal leaves the count as it was: with
    // 1999999 used, a list of 2 is refused and a later list of 1 still fits.
    if (l.registres + n <= kMaxRegistresLlinatge) {
        l.registres += n;
        return true;
    }
    if (!l.avisat_registres) {
        l.avisat_registres = true;
        MostraMissatgeErrorId(486, (long)__LINE__, "qualitat");
        (void)seccio;
        (void)rel;
    }
    return false;
}

std::string ValorLlinatge(const char *seccio, const char *clau, const char *rel, const char *defecte = "")
{
    char buffer[512];
    char *llarg = nullptr;
    // A value may come back in the fixed buffer or as an allocated text in llarg. The allocated
    // one takes precedence and is freed once copied; freeing a null llarg does nothing.
    GPPS_QL(seccio, clau, defecte, buffer, sizeof buffer, rel, &llarg);
    std::string v = llarg ? llarg : buffer;
    free(llarg);
    return v;
}

// The empty text counts as blank, because there too no other character is found.
bool EsBlancLlinatge(const std::string &t) { return t.find_first_not_of(" \t") == std::string::npos; }

// The non-blank items of a list separated by commas, trimmed and cut to the identifier length.
std::vector<std::string> IdentificadorsLlinatge(const std::string &llista)
{
    std::vector<std::string> ids;
    size_t i = 0;
    // The <= lets the piece after the last comma be handled like the others; an empty piece is
    // then dropped. For example, "1, ,2" gives "1" and "2". Repeated identifiers are kept, and the
    // bound applies to the items kept.
    while (i <= llista.size() && ids.size() < kMaxLlistaLlinatge) {
        size_t j = llista.find(',', i);
        if (j == std::string::npos) j = llista.size();
        std::string id = RetallaBlancs(llista.substr(i, j - i));
        if (!id.empty()) ids.push_back(id.substr(0, MAX_ID_LLINATGE));
        i = j + 1;
    }
    return ids;
}

// A text key at full length into an owned text: an empty value gives none. False after message 264.
bool LlegeixTextLlinatge(char **desti, const char *seccio, const char *clau, const char *rel)
{
    std::string v = ValorLlinatge(seccio, clau, rel);
    *desti = nullptr;
    // The key absent and the key empty both end as a null pointer here, which EscriuTextLlinatge
    // turns into no key.
    if (v.empty()) return true;
    *desti = strdup(v.c_str());
    if (!*desti) MostraMissatgeErrorId(264);
    return *desti != nullptr;
}

// The separator stays at the end: "C:\d\a.rel" gives "C:\d\". A bare file name gives the empty
// text, which callers take as no folder to work against.
std::string DirectoriLlinatge(const char *rel)
{
    std::string r = rel ? rel : "";
    size_t p = r.find_last_of("\\/");
    return p == std::string::npos ? std::string() : r.substr(0, p + 1);
}

// A file named in the REL, made absolute against the REL's folder; blank gives the empty text.
void CamiAbsolutLlinatge(char *desti, const std::string &valor, const char *rel)
{
    // Set first so that a blank value still leaves a valid text. desti must have room for
    // MIDA_FITXER_LLINATGE bytes.
    desti[0] = 0;
    std::string v = RetallaBlancs(valor);
    if (v.empty()) return;
    CopiaCadenaAcotada(desti, v.c_str(), MIDA_FITXER_LLINATGE);
    std::string dir = DirectoriLlinatge(rel);
    // The composition works in desti itself, so when it fails the value is copied again as the REL
    // gives it.
    if (!dir.empty() && !ComposaCamiFitxer(dir.c_str(), desti, true)) CopiaCadenaAcotada(desti, v.c_str(), MIDA_FITXER_LLINATGE);
}

// The form of a file written in the REL: relative to the REL's folder when it can be.
std::string CamiRelatiuLlinatge(const char *cami, const char *rel)
{
    char buffer[MIDA_FITXER_LLINATGE];
    CopiaCadenaAcotada(buffer, cami, sizeof buffer);
    std::string dir = DirectoriLlinatge(rel);
    if (!dir.empty() && DonaCamiRelatiu(dir.c_str(), buffer)) {
        // Only a form that the reader makes absolute again into the same path is written (a path relative
        // to a drive's current folder, "E:name", came back as "E:\name").
        char torna[MIDA_FITXER_LLINATGE];
        // The round trip uses the reader's own function, so what is compared is exactly what a
        // later reading would obtain; when it differs, the path is written unchanged.
        CamiAbsolutLlinatge(torna, buffer, rel);
        if (strcmp(torna, cami) == 0) return buffer;
    }
    return cami;
}

// The data files a REL documents: their number, or -1 when the list cannot be made; the single one goes
// to *unic when asked.
int FitxersDeRELLlinatge(const char *rel, char *unic)
{
    char nom[MAX_PATH];
    CopiaCadenaAcotada(nom, rel, sizeof nom);
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    if (!LlistaFitxersDadesDeREL(nom, nullptr, &llista, &n, 0)) return -1;
    // unic is filled for a count of exactly one and otherwise left alone, so a caller that reads
    // it afterwards has to test the count or set it beforehand.
    if (n == 1 && unic) CopiaCadenaAcotada(unic, llista[0], MIDA_FITXER_LLINATGE);
    free(llista);
    return (int)n;
}

bool HiHaClausLlinatge(const std::string &seccio, const char *rel) { return HiHaSeccioINI(seccio.c_str(), rel) != 0; }

// Counts from 1 up to the first gap: sections 1, 2 and 4 give 2. Numbered sections must therefore
// be written without holes, or those past the hole are lost to the reader.
uint32_t SeccionsConsecutivesLlinatge(const std::string &prefix, const char *rel)
{
    uint32_t n = 0;
    while (n < kMaxLlistaLlinatge && HiHaClausLlinatge(prefix + std::to_string(n + 1), rel)) n++;
    return n;
}

// Parses an unsigned decimal integer that fits 32 bits.
bool EnterSenseSigneLlinatge(const std::string &t, uint32_t *n)
{
    std::string v = RetallaBlancs(t);
    // Ten digits are enough for 4294967295, and the length limit keeps x far from overflowing its
    // 64 bits before the range test. Leading zeros count towards the ten.
    if (v.empty() || v.size() > 10) return false;
    uint64_t x = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + uint64_t(c - '0');
    }
    if (x > 0xFFFFFFFFull) return false;
    *n = (uint32_t)x;
    return true;
}

// The language slots of the statement texts, as for the parties.
int NSlotsLlinatge(const METADADES_CAPA *md) { return md ? N_IDIOMES_MD : 1; }

} // namespace

// ---- Reading ----

int LlegeixFontLlinatge(FONT_LLINATGE *font, const char *seccio, const char *arrel, const char *rel,
                        const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags)
{
    // The source comes in zeroed. A result of 1 tells the caller to free it and leave it out; 0
    // keeps it even when its own lineage was read in part, as the list readers return no status.
    AmbLecturaLlinatge lectura;
    std::string associat = ValorLlinatge(seccio, "AssociatRel", rel);
    CamiAbsolutLlinatge(font->AssociatRel, associat.substr(0, MIDA_FITXER_LLINATGE - 1), rel);
    // A source associated with the REL being read would be its own lineage, so it is refused, here
    // without a message.
    if (font->AssociatRel[0] && EsMateixFitxer(font->AssociatRel, rel, 0, nullptr)) return 1;
    // Cut one short of the buffer so the closing NUL fits.
    std::string dades = ValorLlinatge(seccio, "NomFitxer", rel).substr(0, MIDA_FITXER_LLINATGE - 1);
    // With no file named, the associated REL supplies it, provided it documents exactly one. None
    // or several leave the choice open, so the source is refused with message 397.
    if (font->AssociatRel[0] && EsBlancLlinatge(dades)) {
        int n = FitxersDeRELLlinatge(font->AssociatRel, font->NomFitxer);
        if (n < 0) return 1;
        if (n != 1) {
            MostraMissatgeErrorId(397, "NomFitxer", seccio, rel);
            return 1;
        }
    } else
        CamiAbsolutLlinatge(font->NomFitxer, dades, rel);
    if (font->AssociatRel[0]) {
        // A REL already on the source's path is not read again (its lineage is the one being read).
        bool repeteix = descrit && FontJaEnLlinatge(font->AssociatRel, font, ll, descrit);
        if (!repeteix) {
            // The step taken is the root section of the other file, and the reads below pass that
            // file and its root as parent, so identifiers are looked up there. A refused step
            // keeps the source but gives it no lineage.
            PasLlinatge pas(font->AssociatRel, arrel, font->AssociatRel, "AssociatRel", seccio);
            if (pas.dins()) {
                LlegeixProcessosLlinatge(&font->Processos, &font->nProcessos, arrel, arrel, font->AssociatRel, ll,
                                         descrit, md, flags);
                LlegeixFontsLlinatge(&font->Fonts, &font->nFonts, arrel, arrel, font->AssociatRel, ll, descrit, md,
                                     flags);
            }
        }
    } else {
        // The lists stand in the source's own section, yet the records they name are numbered
        // under arrel, as those of every depth are.
        LlegeixProcessosLlinatge(&font->Processos, &font->nProcessos, seccio, arrel, rel, ll, descrit, md, flags);
        LlegeixFontsLlinatge(&font->Fonts, &font->nFonts, seccio, arrel, rel, ll, descrit, md, flags);
    }
    // Level 0 is the one EscriuLlinatgeSeccio writes; a source with another mark would be skipped.
    font->Marca = 0;
    return 0;
}

// Wrong values of sentit, TypeValues or a logical result are reported and replaced, and the
// reading goes on. A result of 1 is kept for lack of memory and for type 'S' without a source key,
// and makes LlegeixParametresProces stop.
int LlegeixParametreProces(PARAMETRE_PROCES *par, const char *seccio, const char *arrel, const char *rel,
                           const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags)
{
    AmbLecturaLlinatge lectura;
    CopiaCadenaAcotada(par->identifier, ValorLlinatge(seccio, "identifier", rel).c_str(), MIDA_ID_PARAMETRE_PROCES);
    // The default matches EscriuParametreProces, which leaves the key out for 0.
    std::string sentit = ValorLlinatge(seccio, "sentit", rel, "0");
    if (sentit == "0" || sentit == "1" || sentit == "2")
        par->sentit = uint8_t(sentit[0] - '0');
    else {
        std::string m = FormataMissatge(398, sentit.c_str(), "sentit", seccio, rel) + "\r\n\r\n" +
                        FormataText("%s (%d)", FormataMissatge(8013).c_str(), 2);
        MostraMissatgeError(m.c_str());
        par->sentit = 2;
    }
    // Just the first character counts, so "Number" reads as 'N'. No value gives 0, the untyped
    // parameter, which is accepted without a message.
    std::string tipus = ValorLlinatge(seccio, "TypeValues", rel).substr(0, 1);
    par->TypeValues = tipus.empty() ? 0 : tipus[0];
    if (par->TypeValues && !strchr("CLNFS", par->TypeValues)) {
        std::string m = FormataMissatge(398, tipus.c_str(), "TypeValues", seccio, rel) + "\r\n\r\n" +
                        FormataMissatge(8062, tipus.c_str(), FormataMissatge(9100).c_str());
        MostraMissatgeError(m.c_str());
        par->TypeValues = 'C';
    }
    std::string valor = ValorLlinatge(seccio, "ResultValue", rel);
    // Logical results are brought to "0" or "1" from F, V and T. Other text keeps its value but
    // changes the type to 'C', so "yes" survives as a character result.
    if (par->TypeValues == 'L') {
        if (valor == "F") valor = "0";
        else if (valor == "V" || valor == "T") valor = "1";
        if (valor != "0" && valor != "1") {
            std::string m = FormataMissatge(398, valor.c_str(), "ResultValue", seccio, rel) + "\r\n\r\n" +
                            FormataMissatge(8062, FormataMissatge(9102).c_str(), FormataMissatge(9100).c_str());
            MostraMissatgeError(m.c_str());
            par->TypeValues = 'C';
        }
    }
    // The strict comparison leaves room for the NUL. A longer value goes whole to
    // ResultValueLlarg, which the writer prefers over ResultValue.
    if (valor.size() < MIDA_VALOR_PARAMETRE_PROCES)
        CopiaCadenaAcotada(par->ResultValue, valor.c_str(), MIDA_VALOR_PARAMETRE_PROCES);
    else if (!(par->ResultValueLlarg = strdup(valor.c_str()))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Asking with "?" as default tells absent units from a key that is present but empty; the
    // writer likewise drops the key for "?" and writes the empty text.
    std::string unitats = ValorLlinatge(seccio, "ResultUnits", rel, "?");
    CopiaCadenaAcotada(par->ResultUnits, unitats.c_str(), MIDA_UNITATS_PARAMETRE_PROCES);
    // "?" is the default of absent units, the form the writer gives them: not a wrong value.
    if (par->TypeValues == 'L' && !EsBlancLlinatge(unitats) && unitats != "?")
        MostraMissatgeErrorId(398, unitats.c_str(), "ResultUnits", seccio, rel);
    if (par->TypeValues != 'S') return 0;
    std::string font = ValorLlinatge(seccio, "source", rel);
    if (EsBlancLlinatge(font)) {
        MostraMissatgeErrorId(397, "source", seccio, rel);
        return 1;
    }
    // The font pointer stays null for this word, and the writer turns a null font of type 'S' back
    // into it.
    if (font == FONT_LLINATGE_PARE) return 0;
    std::string id = font.substr(0, MAX_ID_LLINATGE);
    // The source is a section under the root, not under the parameter, so the parameter holds just
    // its number.
    std::string s = std::string(arrel) + ":SOURCE" + id;
    PasLlinatge pas(rel, s, id, "source", seccio);
    // A cycle or a spent budget leaves the font null and returns 0, so the parameters that follow
    // are still read.
    if (!pas.dins() || !QuedaPressupostLlinatge(1, seccio, rel)) return 0;
    par->font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    if (!par->font) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The failure of the source is settled here: what it had gathered is freed and the parameter
    // itself is kept.
    if (LlegeixFontLlinatge(par->font, s.c_str(), arrel, rel, ll, descrit, md, flags)) {
        AlliberaFontLlinatge(par->font);
        free(par->font);
        par->font = nullptr;
    }
    return 0;
}

void LlegeixParametresProces(PARAMETRE_PROCES **parametres, uint32_t *n, const char *seccio, const char *arrel,
                             const char *rel, const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md,
                             int flags)
{
    AmbLecturaLlinatge lectura;
    *parametres = nullptr;
    *n = 0;
    std::string prefix = std::string(seccio) + ":INOUT";
    uint32_t k = SeccionsConsecutivesLlinatge(prefix, rel);
    // The whole group is charged before the allocation, so the budget also limits the memory asked
    // for at once.
    if (!k || !QuedaPressupostLlinatge(k, seccio, rel)) return;
    *parametres = (PARAMETRE_PROCES *)calloc(k, sizeof(PARAMETRE_PROCES));
    if (!*parametres) {
        MostraMissatgeErrorId(264);
        return;
    }
    *n = k;
    // The count is already k, so after a stop the remaining entries are zeroed ones that still
    // count as parameters.
    for (uint32_t i = 0; i < k; i++)
        if (LlegeixParametreProces(&(*parametres)[i], (prefix + std::to_string(i + 1)).c_str(), arrel, rel, ll,
                                   descrit, md, flags))
            break;
}

// p comes in zeroed, apart from a date that may already be cleared. On 1 it may be partly filled:
// a process named in a list is then freed by the caller, while one found by consecutive numbering
// stays in the array.
int LlegeixProcesLlinatge(PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                          const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags)
{
    AmbLecturaLlinatge lectura;
    unsigned versio = DonaVersioMetadades(rel);
    // From 4.3 on the parties are sections of their own: 4.2 takes the single name below, 4.3 and
    // 5.0 come in here.
    if (versio > 4 || (versio == 4 && DonaSubVersioMetadades(rel) >= 3)) {
        std::string t = ValorLlinatge(seccio, "nOrganismes", rel);
        uint32_t n = 0;
        if (!EsBlancLlinatge(t) && !EnterSenseSigneLlinatge(t, &n)) {
            MostraMissatgeErrorId(398, t.c_str(), "nOrganismes", seccio, rel);
            n = 0;
        }
        // The count comes from the file: only parties that are there are read.
        std::string prefix = std::string(seccio) + ":ORGANISME_";
        // If the section of the last number exists the count stands. Otherwise the sections are
        // counted up to the first gap: nOrganismes=5000000 with just ORGANISME_1 and ORGANISME_2
        // becomes 2, and that is what calloc is asked for.
        if (n > 0 && !HiHaClausLlinatge(prefix + std::to_string(n), rel))
            n = std::min(n, SeccionsConsecutivesLlinatge(prefix, rel));
        if (n > 0) {
            p->Organismes = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
            if (!p->Organismes) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            // Set before the parties are read, so the array and its count agree if the loop leaves
            // early.
            p->nOrganismes = n;
            for (uint32_t i = 0; i < n; i++) {
                DADES_ORGANISME &o = p->Organismes[i];
                o.role = 13;
                int r = LlegeixOrganisme(&o, (prefix + std::to_string(i + 1)).c_str(), rel, ROL_PROCESSADOR_LLINATGE,
                                         IdiomesMD(md), flags, 0, nullptr, 0, nullptr);
                if (r == 16 || r == 17) return 0;
            }
            // A party with the default role and nothing else (a section of unknown keys only) is what an
            // absent section gives: written back it leaves no keys, so it is not kept.
            uint32_t k = 0;
            for (uint32_t i = 0; i < n; i++) {
                DADES_ORGANISME &o = p->Organismes[i];
                bool buit = false;
                if (o.role == ROL_PROCESSADOR_LLINATGE) {
                    // The emptiness test would see the default role as content, so the role is set
                    // aside for the test and put back afterwards.
                    o.role = ROL_ORGANISME_DESCONEGUT;
                    buit = EsOrganismeBuit(&o) != 0;
                    o.role = ROL_PROCESSADOR_LLINATGE;
                }
                // The kept parties close up over the empty ones. With the second of three empty,
                // the third is assigned to index 1 and k ends as 2. The assignment moves the owned
                // pointers, so the old copy at index 2 must not be freed; lowering nOrganismes to
                // k sees to that.
                if (buit)
                    AlliberaOrganisme(&o);
                else if (k++ != i)
                    p->Organismes[k - 1] = o;
            }
            p->nOrganismes = k;
            if (!k) {
                free(p->Organismes);
                p->Organismes = nullptr;
            }
        }
    } else {
        // The older form gives one party by name; it is turned into a single-entry array with the
        // processor role, so the rest of the program sees one shape.
        std::string org = RetallaBlancs(ValorLlinatge(seccio, "organisation", rel));
        if (!org.empty()) {
            p->Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
            if (!p->Organismes) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            p->nOrganismes = 1;
            p->Organismes[0].role = ROL_PROCESSADOR_LLINATGE;
            CopiaCadenaAcotada(p->Organismes[0].OrganisationName, org.c_str(), MIDA_NOM_ORGANISME);
        }
    }
    if (!LlegeixTextLlinatge(&p->history, seccio, "history", rel) ||
        !LlegeixTextLlinatge(&p->purpose, seccio, "purpose", rel))
        return 1;
    // Done before looking for the key, so an absent or unreadable date still leaves a cleared
    // period and not bare zeroed memory.
    IniciaPeriode(&p->date);
    if (HiHaClauINI(seccio, "date", rel)) {
        std::string d = ValorLlinatge(seccio, "date", rel);
        int32_t n = 0;
        PERIODE *periodes = Cadena_a_LlistaPeriodes(&n, 0, nullptr, d.c_str(), seccio, "date", rel, nullptr, 1);
        // Where the key holds several periods the first is taken, copied by value before the list
        // is freed.
        if (periodes && n > 0) p->date = periodes[0];
        free(periodes);
    }
    std::string tolerancia = std::string(seccio) + ":TOLERANCE";
    uint32_t nt = 0;
    // A tolerance exists while its name has text: name1, name2 and name4 give two.
    while (nt < kMaxLlistaLlinatge &&
           !ValorLlinatge(tolerancia.c_str(), ("name" + std::to_string(nt + 1)).c_str(), rel).empty())
        nt++;
    if (nt) {
        p->Tolerancies = (TOLERANCIA_PROCES *)calloc(nt, sizeof(TOLERANCIA_PROCES));
        if (!p->Tolerancies) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        for (uint32_t j = 0; j < nt; j++) {
            std::string sj = std::to_string(j + 1);
            std::string v = ValorLlinatge(tolerancia.c_str(), ("value" + sj).c_str(), rel).substr(0, 20);
            char *fi = nullptr;
            double x = strtod(v.c_str(), &fi);
            // The negated comparison refuses NaN as well as negative numbers. Blanks may follow
            // the number, but "1.5 m" is refused because strtod stops before the "m".
            if (v.empty() || fi == v.c_str() || !EsBlancLlinatge(fi) || !(x >= 0)) {
                MostraMissatgeErrorId(398, v.c_str(), "value", tolerancia.c_str(), rel);
                // The tolerances before the wrong one are kept and counted. With none, the array
                // goes too, so a zero count comes with a null pointer.
                p->nTolerancies = j;
                if (!j) {
                    free(p->Tolerancies);
                    p->Tolerancies = nullptr;
                }
                return 1;
            }
            p->Tolerancies[j].valor = x;
            std::string nom = ValorLlinatge(tolerancia.c_str(), ("name" + sj).c_str(), rel).substr(0, 20);
            CopiaCadenaAcotada(p->Tolerancies[j].nom, nom.c_str(), MIDA_NOM_TOLERANCIA_PROCES);
            // Raised after both value and name are in place, so the count covers complete entries.
            p->nTolerancies = j + 1;
        }
    }
    if (!LlegeixTextLlinatge(&p->runTimeParameters, seccio, "runTimeParameters", rel)) return 1;
    CamiAbsolutLlinatge(p->NomFitxer, ValorLlinatge(seccio, "NomFitxer", rel).substr(0, MIDA_FITXER_LLINATGE - 1),
                        rel);
    if (LlegeixReferenciaProgramari(&p->SoftwareReference, (std::string(seccio) + ":SOFTWARE_REFERENCE").c_str(),
                                    rel, md, flags))
        return 1;
    // Left to the end, with no status to test: a parameter that fails does not cost the process
    // the rest of its data.
    LlegeixParametresProces(&p->Parametres, &p->nParametres, seccio, arrel, rel, ll, descrit, md, flags);
    return 0;
}

// Processes are found in two ways: by the identifiers in the parent's list or, for a root without
// a list, by the run PROCESS1, PROCESS2 and so on. The first way drops a process that fails; the
// second stops at it and keeps the count.
void LlegeixProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n, const char *pare, const char *arrel,
                              const char *rel, const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md,
                              int flags)
{
    AmbLecturaLlinatge lectura;
    *processos = nullptr;
    *n = 0;
    std::string llista = ValorLlinatge(pare, "processes", rel);
    std::string prefix = std::string(arrel) + ":PROCESS";
    if (EsBlancLlinatge(llista)) {
        // Only the root may do without a list. If a source without one took the consecutive
        // sections too, it would claim the root's processes as its own.
        if (_stricmp(pare, arrel) != 0) return;
        uint32_t k = SeccionsConsecutivesLlinatge(prefix, rel);
        if (!k || !QuedaPressupostLlinatge(k, pare, rel)) return;
        *processos = (PROCES_LLINATGE *)calloc(k, sizeof(PROCES_LLINATGE));
        if (!*processos) {
            MostraMissatgeErrorId(264);
            return;
        }
        *n = k;
        // The processes after one that fails stay as an absent section reads: with a cleared date, as
        // they read back once written.
        for (uint32_t i = 0; i < k; i++) IniciaPeriode(&(*processos)[i].date);
        for (uint32_t i = 0; i < k; i++) {
            std::string id = std::to_string(i + 1);
            PasLlinatge pas(rel, prefix + id, id, "processes", pare);
            // Leaves the loop at the first failure; the entries from there on stay in the count.
            if (!pas.dins() ||
                LlegeixProcesLlinatge(&(*processos)[i], (prefix + id).c_str(), arrel, rel, ll, descrit, md, flags))
                break;
        }
        return;
    }
    std::vector<std::string> ids = IdentificadorsLlinatge(llista);
    // A list of commas alone is not blank but holds no identifiers, so it ends here with no
    // processes. EscriuArbreLlinatge relies on this when it writes ",".
    if (ids.empty() || !QuedaPressupostLlinatge(ids.size(), pare, rel)) return;
    *processos = (PROCES_LLINATGE *)calloc(ids.size(), sizeof(PROCES_LLINATGE));
    if (!*processos) {
        MostraMissatgeErrorId(264);
        return;
    }
    // k is both the next free slot and the number kept: for "1,7,2" with PROCESS7 failing, the
    // first two slots hold 1 and 2, and the third goes unused.
    uint32_t k = 0;
    for (const std::string &id : ids) {
        PROCES_LLINATGE *p = &(*processos)[k];
        PasLlinatge pas(rel, prefix + id, id, "processes", pare);
        if (pas.dins() && !LlegeixProcesLlinatge(p, (prefix + id).c_str(), arrel, rel, ll, descrit, md, flags))
            k++;
        else {
            // The next identifier is read into this same slot, so it has to be emptied and zeroed,
            // or the new process would start with freed pointers.
            AlliberaProcesLlinatge(p);
            memset(p, 0, sizeof *p);
        }
    }
    *n = k;
    // An array in which nothing was kept is freed, so a zero count comes with a null pointer.
    if (!k) {
        free(*processos);
        *processos = nullptr;
    }
}

// Unlike processes, sources have no consecutive fallback, even at the root: a SOURCE section that
// no list or parameter names is not read.
void LlegeixFontsLlinatge(FONT_LLINATGE **fonts, uint32_t *n, const char *pare, const char *arrel, const char *rel,
                          const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags)
{
    AmbLecturaLlinatge lectura;
    *fonts = nullptr;
    *n = 0;
    std::vector<std::string> ids = IdentificadorsLlinatge(ValorLlinatge(pare, "sources", rel));
    if (ids.empty() || !QuedaPressupostLlinatge(ids.size(), pare, rel)) return;
    *fonts = (FONT_LLINATGE *)calloc(ids.size(), sizeof(FONT_LLINATGE));
    if (!*fonts) {
        MostraMissatgeErrorId(264);
        return;
    }
    std::string prefix = std::string(arrel) + ":SOURCE";
    uint32_t k = 0;
    for (const std::string &id : ids) {
        FONT_LLINATGE *f = &(*fonts)[k];
        // The step ends with each turn of the loop, so an identifier listed twice is read twice.
        // What is refused as a cycle is a source found among its own ancestors.
        PasLlinatge pas(rel, prefix + id, id, "sources", pare);
        if (pas.dins() && !LlegeixFontLlinatge(f, (prefix + id).c_str(), arrel, rel, ll, descrit, md, flags))
            k++;
        else {
            // As with processes, the slot is cleared for reuse by the next identifier.
            AlliberaFontLlinatge(f);
            memset(f, 0, sizeof *f);
        }
    }
    *n = k;
    if (!k) {
        free(*fonts);
        *fonts = nullptr;
    }
}

void LlegeixNodeLlinatge(LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags)
{
    AmbLecturaLlinatge lectura;
    // Puts the root itself on the path, so an associated REL whose lineage leads back to this
    // file's root is recognised as a cycle.
    PasLlinatge pas(rel, arrel, arrel, "", "");
    // rel is passed twice on purpose: the first is the file being read and changes on entering an
    // associated REL, the second stays as the file whose lineage is described.
    LlegeixProcessosLlinatge(&ll->Processos, &ll->nProcessos, arrel, arrel, rel, ll, rel, md, flags);
    LlegeixFontsLlinatge(&ll->Fonts, &ll->nFonts, arrel, arrel, rel, ll, rel, md, flags);
}

void LlegeixLlinatgeSeccio(LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags)
{
    // Bounded both by the language slots and by the size of the text array.
    for (int slot = 0; slot < NSlotsLlinatge(md) && slot < N_LLENGUES_TEXT; slot++) {
        if (!SlotIdiomaUsat(md, slot)) continue;
        std::string sufix = DonaSufixIdioma(md, slot, flags);
        for (TEXT_4_LLENGUES *t : {&ll->statement, &ll->DescripcioFonts}) {
            std::string clau = (t == &ll->statement ? "LineageStatement" : "DescripcioFonts") + sufix;
            // An absent key leaves the text already in ll untouched. A key present but empty is
            // stored as an owned empty text, and the writer then keeps that key.
            if (!HiHaClauINI(arrel, clau.c_str(), rel)) continue;
            // The text being replaced is owned by ll, so it goes before the slot is overwritten.
            free(t->text[slot]);
            if (!(t->text[slot] = strdup(ValorLlinatge(arrel, clau.c_str(), rel).c_str()))) {
                MostraMissatgeErrorId(264);
                return;
            }
        }
    }
    LlegeixNodeLlinatge(ll, arrel, rel, md, flags);
}

void LlegeixLlinatge(LLINATGE *ll, const char *rel, const METADADES_CAPA *md, int flags)
{
    LlegeixLlinatgeSeccio(ll, SECCIO_LLINATGE, rel, md, flags);
}

// ---- Writing ----

namespace {

// Writes a key; a null or empty value deletes it (and costs nothing when it is not there).
int EscriuClauLlinatge(const std::string &seccio, const char *clau, const char *valor, const char *rel)
{
    bool buit = !valor || !valor[0];
    // Looking first avoids a write to the file for a key that is already absent.
    if (buit && !HiHaClauINI(seccio.c_str(), clau, rel)) return 0;
    return EscriuCadenaINI(seccio.c_str(), clau, buit ? nullptr : valor, rel) ? 0 : 1;
}

// A text: null deletes, any other (the empty one too) is written as it stands.
int EscriuTextLlinatge(const std::string &seccio, const char *clau, const char *valor, const char *rel)
{
    if (!valor) return EscriuClauLlinatge(seccio, clau, nullptr, rel);
    return EscriuCadenaINI(seccio.c_str(), clau, valor, rel) ? 0 : 1;
}

int EscriuBlancEsborraLlinatge(const std::string &seccio, const char *clau, const char *valor, const char *rel)
{
    // A value that EsCadenaBuida takes as empty is treated as none, so it removes an old key
    // instead of leaving a blank one.
    return EscriuClauLlinatge(seccio, clau, valor && !EsCadenaBuida(valor) ? valor : nullptr, rel);
}

int EsborraSeccioLlinatge(const std::string &seccio, const char *rel)
{
    // A section that is not there counts as deleted, so callers can clear without checking first.
    if (!HiHaClausLlinatge(seccio, rel)) return 0;
    return EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel) ? 0 : 1;
}

// Deletes the consecutive sections prefix<first>, prefix<first+1> ... that hold keys, each with what
// hangs under it.
template <class F> int EsborraConsecutivesLlinatge(const std::string &prefix, uint32_t primer, const char *rel, F sub)
{
    int r = 0;
    for (uint32_t i = primer; i < kMaxLlistaLlinatge; i++) {
        std::string s = prefix + std::to_string(i);
        // The first missing number ends the run, the same rule by which the reader counts.
        if (!HiHaClausLlinatge(s, rel)) break;
        // What hangs under the section goes first: if the deletion is cut short, s is still there
        // for a later call to find. Failures are gathered in r and the loop continues.
        r |= sub(s);
        r |= EsborraSeccioLlinatge(s, rel);
    }
    return r;
}

int EsborraOrganismesLlinatge(const std::string &proces, uint32_t primer, const char *rel)
{
    // A party may have its own numbered run of online resources, hence a run of deletions inside
    // another.
    return EsborraConsecutivesLlinatge(proces + ":ORGANISME_", primer, rel, [&](const std::string &o) {
        return EsborraConsecutivesLlinatge(o + ":ONLINE_RESOURCE_", 1, rel, [](const std::string &) { return 0; });
    });
}

// Everything a process section may have under it.
int EsborraProcesLlinatge(const std::string &s, const char *rel)
{
    int r = EsborraOrganismesLlinatge(s, 1, rel);
    // Nothing hangs under an INOUT section: the source it may name is numbered under the root and
    // is removed there.
    r |= EsborraConsecutivesLlinatge(s + ":INOUT", 1, rel, [](const std::string &) { return 0; });
    r |= EsborraSeccioLlinatge(s + ":TOLERANCE", rel);
    r |= EsborraSeccioLlinatge(s + ":SOFTWARE_REFERENCE", rel);
    return r;
}

// The sections numbered past what this write gave: stale ones must not stay for a later reading.
int EsborraSobrantsLlinatge(const char *arrel, const char *rel, uint32_t n_proces, uint32_t n_font)
{
    std::string r = arrel;
    // With three processes written, deletion starts at PROCESS4 and goes on to the first gap.
    // Totals of 0 clear from number 1, which is how EscriuLlinatgeSeccio empties the old tree.
    int e = EsborraConsecutivesLlinatge(r + ":PROCESS", n_proces + 1, rel,
                                        [&](const std::string &s) { return EsborraProcesLlinatge(s, rel); });
    // Sources hold just keys; their processes and sources are sections under the root, within
    // reach of these same two runs.
    e |= EsborraConsecutivesLlinatge(r + ":SOURCE", n_font + 1, rel, [](const std::string &) { return 0; });
    return e;
}

} // namespace

int EscriuFontLlinatge(const FONT_LLINATGE *font, const char *seccio, const char *arrel, const char *rel,
                       uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font)
{
    std::string u = seccio;
    int r = 0;
    if (!EsCadenaBuida(font->AssociatRel)) {
        r |= EscriuClauLlinatge(u, "AssociatRel", CamiRelatiuLlinatge(font->AssociatRel, rel).c_str(), rel);
        // The reader derives the data file only from a REL that documents exactly one file: the key is left
        // out only when that file is the source's own. Where the REL cannot be read, or names another file,
        // the source's own is kept (without it the reader would refuse the source or take the other).
        char unic[MIDA_FITXER_LLINATGE] = "";
        // unic starts as the empty text because it is filled for a count of one only; the test of
        // n comes first for that reason.
        int n = FitxersDeRELLlinatge(font->AssociatRel, unic);
        if (n == 1 && (EsCadenaBuida(font->NomFitxer) || EsMateixFitxer(unic, font->NomFitxer, 0, nullptr) == 1))
            r |= EscriuClauLlinatge(u, "NomFitxer", nullptr, rel);
        else
            r |= EscriuBlancEsborraLlinatge(
                u, "NomFitxer", EsCadenaBuida(font->NomFitxer) ? "" : CamiRelatiuLlinatge(font->NomFitxer, rel).c_str(),
                rel);
        // Its lineage lives in the associated REL: lists left here would name stale sections.
        r |= EscriuClauLlinatge(u, "processes", nullptr, rel);
        r |= EscriuClauLlinatge(u, "sources", nullptr, rel);
        return r ? 1 : 0;
    }
    // The source may take a number whose section held another one before, so an association left
    // there has to go.
    r |= EscriuClauLlinatge(u, "AssociatRel", nullptr, rel);
    r |= EscriuBlancEsborraLlinatge(
        u, "NomFitxer", EsCadenaBuida(font->NomFitxer) ? "" : CamiRelatiuLlinatge(font->NomFitxer, rel).c_str(), rel);
    if (r) return 1;
    // The source's section is the parent that receives the lists, while numbering goes on under
    // arrel with the counters of the whole tree.
    if (EscriuProcessosLlinatge(font->Processos, font->nProcessos, seccio, arrel, rel, nivell, md, flags, n_proces,
                                n_font))
        return 1;
    return EscriuFontsLlinatge(font->Fonts, font->nFonts, seccio, arrel, rel, nivell, md, flags, n_proces, n_font);
}

int EscriuParametreProces(const PARAMETRE_PROCES *par, const char *seccio, const char *arrel, const char *rel,
                          uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font)
{
    std::string t = seccio;
    char sentit[8] = "";
    // 0 leaves the text empty, which deletes the key; the reader supplies the 0 again.
    if (par->sentit) snprintf(sentit, sizeof sentit, "%d", par->sentit);
    // Makes a one-character text; an untyped parameter gives the empty one and so no key.
    char tipus[2] = {par->TypeValues, 0};
    int r = EscriuBlancEsborraLlinatge(t, "identifier", par->identifier, rel);
    r |= EscriuClauLlinatge(t, "sentit", sentit, rel);
    r |= EscriuBlancEsborraLlinatge(t, "TypeValues", tipus, rel);
    r |= EscriuBlancEsborraLlinatge(t, "ResultValue", par->ResultValueLlarg ? par->ResultValueLlarg : par->ResultValue,
                                    rel);
    // The other units are written even when empty, past the helpers that would delete the key, so
    // that empty and absent stay distinct.
    if (!strcmp(par->ResultUnits, "?")) r |= EscriuClauLlinatge(t, "ResultUnits", nullptr, rel);
    else r |= EscriuCadenaINI(seccio, "ResultUnits", par->ResultUnits, rel) ? 0 : 1;
    if (r) return 1;
    // A parameter of nothing but defaults keeps its section, or those after it would be lost to the reader,
    // which stops at the first missing INOUT.
    if (!par->TypeValues && !HiHaClausLlinatge(t, rel) && !EscriuCadenaINI(seccio, "sentit", "0", rel)) return 1;
    // Any other type must not keep a source key from an earlier write.
    if (par->TypeValues != 'S') return EscriuClauLlinatge(t, "source", nullptr, rel);
    if (!par->font) return EscriuClauLlinatge(t, "source", FONT_LLINATGE_PARE, rel);
    // The number is taken before the source is written, because the lineage below it draws further
    // numbers from the same counter.
    uint32_t n = ++*n_font;
    std::string id = std::to_string(n);
    if (EscriuClauLlinatge(t, "source", id.c_str(), rel)) return 1;
    return EscriuFontLlinatge(par->font, (std::string(arrel) + ":SOURCE" + id).c_str(), arrel, rel, nivell, md, flags,
                              n_proces, n_font);
}

int EscriuParametresProces(const PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                           uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font)
{
    std::string prefix = std::string(seccio) + ":INOUT";
    uint32_t n = p->Parametres ? p->nParametres : 0;
    for (uint32_t i = 0; i < n; i++)
        if (EscriuParametreProces(&p->Parametres[i], (prefix + std::to_string(i + 1)).c_str(), arrel, rel, nivell, md,
                                  flags, n_proces, n_font))
            return 1;
    // Removes the parameters an earlier write left past the last one: with n = 2 it starts at
    // INOUT3, and with none at INOUT1.
    return EsborraConsecutivesLlinatge(prefix, n + 1, rel, [](const std::string &) { return 0; });
}

int EscriuProcesLlinatge(const PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                         uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font)
{
    std::string q = seccio;
    // A null array counts as no parties whatever the counter says.
    uint32_t no = p->Organismes ? p->nOrganismes : 0;
    if (no) {
        if (EscriuClauLlinatge(q, "nOrganismes", std::to_string(no).c_str(), rel)) return 1;
        for (uint32_t i = 0; i < no; i++)
            if (EscriuOrganisme(&p->Organismes[i], (q + ":ORGANISME_" + std::to_string(i + 1)).c_str(), rel,
                                ROL_PROCESSADOR_LLINATGE, IdiomesMD(md), flags))
                return 1;
    } else if (EscriuClauLlinatge(q, "nOrganismes", nullptr, rel))
        return 1;
    // Parties beyond the present number go with their online resources, since the reader may count
    // the sections by itself.
    if (EsborraOrganismesLlinatge(q, no + 1, rel)) return 1;
    // The parties now stand in sections, so the single-name key of the older form is removed.
    if (EscriuClauLlinatge(q, "organisation", nullptr, rel)) return 1;
    if (EscriuTextLlinatge(q, "history", p->history, rel) || EscriuTextLlinatge(q, "purpose", p->purpose, rel))
        return 1;
    char *data = nullptr;
    if (LlistaPeriodes_a_Cadena(&data, 1, &p->date, 0)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // A blank period text deletes the key. The text was allocated by the conversion and is freed
    // before the result is tested, so a failed write does not leak it.
    int r = EscriuBlancEsborraLlinatge(q, "date", data, rel);
    free(data);
    if (r) return 1;
    std::string tol = q + ":TOLERANCE";
    uint32_t nt = p->Tolerancies ? p->nTolerancies : 0;
    for (uint32_t j = 0; j < nt; j++) {
        std::string sj = std::to_string(j + 1);
        r |= EscriuBlancEsborraLlinatge(tol, ("name" + sj).c_str(), p->Tolerancies[j].nom, rel);
        char valor[32];
        // Four significant digits are kept: 1234.56 is written as 1235. The cut at 20 characters
        // agrees with the length the reader takes.
        snprintf(valor, sizeof valor, "%.4g", p->Tolerancies[j].valor);
        valor[20] = 0;
        if (p->Tolerancies[j].valor >= 0) r |= EscriuClauLlinatge(tol, ("value" + sj).c_str(), valor, rel);
        else r |= EscriuClauLlinatge(tol, ("value" + sj).c_str(), nullptr, rel);
    }
    // Clears tolerances left by a longer list, from the first number not written up to one with
    // neither key.
    for (uint32_t j = nt + 1; j < kMaxLlistaLlinatge; j++) {
        std::string sj = std::to_string(j);
        // Either key is enough to go on, so a value that lost its name is removed too.
        bool nom = HiHaClauINI(tol.c_str(), ("name" + sj).c_str(), rel), valor = HiHaClauINI(tol.c_str(), ("value" + sj).c_str(), rel);
        if (!nom && !valor) break;
        r |= EscriuClauLlinatge(tol, ("name" + sj).c_str(), nullptr, rel);
        r |= EscriuClauLlinatge(tol, ("value" + sj).c_str(), nullptr, rel);
    }
    if (r) return 1;
    if (EscriuTextLlinatge(q, "runTimeParameters", p->runTimeParameters, rel)) return 1;
    if (EscriuBlancEsborraLlinatge(q, "NomFitxer",
                                   EsCadenaBuida(p->NomFitxer) ? "" : CamiRelatiuLlinatge(p->NomFitxer, rel).c_str(), rel))
        return 1;
    if (EscriuReferenciaProgramari(p->SoftwareReference, (q + ":SOFTWARE_REFERENCE").c_str(), rel, md, flags))
        return 1;
    return EscriuParametresProces(p, seccio, arrel, rel, nivell, md, flags, n_proces, n_font);
}

// Numbers are given depth first from counters shared by the tree. If the first of two root
// processes has a source with one process of its own, they become PROCESS1, PROCESS2 for the inner
// one and PROCESS3, and the root's list reads "1,3".
int EscriuProcessosLlinatge(const PROCES_LLINATGE *processos, uint32_t n, const char *pare, const char *arrel,
                            const char *rel, uint8_t nivell, const METADADES_CAPA *md, int flags,
                            uint32_t *n_proces, uint32_t *n_font)
{
    std::string llista;
    uint32_t escrits = 0;
    for (uint32_t i = 0; processos && i < n; i++) {
        // Records of another level are passed over without using up a number, so the sections
        // written stay consecutive.
        if (processos[i].Marca != nivell) continue;
        // Past the limit the remaining records are left out with a message, but the list of those
        // already written is still stored.
        if (escrits == kMaxEscripturaLlistaLlinatge) {
            MostraMissatgeErrorId(486, (long)__LINE__, "qualitat");
            break;
        }
        // Taken and kept in a local before the recursion, which moves the shared counter on.
        uint32_t k = ++*n_proces;
        std::string id = std::to_string(k);
        llista += (llista.empty() ? "" : ",") + id;
        escrits++;
        if (EscriuProcesLlinatge(&processos[i], (std::string(arrel) + ":PROCESS" + id).c_str(), arrel, rel, nivell,
                                 md, flags, n_proces, n_font))
            return 1;
    }
    // A node without processes loses its list: an old one would name sections that now hold others.
    return EscriuClauLlinatge(pare, "processes", llista.empty() ? nullptr : llista.c_str(), rel);
}

// Works as for processes but with the source counter, which parameters also draw from: if a
// parameter has taken SOURCE1, the root's first source is SOURCE2.
int EscriuFontsLlinatge(const FONT_LLINATGE *fonts, uint32_t n, const char *pare, const char *arrel, const char *rel,
                        uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font)
{
    std::string llista;
    uint32_t escrits = 0;
    for (uint32_t i = 0; fonts && i < n; i++) {
        if (fonts[i].Marca != nivell) continue;
        if (escrits == kMaxEscripturaLlistaLlinatge) {
            MostraMissatgeErrorId(486, (long)__LINE__, "qualitat");
            break;
        }
        uint32_t k = ++*n_font;
        std::string id = std::to_string(k);
        llista += (llista.empty() ? "" : ",") + id;
        escrits++;
        if (EscriuFontLlinatge(&fonts[i], (std::string(arrel) + ":SOURCE" + id).c_str(), arrel, rel, nivell, md,
                               flags, n_proces, n_font))
            return 1;
    }
    return EscriuClauLlinatge(pare, "sources", llista.empty() ? nullptr : llista.c_str(), rel);
}

int EscriuArbreLlinatge(const LLINATGE *ll, const char *pare, const char *arrel, const char *rel, uint8_t nivell,
                        const METADADES_CAPA *md, int flags)
{
    // The counters start at zero for the tree and are raised before use, so the first sections are
    // PROCESS1 and SOURCE1.
    uint32_t n_proces = 0, n_font = 0;
    if (EscriuProcessosLlinatge(ll->Processos, ll->nProcessos, pare, arrel, rel, nivell, md, flags, &n_proces,
                                &n_font))
        return 1;
    // Noted between the two writes, because sources may add processes of their own. If the root
    // has none but SOURCE1 holds PROCESS1, the "," written below stops the reader from giving
    // PROCESS1 to the root.
    bool sense_processos = n_proces == 0;
    if (EscriuFontsLlinatge(ll->Fonts, ll->nFonts, pare, arrel, rel, nivell, md, flags, &n_proces, &n_font))
        return 1;
    // A root without a list takes R:PROCESS1, R:PROCESS2 ... as its own: when those belong to sources, an
    // empty but present list keeps them there.
    if (sense_processos && n_proces && _stricmp(pare, arrel) == 0 && !EscriuCadenaINI(pare, "processes", ",", rel))
        return 1;
    // Possible only now, when the totals of the whole tree are known.
    return EsborraSobrantsLlinatge(arrel, rel, n_proces, n_font);
}

int EscriuLlinatgeSeccio(const LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags)
{
    std::string r = arrel;
    // The old root section and numbered sections are cleared before anything is written, and a
    // failure here ends the write before new data is mixed with old.
    int e = EsborraSeccioLlinatge(r, rel);
    e |= EsborraSobrantsLlinatge(arrel, rel, 0, 0);
    if (e) return 1;
    for (int slot = 0; slot < NSlotsLlinatge(md) && slot < N_LLENGUES_TEXT; slot++) {
        if (!SlotIdiomaUsat(md, slot)) continue;
        std::string sufix = DonaSufixIdioma(md, slot, flags);
        // A marked text is left out, and as the section was just cleared its key is then absent
        // from the REL.
        if (!ll->MarcaStatement &&
            EscriuTextLlinatge(r, ("LineageStatement" + sufix).c_str(), ll->statement.text[slot], rel))
            return 1;
        if (!ll->MarcaDescripcioFonts &&
            EscriuTextLlinatge(r, ("DescripcioFonts" + sufix).c_str(), ll->DescripcioFonts.text[slot], rel))
            return 1;
    }
    // Level 0 is the mark the reader gives, so a lineage read from a REL is written whole, within
    // the list limit.
    return EscriuArbreLlinatge(ll, arrel, arrel, rel, 0, md, flags);
}

int EscriuLlinatge(const LLINATGE *ll, const char *rel, const METADADES_CAPA *md, int flags)
{
    return EscriuLlinatgeSeccio(ll, SECCIO_LLINATGE, rel, md, flags);
}
