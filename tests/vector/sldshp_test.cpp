// Styled-layer descriptors applied to line layers imported from shapefiles: the keys of "COLOR_TEXT" read
// back from the REL, the colour table read by shapelib's DBF reader; an SLD that fails leaves the REL and
// the folder as they were.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>

#include "ajuts_sld.h"

// Both rules test the same property, CLASS, with a different colour each, so the colours cannot be
// one constant: the REL has to name the property and a table, and the table holds one record for
// each value. The return code, the REL keys, the table and the messages are checked in that order.
TEST_F(EstilSLD, LineColoursByAttributeGoToAColourTable)
{
    // The layer is spelt in capitals here and in small letters in the other tests, and its rules
    // must still be applied: the layer name is matched without regard to case.
    const std::string sld =
        Sld(Capa("ROADS", Regla("<ogc:Filter>" + Igual("CLASS", "A") + "</ogc:Filter>",
                                Css("stroke", "#FF0000") + Css("stroke-width", "2")) +
                              Regla("<ogc:Filter>" + Igual("CLASS", "B") + "</ogc:Filter>",
                                    Css("stroke", "#00FF00") + Css("stroke-width", "3"))));
    ASSERT_EQ(Importa(sld), 0) << Caixes();
    EXPECT_EQ(Clau("Simb_Vers"), "5");
    EXPECT_EQ(Clau("ColorConstant_L"), "0");
    EXPECT_EQ(Clau("Color_TractamentVariable"), "Categoric");
    // The palette is a bare file name without a folder, unlike the keys for symbol and font
    // tables, which the tests below expect with the full path.
    EXPECT_EQ(Clau("Color_Paleta"), "out_DC.dbf");
    EXPECT_EQ(Clau("Color_CampTextOQueIndexaColor"), "CLASS");
    // The two rules ask for widths 2 and 3, but the colour already takes the one condition there
    // is. The width therefore stays constant, and the expected value is that of the last rule, 3.
    EXPECT_EQ(Clau("GruixConstant_L"), "1");
    EXPECT_EQ(Clau("GruixLinia"), "3");
    DBFHandle d = DBFOpen((dir + "/out_DC.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    // Records follow the order of the rules. Column 0 holds the value of CLASS and columns 1 to 3
    // hold red, green and blue: #FF0000 gives 255 in column 1 and 0 in column 2, #00FF00 gives 255
    // in column 2.
    ASSERT_EQ(DBFGetRecordCount(d), 2);
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 0), "A");
    EXPECT_EQ(DBFReadIntegerAttribute(d, 0, 1), 255);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 0, 2), 0);
    EXPECT_STREQ(DBFReadStringAttribute(d, 1, 0), "B");
    EXPECT_EQ(DBFReadIntegerAttribute(d, 1, 2), 255);
    DBFClose(d);
    EXPECT_EQ(Caixes(), "");
}

