// Reference-system identifiers: the forms of a system's name and the conversions between them. See
// ids_sr.h.
#include "refsys/ids_sr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "refsys/cataleg_sr.h"
#include "refsys/unitats_sr.h"

// Translates the name of a reference system between its written forms (short official identifier,
// URN, web address, bracketed text, catalogue identifier) and gathers official identifiers from
// the catalogue into owned lists. The conversions rewrite the caller's buffer and give 1, or give
// 0 and leave it as it was; the summary and list builders do the opposite and give 0 for success.
// Forms that cannot be parsed directly go through ConverteixAIdGeodes to a catalogue identifier,
// and from there DonaIdOficialDeIdGeodes looks up an official one. Catalogue tables are shared
// state and are opened before they are read. The last functions classify systems by fixed names,
// without the catalogue.
char HostDefinicionsCRS[128] = "www.opengis.net";

namespace {

const char kCamiEPSG[] = "/def/crs/EPSG/0/";
const char kCamiCRS84[] = "/def/crs/OGC/1.3/CRS84";

// A null counts as an empty text, so two nulls are equal and a null never equals a real name.
bool IgualsIdsSr(const char *a, const char *b) { return lstrcmpiA(a ? a : "", b ? b : "") == 0; }

bool ComencaAmb(const char *text, const char *prefix) { return text && IgualsSenseMajusculesN(text, prefix, strlen(prefix)); }

bool Conte(const char *text, const char *sought) { return text && CercaSubcadenaSenseMajuscules(text, sought); }

// Writes a result back: at most size - 1 characters and an end.
int Escriu(char *id, size_t size, const std::string &valor)
{
    // The value is already a separate string, so callers may build it from the very text in id
    // that is overwritten here. The result is 1 whatever the length, which lets them return it as
    // their own success.
    CopiaCadenaAcotada(id, valor.c_str(), size);
    return 1;
}

std::string TreuBlancs(std::string s)
{
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) return std::string();
    size_t j = s.find_last_not_of(" \t");
    return s.substr(i, j - i + 1);
}

// The identifier as a work text of at most 79 characters.
std::string Copia79(const char *id)
{
    std::string s(id ? id : "");
    // 79 characters and the end fill the 80-byte work buffers of the converters exactly.
    if (s.size() > 79) s.resize(79);
    return s;
}

// The hosts an input address may name.
bool HostAcceptat(const std::string &host)
{
    // The configured host is accepted next to the two standard ones, so addresses with the
    // standard hosts are still read after HostDefinicionsCRS is changed.
    return IgualsIdsSr(host.c_str(), HostDefinicionsCRS) || IgualsIdsSr(host.c_str(), "www.opengis.net") ||
           IgualsIdsSr(host.c_str(), "opengis.net");
}

// Splits "http://HOST/PATH" or "https://HOST/PATH"; false for another scheme or without a path.
bool PartsAdreca(const char *text, std::string *host, std::string *cami)
{
    const char *p;
    if (ComencaAmb(text, "http://")) p = text + 7;
    else if (ComencaAmb(text, "https://")) p = text + 8;
    else return false;
    const char *barra = strchr(p, '/');
    if (!barra) return false;
    // The host stops before the slash and the path keeps it, so the path can be compared directly
    // with kCamiEPSG and kCamiCRS84, which also start with one.
    host->assign(p, size_t(barra - p));
    *cami = barra;
    return true;
}

} // namespace

// Cuts the identifier at its first hyphen and trims the blanks left before it: "EPSG:23031 - b"
// becomes "EPSG:23031". Gives 0 when there is no hyphen, which for most callers is no failure.
int TreuSufixIdOficial(char *id)
{
    if (!id) return 0;
    char *guio = strchr(id, '-');
    if (!guio) return 0;
    *guio = 0;
    TreuBlancsFinals(id);
    return 1;
}

