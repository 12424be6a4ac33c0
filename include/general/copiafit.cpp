// Copying and moving file contents.
#include "general/copiafit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"

namespace {

// Copies, moves, cuts and loads file contents, on stdio streams or on a FITXER_MEMORIA whose bytes
// lie in movable global memory. The file-to-file copies open both ends, hand the streams to
// CopiaContingutFlux and turn its result into their own return codes. Moves inside one file go
// through a single template, DesplacaBloc, which reaches a stream or a memory file through two
// accessor structs with the same member names. Failures are shown to the user from numbered
// strings, and several functions take a flag that silences this. A separate pair estimates how
// much room a printf format needs.
const uint32_t kBlocCopia = 10485760;  // 10 MiB
const uint32_t kBlocMoviment = 4194304; // 4 MiB
const uint32_t kBlocPetit = 65535;
const int64_t kMaxim32 = 2147483647;

void MostraErrorCopiafit(int id) { MostraMissatgeError(stb(0, id, 3)); }

// The string for id serves as a printf format with nom as its only argument, so it may hold one %s
// and no other conversion. The buffer is sized from both lengths, and a null name prints as
// nothing.
void MostraErrorNomCopiafit(int id, const char *nom)
{
    std::string text(strlen(stb(0, id, 3)) + strlen(nom ? nom : "") + 16, '\0');
    snprintf(text.data(), text.size(), stb(0, id, 3), nom ? nom : "");
    MostraMissatgeError(text.c_str());
}

void ErrorLectura(const char *nom)
{
    if (nom) MostraErrorNomCopiafit(20, nom);
    else MostraErrorCopiafit(19);
}

void ErrorEscriptura(const char *nom)
{
    if (nom) MostraErrorNomCopiafit(40, nom);
    else MostraErrorCopiafit(24);
}

int64_t Posicio(FILE *f) { return (int64_t)_ftelli64(f); }
bool Situa(FILE *f, int64_t posicio) { return _fseeki64(f, (int64_t)posicio, SEEK_SET) == 0; }

// Working buffer of the moves: the heap or movable global memory, 4 MiB or else 65,535 bytes.
struct BufferMoviment {
    char *dades = nullptr;
    uint32_t mida = 0;
    // Remembers which allocator gave the block, because the destructor must return it to the same
    // one.
    bool global = false;
    BufferMoviment(uint32_t nombre, bool en_global) : global(en_global)
    {
        // The second size is a fallback for when the first cannot be had: a nombre of 1,000,000
        // tries 1,000,000 and then 65,535 bytes. Callers pass a nombre above 0, as a request for
        // no bytes could look like a shortage.
        uint32_t mides[2] = {std::min(nombre, kBlocMoviment), std::min(nombre, kBlocPetit)};
        for (uint32_t m : mides) {
            dades = global ? (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, m)) : (char *)malloc(m);
            if (dades) {
                mida = m;
                break;
            }
        }
    }
    ~BufferMoviment()
    {
        if (!dades) return;
        if (global) AlliberaMemoriaGlobal(dades);
        else free(dades);
    }
};

// Where an old file position lands after a move from desde to a. With a 100 and desde 300,
// position 50 stays, 200 lies in the overwritten stretch and becomes 100, and 350 follows its byte
// to 150.
uint32_t NovaPosicio(uint32_t posicio, uint32_t a, uint32_t desde)
{
    uint32_t baix = std::min(a, desde), alt = std::max(a, desde);
    if (posicio <= baix) return posicio;
    if (posicio <= alt) return a;
    return posicio + a - desde; // modular arithmetic gives the signed shift
}

// The operations a move needs, on a stream or on a memory file.
struct AccesStream {
    FILE *f;
    bool situa(int64_t p) { return Situa(f, p); }
    bool llegeix(char *b, uint32_t n) { return fread(b, 1, n, f) == n; }
    bool escriu(const char *b, uint32_t n) { return fwrite(b, 1, n, f) == n; }
    // Leaves the stream at its end, so the position has to be taken before this call.
    int64_t longitud()
    {
        if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
        return Posicio(f);
    }
    int64_t posicio() { return Posicio(f); }
    bool talla(int64_t n) { return CanviaMidaFitxer(f, (int32_t)n) == 0; }
    // Compile-time choices for DesplacaBloc: global picks the allocator of the working buffer,
    // limit_2gb makes upward moves past 2 GiB fail before a byte is written.
    static constexpr bool global = false;
    static constexpr bool limit_2gb = true;
};

