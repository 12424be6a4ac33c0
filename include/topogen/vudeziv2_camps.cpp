// The fields of an attribute transfer's result table: the receptor's fields, then the donor's, with the rules
// for equal names (merged definitions, or with a layer letter the two kept apart under lettered names), or the
// fields that a links file lists.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/taulesassoc.h"
#include "topogen/vudeziv2_registres.h"

namespace {

#define GEOTOPO_ID_GRAFIC_TRANSFERENCIA 1
#define GEOTOPO_MAPZ_TRANSFERENCIA 17

bool MateixNomTransferencia(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i])) return false;
    return true;
}

struct CampPlanejat {
    const CAMP_BDXP *base;
    ORIGEN_CAMP_RESULTAT origen;
    std::string nom;
    const CAMP_BDXP *fusio = nullptr; // a donor field merged into this one
    char marca = 0;                   // the letter of its description mark
    bool id_emissor = false;          // the donor's graphic identifier joining under a layer letter
    bool reanomena_alies = false;     // a donor field kept apart from a receptor field of its name
};

bool NomOcupat(const std::vector<CampPlanejat> &camps, const std::string &nom)
{
    for (const CampPlanejat &c : camps)
        if (MateixNomTransferencia(c.nom, nom)) return true;
    return false;
}

// The first free name of the form "Z%03u_%c" with the numbers from primer to 255, or "" when none is.
std::string NomZLliure(const std::vector<CampPlanejat> &camps, unsigned primer, char lletra)
{
    for (unsigned k = primer; k <= 255; k++) {
        char b[16];
        snprintf(b, sizeof b, "Z%0*u_%c", 3, k, lletra);
        if (!NomOcupat(camps, b)) return b;
    }
    return "";
}

// A free name for nom followed by "_" and the letter; the letter of the mark it takes.
std::string NomLletrat(const std::vector<CampPlanejat> &camps, const std::string &nom, char lletra, char *marca)
{
    std::string n = nom + "_" + lletra;
    if (n.size() > 10) n = n.substr(n.size() - 10);
    *marca = lletra;
    if (!NomOcupat(camps, n)) return n;
    if (lletra == 'B')
        for (char c = 'C'; c <= 'Z'; c++) {
            n.back() = c;
            if (!NomOcupat(camps, n)) {
                *marca = c;
                return n;
            }
        }
    const std::string z = NomZLliure(camps, 0, char(lletra - 1));
    if (z.empty()) return n;
    *marca = nom.empty() ? lletra : nom.back();
    return z;
}

// Receptor fields, then the donor's that join, by the rules for equal names and descriptions.
void PlanejaCampsSenseEnllacos(std::vector<CampPlanejat> *camps, const BDXP *emissor, const BDXP *receptor, int lletra,
                               uint32_t opcions)
{
    for (uint32_t i = 0; i < receptor->ncamps; i++) {
        const CAMP_BDXP &c = receptor->Camp[i];
        const int32_t estructural = (i == receptor->IdGrafic || c.TipusCampGeoTopo != 0) ? 1 : 0;
        camps->push_back(CampPlanejat{&c, {-1, int32_t(i), estructural}, c.NomCamp});
    }
    const size_t n_receptor = camps->size();
    for (uint32_t j = 0; j < emissor->ncamps; j++) {
        const CAMP_BDXP &c = emissor->Camp[j];
        const bool es_id = j == emissor->IdGrafic;
        if (es_id) {
            if (!(opcions & TRANSFERENCIA_ID_GRAFIC_EMISSOR)) continue;
        } else if (c.TipusCampGeoTopo != 0 && c.TipusCampGeoTopo != GEOTOPO_ID_GRAFIC_TRANSFERENCIA &&
                   !(c.TipusCampGeoTopo == GEOTOPO_MAPZ_TRANSFERENCIA && (opcions & TRANSFERENCIA_CAMPS_MAPZ)))
            continue;
        const std::string nom = c.NomCamp;
        char marca_emissor = 0;
        bool fet = false;
        for (size_t k = 0; k < n_receptor && !fet; k++) {
            CampPlanejat &r = (*camps)[k];
            if (MateixNomTransferencia(r.nom, nom)) {
                fet = true;
                if (!lletra) {
                    r.fusio = &c;
                    r.origen.CampEmissor = int32_t(j);
                    continue;
                }
                // With a letter both stay: the receptor's under the previous letter, the donor's under this one.
                char marca = 0;
                const std::string propi = r.nom;
                r.nom = NomLletrat(*camps, propi, char(lletra - 1), &marca);
                (*camps)[k].marca = marca;
                CampPlanejat d{&c, {int32_t(j), -1, 0}, ""};
                d.nom = NomLletrat(*camps, nom, char(lletra), &d.marca);
                d.id_emissor = es_id;
                d.reanomena_alies = true;
                camps->push_back(d);
                continue;
            }
            if (!lletra) continue;
            // Equally described fields of two layers say which layer each comes from.
            if (r.base->DescripcioCamp[0][0] && c.DescripcioCamp[0][0] &&
                strcmp(r.base->DescripcioCamp[0], c.DescripcioCamp[0]) == 0) {
                if (!r.marca) r.marca = char(lletra - 1);
                marca_emissor = char(lletra);
            }
            // A field left by the previous layer's transfer under this name and the previous letter.
            if (MateixNomTransferencia(r.nom, nom + "_" + char(lletra - 1))) {
                fet = true;
                CampPlanejat d{&c, {int32_t(j), -1, 0}, nom + "_" + char(lletra)};
                if (NomOcupat(*camps, d.nom)) {
                    const std::string z = NomZLliure(*camps, 1, char(lletra));
                    if (!z.empty()) d.nom = z;
                }
                d.marca = char(lletra);
                d.id_emissor = es_id;
                camps->push_back(d);
            }
        }
        if (fet) continue;
        CampPlanejat d{&c, {int32_t(j), -1, 0}, nom};
        d.marca = marca_emissor;
        d.id_emissor = es_id && lletra;
        camps->push_back(d);
    }
}

