// The notification file is made only where nothing stood: links are planted with Linux calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "carpeta_recents.h"
#include "general/temporal.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

// A link planted under the next notification names is never followed: the notification goes to a name
// where nothing stood.
TEST(RecentFileLists, TheNotificationNeverFollowsAPlantedLink)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CarpetaRecents c("recents_enllac");
    const std::string victima = tvtest::NewFolder("recents_victima");
    // The names the counter gives next (a name is numbered from where the counter of "EXLQ" stands).
    int seguent = 0;
    for (const COMPTADOR_NOM_UNIC &s : ComptadorsNomsUnics)
        if (_stricmp(s.arrel, "EXLQ") == 0 && _stricmp(s.extensio, ".mse") == 0) seguent = s.comptador;
    if (seguent > 9900) seguent = 0;
    std::vector<std::string> enllacos;
    for (int i = seguent; i < seguent + 5; i++) {
        char nom[32];
        snprintf(nom, sizeof nom, "EXLQ%04d.mse", i);
        enllacos.push_back(c.Linux() + "/" + nom);
        std::filesystem::create_symlink(victima + "/" + nom, enllacos.back());
    }
    const std::string f = c.W() + "\\mapa.img";
    ASSERT_EQ(NotificaFitxerRecent(f.c_str(), -1, nullptr, LLISTA_RECENTS_OBERTS, 1, 0), 0);
    EXPECT_EQ(c.Clau("OPEN_FILE_1", "file"), f);
    EXPECT_TRUE(std::filesystem::is_empty(victima)) << "a link was followed";
    for (const std::string &e : enllacos) EXPECT_TRUE(std::filesystem::is_symlink(e)) << e;
    std::filesystem::remove_all(victima);
}
