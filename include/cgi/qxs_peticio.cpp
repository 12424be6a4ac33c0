// WMS and WMTS requests: a request URL taken apart into its record, its version normalised, the axis order
// of its bounding box; and requests built again from the record into buffers whose capacity every
// parameter is checked against. A value that does not fit its field is refused, never cut: a cut layer or
// reference-system name would ask the server for something else.
#include "cgi/qxs_intern.h"
#include "cgi/qxs_qxn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/utilweb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"

// Releases what the set owns and resets the pointers and counts, so a repeated call has nothing
// left to free. The identifier, CRS and envelope stay, and the structure itself belongs to the
// caller.
void AlliberaJocMatriusTessels(JOC_MATRIUS_TESSELS *joc)
{
    if (joc == nullptr) return;
    free(joc->titol);
    joc->titol = nullptr;
    free(joc->text2);
    joc->text2 = nullptr;
    free(joc->matrius);
    joc->matrius = nullptr;
    joc->n_matrius = joc->capacitat_matrius = 0;
}

// Empties each set before freeing the table that holds them. capacitat may be null; n must be
// valid whenever the table exists.
void AlliberaTaulaJocsMatriusTessels(JOC_MATRIUS_TESSELS **jocs, int32_t *n, uint32_t *capacitat)
{
    if (jocs == nullptr || *jocs == nullptr) return;
    for (int32_t i = 0; i < *n; i++) AlliberaJocMatriusTessels(&(*jocs)[i]);
    free(*jocs);
    *jocs = nullptr;
    *n = 0;
    if (capacitat) *capacitat = 0;
}

// Frees the record's heap members only: fixed fields such as the layers and base addresses keep
// their text. The pointers are reset, so it can follow a failed InterpretaPeticioServei and be
// called again later.
void AlliberaMembresPeticioServei(PETICIO_SERVEI *p)
{
    if (p == nullptr) return;
    free(p->plantilla_url);
    p->plantilla_url = nullptr;
    if (p->joc_matrius) {
        AlliberaJocMatriusTessels(p->joc_matrius);
        free(p->joc_matrius);
        p->joc_matrius = nullptr;
    }
    for (uint32_t i = 0; i < p->n_dimensions && p->dimensions; i++) {
        free(p->dimensions[i].text1);
        free(p->dimensions[i].text2);
    }
    free(p->dimensions);
    p->dimensions = nullptr;
    p->n_dimensions = 0;
}

namespace {

void ErrorParametreIncorrecte(const char *nom)
{
    MostraMissatgeError(FormataMissatge(8042, nom).c_str());
}

void ErrorParametreNoIndicat(const char *nom)
{
    MostraMissatgeError(FormataMissatge(8047, nom).c_str());
}

// Reads and removes every occurrence of a parameter of the working copy, each whole (never cut): the last
// one counts, as servers and urllib read a repeated parameter, and none is left behind to be sent again
// beside the value the builders write.
bool LlegeixParametrePeticio(std::string &copia, const char *nom, std::string *valor)
{
    bool trobat = false;
    // As long as the whole text plus its terminator, so no value can be cut.
    std::vector<char> v(copia.size() + 1);
    for (;;) {
        const size_t abans = copia.size();
        if (!DonaValorParametreQuery(v.data(), v.size(), nom, copia.data(), 0,
                                     QUERY_SENSE_MAJUSCULES | QUERY_TREU_PARELL))
            break;
        // The pair was taken out in place, so the string's length is brought back to its
        // terminator; otherwise the size test below would see no change.
        copia.resize(strlen(copia.c_str()));
        *valor = v.data();
        trobat = true;
        if (copia.size() >= abans) break; // nothing removed: the same pair would be found again
    }
    return trobat;
}

// The first of two names that is present (both read and removed): a version or reference system written
// under either name is sent once, under the name the builders choose.
bool LlegeixParametrePeticio(std::string &copia, const char *nom1, const char *nom2, std::string *valor)
{
    std::string v1, v2;
    // Both reads run before the choice, so the second name is removed even when the first is
    // found; valor is written only if one was present.
    const bool t1 = LlegeixParametrePeticio(copia, nom1, &v1), t2 = LlegeixParametrePeticio(copia, nom2, &v2);
    if (t1 || t2) *valor = t1 ? v1 : v2;
    return t1 || t2;
}

// A value into its fixed field; false (message 8042 naming the parameter) when it does not fit.
bool CopiaACampPeticio(char *camp, size_t mida, const std::string &valor, const char *nom)
{
    // The terminator needs a place too, so a value of exactly mida characters is refused.
    if (valor.size() >= mida) {
        ErrorParametreIncorrecte(nom);
        return false;
    }
    memcpy(camp, valor.c_str(), valor.size() + 1);
    return true;
}

// Reads "1.3.0" as 1, 3 and the character '0'; "1.1" keeps '0' as its third part, and text that
// does not start with a number gives 0.0.0.
void LlegeixVersioPeticio(const std::string &valor, PETICIO_SERVEI *p)
{
    unsigned char major = 0, minor = 0;
    char tercer = '0';
    sscanf(valor.c_str(), "%hhu.%hhu.%c", &major, &minor, &tercer);
    p->versio_major = major;
    p->versio_minor = minor;
    p->versio_tercer = tercer; // a version of two parts writes its third as "0"
}

// Parameters of a single request, which have no place in a base address. They are removed at the
// end of the reading, after a WMS request has saved TIME and ELEVATION as dimensions.
const char *const kParametresDescartatsPeticio[] = {
    "acceptVersions", "sections", "updateSequence", "BBOX", "WIDTH", "HEIGHT", "TRANSPARENT", "BGCOLOR",
    "EXCEPTIONS", "TIME", "ELEVATION", "TILEMATRIX", "TILECOL", "TILEROW"};

bool EsBuidaPeticio(const std::string &s)
{
    return EsCadenaBuida(s.c_str()) != 0;
}

} // namespace

