// The lineage and distribution keys of the metadata documents: the processes of the lineage with their
// dates and tolerances, the distributors' order processes, transfer options, media and formats, the
// distribution's own formats and transfer options, the credits line, the identifier counter and the last
// answer of the key chain (the key's own text). Also the content tests that open the distribution blocks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "rel/codisiso.h"

namespace {

// Null is tested before EsCadenaBuida, so a missing text and an empty one both count as having no
// content.
bool Compta(const char *t) { return t && !EsCadenaBuida(t); }
// A slot outside 0 to 3 answers false instead of reading past the four language texts. Callers
// cast an unsigned language index to int, so a huge index arrives here negative and is rejected
// too.
bool Compta4(const TEXT_4_LLENGUES &t, int slot) { return slot >= 0 && slot < 4 && Compta(t.text[slot]); }

// Gives a pointer into the document, not a copy, or null for a missing document, a missing list or
// an index past the end. The lookups of options, formats and order processes go through it, so
// they inherit these checks.
const DISTRIBUIDOR *Distribuidor(const METADADES_CAPA *md, uint32_t i)
{
    if (!md || !md->distribucio.Distributors || i >= md->distribucio.nDistributors) return nullptr;
    return &md->distribucio.Distributors[i];
}

// Holds the bounds check for the document's counted arrays: a null list, a zero count or an index
// equal to the count gives null. The pointer returned stays owned by the document.
template <class T> const T *ElementHtmMdDistribucio(const T *llista, uint32_t n, uint32_t i)
{
    return llista && n > 0 && i < n ? &llista[i] : nullptr;
}

// Takes two indexes, d for the distributor and i for the option inside it. A bad d gives null
// before the option list is touched.
const OPCIO_TRANSFERENCIA *OpcioDistribuidor(const METADADES_CAPA *md, uint32_t d, uint32_t i)
{
    const DISTRIBUIDOR *dist = Distribuidor(md, d);
    return dist ? ElementHtmMdDistribucio(dist->TransferOptions, dist->nTransferOptions, i) : nullptr;
}

const OPCIO_TRANSFERENCIA *OpcioCapa(const METADADES_CAPA *md, uint32_t i)
{
    return md ? ElementHtmMdDistribucio(md->distribucio.TransferOptions, md->distribucio.nTransferOptions, i) : nullptr;
}

const FORMAT_DISTRIBUCIO *FormatDistribuidor(const METADADES_CAPA *md, uint32_t d, uint32_t i)
{
    const DISTRIBUIDOR *dist = Distribuidor(md, d);
    return dist ? ElementHtmMdDistribucio(dist->Format, dist->nFormat, i) : nullptr;
}

const FORMAT_DISTRIBUCIO *FormatCapa(const METADADES_CAPA *md, uint32_t i)
{
    return md ? ElementHtmMdDistribucio(md->distribucio.Format, md->distribucio.nFormat, i) : nullptr;
}

const PROCES_COMANDA *ProcesComanda(const METADADES_CAPA *md, uint32_t d, uint32_t i)
{
    const DISTRIBUIDOR *dist = Distribuidor(md, d);
    return dist ? ElementHtmMdDistribucio(dist->ProcessosComanda, dist->nProcessosComanda, i) : nullptr;
}

bool HiHaRecurs(const OPCIO_TRANSFERENCIA *o)
{
    // The null tests sit in the loop condition, so a missing option or a missing resource list
    // skips the loop and answers false. One resource with data is enough.
    for (uint32_t i = 0; o && o->Recursos && i < o->nRecursos; i++)
        if (HiHaDadesRecursEnLinia(&o->Recursos[i])) return true;
    return false;
}

bool HiHaMitja(const OPCIO_TRANSFERENCIA *o, int slot)
{
    if (!o || !o->MEDIUM) return false;
    const MITJA_DISTRIBUCIO &m = *o->MEDIUM;
    // A name inside the code table counts as content by itself, row 0 included, even with no
    // volumes and no note. The note counts just in the language asked for.
    return m.name < N_MD_MediumNameCode || m.volumes > 0 || Compta4(m.mediumNote, slot);
}

// A transfer size is set above 0 and below 5.3e37, the unset value, with a single-precision tolerance.
bool MidaDefinida(double mida)
{
    const double no_definit = 5.3e37;
    // Both comparisons are negated so that NaN, which fails every comparison, is rejected along
    // with 0 and negative sizes.
    if (!(mida > 0) || !(mida < no_definit)) return false;
    // An unset value that went through a float may come back slightly below 5.3e37 and pass the
    // test above; the tolerance catches it. A size such as 12.5 is far from it and counts as set.
    return !DoublesIgualsTolFloat(mida, no_definit);
}

bool HiHaOpcio(const OPCIO_TRANSFERENCIA *o, int slot)
{
    if (!o) return false;
    // The units and the medium's note depend on the language slot, while the size and the online
    // resources don't, so an option can have content in one language and none in another.
    return Compta4(o->unitsOfDistribution, slot) || MidaDefinida(o->transferSize) || HiHaRecurs(o) ||
           HiHaMitja(o, slot);
}

bool HiHaFormat(const FORMAT_DISTRIBUCIO *f, int slot)
{
    if (!f) return false;
    // Version, amendment number and decompression technique have a single text, so any of them
    // opens the block whatever the slot; name and specification must be filled in the slot asked
    // for.
    return Compta4(f->name, slot) || Compta(f->version) || Compta(f->amendmentNumber) ||
           Compta4(f->specification, slot) || Compta(f->fileDecompressionTechnique);
}

const PROCES_LLINATGE *Proces(const METADADES_CAPA *md, uint32_t i)
{
    return md ? ElementHtmMdDistribucio(md->llinatge.Processos, md->llinatge.nProcessos, i) : nullptr;
}

// The keys of one transfer option (the distributor's or the layer's), after the prefix that names it.
char *ValorOpcioTransferencia(const std::string &membre, const OPCIO_TRANSFERENCIA *o, bool hi_ha_opcio,
                              bool distribuidor, uint32_t index_recurs, const ARGS_CLAU_MD &a)
{
    // Three kinds of answer matter to the caller: null means the key is not known here and the
    // search goes on, CadenaBuidaMD means the key is known but has no data, and anything else is
    // the value.
    const int slot = (int)a.IndexLlengua;
    // Answered from the caller's flag before the null test below, because this key must also work
    // when the option doesn't exist.
    if (membre == "HiHaTransferOptions") return ValorSiMD(hi_ha_opcio, a);
    // Without an option, whatever follows the prefix gets the empty value, so the lines below can
    // use o without testing it again.
    if (!o) return membre.rfind("TRANSFER_OPTIONS:", 0) == 0 ? CadenaBuidaMD : nullptr;
    if (membre == "TRANSFER_OPTIONS:unitsOfDistribution") return ValorSlotMD(o->unitsOfDistribution, a);
    if (membre == "TRANSFER_OPTIONS:transferSize") return CopiaTextRealPositiuFloat(o->transferSize);
    // Opens the block shared by online resources and physical medium, so either one is enough; the
    // two parts then have their own tests.
    if (membre == "TRANSFER_OPTIONS:HiHaMedisDistribucio") return ValorSiMD(HiHaRecurs(o) || HiHaMitja(o, slot), a);
    if (membre == "TRANSFER_OPTIONS:HiHaOnLineResources") return ValorSiMD(HiHaRecurs(o), a);
    if (membre.rfind("TRANSFER_OPTIONS:ONLINE_RESOURCE:", 0) == 0) {
        const std::string camp = membre.substr(strlen("TRANSFER_OPTIONS:ONLINE_RESOURCE:"));
        const RECURS_EN_LINIA *r = ElementHtmMdDistribucio(o->Recursos, o->nRecursos, index_recurs);
        // An index past the last resource gives the empty value before the field name is looked
        // at.
        if (!r) return CadenaBuidaMD;
        if (camp == "linkage") return CopiaValorMD(r->linkage);
        if (camp == "protocol") return CopiaValorMD(r->protocol);
        if (camp == "applicationProfile") return CopiaValorMD(r->aplicationProfile);
        if (camp == "name") return slot < 4 ? CopiaValorMD(r->name[slot]) : CadenaBuidaMD;
        if (camp == "description") return ValorSlotMD(r->description, a);
        if (camp == "function") return DonaNomFuncioRecursEnLinia(r, a.LlenguaMissatges);
        if (camp == "functionNameISO") return DonaNomISOFuncioRecursEnLinia(r);
        return nullptr;
    }
    if (membre == "TRANSFER_OPTIONS:HihaMedium") return ValorSiMD(HiHaMitja(o, slot), a);
    // A null MEDIUM may be passed on here and in the next line, since DonaNomMitjaDistribucio
    // tests it. The second argument chooses the ISO name (0) or the readable one (1).
    if (membre == "TRANSFER_OPTIONS:MEDIUM:nameISO") return DonaNomMitjaDistribucio(o->MEDIUM, 0, a.LlenguaMissatges);
    if (membre == "TRANSFER_OPTIONS:MEDIUM:name") return DonaNomMitjaDistribucio(o->MEDIUM, 1, a.LlenguaMissatges);
    if (membre == "TRANSFER_OPTIONS:MEDIUM:volumes")
        return o->MEDIUM ? CopiaValorMD(std::to_string(o->MEDIUM->volumes).c_str()) : CadenaBuidaMD;
    // The layer's medium note has its own key without "TRANSFER_OPTIONS:" (resolved by the caller).
    if (distribuidor && membre == "TRANSFER_OPTIONS:MEDIUM:mediumNote")
        return o->MEDIUM ? ValorSlotMD(o->MEDIUM->mediumNote, a) : CadenaBuidaMD;
    return nullptr;
}

char *ValorFormat(const std::string &camp, const FORMAT_DISTRIBUCIO *f, const ARGS_CLAU_MD &a)
{
    // The field name is checked against this list before the format is, so an unknown field
    // answers null even when there is no format, and a known field without a format answers empty.
    static const char *const camps[] = {"name", "version", "amendmentNumber", "specification",
                                        "fileDecompressionTechnique"};
    bool conegut = false;
    for (const char *c : camps) conegut = conegut || camp == c;
    if (!conegut) return nullptr;
    if (!f) return CadenaBuidaMD;
    if (camp == "name") return ValorSlotMD(f->name, a);
    if (camp == "version") return CopiaValorMD(f->version);
    if (camp == "amendmentNumber") return CopiaValorMD(f->amendmentNumber);
    if (camp == "specification") return ValorSlotMD(f->specification, a);
    // Reached just for fileDecompressionTechnique, the one listed name without a test above. A
    // name added to the list needs its own test before this line, or it would return this text.
    return CopiaValorMD(f->fileDecompressionTechnique);
}

} // namespace

