// The responsible-party keys of the metadata documents at their four levels (metadata contacts, overview
// parties, organisations of a lineage process, distributors): role, names, phones, address, e-mail,
// on-line resources, hours and instructions, and the built-in contact blocks of two organisations.
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"

namespace {

// Turns one key string into its text. ValorClauOrganismesMD answers the four "HiHaOrganismes"
// tests itself; for other keys it matches the prefix to a level, fills a Llista with that level's
// array, count and indices, and hands the rest of the key to Membre. Membre reads the field from
// the organisation that the Llista selects. A null result means the key is not recognised here,
// while CadenaBuidaMD means it is known but has nothing to show. The metadata record is only read;
// the one side output is sense_escapar, set when the result is markup.
enum Nivell { NIVELL_METADADES = 0, NIVELL_VISIO = 1, NIVELL_LLINATGE = 2, NIVELL_DISTRIBUCIO = 3 };

// The organisations with a built-in contact block: one known by a short and a long name, one by one name.
const char *const kOrvaneCurt = "DT Orvane";
const char *const kOrvaneLlarg = "Departament de Territori d'Orvane";
const char *const kBelcor = "Belcor";

// Arguments go into the markup unescaped, so each must already be valid XML text. For example, the
// city "Orvane" becomes <gmd:city><gco:CharacterString>Orvane</gco:CharacterString></gmd:city>.
std::string BlocContacte(const char *veu, const char *fax, const char *adreca, const char *ciutat, const char *codi,
                         const char *correu)
{
    // The leading std::string makes each + a concatenation; two plain char pointers cannot be
    // added.
    auto cs = [](const char *element, const char *valor) {
        return std::string("<gmd:") + element + "><gco:CharacterString>" + valor + "</gco:CharacterString></gmd:" +
               element + ">";
    };
    // The gmd schema fixes this sequence: phone before address, and inside the address the postal
    // code before the e-mail. Reordering the pieces would make the XML invalid.
    return "<gmd:phone><gmd:CI_Telephone>" + cs("voice", veu) + cs("facsimile", fax) +
           "</gmd:CI_Telephone></gmd:phone><gmd:address><gmd:CI_Address>" + cs("deliveryPoint", adreca) +
           cs("city", ciutat) + cs("postalCode", codi) + cs("electronicMailAddress", correu) +
           "</gmd:CI_Address></gmd:address>";
}

// The block of the organisation at the level (metadata contacts or layer parties), or "" for others.
std::string BlocIncorporat(const char *organisme, Nivell nivell)
{
    // Every level other than metadata gets the second block of the organisation.
    const bool metadades = nivell == NIVELL_METADADES;
    // The match is exact, so a difference in case or a trailing space yields no block. The name
    // must not be null.
    if (!strcmp(organisme, kOrvaneCurt) || !strcmp(organisme, kOrvaneLlarg))
        return metadades ? BlocContacte("+34 930 000 100", "+34 930 000 101", "Carrer Major 1", "Orvane", "08001",
                                        "metadades@orvane.example")
                         : BlocContacte("+34 930 000 200", "+34 930 000 201", "Carrer Major 3", "Orvane", "08001",
                                        "cartografia@orvane.example");
    if (!strcmp(organisme, kBelcor))
        return metadades ? BlocContacte("+34 930 111 100", "+34 930 111 101", "Placa Nova 5", "Belcor", "25001",
                                        "metadades@belcor.example")
                         : BlocContacte("+34 930 111 200", "+34 930 111 201", "Placa Nova 7", "Belcor", "25001",
                                        "dades@belcor.example");
    // Membre's existence test relies on this result being empty to tell that there is no built-in
    // block.
    return "";
}

// The organisations of one level plus the position wanted. Only one of the two arrays is set,
// according to the level, and nivell has no default, so it must be assigned before use.
struct Llista {
    Nivell nivell;
    uint32_t n = 0;
    const DADES_ORGANISME *organismes = nullptr; // metadata, overview, lineage
    const DISTRIBUIDOR *distribuidors = nullptr; // distribution
    // index selects the organisation; item selects an entry inside one of its own lists, such as
    // its second phone.
    uint32_t index = 0, item = 0;
    bool existeix = true; // the lineage process exists