// Takes the URN apart field by field. For "urn:ogc:def:crs:EPSG::23031" the type is "crs", the
// authority "EPSG", the version empty and the code "23031", which gives "EPSG:23031". The parts
// are cut from a copy, so a refusal at any point leaves id intact.
int ConverteixURNAIdOficial(char *id, size_t size)
{
    // The prefix has 12 characters and the type "crs" 3 more, so anything under 15 cannot be a URN
    // of this kind.
    if (!id || strlen(id) < 15 || !ComencaAmb(id, "urn:ogc:def:")) return 0;
    std::string resta(id + strlen("urn:ogc:def:"));
    size_t p = resta.find(':');
    if (p == std::string::npos) return 0;
    std::string tipus = resta.substr(0, p);
    resta.erase(0, p + 1);
    if (tipus.size() != 3 || !IgualsIdsSr(tipus.c_str(), "crs")) return 0;
    p = resta.find(':');
    // No accepted authority is longer than the four letters of "EPSG".
    if (p == std::string::npos || p > 4) return 0;
    std::string autoritat = resta.substr(0, p);
    resta.erase(0, p + 1);
    // The version may be empty and is ignored.
    p = resta.find(':');
    if (p == std::string::npos) return 0;
    std::string codi = resta.substr(p + 1);
    if (IgualsIdsSr(autoritat.c_str(), "OGC")) {
        // The OGC code repeats the authority of the short form: "CRS84" loses its "CRS" so that
        // the result is "CRS:84" and not "CRS:CRS84".
        for (size_t q; (q = codi.find("CRS")) != std::string::npos;) codi.erase(q, 3);
        return Escriu(id, size, "CRS:" + codi);
    }
    if (IgualsIdsSr(autoritat.c_str(), "EPSG")) return Escriu(id, size, "EPSG:" + codi);
    return 0;
}

int ConverteixIdOficialAURN(char *id, size_t size)
{
    if (!id) return 0;
    const char *dos_punts = strchr(id, ':');
    if (!dos_punts) return 0;
    std::string autoritat(id, size_t(dos_punts - id));
    // The two colons together leave the version field empty, which ConverteixURNAIdOficial expects
    // to find and skips.
    if (IgualsIdsSr(autoritat.c_str(), "EPSG")) return Escriu(id, size, std::string("urn:ogc:def:crs:EPSG::") + (dos_punts + 1));
    if (IgualsIdsSr(autoritat.c_str(), "CRS")) {
        // The OGC code is the whole identifier without its colons: "CRS:84" gives "CRS84" and the
        // URN ends in "OGC:1.3:CRS84".
        std::string codi;
        for (const char *c = id; *c; c++)
            if (*c != ':') codi += *c;
        return Escriu(id, size, "urn:ogc:def:crs:OGC:1.3:" + codi);
    }
    return 0;
}

// Addresses are solved by their text alone. With ID_GEODES_ACCEPTA_CATALEG, whatever is not a
// recognised address is then tried as an official or catalogue identifier through the tables;
// without that flag it gives 0.
int ConverteixURLAIdOficial(char *id, size_t size, int flags)
{
    if (!id) return 0;
    std::string host, cami;
    if (PartsAdreca(id, &host, &cami) && HostAcceptat(host)) {
        if (IgualsIdsSr(cami.c_str(), kCamiCRS84)) return Escriu(id, size, "CRS:84");
        size_t n = strlen(kCamiEPSG);
        if (cami.size() > n && IgualsSenseMajusculesN(cami.c_str(), kCamiEPSG, n)) {
            std::string digits;
            // The code is the run of digits right after the fixed path, and what follows it is
            // dropped. The cast is needed because isdigit is undefined for negative char values.
            // An address with no digit there fails at once, without trying the catalogue.
            for (size_t i = n; i < cami.size() && isdigit((unsigned char)cami[i]); i++) digits += cami[i];
            if (digits.empty()) return 0;
            return Escriu(id, size, "EPSG:" + digits);
        }
    }
    if (!(flags & ID_GEODES_ACCEPTA_CATALEG)) return 0;
    std::string entrada = Copia79(id);
    char treball[80];
    CopiaCadenaAcotada(treball, entrada.c_str(), sizeof treball);
    // A text that is no official identifier goes on as it is: it may be a catalogue identifier.
    ConverteixAIdGeodes(treball, sizeof treball, nullptr, 0);
    // The geographic WGS84 system is named CRS:84, except when the input was itself an EPSG
    // identifier: that one goes on to the lookup below and stays in the EPSG family.
    if (IgualsIdsSr(treball, "lat/long-WGS84") && !ComencaAmb(entrada.c_str(), "EPSG:")) return Escriu(id, size, "CRS:84");
    if (!DonaIdOficialDeIdGeodes(treball, sizeof treball, "EPSG:")) return 0;
    return Escriu(id, size, treball);
}

