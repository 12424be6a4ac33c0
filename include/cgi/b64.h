// Base64 (RFC 4648, section 4) with optional line breaks, a size query, strict or lenient treatment of
// foreign characters and result codes with English texts; and a whole file given as base64, with its
// failure in the words of an HTTP status, for pictures embedded in documents.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes (rc).
#define B64_RC_OK 0
#define B64_RC_INSUFFICIENT_BUFFER 1
#define B64_RC_TRUNCATED_INPUT 2
#define B64_RC_DATA_ERROR 3

// Decoding flags: refuse a foreign character other than white space; refuse white space.
#define B64_F_STOP_ON_UNKNOWN_CHAR 0x100
#define B64_F_STOP_ON_BAD_CHAR 0x200

// Line-length flags of b64_encode2 (low four bits).
#define B64_F_LINE_LEN_USE_PARAM 0
#define B64_F_LINE_LEN_INFINITE 1
#define B64_F_LINE_LEN_64 2
#define B64_F_LINE_LEN_76 3
#define B64_F_LINE_LEN_MASK 0xF

#define NUM_ENCODED_DATA_BYTES 4

struct B64_RC_ENTRY {
    int32_t code;
    const char *str;
    size_t len;
};

extern const char b64_chars[];

size_t b64_encode_core(const void *src, size_t srcSize, char *dest, size_t destLen, int32_t lineLen, int32_t *rc);
size_t b64_encode(const void *src, size_t srcSize, char *dest, size_t destLen);
size_t b64_encode2(const void *src, size_t srcSize, char *dest, size_t destLen, uint32_t flags, int32_t lineLen,
                   int32_t *rc);
size_t b64_decode_core(const char *src, size_t srcLen, void *dest, size_t destSize, uint32_t flags,
                       const char **badChar, int32_t *rc);
size_t b64_decode(const char *src, size_t srcLen, void *dest, size_t destSize);
size_t b64_decode2(const char *src, size_t srcLen, void *dest, size_t destSize, uint32_t flags, const char **badChar,
                   int32_t *rc);

const char *b64_error_search(int32_t code, const B64_RC_ENTRY *entries, size_t n, size_t *len);
const char *b64_error_lookup(int32_t code, size_t *len);
const char *b64_error_text(int32_t code);
size_t b64_error_text_length(int32_t code);

// Status texts of LlegeixFitxerEnBase64.
#define B64_ESTAT_NO_TROBAT "404 Not found"
#define B64_ESTAT_PROHIBIT "403 Forbidden"

// The whole file as base64 without line breaks: a new heap text (free()), or null. The error text (null:
// none; at least 512 bytes) receives the message of the failure, the status text (null: none; at least 32
// bytes) the HTTP status of a file that is missing or cannot be opened, *length (null: none) the text's
// length, -1 on failure.
char *LlegeixFitxerEnBase64(const char *path, char *error_text, int64_t *length, char *status_text);
