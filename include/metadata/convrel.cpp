// The metadata languages of a REL, the hierarchy-level keys, the metadata version and the small reading
// and writing helpers that every metadata section follows.
#include "metadata/convrel.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "rel/codisiso.h"
#include "metadata/copiamd.h"
#include "metadata/idiomes.h"

namespace {

// Reads the comma-separated language codes of a REL into a fixed set of slots, chooses the slot to
// display, and writes the codes back. Catalan, Spanish and English each have an index saying which
// slot holds them, and a fourth index serves one further language. The language list of the
// metadata is separate: it lives on the heap and is aligned with the slots by appending missing
// codes and moving entries. The remaining functions write hierarchy levels and the metadata
// version, allocate the component blocks, and offer to replace a level's languages with those of
// the multiseries.
const char *const kClauMDIdiom = "MDIdiom";

// Splits at each comma and trims the pieces. Empty pieces are kept, so "cat,,eng" gives three, and
// callers must skip them. An empty text still gives one piece, so the result is never an empty
// vector.
std::vector<std::string> PartsPerComes(const char *valor)
{
    std::vector<std::string> parts;
    std::string v = valor;
    size_t inici = 0;
    for (;;) {
        size_t coma = v.find(',', inici);
        parts.push_back(RetallaBlancs(v.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici)));
        if (coma == std::string::npos) break;
        inici = coma + 1;
    }
    return parts;
}

bool EsCodiPropi(const char *c)
{
    return !strcmp(c, "cat") || !strcmp(c, "spa") || !strcmp(c, "eng");
}

// Picks the column of the language table that holds names in the interface language, with English
// for any other interface.
const char *CampNomIdiomaInterficie(void)
{
    switch (DonaIdiomaTaulesStb()) {
    case IDIOMA_CATALA: return "NOM_CA";
    case IDIOMA_CASTELLA: return "NOM_ES";
    default: return "NOM_US";
    }
}

// The name of one of the three own languages when the table does not give it: the language's own name
// as its message table has it.
void NomIdiomaPropi(const char *codi, char *nom, size_t mida)
{
    int idioma = !strcmp(codi, "cat") ? IDIOMA_CATALA : !strcmp(codi, "spa") ? IDIOMA_CASTELLA : IDIOMA_ANGLES;
    const char *t = stb(0, 8039, idioma);
    CopiaCadenaAcotada(nom, t ? t : codi, mida);
}

// Returns the address of the index so that the caller can assign the slot through it. Any text
// other than the three own codes selects slot_altre; LlegeixMDIdiom passes an empty text for this
// purpose.
int32_t *IndexDeCodi(IDIOMES_METADADES *i, const char *codi)
{
    if (!strcmp(codi, "cat")) return &i->slot_catala;
    if (!strcmp(codi, "spa")) return &i->slot_castella;
    if (!strcmp(codi, "eng")) return &i->slot_angles;
    return &i->slot_altre;
}

// Chooses in order: the configured language, the interface language, then slot 0. If the
// configuration says "spa" but the record holds only Catalan and English, an English interface
// shows the English slot.
void TriaSlotMostrat(IDIOMES_METADADES *i)
{
    i->slot_per_defecte = SLOT_IDIOMA_ABSENT;
    char valor[16] = "";
    if (NomFitxerParametres)
        LlegeixCadenaINICorporativa("CONFIG_METADATA", "IdiomaMostrar", "", valor, sizeof valor, NomFitxerParametres, 0);
    TreuBlancsExtrems(valor);
    int32_t slot = SLOT_IDIOMA_ABSENT;
    if (!_stricmp(valor, "cat")) slot = i->slot_catala;
    else if (!_stricmp(valor, "spa")) slot = i->slot_castella;
    else if (!_stricmp(valor, "eng")) slot = i->slot_angles;
    else if (!_stricmp(valor, "alt")) slot = i->slot_altre;
    // Reached both when nothing valid is configured and when the configured language is absent
    // from this record.
    if (slot == SLOT_IDIOMA_ABSENT) {
        switch (DonaIdiomaTaulesStb()) {
        case IDIOMA_CATALA: slot = i->slot_catala; break;
        case IDIOMA_CASTELLA: slot = i->slot_castella; break;
        case IDIOMA_ANGLES: slot = i->slot_angles; break;
        default: break;
        }
    }
    // Callers use the result as a slot index, so the absent marker is replaced by 0 even when no
    // language was read.
    i->slot_per_defecte = slot == SLOT_IDIOMA_ABSENT ? 0 : slot;
}

} // namespace

