// Vector documentation files: names by extension, the file as written, reading back what was written, the
// refusals of the reader, old arc files, the polygon list of an arc file and the copies of a layer's file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ajuts_vector.h"
#include "testenv.h"
#include "metadata/docdvc.h"

namespace fs = std::filesystem;

namespace {

// Exercises the vector documentation functions through real files in a test folder. Most tests
// fill a DOC_VECTOR or write header text by hand, pass it through the writer, the reader or the
// copy functions, and compare the resulting text or fields, together with the message boxes shown.
// The extension decides which file is used and which fields it holds, so the cases are mostly
// tables of extensions and expected results. Records from the reader or from NouDocDV belong to
// the test, which releases them with AlliberaDocVector.
class DocVector : public vectest::Carpeta {
protected:
    tvtest::ResWorkFolder res_; // the reference-system catalogue
    DocVector() : Carpeta("docvector")
    {
        // The history entry of this run is already in every record written here.
        HistoriaProcesAfegida = true;
    }
    // Gives a name in the test folder in the form the tested functions take; the direct checks on
    // disk use dir + "/" instead.
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
    // The documentation text of an arc layer, without its comment block.
    static std::string CapcaleraDVA(const char *tolerancia = "0.5")
    {
        // The text stops right after "tolerance", the place where an arc file may carry its
        // polygon list, so a test appends just the list and comments it wants to try.
        return std::string("file title  : Roads of the valley\r\nref. system : plane\r\nref. units  : m\r\n"
                           "unit dist.  : 1.000000\r\nmin. X      : 10.5\r\nmax. X      : 20.25\r\n"
                           "min. Y      : -3\r\nmax. Y      : 7\r\npos'n error : 1 m\r\nresolution  : 0.1\r\n"
                           "tolerance   : ") +
               tolerancia + "\r\n";
    }
};

// A record with every field set, the comments holding this run's history entry.
DOC_VECTOR *NouDocDV(const char *objecte)
{
    // The zeroed allocation matters: the polygon list and the comments start empty, and the
    // functions that append to them build on that. The caller releases the record.
    DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    AssignaTitolDocVector(d, "Roads of the valley");
    strcpy(d->TipusId, "integer");
    d->CodiTipusId = 2;
    d->TipusFitxer = FITXER_DOC_ASCII;
    strcpy(d->TipusObjecte, objecte);
    strcpy(d->SistemaReferencia, "plane");
    strcpy(d->UnitatsReferencia, "m");
    d->UnitatDistancia = 1;
    d->MinX = 10.5;
    d->MaxX = 20.25;
    d->MinY = -3;
    d->MaxY = 7;
    strcpy(d->ErrorPosicio, "1 m");
    strcpy(d->resolucio, "0.1");
    strcpy(d->tolerancia, "0.5");
    AfegeixComentariDocVector(d, "made by hand");
    // The entry is put in here to match the flag set by the fixture, so that a test can predict
    // the comment block on disk from d->comentaris alone.
    AfegeixHistoriaProcesComentaris(&d->comentaris);
    return d;
}

// Writes one and the same record as five kinds of file, so that differences between the texts come
// from the extension alone.
TEST_F(DocVector, WrittenTextOfEachKind)
{
    DOC_VECTOR *d = NouDocDV("line");
    // The capital extension is deliberate: the polygon file must hold "..\arcs\roads", with ".ARC"
    // dropped. The list entries below lose their ".pol" in the same way.
    strcpy(d->FontArcs, "..\\arcs\\roads.ARC");
    AfegeixCiclatDocVector(d, "basin.pol");
    AfegeixCiclatDocVector(d, "sub\\lakes.pol");
    // Builds the expected tail of the files: a line break that ends the last header line, the
    // comments with "\n" turned into "\r\n", and one closing break.
    std::string comentaris = "\r\n";
    for (const char *c = d->comentaris; *c; c++) comentaris += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    comentaris += "\r\n";
    // Bounds with 15 significant digits, as the number writer gives them.
    const std::string mig = "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n"
                            "min. X      : 10.5000000000000\r\nmax. X      : 20.2500000000000\r\n"
                            "min. Y      : -3.00000000000000\r\nmax. Y      : 7.00000000000000\r\n"
                            "pos'n error : 1 m\r\nresolution  : 0.1";
    // The arc source is expected just in the polygon file and the numbered list just in the arc
    // file. The ".dvc" file, chosen when neither path nor argument gives an extension, adds the
    // id, file and object types and has no tolerance line.
    struct Cas {
        const char *ext, *fitxer;
        std::string text;
    } casos[] = {
        {".pnt", "c.dvt", "file title  : Roads of the valley\r\n" + mig + "\r\ntolerance   : 0.5"},
        {".nod", "c.dvn", "file title  : Roads of the valley\r\n" + mig + "\r\ntolerance   : 0.5"},
        {".pol", "c.dvp", "file title  : Roads of the valley\r\n" + mig + "\r\ntolerance   : 0.5\r\nARC source  : ..\\arcs\\roads"},
        {".arc", "c.dva",
         "file title  : Roads of the valley\r\n" + mig +
             "\r\ntolerance   : 0.5\r\nNr Ciclats  : 2\r\nCiclat 1    : basin\r\nCiclat 2    : sub\\lakes"},
        {nullptr, "c.dvc",
         "file title  : Roads of the valley\r\nid type     : integer\r\nfile type   : ascii\r\nobject type : line\r\n" +
             mig},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.fitxer);
        EXPECT_EQ(EscriuDocVector(d, W("c").c_str(), c.ext), 0);
        EXPECT_EQ(tvtest::ReadFile(dir + "/" + c.fitxer), c.text + comentaris);
    }
    EXPECT_EQ(Caixes(), "");
    AlliberaDocVector(d);
}