    const DADES_ORGANISME *Organisme() const
    {
        // With n = 2, index 2 gives null, which Membre turns into an empty value for the keys that
        // need an organisation.
        if (index >= n) return nullptr;
        // A distributor holds its organisation as a member, so the address is taken inside the
        // distributor's element.
        if (distribuidors) return &distribuidors[index].organisme;
        return organismes ? &organismes[index] : nullptr;
    }
};

// A null list or an index past the end gives the empty value: with n = 2, i = 1 is the last entry
// returned.
template <class T> char *ItemText(const T *llista, uint32_t n, uint32_t i)
{
    return llista && i < n ? CopiaValorMD(llista[i]) : CadenaBuidaMD;
}

// The order of tests matters. Keys special to a level come first because they are absent from
// comuns; then unknown keys leave with null; then a missing organisation gives an empty value;
// only after that are fields read.
char *Membre(const std::string &m, const Llista &l, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const DADES_ORGANISME *o = l.Organisme();
    const int slot = (int)a.IndexLlengua;
    // Must stay in step with the tests below: a common key left out here returns null before
    // reaching its test, and one added here without a test ends up at the final return.
    static const char *const comuns[] = {"role",
                                         "roleNameISO",
                                         "individualName",
                                         "positionName",
                                         "organisationName",
                                         "OrganisationOrIndividualName",
                                         "HiHaContactInfo",
                                         "HiHaPhones",
                                         "PHONE:voice",
                                         "PHONE:facsimile",
                                         "HiHaAddress",
                                         "ADDRESS:deliveryPoint",
                                         "ADDRESS:AdrecaCompleta",
                                         "ADDRESS:city",
                                         "ADDRESS:administrativeArea",
                                         "ADDRESS:postalCode",
                                         "ADDRESS:country",
                                         "ADDRESS:electronicMailAddress",
                                         "HiHaOnLineResources",
                                         "ONLINE_RESOURCE:linkage",
                                         "ONLINE_RESOURCE:protocol",
                                         "ONLINE_RESOURCE:applicationProfile",
                                         "ONLINE_RESOURCE:name",
                                         "ONLINE_RESOURCE:description",
                                         "ONLINE_RESOURCE:function",
                                         "ONLINE_RESOURCE:functionNameISO",
                                         "hoursOfService",
                                         "contactInstructions"};
    bool conegut = false;
    for (const char *c : comuns) conegut = conegut || m == c;
    // Answered before the organisation is checked, so an index out of range is a "no" instead of
    // an empty value. With n = 3, indices 1 and 2 say yes; 0 and 3 say no.
    if (l.nivell != NIVELL_DISTRIBUCIO && m == "NoEsPrimerOrganisme") return ValorSiMD(l.index > 0 && l.index < l.n, a);
    if (l.nivell == NIVELL_VISIO && (m == "HiHaPhonesVoice" || m == "HiHaPhonesFacsimile")) {
        if (!o) return CadenaBuidaMD;
        // The number selects the kind of contact data: 2 voice and 3 facsimile here; further down
        // 0 is contact information in general, 1 phones and 4 address.
        return DonaSiHiHaDadesContacte(o, m == "HiHaPhonesVoice" ? 2 : 3, a.LlenguaMissatges, slot);
    }
    if (l.nivell == NIVELL_METADADES && m == "URL_o_OrganisationName") {
        // Each contact's own on-line resources decide, so that a list of contacts shows each one's address.
        if (!o) return CadenaBuidaMD;
        // The first resource with a filled linkage wins: if resource 0 is blank and resource 1 is
        // not, resource 1 is shown. Without one, the organisation's name is used.
        for (uint32_t i = 0; o->Recursos && i < o->nRecursos; i++)
            if (!EsCadenaBuida(o->Recursos[i].linkage)) return CopiaValorMD(o->Recursos[i].linkage);
        return CopiaValorMD(o->OrganisationName);
    }
    if ((l.nivell == NIVELL_METADADES || l.nivell == NIVELL_VISIO) &&
        m == "HiHaOnLineResourcesOTelefonAdrecaContacteOrganismeSiOrvaneoBelcor") {
        if (!o) return CadenaBuidaMD;
        // Existing resources are enough for a yes, even if their linkages are blank; the built-in
        // block is looked up only when there are none.
        return ValorSiMD((o->Recursos && o->nRecursos) || !BlocIncorporat(o->OrganisationName, l.nivell).empty(), a);
    }
    if ((l.nivell == NIVELL_METADADES || l.nivell == NIVELL_VISIO) && m == "TelefonAdrecaContacteOrganismeSiOrvaneoBelcor") {
        if (!o) return CadenaBuidaMD;
        *sense_escapar = 1;
        // The block is ready-made markup, and escaping it would show its tags as text, hence the
        // flag. It is set even if the organisation has no block and the text is empty.
        return CopiaValorMD(BlocIncorporat(o->OrganisationName, l.nivell).c_str());
    }
    if (l.nivell == NIVELL_DISTRIBUCIO && m == "HiHaOrganismeDistribuidor") {
        if (!o) return CadenaBuidaMD;
        // The role is not consulted, so a distributor with nothing but a role counts as absent.
        return ValorSiMD(!EsCadenaBuida(o->IndividualName) || !EsCadenaBuida(o->PositionName) ||
                             !EsCadenaBuida(o->OrganisationName) || HiHaDadesContacte(o, 0, slot),
                         a);
    }
    // Placed before the null check so that an unknown key gives null whether or not an
    // organisation exists.
    if (!conegut) return nullptr;
    if (!o) return CadenaBuidaMD;
    if (m == "role") return DonaNomRolOrganisme(o, a.LlenguaMissatges);
    if (m == "roleNameISO") return DonaNomISORolOrganisme(o);
    if (m == "individualName") return CopiaValorMD(o->IndividualName);
    if (m == "positionName") return CopiaValorMD(o->PositionName);
    if (m == "organisationName") return CopiaValorMD(o->OrganisationName);
    // Only the first character is tested, so a name starting with a space still takes precedence
    // over the individual's name.
    if (m == "OrganisationOrIndividualName")
        return CopiaValorMD(o->OrganisationName[0] ? o->OrganisationName : o->IndividualName);
    if (m == "HiHaContactInfo") return DonaSiHiHaDadesContacte(o, 0, a.LlenguaMissatges, slot);
    if (m == "HiHaPhones") return DonaSiHiHaDadesContacte(o, 1, a.LlenguaMissatges, slot);
    if (m == "PHONE:voice") return ItemText(o->phoneVoice, o->nPhoneVoice, l.item);
    if (m == "PHONE:facsimile") return ItemText(o->phoneFacsimile, o->nPhoneFacsimile, l.item);
    if (m == "HiHaAddress") return DonaSiHiHaDadesContacte(o, 4, a.LlenguaMissatges, slot);
    if (m == "ADDRESS:deliveryPoint") return ItemText(o->deliveryPoint, o->nDeliveryPoint, l.item);
    if (m == "ADDRESS:AdrecaCompleta") return DonaAdrecaCompleta(o, l.item);
    if (m == "ADDRESS:city") return CopiaValorMD(o->city);
    if (m == "ADDRESS:administrativeArea") return CopiaValorMD(o->administrativeArea);
    if (m == "ADDRESS:postalCode") return CopiaValorMD(o->postalCode);
    if (m == "ADDRESS:country") return CopiaValorMD(o->country);
    if (m == "ADDRESS:electronicMailAddress")
        return ItemText(o->electronicMailAddress, o->nElectronicMailAddress, l.item);
    if (m == "HiHaOnLineResources") return ValorSiMD(o->Recursos && o->nRecursos > 0, a);
    if (m == "hoursOfService") return ValorSlotMD(o->hoursOfService, a);
    if (m == "contactInstructions") return ValorSlotMD(o->contactInstructions, a);
    // From here on only the ONLINE_RESOURCE keys remain, and they share this bounds check on item.
    const RECURS_EN_LINIA *r = o->Recursos && l.item < o->nRecursos ? &o->Recursos[l.item] : nullptr;
    if (!r) return CadenaBuidaMD;
    if (m == "ONLINE_RESOURCE:linkage") return CopiaValorMD(r->linkage);
    if (m == "ONLINE_RESOURCE:protocol") return CopiaValorMD(r->protocol);
    if (m == "ONLINE_RESOURCE:applicationProfile") return CopiaValorMD(r->aplicationProfile);
    // The names are indexed directly by language, so the slot is limited to 0..3 here.
    if (m == "ONLINE_RESOURCE:name") return slot < 4 ? CopiaValorMD(r->name[slot]) : CadenaBuidaMD;
    if (m == "ONLINE_RESOURCE:description") return ValorSlotMD(r->description, a);
    if (m == "ONLINE_RESOURCE:function") return DonaNomFuncioRecursEnLinia(r, a.LlenguaMissatges);
    // Reached only by "ONLINE_RESOURCE:functionNameISO", the last key of comuns left untested.
    return DonaNomISOFuncioRecursEnLinia(r);
}

} // namespace