// The default is applied twice: by the INI read for a missing key, and after trimming for a key
// that holds only blanks. A null default means an empty result.
void LlegeixClauMD(const char *rel, const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                   uint32_t mida)
{
    LlegeixCadenaINI(seccio, clau, per_defecte ? per_defecte : "", buffer, mida, rel);
    TreuBlancsExtrems(buffer);
    if (!buffer[0] && per_defecte) CopiaCadenaAcotada(buffer, per_defecte, mida);
}

// Resolves a path against the directory of the REL, not the current directory. If composing fails
// the value comes back unchanged; if only the absolute form fails, the composed path is returned.
std::string CamiAbsolutDesDeRelMD(const char *rel, const char *valor)
{
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, valor, sizeof cami);
    const std::string dir = DonaDirectoriFitxer(rel);
    if (!ComposaCamiFitxer(dir.c_str(), cami, true)) return valor;
    char abs[MAX_PATH];
    return DonaCamiAbsolut(abs, cami) ? abs : cami;
}

void MostraValorErroniMD(const char *valor, const char *clau, const char *seccio, const char *rel)
{
    MostraMissatgeErrorId(398, valor ? valor : "", clau, seccio, rel ? rel : "");
}

// Matches the whole text, ignoring case, so a longer text that merely contains one of these words
// does not count. Null gives 0.
int EsTextDesconegut(const char *text)
{
    if (!text) return 0;
    static const char *const paraules[] = {"unknown", "desconegut", "desconeguda", "desconegudes", "unspecified"};
    for (const char *p : paraules)
        if (!_stricmp(text, p)) return 1;
    return 0;
}

// Fills the slots in the order of the key. If the table resolves every code, "cat,fra,eng" sets
// slot_catala to 0, slot_altre to 1 and slot_angles to 2, and leaves slot_castella absent. An
// empty key or an unavailable table keeps the languages already in the record. The displayed slot
// is recalculated in every case, and the function always returns 0.
int LlegeixMDIdiom(const char *rel, IDIOMES_METADADES *idiomes)
{
    char valor[512];
    LlegeixClauMD(rel, SECCIO_METADADES_REL, kClauMDIdiom, "", valor, sizeof valor);
    if (valor[0] && ObreTaulaIdiomes() == 0) {
        const char *camp_nom = CampNomIdiomaInterficie();
        // The slots are filled afresh; they keep what they held when no item is taken.
        IDIOMES_METADADES nou = {};
        // Zeroed indexes would point at slot 0, so each must be marked absent explicitly.
        nou.slot_catala = nou.slot_castella = nou.slot_angles = nou.slot_altre = SLOT_IDIOMA_ABSENT;
        nou.slot_per_defecte = idiomes->slot_per_defecte;
        int32_t comptador = 0;
        for (const std::string &part : PartsPerComes(valor)) {
            if (comptador >= N_IDIOMES_MD) break;
            if (part.empty()) continue;
            char item[MIDA_CODI_IDIOMA_MD * 4];
            CopiaCadenaAcotada(item, part.c_str(), sizeof item);
            bool propi = EsCodiPropi(item);
            if (!propi) {
                NormalitzaCodiIdioma(item);
                // There is room for one language besides the three own ones: in "fra,deu" the
                // second is passed over without a message. A code the table rejects does not use
                // up the place, because the index is set only on acceptance.
                if (nou.slot_altre != SLOT_IDIOMA_ABSENT) continue;
            }
            char codi[MIDA_CODI_IDIOMA_MD], nom[MIDA_NOM_IDIOMA_MD];
            // A code missing from the table is reported and dropped, unless it is one of the own
            // three, which keep their code and take their name from the message table.
            if (!CercaCodiTaulaIdiomes(item, camp_nom, codi, sizeof codi, nom, sizeof nom)) {
                if (!propi) {
                    MostraValorErroniMD(item, kClauMDIdiom, SECCIO_METADADES_REL, rel);
                    continue;
                }
                CopiaCadenaAcotada(codi, item, sizeof codi);
                NomIdiomaPropi(item, nom, sizeof nom);
            }
            bool repetit = false;
            for (int32_t k = 0; k < comptador; k++)
                if (!_stricmp(nou.idioma[k].codi, codi)) repetit = true;
            // Compared by the code the lookup returned rather than by the text typed, so two
            // spellings resolved to the same code occupy one slot.
            if (repetit) continue;
            CopiaCadenaAcotada(nou.idioma[comptador].codi, codi, MIDA_CODI_IDIOMA_MD);
            CopiaCadenaAcotada(nou.idioma[comptador].nom, nom, MIDA_NOM_IDIOMA_MD);
            *IndexDeCodi(&nou, propi ? item : "") = comptador;
            comptador++;
        }
        if (comptador) *idiomes = nou;
    }
    TriaSlotMostrat(idiomes);
    return 0;
}

