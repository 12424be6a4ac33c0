// The label point layer of a polygon layer: its points, its table and its documentation file.
#include "topo/etiquet2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "topo/anells_llegits.h"
#include "topo/girapol.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF.h"

namespace {

// Polygon 0's label goes to this x, far to the left, at the middle height of the layer's extent.
#define X_ETIQUETA_POLIGON0 (-1e10)

// What one call holds; released on every way out.
struct RecursosEtiq {
    // Pointers released or handed on during the call are set to null at that point, as the
    // destructor acts on whatever is left. md must outlive the work on the polygon table, whose
    // descriptor is reached through it.
    FILE *fpol = nullptr, *fpnt = nullptr, *farc = nullptr;
    METADADES_CAPA *md = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    AnellsLlegits anells;
    double *talls = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    BDXP *nova = nullptr;
    ESTRUCTURA_TOPOLOGICA filtre{};
    bool amb_filtre_llegit = false;
    CONJUNT_FITXERS_VECTOR conjunt{};
    uint32_t *fora = nullptr;
    ~RecursosEtiq()
    {
        if (fpol) fclose(fpol);
        if (fpnt) fclose(fpnt);
        if (farc) fclose(farc);
        free(arcs);
        free(poligons);
        free(talls);
        AlliberaTallsEtiquetes();
        free(index);
        if (nova) TancaIAlliberaBDXP(nova);
        if (amb_filtre_llegit) AlliberaEstructuraTopologica(&filtre);
        if (fora) AlliberaMemoriaGlobal(fora);
        if (md) AlliberaMetadades(md);
    }
};

// The position in the vector is the label's number, used alike in the point file, the table and
// the list of outside labels; poligon leads back to the source records.
struct EtiquetaEscrita {
    uint32_t poligon;
    PUNT_2D punt;
};

bool EscriuPuntEtiq(FILE *f, const PUNT_2D &p)
{
    const double xy[2] = {p.x, p.y};
    return EscriuTotFitxer(f, xy, sizeof xy);
}

void EstenEnvolupantEtiq(ENVOLUPANT &e, const PUNT_2D &p)
{
    // Minimum and maximum are tested independently, since the first point must set both in an
    // envelope that starts inverted.
    if (p.x < e.MinX) e.MinX = p.x;
    if (p.x > e.MaxX) e.MaxX = p.x;
    if (p.y < e.MinY) e.MinY = p.y;
    if (p.y > e.MaxY) e.MaxY = p.y;
}

// The points of every polygon's outer rings, in polygon order; polygon 0's first.
bool CalculaEtiquetes(RecursosEtiq &r, const std::string &nom_pol, uint32_t n_poligons, const ENVOLUPANT &ext,
                      float tol, float tol_petita, bool filtre_actiu, const char *capa_filtre, int n_filtre,
                      const uint32_t *poligons_filtre, uint32_t *n_fora, std::vector<EtiquetaEscrita> &etiquetes)
{
    // Label 0 belongs to polygon 0, whose rings are not scanned; the labels of the other polygons
    // are numbered from 1.
    etiquetes.push_back({0, PUNT_2D{X_ETIQUETA_POLIGON0, (ext.MinY + ext.MaxY) / 2}});
    // Counts from 0 whatever size r.fora was given at first, so the first number recorded resizes
    // it to 10 entries and the eleventh to 20.
    uint32_t capacitat_fora = 0;
    for (uint32_t p = 1; p < n_poligons; p++) {
        r.anells.n_anells = 0;
        if (r.anells.Llegeix(r.fpol, r.farc, r.arcs, nullptr, r.poligons, p, true))
            return false;
        if (r.anells.n_anells == 0) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_ETIQUET2);
            return false;
        }
        // Each outer ring with the holes that follow it up to the next outer ring.
        uint64_t inici = 0;
        // inici is the position of the group's first vertex, and a is the number of its first
        // ring. Rings outer, hole, hole, outer give the groups 0 to 2 and 3 alone, hence up to two
        // labels.
        for (uint32_t a = 0; a < r.anells.n_anells;) {
            uint32_t b = a + 1;
            uint64_t n_grup = r.anells.n_vertexs[a];
            while (b < r.anells.n_anells && !r.anells.indicadors[b].exterior) n_grup += r.anells.n_vertexs[b++];
            if (!r.anells.indicadors[a].exterior) {
                // Holes before any outer ring belong to none: skipped.
                inici += n_grup;
                a = b;
                continue;
            }
            ENVOLUPANT env;
            CalculaEnvolupantPunts(r.anells.vertexs + inici, r.anells.n_vertexs[a], &env);
            PUNT_2D punt{};
            uint32_t n_talls = 0;
            const int res = TrobaPuntInterior(&punt, r.anells.vertexs + inici, r.anells.n_vertexs + a, b - a, env.MinY, env.MaxY, &r.talls,
                                              &n_talls, tol, tol_petita, p, REGLA_ETIQUETA_AMPLE, ETIQUETA_SALTA_SENSE_TALLS);
            // Moved on before the result is looked at, because a skipped ring leaves through
            // continue and the next group must still start at the right vertex.
            inici += n_grup;
            a = b;
            // A ring without crossings uses up no label number, so the numbers stay consecutive.
            if (res == 2) continue;
            if (res == 1) return false;
            if (filtre_actiu && n_fora) {
                bool dins = false;
                // Stops at the first filter polygon that contains the point. With an empty layer
                // name nothing is tested and the label counts as outside.
                if (capa_filtre[0])
                    for (int k = 0; k < n_filtre && !dins; k++) {
                        const int q = PuntDinsPoligonDeCapa(&r.conjunt, &r.filtre, poligons_filtre[k], &punt, 0);
                        if (q == PUNT_POLIGON_CAPA_ERROR) return false;
                        dins = q == PUNT_DINS_POLIGON_CAPA;
                    }
                if (!dins) {
                    if (*n_fora == capacitat_fora) {
                        void *nou = ReassignaMemoriaGlobal(r.fora, sizeof(uint32_t) * (capacitat_fora + 10), GMEM_MOVEABLE | GMEM_ZEROINIT);
                        if (!nou) {
                            MostraMissatgeErrorId(264);
                            return false;
                        }
                        r.fora = static_cast<uint32_t *>(nou);
                        capacitat_fora += 10;
                    }
                    // The label is added only afterwards, so the present size is the number it
                    // will get.
                    r.fora[(*n_fora)++] = uint32_t(etiquetes.size());
                }
            }
            etiquetes.push_back({p, punt});
        }
    }
    return true;
}

