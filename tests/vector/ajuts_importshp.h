// The fixture of the shapefile import tests: shapefiles and tables written with shapelib, the import, and the
// layer it wrote read back.
#pragma once

#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace importshp_prova {

// Prepares shapefiles, runs the import on them and reads the resulting arc and polygon files back
// into plain vectors that a test can compare. Input comes either from GeoJSON through ogr2ogr
// (Shapefile) or directly from shapelib (EscriuShp, then optionally EscriuTaulaShpProva to replace
// its table). Importa converts the one and Llegeix loads the other into a CapaLlegida, whose arcs,
// sides and polygons keep file order. Ogrinfo and TextCampImportaShp look at the tables instead.
// The fixture's methods take names relative to the scratch folder, while the free functions take
// full paths.
struct ArcLlegit {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
};

struct PoligonLlegit {
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
};

// For a layer read without polygons, cap_pol stays zeroed and costats and pols stay empty.
// Otherwise costats runs parallel to arcs, one entry per arc.
struct CapaLlegida {
    CAPCALERA_VECTOR cap_arc{}, cap_pol{};
    std::vector<ArcLlegit> arcs;
    std::vector<COSTATS_ARC> costats;
    std::vector<PoligonLlegit> pols;
};

// EnregistraLlinatge is a global shared with the rest of the test program: the constructor saves
// it in llinatge_ before setting it to 0, and the destructor puts it back, so the setting does not
// leak into other tests.
class ImportaShp : public vectest::Carpeta {
  protected:
    // The lineage is not what these tests look at: the test program has no process description of its own.
    ImportaShp() : Carpeta("importashp"), llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~ImportaShp() override { EnregistraLlinatge = llinatge_; }
    tvtest::ResWorkFolder res_;
    int llinatge_;

    // ogr2ogr writes base.shp from the GeoJSON text; extra: its layer creation options.
    void Shapefile(const std::string &nom, const std::string &geojson, const std::string &extra = "")
    {
        // The echo runs only if ogr2ogr exits with 0, and the tool's own output is discarded, so
        // the text is exactly "si" and a newline or nothing. ASSERT_ macros return without a
        // value, which is why this helper has to be void.
        ASSERT_EQ(tvtest::CommandOutput("ogr2ogr --version >/dev/null 2>&1 && echo si"), "si\n")
            << "ogr2ogr (gdal-bin) is needed to write the shapefiles";
        tvtest::WriteFile(dir + "/" + nom + ".geojson", geojson);
        ASSERT_EQ(tvtest::RunCommand("ogr2ogr -q -f 'ESRI Shapefile' " + extra + " '" + dir + "/" + nom + ".shp' '" +
                                     dir + "/" + nom + ".geojson'"),
                  0);
    }
    // What ogrinfo reads of one of our tables: "field (Type) = value" lines, in order.
    std::vector<std::string> Ogrinfo(const std::string &dbf)
    {
        std::string t = tvtest::CommandOutput("ogrinfo -q -al '" + dir + "/" + dbf + "' 2>&1");
        std::vector<std::string> v;
        size_t i = 0;
        while (i < t.size()) {
            size_t j = t.find('\n', i);
            if (j == std::string::npos) j = t.size();
            std::string l = t.substr(i, j - i);
            // Field lines are taken to be those indented by two spaces that contain " = "; layer
            // titles and other lines are dropped, and the indent is cut off.
            if (l.rfind("  ", 0) == 0 && l.find(" = ") != std::string::npos) v.push_back(l.substr(2));
            // Steps over the newline; for a last line without one, j is the size of the text and
            // the loop ends.
            i = j + 1;
        }
        return v;
    }
    int Importa(const std::string &shp, const std::string &sortida, PETICIO_IMPORTACIO_SHP *p = nullptr,
                int copia_id = 0)
    {
        PETICIO_IMPORTACIO_SHP propia{};
        if (!p) p = &propia;
        // A scale of 0 counts as not given and becomes 1.0. The change is made in the caller's own
        // request, if one was passed.
        p->Escala = p->Escala ? p->Escala : 1.0;
        // The request only points at these strings, so they are members: a caller's request still
        // points at live text after the return, until the next Importa.
        nom_shp_ = tvtest::W(dir + "/" + shp);
        sortida_ = tvtest::W(dir + "/" + sortida);
        p->NomShp = nom_shp_.c_str();
        p->NomSortida = sortida_.data();
        return ImportaShapefile(p, copia_id, 0, nullptr);
    }
    CapaLlegida Llegeix(const std::string &base, bool poligons)
    {
        CapaLlegida c;
        FILE *f = fopen((dir + "/" + base + ".arc").c_str(), "rb");
        EXPECT_NE(f, nullptr) << base;
        if (!f) return c;
        EXPECT_EQ(LlegeixCapcaleraVector(f, "arc", &c.cap_arc), 0);
        // The returned array is released with free below. If it is null the loop does not run, and
        // arcs stays empty.
        REGISTRE_ARC *a = LlegeixArcsVector(f, c.cap_arc.nElements, "arc", true);
        for (uint32_t i = 0; a && i < c.cap_arc.nElements; i++) {
            ArcLlegit l{a[i], std::vector<PUNT_2D>(a[i].N_VERTEXS)};
            // The record holds the absolute position of the first vertex, so the vertices are
            // found by seeking and not by reading on.
            fseek(f, a[i].OffsetPrimerVertex, SEEK_SET);
            // A vertex is 16 bytes, two doubles, read straight into PUNT_2D. An arc of 0 vertices
            // reads 0 and passes.
            EXPECT_EQ(fread(l.v.data(), 16, l.v.size(), f), l.v.size());
            c.arcs.push_back(l);
        }
        free(a);
        fclose(f);
        if (!poligons) return c;
        f = fopen((dir + "/" + base + ".pol").c_str(), "rb");
        EXPECT_NE(f, nullptr) << base;
        if (!f) return c;
        EXPECT_EQ(LlegeixCapcaleraVector(f, "pol", &c.cap_pol), 0);
        // The polygon file's table of sides has one entry per arc, so its length comes from the
        // arc file's header, which must have been read first.
        const uint32_t na = c.cap_arc.nElements;
        COSTATS_ARC *co = LlegeixCostatsArcsPol(f, na, "pol", true);
        if (co) c.costats.assign(co, co + na);
        free(co);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, c.cap_pol.nElements, na, "pol", true);
        for (uint32_t i = 0; p && i < c.cap_pol.nElements; i++) {
            PoligonLlegit l{p[i], {}};
            fseek(f, p[i].OffsetLlistaArcs, SEEK_SET);
            for (uint32_t k = 0; k < p[i].N_ARCS; k++) {
                // List entries take 5 bytes in the file with no padding between them, so they are
                // read as raw bytes and decoded, since the struct in memory may be laid out
                // differently.
                uint8_t b[5];
                EXPECT_EQ(fread(b, 1, 5, f), 5u);
                ENTRADA_LLISTA_ARCS e;
                DescodificaEntradaLlistaArcs(&e, b);
                l.llista.push_back(e);
            }
            c.pols.push_back(l);
        }
        free(p);
        fclose(f);
        return c;
    }
    // The files in the folder, without the inputs given.
    std::vector<std::string> Fitxers(const std::string &prefix)
    {
        std::vector<std::string> v;
        for (auto &e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            // Keeps the names that begin with prefix; an empty prefix keeps them all.
            if (n.rfind(prefix, 0) == 0) v.push_back(n);
        }
        // Directory iteration has no defined order, so the names are sorted to make comparisons
        // repeatable.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string nom_shp_, sortida_;
};

