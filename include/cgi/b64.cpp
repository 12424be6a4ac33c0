// Base64 coder of the web helpers: one pass each way over caller buffers whose size is checked before the
// first byte is written, and the whole-file reader that the documents use to embed their pictures.
#include "cgi/b64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "general/missatge.h"

// Positions 0 to 63 are the six-bit values; the "=" at position 64 is padding and has no value of
// its own.
constexpr char b64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

namespace {

// The third field is the text's length without its final NUL, handed out as it stands by
// b64_error_search, so it must be changed together with the text.
const B64_RC_ENTRY kTextsCodisB64[] = {
    {B64_RC_OK, "Operation was successful", 24},
    {B64_RC_INSUFFICIENT_BUFFER, "The given translation buffer was not of sufficient size", 55},
    {B64_RC_TRUNCATED_INPUT, "The input did not represent a fully formed stream of octet couplings", 68},
    {B64_RC_DATA_ERROR, "Invalid data", 12},
};

// Value of each byte in the alphabet; 0xFF for a byte outside it ("=" included, handled apart). Built by
// the compiler: a program that decodes nothing runs no code for it as it starts.
struct TaulaInversaB64 {
    unsigned char v[256];
    constexpr TaulaInversaB64() : v()
    {
        // Everything starts as outside the alphabet, then the 64 real characters are overwritten.
        // Their values stop at 63, so 0xFF cannot be mistaken for one.
        for (unsigned char &c : v) c = 0xFF;
        for (int i = 0; i < 64; i++) v[static_cast<unsigned char>(b64_chars[i])] = static_cast<unsigned char>(i);
    }
};
constexpr TaulaInversaB64 kInversaB64;

// A line length the breaks can honour: whole groups of four characters per line.
int32_t LongitudLiniaB64(int32_t lineLen)
{
    if (lineLen <= 0) return 0;
    // Rounds down to a multiple of 4, with 4 as the least: 76 stays 76, 66 becomes 64, and 3
    // becomes 0 and then 4.
    lineLen -= lineLen % 4;
    return lineLen < 4 ? 4 : lineLen;
}

size_t MidaCodificadaB64(size_t n, int32_t lineLen)
{
    // Each started group of three bytes costs four characters. With 100 bytes and lines of 64,
    // that is 4 * 34 = 136 characters on three lines, and two breaks of two characters make 140.
    size_t mida = 4 * ((n + 2) / 3);
    // Breaks stand between lines, not after the last one. Without the n > 0 test, an empty input
    // would give 0 lines minus 1, which wraps around in size_t.
    if (lineLen > 0 && n > 0) mida += 2 * ((mida + lineLen - 1) / lineLen - 1);
    return mida;
}

} // namespace

// A null dest asks only for the size needed. The text gets no final NUL, so a caller who wants a
// string must add room for it and write it. rc is written without a test and must not be null.
size_t b64_encode_core(const void *src, size_t srcSize, char *dest, size_t destLen, int32_t lineLen, int32_t *rc)
{
    // A length that is not a multiple of 4 would put a break inside a group, and past the size reported.
    lineLen = LongitudLiniaB64(lineLen);
    const size_t mida = MidaCodificadaB64(srcSize, lineLen);
    *rc = B64_RC_OK;
    if (dest == nullptr) return mida;
    if (destLen < mida) {
        *rc = B64_RC_INSUFFICIENT_BUFFER;
        return 0;
    }
    const unsigned char *s = static_cast<const unsigned char *>(src);
    char *d = dest;
    int32_t columna = 0;
    size_t i = 0;
    for (; i + 3 <= srcSize; i += 3) {
        // The 24 bits of three bytes are cut into four indexes of six bits: "Man" (0x4D 0x61 0x6E)
        // gives 19, 22, 5 and 46, which is "TWFu".
        d[0] = b64_chars[s[i] >> 2];
        d[1] = b64_chars[((s[i] & 0x03) << 4) | (s[i + 1] >> 4)];
        d[2] = b64_chars[((s[i + 1] & 0x0F) << 2) | (s[i + 2] >> 6)];
        d[3] = b64_chars[s[i + 2] & 0x3F];
        d += 4;
        columna += 4;
        // The last condition leaves out the break when no input remains, in step with
        // MidaCodificadaB64; otherwise the output would outgrow the size checked above.
        if (lineLen > 0 && columna == lineLen && i + 3 < srcSize) {
            *d++ = '\r';
            *d++ = '\n';
            columna = 0;
        }
    }
    const size_t resta = srcSize - i;
    if (resta > 0) {
        // One or two bytes are left, and a missing second one counts as zero bits: "M" becomes
        // "TQ==" and "Ma" becomes "TWE=".
        const unsigned char b0 = s[i], b1 = resta > 1 ? s[i + 1] : 0;
        d[0] = b64_chars[b0 >> 2];
        d[1] = b64_chars[((b0 & 0x03) << 4) | (b1 >> 4)];
        d[2] = resta > 1 ? b64_chars[(b1 & 0x0F) << 2] : '=';
        d[3] = '=';
        d += 4;
    }
    return static_cast<size_t>(d - dest);
}

