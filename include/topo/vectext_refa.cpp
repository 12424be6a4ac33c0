// Rebuilding IDRISI vector text files through the topology code: line files cleaned and joined by the
// arc-node builder's clean-up phase, polygon files dissolved into the regions of their union by polygon
// building, each written back as a text file.
#include "topo/vectext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/unitats.h"
#include "metadata/docdvc.h"
#include "metadata/docmetadades.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "topo/ciclarX.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "topo/vectext_intern.h"
#include "vector/LibTop.h"
#include "vector/lectvec.h"

namespace {

// The default tolerance of a job, in the units of its first input.
float ToleranciaVecRefa(const char *unitats)
{
    return float(unitats && FactorConversioUnitatsEsU(unitats, "deg") ? 8.997940382504015e-11 : 1e-5);
}

// A job of the arc-node builder over one ".vec" input, released whatever the end.
struct FeinaVecRefa {
    CONTEXT_TESSIM c{};
    ~FeinaVecRefa()
    {
        if (c.FitxerSortida) fclose(c.FitxerSortida);
        c.FitxerSortida = nullptr;
        AlliberaContextTessim(&c);
    }
    // The context and its input entry; the output name without extension.
    bool Prepara(const char *entrada, const std::string &sortida, uint8_t mostra)
    {
        c.MostraMissatges = mostra;
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
        c.NomSortida = strdup(sortida.c_str());
        if (!c.Entrada || !c.NomSortida) {
            if (mostra) MostraMissatgeErrorId(264);
            return false;
        }
        c.NEntrades = 1;
        c.ExtensioSortida = ExtensioArcTessim;
        return InicialitzaEntradaTessim(&c.Entrada[0], (NomSenseExtensio(entrada) + ".vec").c_str(), 1) == 0;
    }
};

bool ExtensioVecRefa(const char *fitxer, const char *extensio, uint8_t mostra)
{
    if (fitxer && TeExtensio(fitxer, extensio)) return true;
    if (mostra) {
        char ext[16] = "";
        DonaExtensioFitxer(ext, sizeof ext, fitxer ? fitxer : "");
        MostraMissatgeErrorId(49, ext);
    }
    return false;
}

// A folder of the temporary folder for one rebuild, removed with what it holds.
struct CarpetaVecRefa {
    std::string cami;
    ~CarpetaVecRefa()
    {
        if (!cami.empty()) EsborraDirectori(cami.c_str());
    }
};

} // namespace

int ReconstrueixVec(const char *sortida, const char *entrada, const char *tipus_objecte, const char *identificador,
                    int decimals, uint8_t mostra)
{
    if (!entrada) return 1;
    std::string tipus;
    if (tipus_objecte) tipus = tipus_objecte;
    else {
        DOC_VECTOR *doc = LlegeixDocVector(entrada, ".dvc", 0);
        if (!doc) {
            MostraMissatgeErrorId(4);
            return 1;
        }
        tipus = doc->TipusObjecte;
        AlliberaDocVector(doc);
    }
    if (decimals < 0) {
        FILE *f = ObreFitxer(entrada, "rt");
        if (!f) {
            MostraMissatgeErrorId(3, entrada);
            return 1;
        }
        decimals = DonaDecimalsFitxerVec(f);
        fclose(f);
        if (decimals < 0) decimals = 6;
    }
    // The documentation files of other programs write the object type with a capital.
    if (_stricmp(tipus.c_str(), "polygon") == 0) return ReconstrueixPoligonsVec(sortida, entrada, identificador, decimals, mostra);
    if (_stricmp(tipus.c_str(), "line") == 0 || _stricmp(tipus.c_str(), "arc") == 0)
        return ReconstrueixLiniesVec(sortida, entrada, identificador, decimals, mostra);
    MostraMissatgeErrorId(496);
    return 1;
}

int ReconstrueixLiniesVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                          uint8_t mostra)
{
    if (!entrada || !identificador) return 1;
    const std::string nom_entrada = NomSenseExtensio(entrada) + ".vec";
    if (!IdentificadorVecValid(identificador)) {
        InformaIdentificadorVecInvalid(sortida ? sortida : entrada, identificador, 0);
        return 1;
    }
    // In place (no output, or the input named again) the result is written beside the input and takes
    // its place only when whole: the input is never deleted before the result is there.
    const bool al_lloc = !sortida || EsMateixFitxer(sortida, nom_entrada.c_str(), 0, nullptr) == 1;
    const std::string nom_sortida = al_lloc ? nom_entrada : std::string(sortida);
    FeinaVecRefa feina;
    CONTEXT_TESSIM &c = feina.c;
    if (!feina.Prepara(entrada, NomSenseExtensio(nom_sortida.c_str()), mostra)) return 1;
    c.ReemplacaAmbit = 0;
    c.Opcions = TESSIM_ARCS;
    if (ComprovaSistemaReferenciaEntrades(&c, 4, 0)) return 1;
    const float d = ToleranciaVecRefa(c.Metadades ? c.Metadades->SRH.unitats : nullptr);
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{d, d, d, d, d, d, 0};
    c.MostraMissatges = mostra;
    if (LlegeixEntradesTessim(&c, 0)) return 1;
    if (!c.NArcs) {
        MostraMissatgeErrorId(7000);
        return 1;
    }
    c.Opcions |= TESSIM_SENSE_ESCRIPTURA;
    if (DepuraArcsTessim(&c)) return 1;

    EscripturaConjunta escriptura(nom_sortida.c_str());
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    const std::string treball = carpeta + DonaNomFitxer(nom_sortida.c_str());
    FILE *f = ObreFitxer(treball.c_str(), "wt");
    if (!f) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    // The heights of a three-dimensional input go on with their vertices (the first value of a vertex
    // that has several).
    const bool amb_z = c.Entrada[0].Es3D != 0;
    bool be = true;
    for (uint32_t r = 0; r < c.NArcs && be; r++) {
        const ARC_TESSIM &a = c.Arc[r];
        if (a.NVertexs < 2) continue;
        const PUNT_2D *v = VertexsArc(&c, &a);
        const double *z = a.NValorsZ > 0 ? ValorsZArc(&c, &a) : nullptr;
        be = fprintf(f, "%s %u\n", identificador, a.NVertexs) > 0;
        for (uint32_t k = 0; k < a.NVertexs && be; k++) {
            double zk = z ? z[uint64_t(k) * uint32_t(a.NValorsZ)] : Z_SENSE_VALOR_VEC;
            if (EsValorZNul(zk)) zk = Z_SENSE_VALOR_VEC;
            be = EscriuVertexVec(f, v[k].x, v[k].y, amb_z ? &zk : nullptr, decimals, "\n") > 0;
        }
    }
    be = be && fputs("0 0\n", f) >= 0;
    be = fclose(f) == 0 && be;
    if (!be) {
        if (mostra) MostraMissatgeErrorId(68, nom_sortida.c_str());
        return 1;
    }
    if (!al_lloc) {
        uint32_t n = 0;
        char lletra = 0;
        DOC_VECTOR *doc = static_cast<DOC_VECTOR *>(ConverteixMetadadesADoc(c.Metadades, nom_sortida.c_str(), &n, &lletra));
        if (!doc) return 1;
        doc->TipusFitxer = FITXER_DOC_ASCII;
        CopiaCadenaAcotada(doc->TipusObjecte, "line", sizeof doc->TipusObjecte);
        const int r = EscriuDocVector(doc, treball.c_str(), ".dvc");
        AlliberaDocsDeMetadades(doc, n, lletra);
        if (r != 0) {
            MostraMissatgeErrorId(51, (NomSenseExtensio(nom_sortida.c_str()) + ".dvc").c_str());
            return 1;
        }
    }
    escriptura.SubstituiraContingut(carpeta);
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(40, fallat.c_str());
        return 1;
    }
    return 0;
}

