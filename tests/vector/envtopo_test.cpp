// The check of an arc-node set's envelopes against its geometry (records, headers, metadata extents) and
// the envelope of a selection's arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ajuts_vector.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "testenv.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/LibTop_nodes.h"
#include "dbf/fdbf_inc.h"
#include "vector/envtopo.h"

namespace {

// A star of three arcs, its continuation and a one-point arc; the union of the arcs is (-10, 30, 0, 30).
const std::vector<std::array<double, 4>> kArcs = {{0, 0, 10, 0}, {0, 0, 0, 10}, {-10, 0, 0, 0}, {10, 0, 20, 5},
                                                  {30, 30, 30, 30}};

class EnvolupantsTopologia : public vectest::Carpeta {
protected:
    EnvolupantsTopologia() : Carpeta("envolupants_topologia") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        base = dir + "/estel";
        std::vector<EXTREM_ARC> e = vectest::ExtremsDeArcs(kArcs);
        arcs.resize(kArcs.size());
        uint32_t m = 0;
        ASSERT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, e.data(), 5, nullptr, nullptr, nullptr, false, 0,
                                        0, 0, 0, 0, 0, 0, true),
                  0);
        for (uint32_t i = 0; i < 5; i++) {
            const auto &a = kArcs[i];
            arcs[i].envolupant = {std::min(a[0], a[2]), std::max(a[0], a[2]), std::min(a[1], a[3]), std::max(a[1], a[3])};
            arcs[i].N_VERTEXS = 2;
            arcs[i].OffsetPrimerVertex = 48 + 56 * 5 + 32 * i;
        }
        Rel("estelA.rel", "MinX=-10\r\nMaxX=30\r\nMinY=0\r\nMaxY=30\r\n");
        Rel("estelN.rel", "MinX=-10\r\nMaxX=30\r\nMinY=0\r\nMaxY=30\r\n");
        tvtest::ResetUser();
    }
    void Rel(const std::string &nom, const std::string &extent)
    {
        tvtest::WriteFile(dir + "/" + nom, "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=4\r\n[EXTENT]\r\n" + extent);
        OblidaFitxerINI((dir + "/" + nom).c_str());
    }
    // The arc file with the records as they stand and the header's envelope.
    void EscriuArcs(const ENVOLUPANT &capcalera)
    {
        uint8_t b[56];
        std::string fitxer = std::string("ARC 1.1") + '\0';
        for (double d : {capcalera.MinX, capcalera.MaxX, capcalera.MinY, capcalera.MaxY}) {
            libtop::PosaF64(b, d);
            fitxer.append((const char *)b, 8);
        }
        libtop::PosaU32(b, 5);
        fitxer.append((const char *)b, 4);
        fitxer.append(4, '\0');
        std::string vertexs;
        for (uint32_t i = 0; i < 5; i++) {
            CodificaRegistreArc(b, &arcs[i]);
            fitxer.append((const char *)b, 56);
            for (double d : kArcs[i]) {
                libtop::PosaF64(b, d);
                vertexs.append((const char *)b, 8);
            }
        }
        tvtest::WriteFile(base + ".arc", fitxer + vertexs);
    }
    uint8_t Comprova(uint8_t opcions, const std::string &arc = "")
    {
        uint8_t estat = 0xA0;
        ComprovaEnvolupantsTopologia(nullptr, nullptr, (arc.empty() ? base + ".arc" : arc).c_str(), nullptr, nullptr,
                                     opcions, &estat);
        EXPECT_EQ(estat & 0xF0, 0xA0) << "the upper bits are the caller's";
        return estat & 0x0F;
    }
    std::string base;
    std::vector<REGISTRE_ARC> arcs;
    // The metadata writer reads the product's tables.
    tvtest::ResWorkFolder res;
};

const ENVOLUPANT kA{-10, 30, 0, 30};

TEST_F(EnvolupantsTopologia, OnlyTheMetadataExtentDiffers)
{
    EscriuArcs(kA);
    const std::string nod = tvtest::ReadFile(base + ".nod");
    Rel("estelA.rel", "MinX=-10\r\nMaxX=31\r\nMinY=0\r\nMaxY=30\r\n");
    EXPECT_EQ(Comprova(0), ENV_TOPO_METADADES_DIFERENTS) << Caixes();
    // With option 2 the extents are rewritten, and the set then agrees.
    EXPECT_EQ(Comprova(ENV_TOPO_CORREGEIX_METADADES), ENV_TOPO_METADADES_DIFERENTS) << Caixes();
    OblidaFitxerINI((dir + "/estelA.rel").c_str());
    EXPECT_EQ(Comprova(0), 0) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(base + ".nod"), nod);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EnvolupantsTopologia, WithoutOptionsNothingChanges)
{
    arcs[3].envolupant.MaxX = 99; // a record wider than its vertices
    EscriuArcs({0, 0, 0, 0});
    const std::string arc = tvtest::ReadFile(base + ".arc"), nod = tvtest::ReadFile(base + ".nod");
    EXPECT_EQ(Comprova(0), ENV_TOPO_ARCS_DIFERENTS | ENV_TOPO_METADADES_DIFERENTS) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(base + ".arc"), arc);
    EXPECT_EQ(tvtest::ReadFile(base + ".nod"), nod);
}

