// The context of one Oracle Spatial layer: opened from the layer's REL (a file DSN and a table or a
// SELECT), closed, copied, compared, and asked its vector-file extension and reference system.
#include "sdo/sdotop.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "odbc/odbc_consulta.h"
#include "refsys/ids_sr.h"
#include "rel/comparacio.h"
#include "sdo/sdo_intern.h"

namespace {

// Manages the life of an Oracle Spatial layer context: initialising, opening from a REL, closing,
// copying and comparing it, and deriving a file extension or reference system from it. Opening
// reads the profile section, resolves the DSN path, restores the quotes of a delimited table name
// and hands over to LlegeixPropietatsCapaSDO. A context owns its texts, attribute table and
// connection, so it must be initialised before it is closed or copied into. The name helpers
// split, fold and delimit Oracle names, either for SQL texts or for comparison with the
// dictionary.
const char kSeccioSDO[] = "TAULA_PRINCIPAL";

// Null is a value here: it is copied as null and counts as success. False means that strdup
// failed, after the message.
bool DuplicaTextSDO(char **desti, const char *origen)
{
    *desti = nullptr;
    if (!origen) return true;
    *desti = strdup(origen);
    if (*desti) return true;
    MostraErrorMancaMemoria();
    return false;
}

// Tells equal (0) from different (1) without giving an order; null equals only null, so null and
// "" differ.
int ComparaTextsSDO(const char *a, const char *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return strcmp(a, b) ? 1 : 0;
}

// The parameter is unsigned because isalnum needs a value from 0 to 255; bytes from 0x80 up pass
// so that accented letters count as part of a plain name.
bool EsLletraNomOracle(unsigned char ch)
{
    return isalnum(ch) || ch == '_' || ch == '$' || ch == '#' || ch >= 0x80;
}

// The parts of a dotted name, a part between double quotes kept as written (its "" made one ").
std::vector<std::pair<std::string, bool>> PartsNomOracle(const char *nom)
{
    // One part exists from the start, so even a null or empty name gives one empty part and
    // parts.back() can be used at once. A dot splits only outside quotes: "A.B".C has two parts,
    // A.B and C.
    std::vector<std::pair<std::string, bool>> parts(1);
    bool dins = false;
    for (const char *p = nom ? nom : ""; *p; p++) {
        if (dins) {
            if (*p == '"' && p[1] == '"') parts.back().first += *p++;
            else if (*p == '"') dins = false;
            else parts.back().first += *p;
        } else if (*p == '"') {
            dins = true;
            parts.back().second = true;
        } else if (*p == '.') parts.emplace_back();
        else parts.back().first += *p;
    }
    return parts;
}

// Oracle folds an undelimited name to upper case; a delimited one is exact.
std::string ResolPartOracle(std::pair<std::string, bool> part)
{
    if (part.second) return part.first;
    std::string t = part.first;
    size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    bool simple = !t.empty();
    for (unsigned char ch : t) simple = simple && EsLletraNomOracle(ch);
    if (!simple) return t;
    std::vector<char> b2(t.begin(), t.end());
    b2.push_back(0);
    MajusculesAmbAccents(b2.data());
    return b2.data();
}

// The text of the key "Taula" of the REL's main section as the file holds it (quotes kept: the profile
// reader takes a pair of them off), or empty.
std::string ValorCruTaulaSDO(const char *rel)
{
    // A file that cannot be opened gives an empty text, which makes ObreCapaSDO keep the value
    // from the profile reader.
    FILE *f = rel ? ObreFitxer(rel, "rb") : nullptr;
    if (!f) return {};
    std::string valor, linia;
    bool seccio = false, trobat = false;
    auto retalla = [](std::string t) {
        size_t a = t.find_first_not_of(" \t\r\n"), z = t.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : t.substr(a, z - a + 1);
    };
    auto tracta = [&](const std::string &l0) {
        std::string l = retalla(l0);
        if (l.empty() || trobat) return;
        if (l.front() == '[') {
            // The name runs from after the opening bracket to the closing one: in [ABC] that is at
            // 4, so 3 characters are taken; without it, the rest of the line.
            seccio = !_stricmp(retalla(l.substr(1, l.find(']') == std::string::npos ? std::string::npos : l.find(']') - 1)).c_str(),
                               kSeccioSDO);
            return;
        }
        size_t igual = l.find('=');
        if (seccio && igual != std::string::npos && !_stricmp(retalla(l.substr(0, igual)).c_str(), "Taula")) {
            valor = retalla(l.substr(igual + 1));
            trobat = true;
        }
    };
    for (int c; (c = fgetc(f)) != EOF;) {
        if (c == '\n') {
            tracta(linia);
            linia.clear();
        } else
            linia += (char)c;
    }
    tracta(linia);
    fclose(f);
    return valor;
}

} // namespace

