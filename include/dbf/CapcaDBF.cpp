// The DBF file format: field names and their classes, code pages and ".cpg" files, reading a whole header
// into a descriptor, writing it back (moving the records through a file written beside when the header
// length changes), and single header counts read or updated in place.
//
// Headers come from outside: every count read is checked against the file before anything is sized by
// it, and fields that do not fit the record length are refused, so that no later read of a record can
// reach past the record buffer.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "general/diarirev.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"

namespace {

// The most fields a table may have.
constexpr uint32_t kMaxCampsCapcaDBF = 13421772;

bool EsClassic(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

void MostraFormatIncorrecte(const char *nom, const char *afegit = "")
{
    MostraMissatgeError((FormataMissatge(128, nom) + afegit).c_str());
}

// A long name as stored: in the table's code page (UTF-8 may take more bytes than the name), at most 128
// bytes, no character cut.
std::string NomLlargDBF(const BDXP *bd_xp, const CAMP_BDXP *camp)
{
    int codi = DonaJocCaracBDXP(bd_xp);
    std::string t = TextADBF(camp->NomCamp, codi);
    t.resize(TallaTextDBF(t, MAX_LONG_NOM_CAMP, codi));
    return t;
}

// A code page named as other programs write it in a ".cpg" file: "1252", "CP1252", "ANSI 1252",
// "windows-1252" (GDAL writes the code page it was given), and the same forms of 850.
uint8_t DonaLanguageDriverDeNomCPG(const char *nom)
{
    std::string t;
    for (const char *p = nom; *p; p++) t += (char)toupper((unsigned char)*p);
    for (const char *prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "DOS", "CP"})
        if (t.rfind(prefix, 0) == 0) {
            t.erase(0, strlen(prefix));
            if (!t.empty() && (t[0] == ' ' || t[0] == '-' || t[0] == '_')) t.erase(0, 1);
            break;
        }
    if (t == "1252") return DonaLanguageDriverDeJocCarac(JOC_CARAC_ANSI1252);
    if (t == "850") return DonaLanguageDriverDeJocCarac(JOC_CARAC_OEM850);
    return 0;
}

} // namespace

// ---- Field names -------------------------------------------------------------------------------------------

int EsCaracterValidNomCamp(unsigned char c, char *substitut)
{
    if (!substitut) return !(c < 0x20 || c == 0x5B || c == 0x5D || c == 0x60 || c == 0x7F || c == 0xA8);
    switch (c) {
    case 0x20: case 0x7F: *substitut = '_'; return 0;
    case 0x5B: *substitut = '('; return 0;
    case 0x5D: *substitut = ')'; return 0;
    case 0x60: *substitut = '\''; return 0;
    case 0xA8: *substitut = '-'; return 0;
    default: return 1;
    }
}

int ClassificaNomCamp(const char *nom)
{
    size_t l = strlen(nom);
    if (l > MAX_LONG_NOM_CAMP) return 3;
    for (size_t i = 0; i < l; i++)
        if (!EsCaracterValidNomCamp((unsigned char)nom[i], nullptr)) return 3;
    if (l == 0) return 0;
    if (l > MAX_LONG_NOM_CAMP_CLASSIC || nom[0] == '_') return 2;
    bool minuscula = false;
    for (size_t i = 0; i < l; i++) {
        unsigned char c = (unsigned char)nom[i];
        if (!EsClassic(c)) return 2;
        if (c >= 'a' && c <= 'z') minuscula = true;
    }
    return minuscula ? 1 : 0;
}

int ComprovaNomCampLlarg(char *nom)
{
    int bits = 0;
    size_t l = strlen(nom);
    if (l == 0 || l > MAX_LONG_NOM_CAMP) {
        if (l > MAX_LONG_NOM_CAMP) nom[MAX_LONG_NOM_CAMP] = '\0';
        bits |= 1;
    }
    for (char *p = nom; *p; p++) {
        char s;
        if (!EsCaracterValidNomCamp((unsigned char)*p, &s)) {
            *p = s;
            bits |= 2;
        }
    }
    return bits;
}

int FesNomCampClassic(char *nom)
{
    int bits = 0;
    size_t l = strlen(nom);
    if (l == 0 || l > MAX_LONG_NOM_CAMP_CLASSIC) bits |= 1;
    for (char *p = nom; *p; p++) {
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
        unsigned char c = (unsigned char)*p;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            *p = '_';
            bits |= 2;
        }
    }
    if (nom[0] == '_') {
        nom[0] = '0';
        bits |= 4;
    }
    return bits;
}

void FesNomClassicDeLlarg(char *out, const char *nom)
{
    char text[MIDA_NOM_CAMP_BDXP];
    CopiaCadenaAcotada(text, nom, sizeof text);
    FesNomCampClassic(text);
    text[MAX_LONG_NOM_CAMP_CLASSIC] = '\0';
    CopiaCadenaAcotada(out, text, MIDA_NOM_CAMP_CLASSIC);
}

uint8_t DonaLongitudNomLlarg(const CAMP_BDXP *camp) { return camp->reserved_2[11]; }

uint8_t DesaLongitudNomLlarg(CAMP_BDXP *camp)
{
    size_t l = strlen(camp->NomCamp);
    camp->reserved_2[11] = (uint8_t)(l > MAX_LONG_NOM_CAMP ? MAX_LONG_NOM_CAMP : l);
    return camp->reserved_2[11];
}

uint32_t DonaOffsetNomLlarg(const CAMP_BDXP *camp) { return octets::U32(&camp->reserved_2[7]); }
void EsborraOffsetNomLlarg(CAMP_BDXP *camp) { memset(&camp->reserved_2[7], 0, 4); }
void EsborraLongitudNomLlarg(CAMP_BDXP *camp) { camp->reserved_2[11] = 0; }
uint32_t DonaAmpladaEstesaCamp(const CAMP_BDXP *camp) { return octets::U32(&camp->reserved_2[3]); }

