// Table and REL collectors of dataset file lists: the file names held in a DBF table's character fields,
// the files that a REL's keys name, and the arc file of a polygon layer.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "odbc/odbc_consulta.h"
#include "qxz/conjdades.h"
#include "qxz/conjdades_intern.h"
#include "qxz/reubica.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

using namespace conjunt;

namespace {

// Grows the list by one slot and stores its own copy of the name. After a failure the list is
// still valid and still has to be released with AlliberaLlistaNomsCamps, because n counts only
// slots that hold a copy.
bool AfegeixNomCamp(LLISTA_NOMS_CAMPS *camps, const char *nom)
{
    // The result goes to a separate pointer because a failed realloc leaves the old block alive,
    // and camps must keep owning it.
    char **nou = static_cast<char **>(std::realloc(camps->noms, (camps->n + 1) * sizeof(char *)));
    if (!nou) return false;
    camps->noms = nou;
    char *c = strdup(nom);
    if (!c) return false;
    // n goes up only once the copy exists. Counting the slot earlier would make
    // AlliberaLlistaNomsCamps free an unset pointer after a failed strdup.
    camps->noms[camps->n++] = c;
    return true;
}

// A null list or the LLISTA_NOMS_CAMPS_TOTS flag admits every field, while an empty list without
// the flag admits none. Names are compared without regard to case.
bool CampAdmes(const LLISTA_NOMS_CAMPS *noms, const char *camp)
{
    if (!noms || (noms->flags & LLISTA_NOMS_CAMPS_TOTS)) return true;
    for (uint32_t i = 0; i < noms->n; i++)
        if (_stricmp(noms->noms[i], camp) == 0) return true;
    return false;
}

// The value of a REL key with blanks and tabs off both ends; empty when absent.
std::string ClauConjdadesTaules(const char *seccio, const char *clau, const char *rel)
{
    char b[kCami];
    LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel);
    std::string v = b;
    // A value made only of blanks gives npos for both positions and becomes empty. Otherwise "  a
    // b " gives a = 2 and z = 4, so three characters are kept, "a b", with the inner blank intact.
    size_t a = v.find_first_not_of(" \t"), z = v.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : v.substr(a, z - a + 1);
}

// A file named by a table, a series document or an old REL line: followed when it names a readable file
// outside every path variable's folder.
bool Resol(const LLISTA_FITXERS_CONJUNT_DADES *l, char *valor, const char *referent)
{
    // The order matters: the path-variable test looks at valor as the resolution leaves it, and is
    // not reached when the resolution fails.
    return ResolReferenciaFitxer(valor, referent, l->taula_substitucio) == 0 && !EsDinsVariableCami(valor, l->variables);
}

// Lines of an old REL read as text, and the keys whose values name files.
int LlegeixRELAntic(LLISTA_FITXERS_CONJUNT_DADES *l, const char *rel_disc, const char *rel_llistat, int32_t r)
{
    FILE *f = ObreFitxer(rel_disc, "r");
    if (!f) {
        AvisaFitxerNoTrobat(l, rel_llistat);
        return 1;
    }
    // The "=" is part of each key, so "Serie_1=" does not match a line that starts with
    // "Serie_10=", and the value starts right after the match.
    static const char *const kClaus[] = {"NomFitxer=", "Serie_1=", "Paleta=", "TaulaSimbols=", "FitxerSimbol="};
    std::vector<char> linia(512);
    // Only a list that has run out turns this into 1. A value that cannot be normalised or added
    // is passed over and reading goes on.
    int resultat = 0;
    while (std::fgets(linia.data(), int(linia.size()), f)) {
        const char *valor_linia = nullptr;
        bool paleta = false;
        for (const char *k : kClaus)
            if (std::strncmp(linia.data(), k, std::strlen(k)) == 0) {
                valor_linia = linia.data() + std::strlen(k);
                paleta = std::strcmp(k, "Paleta=") == 0;
                break;
            }
        if (!valor_linia) continue;
        char valor[kCami];
        CopiaCadenaAcotada(valor, valor_linia, sizeof valor);
        // fgets keeps the line end, which would otherwise become part of the file name:
        // "a.pal\r\n" has length 7 and is cut to 5.
        size_t n = std::strlen(valor);
        while (n > 0 && (valor[n - 1] == '\n' || valor[n - 1] == '\r')) valor[--n] = 0;
        // Only "Paleta=" may hold an automatic value, which names no file. With the other keys the
        // same text would be taken as a name.
        if (paleta && EsAutomatic(valor)) continue;
        GanxoTextDeFitxer(valor);
        if (NormalitzaReferenciaFitxer(valor, rel_llistat) != 0) continue;
        if (AfegeixFitxerConjuntDades(l, valor, r, RELACIO_CONJUNT_ALTRES) != 0 && Exhaurida(l)) {
            resultat = 1;
            break;
        }
    }
    std::fclose(f);
    return resultat;
}

