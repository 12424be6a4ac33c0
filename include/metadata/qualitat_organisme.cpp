// Responsible parties and on-line resources in a section of a profile file (a REL or the parameter file):
// reading, writing, copying, comparing, sorting and collecting them.
#include "metadata/qualitat_organisme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/textcomu.h"
#include "rel/codisiso.h"
#include "metadata/metadades.h"

namespace {

// Value of the origen key for a party held in the documentary database: EscriuOrganisme writes it
// when DeBDDocumental is set, and LlegeixOrganisme looks for it.
const char *const MARCA_BD_DOCUMENTAL = "#BD_DOCUMENTAL#";
// These are indices as DonaIndexCI_RoleCode returns them and as the role field stores them, not
// the codes written in the file.
const int ROL_PUBLISHER_IDX = 2;
const int ROL_AUTHOR_IDX = 4;

// A key read at its full length through a 512-byte buffer: a value that fits is trimmed of blanks and
// tabs, a longer one is kept as read. False when the key is absent.
bool LlegeixTextLlarg(const char *seccio, const std::string &clau, const char *fitxer, std::string *valor)
{
    // The presence test comes first so that an absent key (false) can be told from one with an
    // empty value (true, with an empty text).
    if (!HiHaClauINI(seccio, clau.c_str(), fitxer)) return false;
    char buffer[512];
    char *llarg = nullptr;
    // When llarg comes back set, it holds the whole value and belongs to this function, which
    // frees it after copying; otherwise the text is in buffer.
    GPPS_QL(seccio, clau.c_str(), "", buffer, sizeof buffer, fitxer, &llarg);
    if (llarg) {
        *valor = llarg;
        free(llarg);
    } else
        *valor = RetallaBlancs(buffer);
    return true;
}

// Reads a value into at most mida bytes, terminator included, so the result has at most mida - 1
// characters: with a mida of 2 it is one character, which EscriuNumerats uses as a cheap test for
// a value.
std::string LlegeixFix(const char *seccio, const std::string &clau, const char *fitxer, size_t mida,
                       const char *defecte = "")
{
    // A party reads a score of keys: their texts fit the stack, without a zeroed block for each.
    char pila[1024];
    std::vector<char> gran;
    char *b = pila;
    if (mida > sizeof pila) {
        gran.resize(mida);
        b = gran.data();
    }
    // A size of 0 must leave here, because the terminator written below at b[mida - 1] would fall
    // outside the buffer.
    if (mida == 0) return std::string();
    // The first and last bytes are set around the call so that b is a terminated string whatever
    // the read leaves in it.
    b[0] = '\0';
    LlegeixCadenaINI(seccio, clau.c_str(), defecte, b, (DWORD)mida, fitxer);
    b[mida - 1] = '\0';
    return b;
}

// Whole-number values as the keys hold them: optional sign and digits, blanks around.
bool LlegeixEnter(const std::string &text, long long *n)
{
    std::string t = RetallaBlancs(text);
    // Eighteen characters hold at most 999999999999999999, which fits a long long, so strtoll
    // below cannot overflow; a longer text is refused even if it is all digits. On failure *n is
    // left untouched.
    if (t.empty() || t.size() > 18) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // A sign with no digits after it is not a number.
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); k++)
        if (t[k] < '0' || t[k] > '9') return false;
    *n = strtoll(t.c_str(), nullptr, 10);
    return true;
}

// Language-slot rule: slot 0 has no suffix unless asked; a blank code is no slot; no list is one slot.
bool SlotUsat(const IDIOMA_MD *idiomes, int slot)
{
    return idiomes ? !EsTextBlanc(idiomes[slot].codi) : slot == 0;
}

// Gives the ending of a key for a language slot: "name" in a slot whose code is "spa" becomes
// "name_spa", in upper or lower case alike, and any code other than the three tested gives "_alt".
// Reader and writer must pass the same list and flags, or they will look for different keys.
std::string SufixSlot(const IDIOMA_MD *idiomes, int slot, int flags_idioma)
{
    if (!idiomes || (slot == 0 && !(flags_idioma & ORGANISME_SUFIX_SLOT_0))) return "";
    const char *codi = idiomes[slot].codi;
    if (!_stricmp(codi, "cat")) return "_cat";
    if (!_stricmp(codi, "spa")) return "_spa";
    if (!_stricmp(codi, "eng")) return "_eng";
    return "_alt";
}

// Writes a value, or deletes the key for a blank one (only when present, so nothing is created).
bool EscriuOEsborra(const char *seccio, const std::string &clau, const char *valor, const char *fitxer,
                    bool blanc_esborra = true)
{
    // With blanc_esborra false only a null or empty text deletes the key, so a text made of blanks
    // is still written; descriptions, hours of service and contact instructions use it this way.
    bool buit = !valor || (blanc_esborra ? EsTextBlanc(valor) : !valor[0]);
    // A null value is what deletes the key. Having nothing to delete counts as success.
    if (buit) return !HiHaClauINI(seccio, clau.c_str(), fitxer) || EscriuCadenaINI(seccio, clau.c_str(), nullptr, fitxer);
    // A value read as "'x'" (its file held "''x''") is written as it is, to read back the same.
    return EscriuCadenaLiteralINI(seccio, clau.c_str(), valor, fitxer) != 0;
}