struct AccesMemoria {
    FITXER_MEMORIA *fm;
    bool situa(int64_t p) { return p <= kMaxim32 && PosicionaFitxerMemoria(fm, (int32_t)p, 0) == 0; }
    // Reads through the text translation would change the bytes: moves work on the raw block.
    bool llegeix(char *b, uint32_t n)
    {
        // The sum is made in 64 bits so that it cannot wrap. Since the bytes are copied straight
        // from the block, posicio has to be advanced by hand.
        uint32_t off = DonaPosicioFitxerMemoria(fm);
        if ((uint64_t)off + n > fm->mida) return false;
        memcpy(b, fm->bloc + off, n);
        fm->posicio = fm->bloc + off + n;
        return true;
    }
    bool escriu(const char *b, uint32_t n)
    {
        // The mode is switched to binary for this one write, so that the bytes go in untranslated,
        // and is put back whether or not the write succeeds.
        char mode = fm->mode_text;
        fm->mode_text = 'b';
        bool ok = EscriuFitxerMemoria(b, n, 1, fm) == 1;
        fm->mode_text = mode;
        return ok;
    }
    int64_t longitud()
    {
        PosicionaFitxerMemoria(fm, 0, 2);
        return fm->mida;
    }
    int64_t posicio() { return DonaPosicioFitxerMemoria(fm); }
    bool talla(int64_t n) { return TallaFitxerMemoria(fm, (uint32_t)n) == 0; }
    static constexpr bool global = true;
    static constexpr bool limit_2gb = false;
};

// Copies the nombre bytes at desde to a within the same file. A move down whose block reaches the
// end also shortens the file; a move up may lengthen it and leaves the old bytes in the gap. The
// position is carried along through NovaPosicio. Returns 0, or 1 after showing an error, when part
// of the block may already have been moved.
template <class Acces>
int DesplacaBloc(Acces &acc, uint32_t a, uint32_t desde, uint32_t nombre, const char *nom)
{
    if (a == desde || nombre == 0) return 0;
    // Taken before longitud, which moves the position to the end.
    int64_t p = acc.posicio();
    int64_t l = acc.longitud();
    if (l < 0) {
        ErrorLectura(nom);
        return 1;
    }
    // The file ends before the target, so there is nothing to move. A stream is lengthened to a
    // with zero bytes; a memory file keeps its size, because TallaFitxerMemoria does not grow a
    // block.
    if (a < desde && l < (int64_t)a) {
        if (!acc.talla(a)) {
            ErrorEscriptura(nom);
            return 1;
        }
        acc.situa(std::min<int64_t>(a, p));
        return 0;
    }
    // When l equals desde the work goes on: nombre becomes 0, and a move down still cuts the file
    // at a.
    if (l < (int64_t)desde) return 0;
    // Reckoned in 64 bits because DesplacaRestaFitxer passes 0xFFFFFFFF for everything up to the
    // end; the next step brings nombre down to what is there.
    bool fins_al_final = (int64_t)desde + nombre >= l;
    if ((int64_t)nombre > l - desde) nombre = uint32_t(l - desde);
    if (a > desde && Acces::limit_2gb && (uint64_t)a + nombre > (uint64_t)kMaxim32) {
        MostraErrorCopiafit(8962);
        return 1;
    }
    if (nombre > 0) {
        BufferMoviment buf(nombre, Acces::global);
        if (!buf.dades) {
            MostraErrorMancaMemoria();
            return 1;
        }
        // Moves one piece at the same offset in source and target. The seek before the write is
        // needed even apart from the new place: a stdio stream must be repositioned between
        // reading and writing.
        auto mou = [&](uint32_t offset, uint32_t n) -> int {
            if (!acc.situa((int64_t)desde + offset) || !acc.llegeix(buf.dades, n)) {
                ErrorLectura(nom);
                return 1;
            }
            if (!acc.situa((int64_t)a + offset) || !acc.escriu(buf.dades, n)) {
                ErrorEscriptura(nom);
                return 1;
            }
            return 0;
        };
        // The two ranges may overlap, so the direction matters, as in memmove. Moving down goes
        // from the first piece to the last, and no source byte is overwritten before it has been
        // read.
        if (a < desde) {
            uint32_t offset = 0;
            for (; nombre - offset >= buf.mida; offset += buf.mida)
                if (mou(offset, buf.mida)) return 1;
            if (offset < nombre && mou(offset, nombre - offset)) return 1;
        } else {
            // Moving up starts from the tail for the same reason. For 10 MiB and a 4 MiB buffer
            // the pieces start at 6 and 2 MiB, and the remaining 2 MiB at offset 0 go last.
            uint32_t resta = nombre;
            while (resta >= buf.mida) {
                resta -= buf.mida;
                if (mou(resta, buf.mida)) return 1;
            }
            if (resta > 0 && mou(0, resta)) return 1;
        }
    }
    // The tail now exists twice, so the old copy is cut off. With length 1000, a 100 and desde
    // 300, 700 bytes move and the file ends at 800. A block that stops short of the end leaves the
    // length alone.
    if (a < desde && fins_al_final) {
        if (!acc.talla((int64_t)a + nombre)) {
            ErrorEscriptura(nom);
            return 1;
        }
    }
    if (p >= 0) acc.situa(NovaPosicio(uint32_t(p), a, desde));
    return 0;
}

} // namespace

