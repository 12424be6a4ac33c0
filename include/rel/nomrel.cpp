// REL file names (module "L_REL_qx").
#include "rel/nomrel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <windows.h>

#include "general/datfitx.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "rel/codisiso.h"
#include "dbf/relcomu.h"
#include "rel/versrel.h"

using namespace relcomu;

namespace {

struct FilaSufix {
    const char *extensio;
    const char *sufix;
};

// In the order of the lookup.
const FilaSufix kSufixos[] = {
    {"img", "I.rel"}, {"gif", "I.rel"}, {"jpg", "J.rel"}, {"jpeg", "J.rel"}, {"png", "G.rel"},
    {"jp2", "2.rel"}, {"j2c", "C.rel"}, {"jpc", "C.rel"}, {"sid", "S.rel"}, {"ecw", "W.rel"},
    {"tif", "F.rel"}, {"tiff", "F.rel"}, {"bmp", "B.rel"}, {"vec", "V.rel"}, {"pnt", "T.rel"},
    {"nod", "N.rel"}, {"arc", "A.rel"}, {"pol", "P.rel"}};

const char *const kSufixosRaster[] = {"I.rel", "J.rel", "G.rel", "2.rel", "C.rel", "S.rel", "W.rel", "F.rel"};

const int kMaxRELsComptats = 200;
const int kMaxRELsLlistats = 15;

char g_nom_rel[MAX_PATH];

const char *SufixDeLletra(char lletra)
{
    switch (toupper((unsigned char)lletra)) {
    case 'T': return "T.rel";
    case 'A': return "A.rel";
    case 'N': return "N.rel";
    case 'P': return "P.rel";
    case 'V': return "V.rel";
    case 'I': return "I.rel";
    case 'J': return "J.rel";
    case 'G': return "G.rel";
    case '2': return "2.rel";
    case 'C': return "C.rel";
    case 'S': return "S.rel";
    case 'W': return "W.rel";
    case 'F': return "F.rel";
    case 'B': return "B.rel";
    default: return nullptr;
    }
}

// The suffix of an extension without its dot, or null.
const char *CercaSufix(const std::string &ext, bool amb_vec_bmp)
{
    if (ext.size() > 8) return nullptr;
    for (const FilaSufix &f : kSufixos)
        if (_stricmp(f.extensio, ext.c_str()) == 0) {
            if (!amb_vec_bmp && (strcmp(f.extensio, "vec") == 0 || strcmp(f.extensio, "bmp") == 0)) return nullptr;
            return f.sufix;
        }
    return nullptr;
}

bool AcabaAmb(const char *nom, const char *sufix)
{
    size_t a = strlen(nom), b = strlen(sufix);
    return a > b && _stricmp(nom + a - b, sufix) == 0;
}

// The band files of a REL as texts; empty when it lists none.
std::vector<std::string> FitxersBandes(const char *rel)
{
    std::vector<std::string> v;
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    if (LlegeixFitxersBandesDeREL(&llista, &n, rel) != 2 && llista) {
        for (uint32_t i = 0; i < n; i++) v.emplace_back(llista[i]);
    }
    free(llista);
    return v;
}

bool DocumentaPerNom(const char *rel, const char *dades)
{
    std::vector<std::string> bandes = FitxersBandes(rel);
    if (bandes.size() == 1 && _stricmp(Extensio(dades).c_str(), "gif") == 0 && Extensio(bandes[0].c_str()) == "img")
        bandes[0].replace(bandes[0].size() - 3, 3, "gif");
    for (const std::string &b : bandes)
        if (_stricmp(b.c_str(), dades) == 0) return true;
    return false;
}

bool DocumentaMateixFitxer(const char *rel, const char *dades)
{
    for (const std::string &b : FitxersBandes(rel))
        if (EsMateixFitxer(b.c_str(), dades, 0, nullptr) == 1) return true;
    return false;
}

bool EsEntradaDeFitxer(const FITXER_TROBAT &t)
{
    return !(t.atributs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

std::string MinusculesASCII(const char *t)
{
    std::string s = t;
    for (char &ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return s;
}

bool EsASCII(const std::string &t)
{
    for (char ch : t)
        if ((unsigned char)ch >= 0x80) return false;
    return true;
}

// The state of one raster search.
struct Cerca {
    const char *dades;
    std::string esperat;
    int opcions;
    std::vector<std::string> trobats; // RELs of the folder that document the file, expected one excluded
    std::string llista;               // the text of the warning of several RELs
    int llistats = 0;
};

} // namespace

// The REL files of the data file's folder, in the order the folder lists them. With `tots`, every entry the
// listing met (folders and hidden files too) goes there by its name in ASCII lower case, and *complet tells
// whether the listing ran to its end (a folder that is not there lists nothing, completely).
static std::vector<std::string> LlistaRELsCarpeta(const std::string &dir, std::unordered_set<std::string> *tots = nullptr,
                                                  bool *complet = nullptr)
{
    std::vector<std::string> noms;
    FITXER_TROBAT t;
    int r = CercaPrimerFitxer((dir + "*.rel").c_str(), &t);
    // Nothing found: the folder holds no REL, or is not there; any other failure says nothing.
    bool acabat = r == 1 || (r == 2 && errno == ENOENT);
    for (; r == 0; r = CercaSeguentFitxer(&t)) {
        if (tots) tots->insert(MinusculesASCII(t.nom));
        if (EsEntradaDeFitxer(t)) noms.emplace_back(t.nom);
        acabat = false;
    }
    if (r == 1) acabat = true;
    TancaCercaFitxer(&t);
    if (complet) *complet = acabat;
    return noms;
}

static std::string CamiRELCarpeta(const std::string &dir, const std::string &nom)
{
    return UneixCami(dir.c_str(), nom.c_str());
}

namespace {

// A file as EsMateixFitxer tells two apart: its absolute, simplified name without regard to case, and what
// it is on disk (volume and file number) when it exists. Two files are one when either matches.
struct Comparable {
    std::string clau;
    bool te_id = false;
    std::tuple<DWORD, DWORD, DWORD> id{};
};

// With amb_id false the file's identity is not looked up (nothing it could be compared with has one).
Comparable FesComparable(const char *cami, bool amb_id = true)
{
    Comparable c;
    if (cami[0] == '<') {
        // Such a name is compared only as it is written (the mark keeps it apart from any real path).
        c.clau = "<";
        for (const char *p = cami; *p; p++) c.clau.push_back(char(tolower((unsigned char)*p)));
        return c;
    }
    char a[MAX_PATH];
    if (!DonaCamiAbsolut(a, cami)) CopiaCadenaAcotada(a, cami, sizeof a);
    SimplificaCami(a);
    SeparadorsABarraInversa(a);
    if (strchr(a, '~')) ExpandeixNomsCurts(a);
    c.clau.reserve(strlen(a));
    for (const char *p = a; *p; p++) c.clau.push_back(char(tolower((unsigned char)*p)));
    if (!amb_id) return c;
    char sistema[MAX_PATH];
    CopiaCadenaAcotada(sistema, cami, sizeof sistema);
    GanxoCami(sistema);
    HANDLE h = CreateFileA(sistema, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION i;
        if (GetFileInformationByHandle(h, &i)) {
            c.te_id = true;
            c.id = {i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow};
        }
        CloseHandle(h);
    }
    return c;
}

// What a search scope knows of one folder: its RELs as listed and, once a search needed them, the bands
// that its raster RELs name, indexed by the files they are.
struct CarpetaREL {
    std::vector<std::string> rels;
    // Every entry named *.rel, in ASCII lower case, when the listing was complete: whether a REL is there
    // is answered from it without asking the system again.
    std::unordered_set<std::string> tots;
    bool complet = false;
    bool indexada = false;
    std::vector<std::string> camins; // the raster RELs, in the order the search takes them up
    std::vector<int> rangs;          // each one's place in kSufixosRaster
    std::unordered_map<std::string, std::vector<uint32_t>> per_clau;
    std::map<std::tuple<DWORD, DWORD, DWORD>, std::vector<uint32_t>> per_id;
};

struct EstatAmbitREL {
    std::unordered_map<std::string, CarpetaREL> carpetes;
    // The folder asked for last, as it was written, and its record (entries of the map stay where they are).
    std::string darrera;
    CarpetaREL *carpeta_darrera = nullptr;
    std::map<const void *, std::shared_ptr<void>> memories;
};

EstatAmbitREL *g_ambit_rel = nullptr;
unsigned g_nivell_ambit_rel = 0;

int RangSufixRaster(const std::string &nom)
{
    for (int k = 0; k < int(sizeof kSufixosRaster / sizeof *kSufixosRaster); k++)
        if (AcabaAmb(nom.c_str(), kSufixosRaster[k])) return k;
    return -1;
}

// The folder as the scope knows it, listed the first time it is asked for.
CarpetaREL &CarpetaDeAmbit(const std::string &dir)
{
    // The files of one folder come one after another: that folder is not folded and hashed again.
    if (g_ambit_rel->carpeta_darrera && dir == g_ambit_rel->darrera) return *g_ambit_rel->carpeta_darrera;
    std::string clau = dir;
    for (char &ch : clau) ch = char(tolower((unsigned char)ch));
    auto it = g_ambit_rel->carpetes.find(clau);
    CarpetaREL *c;
    if (it != g_ambit_rel->carpetes.end()) {
        c = &it->second;
    } else {
        c = &g_ambit_rel->carpetes[clau];
        c->rels = LlistaRELsCarpeta(dir, &c->tots, &c->complet);
    }
    g_ambit_rel->darrera = dir;
    g_ambit_rel->carpeta_darrera = c;
    return *c;
}

// Whether the REL `cami` of folder `dir` is there, from the scope's listing; -1 when the listing cannot
// tell (no scope, an incomplete listing, or a name the system might match otherwise than ASCII case).
int ExisteixRELAmbit(const std::string &dir, const std::string &cami)
{
    if (!g_ambit_rel || cami.size() <= dir.size() || cami.compare(0, dir.size(), dir) != 0) return -1;
    std::string nom = cami.substr(dir.size());
    if (nom.find_first_of("\\/") != std::string::npos || !EsASCII(nom) || !AcabaAmb(nom.c_str(), ".rel")) return -1;
    CarpetaREL &c = CarpetaDeAmbit(dir);
    if (!c.complet) return -1;
    return c.tots.count(MinusculesASCII(nom.c_str())) ? 1 : 0;
}

// Reads each raster REL of the folder once and indexes the files its bands name.
void IndexaCarpeta(CarpetaREL &c, const std::string &dir)
{
    if (c.indexada) return;
    c.indexada = true;
    for (const std::string &nom : c.rels) {
        int rang = RangSufixRaster(nom);
        if (rang < 0) continue;
        uint32_t j = uint32_t(c.camins.size());
        c.camins.push_back(CamiRELCarpeta(dir, nom));
        c.rangs.push_back(rang);
        for (const std::string &b : FitxersBandes(c.camins.back().c_str())) {
            Comparable f = FesComparable(b.c_str());
            std::vector<uint32_t> &v = c.per_clau[f.clau];
            if (v.empty() || v.back() != j) v.push_back(j);
            if (f.te_id) {
                std::vector<uint32_t> &w = c.per_id[f.id];
                if (w.empty() || w.back() != j) w.push_back(j);
            }
        }
    }
}

} // namespace

AmbitCercaREL::AmbitCercaREL()
{
    if (g_nivell_ambit_rel++ == 0) g_ambit_rel = new EstatAmbitREL;
}

std::shared_ptr<void> *AmbitCercaREL::Memoria(const void *clau)
{
    return g_ambit_rel ? &g_ambit_rel->memories[clau] : nullptr;
}

int AmbitCercaREL::ExisteixREL(const char *rel)
{
    if (!rel || !g_ambit_rel) return -1;
    return ExisteixRELAmbit(Directori(rel), rel);
}

AmbitCercaREL::~AmbitCercaREL()
{
    if (--g_nivell_ambit_rel == 0) {
        delete g_ambit_rel;
        g_ambit_rel = nullptr;
    }
}

// The RELs of one suffix among the folder's: 0 ended by a find that stops the search, 1 finished.
static int CercaRELQueDocumentaFitxer(Cerca *c, const std::string &dir, const std::vector<std::string> &rels,
                                      const char *sufix)
{
    for (const std::string &nom : rels) {
        if (!AcabaAmb(nom.c_str(), sufix)) continue;
        std::string cami = CamiRELCarpeta(dir, nom);
        if ((c->opcions & CERCA_REL_TOTS) && EsMateixFitxer(cami.c_str(), c->esperat.c_str(), 0, nullptr) == 1) continue;
        if (!DocumentaMateixFitxer(cami.c_str(), c->dades)) continue;
        c->trobats.push_back(cami);
        if (!(c->opcions & CERCA_REL_TOTS)) return 0;
        c->llista += "\r\n     - " + cami;
        if (++c->llistats >= kMaxRELsLlistats) return 0;
    }
    return 1;
}

// The same search over a folder the scope has indexed: only the RELs whose bands name the file are looked
// at, in the order the search above takes them (suffix, then folder order).
static void CercaRELQueDocumentaFitxerAmbit(Cerca *c, CarpetaREL &carpeta)
{
    // A folder none of whose RELs names a band is answered without opening the file.
    if (carpeta.per_clau.empty() && carpeta.per_id.empty()) return;
    Comparable f = FesComparable(c->dades, !carpeta.per_id.empty());
    std::vector<uint32_t> candidats;
    auto afegeix = [&](const std::vector<uint32_t> *v) {
        if (v) candidats.insert(candidats.end(), v->begin(), v->end());
    };
    auto k = carpeta.per_clau.find(f.clau);
    afegeix(k == carpeta.per_clau.end() ? nullptr : &k->second);
    if (f.te_id) {
        auto i = carpeta.per_id.find(f.id);
        afegeix(i == carpeta.per_id.end() ? nullptr : &i->second);
    }
    std::sort(candidats.begin(), candidats.end(), [&](uint32_t a, uint32_t b) {
        return carpeta.rangs[a] != carpeta.rangs[b] ? carpeta.rangs[a] < carpeta.rangs[b] : a < b;
    });
    candidats.erase(std::unique(candidats.begin(), candidats.end()), candidats.end());
    for (uint32_t j : candidats) {
        const std::string &cami = carpeta.camins[j];
        if ((c->opcions & CERCA_REL_TOTS) && EsMateixFitxer(cami.c_str(), c->esperat.c_str(), 0, nullptr) == 1) continue;
        c->trobats.push_back(cami);
        if (!(c->opcions & CERCA_REL_TOTS)) return;
        c->llista += "\r\n     - " + cami;
        if (++c->llistats >= kMaxRELsLlistats) return;
    }
}

char *DonaNomFitxerREL(const char *dades, char *sufix, int mostra) { return DonaNomFitxerRELCercant(dades, sufix, mostra, 0); }

char *DonaNomFitxerRELCercant(const char *dades, char *sufix_sortida, int mostra, int opcions)
{
    g_nom_rel[0] = 0;
    if (sufix_sortida) sufix_sortida[0] = 0;
    if (!dades) return g_nom_rel;
    const char *sufix = CercaSufix(Extensio(dades), true);
    if (!sufix) {
        if (mostra) MostraMissatgeErrorId(424, dades);
        return g_nom_rel;
    }
    std::string esperat = SenseExtensio(dades) + sufix;
    if (esperat.size() >= MAX_PATH) {
        if (mostra) MostraMissatgeErrorId(41, esperat.c_str());
        return g_nom_rel;
    }
    if (sufix_sortida) strcpy(sufix_sortida, sufix);
    auto Dona = [&](const std::string &s) {
        if (s.size() >= MAX_PATH) {
            g_nom_rel[0] = 0;
            if (sufix_sortida) sufix_sortida[0] = 0;
        } else {
            strcpy(g_nom_rel, s.c_str());
        }
        return g_nom_rel;
    };
    if (!strchr("IJG2CSWF", sufix[0])) return Dona(esperat);

    std::string dir = Directori(dades);
    if (opcions & CERCA_REL_TOTS) {
        int n = 0;
        if (g_ambit_rel) {
            for (const std::string &nom : CarpetaDeAmbit(dir).rels)
                if (n < kMaxRELsComptats && AcabaAmb(nom.c_str(), "I.rel")) n++;
        } else {
            FITXER_TROBAT t;
            for (int r = CercaPrimerFitxer((dir + "*.rel").c_str(), &t); r == 0 && n < kMaxRELsComptats;
                 r = CercaSeguentFitxer(&t))
                if (EsEntradaDeFitxer(t) && AcabaAmb(t.nom, "I.rel")) n++;
            TancaCercaFitxer(&t);
        }
        if (n >= kMaxRELsComptats) {
            std::string q = FormataMissatge(771, kMaxRELsComptats, dir.c_str()) + " " + FormataMissatge(772, dades);
            int r = MostraCaixaMissatge(nullptr, q.c_str(), DonaBannerPrograma(),
                                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO);
            if (r != IDYES) opcions &= ~CERCA_REL_TOTS;
        }
    }
    if (opcions & CERCA_REL_NOM_ESPERAT) return Dona(esperat);

    Cerca c;
    c.dades = dades;
    c.esperat = esperat;
    c.opcions = opcions;
    if (opcions & CERCA_REL_TOTS) c.llista = FormataMissatge(774, dades) + ":\r\n";
    int segons_ambit = ExisteixRELAmbit(dir, esperat);
    bool esperat_existeix = segons_ambit >= 0 ? segons_ambit == 1 : Existeix(esperat.c_str());
    bool esperat_documenta = esperat_existeix && DocumentaPerNom(esperat.c_str(), dades);
    if (esperat_documenta) {
        if (!(opcions & CERCA_REL_TOTS)) return Dona(esperat);
        c.llista += "\r\n     - " + esperat;
        c.llistats = 1;
    }
    if (g_ambit_rel) {
        // Within a scope the folder's RELs were read once, for every raster of the folder.
        CarpetaREL &carpeta = CarpetaDeAmbit(dir);
        IndexaCarpeta(carpeta, dir);
        CercaRELQueDocumentaFitxerAmbit(&c, carpeta);
    } else {
        // The folder is listed once for all the suffixes: a folder of thousands of rasters is walked in memory.
        const std::vector<std::string> rels = LlistaRELsCarpeta(dir);
        for (const char *s : kSufixosRaster)
            if (CercaRELQueDocumentaFitxer(&c, dir, rels, s) == 0) break;
    }

    std::string triat = esperat;
    if (!esperat_documenta) {
        if (!c.trobats.empty()) {
            triat = c.trobats.back();
        } else if (esperat_existeix) {
            std::string nom = SenseExtensio(dades).substr(dir.size());
            // Given the expected REL's own name, the counter goes between the stem and the suffix.
            char *nou = CreaNomFitxerUnic(dir.c_str(), (nom + sufix).c_str(), sufix, 4, 0);
            if (!nou) return Dona("");
            triat = nou;
            free(nou);
            std::string avis = FormataMissatge(805, dades, (nom + sufix).c_str(),
                                               triat.substr(Directori(triat.c_str()).size()).c_str());
            MostraCaixaMissatge(nullptr, avis.c_str(), DonaBannerPrograma(), MB_OK | MB_ICONWARNING, IDOK);
        }
    }
    size_t documentants = c.trobats.size() + (esperat_documenta ? 1 : 0);
    if ((opcions & CERCA_REL_TOTS) && documentants > 1) {
        if (c.llistats >= kMaxRELsLlistats) c.llista += "\r\n     - ...";
        c.llista += "\r\n\r\n" + FormataMissatge(775, triat.c_str()) + " " + Text(510);
        int r = MostraCaixaMissatge(nullptr, c.llista.c_str(), DonaBannerPrograma(),
                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO);
        if (r != IDYES) return Dona("");
    }
    return Dona(triat);
}

const char *DonaSufixRELDExtensio(const char *extensio)
{
    if (!extensio) return "";
    if (*extensio == '.') extensio++;
    const char *s = CercaSufix(extensio, false);
    return s ? s : "";
}

namespace {

// 0 an ordinary REL, 1 a point layer from a table, 2 a geodatabase layer.
int NivellEspecial(const char *rel)
{
    std::string nom = Valor(rel, "METADADES", "hierarchyLevelName", "##CapaFull##");
    if (nom != NomsNivellJerarquic[NIVELL_CAPA_FULL_PNT_DE_TAULA] &&
        nom != NomsNivellJerarquic[NIVELL_CAPA_FULL_DE_GEODATABASE])
        return 0;
    int scope, index;
    if (DonaNivellJerarquic(rel, &scope, &index) != 0 || scope != MD_SCOPE_DATASET) return 0;
    if (index == NIVELL_CAPA_FULL_PNT_DE_TAULA) return 1;
    if (index == NIVELL_CAPA_FULL_DE_GEODATABASE) return 2;
    return 0;
}

char g_extensio[8];

} // namespace

const char *DonaSufixRELDeNomREL(const char *rel, int mostra)
{
    if (!rel) return nullptr;
    switch (NivellEspecial(rel)) {
    case 1: return "T.rel";
    case 2: return nullptr;
    default: break;
    }
    std::string arrel = SenseExtensio(rel);
    const char *s = arrel.empty() ? nullptr : SufixDeLletra(arrel.back());
    if (!s && mostra) MostraMissatgeErrorId(41, rel);
    return s;
}

const char *DonaExtensioDeNomREL(const char *rel, int mostra)
{
    if (!rel) return nullptr;
    switch (NivellEspecial(rel)) {
    case 1: return ".pnt";
    case 2: return nullptr;
    default: break;
    }
    std::string arrel = SenseExtensio(rel);
    const char *s = arrel.empty() ? nullptr : SufixDeLletra(arrel.back());
    if (!s) {
        if (mostra) MostraMissatgeErrorId(41, rel);
        return nullptr;
    }
    const char *e = nullptr;
    switch (s[0]) {
    case 'T': e = ".pnt"; break;
    case 'A': e = ".arc"; break;
    case 'N': e = ".nod"; break;
    case 'P': e = ".pol"; break;
    case 'V': e = ".vec"; break;
    case 'I': e = ".img"; break;
    case 'J': e = ".jpg"; break;
    case 'G': e = ".png"; break;
    case '2': e = ".jp2"; break;
    case 'C': {
        std::string j2c = arrel.substr(0, arrel.size() - 1) + ".j2c";
        e = Existeix(j2c.c_str()) ? ".j2c" : ".jpc";
        break;
    }
    case 'S': e = ".sid"; break;
    case 'W': e = ".ecw"; break;
    case 'F': e = ".tiff"; break;
    case 'B': e = ".bmp"; break;
    default: break;
    }
    strcpy(g_extensio, e);
    return g_extensio;
}

int LlegeixFitxersBandesDeREL(NOM_FITXER_REL **llista, uint32_t *n, const char *rel)
{
    std::vector<std::string> noms;
    int resultat = 0;
    std::string nom_capa = Valor(rel, "ATTRIBUTE_DATA", "NomFitxer");
    std::string via = ValorRetallat(rel, "ATTRIBUTE_DATA", "via");
    if (_stricmp(via.c_str(), "SDE") == 0) {
        noms.push_back(EsTextBlanc(nom_capa) ? SenseExtensio(rel) + ".sds" : nom_capa);
        resultat = 1;
    } else {
        std::string index = Valor(rel, "ATTRIBUTE_DATA", "IndexsNomsCamps");
        // The bands' files are joined to the REL's folder, found once.
        const std::string dir = Directori(rel);
        size_t p = 0;
        while (p <= index.size()) {
            size_t q = index.find(',', p);
            if (q == std::string::npos) q = index.size();
            std::string nom = RetallaBlancsISaltsFinals(index.substr(p, q - p));
            p = q + 1;
            if (nom.empty()) continue;
            std::string valor = ValorRetallat(rel, "ATTRIBUTE_DATA", ("NomCamp_" + nom).c_str());
            if (valor.empty()) continue;
            std::string seccio = "ATTRIBUTE_DATA:" + valor;
            std::string fitxer = RetallaBlancsISaltsFinals(Valor(rel, seccio.c_str(), "NomFitxer", nom_capa.c_str()));
            if (fitxer.empty()) continue;
            if (fitxer[0] == '*' || fitxer[0] == '?') {
                noms.push_back(fitxer);
                continue;
            }
            std::string cami;
            if (ComposaCamiCopia(dir.c_str(), fitxer.c_str(), false, &cami)) noms.push_back(cami);
        }
        if (noms.empty()) {
            std::string arrel = SenseExtensio(rel);
            resultat = 1;
            if (!arrel.empty()) {
                char lletra = char(toupper((unsigned char)arrel.back()));
                std::string cap = arrel.substr(0, arrel.size() - 1);
                std::string r = arrel;
                switch (lletra) {
                case 'I': r = cap + ".img"; break;
                case 'J': r = Existeix((cap + ".jpg").c_str()) ? cap + ".jpg" : cap + ".jpeg"; break;
                case 'G': r = cap + ".png"; break;
                case '2': r = cap + ".jp2"; break;
                case 'C': r = cap + ".j2c"; break;
                case 'S': r = cap + ".sid"; break;
                case 'B': r = cap + ".bmp"; break;
                case 'W': r = cap + ".ecw"; break;
                case 'F': r = Existeix((cap + ".tiff").c_str()) ? cap + ".tiff" : cap + ".tif"; break;
                default: break;
                }
                noms.push_back(r);
            }
        }
    }
    NOM_FITXER_REL *v = (NOM_FITXER_REL *)calloc(noms.size() ? noms.size() : 1, sizeof(NOM_FITXER_REL));
    if (!v) {
        MostraMissatgeErrorId(264);
        if (llista) *llista = nullptr;
        if (n) *n = 0;
        return 2;
    }
    uint32_t k = 0;
    for (const std::string &s : noms)
        if (s.size() < MAX_PATH) strcpy(v[k++], s.c_str());
    if (llista) *llista = v;
    else free(v);
    if (n) *n = k;
    return resultat;
}

namespace {

// The first value of a line of an IDRISI documentation file that begins with the key ("" when none).
bool ValorDoc(const std::string &doc, const char *clau, std::string *valor)
{
    FILE *f = ObreFitxer(doc.c_str(), "rt");
    if (!f) return false;
    char linia[1024];
    bool trobat = false;
    size_t lc = strlen(clau);
    while (fgets(linia, sizeof linia, f)) {
        if (_strnicmp(linia, clau, lc) != 0) continue;
        const char *p = strchr(linia + lc, ':');
        *valor = RetallaBlancsISaltsFinals(p ? p + 1 : linia + lc);
        trobat = true;
        break;
    }
    fclose(f);
    return trobat;
}

bool UnitatsEquivalents(const std::string &a, const std::string &b)
{
    auto norm = [](const std::string &s) {
        std::string t = RetallaBlancsISaltsFinals(s);
        return _stricmp(t.c_str(), "unknown") == 0 ? std::string() : t;
    };
    return _stricmp(norm(a).c_str(), norm(b).c_str()) == 0;
}

} // namespace

NOM_FITXER_REL *LlistaFitxersDadesDeREL(char *rel, char *extensio_sortida, NOM_FITXER_REL **llista, uint32_t *n,
                                        int flags)
{
    if (llista) *llista = nullptr;
    if (n) *n = 0;
    if (extensio_sortida) extensio_sortida[0] = 0;
    if (!rel) return nullptr;
    const char *e = DonaExtensioDeNomREL(rel, 1);
    if (!e) return nullptr;
    std::string ext = e;
    if (extensio_sortida) strcpy(extensio_sortida, ext.c_str());
    std::vector<std::string> noms;
    static const char *const raster[] = {".img", ".jpg", ".jpeg", ".png", ".jp2", ".j2c", ".jpc",
                                         ".sid", ".ecw", ".tif", ".tiff", ".gif"};
    bool es_raster = false;
    for (const char *r : raster)
        if (_stricmp(r, ext.c_str()) == 0) es_raster = true;
    if (es_raster && Existeix(rel)) noms = FitxersBandes(rel);

    std::string arrel = SenseExtensio(rel);
    if (!arrel.empty()) arrel.pop_back();
    if (noms.empty() && (flags & LLISTA_REL_CERCA_DIRECTORI) && !EsVersioREL4(rel) &&
        !((flags & LLISTA_REL_IDRISI) && arrel.empty())) {
        std::string stem = arrel;
        std::string referencia;
        if (flags & LLISTA_REL_IDRISI) {
            if (_stricmp(ext.c_str(), ".img") == 0) referencia = stem + ".doc";
            if (!stem.empty()) stem.pop_back(); // the band digit
        }
        std::string exclos = stem + ext;
        std::string dir = Directori(rel);
        std::string base = stem.substr(dir.size());
        std::string patro = stem + "*" + ext;
        FITXER_TROBAT t;
        for (int r = CercaPrimerFitxer(patro.c_str(), &t); r == 0; r = CercaSeguentFitxer(&t)) {
            if (!EsEntradaDeFitxer(t)) continue;
            std::string cami = dir + t.nom;
            if (_stricmp(cami.c_str(), exclos.c_str()) == 0) continue;
            // The pattern is matched again here: the folder walk may be looser than the pattern.
            if (_strnicmp(t.nom, base.c_str(), base.size()) != 0 || !AcabaAmb(t.nom, ext.c_str())) continue;
            noms.push_back(cami);
        }
        TancaCercaFitxer(&t);
        if (_stricmp(ext.c_str(), ".img") == 0 && noms.size() > 1) {
            std::string ref_sis, ref_unit, ref_fitxer;
            bool te_ref = false;
            if (Existeix(referencia.c_str()) && ValorDoc(referencia, "ref. system", &ref_sis) &&
                ValorDoc(referencia, "ref. units", &ref_unit)) {
                te_ref = true;
                ref_fitxer = referencia;
            }
            std::vector<std::string> guardats;
            for (const std::string &b : noms) {
                std::string doc = SenseExtensio(b.c_str()) + ".doc", sis, unit;
                if (!ValorDoc(doc, "ref. system", &sis) || !ValorDoc(doc, "ref. units", &unit)) continue;
                if (!te_ref) {
                    ref_sis = sis;
                    ref_unit = unit;
                    ref_fitxer = doc;
                    te_ref = true;
                    guardats.push_back(b);
                    continue;
                }
                int id = 0;
                std::string a, bb;
                if (_stricmp(ref_sis.c_str(), sis.c_str()) != 0) {
                    id = 7056;
                    a = ref_sis;
                    bb = sis;
                } else if (!UnitatsEquivalents(ref_unit, unit)) {
                    id = 7057;
                    a = ref_unit;
                    bb = unit;
                }
                if (!id) {
                    guardats.push_back(b);
                } else if (flags & LLISTA_REL_AVISA_BANDES) {
                    std::string m = FormataMissatge(uint16_t(id), a.c_str(), bb.c_str(),
                                                    ref_fitxer.empty() ? "?" : ref_fitxer.c_str(), doc.c_str()) +
                                    ".\n" + Text(528);
                    MostraMissatgeInformacio(m.c_str());
                }
            }
            noms = guardats;
            if ((flags & LLISTA_REL_IDRISI) && noms.size() > 1) {
                std::string r = rel;
                size_t s = r.size() - 5; // the character before the suffix letter and ".rel"
                if (s >= 1) {
                    r.erase(s - 1, 1);
                    strcpy(rel, r.c_str());
                }
            }
        }
    }
    if (noms.empty()) noms.push_back(arrel + ext);
    NOM_FITXER_REL *v = (NOM_FITXER_REL *)calloc(noms.size(), sizeof(NOM_FITXER_REL));
    if (!v) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    uint32_t k = 0;
    for (const std::string &s : noms)
        if (s.size() < MAX_PATH) strcpy(v[k++], s.c_str());
    if (llista) *llista = v;
    if (n) *n = k;
    return v;
}