// Numbered keys of fixed-width values: blank values take no slot; the array is shrunk to what was taken.
template <size_t N>
bool LlegeixNumeratsFix(const char *seccio, const char *prefix, const char *fitxer, char (**array)[N], uint32_t *n)
{
    *array = nullptr;
    *n = 0;
    // The count is only an upper limit for the rows needed, since blank values among keys 1 to
    // total are skipped later.
    int total = CompteClausNumeradesINI(seccio, prefix, fitxer, 1);
    if (total <= 0) return true;
    char(*a)[N] = (char(*)[N])calloc((size_t)total, N);
    if (!a) return false;
    uint32_t presos = 0;
    for (int i = 1; i <= total; i++) {
        std::string v = LlegeixFix(seccio, prefix + std::to_string(i), fitxer, N);
        // With three keys whose second is blank, the third value goes to row 1 and presos ends at
        // 2, so the rows have no gaps but no longer match the key numbers.
        if (EsTextBlanc(v.c_str())) continue;
        CopiaCadenaAcotada(a[presos++], v.c_str(), N);
    }
    // When all the values are blank the caller gets a null array and a count of 0, and that is a
    // success, not an error.
    if (!presos) {
        free(a);
        return true;
    }
    if (presos < (uint32_t)total) {
        // If the shrink fails the larger block is still valid and is kept, so this is not treated
        // as an error.
        if (auto *r = (char(*)[N])realloc(a, presos * N)) a = r;
    }
    *array = a;
    *n = presos;
    return true;
}

// Address lines have no fixed width, so each one is its own allocated string. The function
// overwrites o->deliveryPoint and counts on from o->nDeliveryPoint, so both must be empty on
// entry. False means lack of memory.
bool LlegeixLiniesAdreca(const char *seccio, const char *fitxer, DADES_ORGANISME *o)
{
    int total = CompteClausNumeradesINI(seccio, "deliveryPoint", fitxer, 1);
    if (total <= 0) return true;
    char **a = (char **)calloc((size_t)total, sizeof(char *));
    if (!a) return false;
    // The array is handed to the party before it is filled, so that after a failure below the
    // lines already read, counted in nDeliveryPoint, can be released with the party.
    o->deliveryPoint = a;
    for (int i = 1; i <= total; i++) {
        std::string v;
        if (!LlegeixTextLlarg(seccio, "deliveryPoint" + std::to_string(i), fitxer, &v) || EsTextBlanc(v.c_str())) continue;
        if (!(a[o->nDeliveryPoint] = strdup(v.c_str()))) return false;
        o->nDeliveryPoint++;
    }
    // No line was kept, so only the array itself has to be freed, and the pointer is cleared to
    // leave none to freed memory.
    if (!o->nDeliveryPoint) {
        free(a);
        o->deliveryPoint = nullptr;
    } else if (o->nDeliveryPoint < (uint32_t)total) {
        if (char **r = (char **)realloc(a, o->nDeliveryPoint * sizeof(char *))) o->deliveryPoint = r;
    }
    return true;
}

// Writes keys numbered 1..n (blank deletes) and deletes the later numbers while they hold a value.
bool EscriuNumerats(const char *seccio, const char *prefix, const char *fitxer, uint32_t n,
                    const char *(*valor)(const DADES_ORGANISME *, uint32_t), const DADES_ORGANISME *o)
{
    bool ok = true;
    for (uint32_t i = 0; i < n; i++)
        ok &= EscriuOEsborra(seccio, prefix + std::to_string(i + 1), valor(o, i), fitxer);
    // If the file held numbers 1 to 4 and n is now 2, keys 3 and 4 are deleted and the loop stops
    // at 5. Without this the old values would be read back as part of the new list.
    for (uint32_t i = n + 1;; i++) {
        std::string clau = prefix + std::to_string(i);
        // One character is enough to know that a value is there. The loop ends at the first number
        // without one.
        if (LlegeixFix(seccio, clau, fitxer, 2).empty()) break;
        ok &= EscriuCadenaINI(seccio, clau.c_str(), nullptr, fitxer) != 0;
    }
    return ok;
}

// Section "S" and number 2 give "S:ONLINE_RESOURCE_2". RecursosPresents builds the same prefix by
// itself, so the two must change together.
std::string SeccioRecurs(const char *seccio, uint32_t m)
{
    return std::string(seccio) + ":ONLINE_RESOURCE_" + std::to_string(m);
}

// Tells whether a resource is worth keeping. A function index other than 0 is enough on its own,
// and 0 stands for no function, as in EscriuOrganisme, which writes no code for it.
bool RecursTeDades(const RECURS_EN_LINIA *r)
{
    if (!EsTextBlanc(r->linkage) || !EsTextBlanc(r->protocol) || !EsTextBlanc(r->aplicationProfile) || r->function) return true;
    for (int i = 0; i < 4; i++)
        if (!EsTextBlanc(r->name[i]) || !EsTextBlanc(r->description.text[i])) return true;
    return false;
}