uint32_t CalculaOffsetPrimerRegistre(BDXP *bd_xp)
{
    if (!bd_xp) return 0;
    uint64_t offset = 32ull * bd_xp->ncamps + 33;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (ClassificaNomCamp(bd_xp->Camp[i].NomCamp) == 2) {
            CAMP_BDXP *c = &bd_xp->Camp[i];
            c->reserved_2[11] = (uint8_t)NomLlargDBF(bd_xp, c).size();
            offset += c->reserved_2[11];
        }
    return (uint32_t)std::min<uint64_t>(offset, UINT32_MAX);
}

// ---- Code pages --------------------------------------------------------------------------------------------

uint8_t DonaLanguageDriverDeCPG(const char *nom_fitxer_dbf)
{
    char cpg[MAX_PATH];
    TreuExtensio(cpg, sizeof cpg - 4, nom_fitxer_dbf);
    ConcatenaCadenaAcotada(cpg, ".cpg", sizeof cpg);
    FILE *f = ObreFitxer(cpg, "rb");
    if (!f) return 0;
    char linia[512];
    size_t n = fread(linia, 1, sizeof linia - 1, f);
    fclose(f);
    linia[n] = '\0';
    linia[strcspn(linia, "\r\n")] = '\0';
    TreuBlancsExtrems(linia);
    if (CercaSubcadenaSenseMajuscules(linia, "UTF-8") || CercaSubcadenaSenseMajuscules(linia, "UTF8")) return 0xFF;
    if (CercaSubcadenaSenseMajuscules(linia, "ISO-8859-1")) return 88;
    return DonaLanguageDriverDeNomCPG(linia);
}

uint8_t DonaLanguageDriverDBFPerDefecte(void)
{
    return DonaLanguageDriverDeJocCarac(FitxersDBFEn1252 ? JOC_CARAC_ANSI1252 : JOC_CARAC_OEM850);
}

uint8_t LlegeixLanguageDriverDBF(FILE *f, const char *nom_fitxer)
{
    uint8_t byte = 0;
    if (fseek(f, 29, SEEK_SET) != 0 || fread(&byte, 1, 1, f) != 1) {
        if (nom_fitxer) MostraMissatgeErrorId(20, nom_fitxer);
        return 0;
    }
    if (byte == 0 && nom_fitxer) byte = DonaLanguageDriverDeCPG(nom_fitxer);
    return byte;
}

uint8_t LlegeixLanguageDriverDBFMemoria(FITXER_MEMORIA *fm, const char *nom_fitxer)
{
    uint8_t byte = 0;
    if (PosicionaFitxerMemoria(fm, 29, SEEK_SET) != 0 || LlegeixFitxerMemoria(&byte, 1, 1, fm) != 1) {
        if (nom_fitxer) MostraMissatgeErrorId(20, nom_fitxer);
        return 0;
    }
    if (byte == 0 && nom_fitxer) byte = DonaLanguageDriverDeCPG(nom_fitxer);
    return byte;
}

uint8_t LlegeixLanguageDriverFitxerDBF(const char *nom_fitxer, int avisa)
{
    uint8_t byte = 0;
    FILE *f = ObreFitxer(nom_fitxer, "rb");
    if (!f) {
        if (avisa) MostraMissatgeErrorId(3, nom_fitxer);
    } else {
        if (fseek(f, 29, SEEK_SET) != 0 || fread(&byte, 1, 1, f) != 1) byte = 0;
        fclose(f);
    }
    if (byte == 0) byte = DonaLanguageDriverDeCPG(nom_fitxer);
    return byte;
}

// ---- Reading a header --------------------------------------------------------------------------------------

namespace {

// The header and descriptors of the file being read, read on demand and kept in memory.
struct LectorCapcalera {
    FILE *f;
    uint64_t mida;
    std::vector<uint8_t> bytes; // bytes [0, bytes.size()) of the file
    uint64_t posicio = 0;       // where the stream stands: a read that goes on from there needs no seek

