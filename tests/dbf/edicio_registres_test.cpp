// Record edits of DBF tables: removals, room for records, given records, blanks, moves, copies and
// duplications, on tables held in memory and read as streams, closed or opened by the caller; the results
// read back by dbfread; refused arguments leave the table untouched; a real write failure (a file-size
// limit) leaves every table as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/datahora.h"
#include "general/fitxmem.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kAmplada = 6; // the ID field; records are 1 + 6 + 4 bytes

// A table whose record k holds "r<k>" in its ID field and k in its N field.
std::string TaulaDeN(uint32_t n)
{
    std::vector<std::string> r;
    for (uint32_t k = 0; k < n; k++) {
        std::string id = "r" + std::to_string(k);
        id.resize(kAmplada, ' ');
        std::string v = std::to_string(k % 10000);
        r.push_back(id + std::string(4 - v.size(), ' ') + v);
    }
    return FesDBF({{"ID", 'C', kAmplada}, {"V", 'N', 4}}, r);
}

// The ID fields of a table file as "r0,r1,_,..." ('_' a blank record), read straight from the bytes.
std::string Ordre(const std::string &bytes)
{
    uint32_t off = (uint8_t)bytes[8] | ((uint8_t)bytes[9] << 8);
    uint32_t l = (uint8_t)bytes[10] | ((uint8_t)bytes[11] << 8);
    uint32_t n = (uint8_t)bytes[4] | ((uint8_t)bytes[5] << 8) | ((uint8_t)bytes[6] << 16) | ((uint32_t)(uint8_t)bytes[7] << 24);
    std::string s;
    for (uint32_t k = 0; k < n && off + (uint64_t)(k + 1) * l <= bytes.size(); k++) {
        std::string id = bytes.substr(off + (size_t)k * l + 1, kAmplada);
        while (!id.empty() && id.back() == ' ') id.pop_back();
        s += (k ? "," : "") + (id.empty() ? std::string("_") : id);
    }
    return s;
}

// dbfread's reading of files, one line each in the form of Ordre: the ID of every record.
std::vector<std::string> OrdresDbfread(const std::vector<std::string> &camins)
{
    return LiniesPython("import sys, dbfread\n"
                        "for f in sys.argv[1:]:\n"
                        "    t = dbfread.DBF(f, load=True)\n"
                        "    print(','.join((r['ID'] or '_') for r in t.records))",
                        camins);
}
std::string OrdreDbfread(const std::string &cami)
{
    auto l = OrdresDbfread({cami});
    return l.size() == 1 ? l[0] : std::string("?");
}

std::string Sequencia(std::initializer_list<int> ids)
{
    std::string s;
    for (int k : ids) s += (s.empty() ? "" : ",") + (k < 0 ? std::string("_") : "r" + std::to_string(k));
    return s;
}

class EdicioRegistres : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("edreg");
        desat = ModeGestioMemoriaTaulesParametres;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
    }
    void TearDown() override
    {
        ModeGestioMemoriaTaulesParametres = desat;
        fs::remove_all(dir);
    }
    // Nothing but the tables is left in the folder.
    void NomesTaules()
    {
        for (auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().extension(), ".dbf") << e.path();
    }
    std::string dir;
    int mode_taules = 1;
    int *desat = nullptr;
};

struct Cas {
    const char *nom;
    uint32_t registres;
    std::function<bool(const std::string &)> fes; // on the table's Windows path
    std::string esperat;
    enum { AVUI, IGUAL, DONADA } data = AVUI; // the update date: today's, unchanged, or 2021-08-09
};