// The series table of a Multiseries document: [TAULA_PRINCIPAL:ID_TEMA] IndexsJoinTaula, then its
// JoinTaula_ key, then NomFitxer of that table's section.
void AfegeixTaulaMultiserie(LLISTA_FITXERS_CONJUNT_DADES *l, const char *rel, const char *rel_llistat, int32_t r)
{
    // With IndexsJoinTaula=X the next key read is JoinTaula_X, and if that holds T the file is
    // NomFitxer of section TAULA_T. An absent or blank link ends the search without a message.
    std::string index = ClauConjdadesTaules("TAULA_PRINCIPAL:ID_TEMA", "IndexsJoinTaula", rel);
    if (index.empty()) return;
    std::string taula = ClauConjdadesTaules("TAULA_PRINCIPAL:ID_TEMA", ("JoinTaula_" + index).c_str(), rel);
    if (taula.empty()) return;
    char valor[kCami];
    CopiaCadenaAcotada(valor, ClauConjdadesTaules(("TAULA_" + taula).c_str(), "NomFitxer", rel).c_str(), sizeof valor);
    // Keys are read from rel, the file on disc, but the reference is resolved against rel_llistat,
    // the name under which the REL stands in the list.
    if (!valor[0] || !Resol(l, valor, rel_llistat)) return;
    AfegeixFitxerConjuntDades(l, valor, r, RELACIO_CONJUNT_TAULA_ASSOCIADA);
}

// The keys of one section, in order; true to go on with the next section, false when the list ran out.
struct ClauSeccio {
    const char *clau;
    // Relation recorded between the REL and the file that the key names.
    uint32_t tipus;
    // Nonzero makes the value "<Automatic>" count as naming no file.
    int salta_automatic;
};

// Returns 0 when every key was added or names no file. Otherwise it returns the first nonzero
// result of AfegeixFitxerClauREL, 1 for a file not added or 2 for a list that ran out, and the
// section's later keys are not read.
int ClausSeccio(LLISTA_FITXERS_CONJUNT_DADES *l, const char *seccio, std::initializer_list<ClauSeccio> claus,
                const char *rel, const char *rel_llistat, int32_t r)
{
    // The section is looked up once for all its keys: most are absent, and an absent key names no file.
    // Keys past the array's room are read one by one.
    const char *noms[16] = {};
    uint8_t presents[16] = {};
    uint32_t n = 0;
    for (const ClauSeccio &c : claus)
        if (n < std::size(noms)) noms[n++] = c.clau;
    ClausPresentsINI(seccio, noms, n, presents, rel);
    uint32_t i = 0;
    for (const ClauSeccio &c : claus) {
        // The test i < n keeps the index inside the flags that were asked for. A key at position
        // 16 or beyond is never taken as absent here; if it is missing, its own read comes back
        // empty and counts as 0. The longest list used below has 12 keys.
        const bool absent = i < n && !presents[i];
        // Advances before the skip below, so that i stays in step with c when a key is absent.
        i++;
        if (absent) continue;
        char valor[kCami];
        int e = AfegeixFitxerClauREL(seccio, "", c.clau, c.salta_automatic, valor, rel, l, rel_llistat, r, c.tipus);
        if (e != 0) return e;
    }
    return 0;
}

} // namespace

// Frees the names and the array but not the structure, which callers keep on the stack. The
// pointer and count are cleared, so a second call does nothing; the flags stay as they were.
void AlliberaLlistaNomsCamps(LLISTA_NOMS_CAMPS *camps)
{
    if (!camps) return;
    for (uint32_t i = 0; i < camps->n; i++) std::free(camps->noms[i]);
    std::free(camps->noms);
    camps->noms = nullptr;
    camps->n = 0;
}

