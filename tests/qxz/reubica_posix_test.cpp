// Relocation round trips checked by an outside reader: a map packed with its references marked and a path
// variable put in, unpacked into another folder by another user's environment, and read back with Python's
// configparser. Also a rewrite that the system stops half way (a file-size limit) leaves the old file whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "ajuts_extreu.h"
#include "file_size_limit.h"

namespace {

// Every section with its keys as configparser reads them (names as written, values unchanged).
std::string LlegeixAmbConfigparser(const std::string &fitxer)
{
    std::string programa =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='latin-1')\n"
        "for s in c.sections():\n"
        "  print('['+s+']')\n"
        "  for k,v in c.items(s): print(k+'='+v)\n";
    tvtest::WriteFile(fitxer + ".py", programa);
    std::string r = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(fitxer + ".py") + " " +
                                          tvtest::QuoteForCommand(fitxer) + " 2>&1");
    std::remove((fitxer + ".py").c_str());
    return r;
}

bool HiHaPython()
{
    bool hi_ha = tvtest::CommandOutput("/usr/bin/python3 -c 'import configparser; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3 (configparser) is missing: the rewritten files cannot be read back";
    return hi_ha;
}

struct MembreArrel {
    std::string nom;
    std::string font;  // Linux path of the file to pack
    uint8_t arrel;
};

// A version 4 package with a path variable, written by the package writer; its Linux path.
std::string PaquetAmbVariable(const std::string &paquet, const std::vector<MembreArrel> &membres, const char *variable)
{
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 4;
    d->capacitat = uint32_t(membres.size());
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(membres.size() + 1, sizeof(ENTRADA_QXZ)));
    SECCIONS_QXZ *s = static_cast<SECCIONS_QXZ *>(std::calloc(1, sizeof(SECCIONS_QXZ)));
    s->offset_descripcio = s->offset_clau_valor = -1;
    s->n_variables = 1;
    s->variables = static_cast<VARIABLE_CAMI_QXZ *>(std::calloc(1, sizeof(VARIABLE_CAMI_QXZ)));
    s->variables[0].nom = strdup(variable);
    s->variables[0].descripcio = strdup("Data");
    d->seccions = s;
    FILE *f = ObreFitxerQXZ(compat::WindowsPath(paquet).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fseek(f, 40, SEEK_SET);
    for (const MembreArrel &m : membres) {
        ENTRADA_QXZ &e = d->entrades[d->n_entrades];
        e.cami_disc = strdup(compat::WindowsPath(m.font).c_str());
        e.cami_paquet = strdup(m.nom.c_str());
        e.tipus_ubicacio = UBICACIO_QXZ_CAMI;
        e.arrel = m.arrel;
        EXPECT_EQ(AfegeixFitxerQXZ(&e, f, 6, nullptr, nullptr), 0);
        d->n_entrades++;
    }
    EXPECT_EQ(EscriuDirectoriQXZ(f, d), 0);
    std::fclose(f);
    AlliberaDirectoriQXZ(d);
    return paquet;
}

} // namespace