// Takes parameters out of a working copy of the URL one by one and stores them in the record; what
// remains becomes the base address. The order matters: SERVICE selects the branch, REQUEST must
// agree with it and VERSION decides which CRS name wins. After a failure, returned as 1, the
// record may be partly filled and AlliberaMembresPeticioServei frees what it owns. Pointers
// already in p are not released first, so it should arrive empty.
int InterpretaPeticioServei(const char *url, PETICIO_SERVEI *p)
{
    if (url == nullptr || p == nullptr) return 1;
    if (DonaLongitudPrefixURL(url, true) == 0) {
        ErrorParametreIncorrecte(FormataMissatge(7796).c_str());
        return 1;
    }
    std::string copia = url, v;
    p->tipus = SERVEI_WMS;
    if (LlegeixParametrePeticio(copia, "SERVICE", &v) && strcasecmp(v.c_str(), "WMTS") == 0) p->tipus = SERVEI_WMTS;
    std::string peticio;
    if (!LlegeixParametrePeticio(copia, "REQUEST", &peticio)) {
        ErrorParametreNoIndicat("REQUEST");
        return 1;
    }
    const char *pet = peticio.c_str();
    // WMTS takes GetTile only; WMS takes GetMap and the older name Map.
    if (p->tipus == SERVEI_WMTS ? strcasecmp(pet, "GetTile") != 0
                                : (strcasecmp(pet, "GetMap") != 0 && strcasecmp(pet, "Map") != 0)) {
        ErrorParametreIncorrecte("REQUEST");
        return 1;
    }
    p->reservat1 = p->reservat2 = -1;
    if (p->tipus == SERVEI_WMTS) {
        if (LlegeixParametrePeticio(copia, "VERSION", &v))
            LlegeixVersioPeticio(v, p);
        else
            p->versio_major = 1, p->versio_minor = 0, p->versio_tercer = '0';
        if (!LlegeixParametrePeticio(copia, "LAYER", &v) || EsBuidaPeticio(v)) {
            ErrorParametreNoIndicat("LAYER");
            return 1;
        }
        if (!CopiaACampPeticio(p->capes, sizeof p->capes, v, "LAYER")) return 1;
        p->estils[0] = '\0';
        if (LlegeixParametrePeticio(copia, "STYLE", &v) && !CopiaACampPeticio(p->estils, sizeof p->estils, v, "STYLE"))
            return 1;
        // The URL gives only the set's identifier; calloc leaves n_matrius at 0, so no matrix
        // index is valid until the set is filled.
        p->joc_matrius = static_cast<JOC_MATRIUS_TESSELS *>(calloc(1, sizeof(JOC_MATRIUS_TESSELS)));
        if (p->joc_matrius == nullptr) {
            MostraMissatgeError(FormataMissatge(264).c_str());
            return 1;
        }
        if (!LlegeixParametrePeticio(copia, "TILEMATRIXSET", &v) || EsBuidaPeticio(v)) {
            ErrorParametreNoIndicat("TILEMATRIXSET");
            AlliberaMembresPeticioServei(p);
            return 1;
        }
        if (!CopiaACampPeticio(p->joc_matrius->identificador, sizeof p->joc_matrius->identificador, v,
                               "TILEMATRIXSET"))
            return 1;
    } else {
        // Without a version, REQUEST=Map implies 1.0.0 and GetMap implies 1.1.1.
        if (LlegeixParametrePeticio(copia, "VERSION", "WMTVER", &v))
            LlegeixVersioPeticio(v, p);
        else if (strcasecmp(pet, "map") == 0)
            p->versio_major = 1, p->versio_minor = 0, p->versio_tercer = '0';
        else
            p->versio_major = 1, p->versio_minor = 1, p->versio_tercer = '1';
        // Both names given: the one this version reads, as the server would.
        const bool abans13 = p->versio_major == 0 || (p->versio_major == 1 && p->versio_minor <= 1);
        // For 1.1.1 the value of SRS wins over that of CRS; for 1.3.0 it is the other way round.
        // Both leave the copy.
        if (!LlegeixParametrePeticio(copia, abans13 ? "SRS" : "CRS", abans13 ? "CRS" : "SRS", &v)) {
            ErrorParametreNoIndicat("CRS");
            return 1;
        }
        if (!CopiaACampPeticio(p->crs, sizeof p->crs, v, "CRS")) return 1;
        if (!LlegeixParametrePeticio(copia, "LAYERS", &v) || EsBuidaPeticio(v)) {
            ErrorParametreNoIndicat("LAYERS");
            return 1;
        }
        if (!CopiaACampPeticio(p->capes, sizeof p->capes, v, "LAYERS")) return 1;
        p->estils[0] = '\0';
        if (LlegeixParametrePeticio(copia, "STYLES", &v) &&
            !CopiaACampPeticio(p->estils, sizeof p->estils, v, "STYLES"))
            return 1;
        p->n_dimensions = 0;
        const size_t q = copia.find('?');
        if (q != std::string::npos) {
            // Buffers as long as the text: a value is never cut.
            const std::string consulta = copia.substr(q + 1);
            std::vector<char> nom(consulta.size() + 1), valor(consulta.size() + 1);
            std::vector<std::string> dimensions_llegides;
            // The first call hands over the text and the nullptr calls go on from there, so
            // consulta must stay alive and unchanged during the loop; removals from copia wait
            // until it ends.
            for (int r = DonaParellQuery(nom.data(), nom.size(), valor.data(), valor.size(), consulta.c_str()); r == 0;
                 r = DonaParellQuery(nom.data(), nom.size(), valor.data(), valor.size(), nullptr)) {
                // TIME and ELEVATION by their whole names: another name that only begins so ("TIMEOUT") is an
                // ordinary parameter, kept in the base address as it was, not sent again renamed "DIM_".
                const char *guardat;
                // "DIM_" is cut off the stored name and put back when a request is built.
                if (strncasecmp(nom.data(), "DIM_", 4) == 0)
                    guardat = nom.data() + 4;
                else if (strcasecmp(nom.data(), "TIME") == 0 || strcasecmp(nom.data(), "ELEVATION") == 0)
                    guardat = nom.data();
                else
                    continue;
                // A dimension given twice keeps its place and takes the last value.
                uint32_t k = 0;
                while (k < p->n_dimensions && strcasecmp(p->dimensions[k].text1, guardat) != 0) k++;
                if (k == p->n_dimensions) {
                    // Room for one more, with the new element zeroed: text2 is then null, and the
                    // free below is valid for new and repeated dimensions alike.
                    PARELL_TEXTOS *nou = static_cast<PARELL_TEXTOS *>(
                        ReassignaMemoriaAmbZeros(p->dimensions, (p->n_dimensions + 1) * sizeof(PARELL_TEXTOS),
                                                 p->n_dimensions * sizeof(PARELL_TEXTOS)));
                    if (nou == nullptr) {
                        MostraMissatgeError(FormataMissatge(264).c_str());
                        return 1;
                    }
                    p->dimensions = nou;
                    // Counted before the copies are checked, so that releasing the record also
                    // reaches an element left half filled.
                    p->dimensions[p->n_dimensions++].text1 = strdup(guardat);
                    // TIME and ELEVATION are not noted here because the table of discarded
                    // parameters removes them later.
                    if (guardat != nom.data()) dimensions_llegides.push_back(nom.data());
                }
                PARELL_TEXTOS &d = p->dimensions[k];
                free(d.text2);
                d.text2 = strdup(valor.data());
                if (d.text1 == nullptr || d.text2 == nullptr) {
                    MostraMissatgeError(FormataMissatge(264).c_str());
                    return 1;
                }
            }
            // The builders write the "DIM_" dimensions from the list: the base addresses keep none of them.
            for (const std::string &d : dimensions_llegides) LlegeixParametrePeticio(copia, d.c_str(), &v);
        }
    }
    if (!LlegeixParametrePeticio(copia, "FORMAT", &v) || EsBuidaPeticio(v)) {
        ErrorParametreNoIndicat("FORMAT");
        return 1;
    }
    if (!CopiaACampPeticio(p->format, sizeof p->format, v, "FORMAT")) return 1;
    p->marca = 0;
    // The map builder asks for transparency only when this is 0.
    p->es_jpeg = (CercaSubcadenaSenseMajuscules(p->format, "jpeg") || CercaSubcadenaSenseMajuscules(p->format, "jpg"))
                     ? 1
                     : 0;
    for (const char *nom : kParametresDescartatsPeticio) LlegeixParametrePeticio(copia, nom, &v);
    if (copia.size() >= MIDA_ADRECA_SERVEI) {
        ErrorParametreIncorrecte(FormataMissatge(7796).c_str());
        return 1;
    }
    // The size test above leaves room for the terminator. All the addresses start out equal; the
    // builders read element 1 for maps and element 2 for tiles.
    for (auto &a : p->adreca) memcpy(a, copia.c_str(), copia.size() + 1);
    return 0;
}

