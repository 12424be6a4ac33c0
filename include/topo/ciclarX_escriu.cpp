// The output of polygon building: the polygon file, its plain table and its documentation file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/unitats.h"
#include "metadata/Fmetadata.h"
#include "metadata/copiamd.h"
#include "metadata/llegeixmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF.h"
#include "vector/TopDBF_taules.h"
#include "vector/f_dbf_idgrafic.h"
#include "vector/pol_arc.h"

namespace {

// Turns the rings held in a CONTEXT_CICLAR into a layer on disk: first the polygon file, then its
// "P.dbf" table, then the documentation file. FinalitzaCiclar runs these steps in that order and
// releases the working state only when they succeed. The table step leaves its descriptor in the
// context, and the documentation step takes it over, so they cannot be swapped. The build mode
// decides whether table records are computed here or taken from an old table, and which metadata
// is the starting point. EscriuTaulaGrups is a separate path that writes one record per group
// polygon and then shares the documentation step.
bool AvisAreaMostrat = false;

// The pointer belongs to the context's metadata, so it must not be kept past
// EscriuMetadadesPoligons, which may free that metadata and put another in its place.
const char *UnitatsCiclar(const CONTEXT_CICLAR *c)
{
    return c->Metadades ? c->Metadades->SRH.unitats : "";
}

// The name of the value that a rebuild compared: the field an access path reaches, "*" for whole records,
// or the field of the old table (or of its associated table).
std::string CampComparatCiclat(const CONTEXT_CICLAR *c)
{
    // An access path wins over a field index. Without the old layer's database open, the path
    // itself serves as the name.
    if (c->AccesAgrupacio)
        return c->BDPoligonsOrigen ? DonaNomCampAccesACampBD4(c->BDPoligonsOrigen, &c->CamiAgrupacio, 0) : c->AccesAgrupacio;
    // These two negative indices mean whole records and must be tested before the general negative
    // check below, which gives an empty name. ReconstrueixPoligons sets -1, so its layers are
    // described with "*".
    if (c->IndexCampAgrupacio == -1 || c->IndexCampAgrupacio == -4) return "*";
    if (!c->TaulaPoligonsOrigen || c->IndexCampAgrupacio < 0) return "";
    return DonaNomCampBDXP(c->TaulaPoligonsOrigen, c->IndexTaulaAgrupacio, uint32_t(c->IndexCampAgrupacio), 0);
}

// The line of the documentation file's comment that says how the layer was made (empty: none).
std::string LiniaComentariCiclat(const CONTEXT_CICLAR *c)
{
    // A null source name becomes an empty string, so the message formatter gets a valid text in
    // every mode.
    const char *origen = c->NomPoligonsOrigen ? c->NomPoligonsOrigen : "";
    switch (c->ModeCiclat) {
    case MODE_CICLAT_SELECCIO: {
        // Selection conditions take precedence: when there are some, no field name is looked up,
        // even if a selection field is also set.
        if (c->NCondicionsSeleccio) return FormataMissatge(7130, c->NomArcs, ".arc");
        std::string camp;
        if (c->AccesSeleccio) camp = c->AccesSeleccio;
        else if (c->TaulaArcs && c->IndexCampSeleccio >= 0)
            camp = DonaNomCampBDXP(c->TaulaArcs, c->IndexTaulaSeleccio, uint32_t(c->IndexCampSeleccio), 0);
        return FormataMissatge(7103, camp.c_str(), c->NomArcs, ".arc");
    }
    case MODE_CICLAT_GRUPS:
        return FormataMissatge(7133, c->NomArcs, ".arc");
    case MODE_CICLAT_REFA_PER_VALOR:
        return FormataMissatge(7106, CampComparatCiclat(c).c_str(), origen, ".pol");
    case MODE_CICLAT_REFA:
    case MODE_CICLAT_REFA_FUSIONANT:
    case MODE_CICLAT_REFA_SENSE_GRUPS:
        return FormataMissatge(7105, CampComparatCiclat(c).c_str(), origen, ".pol");
    case MODE_CICLAT_MICROPOLIGONS:
        return FormataMissatge(7132, origen, ".pol");
    // The caller skips an empty line, so this mode adds nothing to the comment already in the
    // metadata.
    case MODE_CICLAT_REFA_COPIANT_TAULA:
        return "";
    default:
        return FormataMissatge(7104, c->NomArcs, ".arc");
    }
}

// Wider than the test in EscriuTaulaPoligons that picks the rebuilt table: micropolygons and
// table-copying modes count here too, because their documentation also starts from the old
// layer's.
bool EsModeRefaCiclat(int32_t m)
{
    return m == MODE_CICLAT_REFA_PER_VALOR || m == MODE_CICLAT_REFA || m == MODE_CICLAT_REFA_FUSIONANT ||
           m == MODE_CICLAT_REFA_SENSE_GRUPS || m == MODE_CICLAT_MICROPOLIGONS || m == MODE_CICLAT_REFA_COPIANT_TAULA;
}

// One-to-one when no polygon has more than one record of the written table, else one-to-many (also when the
// table has no graphic identifier, or cannot be indexed).
int32_t RelacioTaulaPoligons(BDXP *t, uint32_t n_poligons)
{
    if (!t || t->IdGrafic >= t->ncamps) return RELACIO_1_N_DICC;
    // A table that arrives open is left open. One that arrives closed is opened here for reading
    // only and closed again before returning.
    const bool obert = t->pfBD || t->pfmBD;
    if (!obert) {
        strcpy(t->ModeLectura, "rb");
        if (ObreFitxerBDXP(t, -1)) return RELACIO_1_N_DICC;
    }
    // A null index falls through to one-to-many, the relation that promises less about the table.
    INDEX_ID_GRAFIC *ix = CreaIndexIdGrafic_BDXP(t, n_poligons);
    // The highest count over all polygons decides: counts of 1, 0, 1 give one-to-one, while 1, 3,
    // 1 give one-to-many. Polygons without a record do not prevent one-to-one.
    const bool un = ix && DonaMaxRegistresPerIdGrafic(ix, n_poligons) <= 1;
    free(ix);
    if (!obert) TancaFitxerBDXP(t, -1);
    return un ? RELACIO_1_1_DICC : RELACIO_1_N_DICC;
}

} // namespace