// An EPSG identifier or CRS:84 becomes an address without reading the catalogue; any other text is
// first resolved to a catalogue system and then to its EPSG code. The host written is the
// configured one.
int ConverteixIdAURL(char *id, size_t size)
{
    if (!id) return 0;
    std::string entrada = Copia79(id);
    const std::string base = std::string("http://") + HostDefinicionsCRS;
    if (ComencaAmb(entrada.c_str(), "EPSG:")) {
        std::string codi = entrada.substr(entrada.find(':') + 1);
        // The address carries the bare code, so a hyphen suffix and the blanks before it go:
        // "EPSG:23031-2" ends in "23031". If only blanks remain, the code becomes empty.
        size_t guio = codi.find('-');
        if (guio != std::string::npos) codi.resize(guio);
        size_t fi = codi.find_last_not_of(" \t");
        codi.resize(fi == std::string::npos ? 0 : fi + 1);
        return Escriu(id, size, base + kCamiEPSG + codi);
    }
    if (IgualsIdsSr(entrada.c_str(), "CRS:84")) return Escriu(id, size, base + kCamiCRS84);
    char treball[80];
    CopiaCadenaAcotada(treball, entrada.c_str(), sizeof treball);
    ConverteixAIdGeodes(treball, sizeof treball, nullptr, 0);
    if (IgualsIdsSr(treball, "lat/long-WGS84")) return Escriu(id, size, base + kCamiCRS84);
    if (!DonaCodiEPSGDeIdGeodes(treball, sizeof treball)) return 0;
    // The colon is sure to be there: the lookup accepts only texts that begin with "EPSG:", and
    // the suffix is cut at a hyphen, which can only come after it.
    return Escriu(id, size, base + kCamiEPSG + (strchr(treball, ':') + 1));
}

int ConverteixIdEntreClaudators(char *id, size_t size)
{
    if (!id) return 0;
    std::string t = TreuBlancs(id);
    if (IgualsIdsSr(t.c_str(), "[OGC:CRS84]")) return Escriu(id, size, "CRS:84");
    // The length is tested first because front and back are undefined on an empty string, and it
    // also keeps the subtraction of the two brackets below from wrapping round.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return 0;
    char treball[80];
    CopiaCadenaAcotada(treball, t.substr(1, t.size() - 2).c_str(), sizeof treball);
    // The result is ignored on purpose: if the text between the brackets is no official identifier
    // it stays as it is and is looked up as a catalogue identifier.
    ConverteixAIdGeodes(treball, sizeof treball, nullptr, 0);
    if (IgualsIdsSr(treball, "lat/long-WGS84")) return Escriu(id, size, "CRS:84");
    if (!DonaIdOficialDeIdGeodes(treball, sizeof treball, "EPSG:")) return 0;
    return Escriu(id, size, treball);
}

// ---- Catalogue identifiers ----

