// The metadata record: initial values, clearing, release and the platform/instrument part.
#include "metadata/metadades.h"
#include "rel/origen_bd_espacial.h"

#include <cstdlib>
#include <cstring>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/md_niv2_seccions.h"
#include "refsys/f_snyder.h"

namespace {

// Marks an envelope as empty. The maxima take the negated mark, so a test for emptiness cannot
// compare all four fields with NO_DEFINIT_MD itself.
void EnvolupantBuit(ENVOLUPANT *env)
{
    env->MinX = env->MinY = NO_DEFINIT_MD;
    env->MaxX = env->MaxY = -NO_DEFINIT_MD;
}

// The language list of the metadata part follows the slots in use.
void AlineaLlistaIdiomes(SECCIO_METADADES *s)
{
    // The old list goes first, so a repeated call replaces it, and with no slot in use the section
    // is left with a null list and a zero count.
    free(s->language);
    s->language = nullptr;
    s->nLanguage = 0;
    uint32_t n = 0;
    // Slots with an empty code are skipped, so the list is packed: codes in slots 0 and 2 only
    // give a list of two entries.
    for (const IDIOMA_MD &i : s->idiomes.idioma)
        if (i.codi[0]) n++;
    if (!n) return;
    s->language = (IDIOMA_DADES *)calloc(n, sizeof(IDIOMA_DADES));
    if (!s->language) return; // the list stays empty, as an absent list reads
    for (const IDIOMA_MD &i : s->idiomes.idioma)
        if (i.codi[0]) CopiaCadenaAcotada(s->language[s->nLanguage++].codi, i.codi, MIDA_CODI_IDIOMA_MD);
}

// The record released last, kept for the next one made (to the end of the program): a reader of many
// layers would otherwise ask the heap for a record of some ten kilobytes per layer, and each such asking
// first gathers every small block freed since the last one.
METADADES_CAPA *g_metadades_lliure = nullptr;

} // namespace

// Reuses the record kept by AlliberaMetadades when there is one and asks the heap otherwise. The
// kept pointer is cleared on taking it, so the same memory is not handed to two owners.
METADADES_CAPA *CreaMetadades(void)
{
    // Zeroed once, by InicialitzaMetadades: the record is large and a layer's reading begins with it.
    METADADES_CAPA *md = g_metadades_lliure;
    if (md) g_metadades_lliure = nullptr;
    else md = (METADADES_CAPA *)malloc(sizeof(METADADES_CAPA));
    if (!md) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // Neither source gives clean memory: malloc leaves it undefined, and a reused record still has
    // the plain values that BuidaMetadades does not reset. This call puts both in the same initial
    // state.
    InicialitzaMetadades(md);
    return md;
}

// Overwrites the pointers without freeing them, so it is meant for raw or already emptied memory;
// a part in use goes through BuidaIdentificacio first.
void InicialitzaIdentificacio(IDENTIFICACIO_MD *id)
{
    memset(id, 0, sizeof *id);
    EstableixCategoriesTema(&id->topicCategory, 0);
}

// Leaves exactly one language in use, in slot 0, chosen from the language of the text tables. That
// slot is also the default one.
void InicialitzaIdiomesMetadades(IDIOMES_METADADES *idiomes)
{
    memset(idiomes, 0, sizeof *idiomes);
    // The absent mark has to be written explicitly, because the zero left by memset is a valid
    // slot number and would point the four languages at slot 0.
    idiomes->slot_catala = idiomes->slot_castella = idiomes->slot_angles = idiomes->slot_altre = SLOT_IDIOMA_ABSENT;
    switch (DonaIdiomaTaulesStb()) {
    case IDIOMA_CATALA:
        strcpy(idiomes->idioma[0].codi, "cat");
        idiomes->slot_catala = 0;
        break;
    case IDIOMA_CASTELLA:
        strcpy(idiomes->idioma[0].codi, "spa");
        idiomes->slot_castella = 0;
        break;
    // Any language other than Catalan or Spanish starts the record in English.
    default:
        strcpy(idiomes->idioma[0].codi, "eng");
        idiomes->slot_angles = 0;
        break;
    }
    CopiaCadenaAcotada(idiomes->idioma[0].nom, stb(0, 8039, IDIOMA_ACTUAL), MIDA_NOM_IDIOMA_MD);
    idiomes->slot_per_defecte = 0;
}