// Writes the header, then one pair of polygon numbers per arc, then the polygon records with their
// arc lists. After a new build it may also flag the arc file. Returns 0 on success and 1 after
// showing an error.
int EscriuFitxerPoligons(CONTEXT_CICLAR *c)
{
    const std::string nom = std::string(c->NomPoligons) + ".pol";
    // Written beside and put in place whole: an old layer of that name stays whole when the write fails.
    char temporal[MAX_PATH] = "";
    c->FitxerPoligons = ObreFitxerAlCostat(nom.c_str(), temporal, sizeof temporal);
    if (!c->FitxerPoligons) {
        MostraMissatgeErrorId(51, nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "POL", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = VEC_ESTRUCTURAT | VEC_DECIDIT_ESTRUCTURA;
    cap.envolupant = c->Envolupant;
    cap.nElements = c->NPoligons;
    bool be = EscriuCapcaleraVector(c->FitxerPoligons, &cap) == 0;
    if (be) {
        // The product is computed as size_t, so a large arc count does not overflow 32 bits.
        std::vector<uint8_t> costats(size_t(c->NArcs) * MIDA_COSTATS_ARC);
        for (uint32_t i = 0; i < c->NArcs; i++) {
            // CostatsArcs holds two consecutive entries per arc: arc 5 uses entries 10 and 11.
            // Only the polygon number of each is stored in this block.
            const COSTATS_ARC ca{c->CostatsArcs[2 * i].Poligon, c->CostatsArcs[2 * i + 1].Poligon};
            CodificaCostatsArc(&costats[size_t(i) * MIDA_COSTATS_ARC], &ca);
        }
        be = fwrite(costats.data(), 1, costats.size(), c->FitxerPoligons) == costats.size();
    }
    if (be) {
        // Must precede the write below, since the polygon records go out carrying the addresses of
        // their arc lists.
        AssignaAdrecesLlistesArcs(c->Poligons, c->NPoligons, c->NArcs);
        // The shared list writer takes its 17-byte side entries.
        std::vector<COSTAT_ARC_POLIGON> taula(c->NCostats);
        for (uint32_t k = 0; k < c->NCostats; k++) {
            const ENTRADA_ARC_CICLAR &e = c->LlistaArcsPoligons[k];
            taula[k] = COSTAT_ARC_POLIGON{e.Arc, e.Indicadors, e.Poligon, 0, 0};
        }
        be = EscriuPoligonsILlistesArcs(c->FitxerPoligons, taula.data(), c->Poligons, c->NPoligons) == 0;
    }
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts too, because buffered data may only fail to reach the disk at this point.
    be = fclose(c->FitxerPoligons) == 0 && be;
    c->FitxerPoligons = nullptr;
    if (!be) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(24);
        return 1;
    }
    // The finished file takes the final name only after a successful close, so a partly written
    // one never replaces the old layer.
    if (SubstitueixFitxer(nom.c_str(), temporal) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    // Restricted to new builds with TractamentPenjants at 0, which ConstrueixPoligonsDesDArcs sets
    // when dangling arcs are to be treated as errors. Rebuilds do not touch the arc file's header
    // here.
    if (c->ModeCiclat == MODE_CICLAT_NOU && c->TractamentPenjants == 0) {
        // The arc file becomes the source of complete polygons; the flag is checked, not assumed.
        // Read-only unless the flag is to be set.
        const std::string arc = std::string(c->NomArcs) + ".arc";
        FILE *f = ObreFitxer(arc.c_str(), "rb");
        // An arc file that cannot be opened for reading is not an error at this stage: the polygon
        // file is already in place.
        if (!f) return 0;
        CAPCALERA_VECTOR ca;
        const bool marca = LlegeixCapcaleraVector(f, ".arc", &ca) == 0 && ca.VersioMajor == 1 && ca.VersioMinor == 1 &&
                           !(ca.flags & VEC_ARC_POLIGONAT);
        fclose(f);
        if (marca) {
            // The header just read is written back with this one bit added, so its other flags are
            // kept.
            ca.flags |= VEC_ARC_POLIGONAT;
            f = ObreFitxer(arc.c_str(), "r+b");
            bool be = f && EscriuCapcaleraVector(f, &ca) == 0;
            if (f) be = fclose(f) == 0 && be;
            if (!be) {
                MostraMissatgeErrorId(40, arc.c_str());
                return 1;
            }
        }
    }
    return 0;
}

// The caller chooses n_camps to match the ellipsoidal test used inside: 8 with those fields, 6
// without. The descriptor returned has no file open yet and belongs to the caller; null means it
// could not be created.
BDXP *CreaTaulaPoligonsCiclar(CONTEXT_CICLAR *c, int n_camps)
{
    BDXP *t = CreaBDXP(uint32_t(n_camps));
    if (!t) return nullptr;
    // The field definitions are given the measures of all the polygons, so these are gathered
    // before any record is written.
    std::vector<MESURES_POLIGON> m(c->NPoligons);
    for (uint32_t i = 0; i < c->NPoligons; i++)
        m[i] = MESURES_POLIGON{c->DadesPoligons[i].NVertexs, c->DadesPoligons[i].PerimetreE, c->DadesPoligons[i].AreaE};
    const char *unitats = UnitatsCiclar(c);
    // Metre-equivalent units get 3 decimals and other units get 9.
    const uint8_t decimals = SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
    DefineixCampsTaulaPoligons(t, c->Poligons, m.data(), c->NPoligons,
                               AmbCampsEllipsoidalsCiclar(c->PropietatEquidistant) ? c->PropietatEquidistant : 99, decimals, unitats);
    return t;
}

// Builds one fixed-width record in memory and writes it at position pol. The field layout must be
// the one from CreaTaulaPoligonsCiclar for the same propietat, and mida the table's record length.
// Returns nonzero on success, unlike most functions here, which return 0.
int EscriuRegistrePoligon(BDXP *t, uint32_t mida, uint32_t pol, uint32_t n_vertexs, double perimetre, double perimetre_e,
                          double area, double area_e, uint32_t n_arcs, uint32_t n_polig, int32_t propietat)
{
    const CAMP_BDXP *k = t->Camp;
    // Field by field as " %*u%*u%*.*f..." would write them.
    std::string r = " ";
    r.reserve(mida + 1);
    AfegeixEnterAmplada(&r, int(k[0].BytesPerCamp), pol);
    AfegeixEnterAmplada(&r, int(k[1].BytesPerCamp), n_vertexs);
    AfegeixRealAmplada(&r, int(k[2].BytesPerCamp), int(k[2].decimals), perimetre);
    const bool ellipsoidals = AmbCampsEllipsoidalsCiclar(propietat);
    // Index of the next field, which depends on the optional ones. With ellipsoidal fields the
    // area is field 4 and the two counts are 6 and 7; without them, the area is 3 and the counts
    // are 4 and 5.
    uint32_t i = 3;
    if (ellipsoidals) {
        AfegeixRealAmplada(&r, int(k[i].BytesPerCamp), int(k[i].decimals), perimetre_e);
        i++;
    }
    AfegeixRealAmplada(&r, int(k[i].BytesPerCamp), int(k[i].decimals), area);
    i++;
    if (ellipsoidals) {
        AfegeixRealAmplada(&r, int(k[i].BytesPerCamp), int(k[i].decimals), area_e);
        i++;
    }
    AfegeixEnterAmplada(&r, int(k[i].BytesPerCamp), n_arcs);
    AfegeixEnterAmplada(&r, int(k[i + 1].BytesPerCamp), n_polig);
    // A number wider than its field is not cut but lengthens the record and shifts what follows.
    // The record is then rebuilt with the perimeters and areas blank, keeping the identifier and
    // the counts in their columns.
    if (r.size() > mida) {
        // The flag is shared by every table written in the process and is not reset here, so the
        // warning appears once however many records overflow.
        if (!AvisAreaMostrat) {
            AvisAreaMostrat = true;
            MostraMissatgeErrorId(7107);
        }
        if (AmbCampsEllipsoidalsCiclar(propietat))
            r = FormataText(" %*u%*u%*.*s%*.*s%*.*s%*.*s%*u%*u", int(k[0].BytesPerCamp), pol, int(k[1].BytesPerCamp),
                            n_vertexs, int(k[2].BytesPerCamp), 0, "", int(k[3].BytesPerCamp), 0, "", int(k[4].BytesPerCamp), 0,
                            "", int(k[5].BytesPerCamp), 0, "", int(k[6].BytesPerCamp), n_arcs, int(k[7].BytesPerCamp), n_polig);
        else
            r = FormataText(" %*u%*u%*.*s%*.*s%*u%*u", int(k[0].BytesPerCamp), pol, int(k[1].BytesPerCamp), n_vertexs,
                            int(k[2].BytesPerCamp), 0, "", int(k[3].BytesPerCamp), 0, "", int(k[4].BytesPerCamp), n_arcs,
                            int(k[5].BytesPerCamp), n_polig);
    }
    // Pads with blanks so that the buffer covers a whole record.
    if (r.size() < mida) r.append(mida - r.size(), ' ');
    return EscriuRegistreBDXP(t, pol, r.data());
}

// Rebuild modes delegate to the functions that carry over old records. The other modes get one
// computed record per polygon, numbered from 0, with the polygon number as record position.
int EscriuTaulaPoligons(CONTEXT_CICLAR *c)
{
    // A rebuild's polygons take the old table's records.
    const int32_t m = c->ModeCiclat;
    if (m == MODE_CICLAT_REFA_PER_VALOR || m == MODE_CICLAT_REFA || m == MODE_CICLAT_REFA_FUSIONANT ||
        m == MODE_CICLAT_REFA_SENSE_GRUPS)
        return EscriuTaulaPoligonsRefeta(c);
    if (m == MODE_CICLAT_MICROPOLIGONS || m == MODE_CICLAT_REFA_COPIANT_TAULA) return EscriuTaulaPoligonsCopiada(c);
    const int n_camps = AmbCampsEllipsoidalsCiclar(c->PropietatEquidistant) ? 8 : 6;
    BDXP *t = CreaTaulaPoligonsCiclar(c, n_camps);
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The context holds the table from here on, so the error returns below close its file but do
    // not free it. On success EscriuMetadadesPoligons picks it up from the same place.
    c->TaulaPoligons = t;
    const std::string nom = std::string(c->NomPoligons) + "P.dbf";
    if (ObreTaulaBuidaCiclar(t, nom.c_str())) return 1;
    for (uint32_t i = 0; i < c->NPoligons; i++) {
        const REGISTRE_POLIGON &p = c->Poligons[i];
        const DADES_POLIGON_CICLAR &d = c->DadesPoligons[i];
        if (!EscriuRegistrePoligon(t, t->BytesPerRegistre, i, d.NVertexs, p.PERIMETRE, d.PerimetreE, p.AREA, d.AreaE, p.N_ARCS,
                                  p.N_POLIG, c->PropietatEquidistant)) {
            TancaFitxerBDXP(t, -1);
            MostraMissatgeErrorId(40, nom.c_str());
            return 1;
        }
    }
    // The table was created empty, so the record count is stored only once all the records are in.
    t->nRegistres = c->NPoligons;
    const bool desat = DesaNRegistresBDXP(t) != 0;
    TancaFitxerBDXP(t, -1);
    if (!desat) {
        MostraMissatgeErrorId(40, nom.c_str());
        return 1;
    }
    return 0;
}

// Needs c->TaulaPoligons filled by a table writer and hands it over to the metadata. It also
// changes c->Metadades, so anything that reads units from the arcs' metadata, as the table writers
// do, has to run before it.
int EscriuMetadadesPoligons(CONTEXT_CICLAR *c)
{
    if (EsModeRefaCiclat(c->ModeCiclat) && !c->TaulaOrigenREL1) {
        // A rebuilt layer is documented as the old one was, not as its arcs are (an old REL1 file holds no
        // metadata to take: the arcs' stands then).
        METADADES_CAPA *vella = nullptr;
        const std::string origen = std::string(c->NomPoligonsOrigen ? c->NomPoligonsOrigen : "") + ".pol";
        const int r = LlegeixMetadades(origen.c_str(), &vella, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
        // The old layer's metadata is copied and then freed, whatever the outcome. The context's
        // own is replaced only once the copy exists, so a failure leaves it as it was.
        METADADES_CAPA *copia = (r & MD_ERROR) || !vella ? nullptr : CopiaMetadades(vella, COPIA_MD_DESVINCULA_PARE);
        if (vella) AlliberaMetadades(vella);
        if (r & MD_ERROR) return 1;
        if (!copia) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (c->Metadades) AlliberaMetadades(c->Metadades);
        c->Metadades = copia;
    }
    METADADES_CAPA *md = c->Metadades;
    if (!md) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    // ReconstrueixPoligons sets this option before finishing, so its rebuilds skip this step on
    // the arc layer.
    if (!(c->Opcions & CICLAR_SENSE_CICLAT_A_ARC)) AfegeixCiclatAArc(c->NomArcs, c->NomPoligons);
    ENVOLUPANT &e = md->DescEspacial.env;
    const ENVOLUPANT &n = c->Envolupant;
    // The documented extent stays when it contains the polygons, and is otherwise replaced whole,
    // not widened. With a documented X range of 0 to 100, polygons from 10 to 90 keep it, but
    // polygons from 10 to 120 turn it into 10 to 120.
    if ((c->Opcions & CICLAR_SUBSTITUEIX_AMBIT) || e.MinX > n.MinX || e.MaxX < n.MaxX || e.MinY > n.MinY || e.MaxY < n.MaxY)
        e = n;
    char absolut[MAX_PATH] = "";
    // The arc source is stored as an absolute path, and ReconstrueixPoligons later obtains the
    // arcs' name from the polygon layer.
    DonaCamiAbsolut(absolut, c->NomArcs);
    snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s", absolut);
    const std::string linia = LiniaComentariCiclat(c);
    if (!linia.empty() && ConcatenaText4Llengues(&md->VisioGeneral.AspectesTecnics.comentari, linia.c_str(), "\r\n", 0))
        return 1;
    const std::string pol = std::string(c->NomPoligons) + ".pol";
    if (AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, pol.c_str())) return 1;
    md->VisioGeneral.objects = 'P';
    if (md->taula.descriptor && md->taula.TipusBD != BD_DBF) AlliberaBD(&md->taula);
    AlliberaBD(&md->taula);
    // One record per polygon, or several for some: the relation says which.
    InicialitzaBD(&md->taula, BD_DBF, c->TaulaPoligons, RelacioTaulaPoligons(c->TaulaPoligons, c->ModeCiclat == MODE_CICLAT_GRUPS ? c->NPoligonsGrups : c->NPoligons));
    c->TaulaPoligons = nullptr; // the metadata owns it now
    // A documentation file that could not be written leaves a layer without its table: a failure.
    if (EscriuMetadades(pol.c_str(), md, int(c->OpcionsMetadades)) != 0) {
        MostraMissatgeErrorId(64);
        return 1;
    }
    return 0;
}

// On success the context is already released, so callers must clear their "iniciat" mark and read
// beforehand any option they still need, as ReconstrueixPoligons does. On failure the release is
// left to the caller.
int FinalitzaCiclar(CONTEXT_CICLAR *c)
{
    if (EscriuFitxerPoligons(c) || EscriuTaulaPoligons(c)) return 1;
    if (EscriuMetadadesPoligons(c)) return 1;
    // Works on the table by name, so it waits until the table is closed and the documentation has
    // been written.
    UnificaRegistresPerIdGrafic((std::string(c->NomPoligons) + "P.dbf").c_str(), 1, 0, 2, nullptr, 0);
    AlliberaCiclar(c);
    return 0;
}

// Writes the group polygons' table with the group's value as an extra last field, then the
// documentation file. PoligonsGrups must list its polygons in the rank order of their values,
// those of one value together, because values are assigned by counting and not looked up per
// polygon.
int EscriuTaulaGrups(CONTEXT_CICLAR *c)
{
    // Every group array is used below without further checks. A count of zero is refused as well,
    // since record 0 is always written.
    if (!c->PoligonsGrups || !c->DadesPoligonsGrups || !c->NPoligonsGrups || !c->TeCampGrup || !c->OrdreValorsGrup ||
        !c->NPoligonsPerValor) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    const bool el = AmbCampsEllipsoidalsCiclar(c->PropietatEquidistant);
    const uint32_t n_estandard = el ? 8 : 6;
    BDXP *t = CreaBDXP(n_estandard);
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    std::vector<MESURES_POLIGON> m(c->NPoligonsGrups);
    for (uint32_t i = 0; i < c->NPoligonsGrups; i++)
        m[i] = MESURES_POLIGON{c->DadesPoligonsGrups[i].NVertexs, c->DadesPoligonsGrups[i].PerimetreE, c->DadesPoligonsGrups[i].AreaE};
    const char *unitats = UnitatsCiclar(c);
    DefineixCampsTaulaPoligons(t, c->PoligonsGrups, m.data(), c->NPoligonsGrups, el ? c->PropietatEquidistant : 99,
                               SonUnitatsEquivalents(unitats, "m") ? 3 : 9, unitats);
    // The group's value last, as a plain field of the value's name, type, width and decimals.
    const CAMP_BDXP &g = c->CampGrup;
    if (!CanviaNCampsBDXP(t, n_estandard + 1) ||
        !OmpleCampBDXP(&t->Camp[n_estandard], g.NomCamp, g.DescripcioCamp[0], g.tipus, g.BytesPerCamp, g.decimals, 1)) {
        // The context does not hold the table yet, so this exit has to free it itself.
        TancaIAlliberaBDXP(t);
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->TaulaPoligons = t;
    // Taken after the field has been added, because a reference into Camp obtained earlier might
    // not survive the change in the number of fields.
    const CAMP_BDXP &valor = t->Camp[n_estandard];
    const std::string nom = std::string(c->NomPoligons) + "P.dbf";
    if (ObreTaulaBuidaCiclar(t, nom.c_str())) return 1;
    const uint32_t mida = t->BytesPerRegistre;
    auto Escriu = [&](uint32_t j, std::string r) {
        // resize pads short records but would also cut long ones, which is why the loop checks the
        // length before calling this.
        r.resize(mida, ' ');
        if (EscriuRegistreBDXP(t, j, r.data())) return true;
        TancaFitxerBDXP(t, -1);
        MostraMissatgeErrorId(40, nom.c_str());
        return false;
    };
    // The outside: its identifier only.
    if (!Escriu(0, FormataText(" %*lu", int(t->Camp[0].BytesPerCamp), 0ul))) return 1;
    // escrits starts at 1 for the outside's record, k is the rank of the current value and usats
    // counts its polygons already written. With 2, 0 and 1 polygons by rank, polygons 1 and 2 take
    // the first value, and polygon 3 skips the second and takes the third.
    uint32_t escrits = 1, k = 0, usats = 0;
    const CAMP_BDXP *f = t->Camp;
    for (uint32_t j = 1; j < c->NPoligonsGrups; j++) {
        // The next value, by rank, whose polygons are not all written yet.
        while (k < c->NValorsGrup && usats >= c->NPoligonsPerValor[c->OrdreValorsGrup[k][1]]) k++, usats = 0;
        // Once the values run out, the remaining polygons get no record, and the count saved below
        // covers only those written.
        if (k >= c->NValorsGrup) break;
        usats++;
        // The value is formatted in place, so the buffer takes the longer of the field width and
        // the text, plus a margin that also holds the terminator.
        std::vector<char> text(std::max<size_t>(valor.BytesPerCamp, strlen(c->ValorsGrup[c->OrdreValorsGrup[k][1]])) + MIDA_MISSATGE_FORMAT_VALOR, '\0');
        strcpy(text.data(), c->ValorsGrup[c->OrdreValorsGrup[k][1]]);
        char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
        ComprovaIFormataValorCamp(text.data(), &valor, missatge, FORMAT_VALOR_DESA, 0);
        const REGISTRE_POLIGON &p = c->PoligonsGrups[j];
        const DADES_POLIGON_CICLAR &d = c->DadesPoligonsGrups[j];
        std::string r = el ? FormataText(" %*u%*u%*.*f%*.*f%*.*f%*.*f%*lu%*lu%*s", int(f[0].BytesPerCamp), j, int(f[1].BytesPerCamp),
                                         d.NVertexs, int(f[2].BytesPerCamp), int(f[2].decimals), p.PERIMETRE,
                                         int(f[3].BytesPerCamp), int(f[3].decimals), d.PerimetreE, int(f[4].BytesPerCamp),
                                         int(f[4].decimals), p.AREA, int(f[5].BytesPerCamp), int(f[5].decimals), d.AreaE,
                                         int(f[6].BytesPerCamp), (unsigned long)p.N_ARCS, int(f[7].BytesPerCamp),
                                         (unsigned long)p.N_POLIG, int(valor.BytesPerCamp), text.data())
                           : FormataText(" %*u%*u%*.*f%*.*f%*lu%*lu%*s", int(f[0].BytesPerCamp), j, int(f[1].BytesPerCamp),
                                         d.NVertexs, int(f[2].BytesPerCamp), int(f[2].decimals), p.PERIMETRE,
                                         int(f[3].BytesPerCamp), int(f[3].decimals), p.AREA, int(f[4].BytesPerCamp),
                                         (unsigned long)p.N_ARCS, int(f[5].BytesPerCamp), (unsigned long)p.N_POLIG,
                                         int(valor.BytesPerCamp), text.data());
        // A standard value wider than its field would shift the group's value out of its own.
        if (r.size() > mida) {
            TancaFitxerBDXP(t, -1);
            MostraMissatgeErrorId(7107);
            return 1;
        }
        if (!Escriu(j, r)) return 1;
        escrits++;
    }
    // Uses the records really written, which can be fewer than NPoligonsGrups when the loop stops
    // early.
    t->nRegistres = escrits;
    const bool desat = DesaNRegistresBDXP(t) != 0;
    TancaFitxerBDXP(t, -1);
    if (!desat) {
        MostraMissatgeErrorId(40, nom.c_str());
        return 1;
    }
    // The group polygons are the layer's polygons for its documentation file.
    // A layer without its documentation file has no table: a failure, not a success.
    if (EscriuMetadadesPoligons(c)) return 1;
    UnificaRegistresPerIdGrafic(nom.c_str(), 1, 0, 2, nullptr, 0);
    return 0;
}
