// Completing a layer's own metadata record from an alternative REL's record: what the own record takes
// carries the level 7, so the writers leave it out and the own REL never receives it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/odbc_dbf.h"
#include "metadata/md_niv2_paraules_clau.h"
#include "refsys/f_snyder.h"
#include "metadata/copiamd.h"
#include "metadata/mdjerarq.h"

namespace {

// The level byte of everything the own record takes in this merge. Since writers write only
// level-0 values, a part taken without this mark would be written into the own REL.
const uint8_t kAlt = NIVELL_HERENCIA_REL_ALTERNATIU;

// The slot of each language (Catalan, Spanish, English, other) in a record; SLOT_IDIOMA_ABSENT when none.
void PosicionsIdiomesMD(const METADADES_CAPA *md, int32_t pos[4])
{
    const IDIOMES_METADADES &i = md->metadades.idiomes;
    pos[0] = i.slot_catala;
    pos[1] = i.slot_castella;
    pos[2] = i.slot_angles;
    pos[3] = i.slot_altre;
}

// Compares only the four slot numbers, not the language codes. Two records can hold different
// "other" languages in the same slot, so a true result means "texts can be taken as they are" only
// once ComprovaIdiomesAlternatius has accepted the pair.
bool MateixesPosicionsMD(const METADADES_CAPA *o, const METADADES_CAPA *a)
{
    int32_t po[4], pa[4];
    PosicionsIdiomesMD(o, po);
    PosicionsIdiomesMD(a, pa);
    return !memcmp(po, pa, sizeof po);
}

// The texts of the source's languages into the target's slots of the same languages; a language the
// source lacks leaves the target's slot empty. 1 after a failed copy.
int MouText4PerLlenguaMD(TEXT_4_LLENGUES *desti, const TEXT_4_LLENGUES *origen, const METADADES_CAPA *o,
                         const METADADES_CAPA *a)
{
    int32_t po[4], pa[4];
    PosicionsIdiomesMD(o, po);
    PosicionsIdiomesMD(a, pa);
    // The result is built aside and replaces the target only when complete, so a failed strdup
    // leaves the target's texts as they were. Example: with Catalan in slot 0 of the own record
    // and slot 1 of the alternative one, origen->text[1] is duplicated into nou.text[0].
    TEXT_4_LLENGUES nou{};
    for (int l = 0; l < 4; l++) {
        // The range test also skips languages that either record lacks, and the null test keeps
        // strdup from receiving a null pointer.
        if (po[l] < 0 || po[l] >= N_IDIOMES_MD || pa[l] < 0 || pa[l] >= N_IDIOMES_MD || !origen->text[pa[l]]) continue;
        if (!(nou.text[po[l]] = strdup(origen->text[pa[l]]))) {
            AlliberaText4Llengues(&nou);
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    // The target's old texts are freed here, so desti must hold owned or null pointers on entry;
    // afterwards it owns the duplicates.
    AlliberaText4Llengues(desti);
    *desti = nou;
    return 0;
}

// The fixed-size texts per slot (geographic identifiers, keywords) moved the same way.
template <size_t N>
void MouTextsFixosPerLlenguaMD(char (*desti)[N], const char (*origen)[N], const METADADES_CAPA *o,
                               const METADADES_CAPA *a)
{
    int32_t po[4], pa[4];
    PosicionsIdiomesMD(o, po);
    PosicionsIdiomesMD(a, pa);
    // Starts all zero, so a slot that receives no text ends as an empty string and whatever the
    // target held there is lost. Both arrays need N_IDIOMES_MD rows, because the final copy writes
    // the whole block.
    char nou[N_IDIOMES_MD][N] = {};
    for (int l = 0; l < 4; l++)
        if (po[l] >= 0 && po[l] < N_IDIOMES_MD && pa[l] >= 0 && pa[l] < N_IDIOMES_MD)
            memcpy(nou[po[l]], origen[pa[l]], N);
    memcpy(desti, nou, sizeof nou);
}

// Keywords of this type are the ones an alternative REL adds.
#define TIPUS_PARAULA_CLAU_ALTERNATIU 2

// Two DBF main tables must describe the same fields: the own one then takes the alternative one's units
// where those are to be shown, marked so that they are not written into the own REL. 1 after the message
// that says why they disagree.
int FusionaTaulesDBF(BD_TAULA *o, const BD_TAULA *a)
{
    // An alternative record without a main table has nothing to compare or give, which counts as
    // agreement.
    if (!a->descriptor) return 0;
    if (a->TipusBD != BD_DBF) {
        MostraMissatgeErrorId(9074);
        return 1;
    }
    BDXP *bo = DonaBDXPDeBD(o);
    const BDXP *ba = DonaBDXPDeBD(a);
    std::string mal = stb(0, 1766, IDIOMA_ACTUAL);
    // A graphic identifier index equal to the number of fields still passes; only a greater one is
    // rejected. With 5 fields, 0 to 5 are accepted and 6 is refused.
    if (!bo || !ba || bo->IdGrafic > bo->ncamps || ba->IdGrafic > ba->ncamps) {
        MostraMissatgeError(mal.c_str());
        return 1;
    }
    // Names the first index that differs, ID_GRAFIC before ID_ENTITAT, so that the message can
    // tell the user which one. When both differ only ID_GRAFIC is reported.
    const char *index = bo->IdGrafic != ba->IdGrafic     ? "ID_GRAFIC"
                        : bo->IdEntitat != ba->IdEntitat ? "ID_ENTITAT"
                                                         : nullptr;
    if (index) {
        MostraMissatgeError(FormataText("%s\n%s", mal.c_str(), FormataMissatge(1767, index).c_str()).c_str());
        return 1;
    }
    // The counts are compared first, so the loop can index both field arrays with the same i.
    // Fields must match in order, in name regardless of case, and in type; the loop stops at the
    // first mismatch.
    bool iguals = bo->ncamps == ba->ncamps && bo->Camp && ba->Camp;
    for (uint32_t i = 0; iguals && i < bo->ncamps; i++)
        iguals = !_stricmp(bo->Camp[i].NomCamp, ba->Camp[i].NomCamp) && bo->Camp[i].tipus == ba->Camp[i].tipus;
    if (!iguals) {
        MostraMissatgeError(mal.c_str());
        return 1;
    }
    // Reached only after every field has matched, so a refusal leaves the own table untouched. A
    // field whose units the alternative table does not show keeps its own units and mark.
    for (uint32_t i = 0; i < bo->ncamps; i++)
        if (ba->Camp[i].MostrarUnitats) {
            bo->Camp[i].MostrarUnitats = ba->Camp[i].MostrarUnitats;
            memcpy(bo->Camp[i].unitats, ba->Camp[i].unitats, sizeof bo->Camp[i].unitats);
            bo->Camp[i].MarcaUnitats = kAlt;
        }
    return 0;
}

// A copy of a party with its two multilingual texts moved to the target's languages.
int CopiaOrganismePerLlenguaMD(DADES_ORGANISME *desti, const DADES_ORGANISME *origen, const METADADES_CAPA *o,
                               const METADADES_CAPA *a)
{
    // The plain copy brings the two multilingual texts in the source's slots; the loop below then
    // frees and rebuilds them in the target's slots. Both read from origen, not from the copy, so
    // the replacement cannot lose its own source.
    if (CopiaOrganisme(origen, desti)) return 1;
    TEXT_4_LLENGUES *d[] = {&desti->hoursOfService, &desti->contactInstructions};
    const TEXT_4_LLENGUES *s[] = {&origen->hoursOfService, &origen->contactInstructions};
    for (int k = 0; k < 2; k++)
        if (MouText4PerLlenguaMD(d[k], s[k], o, a)) {
            AlliberaOrganisme(desti);
            return 1;
        }
    return 0;
}

} // namespace

// Works on languages, not on slots: own Catalan and English accept an alternative with only
// English, wherever it is stored, but refuse one with Spanish. Without this check, texts in a
// language the own record lacks would be dropped silently when they are moved.
int ComprovaIdiomesAlternatius(const METADADES_CAPA *o, const METADADES_CAPA *a)
{
    int32_t po[4], pa[4];
    PosicionsIdiomesMD(o, po);
    PosicionsIdiomesMD(a, pa);
    bool refusat = false;
    for (int l = 0; l < 4; l++)
        if (po[l] == SLOT_IDIOMA_ABSENT && pa[l] != SLOT_IDIOMA_ABSENT) refusat = true;
    // The fourth position stands for any other language, so when both records have one the codes
    // must be equal too; otherwise a text would land under the wrong language.
    if (!refusat && po[3] != SLOT_IDIOMA_ABSENT && pa[3] != SLOT_IDIOMA_ABSENT &&
        strcmp(o->metadades.idiomes.idioma[po[3]].codi, a->metadades.idiomes.idioma[pa[3]].codi))
        refusat = true;
    if (!refusat) return 0;
    MostraMissatgeErrorId(1768);
    return 1;
}

// The parties are compared with those already there only after their texts are in the target's
// slots, so the same party stored with another language order can still be recognised as a
// duplicate. Without source parties the list is left as it is, unsorted.
int FusionaOrganismes(uint32_t n, const DADES_ORGANISME *origen, DADES_ORGANISME **desti, uint32_t *n_desti,
                      const METADADES_CAPA *o, const METADADES_CAPA *a)
{
    if (!n || !origen) return 0;
    // A null list counts as empty whatever its counter says. Room is made for the worst case, no
    // duplicates: 2 own and 3 alternative parties give space for 5, so the append's limit of d + n
    // cannot be exceeded.
    uint32_t d = *desti ? *n_desti : 0;
    DADES_ORGANISME *nou = (DADES_ORGANISME *)realloc(*desti, sizeof(DADES_ORGANISME) * (d + n));
    if (!nou) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *desti = nou;
    *n_desti = d;
    if (MateixesPosicionsMD(o, a)) {
        AfegeixOrganismesHeretats(n, origen, nou, kAlt, n_desti, d + n);
    } else {
        for (uint32_t i = 0; i < n; i++) {
            // A temporary copy that owns its texts; the append makes its own copy, so this one is
            // released after each turn whether or not the party was added.
            DADES_ORGANISME mogut{};
            if (CopiaOrganismePerLlenguaMD(&mogut, &origen[i], o, a)) break;
            int r = AfegeixOrganismesHeretats(1, &mogut, nou, kAlt, n_desti, d + n);
            AlliberaOrganisme(&mogut);
            if (r) break;
        }
    }
    // Sorts only the entries in use, not the spare room left by duplicates. Being stable, the sort
    // keeps parties that compare equal in their previous order, the own ones before those just
    // added.
    std::stable_sort(nou, nou + *n_desti,
                     [](const DADES_ORGANISME &x, const DADES_ORGANISME &y) { return ComparaOrganismesPerOrdenar(&x, &y) < 0; });
    return 0;
}

int FusionaIdiomesIParaulesClau(METADADES_CAPA *o, const METADADES_CAPA *a)
{
    SECCIO_METADADES &s = o->metadades;
    const SECCIO_METADADES &sa = a->metadades;
    if (sa.nLanguage && sa.language) {
        // The list grows by the full number of alternative languages, and the count goes back to n
        // before the append, which raises it only for languages not yet present.
        uint32_t n = s.language ? s.nLanguage : 0;
        IDIOMA_DADES *l = (IDIOMA_DADES *)realloc(s.language, sizeof(IDIOMA_DADES) * (n + sa.nLanguage));
        if (!l) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        s.language = l;
        s.nLanguage = n;
        AfegeixIdiomesHeretats(l, sa.nLanguage, sa.language, kAlt, &s.nLanguage, n + sa.nLanguage);
    }
    IDENTIFICACIO_MD &id = o->identificacio;
    const IDENTIFICACIO_MD &ida = a->identificacio;
    for (uint32_t i = 0; ida.ParaulesClau && i < ida.nParaulesClau; i++) {
        const PARAULA_CLAU &p = ida.ParaulesClau[i];
        if (p.keyword_type != TIPUS_PARAULA_CLAU_ALTERNATIU) continue;
        // A null list resets both counters; with an old capacity left in place the growth test
        // below could be skipped and the null pointer written through.
        if (!id.ParaulesClau) id.nParaulesClau = id.nMaxParaulesClau = 0;
        if (id.nParaulesClau >= id.nMaxParaulesClau) {
            // Capacity grows in steps of 7: a list with 7 of 7 places used becomes one of 14, and
            // the 7 new entries are zeroed. The capacity is updated only after realloc succeeds,
            // so on failure the old list stays valid.
            uint32_t capacitat = id.nMaxParaulesClau + 7;
            PARAULA_CLAU *n = (PARAULA_CLAU *)realloc(id.ParaulesClau, sizeof(PARAULA_CLAU) * capacitat);
            if (!n) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            memset(n + id.nMaxParaulesClau, 0, sizeof(PARAULA_CLAU) * 7);
            id.ParaulesClau = n;
            id.nMaxParaulesClau = capacitat;
        }
        PARAULA_CLAU &d = id.ParaulesClau[id.nParaulesClau++];
        // An entry within the old capacity may hold earlier contents, because only newly allocated
        // ones are zeroed above.
        memset(&d, 0, sizeof d);
        MouTextsFixosPerLlenguaMD(d.keyword, p.keyword, o, a);
        d.keyword_type = p.keyword_type;
        d.Origen = p.Origen;
        d.keyword_id = p.keyword_id;
        d.Marca = kAlt;
    }
    return 0;
}

// Follows three rules. The object kind, creation date, representation, cycle list and arc source
// are replaced; maintenance, alternative location and alternative base are taken only when the own
// record has none; update dates, parties and constraints are added to the own ones.
int FusionaResumMetadades(METADADES_CAPA *o, const METADADES_CAPA *a)
{
    VISIO_GENERAL &v = o->VisioGeneral;
    const VISIO_GENERAL &va = a->VisioGeneral;
    v.objects = va.objects;
    v.MarcaObjects = kAlt;
    v.CreationDate = va.CreationDate;
    v.CreationDate.marca = kAlt;
    if (va.nActualizationDate > 0 && va.ActualizationDate) {
        int32_t n = v.ActualizationDate ? v.nActualizationDate : 0;
        PERIODE *p = (PERIODE *)realloc(v.ActualizationDate, sizeof(PERIODE) * (n + va.nActualizationDate));
        if (!p) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        for (int32_t i = 0; i < va.nActualizationDate; i++) {
            // The dates are copied by value behind the own ones, without looking for duplicates,
            // and only the copies get the mark.
            p[n + i] = va.ActualizationDate[i];
            p[n + i].marca = kAlt;
        }
        v.ActualizationDate = p;
        v.nActualizationDate = n + va.nActualizationDate;
    }
    if (!v.Manteniment && va.Manteniment) {
        if (CopiaMantenimentContingut(&v.Manteniment, va.Manteniment)) return 1;
        v.MarcaManteniment = kAlt;
    }
    if (FusionaOrganismes(va.nOrganismes, va.Organismes, &v.Organismes, &v.nOrganismes, o, a)) return 1;

    if (va.nConstraints && va.CONSTRAINTS) {
        uint32_t n = v.CONSTRAINTS ? v.nConstraints : 0, total = n + va.nConstraints;
        // Space is needed for all constraints of both lists: 2 own and 3 alternative ones need 5
        // places. A larger existing capacity is kept, unless the list is null and so has no
        // storage behind it.
        if (v.nMaxConstraints < total || !v.CONSTRAINTS) {
            RESTRICCIO *r = (RESTRICCIO *)realloc(v.CONSTRAINTS, sizeof(RESTRICCIO) * total);
            if (!r) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            v.CONSTRAINTS = r;
            v.nMaxConstraints = total;
        }
        v.nConstraints = n;
        bool mateixes = MateixesPosicionsMD(o, a);
        for (uint32_t i = 0; i < va.nConstraints; i++) {
            RESTRICCIO moguda{};
            const RESTRICCIO *font = &va.CONSTRAINTS[i];
            // With different slots, each constraint is first copied and its texts moved, so that
            // the duplicate test compares texts in the same language order. During the moves font
            // still points to the alternative constraint, the source of the texts; only afterwards
            // is it switched to the moved copy.
            if (!mateixes) {
                if (CopiaRestriccio(&moguda, font)) return 1;
                for (uint32_t t = 0; t < moguda.nTexts; t++)
                    if (MouText4PerLlenguaMD(&moguda.Texts[t], &font->Texts[t], o, a)) {
                        BuidaRestriccio(&moguda);
                        return 1;
                    }
                if (moguda.Legal && font->Legal)
                    for (uint32_t t = 0; t < moguda.Legal->nOtherConstraints; t++)
                        if (MouText4PerLlenguaMD(&moguda.Legal->otherConstraints[t], &font->Legal->otherConstraints[t], o, a)) {
                            BuidaRestriccio(&moguda);
                            return 1;
                        }
                font = &moguda;
            }
            int r = AfegeixRestriccionsHeretades(1, font, v.CONSTRAINTS, kAlt, &v.nConstraints, v.nMaxConstraints);
            // The moved copy was only an intermediate, as the list holds its own copy; when the
            // slots match, moguda is empty and there is nothing to free.
            if (!mateixes) BuidaRestriccio(&moguda);
            if (r) return 1;
        }
    }
    ASPECTES_TECNICS &at = v.AspectesTecnics;
    const ASPECTES_TECNICS &ata = va.AspectesTecnics;
    at.representacio = ata.representacio;
    at.MarcaRepresentacio = kAlt;
    if (!at.UbicacioAlternativa && ata.UbicacioAlternativa) {
        // DuplicaTextMD and DuplicaBlocMD signal success with a nonzero result, the reverse of the
        // Copia functions, hence the negation.
        if (!DuplicaTextMD(&at.UbicacioAlternativa, ata.UbicacioAlternativa)) return 1;
        at.MarcaUbicacioAlternativa = kAlt;
    }
    if (!at.BaseAlternativa && ata.BaseAlternativa) {
        if (!DuplicaTextMD(&at.BaseAlternativa, ata.BaseAlternativa)) return 1;
        at.MarcaBaseAlternativa = kAlt;
    }
    // The own list is dropped even when the alternative one is empty. Pointer and count are
    // cleared before copying, so a failed copy leaves a consistent empty list instead of a freed
    // pointer.
    free(at.Ciclat);
    at.Ciclat = nullptr;
    at.nCiclat = 0;
    if (ata.nCiclat && ata.Ciclat) {
        if (!DuplicaBlocMD((void **)&at.Ciclat, ata.Ciclat, (size_t)ata.nCiclat * MIDA_CAMI_MD)) return 1;
        at.nCiclat = ata.nCiclat;
    }
    at.MarcaCiclat = kAlt;
    memcpy(at.ArcSource, ata.ArcSource, sizeof at.ArcSource);
    at.MarcaArcSource = kAlt;
    return 0;
}

// Marks a record in place, without merging anything. Keywords get the mark only when they are of
// the type an alternative REL adds, with or without flag 1; the flag extends the marking to
// languages, update dates, parties, constraints and the metadata date.
void MarcaMetadadesHeretades(METADADES_CAPA *md, int flags)
{
    if (!md) return;
    if (flags & 1)
        for (uint32_t i = 0; md->metadades.language && i < md->metadades.nLanguage; i++) md->metadades.language[i].Marca = kAlt;
    for (uint32_t i = 0; md->identificacio.ParaulesClau && i < md->identificacio.nParaulesClau; i++)
        if (md->identificacio.ParaulesClau[i].keyword_type == TIPUS_PARAULA_CLAU_ALTERNATIU)
            md->identificacio.ParaulesClau[i].Marca = kAlt;
    VISIO_GENERAL &v = md->VisioGeneral;
    v.MarcaObjects = kAlt;
    v.CreationDate.marca = kAlt;
    if (flags & 1) {
        for (int32_t i = 0; v.ActualizationDate && i < v.nActualizationDate; i++) v.ActualizationDate[i].marca = kAlt;
        for (uint32_t i = 0; v.Organismes && i < v.nOrganismes; i++) v.Organismes[i].NivellHerencia = kAlt;
        for (uint32_t i = 0; v.CONSTRAINTS && i < v.nConstraints; i++) v.CONSTRAINTS[i].Marca = kAlt;
    }
    ASPECTES_TECNICS &at = v.AspectesTecnics;
    // These three are marked only when they have a value, because the merge fills them only where
    // they are missing; the marks below are set regardless of content.
    if (v.Manteniment) v.MarcaManteniment = kAlt;
    if (at.UbicacioAlternativa) at.MarcaUbicacioAlternativa = kAlt;
    if (at.BaseAlternativa) at.MarcaBaseAlternativa = kAlt;
    at.MarcaRepresentacio = at.MarcaCiclat = at.MarcaArcSource = kAlt;
    md->SRH.MarcaDefinicio = md->SRH.MarcaResolucio = md->SRH.MarcaEscala = md->SRH.MarcaQualitat = kAlt;
    md->SRVertical.Marca = md->SRVertical.MarcaQualitat = kAlt;
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    d.FlagEnv = d.MarcaGeographicIdentifier = d.MarcaCentreEscenaNominal = d.MarcaDescripcioExtensio = kAlt;
    for (int32_t i = 0; d.ContentDate && i < d.nContentDate; i++) d.ContentDate[i].marca = kAlt;
    if (d.qualitat.n) d.MarcaQualitat = kAlt;
    if (md->taula.descriptor) MarcaNivellTaulaHeretada(&md->taula, kAlt, 1);
    if (flags & 1) {
        md->metadades.dateStamp.marca = kAlt;
        for (uint32_t i = 0; md->metadades.Organismes && i < md->metadades.nOrganismes; i++)
            md->metadades.Organismes[i].NivellHerencia = kAlt;
    }
}

// The language check comes first because every later step moves texts on the assumption that it
// passed, and because a refusal there leaves the own record untouched. A later failure returns 1
// with the parts already merged still in place.
int FusionaMetadadesAlternatives(METADADES_CAPA *o, const METADADES_CAPA *a)
{
    if (!o || !a) return 1;
    if (ComprovaIdiomesAlternatius(o, a) || FusionaIdiomesIParaulesClau(o, a) || FusionaResumMetadades(o, a)) return 1;

    // The own system is emptied before the copy because it is replaced whole, not completed; its
    // old contents would otherwise be overwritten without being released.
    BuidaSRHCapa(&o->SRH);
    if (CopiaSRHCapa(&o->SRH, &a->SRH, 0)) return 1;
    o->SRH.MarcaDefinicio = o->SRH.MarcaResolucio = o->SRH.MarcaEscala = o->SRH.MarcaQualitat = kAlt;
    BuidaSRVertical(&o->SRVertical);
    if (CopiaSRVertical(&o->SRVertical, &a->SRVertical)) return 1;
    o->SRVertical.Marca = o->SRVertical.MarcaQualitat = kAlt;

    // The extent is the alternative record's, copied: the own record owns its copy, the alternative record
    // keeps (and later frees) its own.
    DESCRIPCIO_ESPACIAL &d = o->DescEspacial;
    BuidaDescripcioEspacial(&d);
    if (CopiaDescripcioEspacial(&d, &a->DescEspacial)) return 1;
    // The copy above left both kinds of text in the alternative record's slots, so they are
    // rebuilt from the alternative record in the own record's order.
    MouTextsFixosPerLlenguaMD(d.geographicIdentifier, a->DescEspacial.geographicIdentifier, o, a);
    if (MouText4PerLlenguaMD(&d.DescripcioExtensio, &a->DescEspacial.DescripcioExtensio, o, a)) return 1;
    d.FlagEnv = d.MarcaGeographicIdentifier = d.MarcaCentreEscenaNominal = d.MarcaDescripcioExtensio = kAlt;
    d.MarcaQualitat = kAlt;
    for (int32_t i = 0; d.ContentDate && i < d.nContentDate; i++) d.ContentDate[i].marca = kAlt;

    // The main table: an own record without one takes a copy of the alternative one; two DBF tables must
    // agree; a table of another kind stays as it is.
    if (!o->taula.descriptor && a->taula.descriptor) {
        if (CopiaBD(&o->taula, &a->taula)) return 1;
        // The recursive mark also reaches the tables associated to fields, so no part of the
        // copied table counts as the own REL's.
        MarcaNivellTaulaHeretada(&o->taula, kAlt, 1);
    } else if (o->taula.descriptor && o->taula.TipusBD == BD_DBF && FusionaTaulesDBF(&o->taula, &a->taula))
        return 1;

    const PERIODE &ds = o->metadades.dateStamp;
    // A date counts as missing only when the years of both its start and its end are 0; with
    // either one set, the own date and its mark are kept.
    if (!ds.inici.any && !ds.fi.any) {
        o->metadades.dateStamp = a->metadades.dateStamp;
        o->metadades.dateStamp.marca = kAlt;
    }
    return FusionaOrganismes(a->metadades.nOrganismes, a->metadades.Organismes, &o->metadades.Organismes,
                             &o->metadades.nOrganismes, o, a);
}
