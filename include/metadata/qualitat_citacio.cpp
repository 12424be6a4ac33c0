// Citations in REL sections: reading, writing, copy, comparison and release of CITACIO.
#include "metadata/qualitat_citacio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/textcomu.h"
#include "metadata/qualitat_organisme.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

namespace {

// Reads, writes, copies, compares and releases a citation, which is spread over one section and
// numbered sub-sections for its parties. A record starts with InicialitzaCitacio, may then be
// filled repeatedly by LlegeixCitacio, which frees the earlier lists, and ends with
// AlliberaCitacio. Reader and writer share the helpers for slot keys and section names, so both
// need the same languages and flags. The writer clears the section and leaves blank values out,
// and the reader takes a missing key as an empty value. This default role is passed to both sides,
// since a party with it is stored without a role key.
#define ROL_CITACIO_DEFECTE 13
// Codes run from 1 to 14 and take one bit each, so PresentationForm needs at least two bytes: code
// 14 is bit 5 of byte 1.
#define N_CODIS_PRESENTACIO 14

// Slots of a citation: without a record one slot without suffix; with one, the slots whose language is set.
int NSlotsCitacio(const METADADES_CAPA *md)
{
    return md ? N_SLOTS_CITACIO : 1;
}

// The parties' reader and writer take the record's language slots and their own slot-0 suffix flag.
int FlagsOrganismeCitacio(int flags)
{
    return (flags & (CITACIO_SUFIX_SLOT_0 | SUFIX_IDIOMA_SLOT_0)) ? ORGANISME_SUFIX_SLOT_0 : 0;
}

// Either of the two flags asks for a suffix on slot 0; they are turned into the one
// DonaSufixIdioma takes. Reader and writer both build their keys here, so a change affects what is
// found in existing files.
std::string ClauSlotCitacio(const char *base, const METADADES_CAPA *md, int slot, int flags)
{
    int f = (flags & (CITACIO_SUFIX_SLOT_0 | SUFIX_IDIOMA_SLOT_0)) ? SUFIX_IDIOMA_SLOT_0 : 0;
    return std::string(base) + DonaSufixIdioma(md, slot, f);
}

// An absent key empties its slot, through the empty default. Slots without a language are skipped
// and keep whatever they held.
void LlegeixTextsSlotsCitacio(char (*texts)[MIDA_TEXT_CITACIO], const char *base, const char *seccio,
                              const char *fitxer, const METADADES_CAPA *md, int flags)
{
    for (int slot = 0; slot < NSlotsCitacio(md); slot++) {
        if (!SlotIdiomaUsat(md, slot)) continue;
        LlegeixCadenaINI(seccio, ClauSlotCitacio(base, md, slot, flags).c_str(), "", texts[slot], MIDA_TEXT_CITACIO,
                         fitxer);
    }
}

// A whole value, however long; empty when absent.
std::string ValorLlargCitacio(const char *seccio, const char *clau, const char *fitxer)
{
    char buffer[512];
    char *llarg = nullptr;
    GPPS_QL(seccio, clau, "", buffer, sizeof buffer, fitxer, &llarg);
    std::string v = llarg ? llarg : buffer;
    free(llarg);
    return v;
}

// A present key gives a new list of periods; an absent or blank one none.
bool LlegeixDatesCitacio(PERIODE **llista, uint32_t *n, const char *seccio, const char *clau, const char *fitxer)
{
    *llista = nullptr;
    *n = 0;
    std::string v = ValorLlargCitacio(seccio, clau, fitxer);
    // A blank value is not an error: the list stays null with count 0.
    if (EsCadenaBuida(v.c_str())) return true;
    int32_t compte = 0;
    *llista = Cadena_a_LlistaPeriodes(&compte, 0, nullptr, v.c_str(), seccio, clau, fitxer, nullptr, 1);
    *n = *llista && compte > 0 ? (uint32_t)compte : 0;
    // Text that yields no period also ends as null and 0, so a non-null list always has at least
    // one period.
    if (!*n) {
        free(*llista);
        *llista = nullptr;
    }
    return true;
}

// Reads at most one period into the caller's storage. An absent or blank key leaves it freshly
// initialised.
void LlegeixPeriodeCitacio(PERIODE *p, const char *seccio, const char *clau, const char *fitxer)
{
    IniciaPeriode(p);
    std::string v = ValorLlargCitacio(seccio, clau, fitxer);
    if (EsCadenaBuida(v.c_str())) return;
    int32_t compte = 0;
    Cadena_a_LlistaPeriodes(&compte, 1, p, v.c_str(), seccio, clau, fitxer, nullptr, 1);
    // Starts afresh when nothing was recognised, in case the conversion left the period half
    // filled.
    if (compte == 0) IniciaPeriode(p);
}

// A party read from a sub-section is taken unless it has the unknown role, no name and no on-line resource.
bool OrganismeCitacioBuit(const DADES_ORGANISME *o)
{
    // Phones, address and e-mail do not count here, so a party that has only those is dropped.
    return o->role == ROL_CITACIO_DEFECTE && !o->IndividualName[0] && !o->PositionName[0] && !o->OrganisationName[0] &&
           o->nRecursos == 0;
}

// Party numbers start at 1: section "CIT" with i = 2 gives "CIT:ORGANISME_2".
std::string SeccioOrganismeCitacio(const char *seccio, uint32_t i)
{
    return std::string(seccio) + ":ORGANISME_" + std::to_string(i);
}

// Values are stored as they were read: one read from quotes keeps the blanks at its ends.
int EscriuClauCitacio(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    bool buit = !valor || !valor[0];
    if (buit && !HiHaClauINI(seccio, clau, fitxer)) return 0;
    // A null value removes the key, so a blank never overwrites an old value with an empty entry.
    if (buit) return EscriuCadenaINI(seccio, clau, nullptr, fitxer) ? 0 : 1;
    return EscriuCadenaLiteralINI(seccio, clau, valor, fitxer) ? 0 : 1;
}

// An empty list writes nothing and does not remove an existing key, so this relies on
// EscriuCitacio having cleared the section beforehand.
int EscriuPeriodesCitacio(const char *seccio, const char *clau, const PERIODE *p, uint32_t n, const char *fitxer)
{
    if (!n || !p) return 0;
    char *text = nullptr;
    if (LlistaPeriodes_a_Cadena(&text, (int32_t)n, p, 0)) return 1;
    int r = EsCadenaBuida(text) ? 0 : EscriuClauCitacio(seccio, clau, text, fitxer);
    free(text);
    return r;
}

// The count is set after the copy succeeds, so a failure leaves null and 0, which can be released
// as it stands.
bool DuplicaPeriodesCitacio(PERIODE **desti, uint32_t *n_desti, const PERIODE *origen, uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!origen || !n) return true;
    if (!DuplicaArrayMD(desti, origen, n)) return false;
    *n_desti = n;
    return true;
}

