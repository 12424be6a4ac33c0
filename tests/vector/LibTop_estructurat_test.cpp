// Structured writing and arc sides on hand-made data whose bytes are known: the vertex block moved or left
// behind its reserve, list padding, the area sum of a ring, the working tables and their growth, and the
// completion and writing of a side table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "testenv.h"
#include "vector/LibTop_estructurat.h"
#include "vector/pol_arc.h"

namespace {

// Runs the writing helpers on small literal inputs, then reads the resulting files back as raw
// bytes, so expected values are worked out by hand and not by the code under test. Tests share
// nothing but the folder in dir and the messages that Caixes() returns, each ended by a semicolon;
// ResetUser starts that list afresh. Return conventions differ between helpers: opening, vertex
// writing, padding and table growth give 1 on success, while completing the side table and writing
// the polygon lists give 0. Sizes are asserted before bytes are picked out, since the reading
// helper does not check its offset.
class Estructurat : public vectest::Carpeta {
protected:
    Estructurat() : Carpeta("estructurat") {}
};

// Points into the string's own buffer, so the result lasts only while the string lives unchanged,
// and the caller must already know that offset plus the value's width fits in it.
const uint8_t *BytesEstructurat(const std::string &s, size_t offset) { return (const uint8_t *)s.data() + offset; }

TEST_F(Estructurat, VertexBlockMovedOrLeftBehindTheReserve)
{
    // Two arcs of two vertices each; the records need 48 + 2 x 56 = 160 bytes.
    struct Cas {
        // Bytes set aside at the start of the file before any vertex is written; the first ftell
        // below returns this number.
        int64_t reserva;
        // True keeps the vertices where they were written, false packs them right after the
        // records. From a reserve of 48 the block moves up 112 bytes to 160; from 200 it moves
        // down 40.
        bool en_lloc;
        uint32_t inici_vertexs; // where the block ends up
    } casos[] = {{48, false, 160}, {200, true, 200}, {160, true, 160}, {200, false, 160}};
    // The lengths come out whole: 5 for the first arc and 6 for the second. Over both arcs the
    // largest X is 3 and the largest Y is 10, the values expected in the header.
    const PUNT_2D vertexs[2][2] = {{{0, 0}, {3, 4}}, {{3, 4}, {3, 10}}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.reserva);
        tvtest::ResetUser();
        std::string cami = dir + "/dos.arc";
        FILE *f = nullptr;
        ASSERT_EQ(ObreFitxerBinariNou(&f, tvtest::W(cami).c_str(), c.reserva), 1);
        REGISTRE_ARC arcs[2];
        ENVOLUPANT env;
        InicialitzaEnvolupant(&env);
        for (int i = 0; i < 2; i++) {
            InicialitzaRegistreArc(&arcs[i]);
            // Has to be read before the vertices are written, because writing advances the stream.
            // Two vertices take 32 bytes, so with a reserve of 48 the arcs start at 48 and 80.
            arcs[i].OffsetPrimerVertex = (uint32_t)ftell(f);
            arcs[i].N_VERTEXS = 2;
            ASSERT_EQ(EscriuVertexs(f, vertexs[i], 2), 1);
            // An open arc needs its length only, so no polygon and no reference point are passed.
            AcumulaLongitudIArea(nullptr, &arcs[i], &vertexs[i][0], &vertexs[i][1], nullptr);
            for (const PUNT_2D &p : vertexs[i]) {
                AmpliaEnvolupantAmbPunt(&p, &arcs[i].envolupant);
                AmpliaEnvolupantAmbPunt(&p, &env);
            }
        }
        // Kept apart because completing the file rewrites the offsets inside arcs. In the first
        // row 48 and 80 become 160 and 192.
        const uint32_t abans[2] = {arcs[0].OffsetPrimerVertex, arcs[1].OffsetPrimerVertex};
        ASSERT_EQ(CompletaFitxerArcs(f, arcs, "dos.arc", nullptr, (uint32_t)c.reserva, 2, VEC_ESTRUCTURAT, &env, c.en_lloc), 1);
        // Closing flushes the buffered bytes, without which the read below could see an incomplete
        // file.
        ASSERT_EQ(fclose(f), 0);
        // Every offset shifts by the same distance as the block: +112 in the first row, -40 in the
        // last and 0 in the two rows that leave it in place.
        for (int i = 0; i < 2; i++) EXPECT_EQ(arcs[i].OffsetPrimerVertex, abans[i] + c.inici_vertexs - c.reserva) << i;
        const std::string b = tvtest::ReadFile(cami);
        // Four vertices of 16 bytes end the file. When the block moves down from 200 to 160 the
        // length must drop from 264 to 224, so no tail of the old position may remain.
        ASSERT_EQ(b.size(), c.inici_vertexs + 64u);
        EXPECT_EQ(b.substr(0, 8), std::string("ARC 1.1\x01", 8));
        EXPECT_EQ(libtop::U32(BytesEstructurat(b, 40)), 2u);
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, 16)), 3); // MaxX
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, 32)), 10); // MaxY
        // Records start at byte 48 and take 56 bytes each; the offset of the first vertex sits at
        // byte 36 of a record and the length at byte 48.
        EXPECT_EQ(libtop::U32(BytesEstructurat(b, 48 + 36)), c.inici_vertexs);
        EXPECT_EQ(libtop::U32(BytesEstructurat(b, 48 + 56 + 36)), c.inici_vertexs + 32);
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, 48 + 48)), 5); // the 3-4-5 segment
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, 48 + 56 + 48)), 6);
        // Bytes between the records and the vertices must be zero. Only the row left at 200 has
        // such a gap, of 40 bytes; in the others both sides are empty strings.
        EXPECT_EQ(b.substr(160, c.inici_vertexs - 160), std::string(c.inici_vertexs - 160, '\0'));
        // Byte 16 of the block is the X of the first arc's second vertex. Byte 56 is 32 + 16 + 8,
        // the Y of the last vertex, so both ends of the block are checked after the move.
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, c.inici_vertexs + 16)), 3);
        EXPECT_EQ(libtop::F64(BytesEstructurat(b, c.inici_vertexs + 56)), 10);
        EXPECT_EQ(Caixes(), "");
    }
}

