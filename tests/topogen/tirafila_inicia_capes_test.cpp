// Setting a rasterisation up from binary layers: a point layer with its table named with an upper-case
// extension, and the arc and node files of an arc-node set, their documentation read from their metadata.
#include <gtest/gtest.h>

#include <string>

#include "ajuts_transferencia.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "topogen/tirafila.h"

namespace tirafila_inicia_capes_prova {
namespace {

// Sets a rasterisation context up from binary layers and compares the kind, mode and extension it
// derives with a table of expected values. The single test writes a point layer and an arc set
// once, then takes a new context through initialisation, set-up, checks and release for each case.
class IniciaTirafilaCapes : public transftest::CarpetaTransferencia {
  protected:
    IniciaTirafilaCapes() : CarpetaTransferencia("inicia_tirafila_capes") {}
};

TEST_F(IniciaTirafilaCapes, KindAndModeOfBinaryLayers)
{
    const std::string punts = PuntsAmbTaula("wells", {{10, 20}, {30, 45}}, {{"a", 1}, {"b", 2}});
    const std::string arcs = FesArcs("lines", {{{0, 0}, {10, 0}, {10, 8}}});
    // The arc and node cases share one base name, so only the extension separates kind 1 from kind
    // 2. The field extensio is what the context must store: ".Nod" comes back as ".nod".
    struct Cas {
        std::string fitxer;
        const char *extensio;
        int32_t tipus, mode;
        const char *objecte;
    } casos[] = {
        {tvtest::W(punts) + ".PNT", ".pnt", 3, MODE_TIRAFILA_PUNTS, "point"},
        {tvtest::W(arcs) + ".arc", ".arc", 1, MODE_TIRAFILA_LINIES, "arc"},
        {tvtest::W(arcs) + ".Nod", ".nod", 2, MODE_TIRAFILA_PUNTS, "node"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ASSERT_EQ(IniciaContextTirafila(&ct, c.fitxer.c_str()), 0) << Caixes();
        EXPECT_EQ(ct.tipus_capa, c.tipus);
        EXPECT_EQ(ct.mode, c.mode);
        EXPECT_STREQ(ct.extensio, c.extensio);
        ASSERT_NE(ct.doc_vector, nullptr);
        ASSERT_NE(ct.doc, nullptr);
        EXPECT_EQ(ct.doc->MinX, ct.doc_vector->MinX);
        EXPECT_EQ(ct.doc->MaxY, ct.doc_vector->MaxY);
        EXPECT_STREQ(ct.doc->SistemaReferencia, ct.doc_vector->SistemaReferencia);
        EXPECT_STREQ(ct.doc->ValorIndicador, "none");
        EXPECT_EQ(EsTipusVectorDoc(ct.doc, ct.doc_vector), 0) << ct.doc_vector->TipusObjecte;
        // Kind 1 is the arc case and expects lines; kinds 2 and 3 both expect points.
        EXPECT_STREQ(ct.doc->DefinicioIndicador,
                     c.tipus == 1 ? "Area without lines" : "Area without points");
        AlliberaContextTirafila(&ct);
    }
    // Boxes are not cleared between cases, so a message from any of the three shows here.
    EXPECT_EQ(Caixes(), "");
}

}  // namespace
}  // namespace tirafila_inicia_capes_prova