size_t b64_encode(const void *src, size_t srcSize, char *dest, size_t destLen)
{
    // The code is dropped here, so a buffer that is too small shows only as a return of 0.
    int32_t rc;
    return b64_encode_core(src, srcSize, dest, destLen, 0, &rc);
}

size_t b64_encode2(const void *src, size_t srcSize, char *dest, size_t destLen, uint32_t flags, int32_t lineLen,
                   int32_t *rc)
{
    int32_t rc_propi;
    if (rc == nullptr) rc = &rc_propi;
    // The parameter counts only under USE_PARAM, where a negative length means 64 and zero means
    // no breaks. A mask value without a case of its own also gives a single line.
    switch (flags & B64_F_LINE_LEN_MASK) {
    case B64_F_LINE_LEN_USE_PARAM:
        if (lineLen < 0) lineLen = 64;
        break;
    case B64_F_LINE_LEN_64:
        lineLen = 64;
        break;
    case B64_F_LINE_LEN_76:
        lineLen = 76;
        break;
    default:
        lineLen = 0;
        break;
    }
    return b64_encode_core(src, srcSize, dest, destLen, lineLen, rc);
}

size_t b64_decode_core(const char *src, size_t srcLen, void *dest, size_t destSize, uint32_t flags,
                       const char **badChar, int32_t *rc)
{
    *badChar = nullptr;
    *rc = B64_RC_OK;
    // An upper bound taken from the raw length, with padding and skipped characters counted in.
    // "TQ==" asks for 3 bytes though it decodes to 1, so a buffer of the exact decoded size is
    // refused.
    const size_t limit = 3 * ((srcLen + 3) / 4);
    if (dest == nullptr) return limit;
    if (destSize < limit) {
        *rc = B64_RC_INSUFFICIENT_BUFFER;
        return 0;
    }
    unsigned char *d = static_cast<unsigned char *>(dest);
    unsigned char grup[NUM_ENCODED_DATA_BYTES];
    size_t n_grup = 0, escrits = 0;
    // Counts the "=" signs in a row. A character of the alphabet sets it back to zero, while
    // skipped ones leave it alone, so padding split by a line break still counts as two.
    int farciment = 0;
    for (size_t i = 0; i < srcLen; i++) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == '=') {
            grup[n_grup++] = 0;
            farciment++;
        } else if (kInversaB64.v[c] != 0xFF) {
            grup[n_grup++] = kInversaB64.v[c];
            farciment = 0;
        } else if (c == '\r' || c == '\n') {
            // Line breaks are accepted whatever the flags, since the encoder itself can write
            // them.
            continue;
        } else if (c == '\b' || c == '\t' || c == '\v' || c == ' ') {
            // Blanks and other foreign characters answer to separate flags. On a stop the result
            // is 0 and badChar points into src, but groups decoded earlier have already been
            // written to dest.
            if (flags & B64_F_STOP_ON_BAD_CHAR) {
                *rc = B64_RC_DATA_ERROR;
                *badChar = src + i;
                return 0;
            }
            continue;
        } else {
            if (flags & B64_F_STOP_ON_UNKNOWN_CHAR) {
                *rc = B64_RC_DATA_ERROR;
                *badChar = src + i;
                return 0;
            }
            continue;
        }
        if (n_grup == NUM_ENCODED_DATA_BYTES) {
            // No padding yields three bytes, one "=" two and two "=" one: "TQ==" holds 19, 16, 0,
            // 0, and (19 << 2) | (16 >> 4) is 77, "M".
            d[escrits++] = static_cast<unsigned char>((grup[0] << 2) | (grup[1] >> 4));
            if (farciment != 2) d[escrits++] = static_cast<unsigned char>((grup[1] << 4) | (grup[2] >> 2));
            if (farciment == 0) d[escrits++] = static_cast<unsigned char>((grup[2] << 6) | grup[3]);
            n_grup = 0;
            // A padded group closes the data; whatever follows it is not looked at.
            if (farciment != 0) break;
        }
    }
    return escrits;
}