const char kModulSDO[] = "SDOTop";

// Each part is folded or kept by ResolPartOracle before it is delimited, since the delimiters make
// the name exact: own."Vies 1" becomes the parts OWN and Vies 1, joined by a dot.
std::string NomTaulaSQLSDO(const char *taula, const CONNEXIO_ODBC *c)
{
    std::string r;
    for (auto &part : PartsNomOracle(taula)) {
        if (!r.empty()) r += '.';
        r += DelimitaIdentificadorSQL(ResolPartOracle(part).c_str(), c);
    }
    return r;
}

void ResolNomOracleSDO(char *nom, size_t mida)
{
    if (!nom || !mida) return;
    // A column has no owner: the whole text is one name, between double quotes or not.
    std::string t = nom;
    size_t n = t.size();
    std::pair<std::string, bool> part{t, false};
    if (n >= 2 && t[0] == '"' && t[n - 1] == '"') {
        std::string dins;
        // Walks the text between the outer quotes. The test i + 2 < n keeps the closing quote from
        // being taken as the second of a pair: "a""b" (n = 6) gives a"b.
        for (size_t i = 1; i + 1 < n; i++) {
            dins += t[i];
            if (t[i] == '"' && t[i + 1] == '"' && i + 2 < n) i++;
        }
        part = {dins, true};
    }
    CopiaCadenaAcotada(nom, ResolPartOracle(part).c_str(), mida);
}

// The last part of the name, resolved but without delimiters: own.vies gives VIES.
std::string NomDiccionariSDO(const char *nom)
{
    auto parts = PartsNomOracle(nom);
    return parts.empty() ? std::string() : ResolPartOracle(parts.back());
}

std::string PropietariDiccionariSDO(const char *nom)
{
    auto parts = PartsNomOracle(nom);
    if (parts.size() < 2) return {};
    std::string r;
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        if (!r.empty()) r += '.';
        r += ResolPartOracle(parts[i]);
    }
    return r;
}

// A balanced count is not enough: "a) x (b" closes a parenthesis it never opened, so the level
// drops below 0 and the text is refused there. An unfinished literal is refused at the end; a null
// or empty text passes.
bool EsSubconsultaUnicaSDO(const char *sql)
{
    int nivell = 0;
    char cometa = 0;
    for (const char *p = sql ? sql : ""; *p; p++) {
        if (cometa) {
            if (*p == cometa) {
                if (p[1] == cometa) p++;
                else cometa = 0;
            }
            continue;
        }
        if (*p == '\'' || *p == '"') cometa = *p;
        else if (*p == ';') return false;
        else if ((*p == '-' && p[1] == '-') || (*p == '/' && p[1] == '*')) return false;
        else if (*p == '(') nivell++;
        else if (*p == ')' && --nivell < 0) return false;
    }
    return !cometa && nivell == 0;
}

// Overwrites the pointers without freeing them, so it is for a new context or one whose memory
// TancaCapaSDO has just released.
void IniciaCapaSDO(CAPA_SDO *capa)
{
    if (!capa) return;
    memset(capa, 0, sizeof *capa);
    capa->NRegistres = 0xFFFFFFFF;
    InicialitzaEnvolupant(&capa->EnvolupantCapcalera);
    InicialitzaEnvolupant(&capa->EnvolupantCapa);
    InicialitzaEnvolupant(&capa->EnvolupantDades);
    capa->RangZ[0] = VALOR_INDEFINIT;
    capa->RangZ[1] = -VALOR_INDEFINIT;
}