// ---- Distribution content tests ----

int HiHaProcesComandaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t proces, int slot)
{
    // The order process is found by distributor and then by position; a bad index in either gives
    // 0. The planned date counts as content when its year is not 0, whatever the language.
    const PROCES_COMANDA *p = ProcesComanda(md, distribuidor, proces);
    if (!p) return 0;
    return Compta4(p->fees, slot) || p->plannedAvailableDateTime.any != 0 || Compta4(p->orderingInstructions, slot) ||
           Compta4(p->turnaround, slot);
}

int HiHaRecursEnLiniaTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio)
{
    // No slot is needed, as the resource test doesn't depend on the language. A bad index gives a
    // null option, which HiHaRecurs answers with false, returned as 0.
    return HiHaRecurs(OpcioDistribuidor(md, distribuidor, opcio));
}

int HiHaMitjaTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio, int slot)
{
    return HiHaMitja(OpcioDistribuidor(md, distribuidor, opcio), slot);
}

int HiHaOpcioTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio, int slot)
{
    // Uses the same content test as the layer's own options, so both kinds of block open under the
    // same conditions.
    return HiHaOpcio(OpcioDistribuidor(md, distribuidor, opcio), slot);
}

int HiHaFormatDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t format, int slot)
{
    return HiHaFormat(FormatDistribuidor(md, distribuidor, format), slot);
}

