// The organisation dialogs resized by the script user ("resize W H"): where each control goes when the window
// grows, the tracking size that keeps it from shrinking below its first size, and the window rectangle kept
// for the next opening. Expected moves are the dialogs' anchoring rules written out for one growth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"
#include "wqx/organism.h"

namespace {

using View = compat::ui::WindowView;

// One opening answered by the script lines; the views the user saw (first, then after each resize).
std::vector<View> ObreRedimensionat(const std::vector<std::string> &guio, const std::function<void()> &obre)
{
    EXPECT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    for (const std::string &l : guio) EXPECT_TRUE(tvtest::User().Queue(l)) << l;
    obre();
    return tvtest::User().windows;
}

void ObreCompletRedimensionat()
{
    DADES_ORGANISME o;
    InicialitzaOrganisme(&o);
    o.role = 2;
    strcpy(o.OrganisationName, "Institut");
    PARAMETRES_ORGANISME_COMPLET p{};
    p.titol = "Organizations";
    p.icones_noves = 1;
    p.mode = MODE_ORGANISME_EDITA;
    p.organisme = &o;
    p.rol_editable = 1;
    DialogBoxParamA(nullptr, DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES, nullptr, ProcDialegDadesOrganismeComplet,
                    reinterpret_cast<LPARAM>(&p));
    AlliberaOrganisme(&o);
}

void ObreLlistaRedimensionada()
{
    uint32_t n = 1;
    auto *organismes = static_cast<DADES_ORGANISME *>(calloc(1, sizeof(DADES_ORGANISME)));
    InicialitzaOrganisme(&organismes[0]);
    organismes[0].role = 2;
    strcpy(organismes[0].OrganisationName, "Institut");
    METADADES_CAPA *md = nullptr;
    PARAMETRES_LLISTA_ORGANISMES p{};
    p.titol = "Metadata";
    p.icones_noves = 1;
    p.n = &n;
    p.organismes = &organismes;
    p.metadades = &md;
    p.tipus_llista = LLISTA_ORGANISMES_CAPA;
    DialogBoxParamA(nullptr, DLG_ORGANISME, nullptr, ProcDialegOrganismes, reinterpret_cast<LPARAM>(&p));
    AlliberaLlistaOrganismes(&organismes, &n);
}

// The text entry dialog, whose frame has a fixed size.
void ObreTextFix()
{
    char *text = nullptr;
    PARAMETRES_NOU_TEXT p{"Talvera", 0, 1189, MODE_NOU_TEXT_AFEGEIX, nullptr, &text};
    DialogBoxParamA(nullptr, DLG_NOU_TEXT, nullptr, ProcDialegNouText, reinterpret_cast<LPARAM>(&p));
    free(text);
}

// How a control's rectangle changed: its left and top moved, its width and height grew.
struct Canvi {
    int id, dreta, avall, ample, alt;
};

RECT RectRedimensionat(const View &v, int id)
{
    const compat::ui::ControlView *c = v.Find(id);
    EXPECT_NE(c, nullptr) << "control " << id;
    return c ? c->rect : RECT{};
}

std::string Size(const View &v)
{
    return std::to_string(v.rect.right - v.rect.left) + " " + std::to_string(v.rect.bottom - v.rect.top);
}

// Every control of the table where it is in the other view.
void MateixosLlocs(const View &v, const View &altra, const std::vector<Canvi> &canvis)
{
    for (const Canvi &k : canvis) {
        const RECT r = RectRedimensionat(v, k.id), a = RectRedimensionat(altra, k.id);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}), std::vector<LONG>({a.left, a.top, a.right, a.bottom}))
            << "control " << k.id;
    }
}

// The window grown by dx by dy from its first size: each control moved and grown as the table says. The next opening comes back at the grown size; a drag
// below the first size stops at it and puts every control back.
void ProvaRedimensiona(const std::function<void()> &obre, int dx, int dy, const std::vector<Canvi> &canvis)
{
    // A drag to nothing stops at the first size, whatever an earlier opening left.
    std::vector<View> a = ObreRedimensionat({"resize 1 1", "escape"}, obre);
    ASSERT_EQ(a.size(), 2u);
    const View &inicial = a[1];
    const int w = inicial.rect.right - inicial.rect.left, h = inicial.rect.bottom - inicial.rect.top;
    ASSERT_GT(w, 0);
    std::vector<View> b = ObreRedimensionat({"resize " + std::to_string(w + dx) + " " + std::to_string(h + dy), "escape"}, obre);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(Size(b[0]), Size(inicial));
    const View &gran = b[1];
    EXPECT_EQ(Size(gran), std::to_string(w + dx) + " " + std::to_string(h + dy));
    for (const Canvi &c : canvis) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        const RECT r0 = RectRedimensionat(inicial, c.id), r1 = RectRedimensionat(gran, c.id);
        EXPECT_EQ(r1.left - r0.left, c.dreta);
        EXPECT_EQ(r1.top - r0.top, c.avall);
        EXPECT_EQ((r1.right - r1.left) - (r0.right - r0.left), c.ample);
        EXPECT_EQ((r1.bottom - r1.top) - (r0.bottom - r0.top), c.alt);
    }

    // The next opening takes the kept rectangle, with its controls where the growth put them.
    std::vector<View> c = ObreRedimensionat({"escape"}, obre);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(Size(c[0]), Size(gran));
    MateixosLlocs(c[0], gran, canvis);
    // Shrinking below the first size stops at it, and every control is back where it was.
    std::vector<View> d = ObreRedimensionat({"resize 1 1", "escape"}, obre);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Size(d[1]), Size(inicial));
    MateixosLlocs(d[1], inicial, canvis);
}

} // namespace

