// The metadata reach the vector files' readers through the functions that the vector layer hands them at
// start-up. A program that never made that call stops at the first use, naming what was not handed over,
// instead of reading a Cut's polygon file as one without polygons or a layer as one without documentation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "metadata/funcions_vector.h"
#include "vector/docmetadades.h"
#include "vector/poligons_tall.h"

TEST(FuncionsVectorMetadades, WithoutTheStartUpCallTheFirstUseStopsTheProgram)
{
    EXPECT_EQ(FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall, &LlegeixEnvolupantsPoligonsTall);
    EXPECT_EQ(FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio, &LlegeixMetadadesDeDocumentacio);
    struct Cas {
        const char *funcio;
        std::function<void()> crida;
    } casos[] = {
        {"FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall",
         [] {
             uint32_t n = 0;
             FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall("tall.pol", &n);
         }},
        {"FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio",
         [] {
             METADADES_CAPA *md = nullptr;
             void *documentacio = nullptr;
             FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio("capa.rel", 'A', 0, &md, &documentacio, 0);
         }},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.funcio);
        EXPECT_DEATH(
            {
                EstableixFuncionsVectorMetadades(nullptr);
                c.crida();
            },
            std::string(c.funcio) + " was called before the start-up call EnllacaCapes");
    }
}
