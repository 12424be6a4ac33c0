// Lists of Oracle Spatial layers kept in a profile file (sections "INI_SDO" and "CAPES_SDO"), their order
// and their release.
#include <cstdlib>
#include <cstring>
#include <string>

#include <ctime>
#include <vector>

#include "general/cadenes.h"
#include "general/carac.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "odbc/odbc_consulta.h"
#include "sdo/sdo_geometria.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdotop.h"

namespace {

// Moves lists of spatial layers between a profile file, memory and the database dictionary, as
// arrays whose entries own their strings. Reading and writing share numbered keys that start at 1,
// so the entry at index 0 is Layer1. Listing the database runs one query over the geometry
// metadata, takes its rows in blocks and, when types are wanted, loads the properties of each
// layer found and drops those that cannot be read. AlliberaLlistaCapesSDO releases the entries and
// resets the caller's pointer and count.
std::string ClauNumeradaSDO(const char *paraula, uint32_t i) { return FormataText("%s%u", paraula, (unsigned)i); }

std::string NomComplertSDO(const ENTRADA_CAPA_SDO *e)
{
    char b[512];
    // A null owner gives the table alone; otherwise GIS and ROADS give GIS.ROADS. The buffer cuts
    // longer names at 511 characters.
    if (e->propietari) snprintf(b, sizeof b, "%s.%s", e->propietari, e->taula ? e->taula : "");
    else snprintf(b, sizeof b, "%s", e->taula ? e->taula : "");
    return b;
}

} // namespace

void AlliberaLlistaCapesSDO(ENTRADA_CAPA_SDO **entrades, uint32_t *n)
{
    if (!entrades || !n) return;
    // The test on *entrades keeps a null array with a nonzero count from being read. Entries
    // filled only in part are fine too, because free accepts null.
    for (uint32_t i = 0; *entrades && i < *n; i++) {
        free((*entrades)[i].taula);
        free((*entrades)[i].propietari);
        free((*entrades)[i].CampGeometria);
    }
    free(*entrades);
    *entrades = nullptr;
    *n = 0;
}

int ComparaEntradesCapaSDO(const ENTRADA_CAPA_SDO *a, const ENTRADA_CAPA_SDO *b)
{
    // The joined names are compared byte by byte, so upper case sorts before lower case.
    return strcmp(NomComplertSDO(a).c_str(), NomComplertSDO(b).c_str());
}

int LlegeixLlistaCapesSDO(const char *fitxer, ENTRADA_CAPA_SDO **entrades, uint32_t *n, uint8_t tipus, char *dsn)
{
    if (!fitxer || !entrades || !n || ComprovaFitxerLlegible(fitxer, 0)) return 1;
    int compte = CompteClausNumeradesINI("CAPES_SDO", "Layer", fitxer, 1);
    *n = 0;
    if (compte > 0) {
        // Zeroed entries allow a release halfway through the loop, and leave CampGeometria null
        // and, without the tipus flag, the type at 0.
        ENTRADA_CAPA_SDO *e = (ENTRADA_CAPA_SDO *)calloc((size_t)compte, sizeof(ENTRADA_CAPA_SDO));
        if (!e) {
            MostraErrorMancaMemoria();
            return 1;
        }
        for (uint32_t i = 1; i <= (uint32_t)compte; i++) {
            ENTRADA_CAPA_SDO &x = e[i - 1];
            char b[512] = "";
            LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Layer", i).c_str(), "", b, sizeof b, fitxer);
            x.taula = strdup(TreuBlancsExtrems(b));
            b[0] = 0;
            LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Propietari", i).c_str(), "", b, sizeof b, fitxer);
            x.propietari = strdup(b); // an absent key is an empty owner, not none
            if (tipus) {
                b[0] = 0;
                LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Tipus", i).c_str(), "", b, sizeof b, fitxer);
                x.tipus = (uint8_t)atoi(b);
            }
            if (!x.taula || !x.propietari) {
                // The whole count can be passed although later entries are not filled yet: their
                // pointers are still null.
                uint32_t m = (uint32_t)compte;
                AlliberaLlistaCapesSDO(&e, &m);
                MostraErrorMancaMemoria();
                return 1;
            }
        }
        *entrades = e;
        *n = (uint32_t)compte;
    }
    // The caller's buffer must hold MAX_PATH characters. It is filled even when the file lists no
    // layers.
    if (dsn) LlegeixCadenaINI("INI_SDO", "NomFitxer", "", dsn, MAX_PATH, fitxer);
    return 0;
}