std::vector<Cas> Casos()
{
    auto bdxp = [](std::function<int(BDXP *)> f) {
        return [f](const std::string &w) {
            BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
            if (!t) return false;
            strcpy(t->ModeLectura, "r+b");
            EstableixModeAccesBDXP(t);
            int r = f(t);
            AlliberaBDXP(t);
            return r == 0;
        };
    };
    static char a[] = " n0    1111", b[] = " n1    2222";
    static char *nous[] = {a, b};
    auto escriu = [](int32_t despres) {
        return [despres](const std::string &w) {
            BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
            if (!t) return false;
            strcpy(t->ModeLectura, "r+b");
            EstableixModeAccesBDXP(t);
            int r = EscriuRegistresNousBDXP(t, 2, nous, despres, 9, 8, 2021);
            bool be = r == 1 && t->nRegistres == LlegeixNRegistresDBF(w.c_str()) && t->any == 2021;
            AlliberaBDXP(t);
            return be;
        };
    };
    return {
        {"remove a middle range", 8, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 2, 4, 1); },
         Sequencia({0, 1, 5, 6, 7})},
        {"remove the last records", 8, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 5, 7, 1); },
         Sequencia({0, 1, 2, 3, 4})},
        {"remove the first record", 3, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 0, 0, 1); },
         Sequencia({1, 2})},
        {"remove every record", 4, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 0, 3, 1); }, ""},
        {"blank room before the first record", 10,
         [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), -1, 3, 1, 1); },
         Sequencia({-1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"room that keeps the records moved up", 6,
         [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 3, 2, 1, 0); }, Sequencia({0, 1, 2, 3, 4, 5, 4, 5})},
        {"room past the end of the table", 3, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1, 3, 1, 0); },
         Sequencia({0, 1, 2, -1, -1, 2})},
        {"room after the last record", 2, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1, 2, 1, 1); },
         Sequencia({0, 1, -1, -1})},
        {"no room asked", 2, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 0, 0, 1, 1); },
         Sequencia({0, 1}), Cas::IGUAL},
        {"move a block forward", 8, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 0, 2, 5, 1); },
         Sequencia({2, 3, 4, 5, 0, 1, 6, 7})},
        {"move a block to the front", 8, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 5, 2, -1, 1); },
         Sequencia({5, 6, 0, 1, 2, 3, 4, 7})},
        {"move a block behind the last record", 5, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 1, 2, 4, 1); },
         Sequencia({0, 3, 4, 1, 2})},
        {"copy a block into itself", 5, bdxp([](BDXP *t) { return MouOCopiaRegistresBDXP(t, 2, 2, 2, 1, 1); }),
         Sequencia({0, 1, 2, 2, 3, 3, 4})},
        {"copy a block to the front", 4, bdxp([](BDXP *t) { return MouOCopiaRegistresBDXP(t, 2, 2, -1, 1, 1); }),
         Sequencia({2, 3, 0, 1, 2, 3})},
        {"duplicate a block once", 5, [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 2, 2, 1, 1); },
         Sequencia({0, 1, 2, 3, 2, 3, 4})},
        {"duplicate the last record three times", 3,
         [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 2, 1, 3, 1); }, Sequencia({0, 1, 2, 2, 2, 2})},
        {"blank a range", 4, [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 1, 2, 1); },
         Sequencia({0, -1, -1, 3}), Cas::IGUAL},
        {"blank an empty table", 0, [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 3, 1, 1); }, "", Cas::IGUAL},
        {"given records appended", 3, escriu(7), Sequencia({0, 1, 2}) + ",n0,n1", Cas::DONADA},
        {"given records after the last", 3, escriu(2), Sequencia({0, 1, 2}) + ",n0,n1", Cas::DONADA},
        {"given records in front", 3, escriu(-1), "n0,n1," + Sequencia({0, 1, 2}), Cas::DONADA},
        {"given records in the middle", 3, escriu(0), "r0,n0,n1,r1,r2", Cas::DONADA},
        {"given records into an empty table", 0, escriu(-1), "n0,n1", Cas::DONADA},
    };
}

TEST_F(EdicioRegistres, EditsGiveTheRecordOrderInBothAccessModes)
{
    bool dbfread = HiHaDbfread();
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    std::vector<std::string> fets, esperats;
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (const Cas &c : Casos()) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            std::string cami = dir + "/taula" + std::to_string(fets.size()) + ".dbf";
            fets.push_back(cami);
            esperats.push_back(c.esperat);
            tvtest::WriteFile(cami, TaulaDeN(c.registres));
            // The rewritten table keeps the permission bits of the old one.
            const fs::perms permisos = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
            fs::permissions(cami, permisos);
            std::string abans = tvtest::ReadFile(cami);
            EXPECT_TRUE(c.fes(W(cami)));
            EXPECT_EQ(fs::status(cami).permissions(), permisos);
            std::string despres = tvtest::ReadFile(cami);
            EXPECT_EQ(Ordre(despres), c.esperat);
            // The file ends with the last record, and the header bytes other than count and date are kept.
            size_t n = c.esperat.empty() ? 0 : std::count(c.esperat.begin(), c.esperat.end(), ',') + 1;
            uint32_t off = (uint8_t)abans[8] | ((uint8_t)abans[9] << 8);
            EXPECT_EQ(despres.size(), off + n * (1 + kAmplada + 4));
            EXPECT_EQ(despres.substr(8, off - 8), abans.substr(8, off - 8));
            if (c.data == Cas::AVUI) {
                EXPECT_EQ((int)(uint8_t)despres[1] + 1900, any);
                EXPECT_EQ((int)(uint8_t)despres[2], mes);
                EXPECT_EQ((int)(uint8_t)despres[3], dia);
            } else if (c.data == Cas::DONADA) {
                EXPECT_EQ(despres.substr(1, 3), std::string("\x79\x08\x09"));
            } else {
                EXPECT_EQ(despres.substr(1, 3), abans.substr(1, 3));
            }
            EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
        }
    }
    NomesTaules();
    if (dbfread) {
        std::vector<std::string> llegits = OrdresDbfread(fets);
        ASSERT_EQ(llegits.size(), fets.size()) << (llegits.empty() ? "" : llegits.back());
        for (size_t k = 0; k < fets.size(); k++) EXPECT_EQ(llegits[k], esperats[k]) << fets[k];
    }
}