// A shapefile written by shapelib: each shape a list of parts; type as given.
inline void EscriuShp(const std::string &base, int tipus, const std::vector<std::vector<std::vector<PUNT_2D>>> &formes,
               int registres)
{
    SHPHandle h = SHPCreate(base.c_str(), tipus);
    ASSERT_NE(h, nullptr);
    for (auto &forma : formes) {
        std::vector<int> inicis;
        std::vector<double> x, y;
        for (auto &part : forma) {
            // A part starts at the number of points gathered so far: parts of 5 and 4 points give
            // starts 0 and 5.
            inicis.push_back((int)x.size());
            for (auto &q : part) x.push_back(q.x), y.push_back(q.y);
        }
        // A shape without parts is written as a null shape, so it still takes up a shape number.
        SHPObject *o = forma.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                     : SHPCreateObject(tipus, -1, (int)inicis.size(), inicis.data(), nullptr,
                                                       (int)x.size(), x.data(), y.data(), nullptr, nullptr);
        // Index -1 appends the shape at the end of the file.
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "k", FTInteger, 5, 0);
    // The number of table records is independent of the number of shapes, so a test can make them
    // disagree. Record i holds 100 + i, which lets it be recognised after the import.
    for (int i = 0; i < registres; i++) DBFWriteIntegerAttribute(d, i, 0, 100 + i);
    DBFClose(d);
}

// A table of its own fields for a shapefile written by EscriuShp: {name, native type, width, decimals} and
// each record's texts as they go to the file.
struct CampTaulaProva {
    const char *nom;
    char tipus;
    int amplada, decimals;
};

inline void EscriuTaulaShpProva(const std::string &base, const std::vector<CampTaulaProva> &camps,
                         const std::vector<std::vector<const char *>> &registres)
{
    // Takes away the table EscriuShp left, with its field k, so this has to be called after it.
    std::filesystem::remove(base + ".dbf");
    DBFHandle d = DBFCreate(base.c_str());
    ASSERT_NE(d, nullptr);
    // Adding a field returns its index, or -1 on failure. Fields are numbered in the order of
    // camps, and the column index k below relies on that.
    for (auto &c : camps) ASSERT_GE(DBFAddNativeFieldType(d, c.nom, c.tipus, c.amplada, c.decimals), 0) << c.nom;
    // A record may give fewer texts than there are fields; the rest are not written.
    for (size_t i = 0; i < registres.size(); i++)
        for (size_t k = 0; k < registres[i].size(); k++)
            ASSERT_TRUE(DBFWriteAttributeDirectly(d, (int)i, (int)k, (void *)registres[i][k])) << i << " " << k;
    DBFClose(d);
}

// The function returns a value, so it cannot use ASSERT_: an unknown field is reported with
// EXPECT_ and yields an empty text. Leading blanks go because numbers are right-aligned in their
// width.
inline std::string TextCampImportaShp(DBFHandle d, int registre, const char *camp)
{
    const int k = DBFGetFieldIndex(d, camp);
    EXPECT_GE(k, 0) << camp;
    if (k < 0) return "";
    std::string t = DBFReadStringAttribute(d, registre, k);
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
}

} // namespace importshp_prova