// Measures by seeking to the end and then puts the position back, so a caller can use it in the
// middle of reading. Gives -1 for a null stream or one that cannot seek.
int64_t DonaMidaFitxerObert(FILE *f)
{
    if (!f) return -1;
    int64_t p = Posicio(f);
    if (p < 0 || _fseeki64(f, 0, SEEK_END) != 0) return -1;
    int64_t l = Posicio(f);
    if (!Situa(f, p)) return -1;
    return l;
}

// Both failures show a message: -2 means the file did not open, -1 that its size could not be
// read.
int64_t DonaMidaFitxer(const char *nom_fitxer)
{
    FILE *f = ObreFitxer(nom_fitxer, "rb");
    if (!f) {
        MostraErrorNomCopiafit(3, nom_fitxer);
        return -2;
    }
    int64_t l = DonaMidaFitxerObert(f);
    fclose(f);
    if (l < 0) {
        MostraErrorNomCopiafit(20, nom_fitxer);
        return -1;
    }
    return l;
}

// Copies the whole of origen, wherever it stood, to the current position of desti. Returns 0, 1
// for lack of memory, 2 for a read and 3 for a write failure. Neither stream is closed, and
// callers must still check fclose on desti, because buffered bytes may fail to reach the disk only
// then.
int CopiaContingutFlux(FILE *origen, FILE *desti, const char *nom_origen, const char *nom_desti, int mostra)
{
    if (_fseeki64(origen, 0, SEEK_END) != 0) {
        if (mostra) MostraErrorNomCopiafit(20, nom_origen);
        return 2;
    }
    int64_t l = Posicio(origen);
    if (l < 0 || _fseeki64(origen, 0, SEEK_SET) != 0) {
        if (mostra) MostraErrorNomCopiafit(20, nom_origen);
        return 2;
    }
    if (l == 0) return 0;
    size_t mida = (size_t)std::min<int64_t>(l, kBlocCopia);
    char *buf = (char *)malloc(mida);
    if (!buf) {
        if (mostra) MostraErrorMancaMemoria();
        return 1;
    }
    int resultat = 0;
    // Runs to the length measured at the start: bytes appended meanwhile are left out, and a file
    // that shrinks gives a read failure.
    for (int64_t fet = 0; fet < l;) {
        size_t n = (size_t)std::min<int64_t>(l - fet, (int64_t)mida);
        if (fread(buf, 1, n, origen) != n) {
            if (mostra) MostraErrorNomCopiafit(20, nom_origen);
            resultat = 2;
            break;
        }
        if (fwrite(buf, 1, n, desti) != n) {
            if (mostra) MostraErrorNomCopiafit(40, nom_desti);
            resultat = 3;
            break;
        }
        fet += (int64_t)n;
    }
    free(buf);
    return resultat;
}

