// Temporary and unique names, temporary files and backup copies.
#include "general/temporal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/crt.h"

#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"

// Builds paths that name no existing file, as a stem, four digits or random characters and an
// extension, and makes temporary files and backup copies on top of them. Temporary names go
// through CreaNomFitxerTemporal, which finds the folder, to CreaNomFitxerUnic, which tests
// candidates until one is free. The fixed folder and the counter table are global state that calls
// share. A name is only known to be free when it is tested, so the functions that open files
// create them exclusively and ask for another name when they lose the race. Names come back on the
// heap and belong to the caller.
char *DirectoriTemporalFixat = nullptr;
COMPTADOR_NOM_UNIC ComptadorsNomsUnics[N_COMPTADORS_NOMS_UNICS];

namespace {

constexpr size_t kPathTemporal = 260;
bool g_taula_sense_usar = true;

void Omple(COMPTADOR_NOM_UNIC &s, const std::string &arrel, const std::string &ext)
{
    CopiaCadenaAcotada(s.arrel, arrel.c_str(), sizeof s.arrel);
    CopiaCadenaAcotada(s.extensio, ext.c_str(), sizeof s.extensio);
    s.comptador = 0;
}

// The table's first use clears it and takes slot 0. Later calls search for the same stem and
// extension, ignoring case, and claim the first empty slot when there is none.
COMPTADOR_NOM_UNIC &TriaComptador(const std::string &arrel, const std::string &ext)
{
    if (g_taula_sense_usar) {
        memset(ComptadorsNomsUnics, 0, sizeof ComptadorsNomsUnics);
        g_taula_sense_usar = false;
        Omple(ComptadorsNomsUnics[0], arrel, ext);
        return ComptadorsNomsUnics[0];
    }
    // An empty extension marks a free slot, so names without one cannot be searched for: they
    // share the last slot, which also serves every newcomer once the others are taken.
    if (ext.empty()) return ComptadorsNomsUnics[N_COMPTADORS_NOMS_UNICS - 1];
    for (int i = 0; i < N_COMPTADORS_NOMS_UNICS - 1; i++) {
        COMPTADOR_NOM_UNIC &s = ComptadorsNomsUnics[i];
        if (!s.extensio[0]) {
            Omple(s, arrel, ext);
            return s;
        }
        if (_stricmp(s.arrel, arrel.c_str()) == 0 && _stricmp(s.extensio, ext.c_str()) == 0) return s;
    }
    return ComptadorsNomsUnics[N_COMPTADORS_NOMS_UNICS - 1];
}

// n characters of a unique name's random mode, digits and capital letters (one case: the names of a Windows
// folder ignore it), from the system's randomness: two processes started alike share the run-time
// generator's state, and their names must not be foreseen from one another. The run-time generator's
// characters only when the system gives none.
void CaractersAleatorisNomUnic(char *text, int n)
{
    // The modulus below must match this list's 36 characters: a byte of 200 gives index 20, 'K'.
    // text needs room for n characters and the terminator.
    static const char kLletresNomUnic[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<unsigned char> bytes(size_t(n > 0 ? n : 0));
    if (!bytes.empty() && !compat::SystemRandomBytes(bytes.data(), bytes.size())) {
        TextAleatori(text, n);
        return;
    }
    for (size_t i = 0; i < bytes.size(); i++) text[i] = kLletresNomUnic[bytes[i] % 36];
    text[bytes.size()] = '\0';
}

// Copies a file's bytes to another path that is created exclusively; false on any failure.
bool CopiaBytes(FILE *origen, FILE *desti)
{
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, origen)) > 0)
        if (fwrite(buf, 1, n, desti) != n) return false;
    // fread returns 0 at the end and on an error alike; only ferror tells a whole copy from a cut
    // one.
    return !ferror(origen);
}

} // namespace

