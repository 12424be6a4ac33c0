// The writing phase of arc-node building: header and records of the element file, the node file through
// node building, the attribute table, the Z section and the metadata of the result. A failure removes every
// file of the result, so that a half-written layer never looks like a layer.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "metadata/Fmetadata.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_edicio.h"
#include "metadata/qualitat_procesactual.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"
#include "vector/f_dbf_idgrafic.h"

namespace {

bool EsResultatArcsTessim2Escriu(const CONTEXT_TESSIM *c) { return c->Opcions & (TESSIM_ARCS | TESSIM_LINIES); }

void EsborraResultat(CONTEXT_TESSIM *c)
{
    if (c->FitxerSortida) fclose(c->FitxerSortida);
    c->FitxerSortida = nullptr;
    if (!c->NomSortida) return;
    const std::string b = c->NomSortida;
    const bool arcs = c->ExtensioSortida != ExtensioPntTessim;
    const std::vector<std::string> noms = arcs ? std::vector<std::string>{b + ".arc", b + ".nod", b + "N.dbf", b + "N.rel",
                                                                         b + "A.dbf", b + "A.rel"}
                                               : std::vector<std::string>{b + ".pnt", b + "T.dbf", b + "T.rel"};
    for (const std::string &n : noms)
        if (AccesFitxer(n.c_str(), 0) == 0) EsborraFitxer(n.c_str());
}

bool EsZValid(double z)
{
    if (!std::isfinite(z)) return false;
    return !(std::fabs(z - VALOR_Z_NUL) <= 25 * 1.1920929e-7 * std::fmax(std::fabs(z), 1e300));
}

int EscriuTessim2Escriu(CONTEXT_TESSIM *c, uint32_t entrada)
{
    const bool arcs = EsResultatArcsTessim2Escriu(c), interseccions = c->Opcions & TESSIM_INTERSECCIONS_FETES;
    const bool tres_d = c->Opcions & TESSIM_3D;
    ENVOLUPANT ambit{1.7e308, -1.7e308, 1.7e308, -1.7e308};
    uint32_t n_nodes = 0, max_vertexs = 0;
    double max_longitud = 0, max_ellipsoidal = 0;
    const std::string element = std::string(c->NomSortida) + c->ExtensioSortida;
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    if (arcs) {
        cap.flags = VEC_DECIDIT_ESTRUCTURA | (interseccions && !(c->Opcions & TESSIM_SENSE_INTERSECCIONS) ? VEC_ESTRUCTURAT : 0) |
                    (tres_d ? VEC_3D : 0);
        CAPCALERA_VECTOR cap_nodes;
        InicialitzaCapcaleraVector(&cap_nodes);
        cap_nodes.flags = VEC_DECIDIT_ESTRUCTURA | (interseccions ? VEC_ESTRUCTURAT : 0) | (tres_d ? VEC_3D : 0);
        const TOLERANCIES_TOPOLOGIA &t = c->Tolerancies;
        if (ConstrueixFitxerNodes(element.c_str(), c->RegistreArc, &n_nodes, c->ExtremArc, c->NArcs, &cap_nodes, c->Metadades,
                                  nullptr, c->ReemplacaAmbit, t.Precisio, t.Pseudogeneralitzacio, t.SnapArcs,
                                  t.Escurcades, t.SnapNodes, t.Allargades, 0, true))
            return 1;
        const uint32_t salt = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * c->NArcs;
        for (uint32_t a = 0; a < c->NArcs; a++) {
            REGISTRE_ARC &r = c->RegistreArc[a];
            if (interseccions) r.OffsetPrimerVertex += salt;
            UneixEnvolupants(&ambit, &r.envolupant);
            max_vertexs = std::max(max_vertexs, r.N_VERTEXS);
            max_longitud = std::max(max_longitud, r.LONG_ARC);
            if (c->LongitudEllipsoidal && c->PropietatProjeccio <= 2) max_ellipsoidal = std::max(max_ellipsoidal, c->LongitudEllipsoidal[a]);
        }
        cap.envolupant = ambit;
        cap.nElements = c->NArcs;
        memcpy(cap.tipus, "ARC", 4);
        std::vector<uint8_t> registres(size_t(MIDA_REGISTRE_ARC) * c->NArcs);
        for (uint32_t a = 0; a < c->NArcs; a++) CodificaRegistreArc(&registres[size_t(a) * MIDA_REGISTRE_ARC], &c->RegistreArc[a]);
        if (EscriuCapcaleraVector(c->FitxerSortida, &cap) ||
            fwrite(registres.data(), 1, registres.size(), c->FitxerSortida) != registres.size() ||
            fflush(c->FitxerSortida)) {
            MostraMissatgeErrorId(24);
            return 1;
        }
        if (interseccions && tres_d) {
            if (_fseeki64(c->FitxerSortida, 0, SEEK_END) || EscriuSeccio3DTessim(c)) return 1;
            free(c->ValorZ);
            c->ValorZ = nullptr;
            c->NValorsZ = c->NValorsZReservats = c->NValorsZLliures = 0;
        }
    } else {
        for (uint32_t a = 0; a < c->NArcs; a++) UneixEnvolupants(&ambit, &c->Arc[a].EnvBlocs.EnvTotal);
        cap.flags = VEC_DECIDIT_ESTRUCTURA | (tres_d ? VEC_3D : 0);
        cap.envolupant = ambit;
        cap.nElements = c->NArcs;
        memcpy(cap.tipus, "PNT", 4);
        if (EscriuCapcaleraVector(c->FitxerSortida, &cap)) {
            MostraMissatgeErrorId(24);
            return 1;
        }
        if (tres_d && (_fseeki64(c->FitxerSortida, 0, SEEK_END) || EscriuSeccio3DTessim(c))) return 1;
    }
    const bool tancat_be = fclose(c->FitxerSortida) == 0;
    c->FitxerSortida = nullptr;
    if (!tancat_be) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    // The attribute table.
    BDXP *t = c->TaulaSortida;
    const std::string taula = std::string(c->NomSortida) + (c->ExtensioSortida == ExtensioArcTessim ? "A.dbf" : "T.dbf");
    OmpleCampsEstandardArcs(c, max_vertexs, n_nodes, max_longitud, max_ellipsoidal);
    strcpy(t->ModeLectura, "w+b");
    t->nRegistres = 0;
    if (!CreaDBFDeBDXP(t, taula.c_str(), 1)) return 1;
    TancaFitxerBDXP(t, -1);
    if (EscriuTaulaSortidaTessim(c)) return 1;
    // The rows and their records are no longer needed.
    free(c->Enllac);
    c->Enllac = nullptr;
    c->NEnllacos = c->NEnllacosReservats = c->NEnllacosLliures = 0;
    free(c->Arc);
    c->Arc = nullptr;
    // The metadata.
    METADADES_CAPA *md = c->Metadades;
    if (md) {
        ENVOLUPANT &e = md->DescEspacial.env;
        if (c->ReemplacaAmbit || e.MinX > ambit.MinX || e.MaxX < ambit.MaxX || e.MinY > ambit.MinY || e.MaxY < ambit.MaxY)
            e = ambit;
        if ((c->Opcions & TESSIM_ARCS) && md->VisioGeneral.AspectesTecnics.nCiclat) EsborraCiclatMetadades(md, -1);
        TEXT_4_LLENGUES *com = &md->VisioGeneral.AspectesTecnics.comentari;
        const ENTRADA_TESSIM *ei = entrada < c->NEntrades ? &c->Entrada[entrada] : nullptr;
        std::vector<std::string> linies;
        if (ei) linies.push_back(FormataMissatge(7022, ei->Nom ? ei->Nom : "", ei->Extensio ? ei->Extensio : ""));
        if (arcs) linies.push_back(FormataMissatge(7023));
        if (c->Opcions & TESSIM_ARCS) {
            linies.push_back(FormataMissatge(7024, interseccions ? 2 : 3));
            linies.push_back(FormataMissatge(interseccions ? 7025 : 7033));
        }
        for (const std::string &l : linies)
            if (ConcatenaText4Llengues(com, l.c_str(), "\r\n", 0)) return 1;
        if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, element.c_str())) return 1;
        const TOLERANCIES_TOPOLOGIA &tt = c->Tolerancies;
        if (AssignaParametresTopologiaProces(&md->llinatge, tt.Precisio, tt.Pseudogeneralitzacio, tt.SnapArcs, tt.Escurcades,
                                             tt.SnapNodes, tt.Allargades))
            return 1;
        if (md->taula.descriptor && md->taula.TipusBD != BD_DBF) {
            MostraMissatgeErrorId(9074);
            return 1;
        }
        AlliberaBD(&md->taula);
        InicialitzaBD(&md->taula, BD_DBF, t, md->taula.TipusRelacio);
        c->TaulaSortida = nullptr; // the metadata owns it now
        const int r = EscriuMetadades(element.c_str(), md, 0);
        AlliberaMetadades(md);
        c->Metadades = nullptr;
        if (r) return 1;
    }
    AlliberaRegistresSortidaTessim(c);
    if (c->TransformacioGeografiques) AlliberaTransformacio(c->TransformacioGeografiques);
    if (c->SistemaReferencia) AlliberaSistemaReferencia(c->SistemaReferencia);
    c->TransformacioGeografiques = nullptr;
    c->SistemaReferencia = nullptr;
    UnificaRegistresPerIdGrafic(taula.c_str(), 1, 0, 2, nullptr, 0);
    return 0;
}

} // namespace