// Needs a context that IniciaCapaSDO has set up, since it frees the pointers it finds. It ends by
// initialising again, so a second call finds nothing to free and no file to delete.
void TancaCapaSDO(CAPA_SDO *capa)
{
    if (!capa) return;
    if (capa->EsborraRelEnTancar && capa->NomRel[0] && AccesFitxer(capa->NomRel, 0) == 0)
        EsborraFitxer(capa->NomRel);
    if (capa->TaulaAtributs) {
        // A description that never had its file open has nothing to close (nor a file whose state to ask).
        if (capa->TaulaAtributs->pfBD || capa->TaulaAtributs->pfmBD) TancaFitxerBDXP(capa->TaulaAtributs, -1);
        AlliberaBDXP(capa->TaulaAtributs); // the record with it
    }
    free(capa->Propietari);
    free(capa->NomTaula);
    free(capa->Taula);
    free(capa->SubconsultaSQL);
    free(capa->TextSRID);
    AlliberaBDODBC(capa->Connexio);
    IniciaCapaSDO(capa);
}

// Failures up to the reading of the table's name go through TancaCapaSDO, which also deletes the
// REL when esborra_rel is set. informa governs the texts passed to falla; running out of memory is
// reported regardless.
int ObreCapaSDO(const char *rel, uint8_t esborra_rel, CAPA_SDO *capa, uint8_t informa)
{
    if (!capa) return 1;
    IniciaCapaSDO(capa);
    CopiaCadenaAcotada(capa->NomRel, rel ? rel : "", sizeof capa->NomRel);
    capa->EsborraRelEnTancar = esborra_rel;
    auto falla = [&](const std::string &text) {
        if (informa && !text.empty()) MostraMissatgeError(text.c_str());
        TancaCapaSDO(capa);
        return 1;
    };
    if (!HiHaClauINI(kSeccioSDO, "NomFitxer", capa->NomRel))
        return falla(FormataMissatge(397, "NomFitxer", kSeccioSDO, capa->NomRel));
    LlegeixCadenaINI(kSeccioSDO, "NomFitxer", "", capa->NomFitxerDSN, sizeof capa->NomFitxerDSN, capa->NomRel);
    // A relative DSN path is relative to the REL's folder.
    char carpeta[MAX_PATH];
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(capa->NomRel), sizeof carpeta);
    ComposaCamiFitxer(carpeta, capa->NomFitxerDSN, true);
    char ext[8] = "";
    DonaExtensioFitxer(ext, sizeof ext, capa->NomFitxerDSN);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    if (_stricmp(e, "dsn") != 0)
        return falla(FormataText("%s -> %s (%s)", stb(0, 11, IDIOMA_ACTUAL), e, capa->NomFitxerDSN));
    char buffer[512] = "";
    char *llarg = nullptr;
    GPPS_QL(kSeccioSDO, "Taula", "", buffer, sizeof buffer, capa->NomRel, &llarg);
    // The context takes ownership of llarg when the reader sets it; otherwise the buffer is
    // copied, so Taula can be freed in either case.
    capa->Taula = llarg ? llarg : strdup(buffer);
    if (!capa->Taula) {
        MostraErrorMancaMemoria();
        TancaCapaSDO(capa);
        return 1;
    }
    // A profile value loses the double quotes around it; around a table's name they delimit it (the name as
    // written, not folded), so the key's own text is taken back.
    std::string cru = ValorCruTaulaSDO(capa->NomRel);
    // The quotes go back only if the raw text without its outer pair equals the value read. For
    // "A"."B" the reader leaves A"."B, which matches, and the whole name is restored.
    if (cru.size() > 2 && cru.front() == '"' && cru.back() == '"' && cru.substr(1, cru.size() - 2) == capa->Taula) {
        char *amb_cometes = strdup(cru.c_str());
        if (!amb_cometes) {
            MostraErrorMancaMemoria();
            TancaCapaSDO(capa);
            return 1;
        }
        free(capa->Taula);
        capa->Taula = amb_cometes;
    }
    if (EsCadenaBuida(capa->Taula)) return falla(FormataMissatge(397, "Taula", kSeccioSDO, capa->NomRel));
    return LlegeixPropietatsCapaSDO(capa, informa, 0);
}

