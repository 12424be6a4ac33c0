// The header of the vector element files as written, its flags, the element file of a layer, the removal of
// a layer's files, the element readers against files too short for their counts, and the placement of
// polygon arc lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop.h"

namespace fs = std::filesystem;

namespace {

// Builds the expected 48-byte header independently of the writer: 3 bytes of type, 4 of version, 1
// of flags, 32 of extent, 4 of count and 4 zero bytes. The version must supply four characters,
// hence the leading space in " 1.1". The extent is fixed at 1, 2, 3, 4, so a header compared with
// this one needs those values.
std::string CapcaleraLT(const char *tipus, const char *versio, uint8_t flags, uint32_t n)
{
    std::string h = std::string(tipus, 3) + std::string(versio, 4);
    h += (char)flags;
    for (double d : {1.0, 2.0, 3.0, 4.0}) h.append((const char *)&d, 8); // little-endian machines only write these
    // The count goes low byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; i++) h += (char)((n >> (8 * i)) & 0xFF);
    return h + std::string(4, '\0');
}

class LibTop : public vectest::Carpeta {
protected:
    LibTop() : Carpeta("libtop") {}
};

TEST_F(LibTop, HeaderBytesAsWritten)
{
    // The type may come in lower case or with a leading point, and is written as three capitals.
    // The version has four characters on disk, so 1.1 is padded on the left and 12.3 fills the
    // field. A major of 100 or a minor of 10 doesn't fit, and the writer returns 1.
    struct Cas {
        const char *tipus;
        uint8_t major, minor;
        int resultat;
        const char *bytes; // type and version as on disk
    } casos[] = {
        {"ARC", 1, 1, 0, "ARC 1.1"}, {".nod", 1, 1, 0, "NOD 1.1"}, {"pol", 12, 3, 0, "POL12.3"},
        {"PNT", 99, 9, 0, "PNT99.9"}, {"ARC", 100, 0, 1, ""},     {"ARC", 1, 10, 1, ""},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.tipus) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, c.tipus);
        cap.VersioMajor = c.major;
        cap.VersioMinor = c.minor;
        cap.flags = 0x13;
        cap.envolupant = {1.0, 2.0, 3.0, 4.0};
        cap.nElements = 0x01020304;
        std::string cami = dir + "/h.bin";
        FILE *f = fopen(cami.c_str(), "w+b");
        ASSERT_NE(f, nullptr);
        // Leaves the file position at 18, so the header only lands at byte 0 if the writer goes
        // back to the start itself. Without that, the position checked below would be 66.
        fputs("to be written over", f);
        EXPECT_EQ(EscriuCapcaleraVector(f, &cap), c.resultat);
        if (c.resultat == 0) {
            EXPECT_EQ(ftell(f), 48);
        }
        fclose(f);
        // The memory variant must accept and refuse the same versions and produce the same bytes.
        // Its contents are read back from disk after the close.
        FITXER_MEMORIA *fm = ObreFitxerMemoria((cami + ".m").c_str(), "w+b");
        ASSERT_NE(fm, nullptr);
        EXPECT_EQ(EscriuCapcaleraVectorMemoria(fm, &cap), c.resultat);
        TancaFitxerMemoria(fm);
        // The refused versions have an empty expected string, so the code below, which reads from
        // its fourth character on, must not run for them.
        if (c.resultat) continue;
        std::string esperat = CapcaleraLT(c.bytes, c.bytes + 3, 0x13, 0x01020304);
        EXPECT_EQ(tvtest::ReadFile(cami).substr(0, 48), esperat);
        EXPECT_EQ(tvtest::ReadFile(cami + ".m"), esperat);
        // Any version of 1 to 99 passes the header reader.
        f = fopen(cami.c_str(), "rb");
        CAPCALERA_VECTOR llegida;
        EXPECT_EQ(LlegeixCapcaleraVector(f, c.bytes, &llegida), 0);
        fclose(f);
        EXPECT_EQ(llegida.VersioMajor, c.major);
        EXPECT_EQ(llegida.VersioMinor, c.minor);
        EXPECT_EQ(llegida.nElements, 0x01020304u);
    }
    // The initial extent is inside out, with a huge minimum and a hugely negative maximum, so that
    // the first point widened into it replaces both. The default version is 1.1.
    CAPCALERA_VECTOR buida;
    InicialitzaCapcaleraVector(&buida);
    EXPECT_EQ(buida.envolupant.MinX, 2.9e301);
    EXPECT_EQ(buida.envolupant.MaxY, -2.9e301);
    EXPECT_EQ(buida.VersioMajor * 10 + buida.VersioMinor, 11);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(LibTop, PolygonFlagClasses)
{
    // Bits 0x08 and 0x40 decide the class together with 0x01. Either of them with 0x01 gives 1,
    // either without it gives 2, and neither gives 0 whatever else is set. So 0x03 is 0, while
    // 0x4B, which holds all three, is 1.
    struct Cas {
        uint8_t flags;
        int classe;
    } casos[] = {{0x09, 1}, {0x08, 2}, {0x41, 1}, {0x03, 0}, {0x40, 2}, {0x00, 0}, {0x4B, 1}};
    for (auto &c : casos) EXPECT_EQ(ClassificaIndicadorsPol(c.flags), c.classe) << (int)c.flags;
}