// Gives the version named by VERSION or else WMTVER, or the default: 1.3.0 for WMS and 1.0.0 for
// other services. A null servei means WMS. The result is the number of parts read, 0 when the
// defaults stand.
int DonaVersioServeiURL(const char *url, const char *servei, uint32_t *major, uint32_t *minor, uint32_t *tercer)
{
    const bool wms = servei == nullptr || strcmp(servei, "WMS") == 0;
    *major = 1;
    *minor = wms ? 3 : 0;
    *tercer = 0;
    if (url == nullptr) return 0;
    std::string copia = url;
    std::vector<char> v(copia.size() + 1);
    if (!DonaValorParametreQuery(v.data(), v.size(), "VERSION", copia.data(), 0, QUERY_SENSE_MAJUSCULES) &&
        !DonaValorParametreQuery(v.data(), v.size(), "WMTVER", copia.data(), 0, QUERY_SENSE_MAJUSCULES))
        return 0;
    unsigned a = *major, b = *minor, c = *tercer;
    // Parts that the text lacks keep their defaults: for WMS "1" gives n = 1 and stays 1.3.0,
    // while "1.1" gives 1.1.0.
    const int n = sscanf(v.data(), "%u.%u.%u", &a, &b, &c);
    if (n <= 0) return 0;
    *major = a;
    *minor = b;
    *tercer = c;
    if (!wms) return n;
    // WMS versions are brought to 1.0.0, 1.1.0, 1.1.1 or 1.3.0: 0.9 becomes 1.0.0, 1.1.3 and 1.2.0
    // become 1.1.1, and 2.0 becomes 1.3.0. Other services have already returned with their numbers
    // as read.
    if (*major == 0) {
        *major = 1, *minor = 0, *tercer = 0;
    } else if (*major >= 2) {
        *major = 1, *minor = 3, *tercer = 0;
    } else if (*minor == 0) {
        *tercer = 0;
    } else if (*minor == 1) {
        if (*tercer >= 2) *tercer = 1;
    } else if (*minor == 2) {
        *minor = 1, *tercer = 1;
    } else {
        *minor = 3, *tercer = 0;
    }
    return n;
}