    // Makes bytes [0, fins) available; false when the file is shorter.
    bool Assegura(uint64_t fins)
    {
        if (fins <= bytes.size()) return true;
        if (fins > mida) return false;
        size_t abans = bytes.size();
        size_t nou = (size_t)std::max<uint64_t>(fins, std::min<uint64_t>(mida, std::max<uint64_t>(abans * 2, 65536)));
        bytes.resize(nou);
        if ((posicio != abans && _fseeki64(f, (int64_t)abans, SEEK_SET) != 0) ||
            fread(bytes.data() + abans, 1, nou - abans, f) != nou - abans) {
            bytes.resize(abans);
            posicio = UINT64_MAX;
            return false;
        }
        posicio = nou;
        return true;
    }
};

uint64_t AmpladaDescriptor(const uint8_t *d)
{
    return d[16] ? d[16] : octets::U32(d + 21);
}

// The table's name with ".dbf" in place of an extension ".dbf" or ".rel", or added to any other.
void NomFitxerDBF(char *nom, size_t mida, const char *nom_fitxer)
{
    CopiaCadenaAcotada(nom, nom_fitxer ? nom_fitxer : "", mida);
    char extensio[MAX_PATH];
    DonaExtensioFitxer(extensio, sizeof extensio, nom);
    if (_stricmp(extensio, "dbf") == 0 || _stricmp(extensio, "rel") == 0) {
        char sense[MAX_PATH];
        TreuExtensio(sense, sizeof sense, nom);
        CopiaCadenaAcotada(nom, sense, mida);
    }
    ConcatenaCadenaAcotada(nom, ".dbf", mida);
}

// The fixed 32 bytes of the header into the descriptor, its code page from the ".cpg" file where the header
// names none. Whether the header is the extended one.
bool LlegeixCapcaleraFixa(BDXP *bd_xp, const uint8_t *h)
{
    bd_xp->versio = h[0];
    bd_xp->any = (uint16_t)(h[1] + 1900);
    bd_xp->mes = h[2];
    bd_xp->dia = h[3];
    bd_xp->nRegistres = octets::U32(h + 4);
    uint32_t capcalera_baixa = octets::U16(h + 8), registre_baix = octets::U16(h + 10);
    memcpy(bd_xp->reserved_1, h + 12, 2);
    bd_xp->transaction_flag = h[14];
    bd_xp->encryption_flag = h[15];
    memcpy(bd_xp->dbf_on_a_LAN, h + 16, 12);
    bd_xp->MDX_flag = h[28];
    bd_xp->CharSet = h[29];
    memcpy(bd_xp->reserved_2, h + 30, 2);
    if (bd_xp->CharSet == 0) {
        bd_xp->CharSet = DonaLanguageDriverDeCPG(bd_xp->NomFitxer);
        if (bd_xp->CharSet == 0xFF) bd_xp->EsUTF8 = 1;
    }
    const bool estesa = bd_xp->versio == VERSIO_DBF_ESTESA;
    if (estesa) {
        bd_xp->OffsetPrimerRegistre = capcalera_baixa + octets::U16(bd_xp->reserved_2) * 65536u;
        bd_xp->BytesPerRegistre = registre_baix + octets::U16(bd_xp->reserved_1) * 65536u;
    } else {
        bd_xp->OffsetPrimerRegistre = capcalera_baixa;
        bd_xp->BytesPerRegistre = registre_baix;
    }
    return estesa;
}

// The count of descriptors whose widths fill the record length; false when the file is cut inside them.
// Every field is at least one byte wide, so more descriptors than bytes per record cannot fit. The
// terminator ends the descriptors: a record longer than its fields makes no fields of the bytes that follow
// it. So does the header length, which lies inside the file: past it are the records, whose bytes would
// make the table read or not by what they hold (a table refused once a record was deleted).
bool CompteDescriptorsPerAmplades(LectorCapcalera *lector, const BDXP *bd_xp, uint32_t *n)
{
    *n = 0;
    if (lector->mida <= 33) return true;
    uint64_t suma = 0;
    while (1 + suma < bd_xp->BytesPerRegistre && *n < kMaxCampsCapcaDBF && *n < bd_xp->BytesPerRegistre) {
        if (32 + 32ull * (*n + 1) > bd_xp->OffsetPrimerRegistre) break;
        if (!lector->Assegura(32 + 32ull * (*n + 1))) return false;
        if (lector->bytes[32 + 32ull * *n] == 0x0D) break;
        suma += AmpladaDescriptor(lector->bytes.data() + 32 + 32ull * *n);
        ++*n;
    }
    return true;
}

// The count of descriptors that the header length makes room for; false when they are not in the file.
bool CompteDescriptorsPerCapcalera(LectorCapcalera *lector, const BDXP *bd_xp, bool estesa, uint32_t *n)
{
    uint64_t l = bd_xp->OffsetPrimerRegistre;
    if (!estesa && l >= 33) l -= (l - 1) % 32;
    const uint64_t n2 = l >= 33 ? (l - 33) / 32 : 0;
    // The descriptors must be in the file before any record is sized by their count.
    if (n2 > kMaxCampsCapcaDBF || 32 + 32 * n2 > lector->mida || !lector->Assegura(32 + 32 * n2)) return false;
    *n = (uint32_t)n2;
    return true;
}

// What reading the field descriptors gave.
enum class DescriptorsDBF {
    Caben,        // the fields fit the record length
    NoCaben,      // they are longer than a record
    Malmesos,     // a field of no bytes (the detail says which)
    SenseMemoria, // the fields could not be allocated (reported)
};

// The first n field descriptors into the descriptor's fields, allocated anew.
DescriptorsDBF LlegeixDescriptorsCamps(const LectorCapcalera &lector, BDXP *bd_xp, uint32_t n, bool estesa,
                                       std::string *detall)
{
    AlliberaCampsBDXP(bd_xp);
    if (n) {
        bd_xp->Camp = ReservaCampsBDXP(n);
        if (!bd_xp->Camp) return DescriptorsDBF::SenseMemoria;
    }
    bd_xp->ncamps = n;
    int codi = DonaJocCaracBDXP(bd_xp);
    uint64_t acumulat = 1;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *d = lector.bytes.data() + 32 + 32ull * i;
        CAMP_BDXP *c = &bd_xp->Camp[i];
        memcpy(c->NomCamp, d, 11);
        c->NomCamp[11] = '\0';
        GanxoDBFAANSI(c->NomCamp, codi);
        c->NomCamp[MAX_LONG_NOM_CAMP_CLASSIC] = '\0';
        c->tipus = d[11] == 'F' ? 'N' : (char)d[11];
        memcpy(c->reserved_1, d + 12, 4);
        c->decimals = d[17];
        memcpy(c->reserved_2, d + 18, 13);
        c->MDX_camp = d[31];
        if (d[16]) {
            c->BytesPerCamp = d[16];
        } else if (estesa && c->tipus == 'C' && octets::U32(d + 21)) {
            c->BytesPerCamp = octets::U32(d + 21);
        } else if (estesa && c->tipus == 'C') {
            // A field of no bytes holds nothing, and no classical table could carry it on.
            *detall = FormataText(" Zero length field in extended DBF (field %u, %s)", i + 1, c->NomCamp);
            return DescriptorsDBF::Malmesos;
        } else {
            *detall = estesa
                ? FormataText(" Zero length field in extended DBF for non-extended field (field %u, %s)", i + 1, c->NomCamp)
                : FormataText(" Zero length field in classical DBF (field %u, %s)", i + 1, c->NomCamp);
            return DescriptorsDBF::Malmesos;
        }
        c->BytesAcumulats = (uint32_t)std::min<uint64_t>(acumulat, UINT32_MAX);
        acumulat += c->BytesPerCamp;
        c->TractamentVariable = (uint8_t)TractamentVariablePerDefecte(c->tipus);
        if (c->TractamentVariable == TRACTAMENT_VARIABLE_QC) strcpy(c->unitats, "?");
    }
    const bool caben = n ? acumulat <= bd_xp->BytesPerRegistre : bd_xp->BytesPerRegistre == 0;
    return caben ? DescriptorsDBF::Caben : DescriptorsDBF::NoCaben;
}

