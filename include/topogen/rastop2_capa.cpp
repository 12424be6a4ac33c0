// The vectorised layer: the node file and the finished arc file from the tracer's records, their tables and
// documentation, the polygons with one attribute field per input band, and the polygons' colours from the
// raster's colour section and palette.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/odbc_dbf.h"
#include "dbf/palclrgb.h"
#include "dbf/text4ll.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/substfitx.h"
#include "general/unitats.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/taula_capa.h"
#include "qxz/claus_mapa.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/tipusdada.h"
#include "topo/ciclarX.h"
#include "topogen/gen_lin.h"
#include "topogen/rastop2.h"
#include "vector/LibTop.h"
#include "vector/TopDBF_taules.h"

namespace {

// Reports with message 486 a state that the preceding steps should have ruled out, and gives back
// the 1 that the callers return as their own failure.
int ErrorCapaRastop2(long linia, const char *modul = MODUL_RASTOP2)
{
    MostraMissatgeErrorId(486, linia, modul);
    return 1;
}

// Null for a band index out of range. Most users here treat a null band as a field without
// description or units and go on, rather than fail.
const DESCRIPCIO_BANDA *BandaCapaRastop2(const PARAMETRES_VECTORITZACIO *p, uint32_t i)
{
    const BD_GENERICA *bd = DonaBandesCapa(p->Metadades[i]);
    return bd && p->Bandes[i] >= 0 && uint32_t(p->Bandes[i]) < bd->nBandes ? &bd->banda[p->Bandes[i]] : nullptr;
}

// The first input speaks for the whole layer; an empty text means that it has no metadata.
const char *UnitatsCapaRastop2(const PARAMETRES_VECTORITZACIO *p)
{
    return p->Metadades[0] ? p->Metadades[0]->SRH.unitats : "";
}

bool EscriuTotRastop2(FILE *f, const void *b, size_t n)
{
    return fwrite(b, 1, n, f) == n;
}

// Writes the records of a table beside its name and puts it in place, with the text of its overlong-record
// message. 0 done, 1 after a message.
template <typename F>
int EscriuRegistresTaulaRastop2(BDXP *bd, const std::string &dbf, uint32_t n, const char *text_llarg, F formata)
{
    // The reserved file is closed at once because the table is created and filled by name. The
    // steps in between write only under the temporary name, and Desa puts the finished table at
    // the final one.
    FitxerAlCostat fitxer(51, 40);
    if (!fitxer.Obre(dbf.c_str())) return 1;
    fclose(fitxer.f);
    fitxer.f = nullptr;
    const std::string temporal = fitxer.Temporal();
    PreparaCapcaleraBDXP(bd);
    strcpy(bd->ModeLectura, "wb");
    // The header is first created for zero records and the true count is patched in after the last
    // record, so a table cut short does not announce records it lacks.
    bd->nRegistres = 0;
    if (CreaDBFDeBDXP(bd, temporal.c_str(), 1) != 1) return 1;
    TancaFitxerBDXP(bd, -1);
    FILE *f = ObreFitxer(temporal.c_str(), "r+b");
    if (!f) {
        MostraMissatgeErrorId(51, dbf.c_str());
        return 1;
    }
    // Records follow the header directly, at the offset that creating the table left in the
    // descriptor.
    bool be = _fseeki64(f, bd->OffsetPrimerRegistre, SEEK_SET) == 0;
    std::vector<char> registre(bd->BytesPerRegistre);
    std::vector<char> bloc;
    // Records are gathered 4096 at a time, so a layer with millions of arcs does not cost one
    // write call for each.
    bloc.reserve(size_t(bd->BytesPerRegistre) * 4096);
    for (uint32_t i = 0; be && i < n; i++) {
        const std::string text = formata(i);
        if (PosaRegistreVectoritzat(registre.data(), bd->BytesPerRegistre, text) != 0) {
            // A record that does not fit its fields would be stored cut: the table is refused instead.
            fclose(f);
            MostraMissatgeError(FormataText(text_llarg, i).c_str());
            MostraMissatgeErrorId(40, dbf.c_str());
            return 1;
        }
        bloc.insert(bloc.end(), registre.begin(), registre.end());
        if (bloc.size() >= size_t(bd->BytesPerRegistre) * 4096) {
            be = EscriuTotRastop2(f, bloc.data(), bloc.size());
            bloc.clear();
        }
    }
    if (be && !bloc.empty()) be = EscriuTotRastop2(f, bloc.data(), bloc.size());
    // The byte that marks the end of a DBF file, placed after the last record.
    const char fi = 0x1A;
    if (be) be = EscriuTotRastop2(f, &fi, 1);
    // The record count at offset 4.
    if (be) {
        // Lowest byte first, as the DBF header stores it: 300 records give the bytes 2C 01 00 00
        // in hexadecimal.
        const uint8_t c[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        be = _fseeki64(f, 4, SEEK_SET) == 0 && EscriuTotRastop2(f, c, 4);
    }
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    if (fclose(f) != 0) be = false;
    if (!be) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    bd->nRegistres = n;
    if (fitxer.Desa()) return 1;
    // Until now the descriptor was tied to the temporary name. The documentation is written from
    // it next and must name the table where it finally stands.
    CopiaCadenaAcotada(bd->NomFitxer, dbf.c_str(), sizeof bd->NomFitxer);
    return 0;
}

// The documentation of an arc or node table: a copy of the first input's metadata whose main table is the
// DBF (handed over to it), completed and written for the element file.
int EscriuMetadadesTaulaRastop2(PARAMETRES_VECTORITZACIO *p, BDXP *bd, char lletra, const ENVOLUPANT &env,
                                const std::string &element)
{
    // The raster's metadata is copied because the copy is about to lose its table and change its
    // extent, and the caller's must stay as it was. When the copy fails the table is released
    // here, so callers treat it as gone whatever the result.
    METADADES_CAPA *md = CopiaMetadades(p->Metadades[0], COPIA_MD_DESVINCULA_PARE);
    if (!md) {
        AlliberaBDXP(bd);
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The table copied from the raster is released before the DBF takes its place. From then on
    // the DBF belongs to the metadata copy and goes with it at the end.
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, bd, RELACIO_1_1);
    md->VisioGeneral.objects = lletra;
    md->DescEspacial.env = env;
    int r = CompletaMetadadesVectoritzades(p, md);
    if (!r && EscriuMetadades(element.c_str(), md, 0) != 0) {
        MostraMissatgeErrorId(64);
        r = 1;
    }
    AlliberaMetadades(md);
    return r;
}

// The arc list's first entry of every polygon, from the polygon file.
int PrimersArcsPoligons(const std::string &pol, uint32_t n_arcs, std::vector<ENTRADA_LLISTA_ARCS> *primers, uint8_t *flags)
{
    FILE *f = ObreFitxer(pol.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, pol.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVector(f, ".pol", &cap)) {
        fclose(f);
        MostraMissatgeErrorId(62);
        return 1;
    }
    *flags = cap.flags;
    REGISTRE_POLIGON *pols = LlegeixPoligonsVector(f, cap.nElements, n_arcs, pol.c_str(), true);
    if (!pols) {
        fclose(f);
        return 1;
    }
    // UINT32_MAX as arc number means a polygon without arcs; the loop below skips those, and the
    // field converter later leaves their records without a value.
    primers->assign(cap.nElements, ENTRADA_LLISTA_ARCS{0, UINT32_MAX});
    // The whole file in one read: a seek per polygon costs more than the bytes.
    std::vector<uint8_t> tot;
    int r = 0;
    if (_fseeki64(f, 0, SEEK_END) == 0) {
        const int64_t mida = _ftelli64(f);
        if (mida > 0 && _fseeki64(f, 0, SEEK_SET) == 0) {
            tot.resize(size_t(mida));
            if (fread(tot.data(), 1, tot.size(), f) != tot.size()) tot.clear();
        }
    }
    if (tot.empty()) {
        MostraMissatgeErrorId(20, pol.c_str());
        r = 1;
    }
    for (uint32_t i = 0; i < cap.nElements && !r; i++) {
        if (pols[i].N_ARCS == 0) continue;
        // Added in 64 bits, because an offset close to the 32-bit limit would wrap round and pass
        // the test.
        if (uint64_t(pols[i].OffsetLlistaArcs) + MIDA_ENTRADA_LLISTA_ARCS > tot.size()) {
            MostraMissatgeErrorId(20, pol.c_str());
            r = 1;
            break;
        }
        DescodificaEntradaLlistaArcs(&(*primers)[i], &tot[pols[i].OffsetLlistaArcs]);
        // The number will index the arcs' value array, so one out of range is refused here instead
        // of being read past the end later.
        if ((*primers)[i].arc >= n_arcs) {
            MostraMissatgeErrorId(20, pol.c_str());
            r = 1;
        }
    }
    free(pols);
    fclose(f);
    return r;
}

// These names belong to the fields that the topological tables use themselves. A band described by
// one of them gets a generated name instead, as two fields called AREA could not be told apart.
bool EsNomCampEstandardRastop2(const char *nom)
{
    for (const char *e : {"ID_GRAFIC", "N_VERTEXS", "PERIMETRE", "PERIMETREE", "AREA", "AREAE", "N_ARCS", "N_POLIG"})
        if (_stricmp(nom, e) == 0) return true;
    return false;
}

// Polygon building from the written arc-node set, with the box of the arcs as the layer's extent.
int ConstrueixPoligonsVectoritzats(PARAMETRES_VECTORITZACIO *p)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_NOU;
    c.NomPoligons = strdup(p->NomTreball);
    c.NomArcs = strdup(p->NomTreball);
    c.TractamentPenjants = 2;
    c.Opcions = CICLAR_SUBSTITUEIX_AMBIT | ((p->Indicadors & VECTORITZA_PENJANTS) ? CICLAR_PENJANTS : 0);
    // Tells the release function how far the builder got: false until it holds the records, true
    // while it works, and false again once FinalitzaCiclar has released its part. Leaving it true
    // after that would release the same things twice.
    bool iniciat = false;
    auto Acaba = [&](int r) {
        AlliberaContextCiclar(&c, iniciat);
        return r;
    };
    if (!c.NomPoligons || !c.NomArcs) return MostraMissatgeErrorId(264), Acaba(1);
    const std::string nod = std::string(p->NomTreball) + ".nod", arc = std::string(p->NomTreball) + ".arc";
    if (!(c.FitxerNodes = ObreFitxer(nod.c_str(), "rb"))) return MostraMissatgeErrorId(3, nod.c_str()), Acaba(1);
    if (!(c.FitxerArcs = ObreFitxer(arc.c_str(), "rb"))) return MostraMissatgeErrorId(3, arc.c_str()), Acaba(1);
    // The records in memory feed the builder directly: it takes them over, as nothing after it reads them.
    c.NArcs = p->NArcsEscrits;
    c.NNodes = p->NNodes;
    c.Arcs = p->RegistresArcs;
    c.Nodes = p->RegistresNodes;
    // Both pointers are cleared as the builder takes the arrays, so the driver's destructor does
    // not free them again. Nothing after this point may read the arc or node records through the
    // parameters, which is why the tables are written earlier.
    p->RegistresArcs = nullptr;
    p->RegistresNodes = nullptr;
    if (!c.Arcs || !c.Nodes) return ErrorCapaRastop2(__LINE__), Acaba(1);
    iniciat = true;
    if (IniciaCiclar(&c) || PreparaCiclar(&c)) return Acaba(1);
    // Without a single active arc there is no ring to build, and this is reported before the ring
    // step is tried.
    if (c.NArcsActius == 0) return MostraMissatgeErrorId(7119), Acaba(1);
    // When ring building fails, the two additional messages are shown only without the direct
    // fields option; the failure is returned in both cases.
    if (ConstrueixAnells(&c)) {
        if (!(p->Indicadors & VECTORITZA_CAMPS_DIRECTES)) {
            MostraMissatgeError(FormataText("%s\n%s\n", FormataMissatge(7521).c_str(), FormataMissatge(494).c_str()).c_str());
            MostraMissatgeErrorId(7522);
        }
        return Acaba(1);
    }
    // The builder's tracing memory is given back before the finishing step, which no longer needs
    // it.
    AlliberaTracatCiclar(&c);
    if (FinalitzaCiclar(&c)) return Acaba(1);
    iniciat = false; // released by FinalitzaCiclar
    return Acaba(0);
}

// A field name used by no earlier input, compared without regard to case on 129 characters.
bool NomCampUsatRastop2(const std::vector<CAMP_BDXP> &camps, const char *nom)
{
    for (const CAMP_BDXP &c : camps)
        if (_strnicmp(c.NomCamp, nom, MIDA_NOM_CAMP_BDXP) == 0) return true;
    return false;
}

// The folder of a path with its separator at the end ("" for a bare name).
std::string CarpetaAmbSeparador(const char *cami)
{
    const std::string c = cami;
    // The colon counts as a separator so that a drive-relative name keeps its drive: d:capa gives
    // d: as its folder.
    const size_t i = c.find_last_of("\\/:");
    return i == std::string::npos ? std::string() : c.substr(0, i + 1);
}

} // namespace