// Covers the two ends of the line style: a rule without a filter, which gives constants, and a
// single rule whose two conditions joined by And supply one field for the colour and another for
// the width.
TEST_F(EstilSLD, ConstantStrokeAndWidthFieldFromAnAnd)
{
    ASSERT_EQ(Importa(Sld(Capa("roads", Regla("", Css("stroke", "#000080") + Css("stroke-width", "1.5"))))), 0)
        << Caixes();
    EXPECT_EQ(Clau("ColorConstant_L"), "1");
    // The hexadecimal colour is written to the REL as decimal red, green and blue: #000080 becomes
    // (0,0,128), since 80 in base 16 is 128.
    EXPECT_EQ(Clau("ColorLinia"), "(0,0,128)");
    EXPECT_EQ(Clau("GruixConstant_L"), "1");
    EXPECT_EQ(Clau("GruixLinia"), "1.5");
    EXPECT_EQ(Clau("UnitatsGruix_L"), "0");
    ASSERT_EQ(Importa(Sld(Capa("roads", Regla("<ogc:Filter><ogc:And>" + Igual("CLASS", "A") + Igual("W", "3") +
                                                  "</ogc:And></ogc:Filter>",
                                              Css("stroke", "red") + Css("stroke-width", "3")))),
                      false, "out2"),
              0)
        << Caixes();
    // The literal compared with W is 3, the same number as the stroke width, so W becomes the
    // width field and CLASS is left for the colour. This import is named out2, so its REL must be
    // given by name; the letter before the extension is A for lines, P for polygons and T for
    // points.
    EXPECT_EQ(Clau("Gruixos_CampTextOQueIndexaColor", "out2A.rel"), "W");
    EXPECT_EQ(Clau("Color_CampTextOQueIndexaColor", "out2A.rel"), "CLASS");
    EXPECT_EQ(Clau("GruixConstant_L", "out2A.rel"), "0");
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EstilSLD, AFailedSldLeavesNothing)
{
    // The second named layer of the same name has no rules: the first one's keys and table never land.
    const std::string sld = Sld(Capa("roads", Regla("<ogc:Filter>" + Igual("CLASS", "A") + "</ogc:Filter>",
                                                    Css("stroke", "#FF0000"))) +
                                "<sld:NamedLayer><sld:Name>roads</sld:Name></sld:NamedLayer>");
    // A style that fails does not change the return code of the import, so a caller sees the
    // failure only in the message.
    EXPECT_EQ(Importa(sld), 0); // the import itself went well
    EXPECT_NE(Caixes().find("Unexpected content of the XML document"), std::string::npos) << Caixes();
    // A style that is applied writes Simb_Vers, as the first test shows, so its absence tells that
    // no key of the first layer reached the REL before the second one failed.
    EXPECT_EQ(Clau("Simb_Vers"), "(absent)");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out_DC.dbf"));
    tvtest::ResetUser();
    EXPECT_EQ(Importa("<not xml"), 0);
    EXPECT_NE(Caixes().find("Cannot open"), std::string::npos) << Caixes();
    // An SLD whose layer names another shapefile changes nothing, and says so.
    tvtest::ResetUser();
    // The name is compared whole: "roads.shp" is not shortened to "roads", although a difference
    // of case alone would be accepted.
    EXPECT_EQ(Importa(Sld(Capa("roads.shp", Regla("", Css("stroke", "#FF0000"))))), 0);
    EXPECT_EQ(Clau("ColorLinia"), "(absent)");
    EXPECT_NE(Caixes().find("has no named layer called \"roads\""), std::string::npos) << Caixes();
}

TEST_F(EstilSLD, SymbologyEncodingAsDesktopProgramsWriteIt)
{
    // SLD 1.1 as a desktop GIS exports it: the rules in Symbology Encoding, the SLD's own elements in the
    // default namespace.
    auto Sld11 = [](const std::string &regles) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<StyledLayerDescriptor xmlns=\"http://www.opengis.net/sld\" version=\"1.1.0\" "
               "xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:se=\"http://www.opengis.net/se\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\"http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd\">"
               "<NamedLayer><se:Name>roads</se:Name><UserStyle><se:Name>roads</se:Name><se:FeatureTypeStyle>" +
               regles + "</se:FeatureTypeStyle></UserStyle></NamedLayer></StyledLayerDescriptor>";
    };
    // Symbology Encoding puts the drawing properties in SvgParameter elements, where SLD 1.0 uses
    // CssParameter; the property names, such as stroke and fill, stay the same.
    auto Svg = [](const char *nom, const char *valor) {
        return std::string("<se:SvgParameter name=\"") + nom + "\">" + valor + "</se:SvgParameter>";
    };
    // Join and cap are there because real exports carry them. No key is expected for them; the
    // point is that they neither stop the import nor raise a message.
    const std::string regla = "<se:Rule><se:Name>Single symbol</se:Name><se:LineSymbolizer><se:Stroke>" +
                              Svg("stroke", "#e15989") + Svg("stroke-width", "2") +
                              Svg("stroke-linejoin", "bevel") + Svg("stroke-linecap", "square") +
                              "</se:Stroke></se:LineSymbolizer></se:Rule>";
    ASSERT_EQ(Importa(Sld11(regla)), 0) << Caixes();
    EXPECT_EQ(Clau("ColorConstant_L"), "1");
    // Each pair of digits is converted by itself: e1 is 14*16+1 = 225, 59 is 5*16+9 = 89 and 89 is
    // 8*16+9 = 137.
    EXPECT_EQ(Clau("ColorLinia"), "(225,89,137)");
    EXPECT_EQ(Clau("GruixConstant_L"), "1");
    EXPECT_EQ(Clau("GruixLinia"), "2");
    EXPECT_EQ(Caixes(), "");
    // Fills by attribute of a polygon layer.
    std::string regles;
    // The first letter of the value picks the colour, so forest gets green and water gets blue.
    for (const char *u : {"forest", "water"})
        regles += std::string("<se:Rule><se:Name>") + u + "</se:Name><ogc:Filter>" + Igual("LANDUSE", u) +
                  "</ogc:Filter><se:PolygonSymbolizer><se:Fill>" +
                  Svg("fill", u[0] == 'f' ? "#00ff00" : "#0000ff") + "</se:Fill></se:PolygonSymbolizer></se:Rule>";
    ASSERT_EQ(Importa(Sld11(regles), true, "out2"), 0) << Caixes();
    EXPECT_EQ(Clau("Color_CampTextOQueIndexaColor", "out2P.rel"), "LANDUSE");
    // Fill colours go to a table ending in _DI, line colours to one ending in _DC, so the two
    // kinds do not share a file name.
    EXPECT_EQ(Clau("Color_Paleta", "out2P.rel"), "out2_DI.dbf");
    EXPECT_EQ(Caixes(), "");
    // Rules that draw no line: the line layer is left as it is, and the user told.
    ASSERT_EQ(Importa(Sld11(regles), false, "out3"), 0) << Caixes();
    // The same polygon rules applied to a line layer still let the import succeed but write no
    // style. This case stays last because it raises a message, and the checks above expect none so
    // far.
    EXPECT_EQ(Clau("Simb_Vers", "out3A.rel"), "(absent)");
    EXPECT_NE(Caixes().find("No rule of layer \"roads\""), std::string::npos) << Caixes();
}