TEST_F(LibTop, FlagsSetOnTheFileAndTheElementFileOfALayer)
{
    tvtest::WriteFile(dir + "/c.arc", CapcaleraLT("ARC", " 1.1", 0x03, 0));
    tvtest::WriteFile(dir + "/c.nod", CapcaleraLT("NOD", " 1.1", 0x03, 0));
    tvtest::WriteFile(dir + "/p.pol", CapcaleraLT("POL", " 1.1", 0x01, 0) + "rest");
    // A node file is three-dimensional when its arc file is.
    EXPECT_EQ(EsFitxerVector3D(tvtest::W(dir + "/c.nod").c_str()), 0);
    // Marking adds bit 0x10 to the arc file only, turning 0x03 into 0x13. The node file keeps its
    // byte 0x03 and yet is now reported as three-dimensional, because the answer for a node file
    // comes from the arc file beside it.
    EXPECT_EQ(MarcaCapcaleraVector3D(tvtest::W(dir + "/c.arc").c_str()), 0);
    EXPECT_NE(EsFitxerVector3D(tvtest::W(dir + "/c.nod").c_str()), 0);
    EXPECT_EQ((uint8_t)tvtest::ReadFile(dir + "/c.arc")[7], 0x13);
    EXPECT_EQ((uint8_t)tvtest::ReadFile(dir + "/c.nod")[7], 0x03);

    // The first argument governs bit 0x40 and the second bit 0x08, and false clears a bit that was
    // set: 0x4B goes back to 0x03. Other bits are kept. With 0x20 and both arguments true, only
    // 0x08 is added, giving 0x28.
    struct Cas {
        uint8_t abans;
        bool exterior, grups;
        uint8_t despres;
    } casos[] = {{0x01, true, false, 0x41}, {0x03, true, true, 0x4B}, {0x4B, false, false, 0x03},
                 {0x20, true, true, 0x28}};
    for (auto &c : casos) {
        tvtest::WriteFile(dir + "/p.pol", CapcaleraLT("POL", " 1.1", c.abans, 0) + "rest");
        EXPECT_EQ(EstableixIndicadorsPol(tvtest::W(dir + "/p.pol").c_str(), c.exterior, c.grups), 0);
        // The text after the header shows that the change is made in place, without truncating or
        // moving what follows.
        EXPECT_EQ(tvtest::ReadFile(dir + "/p.pol"), CapcaleraLT("POL", " 1.1", c.despres, 0) + "rest");
    }
    // Another kind of file is left alone; a file that is not there is reported.
    EXPECT_EQ(EstableixIndicadorsPol(tvtest::W(dir + "/c.arc").c_str(), true, true), 0);
    EXPECT_EQ((uint8_t)tvtest::ReadFile(dir + "/c.arc")[7], 0x13);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(MarcaCapcaleraVector3D(tvtest::W(dir + "/cap.arc").c_str()), 1);
    EXPECT_NE(Caixes().find("Error reading"), std::string::npos) << Caixes();

    // Extensions are matched without regard to case. Point and arc names come back as given, a
    // node name is turned into its arc file's name, and an extension of no element file gives null
    // and a message.
    struct CasNom {
        const char *nom;
        const char *esperat; // null: no file
        bool pnt, nod;
        const char *missatge;
    } noms[] = {
        {"a/b.pnt", "a/b.pnt", true, false, ""},
        {"a/b.ARC", "a/b.ARC", false, false, ""},
        {"a/b.Nod", "a/b.arc", false, true, ""},
        {"a/b.dbf", nullptr, false, false, "Wrong file extension 'a/b.dbf'."},
    };
    for (auto &c : noms) {
        tvtest::ResetUser();
        // The point and polygon flags start as true so that a function that left them alone would
        // fail. They are expected to be cleared even when the name is refused.
        bool pnt = true, nod = false, pol = true;
        char *r = DonaFitxerElementsCapa(c.nom, &pnt, &nod, &pol);
        if (!c.esperat) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r, c.esperat);
            // The result is either the argument itself or a new string that the caller must free,
            // so the pointers are compared before freeing.
            if (r != c.nom) free(r);
        }
        EXPECT_EQ(pnt, c.pnt) << c.nom;
        EXPECT_EQ(nod, c.nod) << c.nom;
        EXPECT_FALSE(pol);
        EXPECT_EQ(Caixes(), c.missatge[0] ? std::string(c.missatge) + ";" : "");
    }
}