// Gives the place and width of each admitted character field. When there is none it returns 0 with
// a null array; otherwise the caller owns the array and releases it with std::free. The result is
// 1 only when memory runs out.
int DonaCampsCaracterBDXP(const BDXP *bd, uint32_t *n, CAMP_A_LLEGIR_BDXP **camps, const LLISTA_NOMS_CAMPS *noms)
{
    *n = 0;
    *camps = nullptr;
    if (!bd || bd->ncamps == 0 || (noms && !(noms->flags & LLISTA_NOMS_CAMPS_TOTS) && noms->n == 0)) return 0;
    // Sized for the case in which every field is admitted, so the loop below needs no bounds
    // check.
    auto *v = static_cast<CAMP_A_LLEGIR_BDXP *>(std::calloc(bd->ncamps, sizeof(CAMP_A_LLEGIR_BDXP)));
    if (!v) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < bd->ncamps; i++) {
        const CAMP_BDXP &c = bd->Camp[i];
        if (c.tipus != 'C' || !CampAdmes(noms, c.NomCamp)) continue;
        CAMP_A_LLEGIR_BDXP &a = v[(*n)++];
        a.amplada = c.BytesPerCamp;
        // posicio is the offset of the field in the first record, and pas the bytes from the end
        // of the field to its start in the next record. With a first record at 97, records of 31
        // bytes and a 20-byte field at offset 1, they are 98 and 11.
        a.posicio = uint64_t(bd->OffsetPrimerRegistre) + c.BytesAcumulats;
        a.pas = bd->BytesPerRegistre > c.BytesPerCamp ? bd->BytesPerRegistre - c.BytesPerCamp : 0;
    }
    if (*n == 0) {
        // Callers free the array only through the pointer they receive, so an array with no
        // entries is released here and null is handed back.
        std::free(v);
        v = nullptr;
    }
    *camps = v;
    return 0;
}