// The fields' long names, kept past the descriptors where the header is longer than a classical one; the
// classical names kept beside them. False when the file is cut inside them.
bool LlegeixNomsLlargsCamps(LectorCapcalera *lector, BDXP *bd_xp)
{
    const uint64_t classica = 32ull * bd_xp->ncamps + 33;
    const bool llargs = bd_xp->OffsetPrimerRegistre != classica;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        uint8_t l = c->reserved_2[11];
        uint32_t o = octets::U32(&c->reserved_2[7]);
        if (llargs && l >= 1 && l <= MAX_LONG_NOM_CAMP && o >= classica && o < bd_xp->OffsetPrimerRegistre) {
            if (!lector->Assegura((uint64_t)o + l)) return false;
            CopiaCadenaAcotada(c->NomCampClassic, c->NomCamp, sizeof c->NomCampClassic);
            memcpy(c->NomCamp, lector->bytes.data() + o, l);
            c->NomCamp[l] = '\0';
            GanxoDBFAANSI(c->NomCamp, DonaJocCaracBDXP(bd_xp));
        } else {
            CopiaCadenaAcotada(c->NomCampClassic, c->NomCamp, sizeof c->NomCampClassic);
            GanxoMajuscules(c->NomCampClassic);
        }
    }
    return true;
}

// What the opening of the file saw of it: its size (-1 unknown), date and attributes, and whether it is a link.
struct EstatObertura {
    bool amb_estat = false;
    int64_t mida = -1;
    FILETIME data{};
    DWORD atributs = 0;
    bool enllac = true;
};

// The rest of a descriptor read from its header: the fields' default handling, the REL's descriptions when
// asked, the file's state and the access mode.
void CompletaBDXPLlegit(BDXP *bd_xp, int amb_rel, const EstatObertura &e)
{
    bd_xp->CampQueTeFitxerObert = -1;
    bd_xp->IdEntitat = -1;
    bd_xp->IdGrafic = bd_xp->ncamps;
    bd_xp->CampRelacional = bd_xp->ncamps;
    if (amb_rel) LlegeixDescripcionsCampsREL(bd_xp);
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        c->AmpleDesitjat = c->AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(c);
    }
    // A plain file's state is what its opening saw, which a search would give again; a link is searched for,
    // as its own look may be what is asked.
    if (e.amb_estat && !e.enllac) EstatFitxerObert(&bd_xp->EstatFitxer, e.data, e.atributs, uint64_t(e.mida));
    else DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 1);
    // The size read from the file just opened chooses the access mode: the file is not opened again for it.
    if (e.mida >= 0) EstableixModeAccesBDXPDeMida(bd_xp, e.mida);
    else EstableixModeAccesBDXP(bd_xp);
}

} // namespace

BDXP *LlegeixCapcaleraBDXP(const char *nom_fitxer, int amb_rel)
{
    BDXP *bd_xp = (BDXP *)calloc(1, sizeof(BDXP));
    if (!bd_xp) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    char nom[MAX_PATH];
    NomFitxerDBF(nom, sizeof nom, nom_fitxer);
    if (!nom_fitxer || !nom_fitxer[0] || !DonaCamiAbsolut(bd_xp->NomFitxer, nom)) {
        MostraMissatgeErrorId(41, nom_fitxer ? nom_fitxer : "");
        free(bd_xp);
        return nullptr;
    }
    strcpy(bd_xp->ModeLectura, "rb");
    FILE *f = ObreFitxer(bd_xp->NomFitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, bd_xp->NomFitxer);
        free(bd_xp);
        return nullptr;
    }
    // The size the opening has just read from the file, or else asked of the open file.
    EstatObertura estat;
    estat.amb_estat = compat::OpenedStatus(f, &estat.data, &estat.mida, nullptr, &estat.atributs, &estat.enllac);
    if (!estat.amb_estat) estat.mida = DonaMidaFitxerObert(f);
    // The header is read in large blocks straight into memory: a stream buffer would ask for the file's
    // status again to size itself.
    setvbuf(f, nullptr, _IONBF, 0);
    LectorCapcalera lector{f, estat.mida > 0 ? (uint64_t)estat.mida : 0, {}};
    auto refusa = [&]() -> BDXP * {
        fclose(f);
        AlliberaCampsBDXP(bd_xp);
        free(bd_xp);
        return nullptr;
    };
    auto falla = [&](const char *afegit) -> BDXP * {
        MostraFormatIncorrecte(bd_xp->NomFitxer, afegit);
        return refusa();
    };
    if (!lector.Assegura(32)) return falla("");
    const bool estesa = LlegeixCapcaleraFixa(bd_xp, lector.bytes.data());

    // Every record holds at least its flag byte: records of no length cannot be counted against the file.
    if (bd_xp->BytesPerRegistre == 0 && bd_xp->nRegistres > 0) return falla("");
    // The header, descriptors included, lies inside the file: a shorter file was cut inside them. Nor can
    // the records begin inside its fixed 32 bytes: a record written there would overwrite the header.
    if (bd_xp->OffsetPrimerRegistre > lector.mida || bd_xp->OffsetPrimerRegistre < 32) return falla("");

    // The descriptors counted by their widths first, and by the header length where those do not fit.
    uint32_t n = 0;
    if (!CompteDescriptorsPerAmplades(&lector, bd_xp, &n)) return falla("");
    for (int passada = 1; passada <= 2; passada++) {
        if (passada == 2 && !CompteDescriptorsPerCapcalera(&lector, bd_xp, estesa, &n)) return falla("");
        std::string detall;
        const DescriptorsDBF llegits = LlegeixDescriptorsCamps(lector, bd_xp, n, estesa, &detall);
        if (llegits == DescriptorsDBF::SenseMemoria) return refusa();
        if (llegits == DescriptorsDBF::Malmesos) return falla(detall.c_str());
        if (llegits == DescriptorsDBF::Caben) break;
        if (passada == 2) {
            MostraMissatgeErrorId(9289, nom_fitxer);
            // A record shorter than its fields would make every later cell read reach past the record:
            // such a table is refused. A table without fields reads nothing and stays open.
            if (n) return refusa();
        }
    }
    if (!LlegeixNomsLlargsCamps(&lector, bd_xp)) return falla("");

    fclose(f);
    // A table read whole with its header is kept for a later reader of the whole file (a packing's rewrite).
    if (estat.amb_estat && estat.mida >= 0 && lector.bytes.size() == uint64_t(estat.mida) && AmbitTextsFitxers::Obert())
        AmbitTextsFitxers::Guarda(bd_xp->NomFitxer, lector.bytes.data(), lector.bytes.size(), estat.data, estat.atributs);
    CompletaBDXPLlegit(bd_xp, amb_rel, estat);
    return bd_xp;
}