// The numbers m of the sub-sections S:ONLINE_RESOURCE_m present in the file, from 1 up to the count read:
// the count comes from the file and sizes nothing until checked against what the file holds.
std::vector<uint32_t> RecursosPresents(const char *seccio, const char *fitxer, long long n)
{
    std::vector<uint32_t> presents;
    uint32_t nseccions = 0;
    std::string prefix = std::string(seccio) + ":ONLINE_RESOURCE_";
    char **noms = DonaLlistaSeccionsAmbPrefix(fitxer, &nseccions, prefix.c_str(), 1);
    for (uint32_t i = 0; noms && i < nseccions; i++) {
        long long m;
        const char *t = noms[i];
        // Each name is taken as the number after the prefix. A leading zero or sign is refused
        // because the section is opened later through SeccioRecurs, which writes 2 as "2" and
        // would not find "02" or "+2". Numbers above the count declared in the file are left out.
        if (!t[0] || t[0] == '0' || t[0] == '+' || t[0] == '-' || !LlegeixEnter(t, &m) || m < 1 || m > n) continue;
        presents.push_back((uint32_t)m);
    }
    if (noms) AlliberaLlistaCadenes(noms, nseccions);
    // Sorting puts the resources in the order of their numbers and places repeated ones side by
    // side, which std::unique needs to remove them.
    std::sort(presents.begin(), presents.end());
    presents.erase(std::unique(presents.begin(), presents.end()), presents.end());
    return presents;
}

} // namespace

// Clears the record without releasing anything, so it is for new memory or a party that owns
// nothing; otherwise its pointers would be lost.
DADES_ORGANISME *InicialitzaOrganisme(DADES_ORGANISME *o)
{
    if (!o) return nullptr;
    memset(o, 0, sizeof *o);
    // Set after the memset, because EsOrganismeBuit recognises an empty party by this role.
    o->role = ROL_ORGANISME_DESCONEGUT;
    return o;
}

// Returns one static record shared by all calls: a result lasts until the next call with a name
// and must not be freed. To keep it, take a copy with CopiaOrganisme. The name is cut to its field
// and everything else is left as initialised.
DADES_ORGANISME *DonaOrganismeTemporal(const char *nom_organisme, int rol)
{
    static DADES_ORGANISME temporal;
    if (!nom_organisme) return nullptr;
    InicialitzaOrganisme(&temporal);
    temporal.role = (uint8_t)rol;
    CopiaCadenaAcotada(temporal.OrganisationName, nom_organisme, MIDA_NOM_ORGANISME);
    return &temporal;
}

// Returns 0, 16 for a wrong value or 17 for lack of memory. With 16 the resources that were read
// well may still be delivered; with 17 none are. The output pointer is overwritten without being
// freed.
int LlegeixRecursosEnLinia(RECURS_EN_LINIA **recursos, uint32_t *n, const char *seccio, const char *fitxer,
                           const IDIOMA_MD *idiomes, int flags_idioma)
{
    *recursos = nullptr;
    *n = 0;
    long long total = 0;
    // An absent key is read as "0", which means no resources; a text that is not a whole number,
    // or a negative one, is an error.
    if (!LlegeixEnter(LlegeixFix(seccio, "n_onlineResource", fitxer, 32, "0"), &total) || total < 0) {
        MostraMissatgeErrorId(456, "n_onlineResource", seccio, fitxer);
        return 16;
    }
    // Most parties have no resource: no need to list the file's sections for them.
    if (total == 0) return 0;
    // Gaps are allowed: a count of 3 with only sections 1 and 3 in the file gives two records, at
    // positions 0 and 1. EscriuOrganisme would then number them 1 and 2.
    std::vector<uint32_t> presents = RecursosPresents(seccio, fitxer, total);
    if (presents.empty()) return 0;
    // Sized by the sections found, not by the count in the file, so a huge declared number
    // reserves nothing.
    RECURS_EN_LINIA *a = (RECURS_EN_LINIA *)calloc(presents.size(), sizeof(RECURS_EN_LINIA));
    if (!a) {
        MostraMissatgeErrorId(264);
        return 17;
    }
    int resultat = 0;
    uint32_t presos = 0;
    for (uint32_t m : presents) {
        std::string r = SeccioRecurs(seccio, m);
        const char *R = r.c_str();
        // presos moves on only when a resource is kept, so a discarded one leaves its place to the
        // next.
        RECURS_EN_LINIA *rec = &a[presos];
        CopiaCadenaAcotada(rec->linkage, LlegeixFix(R, "linkage", fitxer, MIDA_LINKAGE).c_str(), MIDA_LINKAGE);
        CopiaCadenaAcotada(rec->protocol, LlegeixFix(R, "protocol", fitxer, MIDA_PROTOCOL).c_str(), MIDA_PROTOCOL);
        CopiaCadenaAcotada(rec->aplicationProfile, LlegeixFix(R, "aplicationProfile", fitxer, MIDA_APLICATION_PROFILE).c_str(),
                           MIDA_APLICATION_PROFILE);
        bool memoria = true;
        for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
            if (!SlotUsat(idiomes, slot)) continue;
            std::string sufix = SufixSlot(idiomes, slot, flags_idioma);
            CopiaCadenaAcotada(rec->name[slot], LlegeixFix(R, "name" + sufix, fitxer, MIDA_NOM_RECURS).c_str(),
                               MIDA_NOM_RECURS);
            std::string d;
            if (LlegeixTextLlarg(R, "description" + sufix, fitxer, &d) && !EsTextBlanc(d.c_str()) &&
                !(rec->description.text[slot] = strdup(d.c_str())))
                memoria = false;
        }
        if (!memoria) {
            // The range includes position presos, the resource being read, because some of its
            // descriptions may already be allocated.
            for (uint32_t i = 0; i <= presos; i++) AlliberaRecursEnLinia(&a[i]);
            free(a);
            MostraMissatgeErrorId(264);
            return 17;
        }
        long long codi;
        bool pren = false;
        if (LlegeixEnter(LlegeixFix(R, "function", fitxer, 32, "0"), &codi)) {
            // A code outside the 32-bit range is passed as -1, because a plain cast could turn it
            // into a real one: 4294967297 would become 1.
            rec->function = (uint8_t)DonaIndexCI_OnLineFunctionCode(codi < INT32_MIN || codi > INT32_MAX ? -1 : (int32_t)codi);
            pren = RecursTeDades(rec);
        } else {
            // A function that is not a number discards this resource only; the others are still
            // read and the call ends with 16.
            MostraMissatgeErrorId(456, "function", R, fitxer);
            resultat = 16;
        }
        if (pren)
            presos++;
        else {
            AlliberaRecursEnLinia(rec);
            // The place will be used again, and language slots not in use are not written by the
            // next reading, so old names and freed description pointers must not stay in it.
            memset(rec, 0, sizeof *rec);
        }
    }
    if (!presos) {
        free(a);
        return resultat;
    }
    if (presos < presents.size())
        if (auto *r = (RECURS_EN_LINIA *)realloc(a, presos * sizeof(RECURS_EN_LINIA))) a = r;
    *recursos = a;
    *n = presos;
    return resultat;
}

