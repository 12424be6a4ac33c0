// Merging ASCII vector files with their ".dvc" documentation. The output is always written beside its
// final name and put in its place only once whole, so that a failure leaves an older output, and the
// inputs, as they were.
#include "raster/mosaic2.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/docdvc.h"
#include "metadata/docdvc_comu.h"
#include "vector/lectvec.h"

namespace {

std::string NomVec(const char *nom)
{
    std::string s = nom ? nom : "";
    if (s.size() < 4 || _stricmp(s.c_str() + s.size() - 4, ".vec") != 0) s += ".vec";
    return s;
}

std::string NomDvc(const char *nom)
{
    std::string s = NomVec(nom);
    return s.substr(0, s.size() - 4) + ".dvc";
}

std::string SenseExtensioNom(const char *nom)
{
    std::string s = nom ? nom : "";
    size_t barra = s.find_last_of("\\/"), punt = s.rfind('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return s;
}

// One line of any length with its end; false at the end of the file with nothing read.
bool LlegeixLinia(FILE *f, std::string &s)
{
    s.clear();
    int c;
    while ((c = getc(f)) != EOF) {
        s.push_back((char)c);
        if (c == '\n') break;
    }
    return !s.empty();
}

std::string SenseFinalLinia(const std::string &s)
{
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) n--;
    return s.substr(0, n);
}

// A header whose count is 0, or a blank line: the end of the features.
bool EsLiniaFinal(const std::string &capcalera)
{
    size_t fi = capcalera.find_last_not_of(" \t");
    if (fi == std::string::npos) return true;
    size_t inici = capcalera.find_last_of(" \t", fi);
    inici = inici == std::string::npos ? 0 : inici + 1;
    std::string n = capcalera.substr(inici, fi + 1 - inici);
    return n.find_first_not_of('0') == std::string::npos && inici > 0;
}

// Copies the features of an ASCII vector file up to its end line (not copied) or its end. 0 done; 1 after
// reporting: a read error, or a header that is neither a feature nor the end line, or a feature cut short
// (message 20 with the input's path); a write error (message 40 with the output's path).
int CopiaElementsVec(FILE *in, const char *nom_in, FILE *out, const char *nom_out)
{
    std::string linia;
    while (LlegeixLinia(in, linia)) {
        std::string capcalera = SenseFinalLinia(linia);
        std::string copia = capcalera;
        uint32_t n = LlegeixCapcaleraElementVec(copia.data(), false);
        if (n == 0) {
            if (EsLiniaFinal(capcalera)) break;
            MostraMissatgeErrorId(20, nom_in);
            return 1;
        }
        capcalera += "\r\n";
        if (fwrite(capcalera.data(), 1, capcalera.size(), out) != capcalera.size()) {
            MostraMissatgeErrorId(40, nom_out);
            return 1;
        }
        for (uint32_t i = 0; i < n; i++) {
            if (!LlegeixLinia(in, linia)) {
                MostraMissatgeErrorId(20, nom_in);
                return 1;
            }
            if (linia.back() != '\n') linia += "\r\n";
            if (fwrite(linia.data(), 1, linia.size(), out) != linia.size()) {
                MostraMissatgeErrorId(40, nom_out);
                return 1;
            }
        }
    }
    if (ferror(in)) {
        MostraMissatgeErrorId(20, nom_in);
        return 1;
    }
    return 0;
}

// The documentation of an ASCII input: null after reporting.
DOC_VECTOR *LlegeixDocAscii(const char *nom)
{
    std::string dvc = NomDvc(nom);
    DOC_VECTOR *doc = LlegeixDocVector(NomVec(nom).c_str(), ".dvc", 0);
    if (!doc) {
        if (AccesFitxer(dvc.c_str(), 0) != 0) MostraMissatgeErrorId(3, dvc.c_str());
        return nullptr;
    }
    if (doc->TipusFitxer != FITXER_DOC_ASCII) {
        MostraMissatgeErrorId(162, nom);
        AlliberaDocVector(doc);
        return nullptr;
    }
    return doc;
}

// The value that the output takes when two inputs disagree on a text value.
std::string ValorTriat(const char *f, const char *s)
{
    if (!strcmp(f, "unknown") || !strcmp(s, "unknown")) return "unknown";
    return atof(f) > atof(s) ? f : s;
}

void AvisaDiferencia(unsigned id, const char *f, const char *s, const char *nom_f, const char *nom_s,
                     const std::string &triat)
{
    MostraMissatgeInformacio((FormataMissatge(id, f, s, nom_f, nom_s) + "; " + FormataMissatge(7044, triat.c_str())).c_str());
}

double MinimDefinit(double a, double b)
{
    if (!EsDoubleDefinit(a)) return b;
    if (!EsDoubleDefinit(b)) return a;
    return a < b ? a : b;
}

double MaximDefinit(double a, double b)
{
    if (!EsDoubleDefinit(a)) return b;
    if (!EsDoubleDefinit(b)) return a;
    return a > b ? a : b;
}

// Merges a first file (its ".vec" at vec_f, its documentation doc_f, named nom_f in messages and in the
// output's title) and the second file nom_s (or none: a copy) into the open stream out, end line included,
// and builds the output's documentation into *doc_sortida. 0 done; 1 after reporting.
int FusionaVec(const char *vec_f, const char *nom_f, const DOC_VECTOR *doc_f, const char *nom_s, FILE *out,
               const char *nom_out, DOC_VECTOR **doc_sortida)
{
    *doc_sortida = nullptr;
    DOC_VECTOR *doc_s = nullptr;
    std::string error_posicio = doc_f->ErrorPosicio, resolucio = doc_f->resolucio;
    if (nom_s) {
        if (!(doc_s = LlegeixDocAscii(nom_s))) return 1;
        auto falla = [&](unsigned id, auto... arguments) {
            MostraMissatgeErrorId(id, arguments...);
            AlliberaDocVector(doc_s);
            return 1;
        };
        if (strcmp(doc_f->TipusObjecte, doc_s->TipusObjecte) != 0)
            return falla(6918, doc_f->TipusObjecte, doc_s->TipusObjecte);
        if (strcmp(doc_f->SistemaReferencia, doc_s->SistemaReferencia) != 0)
            return falla(7039, doc_f->SistemaReferencia, doc_s->SistemaReferencia, nom_f, nom_s);
        if (strcmp(doc_f->UnitatsReferencia, doc_s->UnitatsReferencia) != 0)
            return falla(7057, doc_f->UnitatsReferencia, doc_s->UnitatsReferencia, nom_f, nom_s);
        if (std::abs(doc_f->UnitatDistancia - doc_s->UnitatDistancia) > 0.0001f) {
            std::string a = FormataText("%g", (double)doc_f->UnitatDistancia);
            std::string b = FormataText("%g", (double)doc_s->UnitatDistancia);
            return falla(7041, a.c_str(), b.c_str(), nom_f, nom_s);
        }
        if (strcmp(doc_f->ErrorPosicio, doc_s->ErrorPosicio) != 0) {
            error_posicio = ValorTriat(doc_f->ErrorPosicio, doc_s->ErrorPosicio);
            AvisaDiferencia(7042, doc_f->ErrorPosicio, doc_s->ErrorPosicio, nom_f, nom_s, error_posicio);
        } else {
            error_posicio = doc_s->ErrorPosicio;
        }
        if (strcmp(doc_f->resolucio, doc_s->resolucio) != 0) {
            resolucio = ValorTriat(doc_f->resolucio, doc_s->resolucio);
            AvisaDiferencia(7043, doc_f->resolucio, doc_s->resolucio, nom_f, nom_s, resolucio);
        } else {
            resolucio = doc_s->resolucio;
        }
    }

    for (int i = 0; i < (nom_s ? 2 : 1); i++) {
        std::string vec = i == 0 ? std::string(vec_f) : NomVec(nom_s);
        FILE *in = ObreFitxer(vec.c_str(), "rb");
        if (!in) {
            MostraMissatgeErrorId(3, vec.c_str());
            AlliberaDocVector(doc_s);
            return 1;
        }
        int r = CopiaElementsVec(in, vec.c_str(), out, nom_out);
        fclose(in);
        if (r) {
            AlliberaDocVector(doc_s);
            return 1;
        }
    }
    static const char kFinal[] = "0 0\r\n";
    if (fwrite(kFinal, 1, sizeof kFinal - 1, out) != sizeof kFinal - 1) {
        MostraMissatgeErrorId(40, nom_out);
        AlliberaDocVector(doc_s);
        return 1;
    }

    if (!nom_s) {
        *doc_sortida = CopiaDocVector(doc_f);
        return *doc_sortida ? 0 : 1;
    }
    DOC_VECTOR *doc = doc_s;
    std::string titol_f = doc_f->titol, titol_s = doc_s->titol;
    std::string arrel_f = SenseExtensioNom(nom_f), arrel_s = SenseExtensioNom(nom_s);
    AssignaTitolDocVector(doc, FormataMissatge(6926, arrel_f.c_str(), arrel_s.c_str()).c_str());
    doc->MinX = MinimDefinit(doc_f->MinX, doc_s->MinX);
    doc->MinY = MinimDefinit(doc_f->MinY, doc_s->MinY);
    doc->MaxX = MaximDefinit(doc_f->MaxX, doc_s->MaxX);
    doc->MaxY = MaximDefinit(doc_f->MaxY, doc_s->MaxY);
    CopiaCadenaAcotada(doc->ErrorPosicio, error_posicio.c_str(), sizeof doc->ErrorPosicio);
    CopiaCadenaAcotada(doc->resolucio, resolucio.c_str(), sizeof doc->resolucio);
    std::string fusionat = FormataMissatge(6927);
    AfegeixComentariDocVector(doc, FormataText("%s %s:", fusionat.c_str(), arrel_f.c_str()).c_str());
    AfegeixComentariDocVector(doc, FormataText("  \"%s\"\n", titol_f.c_str()).c_str());
    AfegeixComentariDocVector(doc, FormataText("%s %s: \n", fusionat.c_str(), arrel_s.c_str()).c_str());
    AfegeixComentariDocVector(doc, FormataText("  \"%s\"\n", titol_s.c_str()).c_str());
    *doc_sortida = doc;
    return 0;
}

// A new working file beside the output's ".vec"; null after reporting.
FILE *ObreTreballVec(const std::string &vec_sortida, char *treball, size_t mida)
{
    FILE *f = ObreFitxerAlCostat(vec_sortida.c_str(), treball, mida);
    if (!f) MostraMissatgeErrorId(51, vec_sortida.c_str());
    return f;
}

int TancaTreballVec(FILE *f, const std::string &vec_sortida)
{
    bool be = fflush(f) == 0;
    be = fclose(f) == 0 && be;
    if (!be) MostraMissatgeErrorId(26, vec_sortida.c_str());
    return be ? 0 : 1;
}

// Puts the documentation and then the working ".vec" in the places of the output's. 0 done; 1 after
// reporting, the working file removed.
int PosaSortidaVec(DOC_VECTOR *doc, const char *nom_sortida, const char *treball)
{
    std::string vec = NomVec(nom_sortida);
    if (EscriuDocVector(doc, vec.c_str(), ".dvc") != 0) {
        MostraMissatgeErrorId(51, NomDvc(nom_sortida).c_str());
        EsborraFitxer(treball);
        return 1;
    }
    if (SubstitueixFitxer(vec.c_str(), treball) != 0) {
        MostraMissatgeErrorId(51, vec.c_str());
        EsborraFitxer(treball);
        return 1;
    }
    return 0;
}

// 1 when the two names are one file (message 88 with both).
int MateixFitxerVec(const char *a, const char *b)
{
    std::string va = NomVec(a), vb = NomVec(b);
    if (EsMateixFitxer(va.c_str(), vb.c_str(), 0, nullptr) != 0) {
        MostraMissatgeErrorId(88, a, b);
        return 1;
    }
    return 0;
}

}  // namespace