std::string RetallaTransferencia(const std::string &s)
{
    const char *blancs = " \t\r\n";
    const size_t a = s.find_first_not_of(blancs);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(blancs) - a + 1);
}

int32_t CercaCampPerNom(const BDXP *t, const std::string &nom)
{
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (MateixNomTransferencia(t->Camp[i].NomCamp, nom)) return int32_t(i);
    return -1;
}

// The fields a links file lists (section BASE_RESULTAT, keys Camp1, Camp2, ... up to the first missing one),
// after the identifier. 0, or 1 after its message.
int PlanejaCampsAmbEnllacos(std::vector<CampPlanejat> *camps, const BDXP *emissor, const BDXP *receptor,
                            const char *enllacos)
{
    const bool id_emissor = emissor->IdGrafic < emissor->ncamps;
    const CAMP_BDXP *id = id_emissor ? &emissor->Camp[emissor->IdGrafic] : &receptor->Camp[receptor->IdGrafic];
    camps->push_back(CampPlanejat{id, {-1, int32_t(receptor->IdGrafic), 1}, id->NomCamp});
    auto FormatIncorrecte = [&]() {
        MostraMissatgeErrorId(128, enllacos);
        return 1;
    };
    for (unsigned k = 1;; k++) {
        const std::string clau = "Camp" + std::to_string(k);
        if (!HiHaClauINI("BASE_RESULTAT", clau.c_str(), enllacos)) {
            if (k == 1)
                MostraMissatgeInformacio((FormataMissatge(128, enllacos) + "\n" + FormataMissatge(7203) + "\n" +
                                          FormataMissatge(510))
                                             .c_str());
            return 0;
        }
        char *llarg = nullptr;
        char curt[1024];
        GPPS_QL("BASE_RESULTAT", clau.c_str(), "", curt, sizeof curt, enllacos, &llarg);
        const std::string valor = llarg ? llarg : curt;
        free(llarg);
        const size_t coma = valor.find(',');
        if (coma == std::string::npos) return FormatIncorrecte();
        const size_t coma2 = valor.find(',', coma + 1);
        std::string nom = RetallaTransferencia(valor.substr(0, coma));
        const std::string nom_r =
            RetallaTransferencia(valor.substr(coma + 1, coma2 == std::string::npos ? std::string::npos : coma2 - coma - 1));
        const std::string nom_e = coma2 == std::string::npos ? "" : RetallaTransferencia(valor.substr(coma2 + 1));
        if (nom.empty() || (nom_r.empty() && nom_e.empty())) return FormatIncorrecte();
        char text[MIDA_NOM_CAMP_BDXP];
        snprintf(text, sizeof text, "%s", nom.c_str());
        if (ComprovaNomCampLlarg(text) != 0) {
            if (!*text) return FormatIncorrecte();
            MostraMissatgeError((FormataMissatge(370) + "\n" + nom).c_str());
            nom = text;
        }
        // Two result fields of one name would make a table that no reader can tell apart.
        if (NomOcupat(*camps, nom)) return FormatIncorrecte();
        const int32_t r = nom_r.empty() ? -1 : CercaCampPerNom(receptor, nom_r);
        if (!nom_r.empty() && r < 0) {
            MostraMissatgeErrorId(7201, nom_r.c_str());
            return 1;
        }
        const int32_t e = nom_e.empty() ? -1 : CercaCampPerNom(emissor, nom_e);
        if (!nom_e.empty() && e < 0) {
            MostraMissatgeErrorId(7202, nom_e.c_str());
            return 1;
        }
        CampPlanejat c{r >= 0 ? &receptor->Camp[r] : &emissor->Camp[e], {e, r, 0}, nom};
        if (r >= 0) {
            c.origen.Estructural = (uint32_t(r) == receptor->IdGrafic || receptor->Camp[r].TipusCampGeoTopo != 0) ? 1 : 0;
            if (e >= 0) c.fusio = &emissor->Camp[e];
        }
        camps->push_back(c);
    }
}

