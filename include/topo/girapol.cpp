// The file-set interface of the editing operations: which files of a layer a call opened, so that its close
// leaves its caller's files open.
#include "topo/girapol.h"

#include <cstring>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/geometri.h"
#include "vector/LibTop_anells.h"

namespace {

// Indexed by the same numbers as SlotGirapol, so the order must follow the SLOT_CONJUNT values.
const char *const kExtensionsGirapol[4] = {"pol", "arc", "nod", "pnt"};

FITXER_CONJUNT_VECTOR *SlotGirapol(CONJUNT_FITXERS_VECTOR *c, int i)
{
    switch (i) {
    case SLOT_CONJUNT_POL: return &c->Pol;
    case SLOT_CONJUNT_ARC: return &c->Arc;
    case SLOT_CONJUNT_NOD: return &c->Nod;
    default: return &c->Pnt;
    }
}

void CopiaModeGirapol(char *desti, const char *mode)
{
    // Up to three letters of the mode ("rb", "r+b"), always ended.
    size_t n = 0;
    while (n < 3 && mode[n]) n++;
    memcpy(desti, mode, n);
    desti[n] = '\0';
}

// strncpy leaves a name that is too long without an end and fills the rest of a short one with
// zeros, so desti must be a full MAX_PATH long.
void CopiaNomGirapol(char *desti, const char *nom)
{
    strncpy(desti, nom, MAX_PATH - 1);
    desti[MAX_PATH - 1] = '\0';
}

bool CalReobrirFitxer(const FITXER_CONJUNT_VECTOR *s, const char *mode)
{
    // A file open for update serves a read request too. One open as "rb" is kept for "rb" and
    // reopened for "r+b".
    return _stricmp(s->ModeObertura, "r+b") != 0 && _stricmp(s->ModeObertura, mode) != 0;
}

// Does the slot's header say what the structure holds?
bool CoincideixAmbEstructura(int i, const CAPCALERA_VECTOR &cap, const ESTRUCTURA_TOPOLOGICA *e)
{
    switch (i) {
    case SLOT_CONJUNT_POL: return e->NPoligons == cap.nElements;
    case SLOT_CONJUNT_ARC:
        if (e->NArcs != cap.nElements) return false;
        // Heights must be present on both sides or on neither; with no arcs there is nothing to
        // compare.
        return cap.nElements == 0 || (e->ZArcs != nullptr) == ((cap.flags & VEC_3D) != 0);
    case SLOT_CONJUNT_NOD: return e->NNodes == cap.nElements;
    default: return true;
    }
}

} // namespace

// Fills in names and modes and opens nothing. A null pol leaves TePoligons at 0, which makes the
// other functions pass over the polygon slot; the node file takes the arc file's name with .nod.
void InicialitzaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, const char *pol, const char *arc, const char *pnt)
{
    if (!c) return;
    memset(c, 0, sizeof *c);
    for (int i = 0; i < 4; i++) CopiaModeGirapol(SlotGirapol(c, i)->ModeObertura, "r+b");
    if (pol) {
        CopiaNomGirapol(c->Pol.NomFitxer, pol);
        c->TePoligons = 1;
    }
    if (arc) {
        CopiaNomGirapol(c->Arc.NomFitxer, arc);
        char nod[MAX_PATH];
        TreuExtensio(nod, sizeof nod - 4, arc);
        strcat(nod, ".nod");
        CopiaNomGirapol(c->Nod.NomFitxer, nod);
    }
    if (pnt) CopiaNomGirapol(c->Pnt.NomFitxer, pnt);
}

// Asks for polygons, arcs and nodes but not points. ObertAqui starts at zero, so a close made with
// a fresh request closes nothing.
void InicialitzaPeticioObertura(PETICIO_OBERTURA *p)
{
    memset(p, 0, sizeof *p);
    p->Obre[SLOT_CONJUNT_POL] = p->Obre[SLOT_CONJUNT_ARC] = p->Obre[SLOT_CONJUNT_NOD] = 1;
    p->ExigeixEstructura = 1;
    for (int i = 0; i < 4; i++) CopiaModeGirapol(p->Mode[i], "r+b");
}