int FusionaDosFitxersVec(const char *primer, const char *segon, const char *sortida)
{
    if (!primer || !segon || !sortida) return 1;
    if (MateixFitxerVec(primer, segon)) return 1;
    // The output may be the first file (it is extended), never the second one, which it would replace
    // before it is read.
    if (MateixFitxerVec(sortida, segon)) return 1;
    DOC_VECTOR *doc_f = LlegeixDocAscii(primer);
    if (!doc_f) return 1;
    std::string vec_sortida = NomVec(sortida);
    char treball[MAX_PATH * 2];
    FILE *out = ObreTreballVec(vec_sortida, treball, sizeof treball);
    if (!out) {
        AlliberaDocVector(doc_f);
        return 1;
    }
    DOC_VECTOR *doc = nullptr;
    int r = FusionaVec(NomVec(primer).c_str(), primer, doc_f, segon, out, vec_sortida.c_str(), &doc);
    AlliberaDocVector(doc_f);
    if (TancaTreballVec(out, vec_sortida) != 0) r = 1;
    if (r == 0) r = PosaSortidaVec(doc, sortida, treball);
    else EsborraFitxer(treball);
    AlliberaDocVector(doc);
    return r;
}

int FusionaFitxersVec(const char *const *entrades, uint32_t n, const char *sortida)
{
    if (n == 0) return 0;
    if (!entrades || !sortida) return 1;
    for (uint32_t i = 0; i < n; i++)
        if (MateixFitxerVec(sortida, entrades[i])) return 1;
    if (n >= 2 && MateixFitxerVec(entrades[0], entrades[1])) return 1;
    DOC_VECTOR *doc = LlegeixDocAscii(entrades[0]);
    if (!doc) return 1;
    // The chain runs through working files beside the output: the output's name appears in the titles
    // from the second merge on, and only the whole chain takes its place.
    std::string vec_sortida = NomVec(sortida), vec_actual = NomVec(entrades[0]);
    std::string nom_actual = entrades[0];
    char treball[MAX_PATH * 2], anterior[MAX_PATH * 2] = "";
    int r = 0;
    for (uint32_t i = 1; i < (n < 2 ? 2u : n) && r == 0; i++) {
        FILE *out = ObreTreballVec(vec_sortida, treball, sizeof treball);
        if (!out) {
            r = 1;
            break;
        }
        DOC_VECTOR *nou = nullptr;
        r = FusionaVec(vec_actual.c_str(), nom_actual.c_str(), doc, n < 2 ? nullptr : entrades[i], out,
                       vec_sortida.c_str(), &nou);
        if (TancaTreballVec(out, vec_sortida) != 0) r = 1;
        if (anterior[0]) EsborraFitxer(anterior);
        CopiaCadenaAcotada(anterior, treball, sizeof anterior);
        AlliberaDocVector(doc);
        doc = nou;
        vec_actual = treball;
        nom_actual = sortida;
    }
    if (r == 0) r = PosaSortidaVec(doc, sortida, anterior);
    else if (anterior[0]) EsborraFitxer(anterior);
    AlliberaDocVector(doc);
    return r;
}
