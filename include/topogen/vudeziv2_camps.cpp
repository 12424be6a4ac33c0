// The fields of an attribute transfer's result table: the receptor's fields, then the donor's, with the rules
// for equal names (merged definitions, or with a layer letter the two kept apart under lettered names).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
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
};

bool NomOcupat(const std::vector<CampPlanejat> &camps, const std::string &nom)
{
    for (const CampPlanejat &c : camps)
        if (MateixNomTransferencia(c.nom, nom)) return true;
    return false;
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
    for (unsigned k = 0; k <= 255; k++) {
        char b[16];
        snprintf(b, sizeof b, "Z%0*u_%c", 3, k, char(lletra - 1));
        if (!NomOcupat(camps, b)) {
            *marca = nom.empty() ? lletra : nom.back();
            return b;
        }
    }
    return n;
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
    if (enllacos && *enllacos && strcmp(enllacos, "NUL") != 0) {
        // The field list of a links file is not offered by this build.
        MostraNoDisponibleEncara("BASE_RESULTAT");
        return 1;
    }
    std::vector<CampPlanejat> camps;
    for (uint32_t i = 0; i < receptor->ncamps; i++) {
        const CAMP_BDXP &c = receptor->Camp[i];
        const int32_t estructural = (i == receptor->IdGrafic || c.TipusCampGeoTopo != 0) ? 1 : 0;
        camps.push_back(CampPlanejat{&c, {-1, int32_t(i), estructural}, c.NomCamp});
    }
    const size_t n_receptor = camps.size();
    for (uint32_t j = 0; j < emissor->ncamps; j++) {
        const CAMP_BDXP &c = emissor->Camp[j];
        if (j == emissor->IdGrafic) {
            if (!(opcions & TRANSFERENCIA_ID_GRAFIC_EMISSOR)) continue;
        } else if (c.TipusCampGeoTopo != 0 && c.TipusCampGeoTopo != GEOTOPO_ID_GRAFIC_TRANSFERENCIA &&
                   !(c.TipusCampGeoTopo == GEOTOPO_MAPZ_TRANSFERENCIA && (opcions & TRANSFERENCIA_CAMPS_MAPZ)))
            continue;
        size_t igual = n_receptor;
        for (size_t k = 0; k < n_receptor && igual == n_receptor; k++)
            if (MateixNomTransferencia(camps[k].nom, c.NomCamp)) igual = k;
        if (igual == n_receptor) {
            camps.push_back(CampPlanejat{&c, {int32_t(j), -1, 0}, c.NomCamp});
            continue;
        }
        if (!lletra) {
            camps[igual].fusio = &c;
            camps[igual].origen.CampEmissor = int32_t(j);
            continue;
        }
        // With a letter both stay: the receptor's under the previous letter, the donor's under this one.
        const std::string nom = c.NomCamp;
        char marca = 0;
        const std::string propi = camps[igual].nom;
        camps[igual].nom = NomLletrat(camps, propi, char(lletra - 1), &marca);
        camps[igual].marca = marca;
        CampPlanejat d{&c, {int32_t(j), -1, 0}, ""};
        d.nom = NomLletrat(camps, nom, char(lletra), &d.marca);
        camps.push_back(d);
    }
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
        o[k] = camps[k].origen;
    }
    r->IdGrafic = receptor->IdGrafic < receptor->ncamps ? receptor->IdGrafic : r->ncamps;
    PreparaCapcaleraBDXP(r);
    *resultat = r;
    *origens = o;
    return 0;
}