// The languages are set before AlineaLlistaIdiomes runs, since it builds the list from the slots
// in use. A new section therefore starts with a list of one language, or an empty one if memory
// runs out.
void InicialitzaSeccioMetadades(SECCIO_METADADES *s)
{
    memset(s, 0, sizeof *s);
    InicialitzaIdiomesMetadades(&s->idiomes);
    IniciaPeriode(&s->dateStamp);
    AlineaLlistaIdiomes(s);
}

// Sets the starting state over whatever the memory held and frees nothing, so a record that still
// owns heap blocks must pass through BuidaMetadades first. After the zeroing, only the fields
// whose initial value is not zero are written.
void InicialitzaMetadades(METADADES_CAPA *md)
{
    memset(md, 0, sizeof *md);
    md->hierarchyLevel = MD_SCOPE_DATASET;
    InicialitzaIdentificacio(&md->identificacio);
    IniciaPeriode(&md->VisioGeneral.CreationDate);
    // Zero could be taken for a real index, so -1 stands for no constraint chosen.
    md->VisioGeneral.IndexConstraint1 = md->VisioGeneral.IndexConstraint2 = -1;
    md->VisioGeneral.AspectesTecnics.MidaUsuari = NO_DEFINIT_MD;
    // Until a reader or CreaMetadadesRaster says otherwise, the reference system is local with
    // unknown units "?".
    md->SRH.tipus = SRH_LOCAL;
    strcpy(md->SRH.unitats, "?");
    strcpy(md->SRH.unitatsY, "?");
    md->SRH.FactorDistorsio = 1.0;
    EnvolupantBuit(&md->DescEspacial.env);
    for (double &v : md->DescEspacial.ValorsNoDefinits) v = NO_DEFINIT_MD;
    for (double &v : md->DescEspacial.PuntPrincipal) v = NO_DEFINIT_MD;
    EnvolupantBuit(&md->DescEspacial.EnvGlobal);
    md->taula.TipusRelacio = RELACIO_1_N_DICC;
    InicialitzaSeccioMetadades(&md->metadades);
}

// Only the lowest bit of valor counts: 1 or 3 sets all the topics, 0 or 2 clears them. With 19
// categories the full mask is (1 << 19) - 1 = 524287.
void EstableixCategoriesTema(CATEGORIES_TEMA *tema, int valor)
{
    tema->bits = (valor & 1) ? (1u << N_TOPIC_CATEGORY) - 1 : 0;
    tema->MarcaTema = tema->EstatTema = tema->MarcaParaulesClau = tema->EstatParaulesClau = 0;
    memset(tema->NivellTema, 0, sizeof tema->NivellTema);
}

// ---- Release ----

void AlliberaText4LlenguesMD(TEXT_4_LLENGUES *t) { AlliberaText4Llengues_2(t); }

// Takes the address of the pointer so that it can null it; a second call then returns at once.
void AlliberaOrigenBDEspacial(ORIGEN_BD_ESPACIAL **origen)
{
    if (!origen || !*origen) return;
    // A context is closed by the module that made it, through the methods it left beside it.
    ORIGEN_BD_ESPACIAL *o = *origen;
    if (o->context && o->metodes)
        o->metodes->Tanca(o->context);
    else if (o->context)
        MostraMissatgeErrorId(486, (long)__LINE__, "metadades"); // a context without its methods is kept, not guessed at
    // The structure is freed in each case, even when its context had to be left open above.
    free(o);
    *origen = nullptr;
}

