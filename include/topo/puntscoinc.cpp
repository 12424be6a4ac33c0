// A point layer rewritten without coincident points.
#include "topo/puntscoinc.h"

#include <algorithm>
#include <cassert>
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
#include "rel/odbc_dbf.h"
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

// Drops the points of a layer that lie within a tolerance of an earlier one and writes the rest as
// a new point file, table and metadata. EliminaPuntsCoincidents runs the steps in a fixed order:
// header, points and Z values are read into memory, two files are written under temporary names,
// both are moved into place, and the metadata comes last. PuntsLlegitsPuntscoinc carries which
// points stay and which representative each belongs to, so points, Z records and table rows come
// out in the same order. Recursos holds the handles and temporary names, so that an early return
// releases them.
struct PuntCoincident {
    PUNT_2D p;
    std::vector<double> z;
    uint32_t total_z = 0;
    // Number taken from the list's Sequencia, below its NPunts; it is not an index into punts, and
    // Absorbent turns it into one.
    uint32_t representant = 0;
    bool conservat = false;
};

// The margin comes to about 5.6e285, that is 25 rounding steps at a magnitude of 1e300, so a value
// need not match VALOR_Z_NUL to the last bit.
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
        // Not null here means that the metadata has not taken the new table over;
        // EscriuMetadadesPuntscoinc clears it so that the table is not freed twice.
        if (nova) TancaIAlliberaBDXP(nova);
        if (md) AlliberaMetadades(md);
    }
};

// The points read and snapped, shared by the steps that write the new layer.
struct PuntsLlegitsPuntscoinc {
    std::vector<PuntCoincident> punts;
    std::vector<uint32_t> de_representant; // the kept point of each representative, or UINT32_MAX
    uint32_t conservats = 0;
    bool tres_d = false;

    // Gives the index of the kept point that takes in point i, or UINT32_MAX when no point of its
    // group was kept. For a kept point it may be the point itself or an earlier kept one. Valid
    // only after LlegeixPuntsPuntscoinc has filled de_representant.
    uint32_t Absorbent(uint32_t i) const
    {
        assert(punts[i].representant < de_representant.size());
        return de_representant[punts[i].representant];
    }
};

