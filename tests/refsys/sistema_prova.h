// Test support for the reference systems: a record built by hand (the catalogue tables are not needed to
// exercise the projection routines), and the outside implementation, PROJ, on the same points.
#pragma once

#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "refsys/f_snyder.h"
#include "refsys/pas_datum.h"
#include "refsys/prj_comu.h"

namespace tvprj {

const double kGRS80_a = 6378137.0, kGRS80_invf = 298.257222101;
const double kWGS84_a = 6378137.0, kWGS84_invf = 298.257223563;
const double kIntl_a = 6378388.0, kIntl_invf = 297.0;
const double kEsfera_R = 6371000.0;

using Valors = std::initializer_list<std::pair<const char *, double>>;

// A system on an ellipsoid (1/f = 0: a sphere) with one projection; the parameters not given keep their
// defaults. The set-up runs unless told otherwise; its result is kept.
class Sistema {
  public:
    Sistema(const char *projeccio, double a, double invf, Valors valors = {}, bool prepara = true,
            const ENVOLUPANT *env = nullptr)
    {
        sr = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
        sr->Ellipsoide.a = a;
        sr->Ellipsoide.InvAplanament = invf;
        CalculaConstantsEllipsoide(&sr->Ellipsoide);
        sr->Datum.Ellipsoide = &sr->Ellipsoide;
        std::strncpy(sr->Projeccio.Nom, projeccio, sizeof sr->Projeccio.Nom - 1);
        FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
        FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
        conegut = AssignaFuncionsProjeccio(&sr->Projeccio, &n, &nom) == 0;
        if (conegut) OmpleParametresProjeccioPerDefecte(&sr->Projeccio, n, nom);
        for (const auto &v : valors) Posa(v.first, v.second);
        sr->Projeccio.EnvolupantUs = env ? *env : ENVOLUPANT{VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT,
                                                             -VALOR_INDEFINIT};
        AssignaFactorUnitatsProjeccio(&sr->Projeccio, 1.0);
        if (prepara && conegut) resultat_prepara = sr->Projeccio.Prepara(sr);
    }
    ~Sistema() { AlliberaSistemaReferencia(sr); }
    Sistema(const Sistema &) = delete;
    Sistema &operator=(const Sistema &) = delete;

    void Posa(const char *parametre, double valor)
    {
        for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
            if (std::strcmp(sr->Projeccio.Parametres[i].Nom, parametre) == 0) {
                sr->Projeccio.Parametres[i].Valor = valor;
                return;
            }
        std::abort(); // a test named a parameter the projection does not have
    }
    double Valor(const char *parametre) const
    {
        for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
            if (std::strcmp(sr->Projeccio.Parametres[i].Nom, parametre) == 0) return sr->Projeccio.Parametres[i].Valor;
        std::abort();
    }
    bool Preparat() const { return sr->Projeccio.Directa && sr->Projeccio.Inversa; }

    // Forward from degrees; inverse to degrees. The result code goes to *r when given.
    PUNT_3D Directa(double lon, double lat, int *r = nullptr) const
    {
        PUNT_3D in{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, out{NAN, NAN, 0};
        int k = sr->Projeccio.Directa(sr, &out, &in);
        if (r) *r = k;
        return out;
    }
    PUNT_3D Inversa(double x, double y, int *r = nullptr) const
    {
        PUNT_3D in{x, y, 0}, out{NAN, NAN, 0};
        int k = sr->Projeccio.Inversa(sr, &out, &in);
        out.x *= RADIANS_A_GRAUS;
        out.y *= RADIANS_A_GRAUS;
        if (r) *r = k;
        return out;
    }

    SISTEMA_REFERENCIA *sr = nullptr;
    bool conegut = false;
    int resultat_prepara = -1;
};

// A PROJ context of its own, for one test.
struct ContextProj {
    PJ_CONTEXT *ctx = proj_context_create();
    ~ContextProj() { proj_context_destroy(ctx); }
    ContextProj() = default;
    ContextProj(const ContextProj &) = delete;
    ContextProj &operator=(const ContextProj &) = delete;
};

// A PROJ object that is destroyed with its scope.
struct ObjecteProj {
    PJ *pj;
    explicit ObjecteProj(PJ *p) : pj(p) {}
    ~ObjecteProj()
    {
        if (pj) proj_destroy(pj);
    }
    ObjecteProj(const ObjecteProj &) = delete;
    ObjecteProj &operator=(const ObjecteProj &) = delete;
};

// A PROJ operation given by a PROJ string; coordinates in radians on the geographic side.
class Proj {
  public:
    explicit Proj(const std::string &definicio)
    {
        ctx = proj_context_create();
        proj_log_level(ctx, PJ_LOG_NONE);
        pj = proj_create(ctx, definicio.c_str());
    }
    ~Proj()
    {
        if (pj) proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    Proj(const Proj &) = delete;
    Proj &operator=(const Proj &) = delete;
    bool Valid() const { return pj != nullptr; }

    // Forward from degrees; false when PROJ refuses the point.
    bool Directa(double lon, double lat, double *x, double *y) const
    {
        PJ_COORD c = proj_coord(lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0, 0);
        proj_errno_reset(pj);
        PJ_COORD r = proj_trans(pj, PJ_FWD, c);
        if (proj_errno(pj) || r.xy.x == HUGE_VAL) return false;
        *x = r.xy.x;
        *y = r.xy.y;
        return true;
    }
    PJ_COORD Trans(PJ_DIRECTION dir, PJ_COORD c) const
    {
        proj_errno_reset(pj);
        return proj_trans(pj, dir, c);
    }

    PJ_CONTEXT *ctx = nullptr;
    PJ *pj = nullptr;
};

// The difference of two longitudes in degrees, in [0, 180].
inline double DiferenciaLongitud(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

} // namespace tvprj