// The 0x10000 bit in flags leaves the marks out of the comparison, so that only contents count.
bool NivellDiferentCitacio(uint8_t a, uint8_t b, int flags)
{
    return !(flags & 0x10000) && a != b;
}

} // namespace

// Code 11 is looked up as (11 - 1) / 8 = byte 1 and (11 - 1) % 8 = bit 2. A null citation or a
// code outside 1 to 14 answers 0 without touching the array.
int TePresentationForm(const CITACIO *c, int codi)
{
    if (!c || codi < 1 || codi > N_CODIS_PRESENTACIO) return 0;
    return (c->PresentationForm[(codi - 1) / 8] >> ((codi - 1) % 8)) & 1;
}

// Adds the bit and keeps the others, so adding a form twice changes nothing. Codes out of range
// are ignored.
void AfegeixPresentationForm(CITACIO *c, int codi)
{
    if (!c || codi < 1 || codi > N_CODIS_PRESENTACIO) return;
    c->PresentationForm[(codi - 1) / 8] = uint8_t(c->PresentationForm[(codi - 1) / 8] | (1u << ((codi - 1) % 8)));
}

// Overwrites the pointers without freeing them, so it is meant for new storage; a citation already
// filled needs AlliberaCitacio. The periods are initialised after the memset because zero bytes
// are not taken as their starting state.
void InicialitzaCitacio(CITACIO *c)
{
    if (!c) return;
    memset(c, 0, sizeof *c);
    IniciaPeriode(&c->CreationDate);
    IniciaPeriode(&c->EditionDate);
}

