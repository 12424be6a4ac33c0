// The text report of an attribute transfer. Element lines go to one temporary file per class while the
// result table is written; at the end the headings, the tables involved, the field correspondences and the
// class files are written into the caller's stream in one pass.
#include "topogen/vudeziv2_informe.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dbf/CapcaDBF.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"

namespace {

// A message in the code page of text files.
std::string TextInforme(unsigned id, ...)
{
    // The format itself comes from the message id, so the arguments must match the conversions in
    // that message; the counts passed by the callers below are cast to unsigned long for this
    // reason.
    va_list a;
    va_start(a, id);
    const std::string format = FormataMissatge(id);
    std::string t = FormataTextV(format.c_str(), a);
    va_end(a);
    // The hook, when set, gets the writable buffer and works in place. The length of the string is
    // not adjusted afterwards, so a conversion has to keep the number of bytes.
    if (GanxoTextAFitxer) GanxoTextAFitxer(t.data());
    return t;
}

// A short write counts as an error. An empty string gives 0, because zero bytes asked and zero
// written agree.
int EscriuTextInforme(FILE *f, const std::string &s) { return fwrite(s.data(), 1, s.size(), f) == s.size() ? 0 : -1; }

// "%s:" of a heading, underlined; sub-headings carry two blanks before.
int EscriuCapcaleraInforme(FILE *f, const std::string &text, bool sub) { return EscriuLiniaISeparacio(f, ((sub ? "  " : "") + text + ":").c_str()); }

// Suffix for a heading: 3 of 120 gives " (3/120)", while a count of zero gives an empty string and
// leaves the heading bare.
std::string CompteClasseInforme(uint32_t n, uint32_t total)
{
    return n ? FormataText(" (%lu/%lu)", (unsigned long)n, (unsigned long)total) : std::string();
}

// Adds one to the line count per call, whatever the text holds. The counts later decide which
// tables are printed and appear in the headings, so further rows of the same element must be
// written without this function.
void LiniaInforme(ESTAT_INFORME_TRANSFERENCIA *e, int fitxer, const std::string &s)
{
    // The polygon-0 file stays null when the receptor has no polygons; lines for it are then
    // dropped and not counted.
    if (!e->Fitxer[fitxer]) return;
    fputs(s.c_str(), e->Fitxer[fitxer]);
    e->Linies[fitxer]++;
}

// Whether some record of a has no partner in b by the test.
template <typename Prova>
bool AlgunSenseParellaInforme(const LLISTA_REGISTRES_RESULTAT *l, const DONANT_ELEMENT_TRANSFERENCIA &a,
                       const DONANT_ELEMENT_TRANSFERENCIA &b, Prova prova)
{
    // The inner loop stops at the first partner, the outer one at the first record without any. An
    // empty a gives false; a non-empty a against an empty b gives true.
    for (uint32_t i = a.Primer; i < a.Primer + a.N; i++) {
        bool algun = false;
        for (uint32_t j = b.Primer; j < b.Primer + b.N && !algun; j++) algun = prova(l->Registre[i], l->Registre[j]);
        if (!algun) return true;
    }
    return false;
}

// 0 coherent, 1 incomplete, 2 incoherent.
int ClasseDiversosDonants(const DISPOSICIO_REGISTRES_RESULTAT *d, const LLISTA_REGISTRES_RESULTAT *l,
                          const std::vector<DONANT_ELEMENT_TRANSFERENCIA> &donants)
{
    // The tests return integers; the lambdas bind the record layout and turn them into the
    // two-argument predicate that the template expects.
    auto compatibles = [d](const char *a, const char *b) { return SonRegistresCompatibles(d, a, b) != 0; };
    auto coherents = [d](const char *a, const char *b) { return SonRegistresCoherents(d, a, b) != 0; };
    bool incomplet = false;
    // Both orders of a pair are tried because the test looks one way. If a holds records x and y
    // and b only x, b finds all its partners in a, but y has none in b.
    for (size_t a = 0; a < donants.size(); a++)
        for (size_t b = 0; b < donants.size(); b++) {
            if (a == b) continue;
            // One record without a compatible partner settles the class at once. Missing coherence
            // is just remembered, since a later pair may still prove incoherent.
            if (AlgunSenseParellaInforme(l, donants[a], donants[b], compatibles)) return 2;
            if (AlgunSenseParellaInforme(l, donants[a], donants[b], coherents)) incomplet = true;
        }
    return incomplet ? 1 : 0;
}

// Same scale as above: 0 coherent, 1 incomplete, 2 incoherent. Here the test runs one way, from
// the earlier receptor records to the donor records.
int ClasseSobrePrevia(const DISPOSICIO_REGISTRES_RESULTAT *d, const LLISTA_REGISTRES_RESULTAT *r,
                      const LLISTA_REGISTRES_RESULTAT *em, int politica)
{
    bool incomplet = false;
    for (uint32_t i = 0; i < r->N; i++) {
        // A record without data has nothing to contradict, so it cannot lower the class.
        if (EsRegistreSenseDades(d, r->Registre[i])) continue;
        bool compatible = false, coherent = false;
        for (uint32_t j = 0; j < em->N; j++) {
            // The two flags are gathered separately, so the compatible partner and the coherent
            // one may be different donor records.
            compatible = compatible || SonRegistresCompatibles(d, r->Registre[i], em->Registre[j]);
            coherent = coherent || SonRegistresCoherents(d, r->Registre[i], em->Registre[j]);
        }
        if (!compatible) return 2;
        // Under policy 2 a missing coherent partner does not make the element incomplete;
        // incompatibility still gives 2 under any policy.
        if (politica != 2 && !coherent) incomplet = true;
    }
    return incomplet ? 1 : 0;
}

} // namespace