// Frees the contact data but not the structure, and leaves its other fields alone. Pointers are
// nulled and counts zeroed along the way, so emptying the same organisation twice does no harm.
void BuidaContacteOrganisme(DADES_ORGANISME *o)
{
    if (!o) return;
    free(o->phoneVoice);
    o->phoneVoice = nullptr;
    o->nPhoneVoice = 0;
    free(o->phoneFacsimile);
    o->phoneFacsimile = nullptr;
    o->nPhoneFacsimile = 0;
    // Each address line is a heap block of its own and must be freed before the array that points
    // to it. The array is tested because the count alone does not prove that it exists.
    if (o->deliveryPoint)
        for (uint32_t i = 0; i < o->nDeliveryPoint; i++) free(o->deliveryPoint[i]);
    free(o->deliveryPoint);
    o->deliveryPoint = nullptr;
    o->nDeliveryPoint = 0;
    o->city[0] = o->administrativeArea[0] = o->postalCode[0] = o->country[0] = '\0';
    free(o->electronicMailAddress);
    o->electronicMailAddress = nullptr;
    o->nElectronicMailAddress = 0;
    if (o->Recursos)
        for (uint32_t i = 0; i < o->nRecursos; i++) AlliberaRecursEnLinia(&o->Recursos[i]);
    free(o->Recursos);
    o->Recursos = nullptr;
    o->nRecursos = 0;
    AlliberaText4Llengues(&o->hoursOfService);
    AlliberaText4Llengues(&o->contactInstructions);
}

// Frees what the organisation holds, not o itself, which lives inside a list or a DISTRIBUIDOR.
void AlliberaOrganisme(DADES_ORGANISME *o) { BuidaContacteOrganisme(o); }

// The organisations lie by value in one block, so each is emptied in place and the block is freed
// once. With a null list the function returns early and *n keeps its value.
void AlliberaLlistaOrganismes(DADES_ORGANISME **llista, uint32_t *n)
{
    if (!llista || !*llista || !n) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaOrganisme(&(*llista)[i]);
    free(*llista);
    *llista = nullptr;
    *n = 0;
}

// Empties the part in place, since it is embedded in the record. Fixed texts are emptied by their
// first character only; the bytes after it stay until InicialitzaIdentificacio zeroes them.
void BuidaIdentificacio(IDENTIFICACIO_MD *id)
{
    if (!id) return;
    id->code[0] = id->codeSpace[0] = '\0';
    for (auto &t : id->DatasetTitle) t[0] = '\0';
    free(id->AlternateTitle);
    id->AlternateTitle = nullptr;
    id->nAlternateTitle = 0;
    free(id->language);
    id->language = nullptr;
    id->nLanguage = 0;
    free(id->GraphicOverview);
    id->GraphicOverview = nullptr;
    id->nGraphicOverview = 0;
    free(id->ParaulesClau);
    id->ParaulesClau = nullptr;
    // The capacity is reset together with the count: it described the block just freed, and a
    // later addition would otherwise write into room that no longer exists.
    id->nParaulesClau = id->nMaxParaulesClau = 0;
    AlliberaTaulaParaulesClau(&id->TaulaParaulesClau1);
    AlliberaTaulaParaulesClau(&id->TaulaParaulesClau2);
    free(id->AggregationInfo);
    id->AggregationInfo = nullptr;
    id->nAggregationInfo = 0;
    EstableixCategoriesTema(&id->topicCategory, 0);
}

// Frees a counted list of four-language texts: first the texts inside each item, then the array.
// It serves both the general texts of a restriction and the other constraints of its legal part.
void AlliberaTextosRestriccio(uint32_t *n, TEXT_4_LLENGUES **texts)
{
    if (!n || !texts || !*texts) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaText4Llengues(&(*texts)[i]);
    free(*texts);
    *texts = nullptr;
    *n = 0;
}

void AlliberaRestriccioLegal(RESTRICCIO_LEGAL **legal)
{
    if (!legal || !*legal) return;
    // The texts are reached through the legal structure, so they go before it.
    AlliberaTextosRestriccio(&(*legal)->nOtherConstraints, &(*legal)->otherConstraints);
    free(*legal);
    *legal = nullptr;
}

// The restriction itself is an element of the CONSTRAINTS array and is left in place;
// BuidaVisioGeneral frees the array afterwards.
void BuidaRestriccio(RESTRICCIO *r)
{
    if (!r) return;
    AlliberaTextosRestriccio(&r->nTexts, &r->Texts);
    AlliberaRestriccioLegal(&r->Legal);
}