int RegistreSortidaBuit(const CONTEXT_TESSIM *c, const uint8_t *estandard)
{
    const BDXP *t = c->TaulaSortida;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &camp = t->Camp[i];
        if (!camp.BytesPerCamp) continue;
        if (estandard ? estandard[i] : CampEstandardArcsTessim(camp.NomCamp)) continue;
        for (uint32_t k = 0; k < camp.BytesPerCamp; k++) {
            const char b = c->Registre[camp.BytesAcumulats + k];
            if (b != ' ' && b != 0) return 0;
        }
    }
    return 1;
}

int EscriuTaulaSortidaTessim(CONTEXT_TESSIM *c)
{
    BDXP *t = c->TaulaSortida;
    const size_t mida = t->BytesPerRegistre;
    char *registre = static_cast<char *>(AssignaZerosTessim(mida + 1, 1));
    if (!registre) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    FILE *f = ObreFitxer(t->NomFitxer, "r+b");
    auto Acaba = [&](int r) {
        for (uint32_t i = 0; i < c->NEntrades; i++) TancaTaulaEntradaTessim(&c->Entrada[i]);
        if (f) fclose(f);
        free(registre);
        return r;
    };
    if (!f) {
        MostraMissatgeErrorId(3, t->NomFitxer);
        return Acaba(1);
    }
    if (_fseeki64(f, t->OffsetPrimerRegistre, SEEK_SET)) {
        MostraMissatgeErrorId(64);
        return Acaba(1);
    }
    // Which fields are the standard ones, worked out once rather than per record.
    std::vector<uint8_t> estandard(std::max<uint32_t>(t->ncamps, 1), 0);
    for (uint32_t i = 0; i < t->ncamps; i++) estandard[i] = uint8_t(CampEstandardArcsTessim(t->Camp[i].NomCamp));
    // Registre is the buffer RegistreSortidaBuit looks at.
    char *propi = c->Registre;
    c->Registre = registre;
    uint32_t n = 0;
    auto EscriuRegistre = [&]() {
        registre[0] = ' ';
        if (fwrite(registre, 1, mida, f) != mida) {
            MostraMissatgeErrorId(64);
            return false;
        }
        n++;
        return true;
    };
    int resultat = 0;
    for (uint32_t a = 0; a < c->NArcs && !resultat; a++) {
        const ARC_TESSIM &fila = c->Arc[a];
        bool escrit = false;
        for (uint32_t l = 0; l < fila.NEnllacos && !resultat; l++) {
            const ENLLAC_ATRIBUT &enl = EnllacosArc(c, &fila)[l];
            if (!enl.Entrada || enl.Entrada->AportaElements != 1) continue;
            if (ComposaRegistreSortidaTessim(c, registre, a, l, estandard.data())) resultat = 1;
            else if (!RegistreSortidaBuit(c, estandard.data())) {
                ConverteixCampsInternADBF(t, registre);
                if (!EscriuRegistre()) resultat = 1;
                escrit = true;
            }
        }
        if (!escrit && !resultat) {
            if (ComposaRegistreSortidaTessim(c, registre, a, 0, estandard.data()) || !EscriuRegistre()) resultat = 1;
        }
    }
    c->Registre = propi;
    if (resultat) return Acaba(1);
    // The end mark, then the record count in the header.
    const uint8_t fi = 0x1A, compte[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    const bool be = fwrite(&fi, 1, 1, f) == 1 && _fseeki64(f, 4, SEEK_SET) == 0 && fwrite(compte, 1, 4, f) == 4;
    const bool tancat = fclose(f) == 0;
    f = nullptr;
    if (!be || !tancat) {
        MostraMissatgeErrorId(64);
        return Acaba(1);
    }
    t->nRegistres = n;
    return Acaba(0);
}

int EscriuSeccio3DTessim(CONTEXT_TESSIM *c)
{
    FILE *f = c->FitxerSortida;
    const int64_t inici = _ftelli64(f);
    std::vector<REGISTRE_Z> rz;
    try {
        rz.resize(c->NArcs);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (inici < 0 || _fseeki64(f, inici + 32 + int64_t(MIDA_REGISTRE_Z) * c->NArcs, SEEK_SET)) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    double minim = VALOR_INDEFINIT, maxim = -VALOR_INDEFINIT;
    for (uint32_t a = 0; a < c->NArcs; a++) {
        const ARC_TESSIM &fila = c->Arc[a];
        const uint32_t nv = EsResultatArcsTessim2Escriu(c) ? fila.NVertexs : 1;
        const double *z = fila.NValorsZ > 0 && c->ValorZ ? c->ValorZ + fila.ValorZ : nullptr;
        if (EscriuZElement(&rz[a], z, z ? fila.NValorsZ : 0, nv, f)) return 1;
        if (rz[a].nValors && EsZValid(rz[a].zMinim) && EsZValid(rz[a].zMaxim) && rz[a].zMinim <= rz[a].zMaxim) {
            minim = std::min(minim, rz[a].zMinim);
            maxim = std::max(maxim, rz[a].zMaxim);
        }
    }
    uint8_t cap[32] = {0};
    memcpy(cap + 16, &minim, 8);
    memcpy(cap + 24, &maxim, 8);
    std::vector<uint8_t> b(32 + size_t(MIDA_REGISTRE_Z) * c->NArcs);
    memcpy(b.data(), cap, 32);
    for (uint32_t a = 0; a < c->NArcs; a++) {
        uint8_t *r = &b[32 + size_t(a) * MIDA_REGISTRE_Z];
        memcpy(r, &rz[a].zMinim, 8);
        memcpy(r + 8, &rz[a].zMaxim, 8);
        memcpy(r + 16, &rz[a].nValors, 4);
        memcpy(r + 20, &rz[a].OffsetValors, 4);
    }
    if (_fseeki64(f, inici, SEEK_SET) || fwrite(b.data(), 1, b.size(), f) != b.size() || _fseeki64(f, 0, SEEK_END)) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

int EscriuArcsNodesTessim(CONTEXT_TESSIM *c, uint32_t entrada)
{
    if (!c->NArcs) return 0;
    if (!c->NomSortida || !c->FitxerSortida || !c->TaulaSortida) {
        MostraMissatgeErrorId(486, long(__LINE__), "tessim2");
        return 1;
    }
    const int r = EscriuTessim2Escriu(c, entrada);
    if (r) EsborraResultat(c);
    return r;
}
