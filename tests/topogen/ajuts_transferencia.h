// Helpers of the attribute transfer's tests: point layers with a table and documentation, a table's rows as
// dbfread reads them, and the text a stream received.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <shapefil.h>
#endif

#include "../topo/ajuts_ciclar.h"
#include "general/ini.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace transftest {

// The text a stream received, from its start.
inline std::string TextFlux(FILE *f)
{
    std::string s;
    rewind(f);
    char b[512];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    return s;
}

#ifndef _WIN32
struct FilaPunt {
    std::string nom;
    double valor;
};

class CarpetaTransferencia : public ciclartest::CarpetaCiclar {
  protected:
    explicit CarpetaTransferencia(const char *nom) : CarpetaCiclar(nom) {}

    // A point layer "dir/nom.pnt" with its table (ID_GRAFIC, NOM, VALOR) and documentation; language is the
    // table's language-driver byte.
    std::string PuntsAmbTaula(const std::string &nom, const std::vector<PUNT_2D> &punts, const std::vector<FilaPunt> &files,
                              uint8_t llengua = 0x57)
    {
        const std::string model = FesArcs(nom + "_model", {{{0, 0}, {1, 0}}});
        const std::string arrel = dir + "/" + nom;
        EXPECT_EQ(ConverteixNodesAPunts((arrel + ".pnt").c_str(), model.c_str(), 0), 0) << Caixes();
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        memcpy(cap.tipus, "PNT", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        cap.envolupant = ENVOLUPANT{0, 100, 0, 100};
        cap.nElements = uint32_t(punts.size());
        FILE *f = fopen((arrel + ".pnt").c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        for (const PUNT_2D &p : punts) fwrite(&p, 16, 1, f);
        fclose(f);
        std::filesystem::remove(arrel + "T.dbf");
        DBFHandle d = DBFCreateEx((arrel + "T.dbf").c_str(), llengua == 0x02 ? "LDID/2" : "LDID/87");
        EXPECT_NE(d, nullptr);
        DBFAddField(d, "ID_GRAFIC", FTInteger, 5, 0);
        DBFAddField(d, "NOM", FTString, 8, 0);
        DBFAddField(d, "VALOR", FTDouble, 8, 2);
        for (int i = 0; i < int(files.size()); i++) {
            DBFWriteIntegerAttribute(d, i, 0, i);
            DBFWriteStringAttribute(d, i, 1, files[i].nom.c_str());
            DBFWriteDoubleAttribute(d, i, 2, files[i].valor);
        }
        DBFClose(d);
        const std::string rel = arrel + "T.rel";
        EXPECT_EQ(EscriuCadenaINI("VERSIO", "Vers", "4", rel.c_str()), 1);
        EXPECT_EQ(EscriuCadenaINI("VERSIO", "SubVers", "3", rel.c_str()), 1);
        EXPECT_EQ(EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", (nom + "T.dbf").c_str(), rel.c_str()), 1);
        EXPECT_EQ(EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", "ID_GRAFIC", rel.c_str()), 1);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        return arrel;
    }

    // The table's rows as dbfread reads them (in the code page its language-driver byte names), one line
    // each: the fields named, separated by '|'.
    std::vector<std::string> Files(const std::string &dbf, const std::string &camps)
    {
        const std::string script = std::string("from dbfread import DBF\nimport sys\n") +
                                   "t = DBF(sys.argv[1])\n"
                                   "print(','.join(f.name for f in t.fields))\n"
                                   "for r in t: print('|'.join(str(r[c]) for c in sys.argv[2].split(',')))\n";
        tvtest::WriteFile(dir + "/files.py", script);
        return tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/files.py") + " " +
                                          tvtest::QuoteForCommand(dbf) + " " + camps + " 2>&1");
    }

    // The polygon layer of two cells side by side; its stem.
    std::string DuesCelles()
    {
        const std::string arcs =
            FesArcs("quad", {{{0, 0}, {20, 0}}, {{0, 10}, {20, 10}}, {{0, 0}, {0, 10}}, {{10, 0}, {10, 10}}, {{20, 0}, {20, 10}}});
        const std::string pol = dir + "/quad";
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        return pol;
    }

    // Points labelling polygons, each polygon's records merged with its points'.
    static PARAMETRES_TRANSFERENCIA ParametresInclusio(std::string &pnt, std::string &pol)
    {
        PARAMETRES_TRANSFERENCIA p{};
        p.Mode = TRANSFERENCIA_INCLUSIO;
        p.ArrelEmissor = pnt.data();
        strcpy(p.ExtensioEmissor, "pnt");
        p.ArrelReceptor = pol.data();
        strcpy(p.ExtensioReceptor, "pol");
        p.PoliticaDiversosEmissors = 2;
        p.ComprovaRegistres = 1;
        return p;
    }

    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0) << "python3-dbfread is missing";
    }
};
#endif

} // namespace transftest