BDXP *LlegeixBDXPAmbREL(const char *nom_fitxer) { return LlegeixCapcaleraBDXP(nom_fitxer, 1); }

// ---- Preparing and writing a header ------------------------------------------------------------------------

void PreparaCapcaleraBDXP(BDXP *bd_xp)
{
    if (bd_xp->CharSet == 0) {
        bd_xp->CharSet = DonaLanguageDriverDeCPG(bd_xp->NomFitxer);
        if (bd_xp->CharSet == 0) bd_xp->CharSet = DonaLanguageDriverDBFPerDefecte();
    }
    uint64_t acumulat = 1;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        c->BytesAcumulats = (uint32_t)acumulat;
        acumulat += c->BytesPerCamp;
        if (c->TractamentVariable == 0) c->TractamentVariable = (uint8_t)TractamentVariablePerDefecte(c->tipus);
        if (c->AmpleDesitjat == 0) c->AmpleDesitjat = c->AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(c);
    }
    bd_xp->BytesPerRegistre = (uint32_t)std::min<uint64_t>(acumulat, UINT32_MAX);
    bd_xp->OffsetPrimerRegistre = CalculaOffsetPrimerRegistre(bd_xp);
    bool estesa = bd_xp->ncamps > MAX_CAMPS_DBF_CLASSIC;
    for (uint32_t i = 0; i < bd_xp->ncamps && !estesa; i++) {
        const CAMP_BDXP *c = &bd_xp->Camp[i];
        estesa = (c->tipus == 'C' && c->BytesPerCamp > MAX_AMPLADA_C_CLASSIC) || ClassificaNomCamp(c->NomCamp) == 2;
    }
    bd_xp->versio = estesa ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSIC;
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    bd_xp->any = (uint16_t)any;
    bd_xp->mes = (uint8_t)mes;
    bd_xp->dia = (uint8_t)dia;
}

namespace {

// The classical name of a long-named field, made unique among the names and classical names of the table.
void FesNomClassicUnic(BDXP *bd_xp, uint32_t index)
{
    CAMP_BDXP *camp = &bd_xp->Camp[index];
    char base[MIDA_NOM_CAMP_CLASSIC];
    FesNomClassicDeLlarg(base, camp->NomCamp);
    auto ocupat = [&](const char *text) {
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
            const CAMP_BDXP *c = &bd_xp->Camp[i];
            if (_stricmp(c->NomCamp, text) == 0) return true;
            if (i != index && _stricmp(c->NomCampClassic, text) == 0) return true;
        }
        return false;
    };
    if (!ocupat(base)) {
        strcpy(camp->NomCampClassic, base);
        return;
    }
    char candidat[MIDA_NOM_CAMP_CLASSIC];
    auto prova = [&](uint32_t n) {
        // The suffix always fits whole, over the end of the text when it must.
        char sufix[16];
        int ls = snprintf(sufix, sizeof sufix, "_%u", n);
        size_t lb = strlen(base), cap = ls >= MAX_LONG_NOM_CAMP_CLASSIC ? 0 : MAX_LONG_NOM_CAMP_CLASSIC - (size_t)ls;
        if (lb > cap) lb = cap;
        memcpy(candidat, base, lb);
        CopiaCadenaAcotada(candidat + lb, sufix, sizeof candidat - lb);
        return !ocupat(candidat);
    };
    bool trobat = prova(index);
    for (uint32_t n = 1; !trobat && n <= bd_xp->ncamps; n++) trobat = prova(n);
    CopiaCadenaAcotada(camp->NomCampClassic, candidat, sizeof camp->NomCampClassic);
}

bool EsModeEscriptura(const char *mode)
{
    return strcmp(mode, "r+b") == 0 || strcmp(mode, "wb") == 0 || strcmp(mode, "w+b") == 0 || strcmp(mode, "ab") == 0 ||
           strcmp(mode, "a+b") == 0;
}