int EscriuLiniaSeparacio(FILE *f, const char *linia)
{
    std::string s = linia;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') i++;
    // Blanks after the first other character turn into dashes too, so "  | ab | c |" gives "
    // +----+---+" and the rule lines up with its table head.
    for (; i < s.size(); i++) s[i] = (s[i] == '+' || s[i] == '|') ? '+' : '-';
    return EscriuTextInforme(f, s + "\n");
}

int EscriuLiniaISeparacio(FILE *f, const char *linia)
{
    if (EscriuTextInforme(f, std::string(linia) + "\n")) return -1;
    return EscriuLiniaSeparacio(f, linia);
}

int EscriuDadesTaula(FILE *f, const char *nom, const char *sufix, uint32_t elements, uint32_t registres)
{
    return EscriuTextInforme(f, FormataText("  %s: %s%s\n", TextInforme(7240).c_str(), nom, sufix) +
                         FormataText("  %s: %lu\n", TextInforme(7242).c_str(), (unsigned long)elements) +
                         FormataText("  %s: %lu\n", TextInforme(7243).c_str(), (unsigned long)registres));
}

int CopiaFitxerAReport(FILE *f, FILE *temporal)
{
    // The stream was last written to, and C requires a flush or a reposition before reading from
    // it. The seek also brings the copy back to the first line.
    if (fflush(temporal) != 0 || fseek(temporal, 0, SEEK_SET) != 0) return -1;
    char b[512];
    size_t n;
    while ((n = fread(b, 1, sizeof b, temporal)) > 0)
        if (fwrite(b, 1, n, f) != n) return -1;
    // fread returns 0 both at the end and on failure; ferror tells them apart.
    return ferror(temporal) ? -1 : 0;
}

const char *DonaCapcaleraIdentificador(const char *extensio)
{
    // The static string keeps the returned pointer valid after the return, but the next call
    // overwrites it. A caller that needs two headings must copy the first, as EscriuTot does.
    static std::string text;
    std::string e = extensio ? extensio : "";
    // The cast matters for accented letters: toupper is undefined for negative char values other
    // than EOF.
    for (char &c : e) c = char(toupper((unsigned char)c));
    text = TextInforme(7241) + " " + e;
    return text.c_str();
}

int IniciaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e, bool receptor_poligons)
{
    // Zeroing first lets TancaInformeTransferencia run on a half-built state. It also forgets
    // whatever the state held, so a state with open files must be ended before it is started
    // again.
    memset(e, 0, sizeof *e);
    for (int k = 0; k < N_FITXERS_INFORME_TRANSFERENCIA; k++) {
        // The null left here is the mark by which the rest of the code knows that there is no
        // polygon-0 section.
        if (k == INFORME_POLIGON_0 && !receptor_poligons) continue;
        // Created exclusively: a name another process took meanwhile is passed over.
        for (int intent = 0; intent < 100 && !e->Fitxer[k]; intent++) {
            // Releases the name of the previous failed try; on the first try it is null and free
            // does nothing.
            free(e->Nom[k]);
            e->Nom[k] = DonaNomFitxerTemporal("TMP", ".TXT");
            if (!e->Nom[k]) break;
            // Mode x makes the open fail if the name exists, and w+ allows the file to be read
            // back for the final copy. After 100 failed tries the error path below takes over.
            e->Fitxer[k] = ObreFitxer(e->Nom[k], "w+bx");
        }
        if (!e->Fitxer[k]) {
            // The message must come before the cleanup, which frees the name it shows. The cleanup
            // also removes the files already created for lower k.
            MostraMissatgeErrorId(42, e->Nom[k] ? e->Nom[k] : "TMP????.TXT");
            TancaInformeTransferencia(e);
            return 1;
        }
    }
    return 0;
}

void TancaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e)
{
    for (int k = 0; k < N_FITXERS_INFORME_TRANSFERENCIA; k++) {
        // Only a file that was opened here is deleted. After a failed creation the name may belong
        // to another process, so it is merely freed. Closing comes first because some platforms
        // refuse to delete an open file.
        if (e->Fitxer[k]) {
            fclose(e->Fitxer[k]);
            if (e->Nom[k]) EsborraFitxer(e->Nom[k]);
        }
        free(e->Nom[k]);
        // Clearing both pointers turns a second call into a no-op.
        e->Fitxer[k] = nullptr;
        e->Nom[k] = nullptr;
    }
}

void EscriuObjecteNoEtiquetat(ESTAT_INFORME_TRANSFERENCIA *e, uint32_t element, const char *marca, uint32_t primer,
                              uint32_t d)
{
    // Element 0 gets its own section, but only if the polygon-0 file exists; for other receptors
    // it is an ordinary element.
    const bool poligon_0 = element == 0 && e->Fitxer[INFORME_POLIGON_0];
    if (d > 0) {
        // Seven digits plus a three-character mark fill ten places, the same as the blank and nine
        // characters of the "%9.9s" cell in the table head.
        LiniaInforme(e, INFORME_AMB_ETIQUETA_PREVIA,
                     FormataText("    |%*u%3.3s | %*u | %*u |\n", 7, element, marca, 19, primer, 19, d));
        if (poligon_0) LiniaInforme(e, INFORME_POLIGON_0, "  " + TextInforme(7204, (unsigned long)d) + "\n");
    } else if (!poligon_0)
        LiniaInforme(e, INFORME_SENSE_ETIQUETA_PREVIA, FormataText("    | %*u |\n", 9, element));
}