TEST_F(LibTop, RemovingTheFilesOfALayer)
{
    auto fes = [&](const std::vector<std::string> &noms) {
        for (auto &n : noms) tvtest::WriteFile(dir + "/" + n, "x");
    };
    // Directory order is unspecified, so a listing is compared by total length, by searching for a
    // name, or with the empty string.
    auto hi_son = [&]() {
        std::string s;
        for (auto &e : fs::directory_iterator(dir)) s += e.path().filename().string() + " ";
        return s;
    };
    // Without its arc file nothing of an arc-node layer goes, not even its node file.
    fes({"r.nod", "r.dvn", "rN.dbf", "rA.dbf"});
    EXPECT_EQ(EsborraFitxersArcNod(tvtest::W(dir + "/r.arc").c_str(), 0), 0);
    EXPECT_EQ(hi_son().size(), std::string("r.nod r.dvn rN.dbf rA.dbf ").size());
    fes({"r.arc", "rA.rel"});
    // Mode 1 removes the arc file and its tables and leaves the node file. Any file name of the
    // layer will do, here the .dva one.
    EXPECT_EQ(EsborraFitxersArcNod(tvtest::W(dir + "/r.dva").c_str(), 1), 0);
    EXPECT_TRUE(fs::exists(dir + "/r.nod"));
    EXPECT_FALSE(fs::exists(dir + "/r.arc") || fs::exists(dir + "/rA.dbf") || fs::exists(dir + "/rA.rel"));
    // Mode 2 clears the node files that are left. The arc file is already gone by now, so its
    // absence, which stopped mode 0 above, doesn't stop this mode.
    EXPECT_EQ(EsborraFitxersArcNod(tvtest::W(dir + "/r.arc").c_str(), 2), 0);
    EXPECT_EQ(hi_son(), "");
    // A documentation file that may not be written stays, silently (whoever may write anything removes it).
    fes({"q.pnt", "q.dvt", "qT.dbf", "qT.rel", "s.pol", "s.dvp", "sP.dbf", "sP.rel", "s.arc"});
    fs::permissions(dir + "/q.dvt", fs::perms::owner_read);
    // Asks for write access after the permission change, since a privileged user can still write a
    // read-only file. The check below then expects removal exactly when writing is possible.
    bool escrivible = AccesFitxer(tvtest::W(dir + "/q.dvt").c_str(), 2) == 0;
    EXPECT_EQ(EsborraFitxersPnt(tvtest::W(dir + "/q.pnt").c_str()), 0);
    EXPECT_EQ(EsborraFitxersPol(tvtest::W(dir + "/sP.rel").c_str()), 0);
    std::string queden = hi_son();
    EXPECT_EQ(queden.find("q.dvt") == std::string::npos, escrivible) << queden;
    if (fs::exists(dir + "/q.dvt")) fs::permissions(dir + "/q.dvt", fs::perms::owner_all); // so that it can go
    EXPECT_NE(queden.find("sP.rel"), std::string::npos) << queden; // "sP" is the base name of that argument
    EXPECT_EQ(queden.find("q.pnt"), std::string::npos) << queden;
    EXPECT_EQ(queden.find("qT.rel"), std::string::npos) << queden;
    // With the right base name the polygon files go, but s.arc stays, as it belongs to the arc
    // layer of the same name.
    EXPECT_EQ(EsborraFitxersPol(tvtest::W(dir + "/s.pol").c_str()), 0);
    queden = hi_son();
    EXPECT_EQ(queden.find("s.pol"), std::string::npos) << queden;
    EXPECT_EQ(queden.find("sP.dbf"), std::string::npos) << queden;
    EXPECT_NE(queden.find("s.arc"), std::string::npos) << queden;
    EXPECT_EQ(Caixes(), "");
}