TEST(RelocationRoundTrip, APackedMapUnpackedElsewhereNamesOnlyFilesInsideTheChosenFolder)
{
    Taules();
    ASSERT_TRUE(HiHaPython());
    std::string arrel = tvtest::NewFolder("viatge_referencies");
    std::string s = arrel + "/origen", v = arrel + "/variable";
    tvtest::WriteFile(s + "/mapes/m.qxm",
                      "[RASTER_1]\r\nFitxer=..\\dades\\r.img\r\nPaleta=<Automatic>\r\n[RASTER_2]\r\nFitxer=" +
                          W(v + "/shared/v.img") + "\r\n[RASTER_3]\r\nFitxer=no\\hi\\es.img\r\n");
    tvtest::WriteFile(s + "/dades/r.img", "raster");
    tvtest::WriteFile(s + "/dades/r.doc", "doc");
    tvtest::WriteFile(v + "/shared/v.img", "v");

    tvtest::WriteFile(s + "/doc/h.htm", "<a href=\"" + W(v + "/shared/v.img") + "\">v</a>\n");

    // Packing: references relative to the dataset's folder; in HTML pages the variable's folder is replaced
    // by its name (maps take no path variables).
    VARIABLE_CAMI_QXZ var{};
    var.nom = strdup("DADES");
    var.valor = strdup(W(v).c_str());
    SECCIONS_QXZ sec{};
    sec.variables = &var;
    sec.n_variables = 1;
    std::string copia = arrel + "/m_paquet.qxm", html = arrel + "/h_paquet.htm";
    std::string base = W(s);
    ASSERT_EQ(ReubicaReferenciesFitxer(W(copia).c_str(), W(s + "/mapes/m.qxm").c_str(), nullptr, base.c_str(), &sec,
                                       0, nullptr, ReubicaReferenciaAPaquet),
              0);
    ASSERT_EQ(ReubicaReferenciesFitxer(W(html).c_str(), W(s + "/doc/h.htm").c_str(), nullptr, base.c_str(), &sec, 0,
                                       nullptr, ReubicaReferenciaAPaquet),
              0);
    AlliberaVariableCamiQXZ(&var);
    EXPECT_EQ(LlegeixAmbConfigparser(copia), "[RASTER_1]\nFitxer=*dades\\r.img\nPaleta=<Automatic>\n"
                                             "[RASTER_2]\nFitxer=*..\\variable\\shared\\v.img\n"
                                             "[RASTER_3]\nFitxer=no\\hi\\es.img\n");
    EXPECT_EQ(tvtest::ReadFile(html), "<a href=\"*%DADES%/shared/v.img\">v</a>\r\n");

    // Hostile references added by hand, as a package written elsewhere may hold them.
    std::string text = tvtest::ReadFile(copia);
    text += "[VECTOR_1]\r\nFitxer=?/etc/hostname\r\n[VECTOR_2]\r\nFitxer=*..\\..\\..\\..\\..\\..\\..\\..\\etc\\hostname\r\n";
    tvtest::WriteFile(copia, text);
    std::string paquet = PaquetAmbVariable(arrel + "/p.qxz",
                                           {{"mapes\\m.qxm", copia, 1}, {"dades\\r.img", s + "/dades/r.img", 0},
                                            {"dades\\r.doc", s + "/dades/r.doc", 0}, {"doc\\h.htm", html, 1}},
                                           "DADES");

    struct Cas {
        const char *nom;
        std::string entorn;  // the unpacking user's DADES
        std::string href;    // what the page then names
    };
    std::string dins = tvtest::NewFolder("viatge_desti_dins");
    tvtest::WriteFile(dins + "/extern/shared/v.img", "v");
    const Cas casos[] = {
        {"variable inside the folder", W(dins + "/extern"), "../extern/shared/v.img"},
        {"variable outside the folder", W(v), "v.img"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string t = c.href == "v.img" ? tvtest::NewFolder("viatge_desti_fora") : dins;
        ASSERT_EQ(setenv("DADES", c.entorn.c_str(), 1), 0);
        DIRECTORI_QXZ *dir = Extreu(t, paquet);
        unsetenv("DADES");
        ASSERT_NE(dir, nullptr) << TextsCaixes();
        AlliberaDirectoriQXZ(dir);
        std::string m = t + "/mapes/m.qxm";
        EXPECT_EQ(LlegeixAmbConfigparser(m), "[RASTER_1]\nFitxer=..\\dades\\r.img\nPaleta=<Automatic>\n"
                                             "[RASTER_2]\nFitxer=..\\variable\\shared\\v.img\n"
                                             "[RASTER_3]\nFitxer=no\\hi\\es.img\n"
                                             "[VECTOR_1]\nFitxer=hostname\n[VECTOR_2]\nFitxer=hostname\n");
        std::string h = tvtest::ReadFile(t + "/doc/h.htm");
        EXPECT_EQ(h, "<a href=\"" + c.href + "\">v</a>\r\n");
        // The environment's folder never goes into a file the package brought.
        EXPECT_EQ(h.find(c.entorn), std::string::npos);
    }
}

TEST(RelocationRoundTrip, ARewriteStoppedByTheSystemLeavesTheOldFileWhole)
{
    Taules();
    std::string d = tvtest::NewFolder("reescriptura_aturada");
    std::string m = d + "/m.qxm";
    std::string antic = "[R]\r\n";
    for (int i = 0; i < 400; i++) antic += "Fitxer=capa" + std::to_string(i) + ".img\r\n";
    tvtest::WriteFile(m, antic);
    auto Regla = [](char *sortida, const char *ref, const char *, const void *, SECCIONS_QXZ *, intptr_t,
                    FUNCIO_TRIA_DIRECTORI_QXZ) {
        std::snprintf(sortida, 260, "una\\carpeta\\molt\\mes\\llarga\\%s", ref);
        return 1;
    };
    // The new text is longer than the file-size limit: the write fails on disk, as on a full disk.
    int r;
    {
        tvtest::FileSizeLimit limit(antic.size() + 100);
        ASSERT_TRUE(limit.Set());
        r = ReubicaReferenciesFitxer(W(m).c_str(), W(m).c_str(), nullptr, nullptr, nullptr, 0, nullptr, Regla);
    }
    EXPECT_EQ(r, 1);
    EXPECT_NE(TextsCaixes().find("Write error"), std::string::npos) << TextsCaixes();
    EXPECT_EQ(tvtest::ReadFile(m), antic);
    EXPECT_EQ(Fitxers(d), std::vector<std::string>{"m.qxm"});
}

TEST(RelocationRoundTrip, TableValuesLongerThanTheirFieldWidenItAndDbfreadReadsEveryRecord)
{
    Taules();
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread; print(1)' 2>/dev/null"), "1\n")
        << "python3-dbfread is missing: the rewritten table cannot be read back";
    std::string d = tvtest::NewFolder("referencies_taula");
    // A classic table in Windows-1252: NOM C(12), N N(3).
    std::string t(32, '\0');
    t[0] = 0x03;
    tvtest::PutLE32(t, 4, 2);
    t[8] = char(97);
    t[10] = char(16);
    t[29] = char(0x57);
    auto Camp = [](const char *nom, char tipus, int llarg) {
        std::string c(32, '\0');
        std::memcpy(c.data(), nom, std::strlen(nom));
        c[11] = tipus;
        c[16] = char(llarg);
        return c;
    };
    t += Camp("NOM", 'C', 12) + Camp("N", 'N', 3) + "\x0D";
    t += std::string(" img\\long.img  7") + " b.txt        42" + "\x1A";
    tvtest::WriteFile(d + "/t.dbf", t);
    auto Regla = [](char *sortida, const char *ref, const char *, const void *, SECCIONS_QXZ *, intptr_t,
                    FUNCIO_TRIA_DIRECTORI_QXZ) {
        std::snprintf(sortida, 260, "R(%s)", ref);
        return 1;
    };
    std::string cami = W(d + "/t.dbf");
    ASSERT_EQ(ReubicaReferenciesFitxer(cami.c_str(), cami.c_str(), nullptr, nullptr, nullptr, 0, nullptr, Regla), 0)
        << TextsCaixes();
    std::string programa = "import dbfread,sys\n"
                           "t=dbfread.DBF(sys.argv[1],encoding='cp1252')\n"
                           "print([(f.name,f.length) for f in t.fields])\n"
                           "for r in t: print(r['NOM'],r['N'])\n";
    tvtest::WriteFile(d + "/llegeix.py", programa);
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(d + "/llegeix.py") + " " +
                                    tvtest::QuoteForCommand(d + "/t.dbf") + " 2>&1"),
              "[('NOM', 15), ('N', 3)]\nR(img\\long.img) 7\nR(b.txt) 42\n");
    std::remove((d + "/llegeix.py").c_str());
    EXPECT_EQ(Fitxers(d), std::vector<std::string>{"t.dbf"});
}