// Frees the previous list before reading, so the caller must replace its pointer with the result,
// even when that is null. Null with a count of 0 means an empty key, an unavailable table, no
// valid code or no memory. The returned array belongs to the caller.
IDIOMA_DADES *LlegeixLlistaIdiomes(uint32_t *n, IDIOMA_DADES *anterior, const char *seccio, const char *clau,
                                   const char *rel)
{
    *n = 0;
    free(anterior);
    char valor[512];
    LlegeixClauMD(rel, seccio, clau, "", valor, sizeof valor);
    if (!valor[0] || ObreTaulaIdiomes() != 0) return nullptr;
    std::vector<std::string> parts = PartsPerComes(valor);
    // One element per piece is an upper bound, since empty, unknown and repeated codes are dropped
    // later and k never exceeds it.
    IDIOMA_DADES *llista = (IDIOMA_DADES *)calloc(parts.size(), sizeof(IDIOMA_DADES));
    if (!llista) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    const char *camp_nom = CampNomIdiomaInterficie();
    uint32_t k = 0;
    for (const std::string &part : parts) {
        if (part.empty()) continue;
        char item[MIDA_CODI_IDIOMA_MD * 4];
        CopiaCadenaAcotada(item, part.c_str(), sizeof item);
        char codi[MIDA_CODI_IDIOMA_MD], nom[MIDA_NOM_IDIOMA_MD];
        // The three own codes are accepted without a lookup; others are normalised and must be
        // found in the table.
        if (!EsCodiPropi(item)) {
            NormalitzaCodiIdioma(item);
            if (!CercaCodiTaulaIdiomes(item, camp_nom, codi, sizeof codi, nom, sizeof nom)) {
                MostraValorErroniMD(item, clau, seccio, rel);
                continue;
            }
        } else
            CopiaCadenaAcotada(codi, item, sizeof codi);
        bool repetit = false;
        for (uint32_t j = 0; j < k; j++)
            if (!_stricmp(llista[j].codi, codi)) repetit = true;
        if (!repetit) CopiaCadenaAcotada(llista[k++].codi, codi, MIDA_CODI_IDIOMA_MD);
    }
    if (!k) {
        free(llista);
        return nullptr;
    }
    *n = k;
    return llista;
}

// Moves one entry and shifts those between the two positions, keeping their order: moving 3 to 1
// turns A,B,C,D into A,D,B,C. An index outside the list returns 1 and changes nothing.
int MouIdiomaLlista(SECCIO_METADADES *s, uint32_t de, uint32_t a)
{
    if (de >= s->nLanguage || a >= s->nLanguage) return 1;
    IDIOMA_DADES item = s->language[de];
    // The entry was saved first because the shift overwrites its place. Source and destination
    // overlap, so memmove is required.
    if (de < a) memmove(&s->language[de], &s->language[de + 1], (a - de) * sizeof item);
    else if (de > a) memmove(&s->language[a + 1], &s->language[a], (de - a) * sizeof item);
    s->language[a] = item;
    return 0;
}