// Tells whether coordinates go in the order y, x. WMS before 1.3 writes x first for every CRS, so
// it is answered before the code is looked at; for other services the CRS alone decides. Codes
// outside the list, like a null argument, give false.
bool EsCRSAmbEixosInvertits(const char *servei, const char *crs, uint32_t major, uint32_t minor, uint32_t /*tercer*/)
{
    if (servei == nullptr || crs == nullptr) return false;
    if (strcasecmp(servei, "WMS") == 0 && !((major == 1 && minor >= 3) || major >= 3)) return false;
    // Systems whose official definition puts latitude or northing first.
    static const char *const codis[] = {"4326", "4258", "4230", "3035"};
    for (const char *codi : codis) {
        const std::string epsg = std::string("EPSG:") + codi;
        if (strcasecmp(crs, epsg.c_str()) == 0 || strcasecmp(crs, ("[" + epsg + "]").c_str()) == 0) return true;
        for (const char *esquema : {"http", "https"})
            if (strcasecmp(crs, (std::string(esquema) + "://www.opengis.net/def/crs/EPSG/0/" + codi).c_str()) == 0)
                return true;
    }
    const size_t n = strlen(crs);
    static const char kUrn[] = "urn:ogc:def:crs:EPSG:";
    // Only the start and the last five characters are compared, so whatever version stands between
    // them is accepted, or none, as in "urn:ogc:def:crs:EPSG::4326". The length test keeps crs + n
    // - 5 inside the text.
    if (n > 5 && strncasecmp(crs, kUrn, sizeof kUrn - 1) == 0)
        for (const char *codi : codis)
            if (strcasecmp(crs + n - 5, (std::string(":") + codi).c_str()) == 0) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Building requests.

int AfegeixParametreURL(char **cursor, size_t *usats, size_t capacitat, const char *nom, const char *valor,
                        bool amb_separador)
{
    const size_t ln = strlen(nom), lv = valor ? strlen(valor) : 0;
    // "WIDTH" with "256" and a separator needs 5 + 3 + 1 + 1 = 10 characters.
    const size_t llarg = ln + lv + 1 + (amb_separador ? 1 : 0);
    // Tested before a byte is written, and with >= to keep one place for the terminator, so a
    // refused parameter leaves cursor, count and text as they were.
    if (*usats + llarg >= capacitat) return 1;
    char *c = *cursor;
    memcpy(c, nom, ln);
    c[ln] = '=';
    if (lv) memcpy(c + ln + 1, valor, lv);
    if (amb_separador) c[ln + 1 + lv] = '&';
    // The next call writes over this terminator, as the cursor advances only by llarg.
    c[llarg] = '\0';
    *cursor += llarg;
    *usats += llarg;
    return 0;
}

namespace {

// A parameter whose value comes from the record or the caller, encoded whole (its buffer grows to what the
// value needs): 1 when it does not fit the output or cannot be encoded (message 264 shown).
int AfegeixParametreCodificatURL(char **cursor, size_t *usats, size_t capacitat, const char *nom, const char *valor,
                                 bool amb_separador)
{
    std::string codificat;
    // Only the value is encoded; nom goes out as given, so a name taken from the record must be
    // encoded by the caller.
    if (!CodificaURLText(valor, &codificat)) return 1;
    return AfegeixParametreURL(cursor, usats, capacitat, nom, codificat.c_str(), amb_separador);
}

// A tile row or column: -1 is not given, any other negative number is no tile.
bool EsPosicioTessela(int32_t v)
{
    return v >= -1;
}

// For these versions the builders write WMTVER, "map" and "feature_info", and send no SERVICE.
bool VersioAbans11(const PETICIO_SERVEI *p)
{
    return p->versio_major == 0 || (p->versio_major == 1 && p->versio_minor == 0);
}

bool VersioAbans13(const PETICIO_SERVEI *p)
{
    return p->versio_major == 0 || (p->versio_major == 1 && p->versio_minor <= 1);
}

std::string TextVersioPeticio(const PETICIO_SERVEI *p)
{
    char v[32];
    // The third part is a character, not a number; a zero byte in it is written as '0'.
    snprintf(v, sizeof v, "%d.%d.%c", p->versio_major, p->versio_minor, p->versio_tercer ? p->versio_tercer : '0');
    return v;
}

const char *EstilEnviat(const PETICIO_SERVEI *p, int flags)
{
    // Applies only with the flag, and ignores case: "Default" then goes out as an empty style.
    if ((flags & PETICIO_ESTIL_DEFAULT_BUIT) && strcasecmp(p->estils, "default") == 0) return "";
    return p->estils;
}

int AfegeixAdrecaBase(char **cursor, size_t *usats, size_t capacitat, const char *adreca)
{
    std::string a = adreca;
    // Makes the address ready for a first parameter: "a/wms" becomes "a/wms?", "a/wms?map=b"
    // becomes "a/wms?map=b&", and one already ending in ? or & is kept.
    if (a.empty() || (a.back() != '?' && a.back() != '&')) a += a.find('?') != std::string::npos ? "&" : "?";
    if (*usats + a.size() >= capacitat) return 1;
    memcpy(*cursor, a.c_str(), a.size() + 1);
    *cursor += a.size();
    *usats += a.size();
    return 0;
}

void IniciaSortidaPeticio(char *sortida, size_t capacitat)
{
    // A request refused at its first parameter then leaves an empty string; a later refusal leaves
    // the parameters that did fit, so the return value must be checked.
    if (capacitat > 0) sortida[0] = '\0';
}

} // namespace

int AfegeixParametresMapa(char **cursor, size_t *usats, size_t capacitat, const PETICIO_SERVEI *p,
                          const ENVOLUPANT *env, long amplada, long alcada, int flags, bool separador_final)
{
    // Writes the part that GetMap and GetFeatureInfo share and returns 1 as soon as a parameter
    // does not fit. With PETICIO_MAPA_A_WMTS it uses CRS whatever the version, sends SERVICE=WMTS
    // and leaves the dimensions out.
    const bool a_wmts = flags & PETICIO_MAPA_A_WMTS;
    const bool abans13 = !a_wmts && VersioAbans13(p);
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, abans13 ? "SRS" : "CRS", p->crs, true)) return 1;
    if ((a_wmts || !VersioAbans11(p)) &&
        AfegeixParametreURL(cursor, usats, capacitat, "SERVICE", a_wmts ? "WMTS" : "WMS", true))
        return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "LAYERS", p->capes, true)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "FORMAT", p->format, true)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "STYLES", EstilEnviat(p, flags), true)) return 1;
    if (!a_wmts && p->versio_major == 1 && p->versio_minor >= 1)
        for (uint32_t i = 0; i < p->n_dimensions && p->dimensions; i++) {
            const PARELL_TEXTOS &d = p->dimensions[i];
            if (d.text1 == nullptr || d.text2 == nullptr || !*d.text1 || !*d.text2) continue;
            std::string nom;
            if (!CodificaURLText(d.text1, &nom)) return 1;
            // Puts back the prefix taken off in reading; TIME and ELEVATION go without it, even
            // when they were read as DIM_TIME or DIM_ELEVATION.
            if (strcasecmp(d.text1, "TIME") != 0 && strcasecmp(d.text1, "ELEVATION") != 0) nom = "DIM_" + nom;
            if (AfegeixParametreCodificatURL(cursor, usats, capacitat, nom.c_str(), d.text2, true)) return 1;
        }
    // A null env leaves BBOX out of the request.
    if (env) {
        const std::string x0 = TextSignificatiuSenseZeros(env->MinX), x1 = TextSignificatiuSenseZeros(env->MaxX);
        const std::string y0 = TextSignificatiuSenseZeros(env->MinY), y1 = TextSignificatiuSenseZeros(env->MaxY);
        const bool invertit = EsCRSAmbEixosInvertits("WMS", p->crs, p->versio_major, p->versio_minor, 0);
        // For EPSG:4326 in 1.3.0, X from 0 to 3 and Y from 40 to 43 give "40,0,43,3"; in 1.1.1
        // they give "0,40,3,43".
        const std::string bbox = invertit ? y0 + "," + x0 + "," + y1 + "," + x1 : x0 + "," + y0 + "," + x1 + "," + y1;
        if (AfegeixParametreURL(cursor, usats, capacitat, "BBOX", bbox.c_str(), true)) return 1;
    }
    char n[32];
    snprintf(n, sizeof n, "%ld", amplada);
    if (AfegeixParametreURL(cursor, usats, capacitat, "WIDTH", n, true)) return 1;
    snprintf(n, sizeof n, "%ld", alcada);
    // HEIGHT ends the part for JPEG, so its separator depends on the caller; otherwise TRANSPARENT
    // follows and & is needed here.
    if (AfegeixParametreURL(cursor, usats, capacitat, "HEIGHT", n, !p->es_jpeg || separador_final)) return 1;
    if (!p->es_jpeg && AfegeixParametreURL(cursor, usats, capacitat, "TRANSPARENT", "TRUE", separador_final)) return 1;
    return 0;
}