// A table the caller holds open stays open, in step with its file, in either access mode.
TEST_F(EdicioRegistres, ATableOpenedByTheCallerStaysOpen)
{
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        std::string cami = dir + "/oberta.dbf";
        tvtest::WriteFile(cami, TaulaDeN(6));
        BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        strcpy(t->ModeLectura, "r+b");
        t->ModeAcces = memoria ? MODE_ACCES_MEMORIA : MODE_ACCES_FLUX;
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        EXPECT_EQ(MouRegistresBDXP(t, 4, 2, -1, 1), 0);
        EXPECT_EQ(EsborraRangRegistresBDXP(t, 5, 5, 1), 0);
        EXPECT_EQ(InsereixRegistresBDXP(t, 0, 1, 1, 1, 1), 0);
        EXPECT_TRUE(EsFitxerBDXPObert(t));
        EXPECT_EQ(t->nRegistres, 6u);
        char cella[16];
        ASSERT_EQ(LlegeixCellaBDXP(t, 0, 2, cella), 1);
        EXPECT_EQ(std::string(cella, kAmplada), "r5    ");
        // A cell written by the caller after the edits lands in the new layout.
        char nou[] = "nou   ";
        EXPECT_EQ(EscriuCellaBDXP(t, 0, 1, nou, 1), 1);
        TancaFitxerBDXP(t, -1);
        EXPECT_EQ(Ordre(tvtest::ReadFile(cami)), "r4,nou,r5,r0,r1,r2");
        // The snapshot taken after the edits keeps the table usable without a "changed" question.
        EXPECT_EQ(ObreFitxerBDXP_Avis(t, -1, 1), 0);
        TancaFitxerBDXP(t, -1);
        AlliberaBDXP(t);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
        NomesTaules();
    }
}

// An edit through a symbolic link rewrites the table it points to and leaves the link a link.
TEST_F(EdicioRegistres, ALinkToTheTableStaysALink)
{
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        mode_taules = memoria;
        std::string cami = dir + "/taula.dbf", enllac = dir + "/enllac.dbf";
        tvtest::WriteFile(cami, TaulaDeN(5));
        fs::remove(enllac);
        fs::create_symlink(cami, enllac);
        EXPECT_TRUE(EsborraRangRegistresFitxerDBF(W(enllac).c_str(), 1, 2, 1));
        EXPECT_TRUE(DuplicaRegistresFitxerDBF(W(enllac).c_str(), 0, 1, 1, 1));
        EXPECT_TRUE(fs::is_symlink(enllac));
        EXPECT_EQ(Ordre(tvtest::ReadFile(cami)), "r0,r0,r3,r4");
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    }
}