// A layer whose table the package lacks: its name inside the package is looked for in the folder the package
// went into, never in the current folder, even when the current folder holds a file of that name.
TEST(RelocationRoundTrip, ALayersMissingTableIsLookedForInTheTargetNotTheCurrentFolder)
{
    Taules();
    std::string arrel = tvtest::NewFolder("taula_absent");
    std::string actual = arrel + "/actual", desti = arrel + "/desti";
    tvtest::WriteFile(arrel + "/v1.pnt", "punts");
    // What the current folder holds under the package's names: a REL and a table the package lacks.
    tvtest::WriteFile(actual + "/d/v1T.rel", "[TAULA_PRINCIPAL]\r\nNomFitxer=v1T.dbf\r\n");
    tvtest::WriteFile(actual + "/d/v1T.dbf", "not a table");
    tvtest::WriteFile(desti + "/.keep", "");
    std::string paquet = PaquetAmbVariable(arrel + "/p.qxz", {{"d\\v1.pnt", arrel + "/v1.pnt", 1}}, "DADES");

    char abans[4096];
    ASSERT_NE(getcwd(abans, sizeof abans), nullptr);
    ASSERT_EQ(chdir(actual.c_str()), 0);
    tvtest::ResetUser();
    DIRECTORI_QXZ *dir = Extreu(desti, paquet);
    ASSERT_EQ(chdir(abans), 0);
    if (dir) AlliberaDirectoriQXZ(dir);
    std::string caixes = TextsCaixes();
    // The missing file is named as the package names it, with the cause the target folder gives.
    EXPECT_NE(caixes.find("d\\v1T."), std::string::npos) << caixes;
    EXPECT_NE(caixes.find(std::strerror(ENOENT)), std::string::npos) << caixes;
    EXPECT_EQ(caixes.find(std::strerror(EACCES)), std::string::npos) << caixes;
    EXPECT_EQ(tvtest::ReadFile(desti + "/d/v1.pnt"), "punts");
}