TEST_F(Estructurat, ListPaddingAndRingArea)
{
    // After 3 entries (15 bytes) one zero byte; after 8 (40 bytes) none; without a stream only the size.
    struct Cas {
        uint32_t entrades;
        bool amb_fitxer;
        // List size rounded up to a multiple of 8, at 5 bytes an entry: 3 entries make 15, hence
        // 16, and 1 entry makes 5, hence 8.
        uint64_t mida;
        // Padding bytes expected in the file, which holds nothing else because the entries
        // themselves are not written here.
        size_t escrits;
    } casos[] = {{3, true, 16, 1}, {8, true, 40, 0}, {3, false, 16, 0}, {1, true, 8, 3}};
    for (const Cas &c : casos) {
        std::string cami = dir + "/llista.pol";
        FILE *f = fopen(cami.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A running total that the call adds to, so it must be set beforehand; starting at 0
        // leaves just this list's size.
        uint64_t mida = 0;
        EXPECT_EQ(AlineaLlistaArcs(c.amb_fitxer ? f : nullptr, "llista.pol", nullptr, c.entrades, &mida), 1);
        fclose(f);
        EXPECT_EQ(mida, c.mida) << c.entrades;
        EXPECT_EQ(tvtest::ReadFile(cami), std::string(c.escrits, '\0')) << c.entrades;
    }
    // A clockwise unit square: an area sum of 2 (halved to 1 by the writer) and a perimeter of 4; the
    // separate-array form gives the same.
    const PUNT_2D anell[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const double xs[] = {0, 0, 1, 1, 0}, ys[] = {0, 1, 1, 0, 0};
    REGISTRE_POLIGON pol, pol_xy;
    InicialitzaRegistrePoligon(&pol);
    InicialitzaRegistrePoligon(&pol_xy);
    // Starts at 1 because each step measures the segment from vertex k - 1 to vertex k. The ring
    // repeats its first point at the end, so the fourth step closes it.
    for (int k = 1; k < 5; k++) {
        AcumulaLongitudIArea(&pol, &pol, &anell[k - 1], &anell[k], &anell[0]);
        // Takes only the address of the current coordinates; the previous vertex lies one element
        // earlier in each array.
        AcumulaLongitudIAreaXY(&pol_xy, &pol_xy, &xs[k], &ys[k], &anell[0]);
    }
    EXPECT_EQ(pol.AREA, 2);
    EXPECT_EQ(pol.PERIMETRE, 4);
    EXPECT_EQ(pol_xy.AREA, 2);
    EXPECT_EQ(pol_xy.PERIMETRE, 4);
    // Run the other way round, the same square counts negative.
    REGISTRE_POLIGON invers;
    InicialitzaRegistrePoligon(&invers);
    // Walks the same segments from the last vertex to the first, with anell[4] as both starting
    // and reference point. Direction alone sets the sign of the sum.
    for (int k = 4; k > 0; k--) AcumulaLongitudIArea(&invers, &invers, &anell[k], &anell[k - 1], &anell[4]);
    EXPECT_EQ(invers.AREA, -2);
}

TEST_F(Estructurat, TablesGrowByTheStep)
{
    // 56 + 50 bytes per arc, 24 more with Z, 8 with per-arc doubles, 8 + 64 + 24 with polygons.
    CAPACITAT_VECTOR_ESTRUCTURAT cap{4, 10};
    // With everything on, an arc takes 106 + 24 + 8 + 8 = 146 bytes and a polygon 64 + 24 = 88, so
    // 10 x 146 + 4 x 88 = 1812.
    EXPECT_EQ(EstimaMemoriaVectorEstructurat(&cap, true, true, true), 1812u);
    EXPECT_EQ(EstimaMemoriaVectorEstructurat(&cap, false, false, false), 1060u);
    // The counts are entries in use. With 9 of 10 arcs and 3 of 4 polygons there is room for one
    // more of each, so no growth is due.
    EXPECT_EQ(EstimaCreixementVectorEstructurat(&cap, 9, 3, 5, true, true, true), 0u);
    EXPECT_EQ(EstimaCreixementVectorEstructurat(&cap, 10, 3, 5, true, true, true), 5u * (106 + 24 + 8 + 8));
    // Both tables are full here, so the polygon part adds 5 x 88 to the arc part. In the line
    // above, 3 of 4 polygons leave that part out.
    EXPECT_EQ(EstimaCreixementVectorEstructurat(&cap, 10, 4, 5, true, false, false), 5u * (106 + 8) + 5u * 88);

    REGISTRE_POLIGON *pol = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    COSTATS_ARC *costats = nullptr;
    EXTREM_ARC *extrems = nullptr;
    double *per_arc = nullptr;
    DADES_POLIGON_ESTRUCTURAT *per_pol = nullptr;
    REGISTRE_Z *rz = nullptr;
    ASSERT_EQ(ReservaTaulesVectorEstructurat(&cap, true, &pol, &arcs, &costats, &extrems, &per_arc, &per_pol, &rz), 1);
    ASSERT_TRUE(pol && arcs && costats && extrems && per_arc && per_pol && rz);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(per_pol[i].dades[23] | per_pol[i].dades[0], 0);
    // Gives every old entry a distinct value, so that a wrong copy during growth shows up below.
    for (uint32_t i = 0; i < 10; i++) {
        arcs[i].N_VERTEXS = i;
        per_arc[i] = i + 0.5;
    }
    // These follow the current entry of each table. They are set only when a table grows, because
    // growth may move the block and leave older pointers dangling.
    REGISTRE_ARC *arc_actual = nullptr;
    REGISTRE_POLIGON *pol_actual = nullptr;
    DADES_POLIGON_ESTRUCTURAT *per_pol_actual = nullptr;
    EXTREM_ARC *extrem_actual = nullptr;
    // Neither table full: nothing moves.
    ASSERT_EQ(AmpliaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, &per_arc, &per_pol, &rz, &arc_actual,
                                            &pol_actual, &per_pol_actual, &extrem_actual, &cap, 9, 3, 5, true, true),
              1);
    EXPECT_EQ(arc_actual, nullptr);
    EXPECT_EQ(cap.arcs, 10u);
    // Both full: each grows by the step, the old entries kept, the new doubles and polygon data zeroed.
    ASSERT_EQ(AmpliaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, &per_arc, &per_pol, &rz, &arc_actual,
                                            &pol_actual, &per_pol_actual, &extrem_actual, &cap, 10, 4, 5, true, true),
              1);
    EXPECT_EQ(cap.arcs, 15u);
    EXPECT_EQ(cap.poligons, 9u);
    EXPECT_EQ(arc_actual, arcs + 10);
    // Each arc has two ends, so arc 10 begins at entry 20 and fifteen arcs need thirty entries.
    EXPECT_EQ(extrem_actual, extrems + 20);
    EXPECT_EQ(pol_actual, pol + 4);
    EXPECT_EQ(per_pol_actual, per_pol + 4);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(arcs[i].N_VERTEXS, i);
        EXPECT_EQ(per_arc[i], i + 0.5);
    }
    for (uint32_t i = 10; i < 15; i++) EXPECT_EQ(per_arc[i], 0);
    for (uint32_t i = 4; i < 9; i++) EXPECT_EQ(per_pol[i].dades[0] | per_pol[i].dades[23], 0);
    // The new entries can be written: the sanitizers check the blocks' sizes.
    arcs[14].N_VERTEXS = 2;
    extrems[29].arc = 14;
    rz[14].nValors = 1;
    costats[14].PolDret = 1;
    pol[8].N_ARCS = 1;
    // Counts past 32 bits are refused with message 264.
    CAPACITAT_VECTOR_ESTRUCTURAT ple{0, UINT32_MAX};
    EXPECT_EQ(AmpliaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, &ple, UINT32_MAX, 0, 1, false, false),
              0);
    EXPECT_EQ(Caixes(), "Out of memory;");
    AlliberaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, &per_arc, &per_pol, &rz);
    EXPECT_EQ(arcs, nullptr);
    EXPECT_EQ(per_pol, nullptr);
}