int PosaRegistreVectoritzat(char *registre, uint32_t mida, const std::string &text)
{
    // The length is tested before anything is copied, so a refused text leaves the record as it
    // was. A text of 7 bytes in a record of 10 gets 3 blanks.
    if (text.size() > mida) return 1;
    memcpy(registre, text.data(), text.size());
    memset(registre + text.size(), ' ', mida - text.size());
    return 0;
}

int EscriuFitxersArcNodVectoritzats(PARAMETRES_VECTORITZACIO *p)
{
    // The node file comes first because sorting and numbering the arc lists fills the node
    // records, and the simplification, both tables and the polygon builder all read those.
    const std::string nod = std::string(p->NomTreball) + ".nod", arc = std::string(p->NomTreball) + ".arc";
    FILE *f = ObreFitxer(nod.c_str(), "w+b");
    if (!f) {
        MostraMissatgeErrorId(51, nod.c_str());
        return 1;
    }
    // At least one record is requested even without nodes, so a null result can only mean that
    // memory ran out.
    p->RegistresNodes = static_cast<REGISTRE_NODE *>(calloc(p->NNodes ? p->NNodes : 1, sizeof(REGISTRE_NODE)));
    if (!p->RegistresNodes) {
        fclose(f);
        MostraMissatgeErrorId(264);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "NOD", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = 3;
    cap.envolupant = p->EnvolupantNodes;
    cap.nElements = p->NNodes;
    bool be = EscriuCapcaleraVector(f, &cap) == 0;
    // The arc lists start after the header and all the fixed-size records. They are written first,
    // since each record stores the offset of its list, and the records are filled in by a second
    // pass from the header's end.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * p->NNodes;
    be = be && _fseeki64(f, int64_t(offset), SEEK_SET) == 0;
    std::vector<uint8_t> bloc;
    for (uint32_t n = 0; be && n < p->NNodes; n++) {
        NODE_TRACAT &node = p->Nodes[n];
        // The remapping to written numbers can upset the ascending order, so the lists are sorted
        // again. After sorting, equal numbers lie side by side and one comparison with the
        // neighbour finds them; RemapejaNodes has dropped repeats, so one here is an internal
        // error.
        std::sort(node.Arcs, node.Arcs + node.NArcs);
        for (uint8_t k = 1; k < node.NArcs; k++)
            if (node.Arcs[k] == node.Arcs[k - 1]) {
                fclose(f);
                return ErrorCapaRastop2(__LINE__, MODUL_VECTORITZACIO);
            }
        // The record holds a 32-bit offset; a list that starts beyond that range stops the writing
        // before the value is cut.
        if (offset > UINT32_MAX) {
            fclose(f);
            MostraMissatgeErrorId(24);
            return 1;
        }
        REGISTRE_NODE &r = p->RegistresNodes[n];
        r.ARCS_A_NOD = node.NArcs;
        // A node with one arc is where a closed boundary starts and ends, so it is typed as a ring
        // node. The simplification relies on this type to recognise rings.
        r.TIPUS_NODE = node.NArcs == 1 ? NODE_ANELL : NODE_TIPIC;
        r.zero = 0;
        r.OffsetLlistaArcs = uint32_t(offset);
        for (uint8_t k = 0; k < node.NArcs; k++)
            for (int b = 0; b < 4; b++) bloc.push_back(uint8_t(uint32_t(node.Arcs[k]) >> (8 * b)));
        // Each list is padded to a multiple of 8 bytes: three arcs take 12 bytes and get 4 of
        // padding, two or four arcs need none. The outer remainder turns a padding of 8 into 0.
        const uint32_t mida = 4u * node.NArcs, farciment = (8 - mida % 8) % 8;
        bloc.insert(bloc.end(), farciment, 0);
        offset += mida + farciment;
        if (bloc.size() >= (1u << 20)) {
            be = EscriuTotRastop2(f, bloc.data(), bloc.size());
            bloc.clear();
        }
    }
    if (be && !bloc.empty()) be = EscriuTotRastop2(f, bloc.data(), bloc.size());
    // All offsets are known now, so the records go into the space left between the header and the
    // lists.
    be = be && _fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0;
    bloc.clear();
    for (uint32_t n = 0; be && n < p->NNodes; n++) {
        uint8_t b[MIDA_REGISTRE_NODE];
        CodificaRegistreNode(b, &p->RegistresNodes[n]);
        bloc.insert(bloc.end(), b, b + sizeof b);
    }
    if (be && !bloc.empty()) be = EscriuTotRastop2(f, bloc.data(), bloc.size());
    if (fclose(f) != 0) be = false;
    if (!be) {
        MostraMissatgeErrorId(24);
        return 1;
    }

    const uint32_t n_arcs = p->NArcsEscrits;
    // Only a layer that ends as arcs is simplified here. It has to happen before the vertices are
    // shifted, because the offsets in the records still count from the start of the file, and
    // after the node types are set.
    if ((p->Indicadors & VECTORITZA_NOMES_ARCS) && !(p->Indicadors & VECTORITZA_CAMPS_DIRECTES) &&
        SimplificaArcsVectoritzats(p->FitxerArcs, p->NomTreball, p->RegistresArcs, n_arcs, p->RegistresNodes, p->AmpladaCela))
        return 1;
    // The tracer wrote the vertices from the start of the file, when the number of arcs was still
    // unknown. Now the size of header and records is known, everything moves up by that amount,
    // and each record's vertex offset grows by the same figure.
    const uint64_t desplacament = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n_arcs;
    if (desplacament + p->DesplacamentVertexs > UINT32_MAX) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    // Flushed first, since bytes still in the stream's buffer could be missed by the shift.
    if (fflush(p->FitxerArcs) != 0 || DesplacaRestaFitxer(p->FitxerArcs, uint32_t(desplacament), 0, arc.c_str())) return 1;
    // Starts inverted, with minima above and maxima below any coordinate, so the first arc's box
    // replaces all four values.
    ENVOLUPANT env{1.7e308, -1.7e308, 1.7e308, -1.7e308};
    for (uint32_t i = 0; i < n_arcs; i++) {
        REGISTRE_ARC &r = p->RegistresArcs[i];
        r.OffsetPrimerVertex += uint32_t(desplacament);
        env.MinX = std::min(env.MinX, r.envolupant.MinX);
        env.MaxX = std::max(env.MaxX, r.envolupant.MaxX);
        env.MinY = std::min(env.MinY, r.envolupant.MinY);
        env.MaxY = std::max(env.MaxY, r.envolupant.MaxY);
    }
    // The header from the node file is used again with its version and flags; only the type,
    // extent and count change.
    memcpy(cap.tipus, "ARC", 4);
    cap.envolupant = env;
    cap.nElements = n_arcs;
    be = EscriuCapcaleraVector(p->FitxerArcs, &cap) == 0;
    bloc.clear();
    for (uint32_t i = 0; be && i < n_arcs; i++) {
        uint8_t b[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(b, &p->RegistresArcs[i]);
        bloc.insert(bloc.end(), b, b + sizeof b);
        if (bloc.size() >= (1u << 20)) {
            be = EscriuTotRastop2(p->FitxerArcs, bloc.data(), bloc.size());
            bloc.clear();
        }
    }
    if (be && !bloc.empty()) be = EscriuTotRastop2(p->FitxerArcs, bloc.data(), bloc.size());
    // The pointer is cleared after closing so that the driver's destructor does not close the file
    // a second time.
    if (fclose(p->FitxerArcs) != 0) be = false;
    p->FitxerArcs = nullptr;
    if (!be) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    // The tables read the arc and node records, so they are written before polygon building takes
    // those over. The tracer's node lists have no further reader and are released here.
    if (EscriuTaulaArcsVectoritzats(p) || EscriuTaulaNodesVectoritzats(p)) return 1;
    free(p->Nodes);
    p->Nodes = nullptr;
    return 0;
}

int SimplificaArcsVectoritzats(FILE *farc, const char *nom_sortida, REGISTRE_ARC *arcs, uint32_t n_arcs,
                               const REGISTRE_NODE *nodes, double tolerancia)
{
    if (!n_arcs) return 0;
    const std::string arc = std::string(nom_sortida) + ".arc";
    // Arcs are packed in place. Simplifying never adds vertices, so with arcs stored in record
    // order the write position stays at or behind the read position and cannot overwrite an arc
    // still to be read.
    uint32_t escriu = arcs[0].OffsetPrimerVertex;
    std::vector<PUNT_2D> v;
    std::vector<uint32_t> treball;
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < n_arcs; i++) {
        REGISTRE_ARC &r = arcs[i];
        v.resize(r.N_VERTEXS);
        b.resize(size_t(r.N_VERTEXS) * 16);
        if (_fseeki64(farc, r.OffsetPrimerVertex, SEEK_SET) || fread(b.data(), 1, b.size(), farc) != b.size()) {
            MostraMissatgeErrorId(20, arc.c_str());
            return 1;
        }
        for (uint32_t k = 0; k < r.N_VERTEXS; k++) {
            uint64_t x = 0, y = 0;
            // Each coordinate is put together from its 8 bytes, lowest first, and copied into the
            // double, so the file's byte order does not depend on the machine's.
            for (int q = 7; q >= 0; q--) {
                x = (x << 8) | b[size_t(k) * 16 + q];
                y = (y << 8) | b[size_t(k) * 16 + 8 + q];
            }
            memcpy(&v[k].x, &x, 8);
            memcpy(&v[k].y, &y, 8);
        }
        uint32_t n = r.N_VERTEXS;
        treball.resize(size_t(n) + 1);
        // A ring keeps its closing vertex: its middle is simplified as an open line.
        const bool tancat = nodes && nodes[r.NODE_INI].TIPUS_NODE == NODE_ANELL && n > 3;
        // The closing vertex equals the first, so an end-to-end base line would have no length. It
        // is left out of the simplification and put back afterwards: a ring of 9 vertices is
        // simplified as 8, and if 5 of those stay the arc ends up with 6.
        if (tancat) {
            uint32_t m = n - 1;
            if (!SimplificaDouglasPeucker(v.data(), &m, treball.data(), tolerancia, 0)) return MostraMissatgeErrorId(264), 1;
            v[m] = v[n - 1];
            n = m + 1;
        } else if (!SimplificaDouglasPeucker(v.data(), &n, treball.data(), tolerancia, 0))
            return MostraMissatgeErrorId(264), 1;
        b.resize(size_t(n) * 16);
        for (uint32_t k = 0; k < n; k++) {
            uint64_t x, y;
            memcpy(&x, &v[k].x, 8);
            memcpy(&y, &v[k].y, 8);
            for (int q = 0; q < 8; q++) {
                b[size_t(k) * 16 + q] = uint8_t(x >> (8 * q));
                b[size_t(k) * 16 + 8 + q] = uint8_t(y >> (8 * q));
            }
        }
        // The seek is also what C requires between reading and writing on the same stream.
        if (_fseeki64(farc, escriu, SEEK_SET) || fwrite(b.data(), 1, b.size(), farc) != b.size()) {
            MostraMissatgeErrorId(40, arc.c_str());
            return 1;
        }
        r.N_VERTEXS = n;
        r.OffsetPrimerVertex = escriu;
        // A vertex takes 16 bytes, two doubles. If the first arc drops from 10 vertices to 4, the
        // next one is written 64 bytes after its start instead of 160.
        escriu += n * 16;
    }
    // The packed vertices may end before the old ones did, so the leftover tail is cut off;
    // otherwise the later shift would carry it along.
    if (fflush(farc) != 0 || !TallaFitxerFlux(farc, int32_t(escriu), arc.c_str())) return 1;
    return 0;
}

int EscriuTaulaArcsVectoritzats(PARAMETRES_VECTORITZACIO *p)
{
    const uint32_t n = p->NArcsEscrits;
    ENVOLUPANT env{1.7e308, -1.7e308, 1.7e308, -1.7e308};
    for (uint32_t i = 0; i < n; i++) {
        const ENVOLUPANT &e = p->RegistresArcs[i].envolupant;
        env.MinX = std::min(env.MinX, e.MinX);
        env.MaxX = std::max(env.MaxX, e.MaxX);
        env.MinY = std::min(env.MinY, e.MinY);
        env.MaxY = std::max(env.MaxY, e.MaxY);
    }
    // The extra length field needs both a projection property of 2 or less and lengths actually
    // computed. It makes six fields instead of five, and the count returned by the definition is
    // checked against that.
    const bool ellipsoidal = p->PropietatProjeccio <= 2 && p->LongitudsEllipsoidals;
    const uint32_t n_camps = ellipsoidal ? 6 : 5;
    BDXP *bd = CreaBDXP(n_camps);
    if (!bd) return MostraMissatgeErrorId(264), 1;
    const char *unitats = UnitatsCapaRastop2(p);
    // Metres get three decimals, that is millimetres; other units get nine, since in degrees three
    // decimals would be about a hundred metres.
    const uint8_t decimals = SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
    // The ellipsoidal length is the one shown when the projection keeps distances along lines (0 or 1).
    const bool mostra_ellipsoidal = p->PropietatProjeccio == 0 || p->PropietatProjeccio == 1;
    if (DefineixCampsTaulaArcs(bd, p->RegistresArcs, ellipsoidal ? p->LongitudsEllipsoidals : nullptr, n, p->NNodes, ellipsoidal,
                               mostra_ellipsoidal, decimals, unitats) != int(n_camps)) {
        AlliberaBDXP(bd);
        return ErrorCapaRastop2(__LINE__);
    }
    const CAMP_BDXP *k = bd->Camp;
    const std::string dbf = std::string(p->NomTreball) + "A.dbf";
    if (EscriuRegistresTaulaRastop2(bd, dbf, n, "La fitxa %u del fitxer DBF d'arcs \xE9s massa llarga.", [&](uint32_t i) {
            const REGISTRE_ARC &r = p->RegistresArcs[i];
            // Field by field as " %*lu%*lu%*.*f..." would write them.
            std::string t = " ";
            AfegeixEnterAmplada(&t, int(k[0].BytesPerCamp), i);
            AfegeixEnterAmplada(&t, int(k[1].BytesPerCamp), r.N_VERTEXS);
            AfegeixRealAmplada(&t, int(k[2].BytesPerCamp), int(k[2].decimals), r.LONG_ARC);
            // The end nodes come after the lengths: they are fields 3 and 4 in the table of five
            // fields, and 4 and 5 when the ellipsoidal length occupies field 3.
            const uint32_t j = ellipsoidal ? 4 : 3;
            if (ellipsoidal) AfegeixRealAmplada(&t, int(k[3].BytesPerCamp), int(k[3].decimals), p->LongitudsEllipsoidals[i]);
            AfegeixEnterAmplada(&t, int(k[j].BytesPerCamp), r.NODE_INI);
            AfegeixEnterAmplada(&t, int(k[j + 1].BytesPerCamp), r.NODE_FI);
            return t;
        })) {
        AlliberaBDXP(bd);
        return 1;
    }
    // The table passes to the metadata here, so unlike the branches above this one must not
    // release it.
    return EscriuMetadadesTaulaRastop2(p, bd, 'A', env, std::string(p->NomTreball) + ".arc");
}

int EscriuTaulaNodesVectoritzats(PARAMETRES_VECTORITZACIO *p)
{
    const uint32_t n = p->NNodes;
    BDXP *bd = CreaBDXP(3);
    if (!bd) return MostraMissatgeErrorId(264), 1;
    if (DefineixCampsTaulaNodes(bd, p->RegistresNodes, n) < 3) {
        AlliberaBDXP(bd);
        return ErrorCapaRastop2(__LINE__);
    }
    const CAMP_BDXP *k = bd->Camp;
    const std::string dbf = std::string(p->NomTreball) + "N.dbf";
    // Same path as the arc table, with three fixed fields: the node's number, how many arcs reach
    // it and its type. The record number is the node's position in the node file.
    if (EscriuRegistresTaulaRastop2(bd, dbf, n, "La fitxa %u del fitxer DBF de nodes \xE9s massa llarga.", [&](uint32_t i) {
            const REGISTRE_NODE &r = p->RegistresNodes[i];
            std::string t = " ";
            AfegeixEnterAmplada(&t, int(k[0].BytesPerCamp), i);
            AfegeixEnterAmplada(&t, int(k[1].BytesPerCamp), uint16_t(r.ARCS_A_NOD));
            AfegeixEnterAmplada(&t, int(k[2].BytesPerCamp), uint16_t(r.TIPUS_NODE));
            return t;
        })) {
        AlliberaBDXP(bd);
        return 1;
    }
    return EscriuMetadadesTaulaRastop2(p, bd, 'N', p->EnvolupantNodes, std::string(p->NomTreball) + ".nod");
}

int CompletaMetadadesVectoritzades(PARAMETRES_VECTORITZACIO *p, METADADES_CAPA *md)
{
    // A layer from a single raster keeps that raster's title. With several, and unless band names
    // are kept, each language gets a title composed from all inputs.
    if (p->NImatges > 1 && !p->ConservaNomsBandes) {
        for (int l = 0; l < N_IDIOMES_MD; l++) {
            auto Titol = [&](uint32_t i, bool minuscula) {
                // An input without a title in this language is named by its file. The first letter
                // goes to lower case inside the list unless the second is a capital, so Rivers
                // becomes rivers while DEM stays as it is.
                const char *t = p->Metadades[i] ? p->Metadades[i]->identificacio.DatasetTitle[l] : "";
                std::string s = t[0] ? t : std::string(DonaNomFitxer(p->NomsImatges[i]));
                if (minuscula && s.size() > 0 && !(s.size() > 1 && isupper((unsigned char)s[1])))
                    s[0] = char(tolower((unsigned char)s[0]));
                return s;
            };
            std::string titol = Titol(0, false);
            // Commas join all inputs but the last, which follows the text of message 1024. Adding
            // stops once the title reaches 255 bytes, and the cut to 254 then bounds what is
            // stored.
            for (uint32_t i = 1; i + 1 < p->NImatges && titol.size() < 255; i++) titol += ", " + Titol(i, true);
            if (titol.size() < 255) titol += " " + FormataMissatge(1024) + " " + Titol(p->NImatges - 1, true);
            if (titol.size() > 254) titol.resize(254);
            CopiaCadenaAcotada(md->identificacio.DatasetTitle[l], titol.c_str(), MIDA_TEXT_MD);
        }
        // The technical comment copied from the first input describes that raster alone, so it is
        // dropped from a layer made of several.
        AlliberaText4Llengues(&md->VisioGeneral.AspectesTecnics.comentari);
    }
    return AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nullptr) ? 1 : 0;
}