// Frees the lists and then initialises the record again, which resets every pointer and count. The
// citation can be reused or released again afterwards.
void AlliberaCitacio(CITACIO *c)
{
    if (!c) return;
    free(c->TitolBDDocumental);
    free(c->AlternateTitle);
    free(c->ActualizationDate);
    free(c->PublicationDate);
    free(c->Identificadors);
    AlliberaLlistaOrganismes(&c->Organismes, &c->nOrganismes);
    AlliberaText4Llengues(&c->OtherCitationDetails);
    InicialitzaCitacio(c);
}

// The destination is initialised without a release, so it must not own anything on entry. A null
// source gives an empty citation and 0. On failure the partial copy is released and the answer is
// 1.
int CopiaCitacio(CITACIO *desti, const CITACIO *origen)
{
    InicialitzaCitacio(desti);
    if (!origen) return 0;
    *desti = *origen;
    // Cuts the links to the source's memory that the assignment made. All of them must be gone
    // before the first duplication, because a failure leads to AlliberaCitacio on the destination.
    desti->TitolBDDocumental = nullptr;
    desti->AlternateTitle = nullptr;
    desti->ActualizationDate = desti->PublicationDate = nullptr;
    desti->nActualizationDate = desti->nPublicationDate = 0;
    desti->Identificadors = nullptr;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    memset(&desti->OtherCitationDetails, 0, sizeof desti->OtherCitationDetails);
    bool ok = DuplicaTextMD(&desti->TitolBDDocumental, origen->TitolBDDocumental) &&
              DuplicaArrayMD(&desti->AlternateTitle, origen->AlternateTitle, origen->nAlternateTitle) &&
              DuplicaPeriodesCitacio(&desti->ActualizationDate, &desti->nActualizationDate, origen->ActualizationDate,
                                     origen->nActualizationDate) &&
              DuplicaPeriodesCitacio(&desti->PublicationDate, &desti->nPublicationDate, origen->PublicationDate,
                                     origen->nPublicationDate) &&
              DuplicaArrayMD(&desti->Identificadors, origen->Identificadors, origen->nIdentificadors);
    // These two counts came over with the assignment, so they have to drop to 0 when there is no
    // array behind them.
    if (!desti->AlternateTitle) desti->nAlternateTitle = 0;
    if (!desti->Identificadors) desti->nIdentificadors = 0;
    if (ok && origen->nOrganismes)
        ok = CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes, &desti->nOrganismes) == 0;
    if (ok) ok = CopiaText4Llengues(&desti->OtherCitationDetails, &origen->OtherCitationDetails) == 0;
    if (!ok) {
        AlliberaCitacio(desti);
        return 1;
    }
    return 0;
}