// a.md must not be null, as it is read before the key is looked at. sense_escapar is written only
// for markup, so the caller has to initialise it.
char *ValorClauOrganismesMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const METADADES_CAPA *md = a.md;
    // Index1 counts processes for the lineage keys; a missing list or an index past the end leaves
    // this null, and the lineage test then answers no.
    const PROCES_LLINATGE *proces = md->llinatge.Processos && a.Index1 < md->llinatge.nProcessos
                                        ? &md->llinatge.Processos[a.Index1]
                                        : nullptr;
    if (clau == "METADADES:HiHaOrganismes")
        return ValorSiMD(md->metadades.Organismes && md->metadades.nOrganismes > 0, a);
    if (clau == "OVERVIEW:HiHaOrganismes")
        return ValorSiMD(md->VisioGeneral.Organismes && md->VisioGeneral.nOrganismes > 0, a);
    if (clau == "QUALITY:LINEAGE:HiHaOrganismes")
        return ValorSiMD(proces && proces->Organismes && proces->nOrganismes > 0, a);
    if (clau == "DISTRIBUTION_INFO:HiHaOrganismes")
        return ValorSiMD(md->distribucio.Distributors && md->distribucio.nDistributors > 0, a);

    // No prefix begins another, so their order is free. The final colon keeps names such as
    // "ORGANISMES" from matching.
    static const struct {
        const char *prefix;
        Nivell nivell;
    } prefixos[] = {{"METADADES:ORGANISME:", NIVELL_METADADES},
                    {"OVERVIEW:ORGANISME:", NIVELL_VISIO},
                    {"QUALITY:LINEAGE:ORGANISME:", NIVELL_LLINATGE},
                    {"DISTRIBUTION_INFO:ORGANISME:", NIVELL_DISTRIBUCIO}};
    for (const auto &p : prefixos) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // "starts with" test.
        if (clau.rfind(p.prefix, 0) != 0) continue;
        Llista l;
        l.nivell = p.nivell;
        l.index = a.Index1;
        l.item = a.Index2;
        switch (p.nivell) {
        case NIVELL_METADADES:
            l.organismes = md->metadades.Organismes;
            // The count is forced to 0 when the array is null, so Llista's bounds check also
            // covers a missing array.
            l.n = l.organismes ? md->metadades.nOrganismes : 0;
            break;
        case NIVELL_VISIO:
            l.organismes = md->VisioGeneral.Organismes;
            l.n = l.organismes ? md->VisioGeneral.nOrganismes : 0;
            break;
        case NIVELL_LLINATGE:
            l.organismes = proces ? proces->Organismes : nullptr;
            l.n = l.organismes ? proces->nOrganismes : 0;
            // Index1 is already spent on the process, so the other two shift by one: indices 0, 2,
            // 1 mean the first process, its third organisation and that one's second item.
            l.index = a.Index2;
            l.item = a.Index3;
            break;
        case NIVELL_DISTRIBUCIO:
            l.distribuidors = md->distribucio.Distributors;
            l.n = l.distribuidors ? md->distribucio.nDistributors : 0;
            break;
        }
        // "METADADES:ORGANISME:PHONE:voice" reaches Membre as "PHONE:voice". Its answer is final,
        // null included.
        return Membre(clau.substr(strlen(p.prefix)), l, a, sense_escapar);
    }
    return nullptr;
}