int CampsAtributPoligonsVectoritzats(PARAMETRES_VECTORITZACIO *p)
{
    // Polygons must exist first: the field values are looked up through each polygon's first arc,
    // and the table being extended is the one polygon building creates.
    if (ConstrueixPoligonsVectoritzats(p)) return 1;
    const std::string base = p->NomTreball, pol = base + ".pol", rel = base + "P.rel";
    const uint32_t n_arcs = p->NArcsEscrits, ni = p->NImatges;
    // The fields, one per input band; their joined tables are theirs until the table takes the fields.
    std::vector<CAMP_BDXP> nous(ni);
    bool lliurats = false;
    struct AlliberaUnides {
        std::vector<CAMP_BDXP> &camps;
        bool &lliurats;
        ~AlliberaUnides()
        {
            // Covers the returns made while the fields are being prepared. Once the table rewrite
            // has been called, the flag is true and the joined tables are no longer released from
            // here.
            for (CAMP_BDXP &c : camps)
                if (!lliurats && c.TaulesAssociades) {
                    for (uint32_t k = 0; k < c.NTaulesAssociades; k++) AlliberaBD(&c.TaulesAssociades[k]);
                    free(c.TaulesAssociades);
                }
        }
    } allibera_unides{nous, lliurats};
    for (uint32_t i = 0; i < ni; i++) {
        const DESCRIPCIO_BANDA *b = BandaCapaRastop2(p, i);
        // A band whose values index joined tables keeps its NODATA value, which those tables may describe.
        const bool unida = b && b->visible == 3 && b->NTaulesAssociades && b->TaulesAssociades;
        if (unida && b->HiHaNoData)
            for (uint32_t a = 0; a < n_arcs; a++)
                for (int s = 0; s < 2; s++) {
                    // The values hold a left and right pair per input for each arc. With 3 inputs,
                    // the right side of arc 5 for input 1 is at (5 * 3 + 1) * 2 + 1 = 33.
                    double &v = p->ValorsArcs[(size_t(a) * ni + i) * 2 + s];
                    if (SonCelesIgualsVectoritzacio(v, NODATA_INTERN_IMG)) v = b->NoData;
                }
        // The range covers the values found beside arcs, and the field width comes from it, so the
        // column is as wide as the data needs. No data is left out, as it is stored as an empty
        // field.
        double minim = INFINITY, maxim = -INFINITY;
        for (uint32_t a = 0; a < n_arcs; a++)
            for (int s = 0; s < 2; s++) {
                const double v = p->ValorsArcs[(size_t(a) * ni + i) * 2 + s];
                if (!SonCelesIgualsVectoritzacio(v, NODATA_INTERN_IMG)) {
                    minim = std::min(minim, v);
                    maxim = std::max(maxim, v);
                }
            }
        // Without any valid value the minimum stays above the maximum; both become 0 so that the
        // width is computed from finite numbers.
        if (!(minim <= maxim)) minim = maxim = 0;
        const int8_t tipus = b && b->TipusDada ? b->TipusDada->codi : 1;
        const bool real = tipus == 4 || tipus == -4 || tipus == 8 || tipus == -8;
        uint8_t decimals = real ? 7 : 0;
        // The number of decimals goes in as a starting figure, 7 for real types and 0 for the
        // rest, and is passed by pointer, so the width calculation can change it.
        const uint32_t amplada = CalculaAmpladaCampNumeric(minim, maxim, &decimals);
        std::string nom;
        // The band's descriptor is used when it is not empty, is no standard field name and,
        // unless band names are to be kept, was not taken by an earlier input. Otherwise the name
        // is generated from the position: the second input gives ATR_L_002, or ATR_F_002 for real
        // values.
        if (b && b->descriptor && b->descriptor[0] && !EsNomCampEstandardRastop2(b->descriptor) &&
            (p->ConservaNomsBandes || !NomCampUsatRastop2(std::vector<CAMP_BDXP>(nous.begin(), nous.begin() + i), b->descriptor)))
            nom = b->descriptor;
        else
            nom = FormataText(real ? "ATR_F_%03u" : "ATR_L_%03u", i + 1);
        InicialitzaCampBDXP(&nous[i]);
        OmpleCampBDXP(&nous[i], nom.c_str(), b ? b->descripcio[0] : "", 'N', amplada, decimals, 1);
        if (b) {
            for (int d = 0; d < N_DESCRIPCIONS_CAMP && d < 4; d++)
                CopiaCadenaAcotada(nous[i].DescripcioCamp[d], b->descripcio[d], MIDA_DESCRIPCIO_CAMP_BDXP);
            nous[i].TractamentVariable = b->TractamentVariable;
            CopiaCadenaAcotada(nous[i].unitats, b->unitats, MIDA_UNITATS_CAMP);
            nous[i].MostrarUnitats = b->MostrarUnitats;
            nous[i].qualitat = b->qualitat;
            if (unida) {
                // The joined tables are copied, since the band's own remain with the raster's
                // metadata while these will belong to the new table.
                if (CopiaTaulesAssociades(&nous[i].TaulesAssociades, &nous[i].NTaulesAssociades, b->TaulesAssociades,
                                          b->NTaulesAssociades))
                    return MostraMissatgeErrorId(264), 1;
                nous[i].visible = 3;
                // A joined table of a later input takes a name of its own when an earlier one has its name.
                for (uint32_t t = 0; i > 0 && t < nous[i].NTaulesAssociades; t++) {
                    BD_TAULA &u = nous[i].TaulesAssociades[t];
                    if (!u.alies) continue;
                    // Looks only at inputs before this one, whose aliases are already settled, so
                    // the earliest input keeps its alias and later ones change.
                    auto Usat = [&](const char *nom) {
                        for (uint32_t j = 0; j < i; j++)
                            for (uint32_t q = 0; q < nous[j].NTaulesAssociades; q++)
                                if (nous[j].TaulesAssociades[q].alies && _stricmp(nous[j].TaulesAssociades[q].alies, nom) == 0)
                                    return true;
                        return false;
                    };
                    if (!Usat(u.alies)) continue;
                    const std::string base = u.alies;
                    std::string nou;
                    uint32_t k = 2;
                    // Tries the alias with _2, _3 and so on until no earlier input uses it: a
                    // second input whose table is called soils gets soils_2. The limit turns an
                    // endless search into an internal error.
                    for (; k < 100000; k++) {
                        nou = base + FormataText("_%u", k);
                        if (!Usat(nou.c_str())) break;
                    }
                    if (k >= 100000) return ErrorCapaRastop2(__LINE__);
                    char *c = strdup(nou.c_str());
                    if (!c) return MostraMissatgeErrorId(264), 1;
                    free(u.alies);
                    u.alies = c;
                }
            }
        }
    }
    std::vector<ENTRADA_LLISTA_ARCS> primers;
    uint8_t flags_pol = 0;
    // Read before the table is rewritten: record i of the table belongs to polygon i of the file,
    // and its first arc is what gives the new fields their value.
    if (PrimersArcsPoligons(pol, n_arcs, &primers, &flags_pol)) return 1;
    BD_TAULA taula{};
    // What polygon building wrote through the profile cache is read from the file.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    if (ObreTaulaDeCapa(rel.c_str(), &taula, UnitatsCapaRastop2(p), 2) != 0) return 1;
    int r = 0;
    // The rewrite below works on a DBF descriptor, so any other kind of table is refused before
    // the cast.
    if (taula.TipusBD != BD_DBF || !taula.descriptor) {
        MostraMissatgeErrorId(9074);
        r = 1;
    }
    BDXP *bd = r ? nullptr : static_cast<BDXP *>(taula.descriptor);
    if (!r) {
        const uint32_t vells = bd->ncamps, total = vells + ni;
        CAMP_BDXP *camps = static_cast<CAMP_BDXP *>(calloc(total, sizeof(CAMP_BDXP)));
        std::vector<ORIGEN_CAMP_DBF> origens(total);
        if (!camps) {
            MostraMissatgeErrorId(264);
            r = 1;
        } else {
            for (uint32_t j = 0; j < vells; j++) {
                // The existing fields keep their order and name their own old column as source;
                // the new ones are placed after them and get a conversion function instead.
                CopiaCampBDXP(&camps[j], &bd->Camp[j]);
                origens[j].camp = int32_t(j);
            }
            // Each field starts where the previous one ends: if the last old field starts at byte
            // 31 and is 10 wide, the first new one starts at 41. With no old fields it starts at
            // 1, because byte 0 of a DBF record is the deletion mark.
            uint32_t acumulats = vells ? bd->Camp[vells - 1].BytesAcumulats + bd->Camp[vells - 1].BytesPerCamp : 1;
            for (uint32_t i = 0; i < ni; i++) {
                camps[vells + i] = nous[i];
                camps[vells + i].BytesAcumulats = acumulats;
                acumulats += nous[i].BytesPerCamp;
                const bool sense_valor_0 = (flags_pol & 1) != 0;
                // Called during the rewrite for each record. It captures the arc values, the first
                // arcs and the new fields by reference, so these must stay alive until
                // ReescriuTaulaDBF returns; the input number is captured by value because the loop
                // moves on. Returning 0 without writing leaves the field without a value, and 1
                // reports a failure.
                origens[vells + i].converteix = [&, i, sense_valor_0](const char *, uint32_t, char *nova, uint32_t amplada,
                                                                       uint32_t registre) -> int {
                    if (registre >= primers.size() || primers[registre].arc == UINT32_MAX) return 0;
                    // With bit 0 of the polygon file's flags set, record 0 receives no value.
                    if (registre == 0 && sense_valor_0) return 0;
                    const ENTRADA_LLISTA_ARCS &e = primers[registre];
                    const double *v = p->ValorsArcs + (size_t(e.arc) * ni + i) * 2;
                    // One arc is enough, as all cells inside a polygon compare as equal along its
                    // boundary. The polygon lies on the right of its arc, unless the list entry is
                    // marked as inverted, in which case the left value is the one inside.
                    const double valor = (e.flags & LLISTA_ARC_INVERTIT) ? v[0] : v[1];
                    if (SonCelesIgualsVectoritzacio(valor, NODATA_INTERN_IMG)) return 0;
                    char text[64];
                    const CAMP_BDXP &k = nous[i];
                    if (k.decimals) {
                        if (RealACadenaAmplada(text, int(amplada), int(k.decimals), valor) < 0) return 1;
                        const size_t l = strlen(text);
                        if (l > amplada) return 1;
                        // Numbers are aligned to the right: a text of 5 bytes in a field of 8
                        // starts at byte 3. One longer than the field is refused, so no digits are
                        // lost.
                        memcpy(nova + (amplada - l), text, l);
                        return 0;
                    }
                    std::string enter;
                    AfegeixRealAmplada(&enter, int(amplada), 0, valor);
                    if (enter.size() > amplada) return 1;
                    memcpy(nova + (amplada - enter.size()), enter.data(), enter.size());
                    return 0;
                };
            }
            // Remembered before the rewrite, which may set the identifier anew; old fields keep
            // their positions, so the old index is still right afterwards.
            const uint32_t id_grafic = bd->IdGrafic;
            // The table takes the fields, and their joined tables with them, whatever its answer.
            lliurats = true;
            if (ReescriuTaulaDBF(bd, camps, total, origens.data()) != 0) r = 1;
            // The graphic identifier stays the field it was: the new fields come after it.
            else if (id_grafic < vells)
                bd->IdGrafic = id_grafic;
        }
    }
    // The documentation is saved before the colours are added, because the colour step writes its
    // section straight into that same file.
    if (!r && DesaRELDeTaula(rel.c_str(), &taula, 0) != 0) r = 1;
    if (!r) r = ColorsPoligonsDesDePaleta(p, rel.c_str(), &taula);
    AlliberaBD(&taula);
    if (r) return 1;
    // The polygons now carry their fields.
    FILE *f = ObreFitxer(pol.c_str(), "r+b");
    if (!f) return MostraMissatgeErrorId(62), 1;
    uint8_t flags = 0;
    // The flags are the byte at offset 7 of the header. Only bit 2 is added and the other bits are
    // kept. It is set last, once table, documentation and colours have all succeeded.
    bool be = _fseeki64(f, 7, SEEK_SET) == 0 && fread(&flags, 1, 1, f) == 1;
    // The seek below is needed twice over: reading moved the position past the byte, and the
    // stream needs one between a read and a write.
    flags |= 4;
    be = be && _fseeki64(f, 7, SEEK_SET) == 0 && fwrite(&flags, 1, 1, f) == 1;
    if (fclose(f) != 0) be = false;
    if (!be) return MostraMissatgeErrorId(24), 1;
    return 0;
}