int ConverteixAIdGeodes(char *id, size_t size, const char *rel, int flags)
{
    if (!id) return 0;
    // Without a REL the answer is the tables' alone: one found is kept for the next layer of that system.
    std::string memo;
    uint64_t generacio = 0;
    if (!rel) {
        // The key holds the flags as well as the identifier, since the same text can succeed with
        // ID_GEODES_ACCEPTA_CATALEG and fail without it. It is built before id is overwritten, so
        // the answer is stored under the text that was asked for.
        memo = "ConverteixAIdGeodes\n" + std::to_string(flags) + "\n" + id;
        if (const std::string *r = RespostaRecordadaCatalegSR(memo)) return Escriu(id, size, *r);
        // Taken before the tables are opened and read. If the generation has moved by the time the
        // answer is ready, dona returns it but does not store it, so no answer from replaced
        // tables is remembered. Failures are not stored either.
        generacio = GeneracioCatalegSR();
    }
    auto dona = [&](const char *v) {
        if (!rel && GeneracioCatalegSR() == generacio) RecordaRespostaCatalegSR(memo, v);
        return Escriu(id, size, v);
    };
    char trobat[256];
    ObreTaulesCatalegSR(CATALEG_SR_IDOFIC);
    const char *v = LlegeixCampCatalegSR(trobat, sizeof trobat - 1, "ID_GEODES", id, -1, CATALEG_SR_IDOFIC, nullptr,
                                         rel, 0x43);
    if (!(flags & ID_GEODES_ACCEPTA_CATALEG)) {
        if (!v) return 0;
        return dona(v);
    }
    // With the flag, an identifier missing from IdOfic is taken as a possible catalogue
    // identifier. Either way it must have a record in the main table, and the answer is the text
    // of that record.
    std::string clau = v ? v : id;
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    char cataleg[256];
    if (!LlegeixCampCatalegSR(cataleg, sizeof cataleg - 1, "ID_GEODES", clau.c_str(), -1, CATALEG_SR_GEODES, nullptr,
                              rel, 0x43))
        return 0;
    return dona(cataleg);
}

// Compares in three stages, from cheap to loose: the texts as given, the catalogue identifiers
// they convert to and, unless estricte is set, their groups. A null on either side gives 0, even
// against another null.
int SonMateixSistemaReferencia(const char *a, const char *b, int estricte)
{
    if (!a || !b) return 0;
    if (IgualsIdsSr(a, b)) return 1;
    char ca[80], cb[80];
    CopiaCadenaAcotada(ca, a, sizeof ca);
    CopiaCadenaAcotada(cb, b, sizeof cb);
    // A text that does not convert stays unchanged in its copy, so an official identifier can
    // still match a catalogue identifier given directly.
    ConverteixAIdGeodes(ca, sizeof ca, nullptr, 0);
    ConverteixAIdGeodes(cb, sizeof cb, nullptr, 0);
    if (IgualsIdsSr(ca, cb)) return 1;
    if (estricte) return 0;
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    char ga[256], gb[256];
    const char *va = LlegeixCampCatalegSR(ga, sizeof ga - 1, "ID_GEOGRUP", a, -1, CATALEG_SR_GEODES, nullptr, nullptr, 0x43);
    const char *vb = LlegeixCampCatalegSR(gb, sizeof gb - 1, "ID_GEOGRUP", b, -1, CATALEG_SR_GEODES, nullptr, nullptr, 0x43);
    // A blank group is no group: two systems without one are not the same for that.
    return va && vb && !EsCadenaBuida(va) && IgualsIdsSr(va, vb) ? 1 : 0;
}

int DonaIdOficialDeIdGeodes(char *id, size_t size, const char *prefix)
{
    if (!id || !prefix) return 0;
    ObreTaulesCatalegSR(CATALEG_SR_IDOFIC);
    std::string sistema(id);
    size_t n = strlen(prefix);
    char oficial[256];
    // d walks through the official identifiers of the system in turn until the lookup finds no
    // more. The first one with the prefix wins: if the second record is the first to begin with
    // "EPSG:", the loop returns at d = 1. The prefix test is case-sensitive.
    for (int d = 0;; d++) {
        if (!LlegeixCampCatalegSR(oficial, sizeof oficial - 1, "PSIDGEODES", sistema.c_str(), d, CATALEG_SR_IDOFIC,
                                  "ID_GEODES", nullptr, 0x43))
            return 0;
        if (strncmp(oficial, prefix, n) == 0) return Escriu(id, size, oficial);
    }
}