// Works in two passes: first it appends the slot codes missing from the list, then it brings them
// to the front in slot order. With slots cat,eng the list fra,eng,cat becomes cat,fra,eng and then
// cat,eng,fra.
int OrdenaIdiomesMetadades(METADADES_CAPA *md)
{
    SECCIO_METADADES *s = &md->metadades;
    IDIOMES_METADADES *i = &s->idiomes;
    for (int32_t slot : {i->slot_catala, i->slot_castella, i->slot_angles, i->slot_altre}) {
        if (slot < 0 || slot >= N_IDIOMES_MD || !i->idioma[slot].codi[0]) continue;
        bool hi_es = false;
        for (uint32_t k = 0; k < s->nLanguage; k++)
            if (!strcmp(s->language[k].codi, i->idioma[slot].codi)) hi_es = true;
        if (hi_es) continue;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid and still owned by the record. Codes appended in earlier rounds stay in the list.
        IDIOMA_DADES *nova = (IDIOMA_DADES *)realloc(s->language, (s->nLanguage + 1) * sizeof(IDIOMA_DADES));
        if (!nova) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        s->language = nova;
        memset(&nova[s->nLanguage], 0, sizeof *nova);
        CopiaCadenaAcotada(nova[s->nLanguage++].codi, i->idioma[slot].codi, MIDA_CODI_IDIOMA_MD);
    }
    // Slot k's code goes to position k; the others keep their relative order.
    for (uint32_t k = 0; k < N_IDIOMES_MD && k < s->nLanguage; k++) {
        // Slots are filled from the start without gaps, so the first empty one ends the pass.
        if (!i->idioma[k].codi[0]) break;
        for (uint32_t p = 0; p < s->nLanguage; p++)
            if (!strcmp(s->language[p].codi, i->idioma[k].codi)) {
                MouIdiomaLlista(s, p, k);
                break;
            }
    }
    return 0;
}

// Joins the codes with bare commas, the form PartsPerComes splits. The caller must free the text;
// null is returned for an empty list or when memory runs out.
char *DonaTextLlistaIdiomes(uint32_t n, const IDIOMA_DADES *codis)
{
    if (!n || !codis) return nullptr;
    std::string t;
    for (uint32_t k = 0; k < n; k++) {
        if (k) t += ',';
        t += codis[k].codi;
    }
    return strdup(t.c_str());
}

int EscriuMDIdiom(const char *rel, const METADADES_CAPA *md)
{
    std::string t;
    for (const IDIOMA_MD &i : md->metadades.idiomes.idioma) {
        if (!i.codi[0]) continue;
        if (!t.empty()) t += ',';
        t += i.codi;
    }
    return EscriuClauMD(rel, SECCIO_METADADES_REL, kClauMDIdiom, t.c_str());
}

// Returns a static buffer that the next call overwrites, so a caller needing two lists must copy
// the first before asking for the second.
const char *DonaTextIdiomesMDIdiom(const IDIOMES_METADADES *idiomes)
{
    static char text[N_IDIOMES_MD * (MIDA_CODI_IDIOMA_MD + 2)];
    text[0] = 0;
    for (int k = 0; k < N_IDIOMES_MD && idiomes->idioma[k].codi[0]; k++) {
        if (k) strcat(text, ", ");
        strcat(text, idiomes->idioma[k].codi);
    }
    return text;
}

// A language the record lacks, or an interface language outside these three, falls back to the
// slot picked by TriaSlotMostrat.
int DonaSlotIdiomaInterficie(const METADADES_CAPA *md, int idioma)
{
    const IDIOMES_METADADES &i = md->metadades.idiomes;
    int32_t slot = SLOT_IDIOMA_ABSENT;
    if (idioma == IDIOMA_CATALA) slot = i.slot_catala;
    else if (idioma == IDIOMA_ANGLES) slot = i.slot_angles;
    else if (idioma == IDIOMA_CASTELLA) slot = i.slot_castella;
    return slot == SLOT_IDIOMA_ABSENT ? i.slot_per_defecte : slot;
}