int ColorsPoligonsDesDePaleta(PARAMETRES_VECTORITZACIO *p, const char *rel_poligons, BD_TAULA *taula)
{
    const BDXP *bd = static_cast<const BDXP *>(taula->descriptor);
    if (!bd || !bd->ncamps) return 0;
    // The input whose colour section is copied, and the field that indexes the colours; the sections are those
    // of the first input's raster.
    const uint32_t ni = p->NImatges, primer_nou = bd->ncamps - ni;
    const std::string rel_raster = std::string(p->NomsImatges[0]) + "I.rel";
    auto Seccio = [&](uint32_t i) { return std::string("COLOR_TEXT:") + bd->Camp[primer_nou + i].NomCamp; };
    // Whether input i's band content began later than input j's.
    auto MesRecent = [&](uint32_t i, uint32_t j) {
        // False when either date is missing, and also for equal dates, so in the searches below
        // the earlier input wins ties and undated bands never displace the current choice.
        const DESCRIPCIO_BANDA *a = BandaCapaRastop2(p, i), *b = BandaCapaRastop2(p, j);
        if (!a || !b || a->DescEspacial.nContentDate <= 0 || b->DescEspacial.nContentDate <= 0 || !a->DescEspacial.ContentDate ||
            !b->DescEspacial.ContentDate)
            return false;
        DATA_HORA d = b->DescEspacial.ContentDate[0].inici;
        return ComparaDataHora(&a->DescEspacial.ContentDate[0].inici, &d, 0) > 0;
    };
    std::string seccio;
    uint32_t triat = UINT32_MAX;
    // A single input uses the plain section or gets no colours at all.
    if (ni == 1) {
        if (!HiHaSeccioINI("COLOR_TEXT", rel_raster.c_str())) return 0;
        triat = 0;
        seccio = "COLOR_TEXT";
    } else if (HiHaSeccioINI("COLOR_TEXT", rel_raster.c_str())) {
        triat = 0;
        for (uint32_t i = 1; i < ni; i++)
            if (MesRecent(i, triat)) triat = i;
        seccio = HiHaSeccioINI(Seccio(triat).c_str(), rel_raster.c_str()) ? Seccio(triat) : "COLOR_TEXT";
    } else {
        // Without a plain section only inputs with a section of their own can be chosen. The first
        // of them is taken and gives way only to a more recent one; if there is none, the layer
        // stays without colours.
        for (uint32_t i = 0; i < ni; i++)
            if (HiHaSeccioINI(Seccio(i).c_str(), rel_raster.c_str()) && (triat == UINT32_MAX || MesRecent(i, triat))) triat = i;
        if (triat == UINT32_MAX) return 0;
        seccio = Seccio(triat);
    }
    const char *camp = bd->Camp[primer_nou + triat].NomCamp;
    // The layer is made in a working folder: the file names the section holds are re-anchored for the folder
    // it goes to, through a scratch profile beside the layer's final documentation file.
    const std::string carpeta_final = CarpetaAmbSeparador(p->NomSortida);
    const std::string carpeta_treball = CarpetaAmbSeparador(rel_poligons);
    FitxerAlCostat ancora(51, 0);
    if (!ancora.Obre((carpeta_final + DonaNomFitxer(rel_poligons)).c_str())) return 1;
    fclose(ancora.f);
    ancora.f = nullptr;
    const std::string provisional = ancora.Temporal();
    // The section goes through a scratch file in the final folder, because relative names are
    // worked out from the folder of the file that holds them. The cache is flushed before the
    // scratch file is read again.
    CopiaSeccioINIAFitxer(seccio.c_str(), provisional.c_str(), rel_raster.c_str(), 0);
    ReubicaFitxersSimbolitzacio(seccio.c_str(), provisional.c_str(), rel_raster.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, provisional.c_str());
    // The old section is removed first so that none of its keys mix with the copied ones. The copy
    // arrives under its source name and is then renamed to the plain one when the two differ.
    EscriuCadenaINI("COLOR_TEXT", nullptr, nullptr, rel_poligons);
    CopiaSeccioINIAFitxer(seccio.c_str(), rel_poligons, provisional.c_str(), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, provisional.c_str());
    if (seccio != "COLOR_TEXT" && CanviaNomSeccioINI("COLOR_TEXT", seccio.c_str(), rel_poligons)) return 1;
    char paleta[MAX_PATH * 2] = "";
    // A default that no real entry would hold, so a missing key can be told from an empty one; the
    // two are treated differently below.
    const char *absent = "@#&%$|``|$%&#@";
    LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", absent, paleta, sizeof paleta, rel_poligons);
    if (strcmp(paleta, absent) != 0 && paleta[0]) {
        // Points the colours at the field of the chosen input, as the copied section may name a
        // field of the raster's own.
        EscriuCadenaINI("COLOR_TEXT", "Color_CampTextOQueIndexaColor", camp, rel_poligons);
        EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", "1", rel_poligons);
        char absolut[MAX_PATH * 2];
        CopiaCadenaAcotada(absolut, paleta, sizeof absolut);
        // The palette's name was re-anchored for the final folder, so it is resolved from there
        // and not from the working folder.
        ComposaCamiFitxer(carpeta_final.c_str(), absolut, true);
        PALETA pal{};
        // Descriptions are kept when the palette has them.
        int flags = PALETA_VALORS | PALETA_TEXTS | PALETA_DESCRIPCIONS;
        // Tried first with descriptions and, if that fails, without them. The flags are kept in
        // step with the successful attempt, since the same flags are used to write and release the
        // palette.
        int llegida = LlegeixPaleta(absolut, &pal, flags, 0);
        if (llegida != 0) {
            AlliberaPaleta(&pal, flags);
            pal = PALETA{};
            flags = PALETA_VALORS | PALETA_TEXTS;
            llegida = LlegeixPaleta(absolut, &pal, flags, 0);
        }
        if (llegida != 0) {
            // When neither attempt works the whole colour section is dropped, so the layer does
            // not refer to a palette that cannot be read. The function still succeeds: colours are
            // not essential to the layer.
            AlliberaPaleta(&pal, flags);
            EscriuCadenaINI("COLOR_TEXT", nullptr, nullptr, rel_poligons);
        } else {
            bool canviat = false;
            int32_t nodata = -1;
            // Finds the first entry whose text, without outer blanks, is empty or names no data in
            // either spelling, regardless of case. The last entry is not looked at: it is already
            // where the no data entry has to go.
            for (uint32_t e = 0; e + 1 < pal.n_colors && nodata < 0; e++) {
                const char *t = pal.texts && pal.texts[e] ? pal.texts[e] : "";
                std::string tt = t;
                while (!tt.empty() && (tt.back() == ' ' || tt.back() == '\t')) tt.pop_back();
                while (!tt.empty() && (tt[0] == ' ' || tt[0] == '\t')) tt.erase(0, 1);
                if (tt.empty() || _stricmp(tt.c_str(), "NODATA") == 0 || _stricmp(tt.c_str(), "%NODATA%") == 0) nodata = int32_t(e);
            }
            double minim = INFINITY;
            // The no data entry is left out of the minimum, so its value does not decide whether
            // the others start at zero.
            for (uint32_t e = 0; pal.valors && e < pal.n_colors; e++)
                if (int32_t(e) != nodata) minim = std::min(minim, pal.valors[e]);
            if (pal.valors && minim == 0) {
                for (uint32_t e = 0; e < pal.n_colors; e++) {
                    pal.valors[e] += 1;
                    if (pal.texts) {
                        free(pal.texts[e]);
                        pal.texts[e] = strdup(FormataText("%lf", pal.valors[e]).c_str());
                    }
                }
                canviat = true;
            }
            if (nodata >= 0 && uint32_t(nodata) + 1 < pal.n_colors) {
                // Moves the no data entry to the end and closes the gap: with five entries and no
                // data at 1, the order becomes 0, 2, 3, 4, 1. Each array the palette has must go
                // through the same rotation, or colours and values would no longer match; arrays
                // it lacks are null and skipped.
                auto Mou = [&](auto *v) {
                    if (!v) return;
                    auto x = v[nodata];
                    for (uint32_t e = uint32_t(nodata); e + 1 < pal.n_colors; e++) v[e] = v[e + 1];
                    v[pal.n_colors - 1] = x;
                };
                Mou(pal.valors);
                Mou(pal.texts);
                Mou(pal.descripcions);
                Mou(pal.r);
                Mou(pal.g);
                Mou(pal.b);
                Mou(pal.estat);
                canviat = true;
            }
            int r = 0;
            if (canviat) {
                // The palette read may lie anywhere the raster's documentation points: the changed copy is
                // written only into the layer's own folder, under the palette's file name.
                std::string nom = DonaNomFitxer(absolut);
                const size_t punt = nom.rfind('.');
                if (punt != std::string::npos) nom.resize(punt);
                std::string nou = carpeta_treball + nom + "_colors.dbf";
                // The name must be free in both folders, since the file is made in the working
                // folder and later moves to the final one. The attempts are _colors, _colors2,
                // _colors3 and so on.
                for (unsigned k = 2; AccesFitxer(nou.c_str(), 0) == 0 ||
                                     AccesFitxer((carpeta_final + DonaNomFitxer(nou.c_str())).c_str(), 0) == 0;
                     k++)
                    nou = carpeta_treball + nom + FormataText("_colors%u.dbf", k);
                if (EscriuPaleta(nou.c_str(), &pal, flags) != 0) r = 1;
                else {
                    char relatiu[MAX_PATH * 2];
                    CopiaCadenaAcotada(relatiu, nou.c_str(), sizeof relatiu);
                    // Stored relative to the working folder, where it is just a file name, so the
                    // reference stays right when the whole layer moves.
                    DonaCamiRelatiu(carpeta_treball.c_str(), relatiu);
                    EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", relatiu, rel_poligons);
                }
            }
            AlliberaPaleta(&pal, flags);
            if (r) return 1;
        }
    } else {
        // Without a palette key the interiors are still painted; with an empty one the painting
        // key is removed.
        if (strcmp(paleta, absent) == 0) EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", "1", rel_poligons);
        else EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", nullptr, rel_poligons);
        char smb[MAX_PATH];
        LlegeixCadenaINI("COLOR_TEXT", "Color_Smb", absent, smb, sizeof smb, rel_poligons);
        if (strcmp(smb, absent) != 0) {
            // The symbol entry of the raster's section moves to the key for polygon colour, and
            // the old key is removed.
            EscriuCadenaINI("COLOR_TEXT", "Color_Smb", nullptr, rel_poligons);
            EscriuCadenaINI("COLOR_TEXT", "ColorPoligon", smb, rel_poligons);
        }
    }
    // Flushes the profile cache so that the file on disk holds all the entries before the working
    // folder takes the output's place.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_poligons);
    return 0;
}