// desti must be initialised, as it is closed first. On a failure it keeps what was copied so far,
// for the caller to close. The progress dialog's handle and control are not copied and stay 0.
int CopiaCapaSDO(CAPA_SDO *desti, CAPA_SDO *origen, uint8_t mou_connexio)
{
    if (!desti || !origen || desti == origen) return 1;
    TancaCapaSDO(desti);
    memcpy(desti->VersioSDO, origen->VersioSDO, sizeof desti->VersioSDO);
    desti->EsborraRelEnTancar = origen->EsborraRelEnTancar;
    // The duty to delete the REL passes to the copy; left in both, the first close would delete
    // the file under the other.
    origen->EsborraRelEnTancar = 0;
    memcpy(desti->NomRel, origen->NomRel, sizeof desti->NomRel);
    memcpy(desti->NomFitxerDSN, origen->NomFitxerDSN, sizeof desti->NomFitxerDSN);
    if (origen->TaulaAtributs) {
        desti->TaulaAtributs = (BDXP *)calloc(1, sizeof(BDXP));
        if (!desti->TaulaAtributs) {
            MostraErrorMancaMemoria();
            return 1;
        }
        if (CopiaBDXP(desti->TaulaAtributs, origen->TaulaAtributs)) return 1;
    }
    if (!DuplicaTextSDO(&desti->Propietari, origen->Propietari) || !DuplicaTextSDO(&desti->NomTaula, origen->NomTaula) ||
        !DuplicaTextSDO(&desti->Taula, origen->Taula) || !DuplicaTextSDO(&desti->SubconsultaSQL, origen->SubconsultaSQL))
        return 1;
    desti->NDimensions = origen->NDimensions;
    desti->TipusGeometria = origen->TipusGeometria;
    desti->NRegistres = origen->NRegistres;
    if (!DuplicaTextSDO(&desti->TextSRID, origen->TextSRID)) return 1;
    memcpy(desti->CampGeometria, origen->CampGeometria, sizeof desti->CampGeometria);
    memcpy(desti->CampAssociacio, origen->CampAssociacio, sizeof desti->CampAssociacio);
    memcpy(desti->CampClauPrimaria, origen->CampClauPrimaria, sizeof desti->CampClauPrimaria);
    desti->ClauEsROWID = origen->ClauEsROWID;
    // A moved connection leaves origen without one, so calls on it that need a connection, such as
    // DonaExtensioCapaSDO, return early.
    if (mou_connexio) {
        desti->Connexio = origen->Connexio;
        origen->Connexio = nullptr;
    } else if (origen->Connexio) {
        desti->Connexio = (BDODBC *)calloc(1, sizeof(BDODBC));
        if (!desti->Connexio) {
            MostraErrorMancaMemoria();
            return 1;
        }
        if (CopiaBDODBC(desti->Connexio, origen->Connexio)) return 1;
    }
    memcpy(desti->NomFitxerSortida, origen->NomFitxerSortida, sizeof desti->NomFitxerSortida);
    desti->EnvolupantCapcalera = origen->EnvolupantCapcalera;
    desti->EnvolupantCapa = origen->EnvolupantCapa;
    desti->RangZ[0] = origen->RangZ[0];
    desti->RangZ[1] = origen->RangZ[1];
    desti->EnvolupantDades = origen->EnvolupantDades;
    desti->IndicadorReservat = origen->IndicadorReservat;
    return 0;
}

