// Libraries that few programs need, loaded on their first call: libxml2 and libxslt, unixODBC's driver
// manager and installer library, the picture libraries (libtiff, libjpeg, libpng, giflib) and shapelib.
// Linked as usual, they and the libraries they bring (ICU, the compressors of TIFF, libltdl, ...) cost every
// program a third of its start-up in loading and relocation, whether it parses XML, opens a data source,
// reads a picture or imports a shapefile or not.
//
// Each function the library calls is defined here under its own name as a short trampoline: the first
// call loads the library, finds the function and keeps its address, and every call then jumps to it with
// the caller's registers and stack untouched, so any signature (variadic ones included) goes through.
// The link-time check stays: a function not listed here is an undefined symbol, since the libraries
// themselves are no longer on the link line (CMakeLists.txt). A library that cannot be loaded is a
// broken installation: the program says which and why, and stops.
#if defined(__x86_64__)

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {

enum Biblioteca : int { kXml, kXslt, kOdbc, kOdbcInst, kTiff, kJpeg, kPng, kGif, kShp, kNombreBiblioteques };

const char *const kFitxers[kNombreBiblioteques] = {"libxml2.so.2",  "libxslt.so.1",   "libodbc.so.2",
                                                    "libodbcinst.so.2", "libtiff.so.6", "libjpeg.so.62",
                                                    "libpng16.so.16", "libgif.so.7",  "libshp.so.2"};

void *Carrega(int b)
{
    static std::once_flag un[kNombreBiblioteques];
    static void *h[kNombreBiblioteques];
    std::call_once(un[b], [b] {
        h[b] = dlopen(kFitxers[b], RTLD_NOW | RTLD_LOCAL);
        if (!h[b]) {
            const char *causa = dlerror();
            std::fprintf(stderr, "%s could not be loaded: %s\n", kFitxers[b], causa ? causa : "unknown cause");
            std::abort();
        }
    });
    return h[b];
}

void *Funcio(int b, const char *nom)
{
    void *f = dlsym(Carrega(b), nom);
    if (!f) {
        std::fprintf(stderr, "%s has no function %s\n", kFitxers[b], nom);
        std::abort();
    }
    return f;
}

// libxml2 frees what it allocates through a variable of its own, which the caller reads: this one passes
// each pointer on to the library's.
void AlliberaXml(void *p)
{
    static void (*const *const lliure)(void *) = static_cast<void (*const *)(void *)>(Funcio(kXml, "xmlFree"));
    (*lliure)(p);
}

} // namespace

// One per function: the address once found (read by the trampoline), its name and library.
struct EntradaDiferida {
    void *adreca;
    const char *nom;
    int biblioteca;
};

extern "C" {

__attribute__((visibility("hidden"))) void *tv_diferida_resol(EntradaDiferida *e)
{
    void *f = Funcio(e->biblioteca, e->nom);
    __atomic_store_n(&e->adreca, f, __ATOMIC_RELEASE);
    return f;
}

void (*xmlFree)(void *) = AlliberaXml;

} // extern "C"

// Common path of a first call: the argument registers (rax holds the count of vector registers of a
// variadic call) and xmm0-7 are kept while the address is found; r11 brings the entry.
asm(R"(
    .text
    .p2align 4
    .type tv_diferida_entrada,@function
tv_diferida_entrada:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call tv_diferida_resol
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size tv_diferida_entrada, .-tv_diferida_entrada
)");