void EscriuObjecteEtiquetat(ESTAT_INFORME_TRANSFERENCIA *e, const DISPOSICIO_REGISTRES_RESULTAT *disp,
                            uint32_t element, const char *marca, const LLISTA_REGISTRES_RESULTAT *receptor,
                            const LLISTA_REGISTRES_RESULTAT *emissor,
                            const std::vector<DONANT_ELEMENT_TRANSFERENCIA> &donants, int politica)
{
    const uint32_t c = CompteRegistresAmbDades(disp, receptor->Registre, receptor->N);
    const uint32_t d = CompteRegistresAmbDades(disp, emissor->Registre, emissor->N);
    // Leaves when neither side has data. The test for empty donors also protects the reads of
    // donants[0] below.
    if ((c == 0 && d == 0) || donants.empty()) return;
    const bool poligon_0 = element == 0 && e->Fitxer[INFORME_POLIGON_0];
    // A single donor over an element without earlier data is the plain case: it gets no row in the
    // class tables, and just polygon 0 has a line about it.
    if (donants.size() == 1 && d > 0 && c == 0 && poligon_0)
        LiniaInforme(e, INFORME_POLIGON_0,
                     "  " + TextInforme(7205, (unsigned long)d, (unsigned long)donants[0].Emissor) + "\n");
    if (donants.size() > 1) {
        // The class is judged on the record ranges of the donors, which must lie inside emissor.
        const int classe = ClasseDiversosDonants(disp, emissor, donants);
        const int fitxer = classe == 2 ? INFORME_DIVERSOS_INCOHERENTS
                                       : classe == 1 ? INFORME_DIVERSOS_INCOMPLETS : INFORME_DIVERSOS_COHERENTS;
        LiniaInforme(e, fitxer,
                     FormataText("    |%*u%3.3s | %*u | %*u | %*u |\n", 7, element, marca, 19, d, 19,
                                 donants[0].Emissor, 19, donants[0].N));
        // Further donors go on continuation rows with blank element and count cells. They bypass
        // LiniaInforme so that an element with three donors takes three rows but counts once.
        for (size_t k = 1; k < donants.size(); k++) {
            fputs(FormataText("    | %9.9s | %19.19s | %*u | %*u |\n", "", "", 19, donants[k].Emissor, 19, donants[k].N).c_str(),
                  e->Fitxer[fitxer]);
        }
        if (poligon_0) LiniaInforme(e, INFORME_POLIGON_0, "  " + TextInforme(classe == 2 ? 7206 : classe == 1 ? 7207 : 7208, (unsigned long)d) + "\n");
    }
    // Independent of the block above: an element with several donors and earlier data appears in
    // both sections.
    if (c > 0 && d > 0) {
        const int classe = ClasseSobrePrevia(disp, receptor, emissor, politica);
        const int fitxer = classe == 2 ? INFORME_SOBRE_PREVIA_INCOHERENTS
                                       : classe == 1 ? INFORME_SOBRE_PREVIA_INCOMPLETS : INFORME_SOBRE_PREVIA_COHERENTS;
        LiniaInforme(e, fitxer,
                     FormataText("    |%*u%3.3s | %*u | %*u | %*u | %*u |\n", 7, element, marca, 19, c, 19, d, 19,
                                 donants[0].Emissor, 19, donants[0].N));
        for (size_t k = 1; k < donants.size(); k++)
            fputs(FormataText("    | %9.9s | %19.19s | %19.19s | %*u | %*u |\n", "", "", "", 19, donants[k].Emissor, 19,
                              donants[k].N)
                      .c_str(),
                  e->Fitxer[fitxer]);
        if (poligon_0)
            LiniaInforme(e, INFORME_POLIGON_0,
                         "  " + TextInforme(classe == 2 ? 7209 : classe == 1 ? 7210 : 7211, (unsigned long)d, (unsigned long)c) + "\n");
    }
}

namespace {

// Writes the final report. The methods return true on success, so the && chains stop at the first
// failed write and the failure reaches AcabaInformeTransferencia.
struct EscriptorInforme {
    ESTAT_INFORME_TRANSFERENCIA *e;
    FILE *f;
    const DADES_INFORME_TRANSFERENCIA *d;
    std::string llegenda;