// Writes a record as five kinds, reads it back and compares. Fields that a kind does not store
// must come back with that kind's fixed values, not with those of the record written.
TEST_F(DocVector, ReadBackEqualsWhatWasWritten)
{
    for (const char *ext : {".pnt", ".arc", ".nod", ".pol", ".vec"}) {
        SCOPED_TRACE(ext);
        // Of these kinds, the ".vec" one is where the object type is stored and compared, so the
        // others are given an empty one.
        DOC_VECTOR *d = NouDocDV(!strcmp(ext, ".vec") ? "line" : "");
        strcpy(d->FontArcs, "roads.arc");
        AfegeixCiclatDocVector(d, "basin.pol");
        d->MinX = -2.9e301; // a missing bound travels as the undefined value
        // Seven digits before the point leave eight after it at 15 significant digits, so
        // 1234567.891234567 is read back as 1234567.89123457.
        d->MaxX = 1234567.891234567;
        ASSERT_EQ(EscriuDocVector(d, W(std::string("l") + ext).c_str(), nullptr), 0);
        DOC_VECTOR *r = LlegeixDocVector(W(std::string("l") + ext).c_str(), nullptr, 0);
        ASSERT_NE(r, nullptr) << Caixes();
        EXPECT_STREQ(r->titol, d->titol);
        EXPECT_STREQ(r->SistemaReferencia, "plane");
        EXPECT_STREQ(r->UnitatsReferencia, "m");
        EXPECT_EQ(r->UnitatDistancia, 1.0f);
        EXPECT_EQ(r->MinX, -2.9e301);
        EXPECT_EQ(r->MaxX, 1234567.89123457); // 15 significant digits on disk
        EXPECT_EQ(r->MinY, -3.0);
        EXPECT_EQ(r->MaxY, 7.0);
        EXPECT_STREQ(r->ErrorPosicio, "1 m");
        EXPECT_STREQ(r->resolucio, "0.1");
        // The closing line break that the writer puts after the comments comes back as one more
        // "\n".
        EXPECT_EQ(std::string(r->comentaris), std::string(d->comentaris) + "\n");
        if (!strcmp(ext, ".vec")) {
            EXPECT_STREQ(r->TipusId, "integer");
            EXPECT_EQ(r->CodiTipusId, 2);
            EXPECT_EQ(r->TipusFitxer, FITXER_DOC_ASCII);
            EXPECT_STREQ(r->TipusObjecte, "line");
        } else {
            // The record was written as "integer" and ASCII, but these files have no lines for
            // that; the reader supplies "long" and binary itself.
            EXPECT_STREQ(r->TipusId, "long");
            EXPECT_EQ(r->TipusFitxer, FITXER_DOC_BINARI);
            EXPECT_STREQ(r->tolerancia, "0.5");
        }
        if (!strcmp(ext, ".pol")) { EXPECT_STREQ(r->FontArcs, "roads.arc"); }
        if (!strcmp(ext, ".arc")) {
            ASSERT_EQ(r->nCiclats, 1);
            // The file holds "basin" without its extension, and the reader puts ".pol" back.
            EXPECT_STREQ(r->Ciclats[0], "basin.pol");
        } else
            EXPECT_EQ(r->nCiclats, 0);
        DOC_VECTOR *copia = CopiaDocVector(r);
        ASSERT_NE(copia, nullptr);
        EXPECT_STREQ(copia->comentaris, r->comentaris);
        // The copy needs a comment block of its own, because the two records are released
        // separately and a shared block would be freed twice.
        EXPECT_NE(copia->comentaris, r->comentaris);
        AlliberaDocVector(copia);
        AlliberaDocVector(r);
        AlliberaDocVector(d);
    }
    EXPECT_EQ(Caixes(), "");
}