// While a scope of folders free of links is open, the answers stay those of a walk of every step: a folder
// link is found at every reference, also after the real folders beside it were found free, and a file link
// at its last step; a link made where nothing was when the scope opened is found too.
TEST(RelocationRoundTrip, LinksAreFoundWhileAScopeOfFoldersFreeOfLinksIsOpen)
{
    namespace fs = std::filesystem;
    std::string base = tvtest::NewFolder("carpetes_sense_enllacos");
    const std::string desti = base + "/desti";
    tvtest::WriteFile(desti + "/sub/a.img", "a");
    tvtest::WriteFile(desti + "/sub/b.img", "b");
    tvtest::WriteFile(base + "/fora/c.img", "c");
    fs::create_directory_symlink("../fora", desti + "/lnk");
    fs::create_symlink(base + "/fora/c.img", desti + "/sub/d.img");
    struct Cas {
        const char *cami; // below the target
        int dins;         // lies inside it through no link
    };
    const Cas casos[] = {{"sub\\a.img", 1}, {"sub\\b.img", 1}, {"lnk\\c.img", 0}, {"lnk\\c.img", 0},
                         {"sub\\d.img", 0}, {"sub\\a.img", 1},  {"nova\\e.img", 1}};
    const std::string carpeta = W(desti);
    auto Dins = [&](const char *cami) { return EsFitxerDinsCarpetaReal((carpeta + "\\" + cami).c_str(), carpeta.c_str()); };
    {
        AmbitCarpetesSenseEnllacos ambit;
        for (const Cas &c : casos) EXPECT_EQ(Dins(c.cami), c.dins) << c.cami;
        // "nova" was not there when asked (nothing leads out through what is not there); made a link now,
        // it is found.
        fs::create_directory_symlink("../fora", desti + "/nova");
        EXPECT_EQ(Dins("nova\\c.img"), 0);
    }
    for (const Cas &c : casos) EXPECT_EQ(Dins(c.cami), c.cami == std::string("nova\\e.img") ? 0 : c.dins) << c.cami;
}

// A target folder given relative to the current folder: the references of the unpacked map lead to where
// its files went, from the map's own folder, and no packing mark is left in it; both containers.
TEST(RelocationRoundTrip, ARelativeTargetFolderUnpacksAsItsAbsolutePath)
{
    Taules();
    ASSERT_TRUE(HiHaPython());
    std::string arrel = tvtest::NewFolder("desti_relatiu");
    const std::string mapa = "[RASTER_1]\r\nFitxer=*dades\\r.img\r\nPaleta=<Automatic>\r\n";
    tvtest::WriteFile(arrel + "/font/m.qxm", mapa);
    tvtest::WriteFile(arrel + "/font/r.img", "raster");
    tvtest::WriteFile(arrel + "/font/r.doc", "doc");
    const std::string vell = PaquetAmbVariable(arrel + "/p.qxz",
                                               {{"mapes\\m.qxm", arrel + "/font/m.qxm", 1},
                                                {"dades\\r.img", arrel + "/font/r.img", 0},
                                                {"dades\\r.doc", arrel + "/font/r.doc", 0}},
                                               "DADES");
    const std::string zip = arrel + "/p.zip";
    tvtest::WriteFile(zip, tvpaquet::ZipCru({ZipMembre("mapes/m.qxm", mapa), ZipMembre("dades/r.img", "raster"),
                                             ZipMembre("dades/r.doc", "doc")}));
    for (const std::string &paquet : {zip, vell}) {
        SCOPED_TRACE(paquet);
        const std::string nom = paquet == vell ? "vell" : "zip";
        tvtest::ResetUser();
        char abans[4096];
        ASSERT_NE(getcwd(abans, sizeof abans), nullptr);
        ASSERT_EQ(chdir(arrel.c_str()), 0);
        DIRECTORI_QXZ *dir = Extreu("desti_" + nom + "/sub", paquet);
        ASSERT_EQ(chdir(abans), 0);
        ASSERT_NE(dir, nullptr) << TextsCaixes();
        // Every member is placed under the absolute target.
        for (uint32_t i = 0; i < dir->n_entrades; i++)
            EXPECT_EQ(std::string(dir->entrades[i].cami_disc).find(W(arrel + "/desti_" + nom + "/sub")), 0u)
                << dir->entrades[i].cami_disc;
        AlliberaDirectoriQXZ(dir);
        const std::string m = arrel + "/desti_" + nom + "/sub/mapes/m.qxm";
        EXPECT_EQ(tvtest::ReadFile(arrel + "/desti_" + nom + "/sub/dades/r.img"), "raster");
        EXPECT_EQ(LlegeixAmbConfigparser(m), "[RASTER_1]\nFitxer=..\\dades\\r.img\nPaleta=<Automatic>\n");
        EXPECT_EQ(tvtest::ReadFile(m).find('*'), std::string::npos) << tvtest::ReadFile(m);
        EXPECT_EQ(TextsCaixes(), "");
    }
}