// Opens the source and reads its header; false after its message when it is no point file of ours.
bool ObreOrigenPuntscoinc(Recursos &r, const std::string &pnt_o, CAPCALERA_VECTOR *cap)
{
    r.f = ObreFitxer(pnt_o.c_str(), "rb");
    if (!r.f) {
        MostraMissatgeErrorId(3, pnt_o.c_str());
        return false;
    }
    const int rc = LlegeixCapcaleraVector(r.f, "pnt", cap);
    if (rc == 2 || rc == 3) return false; // the reader named the cause (type, unreadable start or version)
    if (rc != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    if (cap->nElements == 0) {
        MostraMissatgeErrorId(181);
        return false;
    }
    if (cap->VersioMajor != 1 || cap->VersioMinor > 1) {
        MostraMissatgeErrorId(167);
        return false;
    }
    // The count bounds nothing until the file holds that many points.
    if (_fseeki64(r.f, 0, SEEK_END) != 0 || (uint64_t)_ftelli64(r.f) < MIDA_CAPCALERA_VECTOR + 16ull * cap->nElements) {
        // Each point takes 16 bytes, two doubles: a header that announces 1000 points needs 16000
        // bytes after it, or the file is refused before memory is requested by that count.
        MostraMissatgeErrorId(62);
        return false;
    }
    return true;
}

// Each point searched in the sorted list: the first one within the tolerance represents the later ones.
bool LlegeixPuntsPuntscoinc(Recursos &r, uint32_t n, float tolerancia, int elimina_iguals, PuntsLlegitsPuntscoinc &e)
{
    try {
        e.punts.resize(n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return false;
    }
    if (InicialitzaLlistaPuntsOrdenada(&r.llista)) return false;
    if (_fseeki64(r.f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        double xy[2];
        if (fread(xy, 8, 2, r.f) != 2) {
            MostraMissatgeErrorId(62);
            return false;
        }
        PuntCoincident &p = e.punts[i];
        p.p = {xy[0], xy[1]};
        const uint32_t abans = r.llista.NPunts;
        uint32_t index = 0;
        const int c = CercaOInsereixPuntAmbTolerancia(&p.p, &index, &r.llista, tolerancia);
        if (c == PUNT_LLISTA_SENSE_MEMORIA) return false;
        assert(index < r.llista.NPunts);
        // The group is remembered by its Sequencia number and not by index, the place in the
        // sorted list, which a later insertion can shift.
        p.representant = r.llista.Sequencia[index];
        // A point is kept when the list accepts it. With elimina_iguals it must also have made the
        // list grow: accepted with NPunts going from 5 to 6 it stays, accepted with NPunts still
        // at 5 it is removed.
        p.conservat = c == PUNT_LLISTA_ACCEPTAT && (!elimina_iguals || r.llista.NPunts > abans);
        if (p.conservat) e.conservats++;
    }
    e.de_representant.assign(r.llista.NPunts, UINT32_MAX);
    for (uint32_t i = 0; i < n; i++) {
        assert(e.punts[i].representant < r.llista.NPunts);
        // The loop climbs in file order and fills an entry once, so the first kept point of a
        // group absorbs for it, even if others of the group are kept too.
        if (e.punts[i].conservat && e.de_representant[e.punts[i].representant] == UINT32_MAX)
            e.de_representant[e.punts[i].representant] = i;
    }
    return true;
}

// The Z values of every point, read while the source is open; each kept point counts those it will take in.
bool LlegeixValorsZPuntscoinc(Recursos &r, PuntsLlegitsPuntscoinc &e)
{
    const uint32_t n = (uint32_t)e.punts.size();
    for (uint32_t i = 0; i < n; i++) {
        if (r.rz[i].nValors == 0) continue; // no values
        double *v = nullptr;
        uint64_t capacitat = 0;
        if (LlegeixValorsZ(&v, &capacitat, &r.rz[i], 1, r.f)) {
            free(v);
            return false;
        }
        // nValors may be negative, as in the records written below, so the number of stored values
        // is asked for instead of being taken from the field.
        const uint64_t nv = NombreValorsZEmmagatzemats(r.rz[i].nValors, 1);
        e.punts[i].z.assign(v, v + nv);
        free(v);
        e.punts[i].total_z = (uint32_t)nv;
    }
    // This needs its own pass: the loop above assigns total_z and would wipe out a sum already
    // added to a point it had not reached yet.
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t a = e.Absorbent(i);
        if (!e.punts[i].conservat && a != UINT32_MAX) e.punts[a].total_z += (uint32_t)e.punts[i].z.size();
    }
    return true;
}

// The Z values of the removed points go after those of the point that absorbed them.
void AplegaValorsZPuntscoinc(PuntsLlegitsPuntscoinc &e)
{
    const uint32_t n = (uint32_t)e.punts.size();
    // Reserving first avoids moving the values at each insertion. A kept point with 2 values that
    // absorbs points with 1 and 3 reserves room for 6.
    for (uint32_t i = 0; i < n; i++)
        if (e.punts[i].conservat) e.punts[i].z.reserve(e.punts[i].total_z);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t a = e.Absorbent(i);
        if (!e.punts[i].conservat && a != UINT32_MAX) {
            assert(e.punts[a].conservat);
            e.punts[a].z.insert(e.punts[a].z.end(), e.punts[i].z.begin(), e.punts[i].z.end());
        }
    }
}

// The Z section of the kept points: the file's range, one record per point, then the values.
bool EscriuSeccio3DPuntscoinc(FILE *g, const PuntsLlegitsPuntscoinc &e)
{
    const uint8_t zeros[16] = {0};
    if (!EscriuTotFitxer(g, zeros, sizeof zeros)) return false;
    const int64_t p = _ftelli64(g);
    if (p < 0) {
        MostraMissatgeErrorId(19);
        return false;
    }
    // File offset of the first value, after the 16 bytes of range and the records. With p at 1000,
    // two kept points and 24 bytes per record it is 1000 + 16 + 48 = 1064.
    uint64_t offset = (uint64_t)p + 16 + (uint64_t)MIDA_REGISTRE_Z * e.conservats;
    std::vector<REGISTRE_Z> registres;
    double fmin = 2.9e301, fmax = -2.9e301;
    bool alguna = false;
    for (const PuntCoincident &pc : e.punts) {
        if (!pc.conservat) continue;
        const std::vector<double> &z = pc.z;
        REGISTRE_Z rz{0, 0, 0, 0};
        if (!z.empty()) {
            // The end of the values must stay within 2147483647, so the offset fits its 32-bit
            // field. The same test holds the number of values below 2^28, so the negated count
            // fits in int32_t.
            if (offset + 8 * z.size() > 0x7FFFFFFFu) {
                MostraMissatgeErrorId(24);
                return false;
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
            // When all the values are null the record gets -2.9e301 as both minimum and maximum,
            // mx having kept its start value. The null values are still written.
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
    assert(registres.size() == e.conservats);
    if (!alguna || std::isinf(fmin) || std::isinf(fmax)) fmin = -2.9e301;
    const double rang[2] = {fmin, fmax};
    if (!EscriuTotFitxer(g, rang, sizeof rang)) return false;
    // Fields are copied one at a time so that the layout on disk, 8 + 8 + 4 + 4 bytes, does not
    // depend on the struct's order or padding.
    for (const REGISTRE_Z &rz : registres) {
        uint8_t b[MIDA_REGISTRE_Z];
        memcpy(b, &rz.zMinim, 8);
        memcpy(b + 8, &rz.zMaxim, 8);
        memcpy(b + 16, &rz.nValors, 4);
        memcpy(b + 20, &rz.OffsetValors, 4);
        if (!EscriuTotFitxer(g, b, sizeof b)) return false;
    }
    for (const PuntCoincident &pc : e.punts)
        if (pc.conservat && !pc.z.empty() && !EscriuTotFitxer(g, pc.z.data(), 8 * pc.z.size())) return false;
    return true;
}

// The point file, written beside the destination (r.temporal) to be put in its place whole; *env takes the
// envelope written.
bool EscriuPuntsPuntscoinc(Recursos &r, const std::string &pnt_d, CAPCALERA_VECTOR cap, const PuntsLlegitsPuntscoinc &e,
                           int recalcula_envolupant, ENVOLUPANT *env)
{
    r.g = ObreFitxerAlCostat(pnt_d.c_str(), r.temporal, sizeof r.temporal);
    // The room for the header is skipped and filled at the end, when the count and the envelope
    // are known.
    if (!r.g || _fseeki64(r.g, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(51, pnt_d.c_str());
        return false;
    }
    *env = cap.envolupant;
    // An inverted envelope lets the first point set all four sides. Without recalculation the
    // source's envelope stands, even if points that reached its edges were removed.
    if (recalcula_envolupant) *env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    for (const PuntCoincident &pc : e.punts) {
        if (!pc.conservat) continue;
        const double xy[2] = {pc.p.x, pc.p.y};
        if (!EscriuTotFitxer(r.g, xy, sizeof xy)) return false;
        if (recalcula_envolupant) AmpliaEnvolupantAmbPunt(&pc.p, env);
    }
    if (e.tres_d && !EscriuSeccio3DPuntscoinc(r.g, e)) return false;
    cap.nElements = e.conservats;
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = e.tres_d ? 0x13 : 0x03;
    cap.envolupant = *env;
    if (EscriuCapcaleraVector(r.g, &cap) != 0) {
        MostraMissatgeErrorId(24);
        return false;
    }
    // Buffered bytes may reach the disk only at fclose, so its result decides whether the file is
    // whole. The pointer is cleared even on failure, since a second fclose on it would be invalid.
    const bool tancat_g = fclose(r.g) == 0;
    r.g = nullptr;
    if (!tancat_g) {
        MostraMissatgeErrorId(26, pnt_d.c_str());
        return false;
    }
    return true;
}

// The two tables of the copy of records: the source's, read through its graphic identifier index, and the
// new one, written beside the destination (r.temporal_taula).
struct TaulesPuntscoinc {
    BDXP *o = nullptr, *d = nullptr;
    uint32_t escrits = 0;
    std::vector<char> registre;
};

bool ObreTaulesPuntscoinc(Recursos &r, const std::string &pnt_o, const std::string &dbf_d, uint32_t n,
                          TaulesPuntscoinc &tt)
{
    const int bits = LlegeixMetadades(pnt_o.c_str(), &r.md, nullptr, 0);
    if ((bits & (MD_SENSE_MEMORIA | MD_ERROR)) || !r.md) return false;
    if (r.md->taula.TipusBD != BD_DBF || !r.md->taula.descriptor) {
        MostraMissatgeErrorId(359);
        return false;
    }
    BDXP *o = (BDXP *)r.md->taula.descriptor;
    if (o->IdGrafic >= o->ncamps) {
        MostraMissatgeErrorId(359);
        return false;
    }
    r.nova = CreaBDXP(0);
    // The new table starts as a copy of the source's structure, which is why
    // CopiaRegistresPuntscoinc can use one record length and one field position for both.
    if (!r.nova || CopiaBDXP(r.nova, o) != 0) return false;
    BDXP *d = r.nova;
    FILE *t = ObreFitxerAlCostat(dbf_d.c_str(), r.temporal_taula, sizeof r.temporal_taula);
    if (!t) {
        MostraMissatgeErrorId(51, dbf_d.c_str());
        return false;
    }
    fclose(t);
    d->nRegistres = 0;
    strcpy(d->ModeLectura, "wb");
    if (CreaDBFDeBDXP(d, r.temporal_taula, 0) != 1) return false;
    strcpy(o->ModeLectura, "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    // Mode r+b keeps the header just created, which opening with wb would erase.
    strcpy(d->ModeLectura, "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(o, -1) != 0 || ObreFitxerBDXP(d, -1) != 0) return false;
    r.index = CreaIndexIdGrafic_BDXP(o, n);
    if (!r.index) {
        MostraMissatgeErrorId(62);
        return false;
    }
    tt.o = o;
    tt.d = d;
    tt.registre.assign(o->BytesPerRegistre + 1, 0);
    // From here the new table is written straight on without another seek, so nothing else may
    // move its position until the last byte is out.
    if (PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(19);
        return false;
    }
    return true;
}

// The records of source point `font`, written with the graphic identifier `nou`.
bool CopiaRegistresPuntscoinc(const Recursos &r, TaulesPuntscoinc &tt, uint32_t font, uint32_t nou)
{
    BDXP *o = tt.o;
    const CAMP_BDXP &camp_id = o->Camp[o->IdGrafic];
    const INDEX_ID_GRAFIC &e = r.index[font];
    // The number is right-aligned with blanks to the field's width: 42 in a field of 5 gives three
    // blanks and 42. The width makes the text at least as long as the field, which the copy below
    // needs.
    const std::string id = FormataText("%*u", (int)camp_id.BytesPerCamp, nou);
    // Records of one point lie one after another: with a first offset of 500 and 40 bytes per
    // record, the third is read at 580. A point with no records writes nothing.
    for (uint32_t k = 0; k < e.NRegistresId; k++) {
        if (PosicionaFitxerBDXP(o, (uint64_t)e.OffsetPrimerRegistre + (uint64_t)k * o->BytesPerRegistre) != 0 ||
            LlegeixFitxerBDXP(o, tt.registre.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(62);
            return false;
        }
        // The first byte of a DBF record is its deletion mark; a blank makes the copy an active
        // record.
        tt.registre[0] = ' ';
        memcpy(&tt.registre[camp_id.BytesAcumulats], id.data() + id.size() - camp_id.BytesPerCamp, camp_id.BytesPerCamp);
        if (EscriuFitxerBDXP(tt.d, tt.registre.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(24);
            return false;
        }
        tt.escrits++;
    }
    return true;
}

// The table of the kept points, renumbered in file order; with `aplega_registres` each one also takes the
// records of the points it absorbed, in file order. Returns the new table (owned by r.nova).
BDXP *EscriuTaulaPuntscoinc(Recursos &r, const std::string &pnt_o, const std::string &dbf_d,
                            const PuntsLlegitsPuntscoinc &e, int aplega_registres)
{
    const uint32_t n = (uint32_t)e.punts.size();
    TaulesPuntscoinc tt;
    if (!ObreTaulesPuntscoinc(r, pnt_o, dbf_d, n, tt)) return nullptr;
    // Members of each representative, in file order.
    std::vector<std::vector<uint32_t>> membres(e.de_representant.size());
    for (uint32_t i = 0; i < n; i++) membres[e.punts[i].representant].push_back(i);
    uint32_t numero = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!e.punts[i].conservat) continue;
        // numero follows the order in which EscriuPuntsPuntscoinc wrote the points, so it is the
        // point's position in the new file. If points 0 and 2 stay and 1 was absorbed by 0,
        // identifier 0 gets the records of 0 and, with aplega_registres, then those of 1;
        // identifier 1 gets those of 2.
        if (!CopiaRegistresPuntscoinc(r, tt, i, numero)) return nullptr;
        if (aplega_registres)
            for (uint32_t j : membres[e.punts[i].representant])
                if (j != i && !e.punts[j].conservat && !CopiaRegistresPuntscoinc(r, tt, j, numero)) return nullptr;
        numero++;
    }
    assert(numero == e.conservats);
    const char fi = 0x1A;
    const bool be = EscriuFitxerBDXP(tt.d, &fi, 1) == 1;
    TancaFitxerBDXP(tt.o, -1);
    // The table was created with zero records; the real number is known only now and has to be
    // saved before closing.
    tt.d->nRegistres = tt.escrits;
    if (!be || DesaNRegistresBDXP(tt.d) != 1) {
        MostraMissatgeErrorId(24);
        return nullptr;
    }
    TancaFitxerBDXP(tt.d, -1);
    return tt.d;
}

// Both files go in place only now: the point file first, then its table.
bool SubstitueixFitxersPuntscoinc(Recursos &r, const std::string &pnt_d, const std::string &dbf_d)
{
    if (SubstitueixFitxer(pnt_d.c_str(), r.temporal) != 0) {
        MostraMissatgeErrorId(51, pnt_d.c_str());
        return false;
    }
    // The temporary file no longer exists under this name, so the destructor must not try to
    // delete it.
    r.temporal[0] = '\0';
    if (SubstitueixFitxer(dbf_d.c_str(), r.temporal_taula) != 0) {
        MostraMissatgeErrorId(51, dbf_d.c_str());
        return false;
    }
    r.temporal_taula[0] = '\0';
    return true;
}

// The source's metadata, now of the destination: its envelope, identifier, lineage and new table.
bool EscriuMetadadesPuntscoinc(Recursos &r, const std::string &pnt_d, const ENVOLUPANT &env, float tolerancia)
{
    METADADES_CAPA *md = r.md;
    assert(md && r.nova);
    md->DescEspacial.env = env;
    CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(pnt_d.c_str()), sizeof md->FileIdentifier);
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pnt_d.c_str()) == 0)
        AssignaParametrePrecisioProces(&md->llinatge, tolerancia);
    const uint8_t relacio = md->taula.TipusRelacio;
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, r.nova, relacio);
    r.nova = nullptr; // the metadata owns it now
    return EscriuMetadades(pnt_d.c_str(), md, 0) == 0;
}

} // namespace

int EliminaPuntsCoincidents(const char *origen, const char *desti, float tolerancia, int recalcula_envolupant,
                            int aplega_registres, int elimina_iguals, int confirma_sobreescriure)
{
    if (!origen || !desti) return 1;
    const std::string base_o = NomSenseExtensio(origen), base_d = NomSenseExtensio(desti);
    const std::string pnt_o = base_o + ".pnt", pnt_d = base_d + ".pnt", dbf_d = base_d + "T.dbf";
    // The source is read again while the destination is written (its table above all): one file cannot be
    // both, whatever names lead to it.
    if (EsMateixFitxer(pnt_o.c_str(), pnt_d.c_str(), 0, nullptr) == 1 ||
        EsMateixFitxer((base_o + "T.dbf").c_str(), dbf_d.c_str(), 0, nullptr) == 1) {
        MostraMissatgeErrorId(88, pnt_o.c_str(), pnt_d.c_str());
        return 1;
    }
    if (confirma_sobreescriure && !ConfirmaSobreescriure(pnt_d.c_str(), 2)) return 1;
    Recursos r;
    CAPCALERA_VECTOR cap;
    if (!ObreOrigenPuntscoinc(r, pnt_o, &cap)) return 1;
    const uint32_t n = cap.nElements;
    PuntsLlegitsPuntscoinc e;
    e.tres_d = (cap.flags & VEC_3D) != 0;
    double zmin = 0, zmax = 0;
    if (e.tres_d && !(r.rz = LlegeixSeccio3DPunts(r.f, n, &zmin, &zmax))) return 1;
    if (!LlegeixPuntsPuntscoinc(r, n, tolerancia, elimina_iguals, e)) return 1;
    if (e.tres_d && !LlegeixValorsZPuntscoinc(r, e)) return 1;
    const bool tancat = fclose(r.f) == 0;
    r.f = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(26, pnt_o.c_str());
        return 1;
    }
    if (e.tres_d) AplegaValorsZPuntscoinc(e);

    ENVOLUPANT env;
    if (!EscriuPuntsPuntscoinc(r, pnt_d, cap, e, recalcula_envolupant, &env)) return 1;
    BDXP *d = EscriuTaulaPuntscoinc(r, pnt_o, dbf_d, e, aplega_registres);
    if (!d) return 1;
    if (!SubstitueixFitxersPuntscoinc(r, pnt_d, dbf_d)) return 1;
    // The table was created under its temporary name; the descriptor must carry the final one
    // before it goes into the metadata.
    CopiaCadenaAcotada(d->NomFitxer, dbf_d.c_str(), sizeof d->NomFitxer);
    if (!EscriuMetadadesPuntscoinc(r, pnt_d, env, tolerancia)) return 1;
    // Runs last, on the table in its final place, and its result does not change the return value.
    UnificaRegistresPerIdGrafic(dbf_d.c_str(), 1, 0, UNIFICA_REPETITS, nullptr, 0);
    return 0;
}