// Rewrites both sections from the array. The array pointer must not be null even when n is 0, and
// the owner and type keys are written only for an entry with an owner and when tipus is set.
int EscriuLlistaCapesSDO(const char *dsn, const char *fitxer, const ENTRADA_CAPA_SDO *entrades, uint32_t n,
                         uint8_t mostra, uint8_t tipus)
{
    if (!fitxer || !entrades || ComprovaFitxerEscrivible(fitxer, 0)) return 1;
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    EscriuCadenaINI("INI_SDO", nullptr, nullptr, fitxer);
    if (dsn) EscriuCadenaINI("INI_SDO", "NomFitxer", dsn, fitxer);
    EscriuCadenaINI("INI_SDO", "ordre", mostra ? "1" : "0", fitxer);
    EscriuCadenaINI("INI_SDO", "mostra_tipus_capa", mostra ? "1" : "0", fitxer);
    // By the profile convention a null key removes the whole section. Without this, saving 3
    // layers over a list of 5 would leave Layer4 and Layer5 behind, to be counted at the next
    // reading.
    EscriuCadenaINI("CAPES_SDO", nullptr, nullptr, fitxer);
    for (uint32_t i = 0; i < n; i++) {
        EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Layer", i + 1).c_str(), entrades[i].taula ? entrades[i].taula : "",
                        fitxer);
        if (entrades[i].propietari)
            EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Propietari", i + 1).c_str(), entrades[i].propietari, fitxer);
        if (tipus)
            EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Tipus", i + 1).c_str(),
                            FormataText("%d", entrades[i].tipus).c_str(), fitxer);
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    return 0;
}

namespace {

// A dictionary name as the REL would give it: between double quotes, so that it is taken exactly.
std::string NomExacteSDO(const char *nom)
{
    std::string r = "\"";
    for (const char *p = nom ? nom : ""; *p; p++) {
        r += *p;
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (*p == '"') r += '"';
    }
    return r + "\"";
}

uint8_t TipusEntradaSDO(uint32_t tipus_geometria)
{
    // Folds the multiple forms into the single ones: multipoint (5) counts as point (1), multiline
    // (6) as line (2) and multipolygon (7) as polygon (3). A collection stays 4 and other values
    // give 0.
    switch (tipus_geometria) {
    case 1: case 5: return 1;
    case 2: case 6: return 2;
    case 3: case 7: return 3;
    case 4: return 4;
    default: return 0;
    }
}

} // namespace

