// Envelopes of arc, node and polygon files. The check compares the union of the arc records' envelopes
// (and of each arc against its vertices) with the arc file's header and metadata extent, and the envelope of
// the arc ends with the node file's. Corrected arc records are written back into the arc file before the
// headers are rewritten to agree with them, so that files and status never disagree.
#include "vector/envtopo.h"

#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/fdbf_inc.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "rel/f_dbf_seleccio.h"
#include "rel/nomrel.h"
#include "vector/LibTop.h"

namespace {

enum : unsigned {
    MSG_NO_POT_OBRIR_ENVTOPO = 3,
    MSG_ERROR_ESCRIPTURA_ENVTOPO = 24,
    MSG_EXTENSIO = 49,
    MSG_ERROR_LLEGINT_ORIGINAL = 62,
    MSG_ERROR_LLEGINT_ENVTOPO = 20,
    MSG_SENSE_MEMORIA_BYTES = 256,
    MSG_NO_IMPLEMENTAT_ENVTOPO = 508,
    MSG_SENSE_RETALL = 7053,
};

// Written only when CalculaEnvolupantSeleccio refuses an extension and not cleared by later calls.
// The pointer handed out by DonaTextEnvolupantSeleccio may stop being valid at the next such
// refusal, since the string is then replaced.
std::string g_text;

bool EnvolupantsIguals(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return DoublesIguals(a.MinX, b.MinX) && DoublesIguals(a.MaxX, b.MaxX) && DoublesIguals(a.MinY, b.MinY) && DoublesIguals(a.MaxY, b.MaxY);
}

// Leaves the stream at its end, so a caller has to seek before it reads again. A failed seek or
// tell comes back as -1, which must be tested before any unsigned comparison.
int64_t MidaFitxerEnvtopo(FILE *f)
{
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
}

// A file of the set: the caller's stream, or one opened here (closed by the record).
struct FitxerConjunt {
    FILE *f = nullptr;
    bool propi = false;
    CAPCALERA_VECTOR capcalera{};
    ~FitxerConjunt()
    {
        // A stream given by the caller stays open. One opened in Obre is closed here even when its
        // header could not be read.
        if (propi && f) fclose(f);
    }
    // False after message 3 or 62.
    bool Obre(const char *nom, FILE *donat, const char *extensio, const char *mode)
    {
        f = donat;
        if (!f) {
            f = ObreFitxer(nom, mode);
            // Ownership starts only with a successful open, so that the destructor neither closes
            // a null stream nor one that belongs to the caller.
            propi = f != nullptr;
        }
        if (!f) {
            MostraMissatgeErrorId(MSG_NO_POT_OBRIR_ENVTOPO, nom);
            return false;
        }
        if (LlegeixCapcaleraVector(f, extensio, &capcalera) != 0) {
            MostraMissatgeErrorId(MSG_ERROR_LLEGINT_ORIGINAL);
            return false;
        }
        return true;
    }
};

struct Metadades {
    METADADES_CAPA *md = nullptr;
    ~Metadades() { AlliberaMetadades(md); }
    bool Llegeix(const char *fitxer)
    {
        const int r = LlegeixMetadades(fitxer, &md, nullptr, 0);
        // Both conditions count: a model must have come back and neither of the two failure bits
        // may be set. Other bits in the result do not make the read fail.
        return md && !(r & (MD_ERROR | MD_NO_LLEGIT));
    }
};

// The corrected records of the arcs that changed, written in place (the vertices are not touched).
bool EscriuArcsCorregits(FILE *farc, const ESTRUCTURA_TOPOLOGICA &e, const std::vector<uint32_t> &canviats)
{
    for (uint32_t i : canviats) {
        uint8_t b[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(b, &e.Arcs[i]);
        // Record i starts i record sizes after the header. The product is widened to 64 bits so
        // that a high arc number in a large file does not wrap the offset.
        if (_fseeki64(farc, MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_REGISTRE_ARC * i, SEEK_SET) != 0 ||
            fwrite(b, 1, sizeof b, farc) != sizeof b)
            return false;
    }
    // Buffered bytes may fail only when they reach the file, so the flush belongs to the result:
    // the headers must not be rewritten after records that were not stored.
    return fflush(farc) == 0;
}

} // namespace

const char *DonaTextEnvolupantSeleccio(void) { return g_text.c_str(); }

// Rebuilds the four low status bits and keeps the upper four. It decodes the arc's vertices from
// the stream, computes their envelope and compares it with the record held in e. Nothing is
// written to the file here; the stream position is changed.
void ComprovaEnvolupantArc(FILE *farc, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e, uint8_t opcions, uint8_t *estat,
                           PUNT_2D *primer, PUNT_2D *darrer)
{
    *estat &= (uint8_t)~(ENV_TOPO_ERROR | ENV_TOPO_ARCS_DIFERENTS | ENV_TOPO_METADADES_DIFERENTS | ENV_TOPO_NO_COMPARAT);
    if (!farc || !e || arc >= e->NArcs) {
        *estat |= ENV_TOPO_ERROR | ENV_TOPO_NO_COMPARAT;
        return;
    }
    REGISTRE_ARC &r = e->Arcs[arc];
    const uint64_t n = r.N_VERTEXS;
    // The vertex count comes from the file: it bounds nothing until the file is seen to hold them.
    const int64_t mida = MidaFitxerEnvtopo(farc);
    // Each vertex takes 16 bytes, so an arc of 5 vertices at offset 1000 needs a file of at least
    // 1080 bytes. The sum is made in 64 bits, and a negative size is refused before the cast would
    // turn it into a huge one.
    if (mida < 0 || (uint64_t)r.OffsetPrimerVertex + 16 * n > (uint64_t)mida) {
        MostraMissatgeErrorId(MSG_ERROR_LLEGINT_ENVTOPO, "");
        *estat |= ENV_TOPO_ERROR | ENV_TOPO_NO_COMPARAT;
        return;
    }
    std::vector<uint8_t> b;
    try {
        b.resize(16 * n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(MSG_SENSE_MEMORIA_BYTES, (unsigned long long)(16 * n));
        *estat |= ENV_TOPO_ERROR | ENV_TOPO_NO_COMPARAT;
        return;
    }
    // An arc without vertices is not a read error: the seek and the read are skipped.
    if (n && (_fseeki64(farc, r.OffsetPrimerVertex, SEEK_SET) != 0 || fread(b.data(), 1, b.size(), farc) != b.size())) {
        MostraMissatgeErrorId(MSG_ERROR_LLEGINT_ENVTOPO, "");
        *estat |= ENV_TOPO_ERROR | ENV_TOPO_NO_COMPARAT;
        return;
    }
    std::vector<PUNT_2D> p((size_t)n);
    for (size_t i = 0; i < n; i++) {
        // A vertex is two 8-byte coordinates, x and then y: vertex 2 has x at byte 32 and y at
        // byte 40 of the block.
        memcpy(&p[i].x, &b[16 * i], 8);
        memcpy(&p[i].y, &b[16 * i + 8], 8);
    }
    // Without vertices the outputs keep what the caller put there, so the caller must look at
    // N_VERTEXS before using them.
    if (n) {
        if (primer) *primer = p.front();
        if (darrer) *darrer = p.back();
    }
    ENVOLUPANT v;
    InicialitzaEnvolupant(&v);
    CalculaEnvolupantPunts(p.data(), (uint32_t)n, &v);
    if (EnvolupantsIguals(v, r.envolupant)) return;
    // Only the record in memory changes. The difference is flagged with or without the correction,
    // so the flag alone does not tell that a record has to be written.
    if (opcions & ENV_TOPO_CORREGEIX_ARCS) r.envolupant = v;
    *estat |= ENV_TOPO_ARCS_DIFERENTS;
}

void ComprovaEnvolupantsTopologia(const char *fitxer_pol, FILE *fpol, const char *fitxer_arc, FILE *farc, FILE *fnod,
                                  uint8_t opcions, uint8_t *estat)
{
    uint8_t s = *estat;
    // The work starts as not compared, and that bit is cleared only once the metadata comparison
    // has been reached. Every earlier return therefore reports it.
    s = (uint8_t)((s & ~(ENV_TOPO_ERROR | ENV_TOPO_ARCS_DIFERENTS | ENV_TOPO_METADADES_DIFERENTS)) | ENV_TOPO_NO_COMPARAT);
    // Copies the local status to the caller on every return. It is declared after s, so s still
    // exists when the destructor runs.
    struct Desa {
        uint8_t *desti;
        uint8_t *valor;
        ~Desa() { *desti = *valor; }
    } desa{estat, &s};

    char ext[16] = "";
    // The extension may come with or without its dot, but the comparison is case-sensitive: ".ARC"
    // is refused, without a message.
    if (!fitxer_arc || !DonaExtensioFitxer(ext, sizeof ext, fitxer_arc) || strcmp(ext[0] == '.' ? ext + 1 : ext, "arc")) {
        s |= ENV_TOPO_ERROR;
        return;
    }
    ENVOLUPANT A, B;
    InicialitzaEnvolupant(&A);
    InicialitzaEnvolupant(&B);

    // Corrections need files open for update. The mode applies only to files opened here; a stream
    // from the caller keeps its own.
    const char *mode = (opcions & ENV_TOPO_CORREGEIX_ARCS) ? "r+b" : "rb";
    FitxerConjunt pol, arc, nod;
    const std::string fitxer_nod = std::string(DonaNomSenseExtensio(fitxer_arc)) + ".nod";
    if ((fitxer_pol && !pol.Obre(fitxer_pol, fpol, "pol", mode)) || !arc.Obre(fitxer_arc, farc, "arc", mode) ||
        !nod.Obre(fitxer_nod.c_str(), fnod, "nod", mode)) {
        s |= ENV_TOPO_ERROR;
        return;
    }

    ESTRUCTURA_TOPOLOGICA e{};
    if (ObreILlegeixEstructuraTopologica(fitxer_pol, fitxer_pol ? pol.f : nullptr, fitxer_arc, arc.f, nod.f, &e) != 0) {
        s |= ENV_TOPO_ERROR;
        return;
    }
    struct AlliberaEstructura {
        ESTRUCTURA_TOPOLOGICA *e;
        ~AlliberaEstructura() { AlliberaEstructuraTopologica(e); }
    } allibera{&e};

    Metadades md_pol, md_arc, md_nod;
    // All metadata are read before the first write, so that a set with unreadable metadata is left
    // untouched.
    if ((fitxer_pol && !md_pol.Llegeix(fitxer_pol)) || !md_arc.Llegeix(fitxer_arc) || !md_nod.Llegeix(fitxer_nod.c_str())) {
        s |= ENV_TOPO_ERROR;
        return;
    }

    std::vector<uint32_t> canviats;
    for (uint32_t i = 0; i < e.NArcs; i++) {
        uint8_t st = 0;
        PUNT_2D p0{}, p1{};
        const ENVOLUPANT abans = e.Arcs[i].envolupant;
        ComprovaEnvolupantArc(arc.f, i, &e, opcions, &st, &p0, &p1);
        if (st & ENV_TOPO_ERROR) {
            s |= ENV_TOPO_ERROR;
            return;
        }
        if (st & ENV_TOPO_ARCS_DIFERENTS) {
            s |= ENV_TOPO_ARCS_DIFERENTS;
            // The bytes before and after tell whether the record was really replaced. Without the
            // correction option they are equal, the list stays empty and no record is written.
            if (memcmp(&abans, &e.Arcs[i].envolupant, sizeof abans) != 0) canviats.push_back(i);
        }
        // A joins the record envelopes as they stand after any correction: X ranges 0 to 5 and 3
        // to 9 give 0 to 9. B grows only with the arc ends.
        UneixEnvolupants(&A, &e.Arcs[i].envolupant);
        // p0 and p1 start at zero and stay so for an arc without vertices; adding them would
        // stretch B to the origin.
        if (e.Arcs[i].N_VERTEXS) {
            AmpliaEnvolupantAmbPunt(&p0, &B);
            AmpliaEnvolupantAmbPunt(&p1, &B);
        }
    }
    // The corrected records go to the arc file first: the headers below are rewritten to agree with them.
    if (!canviats.empty() && !EscriuArcsCorregits(arc.f, e, canviats)) {
        MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_ENVTOPO);
        s |= ENV_TOPO_ERROR;
        return;
    }

    // The arc header alone decides. When it differs and correction is asked for, the polygon and
    // arc headers take A and the node header takes B.
    if (!EnvolupantsIguals(A, arc.capcalera.envolupant)) {
        if (opcions & ENV_TOPO_CORREGEIX_ARCS) {
            pol.capcalera.envolupant = A;
            arc.capcalera.envolupant = A;
            nod.capcalera.envolupant = B;
            bool ok = (!fitxer_pol || (EscriuCapcaleraVector(pol.f, &pol.capcalera) == 0 && fflush(pol.f) == 0)) &&
                      EscriuCapcaleraVector(arc.f, &arc.capcalera) == 0 && fflush(arc.f) == 0 &&
                      EscriuCapcaleraVector(nod.f, &nod.capcalera) == 0 && fflush(nod.f) == 0;
            if (!ok) {
                MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_ENVTOPO);
                s |= ENV_TOPO_ERROR;
                return;
            }
        }
        // Set after a successful rewrite too: the bit tells what was found, not what remains.
        s |= ENV_TOPO_ARCS_DIFERENTS;
    }

