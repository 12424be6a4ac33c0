// IDRISI vector text files imported into the product's vector files: polygon files as a new arc-node set
// and a polygon layer whose polygons carry the feature identifier in ATRIBUT, line files as an arc-node set
// through the arc-node builder.
#include "topo/vectext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_valors.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/geometri.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_buida.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "topo/vectext_intern.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"
#include "vector/f_dbf_idgrafic.h"
#include "vector/lectvec.h"

namespace {

// The feature buffers of a polygon import (global memory, grown by the reader).
struct BuffersVecImporta {
    // The parts lie one after another in vertexs, and parts holds the vertex count of each; z runs
    // parallel to vertexs and stays null for input without Z.
    PUNT_2D *vertexs = nullptr;
    double *z = nullptr;
    uint32_t *parts = nullptr;
    uint32_t n_parts = 0, cap_vertexs = 0, cap_parts = 0;
    ~BuffersVecImporta()
    {
        for (void *p : {static_cast<void *>(vertexs), static_cast<void *>(z), static_cast<void *>(parts)})
            if (p) {
                // The buffers are kept as locked pointers, so the handle is recovered from the
                // pointer before unlocking and freeing.
                HGLOBAL h = GlobalHandle(p);
                GlobalUnlock(h);
                GlobalFree(h);
            }
    }
    // Vertices in the parts [de, fins), which also gives the position of a part: with counts 5, 4,
    // 7, Vertexs(0, 2) is 9, the first vertex of the third.
    uint64_t Vertexs(uint32_t de, uint32_t fins) const
    {
        uint64_t n = 0;
        for (uint32_t i = de; i < fins; i++) n += parts[i];
        return n;
    }
};

// Reads the next feature: 1 one was read, 0 the end of the file, -1 a failure (reported).
int LlegeixElementVecImporta(FILE *f, BuffersVecImporta *b, char *id)
{
    // The reader tells the end line and a failed growth by the same result: the end line is looked for here.
    const long on = ftell(f);
    char linia[MAX_LINIA_CAPCALERA_VEC + 2];
    if (on >= 0 && fgets(linia, sizeof linia, f) && LlegeixCapcaleraElementVec(linia, false) == 0) return 0;
    // Back to the header line, so that the reader finds the feature whole. A file that stops
    // without its zero-count line also passes here, and is not taken as a normal end.
    if (on < 0 || fseek(f, on, SEEK_SET) != 0) return -1;
    const uint32_t abans = b->n_parts;
    // Z is requested only if its buffer already exists, hence its allocation before the first
    // reading.
    const int r = LlegeixElementVec(&b->vertexs, b->z ? &b->z : nullptr, &b->parts, &b->n_parts, &b->cap_vertexs,
                                    &b->cap_parts, f, nullptr, id, 0);
    // A result of 0 is not enough: a feature that adds no part counts as a failure, which also
    // keeps the caller's loop from running on without advancing.
    if (r != 0 || b->n_parts == abans) return -1;
    return 1;
}

// The import of polygons, feature by feature into one open layer.
struct ImportacioPoligonsVec {
    std::string vec, pol, arc, dbf;
    bool z = false;
    DOC_VECTOR *doc = nullptr;
    ESTRUCTURA_TOPOLOGICA e{};
    // Set once the structure has been read, so the destructor does not release one that was never
    // filled.
    bool estructura = false;
    // Null until the first polygon arrives, as the field's decimals depend on its identifier.
    BDXP *taula = nullptr;
    // A heap image: the addition may hand back a widened one in its place.
    char *registre = nullptr;
    uint32_t camp = 0;
    uint32_t afegits = 0;
    ~ImportacioPoligonsVec()
    {
        if (doc) AlliberaDocVector(doc);
        if (estructura) AlliberaEstructuraTopologica(&e);
        if (taula) TancaIAlliberaBDXP(taula);
        free(registre);
    }

