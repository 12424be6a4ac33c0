// The vector element header reader, the graphic-identifier index of DBF tables (over a stream and over a
// file held in memory) and lists of record buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/stb.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"

namespace fs = std::filesystem;

namespace {

// Checks the binary readers of vector headers and of graphic identifiers in DBF tables against
// files built byte by byte, then the small helpers for index maxima and record buffers. Capcalera
// makes headers that can be given a wrong type or version or be cut short. The index tests run the
// same bytes through the stream reader and the in-memory reader and expect equal results. Failures
// are checked twice, by return value and by the text of the message boxes, so the recorded boxes
// are reset before the cases that read them.
std::string Capcalera(const std::string &tipus, const std::string &versio, uint32_t n, size_t talla = 48)
{
    std::string h = tipus.substr(0, 3) + versio.substr(0, 4);
    h += '\x01';
    for (double d : {1.0, 2.0, 3.0, 4.0}) h.append((const char *)&d, 8);
    for (int i = 0; i < 4; i++) h += (char)((n >> (8 * i)) & 0xFF);
    h += std::string(4, '\0');
    return h.substr(0, talla);
}

class CapcaleraIdGrafic : public vectest::Carpeta {
protected:
    CapcaleraIdGrafic() : Carpeta("capidg") {}
};

TEST_F(CapcaleraIdGrafic, HeaderChecks)
{
    // Results: 0 for a header read, 1 for a missing or unknown extension, 2 for a wrong type or a
    // file too short for it, 3 for a bad version and 4 when the rest is cut. Codes 1 and 4 show no
    // box. The version takes four characters with the dot in third place, so "1.10" fails although
    // it looks like a number. The cut header has 30 bytes: type, version and flags are whole, but
    // the envelope stops after 22 of its 32 bytes.
    struct Cas {
        const char *nom;
        std::string bytes;
        const char *extensio;
        int resultat;
        const char *missatge; // part of the box text, or "" for none
    } casos[] = {
        {"an arc file", Capcalera("ARC", " 1.1", 7), ".arc", 0, ""},
        {"extension without dot, any case", Capcalera("POL", " 1.0", 7), "Pol", 0, ""},
        {"highest version", Capcalera("PNT", "99.9", 7), "pnt", 0, ""},
        {"no extension", Capcalera("ARC", " 1.1", 7), nullptr, 1, ""},
        {"not a vector extension", Capcalera("ARC", " 1.1", 7), ".dbf", 1, ""},
        {"another type", Capcalera("NOD", " 1.1", 7), "arc", 2, "Unsupported vector format."},
        {"lower-case type", Capcalera("arc", " 1.1", 7), "arc", 2, "Unsupported vector format."},
        {"too short", "ARC 1", "arc", 2, "Error reading file."},
        {"version 0", Capcalera("ARC", " 0.1", 7), "arc", 3, "Unsupported version for vectori file."},
        {"two-digit minor", Capcalera("ARC", "1.10", 7), "arc", 3, "Unsupported version for vectori file."},
        {"no digits", Capcalera("ARC", "  .1", 7), "arc", 3, "Unsupported version for vectori file."},
        {"rest cut short", Capcalera("ARC", " 1.1", 7, 30), "arc", 4, ""},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        // Boxes pile up in the script user, so without this a case would also see the messages of
        // the ones before it.
        tvtest::ResetUser();
        std::string cami = dir + "/v.bin";
        tvtest::WriteFile(cami, c.bytes);
        FILE *f = fopen(cami.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap{};
        EXPECT_EQ(LlegeixCapcaleraVector(f, c.extensio, &cap), c.resultat);
        if (c.resultat == 0) {
            // On success the reader leaves the stream just after the header, where the records
            // start.
            EXPECT_EQ(ftell(f), 48);
            EXPECT_EQ(cap.nElements, 7u);
            EXPECT_EQ(cap.flags, 1);
            // The envelope is written as 1, 2, 3, 4, so the value 4 shows that MaxY is taken from
            // the last double.
            EXPECT_EQ(cap.envolupant.MaxY, 4.0);
        }
        fclose(f);
        if (c.missatge[0])
            EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << Caixes();
        else
            EXPECT_EQ(Caixes(), "");
    }
    CAPCALERA_VECTOR cap{};
    std::string cami = dir + "/v.bin";
    // Both characters before the dot are digits here, which shows that the major version is read
    // as a two-digit number.
    tvtest::WriteFile(cami, Capcalera("ARC", "12.3", 9));
    FILE *f = fopen(cami.c_str(), "rb");
    ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
    fclose(f);
    EXPECT_EQ(cap.VersioMajor, 12);
    EXPECT_EQ(cap.VersioMinor, 3);
    EXPECT_STREQ(cap.tipus, "ARC");
}

// Records of 1 + 3 bytes holding the identifier field only, after a 10-byte header.
TEST_F(CapcaleraIdGrafic, GraphicIdentifierIndex)
{
    struct Entrada {
        uint32_t primer, n; // the first record and the count
    };
    struct Cas {
        const char *nom;
        std::vector<std::string> ids;
        // Valid identifiers run from 0 to n_ids - 1. Blank, negative or non-numeric ones are
        // skipped before the first valid one; after it, a negative one is an order error and a
        // blank one ends the scan. An identifier equal to n_ids also ends it, so in 0, 1, 2, 0
        // with n_ids 2 the last 0 is not reported as out of order.
        uint32_t n_ids;
        std::vector<Entrada> esperat; // empty: null
        const char *missatge;
    } casos[] = {
        {"repeats and gaps", {"0", "0", "1", "3"}, 5, {{0, 2}, {2, 1}, {0, 0}, {3, 1}, {0, 0}}, ""},
        {"blank and negative ones first", {"", "-1", "x", "1", "1"}, 2, {{0, 0}, {3, 2}}, ""},
        {"out of order", {"2", "1"}, 3, {}, "not in ascending order"},
        {"negative after valid ones", {"0", "-2"}, 3, {}, "not in ascending order"},
        {"an identifier equal to the count ends the scan", {"0", "1", "2", "0"}, 2, {{0, 1}, {1, 1}}, ""},
        {"a blank after valid ones ends the scan", {"0", "", "0"}, 2, {{0, 1}, {0, 0}}, ""},
        {"signs and trailing text", {"+0", " 1a"}, 2, {{0, 1}, {1, 1}}, ""},
        {"no valid identifier", {"", "a"}, 2, {}, "Read error. File corrupted?"},
        {"no records", {}, 2, {}, "Read error. File corrupted?"},
    };
    // The two readers must agree, so the whole table of cases runs once through each.
    for (int memoria = 0; memoria < 2; memoria++) {
        for (auto &c : casos) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            tvtest::ResetUser();
            std::string bytes(10, 'h');
            for (auto &id : c.ids) {
                std::string camp = id;
                // Right-aligns the identifier in the 3-byte field; the min keeps the unsigned
                // subtraction from wrapping. A longer text would break the 4-byte record size.
                camp.insert(0, 3 - std::min<size_t>(3, camp.size()), ' ');
                bytes += " " + camp;
            }
            std::string cami = dir + "/t.dbf";
            tvtest::WriteFile(cami, bytes);
            INDEX_ID_GRAFIC *index;
            uint32_t n = (uint32_t)c.ids.size();
            if (memoria) {
                FITXER_MEMORIA *fm = ObreFitxerMemoria(cami.c_str(), "rb");
                ASSERT_NE(fm, nullptr);
                // The last four numbers are the header size, the record size, the position of the
                // field within the record and the field's width. The leading blank of a record,
                // its deletion mark, is what puts the field at position 1.
                index = CreaIndexIdGrafic_DBFMemoria(fm, c.n_ids, n, 10, 4, 1, 3);
                // Closed before the index is looked at: the index does not depend on the file it
                // came from.
                TancaFitxerMemoria(fm);
            } else {
                FILE *f = fopen(cami.c_str(), "rb");
                index = CreaIndexIdGrafic_DBF(f, c.n_ids, n, 10, 4, 1, 3);
                fclose(f);
            }
            if (c.esperat.empty()) {
                EXPECT_EQ(index, nullptr);
                EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << Caixes();
            } else {
                ASSERT_NE(index, nullptr) << Caixes();
                for (uint32_t i = 0; i < c.n_ids; i++) {
                    // Identifiers beyond the expected list must have no records.
                    Entrada e = i < c.esperat.size() ? c.esperat[i] : Entrada{0, 0};
                    EXPECT_EQ(index[i].NRegistresId, e.n) << i;
                    // The offset is that of the record and not of its field: with identifiers 0,
                    // 0, 1, 3, identifier 1 starts at record 2, so at 10 + 4 * 2 = 18. An
                    // identifier without records has offset 0.
                    EXPECT_EQ(index[i].OffsetPrimerRegistre, e.n ? 10 + 4 * e.primer : 0) << i;
                }
                EXPECT_EQ(Caixes(), "");
                free(index);
            }
        }
    }
    // The quoted name of the identifier field goes into the order message.
    tvtest::ResetUser();
    std::string cami = dir + "/t.dbf";
    // Two records, 3 and then 2. The count of 9 keeps both in range, so only their order can fail.
    tvtest::WriteFile(cami, std::string(10, 'h') + "   3   2");
    FILE *f = fopen(cami.c_str(), "rb");
    EXPECT_EQ(CreaIndexIdGrafic_DBF(f, 9, 2, 10, 4, 1, 3), nullptr);
    fclose(f);
    EXPECT_EQ(Caixes(), "ERROR: Records in field \"Internal Graphic identifier\" are not in ascending order;");
}

// A table much larger than one read of the disk file: runs of one identifier cross the block edges, the last
// record stops right after its field, and the file is left just after the last field read, as reading each
// field in place leaves it.
TEST_F(CapcaleraIdGrafic, GraphicIdentifierIndexOfALargeTable)
{
    // Three records per identifier: the last record, 39999, has identifier 13333, which makes
    // 13334 identifiers.
    const uint32_t n_registres = 40000, n_ids = n_registres / 3 + 1, bytes_registre = 16;
    std::string bytes(10, 'h');
    for (uint32_t r = 0; r < n_registres; r++) {
        char camp[16];
        std::snprintf(camp, sizeof camp, "%6u", r / 3);
        // The record is 1 blank, 6 characters of field and 9 of filler; the filler makes reading
        // whole blocks differ from reading field by field.
        std::string registre = " " + std::string(camp) + std::string(bytes_registre - 7, 'x');
        if (r + 1 == n_registres) registre.resize(7); // the field, then the end of the file
        bytes += registre;
    }
    const std::string cami = dir + "/gran.dbf";
    tvtest::WriteFile(cami, bytes);
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        tvtest::ResetUser();
        INDEX_ID_GRAFIC *index;
        if (memoria) {
            FITXER_MEMORIA *fm = ObreFitxerMemoria(cami.c_str(), "rb");
            ASSERT_NE(fm, nullptr);
            index = CreaIndexIdGrafic_DBFMemoria(fm, n_ids, n_registres, 10, bytes_registre, 1, 6);
            TancaFitxerMemoria(fm);
        } else {
            FILE *f = fopen(cami.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            index = CreaIndexIdGrafic_DBF(f, n_ids, n_registres, 10, bytes_registre, 1, 6);
            // The end of the file is also the end of the last field, at 10 + 16 * 39999 + 7 =
            // 640001.
            EXPECT_EQ(ftell(f), long(bytes.size()));
            // The table's count without its last record: left after the field before it, not at the end.
            INDEX_ID_GRAFIC *sense = CreaIndexIdGrafic_DBF(f, n_ids, n_registres - 1, 10, bytes_registre, 1, 6);
            EXPECT_NE(sense, nullptr);
            // With one record fewer the last field ends 16 bytes earlier, at 639985. A reader that
            // stayed at the end of its last block would fail here.
            EXPECT_EQ(ftell(f), long(10 + bytes_registre * (n_registres - 2) + 7));
            free(sense);
            fclose(f);
        }
        ASSERT_NE(index, nullptr) << Caixes();
        for (uint32_t i = 0; i < n_ids; i++) {
            // The last identifier has what remains: 40000 - 3 * 13333 = 1 record.
            const uint32_t n = i + 1 < n_ids ? 3 : n_registres - 3 * i;
            ASSERT_EQ(index[i].NRegistresId, n) << i;
            // Runs of three 16-byte records put identifier i at 10 + 48 * i, for example 106 for i
            // = 2.
            ASSERT_EQ(index[i].OffsetPrimerRegistre, 10 + bytes_registre * 3 * i) << i;
        }
        EXPECT_EQ(Caixes(), "");
        free(index);
    }
    // One byte short of the last field: a read error, as the table is cut.
    tvtest::WriteFile(cami, bytes.substr(0, bytes.size() - 1));
    tvtest::ResetUser();
    FILE *f = fopen(cami.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CreaIndexIdGrafic_DBF(f, n_ids, n_registres, 10, bytes_registre, 1, 6), nullptr);
    fclose(f);
    EXPECT_NE(Caixes().find("Read error. File corrupted?"), std::string::npos) << Caixes();
}

TEST_F(CapcaleraIdGrafic, MaximaAndBufferLists)
{
    // The second number of an entry is its record count; the maximum is 5, in the third.
    INDEX_ID_GRAFIC index[] = {{0, 2}, {0, 0}, {0, 5}, {0, 1}};
    EXPECT_EQ(DonaMaxRegistresPerIdGrafic(index, 4), 5u);
    // Only the first two entries count, so the 5 after them must not be seen.
    EXPECT_EQ(DonaMaxRegistresPerIdGrafic(index, 2), 2u);
    EXPECT_EQ(DonaMaxRegistresPerIdGrafic(index, 0), 0u);
    // A list of no buffers is null, with no message.
    EXPECT_EQ(CreaLlistaBuffers(0, 8, 0), nullptr);
    uint32_t n = 3;
    char **llista = CreaLlistaBuffers(n, 8, LLISTA_BUFFERS_EN_BLANC);
    ASSERT_NE(llista, nullptr);
    // Compares exactly 8 bytes, since the blanks fill the whole buffer and there need be no
    // terminator within it.
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(std::string(llista[i], 8), std::string(8, ' '));
    // Takes the addresses of the count and the list so that it can reset both; the second call
    // below then gets an empty list and must do nothing.
    AlliberaLlistaBuffers(&n, &llista);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(llista, nullptr);
    AlliberaLlistaBuffers(&n, &llista);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