namespace {

// Builds a polygon rule in which an empty argument leaves its element out altogether instead of
// writing it empty. A missing Stroke is what later turns the border off, and an empty filter makes
// the rule apply without conditions.
std::string ReglaPol(const std::string &filtre, const std::string &fill, const std::string &vora)
{
    return "<sld:Rule>" + filtre + "<sld:PolygonSymbolizer>" + (fill.empty() ? "" : "<sld:Fill>" + fill + "</sld:Fill>") +
           (vora.empty() ? "" : "<sld:Stroke>" + vora + "</sld:Stroke>") + "</sld:PolygonSymbolizer></sld:Rule>";
}

} // namespace

TEST_F(EstilSLD, PolygonFillsByAttributeAndConstantBorders)
{
    std::string regles;
    const char *usos[][2] = {{"forest", "#00FF00"}, {"water", "#0000FF"}, {"urban", "#808080"}};
    for (auto &u : usos)
        regles += ReglaPol("<ogc:Filter>" + Igual("LANDUSE", u[0]) + "</ogc:Filter>", Css("fill", u[1]), "");
    ASSERT_EQ(Importa(Sld(Capa("roads", regles)), true), 0) << Caixes();
    EXPECT_EQ(Clau("PintarInteriorPOL", "outP.rel"), "1");
    EXPECT_EQ(Clau("ColorConstant_P", "outP.rel"), "0");
    EXPECT_EQ(Clau("Color_CampTextOQueIndexaColor", "outP.rel"), "LANDUSE");
    EXPECT_EQ(Clau("Color_Paleta", "outP.rel"), "out_DI.dbf");
    EXPECT_EQ(Clau("PintarVoraPOL", "outP.rel"), "0"); // fills only
    DBFHandle d = DBFOpen((dir + "/out_DI.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3);
    // Rule order again: record 2 is urban, whose #808080 gives 128 in the red column, and record 1
    // is water, whose #0000FF gives 255 in the blue column, number 3.
    EXPECT_STREQ(DBFReadStringAttribute(d, 2, 0), "urban");
    EXPECT_EQ(DBFReadIntegerAttribute(d, 2, 1), 128);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 1, 3), 255);
    DBFClose(d);

    ASSERT_EQ(Importa(Sld(Capa("roads", ReglaPol("", Css("fill", "#FFFFCC"),
                                                 Css("stroke", "#000000") + Css("stroke-width", "0.5")))),
                      true, "out2"),
              0)
        << Caixes();
    EXPECT_EQ(Clau("UnificVisCons", "out2P.rel"), "1");
    EXPECT_EQ(Clau("ColorConstant_P", "out2P.rel"), "1");
    // Without a filter the fill and the border are both constants in the REL, and no table is
    // named: CC is 12*16+12 = 204.
    EXPECT_EQ(Clau("ColorPoligon", "out2P.rel"), "(255,255,204)");
    EXPECT_EQ(Clau("ColorConstant_L", "out2P.rel"), "1");
    EXPECT_EQ(Clau("ColorLinia", "out2P.rel"), "(0,0,0)");
    EXPECT_EQ(Clau("GruixConstant_L", "out2P.rel"), "1");
    EXPECT_EQ(Clau("GruixLinia", "out2P.rel"), "0.5");
    // With a border present the key is left out and not set to 1; it was written as 0 above, where
    // the rules had fills alone.
    EXPECT_EQ(Clau("PintarVoraPOL", "out2P.rel"), "(absent)");
    EXPECT_EQ(Caixes(), "");
}