int DonaPeticioGetMap(char *sortida, size_t capacitat, const PETICIO_SERVEI *p, const ENVOLUPANT *env, long amplada,
                      long alcada, int flags)
{
    // Writes the version, the request name and then the shared map parameters, with no separator
    // at the end. Without PETICIO_AMB_ADRECA the text holds the parameters alone.
    if (sortida == nullptr || p == nullptr) return 1;
    IniciaSortidaPeticio(sortida, capacitat);
    char *c = sortida;
    size_t usats = 0;
    if ((flags & PETICIO_AMB_ADRECA) && AfegeixAdrecaBase(&c, &usats, capacitat, p->adreca[1])) return 1;
    const bool antiga = !(flags & PETICIO_MAPA_A_WMTS) && VersioAbans11(p);
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, antiga ? "WMTVER" : "VERSION", TextVersioPeticio(p).c_str(),
                                     true))
        return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "REQUEST", antiga ? "map" : "GetMap", true)) return 1;
    return AfegeixParametresMapa(&c, &usats, capacitat, p, env, amplada, alcada, flags, false);
}

int DonaPeticioGetFeatureInfo(char *sortida, size_t capacitat, const PETICIO_SERVEI *p, const ENVOLUPANT *env,
                              long amplada, long alcada, long columna_pixel, long fila_pixel)
{
    // Asks about one pixel of a map, so env, width and height must be those of the map the pixel
    // was picked on. No address is written.
    if (sortida == nullptr || p == nullptr) return 1;
    IniciaSortidaPeticio(sortida, capacitat);
    char *c = sortida;
    size_t usats = 0;
    const bool antiga = VersioAbans11(p);
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, antiga ? "WMTVER" : "VERSION", TextVersioPeticio(p).c_str(),
                                     true))
        return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "REQUEST", antiga ? "feature_info" : "GetFeatureInfo", true))
        return 1;
    // The final true keeps a & after the map part, because QUERY_LAYERS follows. The same layers
    // are drawn and queried.
    if (AfegeixParametresMapa(&c, &usats, capacitat, p, env, amplada, alcada, 0, true)) return 1;
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, "QUERY_LAYERS", p->capes, true)) return 1;
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, "INFO_FORMAT", p->format_info, true)) return 1;
    char n[32];
    const bool abans13 = VersioAbans13(p);
    snprintf(n, sizeof n, "%ld", columna_pixel);
    if (AfegeixParametreURL(&c, &usats, capacitat, abans13 ? "X" : "I", n, true)) return 1;
    snprintf(n, sizeof n, "%ld", fila_pixel);
    return AfegeixParametreURL(&c, &usats, capacitat, abans13 ? "Y" : "J", n, false);
}