// Without metadata only slot 0 is in use, which agrees with what SlotUsat answers for a null list.
bool SlotIdiomaUsat(const METADADES_CAPA *md, int slot)
{
    return !md ? slot == 0 : md->metadades.idiomes.idioma[slot].codi[0] != 0;
}

// A null result is meaningful to the readers and writers here: they take it as a single language
// slot with no suffix.
const IDIOMA_MD *IdiomesMD(const METADADES_CAPA *md)
{
    return md ? md->metadades.idiomes.idioma : nullptr;
}

// Returns 0, 16 for wrong values or 17 for lack of memory. The array pointers of o are
// overwritten, so it should come from InicialitzaOrganisme or hold no arrays. After a 16 or 17 it
// may be partly filled and own memory, which the caller has to release.
int LlegeixOrganisme(DADES_ORGANISME *o, const char *seccio, const char *fitxer, int rol_defecte,
                     const IDIOMA_MD *idiomes, int flags_idioma, int context_bd_documental, METADADES_CAPA *md,
                     uint32_t i_organisme, int *es_autor)
{
    (void)i_organisme;
    // Wrong values are noted and the reading goes on, so one pass can report several of them; lack
    // of memory returns at once.
    bool erroni = false;
    char defecte[16];
    // The default role is turned into the text of its code so that an absent key follows the same
    // path as a present one. EscriuOrganisme leaves the key out when the role is the default, so
    // both must be given the same one.
    Enter64ACadena(defecte, 3, DonaCodiCI_RoleCode(rol_defecte));
    long long codi;
    if (!LlegeixEnter(LlegeixFix(seccio, "role", fitxer, 32, defecte), &codi)) {
        MostraMissatgeErrorId(456, "role", seccio, fitxer);
        erroni = true;
    } else
        o->role = (uint8_t)DonaIndexCI_RoleCode(codi < INT32_MIN || codi > INT32_MAX ? -1 : (int32_t)codi);

    // An absent key gives the name of the section itself, so an ordinary party passes the
    // comparison with seccio further down.
    std::string origen = LlegeixFix(seccio, "origen", fitxer, 512, seccio);
    // The mark is accepted only in a documentary context and with metadata at hand. Otherwise it
    // falls through to the comparison with seccio, and is reported there as a wrong origin.
    if (origen == MARCA_BD_DOCUMENTAL && context_bd_documental && md) {
        if (o->role == ROL_AUTHOR_IDX) {
            // The caller is told through es_autor, and no other key of the section is read for
            // this party.
            if (es_autor) *es_autor = 1;
            o->DeBDDocumental = 1;
        } else {
            // The publisher comes from the documentary database, which this build does not hold: the
            // party cannot be taken. Any other role cannot come from it at all.
            if (o->role != ROL_PUBLISHER_IDX) MostraMissatgeErrorId(456, "origen", seccio, fitxer);
            erroni = true;
        }
        if (!erroni) o->NivellHerencia = 0;
        return erroni ? 16 : 0;
    }
    if (origen != seccio) {
        MostraMissatgeErrorId(456, "origen", seccio, fitxer);
        erroni = true;
    }
    CopiaCadenaAcotada(o->IndividualName, LlegeixFix(seccio, "IndividualName", fitxer, MIDA_NOM_ORGANISME).c_str(),
                       MIDA_NOM_ORGANISME);
    CopiaCadenaAcotada(o->PositionName, LlegeixFix(seccio, "PositionName", fitxer, MIDA_NOM_ORGANISME).c_str(),
                       MIDA_NOM_ORGANISME);
    CopiaCadenaAcotada(o->OrganisationName, LlegeixFix(seccio, "OrganisationName", fitxer, MIDA_NOM_ORGANISME).c_str(),
                       MIDA_NOM_ORGANISME);
    // The three readers fail only for lack of memory, and the first failure stops the chain, which
    // is why a false here ends in 17.
    bool ok = LlegeixNumeratsFix(seccio, "phoneVoice", fitxer, &o->phoneVoice, &o->nPhoneVoice) &&
              LlegeixNumeratsFix(seccio, "phoneFacsimile", fitxer, &o->phoneFacsimile, &o->nPhoneFacsimile) &&
              LlegeixLiniesAdreca(seccio, fitxer, o);
    if (ok) {
        CopiaCadenaAcotada(o->city, LlegeixFix(seccio, "city", fitxer, MIDA_CIUTAT).c_str(), MIDA_CIUTAT);
        CopiaCadenaAcotada(o->administrativeArea, LlegeixFix(seccio, "administrativeArea", fitxer, MIDA_CIUTAT).c_str(),
                           MIDA_CIUTAT);
        CopiaCadenaAcotada(o->postalCode, LlegeixFix(seccio, "postalCode", fitxer, MIDA_CODI_POSTAL).c_str(),
                           MIDA_CODI_POSTAL);
        CopiaCadenaAcotada(o->country, LlegeixFix(seccio, "country", fitxer, MIDA_CIUTAT).c_str(), MIDA_CIUTAT);
        ok = LlegeixNumeratsFix(seccio, "electronicMailAddress", fitxer, &o->electronicMailAddress,
                                &o->nElectronicMailAddress);
    }
    if (!ok) {
        MostraMissatgeErrorId(264);
        return 17;
    }
    int r = LlegeixRecursosEnLinia(&o->Recursos, &o->nRecursos, seccio, fitxer, idiomes, flags_idioma);
    // 17 is 0x11 and has both bits, so the memory bit is tested first; 16 has only the second, and
    // the texts below are still read.
    if (r & 1) return 17;
    if (r & 0x10) erroni = true;
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!SlotUsat(idiomes, slot)) continue;
        std::string sufix = SufixSlot(idiomes, slot, flags_idioma);
        for (TEXT_4_LLENGUES *t : {&o->hoursOfService, &o->contactInstructions}) {
            std::string v;
            if (!LlegeixTextLlarg(seccio, (t == &o->hoursOfService ? "hoursOfService" : "contactInstructions") + sufix,
                                  fitxer, &v))
                continue;
            // A text already in the slot is replaced, or removed if the key is present but empty;
            // an absent key leaves it as it was. The pointer is cleared at once so that a failed
            // strdup does not leave it on freed memory.
            free(t->text[slot]);
            t->text[slot] = nullptr;
            // A blank key is no text: the writer leaves an empty one out, and it must read back the same.
            if (v.empty()) continue;
            if (!(t->text[slot] = strdup(v.c_str()))) {
                MostraMissatgeErrorId(264);
                return 17;
            }
        }
    }
    if (erroni) return 16;
    o->NivellHerencia = 0;
    return 0;
}