// Two null citations are equal, and one null differs from any record. Lists are compared by
// position, so order matters.
int ComparaCitacio(const CITACIO *a, const CITACIO *b, int flags)
{
    if (!a || !b) return a == b ? 0 : 1;
    // All slots are compared, also those without a language, as no record is at hand to tell which
    // are in use.
    for (int i = 0; i < N_SLOTS_CITACIO; i++)
        if (strcmp(a->Titol[i], b->Titol[i]) || strcmp(a->Edition[i], b->Edition[i]) ||
            strcmp(a->CollectiveTitle[i], b->CollectiveTitle[i]))
            return 1;
    if (NivellDiferentCitacio(a->MarcaTitol, b->MarcaTitol, flags) ||
        NivellDiferentCitacio(a->MarcaDates, b->MarcaDates, flags) ||
        NivellDiferentCitacio(a->MarcaEdition, b->MarcaEdition, flags) ||
        NivellDiferentCitacio(a->MarcaPresentationForm, b->MarcaPresentationForm, flags) ||
        NivellDiferentCitacio(a->MarcaOtherCitationDetails, b->MarcaOtherCitationDetails, flags) ||
        NivellDiferentCitacio(a->MarcaCollectiveTitle, b->MarcaCollectiveTitle, flags) ||
        NivellDiferentCitacio(a->MarcaISBN, b->MarcaISBN, flags) || NivellDiferentCitacio(a->MarcaISSN, b->MarcaISSN, flags))
        return 1;
    if (a->nAlternateTitle != b->nAlternateTitle) return 1;
    for (uint32_t i = 0; i < a->nAlternateTitle; i++)
        if (strcmp(a->AlternateTitle[i].text, b->AlternateTitle[i].text) ||
            NivellDiferentCitacio(a->AlternateTitle[i].Marca, b->AlternateTitle[i].Marca, flags))
            return 1;
    if (ComparaPeriodes(&a->CreationDate, &b->CreationDate) || ComparaPeriodes(&a->EditionDate, &b->EditionDate)) return 1;
    // ComparaLlistesPeriodes answers the other way round from ComparaPeriodes above: 0 means
    // different, hence the negation.
    if (!ComparaLlistesPeriodes((int32_t)a->nActualizationDate, a->ActualizationDate, (int32_t)b->nActualizationDate,
                                b->ActualizationDate) ||
        !ComparaLlistesPeriodes((int32_t)a->nPublicationDate, a->PublicationDate, (int32_t)b->nPublicationDate,
                                b->PublicationDate))
        return 1;
    if (a->nIdentificadors != b->nIdentificadors) return 1;
    for (uint32_t i = 0; i < a->nIdentificadors; i++)
        if (strcmp(a->Identificadors[i].code, b->Identificadors[i].code) ||
            strcmp(a->Identificadors[i].codeSpace, b->Identificadors[i].codeSpace) ||
            NivellDiferentCitacio(a->Identificadors[i].Marca, b->Identificadors[i].Marca, flags))
            return 1;
    if (ComparaLlistaOrganismes(a->Organismes, a->nOrganismes, b->Organismes, b->nOrganismes, flags)) return 1;
    if (memcmp(a->PresentationForm, b->PresentationForm, sizeof a->PresentationForm)) return 1;
    if (ComparaText4Llengues(&a->OtherCitationDetails, &b->OtherCitationDetails)) return 1;
    return strcmp(a->ISBN, b->ISBN) || strcmp(a->ISSN, b->ISSN) ? 1 : 0;
}

