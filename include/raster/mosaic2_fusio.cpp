// Merging vector layers of one kind by concatenation: the elements of the inputs follow one another and
// every number that points at an element is shifted by the counts of the inputs before.
//
// Every output file is written under a working name in a working folder of the run beside the output, and
// renamed to its own name only when the whole merge has succeeded: a failure removes what was written and leaves an older output,
// and the inputs, as they were. The record offsets are computed from the counts of a first pass over the
// inputs, so that each output is written in one pass without staging files.
#include "raster/mosaic2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_taula_nova.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "geometry/env.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "vector/LibTop.h"

namespace {

const unsigned kSenseRegistreAssociat = 9215;

// ---- Names and the working files of one merge ----

std::string Arrel(const std::string &nom)
{
    size_t barra = nom.find_last_of("\\/"), punt = nom.rfind('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) return nom.substr(0, punt);
    return nom;
}

std::string ExtensioMosaic2Fusio(const std::string &nom)
{
    char e[8];
    DonaExtensioFitxer(e, sizeof e, nom.c_str());
    return e;
}

// The files of one merge: each is written under the working stem and all take the output stem's names as
// one at the end; the working files are noted before they are made, and go unless put in place (a killed
// merge's, with the next writer in the folder).
class SortidesFusio {
  public:
    SortidesFusio() = default;
    SortidesFusio(const SortidesFusio &) = delete;
    SortidesFusio &operator=(const SortidesFusio &) = delete;
    // A working stem in a working folder of this run beside the output (two merges in one folder never share
    // one). False after message 42.
    bool Prepara(const std::string &sortida)
    {
        sortida_ = Arrel(sortida);
        escriptura_ = std::make_unique<EscripturaConjunta>(sortida.c_str());
        std::string carpeta;
        if (!escriptura_->CarpetaTreball(&carpeta)) {
            MostraMissatgeErrorId(42, sortida.c_str());
            return false;
        }
        const size_t barra = sortida_.find_last_of("\\/:");
        treball_ = carpeta + (barra == std::string::npos ? sortida_ : sortida_.substr(barra + 1));
        return true;
    }
    // The working name of a file of the output (a suffix such as ".pnt" or "T.dbf"), noted for removal.
    std::string Treball(const std::string &sufix)
    {
        if (std::find(sufixos_.begin(), sufixos_.end(), sufix) == sufixos_.end()) {
            sufixos_.push_back(sufix);
            if (escriptura_) escriptura_->Anota((treball_ + sufix).c_str());
        }
        return treball_ + sufix;
    }
    std::string Final(const std::string &sufix) const { return sortida_ + sufix; }
    // Every working file in the place of its output, as one. False after message 51 (the rest removed).
    bool Posa()
    {
        if (!escriptura_) return false;
        for (const std::string &sufix : sufixos_) {
            std::string t = treball_ + sufix, f = sortida_ + sufix;
            if (AccesFitxer(t.c_str(), 0) == 0) escriptura_->Substituira(f.c_str(), t.c_str());
        }
        std::string fallat;
        if (escriptura_->Substitueix(&fallat) != 0) {
            MostraMissatgeErrorId(51, fallat.c_str());
            return false;
        }
        return true;
    }

  private:
    std::string sortida_, treball_;
    std::vector<std::string> sufixos_;
    std::unique_ptr<EscripturaConjunta> escriptura_;
};

// ---- Streams ----

struct Fitxer {
    FILE *f = nullptr;
    std::string nom;
    Fitxer() = default;
    Fitxer(const Fitxer &) = delete;
    Fitxer &operator=(const Fitxer &) = delete;
    ~Fitxer() { Tanca(); }
    bool Obre(const std::string &n, const char *mode)
    {
        Tanca();
        nom = n;
        f = ObreFitxer(n.c_str(), mode);
        if (f && mode[0] == 'w') setvbuf(f, nullptr, _IOFBF, 1 << 16);
        return f != nullptr;
    }
    // False after message 26 (or 40 when the buffered bytes cannot be written).
    bool Tanca()
    {
        if (!f) return true;
        bool be = fflush(f) == 0;
        be = fclose(f) == 0 && be;
        f = nullptr;
        if (!be) MostraMissatgeErrorId(26, nom.c_str());
        return be;
    }
};

// Writes and remembers the first failure: the caller tests once, after a block.
struct EscriptorMosaic2Fusio {
    Fitxer &out;
    bool be = true;
    void Bytes(const void *p, size_t n)
    {
        if (be && n && fwrite(p, 1, n, out.f) != n) be = false;
    }
    void Zeros(size_t n)
    {
        static const uint8_t z[16] = {};
        while (n > 0) {
            size_t k = n < sizeof z ? n : sizeof z;
            Bytes(z, k);
            n -= k;
        }
    }
    void U32(uint32_t v)
    {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        Bytes(b, 4);
    }
    void F64(double v)
    {
        uint64_t u;
        memcpy(&u, &v, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; i++) b[i] = (uint8_t)(u >> (8 * i));
        Bytes(b, 8);
    }
    // False after message 40.
    bool Comprova()
    {
        if (!be) MostraMissatgeErrorId(40, out.nom.c_str());
        return be;
    }
};

// n bytes from the offset of an input: false after message 20 when the input does not hold them.
bool LlegeixA(Fitxer &in, uint64_t on, void *desti, size_t n)
{
    if (n == 0) return true;
    if (_fseeki64(in.f, (int64_t)on, SEEK_SET) != 0 || fread(desti, 1, n, in.f) != n) {
        MostraMissatgeErrorId(20, in.nom.c_str());
        return false;
    }
    return true;
}

// n bytes of an input from an offset copied to the output's current position.
bool CopiaRang(Fitxer &in, uint64_t on, uint64_t n, EscriptorMosaic2Fusio &e)
{
    std::vector<uint8_t> b((size_t)std::min<uint64_t>(n, 1 << 16));
    if (n && _fseeki64(in.f, (int64_t)on, SEEK_SET) != 0) return MostraMissatgeErrorId(20, in.nom.c_str()), false;
    while (n > 0) {
        size_t k = (size_t)std::min<uint64_t>(n, b.size());
        if (fread(b.data(), 1, k, in.f) != k) return MostraMissatgeErrorId(20, in.nom.c_str()), false;
        e.Bytes(b.data(), k);
        n -= k;
    }
    return true;
}

// The header of an element file of the kind: false after the reader's message and message 62.
bool LlegeixCapcalera(Fitxer &in, const std::string &nom, const char *extensio, CAPCALERA_VECTOR *c)
{
    if (!in.Obre(nom, "rb")) {
        MostraMissatgeErrorId(3, nom.c_str());
        return false;
    }
    if (LlegeixCapcaleraVector(in.f, extensio, c) != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    // The count read from the header bounds nothing until its records are seen to fit the file: a damaged
    // count is the input's fault, not a write error of the output's.
    const uint64_t per_element = !strcmp(extensio, "pnt")   ? 16
                                 : !strcmp(extensio, "arc") ? MIDA_REGISTRE_ARC
                                 : !strcmp(extensio, "nod") ? MIDA_REGISTRE_NODE
                                 : !strcmp(extensio, "pol") ? MIDA_REGISTRE_POLIGON
                                                            : 0;
    const int64_t mida = DonaMidaFitxerObert(in.f);
    if (mida < 0 || (uint64_t)mida < MIDA_CAPCALERA_VECTOR + per_element * c->nElements) {
        MostraMissatgeErrorId(20, nom.c_str());
        return false;
    }
    return true;
}

bool EscriuCapcalera(EscriptorMosaic2Fusio &e, CAPCALERA_VECTOR c, uint32_t n)
{
    c.flags &= (uint8_t)~VEC_ESTRUCTURAT;
    c.nElements = n;
    if (!e.be || EscriuCapcaleraVector(e.out.f, &c) != 0) e.be = false;
    return e.be;
}

// ---- Z sections ----

// The Z records of one input, read from the position where its section begins; the elements of a 2-D
// input get count 0 and offset -1.
struct ZEntrada {
    std::vector<REGISTRE_Z> rz;
    double minim = 0, maxim = 0;
    bool te_z = false;
};

// One input's Z section, taken from the position where it begins (its arc records, or null for points), for
// EscriuSeccioZ to write into the merged file. False after message 20.
bool CopiaSeccioZ(Fitxer &in, const CAPCALERA_VECTOR &c, const REGISTRE_ARC *arcs, ZEntrada *z)
{
    z->rz.assign(c.nElements, REGISTRE_Z{0, 0, 0, UINT32_MAX});
    z->te_z = (c.flags & VEC_3D) != 0;
    if (!z->te_z) return true;
    REGISTRE_Z *rz = arcs || c.nElements == 0 ? LlegeixSeccio3DArcs(in.f, arcs, c.nElements, &z->minim, &z->maxim)
                                              : LlegeixSeccio3DPunts(in.f, c.nElements, &z->minim, &z->maxim);
    if (!rz) {
        MostraMissatgeErrorId(20, in.nom.c_str());
        return false;
    }
    std::copy(rz, rz + c.nElements, z->rz.begin());
    free(rz);
    return true;
}

// Writes the Z section of the merged file at the output's current position pos, from the inputs'
// sections read by llegeix(i, &z, &stream) and their vertex counts vertexs(i, element).
template <class LlegeixEntrada, class VertexsEntrada>
bool EscriuSeccioZ(EscriptorMosaic2Fusio &e, uint64_t pos, uint32_t n_total, uint32_t n_entrades, LlegeixEntrada llegeix,
                   VertexsEntrada vertexs)
{
    bool primer = true;
    double minim = 0, maxim = 0;
    for (uint32_t i = 0; i < n_entrades; i++) {
        ZEntrada z;
        Fitxer *in = nullptr;
        if (!llegeix(i, &z, &in)) return false;
        if (!z.te_z) continue;
        if (primer) minim = z.minim, maxim = z.maxim, primer = false;
        minim = std::min(minim, z.minim);
        maxim = std::max(maxim, z.maxim);
    }
    e.Zeros(16);
    e.F64(minim);
    e.F64(maxim);
    uint64_t valors = pos + 32 + (uint64_t)MIDA_REGISTRE_Z * n_total;
    for (int fase = 0; fase < 2; fase++) {
        for (uint32_t i = 0; i < n_entrades; i++) {
            ZEntrada z;
            Fitxer *in = nullptr;
            if (!llegeix(i, &z, &in)) return false;
            for (uint32_t k = 0; k < z.rz.size(); k++) {
                REGISTRE_Z r = z.rz[k];
                uint64_t n = r.nValors ? NombreValorsZEmmagatzemats(r.nValors, vertexs(i, k)) : 0;
                if (fase == 0) {
                    if (valors + 8 * n > UINT32_MAX) return MostraMissatgeErrorId(40, e.out.nom.c_str()), false;
                    r.OffsetValors = n ? (uint32_t)valors : UINT32_MAX;
                    e.F64(r.zMinim);
                    e.F64(r.zMaxim);
                    e.U32((uint32_t)r.nValors);
                    e.U32(r.OffsetValors);
                    valors += 8 * n;
                } else if (n && !CopiaRang(*in, r.OffsetValors, 8 * n, e)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// ---- Layer records ----

METADADES_CAPA *LlegeixMD(const std::string &fitxer)
{
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(fitxer.c_str(), &md, nullptr, 0);
    if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) {
        if (md) AlliberaMetadades(md);
        return nullptr;
    }
    return md;
}

// The first input's record, copied without its parent, made the merged layer's: no file identifier, the
// merged extent, the output's main table; written as the REL of the working element file.
bool EscriuMDFusio(const std::string &rel_entrada, const std::string &rel_treball, const ENVOLUPANT &env,
                   const std::string &taula_final, const char *arc_source, const char *ciclat, int flags)
{
    METADADES_CAPA *md = LlegeixMD(rel_entrada);
    if (!md) return false;
    METADADES_CAPA *c = CopiaMetadades(md, COPIA_MD_DESVINCULA_PARE);
    AlliberaMetadades(md);
    if (!c) return false;
    c->FileIdentifier[0] = '\0';
    c->DescEspacial.env = env;
    if (BDXP *bd = DonaBDXPDeBD(&c->taula)) CopiaCadenaAcotada(bd->NomFitxer, taula_final.c_str(), sizeof bd->NomFitxer);
    ASPECTES_TECNICS &at = c->VisioGeneral.AspectesTecnics;
    if (arc_source) {
        CopiaCadenaAcotada(at.ArcSource, arc_source, MIDA_CAMI_MD);
        at.MarcaArcSource = 0;
    }
    if (ciclat) {
        free(at.Ciclat);
        at.Ciclat = (char(*)[MIDA_CAMI_MD])calloc(1, MIDA_CAMI_MD);
        if (!at.Ciclat) {
            at.nCiclat = 0;
            AlliberaMetadades(c);
            MostraMissatgeErrorId(264);
            return false;
        }
        CopiaCadenaAcotada(at.Ciclat[0], ciclat, MIDA_CAMI_MD);
        at.nCiclat = 1;
        at.MarcaCiclat = 0;
    }
    int r = EscriuMetadades(rel_treball.c_str(), c, flags);
    AlliberaMetadades(c);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_treball.c_str());
    if (r != 0) MostraMissatgeErrorId(51, rel_treball.c_str());
    return r == 0;
}

// Every input's layer record must read.
bool ComprovaMDs(const std::vector<std::string> &arrels, const char *sufix)
{
    for (const std::string &a : arrels) {
        METADADES_CAPA *md = LlegeixMD(a + sufix);
        if (!md) return false;
        AlliberaMetadades(md);
    }
    return true;
}

// ---- Tables ----

struct CampTaula {
    std::string nom;
    char tipus;
    uint32_t amplada, offset;
    uint8_t decimals;
};

struct TaulaEntrada {
    std::string nom;
    std::vector<CampTaula> camps;
    uint32_t n_registres = 0, bytes_registre = 0, offset_primer = 0;
    uint32_t id = UINT32_MAX;
};

bool LlegeixTaula(const std::string &nom, TaulaEntrada *t, BDXP **bd_sortida)
{
    BDXP *bd = LlegeixBDXPAmbREL(nom.c_str());
    if (!bd) return false;
    t->nom = nom;
    t->n_registres = bd->nRegistres;
    t->bytes_registre = bd->BytesPerRegistre;
    t->offset_primer = bd->OffsetPrimerRegistre;
    for (uint32_t i = 0; i < bd->ncamps; i++) {
        const CAMP_BDXP &c = bd->Camp[i];
        t->camps.push_back({c.NomCamp, c.tipus, c.BytesPerCamp, c.BytesAcumulats, c.decimals});
        if (i == bd->IdGrafic || (bd->IdGrafic >= bd->ncamps && _stricmp(c.NomCamp, "ID_GRAFIC") == 0)) t->id = i;
    }
    if (bd_sortida) *bd_sortida = bd;
    else DestrueixBDXP(bd);
    return true;
}

int CercaCamp(const TaulaEntrada &t, const char *nom)
{
    for (size_t i = 0; i < t.camps.size(); i++)
        if (_stricmp(t.camps[i].nom.c_str(), nom) == 0) return (int)i;
    return -1;
}

uint32_t Xifres(uint64_t v)
{
    uint32_t n = 1;
    while (v >= 10) v /= 10, n++;
    return n;
}

bool LlegeixNombreMosaic2Fusio(const uint8_t *p, uint32_t n, uint64_t *v)
{
    std::string s = RetallaEspais(std::string_view((const char *)p, n));
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    *v = strtoull(s.c_str(), nullptr, 10);
    return true;
}

// Puts a cell into the output width: numbers right-aligned, anything else left-aligned.
void PosaCella(uint8_t *desti, uint32_t amplada, char tipus, const std::string &valor)
{
    memset(desti, ' ', amplada);
    size_t n = std::min<size_t>(valor.size(), amplada);
    bool numeric = tipus == 'N' || tipus == 'F';
    memcpy(desti + (numeric ? amplada - n : 0), valor.data(), n);
}

const char *SufixTaula(char tipus)
{
    return tipus == TAULA_FUSIO_PUNTS  ? "T.dbf"
           : tipus == TAULA_FUSIO_ARCS ? "A.dbf"
           : tipus == TAULA_FUSIO_NODES ? "N.dbf"
                                        : "P.dbf";
}

// The merge keeps elements whose input table holds no record for them: the user is told which, table by
// table, by their graphic identifiers in that input (runs as first-last, each list cut after a screenful).
std::string ElementsSenseRegistre(const std::string &taula, const std::vector<uint64_t> &ids)
{
    std::string llista;
    size_t trams = 0;
    for (size_t k = 0; k < ids.size();) {
        size_t fi = k;
        while (fi + 1 < ids.size() && ids[fi + 1] == ids[fi] + 1) fi++;
        if (++trams > 40) {
            llista += ", ...";
            break;
        }
        if (!llista.empty()) llista += ", ";
        llista += std::to_string(ids[k]);
        if (fi > k) llista += "-" + std::to_string(ids[fi]);
        k = fi + 1;
    }
    return FormataText("%s\n%s: ID_GRAFIC %s", taula.c_str(), FormataMissatge(kSenseRegistreAssociat).c_str(),
                       llista.c_str());
}

// The merged table written at the path given (through a file beside it).
int FusionaTaules(const char *const *entrades, uint32_t n, const uint32_t *n_elements, const uint32_t *n_nodes,
                  const char *taula_sortida, char tipus)
{
    if (n == 0) return 0;
    const char *sufix = SufixTaula(tipus);
    bool poligons = tipus == TAULA_FUSIO_POLIGONS, arcs = tipus == TAULA_FUSIO_ARCS;
    std::vector<TaulaEntrada> t(n);
    BDXP *bd = nullptr;
    for (uint32_t i = 0; i < n; i++) {
        if (!LlegeixTaula(Arrel(entrades[i]) + sufix, &t[i], i == 0 ? &bd : nullptr)) {
            if (bd) DestrueixBDXP(bd);
            return 1;
        }
    }
    auto falla = [&]() {
        DestrueixBDXP(bd);
        return 1;
    };
    if (t[0].id == UINT32_MAX) return MostraMissatgeErrorId(159, "ID_GRAFIC"), falla();
    int node_ini = arcs ? CercaCamp(t[0], "NODE_INI") : -1, node_fi = arcs ? CercaCamp(t[0], "NODE_FI") : -1;
    if (arcs && node_ini < 0) return MostraMissatgeErrorId(159, "NODE_INI"), falla();
    if (arcs && node_fi < 0) return MostraMissatgeErrorId(159, "NODE_FI"), falla();
    // The same fields in the same order; the widths may differ and the output takes the widest.
    std::vector<uint32_t> amplades;
    for (const CampTaula &c : t[0].camps) amplades.push_back(c.amplada);
    for (uint32_t i = 1; i < n; i++) {
        bool iguals = t[i].camps.size() == t[0].camps.size();
        for (size_t k = 0; iguals && k < t[0].camps.size(); k++) {
            iguals = _stricmp(t[i].camps[k].nom.c_str(), t[0].camps[k].nom.c_str()) == 0 &&
                     t[i].camps[k].tipus == t[0].camps[k].tipus;
            amplades[k] = std::max(amplades[k], t[i].camps[k].amplada);
        }
        if (!iguals) return MostraMissatgeErrorId(6933, t[i - 1].nom.c_str(), t[i].nom.c_str()), falla();
    }
    // The identifiers and node numbers of the merged table, to size their fields.
    uint64_t id_maxim = 0, node_maxim = 0, base = 0, nodes = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t c = n_elements[i];
        if (poligons && i > 0) c = c ? c - 1 : 0;
        if (base + c > 0) id_maxim = base + c - 1;
        base += c;
        nodes += n_nodes ? n_nodes[i] : 0;
    }
    node_maxim = nodes ? nodes - 1 : 0;
    // A single table is copied as it stands.
    if (n > 1) amplades[t[0].id] = Xifres(id_maxim);
    if (arcs) {
        amplades[(size_t)node_ini] = std::max(amplades[(size_t)node_ini], Xifres(node_maxim));
        amplades[(size_t)node_fi] = std::max(amplades[(size_t)node_fi], Xifres(node_maxim));
    }
    for (uint32_t k = 0; k < bd->ncamps; k++) {
        bd->Camp[k].BytesPerCamp = amplades[k];
        if (k == t[0].id && n > 1) bd->Camp[k].decimals = 0;
    }
    PreparaCapcaleraBDXP(bd);
    CopiaCadenaAcotada(bd->NomFitxer, taula_sortida, sizeof bd->NomFitxer);
    TaulaNovaAlCostat nova;
    if (!nova.Obre(bd, 0)) return falla();
    std::vector<uint8_t> registre(bd->BytesPerRegistre), entrada;
    uint64_t desplacament = 0, desplacament_nodes = 0;
    std::string avis; // the elements that no record describes, input by input
    std::vector<char> amb_registre;
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in;
        if (!in.Obre(t[i].nom, "rb")) return MostraMissatgeErrorId(3, t[i].nom.c_str()), falla();
        entrada.resize(t[i].bytes_registre);
        amb_registre.assign(n_elements[i], 0);
        bool saltant = poligons && i > 0;
        for (uint32_t r = 0; r < t[i].n_registres; r++) {
            if (!LlegeixA(in, (uint64_t)t[i].offset_primer + (uint64_t)r * t[i].bytes_registre, entrada.data(),
                          entrada.size()))
                return falla();
            const CampTaula &cid = t[i].camps[t[0].id];
            uint64_t id = 0;
            if (cid.offset + cid.amplada > entrada.size() || !LlegeixNombreMosaic2Fusio(&entrada[cid.offset], cid.amplada, &id)) {
                MostraMissatgeErrorId(6934, "ID_GRAFIC", (int)r, t[i].nom.c_str());
                return falla();
            }
            if (id < amb_registre.size()) amb_registre[(size_t)id] = 1;
            // The outer polygon of every polygon table after the first is left out.
            if (saltant && id == 0) continue;
            saltant = false;
            registre[0] = entrada[0];
            for (uint32_t k = 0; k < bd->ncamps; k++) {
                const CampTaula &c = t[i].camps[k];
                uint8_t *desti = &registre[bd->Camp[k].BytesAcumulats];
                std::string valor;
                if (c.offset + c.amplada > entrada.size()) {
                    MostraMissatgeErrorId(6934, c.nom.c_str(), (int)r, t[i].nom.c_str());
                    return falla();
                }
                if (k == t[0].id) {
                    valor = std::to_string(id + desplacament - (poligons && i > 0 ? 1 : 0));
                } else if (arcs && ((int)k == node_ini || (int)k == node_fi)) {
                    uint64_t v = 0;
                    if (!LlegeixNombreMosaic2Fusio(&entrada[c.offset], c.amplada, &v)) {
                        MostraMissatgeErrorId(6934, c.nom.c_str(), (int)r, t[i].nom.c_str());
                        return falla();
                    }
                    valor = std::to_string(v + desplacament_nodes);
                } else if (c.amplada == amplades[k]) {
                    memcpy(desti, &entrada[c.offset], c.amplada);
                    continue;
                } else if (c.tipus == 'C' || c.tipus == 'M') {
                    valor = std::string((const char *)&entrada[c.offset], c.amplada);
                } else {
                    valor = RetallaEspais(std::string_view((const char *)&entrada[c.offset], c.amplada));
                }
                PosaCella(desti, amplades[k], bd->Camp[k].tipus, valor);
            }
            if (!nova.Afegeix(registre.data(), registre.size())) return falla();
        }
        // The outer polygon needs no record.
        std::vector<uint64_t> sense_registre;
        for (uint32_t k = poligons ? 1 : 0; k < n_elements[i]; k++)
            if (!amb_registre[k]) sense_registre.push_back(k);
        if (!sense_registre.empty()) avis += (avis.empty() ? "" : "\n\n") + ElementsSenseRegistre(t[i].nom, sense_registre);
        desplacament += poligons && i > 0 ? (n_elements[i] ? n_elements[i] - 1 : 0) : n_elements[i];
        desplacament_nodes += n_nodes ? n_nodes[i] : 0;
    }
    if (!nova.Acaba()) return falla();
    DestrueixBDXP(bd);
    if (!avis.empty()) MostraMissatgeInformacio(avis.c_str());
    return 0;
}

}  // namespace

int FusionaTaulesElements(const char *const *entrades, uint32_t n, const uint32_t *n_elements,
                          const uint32_t *n_nodes, const char *sortida, char tipus)
{
    if (!sortida) return 1;
    return FusionaTaules(entrades, n, n_elements, n_nodes, (Arrel(sortida) + SufixTaula(tipus)).c_str(), tipus);
}

// ---- Element files ----

namespace {

// An output element file under its working name; messages name the output.
bool CreaSortida(Fitxer &out, SortidesFusio &s, const char *sufix)
{
    if (!out.Obre(s.Treball(sufix), "wb")) {
        MostraMissatgeErrorId(51, s.Final(sufix).c_str());
        return false;
    }
    out.nom = s.Final(sufix);
    return true;
}

bool AcabaSortida(Fitxer &out, EscriptorMosaic2Fusio &e)
{
    if (!e.Comprova()) return false;
    return out.Tanca();
}

// Offsets in vector files are 32 bits: a merge that would pass them stops (message 40).
bool CapSuperaOffsets(uint64_t fi, const std::string &nom)
{
    if (fi <= UINT32_MAX) return false;
    MostraMissatgeErrorId(40, nom.c_str());
    return true;
}

std::vector<const char *> Punters(const std::vector<std::string> &v)
{
    std::vector<const char *> p;
    for (const std::string &s : v) p.push_back(s.c_str());
    return p;
}

int FusionaPuntsA(const std::vector<std::string> &entrades, SortidesFusio &s)
{
    uint32_t n = (uint32_t)entrades.size();
    std::vector<CAPCALERA_VECTOR> cap(n);
    std::vector<uint32_t> comptes(n);
    std::vector<std::string> arrels;
    uint64_t total = 0;
    bool z = false;
    ENVOLUPANT env = {};
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in;
        if (!LlegeixCapcalera(in, entrades[i], "pnt", &cap[i])) return 1;
        comptes[i] = cap[i].nElements;
        total += comptes[i];
        z = z || (cap[i].flags & VEC_3D);
        if (i == 0) env = cap[i].envolupant;
        else UneixEnvolupants(&env, &cap[i].envolupant);
        arrels.push_back(Arrel(entrades[i]));
    }
    if (!ComprovaMDs(arrels, "T.rel")) return 1;
    Fitxer out;
    if (!CreaSortida(out, s, ".pnt")) return 1;
    if (CapSuperaOffsets(MIDA_CAPCALERA_VECTOR + 16 * total, out.nom)) return 1;
    EscriptorMosaic2Fusio e{out};
    CAPCALERA_VECTOR c = cap[0];
    c.envolupant = env;
    EscriuCapcalera(e, c, (uint32_t)total);
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in;
        if (!in.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), 1;
        if (!CopiaRang(in, MIDA_CAPCALERA_VECTOR, 16 * (uint64_t)comptes[i], e)) return 1;
    }
    if (z) {
        Fitxer actual;
        auto llegeix = [&](uint32_t i, ZEntrada *zi, Fitxer **in) {
            *in = &actual;
            if (!actual.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), false;
            return CopiaSeccioZ(actual, cap[i], nullptr, zi);
        };
        if (!EscriuSeccioZ(e, MIDA_CAPCALERA_VECTOR + 16 * total, (uint32_t)total, n, llegeix,
                           [](uint32_t, uint32_t) { return 1u; }))
            return 1;
    }
    if (!AcabaSortida(out, e)) return 1;
    std::vector<const char *> p = Punters(entrades);
    if (FusionaTaules(p.data(), n, comptes.data(), nullptr, s.Treball("T.dbf").c_str(), TAULA_FUSIO_PUNTS)) return 1;
    return EscriuMDFusio(arrels[0] + "T.rel", s.Treball("T.rel"), env, s.Final("T.dbf"), nullptr, nullptr, 0) ? 0 : 1;
}

// The polygon merge into the working files, for inputs whose arc layers were merged with the arc counts
// and arc-number offsets given.
int FusionaPoligonsA(const std::vector<std::string> &entrades, const std::vector<uint32_t> &n_arcs,
                     const std::vector<uint32_t> &offsets_arcs, uint32_t total_arcs, SortidesFusio &s,
                     const std::string &arc_final)
{
    uint32_t n = (uint32_t)entrades.size();
    std::vector<CAPCALERA_VECTOR> cap(n);
    std::vector<uint32_t> m(n);
    std::vector<std::string> arrels;
    uint64_t total = 1;
    ENVOLUPANT env = {};
    int32_t ultima = -1; // the last input that has polygons after its outer one
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in;
        if (!LlegeixCapcalera(in, entrades[i], "pol", &cap[i])) return 1;
        m[i] = cap[i].nElements;
        if (m[i] == 0) return MostraMissatgeErrorId(20, entrades[i].c_str()), 1;
        total += m[i] - 1;
        if (m[i] > 1) ultima = (int32_t)i;
        if (i == 0) env = cap[i].envolupant;
        else UneixEnvolupants(&env, &cap[i].envolupant);
        arrels.push_back(Arrel(entrades[i]));
    }
    if (!ComprovaMDs(arrels, "P.rel")) return 1;
    Fitxer out;
    if (!CreaSortida(out, s, ".pol")) return 1;
    uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + 8 * (uint64_t)total_arcs + 64 * total;
    if (CapSuperaOffsets(inici_llistes, out.nom)) return 1;
    EscriptorMosaic2Fusio e{out};
    CAPCALERA_VECTOR c = cap[0];
    c.envolupant = env;
    EscriuCapcalera(e, c, (uint32_t)total);
    // Sides: polygon p >= 1 of input i becomes p + P(i); 0 (the outer polygon) and the negative marker of a
    // side without polygon stay.
    uint32_t P = 0;
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in;
        if (!in.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), 1;
        COSTATS_ARC *costats = LlegeixCostatsArcsPol(in.f, n_arcs[i], in.nom.c_str(), true);
        if (!costats && n_arcs[i]) return 1;
        for (uint32_t k = 0; k < n_arcs[i]; k++) {
            if (costats[k].PolEsquerre >= 1) costats[k].PolEsquerre += (int32_t)P;
            if (costats[k].PolDret >= 1) costats[k].PolDret += (int32_t)P;
            uint8_t b[MIDA_COSTATS_ARC];
            CodificaCostatsArc(b, &costats[k]);
            e.Bytes(b, sizeof b);
        }
        free(costats);
        P += m[i] - 1;
    }
    // Records, their lists laid out from the first list position in input order.
    e.Zeros(MIDA_REGISTRE_POLIGON);
    uint64_t llista = inici_llistes;
    for (int fase = 0; fase < 2; fase++) {
        for (uint32_t i = 0; i < n; i++) {
            Fitxer in;
            if (!in.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), 1;
            REGISTRE_POLIGON *pol = LlegeixPoligonsVector(in.f, m[i], n_arcs[i], in.nom.c_str(), true);
            if (!pol) return 1;
            std::vector<uint8_t> b;
            for (uint32_t p = 1; p < m[i] && e.be; p++) {
                uint64_t mida = (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * pol[p].N_ARCS;
                uint64_t farciment = mida % 8 && !((int32_t)i == ultima && p == m[i] - 1) ? 8 - mida % 8 : 0;
                if (fase == 0) {
                    if (CapSuperaOffsets(llista + mida, out.nom)) return free(pol), 1;
                    REGISTRE_POLIGON r = pol[p];
                    r.OffsetLlistaArcs = (uint32_t)llista;
                    uint8_t rb[MIDA_REGISTRE_POLIGON];
                    CodificaRegistrePoligon(rb, &r);
                    e.Bytes(rb, sizeof rb);
                    llista += mida + farciment;
                    continue;
                }
                b.resize((size_t)mida);
                if (!LlegeixA(in, pol[p].OffsetLlistaArcs, b.data(), b.size())) return free(pol), 1;
                for (uint32_t k = 0; k < pol[p].N_ARCS; k++) {
                    ENTRADA_LLISTA_ARCS ent;
                    DescodificaEntradaLlistaArcs(&ent, &b[(size_t)MIDA_ENTRADA_LLISTA_ARCS * k]);
                    ent.arc += offsets_arcs[i];
                    CodificaEntradaLlistaArcs(&b[(size_t)MIDA_ENTRADA_LLISTA_ARCS * k], &ent);
                }
                e.Bytes(b.data(), b.size());
                e.Zeros((size_t)farciment);
            }
            free(pol);
        }
    }
    if (!AcabaSortida(out, e)) return 1;
    std::vector<const char *> p = Punters(entrades);
    if (FusionaTaules(p.data(), n, m.data(), nullptr, s.Treball("P.dbf").c_str(), TAULA_FUSIO_POLIGONS)) return 1;
    return EscriuMDFusio(arrels[0] + "P.rel", s.Treball("P.rel"), env, s.Final("P.dbf"), arc_final.c_str(),
                         nullptr, 2048)
               ? 0
               : 1;
}

// The arc and node merge (and, with polygon inputs, the polygon merge) into the working files.
int FusionaArcsA(const std::vector<std::string> &entrades, const std::vector<std::string> &poligons,
                 SortidesFusio &s)
{
    uint32_t n = (uint32_t)entrades.size();
    std::vector<CAPCALERA_VECTOR> cap(n), cap_nod(n);
    std::vector<uint32_t> na(n), nn(n);
    std::vector<std::string> arrels, nodes;
    uint64_t total_arcs = 0, total_nodes = 0;
    bool z = false;
    ENVOLUPANT env = {}, env_nod = {};
    for (uint32_t i = 0; i < n; i++) {
        Fitxer in, in_nod;
        arrels.push_back(Arrel(entrades[i]));
        nodes.push_back(arrels[i] + ".nod");
        if (!LlegeixCapcalera(in, entrades[i], "arc", &cap[i]) || !LlegeixCapcalera(in_nod, nodes[i], "nod", &cap_nod[i]))
            return 1;
        na[i] = cap[i].nElements;
        nn[i] = cap_nod[i].nElements;
        total_arcs += na[i];
        total_nodes += nn[i];
        z = z || (cap[i].flags & VEC_3D);
        if (i == 0) env = cap[i].envolupant, env_nod = cap_nod[i].envolupant;
        else UneixEnvolupants(&env, &cap[i].envolupant), UneixEnvolupants(&env_nod, &cap_nod[i].envolupant);
    }
    if (!ComprovaMDs(arrels, "A.rel") || !ComprovaMDs(arrels, "N.rel")) return 1;

    // The arc file: header, records, vertices, Z section.
    Fitxer out;
    if (!CreaSortida(out, s, ".arc")) return 1;
    uint64_t inici_vertexs = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * total_arcs;
    if (CapSuperaOffsets(inici_vertexs, out.nom)) return 1;
    EscriptorMosaic2Fusio e{out};
    CAPCALERA_VECTOR c = cap[0];
    c.envolupant = env;
    EscriuCapcalera(e, c, (uint32_t)total_arcs);
    uint64_t vertexs = 0;
    for (int fase = 0; fase < 2; fase++) {
        uint32_t N = 0;
        for (uint32_t i = 0; i < n; i++) {
            Fitxer in;
            if (!in.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), 1;
            REGISTRE_ARC *arcs = LlegeixArcsVector(in.f, na[i], in.nom.c_str(), true);
            if (!arcs && na[i]) return 1;
            for (uint32_t k = 0; k < na[i] && e.be; k++) {
                uint64_t mida = 16 * (uint64_t)arcs[k].N_VERTEXS;
                if (fase == 1) {
                    if (!CopiaRang(in, arcs[k].OffsetPrimerVertex, mida, e)) return free(arcs), 1;
                    continue;
                }
                if (CapSuperaOffsets(inici_vertexs + vertexs + mida, out.nom)) return free(arcs), 1;
                REGISTRE_ARC r = arcs[k];
                r.OffsetPrimerVertex = (uint32_t)(inici_vertexs + vertexs);
                r.NODE_INI += N;
                r.NODE_FI += N;
                uint8_t b[MIDA_REGISTRE_ARC];
                CodificaRegistreArc(b, &r);
                e.Bytes(b, sizeof b);
                vertexs += mida;
            }
            free(arcs);
            N += nn[i];
        }
    }
    if (z) {
        Fitxer actual;
        std::vector<REGISTRE_ARC> arcs_actuals;
        auto llegeix = [&](uint32_t i, ZEntrada *zi, Fitxer **in) {
            *in = &actual;
            if (!actual.Obre(entrades[i], "rb")) return MostraMissatgeErrorId(3, entrades[i].c_str()), false;
            REGISTRE_ARC *arcs = LlegeixArcsVector(actual.f, na[i], actual.nom.c_str(), true);
            if (!arcs && na[i]) return false;
            arcs_actuals.assign(arcs, arcs + na[i]);
            free(arcs);
            return CopiaSeccioZ(actual, cap[i], arcs_actuals.data(), zi);
        };
        auto n_vertexs = [&](uint32_t, uint32_t k) { return arcs_actuals[k].N_VERTEXS; };
        if (!EscriuSeccioZ(e, inici_vertexs + vertexs, (uint32_t)total_arcs, n, llegeix, n_vertexs)) return 1;
    }
    if (!AcabaSortida(out, e)) return 1;

    // The node file: header, records, arc lists (shifted by the arcs before, a list of odd length padded).
    Fitxer out_nod;
    if (!CreaSortida(out_nod, s, ".nod")) return 1;
    uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * total_nodes;
    if (CapSuperaOffsets(inici_llistes, out_nod.nom)) return 1;
    EscriptorMosaic2Fusio en{out_nod};
    c = cap_nod[0];
    c.envolupant = env_nod;
    EscriuCapcalera(en, c, (uint32_t)total_nodes);
    uint64_t llistes = 0;
    for (int fase = 0; fase < 2; fase++) {
        uint32_t E = 0;
        for (uint32_t i = 0; i < n; i++) {
            Fitxer in;
            if (!in.Obre(nodes[i], "rb")) return MostraMissatgeErrorId(3, nodes[i].c_str()), 1;
            REGISTRE_NODE *nod = LlegeixNodesVector(in.f, nn[i], in.nom.c_str(), true);
            if (!nod && nn[i]) return 1;
            std::vector<uint8_t> b;
            for (uint32_t k = 0; k < nn[i] && en.be; k++) {
                uint64_t mida = 4 * (uint64_t)nod[k].ARCS_A_NOD, farciment = nod[k].ARCS_A_NOD % 2 ? 4 : 0;
                if (fase == 0) {
                    if (CapSuperaOffsets(inici_llistes + llistes + mida, out_nod.nom)) return free(nod), 1;
                    REGISTRE_NODE r = nod[k];
                    r.OffsetLlistaArcs = (uint32_t)(inici_llistes + llistes);
                    uint8_t rb[MIDA_REGISTRE_NODE];
                    CodificaRegistreNode(rb, &r);
                    en.Bytes(rb, sizeof rb);
                    llistes += mida + farciment;
                    continue;
                }
                b.resize((size_t)mida);
                if (!LlegeixA(in, nod[k].OffsetLlistaArcs, b.data(), b.size())) return free(nod), 1;
                for (uint32_t a = 0; a < nod[k].ARCS_A_NOD; a++) {
                    uint32_t v = octets::U32(&b[4 * a]) + E;
                    for (int q = 0; q < 4; q++) b[4 * a + q] = (uint8_t)(v >> (8 * q));
                }
                en.Bytes(b.data(), b.size());
                en.Zeros((size_t)farciment);
            }
            free(nod);
            E += na[i];
        }
    }
    if (!AcabaSortida(out_nod, en)) return 1;

    std::vector<const char *> p = Punters(entrades);
    if (FusionaTaules(p.data(), n, na.data(), nn.data(), s.Treball("A.dbf").c_str(), TAULA_FUSIO_ARCS) ||
        FusionaTaules(p.data(), n, nn.data(), nullptr, s.Treball("N.dbf").c_str(), TAULA_FUSIO_NODES))
        return 1;
    if (!EscriuMDFusio(arrels[0] + "N.rel", s.Treball("N.rel"), env_nod, s.Final("N.dbf"), nullptr, nullptr, 0))
        return 1;
    std::string pol_final;
    if (!poligons.empty()) {
        std::vector<uint32_t> offsets(n, 0);
        for (uint32_t i = 1; i < n; i++) offsets[i] = offsets[i - 1] + na[i - 1];
        if (FusionaPoligonsA(poligons, na, offsets, (uint32_t)total_arcs, s, s.Final(".arc"))) return 1;
        pol_final = s.Final(".pol");
    }
    return EscriuMDFusio(arrels[0] + "A.rel", s.Treball("A.rel"), env, s.Final("A.dbf"), nullptr,
                         pol_final.empty() ? nullptr : pol_final.c_str(), pol_final.empty() ? 0 : 2048)
               ? 0
               : 1;
}

// 1 after message 88 when an output file is one of the inputs.
int SortidaEsEntrada(const std::string &sortida, const std::vector<std::string> &entrades)
{
    COMPARACIO_FITXER c = IniciaComparacioFitxer(sortida.c_str());
    for (const std::string &e : entrades)
        if (EsMateixFitxerComparat(&c, e.c_str())) return MostraMissatgeErrorId(88, sortida.c_str(), e.c_str()), 1;
    return 0;
}

std::vector<std::string> Llista(const char *const *noms, uint32_t n, const char *extensio = nullptr)
{
    std::vector<std::string> v;
    for (uint32_t i = 0; i < n; i++) v.push_back(extensio ? Arrel(noms[i]) + extensio : std::string(noms[i]));
    return v;
}

}  // namespace