// Goes through the slots in order, keeps a file that is already open in a sufficient mode and
// opens the others, reading and checking their headers. p records which files were opened here and
// must be given to the matching close; a failure inside the loop closes them before returning 1.
int ObreConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p)
{
    if (!c) return 0;
    if (p->ExigeixEstructura && !e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    for (int i = 0; i < 4; i++) {
        if (i == SLOT_CONJUNT_POL && !c->TePoligons) continue;
        // Cleared before the request is looked at, so a mark left by an earlier use cannot make
        // the close shut a file of the caller.
        p->ObertAqui[i] = 0;
        if (!p->Obre[i]) continue;
        FITXER_CONJUNT_VECTOR *s = SlotGirapol(c, i);
        if (!s->NomFitxer[0]) {
            TancaConjuntFitxersVector(c, p);
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        const bool reobre = CalReobrirFitxer(s, p->Mode[i]);
        if (s->Fitxer && !reobre) {
            // Taken as it is; its header read again only when asked.
            if (p->RellegeixCapcalera[i]) {
                fseek(s->Fitxer, 0, SEEK_SET);
                char ext[6] = ".";
                strcat(ext, kExtensionsGirapol[i]);
                if (!LlegeixCapcaleraTopologia(s->Fitxer, ext, &s->Capcalera)) {
                    TancaConjuntFitxersVector(c, p);
                    return 1;
                }
            }
            continue;
        }
        char ext[MAX_PATH] = "";
        DonaExtensioFitxer(ext, sizeof ext, s->NomFitxer);
        const char *e_sense_punt = ext[0] == '.' ? ext + 1 : ext;
        // Case does not matter, so .POL is accepted. The test comes before any closing for a
        // reopen, so a wrong name leaves the caller's file open.
        if (strlen(e_sense_punt) > 8 || _stricmp(e_sense_punt, kExtensionsGirapol[i]) != 0) {
            TancaConjuntFitxersVector(c, p);
            MostraMissatgeErrorId(49, s->NomFitxer);
            return 1;
        }
        // A file that was open and is reopened still belongs to whoever opened it.
        const bool era_tancat = !s->Fitxer;
        if (!era_tancat) {
            fclose(s->Fitxer);
            s->Fitxer = nullptr;
        }
        s->Fitxer = ObreFitxer(s->NomFitxer, p->Mode[i]);
        if (!s->Fitxer) {
            TancaConjuntFitxersVector(c, p);
            MostraMissatgeErrorId(3, s->NomFitxer);
            return 1;
        }
        p->ObertAqui[i] = era_tancat ? 1 : 0;
        if (reobre) CopiaModeGirapol(s->ModeObertura, p->Mode[i]);
        char ext_punt[6] = ".";
        strcat(ext_punt, kExtensionsGirapol[i]);
        if (!LlegeixCapcaleraTopologia(s->Fitxer, ext_punt, &s->Capcalera)) {
            TancaConjuntFitxersVector(c, p);
            return 1;
        }
        // A count that differs means the structure in memory does not describe this file. Without
        // a structure the check is skipped, which is possible only when ExigeixEstructura is 0.
        if (e && !CoincideixAmbEstructura(i, s->Capcalera, e)) {
            TancaConjuntFitxersVector(c, p);
            MostraMissatgeError((FormataMissatge(125, s->NomFitxer) + "\n" + FormataMissatge(494)).c_str());
            return 1;
        }
    }
    return 0;
}

// Asks for arcs and nodes to read; a file already open for update is still taken as it is. The
// same p must go to TancaConjuntFitxersVector afterwards.
int ObreArcsNodesLecturaConjunt(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p)
{
    InicialitzaPeticioObertura(p);
    p->Obre[SLOT_CONJUNT_POL] = 0;
    CopiaCadenaAcotada(p->Mode[SLOT_CONJUNT_ARC], "rb", sizeof p->Mode[SLOT_CONJUNT_ARC]);
    CopiaCadenaAcotada(p->Mode[SLOT_CONJUNT_NOD], "rb", sizeof p->Mode[SLOT_CONJUNT_NOD]);
    return ObreConjuntFitxersVector(c, e, p);
}

int ObrePoligonsArcsLecturaConjunt(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p)
{
    InicialitzaPeticioObertura(p);
    p->Obre[SLOT_CONJUNT_NOD] = 0;
    CopiaCadenaAcotada(p->Mode[SLOT_CONJUNT_ARC], "rb", sizeof p->Mode[SLOT_CONJUNT_ARC]);
    return ObreConjuntFitxersVector(c, e, p);
}

void TancaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p)
{
    if (!c) return;
    for (int i : {SLOT_CONJUNT_PNT, SLOT_CONJUNT_NOD, SLOT_CONJUNT_ARC, SLOT_CONJUNT_POL}) {
        if (i == SLOT_CONJUNT_POL && !c->TePoligons) continue;
        FITXER_CONJUNT_VECTOR *s = SlotGirapol(c, i);
        // Only files marked as opened under this request are closed, and the null left in the slot
        // keeps a repeated call from closing them twice.
        if (p->ObertAqui[i] && s->Fitxer) {
            fclose(s->Fitxer);
            s->Fitxer = nullptr;
        }
    }
}

void TancaFitxerConjunt(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p, int tipus)
{
    if (!c) return;
    int i;
    switch (tipus) {
    case TANCA_CONJUNT_PNT: i = SLOT_CONJUNT_PNT; break;
    case TANCA_CONJUNT_ARC: i = SLOT_CONJUNT_ARC; break;
    case TANCA_CONJUNT_POL:
        if (!c->TePoligons) return;
        i = SLOT_CONJUNT_POL;
        break;
    case TANCA_CONJUNT_NOD: i = SLOT_CONJUNT_NOD; break;
    default: return;
    }
    FITXER_CONJUNT_VECTOR *s = SlotGirapol(c, i);
    if (p->ObertAqui[i] && s->Fitxer) {
        fclose(s->Fitxer);
        s->Fitxer = nullptr;
    }
}

// Unlike TancaConjuntFitxersVector, closes the requested files no matter who opened them and notes
// which ones it closed. A second call before ReobreFitxersTancats finds them closed and wipes the
// notes, so they would not be reopened.
void TancaFitxersTemporalment(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p)
{
    if (!c) return;
    for (int i = 0; i < 4; i++) {
        if (i == SLOT_CONJUNT_POL && !c->TePoligons) continue;
        FITXER_CONJUNT_VECTOR *s = SlotGirapol(c, i);
        if (p->TancaTemporalment[i] && s->Fitxer) {
            fclose(s->Fitxer);
            s->Fitxer = nullptr;
            p->TancatTemporalment[i] = 1;
        } else
            p->TancatTemporalment[i] = 0;
    }
}

// Opens again just what TancatTemporalment notes, in the mode kept in the slot. The files come
// back at their start, and the headers held in the slots are not read again.
int ReobreFitxersTancats(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p)
{
    if (!c) return 0;
    for (int i = 0; i < 4; i++) {
        if (i == SLOT_CONJUNT_POL && !c->TePoligons) continue;
        if (!p->TancatTemporalment[i]) continue;
        p->TancatTemporalment[i] = 0;
        FITXER_CONJUNT_VECTOR *s = SlotGirapol(c, i);
        if (!s->NomFitxer[0]) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        s->Fitxer = ObreFitxer(s->NomFitxer, s->ModeObertura);
        if (!s->Fitxer) {
            TancaConjuntFitxersVector(c, p);
            MostraMissatgeErrorId(3, s->NomFitxer);
            return 1;
        }
    }
    return 0;
}

void TancaTotsFitxersTemporalment(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p)
{
    memset(p->TancaTemporalment, 1, sizeof p->TancaTemporalment);
    TancaFitxersTemporalment(c, p);
}

int ReobreTotsFitxersTancats(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p)
{
    memset(p->TancaTemporalment, 1, sizeof p->TancaTemporalment);
    return ReobreFitxersTancats(c, p);
}

// Closing writes out what is buffered, and reopening makes later reads start from the file itself.
// p begins at zero, so files that were not open stay closed.
void RefrescaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c)
{
    PETICIO_OBERTURA p;
    memset(&p, 0, sizeof p);
    TancaTotsFitxersTemporalment(c, &p);
    ReobreFitxersTancats(c, &p);
}