TEST_F(DocVector, NamesByExtension)
{
    DOC_VECTOR *d = NouDocDV("line");
    // Written: always the path without its extension.
    struct Escrit {
        // The path "x.y" loses ".y" although that is no vector extension, giving x.dva. The
        // extension argument may lack its dot, be in capitals or be a documentation extension
        // itself, as "DVN" shows.
        const char *cami, *ext, *fitxer;
    } escrits[] = {{"x.y", ".arc", "x.dva"}, {"sense", nullptr, "sense.dvc"}, {"p.PNT", nullptr, "p.dvt"},
                   {"n", "DVN", "n.dvn"}, {"q.vec", nullptr, "q.dvc"}};
    for (auto &e : escrits) {
        SCOPED_TRACE(e.cami);
        EXPECT_EQ(EscriuDocVector(d, W(e.cami).c_str(), e.ext), 0);
        EXPECT_TRUE(fs::exists(dir + "/" + e.fitxer));
    }
    // Read: the whole path when its own extension is not a vector one.
    fs::copy_file(dir + "/x.dva", dir + "/x.y.dva");
    struct Llegit {
        const char *cami, *ext;
        bool trobat;
    } llegits[] = {{"x.y", ".arc", true}, {"x.arc", nullptr, true}, {"x", "dva", true}, {"sense", nullptr, true},
                   {"q.VEC", nullptr, true}, {"absent.arc", nullptr, false}};
    for (auto &l : llegits) {
        SCOPED_TRACE(l.cami);
        DOC_VECTOR *r = LlegeixDocVector(W(l.cami).c_str(), l.ext, 0);
        EXPECT_EQ(r != nullptr, l.trobat);
        // Also runs with a null record, in the case where the file is absent.
        AlliberaDocVector(r);
    }
    EXPECT_EQ(Caixes(), ""); // a missing file is no failure
    // An unsupported extension is refused with a box, unlike a missing file, which gives null in
    // silence.
    EXPECT_EQ(LlegeixDocVector(W("x.shp").c_str(), nullptr, 0), nullptr);
    EXPECT_NE(Caixes().find("Wrong file extension. The file cannot be opened. -> shp ("), std::string::npos) << Caixes();
    EXPECT_EQ(EscriuDocVector(d, W("x").c_str(), "img"), 1);
    EXPECT_EQ(EscriuDocVector(d, "", nullptr), 1);
    EXPECT_EQ(LlegeixDocVector("", nullptr, 0), nullptr);
    // The dot is optional and case is ignored. "vec" gives an empty string here, although the
    // writer above turns q.vec into q.dvc, so this function does not cover the names the writer
    // chooses.
    struct Ext {
        const char *ext, *doc;
    } exts[] = {{"pnt", ".dvt"}, {".ARC", ".dva"}, {"nod", ".dvn"}, {".pol", ".dvp"}, {"IMG", ".doc"}, {"vec", ""},
                {"dvt", ""}, {"", ""}};
    for (auto &e : exts) EXPECT_STREQ(DonaExtensioDoc(e.ext), e.doc) << e.ext;
    AlliberaDocVector(d);
}