// The caller releases the result with free. An empty file gives an empty string, so null stands
// only for failure. The length is not returned, so a NUL inside the file hides what follows it
// from string functions.
char *LlegeixFitxerSencer(const char *nom_fitxer, int mostra)
{
    FILE *f = ObreFitxer(nom_fitxer, "rb");
    if (!f) {
        if (mostra) MostraErrorNomCopiafit(3, nom_fitxer);
        return nullptr;
    }
    int64_t l = DonaMidaFitxerObert(f);
    if (l < 0) {
        if (mostra) MostraErrorNomCopiafit(20, nom_fitxer);
        fclose(f);
        return nullptr;
    }
    // One below the limit is still accepted: 2147483646 bytes and the NUL make 2147483647, which
    // fits an int32_t.
    if (l >= kMaxim32) {
        if (mostra) MostraErrorCopiafit(8135);
        fclose(f);
        return nullptr;
    }
    char *text = (char *)malloc((size_t)l + 1);
    if (!text) {
        if (mostra) MostraErrorMancaMemoria();
        fclose(f);
        return nullptr;
    }
    if (l > 0 && fread(text, 1, (size_t)l, f) != (size_t)l) {
        if (mostra) MostraErrorNomCopiafit(20, nom_fitxer);
        free(text);
        fclose(f);
        return nullptr;
    }
    text[l] = 0;
    fclose(f);
    return text;
}

// A null text writes an empty file. Opening with wb empties an existing file first, so its old
// contents are gone even when the write fails; EscriuFitxerAlCostat avoids that.
int EscriuCadenaAFitxer(const char *nom_fitxer, const char *text, int mostra)
{
    FILE *f = ObreFitxer(nom_fitxer, "wb");
    if (!f) {
        if (mostra) MostraErrorNomCopiafit(51, nom_fitxer);
        return 1;
    }
    size_t n = text ? strlen(text) : 0;
    bool ok = n == 0 || fwrite(text, 1, n, f) == n;
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        if (mostra) MostraErrorNomCopiafit(40, nom_fitxer);
        return 1;
    }
    return 0;
}

// Writes to a temporary file and puts it in place of nom_fitxer only after each write, flush and
// close has succeeded. Until then the old contents stay untouched.
int EscriuFitxerAlCostat(const char *nom_fitxer, const char *bytes, size_t n)
{
    char temporal[MAX_PATH * 4];
    FILE *f = ObreFitxerAlCostat(nom_fitxer, temporal, sizeof temporal);
    if (!f) return 1;
    bool be = n == 0 || fwrite(bytes, 1, n, f) == n;
    if (fflush(f) != 0 || ferror(f)) be = false;
    if (fclose(f) != 0) be = false;
    if (!be) {
        // Deleted only after the close, as Windows normally refuses to delete a file that is open.
        EsborraFitxer(temporal);
        return 1;
    }
    return SubstitueixFitxer(nom_fitxer, temporal) == 0 ? 0 : 1;
}

// Returns 1 on success and 0 on failure. It sets only bloc in fm; the caller fills in mida,
// capacitat and posicio, for which llargada gives the length without the added NUL.
int CarregaFitxerABlocGlobal(FILE *f, FITXER_MEMORIA *fm, uint32_t *llargada, int afegeix_nul)
{
    fm->bloc = nullptr;
    if (llargada) *llargada = 0;
    int64_t l = DonaMidaFitxerObert(f);
    if (l < 0 || l > (int64_t)UINT32_MAX - 1) {
        MostraErrorCopiafit(101);
        return 0;
    }
    if (l == 0) {
        // Without afegeix_nul an empty file succeeds with a null bloc, so callers must judge by
        // the return value and not by the pointer.
        if (afegeix_nul) {
            fm->bloc = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1));
            if (!fm->bloc) {
                MostraErrorMancaMemoria();
                return 0;
            }
        }
        return 1;
    }
    fm->bloc = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)l + (afegeix_nul ? 1 : 0)));
    if (!fm->bloc) {
        MostraErrorMancaMemoria();
        return 0;
    }
    if (_fseeki64(f, 0, SEEK_SET) != 0 || fread(fm->bloc, 1, (size_t)l, f) != (size_t)l) {
        MostraErrorCopiafit(101);
        AlliberaMemoriaGlobal(fm->bloc);
        fm->bloc = nullptr;
        return 0;
    }
    if (afegeix_nul) fm->bloc[l] = 0;
    if (llargada) *llargada = (uint32_t)l;
    return 1;
}