TEST_F(EstilSLD, MarkRadiusFromTheOnlySize)
{
    const std::string marca = "<sld:Mark><sld:WellKnownName>circle</sld:WellKnownName></sld:Mark>";
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", ReglaPnt("", marca + "<sld:Size>2.50</sld:Size>")))), 0) << Caixes();
    // The size is copied as the SLD writes it, with its trailing zero. The label displacement
    // tested further down does lose it: 2.50 becomes 2.5 there.
    EXPECT_EQ(Clau("RadiPnt", "outT.rel"), "2.50");
    // Two sizes for one mark: no radius.
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", ReglaPnt("", marca + "<sld:Size>3</sld:Size>") +
                                                    ReglaPnt("", "<sld:Size>4</sld:Size>"))),
                           "out2"),
              0)
        << Caixes();
    // Sizes 3 and 4 disagree and no filter tells when each applies, so neither the first nor the
    // last is chosen and the key is not written.
    EXPECT_EQ(Clau("RadiPnt", "out2T.rel"), "(absent)");
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EstilSLD, SymbolsByAttributeGoToASymbolTable)
{
    // school.png comes twice on purpose: a repeated value must not add a second record, so three
    // rules give two records, in order of first appearance.
    std::string regles;
    for (const char *s : {"school.png", "church.png", "school.png"})
        regles += ReglaPnt(Filtre(Igual("TYPE", s)),
                           Extern(s) + "<sld:Size><ogc:Literal>16</ogc:Literal></sld:Size>");
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", regles))), 0) << Caixes();
    EXPECT_EQ(Clau("NomSimbolConstant", "outT.rel"), "0");
    EXPECT_EQ(Clau("TipusSimbols_CampQueIndexaNomSimbol", "outT.rel"), "NOM_SIMBOL");
    EXPECT_EQ(Clau("TaulaSimbols", "outT.rel"), tvtest::W(dir + "/out_s.dbf"));
    EXPECT_EQ(Clau("EvitaSolapSimbols", "outT.rel"), "1");
    // The three rules share the size 16, so it stays constant while the symbol varies.
    EXPECT_EQ(Clau("MidaSimbolConstant", "outT.rel"), "1");
    EXPECT_EQ(Clau("MidaSimbol", "outT.rel"), "16");
    EXPECT_EQ(Clau("PosicioSimbol", "outT.rel"), "C");
    EXPECT_EQ(Clau("MidaSimbolImpr", "outT.rel"), "WYSIWYG");
    DBFHandle d = DBFOpen((dir + "/out_s.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 2);
    // Column 0 is the value compared with TYPE, column 1 the file name without its extension and
    // column 2 the full path, built from the SLD's folder, a backslash and the name.
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 0), "school.png");
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 1), "school");
    EXPECT_EQ(std::string(DBFReadStringAttribute(d, 0, 2)), tvtest::W(dir) + "\\school.png");
    EXPECT_STREQ(DBFReadStringAttribute(d, 1, 0), "church.png");
    EXPECT_STREQ(DBFReadStringAttribute(d, 1, 1), "church");
    DBFClose(d);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EstilSLD, SymbolsAndSizesByTwoConditions)
{
    // These rules carry no Size element. The sizes come from the literals compared with SIZE, 10
    // and 20, which give the minimum and maximum written with six decimals, while TYPE chooses the
    // symbol.
    std::string regles;
    const char *casos[][2] = {{"school.png", "10"}, {"church.png", "20"}};
    for (auto &c : casos)
        regles += ReglaPnt(Filtre("<ogc:And>" + Igual("TYPE", c[0]) + Igual("SIZE", c[1]) + "</ogc:And>"), Extern(c[0]));
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", regles))), 0) << Caixes();
    EXPECT_EQ(Clau("NomSimbolConstant", "outT.rel"), "0");
    EXPECT_EQ(Clau("MidaSimbolConstant", "outT.rel"), "0");
    // Here the key holds the name of the field; for a single symbol that follows a numeric field,
    // in the next test, the same key holds the field's position as a number.
    EXPECT_EQ(Clau("MidaSimbols_CampQueIndexaMidaSimbol", "outT.rel"), "SIZE");
    EXPECT_EQ(Clau("RadiMinSimbol", "outT.rel"), "10.000000");
    EXPECT_EQ(Clau("RadiMaxSimbol", "outT.rel"), "20.000000");
    DBFHandle d = DBFOpen((dir + "/out_s.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DBFGetRecordCount(d), 2);
    DBFClose(d);
    EXPECT_EQ(Caixes(), "");
}

// The position of a field in the imported layer's table, read by shapelib.
int PosicioCamp(const std::string &dbf, const char *camp)
{
    // A table that cannot be opened gives -100, distinct from the -1 shapelib returns for an
    // unknown field. Both are negative, so one check for zero or more in the caller catches
    // either.
    DBFHandle d = DBFOpen(dbf.c_str(), "rb");
    if (!d) return -100;
    const int i = DBFGetFieldIndex(d, camp);
    DBFClose(d);
    return i;
}

TEST_F(EstilSLD, RadiusAndSymbolSizeFollowAField)
{
    const std::string marca = "<sld:Mark><sld:WellKnownName>circle</sld:WellKnownName></sld:Mark>";
    std::string regles;
    // In each rule the size equals the value of POP, so the radius can be read straight from the
    // field and no table is needed: 4, 8 and 12 give a range of 4 to 12.
    for (const char *m : {"4", "8", "12"})
        regles += ReglaPnt(Filtre(Igual("POP", m)), marca + "<sld:Size>" + m + "</sld:Size>");
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", regles))), 0) << Caixes();
    // The table exists only after the import, so the position is read here. It is used again for
    // out3, which comes from the same source layer.
    const int pop = PosicioCamp(dir + "/outT.dbf", "POP");
    ASSERT_GE(pop, 0);
    EXPECT_EQ(Clau("RadiConstant", "outT.rel"), "0");
    EXPECT_EQ(Clau("CampQueIndexaRadi", "outT.rel"), std::to_string(pop));
    EXPECT_EQ(Clau("RadiMin", "outT.rel"), "4.000000");
    EXPECT_EQ(Clau("RadiMax", "outT.rel"), "12.000000");
    // A property that is not a field of the layer gives no radius.
    std::string altres;
    for (const char *m : {"4", "8"}) altres += ReglaPnt(Filtre(Igual("HEIGHT", m)), marca + "<sld:Size>" + m + "</sld:Size>");
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", altres)), "out2"), 0) << Caixes();
    EXPECT_EQ(Clau("RadiConstant", "out2T.rel"), "(absent)");
    EXPECT_EQ(Clau("CampQueIndexaRadi", "out2T.rel"), "(absent)");
    // Two external graphics on a numeric field: one symbol whose size follows it.
    std::string simbols;
    // The larger size comes first, so the expected range of 2 to 6 proves that the minimum and
    // maximum are computed and not taken from the first and last rules.
    for (const char *m : {"6", "2"})
        simbols += ReglaPnt(Filtre(Igual("POP", m)), Extern("city.png") + "<sld:Size>" + m + "</sld:Size>");
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", simbols)), "out3"), 0) << Caixes();
    EXPECT_EQ(Clau("NomSimbolConstant", "out3T.rel"), "1");
    EXPECT_EQ(Clau("FitxerSimbol", "out3T.rel"), tvtest::W(dir) + "\\city.png");
    EXPECT_EQ(Clau("MidaSimbolConstant", "out3T.rel"), "0");
    EXPECT_EQ(Clau("MidaSimbols_CampQueIndexaMidaSimbol", "out3T.rel"), std::to_string(pop));
    EXPECT_EQ(Clau("RadiMinSimbol", "out3T.rel"), "2.000000");
    EXPECT_EQ(Clau("RadiMaxSimbol", "out3T.rel"), "6.000000");
    EXPECT_EQ(Caixes(), "");
}

namespace {

// Builds a label rule whose text is the NAME property. What goes in resta follows the Font
// element, which lets a case add a fill, a placement or a halo.
std::string ReglaText(const std::string &filtre, const std::string &font, const std::string &resta = "")
{
    return "<sld:Rule>" + filtre + "<sld:TextSymbolizer><sld:Label><ogc:PropertyName>NAME</ogc:PropertyName></sld:Label>" +
           "<sld:Font>" + font + "</sld:Font>" + resta + "</sld:TextSymbolizer></sld:Rule>";
}

} // namespace

TEST_F(EstilSLD, LabelWithOneFontDescription)
{
    // Each case gives the exact description string. A family with a space is quoted and 10.0 loses
    // its decimal; a colour that cannot be read yields no /C part instead of an error. In the
    // third case the rotation of -30 becomes /E300, ten times the angle with the opposite sign,
    // and the halo's white becomes /K255,255,255.
    struct Cas {
        std::string font, resta, smb;
    } casos[] = {
        {Css("font-family", "Arial Narrow") + Css("font-size", "10.0") + Css("font-weight", "bold"),
         "<sld:Fill>#FF0000</sld:Fill>", "/N\"Arial Narrow\"/H10/B900/C255,0,0"},
        {Css("font-size", "12") + Css("font-style", "italic"), "<sld:Fill>notacolour</sld:Fill>", "/H12/I"},
        {Css("font-family", "Arial"),
         "<sld:LabelPlacement><sld:PointPlacement><sld:AnchorPoint><sld:AnchorPointX><ogc:Literal>0.5</ogc:Literal>"
         "</sld:AnchorPointX></sld:AnchorPoint><sld:Displacement><sld:DisplacementX><ogc:Literal>2.50</ogc:Literal>"
         "</sld:DisplacementX><sld:DisplacementY><ogc:Literal>-3</ogc:Literal></sld:DisplacementY></sld:Displacement>"
         "<sld:Rotation><ogc:Literal>-30</ogc:Literal></sld:Rotation></sld:PointPlacement></sld:LabelPlacement>"
         "<sld:Halo><sld:Fill>white</sld:Fill></sld:Halo>",
         "/NArial/K255,255,255/h/E300/X2.5/Y-3"},
    };
    // The counter gives each case its own layer, l0 to l2, so one case cannot pass on keys written
    // by another.
    int i = 0;
    for (const Cas &c : casos) {
        const std::string capa = "l" + std::to_string(i++), rel = capa + "T.rel";
        ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", ReglaText(Filtre(Igual("TYPE", "city")), c.font, c.resta))), capa), 0)
            << Caixes();
        EXPECT_EQ(Clau("Font_Const", rel.c_str()), "1");
        EXPECT_EQ(Clau("Font_UsarTipusFonts", rel.c_str()), "1");
        EXPECT_EQ(Clau("Font_Smb", rel.c_str()), c.smb);
        EXPECT_EQ(Clau("Font_CampText", rel.c_str()), "NAME");
    }
    // Without a filter no label is taken.
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", ReglaText("", casos[0].font, casos[0].resta))), "sense"), 0) << Caixes();
    // The font and fill are those of the first case, which did give a label, so the missing filter
    // alone makes the difference.
    EXPECT_EQ(Clau("Font_CampText", "senseT.rel"), "(absent)");
    EXPECT_EQ(Caixes(), "");
}

TEST_F(EstilSLD, LabelFontsByAttributeGoToAFontTable)
{
    std::string regles;
    // The value 1 appears twice with sizes 10 and 14. The first rule for a value wins: the table
    // gets two records, /H10 for 1 and /H12 for 2, and 14 is dropped.
    const char *casos[][2] = {{"1", "10"}, {"2", "12"}, {"1", "14"}};
    for (auto &c : casos) regles += ReglaText(Filtre(Igual("POP", c[0])), Css("font-size", c[1]));
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", regles))), 0) << Caixes();
    EXPECT_EQ(Clau("Font_Const", "outT.rel"), "0");
    EXPECT_EQ(Clau("Font_TractamentVariable", "outT.rel"), "Categoric");
    EXPECT_EQ(Clau("Font_Paleta", "outT.rel"), tvtest::W(dir + "/out_font.dbf"));
    EXPECT_EQ(Clau("Font_CampTextOQueIndexaColor", "outT.rel"), "POP");
    EXPECT_EQ(Clau("Font_CampText", "outT.rel"), "NAME");
    // The rules have labels but no graphic, and the key then takes -1, a third value besides the 0
    // for a symbol table and the 1 for one symbol.
    EXPECT_EQ(Clau("NomSimbolConstant", "outT.rel"), "-1");
    DBFHandle d = DBFOpen((dir + "/out_font.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 2);
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 0), "1");
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 1), "/H10");
    EXPECT_STREQ(DBFReadStringAttribute(d, 1, 0), "2");
    EXPECT_STREQ(DBFReadStringAttribute(d, 1, 1), "/H12");
    DBFClose(d);
    EXPECT_EQ(Caixes(), "");
}