int HiHaFormatDistribucio(const METADADES_CAPA *md, uint32_t format, int slot)
{
    // Here the index counts the formats of the layer itself, not those of a distributor.
    return HiHaFormat(FormatCapa(md, format), slot);
}

int HiHaRecursEnLiniaTransferencia(const METADADES_CAPA *md, uint32_t opcio) { return HiHaRecurs(OpcioCapa(md, opcio)); }

int HiHaMitjaTransferencia(const METADADES_CAPA *md, uint32_t opcio, int slot)
{
    return HiHaMitja(OpcioCapa(md, opcio), slot);
}

int HiHaOpcioTransferencia(const METADADES_CAPA *md, uint32_t opcio, int slot)
{
    return HiHaOpcio(OpcioCapa(md, opcio), slot);
}

// ---- Getters ----

char *DonaNomMitjaDistribucio(const MITJA_DISTRIBUCIO *mitja, int llegible, int llengua)
{
    // The name is used as a row number in MD_MediumNameCode, so a value at or past the table's
    // size must stop here.
    if (!mitja || mitja->name >= N_MD_MediumNameCode) return CadenaBuidaMD;
    // The readable name is returned before the ISO code is looked at, so row 0 still has a text
    // for people to read.
    if (llegible) return CopiaValorMD(stb(0, MD_MediumNameCode[mitja->name].IdMissatge, llengua));
    // Row 0 (unknown) has no code in ISO 19115's list: an ISO document leaves the element empty.
    return MD_MediumNameCode[mitja->name].CodiISO ? CopiaValorMD(MD_MediumNameCode[mitja->name].NomISO) : CadenaBuidaMD;
}

