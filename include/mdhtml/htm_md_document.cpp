// Writing a metadata document: the expanded template written beside the old document and renamed over it,
// and the pictures of the thematic tree copied beside it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"

namespace {

// Bare file names with no folder part, because CamiIconaAlCostat refuses anything else.
// CopiaIconesMD and EsborraIconesMD both walk this table, so a picture added here is copied and
// removed alike. A name has room for 29 characters and its terminator.
const char IconesArbreMD[12][30] = {"blanc.gif",        "blanc1p1.gif",     "ico_banda.gif",  "ico_camp_dbf.gif",
                                    "ico_camp_odbc.gif", "ico_dbf.gif",      "ico_multibanda.gif", "ico_odbc.gif",
                                    "ico_rel.gif",       "l_bifurca.gif",    "l_canto.gif",    "l_vertical.gif"};

// The folder of the document (with its final separator), the one place every picture goes.
std::string DirectoriDocument(const char *document)
{
    char *d = DonaDirectoriFitxer(document);
    std::string r = d ? d : "";
    // An empty folder stays empty, since a lone separator would point at the root instead of the
    // current folder.
    if (!r.empty() && r.back() != '\\' && r.back() != '/') r += '\\';
    return r;
}

// A picture's place beside the document: only a bare file name is taken, so that no name can lead out of
// the document's folder.
bool CamiIconaAlCostat(const std::string &directori, const char *nom, std::string *cami)
{
    if (!nom || !*nom || strpbrk(nom, "\\/:") || !strcmp(nom, ".") || !strcmp(nom, "..")) return false;
    *cami = directori + nom;
    return true;
}

std::string DirectoriPlantillesMD()
{
    char dir[261] = "";
    const char *defecte = stb(0, 445, IDIOMA_ACTUAL);
    if (NomFitxerParametres) LlegeixCadenaINI("Talvera", "PlantillaDir", defecte, dir, sizeof dir, NomFitxerParametres);
    else CopiaCadenaAcotada(dir, defecte, sizeof dir);
    std::string d = dir;
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    // A relative template folder hangs from the program's folder, so the result does not depend on
    // the current one. DirectoriExecutable is joined as it stands and has to bring its own final
    // separator.
    if (!EsCamiAbsolut(d.c_str()) && DirectoriExecutable) d = std::string(DirectoriExecutable) + d;
    return d;
}

// Lines end in CR LF whatever the template's ends were, so that a document is the same bytes everywhere.
std::string AmbFinalsCRLF(const char *text)
{
    std::string r;
    r.reserve(strlen(text) + strlen(text) / 16);
    for (const char *c = text; *c; c++) {
        // A CR is added only before an LF that lacks one, so "a\nb\r\n" becomes "a\r\nb\r\n" and a
        // text already in CR LF passes unchanged. The test on c == text keeps c[-1] from reading
        // before the start.
        if (*c == '\n' && (c == text || c[-1] != '\r')) r += '\r';
        r += *c;
    }
    return r;
}

} // namespace

// Returns 0 when done and 1 on failure. The template is expanded in full before the disk is
// touched, so a failed expansion leaves the old document as it was; the pictures follow only once
// the document is written.
int EscriuDocumentMD(const METADADES_CAPA *Metadades, const char *NomDocument, const char *NomPlantilla,
                     const char *NomFitxerDades, int AvaluaCondicionals, const char *ParamClauText, int OpcioClaus,
                     const char *TitolErrors, int IndexLlengua, int IconesAmbCami, int Continua,
                     char **Informe)
{
    char *text = ExpandeixPlantillaMD(Metadades, NomPlantilla, NomFitxerDades, AvaluaCondicionals, ParamClauText,
                                      OpcioClaus, TitolErrors, IndexLlengua, IconesAmbCami, Continua, Informe);
    if (!text) return 1;
    std::string bytes = AmbFinalsCRLF(text);
    free(text);
    std::string directori = NomDocument ? DirectoriDocument(NomDocument) : "";
    // The folder must exist before the file is written into it; a document name without a folder
    // skips that step.
    if (!NomDocument || (!directori.empty() && CreaDirectoriIPares(directori.c_str()) != 0) ||
        EscriuFitxerAlCostat(NomDocument, bytes.data(), bytes.size())) {
        MostraMissatgeErrorAmbTitol(FormataMissatge(51, NomDocument ? NomDocument : "").c_str(), TitolErrors);
        return 1;
    }
    if (IconesAmbCami) return 0;
    return CopiaIconesMD(NomDocument) ? 1 : 0;
}

int CopiaIconesMD(const char *NomDocument)
{
    // Having no pictures to copy counts as success, not as an error.
    if (!IconesMDUsades || !NomDocument) return 0;
    const std::string directori = DirectoriDocument(NomDocument);
    for (const char *nom : IconesArbreMD) {
        std::string origen = DirectoriPlantillesMD() + nom, desti;
        if (!CamiIconaAlCostat(directori, nom, &desti)) return 1;
        // The first failed copy ends the loop, and the pictures copied before it stay in place.
        if (CopiaFitxer(origen.c_str(), desti.c_str(), 1) != 0) return 1;
    }
    return 0;
}

int EsborraIconesMD(const char *NomDocument)
{
    if (!NomDocument) return 0;
    const std::string directori = DirectoriDocument(NomDocument);
    for (const char *nom : IconesArbreMD) {
        std::string cami;
        // A picture that is not there is passed over, so the call can be repeated.
        if (CamiIconaAlCostat(directori, nom, &cami) && AccesFitxer(cami.c_str(), 0) == 0) EsborraFitxer(cami.c_str());
    }
    return 0;
}

int DonaMaxDecimals4Valors(double a, double b, double c, double d)
{
    const double valors[4] = {a, b, c, d};
    int maxim = 0;
    for (int i = 0; i < 4; i++) {
        // A zero needs no decimals, so it is skipped: 1.5, 0, 2.25 and 3 give 2.
        if (i > 0 && valors[i] == 0.0) continue;
        char text[64];
        RealACadenaXifresSignificatives(text, 15, valors[i]);
        TreuZerosDecimalsFinals(text);
        int n = DonaNombreDecimals(text);
        if (n > maxim) maxim = n;
    }
    return maxim;
}