int ConstrueixArcsDeVec(const char *arc, const char *entrada, uint8_t mostra)
{
    if (!ExtensioVecRefa(entrada, "vec", mostra) || !ExtensioVecRefa(arc, "arc", mostra)) return 1;
    FeinaVecRefa feina;
    CONTEXT_TESSIM &c = feina.c;
    const std::string sortida = NomSenseExtensio(arc);
    if (!feina.Prepara(entrada, sortida, mostra)) return 1;
    c.ReemplacaAmbit = 1;
    c.Opcions = TESSIM_ARCS;
    if (ComprovaSistemaReferenciaEntrades(&c, 2, 0)) return 1;
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    char unitats[128] = "";
    if (c.Metadades) DonaUnitatsSRHMetadades(unitats, c.Metadades, nullptr);
    if (ComprovaTolerancies(&c.Tolerancies, unitats)) return 1;
    const std::string nom_arc = sortida + ".arc";
    if (!(c.FitxerSortida = ObreFitxer(nom_arc.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, nom_arc.c_str());
        return 1;
    }
    auto Falla = [&]() {
        fclose(c.FitxerSortida);
        c.FitxerSortida = nullptr;
        EsborraFitxersArcNod(nom_arc.c_str(), 0);
        return 1;
    };
    if (LlegeixEntradesTessim(&c, 1)) return Falla();
    if (!c.NArcs) {
        if (mostra) MostraMissatgeErrorId(7000);
        return Falla();
    }
    if (CalculaInterseccionsTessim(&c) || EscriuArcsNodesTessim(&c, 0)) return Falla();
    return 0;
}

int AfegeixCampDissolucio(const char *pol)
{
    if (!pol) return 1;
    const std::string dbf = NomSenseExtensio(pol) + "P.dbf";
    BDXP *t = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
    if (!t) return 1;
    const uint32_t n = t->ncamps;
    TancaIAlliberaBDXP(t);
    CAMP_BDXP gt;
    InicialitzaCampBDXP(&gt);
    if (!OmpleCampBDXP(&gt, "GT", "gt", 'C', 1, 0, 1)) return 1;
    const bool creat = CreaCamp(dbf.c_str(), 1, int32_t(n) - 1, &gt, 1, 1, 0, 0, 0);
    AlliberaExtresCampBDXP(&gt);
    if (!creat) return 1;
    if (!(t = LlegeixCapcaleraBDXP(dbf.c_str(), 0))) return 1;
    strcpy(t->ModeLectura, "r+b");
    bool be = t->ncamps == n + 1 && ObreFitxerBDXP(t, -1) == 0;
    char sis[] = "6";
    // Record 0 is the outer polygon's and stays blank.
    for (uint32_t r = 1; be && r < t->nRegistres; r++) be = EscriuCellaBDXP(t, n, r, sis, 1) == 1;
    TancaIAlliberaBDXP(t);
    return be ? 0 : 1;
}

int ReconstrueixPoligonsVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                            uint8_t mostra)
{
    if (!identificador || !ExtensioVecRefa(entrada, "vec", mostra)) return 1;
    if (sortida && !ExtensioVecRefa(sortida, "vec", mostra)) return 1;
    const std::string nom_sortida = sortida ? std::string(sortida) : NomSenseExtensio(entrada) + ".vec";
    if (!IdentificadorVecValid(identificador)) {
        InformaIdentificadorVecInvalid(nom_sortida.c_str(), identificador, 0);
        return 1;
    }
    char temporal[MAX_PATH] = "", carpeta[MAX_PATH] = "";
    if (!DonaDirectoriTemporal(temporal) || !CreaDirectoriUnicDatat(temporal, carpeta)) {
        MostraMissatgeErrorId(42, temporal);
        return 1;
    }
    CarpetaVecRefa esborra;
    esborra.cami = carpeta;
    const std::string base = DonaNomFitxer(NomSenseExtensio(entrada).c_str());
    auto Nom = [&](const std::string &nom, const char *extensio) {
        char b[MAX_PATH];
        CopiaCadenaAcotada(b, nom.c_str(), sizeof b);
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, carpeta, sizeof cami);
        ComposaCamiFitxer(cami, b, true);
        AfegeixExtensioSiCal(cami, extensio);
        return std::string(cami);
    };
    const std::string arcs = Nom(base, ".arc"), cares = Nom(base + "pol", ".pol"), resultat = Nom(base + "out", ".pol");
    struct Neteja {
        std::string arcs, cares, resultat;
        ~Neteja()
        {
            EsborraFitxersArcNod(arcs.c_str(), 0);
            EsborraFitxersPol(cares.c_str());
            EsborraFitxersPol(resultat.c_str());
        }
    } neteja{arcs, cares, resultat};
    // The input's metadata is read before anything is written: in place its documentation file is the
    // one about to be rewritten.
    METADADES_CAPA *md = nullptr;
    struct AlliberaMd {
        METADADES_CAPA **md;
        ~AlliberaMd() { AlliberaMetadades(*md); }
    } allibera_md{&md};
    if (ConstrueixArcsDeVec(arcs.c_str(), entrada, mostra)) return 1;
    if (ConstrueixPoligonsDesDArcs(cares.c_str(), arcs.c_str(), CONSTRUEIX_POL_SENSE_CARES_ES_EXIT) ||
        AccesFitxer(cares.c_str(), 0) != 0) {
        // No face but the outside: nothing encloses an area.
        if (AccesFitxer(cares.c_str(), 0) != 0) MostraMissatgeErrorId(7119);
        return 1;
    }
    if (AfegeixCampDissolucio(cares.c_str())) return 1;
    if (ReconstrueixPoligonsDePoligons(resultat.c_str(), cares.c_str(), mostra)) return 1;
    if (LlegeixMetadades(entrada, &md, nullptr, 0) != 0 || !md) return 1;
    if (EscriuPoligonsVec(nom_sortida.c_str(), resultat.c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, identificador, 0,
                          decimals, 0, mostra, 0))
        return 1;
    return EscriuMetadades(nom_sortida.c_str(), md, 0) != 0 ? 1 : 0;
}