// Null flags mean 0: connections, attribute tables and record counts are then left out.
// EsborraRelEnTancar does count, so a context differs from its fresh copy if CopiaCapaSDO moved
// that flag from it.
int ComparaCapaSDO(const CAPA_SDO *a, const CAPA_SDO *b, const uint8_t *flags)
{
    if (!a || !b) return a == b ? 0 : 1;
    uint8_t f = flags ? *flags : 0;
    if (strncmp(a->VersioSDO, b->VersioSDO, sizeof a->VersioSDO) || a->EsborraRelEnTancar != b->EsborraRelEnTancar ||
        strncmp(a->NomRel, b->NomRel, sizeof a->NomRel) || strncmp(a->NomFitxerDSN, b->NomFitxerDSN, sizeof a->NomFitxerDSN))
        return 1;
    if (f & 2) {
        if (!a->TaulaAtributs != !b->TaulaAtributs) return 1;
        if (a->TaulaAtributs && ComparaBDXP(a->TaulaAtributs, b->TaulaAtributs, 0)) return 1;
    }
    if (ComparaTextsSDO(a->Propietari, b->Propietari) || ComparaTextsSDO(a->NomTaula, b->NomTaula) ||
        ComparaTextsSDO(a->Taula, b->Taula) || ComparaTextsSDO(a->SubconsultaSQL, b->SubconsultaSQL))
        return 1;
    if (a->NDimensions != b->NDimensions || a->TipusGeometria != b->TipusGeometria) return 1;
    if ((f & 4) && a->NRegistres != b->NRegistres) return 1;
    if (ComparaTextsSDO(a->TextSRID, b->TextSRID)) return 1;
    if (strncmp(a->CampGeometria, b->CampGeometria, sizeof a->CampGeometria) ||
        strncmp(a->CampAssociacio, b->CampAssociacio, sizeof a->CampAssociacio) ||
        strncmp(a->CampClauPrimaria, b->CampClauPrimaria, sizeof a->CampClauPrimaria) || a->ClauEsROWID != b->ClauEsROWID)
        return 1;
    if ((f & 1) && ComparaBDODBC(a->Connexio, b->Connexio, 0)) return 1;
    if (strncmp(a->NomFitxerSortida, b->NomFitxerSortida, sizeof a->NomFitxerSortida)) return 1;
    if (SonDiferentsEnvolupants(&a->EnvolupantCapcalera, &b->EnvolupantCapcalera) ||
        SonDiferentsEnvolupants(&a->EnvolupantCapa, &b->EnvolupantCapa))
        return 1;
    // The Z range compares as the two bounds of an envelope.
    ENVOLUPANT za{a->RangZ[0], a->RangZ[1], 0, 0}, zb{b->RangZ[0], b->RangZ[1], 0, 0};
    if (SonDiferentsEnvolupants(&za, &zb)) return 1;
    if (SonDiferentsEnvolupants(&a->EnvolupantDades, &b->EnvolupantDades)) return 1;
    return a->IndicadorReservat != b->IndicadorReservat ? 1 : 0;
}

// The type is read from the database only while it is 0. The result is a string constant, so it
// stays valid after the context is closed, which DonaExtensioCapaSDODeREL relies on.
const char *DonaExtensioCapaSDO(CAPA_SDO *capa)
{
    if (!capa || !capa->Connexio || !capa->Taula) return "";
    if (capa->TipusGeometria == 0 && LlegeixTipusGeometriaSDO(capa)) return "";
    switch (capa->TipusGeometria) {
    case 1:
    case 5: return ".pnt";
    case 2:
    case 6: return ".arc";
    case 3:
    case 7: return ".pol";
    default: return "";
    }
}

const char *DonaExtensioCapaSDODeREL(const char *rel)
{
    CAPA_SDO capa;
    IniciaCapaSDO(&capa);
    if (ObreCapaSDO(rel, 0, &capa, 1)) return "";
    const char *ext = DonaExtensioCapaSDO(&capa);
    TancaCapaSDO(&capa);
    return ext;
}

// id must have room for 80 bytes. It holds "plane" from the start, so the early returns leave a
// usable answer.
char *DonaSistemaReferenciaCapaSDO(CAPA_SDO *capa, char *id)
{
    CopiaCadenaAcotada(id, "plane", 80);
    if (!capa || !capa->Connexio || !capa->Taula) return id;
    if (!capa->TextSRID && LlegeixSRIDCapaSDO(capa)) return id;
    if (!capa->TextSRID || EsCadenaBuida(capa->TextSRID)) return id;
    // Oracle's own code is tried before EPSG: an SRID of 25831 gives ORA:25831, then EPSG:25831.
    // The first that ConverteixAIdGeodes accepts stays in id.
    for (const char *forma : {"ORA:%s", "EPSG:%s"}) {
        CopiaCadenaAcotada(id, FormataText(forma, capa->TextSRID).c_str(), 80);
        if (ConverteixAIdGeodes(id, 80, nullptr, 0)) return id;
    }
    // The failed attempts have overwritten id, so the default is written again.
    CopiaCadenaAcotada(id, "plane", 80);
    return id;
}