    // The field ATRIBUT after the table's last field, by the identifier type of the documentation.
    bool AfegeixCamp(const char *primer_id)
    {
        CAMP_BDXP c;
        InicialitzaCampBDXP(&c);
        const std::string descripcio = FormataMissatge(9067);
        bool omplert;
        if (!_stricmp(doc->TipusId, "string")) omplert = OmpleCampBDXP(&c, "ATRIBUT", descripcio.c_str(), 'C', 254, 0, 1);
        else if (!_stricmp(doc->TipusId, "real")) {
            const char *punt = strrchr(primer_id, '.');
            // The first identifier sets the decimals for the whole field: "12.345" gives 3, one
            // without a point gives 10, and more than 20 are cut to 20.
            const uint8_t d = punt ? uint8_t(std::min<size_t>(strlen(punt + 1), 20)) : 10;
            omplert = OmpleCampBDXP(&c, "ATRIBUT", descripcio.c_str(), 'N', 21, d, 1);
        } else
            omplert = OmpleCampBDXP(&c, "ATRIBUT", descripcio.c_str(), 'N', 21, 0, 1);
        BDXP *t = omplert ? LlegeixBDXPAmbREL(dbf.c_str()) : nullptr;
        if (!t) {
            AlliberaExtresCampBDXP(&c);
            return false;
        }
        // The table is loaded here just for its field count and closed again before CreaCamp
        // changes the file.
        const uint32_t n = t->ncamps;
        TancaIAlliberaBDXP(t);
        const bool creat = CreaCamp(dbf.c_str(), 1, int32_t(n) - 1, &c, 1, 1, 1, 0, 0);
        AlliberaExtresCampBDXP(&c);
        // Reloaded to see the new structure, which must have exactly one more field; being the
        // last, the new one has index n.
        if (!creat || !(taula = LlegeixBDXPAmbREL(dbf.c_str())) || taula->ncamps != n + 1) return false;
        camp = n;
        if (!(registre = static_cast<char *>(malloc(taula->BytesPerRegistre + 1)))) {
            MostraMissatgeErrorId(264);
            return false;
        }
        // Blanks throughout, so the fields that this import does not fill stay empty in the
        // records added.
        memset(registre, ' ', taula->BytesPerRegistre);
        registre[taula->BytesPerRegistre] = '\0';
        return true;
    }

    // One polygon of the parts [de, fins) of the buffers, with the identifier.
    bool AfegeixPoligon(const BuffersVecImporta &b, uint32_t de, uint32_t fins, const char *id)
    {
        // The field is made on the first call, so an input without features leaves the table as it
        // was created.
        if (!taula && !AfegeixCamp(id)) return false;
        const CAMP_BDXP &c = taula->Camp[camp];
        // The same image serves for polygon after polygon; without the blanks, a short identifier
        // could keep the tail of a longer one before it.
        memset(registre + c.BytesAcumulats, ' ', c.BytesPerCamp);
        int escrit = c.tipus == 'C' ? EscriuValorARegistre(registre, &c, id) : EscriuValorARegistre(registre, &c, strtod(id, nullptr));
        if (escrit == 1) return false;
        // This result is reported here with the identifier that caused it, whereas result 1
        // returns without a message of its own.
        if (escrit == 2) {
            MostraMissatgeError(FormataText("%s\n%s: %s", FormataMissatge(128, vec.c_str()).c_str(), FormataMissatge(9067).c_str(), id).c_str());
            return false;
        }
        const uint32_t n = fins - de;
        // First vertex of part `de`, found by adding the counts of the parts before it.
        const uint64_t inici = b.Vertexs(0, de);
        // A ring inside an odd number of the polygon's other rings is a hole of it: flagged outer, it would add
        // its area instead of taking it away.
        std::vector<uint8_t> exteriors(n, 1);
        std::vector<ENVOLUPANT> env(n);
        std::vector<uint64_t> primer(n);
        // k is increased before i, so it adds the count of the ring just handled and is the next
        // ring's offset.
        for (uint32_t i = 0, k = 0; i < n; k += b.parts[de + i], i++) {
            primer[i] = inici + k;
            ENVOLUPANT &en = env[i];
            // Inside out, so that the first vertex sets the four limits.
            en = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
            for (uint32_t q = 0; q < b.parts[de + i]; q++) {
                const PUNT_2D &v = b.vertexs[primer[i] + q];
                en.MinX = std::min(en.MinX, v.x), en.MaxX = std::max(en.MaxX, v.x);
                en.MinY = std::min(en.MinY, v.y), en.MaxY = std::max(en.MaxY, v.y);
            }
        }
        // A single ring stays outer without a test. Otherwise the ring's first vertex stands for
        // the whole of it. With A around B and B around C, the counts are 0, 1 and 2: A is outer,
        // B a hole and C outer again.
        for (uint32_t i = 0; i < n && n > 1; i++) {
            const PUNT_2D &p = b.vertexs[primer[i]];
            uint32_t dins = 0;
            for (uint32_t j = 0; j < n; j++) {
                // The envelope discards distant rings cheaply, before the full test against their
                // vertices.
                if (j == i || p.x < env[j].MinX || p.x > env[j].MaxX || p.y < env[j].MinY || p.y > env[j].MaxY) continue;
                const uint32_t nv = b.parts[de + j];
                // Only a result of inside counts; a first vertex lying on the other ring's
                // boundary does not, if it is reported differently.
                if (PuntDinsPoligon(b.vertexs + primer[j], &nv, 1, &p, nullptr, 0) == DINS_POLIGON) dins++;
            }
            if (dins % 2) exteriors[i] = 0;
        }
        std::vector<int32_t> n_z(n, 1);
        char *registres[1] = {registre};
        static const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
        if (AfegeixPoligonAnells(pol.c_str(), arc.c_str(), b.vertexs + inici, b.parts + de, n, exteriors.data(), z ? b.z + inici : nullptr,
                                 z ? n_z.data() : nullptr, taula, 1, registres, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &e, opcions) != 0) {
            // The image may have been replaced during the addition, so the pointer is taken back
            // after a failure too; otherwise the destructor would free the old block.
            registre = registres[0];
            return false;
        }
        registre = registres[0];
        afegits++;
        return true;
    }