// Lists a DBF and then the files named in its admitted character fields. A null camps reads all of
// them. A result of 1 does not mean that the table is missing from the list, since reading its
// records can fail after it was added.
int AfegeixFitxersDBF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, const char *fitxer_base,
                      const LLISTA_NOMS_CAMPS *camps, int32_t pare, uint32_t tipus)
{
    if (!llista || !fitxer || std::strlen(fitxer) >= kCami) return 1;
    int32_t i = CercaFitxerLlista(llista, fitxer);
    // A table already listed only gains the relation to this parent. Its records are not read a
    // second time.
    if (i >= 0) return AfegeixRelacioLlista(llista, pare, i, tipus);
    if (!Es(Extensio(fitxer), {"dbf"}) || !Admes(llista, fitxer)) return 1;
    std::string real = Real(llista, fitxer);
    BDXP *bd = LlegeixCapcaleraBDXP(real.c_str(), 0);
    if (!bd) {
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    // Closes the table on every return below, including the early ones. Only the triats array has
    // to be freed by hand.
    struct Tanca {
        BDXP *bd;
        ~Tanca() { TancaIAlliberaBDXP(bd); }
    } tanca{bd};
    // The table enters the list before its records are read, because its index t is the parent of
    // the files found in them.
    int32_t t = AfegeixFitxerLlista(llista, fitxer, pare, tipus);
    if (t < 0) return 1;
    if (AfegeixCertificacio(llista, fitxer, t) != 0) return 1;
    // With fields switched off or an empty selection the table itself is still listed, and that
    // counts as success.
    if ((llista->flags & LLISTA_CONJUNT_SENSE_CAMPS) ||
        (camps && !(camps->flags & LLISTA_NOMS_CAMPS_TOTS) && camps->n == 0))
        return 0;
    NivellMesProfund nivell(llista);
    uint32_t n = 0;
    CAMP_A_LLEGIR_BDXP *triats = nullptr;
    if (DonaCampsCaracterBDXP(bd, &n, &triats, camps) != 0) {
        MostraMissatgeErrorId(128, fitxer);
        return 1;
    }
    // The records are read only for a field that may name files: a table without one is not opened again
    // (its header was just read), which spares each of many small tables its status calls.
    if (n > 0 && ObreFitxerBDXP(bd, -1) != 0) {
        std::free(triats);
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    uint32_t mes_ample = 0;
    for (uint32_t c = 0; c < bd->ncamps; c++)
        if (bd->Camp[c].BytesPerCamp > mes_ample) mes_ample = bd->Camp[c].BytesPerCamp;
    // Room for the widest field of the table plus the terminator written after each read, and
    // never less than kCami + 1.
    std::vector<char> text(mes_ample + 1 > kCami + 1 ? mes_ample + 1 : kCami + 1);
    int joc = DonaJocCaracDeLanguageDriverDBF(bd->CharSet, JOC_CARAC_OEM850);
    // Relative names in the records are resolved against fitxer_base when one is given, otherwise
    // against the table itself.
    const char *referent = fitxer_base ? fitxer_base : fitxer;
    int resultat = 0;
    // Goes field by field, through all the records of one field before the next. Setting resultat
    // ends both loops: the break leaves the inner one and the condition here stops the outer one.
    for (uint32_t c = 0; c < n && resultat == 0; c++) {
        const CAMP_A_LLEGIR_BDXP &camp = triats[c];
        for (uint32_t reg = 0; reg < bd->nRegistres; reg++) {
            // amplada plus pas is the record length. With posicio 98, width 20 and pas 11, record
            // 2 is read at 98 + 2 * 31 = 160. The product is made in 64 bits because a large table
            // would overflow 32.
            uint64_t posicio = camp.posicio + uint64_t(reg) * (uint64_t(camp.amplada) + camp.pas);
            // A count of records that the file does not hold ends at the first read past its end.
            if (PosicionaFitxerBDXP(bd, posicio) != 0 || LlegeixFitxerBDXP(bd, text.data(), camp.amplada) != camp.amplada) {
                MostraMissatgeErrorId(20, fitxer);
                resultat = 1;
                break;
            }
            text[camp.amplada] = 0;
            if (!EsTextDeCami(text.data())) continue;
            // The conversion hook may be unset, and then the bytes are used as they stand in the
            // table.
            if (GanxoDBFAANSI) GanxoDBFAANSI(text.data(), joc);
            char valor[kCami];
            CopiaCadenaAcotada(valor, text.data(), sizeof valor);
            if (!Resol(llista, valor, referent)) continue;
            // The result is not looked at: a file that cannot be added does not fail the table.
            // Only a list that has run out does, through the test that follows.
            AfegeixFitxerConjuntDades(llista, valor, t, RELACIO_CONJUNT_ATRIBUT);
            if (Exhaurida(llista)) {
                resultat = 1;
                break;
            }
        }
    }
    std::free(triats);
    return resultat;
}

// Collects the fields that a REL marks as links or embedded content, taken from sections named
// prefix:FIELD. If none is marked the list stays empty without the all-fields flag, and
// AfegeixFitxersDBF then lists the table without reading its records.
int LlegeixCampsHipervincle(const char *prefix_seccio, const char *taula, const char *rel, LLISTA_NOMS_CAMPS *camps,
                            const LLISTA_FITXERS_CONJUNT_DADES *llista)
{
    *camps = LLISTA_NOMS_CAMPS{};
    // For a table already listed AfegeixFitxersDBF will only add a relation, so the REL need not
    // be read and an empty list is enough.
    if (CercaFitxerLlista(llista, taula) >= 0) return 0;
    std::string real = Real(llista, rel);
    if (AccesFitxer(real.c_str(), 4) != 0) {
        AvisaFitxerNoTrobat(llista, rel);
        return 1;
    }
    char absolut[kCami];
    if (!DonaCamiAbsolut(absolut, real.c_str())) CopiaCadenaAcotada(absolut, real.c_str(), sizeof absolut);
    unsigned versio = DonaVersREL(absolut);
    // Before version 4.2 every character field is accepted: 4.1 sets the flag, while 4.2 goes on
    // to the sections.
    if (versio < 4 || (versio == 4 && DonaSubVersREL(absolut) < 2)) {
        camps->flags |= LLISTA_NOMS_CAMPS_TOTS;
        return 0;
    }
    uint32_t ns = 0;
    char **seccions = DonaLlistaSeccionsINI(absolut, &ns);
    if (!seccions) {
        AvisaFitxerNoTrobat(llista, rel);
        return 1;
    }
    // The colon belongs to the prefix, so that "TAULA_1" does not also pick up the sections of
    // "TAULA_10".
    std::string prefix = std::string(prefix_seccio) + ":";
    int resultat = 0;
    for (uint32_t s = 0; s < ns; s++) {
        if (std::strncmp(seccions[s], prefix.c_str(), prefix.size()) != 0) continue;
        // Either key set to 1 is enough; the field is passed over only when both are 0.
        if (LlegeixEnterRangINI(absolut, seccions[s], "EsHipervincle", 0, 1, 0) == 0 &&
            LlegeixEnterRangINI(absolut, seccions[s], "EsContingutIncrustat", 0, 1, 0) == 0)
            continue;
        // What follows the prefix in the section name is the field name: "TAULA_1:FOTO" gives
        // "FOTO".
        if (!AfegeixNomCamp(camps, seccions[s] + prefix.size())) {
            MostraErrorMancaMemoria();
            resultat = 1;
            break;
        }
    }
    AlliberaLlistaSeccionsINI(seccions);
    return resultat;
}

// Selects, among the character fields of a symbol table, the three that hold file names. A table
// with none of them yields an empty list, so it is listed without its records being read.
int LlegeixCampsTaulaSimbols(LLISTA_NOMS_CAMPS *camps, const char *taula, const LLISTA_FITXERS_CONJUNT_DADES *llista)
{
    *camps = LLISTA_NOMS_CAMPS{};
    if (CercaFitxerLlista(llista, taula) >= 0) return 0;
    BDXP *bd = LlegeixCapcaleraBDXP(Real(llista, taula).c_str(), 0);
    if (!bd) {
        AvisaFitxerNoTrobat(llista, taula);
        return 1;
    }
    int resultat = 0;
    for (uint32_t i = 0; i < bd->ncamps && resultat == 0; i++) {
        const CAMP_BDXP &c = bd->Camp[i];
        if (c.tipus != 'C') continue;
        if (_stricmp(c.NomCamp, "FI_PATRO") != 0 && _stricmp(c.NomCamp, "FI_ICONA") != 0 &&
            _stricmp(c.NomCamp, "FI_SIMBOL") != 0)
            continue;
        if (!AfegeixNomCamp(camps, c.NomCamp)) {
            MostraErrorMancaMemoria();
            resultat = 1;
        }
    }
    // The names in camps are copies, so they outlive the header released here.
    TancaIAlliberaBDXP(bd);
    return resultat;
}

// Reads one key and adds the file it names. Returns 0 when the file was added or the key names
// none, 1 when it was not added, and 2 when the list ran out. valor needs room for kCami
// characters. Keys are read from rel_disc, while relative names are taken from rel_llistat.
int AfegeixFitxerClauREL(const char *seccio, const char *prefix, const char *clau, int salta_automatic, char *valor,
                         const char *rel_disc, LLISTA_FITXERS_CONJUNT_DADES *llista, const char *rel_llistat,
                         int32_t pare, uint32_t tipus)
{
    // Most keys come without a prefix: their name is read as it is, with no string made for it.
    std::string nom_clau;
    if (prefix[0]) nom_clau = std::string(prefix) + clau;
    LlegeixCadenaINI(seccio, prefix[0] ? nom_clau.c_str() : clau, "", valor, kCami, rel_disc);
    if (!valor[0]) return 0;
    std::string v = valor;
    size_t a = v.find_first_not_of(" \t"), z = v.find_last_not_of(" \t");
    v = a == std::string::npos ? std::string() : v.substr(a, z - a + 1);
    if (v.empty()) return 0;
    // An arc source may be written without its extension: "LIMITS" becomes "LIMITS.arc". This
    // applies only to the key read without a prefix.
    if (!prefix[0] && std::strcmp(clau, "ArcSource") == 0 && Extensio(v.c_str()).empty()) v += ".arc";
    if (salta_automatic && v == "<Automatic>") return 0;
    CopiaCadenaAcotada(valor, v.c_str(), kCami);
    if (NormalitzaReferenciaFitxer(valor, rel_llistat) != 0) return 1;
    bool fet = false;
    if (Admes(llista, valor)) {
        std::string real = Real(llista, valor);
        if (AccesFitxer(real.c_str(), 4) != 0) {
            // A lineage source that is not there gives no warning, yet the result is still 1 as
            // for any file not added.
            if (tipus != RELACIO_CONJUNT_LLINATGE) AvisaFitxerNoTrobat(llista, valor);
        } else if (Es(Extensio(valor), {"dbf"})) {
            LLISTA_NOMS_CAMPS camps{};
            int r = 0;
            // The key decides which fields of a DBF are followed: NomFitxer those marked in the
            // REL, TaulaSimbols the symbol fields. Any other key leaves camps empty, so the table
            // is listed but its records are not read.
            if (_stricmp(clau, "NomFitxer") == 0) r = LlegeixCampsHipervincle(seccio, valor, rel_llistat, &camps, llista);
            else if (std::strcmp(clau, "TaulaSimbols") == 0) r = LlegeixCampsTaulaSimbols(&camps, valor, llista);
            if (r == 0 && AfegeixFitxersDBF(llista, valor, nullptr, &camps, pare, tipus) == 0) fet = true;
            // Released whatever the outcome, since a reader that failed midway may have stored
            // some names already.
            AlliberaLlistaNomsCamps(&camps);
        } else {
            fet = AfegeixFitxerConjuntDades(llista, valor, pare, tipus) == 0;
        }
    }
    if (fet) return 0;
    // AfegeixFitxersREL stops altogether on 2, but on 1 it goes on with the next section.
    return Exhaurida(llista) ? 2 : 1;
}

// Lists a REL, then the data files of its layer, then what its sections name, and for old versions
// what its text lines name. Two bits of llista->flags steer the depth; they are changed on the way
// and put back before the final return.
int AfegeixFitxersREL(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    if (!llista || !fitxer || std::strlen(fitxer) >= kCami) return 1;
    int32_t i = CercaFitxerLlista(llista, fitxer);
    // A REL reached again, even from one of its own files, only gains a relation and is not read
    // anew. This relies on the REL being listed before its contents are followed.
    if (i >= 0) return AfegeixRelacioLlista(llista, pare, i, tipus);
    if (!Es(Extensio(fitxer), {"rel"}) || !Admes(llista, fitxer)) return 1;
    std::string real = Real(llista, fitxer);
    if (AccesFitxer(real.c_str(), 4) != 0) {
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    char rel[kCami];
    // From here on rel is the path on disc, used for reading, and fitxer the listed name, used as
    // the base of relative references.
    if (!DonaCamiAbsolut(rel, real.c_str())) CopiaCadenaAcotada(rel, real.c_str(), sizeof rel);
    int32_t r = AfegeixFitxerLlista(llista, fitxer, pare, tipus);
    if (r < 0) return 1;

    if (EsRELDeCapaPerLesSevesDades(rel) && !EsCapaFullPntDeTaula(rel) && !EsCapaDeGeoDatabaseSDE(rel) &&
        !EsCapaDeGeoDatabaseODBC_SDO(rel) && !(llista->flags & LLISTA_CONJUNT_REL_SUPERFICIAL)) {
        // The data-file search is given a copy, because rel is still needed intact for all the
        // reads below.
        char buffer[kCami];
        CopiaCadenaAcotada(buffer, rel, sizeof buffer);
        char extensio[kCami] = "";
        NOM_FITXER_REL *dades = nullptr;
        uint32_t nd = 0;
        if (!LlistaFitxersDadesDeREL(buffer, extensio, &dades, &nd, 0)) return 1;
        int resultat = 0;
        for (uint32_t d = 0; d < nd && resultat == 0; d++) {
            char nom[kCami];
            CopiaCadenaAcotada(nom, dades[d], sizeof nom);
            // A data file whose name cannot be normalised fails the whole REL, whereas one that is
            // merely not added is passed over unless the list has run out.
            if (NormalitzaReferenciaFitxer(nom, fitxer) != 0) resultat = 1;
            else AfegeixFitxerConjuntDades(llista, nom, r, RELACIO_CONJUNT_CAP);
            if (Exhaurida(llista)) resultat = 1;
        }
        std::free(dades);
        if (resultat) return 1;
    }

    bool actual = EsVersioREL4(rel) != 0;
    uint32_t ns = 0;
    char **seccions = DonaLlistaSeccionsINI(rel, &ns);
    if (!seccions) {
        AvisaFitxerNoTrobat(llista, fitxer);
        return 1;
    }
    // Only the two bits that this function may change are kept, so that the final restore leaves
    // alone any other flag set in between.
    const uint32_t flags_abans = llista->flags & (LLISTA_CONJUNT_SENSE_CAMPS | LLISTA_CONJUNT_REL_SUPERFICIAL);
    int resultat = 0;
    {
        NivellMesProfund nivell(llista);
        const uint32_t B = LLISTA_CONJUNT_SENSE_CAMPS | LLISTA_CONJUNT_REL_SUPERFICIAL;
        // The level is looked at only when neither bit is up. Inside a REL that is already being
        // read with restrictions they stay as inherited.
        if (actual && !(llista->flags & B) && ClauConjdadesTaules("METADADES", "hierarchyLevel", rel) == "006") {
            std::string nom_nivell = ClauConjdadesTaules("METADADES", "hierarchyLevelName", rel);
            // Only a Series document's tables are read: the flag is up before the series table comes in.
            if (nom_nivell != "##Serie##") llista->flags |= LLISTA_CONJUNT_SENSE_CAMPS;
            if (nom_nivell == "##Multiserie##") AfegeixTaulaMultiserie(llista, rel, fitxer, r);
        }
        for (uint32_t s = 0; s < ns && resultat == 0; s++) {
            const char *seccio = seccions[s];
            std::string via = ClauConjdadesTaules(seccio, "via", rel);
            if (!via.empty()) {
                // A section with a "via" key never reaches the key lists below: it is dropped in
                // old or shallow reading, and otherwise handled wholly in this branch.
                if (!actual || (llista->flags & LLISTA_CONJUNT_REL_SUPERFICIAL)) continue;
                if (_stricmp(via.c_str(), "ODBC") == 0) {
                    // Any failure in an ODBC section ends the REL, unlike the plain NomFitxer
                    // below, where only a list that has run out does.
                    if (AfegeixSeccioODBCDeREL(llista, seccio, rel, fitxer, r) != 0) resultat = 1;
                    continue;
                }
                char valor[kCami];
                CopiaCadenaAcotada(valor, ClauConjdadesTaules(seccio, "NomFitxer", rel).c_str(), sizeof valor);
                if (valor[0] && NormalitzaReferenciaFitxer(valor, fitxer) == 0 &&
                    AfegeixFitxerConjuntDades(llista, valor, r, RELACIO_CONJUNT_ALTRES) != 0 && Exhaurida(llista))
                    resultat = 1;
                continue;
            }
            int k = 0;
            if (std::strcmp(seccio, "SERIES_CARTO") == 0) {
                if (!(llista->flags & LLISTA_CONJUNT_REL_SUPERFICIAL))
                    k = ClausSeccio(llista, seccio, {{"Serie_1", RELACIO_CONJUNT_METADADES, 0}}, rel, fitxer, r);
            } else if (_stricmp(seccio, "METADADES") == 0) {
                // These two keys are followed even in shallow reading, as the lineage ones are.
                k = ClausSeccio(llista, seccio,
                                {{"parentIdentifierFile1", RELACIO_CONJUNT_METADADES, 0},
                                 {"FitxerRELPropi", RELACIO_CONJUNT_METADADES, 0}},
                                rel, fitxer, r);
            } else if (std::strncmp(seccio, "QUALITY:LINEAGE:PROCESS", 23) == 0 ||
                       std::strncmp(seccio, "QUALITY:LINEAGE:SOURCE", 22) == 0) {
                // A source's REL is listed shallowly unless the whole lineage is asked for.
                bool superficial = !(llista->flags & (LLISTA_CONJUNT_LLINATGE_COMPLET | LLISTA_CONJUNT_REL_SUPERFICIAL));
                // The flag is raised just for this call and lowered only if it was raised here. If
                // it was already up, clearing it would make the remaining sections of a shallow
                // REL be read in full.
                if (superficial) llista->flags |= LLISTA_CONJUNT_REL_SUPERFICIAL;
                k = ClausSeccio(llista, seccio, {{"AssociatRel", RELACIO_CONJUNT_LLINATGE, 0}}, rel, fitxer, r);
                if (superficial) llista->flags &= ~uint32_t(LLISTA_CONJUNT_REL_SUPERFICIAL);
            } else if (!(llista->flags & LLISTA_CONJUNT_REL_SUPERFICIAL)) {
                if (actual)
                    k = ClausSeccio(llista, seccio,
                                    {{"aggregateDatasetIdentifierFile", RELACIO_CONJUNT_METADADES, 0},
                                     {"NomFitxer", RELACIO_CONJUNT_TAULA_ASSOCIADA, 0}},
                                    rel, fitxer, r);
                // The second list is read for old versions too. In a current REL it is reached
                // only if the first went through, since k is 0 at the start and turns nonzero on a
                // file not added.
                if (k == 0)
                    k = ClausSeccio(llista, seccio,
                                    {{"Paleta", 8, 1},
                                     {"Color_Paleta", 8, 1},
                                     {"ColorVores_Paleta", 8, 1},
                                     {"VoresPoligons_Paleta", 8, 1},
                                     {"Trames_Paleta", 8, 1},
                                     {"ColorTrames_Paleta", 8, 1},
                                     {"TipusSimbols_Paleta", 8, 1},
                                     {"MidaSimbols_Paleta", 8, 1},
                                     {"Font_Paleta", 8, 1},
                                     {"TaulaSimbols", 8, 1},
                                     {"FitxerSimbol", 8, 1},
                                     {"ArcSource", RELACIO_CONJUNT_ARC, 0}},
                                    rel, fitxer, r);
            }
            // A 1 concerns just one section and is forgotten; 2 ends the loop.
            if (k == 2) resultat = 1;
        }
        // seccio points into this array, so it can be released only after the loop.
        AlliberaLlistaSeccionsINI(seccions);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
        // An old REL is gone through twice: first by sections, then here line by line as text.
        if (resultat == 0 && !actual && !(llista->flags & LLISTA_CONJUNT_REL_SUPERFICIAL))
            resultat = LlegeixRELAntic(llista, rel, fitxer, r);
    }
    // Clears both bits and puts back the saved ones: if only the shallow bit was up on entry, only
    // that one is up on return, so the caller's next files are read as before.
    llista->flags = (llista->flags & ~uint32_t(LLISTA_CONJUNT_SENSE_CAMPS | LLISTA_CONJUNT_REL_SUPERFICIAL)) | flags_abans;
    return resultat;
}

// Finds the n-th line that starts with clau in a documentation file. Returns 0 when found, 1 when
// the file does not open and 2 when there is no such line; in the last two cases valor keeps the
// default. valor needs room for 255 characters.
int LlegeixValorDocumentacio(const char *base, const char *extensio, const char *clau, char *valor,
                             const char *per_defecte, int n, const TAULA_REUBICACIO *taula)
{
    CopiaCadenaAcotada(valor, per_defecte ? per_defecte : "", 255);
    char nom[kCami];
    CopiaCadenaAcotada(nom, (std::string(base) + extensio).c_str(), sizeof nom);
    FILE *f = ObreFitxer(DonaFitxerReal(nom, taula), "r");
    if (!f) return 1;
    char linia[256];
    size_t llarg_clau = std::strlen(clau);
    int trobades = 0, resultat = 2;
    // Reading ends at the first line of 12 characters or fewer, its line end included, so a blank
    // line closes the part that is searched.
    while (std::fgets(linia, 255, f) && std::strlen(linia) > 12) {
        // The count goes up only on a matching line, because || skips the second test for the
        // others. With n = 2 the first match is passed over; 0 and 1 both take the first.
        if (std::strncmp(linia, clau, llarg_clau) != 0 || ++trobades < n) continue;
        size_t l = std::strlen(linia);
        if (l > 0 && linia[l - 1] == '\n') linia[--l] = 0;
        if (l > 0 && linia[l - 1] == '\r') linia[--l] = 0;
        // The value starts at a fixed column, after 14 characters of label: "ARC source  : LIMITS"
        // gives "LIMITS". A line that ends before that gives an empty value, still counted as
        // found.
        CopiaCadenaAcotada(valor, l > 14 ? linia + 14 : "", 255);
        GanxoTextDeFitxer(valor);
        resultat = 0;
        break;
    }
    std::fclose(f);
    return resultat;
}

// Writes into arc, which needs room for kCami characters, the arc file of a polygon layer, and
// returns arc, or null on failure. The name comes from the ArcSource key of the layer's REL, or
// from the "ARC source" line of its .dvp file when the REL is not of version 4.
char *DonaFitxerArcsDePoligons(char *arc, const char *poligons, const TAULA_REUBICACIO *taula)
{
    std::string base = Base(poligons);
    char rel[kCami], buffer[kCami];
    CopiaCadenaAcotada(rel, (base + "P.rel").c_str(), sizeof rel);
    // The lookup works on a copy, so that rel keeps the listed name for the error message.
    CopiaCadenaAcotada(buffer, rel, sizeof buffer);
    std::string rel_disc = DonaFitxerReal(buffer, taula);
    if (EsVersioMetadades4(rel_disc.c_str())) {
        LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "", arc, kCami, rel_disc.c_str());
        bool buit = EsCadenaBuida(arc);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel_disc.c_str());
        if (buit) {
            MostraMissatgeErrorId(398, "", "ArcSource", "OVERVIEW:ASPECTES_TECNICS", rel);
            return nullptr;
        }
    } else {
        char valor[255];
        // A missing file and a missing line are both failures here, with the same message.
        if (LlegeixValorDocumentacio(base.c_str(), ".dvp", "ARC source", valor, "", 1, taula) != 0) {
            std::string text = FormataMissatge(575);
            text += " \"ARC source\"";
            MostraMissatgeError(text.c_str());
            return nullptr;
        }
        CopiaCadenaAcotada(arc, valor, kCami);
    }
    // Both sources are relative to the polygon file, so they share this step.
    if (NormalitzaReferenciaFitxer(arc, poligons) != 0) return nullptr;
    if (Extensio(arc).empty()) {
        // The four characters of ".arc" and the terminator must fit: the longest name accepted has
        // kCami - 5 characters. A longer one gives null instead of a cut path.
        if (std::strlen(arc) + 4 >= kCami) return nullptr;
        std::strcat(arc, ".arc");
    }
    return arc;
}