// Nothing is created here. In counter mode digits is ignored and the number has four figures; null
// follows a message when the numbers run out, but comes without one when the random attempts do.
char *CreaNomFitxerUnic(const char *folder, const char *name, const char *extension, int digits, int flags)
{
    if (!folder || !name) return nullptr;
    std::string arrel, ext;
    bool ext_argument = extension && extension[0];
    bool ext_del_nom = false;
    try {
        char propia[8];
        DonaExtensioFitxer(propia, sizeof propia, name);
        char sense[kPathTemporal];
        TreuExtensio(sense, sizeof sense, name);
        if (!ext_argument) {
            ext = propia;
            ext_del_nom = !ext.empty();
            if (ext.empty()) {
                // Without any extension the whole name is the stem (a final '.' dropped).
                arrel = name;
                if (!arrel.empty() && arrel.back() == '.') arrel.pop_back();
            } else {
                arrel = sense;
            }
        } else {
            ext = extension;
            arrel = sense;
            // The name may already end in the whole extension argument, which can be longer than a
            // plain extension; the excess is cut from the stem. "ABCD_x.tmp" with "_x.tmp" has 6 -
            // 4 = 2 characters too many, so "ABCD_x" becomes "ABCD" and the result is
            // "ABCD0000_x.tmp".
            size_t propi = propia[0] ? strlen(propia) + 1 : 0;
            size_t mes = strlen(extension) > propi ? strlen(extension) - propi : 0;
            arrel.resize(arrel.size() > mes ? arrel.size() - mes : 0);
        }
    } catch (...) {
        MostraErrorMancaMemoria();
        return nullptr;
    }

    std::string prefix = UneixCami(folder, arrel.c_str());
    std::string sufix = ext.empty() ? std::string() : (ext_del_nom ? "." + ext : ext);

    if (!(flags & NOM_UNIC_ALEATORI)) {
        COMPTADOR_NOM_UNIC &slot = TriaComptador(arrel, ext);
        // The counter goes on from the last call, so a name handed out but not yet created is not
        // offered again at once. Restarting above 9900 leaves each call at least 100 numbers to
        // try before the message.
        if (slot.comptador > 9900) slot.comptador = 0;
        for (;;) {
            if (slot.comptador > 9999) {
                MostraMissatgeErrorAmbText(854, DonaDirectoriFitxer((prefix + "0000" + sufix).c_str()));
                return nullptr;
            }
            char xifres[16];
            snprintf(xifres, sizeof xifres, "%0*hd", 4, slot.comptador);
            slot.comptador++;
            std::string candidat = prefix + xifres + sufix;
            if (AccesFitxer(candidat.c_str(), 0) != 0) return strdup(candidat.c_str());
        }
    }
    if (digits < 0) digits = 0;
    std::string caracters(size_t(digits) + 1, '\0');
    // The number of attempts is bounded because with few characters, or none, the candidates may
    // all be taken.
    for (int intent = 0; intent < 701; intent++) {
        CaractersAleatorisNomUnic(caracters.data(), digits);
        std::string candidat = prefix + caracters.c_str() + sufix;
        if (AccesFitxer(candidat.c_str(), 0) != 0) return strdup(candidat.c_str());
    }
    return nullptr;
}

char *DonaNomFitxerUnicNumerat(const char *folder, const char *name)
{
    return CreaNomFitxerUnic(folder, name, nullptr, 0, 4);
}

// out must hold 260 characters. The fixed folder wins over the system's; if the system gives none,
// the user is told and the root of C: is used.
char *DonaDirectoriTemporal(char *out)
{
    if (!out) return out;
    if (DirectoriTemporalFixat) {
        CopiaCadenaAcotada(out, DirectoriTemporalFixat, kPathTemporal);
        return out;
    }
    if (DonaCamiTemporalSistema(kPathTemporal, out) == 0) {
        char buf[512];
        snprintf(buf, sizeof buf, stb(0, 481, 4), "TempPath error");
        MostraMissatgeError(buf);
        strcpy(out, "C:\\");
        return out;
    }
    return ExpandeixNomsCurts(out);
}

int DefineixDirectoriTemporal(const char *folder)
{
    // Released first, or a null folder would find the old fixed folder again instead of the
    // system's. For the same reason folder must not be the fixed pointer itself: its text is gone
    // before it is copied.
    AlliberaDirectoriTemporal();
    char buf[kPathTemporal];
    DirectoriTemporalFixat = strdup(folder ? folder : DonaDirectoriTemporal(buf));
    return DirectoriTemporalFixat ? 0 : 1;
}