TEST_F(LibTop, ElementCountsBeyondTheFileAreReadFailures)
{
    // 48 bytes of header and two arc records: counts above what the file holds fail before any allocation.
    std::string cami = dir + "/t.arc";
    // Two arc records of 56 bytes leave 112 bytes after the header. Two arcs fit exactly, while
    // three would need 168.
    tvtest::WriteFile(cami, CapcaleraLT("ARC", " 1.1", 0, 2) + std::string(2 * 56, '\0'));
    FILE *f = fopen(cami.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A count of zero is no failure: the readers still return a non-null pointer, so null means
    // only an error.
    struct Cas {
        uint32_t n;
        bool llegeix;
    } casos[] = {{2, true}, {3, false}, {0xFFFFFFFF, false}, {0, true}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.n);
        tvtest::ResetUser();
        REGISTRE_ARC *a = LlegeixArcsVector(f, c.n, "t.arc", true);
        EXPECT_EQ(a != nullptr, c.llegeix);
        free(a);
        // The product wraps at 32 bits, but 0xFFFFFFFF times 7 becomes 4294967289, still far
        // beyond the file.
        REGISTRE_NODE *nd = LlegeixNodesVector(f, c.n * 7, nullptr, true); // 14 nodes of 8 bytes fit
        EXPECT_EQ(nd != nullptr, c.llegeix);
        free(nd);
        // Side records are also 8 bytes. The last argument is false, so this reader fails without
        // a message; that is why the expected text below has two messages for three failures. The
        // node reader was given no file name, hence its general wording.
        COSTATS_ARC *s = LlegeixCostatsArcsPol(f, c.n * 7, nullptr, false);
        EXPECT_EQ(s != nullptr, c.llegeix);
        free(s);
        if (!c.llegeix)
            EXPECT_EQ(Caixes(), "Error reading t.arc. File corrupted?;Read error. File corrupted?;");
        else
            EXPECT_EQ(Caixes(), "");
    }
    // Polygon records start after the arcs' side records: with 10 arcs at offset 128.
    std::string pol = CapcaleraLT("POL", " 1.1", 0, 1) + std::string(80, '\0');
    REGISTRE_POLIGON r;
    InicialitzaRegistrePoligon(&r);
    EXPECT_EQ(r.NArcsExterior, -1);
    EXPECT_EQ(r.N_POLIG, 0u);
    OmpleRegistrePoligon(&r, &r, 3, 2, 1, 400, 12.5, -6.25);
    uint8_t b[64];
    CodificaRegistrePoligon(b, &r);
    // Rewrites the path while f is still open on it. From here on f is only closed, and reading
    // goes through g.
    tvtest::WriteFile(cami, pol + std::string((const char *)b, 64));
    FILE *g = fopen(cami.c_str(), "rb");
    REGISTRE_POLIGON *p = LlegeixPoligonsVector(g, 1, 10, nullptr, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, &r, sizeof r), 0);
    free(p);
    // An eleventh arc moves the expected start of the polygon record from 128 to 136, so its 64
    // bytes would end at 200 in a file of 192.
    EXPECT_EQ(LlegeixPoligonsVector(g, 1, 11, nullptr, false), nullptr);
    fclose(g);
    fclose(f);
}

TEST_F(LibTop, PlacementOfPolygonArcLists)
{
    // Each list takes 5 bytes per entry, rounded up to a multiple of 8, and the returned size
    // covers the lists alone. In the first case L is 48 + 32 + 192 = 272: the empty list takes no
    // room and shares offset 272 with the next, whose 10 bytes are padded to 16, so the third
    // starts at 288.
    struct Cas {
        std::vector<uint32_t> entrades;
        uint32_t arcs;
        std::vector<uint32_t> offsets; // after L = 48 + 8 a + 64 p
        uint64_t bloc;
    } casos[] = {
        {{0, 2, 1}, 4, {0, 0, 16}, 24},
        {{3}, 1, {0}, 16}, // 15 bytes and one of padding
        {{0}, 0, {0}, 0},
        {{8, 0, 1}, 2, {0, 40, 40}, 48},
    };
    for (auto &c : casos) {
        std::vector<REGISTRE_POLIGON> pol(c.entrades.size());
        for (size_t i = 0; i < pol.size(); i++) {
            InicialitzaRegistrePoligon(&pol[i]);
            pol[i].N_ARCS = c.entrades[i];
        }
        uint32_t p = (uint32_t)pol.size();
        EXPECT_EQ(AssignaAdrecesLlistesArcs(pol.data(), p, c.arcs), c.bloc);
        for (size_t i = 0; i < pol.size(); i++)
            EXPECT_EQ(pol[i].OffsetLlistaArcs, 48 + 8 * c.arcs + 64 * p + c.offsets[i]) << i;
    }
    // An entry is five bytes: its flag byte, then the arc number.
    ENTRADA_LLISTA_ARCS e = {0x07, 0x0A0B0C0D}, d;
    uint8_t b[5];
    CodificaEntradaLlistaArcs(b, &e);
    EXPECT_EQ(std::string((const char *)b, 5), std::string("\x07\x0D\x0C\x0B\x0A", 5));
    DescodificaEntradaLlistaArcs(&d, b);
    EXPECT_EQ(d.flags, 0x07);
    EXPECT_EQ(d.arc, 0x0A0B0C0Du);
}

} // namespace