int AfegeixParametresTessela(char **cursor, size_t *usats, size_t capacitat, const PETICIO_SERVEI *p, int32_t columna,
                             int32_t fila, int32_t matriu, int flags, bool separador_final)
{
    const JOC_MATRIUS_TESSELS *joc = p->joc_matrius;
    // -1 means that no matrix is given and leaves TILEMATRIX out; any other index outside the set
    // is refused below. With a set that has no matrices yet, only -1 passes.
    const bool amb_matriu = matriu != -1 && joc && matriu >= 0 && static_cast<uint32_t>(matriu) < joc->n_matrius;
    if (matriu != -1 && !amb_matriu) return 1; // a matrix the set does not have
    if (!EsPosicioTessela(columna) || !EsPosicioTessela(fila)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "LAYER", p->capes, true)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "STYLE", EstilEnviat(p, flags), true)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "FORMAT", p->format, true)) return 1;
    if (AfegeixParametreCodificatURL(cursor, usats, capacitat, "TILEMATRIXSET", joc ? joc->identificador : "", true))
        return 1;
    if (amb_matriu &&
        AfegeixParametreCodificatURL(cursor, usats, capacitat, "TILEMATRIX", joc->matrius[matriu].identificador, true))
        return 1;
    // Only the column, the part's last parameter, leaves its separator to the caller.
    if (fila != -1 && AfegeixParametreURL(cursor, usats, capacitat, "TILEROW", std::to_string(fila).c_str(), true))
        return 1;
    // Without a column the text ends in the & of the parameter before it, whatever separador_final
    // says.
    if (columna != -1 &&
        AfegeixParametreURL(cursor, usats, capacitat, "TILECOL", std::to_string(columna).c_str(), separador_final))
        return 1;
    return 0;
}