// Makes the section match the party: fields with a value are written and the keys of blank ones
// deleted, so nothing of an earlier party is left to be read. The language list and flags must be
// those used for reading.
int EscriuOrganisme(const DADES_ORGANISME *o, const char *seccio, const char *fitxer, int rol_defecte,
                    const IDIOMA_MD *idiomes, int flags_idioma)
{
    char rol[16] = "";
    // The code is written with at least three digits, so 5 becomes "005". For the default role rol
    // stays empty and the key is deleted.
    if (o->role != rol_defecte) snprintf(rol, sizeof rol, "%03d", DonaCodiCI_RoleCode(o->role));
    EscriuOEsborra(seccio, "role", rol, fitxer);
    if (o->DeBDDocumental) {
        EscriuCadenaINI(seccio, "origen", MARCA_BD_DOCUMENTAL, fitxer);
        // A party from the documentary database keeps only its role and mark here;
        // LlegeixOrganisme returns before reading names or resources, so these are removed.
        for (const char *clau : {"IndividualName", "PositionName", "OrganisationName"})
            EscriuOEsborra(seccio, clau, nullptr, fitxer);
        for (uint32_t m = 1; HiHaSeccioINI(SeccioRecurs(seccio, m).c_str(), fitxer); m++)
            if (!EscriuCadenaINI(SeccioRecurs(seccio, m).c_str(), nullptr, nullptr, fitxer)) break;
        return 0;
    }
    // Without this key the reader assumes the party's own section, so a mark left from before
    // would change how the party is read.
    EscriuOEsborra(seccio, "origen", nullptr, fitxer);
    EscriuOEsborra(seccio, "IndividualName", o->IndividualName, fitxer);
    EscriuOEsborra(seccio, "PositionName", o->PositionName, fitxer);
    EscriuOEsborra(seccio, "OrganisationName", o->OrganisationName, fitxer);
    // A null array counts as 0 values, so the function that fetches them is never called on it,
    // and the numbered keys already in the file are deleted.
    EscriuNumerats(seccio, "phoneVoice", fitxer, o->phoneVoice ? o->nPhoneVoice : 0,
                   [](const DADES_ORGANISME *p, uint32_t i) -> const char * { return p->phoneVoice[i]; }, o);
    EscriuNumerats(seccio, "phoneFacsimile", fitxer, o->phoneFacsimile ? o->nPhoneFacsimile : 0,
                   [](const DADES_ORGANISME *p, uint32_t i) -> const char * { return p->phoneFacsimile[i]; }, o);
    EscriuNumerats(seccio, "deliveryPoint", fitxer, o->deliveryPoint ? o->nDeliveryPoint : 0,
                   [](const DADES_ORGANISME *p, uint32_t i) -> const char * { return p->deliveryPoint[i]; }, o);
    EscriuOEsborra(seccio, "city", o->city, fitxer);
    EscriuOEsborra(seccio, "administrativeArea", o->administrativeArea, fitxer);
    EscriuOEsborra(seccio, "postalCode", o->postalCode, fitxer);
    EscriuOEsborra(seccio, "country", o->country, fitxer);
    EscriuNumerats(seccio, "electronicMailAddress", fitxer, o->electronicMailAddress ? o->nElectronicMailAddress : 0,
                   [](const DADES_ORGANISME *p, uint32_t i) -> const char * { return p->electronicMailAddress[i]; }, o);
    uint32_t n = o->Recursos ? o->nRecursos : 0;
    EscriuOEsborra(seccio, "n_onlineResource", n ? std::to_string(n).c_str() : nullptr, fitxer);
    for (uint32_t m = 1; m <= n; m++) {
        const RECURS_EN_LINIA &r = o->Recursos[m - 1];
        std::string s = SeccioRecurs(seccio, m);
        const char *R = s.c_str();
        EscriuOEsborra(R, "linkage", r.linkage, fitxer);
        EscriuOEsborra(R, "protocol", r.protocol, fitxer);
        EscriuOEsborra(R, "aplicationProfile", r.aplicationProfile, fitxer);
        for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
            if (!SlotUsat(idiomes, slot)) continue;
            std::string sufix = SufixSlot(idiomes, slot, flags_idioma);
            EscriuOEsborra(R, "name" + sufix, r.name[slot], fitxer);
            // The false keeps a description made only of blanks instead of deleting its key.
            EscriuOEsborra(R, "description" + sufix, r.description.text[slot], fitxer, false);
        }
        char funcio[16] = "";
        if (r.function) snprintf(funcio, sizeof funcio, "%03d", DonaCodiCI_OnLineFunctionCode(r.function));
        EscriuOEsborra(R, "function", funcio, fitxer);
    }
    // Sections are numbered from 1 without gaps when written, so any left from a longer list start
    // at n + 1; the loop stops at the first number that is missing.
    for (uint32_t m = n + 1; HiHaSeccioINI(SeccioRecurs(seccio, m).c_str(), fitxer); m++)
        if (!EscriuCadenaINI(SeccioRecurs(seccio, m).c_str(), nullptr, nullptr, fitxer)) break;
    bool ok = true;
    // All the suffix forms are deleted before the current ones are written, since the languages or
    // the flag for slot 0 may have changed: going from "hoursOfService" to "hoursOfService_cat"
    // would otherwise leave both. The order matters, as clearing afterwards would delete the new
    // texts.
    for (const char *base : {"hoursOfService", "contactInstructions"})
        for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"})
            ok &= EscriuOEsborra(seccio, std::string(base) + sufix, nullptr, fitxer);
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!SlotUsat(idiomes, slot)) continue;
        std::string sufix = SufixSlot(idiomes, slot, flags_idioma);
        ok &= EscriuOEsborra(seccio, "hoursOfService" + sufix, o->hoursOfService.text[slot], fitxer, false);
        ok &= EscriuOEsborra(seccio, "contactInstructions" + sufix, o->contactInstructions.text[slot], fitxer, false);
    }
    return ok ? 0 : 1;
}