// Clears bloc but leaves the other fields, unlike TallaFitxerMemoria with size 0, which resets the
// four of them.
void AlliberaBlocFitxerMemoria(FITXER_MEMORIA *fm)
{
    if (!fm) return;
    if (fm->bloc) AlliberaMemoriaGlobal(fm->bloc);
    fm->bloc = nullptr;
}

// The modes report differently. Mode 1 gives 1 for memory, 2 for the source, 3 for the destination
// and 5 for the same file, the last without a message. Otherwise 1 is memory, 2 an unreadable
// source, and 4 covers the same file and other failures.
int CopiaFitxer(const char *origen, const char *desti, int mode)
{
    if (mode == 1) {
        // Tested before desti is opened: wb on the same file would empty the source.
        if (EsMateixFitxer(origen, desti, 1, nullptr) != 0) return 5;
        FILE *fo = ObreFitxer(origen, "rb");
        if (!fo) {
            MostraErrorNomCopiafit(3, origen);
            return 2;
        }
        FILE *fd = ObreFitxer(desti, "wb");
        if (!fd) {
            fclose(fo);
            MostraErrorNomCopiafit(51, desti);
            return 3;
        }
        int r = CopiaContingutFlux(fo, fd, origen, desti, 1);
        fclose(fo);
        if (fclose(fd) != 0 && r == 0) {
            MostraErrorNomCopiafit(40, desti);
            r = 3;
        }
        return r;
    }
    // No command interpreter is asked: the layer copies the bytes itself, with the same results.
    if (AccesFitxer(origen, 4) != 0) {
        MostraErrorNomCopiafit(3, origen);
        return 2;
    }
    if (EsMateixFitxer(origen, desti, 0, nullptr) != 0) { // the command refuses to copy a file onto itself
        MostraErrorCopiafit(48);
        return 4;
    }
    FILE *fo = ObreFitxer(origen, "rb");
    FILE *fd = fo ? ObreFitxer(desti, "wb") : nullptr;
    // The copy is silent here, since the failures are reported once below under a common message.
    int r = fo && fd ? CopiaContingutFlux(fo, fd, origen, desti, 0) : 2;
    if (fo) fclose(fo);
    if (fd && fclose(fd) != 0) r = 3;
    if (r == 1) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (r != 0) {
        MostraErrorCopiafit(48);
        return 4;
    }
    return 0;
}

// Takes desti first, the reverse of CopiaFitxer. Returns 2 without a message for the same file, 1
// for a failure and 0 when copied.
int CopiaFitxerAmbDates(const char *desti, const char *origen, int mostra)
{
    if (EsMateixFitxer(desti, origen, 0, nullptr) != 0) return 2;
    // The source is opened first: a missing one leaves an existing destination as it was.
    FILE *fo = ObreFitxer(origen, "rb");
    if (!fo) {
        if (mostra) MostraErrorNomCopiafit(3, origen);
        return 1;
    }
    FILE *fd = ObreFitxerCreantDirectori(desti, "wb");
    if (!fd) {
        fclose(fo);
        if (mostra) MostraErrorNomCopiafit(51, desti);
        return 1;
    }
    int r = CopiaContingutFlux(fo, fd, origen, desti, mostra);
    fclose(fo);
    if (fclose(fd) != 0 && r == 0) {
        if (mostra) MostraErrorNomCopiafit(40, desti);
        r = 3;
    }
    if (r != 0) return 1;
    // Done after the close, because writing out the last bytes would change the time again. Its
    // outcome does not affect the result.
    CopiaDatesFitxer(origen, desti);
    return 0;
}