void AlliberaMantenimentContingut(MANTENIMENT_CONTINGUT **m)
{
    if (!m || !*m) return;
    // This pointer is not nulled because the structure holding it is freed two steps below.
    free((*m)->ContentMaintenancePeriode);
    AlliberaText4Llengues(&(*m)->ContentMaintenance);
    free(*m);
    *m = nullptr;
}

void AlliberaPlataformaTecnics(ASPECTES_TECNICS *at)
{
    if (at) AlliberaInfoPlataformaInstrument(&at->PlataformaInstrument);
}

// Releases texts and lists but leaves numbers such as MidaUsuari as they were. An emptied record
// is thus not equal to a new one until InicialitzaMetadades runs.
void BuidaAspectesTecnics(ASPECTES_TECNICS *at)
{
    if (!at) return;
    AlliberaText4Llengues(&at->DescMidaUsuari);
    free(at->UbicacioAlternativa);
    at->UbicacioAlternativa = nullptr;
    free(at->BaseAlternativa);
    at->BaseAlternativa = nullptr;
    free(at->Ciclat);
    at->Ciclat = nullptr;
    at->nCiclat = 0;
    at->ArcSource[0] = '\0';
    AlliberaText4Llengues(&at->comentari);
    AlliberaPlataformaTecnics(at);
}

// CreationDate is embedded and goes back to its initial state, while the other two sets of dates
// are heap lists and are freed.
void BuidaVisioGeneral(VISIO_GENERAL *vg)
{
    if (!vg) return;
    AlliberaText4Llengues(&vg->summary);
    AlliberaText4Llengues(&vg->purpose);
    IniciaPeriode(&vg->CreationDate);
    free(vg->ActualizationDate);
    vg->ActualizationDate = nullptr;
    vg->nActualizationDate = 0;
    free(vg->Dates2);
    vg->Dates2 = nullptr;
    vg->nDates2 = 0;
    AlliberaMantenimentContingut(&vg->Manteniment);
    AlliberaLlistaOrganismes(&vg->Organismes, &vg->nOrganismes);
    // Each restriction owns texts and a legal part, which can no longer be reached once the array
    // is freed.
    if (vg->CONSTRAINTS)
        for (uint32_t i = 0; i < vg->nConstraints; i++) BuidaRestriccio(&vg->CONSTRAINTS[i]);
    free(vg->CONSTRAINTS);
    vg->CONSTRAINTS = nullptr;
    vg->nConstraints = vg->nMaxConstraints = 0;
    BuidaAspectesTecnics(&vg->AspectesTecnics);
}

// Resets the system to no identifier, no units and a distortion factor of 1.0, the value a new
// record has. The type of system in tipus is left unchanged.
void BuidaSRHCapa(SRH_CAPA *srh)
{
    if (!srh) return;
    srh->HorizontalSystemIdentifier[0] = '\0';
    srh->unitats[0] = srh->unitatsY[0] = '\0';
    srh->FactorDistorsio = 1.0;
    if (srh->SistemaReferencia) AlliberaSistemaReferencia(srh->SistemaReferencia);
    // The release call receives the pointer and not its address, so the field is nulled here to
    // prevent a second release.
    srh->SistemaReferencia = nullptr;
    srh->resolution = srh->ResolutionY = 0;
    srh->ResolutionUnits[0] = '\0';
    srh->EquivalentScaleDenominator = 0;
    AlliberaQualitat(&srh->qualitat);
}

void BuidaSRVertical(SR_VERTICAL *srv)
{
    if (!srv) return;
    srv->unitats[0] = '\0';
    AlliberaQualitat(&srv->qualitat);
}

void BuidaSistemesReferencia(METADADES_CAPA *md)
{
    if (!md) return;
    BuidaSRHCapa(&md->SRH);
    BuidaSRVertical(&md->SRVertical);
}

// Frees the language list but does not touch the slots in idiomes from which it was built. The two
// agree again after InicialitzaSeccioMetadades.
void BuidaSeccioMetadades(SECCIO_METADADES *s)
{
    if (!s) return;
    for (CONFIG_HTM &c : s->ConfigHTM) AlliberaFitxerPresentacio(&c);
    for (CONFIG_XML &c : s->ConfigXML) AlliberaFitxerPresentacio(&c);
    free(s->language);
    s->language = nullptr;
    s->nLanguage = 0;
    IniciaPeriode(&s->dateStamp);
    AlliberaLlistaOrganismes(&s->Organismes, &s->nOrganismes);
}