// ---- Copies, comparisons, order ----

void AlliberaRecursEnLinia(RECURS_EN_LINIA *recurs)
{
    // Only the description texts are released; the record belongs to its array, and whoever reuses
    // it must clear it.
    if (recurs) AlliberaText4Llengues(&recurs->description);
}

int CopiaRecursEnLinia(const RECURS_EN_LINIA *origen, RECURS_EN_LINIA *desti)
{
    memcpy(desti, origen, sizeof *desti);
    // memcpy has also copied the pointers to the source's texts. They are cleared before the real
    // copy so that the two records never own the same strings, even if that copy fails.
    memset(&desti->description, 0, sizeof desti->description);
    return CopiaText4Llengues(&desti->description, &origen->description);
}

// Returns 0 for equal and nonzero for different; it gives no order, so it cannot be used to sort.
int ComparaRecursEnLinia(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b)
{
    if (strcmp(a->linkage, b->linkage) || strcmp(a->protocol, b->protocol) ||
        strcmp(a->aplicationProfile, b->aplicationProfile))
        return 1;
    for (int i = 0; i < 4; i++)
        if (strcmp(a->name[i], b->name[i])) return 1;
    return ComparaText4Llengues(&a->description, &b->description) || a->function != b->function;
}

// Running totals: CopiaOrganisme adds to copies, and ComparaOrganismesPerOrdenar adds to
// comparacions at each call made while sorting.
COMPTADORS_ORGANISMES ComptadorsOrganismes;

