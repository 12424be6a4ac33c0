/*
 * Builds QXZ packages in test folders, reads their directories back and compares members, dates,
 * sections and message boxes with what is expected. A typical round trip writes with
 * CreaPaquetQXZ, parses with Llegeix and recovers a member's bytes with Expandeix; the damage and
 * version tests change bytes of the file between writing and reading. Other tests drive the
 * package functions directly, leaving room for the header, adding members and writing the
 * directory last. Message boxes, progress calls and ModeMut are global state, so they are reset
 * just before the call being measured. Directories and entries own allocated memory and are
 * released in the test that obtained them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "ajuts_deflate.h"
#include "ajuts_paquet.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "qxz/crc32.h"
#include "qxz/inflate.h"
#include "qxz/qxz.h"

using tvdeflate::Bytes;

namespace {

using tvpaquet::Text;

// What a member should hold once expanded. The round-trip tests compare by position, so membres[i]
// has to describe entrades[i] of the directory read back.
struct MembreQXZ {
    std::string nom;  // path in the package (internal code page)
    Bytes dades;
};

// Tests keep Linux paths for stat and their own file helpers, and convert at the point where a
// package function takes the path.
std::string Windows(const std::string &linux_path) { return compat::WindowsPath(linux_path); }

// Turns the byte vectors into strings through iterators, so zeros inside a member survive the
// copy. Gives the path of the written package. With seccions left null, a version 4 package gets
// no sections.
std::string CreaPaquetQXZ(const std::string &carpeta, const std::vector<MembreQXZ> &membres, uint8_t major, uint8_t menor,
                       SECCIONS_QXZ *seccions = nullptr)
{
    std::vector<tvpaquet::Membre> m;
    for (const MembreQXZ &x : membres) m.push_back({x.nom, std::string(x.dades.begin(), x.dades.end())});
    return tvpaquet::CreaPaquet(carpeta, m, major, menor, seccions);
}

// The stream is closed before returning, so the directory must stand on its own; reading member
// data later means opening the package again. Null stands both for a file that does not open and
// for a refused directory, and the recorded message boxes tell why. The caller releases the result
// with AlliberaDirectoriQXZ, which also takes null.
DIRECTORI_QXZ *Llegeix(const std::string &paquet)
{
    FILE *f = ObreFitxerQXZ(Windows(paquet).c_str(), "rb");
    if (!f) return nullptr;
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    std::fclose(f);
    return d;
}

// The member's bytes, expanded by our inflater (with its CRC checked) and by zlib.
Bytes Expandeix(const std::string &paquet, const ENTRADA_QXZ &e)
{
    FILE *f = ObreFitxerQXZ(Windows(paquet).c_str(), "rb");
    std::fseek(f, long(e.offset_dades), SEEK_SET);
    Bytes comprimit(size_t(e.mida_comprimida));
    EXPECT_EQ(std::fread(comprimit.data(), 1, comprimit.size(), f), comprimit.size());
    // Reading the compressed bytes moved the position past them, and our inflater reads from the
    // current position of the stream.
    std::fseek(f, long(e.offset_dades), SEEK_SET);
    FILE *sortida = std::tmpfile();
    EXPECT_EQ(DescomprimeixDeflate(f, sortida, e.mida, nullptr, nullptr), e.mida);
    // A length of zero adds no bytes, so this call gives the running checksum that the expansion
    // just left. It has to come before anything else that updates the CRC.
    EXPECT_EQ(ActualitzaCRC32("", 0), e.crc32);
    Bytes nostre = tvdeflate::LlegeixTot(sortida);
    std::fclose(sortida);
    std::fclose(f);
    Bytes zlib;
    // zlib works from the compressed bytes in memory, independently of our inflater, so an error
    // in ours cannot hide in both results.
    EXPECT_TRUE(tvdeflate::InflateZlib(comprimit, size_t(e.mida), &zlib));
    EXPECT_TRUE(zlib == nostre);
    return nostre;
}

// Overwrites bytes in place by reading the whole file, changing it in memory and writing it again.
// The rest keeps its position, so the offsets stored in the package stay valid.
void Patch(const std::string &cami, long offset, const Bytes &bytes)
{
    std::string s = tvtest::ReadFile(cami);
    // A patch that reaches past the end grows the file, with zeros in any gap: four bytes at
    // offset 8 of a 10-byte file make it 12 bytes long.
    if (s.size() < size_t(offset) + bytes.size()) s.resize(size_t(offset) + bytes.size());
    std::memcpy(s.data() + offset, bytes.data(), bytes.size());
    tvtest::WriteFile(cami, s);
}

// Reads a little-endian number: the bytes 10 80 00 00 give 0x8010. The cast to uint8_t comes first
// because a signed char of 0x80 would widen to 0xFFFFFF80 and spoil the upper bytes. The caller
// makes sure that at + 3 is inside the string.
uint32_t LlegeixU32(const std::string &s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Some tests call this again to get the expected bytes, so it has to give the same members on each
// call. The order matters too, since tests refer to entry 1 by its index. The set covers an empty
// member and both kinds of path separator.
std::vector<MembreQXZ> MembresDeProva()
{
    return {{"dades\\mapa.qxm", tvdeflate::Text(30000, 1)},
            {"dades\\capa.img", tvdeflate::Binari(70000, 2)},
            {"buit.txt", {}},
            {"dades/aleatori.bin", tvdeflate::Aleatori(5000, 3)}};
}

} // namespace

TEST(PaquetQXZ, EntriesShareOrOwnTheirPaths)
{
    ENTRADA_QXZ font{};
    // One allocation held by two fields. A copy has to keep that sharing with a new string of its
    // own: its two paths are equal as pointers, yet differ from those of font.
    font.cami_paquet = font.cami_disc = Text("a\\b.rel");
    font.comentari = Text("comentari");
    font.llargada_extra = 5;
    font.extra = static_cast<uint8_t *>(std::malloc(5));
    // The block starts with a zero byte, so a copy that treated it as text would stop at once; it
    // has to go by llargada_extra.
    std::memcpy(font.extra, "\0\1\2\3\4", 5);
    font.crc32 = 0x12345678;
    font.mida = 99;

    ENTRADA_QXZ copia{};
    ASSERT_EQ(CopiaEntradaQXZ(&copia, &font), 0);
    EXPECT_EQ(copia.cami_disc, copia.cami_paquet);
    EXPECT_NE(copia.cami_paquet, font.cami_paquet);
    EXPECT_STREQ(copia.cami_paquet, "a\\b.rel");
    EXPECT_STREQ(copia.comentari, "comentari");
    EXPECT_NE(copia.extra, font.extra);
    EXPECT_EQ(std::memcmp(copia.extra, "\0\1\2\3\4", 5), 0);
    EXPECT_EQ(copia.crc32, 0x12345678u);
    EXPECT_EQ(copia.mida, 99);

    // Separate paths stay separate.
    font.cami_disc = Text("c:\\dades\\b.rel");
    // The first string is still held by font.cami_paquet, so giving font another cami_disc loses
    // nothing.
    ENTRADA_QXZ copia2{};
    ASSERT_EQ(CopiaEntradaQXZ(&copia2, &font), 0);
    EXPECT_NE(copia2.cami_disc, copia2.cami_paquet);
    EXPECT_STREQ(copia2.cami_disc, "c:\\dades\\b.rel");

    // The sanitizer sees a shared string released twice, or a separate one leaked.
    AlliberaEntradaQXZ(&copia);
    AlliberaEntradaQXZ(&copia2);
    AlliberaEntradaQXZ(&font);
    // Null has to be accepted: the version test releases whatever Llegeix gave, even after a
    // refusal.
    AlliberaDirectoriQXZ(nullptr);
}

TEST(PaquetQXZ, DatesAndAttributesOfFiles)
{
    std::string carpeta = tvtest::NewFolder("dates");
    std::string a = carpeta + "/a.txt", b = carpeta + "/b.txt";
    tvtest::WriteFile(a, "a");
    tvtest::WriteFile(b, "b");
    // The odd second is chosen to show the rounding: 35 is kept as 35 / 2 = 17 and comes back as
    // 17 * 2 = 34.
    ASSERT_EQ(PosaDataModificacioFitxer(Windows(a).c_str(), 2021, 3, 4, 10, 20, 35), 0);

    ENTRADA_QXZ e{};
    e.cami_disc = e.cami_paquet = Text(Windows(a));
    ASSERT_EQ(LlegeixDataIAtributsEntradaQXZ(&e), 0);
    // The date is packed in decimal as year * 10000 + month * 100 + day.
    EXPECT_EQ(e.data, 20210304);
    EXPECT_EQ(e.hora, 10);
    EXPECT_EQ(e.minut, 20);
    EXPECT_EQ(e.segons_2, 17);
    EXPECT_EQ(e.atributs, 0x20);  // archive

    // Written back with two-second resolution, read-only on, and bits that are not carried left out.
    ENTRADA_QXZ w = e;
    // w is a plain copy of e and still points to its cami_paquet. The new disk path is the one
    // string that belongs to w.
    w.cami_disc = Text(Windows(b));
    // Read-only (0x01) and archive (0x20) make 0x21 and must come back. The directory (0x10) and
    // normal (0x80) bits must not.
    w.atributs = 0x21 | 0x10 | 0x80;
    EXPECT_EQ(PosaDataIAtributsEntradaQXZ(&w), 0);
    struct stat st;
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(localtime(&st.st_mtime)->tm_sec, 34);
    ENTRADA_QXZ r{};
    // r borrows the path of w, so it is not released through r.
    r.cami_disc = w.cami_disc;
    ASSERT_EQ(LlegeixDataIAtributsEntradaQXZ(&r), 0);
    EXPECT_EQ(r.data, 20210304);
    EXPECT_EQ(r.segons_2, 17);
    EXPECT_EQ(r.atributs, 0x21);

    // Date 0 leaves the time alone and still sets the attributes.
    w.data = 0;
    // Without bit 0x01 the file becomes writable again, which the owner's write permission shows
    // below.
    w.atributs = 0x20;
    time_t abans = st.st_mtime;
    EXPECT_EQ(PosaDataIAtributsEntradaQXZ(&w), 0);
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, abans);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    // A missing file.
    ENTRADA_QXZ m = e;
    // m begins with the date, time and attributes already read into e, so the zeros expected below
    // show that a failed read clears them.
    m.cami_disc = Text(Windows(carpeta + "/no_hi_es.txt"));
    EXPECT_EQ(LlegeixDataIAtributsEntradaQXZ(&m), 1);
    EXPECT_EQ(m.data, 0);
    EXPECT_EQ(m.hora + m.minut + m.segons_2 + m.atributs, 0);
    // m and w share cami_paquet with e, so just their own disk paths are freed here. Releasing
    // them as whole entries would free the shared string more than once.
    std::free(m.cami_disc);
    std::free(w.cami_disc);
    AlliberaEntradaQXZ(&e);
}

TEST(PaquetQXZ, TooLargeFiles)
{
    std::string carpeta = tvtest::NewFolder("gran");
    std::string petit = carpeta + "/petit", gran = carpeta + "/gran";
    tvtest::WriteFile(petit, "x");
    FILE *f = std::fopen(gran.c_str(), "wb");
    // 2^31 is 2147483648 bytes, one more than a signed 32-bit size can hold. The cast comes before
    // the shift so that the shift itself does not overflow.
    ASSERT_EQ(ftruncate(fileno(f), off_t(1) << 31), 0);  // sparse: takes no room
    std::fclose(f);
    EXPECT_EQ(EsFitxerMassaGranQXZ(Windows(petit).c_str()), 0);
    EXPECT_EQ(EsFitxerMassaGranQXZ(Windows(gran).c_str()), 1);
    // A file that does not exist is not reported as too large.
    EXPECT_EQ(EsFitxerMassaGranQXZ(Windows(carpeta + "/cap").c_str()), 0);
}

TEST(PaquetQXZ, WritesAndReadsVersion1)
{
    std::string carpeta = tvtest::NewFolder("v1");
    std::vector<MembreQXZ> membres = MembresDeProva();
    std::string paquet = CreaPaquetQXZ(carpeta, membres, 1, 0);
    std::string bytes = tvtest::ReadFile(paquet);
    ASSERT_GE(bytes.size(), 16u);
    // The length is given because the literal holds a zero, where a plain C string would end. That
    // eighth byte is the variant, which the merging test changes.
    EXPECT_EQ(bytes.substr(0, 8), std::string("QXZ 1.0\0", 8));

    DIRECTORI_QXZ *d = Llegeix(paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->versio_major, 1);
    EXPECT_EQ(d->versio_menor, 0);
    EXPECT_EQ(d->seccions, nullptr);
    ASSERT_EQ(d->n_entrades, membres.size());
    // Member data begin right after the header, which takes 16 bytes in version 1.
    EXPECT_EQ(d->entrades[0].offset_dades, 16u);
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        SCOPED_TRACE(e.cami_paquet);
        EXPECT_EQ(std::string(e.cami_paquet), membres[i].nom);
        // Compares pointers, not text: after reading, both fields share one string.
        EXPECT_EQ(e.cami_disc, e.cami_paquet);
        EXPECT_EQ(e.metode, METODE_QXZ_DEFLATE);
        EXPECT_EQ(e.tipus_ubicacio, UBICACIO_QXZ_DIRECTORI_COMU);
        EXPECT_EQ(e.mida, int32_t(membres[i].dades.size()));
        EXPECT_EQ(e.crc32, tvdeflate::CRCZlib(membres[i].dades));
        EXPECT_GT(e.data, 20000101);
        EXPECT_TRUE(Expandeix(paquet, e) == membres[i].dades);
    }
    AlliberaDirectoriQXZ(d);
}

TEST(PaquetQXZ, EmptyPackages)
{
    struct Cas {
        uint8_t major, menor;
        // The empty size is the header alone: 16 bytes in version 1, and 16 + 3 * 8 = 40 in
        // version 4, which adds three section offsets.
        size_t mida;
    } casos[] = {{1, 0, 16}, {4, 0, 40}};
    for (const Cas &cas : casos) {
        std::string carpeta = tvtest::NewFolder("buit");
        std::string paquet = CreaPaquetQXZ(carpeta, {}, cas.major, cas.menor);
        std::string bytes = tvtest::ReadFile(paquet);
        EXPECT_EQ(bytes.size(), cas.mida);
        // The directory offset is at byte 8. All ones means that there is no directory, which is
        // how a package without entries is written.
        EXPECT_EQ(LlegeixU32(bytes, 8), 0xFFFFFFFFu);
        DIRECTORI_QXZ *d = Llegeix(paquet);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->n_entrades, 0u);
        AlliberaDirectoriQXZ(d);
    }
}

TEST(PaquetQXZ, Version4WithAndWithoutSections)
{
    std::string carpeta = tvtest::NewFolder("v4");
    std::string paquet = CreaPaquetQXZ(carpeta, MembresDeProva(), 4, 0);
    std::string bytes = tvtest::ReadFile(paquet);
    EXPECT_EQ(bytes.substr(0, 8), std::string("QXz 4.0\0", 8));
    // The three section offsets, eight bytes apart. All ones in the low half marks a section that
    // is not there.
    for (size_t at : {16, 24, 32}) EXPECT_EQ(LlegeixU32(bytes, at), 0xFFFFFFFFu) << at;
    DIRECTORI_QXZ *d = Llegeix(paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->entrades[0].offset_dades, 40u);
    // Version 4 gives a sections structure even when the three are absent, with null or zero
    // contents, whereas version 1 leaves the pointer null.
    ASSERT_NE(d->seccions, nullptr);
    EXPECT_EQ(d->seccions->descripcio, nullptr);
    EXPECT_EQ(d->seccions->n_variables, 0u);
    EXPECT_EQ(d->seccions->n_parells, 0u);
    AlliberaDirectoriQXZ(d);

    // Every section, with texts above 127 that travel in code page 850.
    SECCIONS_QXZ *s = static_cast<SECCIONS_QXZ *>(std::calloc(1, sizeof(SECCIONS_QXZ)));
    s->descripcio = Text("Mapa de Catalunya: \xE0rees i l\xEDmits");
    s->n_variables = 2;
    s->variables = static_cast<VARIABLE_CAMI_QXZ *>(std::calloc(2, sizeof(VARIABLE_CAMI_QXZ)));
    s->variables[0].nom = Text("DADES");
    s->variables[0].descripcio = Text("Carpeta de les dades");
    s->variables[0].n_candidats = 2;
    s->variables[0].candidats = static_cast<char **>(std::calloc(2, sizeof(char *)));
    s->variables[0].candidats[0] = Text("c:\\dades");
    s->variables[0].candidats[1] = Text("d:\\m\xE0pes");
    s->variables[1].nom = Text("ALTRA");
    s->variables[1].descripcio = Text("");
    s->primer_nombre = 7;
    s->segon_nombre = 0xABCDEF01;
    s->n_parells = 3;
    s->parells = static_cast<PARELL_CLAU_VALOR_QXZ *>(std::calloc(3, sizeof(PARELL_CLAU_VALOR_QXZ)));
    // Used twice: to fill the pairs before writing and as the expected values after reading. The
    // last value has characters above 127 to check the conversion both ways.
    const char *claus[3][2] = {{"autor", "ICGC"}, {"any", "2024"}, {"nota", "\xE7\xF1"}};
    for (int i = 0; i < 3; i++) {
        s->parells[i].clau = Text(claus[i][0]);
        s->parells[i].valor = Text(claus[i][1]);
    }
    std::string carpeta2 = tvtest::NewFolder("v41");
    paquet = CreaPaquetQXZ(carpeta2, MembresDeProva(), 4, 1, s);
    bytes = tvtest::ReadFile(paquet);
    // With all the sections present, each offset is a multiple of 8 and leads to a block with its
    // own magic.
    for (size_t at : {16, 24, 32}) {
        uint32_t o = LlegeixU32(bytes, at);
        EXPECT_NE(o, 0xFFFFFFFFu);
        EXPECT_EQ(o % 8, 0u);
        EXPECT_EQ(bytes.substr(o, 4), std::string("QXz\0", 4));
    }
    // 'à' is 0x85 in code page 850.
    EXPECT_NE(bytes.find("Catalunya: \x85rees"), std::string::npos);

    tvtest::ResetUser();
    d = Llegeix(paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty());  // 4.1 is read without a question
    ASSERT_NE(d->seccions, nullptr);
    const SECCIONS_QXZ &r = *d->seccions;
    EXPECT_STREQ(r.descripcio, "Mapa de Catalunya: \xE0rees i l\xEDmits");
    ASSERT_EQ(r.n_variables, 2u);
    EXPECT_STREQ(r.variables[0].nom, "DADES");
    EXPECT_STREQ(r.variables[0].descripcio, "Carpeta de les dades");
    ASSERT_EQ(r.variables[0].n_candidats, 2u);
    EXPECT_STREQ(r.variables[0].candidats[1], "d:\\m\xE0pes");
    // These two fields were left null before writing. Reading leaves valor null but gives
    // directori_triat an allocated empty string.
    EXPECT_EQ(r.variables[0].valor, nullptr);
    ASSERT_NE(r.variables[0].directori_triat, nullptr);
    EXPECT_STREQ(r.variables[0].directori_triat, "");
    EXPECT_STREQ(r.variables[1].nom, "ALTRA");
    EXPECT_EQ(r.variables[1].n_candidats, 0u);
    EXPECT_EQ(r.variables[1].seguent, -1);
    EXPECT_EQ(r.primer_nombre, 7u);
    EXPECT_EQ(r.segon_nombre, 0xABCDEF01u);
    // The test never sets this date; it is filled in on the way as today's.
    EXPECT_EQ(r.data_clau_valor, uint32_t(DonaDataAvuiEnter()));
    ASSERT_EQ(r.n_parells, 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(r.parells[i].clau, claus[i][0]);
        EXPECT_STREQ(r.parells[i].valor, claus[i][1]);
    }
    ASSERT_EQ(d->n_entrades, 4u);
    EXPECT_TRUE(Expandeix(paquet, d->entrades[1]) == MembresDeProva()[1].dades);
    AlliberaDirectoriQXZ(d);
}

TEST(PaquetQXZ, NamesAbove127TravelInCodePage850)
{
    std::string carpeta = tvtest::NewFolder("noms");
    // The literal is split after \xE7 because a hexadecimal escape takes in all the hexadecimal
    // digits that follow, and the next letter is an a.
    std::vector<MembreQXZ> membres = {{"m\xE0pes\\Pla\xE7""a_\xD1u.rel", tvdeflate::Text(100, 5)}};
    std::string paquet = CreaPaquetQXZ(carpeta, membres, 1, 0);
    std::string bytes = tvtest::ReadFile(paquet);
    // à -> 0x85, ç -> 0x87, Ñ -> 0xA5.
    EXPECT_NE(bytes.find("m\x85pes\\Pla\x87""a_\xA5u.rel"), std::string::npos);
    DIRECTORI_QXZ *d = Llegeix(paquet);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 1u);
    EXPECT_EQ(std::string(d->entrades[0].cami_paquet), membres[0].nom);
    AlliberaDirectoriQXZ(d);
}

TEST(PaquetQXZ, MagicOfEitherCaseAndVersions)
{
    // The expected texts come from the message tables, so they have to be open before Missatge is
    // used.
    ASSERT_TRUE(tvdeflate::ObreTaules());
    std::string carpeta = tvtest::NewFolder("versions");
    std::string v1 = CreaPaquetQXZ(carpeta + "/1", MembresDeProva(), 1, 0);
    std::string v4 = CreaPaquetQXZ(carpeta + "/4", MembresDeProva(), 4, 0);
    // Version 1 is written with a capital Z and version 4 with a small one. Swapping them shows
    // that the reader takes either, and the version from the digits.
    Patch(v1, 0, {'Q', 'X', 'z'});
    Patch(v4, 0, {'Q', 'X', 'Z'});
    for (const std::string &p : {v1, v4}) {
        DIRECTORI_QXZ *d = Llegeix(p);
        ASSERT_NE(d, nullptr) << p;
        EXPECT_EQ(d->n_entrades, 4u);
        AlliberaDirectoriQXZ(d);
    }

    // 5.0 is refused.
    Patch(v4, 3, {' ', '5', '.', '0'});
    tvtest::ResetUser();
    EXPECT_EQ(Llegeix(v4), nullptr);
    // One box is expected, with both messages joined by a line break.
    EXPECT_EQ(tvdeflate::TextsCaixes(),
              std::vector<std::string>{tvdeflate::Missatge(545) + "\n" + tvdeflate::Missatge(547)});

    // 4.2 asks first: No gives nothing and no further message, Yes reads it.
    Patch(v4, 3, {' ', '4', '.', '2'});
    for (int resposta : {IDNO, IDYES}) {
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(resposta);
        DIRECTORI_QXZ *d = Llegeix(v4);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        const auto &caixa = tvtest::User().boxes[0];
        EXPECT_EQ(caixa.text, tvdeflate::Missatge(546) + "\n" + tvdeflate::Missatge(510));
        // The low four bits of the type choose the set of buttons; the mask leaves out the icon
        // and default-button flags.
        EXPECT_EQ(caixa.type & 0xF, UINT(MB_YESNO));
        EXPECT_EQ(caixa.type & MB_DEFBUTTON2, UINT(MB_DEFBUTTON2));
        EXPECT_EQ(d != nullptr, resposta == IDYES);
        AlliberaDirectoriQXZ(d);
    }
    // A silent run answers Yes.
    tvtest::ResetUser();
    // ModeMut is global, so it goes back to 0 right after the read; otherwise later tests would
    // run silently and miss their boxes.
    ModeMut = 1;
    DIRECTORI_QXZ *d = Llegeix(v4);
    ModeMut = 0;
    EXPECT_NE(d, nullptr);
    AlliberaDirectoriQXZ(d);
}

TEST(PaquetQXZ, DamagedPackagesAreRefused)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    const std::string truncat = tvdeflate::Missatge(104) + "\n" + tvdeflate::Missatge(105);
    const std::string error = tvdeflate::Missatge(89);
    std::string carpeta = tvtest::NewFolder("danyats");
    std::string original = tvtest::ReadFile(CreaPaquetQXZ(carpeta, MembresDeProva(), 1, 0));
    const uint32_t directori = LlegeixU32(original, 8);
    // The word at byte 4 of a directory record is the offset of the next record, so this is where
    // the second entry starts.
    const uint32_t segona = LlegeixU32(original, directori + 4);

    struct Cas {
        const char *nom;
        // Takes the package by value, so a case damages its own copy and the original serves them
        // all.
        std::function<std::string(std::string)> canvi;
        std::string missatge;
    };
    // The inverse of LlegeixU32: stores v with its low byte first, so 0x128 becomes 28 01 00 00.
    auto posa32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + i] = char(v >> (8 * i));
        return s;
    };
    // Offsets that lead outside the file give the truncated message, while contents that make no
    // sense give the general error. Within a record, byte 4 is the link to the next, byte 36 the
    // offset of the member data and byte 56 the length of the extra block. The looping case links
    // the second record back to the first, so the reader has to notice that the chain does not
    // end.
    std::vector<Cas> casos = {
        {"no directory offset", [](std::string s) { return s.substr(0, 10); }, error},
        {"bad magic", [](std::string s) { return "QXA" + s.substr(3); }, error},
        {"bad version", [](std::string s) { return s.substr(0, 3) + "x1" + s.substr(5); }, error},
        {"directory offset past the end", [&](std::string s) { return posa32(s, 8, uint32_t(s.size()) + 10); }, truncat},
        {"record offset past the end", [&](std::string s) { return posa32(s, directori + 4, uint32_t(s.size()) - 20); },
         truncat},
        {"member data past the end", [&](std::string s) { return posa32(s, directori + 36, uint32_t(s.size())); },
         truncat},
        {"entry without magic", [&](std::string s) { return posa32(s, segona, 0x41414141); }, error},
        {"chain that loops", [&](std::string s) { return posa32(s, segona + 4, directori); }, error},
        {"huge extra block", [&](std::string s) { return posa32(s, directori + 56, 0x7FFFFFF0); }, error},
        {"cut in the directory", [&](std::string s) { return s.substr(0, directori + 70); }, truncat},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::string cami = carpeta + "/danyat.qxz";

        tvtest::WriteFile(cami, cas.canvi(original));
        tvtest::ResetUser();
        EXPECT_EQ(Llegeix(cami), nullptr);
        // Exactly one box per case: the failure is reported once and not again by the callers
        // further up.
        EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{cas.missatge});
    }

    // Counting the entries of a file shorter than 8 bytes tells it is truncated. (Reading the whole
    // directory stops earlier, at the header, as a read error.)
    std::string cami = carpeta + "/curt.qxz";
    tvtest::WriteFile(cami, original.substr(0, 7));
    FILE *f = ObreFitxerQXZ(Windows(cami).c_str(), "rb");
    tvtest::ResetUser();
    EXPECT_EQ(CompteEntradesQXZ(f), -1);
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{truncat});
    // Counting has moved the stream, and the whole directory has to be read from the start of the
    // same seven bytes.
    std::rewind(f);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixDirectoriQXZ(f), nullptr);
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{error});
    std::fclose(f);
}

TEST(PaquetQXZ, UnreadableMembersAreLeftOut)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    std::string carpeta = tvtest::NewFolder("absent");
    std::string falta = Windows(carpeta + "/no_hi_es.dat");
    std::string paquet = carpeta + "/p.qxz";
    tvtest::WriteFile(carpeta + "/hi_es.dat", "contingut");
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 1;
    d->capacitat = 2;
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(2, sizeof(ENTRADA_QXZ)));
    FILE *f = ObreFitxerQXZ(Windows(paquet).c_str(), "wb");
    // Leaves 16 bytes for the version 1 header, which EscriuDirectoriQXZ fills in at the end, when
    // the position of the directory is known.
    std::fseek(f, 16, SEEK_SET);
    tvtest::ResetUser();
    tvdeflate::Crides().clear();
    for (const std::string &cami : {falta, Windows(carpeta + "/hi_es.dat")}) {
        // The next free slot. n_entrades grows just when a file is added, so after a failure the
        // following file takes the same slot and the directory has no gap.
        ENTRADA_QXZ &e = d->entrades[d->n_entrades];
        e.cami_disc = e.cami_paquet = Text(cami);
        int r = AfegeixFitxerQXZ(&e, f, 9, nullptr, tvdeflate::AnotaProgres);
        if (r == 1) AlliberaEntradaQXZ(&e);  // the caller drops it
        else d->n_entrades++;
    }
    EXPECT_EQ(d->n_entrades, 1u);
    char esperat[400];
    // The message is a format with a place for the path, so the expected text is built with the
    // same path that was passed in.
    std::snprintf(esperat, sizeof esperat, stb(0, 3, IDIOMA_DESCONEGUT), falta.c_str());
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{std::string(esperat) + "\n" + tvdeflate::Missatge(528)});
    // Progress of the added member: its start and its end with the percentage saved.
    ASSERT_GE(tvdeflate::Crides().size(), 2u);
    EXPECT_EQ(tvdeflate::Crides().front().text, d->entrades[0].cami_paquet);
    EXPECT_EQ(tvdeflate::Crides().front().fet, 0);
    EXPECT_EQ(tvdeflate::Crides().back().text, "*  0%");  // nine bytes do not get smaller
    EXPECT_EQ(tvdeflate::Crides().back().fet, 9);
    EXPECT_EQ(EscriuDirectoriQXZ(f, d), 0);
    std::fclose(f);
    AlliberaDirectoriQXZ(d);
    d = Llegeix(paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->n_entrades, 1u);
    EXPECT_EQ(Expandeix(paquet, d->entrades[0]), (Bytes{'c', 'o', 'n', 't', 'i', 'n', 'g', 'u', 't'}));
    AlliberaDirectoriQXZ(d);
}

TEST(PaquetQXZ, MembersMoveBetweenPackagesAsTheyAre)
{
    std::string carpeta = tvtest::NewFolder("moure");
    std::vector<MembreQXZ> membres = MembresDeProva();
    std::string origen = CreaPaquetQXZ(carpeta + "/o", membres, 1, 0);
    DIRECTORI_QXZ *o = Llegeix(origen);
    ASSERT_NE(o, nullptr);
    FILE *fo = ObreFitxerQXZ(Windows(origen).c_str(), "rb");

    std::string desti = carpeta + "/desti.qxz";
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 4;
    d->capacitat = o->n_entrades;
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(o->n_entrades, sizeof(ENTRADA_QXZ)));
    FILE *f = ObreFitxerQXZ(Windows(desti).c_str(), "wb");
    // Version 4 data start at byte 40, after the longer header.
    std::fseek(f, 40, SEEK_SET);
    tvdeflate::Crides().clear();
    for (uint32_t i = 0; i < o->n_entrades; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        // The path need not exist on disk, because the contents come from the open source package
        // fo.
        e.cami_disc = e.cami_paquet = Text(o->entrades[i].cami_paquet);
        ASSERT_EQ(AfegeixEntradaDePaquetQXZ(&e, f, 6, &o->entrades[i], fo, nullptr, tvdeflate::AnotaProgres), 0);
        d->n_entrades++;
    }
    EXPECT_EQ(tvdeflate::Crides().back().text.substr(0, 1), "*");
    EXPECT_EQ(EscriuDirectoriQXZ(f, d), 0);
    std::fclose(f);
    AlliberaDirectoriQXZ(d);

    d = Llegeix(desti);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, membres.size());
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        // Checksum and date are those of the source entry; expanding the member then shows that
        // its data arrived whole.
        EXPECT_EQ(d->entrades[i].crc32, o->entrades[i].crc32);
        EXPECT_EQ(d->entrades[i].data, o->entrades[i].data);
        EXPECT_TRUE(Expandeix(desti, d->entrades[i]) == membres[i].dades);
    }
    AlliberaDirectoriQXZ(d);

    // A source whose data end early: the member is not taken.
    std::string curt = carpeta + "/curt.qxz";
    std::string bytes = tvtest::ReadFile(origen);
    // Cuts the file 100 bytes into the data of the second member, while o still describes that
    // member at its full size. The result 2 differs from the 1 given for a file that cannot be
    // read.
    tvtest::WriteFile(curt, bytes.substr(0, o->entrades[1].offset_dades + 100));
    FILE *fc = ObreFitxerQXZ(Windows(curt).c_str(), "rb");
    FILE *g = std::tmpfile();
    ENTRADA_QXZ e{};
    e.cami_disc = e.cami_paquet = Text("x");
    EXPECT_EQ(AfegeixEntradaDePaquetQXZ(&e, g, 6, &o->entrades[1], fc, nullptr, nullptr), 2);
    AlliberaEntradaQXZ(&e);
    std::fclose(g);
    std::fclose(fc);
    std::fclose(fo);
    AlliberaDirectoriQXZ(o);
}

TEST(PaquetQXZ, MergingKeepsTheFirstOfEqualNames)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    std::string carpeta = tvtest::NewFolder("fusio");
    // Mapa.qxm appears in both packages with different case and contents, so names have to be
    // compared without regard to case. The four members become 4 - 1 = 3, and the spelling and
    // bytes of the first package are kept.
    std::string a = CreaPaquetQXZ(carpeta + "/a", {{"Dades\\Mapa.qxm", {'a', 'a'}}, {"comu.txt", {'1'}}}, 1, 0);
    std::string b = CreaPaquetQXZ(carpeta + "/b", {{"dades\\mapa.QXM", {'b', 'b', 'b'}}, {"nou.txt", {'2'}}}, 4, 0);
    Patch(b, 7, {0x02});  // a variant of its own
    Patch(a, 7, {0x01});
    std::string sortida = carpeta + "/fusio.qxz";
    std::string falta = Windows(carpeta + "/no_hi_es.qxz");
    // Named strings, because entrades keeps pointers into them that have to last until the final
    // call.
    std::string wa = Windows(a), wb = Windows(b), ws = Windows(sortida);
    const char *entrades[] = {wa.c_str(), falta.c_str(), wb.c_str()};
    tvtest::ResetUser();
    // The missing package in the middle is reported in a box and passed over; the merge still ends
    // with 0 and takes in the one after it.
    EXPECT_EQ(FusionaPaquetsQXZ(ws.c_str(), entrades, 3), 0);
    char esperat[400];
    std::snprintf(esperat, sizeof esperat, stb(0, 3, IDIOMA_DESCONEGUT), falta.c_str());
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{esperat});

    DIRECTORI_QXZ *d = Llegeix(sortida);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->versio_major, 4);
    EXPECT_EQ(d->versio_menor, 0);
    // The variants of the two packages are combined: 0x01 and 0x02 give 0x03. The version is the
    // higher one, 4.0 over 1.0.
    EXPECT_EQ(d->variant, 0x03);
    ASSERT_EQ(d->n_entrades, 3u);
    EXPECT_STREQ(d->entrades[0].cami_paquet, "Dades\\Mapa.qxm");
    EXPECT_EQ(Expandeix(sortida, d->entrades[0]), (Bytes{'a', 'a'}));
    EXPECT_STREQ(d->entrades[1].cami_paquet, "comu.txt");
    EXPECT_STREQ(d->entrades[2].cami_paquet, "nou.txt");
    EXPECT_EQ(Expandeix(sortida, d->entrades[2]), (Bytes{'2'}));
    AlliberaDirectoriQXZ(d);

    // An output that cannot be created.
    tvtest::ResetUser();
    std::string impossible = Windows(carpeta + "/no/hi/es/f.qxz");
    // The single input is a good package, so the failure can come just from the output, whose
    // folders do not exist.
    EXPECT_EQ(FusionaPaquetsQXZ(impossible.c_str(), entrades, 1), 1);
    std::snprintf(esperat, sizeof esperat, stb(0, 51, IDIOMA_DESCONEGUT), impossible.c_str());
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{esperat});
}

TEST(PaquetQXZ, CachedChangesOfProfileFilesArePackedFirst)
{
    std::string carpeta = tvtest::NewFolder("cau");
    std::string rel = carpeta + "/capa.rel";
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=1\r\n");
    std::string wrel = Windows(rel);
    // A change that the profile cache still holds.
    ASSERT_NE(EscriuCadenaINI("EXTENT", "MinX", "400000", wrel.c_str()), 0);
    // Makes sure that the change is not on disk yet; if it were, finding it in the member would
    // prove nothing about the cache.
    ASSERT_EQ(tvtest::ReadFile(rel).find("400000"), std::string::npos);

    FILE *f = std::tmpfile();
    ENTRADA_QXZ e{};
    e.cami_disc = e.cami_paquet = Text(wrel);
    ASSERT_EQ(AfegeixFitxerQXZ(&e, f, 6, nullptr, nullptr), 0);
    // The member was written at the start of an empty temporary file with no header before it, so
    // its compressed data begin at byte 0.
    std::rewind(f);
    FILE *sortida = std::tmpfile();
    ASSERT_EQ(DescomprimeixDeflate(f, sortida, e.mida, nullptr, nullptr), e.mida);
    Bytes b = tvdeflate::LlegeixTot(sortida);
    std::string membre(b.begin(), b.end());
    EXPECT_NE(membre.find("MinX=400000"), std::string::npos);
    // The file on disk has to match too: the cache is written out to the file, and the member is
    // made from that.
    EXPECT_EQ(membre, tvtest::ReadFile(rel));
    std::fclose(sortida);
    std::fclose(f);
    AlliberaEntradaQXZ(&e);
}