void AlliberaDirectoriTemporal(void)
{
    free(DirectoriTemporalFixat);
    DirectoriTemporalFixat = nullptr;
}

char *CreaNomFitxerTemporal(const char *prefix, const char *extension, int digits, int flags)
{
    char carpeta[500];
    DonaDirectoriTemporal(carpeta);
    // Mode 2 asks for write access: a folder that cannot be written is reported here, before any
    // name is tried.
    if (AccesFitxer(carpeta, 2) != 0) {
        MostraMissatgeErrorAmbText(42, carpeta);
        return nullptr;
    }
    TreuSeparadorFinal(carpeta);
    std::string nom = std::string(prefix ? prefix : "TMP") + (extension ? extension : "");
    return CreaNomFitxerUnic(carpeta, nom.c_str(), extension, digits, flags);
}

char *DonaNomFitxerTemporal(const char *prefix, const char *extension)
{
    return CreaNomFitxerTemporal(prefix, extension, 4, 0);
}

// Compares the file's own folder with the temporary one, both given a final separator so that its
// presence or absence makes no difference.
bool EsFitxerDelDirectoriTemporal(const char *path)
{
    if (!path) return false;
    char temporal[kPathTemporal], carpeta[kPathTemporal];
    DonaDirectoriTemporal(temporal);
    AfegeixSeparadorFinal(temporal);
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(path), sizeof carpeta);
    AfegeixSeparadorFinal(carpeta);
    return EsMateixFitxer(temporal, carpeta, 0, nullptr) != 0;
}

// When name is null the text is freed and the caller keeps only the stream.
FILE *ObreFitxerTemporal(char **name)
{
    if (name) *name = nullptr;
    // Created exclusively: a name taken meanwhile by another process is passed over.
    for (int intent = 0; intent < 100; intent++) {
        char *nom = DonaNomFitxerTemporal("TMP", nullptr);
        if (!nom) return nullptr;
        FILE *f = ObreFitxer(nom, "w+bx");
        if (f) {
            if (name) *name = nom;
            else free(nom);
            return f;
        }
        // If the file exists, another process took the name and the advanced counter gives a new
        // one. If it does not, the failure has another cause and trying again would not help.
        bool existeix = AccesFitxer(nom, 0) == 0;
        free(nom);
        if (!existeix) return nullptr;
    }
    return nullptr;
}

// Closes before removing, since Windows normally refuses to remove an open file. Each failure sets
// its own bit, so both together give 1 | 2 = 3.
int TancaFitxerTemporal(FILE *f, char *name)
{
    int r = 0;
    if (f && fclose(f) != 0) r |= 1;
    if (name && EsborraFitxer(name) != 0) r |= 2;
    free(name);
    return r;
}

// Tries three places in turn: the data file's own stem, its first four letters with a counter in
// the same folder, and the temporary folder. For "municipis.dbf" and ".tmp" these are
// "municipis.tmp", then names like "muni0000.tmp" in either folder. The path returned does not
// exist.
char *CreaNomFitxerAuxiliar(const char *data_file, const char *extension, const char *second_extension)
{
    if (!data_file || !extension) return nullptr;
    char base[kPathTemporal];
    TreuExtensio(base, sizeof base, data_file);
    std::string a = std::string(base) + extension;
    std::string b = std::string(base) + (second_extension ? second_extension : "");
    // Both extensions must be free, so that the caller can use the same stem for the two files.
    if (AccesFitxer(a.c_str(), 0) != 0 && (!second_extension || AccesFitxer(b.c_str(), 0) != 0)) {
        // Creating and removing the file proves that the folder can be written; otherwise the next
        // place is tried.
        FILE *f = ObreFitxer(a.c_str(), "a+bx");
        if (f) {
            fclose(f);
            EsborraFitxer(a.c_str());
            return strdup(a.c_str());
        }
    }
    std::string quatre = std::string(DonaNomSenseExtensio(DonaNomFitxer(data_file))).substr(0, 4);
    std::string nom = quatre + extension;
    std::string carpeta = DonaDirectoriFitxer(data_file);
    char *candidat = DonaNomFitxerUnicNumerat(carpeta.c_str(), nom.c_str());
    if (candidat) {
        FILE *f = ObreFitxer(candidat, "wbx");
        if (f) {
            fclose(f);
            EsborraFitxer(candidat);
            return candidat;
        }
        free(candidat);
    }
    char *temporal = DonaNomFitxerTemporal(quatre.c_str(), extension);
    if (!temporal) {
        std::string patro = quatre + "????" + extension;
        MostraMissatgeErrorAmbText(42, patro.c_str());
    }
    return temporal;
}