// Replaces a UNC path by that of a copy in the temporary directory, so nom_fitxer must have room
// for MAX_PATH characters. Returns 0 for a path not on a network and 4 for a failure, both with
// the name unchanged; 1 when the copy there was recent enough; 2 when it was made anew or the
// network file cannot be read; 3 when neither is readable, though the name is replaced.
int DonaCopiaLocalFitxerXarxa(char *nom_fitxer)
{
    char directori[MAX_PATH];
    ExtreuDirectori(directori, sizeof directori, nom_fitxer);
    // The platform has no mapped network drives: only UNC paths are on a network.
    if (!(directori[0] == '\\' && directori[1] == '\\')) return 0;
    char local[MAX_PATH];
    if (DirectoriTemporalFixat) CopiaCadenaAcotada(local, DirectoriTemporalFixat, sizeof local);
    else if (DonaCamiTemporalSistema(sizeof local, local) == 0) return 4;
    char nom[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, nom_fitxer);
    if (!ComposaCamiFitxer(local, nom, false)) return 4;
    int resultat;
    bool xarxa_llegible = ComprovaFitxerLlegible(nom_fitxer, 0) == 0;
    auto copia = [&]() -> bool {
        if (CopiaFitxer(nom_fitxer, nom, 1) != 0) {
            MostraErrorNomCopiafit(3, nom);
            return false;
        }
        CopiaDatesFitxer(nom_fitxer, nom);
        return true;
    };
    if (ComprovaFitxerLlegible(nom, 0) == 0) {
        if (xarxa_llegible) {
            int d = DiferenciaDatesFitxers(nom_fitxer, nom, 0);
            // The sign does not matter: a local copy that is newer by 60 or more is overwritten
            // too, while differences from -59 to 59 keep it.
            if (d >= 60 || d <= -60) {
                if (!copia()) return 4;
                resultat = 2;
            } else {
                resultat = 1;
            }
        } else {
            resultat = 2;
        }
    } else if (xarxa_llegible) {
        if (!copia()) return 4;
        resultat = 2;
    } else {
        resultat = 3;
    }
    CopiaCadenaAcotada(nom_fitxer, nom, MAX_PATH);
    return resultat;
}

// Sets the length of an open stream; _chsize_s fills a longer file with zero bytes. Returns 0, or
// -1 for a null stream, a negative size or a failed step.
int CanviaMidaFitxer(FILE *f, int32_t nova_mida)
{
    if (!f || nova_mida < 0) return -1;
    int64_t p = Posicio(f);
    // Moves a position at or behind the new end back inside the file: with size 100, position 250
    // becomes 99, and size 0 gives 0.
    if (p >= nova_mida) {
        if (_fseeki64(f, nova_mida > 0 ? nova_mida - 1 : 0, SEEK_SET) != 0) return -1;
    }
    // The resize works on the descriptor underneath, so bytes still held by the stream must go out
    // first or they would be written after the cut.
    if (fflush(f) != 0) return -1;
    return _chsize_s(_fileno(f), nova_mida) == 0 ? 0 : -1;
}

// A null result reports failure only: f is still open and remains the caller's to close.
FILE *TallaFitxerFlux(FILE *f, int32_t nova_mida, const char *nom_fitxer)
{
    return CanviaMidaFitxer(f, nova_mida) == 0 ? f : nullptr;
}

int CanviaMidaFitxerNom(const char *nom_fitxer, int32_t nova_mida)
{
    // r+b fails on a missing file instead of creating one.
    FILE *f = ObreFitxer(nom_fitxer, "r+b");
    if (!f) return -1;
    int r = CanviaMidaFitxer(f, nova_mida);
    if (fclose(f) != 0) r = -1;
    return r;
}

