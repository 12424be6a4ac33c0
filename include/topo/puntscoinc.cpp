// A point layer rewritten without coincident points.
#include "topo/puntscoinc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/metadata.h"
#include "metadata/qualitat_edicio.h"
#include "metadata/qualitat_procesactual.h"
#include "topo/llistapunts.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"
#include "vector/f_dbf_idgrafic.h"

namespace {

struct PuntCoincident {
    PUNT_2D p;
    std::vector<double> z;
    uint32_t total_z = 0;
    uint32_t representant = 0;
    bool conservat = false;
};

std::string SenseExtensioPuntscoinc(const char *cami)
{
    const char *s = DonaNomSenseExtensio(cami); // a static buffer
    return s ? s : "";
}

bool EsZNul(double z) { return std::fabs(z - VALOR_Z_NUL) <= 25 * DBL_EPSILON * 1e300; }

struct Recursos {
    FILE *f = nullptr, *g = nullptr;
    char temporal[MAX_PATH] = "";
    char temporal_taula[MAX_PATH] = "";
    REGISTRE_Z *rz = nullptr;
    LLISTA_PUNTS_ORDENADA llista{};
    METADADES_CAPA *md = nullptr;
    BDXP *nova = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    ~Recursos()
    {
        if (f) fclose(f);
        if (g) fclose(g);
        if (temporal[0]) EsborraFitxer(temporal);
        if (temporal_taula[0]) EsborraFitxer(temporal_taula);
        free(rz);
        free(index);
        AlliberaLlistaPuntsOrdenada(&llista);
        if (nova) TancaIAlliberaBDXP(nova);
        if (md) AlliberaMetadades(md);
    }
};

bool EscriuPuntscoinc(FILE *f, const void *p, size_t n)
{
    if (fwrite(p, 1, n, f) != n) {
        MostraMissatgeErrorId(24);
        return false;
    }
    return true;
}

} // namespace

