// Associated tables and join aliases (module "odbc_dbf").
#include "rel/taulesassoc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/missatge.h"
#include "general/stb.h"

namespace {

const char kModul[] = "odbc_dbf";

void ErrorIntern(long linia) { MostraMissatgeErrorId(486, linia, kModul); }

BDXP *BDXPDe(const BD_TAULA *bd) { return bd && bd->TipusBD == BD_DBF ? (BDXP *)bd->descriptor : nullptr; }

// Letters and digits stay, any other character becomes '_'.
void NomesLletresIDigits(std::string &s)
{
    for (char &c : s)
        if (!isalnum((unsigned char)c) || (unsigned char)c > 127) c = '_';
}

void PosaText(char **desti, const std::string &text, bool *ok)
{
    char *c = strdup(text.c_str());
    if (!c) {
        *ok = false;
        return;
    }
    free(*desti);
    *desti = c;
}

} // namespace

void MostraNoDisponibleEncara(const char *operacio)
{
    std::string t = FormataText("%s (%s)", stb(0, 508, IDIOMA_ACTUAL), operacio ? operacio : "");
    MostraMissatgeError(t.c_str());
}

int AfegeixTaulaAssociadaCamp(BD_TAULA *taula, uint32_t r, CAMP_BDXP *camp, void *camp_odbc, void *banda)
{
    if (!taula) return 1;
    if (!camp) {
        if (camp_odbc || banda) MostraNoDisponibleEncara("AfegeixTaulaAssociadaCamp");
        return 1;
    }
    if (taula->TipusBD != BD_DBF) {
        MostraNoDisponibleEncara("AfegeixTaulaAssociadaCamp");
        return 1;
    }
    uint32_t n = camp->NTaulesAssociades;
    BD_TAULA *v;
    if (n != 0 && camp->TaulesAssociades) {
        v = (BD_TAULA *)realloc(camp->TaulesAssociades, (size_t(n) + 1) * sizeof(BD_TAULA));
    } else {
        n = 0;
        v = (BD_TAULA *)malloc(sizeof(BD_TAULA));
    }
    if (!v) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    camp->TaulesAssociades = v;
    camp->NTaulesAssociades = n;
    camp->visible = CAMP_AMB_TAULES_ASSOCIADES;
    BD_TAULA *element = &v[n];
    *element = *taula;
    BDXP *b = BDXPDe(element);
    if (b) {
        b->CampRelacional = r;
        // Only a table described by the parent's REL takes the parent field's documentation.
        if (!element->NomREL && r < b->ncamps && b->Camp) {
            CAMP_BDXP *cr = &b->Camp[r];
            if (camp->DefinicioURL) {
                char *u = strdup(camp->DefinicioURL);
                if (!u) {
                    MostraMissatgeErrorId(264);
                    return 1; // count unchanged: the element is not counted
                }
                free(cr->DefinicioURL);
                cr->DefinicioURL = u;
            }
            for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) {
                strncpy(cr->DescripcioCamp[l], camp->DescripcioCamp[l], MIDA_DESCRIPCIO_CAMP_BDXP - 1);
                cr->DescripcioCamp[l][MIDA_DESCRIPCIO_CAMP_BDXP - 1] = 0;
            }
        }
    }
    camp->NTaulesAssociades = n + 1;
    return 0;
}

void *CercaCampPareDeTaula(const BD_TAULA *bd, const void *descriptor, uint8_t *tipus_camp)
{
    BDXP *b = BDXPDe(bd);
    if (!b || !descriptor) return nullptr;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        CAMP_BDXP *c = &b->Camp[i];
        if (c->visible != CAMP_AMB_TAULES_ASSOCIADES || !c->TaulesAssociades) continue;
        for (uint32_t j = 0; j < c->NTaulesAssociades; j++)
            if (c->TaulesAssociades[j].descriptor == descriptor) {
                if (tipus_camp) *tipus_camp = 1;
                return c;
            }
        for (uint32_t j = 0; j < c->NTaulesAssociades; j++) {
            void *r = CercaCampPareDeTaula(&c->TaulesAssociades[j], descriptor, tipus_camp);
            if (r) return r;
        }
    }
    return nullptr;
}

void *CercaTaulaDeRegistreCamp(const BD_TAULA *bd, const void *registre)
{
    BDXP *b = BDXPDe(bd);
    if (!b || !registre) return nullptr;
    for (uint32_t i = 0; i < b->ncamps; i++)
        if (&b->Camp[i] == registre) return bd->descriptor;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        CAMP_BDXP *c = &b->Camp[i];
        if (c->visible != CAMP_AMB_TAULES_ASSOCIADES || !c->TaulesAssociades) continue;
        for (uint32_t j = 0; j < c->NTaulesAssociades; j++) {
            void *r = CercaTaulaDeRegistreCamp(&c->TaulesAssociades[j], registre);
            if (r) return r;
        }
    }
    return nullptr;
}