int DonaPeticioGetTile(char *sortida, size_t capacitat, const PETICIO_SERVEI *p, int32_t columna, int32_t fila,
                       int32_t matriu, int flags)
{
    // Writes VERSION, SERVICE and REQUEST and leaves the tile to AfegeixParametresTessela. The
    // position is checked there, so a bad one fails only after this head has been written.
    if (sortida == nullptr || p == nullptr) return 1;
    IniciaSortidaPeticio(sortida, capacitat);
    char *c = sortida;
    size_t usats = 0;
    if ((flags & PETICIO_AMB_ADRECA) && AfegeixAdrecaBase(&c, &usats, capacitat, p->adreca[2])) return 1;
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, "VERSION", TextVersioPeticio(p).c_str(), true)) return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "SERVICE", "WMTS", true)) return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "REQUEST", "GetTile", true)) return 1;
    return AfegeixParametresTessela(&c, &usats, capacitat, p, columna, fila, matriu, flags, false);
}

int DonaPeticioGetFeatureInfoWMTS(char *sortida, size_t capacitat, const PETICIO_SERVEI *p, int32_t columna,
                                  int32_t fila, int32_t matriu, long columna_pixel, long fila_pixel)
{
    // The tile part gets flags 0, so a style named default is sent by that name, and a final
    // separator because INFO_FORMAT follows. columna_pixel and fila_pixel count inside the tile,
    // not across the whole matrix.
    if (sortida == nullptr || p == nullptr) return 1;
    IniciaSortidaPeticio(sortida, capacitat);
    char *c = sortida;
    size_t usats = 0;
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, "VERSION", TextVersioPeticio(p).c_str(), true)) return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "SERVICE", "WMTS", true)) return 1;
    if (AfegeixParametreURL(&c, &usats, capacitat, "REQUEST", "GetFeatureInfo", true)) return 1;
    if (AfegeixParametresTessela(&c, &usats, capacitat, p, columna, fila, matriu, 0, true)) return 1;
    if (AfegeixParametreCodificatURL(&c, &usats, capacitat, "INFO_FORMAT", p->format_info, true)) return 1;
    char n[32];
    snprintf(n, sizeof n, "%ld", columna_pixel);
    if (AfegeixParametreURL(&c, &usats, capacitat, "I", n, true)) return 1;
    snprintf(n, sizeof n, "%ld", fila_pixel);
    return AfegeixParametreURL(&c, &usats, capacitat, "J", n, false);
}