int CanviaMidaFitxerHandle(HANDLE h, int32_t nova_mida)
{
    if (nova_mida < 0) return -1;
    DWORD alta = 0;
    DWORD baixa = GetFileSize(h, &alta);
    // 0xFFFFFFFF can also be the low half of a real size, so only GetLastError tells a failure
    // apart.
    if (baixa == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    if (alta == 0 && baixa == (DWORD)nova_mida) return 0;
    // SetEndOfFile cuts or extends at the file pointer, so the pointer goes there first and is
    // left at the new end.
    if (SetFilePointer(h, nova_mida, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return -1;
    if (!SetEndOfFile(h)) return -1;
    FlushFileBuffers(h);
    return 0;
}

int PosicionaFitxerGran(FILE *f, int32_t desplacament, int origen)
{
    // Offset 3,000,000,000 arrives as -1,294,967,296 and is read back as unsigned. This holds only
    // for SEEK_SET; from the other origins a negative value really means backwards.
    if (origen == SEEK_SET && desplacament < 0) {
        // An offset from 2 GiB to 4 GiB - 1 held in 32 bits.
        return _fseeki64(f, (int64_t)(uint32_t)desplacament, SEEK_SET);
    }
    return fseek(f, desplacament, origen);
}

// Only shortens: a larger nova_mida returns 0 and changes nothing. Otherwise posicio goes to the
// start of the block, which reallocation may have moved, so a caller that needs its position must
// set it again, as DesplacaBloc does.
int TallaFitxerMemoria(FITXER_MEMORIA *fm, uint32_t nova_mida)
{
    if (fm->mida < nova_mida) return 0;
    if (nova_mida == 0) {
        if (fm->bloc) AlliberaMemoriaGlobal(fm->bloc);
        fm->bloc = fm->posicio = nullptr;
        fm->capacitat = fm->mida = 0;
        return 0;
    }
    char *nou = fm->bloc ? (char *)ReassignaMemoriaGlobal(fm->bloc, nova_mida, GMEM_MOVEABLE)
                         : (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, nova_mida));
    if (!nou) {
        // The block is lost to the caller: all four fields are cleared.
        if (fm->bloc) AlliberaMemoriaGlobal(fm->bloc);
        fm->bloc = fm->posicio = nullptr;
        fm->capacitat = fm->mida = 0;
        MostraErrorMancaMemoria();
        return -1;
    }
    fm->bloc = fm->posicio = nou;
    fm->capacitat = fm->mida = nova_mida;
    return 0;
}

int DesplacaBlocFitxer(FILE *f, uint32_t a, uint32_t desde, uint32_t nombre, const char *nom_fitxer)
{
    AccesStream acc{f};
    return DesplacaBloc(acc, a, desde, nombre, nom_fitxer);
}

// The count is larger than what can remain in the files handled here, and DesplacaBloc reduces it
// to the bytes after desde.
int DesplacaRestaFitxer(FILE *f, uint32_t a, uint32_t desde, const char *nom_fitxer)
{
    return DesplacaBlocFitxer(f, a, desde, 0xFFFFFFFFu, nom_fitxer);
}

int DesplacaBlocFitxerMemoria(FITXER_MEMORIA *fm, uint32_t a, uint32_t desde, uint32_t nombre,
                              const char *nom_fitxer)
{
    AccesMemoria acc{fm};
    return DesplacaBloc(acc, a, desde, nombre, nom_fitxer);
}

int DesplacaRestaFitxerMemoria(FITXER_MEMORIA *fm, uint32_t a, uint32_t desde, const char *nom_fitxer)
{
    return DesplacaBlocFitxerMemoria(fm, a, desde, 0x7FFFFFFFu, nom_fitxer);
}

// Adds the contents of origen, from its start, to the end of desti. On success origen returns to
// its old position and desti stays at its new end; after a failure desti may hold part of the
// data.
int AfegeixFitxerAFitxer(FILE *desti, FILE *origen, const char *nom_desti, const char *nom_origen)
{
    if (_fseeki64(desti, 0, SEEK_END) != 0) {
        ErrorEscriptura(nom_desti);
        return 1;
    }
    int64_t p = Posicio(origen);
    int64_t l = DonaMidaFitxerObert(origen);
    if (l < 0) {
        ErrorLectura(nom_origen);
        return 1;
    }
    if (l == 0) return 0;
    if (l > (int64_t)UINT32_MAX) l = UINT32_MAX;
    BufferMoviment buf((uint32_t)l, false);
    if (!buf.dades) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (_fseeki64(origen, 0, SEEK_SET) != 0) {
        ErrorLectura(nom_origen);
        return 1;
    }
    for (int64_t fet = 0; fet < l;) {
        uint32_t n = (uint32_t)std::min<int64_t>(l - fet, buf.mida);
        if (fread(buf.dades, 1, n, origen) != n) {
            ErrorLectura(nom_origen);
            return 1;
        }
        if (fwrite(buf.dades, 1, n, desti) != n) {
            ErrorEscriptura(nom_desti);
            return 1;
        }
        fet += n;
    }
    if (p >= 0) Situa(origen, p);
    return 0;
}

// Walks the format as printf would and adds up an estimated length, without the final NUL. Each
// conversion must take its argument with the right type, even where the value is not used, or the
// later ones would be read from the wrong place.
size_t EstimaLlargadaFormat(const char *format, va_list arguments)
{
    va_list args;
    // Works on a copy so that the caller can still print with its own list.
    va_copy(args, arguments);
    size_t total = 0;
    for (const char *p = format; p && *p; p++) {
        if (*p != '%') {
            total++;
            continue;
        }
        if (p[1] == '%') {
            total++;
            p++;
            continue;
        }
        const char *inici = p + 1;
        int bits = 32; // 8, 16, 32 or 64
        bool llarg_double = false;
        bool long_linux = false;
        char conversio = 0;
        for (p = inici; *p; p++) {
            char c = *p;
            if (strchr("diuxXocpneEgGfs", c)) {
                conversio = c;
                break;
            }
            if (c == '*') {
                // A star takes an int argument of its own, ahead of the value. A negative width
                // means left alignment, so its size counts; the 64-bit negation also copes with
                // the smallest int.
                int w = va_arg(args, int);
                total += w > 0 ? size_t(w) : size_t(-(int64_t)w);
            } else if (c == 'h') {
                bits = 16;
            } else if (c == 'l') {
                if (p[1] == 'l') {
                    bits = 64;
                    p++;
                } else {
                    long_linux = true;
                }
            } else if (c == 'L') {
                bits = 64;
                llarg_double = true;
            } else if (c == 'I') {
                if (p[1] == '8') bits = 8, p += 1;
                else if (p[1] == '1' && p[2] == '6') bits = 16, p += 2;
                else if (p[1] == '3' && p[2] == '2') bits = 32, p += 2;
                else if (p[1] == '6' && p[2] == '4') bits = 64, p += 2;
                else bits = sizeof(size_t) * 8;
            }
        }
        // The format ended inside a conversion, so the count so far is returned.
        if (!conversio) break;
        switch (conversio) {
        case 'd': case 'i': case 'u':
            // Sized for the longest values: -2147483648 has 11 characters and -9223372036854775808
            // has 20.
            total += bits == 64 ? 20 : bits == 8 ? 3 : bits == 16 ? 6 : 11;
            if (bits == 64 || long_linux) (void)va_arg(args, long long);
            else (void)va_arg(args, int);
            break;
        case 'x': case 'X':
            total += bits == 64 ? 20 : 10;
            if (bits == 64 || long_linux) (void)va_arg(args, long long);
            else (void)va_arg(args, int);
            break;
        case 'o':
            total += bits == 64 ? 40 : 20;
            if (bits == 64 || long_linux) (void)va_arg(args, long long);
            else (void)va_arg(args, int);
            break;
        case 'c':
            total += 1;
            (void)va_arg(args, int);
            break;
        case 'p':
            total += 10;
            (void)va_arg(args, void *);
            break;
        case 'n':
            (void)va_arg(args, void *);
            break;
        case 'e': case 'E': case 'g': case 'G':
            total += llarg_double ? 48 : 24;
            if (llarg_double) (void)va_arg(args, long double);
            else (void)va_arg(args, double);
            break;
        case 'f':
            total += llarg_double ? 80 : 40;
            if (llarg_double) (void)va_arg(args, long double);
            else (void)va_arg(args, double);
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            // A null string counts as the six characters of (null).
            total += s ? strlen(s) : 6;
            // The first number in the conversion is added to the length of the string, whether it
            // is a width or a precision: %-20s with abc counts 3 + 20 = 23, more than the 20
            // printed.
            const char *d = inici;
            while (d < p && !(*d >= '0' && *d <= '9')) d++;
            if (d < p) total += (size_t)strtoul(d, nullptr, 10);
            break;
        }
        }
    }
    va_end(args);
    return total;
}

size_t EstimaLlargadaFormatArguments(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = EstimaLlargadaFormat(format, args);
    va_end(args);
    return n;
}
