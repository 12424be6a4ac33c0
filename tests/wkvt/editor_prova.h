// Opening the text editor from a test: message tables, the test user's queue, and the texts it leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "testenv.h"
#include "wkvt/edplahtm.h"

namespace editorprova {

inline void ComencaEditor()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
#ifdef _WIN32
    // The host program loads the rich-edit library; the editor does not.
    ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
#endif
    tvtest::ResetUser();
    tvtest::User().Clear();
}

inline void CuaEditor(const std::vector<std::string> &linies)
{
    for (const std::string &l : linies) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

inline std::string EditaForma(const char *text, uint32_t opcions)
{
    char *p = PreparaTextPerEditar(text, opcions);
    std::string s = p ? p : "<null>";
    free(p);
    return s;
}

inline std::string DesaForma(const char *text, uint32_t opcions)
{
    char *p = PreparaTextPerDesar(text, opcions);
    std::string s = p ? p : "<null>";
    free(p);
    return s;
}

// Runs the editor on a heap copy of the text; the text and options it leaves.
struct EditorObert {
    INT_PTR resultat = 0;
    std::string text;
    uint32_t opcions = 0;
};
inline EditorObert ObreEditor(const char *text, uint32_t opcions)
{
    char *copia = text ? strdup(text) : nullptr;
    PARAMETRES_TEXT_PLA_O_HTM p{&copia, opcions, "Comments", nullptr};
    EditorObert r;
    r.resultat = DialogBoxParamA(nullptr, DLG_TEXT_PLA_O_HTM, nullptr, ProcDialegTextPlaOHTM, reinterpret_cast<LPARAM>(&p));
    r.text = copia ? copia : "<null>";
    r.opcions = p.opcions;
    free(copia);
    return r;
}

inline const compat::ui::ControlView *ControlEditor(int id)
{
    return tvtest::User().windows.empty() ? nullptr : tvtest::User().windows.at(0).Find(id);
}

} // namespace editorprova