char *DonaDataHoraISO8601MD(const DATA_HORA *data)
{
    if (!data) return CadenaBuidaMD;
    // A date that converts to null or to an empty text gives the empty value, so callers needn't
    // tell an absent date from one with nothing to write.
    const char *t = DataHora_a_CadenaISO8601(data);
    return t && !EsCadenaBuida(t) ? CopiaValorMD(t) : CadenaBuidaMD;
}

char *HiHaProcessosQualitat(const METADADES_CAPA *md, int slot, int llengua)
{
    // Stops at the first process with data in this slot. A null document or list never enters the
    // loop and ends in the empty value.
    for (uint32_t i = 0; md && md->llinatge.Processos && i < md->llinatge.nProcessos; i++)
        if (HiHaDadesProcesLlinatge(&md->llinatge.Processos[i], slot))
            return CopiaValorMD(stb(0, 506, llengua));
    return CadenaBuidaMD;
}

char *HiHaToleranciaProces(const METADADES_CAPA *md, uint32_t proces, int llengua)
{
    const PROCES_LLINATGE *p = Proces(md, proces);
    // Tests just that the process has a tolerance list with entries; their names and values are
    // not looked at.
    return p && p->Tolerancies && p->nTolerancies > 0 ? CopiaValorMD(stb(0, 506, llengua)) : CadenaBuidaMD;
}

char *DonaNomToleranciaProces(const METADADES_CAPA *md, uint32_t proces, uint32_t toleranca)
{
    const PROCES_LLINATGE *p = Proces(md, proces);
    // The indexes are checked in turn, first the process and then the tolerance inside it, so an
    // index out of range in either gives an empty name.
    const TOLERANCIA_PROCES *t = p ? ElementHtmMdDistribucio(p->Tolerancies, p->nTolerancies, toleranca) : nullptr;
    return t ? CopiaValorMD(t->nom) : CadenaBuidaMD;
}

char *DonaValorToleranciaProces(const METADADES_CAPA *md, uint32_t proces, uint32_t toleranca)
{
    const PROCES_LLINATGE *p = Proces(md, proces);
    const TOLERANCIA_PROCES *t = p ? ElementHtmMdDistribucio(p->Tolerancies, p->nTolerancies, toleranca) : nullptr;
    if (!t) return CadenaBuidaMD;
    char text[64];
    // Fifteen significant digits are what a double keeps reliably from decimal text. With 17
    // digits, 0.1 would print as 0.10000000000000001. Trailing decimal zeros are removed
    // afterwards.
    RealACadenaXifresSignificatives(text, 15, t->valor);
    TreuZerosDecimalsFinals(text);
    return CopiaValorMD(text);
}