int EliminaPuntsCoincidents(const char *origen, const char *desti, float tolerancia, int recalcula_envolupant,
                            int aplega_registres, int elimina_iguals, int confirma_sobreescriure)
{
    if (!origen || !desti) return 1;
    const std::string base_o = SenseExtensioPuntscoinc(origen), base_d = SenseExtensioPuntscoinc(desti);
    const std::string pnt_o = base_o + ".pnt", pnt_d = base_d + ".pnt";
    // The source is read again while the destination is written (its table above all): one file cannot be
    // both, whatever names lead to it.
    if (EsMateixFitxer(pnt_o.c_str(), pnt_d.c_str(), 0, nullptr) == 1 ||
        EsMateixFitxer((base_o + "T.dbf").c_str(), (base_d + "T.dbf").c_str(), 0, nullptr) == 1) {
        MostraMissatgeErrorId(88, pnt_o.c_str(), pnt_d.c_str());
        return 1;
    }
    if (confirma_sobreescriure && !ConfirmaSobreescriure(pnt_d.c_str(), 2)) return 1;
    Recursos r;
    r.f = ObreFitxer(pnt_o.c_str(), "rb");
    if (!r.f) {
        MostraMissatgeErrorId(3, pnt_o.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int rc = LlegeixCapcaleraVector(r.f, "pnt", &cap);
    if (rc == 3) return 1; // the reader named the version
    if (rc != 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    if (cap.nElements == 0) {
        MostraMissatgeErrorId(181);
        return 1;
    }
    if (cap.VersioMajor != 1 || cap.VersioMinor > 1) {
        MostraMissatgeErrorId(167);
        return 1;
    }
    const uint32_t n = cap.nElements;
    // The count bounds nothing until the file holds that many points.
    if (_fseeki64(r.f, 0, SEEK_END) != 0 || (uint64_t)_ftelli64(r.f) < MIDA_CAPCALERA_VECTOR + 16ull * n) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    const bool tres_d = (cap.flags & VEC_3D) != 0;
    double zmin = 0, zmax = 0;
    if (tres_d && !(r.rz = LlegeixSeccio3DPunts(r.f, n, &zmin, &zmax))) return 1;
    std::vector<PuntCoincident> punts;
    try {
        punts.resize(n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (InicialitzaLlistaPuntsOrdenada(&r.llista)) return 1;
    if (_fseeki64(r.f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    uint32_t conservats = 0;
    for (uint32_t i = 0; i < n; i++) {
        double xy[2];
        if (fread(xy, 8, 2, r.f) != 2) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        punts[i].p = {xy[0], xy[1]};
        const uint32_t abans = r.llista.NPunts;
        uint32_t index = 0;
        const int c = CercaOInsereixPuntAmbTolerancia(&punts[i].p, &index, &r.llista, tolerancia);
        if (c == PUNT_LLISTA_SENSE_MEMORIA) return 1;
        punts[i].representant = r.llista.Sequencia[index];
        punts[i].conservat = c == PUNT_LLISTA_ACCEPTAT && (!elimina_iguals || r.llista.NPunts > abans);
        if (punts[i].conservat) conservats++;
    }
    // The kept point of each representative.
    std::vector<uint32_t> de_representant(r.llista.NPunts, UINT32_MAX);
    for (uint32_t i = 0; i < n; i++)
        if (punts[i].conservat && de_representant[punts[i].representant] == UINT32_MAX)
            de_representant[punts[i].representant] = i;
    auto Absorbent = [&](uint32_t i) { return de_representant[punts[i].representant]; };
    if (tres_d) {
        for (uint32_t i = 0; i < n; i++) {
            if (r.rz[i].nValors == 0) continue; // no values
            double *v = nullptr;
            uint64_t capacitat = 0;
            if (LlegeixValorsZ(&v, &capacitat, &r.rz[i], 1, r.f)) {
                free(v);
                return 1;
            }
            const uint64_t nv = NombreValorsZEmmagatzemats(r.rz[i].nValors, 1);
            punts[i].z.assign(v, v + nv);
            free(v);
            punts[i].total_z = (uint32_t)nv;
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t a = Absorbent(i);
            if (!punts[i].conservat && a != UINT32_MAX) punts[a].total_z += (uint32_t)punts[i].z.size();
        }
    }
    const bool tancat = fclose(r.f) == 0;
    r.f = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(26, pnt_o.c_str());
        return 1;
    }
    if (tres_d) {
        for (uint32_t i = 0; i < n; i++)
            if (punts[i].conservat) punts[i].z.reserve(punts[i].total_z);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t a = Absorbent(i);
            if (!punts[i].conservat && a != UINT32_MAX)
                punts[a].z.insert(punts[a].z.end(), punts[i].z.begin(), punts[i].z.end());
        }
    }

    // The point file, written beside the destination and put in its place whole.
    r.g = ObreFitxerAlCostat(pnt_d.c_str(), r.temporal, sizeof r.temporal);
    if (!r.g || _fseeki64(r.g, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(51, pnt_d.c_str());
        return 1;
    }
    ENVOLUPANT env = cap.envolupant;
    if (recalcula_envolupant) env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    for (uint32_t i = 0; i < n; i++) {
        if (!punts[i].conservat) continue;
        const double xy[2] = {punts[i].p.x, punts[i].p.y};
        if (!EscriuPuntscoinc(r.g, xy, sizeof xy)) return 1;
        if (recalcula_envolupant) AmpliaEnvolupantAmbPunt(&punts[i].p, &env);
    }
    if (tres_d) {
        const uint8_t zeros[16] = {0};
        if (!EscriuPuntscoinc(r.g, zeros, sizeof zeros)) return 1;
        const int64_t p = _ftelli64(r.g);
        if (p < 0) {
            MostraMissatgeErrorId(19);
            return 1;
        }
        uint64_t offset = (uint64_t)p + 16 + (uint64_t)MIDA_REGISTRE_Z * conservats;
        std::vector<REGISTRE_Z> registres;
        double fmin = 2.9e301, fmax = -2.9e301;
        bool alguna = false;
        for (uint32_t i = 0; i < n; i++) {
            if (!punts[i].conservat) continue;
            const std::vector<double> &z = punts[i].z;
            REGISTRE_Z rz{0, 0, 0, 0};
            if (!z.empty()) {
                if (offset + 8 * z.size() > 0x7FFFFFFFu) {
                    MostraMissatgeErrorId(24);
                    return 1;
                }
                rz.OffsetValors = (uint32_t)offset;
                rz.nValors = -(int32_t)z.size();
                offset += 8 * z.size();
                double mn = 2.9e301, mx = -2.9e301;
                bool valida = false;
                for (double v : z) {
                    if (EsZNul(v)) continue;
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                    valida = true;
                }
                if (!valida) mn = -2.9e301;
                rz.zMinim = mn;
                rz.zMaxim = mx;
                if (valida) {
                    fmin = std::min(fmin, mn);
                    fmax = std::max(fmax, mx);
                    alguna = true;
                }
            }
            registres.push_back(rz);
        }
        if (!alguna || std::isinf(fmin) || std::isinf(fmax)) fmin = -2.9e301;
        const double rang[2] = {fmin, fmax};
        if (!EscriuPuntscoinc(r.g, rang, sizeof rang)) return 1;
        for (const REGISTRE_Z &rz : registres) {
            uint8_t b[MIDA_REGISTRE_Z];
            memcpy(b, &rz.zMinim, 8);
            memcpy(b + 8, &rz.zMaxim, 8);
            memcpy(b + 16, &rz.nValors, 4);
            memcpy(b + 20, &rz.OffsetValors, 4);
            if (!EscriuPuntscoinc(r.g, b, sizeof b)) return 1;
        }
        for (uint32_t i = 0; i < n; i++)
            if (punts[i].conservat && !punts[i].z.empty() &&
                !EscriuPuntscoinc(r.g, punts[i].z.data(), 8 * punts[i].z.size()))
                return 1;
    }
    cap.nElements = conservats;
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = tres_d ? 0x13 : 0x03;
    cap.envolupant = env;
    if (EscriuCapcaleraVector(r.g, &cap) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    const bool tancat_g = fclose(r.g) == 0;
    r.g = nullptr;
    if (!tancat_g) {
        MostraMissatgeErrorId(26, pnt_d.c_str());
        return 1;
    }

    // The table.
    const int bits = LlegeixMetadades(pnt_o.c_str(), &r.md, nullptr, 0);
    if ((bits & (MD_SENSE_MEMORIA | MD_ERROR)) || !r.md) return 1;
    if (r.md->taula.TipusBD != BD_DBF || !r.md->taula.descriptor) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    BDXP *o = (BDXP *)r.md->taula.descriptor;
    if (o->IdGrafic >= o->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    const std::string dbf_d = base_d + "T.dbf";
    r.nova = CreaBDXP(0);
    if (!r.nova || CopiaBDXP(r.nova, o) != 0) return 1;
    BDXP *d = r.nova;
    FILE *t = ObreFitxerAlCostat(dbf_d.c_str(), r.temporal_taula, sizeof r.temporal_taula);
    if (!t) {
        MostraMissatgeErrorId(51, dbf_d.c_str());
        return 1;
    }
    fclose(t);
    d->nRegistres = 0;
    strcpy(d->ModeLectura, "wb");
    if (CreaDBFDeBDXP(d, r.temporal_taula, 0) != 1) return 1;
    strcpy(o->ModeLectura, "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    strcpy(d->ModeLectura, "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(o, -1) != 0 || ObreFitxerBDXP(d, -1) != 0) return 1;
    const CAMP_BDXP &camp_id = o->Camp[o->IdGrafic];
    r.index = CreaIndexIdGrafic_DBF(o->pfBD, n, o->nRegistres, o->OffsetPrimerRegistre, o->BytesPerRegistre,
                                    camp_id.BytesAcumulats, camp_id.BytesPerCamp);
    if (!r.index) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    std::vector<char> registre(o->BytesPerRegistre + 1);
    if (PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(19);
        return 1;
    }
    // Members of each representative, in file order.
    std::vector<std::vector<uint32_t>> membres(r.llista.NPunts);
    for (uint32_t i = 0; i < n; i++) membres[punts[i].representant].push_back(i);
    uint32_t escrits = 0, numero = 0;
    auto CopiaRegistres = [&](uint32_t font, uint32_t nou) -> bool {
        const INDEX_ID_GRAFIC &e = r.index[font];
        const std::string id = FormataText("%*u", (int)camp_id.BytesPerCamp, nou);
        for (uint32_t k = 0; k < e.NRegistresId; k++) {
            if (PosicionaFitxerBDXP(o, (uint64_t)e.OffsetPrimerRegistre + (uint64_t)k * o->BytesPerRegistre) != 0 ||
                LlegeixFitxerBDXP(o, registre.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
                MostraMissatgeErrorId(62);
                return false;
            }
            registre[0] = ' ';
            memcpy(&registre[camp_id.BytesAcumulats], id.data() + id.size() - camp_id.BytesPerCamp, camp_id.BytesPerCamp);
            if (EscriuFitxerBDXP(d, registre.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
                MostraMissatgeErrorId(24);
                return false;
            }
            escrits++;
        }
        return true;
    };
    for (uint32_t i = 0; i < n; i++) {
        if (!punts[i].conservat) continue;
        if (!CopiaRegistres(i, numero)) return 1;
        if (aplega_registres)
            for (uint32_t j : membres[punts[i].representant])
                if (j != i && !punts[j].conservat && !CopiaRegistres(j, numero)) return 1;
        numero++;
    }
    const char fi = 0x1A;
    const bool be = EscriuFitxerBDXP(d, &fi, 1) == 1;
    TancaFitxerBDXP(o, -1);
    d->nRegistres = escrits;
    if (!be || DesaNRegistresBDXP(d) != 1) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    TancaFitxerBDXP(d, -1);
    // Both files go in place only now: the point file first, then its table.
    if (SubstitueixFitxer(pnt_d.c_str(), r.temporal) != 0) {
        MostraMissatgeErrorId(51, pnt_d.c_str());
        return 1;
    }
    r.temporal[0] = '\0';
    if (SubstitueixFitxer(dbf_d.c_str(), r.temporal_taula) != 0) {
        MostraMissatgeErrorId(51, dbf_d.c_str());
        return 1;
    }
    r.temporal_taula[0] = '\0';
    CopiaCadenaAcotada(d->NomFitxer, dbf_d.c_str(), sizeof d->NomFitxer);

    METADADES_CAPA *md = r.md;
    md->DescEspacial.env = env;
    CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(pnt_d.c_str()), sizeof md->FileIdentifier);
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pnt_d.c_str()) == 0)
        AssignaParametrePrecisioProces(&md->llinatge, tolerancia);
    const uint8_t relacio = md->taula.TipusRelacio;
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, d, relacio);
    r.nova = nullptr; // the metadata owns it now
    if (EscriuMetadades(pnt_d.c_str(), md, 0) != 0) return 1;
    UnificaRegistresPerIdGrafic(dbf_d.c_str(), 1, 0, UNIFICA_REPETITS, nullptr, 0);
    return 0;
}