// Only the texts are freed; the process is an element of its distributor's array, which
// AlliberaDistribuidor frees.
void AlliberaProcesComanda(PROCES_COMANDA *p)
{
    if (!p) return;
    AlliberaText4Llengues(&p->fees);
    AlliberaText4Llengues(&p->orderingInstructions);
    AlliberaText4Llengues(&p->turnaround);
}

void AlliberaOpcioTransferencia(OPCIO_TRANSFERENCIA *o)
{
    if (!o) return;
    AlliberaText4Llengues(&o->unitsOfDistribution);
    if (o->Recursos)
        for (uint32_t i = 0; i < o->nRecursos; i++) AlliberaRecursEnLinia(&o->Recursos[i]);
    free(o->Recursos);
    o->Recursos = nullptr;
    o->nRecursos = 0;
    // MEDIUM is a single heap structure that may be absent. Its note must be released while the
    // structure can still be read; freeing a null MEDIUM does nothing.
    if (o->MEDIUM) AlliberaText4Llengues(&o->MEDIUM->mediumNote);
    free(o->MEDIUM);
    o->MEDIUM = nullptr;
}

// Unlike AlliberaLlistaOrganismes, this does not test n, so a valid count must come with any list
// that is not null. The lists of formats and distributors keep the same rule.
void AlliberaOpcionsTransferencia(OPCIO_TRANSFERENCIA **o, uint32_t *n)
{
    if (!o || !*o) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaOpcioTransferencia(&(*o)[i]);
    free(*o);
    *o = nullptr;
    *n = 0;
}

void AlliberaFormatDistribucio(FORMAT_DISTRIBUCIO *f)
{
    if (!f) return;
    AlliberaText4Llengues(&f->name);
    AlliberaText4Llengues(&f->specification);
    free(f->version);
    free(f->amendmentNumber);
    free(f->fileDecompressionTechnique);
    // The pointers are nulled because f itself survives this call, and releasing it again must not
    // free them twice.
    f->version = f->amendmentNumber = f->fileDecompressionTechnique = nullptr;
}

void AlliberaFormatsDistribucio(FORMAT_DISTRIBUCIO **f, uint32_t *n)
{
    if (!f || !*f) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaFormatDistribucio(&(*f)[i]);
    free(*f);
    *f = nullptr;
    *n = 0;
}

// A distributor has its own order processes, transfer options and formats, all released here; the
// structure stays for AlliberaDistribuidors to free with its array.
void AlliberaDistribuidor(DISTRIBUIDOR *d)
{
    if (!d) return;
    AlliberaOrganisme(&d->organisme);
    if (d->ProcessosComanda)
        for (uint32_t i = 0; i < d->nProcessosComanda; i++) AlliberaProcesComanda(&d->ProcessosComanda[i]);
    free(d->ProcessosComanda);
    d->ProcessosComanda = nullptr;
    d->nProcessosComanda = 0;
    AlliberaOpcionsTransferencia(&d->TransferOptions, &d->nTransferOptions);
    AlliberaFormatsDistribucio(&d->Format, &d->nFormat);
}

void AlliberaDistribuidors(DISTRIBUIDOR **d, uint32_t *n)
{
    if (!d || !*d) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaDistribuidor(&(*d)[i]);
    free(*d);
    *d = nullptr;
    *n = 0;
}

// Options and formats exist both in each distributor and at this general level, and each level
// frees its own. The same block must therefore not be shared between the two, or it would be freed
// twice.
void BuidaDistribucio(INFO_DISTRIBUCIO *d)
{
    if (!d) return;
    AlliberaDistribuidors(&d->Distributors, &d->nDistributors);
    AlliberaOpcionsTransferencia(&d->TransferOptions, &d->nTransferOptions);
    AlliberaFormatsDistribucio(&d->Format, &d->nFormat);
}

