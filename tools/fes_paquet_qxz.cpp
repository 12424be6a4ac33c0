// Writes an old-container package ("QXZ 1.0") from a list of files: the installer's embedded package and
// test media are made with it at build time.
//
//   fes_paquet_qxz OUTPUT.qxz [-N] FILE[=NAME]... [@LIST]
//
// NAME is the member's path in the package (default: the file's name); a LIST file holds one
// "FILE[=NAME]" a line. -1 .. -9 choose the compression level (default 9). Member names are plain
// relative paths (no "." or ".." step, no empty step, no drive or stream, no device name, no final
// separator), so that they land inside the folder they are extracted into. The package is written beside
// OUTPUT and put in its place once whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "compat/paths.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "us_eina.h"
#include "vector/enllac_capes.h"

namespace {

struct Membre {
    std::string fitxer; // Linux path
    std::string nom;    // name in the package, Windows-1252
};

char *Copia(const std::string &s)
{
    char *t = static_cast<char *>(std::malloc(s.size() + 1));
    if (!t) {
        std::fprintf(stderr, "fes_paquet_qxz: out of memory\n");
        std::exit(1);
    }
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Where the message tables are: the source tree's res/ folder, or TALVERA_RES when set.
void ObreTaules()
{
    const char *res = std::getenv("TALVERA_RES");
    std::string carpeta = res && *res ? res : TALVERA_SOURCE_DIR "/res";
    std::string programa = compat::WindowsPath(carpeta + "/inst_qx10.exe");
    if (IniciaStb(programa.c_str(), 13) == 0) CanviaIdiomaStb(IDIOMA_ANGLES);
}

// A source whose Linux path the product's code page cannot name is read through a copy that it can.
struct Copies {
    std::filesystem::path carpeta;
    int n = 0;
    std::string Legible(const std::string &fitxer)
    {
        // Compared as paths: on Windows both separators name the same file.
        if (std::filesystem::path(compat::LinuxPath(compat::WindowsPath(fitxer))) == std::filesystem::path(fitxer))
            return fitxer;
        std::error_code ec;
        if (carpeta.empty()) {
            std::filesystem::path base = std::filesystem::temp_directory_path(ec);
            if (ec) return fitxer;
            std::random_device aleatori;
            for (int intent = 0; intent < 100 && carpeta.empty(); intent++) {
                std::filesystem::path c = base / ("fes_paquet_qxz_" + std::to_string(aleatori()));
                if (!std::filesystem::create_directory(c, ec)) continue;
                std::filesystem::permissions(c, std::filesystem::perms::owner_all, ec); // private, as mkdtemp's
                carpeta = c;
            }
            if (carpeta.empty()) return fitxer;
        }
        std::filesystem::path copia = carpeta / std::to_string(n++);
        if (!std::filesystem::copy_file(fitxer, copia, ec)) return fitxer;
        std::filesystem::last_write_time(copia, std::filesystem::last_write_time(fitxer, ec), ec);
        return copia.string();
    }
    ~Copies()
    {
        std::error_code ec;
        if (!carpeta.empty()) std::filesystem::remove_all(carpeta, ec);
    }
};

bool Afegeix(const std::string &arg, std::vector<Membre> &membres)
{
    size_t igual = arg.find('=');
    Membre m;
    m.fitxer = arg.substr(0, igual);
    if (igual != std::string::npos) {
        m.nom = compat::Cp1252FromUtf8(arg.substr(igual + 1));
    } else {
        size_t barra = m.fitxer.find_last_of('/');
        m.nom = compat::Cp1252FromUtf8(barra == std::string::npos ? m.fitxer : m.fitxer.substr(barra + 1));
    }
    if (!EsNomMembreSimpleQXZ(m.nom.c_str())) {
        std::fprintf(stderr, "fes_paquet_qxz: the member name '%s' must be a relative path inside the package\n",
                     arg.c_str());
        return false;
    }
    membres.push_back(m);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    EnllacaCapes();
    const char us[] = "usage: fes_paquet_qxz OUTPUT.qxz [-N] FILE[=NAME]... [@LIST]\n";
    // -1 .. -9, the compression level, is its one option.
    auto nivell_valid = [](const char *a) { return a[1] >= '1' && a[1] <= '9' && a[2] == 0; };
    if (einaus::DemanaUs(argc, argv, us, argc, nivell_valid)) return 2;
    if (argc < 3) {
        std::fputs(us, stderr);
        return 2;
    }
    // A tool of the build shows no boxes (on Windows one would wait for a click): their texts go to the
    // error output.
    ModeMut = 1;
    ActivaRecollidaTexts(1);
    int nivell = 9;
    std::vector<Membre> membres;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() == 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '9') {
            nivell = a[1] - '0';
        } else if (a[0] == '@') {
            std::ifstream llista(a.substr(1));
            if (!llista) {
                std::fprintf(stderr, "fes_paquet_qxz: cannot open the list %s\n", a.c_str() + 1);
                return 1;
            }
            std::string linia;
            while (std::getline(llista, linia)) {
                while (!linia.empty() && (linia.back() == '\r' || linia.back() == ' ')) linia.pop_back();
                if (!linia.empty() && linia[0] != '#' && !Afegeix(linia, membres)) return 1;
            }
        } else if (!Afegeix(a, membres)) {
            return 1;
        }
    }

    // The library reports through the message tables; names are checked before they are loaded.
    ObreTaules();
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 1;
    d->versio_menor = 0;
    d->capacitat = uint32_t(membres.size());
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(membres.size() + 1, sizeof(ENTRADA_QXZ)));
    std::string treball = std::string(argv[1]) + ".tmp";
    std::string sortida = compat::WindowsPath(treball);
    FILE *f = ObreFitxerQXZ(sortida.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "fes_paquet_qxz: cannot create %s\n", argv[1]);
        AlliberaDirectoriQXZ(d);
        return 1;
    }
    int resultat = 0;
    Copies copies;
    std::fseek(f, 16, SEEK_SET); // the 1.0 header is written last, with the directory's offset
    for (const Membre &m : membres) {
        ENTRADA_QXZ &e = d->entrades[d->n_entrades];
        e.cami_disc = Copia(compat::WindowsPath(copies.Legible(m.fitxer)));
        e.cami_paquet = Copia(m.nom);
        e.tipus_ubicacio = UBICACIO_QXZ_CAMI;
        LlegeixDataIAtributsEntradaQXZ(&e);
        if (AfegeixFitxerQXZ(&e, f, nivell, nullptr, nullptr) != 0) {
            if (char *textos = TreuTextsRecollits()) {
                std::fprintf(stderr, "%s\n", textos);
                AlliberaText(&textos);
            }
            std::fprintf(stderr, "fes_paquet_qxz: cannot add %s\n", m.fitxer.c_str());
            resultat = 1;
            break;
        }
        d->n_entrades++;
    }
    if (resultat == 0 && EscriuDirectoriQXZ(f, d) != 0) {
        std::fprintf(stderr, "fes_paquet_qxz: cannot write the directory of %s\n", argv[1]);
        resultat = 1;
    }
    if (std::fclose(f) != 0) resultat = 1;
    AlliberaDirectoriQXZ(d);
    std::error_code ec; // filesystem's rename replaces an older package on Windows too
    if (resultat == 0 && (std::filesystem::rename(treball, argv[1], ec), ec)) {
        std::fprintf(stderr, "fes_paquet_qxz: cannot write %s\n", argv[1]);
        resultat = 1;
    }
    if (resultat != 0) std::remove(treball.c_str());
    return resultat;
}
