// Projection parameters from outside text, as the catalogue and REL files give them: the input names a
// projection, an ellipsoid, parameter values as texts and points. The values go through the parameter
// reader, the system is set up, copied and released; every point goes forward and back. The copy answers
// as the system does, forward and back; nothing may crash or read out of bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "carpeta_fuzz.h"
#include "anada_tornada_fuzz.h"
#include "general/missatge.h"
#include "refsys/f_snyder.h"
#include "refsys/prj_comu.h"

namespace {

bool LlegeixNombre(const std::string &text, double *v)
{
    return LlegeixValorParametreProjeccio(v, text.c_str(), "", "") == 0;
}

} // namespace

// Lines: the projection name; "a 1/f"; then "NAME=VALUE" parameters, "envelope=MINX MAXX MINY MAXY",
// "rewrite" (a UTM projection becomes a transverse Mercator one) and "fwd LON LAT" or "inv X Y" points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool iniciat = false;
    if (!iniciat) {
        carpetafuzz::SilenciaCaixes(); // no boxes: the reports are not under test
        iniciat = true;
    }
    std::istringstream in(std::string((const char *)data, size));
    std::string linia;
    if (!std::getline(in, linia)) return 0;
    auto *sr = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    strncpy(sr->Projeccio.Nom, linia.c_str(), sizeof sr->Projeccio.Nom - 1);
    FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
    if (AssignaFuncionsProjeccio(&sr->Projeccio, &n, &nom) != 0 ||
        OmpleParametresProjeccioPerDefecte(&sr->Projeccio, n, nom) != 0) {
        AlliberaSistemaReferencia(sr);
        return 0;
    }
    double a = 6378137.0, invf = 298.257222101;
    if (std::getline(in, linia)) {
        std::string ta, tf;
        std::istringstream(linia) >> ta >> tf;
        LlegeixNombre(ta, &a);
        LlegeixNombre(tf, &invf);
    }
    sr->Ellipsoide.a = a;
    sr->Ellipsoide.InvAplanament = invf;
    CalculaConstantsEllipsoide(&sr->Ellipsoide);
    sr->Datum.Ellipsoide = &sr->Ellipsoide;
    AssignaFuncionsDatum(&sr->Datum);
    sr->Projeccio.EnvolupantUs = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    AssignaFactorUnitatsProjeccio(&sr->Projeccio, 1.0);
    std::string punts;
    bool reescriu = false;
    while (std::getline(in, linia)) {
        size_t igual = linia.find('=');
        if (linia.rfind("fwd ", 0) == 0 || linia.rfind("inv ", 0) == 0) {
            punts += linia + "\n";
            continue;
        }
        if (linia == "rewrite") reescriu = true;
        if (igual == std::string::npos) continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        if (clau == "envelope") {
            std::istringstream e(valor);
            std::string x0, x1, y0, y1;
            e >> x0 >> x1 >> y0 >> y1;
            ENVOLUPANT &env = sr->Projeccio.EnvolupantUs;
            LlegeixNombre(x0, &env.MinX);
            LlegeixNombre(x1, &env.MaxX);
            LlegeixNombre(y0, &env.MinY);
            LlegeixNombre(y1, &env.MaxY);
            continue;
        }
        for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
            if (clau == sr->Projeccio.Parametres[i].Nom)
                LlegeixValorParametreProjeccio(&sr->Projeccio.Parametres[i].Valor, valor.c_str(), sr->Projeccio.Nom,
                                               clau.c_str());
    }
    if (reescriu && std::strcmp(sr->Projeccio.Nom, "UTM") == 0) SubstitueixUTMPerTransversaMercator(&sr->Projeccio);
    sr->Projeccio.Prepara(sr);
    char text[MIDA_TEXT_PARAMETRES_PROJECCIO];
    sr->Projeccio.TextParametres(sr, text, sizeof text);
    SISTEMA_REFERENCIA copia{};
    bool copiat = CopiaSistemaReferencia(&copia, sr) == 0;
    if (copiat) SonDiferentsSistemesReferencia(sr, &copia); // NaN values may differ from themselves
    if (copiat && sr->Projeccio.Directa && sr->Projeccio.Inversa) {
        std::istringstream p(punts);
        while (std::getline(p, linia)) {
            std::string tipus, tx, ty;
            std::istringstream(linia) >> tipus >> tx >> ty;
            double x = 0, y = 0;
            LlegeixNombre(tx, &x);
            LlegeixNombre(ty, &y);
            PUNT_3D entrada{x, y, 0};
            bool directa = tipus == "fwd";
            if (directa) {
                entrada.x *= GRAUS_A_RADIANS;
                entrada.y *= GRAUS_A_RADIANS;
            }
            fuzz::ComprovaAnadaTornada(sr, &copia, entrada, directa);
        }
    }
    BuidaSistemaReferencia(&copia);
    AlliberaSistemaReferencia(sr);
    return 0;
}