int DonaCodiEPSGDeIdGeodes(char *id, size_t size)
{
    if (!id) return 0;
    // The work buffer never has fewer than 80 bytes, even for a smaller caller's buffer, so the
    // identifier looked up and the one found are not cut short before the suffix is removed.
    std::vector<char> treball(size > 80 ? size : 80);
    CopiaCadenaAcotada(treball.data(), id, treball.size());
    if (!DonaIdOficialDeIdGeodes(treball.data(), treball.size(), "EPSG:")) return 0;
    TreuSufixIdOficial(treball.data());
    return Escriu(id, size, treball.data());
}

// ---- Summaries and lists of official identifiers ----

int OmpleResumSistemaReferencia(RESUM_SISTEMA_REFERENCIA *resum, const char *id_geodes, const char *rel,
                                uint32_t flags)
{
    // The record must be zeroed or validly filled before the call: its old Descripcio is freed and
    // the output-only bit is added to Flags without clearing the others.
    if (!resum || !id_geodes) return 1;
    const uint32_t f = flags | 0x40;
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    char valor[1024];
    const char *nomes_sortida =
        LlegeixCampCatalegSR(valor, 10, "NOMESORTID", id_geodes, -1, CATALEG_SR_GEODES, nullptr, rel, f);
    // strchr also finds the terminating zero of its list, so without the last test an empty field
    // would count as a yes.
    if (nomes_sortida && strchr("1OoSsTtYy", nomes_sortida[0]) && nomes_sortida[0]) {
        // An output-only system is refused unless the caller asks for such systems with
        // RESUM_SR_NOMES_SORTIDA.
        if (!(flags & RESUM_SR_NOMES_SORTIDA)) return 1;
        resum->Flags |= RESUM_SR_NOMES_SORTIDA;
    }
    char camp_mestra[11] = "", camp_usuari[11] = "";
    const char *desc = nullptr;
    if (DonaCampsDescripcioCatalegSR(CATALEG_SR_GEODES, camp_mestra, camp_usuari) == 0) {
        // The user's description is preferred when RESUM_SR_USUARI is asked for, and the master's
        // is the fallback. With neither, the identifier itself serves as description, so
        // Descripcio is not null after success.
        if (flags & RESUM_SR_USUARI)
            desc = LlegeixCampCatalegSR(valor, sizeof valor - 1, camp_usuari, id_geodes, -1, CATALEG_SR_GEODES,
                                        nullptr, rel, f);
        if (!desc)
            desc = LlegeixCampCatalegSR(valor, sizeof valor - 1, camp_mestra, id_geodes, -1, CATALEG_SR_GEODES,
                                        nullptr, rel, f);
    }
    int16_t numero = 0;
    char *descripcio = desc && !EsCadenaBuida(desc) ? DuplicaTextAmbSTB(desc, &numero) : strdup(id_geodes);
    if (!descripcio) return 1;
    // The old description is released only once the new one exists, so running out of memory
    // leaves a valid pointer in the record.
    free(resum->Descripcio);
    resum->Descripcio = descripcio;
    DonaUnitatsSistemaReferencia(resum->Unitats, sizeof resum->Unitats, id_geodes, rel);
    CopiaCadenaAcotada(resum->IdGeodes, id_geodes, sizeof resum->IdGeodes);
    return 0;
}

namespace {

// The field is probed on record 0, so a table without records counts as lacking every field.
bool TeCamp(int quina, const char *camp)
{
    char v[8];
    return DonaNRegistresCatalegSR(CATALEG_SR_IDOFIC, quina) > 0 &&
           LlegeixCampRegistreCatalegSR(v, 1, CATALEG_SR_IDOFIC, quina, 0, camp) != nullptr;
}

const char *CamiTaulaIdOfic(int quina)
{
    const TAULA_CATALEG_SR &t = quina == TAULA_CATALEG_SR_MESTRA ? CatalegSR[CATALEG_SR_IDOFIC].Mestra
                                                                  : CatalegSR[CATALEG_SR_IDOFIC].Usuari;
    return t.Cami ? t.Cami : "";
}

void CampNoTrobat(const char *camp, int quina)
{
    std::string text = FormataMissatge(7201, camp) + " -> " + CamiTaulaIdOfic(quina);
    MostraMissatgeError(text.c_str());
}

// Appends one item; false without memory (message shown).
bool AfegeixItem(ID_OFICIAL_SR **llista, uint32_t *n, const ID_OFICIAL_SR &item)
{
    ID_OFICIAL_SR *nova = (ID_OFICIAL_SR *)realloc(*llista, (size_t(*n) + 1) * sizeof(ID_OFICIAL_SR));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return false;
    }
    *llista = nova;
    // The structure is copied whole, so the list now owns the item's Descripcio and Nota and the
    // caller must not free them. On failure above, the old list is still valid and the item still
    // belongs to the caller.
    nova[(*n)++] = item;
    return true;
}