// Fills a header template with one set of values per case and checks either the record read or the
// message of the refusal.
TEST_F(DocVector, ReaderRefusals)
{
    const std::string dvc = "file title  : t\r\nid type     : %ID%\r\nfile type   : %FT%\r\nobject type : point\r\n"
                            "ref. system : plane\r\nref. units  : m\r\nunit dist.  : %UD%\r\nmin. X      : %X0%\r\n"
                            "max. X      : %X1%\r\nmin. Y      : 0\r\nmax. Y      : %Y1%\r\npos'n error : e\r\n"
                            "resolution  : r\r\ncomment     : fine\r\n";
    struct Cas {
        // Values for the placeholders %ID%, %FT%, %UD%, %X0%, %X1% and %Y1%. The minimum Y is
        // fixed at 0, so a %Y1% of -1 tests inverted Y bounds. The file type is accepted in
        // different cases, while the id type "Integer" is refused for its capital.
        const char *id, *ft, *ud, *x0, *x1, *y1;
        const char *caixa; // "" when read
    } casos[] = {
        {"integer", "ASCII", "1", "0", "1", "1", ""},
        {"string", "ascii", "0.5", "5", "5", "0", ""}, // equal bounds pass
        {"real", "Ascii", "1", "-2.9e301", "2.9e301", "1", ""},
        {"Integer", "ascii", "1", "0", "1", "1", "Error de format 1 al fitxer de documentaci"},
        {"long", "binary", "1", "0", "1", "1", ": %DOC%\nIt must be a text (ASCII) file"},
        {"long", "TopPolBinary", "1", "0", "1", "1", "It must be a text (ASCII) file"},
        {"long", "vector", "1", "0", "1", "1", "\nCannot read 'file type' field."},
        {"long", "ascii", "x", "0", "1", "1", "Cannot read 'unit dist' field."},
        {"long", "ascii", "0", "0", "1", "1", "Error: 'unit. dist.' cannot be negative or zero."},
        {"long", "ascii", "-1", "0", "1", "1", "cannot be negative or zero"},
        {"long", "ascii", "1", "5", "4", "1", "Maximum X < Minimum X in metadata file ("},
        {"long", "ascii", "1", "0", "1", "-1", "Maximum Y < Minimum Y in metadata file ("},
        {"long", "ascii", "1", "abc", "1", "1", "Cannot read 'min. X' field. ("},
    };
    std::string nom_doc = W("r.dvc");
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.id) + " " + c.ft + " " + c.ud + " " + c.x0 + " " + c.x1 + " " + c.y1);
        std::string t = dvc;
        for (auto [k, v] : {std::pair{"%ID%", c.id}, {"%FT%", c.ft}, {"%UD%", c.ud}, {"%X0%", c.x0}, {"%X1%", c.x1},
                            {"%Y1%", c.y1}})
            t.replace(t.find(k), strlen(k), v);
        tvtest::WriteFile(dir + "/r.dvc", t);
        // Drops the boxes of the case before, so that a match below cannot come from an earlier
        // message.
        tvtest::ResetUser();
        DOC_VECTOR *r = LlegeixDocVector(W("r").c_str(), nullptr, 0);
        if (!c.caixa[0]) {
            ASSERT_NE(r, nullptr) << Caixes();
            EXPECT_STREQ(r->comentaris, "comment     : fine\n");
            EXPECT_STREQ(r->TipusObjecte, "point");
        } else {
            EXPECT_EQ(r, nullptr);
            std::string esperat = c.caixa;
            // The 5 is the length of "%DOC%"; the full path goes in its place, because that
            // message must name the file.
            if (esperat.find("%DOC%") != std::string::npos) esperat.replace(esperat.find("%DOC%"), 5, nom_doc);
            EXPECT_NE(Caixes().find(esperat), std::string::npos) << Caixes();
        }
        AlliberaDocVector(r);
        // The name of the current document must be empty again after a refusal as well as after a
        // successful read.
        EXPECT_STREQ(NomDocActual, "");
    }
}