// A component counts as in use when its name is not empty, so one filled without a name would keep
// its heap blocks. The arrays themselves remain with the caller, and the names are erased only if
// the flag asks for it.
void BuidaComponentsMetadades(METADADES_CAPA *components, char (*noms)[MIDA_CAMI_MD], int flags)
{
    if (!components || !noms) return;
    for (int i = 0; i < N_COMPONENTS_MD; i++) {
        if (!noms[i][0]) continue;
        // The flag stops the descent at one level: the components of a component are not visited.
        BuidaMetadades(&components[i], BUIDA_MD_SENSE_COMPONENTS);
        if (flags & BUIDA_COMPONENTS_NOMS) noms[i][0] = '\0';
    }
}

// Releases all that the record owns and leaves the record itself allocated. With
// BUIDA_MD_SENSE_COMPONENTS the component arrays are kept untouched, which is also how
// BuidaComponentsMetadades calls back into this function.
void BuidaMetadades(METADADES_CAPA *md, int flags)
{
    if (!md) return;
    AlliberaOrigenBDEspacial(&md->OrigenBDEspacial);
    md->FileIdentifier[0] = '\0';
    free(md->BD_Documental);
    md->BD_Documental = nullptr;
    md->Id_BD_Documental[0] = '\0';
    md->parent.Fitxer[0] = md->parent.FileIdentifier[0] = md->parent.code[0] = md->parent.codeSpace[0] = '\0';
    md->parent.Marca = 0;
    free(md->Donant);
    md->Donant = nullptr;
    BuidaIdentificacio(&md->identificacio);
    BuidaVisioGeneral(&md->VisioGeneral);
    BuidaSistemesReferencia(md);
    BuidaDescripcioEspacial(&md->DescEspacial);
    AlliberaBD(&md->taula);
    AlliberaLlinatge(&md->llinatge);
    BuidaSeccioMetadades(&md->metadades);
    BuidaDistribucio(&md->distribucio);
    if (!(flags & BUIDA_MD_SENSE_COMPONENTS)) {
        // The names tell which components need emptying, so this must run before either array is
        // freed. If one of the arrays is null, it does nothing.
        BuidaComponentsMetadades(md->Components, md->NomsComponents, BUIDA_COMPONENTS_NOMS);
        free(md->Components);
        free(md->NomsComponents);
        md->Components = nullptr;
        md->NomsComponents = nullptr;
    }
}

// Keeps at most one record for CreaMetadades. If A and then B are released, A is kept and B is
// freed, and the next creation returns A. The caller's pointer is invalid afterwards in both
// cases, even though the memory of A still exists.
void AlliberaMetadades(METADADES_CAPA *md)
{
    if (!md) return;
    // The record must be emptied before it is kept: on reuse InicialitzaMetadades zeroes it, and
    // any heap pointer still inside would be lost.
    BuidaMetadades(md, 0);
    if (g_metadades_lliure) free(md);
    else g_metadades_lliure = md;
}

// ---- Platform and instrument ----

INFO_PLATAFORMA_INSTRUMENT *CreaInfoPlataformaInstrument(void)
{
    // The zeroed memory matters for the failure path below, where labels not yet initialised are
    // released along with the others.
    INFO_PLATAFORMA_INSTRUMENT *p = (INFO_PLATAFORMA_INSTRUMENT *)calloc(1, sizeof(INFO_PLATAFORMA_INSTRUMENT));
    if (!p) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    strcpy(p->PlatformFullName, "STB#Pl_Desconeguda");
    strcpy(p->PlatformShortName, "STB#T_Desconegut");
    strcpy(p->InstrumentFullName, "STB#Sen_Desconegut");
    strcpy(p->InstrumentShortName, "STB#T_Desconegut");
    // Zero is a valid coordinate, angle or length, so unknown measures carry NO_DEFINIT_MD
    // instead.
    for (double &v : p->InstrumentPosition) v = NO_DEFINIT_MD;
    for (double &v : p->InstrumentAttitude_deg) v = NO_DEFINIT_MD;
    p->FocalLength_mm = NO_DEFINIT_MD;
    for (double &v : p->LocalPrincipalPointOfSymmetry) v = NO_DEFINIT_MD;
    p->SRHInstrumentPosition.tipus = SRH_CARTOGRAFIC;
    p->SRHLocalPrincipalPointOfSymmetry.tipus = SRH_LOCAL;
    // A nonzero result means failure, and the chain stops at the first one. The release function
    // then goes over all four labels, and p comes back null.
    if (InicialitzaEtiquetaSTB(&p->font_InstrumentPosition) ||
        InicialitzaEtiquetaSTB(&p->font_InstrumentAttitude_deg) || InicialitzaEtiquetaSTB(&p->font_FocalLength_mm) ||
        InicialitzaEtiquetaSTB(&p->font_LocalPrincipalPointOfSymmetry)) {
        AlliberaInfoPlataformaInstrument(&p);
        return nullptr;
    }
    return p;
}