// Fills an item from record i of an IdOfic table; false when its summary is refused or memory lacks
// (*sense_memoria set).
bool OmpleItem(ID_OFICIAL_SR *item, int quina, uint32_t i, const char *id_sistema, const char *oficial,
               uint32_t flags_resum, bool *sense_memoria)
{
    // OmpleResumSistemaReferencia frees the old description and adds to the flags, so the item
    // must start as zeros.
    memset(item, 0, sizeof *item);
    if (OmpleResumSistemaReferencia(&item->Resum, id_sistema, nullptr, flags_resum)) return false;
    CopiaCadenaAcotada(item->IdOficial, oficial, sizeof item->IdOficial);
    char nota[1024];
    if (LlegeixCampRegistreCatalegSR(nota, sizeof nota - 1, CATALEG_SR_IDOFIC, quina, i, DonaCampNotaIdOficialSR()) &&
        !EsCadenaBuida(nota)) {
        item->Nota = strdup(nota);
        if (!item->Nota) {
            // After a false the caller releases nothing of the item, so the summary already made
            // has to go here.
            free(item->Resum.Descripcio);
            MostraMissatgeErrorId(264);
            *sense_memoria = true;
            return false;
        }
    }
    return true;
}

void AlliberaItem(ID_OFICIAL_SR *item)
{
    free(item->Resum.Descripcio);
    free(item->Nota);
}

// The item of one IdOfic record appended to the list; a record whose summary is refused is left out.
// false when memory ran out (reported), with the list released.
bool AfegeixRegistre(ID_OFICIAL_SR **llista, uint32_t *n, int quina, uint32_t registre, const char *id_sistema,
                     const char *oficial, uint32_t flags_resum)
{
    ID_OFICIAL_SR item;
    bool sense_memoria = false;
    if (!OmpleItem(&item, quina, registre, id_sistema, oficial, flags_resum, &sense_memoria)) {
        if (!sense_memoria) return true;
        AlliberaLlistaIdsOficials(llista, n);
        return false;
    }
    if (!AfegeixItem(llista, n, item)) {
        // The item never reached the list, so releasing the list would not free its texts.
        AlliberaItem(&item);
        AlliberaLlistaIdsOficials(llista, n);
        return false;
    }
    return true;
}

} // namespace