#define TV_TRAMPOLI(bib, nom)                                                                                    \
    extern "C" __attribute__((visibility("hidden"))) EntradaDiferida tv_diferida_##nom;                         \
    EntradaDiferida tv_diferida_##nom = {nullptr, #nom, bib};                                                    \
    asm("    .text\n    .globl " #nom "\n    .type " #nom ",@function\n    .p2align 4\n" #nom ":\n"                 \
        "    movq tv_diferida_" #nom "(%rip), %r11\n    testq %r11, %r11\n    jz 1f\n    jmp *%r11\n"                \
        "1:  leaq tv_diferida_" #nom "(%rip), %r11\n    jmp tv_diferida_entrada\n    .size " #nom ", .-" #nom "\n");
#define TV_XML(nom) TV_TRAMPOLI(kXml, nom)
#define TV_XSLT(nom) TV_TRAMPOLI(kXslt, nom)
#define TV_ODBC(nom) TV_TRAMPOLI(kOdbc, nom)
#define TV_ODBCINST(nom) TV_TRAMPOLI(kOdbcInst, nom)
#define TV_TIFF(nom) TV_TRAMPOLI(kTiff, nom)
#define TV_JPEG(nom) TV_TRAMPOLI(kJpeg, nom)
#define TV_PNG(nom) TV_TRAMPOLI(kPng, nom)
#define TV_GIF(nom) TV_TRAMPOLI(kGif, nom)
#define TV_SHP(nom) TV_TRAMPOLI(kShp, nom)

TV_XML(xmlAddChild) TV_XML(xmlAddPrevSibling) TV_XML(xmlBufferContent) TV_XML(xmlBufferCreate)
TV_XML(xmlBufferFree) TV_XML(xmlBufferLength) TV_XML(xmlCharEncCloseFunc) TV_XML(xmlCopyDoc)
TV_XML(xmlCtxtGetLastError) TV_XML(xmlCtxtReadIO) TV_XML(xmlCtxtReadMemory) TV_XML(xmlDocCopyNode)
TV_XML(xmlDocGetRootElement) TV_XML(xmlFindCharEncodingHandler) TV_XML(xmlFreeDoc) TV_XML(xmlFreeNode)
TV_XML(xmlFreeParserCtxt) TV_XML(xmlFreeProp) TV_XML(xmlFreeValidCtxt) TV_XML(xmlGetExternalEntityLoader)
TV_XML(xmlGetLastError) TV_XML(xmlInitParser) TV_XML(xmlNewCharEncodingHandler) TV_XML(xmlNewDocNode)
TV_XML(xmlNewDocPI) TV_XML(xmlNewDocProp) TV_XML(xmlNewDocText) TV_XML(xmlNewParserCtxt) TV_XML(xmlNewValidCtxt)
TV_XML(xmlNoNetExternalEntityLoader) TV_XML(xmlNodeAddContent) TV_XML(xmlNodeDump) TV_XML(xmlNodeGetContent)
TV_XML(xmlNodeSetContentLen) TV_XML(xmlNodeSetName) TV_XML(xmlReadFile) TV_XML(xmlReadMemory)
TV_XML(xmlRemoveProp) TV_XML(xmlReplaceNode) TV_XML(xmlSaveClose) TV_XML(xmlSaveDoc) TV_XML(xmlSaveToBuffer)
TV_XML(xmlSearchNs) TV_XML(xmlSetExternalEntityLoader) TV_XML(xmlSetGenericErrorFunc) TV_XML(xmlSetNs)
TV_XML(xmlSetNsProp) TV_XML(xmlSetProp) TV_XML(xmlSetStructuredErrorFunc) TV_XML(xmlStrdup) TV_XML(xmlUnlinkNode)
TV_XML(xmlValidateDocument) TV_XML(xmlValidateQName) TV_XML(xmlXPathCastToString) TV_XML(xmlXPathEvalExpression)
TV_XML(xmlXPathFreeContext) TV_XML(xmlXPathFreeObject) TV_XML(xmlXPathNewContext) TV_XML(xmlXPathNsLookup)
TV_XML(xmlXPathRegisterNs)

TV_XSLT(xsltApplyStylesheetUser) TV_XSLT(xsltFreeStylesheet) TV_XSLT(xsltFreeTransformContext)
TV_XSLT(xsltNewSecurityPrefs) TV_XSLT(xsltNewTransformContext) TV_XSLT(xsltParseStylesheetDoc)
TV_XSLT(xsltSaveResultToString) TV_XSLT(xsltSecurityForbid) TV_XSLT(xsltSetCtxtSecurityPrefs)
TV_XSLT(xsltSetGenericErrorFunc) TV_XSLT(xsltSetSecurityPrefs)

TV_ODBC(SQLAllocHandle) TV_ODBC(SQLBindCol) TV_ODBC(SQLBindParameter) TV_ODBC(SQLColAttribute) TV_ODBC(SQLColumns)
TV_ODBC(SQLDataSources) TV_ODBC(SQLDescribeCol) TV_ODBC(SQLDisconnect) TV_ODBC(SQLDriverConnect)
TV_ODBC(SQLDrivers) TV_ODBC(SQLEndTran) TV_ODBC(SQLExecDirect) TV_ODBC(SQLExecute) TV_ODBC(SQLFetch)
TV_ODBC(SQLFetchScroll) TV_ODBC(SQLFreeHandle) TV_ODBC(SQLFreeStmt) TV_ODBC(SQLGetData) TV_ODBC(SQLGetDiagRec)
TV_ODBC(SQLGetFunctions) TV_ODBC(SQLGetInfo) TV_ODBC(SQLGetTypeInfo) TV_ODBC(SQLNumResultCols) TV_ODBC(SQLPrepare)
TV_ODBC(SQLRowCount) TV_ODBC(SQLSetConnectAttr) TV_ODBC(SQLSetEnvAttr) TV_ODBC(SQLSetStmtAttr) TV_ODBC(SQLTables)

TV_ODBCINST(SQLGetInstalledDrivers) TV_ODBCINST(SQLGetPrivateProfileString) TV_ODBCINST(SQLInstallerError)
TV_ODBCINST(SQLWriteFileDSN)

TV_TIFF(TIFFClientOpenExt) TV_TIFF(TIFFClose) TV_TIFF(TIFFGetField) TV_TIFF(TIFFGetFieldDefaulted)
TV_TIFF(TIFFOpenOptionsAlloc) TV_TIFF(TIFFOpenOptionsFree) TV_TIFF(TIFFOpenOptionsSetErrorHandlerExtR)
TV_TIFF(TIFFOpenOptionsSetWarningHandlerExtR)

TV_JPEG(jpeg_CreateCompress) TV_JPEG(jpeg_CreateDecompress) TV_JPEG(jpeg_abort_decompress)
TV_JPEG(jpeg_calc_output_dimensions) TV_JPEG(jpeg_default_colorspace) TV_JPEG(jpeg_destroy_compress)
TV_JPEG(jpeg_destroy_decompress) TV_JPEG(jpeg_finish_compress) TV_JPEG(jpeg_finish_decompress)
TV_JPEG(jpeg_read_header) TV_JPEG(jpeg_read_scanlines) TV_JPEG(jpeg_set_colorspace) TV_JPEG(jpeg_set_defaults)
TV_JPEG(jpeg_set_quality) TV_JPEG(jpeg_simple_progression) TV_JPEG(jpeg_start_compress)
TV_JPEG(jpeg_start_decompress) TV_JPEG(jpeg_std_error) TV_JPEG(jpeg_stdio_dest) TV_JPEG(jpeg_stdio_src)
TV_JPEG(jpeg_write_scanlines)

TV_PNG(png_calloc) TV_PNG(png_create_info_struct) TV_PNG(png_create_read_struct) TV_PNG(png_create_write_struct)
TV_PNG(png_destroy_read_struct) TV_PNG(png_destroy_write_struct) TV_PNG(png_error) TV_PNG(png_free)
TV_PNG(png_get_IHDR) TV_PNG(png_get_error_ptr) TV_PNG(png_get_image_height) TV_PNG(png_get_image_width)
TV_PNG(png_get_rowbytes) TV_PNG(png_get_x_pixels_per_meter) TV_PNG(png_get_y_pixels_per_meter) TV_PNG(png_init_io)
TV_PNG(png_longjmp) TV_PNG(png_malloc) TV_PNG(png_malloc_warn) TV_PNG(png_read_image) TV_PNG(png_read_info)
TV_PNG(png_read_row) TV_PNG(png_read_update_info) TV_PNG(png_set_IHDR) TV_PNG(png_set_expand) TV_PNG(png_set_filler)
TV_PNG(png_set_flush) TV_PNG(png_set_gray_to_rgb) TV_PNG(png_set_interlace_handling) TV_PNG(png_set_longjmp_fn)
TV_PNG(png_set_packing) TV_PNG(png_set_sig_bytes) TV_PNG(png_set_strip_16) TV_PNG(png_set_text) TV_PNG(png_sig_cmp)
TV_PNG(png_write_end) TV_PNG(png_write_info) TV_PNG(png_write_row)

TV_GIF(DGifCloseFile) TV_GIF(DGifGetExtension) TV_GIF(DGifGetExtensionNext) TV_GIF(DGifGetImageDesc)
TV_GIF(DGifGetRecordType) TV_GIF(DGifOpen)

TV_SHP(SASetupDefaultHooks) TV_SHP(SHPClose) TV_SHP(SHPDestroyObject) TV_SHP(SHPGetInfo) TV_SHP(SHPOpenLL)
TV_SHP(SHPReadObject)

#endif