TEST_F(DocVector, ArcFilesOldAndNew)
{
    struct Cas {
        // The text that follows "tolerance", then the expected number of polygon files, the first
        // of them and the comments.
        std::string resta;
        int n;
        const char *primer, *comentaris;
    } casos[] = {
        // Written before the polygon list existed: the comments come right after "tolerance".
        {"comment     : old file\r\n", 0, nullptr, "comment     : old file\n"},
        {"Nr Ciclats  : 0\r\ncomment     : none\r\n", 0, nullptr, "comment     : none\n"},
        {"Nr Ciclats  : 2\r\nCiclat 1    : basin\r\nCiclat 2    : ..\\b\\Lakes.POL\r\ncomment     : c\r\n", 2, "basin.pol",
         "comment     : c\n"},
        // Short lines and blank lines of the block are dropped.
        {"Nr Ciclats  : 1\r\nCiclat 1    : basin\r\n\r\ncomment     :\r\n1234567890123\r\ncomment     : kept\r\n", 1,
         "basin.pol", "comment     : kept\n"},
    };
    // In the last case both dropped lines have 13 characters: the empty comment is seven letters,
    // five spaces and a colon, and the other is thirteen digits. The kept comment is longer.
    for (auto &c : casos) {
        tvtest::WriteFile(dir + "/a.dva", CapcaleraDVA() + c.resta);
        DOC_VECTOR *r = LlegeixDocVector(W("a.arc").c_str(), nullptr, 0);
        ASSERT_NE(r, nullptr) << Caixes();
        EXPECT_EQ(r->nCiclats, c.n);
        if (c.primer) { EXPECT_STREQ(r->Ciclats[0], c.primer); }
        // An entry that already has its extension keeps it as written, capitals included.
        if (c.n == 2) { EXPECT_STREQ(r->Ciclats[1], "..\\b\\Lakes.POL"); }
        if (c.n == 0) { EXPECT_EQ(r->Ciclats, nullptr); }
        EXPECT_STREQ(r->comentaris, c.comentaris);
        AlliberaDocVector(r);
    }
    EXPECT_EQ(Caixes(), "");
    // A count larger than the entries that follow, and a count that is no number.
    for (const char *resta : {"Nr Ciclats  : 30000\r\nCiclat 1    : basin\r\n", "Nr Ciclats  : 2\r\nCiclat 1    : \r\n",
                              "Nr Ciclats  : many\r\n", "Nr Ciclats  : 99999\r\n"}) {
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/a.dva", CapcaleraDVA() + resta);
        EXPECT_EQ(LlegeixDocVector(W("a.arc").c_str(), nullptr, 0), nullptr) << resta;
        EXPECT_NE(Caixes(), "") << resta;
    }
    // The boxes are cleared on each turn of the loop, so this message belongs to its last text:
    // 99999 is refused as a field that cannot be read, not as a list that is too short.
    EXPECT_NE(Caixes().find("Cannot read 'Nr Ciclats' field. ("), std::string::npos) << Caixes();
    tvtest::ResetUser();
    tvtest::WriteFile(dir + "/a.dva", CapcaleraDVA() + "Nr Ciclats  : 2\r\nCiclat 1    : basin\r\nCiclat 2    :  \r\n");
    EXPECT_EQ(LlegeixDocVector(W("a.arc").c_str(), nullptr, 0), nullptr);
    // The key in the message counts from 0, so the blank second entry, "Ciclat 2" in the file, is
    // reported as "Ciclat1".
    EXPECT_NE(Caixes().find("Cannot read the 'Ciclat1' key."), std::string::npos) << Caixes();
}