size_t b64_decode(const char *src, size_t srcLen, void *dest, size_t destSize)
{
    const char *dolent;
    int32_t rc;
    return b64_decode_core(src, srcLen, dest, destSize, 0, &dolent, &rc);
}

size_t b64_decode2(const char *src, size_t srcLen, void *dest, size_t destSize, uint32_t flags, const char **badChar,
                   int32_t *rc)
{
    const char *dolent_propi;
    int32_t rc_propi;
    // The core writes through both pointers without testing them, so locals take the place of
    // those the caller leaves null.
    return b64_decode_core(src, srcLen, dest, destSize, flags, badChar ? badChar : &dolent_propi,
                           rc ? rc : &rc_propi);
}

const char *b64_error_search(int32_t code, const B64_RC_ENTRY *entries, size_t n, size_t *len)
{
    const B64_RC_ENTRY *trobada = nullptr;
    // Tries the code as an index first, which works when the table is in code order, and otherwise
    // scans it. An unknown code gives an empty text of length 0, not null.
    if (code >= 0 && static_cast<size_t>(code) < n && entries[code].code == code)
        trobada = &entries[code];
    else
        for (size_t i = 0; i < n && !trobada; i++)
            if (entries[i].code == code) trobada = &entries[i];
    if (len) *len = trobada ? trobada->len : 0;
    return trobada ? trobada->str : "";
}

const char *b64_error_lookup(int32_t code, size_t *len)
{
    return b64_error_search(code, kTextsCodisB64, sizeof kTextsCodisB64 / sizeof kTextsCodisB64[0], len);
}

const char *b64_error_text(int32_t code)
{
    return b64_error_lookup(code, nullptr);
}

size_t b64_error_text_length(int32_t code)
{
    size_t len;
    b64_error_lookup(code, &len);
    return len;
}

namespace {

void EscriuErrorB64(char *error_text, const std::string &text)
{
    if (error_text == nullptr) return;
    // The caller's buffer must hold 512 bytes; a longer message is cut to fit, with its NUL.
    snprintf(error_text, 512, "%s", text.c_str());
}

} // namespace

char *LlegeixFitxerEnBase64(const char *path, char *error_text, int64_t *length, char *status_text)
{
    // The outputs are set to their failure values first, so each early return need only add its
    // message. On success the caller owns the returned text and releases it with free.
    if (length) *length = -1;
    if (status_text) *status_text = '\0';
    if (error_text) *error_text = '\0';
    // Failing this check and failing to open the file are told apart in status_text; later
    // failures leave it empty and only fill error_text.
    if (path == nullptr || AccesFitxer(path, 0) != 0) {
        EscriuErrorB64(error_text, FormataMissatge(126, path ? path : ""));
        if (status_text) strcpy(status_text, B64_ESTAT_NO_TROBAT);
        return nullptr;
    }
    FILE *f = ObreFitxer(path, "rb");
    if (f == nullptr) {
        EscriuErrorB64(error_text, FormataMissatge(3, path));
        if (status_text) strcpy(status_text, B64_ESTAT_PROHIBIT);
        return nullptr;
    }
    long mida = -1;
    if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
    if (mida < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        EscriuErrorB64(error_text, FormataMissatge(20, path));
        return nullptr;
    }
    // The extra byte keeps an empty file from asking malloc for 0 bytes, which may return null and
    // pass for lack of memory.
    unsigned char *bytes = static_cast<unsigned char *>(malloc(static_cast<size_t>(mida) + 1));
    if (bytes == nullptr) {
        fclose(f);
        EscriuErrorB64(error_text, FormataMissatge(264));
        return nullptr;
    }
    const size_t llegits = fread(bytes, 1, static_cast<size_t>(mida), f);
    fclose(f);
    if (llegits != static_cast<size_t>(mida)) {
        free(bytes);
        EscriuErrorB64(error_text, FormataMissatge(20, path));
        return nullptr;
    }
    // The first call only measures; the second gets the same input, so its text fits, and the
    // extra byte is for the NUL added below.
    const size_t mida_text = b64_encode(bytes, llegits, nullptr, 0);
    char *text = static_cast<char *>(malloc(mida_text + 1));
    if (text == nullptr) {
        free(bytes);
        EscriuErrorB64(error_text, FormataMissatge(264));
        return nullptr;
    }
    const size_t escrits = b64_encode(bytes, llegits, text, mida_text + 1);
    free(bytes);
    if (escrits == 0) {
        // Nothing to embed: an empty file is as useless to a document as an unreadable one.
        free(text);
        EscriuErrorB64(error_text, FormataMissatge(20, path));
        return nullptr;
    }
    text[escrits] = '\0';
    if (length) *length = static_cast<int64_t>(escrits);
    return text;
}