int FusionaFitxersPunts(const char *const *entrades, uint32_t n, const char *sortida, uint8_t comprova_sobreescriure)
{
    if (n == 0) return 0;
    if (!entrades || !sortida) return 1;
    std::vector<std::string> e = Llista(entrades, n);
    if (SortidaEsEntrada(sortida, e)) return 1;
    if (comprova_sobreescriure && !ConfirmaSobreescriure(sortida, 2)) return 1;
    SortidesFusio s;
    if (!s.Prepara(sortida) || FusionaPuntsA(e, s) != 0) return 1;
    return s.Posa() ? 0 : 1;
}

int FusionaFitxersPerTipus(const char *const *entrades, uint32_t n, const char *const *poligons, uint32_t n_poligons,
                           const char *sortida, uint8_t comprova_sobreescriure)
{
    if (n == 0) return 0;
    if (!entrades || !sortida) return 1;
    std::string ext = ExtensioMosaic2Fusio(sortida);
    if (ext == "pnt") return FusionaFitxersPunts(entrades, n, sortida, comprova_sobreescriure);
    if (ext == "pol") {
        std::vector<std::string> fonts;
        for (uint32_t i = 0; i < n; i++) {
            char font[MAX_PATH];
            if (!DonaArcSourceDePol(font, entrades[i])[0]) return 1;
            fonts.push_back(font);
        }
        std::vector<const char *> p = Punters(fonts);
        return FusionaFitxersPerTipus(p.data(), n, entrades, n, (Arrel(sortida) + ".arc").c_str(),
                                      comprova_sobreescriure);
    }
    if (ext != "arc") return MostraMissatgeErrorId(49, ext.c_str()), 1;
    std::vector<std::string> arcs = Llista(entrades, n), pols = Llista(poligons, poligons ? n_poligons : 0);
    std::string arrel = Arrel(sortida);
    if (SortidaEsEntrada(arrel + ".arc", arcs) || SortidaEsEntrada(arrel + ".nod", Llista(entrades, n, ".nod")) ||
        (!pols.empty() && SortidaEsEntrada(arrel + ".pol", pols)))
        return 1;
    if (pols.size() && pols.size() != arcs.size()) return MostraMissatgeErrorId(480), 1;
    if (comprova_sobreescriure && !ConfirmaSobreescriure(sortida, 2)) return 1;
    if (comprova_sobreescriure && !pols.empty() && !ConfirmaSobreescriure((arrel + ".pol").c_str(), 2)) return 1;
    SortidesFusio s;
    if (!s.Prepara(sortida) || FusionaArcsA(arcs, pols, s) != 0) return 1;
    return s.Posa() ? 0 : 1;
}