    // Checks the documentation, creates an empty arc-node set and a polygon layer over it, and
    // then adds polygons while reading. A failure returns 1 at once, and the members' destructor
    // closes what is open; target files already created are not removed here.
    int Executa(const char *nom_vec, const char *nom_pol, const char *sistema, bool per_identificador)
    {
        if (!nom_vec || !nom_pol) return 1;
        vec = nom_vec;
        pol = NomSenseExtensio(nom_pol) + ".pol";
        arc = NomSenseExtensio(nom_pol) + ".arc";
        dbf = NomSenseExtensio(nom_pol) + "P.dbf";
        // The documentation is checked before any file of the target is made.
        if (!(doc = LlegeixDocVector(nom_vec, ".dvc", 0))) {
            MostraMissatgeErrorId(4);
            return 1;
        }
        if (_stricmp(doc->TipusObjecte, "polygon") != 0) {
            MostraMissatgeErrorId(128, nom_vec);
            return 1;
        }
        char nom_sistema[80];
        // The caller's reference system takes precedence, and the one in the documentation is used
        // when none is given.
        CopiaCadenaAcotada(nom_sistema, sistema ? sistema : doc->SistemaReferencia, sizeof nom_sistema);
        z = EsVector3D(nom_vec, true) == 1;
        if (CreaConjuntArcNodBuit(arc.c_str(), "", 6, z ? CONJUNT_BUIT_3D : 0, CONJUNT_BUIT_TOT) != 0) return 1;
        {
            METADADES_CAPA *md = nullptr;
            const int r = LlegeixMetadades(arc.c_str(), &md, nullptr, 0);
            // Only the error bit is a failure; other bits in the result do not stop the import.
            bool be = !(r & MD_ERROR) && md;
            if (be) {
                AssignaSRHMetadades(md, nom_sistema);
                // The reference system is stored with the arcs before the polygon layer is created
                // from them.
                be = EscriuMetadades(arc.c_str(), md, 0) == 0;
            }
            AlliberaMetadades(md);
            if (!be) return 1;
        }
        if (CreaCapaPoligonsBuida(pol.c_str(), arc.c_str(), "", 6, 0) != 0) return 1;
        // Loaded once and handed to each addition, instead of being read again for every polygon.
        if (ObreILlegeixEstructuraTopologica(pol.c_str(), nullptr, arc.c_str(), nullptr, nullptr, &e) != 0) return 1;
        estructura = true;
        FILE *f = ObreFitxer(nom_vec, "rt");
        if (!f) {
            MostraMissatgeErrorId(3, nom_vec);
            return 1;
        }
        // Closes the text on each of the returns that follow.
        struct Tanca {
            FILE *f;
            ~Tanca() { fclose(f); }
        } tanca{f};
        BuffersVecImporta b;
        // The buffer has to exist before the first feature is read, because its presence is what
        // makes the reader deliver Z.
        if (z && !(b.z = static_cast<double *>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 500 * sizeof(double)))))) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        char id[MAX_LINIA_CAPCALERA_VEC + 2] = "", id_anterior[MAX_LINIA_CAPCALERA_VEC + 2] = "";
        uint32_t inici = 0; // the first part of the identifier being gathered
        for (;;) {
            const uint32_t abans = b.n_parts;
            const int r = LlegeixElementVecImporta(f, &b, id);
            if (r < 0) return 1;
            if (!per_identificador) {
                if (r == 0) break;
                // One feature, one polygon: it is added at once, and setting the count to zero
                // lets the next one reuse the buffers.
                if (!AfegeixPoligon(b, 0, b.n_parts, id)) return 1;
                b.n_parts = 0;
                continue;
            }
            if (r == 0) {
                // The last identifier has no different one after it to close it, so its parts are
                // added at the end of the file.
                if (b.n_parts > inici && !AfegeixPoligon(b, inici, b.n_parts, id_anterior)) return 1;
                break;
            }
            // Only neighbours are gathered: features A, A, B, A make three polygons. The test on
            // `abans` skips the first feature, which has no predecessor to compare with.
            if (abans > 0 && strcmp(id, id_anterior) != 0) {
                // The parts gathered make the previous identifier's polygon; the new feature's go to the front.
                if (!AfegeixPoligon(b, 0, abans, id_anterior)) return 1;
                // Both amounts are worked out before the counts are moved, as they are sums of
                // them. With counts 5, 4, 7 and two parts already used, vertices 9 to 15 move to 0
                // to 6 and one part remains; memmove is needed since the ranges may overlap.
                const uint64_t desde = b.Vertexs(0, abans), quants = b.Vertexs(abans, b.n_parts);
                memmove(b.vertexs, b.vertexs + desde, size_t(quants) * sizeof(PUNT_2D));
                if (b.z) memmove(b.z, b.z + desde, size_t(quants) * sizeof(double));
                memmove(b.parts, b.parts + abans, size_t(b.n_parts - abans) * sizeof(uint32_t));
                b.n_parts -= abans;
            }
            CopiaCadenaAcotada(id_anterior, id, sizeof id_anterior);
        }
        if (per_identificador && taula) {
            // The import's own hold on the table ends before its records are rewritten by name,
            // and the null keeps the destructor from closing it twice.
            TancaIAlliberaBDXP(taula);
            taula = nullptr;
            if (UnificaRegistresPerIdGrafic(dbf.c_str(), 1, 0, 2, nullptr, 0) != 0) return 1;
        }
        return 0;
    }
};

} // namespace