// Makes a full copy: fixed fields through memcpy, then a new block for each array and text. The
// destination is treated as raw memory, so anything it owned must be released before the call. On
// failure it is emptied and 1 is returned.
int CopiaOrganisme(const DADES_ORGANISME *origen, DADES_ORGANISME *desti)
{
    ComptadorsOrganismes.copies++;
    memcpy(desti, origen, sizeof *desti);
    // Nothing of the source is shared, even when a copy below fails.
    desti->phoneVoice = nullptr;
    desti->phoneFacsimile = nullptr;
    desti->deliveryPoint = nullptr;
    desti->electronicMailAddress = nullptr;
    desti->Recursos = nullptr;
    // These two counts start at 0 and grow with the loops below, so if a copy fails they do not
    // claim entries that were never reached.
    desti->nDeliveryPoint = desti->nRecursos = 0;
    memset(&desti->hoursOfService, 0, sizeof desti->hoursOfService);
    memset(&desti->contactInstructions, 0, sizeof desti->contactInstructions);
    bool ok = DuplicaArrayMD(&desti->phoneVoice, origen->phoneVoice, origen->nPhoneVoice) &&
              DuplicaArrayMD(&desti->phoneFacsimile, origen->phoneFacsimile, origen->nPhoneFacsimile) &&
              DuplicaArrayMD(&desti->electronicMailAddress, origen->electronicMailAddress,
                             origen->nElectronicMailAddress);
    // The counts came over with memcpy and must not stay above 0 without an array, whether the
    // source had none, the copy failed or the chain stopped before it.
    if (!desti->phoneVoice) desti->nPhoneVoice = 0;
    if (!desti->phoneFacsimile) desti->nPhoneFacsimile = 0;
    if (!desti->electronicMailAddress) desti->nElectronicMailAddress = 0;
    if (ok && origen->nDeliveryPoint && origen->deliveryPoint) {
        desti->deliveryPoint = (char **)calloc(origen->nDeliveryPoint, sizeof(char *));
        ok = desti->deliveryPoint != nullptr;
        // A null line in the source stays null in the copy, as calloc left it, and keeps its
        // position.
        for (uint32_t i = 0; ok && i < origen->nDeliveryPoint; i++, desti->nDeliveryPoint++)
            if (origen->deliveryPoint[i] && !(desti->deliveryPoint[i] = strdup(origen->deliveryPoint[i]))) ok = false;
        if (!ok) MostraErrorMancaMemoria();
    }
    if (ok && origen->nRecursos && origen->Recursos) {
        desti->Recursos = (RECURS_EN_LINIA *)calloc(origen->nRecursos, sizeof(RECURS_EN_LINIA));
        if (!desti->Recursos) MostraErrorMancaMemoria();
        ok = desti->Recursos != nullptr;
        // The count also goes up after a failed copy, so a resource copied in part is counted when
        // the party is emptied below.
        for (uint32_t i = 0; ok && i < origen->nRecursos; i++, desti->nRecursos++)
            if (CopiaRecursEnLinia(&origen->Recursos[i], &desti->Recursos[i])) ok = false;
    }
    if (ok && (CopiaText4Llengues(&desti->hoursOfService, &origen->hoursOfService) ||
               CopiaText4Llengues(&desti->contactInstructions, &origen->contactInstructions)))
        ok = false;
    if (!ok) {
        BuidaContacteOrganisme(desti);
        return 1;
    }
    return 0;
}

// On failure the list already made stays with the caller, who must release it: if the third of
// five copies fails, *n_desti is 2 and the result is 1. An empty source gives a null list and 0.
int CopiaLlistaOrganismes(const DADES_ORGANISME *origen, uint32_t n, DADES_ORGANISME **desti, uint32_t *n_desti)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!n || !origen) return 0;
    DADES_ORGANISME *llista = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
    if (!llista) {
        MostraErrorMancaMemoria();
        return 1;
    }
    *desti = llista;
    for (uint32_t i = 0; i < n; i++) {
        if (CopiaOrganisme(&origen[i], &llista[i])) return 1;
        (*n_desti)++;
    }
    return 0;
}

namespace {

// n serves for both arrays, so the callers check that the two counts are equal before calling.
template <size_t N> int ComparaTextos(const char (*a)[N], const char (*b)[N], uint32_t n)
{
    if (!a || !b) return 0;
    for (uint32_t i = 0; i < n; i++)
        if (strcmp(a[i], b[i])) return 1;
    return 0;
}

} // namespace

int ComparaOrganisme(const DADES_ORGANISME *a, const DADES_ORGANISME *b, int flags)
{
    // Two null parties are equal; a null one differs from any other.
    if (!a || !b) return a != b;
    if (a->role != b->role || a->DeBDDocumental != b->DeBDDocumental || strcmp(a->IndividualName, b->IndividualName) ||
        strcmp(a->PositionName, b->PositionName) || strcmp(a->OrganisationName, b->OrganisationName))
        return 1;
    // Flag 0x10000 leaves the inheritance level out, for callers that care only about the content.
    if (!(flags & 0x10000) && a->NivellHerencia != b->NivellHerencia) return 1;
    if (a->nPhoneVoice != b->nPhoneVoice || ComparaTextos(a->phoneVoice, b->phoneVoice, a->nPhoneVoice)) return 1;
    if (a->nPhoneFacsimile != b->nPhoneFacsimile ||
        ComparaTextos(a->phoneFacsimile, b->phoneFacsimile, a->nPhoneFacsimile))
        return 1;
    if (a->nDeliveryPoint != b->nDeliveryPoint) return 1;
    if (a->deliveryPoint || b->deliveryPoint)
        for (uint32_t i = 0; i < a->nDeliveryPoint; i++)
            if (TextsDiferents(a->deliveryPoint ? a->deliveryPoint[i] : nullptr,
                                    b->deliveryPoint ? b->deliveryPoint[i] : nullptr))
                return 1;
    if (strcmp(a->city, b->city) || strcmp(a->administrativeArea, b->administrativeArea) ||
        strcmp(a->postalCode, b->postalCode) || strcmp(a->country, b->country))
        return 1;
    if (a->nElectronicMailAddress != b->nElectronicMailAddress ||
        ComparaTextos(a->electronicMailAddress, b->electronicMailAddress, a->nElectronicMailAddress))
        return 1;
    if (a->nRecursos != b->nRecursos) return 1;
    if (a->nRecursos && (!a->Recursos) != (!b->Recursos)) return 1;
    for (uint32_t i = 0; a->Recursos && b->Recursos && i < a->nRecursos; i++)
        if (ComparaRecursEnLinia(&a->Recursos[i], &b->Recursos[i])) return 1;
    return ComparaText4Llengues(&a->hoursOfService, &b->hoursOfService) ||
           ComparaText4Llengues(&a->contactInstructions, &b->contactInstructions);
}

