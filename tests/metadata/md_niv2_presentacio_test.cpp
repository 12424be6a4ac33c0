// Releasing the entries of a record's presentation files (HTML and XML documents with their templates):
// each of the five texts is freed and nulled, whatever of them was set, and the record's clear releases
// all four entries. The sanitizer's leak check sees any text left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"

namespace {

// Which of the five texts an entry holds: the four documents, then the template.
struct CasPresentacio {
    const char *nom;
    bool fitxers[N_IDIOMES_MD];
    bool plantilla;
};

const CasPresentacio kCasosPresentacio[] = {
    {"nothing set", {false, false, false, false}, false},
    {"template only", {false, false, false, false}, true},
    {"documents only", {true, true, true, true}, false},
    {"everything", {true, true, true, true}, true},
    {"some slots", {false, true, false, true}, true},
};

template <class C> void OmplePresentacio(C *c, char *C::*plantilla, const CasPresentacio &cas)
{
    for (int i = 0; i < N_IDIOMES_MD; i++) c->Fitxer[i] = cas.fitxers[i] ? strdup("doc.htm") : nullptr;
    c->*plantilla = cas.plantilla ? strdup("plantilla.htm") : nullptr;
}

template <class C> void EsperaPresentacioBuida(const C &c, char *C::*plantilla)
{
    for (char *f : c.Fitxer) EXPECT_EQ(f, nullptr);
    EXPECT_EQ(c.*plantilla, nullptr);
}

TEST(PresentacioNivell2, EveryTextOfAnEntryFreedAndNulled)
{
    for (const CasPresentacio &cas : kCasosPresentacio) {
        SCOPED_TRACE(cas.nom);
        CONFIG_HTM htm{};
        htm.MostrarBuidesHTM = 1;
        htm.ActualitzarFitxerHTM = 2;
        OmplePresentacio(&htm, &CONFIG_HTM::PlantillaHTM, cas);
        AlliberaFitxerPresentacio(&htm);
        EsperaPresentacioBuida(htm, &CONFIG_HTM::PlantillaHTM);
        // Only the texts: the entry's settings stay.
        EXPECT_EQ(htm.MostrarBuidesHTM, 1);
        EXPECT_EQ(htm.ActualitzarFitxerHTM, 2);
        // A second release finds nothing to free.
        AlliberaFitxerPresentacio(&htm);
        EsperaPresentacioBuida(htm, &CONFIG_HTM::PlantillaHTM);

        CONFIG_XML xml{};
        xml.ActualitzarFitxerXML = 1;
        OmplePresentacio(&xml, &CONFIG_XML::PlantillaXML, cas);
        AlliberaFitxerPresentacio(&xml);
        EsperaPresentacioBuida(xml, &CONFIG_XML::PlantillaXML);
        EXPECT_EQ(xml.ActualitzarFitxerXML, 1u);
    }
    AlliberaFitxerPresentacio((CONFIG_HTM *)nullptr);
    AlliberaFitxerPresentacio((CONFIG_XML *)nullptr);
}

TEST(PresentacioNivell2, ClearingARecordReleasesItsFourEntries)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    const CasPresentacio &tot = kCasosPresentacio[3];
    for (CONFIG_HTM &c : md->metadades.ConfigHTM) OmplePresentacio(&c, &CONFIG_HTM::PlantillaHTM, tot);
    for (CONFIG_XML &c : md->metadades.ConfigXML) OmplePresentacio(&c, &CONFIG_XML::PlantillaXML, tot);
    BuidaMetadades(md, 0);
    for (const CONFIG_HTM &c : md->metadades.ConfigHTM) EsperaPresentacioBuida(c, &CONFIG_HTM::PlantillaHTM);
    for (const CONFIG_XML &c : md->metadades.ConfigXML) EsperaPresentacioBuida(c, &CONFIG_XML::PlantillaXML);
    AlliberaMetadades(md);
}

} // namespace
