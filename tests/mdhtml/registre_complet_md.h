// A metadata record that meets every XML profile (a dataset in English, slot 0, and Spanish, slot 1, with a
// geographic extent in "lat/long-ETRS89"), for the tests of the sufficiency check and of the documents
// whose templates ask for it. The reference-system catalogue is read from the res folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/datahora.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"

namespace {

// Builds a date from its three parts. IniciaDataHora must come first, since the structure is
// otherwise uninitialised and only the day, month and year are set here.
inline DATA_HORA Data(int16_t any, uint8_t mes, uint8_t dia)
{
    DATA_HORA d;
    IniciaDataHora(&d);
    d.any = any;
    d.mes = mes;
    d.dia = dia;
    return d;
}

// Makes a list of one period for the record's date arrays. Only the start is given; the end stays
// as IniciaPeriode leaves it. The block is the receiver's to free.
inline PERIODE *Periodes(DATA_HORA d)
{
    PERIODE *p = (PERIODE *)calloc(1, sizeof(PERIODE));
    IniciaPeriode(p);
    p->inici = d;
    return p;
}

// Makes a list of one party on the heap, owned by whoever receives it. A null address or link
// leaves that list as InicialitzaOrganisme set it. Each list is stored with its count, and the
// texts are cut to the size of their fields.
inline DADES_ORGANISME *Organisme(const char *nom, const char *correu, const char *url)
{
    DADES_ORGANISME *o = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    InicialitzaOrganisme(o);
    snprintf(o->OrganisationName, sizeof o->OrganisationName, "%s", nom);
    if (correu) {
        o->nElectronicMailAddress = 1;
        // The addresses are an array of fixed rows of MIDA_EMAIL characters, so one block holds
        // the single row.
        o->electronicMailAddress = (char(*)[MIDA_EMAIL])calloc(1, MIDA_EMAIL);
        snprintf(o->electronicMailAddress[0], MIDA_EMAIL, "%s", correu);
    }
    if (url) {
        o->nRecursos = 1;
        o->Recursos = (RECURS_EN_LINIA *)calloc(1, sizeof(RECURS_EN_LINIA));
        snprintf(o->Recursos[0].linkage, MIDA_LINKAGE, "%s", url);
    }
    return o;
}

// A record that meets every profile: a dataset in English (slot 0) and Spanish (slot 1).
inline void RegistreComplet(METADADES_CAPA *md)
{
    md->hierarchyLevel = 2;
    SECCIO_METADADES &s = md->metadades;
    strcpy(s.idiomes.idioma[0].codi, "eng");
    strcpy(s.idiomes.idioma[0].nom, "English");
    strcpy(s.idiomes.idioma[1].codi, "spa");
    strcpy(s.idiomes.idioma[1].nom, "Spanish");
    // The record may already hold a language list, so it is freed before being replaced. The other
    // lists are assigned without a free: md must come newly created, with those still empty.
    free(s.language);
    s.nLanguage = 1;
    s.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    strcpy(s.language[0].codi, "eng");
    s.nOrganismes = 1;
    s.Organismes = Organisme("Cartographic Office", "info@example.org", nullptr);
    s.dateStamp.inici = Data(2020, 5, 6);
    IDENTIFICACIO_MD &id = md->identificacio;
    free(id.language);
    id.nLanguage = 1;
    id.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    strcpy(id.language[0].codi, "eng");
    strcpy(id.code, "ES.ICC.ORTO");
    strcpy(id.DatasetTitle[0], "Orthophoto");
    strcpy(id.DatasetTitle[1], "Ortofoto");
    id.nAlternateTitle = 1;
    id.AlternateTitle = (TITOL_ALTERNATIU *)calloc(1, sizeof(TITOL_ALTERNATIU));
    strcpy(id.AlternateTitle[0].text, "Orto");
    // The count and the room allocated are kept equal, as the array below has exactly one element.
    id.nParaulesClau = id.nMaxParaulesClau = 1;
    id.ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(1, sizeof(PARAULA_CLAU_TESAURE));
    strcpy(id.ParaulesClau[0].keyword[0], "Orthoimagery");
    strcpy(id.ParaulesClau[0].keyword[1], "Ortoimagenes");
    id.ParaulesClau[0].Origen = 5;
    // The topic categories are a set of bits, so this is a record with one category, bit 9.
    id.topicCategory.bits = 1u << 9;
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.objects = 'T';
    for (int slot = 0; slot < 2; slot++) {
        // Each slot needs its own copy of the text, because two slots sharing a block would see it
        // freed twice.
        vg.summary.text[slot] = strdup("A summary");
        vg.purpose.text[slot] = strdup("A purpose");
        md->llinatge.statement.text[slot] = strdup("Flight of 2019");
    }
    vg.CreationDate.inici = Data(2019, 7, 1);
    vg.nActualizationDate = 1;
    vg.ActualizationDate = Periodes(Data(2020, 1, 2));
    md->DescEspacial.nContentDate = 1;
    md->DescEspacial.ContentDate = Periodes(Data(2019, 6, 30));
    vg.nOrganismes = 1;
    vg.Organismes = Organisme("Survey", "survey@example.org", "https://example.org");
    vg.nConstraints = vg.nMaxConstraints = 2;
    // Zeroed memory leaves the first restriction with type 0 and no legal part. It carries the
    // free text in both languages, while the second is the legal one and carries only a set of
    // access bits.
    vg.CONSTRAINTS = (RESTRICCIO *)calloc(2, sizeof(RESTRICCIO));
    vg.CONSTRAINTS[0].nTexts = 1;
    vg.CONSTRAINTS[0].Texts = (TEXT_4_LLENGUES *)calloc(1, sizeof(TEXT_4_LLENGUES));
    vg.CONSTRAINTS[0].Texts[0].text[0] = strdup("No limitations");
    vg.CONSTRAINTS[0].Texts[0].text[1] = strdup("Sin limitaciones");
    vg.CONSTRAINTS[1].tipusConstraints = TIPUS_RESTRICCIO_LEGAL;
    vg.CONSTRAINTS[1].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    vg.CONSTRAINTS[1].Legal->accessConstraints = 1u << 4; // license
    md->distribucio.nDistributors = 1;
    md->distribucio.Distributors = (DISTRIBUIDOR *)calloc(1, sizeof(DISTRIBUIDOR));
    DISTRIBUIDOR &d = md->distribucio.Distributors[0];
    // The distributor is initialised but left without a name; what it contributes is the download
    // link in its transfer option.
    InicialitzaOrganisme(&d.organisme);
    d.nTransferOptions = 1;
    d.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
    d.TransferOptions[0].nRecursos = 1;
    d.TransferOptions[0].Recursos = (RECURS_EN_LINIA *)calloc(1, sizeof(RECURS_EN_LINIA));
    strcpy(d.TransferOptions[0].Recursos[0].linkage, "https://example.org/download");
    md->SRH.resolution = 0.5;
    md->SRH.EquivalentScaleDenominator = 5000;
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-ETRS89");
    // The limits are in degrees, to match the system above: longitude from -0.5 to 3.25, then
    // latitude from 40.5 to 42.875.
    md->DescEspacial.env = ENVOLUPANT{-0.5, 3.25, 40.5, 42.875};
    // A failed ASSERT leaves only this function, not the calling test, which is also why the
    // function has to return void.
    ASSERT_NE(CreaBDGenericaDeTaula(&md->taula), nullptr); // a main table: the layer has a representation
}

} // namespace
