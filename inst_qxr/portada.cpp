// The splash picture: a BMP file loaded as a device-independent bitmap into global memory, its palette
// and its painting; and the display check that warns about screens of fewer than 65,536 colours.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compat/bmpfile.h"
#include "compat/octets.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"

namespace {

using octets::U16;
using octets::U32;
// Loads a bitmap file into one block holding header, colour table and pixels in a row, and reads
// everything else from that block by byte offsets. LlegeixFitxerBMP makes the block, the small
// readers give its sizes and the place of its pixels, OmplePaletaDIB turns its table into a
// palette and PintaPortada draws with both. The readers check nothing themselves and rely on what
// the loader has refused. The last functions stand apart: they count the screen's colours, warn
// the user and ask about read-only files.
const BYTE *B(const void *dib) { return static_cast<const BYTE *>(dib); }

// The old core header takes 12 bytes and the later ones 40 or more, so 16 separates them. A core
// header has 16-bit sizes at other offsets and three-byte table entries instead of four.
bool EsNucli(const void *dib) { return DonaMidaCapcaleraDIB(dib) < 16; }

// Entries present in the table, which decide where the pixels begin: 8 bits give 256 unless the
// header states another number. That number sits at offset 32, hence the demand for at least 36
// bytes of header.
DWORD ColorsTaula(const void *dib)
{
    WORD bits = DonaBitsPixelDIB(dib);
    DWORD per_bits = bits >= 24 ? 0 : (bits > 16 ? 0 : DWORD(1) << bits);
    if (EsNucli(dib) || DonaMidaCapcaleraDIB(dib) < 36) return per_bits;
    DWORD usats = U32(B(dib) + 32);
    return usats ? usats : per_bits;
}

} // namespace

HGLOBAL LlegeixFitxerBMP(const char *cami)
{
    HFILE f = _lopen(cami, OF_READ | OF_SHARE_DENY_WRITE);
    if (f == HFILE_ERROR) return nullptr;
    BYTE capcalera[14];
    LONG mida_fitxer = _llseek(f, 0, 2);
    // A failed seek gives -1, which the signed comparison also rejects as too short.
    if (mida_fitxer < LONG(sizeof capcalera) || _llseek(f, 0, 0) != 0 ||
        _lread(f, capcalera, sizeof capcalera) != sizeof capcalera || capcalera[0] != 'B' || capcalera[1] != 'M') {
        _lclose(f);
        return nullptr;
    }
    // The file as it is, whatever size its header claims: the platform's BMP reader checks every part
    // against it before the picture gets any memory.
    std::vector<BYTE> fitxer(static_cast<size_t>(mida_fitxer));
    memcpy(fitxer.data(), capcalera, sizeof capcalera);
    // Starts after the 14 bytes already copied and reads in pieces of up to 32768: a file of
    // 100,000 bytes takes three full pieces and one of 1,682. A short read abandons the picture.
    for (size_t llegit = sizeof capcalera; llegit < fitxer.size();) {
        UINT tros = fitxer.size() - llegit > 32768 ? 32768 : UINT(fitxer.size() - llegit);
        if (_lread(f, fitxer.data() + llegit, tros) != tros) {
            _lclose(f);
            return nullptr;
        }
        llegit += tros;
    }
    _lclose(f);
    compat::BmpFile bmp;
    if (!compat::ReadBmpFile(fitxer.data(), fitxer.size(), &bmp)) return nullptr;
    // The DIB's own readers give 16-bit sizes of bottom-up pictures and find the pixels after the colour
    // table: a picture they would misread is refused.
    const BYTE *info = fitxer.data() + 14;
    // An 8-bit picture with a 40-byte header needs 40 + 256 * 4 = 1064 bytes before its pixels,
    // one with a core header 12 + 256 * 3 = 780. The sum is made in 64 bits because a large colour
    // count would overflow 32.
    uint64_t fins_als_bits = DonaMidaCapcaleraDIB(info) + uint64_t(ColorsTaula(info)) * (EsNucli(info) ? 3 : 4);
    if (bmp.width > 0xFFFF || bmp.height <= 0 || bmp.height > 0xFFFF || fins_als_bits != bmp.info_size)
        return nullptr;
    const size_t n = bmp.info_size + bmp.bits_size;
    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE, n);
    BYTE *dades = bloc ? static_cast<BYTE *>(GlobalLock(bloc)) : nullptr;
    if (!dades) {
        if (bloc) GlobalFree(bloc);
        char text[120];
        snprintf(text, sizeof text, "There is no memory to load the BMP (%lu bytes)", (unsigned long)n);
        MessageBoxA(nullptr, text, "Error message", MB_OK);
        return nullptr;
    }
    memcpy(dades, info, bmp.info_size);
    // The file may leave a gap between the table and the pixels. Here they are joined, since
    // DonaBitsDIB looks for the pixels right after the table. The caller owns the block returned.
    memcpy(dades + bmp.info_size, fitxer.data() + bmp.bits_offset, bmp.bits_size);
    return bloc;
}

DWORD DonaMidaCapcaleraDIB(const void *dib) { return U32(B(dib)); }

// Keeps the low 16 bits only; LlegeixFitxerBMP has refused larger pictures, so nothing is lost for
// those it loaded.
WORD DonaAmpladaDIB(const void *dib) { return EsNucli(dib) ? U16(B(dib) + 4) : WORD(U32(B(dib) + 4) & 0xFFFF); }