// The table: the polygons' records (or their identifier alone) once per label, with the label's number.
bool EscriuTaulaEtiq(RecursosEtiq &r, BDXP *o, const std::string &dbf_pol, const std::string &dbf_pnt,
                     int copia_atributs, uint32_t n_poligons, const std::vector<EtiquetaEscrita> &etiquetes)
{
    const uint32_t id = o->IdGrafic;
    const CAMP_BDXP camp_id = o->Camp[id];
    r.nova = CreaBDXP(copia_atributs == 1 ? 0 : 1);
    if (!r.nova) return false;
    BDXP *d = r.nova;
    if (copia_atributs == 1) {
        if (CopiaBDXP(d, o) != 0) return false;
    } else {
        if (CopiaCampBDXP(&d->Camp[0], &o->Camp[id]) != 0) return false;
        d->IdGrafic = 0;
    }
    const uint32_t id_d = copia_atributs == 1 ? id : 0;
    // Digits of the highest label number: 1001 labels end at 1000 and need 4. The field is widened
    // when that is more than it has, and is not narrowed otherwise.
    const uint32_t amplada = uint32_t(snprintf(nullptr, 0, "%d", int(etiquetes.size() ? etiquetes.size() - 1 : 0)));
    if (amplada > d->Camp[id_d].BytesPerCamp) {
        d->Camp[id_d].BytesPerCamp = amplada;
        d->Camp[id_d].decimals = 0;
    }
    const uint32_t w = d->Camp[id_d].BytesPerCamp;
    d->nRegistres = 0;
    // The file is created first and then reopened for update to take the records; the count stays
    // 0 until the number really written is known.
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "wb");
    if (CreaDBFDeBDXP(d, dbf_pnt.c_str(), 0) != 1) return false;
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(d, -1) != 0 || PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(51, dbf_pnt.c_str());
        return false;
    }
    std::vector<char> vell(o->BytesPerRegistre + 1), nou(d->BytesPerRegistre + 1);
    uint32_t escrits = 0;
    auto Afegeix = [&]() {
        if (EscriuFitxerBDXP(d, nou.data(), d->BytesPerRegistre) != d->BytesPerRegistre)
            MostraMissatgeErrorId(40, dbf_pnt.c_str());
        else
            escrits++;
    };
    for (uint32_t e = 0; e < etiquetes.size(); e++) {
        // Right-aligned and padded with blanks to the field's width: label 7 in width 4 becomes
        // three blanks and a 7.
        const std::string numero = FormataText("%*u", int(w), e);
        if (copia_atributs != 1) {
            // The first byte of a DBF record is its deletion mark, and a blank means the record is
            // live.
            nou[0] = ' ';
            memcpy(&nou[1], numero.data(), w);
            Afegeix();
            continue;
        }
        const uint32_t p = etiquetes[e].poligon;
        if (p >= n_poligons) continue;
        const INDEX_ID_GRAFIC &ix = r.index[p];
        // A polygon's records are read as one consecutive block from the offset in the index. Each
        // label repeats them, so two labels and three records give six rows, and a polygon without
        // records gives none.
        for (uint32_t k = 0; k < ix.NRegistresId; k++) {
            if (PosicionaFitxerBDXP(o, uint64_t(ix.OffsetPrimerRegistre) + uint64_t(k) * o->BytesPerRegistre) != 0 ||
                LlegeixFitxerBDXP(o, vell.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
                MostraMissatgeErrorId(20, dbf_pol.c_str());
                continue;
            }
            // The fields before the identifier, the number, then the rest moved by the widening.
            const uint32_t davant = camp_id.BytesAcumulats, darrere = camp_id.BytesAcumulats + camp_id.BytesPerCamp;
            // With the identifier at byte 5, 3 wide, in a record of 20 and w 4: the first 5 bytes
            // are kept, the number fills bytes 5 to 8 and the last 12 bytes go to 9, giving 21.
            memcpy(nou.data(), vell.data(), davant);
            memcpy(&nou[davant], numero.data(), w);
            memcpy(&nou[davant + w], &vell[darrere], o->BytesPerRegistre - darrere);
            Afegeix();
        }
    }
    // 0x1A is the end mark of a DBF file; it is written while the position is still just after the
    // last record, before the count is saved.
    const char fi = 0x1A;
    const bool be = EscriuFitxerBDXP(d, &fi, 1) == 1;
    d->nRegistres = escrits;
    if (!be || DesaNRegistresBDXP(d) != 1) {
        MostraMissatgeErrorId(40, dbf_pnt.c_str());
        return false;
    }
    TancaFitxerBDXP(d, -1);
    return true;
}

} // namespace