// Parties are compared position by position, so two lists with the same parties in different order
// are different unless sorted first.
int ComparaLlistaOrganismes(const DADES_ORGANISME *a, uint32_t na, const DADES_ORGANISME *b, uint32_t nb, int flags)
{
    if (na != nb) return 1;
    for (uint32_t i = 0; i < na; i++)
        if (ComparaOrganisme(&a[i], &b[i], flags)) return 1;
    return 0;
}

// Orders by role index, then by organisation, individual and position names, compared byte by
// byte. A 0 means only that these four agree: the rest of the party may differ, which is why the
// sorts here are stable.
int ComparaOrganismesPerOrdenar(const DADES_ORGANISME *a, const DADES_ORGANISME *b)
{
    ComptadorsOrganismes.comparacions++;
    if (a->role != b->role) return a->role < b->role ? -1 : 1;
    if (int c = strcmp(a->OrganisationName, b->OrganisationName)) return c;
    if (int c = strcmp(a->IndividualName, b->IndividualName)) return c;
    return strcmp(a->PositionName, b->PositionName);
}

// Adds a copy of the party and keeps the list in order. *llista may be null when *n is 0. The
// party must not be an element of the list itself, because realloc may move the block before it is
// copied.
int AfegeixOrganismeALlista(DADES_ORGANISME **llista, uint32_t *n, const DADES_ORGANISME *organisme)
{
    if (!llista || !n || !organisme) return 1;
    // The result goes to a separate pointer so that a failed realloc leaves the caller's list as
    // it was.
    DADES_ORGANISME *nova = (DADES_ORGANISME *)realloc(*llista, (*n + 1) * sizeof(DADES_ORGANISME));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *llista = nova;
    memset(&nova[*n], 0, sizeof *nova);
    // If the copy fails *n does not change: the list has a spare place at the end and its parties
    // are intact.
    if (CopiaOrganisme(organisme, &nova[*n])) return 1;
    (*n)++;
    // The new party is last before sorting, so it ends up after those with the same role and
    // names.
    std::stable_sort(nova, nova + *n, [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) {
        return ComparaOrganismesPerOrdenar(&a, &b) < 0;
    });
    return 0;
}

int OrdenaLlistaOrganismes(DADES_ORGANISME *llista, uint32_t n)
{
    if (!llista || n < 2) return 0;
    // The records are large: the order is found on indices, then each record is moved once.
    std::vector<uint32_t> ordre(n);
    for (uint32_t i = 0; i < n; i++) ordre[i] = i;
    // With roles 5, 2 and 2 the indices become 1, 2, 0: the two equal parties keep their order.
    std::stable_sort(ordre.begin(), ordre.end(), [llista](uint32_t a, uint32_t b) {
        return ComparaOrganismesPerOrdenar(&llista[a], &llista[b]) < 0;
    });
    DADES_ORGANISME *ordenada = (DADES_ORGANISME *)malloc((size_t)n * sizeof(DADES_ORGANISME));
    if (!ordenada) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The records move with their pointers, so the arrays and texts change place without being
    // duplicated. That is why ordenada is freed below without releasing what its records point to.
    for (uint32_t i = 0; i < n; i++) memcpy(&ordenada[i], &llista[ordre[i]], sizeof *ordenada);
    memcpy(llista, ordenada, (size_t)n * sizeof(DADES_ORGANISME));
    free(ordenada);
    return 0;
}

// True for a party as InicialitzaOrganisme leaves it. A known role alone makes it not empty, while
// the inheritance level is not looked at. The pointer must not be null.
int EsOrganismeBuit(const DADES_ORGANISME *o)
{
    return o->role == ROL_ORGANISME_DESCONEGUT && !o->DeBDDocumental && !o->IndividualName[0] && !o->PositionName[0] &&
                   !o->OrganisationName[0] && !o->nPhoneVoice && !o->nPhoneFacsimile && !o->nDeliveryPoint &&
                   !o->city[0] && !o->administrativeArea[0] && !o->postalCode[0] && !o->country[0] &&
                   !o->nElectronicMailAddress && !o->nRecursos && EsText4LlenguesBuit(&o->hoursOfService) &&
                   EsText4LlenguesBuit(&o->contactInstructions)
               ? 1
               : 0;
}