// Returns 0 for success, the opposite sense to DuplicaBlocMD. *desti is written only when the copy
// is complete: a null source or a failure leaves it as it was, and an earlier value is replaced
// without being freed.
int CopiaInfoPlataformaInstrument(INFO_PLATAFORMA_INSTRUMENT **desti, const INFO_PLATAFORMA_INSTRUMENT *origen)
{
    if (!origen) return 0;
    INFO_PLATAFORMA_INSTRUMENT *p = (INFO_PLATAFORMA_INSTRUMENT *)malloc(sizeof(INFO_PLATAFORMA_INSTRUMENT));
    if (!p) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // Copies the label pointers too, so for a moment both structures refer to the same texts. They
    // must be cleared before anything can release the copy, or the source's texts would be freed.
    memcpy(p, origen, sizeof *p);
    // The labels are the copy's own before any of them is duplicated, so a failure frees only its own.
    p->font_InstrumentPosition.text = p->font_InstrumentAttitude_deg.text = p->font_FocalLength_mm.text =
        p->font_LocalPrincipalPointOfSymmetry.text = nullptr;
    if (CopiaEtiquetaSTB(&p->font_InstrumentPosition, &origen->font_InstrumentPosition) ||
        CopiaEtiquetaSTB(&p->font_InstrumentAttitude_deg, &origen->font_InstrumentAttitude_deg) ||
        CopiaEtiquetaSTB(&p->font_FocalLength_mm, &origen->font_FocalLength_mm) ||
        CopiaEtiquetaSTB(&p->font_LocalPrincipalPointOfSymmetry, &origen->font_LocalPrincipalPointOfSymmetry)) {
        AlliberaInfoPlataformaInstrument(&p);
        return 1;
    }
    *desti = p;
    return 0;
}

// Releases the four labels before the structure that contains them, then nulls the caller's
// pointer. The creation and copy functions also use it to undo a half-made structure.
void AlliberaInfoPlataformaInstrument(INFO_PLATAFORMA_INSTRUMENT **p)
{
    if (!p || !*p) return;
    AlliberaEtiquetaSTB(&(*p)->font_InstrumentPosition);
    AlliberaEtiquetaSTB(&(*p)->font_InstrumentAttitude_deg);
    AlliberaEtiquetaSTB(&(*p)->font_FocalLength_mm);
    AlliberaEtiquetaSTB(&(*p)->font_LocalPrincipalPointOfSymmetry);
    free(*p);
    *p = nullptr;
}

// A null result has two meanings, told apart by the return value: true when there was nothing to
// copy, false when memory ran out. The copy is byte by byte, so pointers inside the block still
// lead to the source's data and need duplicating separately.
bool DuplicaBlocMD(void **desti, const void *origen, size_t mida)
{
    *desti = nullptr;
    if (!origen || !mida) return true;
    *desti = malloc(mida);
    if (!*desti) {
        MostraErrorMancaMemoria();
        return false;
    }
    memcpy(*desti, origen, mida);
    return true;
}

bool DuplicaTextMD(char **desti, const char *origen)
{
    // The size includes the final zero: "abc" takes 4 bytes, and an empty text takes 1, which
    // gives an empty copy and not null. A null text gives size 0, hence a null copy and true.
    return DuplicaBlocMD((void **)desti, origen, origen ? strlen(origen) + 1 : 0);
}