TEST_F(EnvolupantsTopologia, CorrectedRecordsAreWrittenBeforeTheHeaders)
{
    arcs[3].envolupant.MaxX = 99;
    // The header agrees with the wrong record: only the record is out of step with the geometry.
    EscriuArcs({-10, 99, 0, 30});
    EXPECT_EQ(Comprova(ENV_TOPO_CORREGEIX_ARCS) & ENV_TOPO_ARCS_DIFERENTS, ENV_TOPO_ARCS_DIFERENTS) << Caixes();
    // What the check corrected is on disk: a second check finds the record and the header right.
    EXPECT_EQ(Comprova(0), 0) << Caixes();
    const std::string a = tvtest::ReadFile(base + ".arc");
    double maxx;
    memcpy(&maxx, a.data() + 16, 8);
    EXPECT_EQ(maxx, 30);
    memcpy(&maxx, a.data() + 48 + 56 * 3 + 8, 8);
    EXPECT_EQ(maxx, 20);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EnvolupantsTopologia, UpperCaseExtensionFailsSilently)
{
    EscriuArcs(kA);
    std::rename((base + ".arc").c_str(), (base + ".ARC").c_str());
    EXPECT_EQ(Comprova(0, base + ".ARC"), ENV_TOPO_ERROR | ENV_TOPO_NO_COMPARAT);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EnvolupantsTopologia, VerticesBeyondTheFileAreRefused)
{
    arcs[2].N_VERTEXS = 0x10000000; // far more than the file holds
    EscriuArcs(kA);
    EXPECT_EQ(Comprova(0) & ENV_TOPO_ERROR, ENV_TOPO_ERROR);
}

// A DBF of ID_GRAFIC (N 3) and TIPUS (C 6), one record per type, numbered from 0.
std::string DbfTipus(const std::vector<std::string> &tipus)
{
    std::string h(32, '\0');
    h[0] = 3;
    const uint32_t n = (uint32_t)tipus.size();
    for (int i = 0; i < 4; i++) h[4 + i] = char(n >> (8 * i));
    const uint16_t cap = 32 + 2 * 32 + 1, reg = 1 + 3 + 6;
    h[8] = char(cap & 0xFF), h[9] = char(cap >> 8), h[10] = char(reg), h[11] = 0;
    for (auto [nom, t, w] : {std::tuple{"ID_GRAFIC", 'N', 3}, std::tuple{"TIPUS", 'C', 6}}) {
        std::string c(32, '\0');
        memcpy(&c[0], nom, strlen(nom));
        c[11] = t;
        c[16] = char(w);
        h += c;
    }
    h += '\r';
    for (uint32_t i = 0; i < n; i++) {
        char r[16];
        snprintf(r, sizeof r, " %3u%-6s", i, tipus[i].c_str());
        h += r;
    }
    return h + '\x1A';
}

// The envelope of the arcs whose record a condition on the arc file's table picks, in the selection's order.
TEST_F(EnvolupantsTopologia, EnvelopeOfTheSelectedArcs)
{
    EscriuArcs(kA);
    tvtest::WriteFile(dir + "/estel.dbf", DbfTipus({"road", "path", "path", "road", "path"}));
    Rel("estelA.rel", "MinX=-10\r\nMaxX=30\r\nMinY=0\r\nMaxY=30\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=estel.dbf\r\n"
                      "IdGrafic=ID_GRAFIC\r\nTipusRelacio=RELACIO_1_1_DICC\r\n");
    struct Cas {
        const char *tipus;
        int resultat;
        ENVOLUPANT env;
    } casos[] = {
        {"road", 0, {0, 20, 0, 5}},    // arcs 0 and 3
        {"path", 0, {-10, 30, 0, 30}}, // arcs 1, 2 and the one-point arc 4
        {"lake", 1, {}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.tipus);
        tvtest::ResetUser();
        SELECCIO_REGISTRES s{};
        s.estat = 0;
        s.condicio[0].taula = TAULA_CONDICIO_PRINCIPAL;
        s.condicio[0].camp = 1;
        s.condicio[0].operador = EQ;
        s.condicio[0].valor = strdup(c.tipus);
        PAS_ACCES_CAMP_BD4 pas{1, -1};
        s.condicio[0].acces = {1, &pas};
        ENVOLUPANT e{};
        EXPECT_EQ(CalculaEnvolupantSeleccio(&e, (base + ".arc").c_str(), &s), c.resultat);
        free(s.condicio[0].valor);
        if (c.resultat) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            const std::string &t = tvtest::User().boxes[0].text;
            EXPECT_NE(t.find("Cannot generate any clip frame from the file"), std::string::npos) << t;
            // The selection of the table reports it once, naming the table it read.
            EXPECT_NE(t.find("estel"), std::string::npos) << t;
            continue;
        }
        EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::User().boxes[0].text;
        EXPECT_EQ(e.MinX, c.env.MinX);
        EXPECT_EQ(e.MaxX, c.env.MaxX);
        EXPECT_EQ(e.MinY, c.env.MinY);
        EXPECT_EQ(e.MaxY, c.env.MaxY);
    }
}

TEST(EnvolupantSeleccio, WrongExtensionLeavesItsTextForTheCaller)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantSeleccio(&e, "capa.nod", nullptr), 1);
    EXPECT_EQ(std::string(DonaTextEnvolupantSeleccio()), "Wrong file extension 'nod'.\r\nStill not implemented.");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
