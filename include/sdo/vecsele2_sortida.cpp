// The output files of a selection save: table and vector file images built in memory, the 3-D section
// written after them, and the set of files written beside the destination and put in place as one layer
// through EscripturaConjunta.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"

// The table file: the source's header with the count and the records.
std::string FesTaulaSel(const TaulaSel &model, const std::vector<std::string> &registres)
{
    // Only the count at byte 4 of the copied header changes, so the records must already have the
    // field layout of the source.
    std::string b = model.b.substr(0, model.cap);
    SelPosaU32(&b, 4, uint32_t(registres.size()));
    for (const std::string &r : registres) b += r;
    b.push_back(char(0x1A));
    return b;
}

// Takes exactly three characters of the type; with the version and flags they fill 8 bytes, and
// the box follows as both X limits, then both Y limits.
std::string FesCapcaleraSel(const char *tipus, uint8_t flags, const ENVOLUPANT &env, uint32_t n)
{
    // Type, version " 1.1" as text, flags.
    std::string b(tipus, 3);
    b += " 1.1";
    b.push_back(char(flags));
    SelAfegeixF64(&b, env.MinX);
    SelAfegeixF64(&b, env.MaxX);
    SelAfegeixF64(&b, env.MinY);
    SelAfegeixF64(&b, env.MaxY);
    SelAfegeixU32(&b, n);
    b.append(4, '\0');
    return b;
}

bool FitxersSortida::NomTreball(const std::string &nom, std::string *treball)
{
    if (escriptura.NomTreball(nom.c_str(), false, treball)) return true;
    MostraMissatgeErrorId(51, nom.c_str());
    return false;
}

// Deletes the work files, not the destinations, and empties the list so that a second call does
// nothing.
void FitxersSortida::Descarta()
{
    for (const auto &e : escrits) EsborraFitxer(e.second.c_str());
    escrits.clear();
}

// Works in two phases: every image goes to a work file first, and only when all are complete are
// the destinations replaced, so a failed write leaves the existing layer untouched.
int FitxersSortida::Escriu()
{
    for (const auto &f : fitxers) {
        std::string t;
        FILE *s = escriptura.Obre(f.first.c_str(), &t);
        if (!s) {
            MostraMissatgeErrorId(51, f.first.c_str());
            Descarta();
            return 1;
        }
        const bool ok = fwrite(f.second.data(), 1, f.second.size(), s) == f.second.size();
        // The close comes first in the test so that it happens even after a short write; it can
        // itself fail while flushing buffered bytes.
        if (fclose(s) != 0 || !ok) {
            MostraMissatgeErrorId(64, f.first.c_str());
            Descarta();
            return 1;
        }
    }
    // Files already written by EscriuAmbSeccio3DSel join the same replacement; clearing the list
    // stops a later Descarta from deleting them.
    for (const auto &e : escrits) escriptura.Substituira(e.first.c_str(), e.second.c_str());
    escrits.clear();
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(51, fallat.c_str());
        return 1;
    }
    return 0;
}

int EscriuAmbSeccio3DSel(FitxersSortida *s, const std::string &nom, const std::string &b, const std::vector<ZSel> &zs,
                         const std::vector<uint32_t> &n_vertexs, uint64_t bloc, const char *treball)
{
    // Both work files are this save's own names beside the destination.
    const size_t barra = nom.find_last_of("\\/:");
    // The folder is kept with its separator: for "d/x" the bar is at 1 and the prefix is "d/";
    // without a bar the prefix is empty.
    std::string nom_z, temporal;
    if (!s->NomTreball(nom.substr(0, barra == std::string::npos ? 0 : barra + 1) + treball, &nom_z) ||
        !s->NomTreball(nom, &temporal))
        return 1;
    FILE *fz = ObreFitxer(nom_z.c_str(), "w+b");
    FILE *f = fz ? ObreFitxer(temporal.c_str(), "w+b") : nullptr;
    int r = 1;
    if (!fz) MostraMissatgeErrorId(51, nom_z.c_str());
    else if (!f) MostraMissatgeErrorId(51, temporal.c_str());
    else {
        std::vector<REGISTRE_Z> rz(zs.size());
        r = 0;
        // Entry i of zs and of n_vertexs describe the same element, so n_vertexs needs at least as
        // many entries.
        for (size_t i = 0; r == 0 && i < zs.size(); i++)
            r = EscriuZElement(&rz[i], zs[i].n ? zs[i].v.data() : nullptr, zs[i].n, n_vertexs[i], fz);
        if (r == 0 && fwrite(b.data(), 1, b.size(), f) != b.size()) {
            MostraMissatgeErrorId(64, temporal.c_str());
            r = 1;
        }
        if (r == 0) r = EscriuSeccio3D(f, fz, temporal.c_str(), nullptr, rz.data(), int64_t(bloc), uint32_t(zs.size()));
    }
    if (fz) fclose(fz);
    // Deleted on success too, and only after closing, since Windows normally refuses to delete an
    // open file.
    EsborraFitxer(nom_z.c_str());
    if (f && fclose(f) != 0 && r == 0) {
        MostraMissatgeErrorId(64, temporal.c_str());
        r = 1;
    }
    // Only a complete file is listed; from here Escriu or Descarta settles its fate.
    if (r == 0) s->AfegeixEscrit(nom, temporal);
    else if (f) EsborraFitxer(temporal.c_str());
    return r;
}