TEST_F(Estructurat, FilesThatCannotBeMadeOrWritten)
{
    // A non-null marker that must never be dereferenced; it shows that a failed open resets the
    // caller's pointer to null.
    FILE *f = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(ObreFitxerBinariNou(&f, tvtest::W(dir + "/missing/x.arc").c_str(), 48), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(Caixes().find("Cannot create"), std::string::npos) << Caixes();
    EXPECT_NE(Caixes().find("x.arc"), std::string::npos) << Caixes();
    // A stream open for reading only takes no write: each helper says so in its own words.
    tvtest::ResetUser();
    tvtest::WriteFile(dir + "/r.pol", "");
    f = fopen((dir + "/r.pol").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const PUNT_2D p{1, 2};
    const ENTRADA_LLISTA_ARCS e{LLISTA_ARC_EXTERIOR, 7};
    ENVOLUPANT env;
    InicialitzaEnvolupant(&env);
    // Begins off an 8-byte boundary so that padding is due even with 0 entries. From 0 there would
    // be nothing to write and so no failure.
    uint64_t mida = 3;
    EXPECT_EQ(EscriuVertexs(f, &p, 1), 0);
    // Name and extension arrive separately and are joined as r.pnt in the message; when both are
    // null the general disk sentence is used.
    EXPECT_EQ(EscriuPuntIEnvolupant(f, &p, "r", ".pnt", &env), 0);
    EXPECT_EQ(EscriuPuntIEnvolupant(f, &p, nullptr, nullptr, &env), 0);
    EXPECT_EQ(EscriuEntradaLlistaArcs(f, &e, "r.pol", nullptr), 0);
    EXPECT_EQ(AlineaLlistaArcs(f, "r", ".pol", 0, &mida), 0);
    fclose(f);
    EXPECT_EQ(env.MaxX, -VALOR_INDEFINIT); // nothing written, nothing widened
    const std::string disc = "Write error. Disk error? Network error?;";
    const std::string r_pnt = "Write error in file r.pnt. Open in another application? Disk error? Network error?;";
    const std::string r_pol = "Write error in file r.pol. Open in another application? Disk error? Network error?;";
    // One message for each of the five calls, in call order.
    EXPECT_EQ(Caixes(), disc + r_pnt + disc + r_pol + r_pol);
}

// ---- arc sides ----

COSTAT_ARC_POLIGON Costat(uint32_t arc, uint8_t flags, int32_t pol, int32_t pos) { return {arc, flags, pol, pos, 0}; }

// Prints arc, flags, polygon and position. The fifth field is left out, so comparisons made
// through this text do not cover it.
std::string TextCostats(const COSTAT_ARC_POLIGON *t, uint32_t n)
{
    std::string s;
    for (uint32_t k = 0; k < n; k++)
        s += FormataText("{%u %u %d %d}", (unsigned)t[k].Arc, (unsigned)t[k].Indicadors, (int)t[k].Poligon, (int)t[k].Posicio);
    return s;
}

TEST_F(Estructurat, SideTableCompletion)
{
    // Start of the message shared by the failing rows; the number after it tells them apart: 2 for
    // a missing side, 3 for an arc number out of range, 4 for a side too many.
    const std::string format = "Wrong file format found in .pol\nInternal error (";
    struct Cas {
        const char *nom;
        uint32_t a;
        // Sides already known, at the front of the table. Every arc has exactly two sides, so an
        // arc listed here must appear twice, and an arc not listed gets two entries with polygon
        // -1.
        std::vector<COSTAT_ARC_POLIGON> omplertes;
        int resultat;
        std::string taula; // all 2 a entries after completion
        std::string caixes;
    } casos[] = {
        {"arc 1 used by no polygon", 3,
         {Costat(0, 0, 0, 0), Costat(2, 2, 0, 1), Costat(2, 5, 1, 0), Costat(0, 7, 1, 1)},
         0,
         "{0 0 0 0}{2 2 0 1}{2 5 1 0}{0 7 1 1}{1 0 -1 0}{1 0 -1 0}",
         ""},
        {"every arc used", 1, {Costat(0, 3, 1, 0), Costat(0, 0, 0, 0)}, 0, "{0 3 1 0}{0 0 0 0}", ""},
        {"no arc used", 2, {}, 0, "{0 0 -1 0}{0 0 -1 0}{1 0 -1 0}{1 0 -1 0}", ""},
        {"an arc with one side", 2, {Costat(0, 0, 0, 0), Costat(1, 0, 0, 1), Costat(0, 0, 1, 0)}, 1, "",
         format + "2, ReompleLaRestaDePolArc).;"},
        {"an arc with three sides", 2, {Costat(0, 0, 0, 0), Costat(0, 0, 0, 1), Costat(0, 0, 1, 0)}, 1, "",
         format + "4, ReompleLaRestaDePolArc).;"},
        {"an arc the arc file lacks", 2, {Costat(0, 0, 0, 0), Costat(0, 0, 1, 0), Costat(5, 0, 1, 1), Costat(5, 0, 0, 1)}, 1, "",
         format + "3, ReompleLaRestaDePolArc).;"},
    };
    for (Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        // Sized for two sides per arc, which is also the most that a row may fill before the copy.
        std::vector<COSTAT_ARC_POLIGON> taula(2 * c.a);
        std::copy(c.omplertes.begin(), c.omplertes.end(), taula.begin());
        EXPECT_EQ(ReompleLaRestaDePolArc(taula.data(), (uint32_t)c.omplertes.size(), c.a), c.resultat);
        // Rows that fail give no expected table, so its contents are compared only after success.
        if (c.resultat == 0) {
            EXPECT_EQ(TextCostats(taula.data(), 2 * c.a), c.taula);
        }
        EXPECT_EQ(Caixes(), c.caixes);
    }
}

TEST_F(Estructurat, PolygonRecordsWithTheirLists)
{
    // Polygon 0 with no entries, polygon 1 with 3 (15 bytes and 1 zero byte), polygon 2 with 1 (5 and 3).
    REGISTRE_POLIGON pol[3];
    for (auto &p : pol) InicialitzaRegistrePoligon(&p);
    pol[1].N_ARCS = 3;
    pol[2].N_ARCS = 1;
    // Lists are padded one by one: 0 + 16 + 8 = 24. The empty polygon adds nothing.
    EXPECT_EQ(AssignaAdrecesLlistesArcs(pol, 3, 2), 24u);
    // Sides stand in order of polygon and then position, as many per polygon as its N_ARCS. The
    // arc 0x01020304 has four different bytes, so the byte order in the file can be seen.
    const COSTAT_ARC_POLIGON taula[4] = {Costat(0, 1, 1, 0), Costat(1, 5, 1, 1), Costat(0x01020304, 3, 1, 2),
                                         Costat(1, 0, 2, 0)};
    std::string cami = dir + "/llistes.pol";
    FILE *f = fopen(cami.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // Three bytes go in first to show that writing starts at the stream's current position and not
    // at the start of the file.
    ASSERT_EQ(fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(EscriuPoligonsILlistesArcs(f, taula, pol, 3), 0);
    fclose(f);
    const std::string b = tvtest::ReadFile(cami);
    ASSERT_EQ(b.size(), 3u + 3 * 64 + 24);
    // The stored address is 256, without the 3 leading bytes: it comes from the layout computed
    // earlier, not from where the stream stands.
    EXPECT_EQ(libtop::U32(BytesEstructurat(b, 3 + 64 + 44)), 48u + 16 + 192);
    // An entry is one flag byte and then the arc number, lowest byte first. The explicit length of
    // 24 is needed because the text holds zero bytes.
    EXPECT_EQ(b.substr(3 + 192), std::string("\x01\x00\x00\x00\x00"
                                             "\x05\x01\x00\x00\x00"
                                             "\x03\x04\x03\x02\x01"
                                             "\x00"
                                             "\x00\x01\x00\x00\x00"
                                             "\x00\x00\x00",
                                             24));
    // Entries sort by arc number for lists.
    ENTRADA_LLISTA_ARCS e[3] = {{1, 9}, {0, 0x100}, {7, 2}};
    qsort(e, 3, sizeof e[0], ComparaEntradesLlistaArcs);
    EXPECT_EQ(e[0].arc, 2u);
    EXPECT_EQ(e[1].arc, 9u);
    EXPECT_EQ(e[2].arc, 0x100u);
}

} // namespace