// Grown by 102 by 82 pixels: h = 51, q = 25, three quarters 75, v = 20. Left column wider by h, right column
// right by h, the four contact lists taller by v (each further down by v more than the one above), the
// address's lower fields split at three quarters, the multilingual buttons at the right edge, OK and Cancel
// down by the whole growth.
TEST(OrganisationDialogsResized, TheCompleteDialogsControlsFollowTheirAnchors)
{
    ProvaRedimensiona(ObreCompletRedimensionat, 102, 82,
                      {{1005, 0, 0, 51, 0},   {1009, 0, 0, 51, 0},   {1222, 0, 0, 51, 0},   {1010, 0, 0, 51, 0},
                       {1017, 0, 0, 51, 0},   {1021, 0, 0, 51, 0},   {1030, 0, 0, 51, 0},   {1004, 0, 0, 0, 0},
                       {1016, 0, 0, 0, 0},    {1223, 51, 0, 0, 0},   {1014, 51, 0, 0, 0},   {1031, 51, 0, 0, 0},
                       {1032, 51, 0, 0, 0},   {1034, 51, 0, 0, 0},   {1033, 51, 0, 51, 20}, {1037, 51, 20, 0, 0},
                       {1040, 51, 20, 0, 0},  {1038, 51, 20, 51, 20}, {1042, 51, 40, 51, 40}, {1045, 51, 40, 0, 0},
                       {1044, 51, 40, 51, 20}, {1048, 51, 60, 0, 0},  {1058, 51, 60, 0, 0},  {1049, 51, 60, 25, 0},
                       {1051, 51, 60, 25, 0}, {1052, 75, 60, 0, 0},  {1054, 75, 60, 0, 0},  {1053, 75, 60, 25, 0},
                       {1055, 75, 60, 25, 0}, {1057, 51, 60, 51, 20}, {1061, 51, 82, 0, 0},  {1062, 51, 82, 51, 0},
                       {1065, 51, 82, 51, 0}, {1063, 102, 82, 0, 0}, {1066, 102, 82, 0, 0}, {IDOK, 0, 82, 0, 0},
                       {IDCANCEL, 0, 82, 0, 0}});
}

// The list view takes the whole growth, the column of buttons moves right by it, OK and Cancel down by it.
TEST(OrganisationDialogsResized, TheListDialogsControlsFollowTheirAnchors)
{
    ProvaRedimensiona(ObreLlistaRedimensionada, 90, 70,
                      {{1215, 0, 0, 90, 70},
                       {348, 90, 0, 0, 0},
                       {349, 90, 0, 0, 0},
                       {350, 90, 0, 0, 0},
                       {1220, 90, 0, 0, 0},
                       {1235, 90, 0, 0, 0},
                       {IDOK, 0, 70, 0, 0},
                       {IDCANCEL, 0, 70, 0, 0}});
}

// The line is read as a width and a height; a window without a sizing frame (the text entry dialog) refuses
// the drag, naming why, as a script that does not fit any window stops.
TEST(OrganisationDialogsResized, AFixedDialogRefusesTheDrag)
{
    compat::ui::Action a;
    std::string error;
    ASSERT_TRUE(compat::ui::ParseAction("resize 500 400", &a, &error)) << error;
    EXPECT_EQ(a.kind, compat::ui::Action::Resize);
    EXPECT_EQ(a.cx, 500);
    EXPECT_EQ(a.cy, 400);
    EXPECT_EQ(compat::ui::DescribeAction(a), "resize 500 400");
    for (const char *mal : {"resize", "resize 500", "resize 0 10", "resize 10 x", "resize 10 10 10"})
        EXPECT_FALSE(compat::ui::ParseAction(mal, &a, &error)) << mal;
    EXPECT_EXIT(
        {
            tvtest::OpenMessageTables();
            tvtest::ResetUser();
            tvtest::User().Queue("resize 600 400");
            ObreTextFix();
        },
        ::testing::ExitedWithCode(3), "\"resize 600 400\" does not fit the window .*: the window has no sizing frame");
}