bool AliesUsatTransferencia(const BDXP *r, const char *nom)
{
    for (uint32_t i = 0; i < r->ncamps; i++)
        if (r->Camp[i].visible == CAMP_AMB_TAULES_ASSOCIADES && ExisteixAliesTaulesAssociadesCamp(&r->Camp[i], nullptr, nullptr, nom))
            return true;
    return false;
}

// A donor field kept apart from the receptor's field of its name brings that field's associated tables: their
// aliases get "_2", "_3", ... until no table of the result uses them. 0, or 1 after the internal error.
int ReanomenaAliesTransferencia(BDXP *r, uint32_t k)
{
    CAMP_BDXP &c = r->Camp[k];
    if (c.visible != CAMP_AMB_TAULES_ASSOCIADES) return 0;
    for (uint32_t t = 0; t < c.NTaulesAssociades; t++) {
        BD_TAULA &taula = c.TaulesAssociades[t];
        if (!taula.alies) continue;
        // The table's own alias does not count against it.
        char *propi = taula.alies;
        taula.alies = nullptr;
        const std::string base = propi;
        std::string nom = base;
        for (unsigned n = 2; AliesUsatTransferencia(r, nom.c_str()); n++) {
            if (n > 99999) {
                taula.alies = propi;
                MostraMissatgeErrorId(486, long(__LINE__), "..\\..\\..\\..\\..\\include\\topo\\vudeziv2");
                return 1;
            }
            nom = base + "_" + std::to_string(n);
        }
        if (nom == base) {
            taula.alies = propi;
            continue;
        }
        char *nou = strdup(nom.c_str());
        if (!nou) {
            taula.alies = propi;
            MostraMissatgeErrorId(264);
            return 1;
        }
        free(propi);
        taula.alies = nou;
        // A join alias equal to the former alias follows it.
        if (taula.alies_join && base == taula.alies_join) {
            char *j = strdup(nou);
            if (!j) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            free(taula.alies_join);
            taula.alies_join = j;
        }
    }
    return 0;
}

// The donor identifier joining under a letter: its own mark gives way to "(donor)".
void DescriuIdGraficEmissor(CAMP_BDXP *f)
{
    char *d = f->DescripcioCamp[0];
    const size_t n = strlen(d);
    if (n <= 4) snprintf(d, MIDA_DESCRIPCIO_CAMP_BDXP, "%s", FormataMissatge(371).c_str());
    else d[n - 4] = '\0';
    const std::string afegit = " (" + FormataMissatge(7234) + ")";
    if (strlen(d) + afegit.size() < MIDA_DESCRIPCIO_CAMP_BDXP) strcat(d, afegit.c_str());
}

} // namespace

void MarcaDescripcioCamp(CAMP_BDXP *camp, int lletra)
{
    char *d = camp->DescripcioCamp[0];
    if (!lletra || !*d || strlen(d) + 4 >= MIDA_DESCRIPCIO_CAMP_BDXP) return;
    const size_t n = strlen(d);
    snprintf(d + n, MIDA_DESCRIPCIO_CAMP_BDXP - n, " (%c)", char(lletra));
}

