// Writing back a layer's table read from REL files that come from outside: the input is split as for the
// table reader (two flag bytes, then two RELs at the first NUL byte) over two fixed DBF tables; the table
// read is written into the REL of a copy of the layer, which is read again. Whatever the RELs hold, the
// writes end, and the handles are released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/odbc_dbf.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"

namespace {

std::string g_folder;

// The working folder goes when the process ends.
struct Neteja {
    ~Neteja()
    {
        if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
    }
} g_neteja;

void Escriu(const std::string &nom, const char *dades, size_t mida)
{
    std::string cami = g_folder + "/" + nom;
    FILE *f = ::fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (mida) fwrite(dades, 1, mida, f);
    fclose(f);
}

// A classical DBF with the given fields (name, type, width) and two records of blanks.
std::string DBF(const char *const *noms, const char *tipus, const uint8_t *amplades, int n)
{
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 126;
    h[2] = 1;
    h[3] = 1;
    h[4] = 2;
    unsigned llarg = 1;
    for (int i = 0; i < n; i++) llarg += amplades[i];
    unsigned cap = 32 * unsigned(n) + 33;
    h[8] = char(cap & 0xFF);
    h[9] = char(cap >> 8);
    h[10] = char(llarg & 0xFF);
    h[11] = char(llarg >> 8);
    std::string s = h;
    for (int i = 0; i < n; i++) {
        std::string d(32, '\0');
        memcpy(&d[0], noms[i], strlen(noms[i]));
        d[11] = tipus[i];
        d[16] = char(amplades[i]);
        s += d;
    }
    s += '\r';
    s += std::string(2 * llarg, ' ');
    s += '\x1a';
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) {
        char tmpl[] = "/tmp/fuzz_rel_escriu_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_folder = tmpl;
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // no boxes: bad input is reported, and the report is not under test
        const char *const noms[] = {"ID_GRAFIC", "CODI", "NOM", "AREA", "LINK"};
        const char tipus[] = {'N', 'C', 'C', 'N', 'C'};
        const uint8_t amplades[] = {5, 4, 20, 10, 30};
        std::string t = DBF(noms, tipus, amplades, 5);
        Escriu("tA.dbf", t.data(), t.size());
        Escriu("cA.dbf", t.data(), t.size());
        Escriu("c.arc", "x", 1);
        Escriu("t.arc", "x", 1);
        std::string d = DBF(noms + 1, tipus + 1, amplades + 1, 2);
        Escriu("d.dbf", d.data(), d.size());
    }
    // Two bytes of flags, so that every flag and this target's own choice (0x200) can be reached.
    int flags = size >= 2 ? data[0] | data[1] << 8 : 0;
    const char *texte = size >= 2 ? (const char *)data + 2 : "";
    size_t resta = size >= 2 ? size - 2 : 0;
    const char *zero = (const char *)memchr(texte, 0, resta);
    size_t primer = zero ? size_t(zero - texte) : resta;
    Escriu("tA.rel", texte, primer);
    if (zero) Escriu("b.rel", zero + 1, resta - primer - 1);
    else Escriu("b.rel", "", 0);

    std::string rel = compat::WindowsPath(g_folder + "/tA.rel");
    BD_TAULA bd;
    ObreTaulaDeCapa(rel.c_str(), &bd, (flags & 0x200) ? nullptr : "m", flags & 0x1F7); // 0x08 is no flag of the reader
    std::string copia = compat::WindowsPath(g_folder + "/cA.rel");
    Escriu("cA.rel", "", 0);
    OblidaFitxerINI(copia.c_str());
    if (bd.TipusBD == BD_DBF && bd.descriptor && DesaRELDeTaula(copia.c_str(), &bd, 0) == 0) {
        BD_TAULA llegida;
        ObreTaulaDeCapa(copia.c_str(), &llegida, "m", 0);
        AlliberaBD(&llegida);
    }
    AlliberaBD(&bd);
    OblidaFitxerINI(copia.c_str());
    // The next input is read afresh: nothing of this one stays in the cache or is written back.
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(compat::WindowsPath(g_folder + "/b.rel").c_str());
    AlliberaCacheINI();
    return 0;
}