// Appends to the list it is given, which must be valid or null with a count of 0; any failure
// after the argument check releases the whole list, earlier entries included. The master table is
// read before the user's one, and identifiers already listed are skipped.
int LlegeixIdsOficials(ID_OFICIAL_SR **llista, uint32_t *n, const char *id_geodes)
{
    if (!llista || !n || !id_geodes) return 1;
    ObreTaulesCatalegSR(CATALEG_SR_IDOFIC);
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    ObreTaulesCatalegSR(CATALEG_SR_PRJ);
    const bool usuari_carregat = DonaNRegistresCatalegSR(CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_USUARI) > 0;
    for (int quina : {TAULA_CATALEG_SR_MESTRA, TAULA_CATALEG_SR_USUARI}) {
        // A table that is empty or has no official identifiers is passed over, but one that has
        // them without the system they belong to is an error.
        if (!TeCamp(quina, "PSIDGEODES")) continue;
        if (!TeCamp(quina, "ID_GEODES")) {
            CampNoTrobat("ID_GEODES", quina);
            AlliberaLlistaIdsOficials(llista, n);
            return 1;
        }
        uint32_t *indexs = nullptr, n_indexs = 0;
        if (CercaPrefixCatalegSR(CATALEG_SR_IDOFIC, quina, "ID_GEODES", id_geodes, &indexs, &n_indexs)) {
            AlliberaLlistaIdsOficials(llista, n);
            return 1;
        }
        for (uint32_t k = 0; k < n_indexs; k++) {
            char oficial[256];
            if (!LlegeixCampRegistreCatalegSR(oficial, 254, CATALEG_SR_IDOFIC, quina, indexs[k], "PSIDGEODES"))
                continue;
            // Addresses and URNs are brought to the short form so that the comparison below sees
            // the same identifier in any spelling. The flag 0 keeps the catalogue out of it, and a
            // plain "EPSG:23031" fails both conversions and stays as it is.
            if (strstr(oficial, "EPSG") && !ConverteixURLAIdOficial(oficial, sizeof oficial, 0))
                ConverteixURNAIdOficial(oficial, sizeof oficial);
            bool repetit = false;
            for (uint32_t j = 0; j < *n && !repetit; j++) repetit = IgualsIdsSr((*llista)[j].IdOficial, oficial);
            if (repetit) continue;
            // A master identifier without a hyphen gives way when the user's table has one that
            // begins with it; the user's record is then left to the second pass. If this search
            // fails, nu stays 0 and the master's record is kept.
            if (quina == TAULA_CATALEG_SR_MESTRA && usuari_carregat && !strchr(oficial, '-')) {
                uint32_t *u = nullptr, nu = 0;
                CercaPrefixCatalegSR(CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_USUARI, "PSIDGEODES", oficial, &u, &nu);
                free(u);
                if (nu) continue;
            }
            if (!AfegeixRegistre(llista, n, quina, indexs[k], id_geodes, oficial, 0x41)) {
                // AfegeixRegistre has already released the list, so only the index array is left
                // to free.
                free(indexs);
                return 1;
            }
        }
        free(indexs);
    }
    return 0;
}

// Replaces the list with the EPSG and CRS identifiers of both tables, for all systems. The order
// is by table, master first, and within each table EPSG before CRS; repeated identifiers are not
// filtered out.
int CreaLlistaIdsOficialsEPSG(ID_OFICIAL_SR **llista, uint32_t *n)
{
    if (!llista || !n) return 1;
    AlliberaLlistaIdsOficials(llista, n);
    ObreTaulesCatalegSR(CATALEG_SR_IDOFIC);
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    for (int quina : {TAULA_CATALEG_SR_MESTRA, TAULA_CATALEG_SR_USUARI}) {
        // This must come before TeCamp, which says false for an empty table and would have it
        // reported as lacking a field.
        if (DonaNRegistresCatalegSR(CATALEG_SR_IDOFIC, quina) == 0) continue;
        if (!TeCamp(quina, "ID_GEODES")) {
            CampNoTrobat("ID_GEODES", quina);
            AlliberaLlistaIdsOficials(llista, n);
            return 1;
        }
        for (const char *prefix : {"EPSG", "CRS"}) {
            uint32_t *indexs = nullptr, n_indexs = 0;
            if (CercaPrefixCatalegSR(CATALEG_SR_IDOFIC, quina, "PSIDGEODES", prefix, &indexs, &n_indexs)) {
                AlliberaLlistaIdsOficials(llista, n);
                return 1;
            }
            for (uint32_t k = 0; k < n_indexs; k++) {
                char oficial[256], sistema[256];
                if (!LlegeixCampRegistreCatalegSR(oficial, 254, CATALEG_SR_IDOFIC, quina, indexs[k], "PSIDGEODES") ||
                    !LlegeixCampRegistreCatalegSR(sistema, 254, CATALEG_SR_IDOFIC, quina, indexs[k], "ID_GEODES"))
                    continue;
                // 0x42 contains RESUM_SR_USUARI, so records of the user's table take the user's
                // description first, while 0x41 reads only the master's. Neither contains
                // RESUM_SR_NOMES_SORTIDA, so output-only systems are left out.
                if (!AfegeixRegistre(llista, n, quina, indexs[k], sistema, oficial,
                                     quina == TAULA_CATALEG_SR_MESTRA ? 0x41 : 0x42)) {
                    free(indexs);
                    return 1;
                }
            }
            free(indexs);
        }
    }
    return 0;
}