// Opens what is closed, rejects by envelope, and only then reads the rings and tests the point.
// The ways out after the opening close just what it opened, so files the caller had open stay
// open.
int PuntDinsPoligonDeCapa(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t poligon,
                          const PUNT_2D *p, double tolerancia)
{
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_NOD] = 0;
    if (ObreConjuntFitxersVector(c, e, &pet)) return PUNT_POLIGON_CAPA_ERROR;
    // A polygon number the structure does not hold has no envelope to test.
    if (!e || !e->Poligons || poligon >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), __FILE__);
        TancaConjuntFitxersVector(c, &pet);
        return PUNT_POLIGON_CAPA_ERROR;
    }
    const ENVOLUPANT &env = e->Poligons[poligon].envolupant;
    // The comparisons are strict: with MaxX 10 and tolerance 0.5, an x of 10.4 goes on to the
    // rings and 10.5 is outside.
    if (!(env.MinX - tolerancia < p->x && p->x < env.MaxX + tolerancia && env.MinY - tolerancia < p->y &&
          p->y < env.MaxY + tolerancia)) {
        TancaConjuntFitxersVector(c, &pet);
        return PUNT_FORA_POLIGON_CAPA;
    }
    PUNT_2D *vertexs = nullptr;
    uint32_t *n_vertexs = nullptr, n_anells = 0, cap_v = 0, cap_a = 0;
    int r = PUNT_FORA_POLIGON_CAPA;
    if (LlegeixAnellsPoligon(&vertexs, &n_vertexs, &n_anells, nullptr, nullptr, nullptr, nullptr, &cap_v, &cap_a,
                             c->Pol.Fitxer, c->Arc.Fitxer, e->Arcs, e->ZArcs, e->Poligons, poligon, false, 0,
                             nullptr) ||
        n_anells == 0) {
        MostraMissatgeErrorId(486, long(__LINE__), __FILE__);
        r = PUNT_POLIGON_CAPA_ERROR;
    } else {
        const int d = PuntDinsPoligon(vertexs, n_vertexs, n_anells, p, nullptr, 0);
        // The code from PuntDinsPoligon is returned unchanged, so callers rely on these two having
        // the same values as the matching answers of this function; anything else stays outside.
        if (d == DINS_POLIGON || d == SOBRE_VORA_POLIGON) r = d;
    }
    // Runs after a failed read as well, since buffers may already have been allocated by then.
    AlliberaAnellsPoligon(&vertexs, &n_vertexs, nullptr, nullptr, nullptr, &n_anells, &cap_v, &cap_a, nullptr);
    TancaConjuntFitxersVector(c, &pet);
    return r;
}