void FusionaDefinicioCamp(CAMP_BDXP *camp, const CAMP_BDXP *emissor)
{
    if (camp->tipus != emissor->tipus) {
        camp->tipus = 'C';
        camp->decimals = 0;
    }
    if (emissor->BytesPerCamp > camp->BytesPerCamp) camp->BytesPerCamp = emissor->BytesPerCamp;
    if (camp->tipus == 'N' && emissor->decimals > camp->decimals) {
        camp->BytesPerCamp += uint32_t(emissor->decimals - camp->decimals);
        camp->decimals = emissor->decimals;
    }
    if (emissor->DescripcioCamp[0][0]) snprintf(camp->DescripcioCamp[0], sizeof camp->DescripcioCamp[0], "%s", emissor->DescripcioCamp[0]);
    if (camp->visible == CAMP_AMAGAT && emissor->visible != CAMP_AMAGAT) camp->visible = CAMP_VISIBLE;
}

int CreaTaulaResultatTransferencia(BDXP **resultat, ORIGEN_CAMP_RESULTAT **origens, const BDXP *emissor,
                                   const BDXP *receptor, const char *enllacos, int lletra, uint32_t opcions)
{
    *resultat = nullptr;
    *origens = nullptr;
    const bool amb_enllacos = enllacos && *enllacos && strcmp(enllacos, "NUL") != 0;
    std::vector<CampPlanejat> camps;
    if (amb_enllacos) {
        if (receptor->IdGrafic >= receptor->ncamps) {
            MostraMissatgeErrorId(359);
            return 1;
        }
        if (PlanejaCampsAmbEnllacos(&camps, emissor, receptor, enllacos)) return 1;
    } else
        PlanejaCampsSenseEnllacos(&camps, emissor, receptor, lletra, opcions);
    // Room for the proximity fields that the table writer may append.
    BDXP *r = CreaBDXP(uint32_t(camps.size()));
    ORIGEN_CAMP_RESULTAT *o =
        static_cast<ORIGEN_CAMP_RESULTAT *>(calloc(camps.size() + 2, sizeof(ORIGEN_CAMP_RESULTAT)));
    if (!r || !o) {
        if (r) AlliberaBDXP(r);
        free(o);
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (size_t k = 0; k < camps.size(); k++) {
        CAMP_BDXP *f = &r->Camp[k];
        AlliberaCampBDXP(f);
        InicialitzaCampBDXP(f);
        if (CopiaCampBDXP(f, camps[k].base)) {
            AlliberaBDXP(r);
            free(o);
            return 1;
        }
        if (camps[k].fusio) FusionaDefinicioCamp(f, camps[k].fusio);
        if (camps[k].nom != f->NomCamp) {
            char descripcio[MIDA_DESCRIPCIO_CAMP_BDXP];
            snprintf(descripcio, sizeof descripcio, "%s", f->DescripcioCamp[0]);
            OmpleCampBDXP(f, camps[k].nom.c_str(), descripcio, f->tipus, f->BytesPerCamp, f->decimals, f->visible);
        }
        MarcaDescripcioCamp(f, camps[k].marca);
        if (camps[k].id_emissor) DescriuIdGraficEmissor(f);
        o[k] = camps[k].origen;
    }
    for (size_t k = 0; k < camps.size(); k++)
        if (camps[k].reanomena_alies && ReanomenaAliesTransferencia(r, uint32_t(k))) {
            AlliberaBDXP(r);
            free(o);
            return 1;
        }
    if (amb_enllacos) r->IdGrafic = 0;
    else {
        r->IdGrafic = receptor->IdGrafic < receptor->ncamps ? receptor->IdGrafic : r->ncamps;
        if ((opcions & TRANSFERENCIA_ID_GRAFIC_EMISSOR) && lletra && r->IdGrafic < r->ncamps) {
            // The receptor's identifier keeps the identifier's own name, the donor's lettered beside it.
            CAMP_BDXP *f = &r->Camp[r->IdGrafic];
            OmpleCampBDXP(f, "ID_GRAFIC", FormataMissatge(371).c_str(), f->tipus, f->BytesPerCamp, f->decimals, f->visible);
        }
    }
    PreparaCapcaleraBDXP(r);
    *resultat = r;
    *origens = o;
    return 0;
}