// The whole header as bytes: header, descriptors, terminator and long names. False, reported, for a field
// name or width that cannot be written.
bool ComposaCapcalera(BDXP *bd_xp, std::vector<uint8_t> &out)
{
    uint8_t versio = bd_xp->versio;
    if (bd_xp->ncamps > MAX_CAMPS_DBF_CLASSIC) {
        versio = VERSIO_DBF_ESTESA;
    } else {
        if (versio == VERSIO_DBF_ESTESA) versio = VERSIO_DBF_CLASSIC;
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
            const CAMP_BDXP *c = &bd_xp->Camp[i];
            if ((c->tipus == 'C' && c->BytesPerCamp > MAX_AMPLADA_C_CLASSIC) || ClassificaNomCamp(c->NomCamp) == 2) {
                versio = VERSIO_DBF_ESTESA;
                break;
            }
        }
    }
    bd_xp->versio = versio;
    bool estesa = versio == VERSIO_DBF_ESTESA;
    int codi = DonaJocCaracBDXP(bd_xp);
    uint64_t comptador = 32ull * bd_xp->ncamps + 33;
    std::vector<uint8_t> descriptors((size_t)bd_xp->ncamps * 32 + 1, 0);
    std::string noms_llargs;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        uint8_t *d = descriptors.data() + 32ull * i;
        char nom[MIDA_NOM_CAMP_BDXP];
        int classe = ClassificaNomCamp(c->NomCamp);
        if (classe == 3) {
            ErrorInternCapcaDBF(6382);
            return false;
        }
        if (classe == 2) {
            // Two long names may give one classical text: a later field then gets a numbered one, so that
            // readers of the classical names see distinct fields.
            bool repetit = false;
            for (uint32_t k = 0; k < bd_xp->ncamps && !repetit; k++)
                repetit = k != i && (_stricmp(bd_xp->Camp[k].NomCamp, c->NomCampClassic) == 0 ||
                                     (k < i && _stricmp(bd_xp->Camp[k].NomCampClassic, c->NomCampClassic) == 0));
            if (!c->NomCampClassic[0] || repetit) FesNomClassicUnic(bd_xp, i);
            CopiaCadenaAcotada(nom, c->NomCampClassic, MIDA_NOM_CAMP_CLASSIC);
            std::string t = NomLlargDBF(bd_xp, c);
            uint8_t l = (uint8_t)t.size();
            c->reserved_2[11] = l;
            octets::PosaU32(&c->reserved_2[7], (uint32_t)comptador);
            comptador += l;
            noms_llargs += t;
        } else {
            CopiaCadenaAcotada(nom, c->NomCamp, MIDA_NOM_CAMP_CLASSIC);
            EsborraOffsetNomLlarg(c);
            EsborraLongitudNomLlarg(c);
        }
        GanxoANSIADBF(nom, codi);
        memcpy(d, nom, strnlen(nom, MAX_LONG_NOM_CAMP_CLASSIC));
        d[11] = (uint8_t)c->tipus;
        memcpy(d + 12, c->reserved_1, 4);
        bool c_estes = estesa && c->tipus == 'C';
        // Only an extended table's 'C' fields carry a width of more than the descriptor's one byte: any
        // other would be written cut to it, and no reader would find the records where they are.
        if (!c_estes && c->BytesPerCamp > 0xFF) {
            std::string text_tipus;
            switch (c->tipus) {
            case 'N':
            case 'F': text_tipus = TextMissatgeActual(9099); break;
            case 'C': text_tipus = TextMissatgeActual(9100); break;
            case 'D': text_tipus = TextMissatgeActual(9101); break;
            case 'L': text_tipus = TextMissatgeActual(9102); break;
            default: text_tipus = std::string(1, c->tipus);
            }
            MostraMissatgeErrorId(9098, text_tipus.c_str(), "255");
            return false;
        }
        d[16] = c_estes ? 0 : (uint8_t)c->BytesPerCamp;
        d[17] = (c->tipus == 'N' || c->tipus == 'F') ? c->decimals : 0;
        if (c_estes)
            octets::PosaU32(&c->reserved_2[3], c->BytesPerCamp);
        else
            memset(&c->reserved_2[3], 0, 4);
        memcpy(d + 18, c->reserved_2, 13);
        d[31] = c->MDX_camp;
    }
    descriptors.back() = 0x0D;
    if (comptador > UINT32_MAX) {
        MostraMissatgeErrorId(24);
        return false;
    }
    uint8_t h[32] = {0};
    h[0] = versio;
    h[1] = (uint8_t)((bd_xp->any - 1900) & 0xFF);
    h[2] = bd_xp->mes;
    h[3] = bd_xp->dia;
    octets::PosaU32(h + 4, bd_xp->nRegistres);
    uint32_t capcalera = (uint32_t)comptador;
    octets::PosaU16(h + 8, capcalera & 0xFFFF);
    if (estesa) {
        octets::PosaU32(h + 10, bd_xp->BytesPerRegistre);
        octets::PosaU16(h + 30, capcalera >> 16);
    } else {
        octets::PosaU16(h + 10, bd_xp->BytesPerRegistre & 0xFFFF);
        memcpy(h + 12, bd_xp->reserved_1, 2);
        memcpy(h + 30, bd_xp->reserved_2, 2);
    }
    h[14] = bd_xp->transaction_flag;
    h[15] = bd_xp->encryption_flag;
    memcpy(h + 16, bd_xp->dbf_on_a_LAN, 12);
    h[28] = bd_xp->MDX_flag;
    h[29] = bd_xp->CharSet;
    out.assign(h, h + 32);
    out.insert(out.end(), descriptors.begin(), descriptors.end());
    out.insert(out.end(), noms_llargs.begin(), noms_llargs.end());
    return true;
}