// Returns 0 when the listing ends, 1 on failure and 2 when the user stops it. Any connection the
// layer already had is released first, and the new one stays in capa after a successful listing.
int LlistaCapesBaseDadesSDO(CAPA_SDO *capa, ENTRADA_CAPA_SDO **entrades, uint32_t *n, uint8_t mantenir, uint8_t tipus)
{
    if (!capa || EsCadenaBuida(capa->NomFitxerDSN) || !entrades || !n) return 1;
    AlliberaBDODBC(capa->Connexio);
    capa->Connexio = nullptr;
    const uint32_t kBloc = 1000;
    if (ObreConnexioODBC(&capa->Connexio, capa->NomFitxerDSN, nullptr, nullptr, nullptr, 0, FinestraPrincipalPrograma,
                         AtributsCursorContinuODBC))
        return 1;
    BDODBC *bd = capa->Connexio;
    uint16_t j = 0;
    if (!ReservaSentenciaODBC(bd, 0, 0xFFFF, &j)) return 1;
    // The count before the query runs is the index the new query will take.
    uint32_t k = bd->NConsultesSQL;
    SQLHSTMT s = ExecutaConsultaODBC(bd, k, 0, j, "SELECT a.table_name, a.owner, a.column_name FROM all_sdo_geom_metadata a",
                                     nullptr, mantenir, nullptr, nullptr, 0, 0);
    if (!s) return 1;
    CONSULTA_SQL *q = &bd->consultes[k];
    uint32_t n_bloc = 0;
    if (!LlegeixFilesODBC(s, q->descripcio, &q->files, kBloc, 98, 0, &n_bloc, nullptr, &q->BytesTextFila)) return 1;
    // ValorFilaSDO refuses rows at or beyond NFiles, so the count must be stored before any value
    // is read.
    q->NFiles = n_bloc;
    if (n_bloc == 0) return 0;
    *n = 0;
    // A block that is not full is the last one, so the total is known at once; a full block leaves
    // it open until a later block comes short.
    bool conegut = n_bloc < kBloc;
    uint32_t total = conegut ? n_bloc : 0, n_blocs = 1, capacitat = n_bloc, fila = 0, examinades = 0;
    ENTRADA_CAPA_SDO *e = (ENTRADA_CAPA_SDO *)calloc(capacitat, sizeof(ENTRADA_CAPA_SDO));
    if (!e) {
        MostraErrorMancaMemoria();
        return 1;
    }
    *entrades = e;
    CAPA_SDO treball;
    IniciaCapaSDO(&treball);
    uint32_t fetes = 0;
    // Every exit from here on passes through this, so the count matches the entries kept and the
    // working layer is closed.
    auto acaba = [&](int r) {
        *n = fetes;
        TancaCapaSDO(&treball);
        return r;
    };
    SilenciMissatges silenci(true);
    // A zero start time switches the time estimate off for lists of fewer than 5 rows.
    time_t inici = n_bloc >= 5 ? time(nullptr) : 0;
    bool pregunta = true;
    while (!conegut || examinades < total) {
        if (fila >= bd->consultes[k].NFiles) break;
        // fetes counts kept layers and examinades all rows looked at, so rejected rows use up no
        // room. The reference x is taken after this growth because realloc may move the array.
        if (fetes >= capacitat) {
            ENTRADA_CAPA_SDO *nou = (ENTRADA_CAPA_SDO *)realloc(e, (size_t)(capacitat + kBloc) * sizeof(ENTRADA_CAPA_SDO));
            if (!nou) {
                MostraErrorMancaMemoria();
                return acaba(1);
            }
            memset(nou + capacitat, 0, kBloc * sizeof(ENTRADA_CAPA_SDO));
            e = *entrades = nou;
            capacitat += kBloc;
        }
        ENTRADA_CAPA_SDO &x = e[fetes];
        std::string taula = RetallaSDO(ValorFilaSDO(bd, k, fila, 0)), propietari = RetallaSDO(ValorFilaSDO(bd, k, fila, 1));
        x.marca = 0;
        x.taula = strdup(taula.c_str());
        x.propietari = propietari.empty() ? nullptr : strdup(propietari.c_str());
        x.CampGeometria = strdup(RetallaSDO(ValorFilaSDO(bd, k, fila, 2)).c_str());
        examinades++;
        fila++;
        bool guardada = true;
        if (tipus) {
            std::string complet = x.propietari ? NomExacteSDO(x.propietari) + "." + NomExacteSDO(x.taula) : NomExacteSDO(x.taula);
            treball.Taula = strdup(complet.c_str());
            CopiaCadenaAcotada(treball.NomFitxerDSN, capa->NomFitxerDSN, sizeof treball.NomFitxerDSN);
            // The quick mode, without messages, is enough here: version and SRID are not needed to
            // know the type.
            guardada = treball.Taula && LlegeixPropietatsCapaSDO(&treball, 0, 1) == 0 && treball.NDimensions >= 1;
            if (guardada) x.tipus = TipusEntradaSDO(treball.TipusGeometria);
            // The next layer reuses the connection.
            BDODBC *c = treball.Connexio;
            treball.Connexio = nullptr;
            TancaCapaSDO(&treball);
            treball.Connexio = c;
        }
        if (guardada) fetes++;
        else {
            free(x.taula);
            free(x.propietari);
            free(x.CampGeometria);
            // The slot serves the next row, so it must not keep the freed pointers.
            memset(&x, 0, sizeof x);
        }
        if (!conegut && fila >= bd->consultes[k].NFiles) {
            if (!LlegeixBlocSeguentSDO(bd, j, k, nullptr, kBloc, &fila, &n_bloc, &n_blocs)) return acaba(1);
            if (n_bloc < kBloc) {
                conegut = true;
                // With n_blocs at 2 and 250 rows in the second block, the total is 1 * 1000 + 250
                // = 1250.
                total = (n_blocs - 1) * kBloc + n_bloc;
            }
        }
        // Once, when the block would take half a minute or more, the user may stop.
        if (guardada && pregunta && inici && examinades >= 5) {
            // Elapsed time is scaled from the rows examined to the block: 10 seconds for 5 rows of
            // 1000 give 2000 seconds.
            long estimat = (long)((time(nullptr) - inici) * (long)bd->consultes[k].NFiles / (long)examinades);
            if (estimat >= 30) {
                pregunta = false;
                std::string unitat = stb(0, estimat >= 120 ? 1970 : 1971, IDIOMA_ACTUAL);
                // MinusculesAmbAccents changes the text in place, so it gets a writable copy with
                // its own terminator.
                std::vector<char> u(unitat.begin(), unitat.end());
                u.push_back(0);
                MinusculesAmbAccents(u.data());
                // One piece after the other: both notes come through the same result slot.
                std::string text = stb(0, 849, IDIOMA_ACTUAL);
                // From 120 seconds on the figure is in whole minutes: 150 shows as 2, while 90
                // stays 90.
                text += FormataText(" %d %s.", (int)(estimat >= 120 ? estimat / 60 : estimat), u.data());
                text += " ";
                text += stb(0, 510, IDIOMA_ACTUAL);
                uint8_t mut = ModeMut, sac = ModeSAC;
                // Both modes are cleared only for this question and put back right after it, so
                // the rest of the listing runs as before.
                ModeMut = ModeSAC = 0;
                int resposta = MostraCaixaMissatge(GetActiveWindow(), text.c_str(), DonaBannerPrograma(),
                                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES);
                ModeMut = mut;
                ModeSAC = sac;
                if (resposta == IDNO) {
                    fetes = 0;
                    return acaba(2);
                }
            }
        }
    }
    return acaba(0);
}