// Replaces the contents of a citation that is already initialised, since it frees the earlier
// lists. A null argument returns 0 with nothing read. It returns 1 when memory runs out, and what
// was read until then stays in the record for the caller to release.
int LlegeixCitacio(CITACIO *c, const char *seccio, const char *fitxer, const METADADES_CAPA *md, int flags)
{
    if (!c || !seccio || !fitxer) return 0;
    LlegeixTextsSlotsCitacio(c->Titol, "Titol", seccio, fitxer, md, flags);
    c->MarcaTitol = 0;

    // The counts come from keys that are in the file, so they are bounded by it.
    int n = CompteClausNumeradesINI(seccio, "AlternateTitle", fitxer, 1);
    // Freed and reset before the allocation, so a failure below leaves null and 0 and not a
    // dangling pointer.
    free(c->AlternateTitle);
    c->AlternateTitle = nullptr;
    c->nAlternateTitle = 0;
    if (n > 0) {
        c->AlternateTitle = (TITOL_ALTERNATIU_CITACIO *)calloc((size_t)n, sizeof(TITOL_ALTERNATIU_CITACIO));
        if (!c->AlternateTitle) goto sense_memoria;
        for (int i = 1; i <= n; i++) {
            // The slot is chosen by the count of accepted titles, not by i. With three keys and
            // the second blank, keys 1 and 3 land in slots 0 and 1 and would be written back as 1
            // and 2.
            TITOL_ALTERNATIU_CITACIO &t = c->AlternateTitle[c->nAlternateTitle];
            LlegeixCadenaINI(seccio, ("AlternateTitle" + std::to_string(i)).c_str(), "", t.text, sizeof t.text, fitxer);
            if (EsCadenaBuida(t.text)) {
                // Clears a text of blanks only, since the slot is either reused by the next title
                // or left past the end.
                t.text[0] = 0;
                continue;
            }
            t.Marca = 0;
            c->nAlternateTitle++;
        }
        // If every key was blank the array goes too, which keeps the pairing of null with count 0.
        if (!c->nAlternateTitle) {
            free(c->AlternateTitle);
            c->AlternateTitle = nullptr;
        }
    }

    LlegeixPeriodeCitacio(&c->CreationDate, seccio, "CreationDate", fitxer);
    // LlegeixDatesCitacio sets the pointers to null without freeing, so the old lists have to go
    // first.
    free(c->ActualizationDate);
    free(c->PublicationDate);
    LlegeixDatesCitacio(&c->ActualizationDate, &c->nActualizationDate, seccio, "ActualizationDate", fitxer);
    LlegeixDatesCitacio(&c->PublicationDate, &c->nPublicationDate, seccio, "PublicationDate", fitxer);
    c->MarcaDates = 0;
    LlegeixPeriodeCitacio(&c->EditionDate, seccio, "EditionDate", fitxer);

    LlegeixTextsSlotsCitacio(c->Edition, "Edition", seccio, fitxer, md, flags);
    c->MarcaEdition = 0;

    n = CompteClausNumeradesINI(seccio, "code", fitxer, 0);
    free(c->Identificadors);
    c->Identificadors = nullptr;
    c->nIdentificadors = 0;
    if (n > 0) {
        c->Identificadors = (IDENTIFICADOR_CITACIO *)calloc((size_t)n, sizeof(IDENTIFICADOR_CITACIO));
        if (!c->Identificadors) goto sense_memoria;
        for (int i = 1; i <= n; i++) {
            // As with the titles, a blank code leaves the slot for the next identifier.
            IDENTIFICADOR_CITACIO &id = c->Identificadors[c->nIdentificadors];
            std::string num = std::to_string(i);
            LlegeixCadenaINI(seccio, ("code" + num).c_str(), "", id.code, sizeof id.code, fitxer);
            if (EsCadenaBuida(id.code)) {
                id.code[0] = 0;
                continue;
            }
            // Read only once the code is accepted, so a codeSpace without a code is dropped and
            // cannot stay behind in a reused slot.
            LlegeixCadenaINI(seccio, ("codeSpace" + num).c_str(), "", id.codeSpace, sizeof id.codeSpace, fitxer);
            id.Marca = 0;
            c->nIdentificadors++;
        }
        if (!c->nIdentificadors) {
            free(c->Identificadors);
            c->Identificadors = nullptr;
        }
    }

    {
        AlliberaLlistaOrganismes(&c->Organismes, &c->nOrganismes);
        // Sub-sections that are in the file: the count is bounded by it.
        uint32_t n_seccions = 0;
        while (HiHaSeccioINI(SeccioOrganismeCitacio(seccio, n_seccions + 1).c_str(), fitxer)) n_seccions++;
        if (n_seccions) {
            c->Organismes = (DADES_ORGANISME *)calloc(n_seccions, sizeof(DADES_ORGANISME));
            if (!c->Organismes) goto sense_memoria;
            for (uint32_t i = 1; i <= n_seccions; i++) {
                // The next free slot, zeroed by calloc or by the memset below, as the party's
                // reader needs.
                DADES_ORGANISME *o = &c->Organismes[c->nOrganismes];
                int r = LlegeixOrganisme(o, SeccioOrganismeCitacio(seccio, i).c_str(), fitxer, ROL_CITACIO_DEFECTE,
                                         IdiomesMD(md), FlagsOrganismeCitacio(flags), 0, nullptr, 0,
                                         nullptr);
                // Bit 0 in the result means that memory ran out, which ends the whole read. The
                // jump passes over message 264 because the party's reader has already shown it.
                if (r & 1) {
                    AlliberaOrganisme(o);
                    memset(o, 0, sizeof *o);
                    goto sense_memoria_organismes;
                }
                // Other failures, such as an invalid role, cost only this party. The slot is
                // released and zeroed for the next section, and later parties are still read.
                if (r || OrganismeCitacioBuit(o)) {
                    AlliberaOrganisme(o);
                    memset(o, 0, sizeof *o);
                    continue;
                }
                c->nOrganismes++;
            }
            if (!c->nOrganismes) {
                free(c->Organismes);
                c->Organismes = nullptr;
            }
        }
    }

    {
        // This block has its own braces because C++ does not allow the jumps to the labels below
        // to pass over initialised variables in the same scope.
        memset(c->PresentationForm, 0, sizeof c->PresentationForm);
        std::string llista = ValorLlargCitacio(seccio, "PresentationFormCode", fitxer);
        // A missing key is read as code 0: no form is set, yet it counts as a number, so the mark
        // is cleared as well. A key that is present without any number leaves the mark as it was.
        if (!HiHaClauINI(seccio, "PresentationFormCode", fitxer)) llista = "000";
        bool algun = false;
        size_t inici = 0;
        // Trace of "001,,011": commas at 3 and 4 give the items "001", "" and "011", so forms 1
        // and 11 are set; inici then becomes 9, past the size 8, and the loop ends. The <= lets an
        // empty list make one harmless pass.
        while (inici <= llista.size()) {
            size_t fi = llista.find(',', inici);
            if (fi == std::string::npos) fi = llista.size();
            std::string item = RetallaBlancs(llista.substr(inici, fi - inici));
            char *final = nullptr;
            // Base 10 is explicit, so the leading zero of "011" does not make it octal.
            long codi = item.empty() ? 0 : strtol(item.c_str(), &final, 10);
            // final moves past the start only when there were digits. "020" therefore counts as a
            // number for the mark, although it is outside the range and sets no form.
            if (!item.empty() && final != item.c_str()) {
                algun = true;
                if (codi >= 1 && codi <= N_CODIS_PRESENTACIO) AfegeixPresentationForm(c, (int)codi);
            }
            inici = fi + 1;
        }
        if (algun) c->MarcaPresentationForm = 0;
    }

    for (int slot = 0; slot < NSlotsCitacio(md); slot++) {
        if (!SlotIdiomaUsat(md, slot)) continue;
        // Unlike the titles, this text has no fixed size and is trimmed. A blank one leaves the
        // slot null, not as an empty string.
        std::string v = RetallaBlancs(
            ValorLlargCitacio(seccio, ClauSlotCitacio("OtherCitationDetails", md, slot, flags).c_str(), fitxer));
        free(c->OtherCitationDetails.text[slot]);
        c->OtherCitationDetails.text[slot] = nullptr;
        if (v.empty()) continue;
        c->OtherCitationDetails.text[slot] = strdup(v.c_str());
        if (!c->OtherCitationDetails.text[slot]) goto sense_memoria;
    }
    c->MarcaOtherCitationDetails = 0;

    LlegeixTextsSlotsCitacio(c->CollectiveTitle, "CollectiveTitle", seccio, fitxer, md, flags);
    c->MarcaCollectiveTitle = 0;
    LlegeixCadenaINI(seccio, "ISBN", "", c->ISBN, sizeof c->ISBN, fitxer);
    c->MarcaISBN = 0;
    LlegeixCadenaINI(seccio, "ISSN", "", c->ISSN, sizeof c->ISSN, fitxer);
    c->MarcaISSN = 0;
    return 0;

// Two ways into the same failure: the first shows the message, the second is for when it has been
// shown.
sense_memoria:
    MostraMissatgeErrorId(264);
sense_memoria_organismes:
    return 1;
}