// Adds and removes polygon files on a record in memory, then checks the limits of the title.
TEST_F(DocVector, PolygonFilesOfAnArcFile)
{
    DOC_VECTOR *d = NouDocDV("arc");
    EXPECT_EQ(AfegeixCiclatDocVector(d, "basin.pol"), 0);
    EXPECT_EQ(AfegeixCiclatDocVector(d, "BASIN"), 0); // the same file in another case
    fs::path antic = fs::current_path();
    // The relative "basin.pol" is resolved against the current folder, so the test moves into its
    // own folder to make it the same file as the absolute path. The checks up to the restore are
    // EXPECT, which lets the old folder be restored even when one fails.
    fs::current_path(dir);
    EXPECT_EQ(AfegeixCiclatDocVector(d, W("basin").c_str()), 0); // absolute against relative
    fs::current_path(antic);
    // Adding a duplicate also returns 0, so the count is what shows that nothing was added.
    EXPECT_EQ(d->nCiclats, 1);
    EXPECT_EQ(AfegeixCiclatDocVector(d, "lakes"), 0);
    EXPECT_EQ(AfegeixCiclatDocVector(d, "rivers"), 0);
    ASSERT_EQ(d->nCiclats, 3);
    // Removing an entry moves the later ones down: "lakes" goes from index 1 to 0.
    EXPECT_EQ(TreuCiclatDocVector(d, 0), 0);
    ASSERT_EQ(d->nCiclats, 2);
    EXPECT_STREQ(d->Ciclats[0], "lakes");
    EXPECT_STREQ(d->Ciclats[1], "rivers");
    // An index outside the list returns 0 as well and changes nothing.
    EXPECT_EQ(TreuCiclatDocVector(d, 5), 0);
    EXPECT_EQ(d->nCiclats, 2);
    // The higher index goes first, because removing index 0 would move the other entry there and
    // leave nothing at 1.
    TreuCiclatDocVector(d, 1);
    TreuCiclatDocVector(d, 0);
    EXPECT_EQ(d->nCiclats, 0);
    EXPECT_EQ(d->Ciclats, nullptr);
    std::string llarg(300, 't');
    AssignaTitolDocVector(d, llarg.c_str());
    // A title holds at most 254 characters. One of 300 is cut to 251 plus three dots, which makes
    // 254 again, while one of exactly 254 stays whole.
    EXPECT_EQ(std::string(d->titol), std::string(251, 't') + "...");
    AssignaTitolDocVector(d, std::string(254, 'u').c_str());
    EXPECT_EQ(std::string(d->titol), std::string(254, 'u'));
    AlliberaDocVector(d);
    AlliberaDocVector(nullptr);
}