int FusionaFitxersPoligons(const char *const *poligons, uint32_t n, const uint32_t *n_arcs, const uint32_t *offsets_arcs,
                           uint32_t total_arcs, const char *sortida, const char *arc_sortida,
                           uint8_t comprova_sobreescriure)
{
    if (n == 0) return 0;
    if (!poligons || !n_arcs || !offsets_arcs || !sortida || !arc_sortida) return 1;
    std::vector<std::string> pols = Llista(poligons, n);
    if (SortidaEsEntrada(sortida, pols)) return 1;
    if (comprova_sobreescriure && !ConfirmaSobreescriure(sortida, 2)) return 1;
    SortidesFusio s;
    if (!s.Prepara(sortida)) return 1;
    if (FusionaPoligonsA(pols, std::vector<uint32_t>(n_arcs, n_arcs + n),
                         std::vector<uint32_t>(offsets_arcs, offsets_arcs + n), total_arcs, s, arc_sortida))
        return 1;
    return s.Posa() ? 0 : 1;
}

int FusionaCapesVectorials(const char *const *entrades, uint32_t n, const char *sortida, uint8_t comprova_sobreescriure)
{
    if (!sortida) return 1;
    std::string ext = ExtensioMosaic2Fusio(sortida);
    if (ext == "vec") return FusionaFitxersVec(entrades, n, sortida);
    if (ext == "pol" || ext == "arc" || ext == "pnt")
        return FusionaFitxersPerTipus(entrades, n, nullptr, 0, sortida, comprova_sobreescriure);
    // An output of no kind the merge writes (a node file, an extension in capitals) is refused, saying so.
    MostraMissatgeErrorId(49, ext.c_str());
    return 1;
}