// ---- Fixed identifiers ----

int DonaFusUTMDeIdGeodes(const char *id)
{
    // The zone comes from this list and is not parsed from the name: a UTM identifier that is not
    // here gives -1, as does a null.
    static const struct {
        const char *id;
        int fus;
    } kFusos[] = {
        {"UTM-28N-PicoDeLasNieves", 28}, {"UTM-28N-WGS84", 28},   {"UTM-28N-ETRS89", 28},
        {"UTM-29N-S/IGN", 29},           {"UTM-29N-ED50-PS", 29}, {"UTM-29N-WGS84", 29},
        {"UTM-29N-ETRS89", 29},          {"UTM-30N-S/IGN", 30},   {"UTM-30N-PS", 30},
        {"UTM-30N-WGS84", 30},           {"UTM-30N-ETRS89", 30},  {"UTM-31N-UB/ICC", 31},
        {"UTM-31N-WGS84", 31},           {"UTM-31N-ETRS89", 31},
    };
    for (const auto &f : kFusos)
        if (IgualsIdsSr(id, f.id)) return f.fus;
    return -1;
}

int EsSistemaReferenciaPredefinit(const char *id)
{
    static const char *const kPredefinits[] = {
        "lat/long-WGS84", "UTM-28N-WGS84",  "UTM-28N-ETRS89", "UTM-29N-WGS84",  "UTM-29N-ETRS89",
        "UTM-29N-S/IGN",  "UTM-29N-ED50-PS", "UTM-30N-S/IGN", "UTM-30N-PS",     "UTM-30N-WGS84",
        "UTM-30N-ETRS89", "UTM-31N-WGS84",  "UTM-31N-ETRS89", "UTM-31N-UB/ICC", "Lambert_Conformal_Conic-AND01",
    };
    if (!id) return 0;
    for (const char *p : kPredefinits)
        if (IgualsIdsSr(id, p)) return 1;
    // Besides the exact names, an identifier with either of these texts anywhere in it counts as
    // predefined, so "Transverse_Mercator" names do too.
    return Conte(id, "Lambert_Azimuthal_Eq") || Conte(id, "Mercator") ? 1 : 0;
}

// Gives 0 for the WGS84 names, 1 for ETRS89, 2 for the ED50 group, 3 for the Andorran Lambert
// system and -1 for null or anything else. UTM names must match exactly, apart from case, while
// Mercator names are judged by the datum text they contain. The tests run in order, so a Mercator
// name with both "ED50" and "WGS84" gives 2.
int DonaFamiliaDatumDeIdGeodes(const char *id)
{
    if (!id) return -1;
    auto algun = [id](std::initializer_list<const char *> ids) {
        for (const char *p : ids)
            if (IgualsIdsSr(id, p)) return true;
        return false;
    };
    if (algun({"UTM-29N-S/IGN", "UTM-29N-ED50-PS", "UTM-30N-S/IGN", "UTM-30N-PS", "UTM-31N-UB/ICC"}) ||
        (Conte(id, "Mercator") && Conte(id, "ED50")))
        return 2;
    if (algun({"UTM-28N-WGS84", "UTM-29N-WGS84", "UTM-30N-WGS84", "UTM-31N-WGS84"}) ||
        (Conte(id, "Mercator") && Conte(id, "WGS84")))
        return 0;
    if (algun({"UTM-28N-ETRS89", "UTM-29N-ETRS89", "UTM-30N-ETRS89", "UTM-31N-ETRS89"}) ||
        (Conte(id, "Mercator") && Conte(id, "ETRS89")) || (Conte(id, "Lambert_Azimuthal_Eq") && Conte(id, "ETRS89")))
        return 1;
    if (IgualsIdsSr(id, "Lambert_Conformal_Conic-AND01")) return 3;
    return -1;
}