// The caller ends the copy with RestauraCopiaTemporal or DescartaCopiaTemporal, which take the
// stream and the name.
FILE *ObreCopiaTemporalFitxer(char **copy_name, const char *path)
{
    if (copy_name) *copy_name = nullptr;
    if (!copy_name || !path) return nullptr;
    char *nom = nullptr;
    FILE *copia = nullptr;
    for (int intent = 0; intent < 100 && !copia; intent++) {
        nom = DonaNomFitxerTemporal("TMP", "");
        if (!nom) return nullptr;
        copia = ObreFitxer(nom, "wbx");
        if (!copia) {
            bool existeix = AccesFitxer(nom, 0) == 0;
            free(nom);
            nom = nullptr;
            if (!existeix) return nullptr;
        }
    }
    if (!copia) return nullptr;
    FILE *original = ObreFitxer(path, "rb");
    bool ok = original && CopiaBytes(original, copia);
    if (original) fclose(original);
    // Buffered bytes may only reach the disk on closing, so a failure here also makes the copy
    // incomplete.
    if (fclose(copia) != 0) ok = false;
    if (!ok) {
        // A partial copy is of no use to anybody: it is not left behind.
        EsborraFitxer(nom);
        free(nom);
        return nullptr;
    }
    // Reopened for reading and writing from its start, without emptying it.
    copia = ObreFitxer(nom, "r+b");
    if (!copia) {
        EsborraFitxer(nom);
        free(nom);
        return nullptr;
    }
    *copy_name = nom;
    return copia;
}

// Without a copy or its name there is nothing to bring back, and path is removed instead. After 1,
// 2 or 3 the name is not freed, so the caller can still find the copy; the stream is finished with
// in every case.
int RestauraCopiaTemporal(FILE *copy, char *copy_name, const char *path)
{
    if (!copy || !copy_name) {
        free(copy_name);
        if (copy) fclose(copy);
        return (path && EsborraFitxer(path) != 0) ? 9 : 0;
    }
    if (fclose(copy) != 0) return 1;
    // The old file goes first because a rename on Windows does not replace an existing one.
    if (AccesFitxer(path, 0) == 0 && EsborraFitxer(path) != 0) return 2;
    if (CanviaNomFitxer(copy_name, path) != 0) {
        // The temporary folder may lie on another file system: the copy's bytes are moved instead.
        FILE *origen = ObreFitxer(copy_name, "rb");
        FILE *desti = origen ? ObreFitxer(path, "wb") : nullptr;
        bool ok = origen && desti && CopiaBytes(origen, desti);
        if (origen) fclose(origen);
        if (desti && fclose(desti) != 0) ok = false;
        if (!ok) return 3;
        // path is already whole here, so failing to remove the copy does not change the result.
        EsborraFitxer(copy_name);
    }
    free(copy_name);
    return 0;
}

// On 9 nothing is closed or freed. Otherwise the name is freed, and a failed close hides a failed
// removal: the codes are not added as in TancaFitxerTemporal.
int DescartaCopiaTemporal(FILE *copy, char *copy_name)
{
    if (!copy || !copy_name) return 9;
    int r = 0;
    if (fclose(copy) != 0) r = 1;
    if (EsborraFitxer(copy_name) != 0 && r == 0) r = 3;
    free(copy_name);
    return r;
}
