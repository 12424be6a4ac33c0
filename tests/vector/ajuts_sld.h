// The fixture and SLD texts of the tests of styled-layer descriptors applied to layers imported from
// shapefiles.
#pragma once

#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>
#include <string>

#include "ajuts_vector.h"
#include "general/ini.h"
#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace {

// Imports a one-shape shapefile together with an SLD text and lets a test look up what the import
// wrote in the COLOR_TEXT section of a layer's REL file. The free functions build the SLD from the
// inside out: Css or Extern make the drawing part, Igual and Filtre the condition, Regla or
// ReglaPnt the rule, Capa the named layer, and Sld or SldPnt the document. Importa handles lines
// and polygons and ImportaPunts points; both write "roads" in the scratch folder, so a second call
// replaces the first one's input. Clau then reads back single keys.
class EstilSLD : public vectest::Carpeta {
  protected:
    EstilSLD() : Carpeta("estilsld"), llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~EstilSLD() override { EnregistraLlinatge = llinatge_; }
    tvtest::ResWorkFolder res_;
    // The value the global had before the constructor set it to 0, put back by the destructor.
    int llinatge_;

    // A line shapefile "roads" with a field CLASS, imported as layer "out" with the SLD text given.
    int Importa(const std::string &sld, bool poligons = false, const std::string &capa = "out")
    {
        const std::string base = dir + "/roads";
        const int tipus = poligons ? SHPT_POLYGON : SHPT_ARC;
        SHPHandle h = SHPCreate(base.c_str(), tipus);
        // One set of points serves both types: four make a closed ring, running clockwise as
        // shapefile outer rings do, and the first two make the line from (0,0) to (0,1).
        const double x[] = {0, 0, 1, 0}, y[] = {0, 1, 1, 0};
        SHPObject *o = SHPCreateSimpleObject(tipus, poligons ? 4 : 2, x, y, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        SHPClose(h);
        DBFHandle d = DBFCreate(base.c_str());
        DBFAddField(d, "CLASS", FTString, 4, 0);
        // The only record has CLASS "A", so a filter comparing CLASS with another value matches
        // nothing in the layer.
        DBFWriteStringAttribute(d, 0, 0, "A");
        DBFClose(d);
        tvtest::WriteFile(dir + "/estil.sld", sld);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        // The request keeps bare pointers, so these strings must live until ImportaShapefile
        // returns; passing the temporary results of W directly would leave them dangling.
        const std::string shp = tvtest::W(base), nom_sld = tvtest::W(dir + "/estil.sld");
        std::string sortida = tvtest::W(dir + "/" + capa);
        p.NomShp = shp.c_str();
        // Uses data() and not c_str() because that gives a writable pointer.
        p.NomSortida = sortida.data();
        p.NomSLD = nom_sld.c_str();
        return ImportaShapefile(&p, 0, 0, nullptr);
    }
    // A point shapefile "roads" with a field TYPE, imported as layer "out" with the SLD text given.
    int ImportaPunts(const std::string &sld, const std::string &capa = "out")
    {
        const std::string base = dir + "/roads";
        SHPHandle h = SHPCreate(base.c_str(), SHPT_POINT);
        const double x[] = {1}, y[] = {2};
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, x, y, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        SHPClose(h);
        DBFHandle d = DBFCreate(base.c_str());
        DBFAddField(d, "TYPE", FTString, 12, 0);
        DBFAddField(d, "POP", FTInteger, 8, 0);
        // The text is a file name, so a style can build the name of an external graphic from the
        // field; its 10 characters fit the width of 12.
        DBFWriteStringAttribute(d, 0, 0, "school.png");
        // A numeric field beside the text one, for conditions or sizes that depend on a number.
        DBFWriteIntegerAttribute(d, 0, 1, 5);
        DBFClose(d);
        tvtest::WriteFile(dir + "/estil.sld", sld);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string shp = tvtest::W(base), nom_sld = tvtest::W(dir + "/estil.sld");
        std::string sortida = tvtest::W(dir + "/" + capa);
        p.NomShp = shp.c_str();
        p.NomSortida = sortida.data();
        p.NomSLD = nom_sld.c_str();
        return ImportaShapefile(&p, 0, 0, nullptr);
    }
    std::string Clau(const char *clau, const char *rel = "outA.rel")
    {
        char v[256] = "";
        // A key that is not there gives the text "(absent)", which tells it apart from a key with
        // an empty value. The value has to fit in the 256-byte buffer.
        LlegeixCadenaINI("COLOR_TEXT", clau, "(absent)", v, sizeof v, tvtest::W(dir + "/" + rel).c_str());
        return v;
    }
};

// The filter comes before the symbolizer, already wrapped by Filtre, or is empty for a rule
// without a condition. Texts are inserted unescaped here and in the other builders, so special XML
// characters must arrive already escaped.
inline std::string Regla(const std::string &filtre, const std::string &trac)
{
    return "<sld:Rule>" + filtre + "<sld:LineSymbolizer><sld:Stroke>" + trac + "</sld:Stroke></sld:LineSymbolizer></sld:Rule>";
}
// Gives the bare comparison, without the ogc:Filter element, so that several can be combined under
// a logical operator before Filtre wraps them.
inline std::string Igual(const char *camp, const char *valor)
{
    return std::string("<ogc:PropertyIsEqualTo><ogc:PropertyName>") + camp + "</ogc:PropertyName><ogc:Literal>" + valor +
           "</ogc:Literal></ogc:PropertyIsEqualTo>";
}
inline std::string Css(const char *nom, const char *valor)
{
    return std::string("<sld:CssParameter name=\"") + nom + "\">" + valor + "</sld:CssParameter>";
}
// Accepts several Capa results one after another. It declares the sld and ogc prefixes only, so
// content that uses xlink needs SldPnt.
inline std::string Sld(const std::string &capes)
{
    return "<?xml version=\"1.0\"?><sld:StyledLayerDescriptor xmlns:sld=\"http://www.opengis.net/sld\" "
           "xmlns:ogc=\"http://www.opengis.net/ogc\">" +
           capes + "</sld:StyledLayerDescriptor>";
}
// The layer name is what a test varies to have the descriptor name one layer or another.
inline std::string Capa(const char *nom, const std::string &regles)
{
    return std::string("<sld:NamedLayer><sld:Name>") + nom + "</sld:Name><sld:UserStyle><sld:FeatureTypeStyle>" + regles +
           "</sld:FeatureTypeStyle></sld:UserStyle></sld:NamedLayer>";
}

} // namespace

namespace {

inline std::string ReglaPnt(const std::string &filtre, const std::string &grafic)
{
    return "<sld:Rule>" + filtre + "<sld:PointSymbolizer><sld:Graphic>" + grafic +
           "</sld:Graphic></sld:PointSymbolizer></sld:Rule>";
}
// The xlink prefix used here is declared by SldPnt and not by Sld.
inline std::string Extern(const std::string &href)
{
    return "<sld:ExternalGraphic><sld:OnlineResource xlink:href=\"" + href +
           "\"/><sld:Format>image/png</sld:Format></sld:ExternalGraphic>";
}
inline std::string SldPnt(const std::string &capes)
{
    return "<?xml version=\"1.0\"?><sld:StyledLayerDescriptor xmlns:sld=\"http://www.opengis.net/sld\" "
           "xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
           capes + "</sld:StyledLayerDescriptor>";
}
inline std::string Filtre(const std::string &c) { return "<ogc:Filter>" + c + "</ogc:Filter>"; }

} // namespace