int ImportaPoligonsVecPerIdentificador(const char *vec, const char *pol, const char *sistema_referencia)
{
    ImportacioPoligonsVec i;
    return i.Executa(vec, pol, sistema_referencia, true);
}

int ImportaPoligonsVec(const char *vec, const char *pol, const char *sistema_referencia)
{
    ImportacioPoligonsVec i;
    return i.Executa(vec, pol, sistema_referencia, false);
}

// Sets up the arc builder's context for a single input, renames the first field of the input's
// table to the requested one and lets the builder write the arcs and their crossings.
int ImportaLiniesVec(const char *vec, const char *arc, const char *nom_camp, const char *descripcio_camp)
{
    if (!vec || !arc || !nom_camp) return 1;
    CONTEXT_TESSIM c{};
    // Releases the context on every return, closing the output file first if one is open and
    // clearing it in the context.
    struct Allibera {
        CONTEXT_TESSIM *c;
        ~Allibera()
        {
            if (c->FitxerSortida) fclose(c->FitxerSortida);
            c->FitxerSortida = nullptr;
            AlliberaContextTessim(c);
        }
    } allibera{&c};
    c.MostraMissatges = 0;
    c.ReemplacaAmbit = 0;
    c.Opcions = TESSIM_ARCS | TESSIM_AUTOMATIC;
    const std::string sortida = NomSenseExtensio(arc);
    char nom[MIDA_NOM_CAMP_BDXP];
    CopiaCadenaAcotada(nom, nom_camp, sizeof nom);
    // The name is checked after being cut to the field size, and before the input is opened.
    if (ComprovaNomCampLlarg(nom) != 0) {
        MostraMissatgeErrorId(370);
        return 1;
    }
    // On the heap and zeroed, since the context's release takes charge of it along with the
    // duplicated output name.
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    c.NomSortida = strdup(sortida.c_str());
    if (!c.Entrada || !c.NomSortida) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Counted only once the entry exists, so a failed allocation leaves a context with no inputs.
    c.NEntrades = 1;
    c.ExtensioSortida = ExtensioArcTessim;
    // The extension is imposed: whatever comes with the input's name is replaced by ".vec".
    if (InicialitzaEntradaTessim(&c.Entrada[0], (NomSenseExtensio(vec) + ".vec").c_str(), 1)) return 1;
    BDXP *t = c.Entrada[0].Taula;
    if (!t || t->ncamps < 1) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    // The table is changed in memory, before the builder uses it to write the arcs; the long and
    // the classic name are each cut to their own size.
    CAMP_BDXP &camp = t->Camp[0];
    CopiaCadenaAcotada(camp.NomCamp, nom, sizeof camp.NomCamp);
    CopiaCadenaAcotada(camp.NomCampClassic, nom, sizeof camp.NomCampClassic);
    CopiaCadenaAcotada(camp.DescripcioCamp[0], descripcio_camp ? descripcio_camp : "", sizeof camp.DescripcioCamp[0]);
    camp.tipus = 'N';
    if (ComprovaSistemaReferenciaEntrades(&c, 3, 0)) return 1;
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    // The units come from the metadata when there are any; otherwise the check receives null.
    if (ComprovaTolerancies(&c.Tolerancies, c.Metadades ? c.Metadades->SRH.unitats : nullptr)) return 1;
    return EscriuArcsNodesVecAlLloc(&c, arc, 1, 7016);
}