WORD DonaAlcadaDIB(const void *dib) { return EsNucli(dib) ? U16(B(dib) + 6) : WORD(U32(B(dib) + 8) & 0xFFFF); }

WORD DonaBitsPixelDIB(const void *dib) { return EsNucli(dib) ? U16(B(dib) + 10) : U16(B(dib) + 14); }

// Takes the larger of the used and important counts, so it can exceed the entries present;
// OmplePaletaDIB cuts it back to the table. With 16 used and 20 important it gives 20, and the
// palette gets 16.
DWORD DonaNombreColorsDIB(const void *dib)
{
    WORD bits = DonaBitsPixelDIB(dib);
    DWORD per_bits = bits >= 24 ? 0 : DWORD(1) << bits;
    if (EsNucli(dib) || DonaMidaCapcaleraDIB(dib) < 36) return per_bits;
    DWORD usats = U32(B(dib) + 32), importants = U32(B(dib) + 36);
    DWORD n = usats > importants ? usats : importants;
    return n ? n : per_bits;
}

const BYTE *DonaBitsDIB(const void *dib)
{
    return B(dib) + DonaMidaCapcaleraDIB(dib) + ColorsTaula(dib) * (EsNucli(dib) ? 3 : 4);
}

const void *OmplePaletaDIB(const void *dib, LOGPALETTE *paleta)
{
    if (!paleta) return dib;
    if (!dib) {
        // Without a picture the palette becomes a ramp of 256 greys. In both cases the caller
        // provides room for 256 entries and sets palVersion, which is not touched here.
        for (int i = 0; i < 256; i++) paleta->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
        paleta->palNumEntries = 256;
        return nullptr;
    }
    // The record holds 256 entries; a larger table gives its first 256.
    DWORD n = DonaNombreColorsDIB(dib), a_la_taula = ColorsTaula(dib);
    if (n > a_la_taula) n = a_la_taula;
    if (n > 256) n = 256;
    const BYTE *taula = B(dib) + DonaMidaCapcaleraDIB(dib);
    size_t pas = EsNucli(dib) ? 3 : 4;
    for (DWORD i = 0; i < n; i++) {
        const BYTE *c = taula + i * pas;
        // The table stores blue, green, red and the palette wants red first, hence the reversed
        // order.
        paleta->palPalEntry[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
    }
    paleta->palNumEntries = WORD(n);
    return dib;
}

void PintaPortada(HWND finestra, const void *dib, LOGPALETTE *paleta)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(finestra, &ps);
    if (!dib || !dc) {
        // EndPaint is needed even with nothing to draw: the pair marks the window as painted, and
        // without it Windows would go on asking.
        EndPaint(finestra, &ps);
        return;
    }
    HPALETTE creada = nullptr, anterior = nullptr;
    // Pictures without a colour table leave the palette empty and are drawn directly.
    if (paleta && paleta->palNumEntries) {
        creada = CreatePalette(paleta);
        anterior = SelectPalette(dc, creada, FALSE);
        if (!anterior) MostraMissatgeError("Error 1 selecting palette.");
        RealizePalette(dc);
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    SetDIBitsToDevice(dc, 0, 0, DonaAmpladaDIB(dib), DonaAlcadaDIB(dib), 0, 0, 0, DonaAlcadaDIB(dib),
                      DonaBitsDIB(dib), static_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS);
    // The former palette goes back before the new one is deleted, as a palette must not be deleted
    // while selected in a device context.
    if (creada && anterior && !SelectPalette(dc, anterior, FALSE)) MostraMissatgeError("Error 2 selecting palette.");
    if (creada) DeleteObject(creada);
    EndPaint(finestra, &ps);
}

DWORD DonaNombreColorsPantalla(void)
{
    HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return 0;
    int bits = GetDeviceCaps(ic, BITSPIXEL), plans = GetDeviceCaps(ic, PLANES);
    DeleteDC(ic);
    // The cap keeps the shift within 32 bits: a screen of 32 bits per pixel counts as 2^24 =
    // 16,777,216 colours.
    if (bits > 24) bits = 24;
    if (bits < 0) bits = 0;
    return (DWORD(1) << bits) * DWORD(plans);
}

void AvisaColorsPantalla(HWND propietari)
{
    DWORD n = DonaNombreColorsPantalla();
    // Zero means the display could not be asked, and gives no warning. A screen of 8 bits has 256
    // colours and is warned about; one of 16 bits has exactly 65,536 and is not.
    if (n == 0 || n >= 65536) return;
    std::string format = TextInstalador(10500) + "\n\n" + TextInstalador(10501);
    std::string text = FormataText(format.c_str(), (unsigned long)n);
    if (MessageBoxA(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    std::string ajuda = TextInstalador(10508) + " " + TextInstalador(10509);
    MostraMissatgeInformacio(ajuda.c_str());
}

// Gives 0 when the work can go on, also for a file that does not exist, and 1 when the user keeps
// the file read-only. The default button is No, so a hasty Enter changes nothing.
int DemanaTreureNomesLectura(HWND propietari, const char *fitxer)
{
    DWORD atributs = DonaAtributsFitxer(fitxer);
    if (atributs == INVALID_FILE_ATTRIBUTES || !(atributs & FILE_ATTRIBUTE_READONLY)) return 0;
    std::string text = FormataMissatge(67, fitxer) + "\n" + FormataMissatge(32, fitxer);
    if (MessageBoxA(propietari, text.c_str(), TitolInstalador, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return 1;
    TreuAtributsFitxer(fitxer);
    return 0;
}