// Refused arguments show their message and change nothing.
TEST_F(EdicioRegistres, RefusedArgumentsLeaveTheTableAlone)
{
    struct Refus {
        const char *nom;
        uint32_t registres;
        std::function<int(BDXP *)> fes; // 0 on success as the descriptor operations give it
        std::string missatge;
        bool informacio = false;
    } casos[] = {
        {"remove from an empty table", 0, [](BDXP *t) { return EsborraRangRegistresBDXP(t, 0, 0, 1); }, "Table is empty.", true},
        {"remove a reversed range", 5, [](BDXP *t) { return EsborraRangRegistresBDXP(t, 3, 2, 1); },
         "Initial and/or final record are wrong."},
        {"remove beyond the end", 5, [](BDXP *t) { return EsborraRangRegistresBDXP(t, 3, 5, 1); },
         "Initial and/or final record are wrong."},
        {"room after -2", 5, [](BDXP *t) { return InsereixRegistresBDXP(t, -2, 1, 1, 1, 1); },
         "Parameter 'after' cannot be lower than -1."},
        {"room after the end", 5, [](BDXP *t) { return InsereixRegistresBDXP(t, 5, 1, 1, 1, 1); },
         "Records cannot be added after record 5"},
        {"move into the block", 8, [](BDXP *t) { return MouRegistresBDXP(t, 0, 2, 0, 1); },
         "The new position of the block is wrong."},
        {"move the first block to the front", 8, [](BDXP *t) { return MouRegistresBDXP(t, 0, 2, -1, 1); },
         "The new position of the block is wrong."},
        {"move a block that starts past the end", 4, [](BDXP *t) { return MouRegistresBDXP(t, 4, 1, 0, 1); },
         "Parameter 'curent' is wrong."},
        {"move a block that runs past the end", 4, [](BDXP *t) { return MouRegistresBDXP(t, 2, 3, 0, 1); },
         "3 records cannot be moved after record 2."},
        {"copy a block that runs past the end", 4, [](BDXP *t) { return DuplicaRegistresBDXP(t, 3, 2, 1, 1); },
         "2 records cannot be moved after record 3."},
        {"a table open for writing from scratch", 4,
         [](BDXP *t) {
             strcpy(t->ModeLectura, "wb");
             return EsborraRangRegistresBDXP(t, 0, 0, 1);
         },
         "Wrong \"ModeLectura\". (99)"},
        {"given records after -2", 4,
         [](BDXP *t) {
             static char r[] = " x     0000";
             static char *rr[] = {r};
             return EscriuRegistresNousBDXP(t, 1, rr, -2, 1, 1, 2020) == 1 ? 0 : 1;
         },
         "Parameter 'after' cannot be lower than -1."},
    };
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (auto &c : casos) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            tvtest::ResetUser();
            std::string cami = dir + "/refus.dbf";
            tvtest::WriteFile(cami, TaulaDeN(c.registres));
            std::string abans = tvtest::ReadFile(cami);
            BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
            ASSERT_NE(t, nullptr);
            strcpy(t->ModeLectura, "r+b");
            EstableixModeAccesBDXP(t);
            EXPECT_EQ(c.fes(t), 1);
            EXPECT_EQ(t->nRegistres, c.registres);
            AlliberaBDXP(t);
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_EQ(tvtest::User().boxes[0].text, c.missatge);
            EXPECT_EQ((tvtest::User().boxes[0].type & MB_ICONMASK) == MB_ICONINFORMATION, c.informacio);
            EXPECT_EQ(tvtest::ReadFile(cami), abans);
            NomesTaules();
        }
    }
    // Without the check flag the same refusals are silent; without report, too.
    tvtest::ResetUser();
    std::string cami = dir + "/refus.dbf";
    tvtest::WriteFile(cami, TaulaDeN(4));
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    strcpy(t->ModeLectura, "r+b");
    EXPECT_EQ(EsborraRangRegistresBDXP(t, 3, 9, 0), 1);
    EXPECT_EQ(MouRegistresBDXP(t, 0, 2, 1, 0), 1);
    EXPECT_EQ(InsereixRegistresBDXP(t, 9, 1, 1, 1, 0), 1);
    AlliberaBDXP(t);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

// A 1 KB table whose header claims a record or header length of gigabytes: every edit refuses it as a
// wrong format, sizes nothing by the claim, and leaves the table and its folder as they were.
TEST_F(EdicioRegistres, HeadersClaimingMoreThanTheFileAreRefused)
{
    std::string registre = FesDBF({{"T", 'C', 3000000000u}}, {}, 0x90);
    U32(registre, 4, 1);
    registre += std::string(1024, 'x');
    std::string capcalera = TaulaDeN(40);
    U16(capcalera, 8, 0x0041);
    U16(capcalera, 30, 0xB000); // about 2.9 GB, as the extended form reads it
    capcalera[0] = (char)0x90;
    struct Taula {
        const char *nom;
        std::string bytes;
    } taules[] = {{"record length", registre}, {"header length", capcalera}};
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (auto &t : taules) {
            for (int edicio = 0; edicio < 2; edicio++) {
                SCOPED_TRACE(std::string(t.nom) + (edicio ? " insert" : " delete") + (memoria ? " (memory)" : " (stream)"));
                tvtest::ResetUser();
                std::string cami = dir + "/gran.dbf";
                tvtest::WriteFile(cami, t.bytes);
                bool fet = edicio ? InsereixRegistresFitxerDBF(W(cami).c_str(), 0, 1, 1, 1)
                                  : EsborraRangRegistresFitxerDBF(W(cami).c_str(), 0, 0, 1);
                EXPECT_FALSE(fet);
                EXPECT_TRUE(AlgunaCaixaConte("Wrong file format")) << DarreraCaixa();
                EXPECT_FALSE(AlgunaCaixaConte("Disk error")) << DarreraCaixa();
                EXPECT_EQ(tvtest::ReadFile(cami), t.bytes);
                NomesTaules();
            }
        }
    }
}