// Rewrites the citation from scratch and returns 1 at the first failure, which leaves the section
// partly written. Null arguments are a failure here, whereas the reader answers 0 to them.
int EscriuCitacio(const CITACIO *c, const char *seccio, const char *fitxer, const METADADES_CAPA *md, int flags)
{
    if (!c || !seccio || !fitxer) return 1;
    // A null key removes the whole section. Lists shorter than the stored ones therefore leave no
    // old numbered keys, and blank fields need no removal of their own.
    if (HiHaSeccioINI(seccio, fitxer) && !EscriuCadenaINI(seccio, nullptr, nullptr, fitxer)) return 1;
    for (int slot = 0; slot < NSlotsCitacio(md); slot++)
        if (SlotIdiomaUsat(md, slot) &&
            EscriuClauCitacio(seccio, ClauSlotCitacio("Titol", md, slot, flags).c_str(), c->Titol[slot], fitxer))
            return 1;
    // Array index i goes under key i + 1, as the reader numbers from 1. The pointer is checked
    // along with the count.
    for (uint32_t i = 0; c->AlternateTitle && i < c->nAlternateTitle; i++)
        if (EscriuClauCitacio(seccio, ("AlternateTitle" + std::to_string(i + 1)).c_str(), c->AlternateTitle[i].text,
                              fitxer))
            return 1;
    // The single dates are passed as lists of one, so all four go through the same conversion to
    // text.
    if (EscriuPeriodesCitacio(seccio, "CreationDate", &c->CreationDate, 1, fitxer) ||
        EscriuPeriodesCitacio(seccio, "ActualizationDate", c->ActualizationDate, c->nActualizationDate, fitxer) ||
        EscriuPeriodesCitacio(seccio, "PublicationDate", c->PublicationDate, c->nPublicationDate, fitxer) ||
        EscriuPeriodesCitacio(seccio, "EditionDate", &c->EditionDate, 1, fitxer))
        return 1;
    for (int slot = 0; slot < NSlotsCitacio(md); slot++)
        if (SlotIdiomaUsat(md, slot) &&
            EscriuClauCitacio(seccio, ClauSlotCitacio("Edition", md, slot, flags).c_str(), c->Edition[slot], fitxer))
            return 1;
    for (uint32_t i = 0; c->Identificadors && i < c->nIdentificadors; i++) {
        std::string num = std::to_string(i + 1);
        if (EscriuClauCitacio(seccio, ("code" + num).c_str(), c->Identificadors[i].code, fitxer) ||
            EscriuClauCitacio(seccio, ("codeSpace" + num).c_str(), c->Identificadors[i].codeSpace, fitxer))
            return 1;
    }
    // Without an array the count is taken as 0, and the removal further down then clears every
    // party section.
    uint32_t n_org = c->Organismes ? c->nOrganismes : 0;
    for (uint32_t i = 0; i < n_org; i++) {
        std::string sub = SeccioOrganismeCitacio(seccio, i + 1);
        // A party section is written whole: what a longer earlier party left there goes first.
        if (HiHaSeccioINI(sub.c_str(), fitxer) && !EscriuCadenaINI(sub.c_str(), nullptr, nullptr, fitxer)) return 1;
        if (EscriuOrganisme(&c->Organismes[i], sub.c_str(), fitxer, ROL_CITACIO_DEFECTE, IdiomesMD(md),
                            FlagsOrganismeCitacio(flags))) return 1;
    }
    // Parties left over from a longer earlier list would be read back as this citation's.
    if (EsborraSeccionsNumerades((std::string(seccio) + ":ORGANISME_").c_str(), fitxer, n_org + 1, UINT32_MAX)) return 1;
    std::string formes;
    // Rebuilds the list from the bits in ascending order: forms 11 and 1 become "001,011",
    // whatever the order in which they were added. With no form the text is empty and no key is
    // written, which the reader takes as no form.
    for (int codi = 1; codi <= N_CODIS_PRESENTACIO; codi++) {
        if (!TePresentationForm(c, codi)) continue;
        char b[8];
        snprintf(b, sizeof b, "%03d", codi);
        if (!formes.empty()) formes += ',';
        formes += b;
    }
    if (EscriuClauCitacio(seccio, "PresentationFormCode", formes.c_str(), fitxer)) return 1;
    for (int slot = 0; slot < NSlotsCitacio(md); slot++)
        if (SlotIdiomaUsat(md, slot) &&
            EscriuClauCitacio(seccio, ClauSlotCitacio("OtherCitationDetails", md, slot, flags).c_str(),
                              c->OtherCitationDetails.text[slot], fitxer))
            return 1;
    // Empty titles write no key, and the reader gives them back as empty.
    for (int slot = 0; slot < NSlotsCitacio(md); slot++)
        if (SlotIdiomaUsat(md, slot) &&
            EscriuClauCitacio(seccio, ClauSlotCitacio("CollectiveTitle", md, slot, flags).c_str(),
                              c->CollectiveTitle[slot], fitxer))
            return 1;
    if (EscriuClauCitacio(seccio, "ISBN", c->ISBN, fitxer) || EscriuClauCitacio(seccio, "ISSN", c->ISSN, fitxer)) return 1;
    return 0;
}