int DonaURLTesselaREST(char *sortida, size_t capacitat, const PETICIO_SERVEI *p, int32_t columna, int32_t fila,
                       int32_t matriu)
{
    // Fills the marks of the address template with the record's values. The work is done on a
    // string, and sortida stays empty unless the whole result fits.
    if (sortida == nullptr || capacitat == 0 || p == nullptr) return 1;
    sortida[0] = '\0';
    if (p->plantilla_url == nullptr) return 1;
    if (!EsPosicioTessela(columna) || !EsPosicioTessela(fila)) return 1;
    std::string s = p->plantilla_url;
    SubstitueixTotQXS(s, "{WMTSBaseURL}", p->adreca[2]);
    SubstitueixTotQXS(s, "{layer}", p->capes);
    // "{Style}" as capabilities write it, "{style}" as our own templates do. A style named "default" is a
    // segment of the path like any other (OWSLib and GDAL keep it); only no style leaves the segment out.
    for (const char *marca : {"{style}", "{Style}"}) {
        // With no style the slash goes too: "a/{style}/b" becomes "a/b" and not "a//b".
        if (p->estils[0] == '\0')
            SubstitueixTotQXS(s, std::string(marca) + "/", "");
        else
            SubstitueixTotQXS(s, marca, p->estils);
    }
    const JOC_MATRIUS_TESSELS *joc = p->joc_matrius;
    if (joc) SubstitueixTotQXS(s, "{TileMatrixSet}", joc->identificador);
    if (joc && matriu >= 0 && static_cast<uint32_t>(matriu) < joc->n_matrius)
        SubstitueixTotQXS(s, "{TileMatrix}", joc->matrius[matriu].identificador);
    // With -1 the mark stays in the address, as {TileMatrix} does for an index outside the set.
    if (fila != -1) SubstitueixTotQXS(s, "{TileRow}", std::to_string(fila));
    if (columna != -1) SubstitueixTotQXS(s, "{TileCol}", std::to_string(columna));
    if (s.find("{format_extension}") != std::string::npos) {
        const char *ext = nullptr;
        if (strcasecmp(p->format, "image/jpeg") == 0)
            ext = "jpg";
        else if (strcasecmp(p->format, "image/gif") == 0)
            ext = "gif";
        else if (strcasecmp(p->format, "image/png") == 0)
            ext = "png";
        // Any other format leaves the mark as it is.
        if (ext) SubstitueixTotQXS(s, "{format_extension}", ext);
    }
    if (s.size() >= capacitat) return 1;
    memcpy(sortida, s.c_str(), s.size() + 1);
    return 0;
}