    bool Linia(const std::string &s) { return EscriuTextInforme(f, s) == 0; }
    bool Capcalera(unsigned id, bool sub = false, const std::string &afegit = "")
    {
        return EscriuCapcaleraInforme(f, TextInforme(id) + afegit, sub) == 0;
    }
    bool Taula(const char *nom, const char *sufix, uint32_t elements, uint32_t registres, unsigned id)
    {
        return Capcalera(id) && EscriuDadesTaula(f, nom, sufix, elements, registres) == 0 && Linia("\n");
    }
    std::string CellaCamp(const BDXP *t, int32_t i, const char *inici, const char *fi)
    {
        // A field without origin in this table, marked by a negative index, gives a blank cell.
        // The sign is tested before the cast, which would turn -1 into a huge number.
        if (i < 0 || !t || uint32_t(i) >= t->ncamps) return FormataText("%s%19.19s%s", inici, "", fi);
        const CAMP_BDXP &c = t->Camp[i];
        // The widths add up to the 19 of the blank cell and of the heads: 10 + 1 + 1 + 1 + 3 + 1 +
        // 2, separators included.
        return FormataText("%s%10.10s %c %3d %2d%s", inici, c.NomCamp, c.tipus, int(c.BytesPerCamp), int(c.decimals), fi);
    }
    bool Correspondencies()
    {
        const std::string cap = FormataText("  | %19.19s | %19.19s |", TextInforme(7213).c_str(), TextInforme(7214).c_str()) +
                                FormataText(" %19.19s |", TextInforme(7215).c_str());
        if (!Capcalera(7216) || EscriuLiniaISeparacio(f, cap.c_str())) return false;
        // One row per result field, so Origens needs at least ncamps entries in the order of the
        // result fields.
        for (uint32_t i = 0; i < d->Resultat->ncamps; i++) {
            const std::string fila = CellaCamp(d->Emissor, d->Origens[i].CampEmissor, "  | ", " |") +
                                     CellaCamp(d->Receptor, d->Origens[i].CampReceptor, " ", " |") +
                                     CellaCamp(d->Resultat, int32_t(i), " ", " |") + "\n";
            if (!Linia(fila)) return false;
        }
        return EscriuLiniaSeparacio(f, cap.c_str()) == 0 && Linia("\n\n");
    }
    // A class file under its table head, or "No object".
    bool Classe(int fitxer, const std::string &cap)
    {
        if (!e->Linies[fitxer]) return Linia(FormataText("    %s\n", TextInforme(7233).c_str()));
        // The legend follows a printed table only; an empty class ends with its "none" line above.
        return EscriuLiniaISeparacio(f, cap.c_str()) == 0 && CopiaFitxerAReport(f, e->Fitxer[fitxer]) == 0 &&
               EscriuLiniaSeparacio(f, cap.c_str()) == 0 && (!d->Llegenda || Linia(llegenda));
    }
    bool EscriuTot()
    {
        // Must be set before the first call of Classe, which appends it to the tables.
        llegenda = FormataText("    %s\n", TextInforme(7255, 'V', 'T').c_str());
        if (!Capcalera(7212) || !Linia("\n")) return false;
        if (!Taula(d->NomEmissor, d->SufixEmissor, d->ElementsEmissor, d->RegistresEmissor, 7213) ||
            !Taula(d->NomReceptor, d->SufixReceptor, d->ElementsReceptor, d->RegistresReceptor, 7214) ||
            !Taula(d->NomResultat, d->SufixResultat, d->ElementsResultat, d->RegistresResultat, 7215) ||
            !Correspondencies())
            return false;
        // Copied into strings because both calls share one static buffer.
        const std::string id_resultat = DonaCapcaleraIdentificador(d->ExtensioResultat);
        const std::string id_emissor = DonaCapcaleraIdentificador(d->ExtensioEmissor);
        const bool poligon_0 = e->Fitxer[INFORME_POLIGON_0] != nullptr;
        if (poligon_0) {
            if (!Capcalera(7222)) return false;
            if (e->Linies[INFORME_POLIGON_0] ? CopiaFitxerAReport(f, e->Fitxer[INFORME_POLIGON_0]) != 0
                                             : !Linia(FormataText("  %s\n", TextInforme(7233).c_str())))
                return false;
            if (!Linia("\n")) return false;
        }
        // Objects that no donor labelled.
        if (!Capcalera(7220)) return false;
        // If both lists are empty, one line stands for the whole section; otherwise both
        // sub-headings are printed, even if one of them has no rows.
        if (e->Linies[INFORME_SENSE_ETIQUETA_PREVIA] || e->Linies[INFORME_AMB_ETIQUETA_PREVIA]) {
            const std::string sub = (poligon_0 ? TextInforme(7221) + " (" + TextInforme(7232) + ")" : TextInforme(7221)) +
                                    CompteClasseInforme(e->Linies[INFORME_SENSE_ETIQUETA_PREVIA], d->ElementsResultat);
            if (EscriuCapcaleraInforme(f, sub, true)) return false;
            const std::string cap = FormataText("    | %9.9s |", id_resultat.c_str());
            // Written out here instead of through Classe, so this table carries no legend.
            if (e->Linies[INFORME_SENSE_ETIQUETA_PREVIA]) {
                if (EscriuLiniaISeparacio(f, cap.c_str()) || CopiaFitxerAReport(f, e->Fitxer[INFORME_SENSE_ETIQUETA_PREVIA]) ||
                    EscriuLiniaSeparacio(f, cap.c_str()))
                    return false;
            } else if (!Linia(FormataText("    %s\n", TextInforme(7233).c_str())))
                return false;
            if (!Capcalera(7223, true) ||
                !Classe(INFORME_AMB_ETIQUETA_PREVIA,
                        FormataText("    | %9.9s | %19.19s |", id_resultat.c_str(), TextInforme(7235).c_str()) +
                            FormataText(" %19.19s |", TextInforme(7236).c_str())))
                return false;
        } else if (!Linia(FormataText("  %s\n", TextInforme(7233).c_str())))
            return false;
        if (!Linia("\n")) return false;
        // Objects labelled by several donors.
        const int diversos[] = {INFORME_DIVERSOS_INCOHERENTS, INFORME_DIVERSOS_INCOMPLETS, INFORME_DIVERSOS_COHERENTS};
        const std::string cap_diversos =
            FormataText("    | %9.9s | %19.19s |", id_resultat.c_str(), TextInforme(7237).c_str()) +
            FormataText(" %9.9s %9.9s |", id_emissor.c_str(), TextInforme(7234).c_str()) +
            FormataText(" %19.19s |", TextInforme(7239).c_str());
        if (!Seccio(7224, diversos, {7225, 7226, 7227}, cap_diversos)) return false;
        // Objects labelled over their earlier records.
        const int sobre[] = {INFORME_SOBRE_PREVIA_INCOHERENTS, INFORME_SOBRE_PREVIA_INCOMPLETS, INFORME_SOBRE_PREVIA_COHERENTS};
        const std::string cap_sobre = FormataText("    | %9.9s | %19.19s |", id_resultat.c_str(), TextInforme(7238).c_str()) +
                                      FormataText(" %19.19s |", TextInforme(7237).c_str()) +
                                      FormataText(" %9.9s %9.9s |", id_emissor.c_str(), TextInforme(7234).c_str()) +
                                      FormataText(" %19.19s |", TextInforme(7239).c_str());
        return Seccio(7228, sobre, {7229, 7230, 7231}, cap_sobre);
    }
    bool Seccio(unsigned titol, const int fitxers[3], std::initializer_list<unsigned> subs, const std::string &cap)
    {
        if (!Capcalera(titol)) return false;
        if (e->Linies[fitxers[0]] || e->Linies[fitxers[1]] || e->Linies[fitxers[2]]) {
            int k = 0;
            for (unsigned sub : subs) {
                // The count is shown for the first two classes; the coherent one goes without.
                const std::string compte = k < 2 ? CompteClasseInforme(e->Linies[fitxers[k]], d->ElementsResultat) : "";
                if (!Capcalera(sub, true, compte) || !Classe(fitxers[k], cap)) return false;
                k++;
            }
        } else if (!Linia(FormataText("  %s\n", TextInforme(7233).c_str())))
            return false;
        return Linia("\n");
    }
};

} // namespace

int AcabaInformeTransferencia(ESTAT_INFORME_TRANSFERENCIA *e, FILE *f, const DADES_INFORME_TRANSFERENCIA *d)
{
    EscriptorInforme w{e, f, d, {}};
    // The flush brings out write errors still held in the buffer before success is reported. The
    // stream itself stays open for the caller.
    const bool fet = w.EscriuTot() && fflush(f) == 0;
    // Runs after success and failure alike, and only once the class files have been copied.
    TancaInformeTransferencia(e);
    if (fet) return 0;
    MostraMissatgeError((FormataMissatge(7219) + "\n" + FormataMissatge(24)).c_str());
    return 1;
}