int TreuTaulaAssociadaCamp(BD_TAULA *arrel, BD_TAULA *taula)
{
    if (arrel == taula) return 2;
    if (!arrel || !taula) return 1;
    uint8_t tipus = 0;
    CAMP_BDXP *c = (CAMP_BDXP *)CercaCampPareDeTaula(arrel, taula->descriptor, &tipus);
    if (!c || c->NTaulesAssociades == 0) {
        ErrorIntern(__LINE__);
        return 1;
    }
    uint32_t n = c->NTaulesAssociades, k = n;
    for (uint32_t j = 0; j < n; j++)
        if (&c->TaulesAssociades[j] == taula) k = j;
    if (k == n) {
        ErrorIntern(__LINE__);
        return 1;
    }
    AlliberaBD(&c->TaulesAssociades[k]);
    if (n == 1) {
        free(c->TaulesAssociades);
        c->TaulesAssociades = nullptr;
        c->NTaulesAssociades = 0;
        c->visible = CAMP_VISIBLE;
        return 0;
    }
    memmove(&c->TaulesAssociades[k], &c->TaulesAssociades[k + 1], (n - k - 1) * sizeof(BD_TAULA));
    BD_TAULA *v = (BD_TAULA *)realloc(c->TaulesAssociades, (n - 1) * sizeof(BD_TAULA));
    if (v) c->TaulesAssociades = v;
    c->NTaulesAssociades = n - 1;
    return 0;
}

int ExisteixAliesBD(const BD_TAULA *bd, const char *nom)
{
    if (!nom || !bd || !bd->descriptor) return 1;
    if (bd->alies && strcmp(bd->alies, nom) == 0) return 1;
    if (bd->NomREL) return 0;
    BDXP *b = BDXPDe(bd);
    if (!b) {
        ErrorIntern(__LINE__);
        return 1;
    }
    for (uint32_t i = 0; i < b->ncamps; i++) {
        const CAMP_BDXP *c = &b->Camp[i];
        if (!c->TaulesAssociades) continue;
        for (uint32_t j = 0; j < c->NTaulesAssociades; j++)
            if (ExisteixAliesBD(&c->TaulesAssociades[j], nom)) return 1;
    }
    return 0;
}

int ExisteixAliesTaulesAssociadesCamp(const CAMP_BDXP *camp, const void *camp_odbc, const void *banda,
                                      const char *nom)
{
    if (!nom) return 1;
    if (!camp) {
        if (camp_odbc || banda) MostraNoDisponibleEncara("ExisteixAliesTaulesAssociadesCamp");
        return 1;
    }
    if (!camp->TaulesAssociades) return 0;
    for (uint32_t j = 0; j < camp->NTaulesAssociades; j++)
        if (camp->TaulesAssociades[j].alies && strcmp(camp->TaulesAssociades[j].alies, nom) == 0) return 1;
    return 0;
}

int CreaNomAliesJoin(const BD_TAULA *arrel, BD_TAULA *taula, const CAMP_BDXP *camp, const void *camp_odbc,
                     const void *banda, const char *nom_base)
{
    if (!arrel || !taula || (!camp && !camp_odbc && !banda)) return 1;
    if (!camp) {
        MostraNoDisponibleEncara("CreaNomAliesJoin");
        return 1;
    }
    std::string base;
    try {
        if (nom_base) {
            base.assign(nom_base, strnlen(nom_base, 511));
        } else {
            base = camp->NomCamp;
            if (camp->NTaulesAssociades) base += FormataText("_%d_", int(camp->NTaulesAssociades));
            else base += "_";
            std::string font = DonaTextConnexioBD(taula);
            if (base.size() < 79) base += font.substr(0, 79 - base.size());
            for (char &ch : base) ch = char(toupper((unsigned char)ch));
        }
        NomesLletresIDigits(base);
        std::string join = base;
        for (uint32_t k = 2; ExisteixAliesTaulesAssociadesCamp(camp, nullptr, nullptr, join.c_str()); k++) {
            if (k >= MAX_SUFIX_ALIES) {
                ErrorIntern(__LINE__);
                return 1;
            }
            join = base + FormataText("_%u", k);
        }
        std::string alies = base;
        for (uint32_t k = 2; ExisteixAliesBD(arrel, alies.c_str()); k++) {
            if (k >= MAX_SUFIX_ALIES) {
                ErrorIntern(__LINE__);
                return 1;
            }
            alies = base + FormataText("_%u", k);
        }
        bool ok = true;
        PosaText(&taula->alies_join, join, &ok);
        if (ok) PosaText(&taula->alies, alies, &ok);
        if (!ok) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

int EsBDAmbRelacionsAUn(const BD_TAULA *bd)
{
    if (!bd || !bd->descriptor) return 1;
    BDXP *b = BDXPDe(bd);
    if (!b) {
        ErrorIntern(__LINE__);
        return 0;
    }
    for (uint32_t i = 0; i < b->ncamps; i++) {
        const CAMP_BDXP *c = &b->Camp[i];
        if (!c->TaulesAssociades) continue;
        for (uint32_t j = 0; j < c->NTaulesAssociades; j++)
            if (!EsBDAmbRelacionsAUn(&c->TaulesAssociades[j])) return 0;
    }
    switch (bd->TipusRelacio) {
    case RELACIO_N_1_DICC: case RELACIO_1_1: case RELACIO_1_1_DICC: case RELACIO_N_1: return 1;
    default: return 0;
    }
}