// Writes a new header in front of the records of the table's file, which start at `antiga`, into a file
// beside it, and puts that file in its place. The old file stays whole when anything fails.
bool ReescriuAmbRegistresDesplacats(BDXP *bd_xp, const std::vector<uint8_t> &capcalera, uint32_t antiga, int avisa)
{
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, bd_xp->NomFitxer);
    char *temporal = CreaNomFitxerUnic(carpeta, "TMP", "dbf", 4, 0);
    if (!temporal) {
        if (avisa) MostraMissatgeErrorId(42, bd_xp->NomFitxer);
        return false;
    }
    bool be = true;
    FILE *desti = ObreFitxer(temporal, "wb");
    if (!desti) be = false;
    if (be && fwrite(capcalera.data(), 1, capcalera.size(), desti) != capcalera.size()) be = false;
    if (be) {
        if (bd_xp->pfmBD) {
            FITXER_MEMORIA *fm = bd_xp->pfmBD;
            if (fm->mida > antiga && fwrite(fm->bloc + antiga, 1, fm->mida - antiga, desti) != fm->mida - antiga) be = false;
        } else {
            FILE *origen = bd_xp->pfBD ? bd_xp->pfBD : ObreFitxer(bd_xp->NomFitxer, "rb");
            if (!origen) {
                be = false;
            } else {
                std::vector<char> bloc(1 << 20);
                if (_fseeki64(origen, antiga, SEEK_SET) != 0) be = false;
                while (be) {
                    size_t n = fread(bloc.data(), 1, bloc.size(), origen);
                    if (n && fwrite(bloc.data(), 1, n, desti) != n) be = false;
                    if (n < bloc.size()) {
                        if (ferror(origen)) be = false;
                        break;
                    }
                }
                if (origen != bd_xp->pfBD) fclose(origen);
            }
        }
    }
    if (desti && fflush(desti) != 0) be = false;
    if (desti && fclose(desti) != 0) be = false;
    if (be) {
        DWORD atributs = GetFileAttributesA(bd_xp->NomFitxer);
        // The open stream or memory file would keep the old file: it is put on the new one.
        if (bd_xp->pfBD) {
            fclose(bd_xp->pfBD);
            bd_xp->pfBD = nullptr;
        }
        // A table of an edit in progress: its original bytes go to the edit's journal first.
        if (!AbansDeSubstituirDiariActiu(bd_xp->NomFitxer) || !MoveFileExA(temporal, bd_xp->NomFitxer, MOVEFILE_REPLACE_EXISTING)) {
            be = false;
        } else {
            DespresDeSubstituirDiariActiu(bd_xp->NomFitxer);
            if (atributs != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(bd_xp->NomFitxer, atributs);
        }
    }
    if (!be) {
        EsborraFitxer(temporal);
        if (avisa) MostraMissatgeErrorId(40, bd_xp->NomFitxer);
    }
    free(temporal);
    return be;
}

} // namespace

bool ComposaCapcaleraDBF(BDXP *bd_xp, std::vector<uint8_t> &out) { return ComposaCapcalera(bd_xp, out); }

int EscriuCapcaleraDBF(BDXP *bd_xp, int crea, int avisa)
{
    bool obert_aqui = false;
    char mode_anterior[4];
    CopiaCadenaAcotada(mode_anterior, bd_xp->ModeLectura, sizeof mode_anterior);
    if (EsFitxerBDXPObert(bd_xp)) {
        if (!EsModeEscriptura(bd_xp->ModeLectura)) {
            MostraMissatgeErrorId(481, FormataText("Previous ModeLectura=%s", bd_xp->ModeLectura).c_str());
            return 0;
        }
    } else {
        strcpy(bd_xp->ModeLectura, (crea == 1 || AccesFitxer(bd_xp->NomFitxer, 4) != 0) ? "wb" : "r+b");
        if (ObreFitxerBDXP_Avis(bd_xp, -1, avisa) != 0) {
            strcpy(bd_xp->ModeLectura, mode_anterior);
            return 0;
        }
        obert_aqui = true;
    }
    auto acaba = [&](int resultat) {
        if (obert_aqui) {
            if (bd_xp->pfmBD) {
                if (TancaFitxerMemoria(bd_xp->pfmBD) != 0) {
                    MostraMissatgeError((std::string(stb(0, 25, IDIOMA_ACTUAL)) + " FATC").c_str());
                    resultat = 0;
                }
                bd_xp->pfmBD = nullptr;
            }
            if (bd_xp->pfBD) {
                if (fclose(bd_xp->pfBD) != 0) {
                    MostraMissatgeError((std::string(stb(0, 25, IDIOMA_ACTUAL)) + " FATC").c_str());
                    resultat = 0;
                }
                bd_xp->pfBD = nullptr;
            }
            DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 1);
            if (mode_anterior[0] == 'w')
                strcpy(bd_xp->ModeLectura, "r+b");
            else
                strcpy(bd_xp->ModeLectura, mode_anterior);
            bd_xp->ModeAcces = MODE_ACCES_FLUX;
        }
        return resultat;
    };

    std::vector<uint8_t> capcalera;
    if (!ComposaCapcalera(bd_xp, capcalera)) return acaba(0);
    uint32_t nova = (uint32_t)capcalera.size();
    uint32_t antiga = bd_xp->OffsetPrimerRegistre;

    // Records lie after the old header when the file holds bytes beyond it.
    uint64_t mida_fitxer = 0;
    if (bd_xp->pfmBD)
        mida_fitxer = bd_xp->pfmBD->mida;
    else if (bd_xp->pfBD) {
        int64_t m = DonaMidaFitxerObert(bd_xp->pfBD);
        mida_fitxer = m > 0 ? (uint64_t)m : 0;
    }
    bool desplaca = antiga != nova && mida_fitxer > antiga && antiga != 0;
    if (desplaca) {
        bool memoria = bd_xp->pfmBD != nullptr;
        if (memoria) {
            // The memory file is written whole beside the table and taken as the table; only then is the
            // content in memory moved to match it.
            if (!ReescriuAmbRegistresDesplacats(bd_xp, capcalera, antiga, avisa)) return acaba(0);
            FITXER_MEMORIA *fm = bd_xp->pfmBD;
            if (DesplacaRestaFitxerMemoria(fm, nova, antiga, bd_xp->NomFitxer) != 0 ||
                PosicionaFitxerMemoria(fm, 0, SEEK_SET) != 0 ||
                EscriuFitxerMemoria(capcalera.data(), 1, capcalera.size(), fm) != capcalera.size()) {
                // The disk holds the new table; the memory copy is dropped rather than written back.
                fm->modificat = 0;
                TancaFitxerMemoria(fm);
                bd_xp->pfmBD = nullptr;
                return acaba(0);
            }
            if (fm->fitxer) fclose(fm->fitxer);
            fm->fitxer = ObreFitxer(bd_xp->NomFitxer, "r+b");
            fm->modificat = 0;
            fm->mida_inicial = fm->mida;
        } else {
            if (!ReescriuAmbRegistresDesplacats(bd_xp, capcalera, antiga, avisa)) return acaba(0);
            char mode[4];
            CopiaCadenaAcotada(mode, bd_xp->ModeLectura, sizeof mode);
            if (mode[0] == 'w') strcpy(mode, "r+b");
            if (!bd_xp->pfBD) bd_xp->pfBD = ObreFitxer(bd_xp->NomFitxer, mode);
            if (!bd_xp->pfBD) {
                if (avisa) MostraMissatgeErrorId(3, bd_xp->NomFitxer);
                return acaba(0);
            }
            _fseeki64(bd_xp->pfBD, nova, SEEK_SET);
        }
        bd_xp->OffsetPrimerRegistre = nova;
        return acaba(1);
    }
    if (PosicionaFitxerBDXP(bd_xp, 0) != 0 || EscriuFitxerBDXP(bd_xp, capcalera.data(), capcalera.size()) != capcalera.size()) {
        if (avisa) MostraMissatgeErrorId(40, bd_xp->NomFitxer);
        return acaba(0);
    }
    bd_xp->OffsetPrimerRegistre = nova;
    return acaba(1);
}