char *DonaCreditsDocumentMD(const char *programa, int llengua)
{
    DATA_HORA ara;
    IniciaDataHora(&ara);
    // Without a current time the whole credits line is left empty, rather than written with no
    // date.
    if (DonaDataHoraActualLocal(&ara) != 0) return CadenaBuidaMD;
    char data[128];
    DataHora_a_CadenaLlegible(&ara, 1, data, sizeof data);
    char usuari[257] = "";
    // GetUserNameA reads the buffer's size from this variable and writes the length back, so it
    // must be set before the call. If the call fails the name is blanked and the line is still
    // written.
    DWORD mida = sizeof usuari;
    if (!GetUserNameA(usuari, &mida)) usuari[0] = 0;
    // A null program falls back to the executable's path without extension, and then to an empty
    // text. An empty but non-null program is used as given.
    std::string prog = programa ? programa : (CamiExecutableSenseExtensio ? CamiExecutableSenseExtensio : "");
    const char *format = stb(0, 8083, llengua);
    // Adding the whole format makes this an upper bound, since its %s marks are replaced. With "%s
    // %s %s" and texts of 3, 4 and 10 characters, n is 8+3+4+10+1 = 26 and the result needs 20.
    size_t n = strlen(format) + strlen(usuari) + prog.size() + strlen(data) + 1;
    std::string text(n, '\0');
    // The message must take three strings in this order: user, program, date. A translation that
    // reorders or adds marks would break the call. The copy below uses c_str(), so the unused
    // zeros at the end are dropped.
    snprintf(text.data(), n, format, usuari, prog.c_str(), data);
    return CopiaValorMD(text.c_str());
}

// ---- Lineage keys of the record ----

char *ValorClauLlinatgeMD(const std::string &clau, const ARGS_CLAU_MD &a)
{
    // The document is read without a null test in several branches below, so the caller must
    // supply one in a.md.
    const METADADES_CAPA *md = a.md;
    const int slot = (int)a.IndexLlengua;
    // The first prefix has no colon, so it also lets through QUALITATISO: keys. Null tells the
    // caller that the key is not one of these.
    if (clau.rfind("QUALITAT", 0) != 0 && clau.rfind("QUALITY:LINEAGE:", 0) != 0) return nullptr;
    // The quality block opens with lineage data or with quality parameters; a document with
    // parameters and no lineage still needs it.
    if (clau == "QUALITATISO:HihadataQualityInfo")
        return ValorSiMD(HiHaDadesLlinatge(&md->llinatge, slot) || (md->SRH.qualitat.Parametres && md->SRH.qualitat.n),
                         a);
    if (clau == "QUALITY:LINEAGE:HihaQualitat") return ValorSiMD(HiHaDadesLlinatge(&md->llinatge, slot), a);
    if (clau == "QUALITY:LINEAGE:LineageStatement") return ValorSlotMD(md->llinatge.statement, a);
    if (clau == "QUALITY:LINEAGE:DescripcioFonts") return ValorSlotMD(md->llinatge.DescripcioFonts, a);
    if (clau == "QUALITY:LINEAGE:HihaProcessosQualitat") return HiHaProcessosQualitat(md, slot, a.LlenguaMissatges);
    if (clau == "QUALITY:LINEAGE:HihaToleranciaProcesQualitat")
        return HiHaToleranciaProces(md, a.Index1, a.LlenguaMissatges);
    // For tolerances Index1 is the process and Index2 the tolerance inside it.
    if (clau == "QUALITY:LINEAGE:name") return DonaNomToleranciaProces(md, a.Index1, a.Index2);
    if (clau == "QUALITY:LINEAGE:value") return DonaValorToleranciaProces(md, a.Index1, a.Index2);
    static const char *const de_proces[] = {"Organisation", "History", "Purpose",  "Date",  "DateTimeISO",
                                            "CenturyISO",   "YearISO", "MonthISO", "DayISO"};
    for (const char *m : de_proces) {
        // The whole key is compared, not a prefix, so "Date" doesn't capture DateTimeISO.
        if (clau != std::string("QUALITY:LINEAGE:") + m) continue;
        const PROCES_LLINATGE *p = Proces(md, a.Index1);
        // The key is already known to be valid here, so a missing process gives the empty value
        // and not null.
        if (!p) return CadenaBuidaMD;
        const std::string membre = m;
        const DATA_HORA &d = p->date.inici;
        // Years 0 and 9999 both stand for no year and leave the century and year empty. Month and
        // day have their own unset mark, 99, tested further down.
        const bool any = d.any != 0 && d.any != 9999;
        // Just the first organisation of the process is named, even if it has more.
        if (membre == "Organisation")
            return p->Organismes && p->nOrganismes ? CopiaValorMD(p->Organismes[0].OrganisationName) : CadenaBuidaMD;
        if (membre == "History") return CopiaValorMD(p->history);
        if (membre == "Purpose") return CopiaValorMD(p->purpose);
        if (membre == "Date") {
            char text[512];
            // Starts the buffer as an empty text, so it can be copied even if the conversion
            // writes nothing. This key uses the whole period, while the ISO keys below use its
            // start.
            text[0] = 0;
            Periode_a_CadenaLlegible(&p->date, 0, text, sizeof text, a.LlenguaMissatges, 0);
            return CopiaValorMD(text);
        }
        if (membre == "DateTimeISO") return DonaDataHoraISO8601MD(&d);
        // Integer division: 1995 / 100 is 19, plus 1 gives century 20.
        if (membre == "CenturyISO") return any ? CopiaValorMD(std::to_string(d.any / 100 + 1).c_str()) : CadenaBuidaMD;
        if (membre == "YearISO") return any ? CopiaValorMD(std::to_string(d.any).c_str()) : CadenaBuidaMD;
        // Written without a leading zero, so month 3 gives "3".
        if (membre == "MonthISO") return d.mes != 99 ? CopiaValorMD(std::to_string(d.mes).c_str()) : CadenaBuidaMD;
        // DayISO is the one name left at this point. A name added to de_proces needs its own test
        // above, or it would be answered with the day.
        return d.dia != 99 ? CopiaValorMD(std::to_string(d.dia).c_str()) : CadenaBuidaMD;
    }
    return nullptr;
}