// ---- A real write failure --------------------------------------------------------------------------------

std::vector<std::pair<const char *, std::function<bool(const std::string &)>>> EditsQueCreixen()
{
    static char r[] = " x     0000";
    static std::vector<char *> molts(3000, r);
    return {
        {"remove", [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 10, 20, 1); }},
        {"room", [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 5, 40, 1, 1); }},
        {"room at the end", [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1999, 3000, 1, 1); }},
        {"move", [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 0, 5, 100, 1); }},
        {"duplicate", [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 0, 50, 2, 1); }},
        {"blank", [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 3, 8, 1); }},
        {"given appended",
         [](auto &w) {
             BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
             strcpy(t->ModeLectura, "r+b");
             EstableixModeAccesBDXP(t);
             int r = EscriuRegistresNousBDXP(t, (uint32_t)molts.size(), molts.data(), 5000, 1, 1, 2020);
             EXPECT_EQ(t->nRegistres, 2000u);
             AlliberaBDXP(t);
             return r == 1;
         }},
        {"given inserted",
         [](auto &w) {
             BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
             strcpy(t->ModeLectura, "r+b");
             int r = EscriuRegistresNousBDXP(t, 2, molts.data(), 3, 1, 1, 2020);
             AlliberaBDXP(t);
             return r == 1;
         }},
    };
}

// Run by its parent under a file-size limit below every table: each edit must fail and report.
TEST_F(EdicioRegistres, ChildEditsUnderAFileSizeLimit)
{
    if (!tvtest::AdoptParentPrefix() || !getenv("DBF_EDICIO_LIMIT")) GTEST_SKIP() << "run by its parent test";
    tvtest::OpenMessageTables();
    mode_taules = atoi(getenv("DBF_EDICIO_MODE"));
    std::string carpeta = getenv("DBF_EDICIO_LIMIT");
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int k = 0;
    for (auto &[nom, fes] : EditsQueCreixen()) {
        SCOPED_TRACE(nom);
        tvtest::ResetUser();
        EXPECT_FALSE(fes(W(carpeta + "/t" + std::to_string(k++) + ".dbf")));
        EXPECT_FALSE(tvtest::User().boxes.empty());
    }
    // Cutting the last records writes nothing beyond the limit: it goes through.
    tvtest::ResetUser();
    EXPECT_TRUE(EsborraRangRegistresFitxerDBF(W(carpeta + "/tall.dbf").c_str(), 1000, 1999, 1));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

TEST_F(EdicioRegistres, AFailedWriteLeavesEveryTableAsItWas)
{
    std::string taula = TaulaDeN(2000);
    ASSERT_GT(taula.size(), 4096u * 4);
    bool dbfread = HiHaDbfread();
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        size_t n = EditsQueCreixen().size();
        for (size_t k = 0; k < n; k++) tvtest::WriteFile(dir + "/t" + std::to_string(k) + ".dbf", taula);
        tvtest::WriteFile(dir + "/tall.dbf", taula);
        setenv("DBF_EDICIO_LIMIT", dir.c_str(), 1);
        setenv("DBF_EDICIO_MODE", memoria ? "1" : "0", 1);
        EXPECT_EQ(tvtest::RunChildTest("EdicioRegistres.ChildEditsUnderAFileSizeLimit"), 0);
        unsetenv("DBF_EDICIO_LIMIT");
        unsetenv("DBF_EDICIO_MODE");
        for (size_t k = 0; k < n; k++) {
            std::string cami = dir + "/t" + std::to_string(k) + ".dbf";
            EXPECT_EQ(tvtest::ReadFile(cami), taula) << k;
            if (dbfread && k == 0) {
                EXPECT_EQ(OrdreDbfread(cami), Ordre(taula));
            }
        }
        std::string tall = tvtest::ReadFile(dir + "/tall.dbf");
        EXPECT_EQ(tall.size(), taula.size() - 1000 * (1 + kAmplada + 4));
        std::string primers;
        for (int i = 0; i < 1000; i++) primers += (i ? ",r" : "r") + std::to_string(i);
        EXPECT_EQ(Ordre(tall), primers);
        if (dbfread) {
            EXPECT_EQ(OrdreDbfread(dir + "/tall.dbf"), Ordre(tall));
        }
        NomesTaules();
    }
}

} // namespace