int CreaDBFDeBDXP(BDXP *bd_xp, const char *nom_fitxer, int avisa)
{
    PreparaCapcaleraBDXP(bd_xp);
    if (nom_fitxer) CopiaCadenaAcotada(bd_xp->NomFitxer, nom_fitxer, sizeof bd_xp->NomFitxer);
    return EscriuCapcaleraDBF(bd_xp, 1, avisa);
}

// ---- Single counts -----------------------------------------------------------------------------------------

namespace {

// Runs an update on the table's file, opening it for the call when it is closed.
template <typename F> bool AmbFitxerObert(BDXP *bd_xp, bool *obert, F escriu)
{
    *obert = false;
    if (!EsFitxerBDXPObert(bd_xp)) {
        if (ObreFitxerBDXP(bd_xp, -1) != 0) return false;
        *obert = true;
    }
    bool be = escriu();
    if (*obert) TancaFitxerBDXP(bd_xp, -1);
    return be;
}

bool EscriuACapcaDBF(BDXP *bd_xp, uint64_t posicio, const uint8_t *bytes, size_t n)
{
    return PosicionaFitxerBDXP(bd_xp, posicio) == 0 && EscriuFitxerBDXP(bd_xp, bytes, n) == n;
}

} // namespace

int DesaNRegistresBDXP(BDXP *bd_xp)
{
    uint8_t b[4];
    octets::PosaU32(b, bd_xp->nRegistres);
    bool obert;
    bool be = AmbFitxerObert(bd_xp, &obert, [&] { return EscriuACapcaDBF(bd_xp, 4, b, 4); });
    if (!be) MostraMissatgeErrorId(9075, bd_xp->NomFitxer);
    return be ? 1 : 0;
}

bool DesaBytesPerRegistreBDXP(BDXP *bd_xp)
{
    uint8_t b[4];
    octets::PosaU32(b, bd_xp->BytesPerRegistre);
    size_t n = bd_xp->versio == VERSIO_DBF_ESTESA ? 4 : 2;
    bool obert = false;
    if (!EsFitxerBDXPObert(bd_xp)) {
        if (ObreFitxerBDXP(bd_xp, -1) != 0) {
            MostraMissatgeErrorId(3, bd_xp->NomFitxer);
            return false;
        }
        obert = true;
    }
    bool be = EscriuACapcaDBF(bd_xp, 10, b, n);
    if (obert) TancaFitxerBDXP(bd_xp, -1);
    if (!be) MostraMissatgeErrorId(40, bd_xp->NomFitxer);
    return be;
}

bool DesaDataActualitzacioBDXP(BDXP *bd_xp)
{
    uint8_t b[3] = {(uint8_t)((bd_xp->any - 1900) & 0xFF), bd_xp->mes, bd_xp->dia};
    bool obert;
    bool be = AmbFitxerObert(bd_xp, &obert, [&] { return EscriuACapcaDBF(bd_xp, 1, b, 3); });
    if (!be) MostraMissatgeErrorId(391);
    return be;
}

namespace {

bool LlegeixBytesDBF(const char *nom_fitxer, uint8_t *capcalera, size_t n)
{
    char nom[MAX_PATH];
    CopiaCadenaAcotada(nom, nom_fitxer, sizeof nom - 4);
    AfegeixExtensioSiCal(nom, "dbf");
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return false;
    }
    bool be = fread(capcalera, 1, n, f) == n;
    fclose(f);
    if (!be) MostraMissatgeErrorId(20, nom);
    return be;
}

} // namespace

uint32_t LlegeixNRegistresDBF(const char *nom_fitxer)
{
    uint8_t h[8];
    return LlegeixBytesDBF(nom_fitxer, h, 8) ? octets::U32(h + 4) : 0;
}

uint32_t LlegeixBytesPerRegistreDBF(const char *nom_fitxer)
{
    uint8_t h[14];
    if (!LlegeixBytesDBF(nom_fitxer, h, 14)) return 0;
    return h[0] == VERSIO_DBF_ESTESA ? octets::U32(h + 10) : octets::U16(h + 10);
}

int DonaJocCaracDeByteDBF(uint8_t driver) { return DonaJocCaracDeLanguageDriverDBF(driver, JocCaracTaulesSenseMarca); }

int DonaJocCaracBDXP(const BDXP *bd_xp) { return DonaJocCaracDeByteDBF(bd_xp->CharSet); }