    if (EnvolupantsIguals(A, md_arc.md->DescEspacial.env)) {
        s &= (uint8_t)~(ENV_TOPO_METADADES_DIFERENTS | ENV_TOPO_NO_COMPARAT);
        return;
    }
    if (opcions & ENV_TOPO_CORREGEIX_METADADES) {
        struct {
            const char *fitxer;
            METADADES_CAPA *md;
        } escrits[3] = {{fitxer_pol, md_pol.md}, {fitxer_arc, md_arc.md}, {fitxer_nod.c_str(), md_nod.md}};
        for (auto &w : escrits) {
            // Without a polygon file the first entry has a null name and is passed over.
            if (!w.fitxer || !w.md) continue;
            w.md->DescEspacial.env = A;
            if (EscriuMetadades(w.fitxer, w.md, 0) != 0) {
                s |= ENV_TOPO_ERROR;
                return;
            }
        }
    }
    s |= ENV_TOPO_METADADES_DIFERENTS;
    s &= (uint8_t)~ENV_TOPO_NO_COMPARAT;
}

// Reads the envelopes of all elements into an array indexed by element number, then joins those
// the selection picked. *env is written only at the end, so a failure leaves it as it was.
int CalculaEnvolupantSeleccio(ENVOLUPANT *env, const char *fitxer, SELECCIO_REGISTRES *seleccio)
{
    if (!env || !fitxer) return 1;
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    const bool es_arc = _stricmp(e, "arc") == 0;
    if (!es_arc && _stricmp(e, "pol") != 0) {
        g_text = FormataMissatge(MSG_EXTENSIO, e) + "\r\n" + FormataMissatge(MSG_NO_IMPLEMENTAT_ENVTOPO);
        return 1;
    }
    FitxerConjunt f;
    if (!f.Obre(fitxer, nullptr, e, "rb")) return 1;
    const uint32_t n = f.capcalera.nElements;
    const std::string taula = std::string(DonaNomSenseExtensio(fitxer)) + DonaSufixRELDExtensio(e);
    uint32_t n_ids = 0;
    int32_t *ids = nullptr;
    if (SeleccionaRegistresDeFitxer(taula.c_str(), (int32_t)n, seleccio, &n_ids, &ids) != 0) return 1;
    struct AlliberaIds {
        int32_t *p;
        ~AlliberaIds() { free(p); }
    } allibera_ids{ids};
    // Only numbers of elements that the file holds count.
    std::vector<uint32_t> triats;
    // With 10 elements, the numbers -1, 3, 10, 3 leave 3 and 3. The repeat does no harm, as
    // joining the same envelope twice changes nothing.
    for (uint32_t i = 0; i < n_ids; i++)
        if (ids[i] >= 0 && (uint32_t)ids[i] < n) triats.push_back((uint32_t)ids[i]);
    if (triats.empty()) {
        MostraMissatgeErrorId(MSG_SENSE_RETALL, taula.c_str());
        return 1;
    }
    std::vector<ENVOLUPANT> envs(n);
    if (es_arc) {
        REGISTRE_ARC *a = LlegeixArcsVector(f.f, n, fitxer, true);
        if (!a) return 1;
        for (uint32_t i = 0; i < n; i++) envs[i] = a[i].envolupant;
        free(a);
    } else {
        char font[MAX_PATH] = "";
        if (!DonaArcSourceDePol(font, fitxer) || !font[0]) {
            MostraMissatgeErrorId(MSG_NO_POT_OBRIR_ENVTOPO, fitxer);
            return 1;
        }
        // The polygon reader is given the number of arcs, which is taken from the header of the
        // source arc file.
        FitxerConjunt arcs;
        if (!arcs.Obre(font, nullptr, "arc", "rb")) return 1;
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f.f, n, arcs.capcalera.nElements, fitxer, true);
        if (!p) return 1;
        for (uint32_t i = 0; i < n; i++) envs[i] = p[i].envolupant;
        free(p);
    }
    *env = envs[triats[0]];
    // The first chosen envelope is the starting value, so the loop begins at 1. The list cannot be
    // empty here.
    for (size_t i = 1; i < triats.size(); i++) UneixEnvolupants(env, &envs[triats[i]]);
    return 0;
}