int EscriuNivellJerarquic(const char *rel, const METADADES_CAPA *md)
{
    char codi[8] = "";
    // The dataset level is written as an empty value. Others are written as their ISO code padded
    // to three digits, so 5 becomes "005".
    if (md->hierarchyLevel != MD_SCOPE_DATASET) snprintf(codi, sizeof codi, "%03d", DonaCodiISODIndex(md->hierarchyLevel, MD_ScopeCode, N_MD_ScopeCode, MD_SCOPE_DATASET));
    int r = EscriuClauMD(rel, SECCIO_METADADES_REL, "hierarchyLevel", codi);
    const char *nom = md->hierarchyLevelName >= 1 && md->hierarchyLevelName <= 6
                          ? NomsNivellJerarquic[md->hierarchyLevelName]
                          : "";
    // The name is written even if writing the code returned nonzero, and the two results are
    // combined so that neither is lost. Name indexes outside 1 to 6 write an empty value.
    return EscriuClauMD(rel, SECCIO_METADADES_REL, "hierarchyLevelName", nom) | r;
}

// Returns 1 on success and 0 on failure, unlike most functions here. The subversion is not
// attempted when the version could not be written.
int EscriuVersioMetadades(const char *rel)
{
    if (!EscriuCadenaINI(SECCIO_VERSIO_REL, "VersMetaDades", "5", rel)) return 0;
    return EscriuCadenaINI(SECCIO_VERSIO_REL, "SubVersMetaDades", "0", rel) ? 1 : 0;
}

// Allocates both blocks or neither: the record's pointers are assigned only once both allocations
// succeed. Repeating the call is harmless when both exist. The zeroed names start empty, which is
// how ComprovaIdiomesNivellsJerarquics recognises that there is no multiseries.
int CreaBlocsJerarquia(METADADES_CAPA *md)
{
    if (md->NomsComponents && md->Components) return 0;
    char(*noms)[MIDA_CAMI_MD] = (char(*)[MIDA_CAMI_MD])calloc(N_COMPONENTS_MD, MIDA_CAMI_MD);
    METADADES_CAPA *components = (METADADES_CAPA *)calloc(N_COMPONENTS_MD, sizeof(METADADES_CAPA));
    if (!noms || !components) {
        free(noms);
        free(components);
        MostraMissatgeErrorId(264);
        return 1;
    }
    md->NomsComponents = noms;
    md->Components = components;
    return 0;
}

// Returns 0 when there is no multiseries, when the languages agree, or when the user accepts and
// the level takes over the multiseries languages. Refusal gives 6 and lack of memory 5; in both
// cases the level is left unchanged.
int ComprovaIdiomesNivellsJerarquics(METADADES_CAPA *md, IDIOMES_METADADES *nivell, unsigned id_nom_nivell)
{
    if (!md->NomsComponents || !md->Components || !md->NomsComponents[COMPONENT_MULTISERIE][0]) return 0;
    const IDIOMES_METADADES *multi = &md->Components[COMPONENT_MULTISERIE].metadades.idiomes;
    if (!ComparaIdiomesMetadades(nivell, multi, 0)) return 0;
    std::string text;
    try {
        // One lookup at a time: the lookups share their result buffer.
        auto missatge = [](unsigned id) { return std::string(stb(0, (uint16_t)id, IDIOMA_ACTUAL)); };
        text = missatge(1710) + "\n\n- " + missatge(id_nom_nivell) + ": " + DonaTextIdiomesMDIdiom(nivell) + "\n- " +
               missatge(1219) + ": ";
        // Kept as a separate statement because both lists come from the same static buffer: the
        // first must already be copied into text before the second call overwrites it.
        text += DonaTextIdiomesMDIdiom(multi);
        text += "\n\n" + missatge(1711) + "\n\n" + missatge(510);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 5;
    }
    // The second button is the default, so pressing Enter refuses the replacement.
    if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                            IDYES) != IDYES)
        return 6; // the caller owns the record and decides what becomes of it

    *nivell = *multi;
    return 0;
}