// Follows the two-way link between arc and polygon layers: an arc file lists its polygon files and
// a polygon file names its arc source. Later steps count on the entries that earlier ones added to
// arcs/roads.dva.
TEST_F(DocVector, LinksAndCopies)
{
    fs::create_directories(dir + "/arcs");
    fs::create_directories(dir + "/pols");
    fs::create_directories(dir + "/copia");
    tvtest::WriteFile(dir + "/arcs/roads.dva", CapcaleraDVA() + "Nr Ciclats  : 0\r\n");
    EXPECT_EQ(ActualitzaEnllacDocArcs(W("arcs/roads").c_str(), W("pols/basin").c_str()), 0);
    DOC_VECTOR *a = LlegeixDocVector(W("arcs/roads.arc").c_str(), nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->nCiclats, 1);
    // The link is stored relative to the folder of the arc file, with its extension added.
    EXPECT_STREQ(a->Ciclats[0], "..\\pols\\basin.pol");
    AlliberaDocVector(a);
    EXPECT_EQ(ActualitzaEnllacDocArcs(W("arcs/absent").c_str(), W("pols/basin").c_str()), 1);

    // A polygon layer inside the arcs' folder tree: its copy names the same arc file and is listed there.
    DOC_VECTOR *p = NouDocDV("polygon");
    strcpy(p->FontArcs, "roads.arc");
    ASSERT_EQ(EscriuDocVector(p, W("arcs/basin").c_str(), ".pol"), 0);
    EXPECT_EQ(CopiaDocCapa(W("copia/basin2").c_str(), "pol", W("arcs/basin").c_str(), "pol"), 0);
    DOC_VECTOR *c = LlegeixDocVector(W("copia/basin2.pol").c_str(), nullptr, 0);
    ASSERT_NE(c, nullptr);
    // Seen from "copia", the source that was plain "roads.arc" needs the step through "..\arcs".
    EXPECT_STREQ(c->FontArcs, "..\\arcs\\roads.arc");
    AlliberaDocVector(c);
    a = LlegeixDocVector(W("arcs/roads.arc").c_str(), nullptr, 0);
    ASSERT_NE(a, nullptr);
    // One entry is pols/basin from the direct call and the other is the copy. Writing arcs/basin
    // with EscriuDocVector added no entry.
    ASSERT_EQ(a->nCiclats, 2);
    EXPECT_STREQ(a->Ciclats[1], "..\\copia\\basin2.pol");
    AlliberaDocVector(a);

    // An arc source that leads out of the layer's folder is copied but followed nowhere.
    std::string abans = tvtest::ReadFile(dir + "/arcs/roads.dva");
    strcpy(p->FontArcs, "..\\arcs\\roads.arc");
    ASSERT_EQ(EscriuDocVector(p, W("pols/lakes").c_str(), ".pol"), 0);
    EXPECT_EQ(CopiaDocCapa(W("copia/lakes").c_str(), "pol", W("pols/lakes").c_str(), "pol"), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/arcs/roads.dva"), abans);
    c = LlegeixDocVector(W("copia/lakes.pol").c_str(), nullptr, 0);
    ASSERT_NE(c, nullptr);
    // "pols" and "copia" are sister folders, so the unchanged relative path still leads to the
    // same arc file.
    EXPECT_STREQ(c->FontArcs, "..\\arcs\\roads.arc");
    AlliberaDocVector(c);
    AlliberaDocVector(p);

    // Other kinds are copied byte for byte; nodes become points.
    EXPECT_EQ(CopiaDocCapa(W("copia/r").c_str(), "arc", W("arcs/roads").c_str(), "arc"), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/copia/r.dva"), tvtest::ReadFile(dir + "/arcs/roads.dva"));
    EXPECT_EQ(CopiaDocCapa(W("copia/r").c_str(), "arc", W("arcs/absent").c_str(), "arc"), 1);
    tvtest::WriteFile(dir + "/n.dvn", CapcaleraDVA() + "comment     : nodes\r\n");
    EXPECT_EQ(CopiaDocNodesADocPunts(W("pt").c_str(), W("n").c_str()), 0);
    DOC_VECTOR *pt = LlegeixDocVector(W("pt.pnt").c_str(), nullptr, 0);
    ASSERT_NE(pt, nullptr);
    // The node file has no object type line, so "point" shows that the copy was made as a point
    // record.
    EXPECT_STREQ(pt->TipusObjecte, "point");
    EXPECT_STREQ(pt->titol, "Roads of the valley");
    AlliberaDocVector(pt);
    // Clears earlier boxes so that the text checked below comes from the call on the missing file.
    tvtest::ResetUser();
    EXPECT_EQ(CopiaDocNodesADocPunts(W("pt").c_str(), W("cap").c_str()), 1);
    EXPECT_NE(Caixes().find(".dvc file."), std::string::npos) << Caixes();
}

} // namespace
