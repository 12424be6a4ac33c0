// Record edits of DBF tables: removals, room for records, given records, blanks, moves, copies and
// duplications, on tables held in memory and read as streams, closed or opened by the caller; refused
// arguments leave the table untouched. The same edits read back by dbfread are in
// edicio_registres_dbfread_test.cpp; links, permission bits and a real write failure in
// edicio_registres_posix_test.cpp.
#include "ajuts_edicio_registres.h"

namespace {

TEST_F(EdicioRegistres, EditsGiveTheRecordOrderInBothAccessModes)
{
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    int k = 0;
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (const Cas &c : Casos()) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            std::string cami = dir + "/taula" + std::to_string(k++) + ".dbf";
            std::string abans = FesCas(c, cami);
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
        }
    }
    NomesTaules();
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
    tvtest::PutLE32(registre, 4, 1);
    registre += std::string(1024, 'x');
    std::string capcalera = TaulaDeN(40);
    tvtest::PutLE16(capcalera, 8, 0x0041);
    tvtest::PutLE16(capcalera, 30, 0xB000); // about 2.9 GB, as the extended form reads it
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

} // namespace