// ---- The lineage and distribution chain ----

char *ValorClauDistribucioILlinatge(const char *Clau, const METADADES_CAPA *md, const char *NomFitxerDades,
                                    uint32_t Index1, uint32_t Index2, uint32_t Index3, uint32_t Index4,
                                    const char *ParamClauText, int OpcioClaus, const char *TitolErrors,
                                    uint8_t TipusSortida, int LlenguaMissatges, uint32_t IndexLlengua,
                                    uint8_t TipusQualitat, int *ValorSenseEscapar)
{
    if (!Clau || !md) return CadenaBuidaMD;
    // The values are matched to the members of ARGS_CLAU_MD by position, so a change in that
    // type's order must be repeated here.
    const ARGS_CLAU_MD a{md,          NomFitxerDades, Index1,       Index2,          Index3,
                         Index4,      ParamClauText,  OpcioClaus,   TitolErrors,     TipusSortida,
                         LlenguaMissatges, IndexLlengua, TipusQualitat, nullptr,     nullptr};
    const std::string clau = Clau;
    const int slot = (int)IndexLlengua;
    int sense_escapar = 0;
    // The organisation keys are tried first, and a non-null answer ends the search. The caller's
    // flag is written just in this branch; for other keys it keeps the value it had, so the caller
    // should set it beforehand.
    if (char *v = ValorClauOrganismesMD(clau, a, &sense_escapar)) {
        if (ValorSenseEscapar) *ValorSenseEscapar = sense_escapar;
        return v;
    }
    const std::string di = "DISTRIBUTION_INFO:";
    if (clau.rfind(di, 0) == 0) {
        const std::string resta = clau.substr(di.size());
        const INFO_DISTRIBUCIO &d = md->distribucio;
        // For the layer's own formats and options Index1 is the position. Under ORGANISME: Index1
        // is the distributor, and the position moves to Index2.
        if (resta == "HiHaFormats") return ValorSiMD(HiHaFormatDistribucio(md, Index1, slot), a);
        // A null answer means an unknown field: the search goes on through the tests below and
        // ends in the key's own text.
        if (resta.rfind("FORMAT:", 0) == 0)
            if (char *v = ValorFormat(resta.substr(7), FormatCapa(md, Index1), a)) return v;
        // Looks just at whether one of the three lists has entries, not at their content, so it
        // can open the outer block while the tests for the inner blocks fail.
        if (resta == "HiHaOrganismesOFormatsOTransferOptions")
            return ValorSiMD((d.Distributors && d.nDistributors) || (d.Format && d.nFormat) ||
                                 (d.TransferOptions && d.nTransferOptions),
                             a);
        const std::string org = "ORGANISME:";
        if (resta.rfind(org, 0) == 0) {
            const std::string membre = resta.substr(org.size());
            if (membre == "HiHaOrderProcess")
                return ValorSiMD(HiHaProcesComandaDistribuidor(md, Index1, Index2, slot), a);
            if (membre.rfind("ORDER_PROCESS:", 0) == 0) {
                // 14 is the length of "ORDER_PROCESS:", as 7 is that of "FORMAT:" in the other
                // calls; a changed prefix needs its number changed too.
                const std::string camp = membre.substr(14);
                // May be null, and each field tests it for itself: a known field then gives the
                // empty value, while an unknown one falls through.
                const PROCES_COMANDA *p = ProcesComanda(md, Index1, Index2);
                if (camp == "fees") return p ? ValorSlotMD(p->fees, a) : CadenaBuidaMD;
                // Both date keys give the same ISO 8601 text.
                if (camp == "plannedAvailableDateTime" || camp == "plannedAvailableDateTimeISOguions")
                    return p ? DonaDataHoraISO8601MD(&p->plannedAvailableDateTime) : CadenaBuidaMD;
                if (camp == "orderingInstructions") return p ? ValorSlotMD(p->orderingInstructions, a) : CadenaBuidaMD;
                if (camp == "turnaround") return p ? ValorSlotMD(p->turnaround, a) : CadenaBuidaMD;
            }
            if (membre == "HiHaTransferOptions" || membre.rfind("TRANSFER_OPTIONS:", 0) == 0)
                if (char *v = ValorOpcioTransferencia(membre, OpcioDistribuidor(md, Index1, Index2),
                                                      HiHaOpcioTransferenciaDistribuidor(md, Index1, Index2, slot),
                                                      true, Index3, a))
                    return v;
            if (membre == "HiHaFormats") return ValorSiMD(HiHaFormatDistribuidor(md, Index1, Index2, slot), a);
            if (membre.rfind("FORMAT:", 0) == 0)
                if (char *v = ValorFormat(membre.substr(7), FormatDistribuidor(md, Index1, Index2), a)) return v;
        }
        if (resta == "HiHaTransferOptions" || resta.rfind("TRANSFER_OPTIONS:", 0) == 0)
            if (char *v = ValorOpcioTransferencia(resta, OpcioCapa(md, Index1), HiHaOpcioTransferencia(md, Index1, slot),
                                                  false, Index2, a))
                return v;
        if (resta == "MEDIUM:mediumNote") {
            const OPCIO_TRANSFERENCIA *o = OpcioCapa(md, Index1);
            return o && o->MEDIUM ? ValorSlotMD(o->MEDIUM->mediumNote, a) : CadenaBuidaMD;
        }
    }
    if (clau == "ClauDeduida_CreditsHTMGenerat") return DonaCreditsDocumentMD(ParamClauText, LlenguaMissatges);
    // The counter goes up before it is read, and on each request: with the counter at 7, two
    // requests give ID8 and ID9. A template that needs the same identifier twice must keep the
    // first answer.
    if (clau == "ContadorID") return CopiaValorMD(("ID" + std::to_string(++ComptadorIDMD)).c_str());
    // A key that nothing above has answered is returned as its own text, which makes an unknown
    // key visible in the document.
    return CopiaValorMD(Clau);
}
