// Envelope rings in the ASCII vector format: an element line with its identifier and vertex count, one
// "x y" line per vertex in fixed notation, and the closing line "0 0". Identifiers are string identifiers
// read up to the first blank, so a name with blanks is written in double quotes, and one that cannot be
// quoted (a quote or a line break inside) is refused.
#include "vector/envanells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/llistcad.h"
#include "general/missatge.h"
#include "metadata/docdvc.h"
#include "vector/envfitxer.h"

namespace {

enum : unsigned { MSG_NOM_INVALID_ENVANELLS = 10, MSG_NO_POT_CREAR_ENVANELLS = 51, MSG_MANCA_MEMORIA_ENVANELLS = 264 };

void NoPotCrear(const std::string &nom) { MostraMissatgeError(FormataMissatge(MSG_NO_POT_CREAR_ENVANELLS, nom.c_str()).c_str()); }

const char *PerDefecte(const char *text, const char *valor) { return text && text[0] ? text : valor; }

// The identifier as the element line holds it; false (after message 10) when it cannot be written.
bool Identificador(const char *text, std::string *id)
{
    if (strpbrk(text, "\"\r\n")) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(MSG_NOM_INVALID_ENVANELLS).c_str(), text).c_str());
        return false;
    }
    *id = text[0] && !strpbrk(text, " \t") ? std::string(text) : "\"" + std::string(text) + "\"";
    return true;
}

// The five vertices, closing on the first.
bool EscriuVertexs(FILE *f, const double (&x)[5], const double (&y)[5])
{
    for (int i = 0; i < 5; i++)
        if (fprintf(f, "%f %f\n", x[i], y[i]) < 0) return false;
    return true;
}

} // namespace

int EscriuDocVectorAnell(const char *fitxer, const ENVOLUPANT *env, const char *tipus_objecte,
                         const char *sistema_referencia, const char *unitats)
{
    if (!fitxer || !env) return 1;
    DOC_VECTOR *doc = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    if (!doc) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVANELLS);
        return 1;
    }
    CopiaCadenaAcotada(doc->TipusId, "string", sizeof doc->TipusId);
    doc->CodiTipusId = 0;
    doc->TipusFitxer = FITXER_DOC_ASCII;
    CopiaCadenaAcotada(doc->TipusObjecte, PerDefecte(tipus_objecte, "polygon"), sizeof doc->TipusObjecte);
    CopiaCadenaAcotada(doc->SistemaReferencia, PerDefecte(sistema_referencia, "plane"), sizeof doc->SistemaReferencia);
    CopiaCadenaAcotada(doc->UnitatsReferencia, PerDefecte(unitats, "pixels"), sizeof doc->UnitatsReferencia);
    doc->UnitatDistancia = 1;
    doc->MinX = env->MinX;
    doc->MaxX = env->MaxX;
    doc->MinY = env->MinY;
    doc->MaxY = env->MaxY;
    CopiaCadenaAcotada(doc->ErrorPosicio, "unknown", sizeof doc->ErrorPosicio);
    CopiaCadenaAcotada(doc->resolucio, "unknown", sizeof doc->resolucio);
    char base[MAX_PATH] = "";
    if (!TreuExtensio(base, sizeof base, fitxer)) CopiaCadenaAcotada(base, fitxer, sizeof base);
    const std::string dvc = std::string(base) + ".dvc";
    const int r = EscriuDocVector(doc, dvc.c_str(), "dvc");
    AlliberaDocVector(doc);
    if (r != 0) {
        NoPotCrear(dvc);
        return 1;
    }
    return 0;
}

int EscriuEnvolupantComAnell(const char *fitxer, const ENVOLUPANT *env, const char *identificador,
                             const char *tipus_objecte, const char *sistema_referencia, const char *unitats)
{
    if (!fitxer || !env) return 1;
    std::string id;
    if (!Identificador(identificador ? identificador : "ENV", &id)) return 1;
    FILE *f = ObreFitxer(fitxer, "wt");
    if (!f) {
        NoPotCrear(fitxer);
        return 1;
    }
    const double x[5] = {env->MinX, env->MinX, env->MaxX, env->MaxX, env->MinX};
    const double y[5] = {env->MinY, env->MaxY, env->MaxY, env->MinY, env->MinY};
    bool ok = fprintf(f, "%s 5\n", id.c_str()) >= 0 && EscriuVertexs(f, x, y) && fprintf(f, "0 0\n") >= 0;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        NoPotCrear(fitxer);
        return 1;
    }
    // The ring is a layer only with its documentation: its failure is the caller's to know.
    return EscriuDocVectorAnell(fitxer, env, tipus_objecte, sistema_referencia, unitats);
}

int EscriuAnellsLlistaFitxers(const char *llista)
{
    if (!llista) return 1;
    uint32_t n = 0, mida_bloc = 0;
    char **noms = LlegeixLlistaNomsFitxers(llista, &n, &mida_bloc);
    if (!noms) return 1;
    struct Allibera {
        char **p;
        ~Allibera() { AlliberaLlistaCadenesCompacta(p); }
    } allibera{noms};
    if (n == 0) return 1;

    char base[MAX_PATH] = "";
    if (!TreuExtensio(base, sizeof base, llista)) CopiaCadenaAcotada(base, llista, sizeof base);
    const std::string sortida = std::string(base) + "_list.vec";
    std::vector<std::string> ids(n);
    for (uint32_t i = 0; i < n; i++)
        if (!Identificador(noms[i], &ids[i])) return 1;
    FILE *f = ObreFitxer(sortida.c_str(), "wt");
    if (!f) {
        NoPotCrear(sortida);
        return 1;
    }
    ENVOLUPANT total;
    InicialitzaEnvolupant(&total);
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; i++) {
        ENVOLUPANT e;
        InicialitzaEnvolupant(&e);
        CalculaEnvolupantFitxer(&e, noms[i]);
        const double x[5] = {e.MinX, e.MaxX, e.MaxX, e.MinX, e.MinX};
        const double y[5] = {e.MinY, e.MinY, e.MaxY, e.MaxY, e.MinY};
        ok = fprintf(f, "%s 5\n", ids[i].c_str()) >= 0 && EscriuVertexs(f, x, y);
        UneixEnvolupants(&total, &e);
    }
    ok = ok && fprintf(f, "0 0\n") >= 0;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        NoPotCrear(sortida);
        return 1;
    }
    return EscriuDocVectorAnell(sortida.c_str(), &total, nullptr, nullptr, nullptr);
}