// Works in stages: read the documentation, the arcs and the polygons, find the labels in memory,
// then write the points, the table and the documentation in that order. No output file is created
// before the labels are complete, so a polygon that fails stops the call before anything is
// written.
int EtiquetaPoligons(const char *punts, const char *poligons, int copia_atributs, const char *capa_filtre,
                     int n_filtre, const uint32_t *poligons_filtre, uint32_t *n_fora, uint32_t **fora)
{
    if (!punts || !poligons) return 1;
    const std::string base_pol = NomSenseExtensio(poligons), base_pnt = NomSenseExtensio(punts);
    const std::string pol = base_pol + ".pol", pnt = base_pnt + ".pnt";
    const std::string dbf_pnt = base_pnt + "T.dbf";
    const bool filtre_actiu = capa_filtre && n_filtre > 0 && poligons_filtre;
    // Cleared at once, so that a failure leaves the caller with 0 and null and nothing to free.
    if (n_fora) *n_fora = 0;
    if (fora) *fora = nullptr;
    RecursosEtiq r;

    if (LlegeixMetadades(pol.c_str(), &r.md, nullptr, 0) & MD_ERROR || !r.md) return 1;
    const char *unitats = r.md->SRH.unitats;
    const float tol = unitats && *unitats && FactorConversioUnitatsEsU(unitats, "\xB0") ? 8.997940382504015e-11f : 1e-5f;
    // A thousandth of tol, 1e-8 for units other than degrees; it serves as the clearance from
    // vertices and as the least half width of an interval.
    const float tol_petita = float(0.001L * (long double)tol);

    if (!(r.fpol = ObreFitxer(pol.c_str(), "r+b"))) {
        MostraMissatgeErrorId(3, pol.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cp;
    if (!LlegeixCapcaleraTopologia(r.fpol, ".pol", &cp)) return 1;
    const uint32_t n_poligons = cp.nElements;
    char arc_source[MAX_PATH] = "";
    DonaArcSourceDePol(arc_source, pol.c_str());
    if (!arc_source[0]) return 1;
    if (!(r.farc = ObreFitxer(arc_source, "r+b"))) {
        MostraMissatgeErrorId(3, arc_source);
        return 1;
    }
    CAPCALERA_VECTOR ca;
    if (!LlegeixCapcaleraTopologia(r.farc, ".arc", &ca)) return 1;
    if (filtre_actiu && n_fora && fora) {
        // At least one entry is reserved, so r.fora is not null and the caller gets a list even
        // when no label falls outside.
        r.fora = static_cast<uint32_t *>(ReservaMemoriaGlobalZeros(sizeof(uint32_t) * (ca.nElements ? ca.nElements : 1)));
        if (!r.fora) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }

    // The table must be a DBF with an identifier field.
    if (r.md->taula.TipusBD != BD_DBF || !r.md->taula.descriptor) {
        MostraMissatgeErrorId(9074);
        return 1;
    }
    BDXP *o = static_cast<BDXP *>(r.md->taula.descriptor);
    if (o->IdGrafic >= o->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    const std::string dbf_pol = o->NomFitxer;
    if (copia_atributs == 1) {
        snprintf(o->ModeLectura, sizeof o->ModeLectura, "%s", "rb");
        o->ModeAcces = MODE_ACCES_FLUX;
        if (ObreFitxerBDXP(o, -1) != 0) {
            MostraMissatgeErrorId(3, dbf_pol.c_str());
            return 1;
        }
        r.index = CreaIndexIdGrafic_BDXP(o, n_poligons);
        if (!r.index) return 1;
    }

    if (fseek(r.farc, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || !(r.arcs = LlegeixArcsVector(r.farc, ca.nElements, arc_source, true)))
        return 1;
    if (fseek(r.fpol, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 ||
        !(r.poligons = LlegeixPoligonsVector(r.fpol, n_poligons, ca.nElements, pol.c_str(), true)))
        return 1;

    if (filtre_actiu && capa_filtre[0]) {
        const std::string pol_f = NomSenseExtensio(capa_filtre) + ".pol";
        char arcs_f[MAX_PATH] = "";
        DonaArcSourceDePol(arcs_f, pol_f.c_str());
        if (!arcs_f[0]) return 1;
        if (ObreILlegeixEstructuraTopologica(pol_f.c_str(), nullptr, arcs_f, nullptr, nullptr, &r.filtre) != 0) return 1;
        // Set only after a successful read, as the destructor frees the structure by this mark.
        r.amb_filtre_llegit = true;
        // Only names are stored here; each point test opens the files it needs and closes them
        // again.
        InicialitzaConjuntFitxersVector(&r.conjunt, pol_f.c_str(), arcs_f, nullptr);
    }

    std::vector<EtiquetaEscrita> etiquetes;
    // The count is kept apart until the end, so *n_fora stays 0 if a later step fails.
    uint32_t n_fora_propi = 0;
    if (!CalculaEtiquetes(r, pol, n_poligons, cp.envolupant, tol, tol_petita, filtre_actiu, capa_filtre, n_filtre,
                          poligons_filtre, fora && n_fora ? &n_fora_propi : nullptr, etiquetes))
        return 1;
    if (r.amb_filtre_llegit) {
        PETICIO_OBERTURA pet;
        InicialitzaPeticioObertura(&pet);
        TancaConjuntFitxersVector(&r.conjunt, &pet);
    }

    // The points, then the header with their extent (polygon 0's far label left out of it).
    if (!(r.fpnt = ObreFitxer(pnt.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, pnt.c_str());
        return 1;
    }
    // Starts inverted so that the first label replaces all four limits: a point (3, 7) gives 3, 3,
    // 7, 7.
    ENVOLUPANT env{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    // The header goes in last, since it needs the extent and the number of points; its room is
    // skipped now.
    if (fseek(r.fpnt, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    for (size_t e = 0; e < etiquetes.size(); e++) {
        if (!EscriuPuntEtiq(r.fpnt, etiquetes[e].punt)) return 1;
        if (e > 0) EstenEnvolupantEtiq(env, etiquetes[e].punt);
    }
    CAPCALERA_VECTOR cpnt;
    InicialitzaCapcaleraVector(&cpnt);
    memcpy(cpnt.tipus, "PNT", 4);
    cpnt.VersioMajor = 1;
    cpnt.VersioMinor = 1;
    cpnt.flags = 5;
    cpnt.envolupant = env;
    cpnt.nElements = uint32_t(etiquetes.size());
    if (EscriuCapcaleraVector(r.fpnt, &cpnt) != 0 || fclose(r.fpnt) != 0) {
        r.fpnt = nullptr;
        MostraMissatgeErrorId(24);
        return 1;
    }
    // The file is already closed, and the destructor would otherwise close it a second time.
    r.fpnt = nullptr;

    if (!EscriuTaulaEtiq(r, o, dbf_pol, dbf_pnt, copia_atributs, n_poligons, etiquetes)) return 1;
    if (copia_atributs == 1) TancaFitxerBDXP(o, -1);

    // T.rel: the polygons' documentation, now of the points.
    METADADES_CAPA *md = CopiaMetadades(r.md, COPIA_MD_DESVINCULA_PARE);
    if (!md) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    AlliberaMetadades(r.md);
    r.md = md;
    md->VisioGeneral.objects = 'T';
    md->DescEspacial.env = env;
    md->VisioGeneral.AspectesTecnics.ArcSource[0] = '\0';
    char nom_pol[MAX_PATH] = "";
    ExtreuNomFitxer(nom_pol, sizeof nom_pol, base_pol.c_str());
    const std::string linia = FormataMissatge(7304, nom_pol, ".pol");
    if (ConcatenaText4Llengues(&md->llinatge.statement, linia.c_str(), "\r\n", 0)) return 1;
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pnt.c_str())) return 1;
    // Read before AlliberaBD discards the table description. Copied records keep the polygon
    // table's relation, as a label may have several; without copying there is one row per label.
    const uint8_t relacio = copia_atributs == 1 ? md->taula.TipusRelacio : uint8_t(RELACIO_1_1);
    AlliberaBD(&md->taula);
    InicialitzaBD(&md->taula, BD_DBF, r.nova, relacio);
    r.nova = nullptr; // the metadata owns it now
    if (EscriuMetadades(pnt.c_str(), md, 0) != 0) {
        MostraMissatgeErrorId(64);
        return 1;
    }
    if (fora && n_fora && r.fora) {
        *fora = r.fora;
        *n_fora = n_fora_propi;
        // Ownership passes to the caller; left set, the destructor would free the list just handed
        // over.
        r.fora = nullptr;
    }
    return 0;
}
