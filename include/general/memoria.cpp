// Arrays and global memory.
#include "general/memoria.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"

// ---------------------------------------------------------------------------------------------------
// Global memory and heap.

HGLOBAL AlliberaMemoriaGlobal(void *locked)
{
    // Takes the locked address, not the handle, and finds the handle from it. One unlock is made,
    // matching the single lock that the allocators here take. Null is the result on success, as
    // with GlobalFree, and also when there is nothing to release.
    if (!locked) return nullptr;
    HGLOBAL handle = GlobalHandle(locked);
    if (!handle) return nullptr;
    GlobalUnlock(handle);
    return GlobalFree(handle);
}

void *ReassignaMemoriaGlobal(void *locked, size_t new_size, UINT flags)
{
    HGLOBAL handle = GlobalHandle(locked);
    if (!handle) return nullptr;
    // A locked movable block cannot be moved, so the lock is dropped before resizing. After
    // success the old address is no longer valid and the caller must go on with the returned one.
    GlobalUnlock(handle);
    HGLOBAL moved = GlobalReAlloc(handle, new_size, flags);
    if (!moved) {
        GlobalLock(handle); // the old block stays the caller's, locked as it was
        return nullptr;
    }
    return GlobalLock(moved);
}

// Resizes a heap block and clears just the added tail: from 10 to 16 bytes, bytes 10 to 15 become
// zero. old_size must be the true former size. On null the old block is still the caller's.
void *ReassignaMemoriaAmbZeros(void *block, size_t new_size, size_t old_size)
{
    // Asking for at least 1 byte keeps null as a sure sign of failure, since realloc with size 0
    // may free the block and return null.
    void *grown = realloc(block, new_size ? new_size : 1);
    if (!grown) return nullptr;
    if (new_size > old_size) memset((char *)grown + old_size, 0, new_size - old_size);
    return grown;
}

void AlliberaMemoria(void *block) { free(block); }

// The end is exclusive: for a block at 1000 of 16 bytes, 1015 is inside and 1016 is not.
// Subtracting the start avoids the overflow that start + size could cause, and integers are
// compared because pointers to unrelated objects have no defined order.
int EsPunterDinsBloc(const void *p, const void *start, size_t size)
{
    if (!p) return 0;
    uintptr_t a = (uintptr_t)p, s = (uintptr_t)start;
    return a >= s && a - s < size;
}

// ---------------------------------------------------------------------------------------------------
// Allocation by kind of memory.

namespace {

// The kind decides how a block is obtained and how it must be given back. The zeroed forms differ
// at allocation alone, so releasing needs to know just heap or global.
enum class Memoria { Heap, HeapZeros, Global, GlobalZeros };

bool EsGlobal(Memoria m) { return m == Memoria::Global || m == Memoria::GlobalZeros; }

// Returns a usable address for each kind; global blocks stay locked for as long as they live. An
// empty request becomes 1 byte so that null means failure. When GlobalAlloc fails, GlobalLock
// receives null and gives null too.
void *Obte(size_t bytes, Memoria m)
{
    if (bytes == 0) bytes = 1;
    switch (m) {
    case Memoria::Heap: return malloc(bytes);
    case Memoria::HeapZeros: return calloc(bytes, 1);
    case Memoria::Global: return GlobalLock(GlobalAlloc(GMEM_MOVEABLE, bytes));
    case Memoria::GlobalZeros: return GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
    }
    return nullptr;
}

// Counterpart of Obte: the kind must be the one the block was made with, as the heap and global
// memory cannot release each other's blocks.
void Deixa(void *p, Memoria m)
{
    if (EsGlobal(m)) AlliberaMemoriaGlobal(p);
    else free(p);
}

// a x b x c bytes, false when it does not fit the address space.
bool Producte(size_t a, size_t b, size_t c, size_t *out)
{
    // *out counts only when the result is true. With a 32-bit size_t, 70000 x 70000 already
    // overflows in the first step, and without the check a far too small block would be allocated.
    size_t ab;
    return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, out);
}

// The row table is of the array's kind of memory without zeros; the element block as asked.
Memoria MemoriaTaula(Memoria m) { return EsGlobal(m) ? Memoria::Global : Memoria::Heap; }

// Builds a matrix from two allocations: a table of row pointers and one block with the elements
// row after row. For 3 x 4 of int32_t the block has 48 bytes and row 2 starts at element 8.
// Callers may therefore walk the elements as one run from table[0].
template <class T> T **CreaUnBloc(uint32_t rows, uint32_t columns, Memoria m)
{
    size_t bytes;
    if (!Producte(rows, columns, sizeof(T), &bytes)) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // Even with 0 rows the table gets one slot, because table[0] holds the element block and the
    // release functions read it.
    T **table = (T **)Obte(size_t(rows ? rows : 1) * sizeof(T *), MemoriaTaula(m));
    if (!table) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    table[0] = (T *)Obte(bytes, m);
    if (!table[0]) {
        Deixa(table, MemoriaTaula(m));
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t i = 1; i < rows; i++) table[i] = table[i - 1] + columns;
    return table;
}

// Gives each row an allocation of its own, so rows do not follow one another in memory and the
// elements cannot be walked as one run. The row count is needed again at release.
template <class T> T **CreaPerFiles(uint32_t rows, uint32_t columns, bool zeros)
{
    T **table = (T **)malloc(size_t(rows ? rows : 1) * sizeof(T *));
    if (!table) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    size_t bytes = size_t(columns ? columns : 1) * sizeof(T);
    for (uint32_t i = 0; i < rows; i++) {
        table[i] = (T *)(zeros ? calloc(bytes, 1) : malloc(bytes));
        if (!table[i]) {
            // Rows 0 to i - 1 exist at this point; they are released before the table that holds
            // their addresses.
            for (uint32_t k = 0; k < i; k++) free(table[k]);
            free(table);
            MostraErrorMancaMemoria();
            return nullptr;
        }
    }
    return table;
}

// Each plane has its own row table and element block, so one plane is contiguous but the whole
// array is not. The elements are zeroed in every case; zero_rows affects just the table of row
// pointers.
template <class T> T ***CreaPerPlans(uint32_t planes, uint32_t rows, uint32_t columns, bool zero_rows)
{
    size_t bytes;
    if (!Producte(rows, columns, sizeof(T), &bytes)) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    T ***plane = (T ***)calloc(planes ? planes : 1, sizeof(T **));
    if (!plane) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t p = 0; p < planes; p++) {
        size_t table_bytes = size_t(rows ? rows : 1) * sizeof(T *);
        T **table = (T **)(zero_rows ? calloc(table_bytes, 1) : malloc(table_bytes));
        T *elements = table ? (T *)calloc(bytes ? bytes : 1, 1) : nullptr;
        if (!elements) {
            free(table);
            // Releases the p planes finished so far. The table of the current plane was freed just
            // before, as it is not yet entered in plane.
            AlliberaMatriu3D(plane, p);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        table[0] = elements;
        for (uint32_t r = 1; r < rows; r++) table[r] = table[r - 1] + columns;
        plane[p] = table;
    }
    return plane;
}

// Builds the array from three blocks: plane pointers, row pointers and elements, so the elements
// of all planes form one run. For 2 x 3 x 4, plane[1] starts at row pointer 3, plane[1][0] at
// element 12 and plane[1][2] at element 20.
template <class T> T ***CreaTresBlocs(uint32_t planes, uint32_t rows, uint32_t columns, Memoria m)
{
    size_t bytes, row_pointers;
    // The element count is multiplied first and the element size after it, each step checked; the
    // row table has its own check because it holds planes x rows pointers.
    if (!Producte(planes, rows, columns, &bytes) || !Producte(bytes, sizeof(T), 1, &bytes) ||
        !Producte(planes ? planes : 1, rows ? rows : 1, sizeof(T *), &row_pointers)) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    Memoria mt = MemoriaTaula(m);
    T ***plane = (T ***)Obte(size_t(planes ? planes : 1) * sizeof(T **), mt);
    // Each allocation is tried only if the one before succeeded, so testing elements covers the
    // three of them, and the cleanup releases those that exist.
    T **row = plane ? (T **)Obte(row_pointers, mt) : nullptr;
    T *elements = row ? (T *)Obte(bytes, m) : nullptr;
    if (!elements) {
        if (row) Deixa(row, mt);
        if (plane) Deixa(plane, mt);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    plane[0] = row;
    row[0] = elements;
    for (uint32_t r = 1; r < rows; r++) plane[0][r] = plane[0][r - 1] + columns;
    for (uint32_t p = 1; p < planes; p++) {
        plane[p] = plane[p - 1] + rows;
        // The start of a plane comes from the plane before it, which must be set first. The
        // product is taken in size_t, because rows x columns in 32 bits could wrap where the
        // address space is larger.
        plane[p][0] = plane[p - 1][0] + size_t(rows) * columns;
        for (uint32_t r = 1; r < rows; r++) plane[p][r] = plane[p][r - 1] + columns;
    }
    return plane;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Two-dimensional arrays.

unsigned char **CreaMatriu2D(uint32_t r, uint32_t w) { return CreaUnBloc<unsigned char>(r, w, Memoria::Heap); }
// Heap matrices of this group go back through AlliberaMatriu2D, and those with Global in their
// name through AlliberaMatriu2DGlobal; mixing them hands a block to the wrong allocator.
unsigned char **CreaMatriu2DZeros(uint32_t r, uint32_t w) { return CreaUnBloc<unsigned char>(r, w, Memoria::HeapZeros); }
unsigned char **CreaMatriu2DGlobal(uint32_t r, uint32_t w) { return CreaUnBloc<unsigned char>(r, w, Memoria::Global); }
unsigned char **CreaMatriu2DGlobalZeros(uint32_t r, uint32_t w)
{
    return CreaUnBloc<unsigned char>(r, w, Memoria::GlobalZeros);
}
// In the typed versions c counts elements, not bytes; the template multiplies by the element size.
int16_t **CreaMatriu2D16(uint32_t r, uint32_t c) { return CreaUnBloc<int16_t>(r, c, Memoria::Heap); }
int16_t **CreaMatriu2D16Zeros(uint32_t r, uint32_t c) { return CreaUnBloc<int16_t>(r, c, Memoria::HeapZeros); }
int16_t **CreaMatriu2D16Global(uint32_t r, uint32_t c) { return CreaUnBloc<int16_t>(r, c, Memoria::Global); }
int32_t **CreaMatriu2D32(uint32_t r, uint32_t c) { return CreaUnBloc<int32_t>(r, c, Memoria::Heap); }
int32_t **CreaMatriu2D32Zeros(uint32_t r, uint32_t c) { return CreaUnBloc<int32_t>(r, c, Memoria::HeapZeros); }
int32_t **CreaMatriu2D32Global(uint32_t r, uint32_t c) { return CreaUnBloc<int32_t>(r, c, Memoria::Global); }
int32_t **CreaMatriu2D32GlobalZeros(uint32_t r, uint32_t c) { return CreaUnBloc<int32_t>(r, c, Memoria::GlobalZeros); }
double **CreaMatriu2DDouble(uint32_t r, uint32_t c) { return CreaUnBloc<double>(r, c, Memoria::Heap); }
double **CreaMatriu2DDoubleZeros(uint32_t r, uint32_t c) { return CreaUnBloc<double>(r, c, Memoria::HeapZeros); }
double **CreaMatriu2DDoubleGlobal(uint32_t r, uint32_t c) { return CreaUnBloc<double>(r, c, Memoria::Global); }
double **CreaMatriu2DDoubleGlobalZeros(uint32_t r, uint32_t c) { return CreaUnBloc<double>(r, c, Memoria::GlobalZeros); }

// The PerFiles matrices need AlliberaMatriu2DPerFiles with the same row count; AlliberaMatriu2D
// would release row 0 and leave the other rows allocated.
unsigned char **CreaMatriu2DPerFiles(uint32_t r, uint32_t w) { return CreaPerFiles<unsigned char>(r, w, false); }
unsigned char **CreaMatriu2DPerFilesZeros(uint32_t r, uint32_t w) { return CreaPerFiles<unsigned char>(r, w, true); }
int16_t **CreaMatriu2D16PerFiles(uint32_t r, uint32_t c) { return CreaPerFiles<int16_t>(r, c, false); }
int16_t **CreaMatriu2D16PerFilesZeros(uint32_t r, uint32_t c) { return CreaPerFiles<int16_t>(r, c, true); }
int32_t **CreaMatriu2D32PerFiles(uint32_t r, uint32_t c) { return CreaPerFiles<int32_t>(r, c, false); }
int32_t **CreaMatriu2D32PerFilesZeros(uint32_t r, uint32_t c) { return CreaPerFiles<int32_t>(r, c, true); }
double **CreaMatriu2DDoublePerFiles(uint32_t r, uint32_t c) { return CreaPerFiles<double>(r, c, false); }
double **CreaMatriu2DDoublePerFilesZeros(uint32_t r, uint32_t c) { return CreaPerFiles<double>(r, c, true); }

// Changes the number of rows of a heap matrix made as one block; row_bytes must be the width it
// was made with. Added rows are not cleared. After success the old row table address must no
// longer be used.
unsigned char **RedimensionaMatriu2D(unsigned char **array, uint32_t old_rows, uint32_t new_rows, uint32_t row_bytes)
{
    if (!array) return CreaMatriu2D(new_rows, row_bytes);
    size_t bytes;
    // Up to this check and the resizing of the row table, a failure leaves the caller's matrix
    // whole. A failure to resize the element block below releases everything.
    if (!Producte(new_rows, row_bytes, 1, &bytes)) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // Read before the table is resized, because realloc may move the table and the old address can
    // then no longer be followed.
    unsigned char *old_block = array[0];
    unsigned char **table =
        (unsigned char **)realloc(array, size_t(new_rows ? new_rows : 1) * sizeof(unsigned char *));
    if (!table) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    unsigned char *block = (unsigned char *)realloc(old_block, bytes ? bytes : 1);
    if (!block) {
        // The caller's row table is gone already: release the rest rather than leave it unreachable.
        free(old_block);
        free(table);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    uint32_t first = old_rows;
    // If the block moved, the row pointers are rebuilt from row 0. If it stayed, the old ones are
    // still right: from 3 to 5 rows, only table[3] and table[4] are set. With no old rows there is
    // no earlier pointer to build on, so row 0 is set here too.
    if (block != old_block || old_rows == 0) {
        table[0] = block;
        first = 1;
    }
    for (uint32_t i = first; i < new_rows; i++) table[i] = table[i - 1] + row_bytes;
    return table;
}

// Serves any element type, since it needs just the two addresses. The element block goes first,
// because its address is stored in the table.
void AlliberaMatriu2D(void *row_table)
{
    if (!row_table) return;
    void **table = (void **)row_table;
    free(table[0]);
    free(table);
}

void AlliberaMatriu2DDouble(double **row_table) { AlliberaMatriu2D(row_table); }

void AlliberaMatriu2DGlobal(void *row_table)
{
    if (!row_table) return; // as free(): releasing nothing does nothing
    void **table = (void **)row_table;
    AlliberaMemoriaGlobal(table[0]);
    AlliberaMemoriaGlobal(table);
}

// rows must equal the count at creation: a smaller one leaves rows allocated, a larger one reads
// past the end of the table.
void AlliberaMatriu2DPerFiles(void *row_table, uint32_t rows)
{
    if (!row_table) return;
    void **table = (void **)row_table;
    for (uint32_t i = 0; i < rows; i++) free(table[i]);
    free(table);
}

// ---------------------------------------------------------------------------------------------------
// Three-dimensional arrays.

unsigned char ***CreaMatriu3D(uint32_t p, uint32_t r, uint32_t w) { return CreaPerPlans<unsigned char>(p, r, w, true); }
// False leaves the row table uncleared before it is filled; the elements still start at zero.
int32_t ***CreaMatriu3D32(uint32_t p, uint32_t r, uint32_t c) { return CreaPerPlans<int32_t>(p, r, c, false); }
double ***CreaMatriu3DDouble(uint32_t p, uint32_t r, uint32_t c) { return CreaPerPlans<double>(p, r, c, false); }

// Releases arrays made by CreaPerPlans, and also serves that function for a part-built array.
// planes_table may be null only when planes is 0.
void AlliberaMatriu3D(void *planes_table, uint32_t planes)
{
    void ***plane = (void ***)planes_table;
    for (uint32_t p = 0; p < planes; p++) {
        free(plane[p][0]);
        free(plane[p]);
    }
    free(plane);
}

void AlliberaMatriu3DParaules(void *planes_table, uint32_t planes) { AlliberaMatriu3D(planes_table, planes); }

// These arrays lie in three blocks and go back through AlliberaMatriu3DBloc; AlliberaMatriu3D
// would treat the shared blocks as separate ones for each plane.
int16_t ***CreaMatriu3DBloc16(uint32_t p, uint32_t r, uint32_t c) { return CreaTresBlocs<int16_t>(p, r, c, Memoria::HeapZeros); }
int32_t ***CreaMatriu3DBloc32(uint32_t p, uint32_t r, uint32_t c) { return CreaTresBlocs<int32_t>(p, r, c, Memoria::HeapZeros); }
double ***CreaMatriu3DBlocDoubleGlobal(uint32_t p, uint32_t r, uint32_t c)
{
    return CreaTresBlocs<double>(p, r, c, Memoria::Global);
}
double ***CreaMatriu3DBlocDoubleGlobalZeros(uint32_t p, uint32_t r, uint32_t c)
{
    return CreaTresBlocs<double>(p, r, c, Memoria::GlobalZeros);
}

// Goes from the inside out: the elements, the row table, then the plane table, since each address
// is read through the next one. Null is not accepted.
void AlliberaMatriu3DBloc(void *planes_table)
{
    void ***plane = (void ***)planes_table;
    free(plane[0][0]);
    free(plane[0]);
    free(plane);
}

void AlliberaMatriu3DBlocGlobal(void *planes_table)
{
    void ***plane = (void ***)planes_table;
    AlliberaMemoriaGlobal(plane[0][0]);
    AlliberaMemoriaGlobal(plane[0]);
    AlliberaMemoriaGlobal(plane);
}

// ---------------------------------------------------------------------------------------------------
// Index-range matrices. The offsets are taken on addresses as integers: the offset pointers may lie
// outside their blocks until they are indexed.

namespace {

// Moves an address by a signed number of elements: -3 on doubles is 24 bytes back. The element
// size is made signed so that the product stays negative, and adding it as unsigned wraps round to
// the right address.
template <class T> T *Desplaca(T *p, int64_t elements)
{
    return (T *)((uintptr_t)p + (uintptr_t)(elements * int64_t(sizeof(T))));
}

// Makes a matrix indexed m[r0..r1][c0..c1], both ends included. For rows -1 to 1 and columns 1 to
// 4 there are 3 x 4 = 12 elements; 13 doubles and 4 row pointers are allocated, the first of each
// being a spare. The result is a shifted address, so it must go back through AlliberaIndexada.
double **CreaIndexada(int32_t r0, int32_t r1, int32_t c0, int32_t c1, Memoria m)
{
    // Taken in 64 bits, as the distance between two int32_t limits may not fit in 32.
    int64_t rows = int64_t(r1) - r0 + 1, columns = int64_t(c1) - c0 + 1;
    size_t elements;
    if (rows < 1 || columns < 1 || !Producte(size_t(rows), size_t(columns), 1, &elements) ||
        elements > SIZE_MAX / sizeof(double) - 1) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    double **table = (double **)Obte(size_t(rows + 1) * sizeof(double *), m);
    if (!table) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // In the example with r0 = -1 the table is shifted by 2, so m_offset[-1] falls on table[1],
    // just past the spare slot.
    double **m_offset = Desplaca(table, 1 - int64_t(r0));
    double *block = (double *)Obte((elements + 1) * sizeof(double), m);
    if (!block) {
        Deixa(table, m);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    m_offset[r0] = Desplaca(block, 1 - int64_t(c0));
    // A 64-bit row counter lets the loop end even when r1 is the largest int32_t.
    for (int64_t r = int64_t(r0) + 1; r <= r1; r++) m_offset[r] = Desplaca(m_offset[r - 1], columns);
    return m_offset;
}

// Undoes the two shifts of CreaIndexada, so r0 and c0 must be the values used there. With r0 = -1
// and c0 = 1 the block is at m[-1] + 0 and the table at m - 2. The block address is read first,
// while the table still exists.
void AlliberaIndexada(double **m, int32_t r0, int32_t c0, Memoria kind)
{
    double *block = Desplaca(m[r0], int64_t(c0) - 1);
    double **table = Desplaca(m, int64_t(r0) - 1);
    Deixa(block, kind);
    Deixa(table, kind);
}

} // namespace

double **CreaMatriuIndexada(int32_t r0, int32_t r1, int32_t c0, int32_t c1)
{
    return CreaIndexada(r0, r1, c0, c1, Memoria::HeapZeros);
}

double **CreaMatriuIndexadaGlobal(int32_t r0, int32_t r1, int32_t c0, int32_t c1)
{
    return CreaIndexada(r0, r1, c0, c1, Memoria::GlobalZeros);
}

// The plain heap kind fits a matrix made with zeros, because both are released by free. r1 plays
// no part, as the shifts depend on the lower limits alone.
void AlliberaMatriuIndexada(double **m, int32_t r0, int32_t r1, int32_t c0) { AlliberaIndexada(m, r0, c0, Memoria::Heap); }

void AlliberaMatriuIndexadaGlobal(double **m, int32_t r0, int32_t r1, int32_t c0)
{
    AlliberaIndexada(m, r0, c0, Memoria::Global);
}

// Lays an indexed view over the caller's doubles without copying: m[r0][c0] is block[0]. The block
// must hold rows x columns values and outlive the view. AlliberaMatriuIndexada does not suit it,
// since it would free an address one element before the caller's block.
double **CreaMatriuIndexadaSobreBloc(double *block, int32_t r0, int32_t r1, int32_t c0, int32_t c1)
{
    int64_t rows = int64_t(r1) - r0 + 1, columns = int64_t(c1) - c0 + 1;
    if (rows < 1 || columns < 1) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    double **table = (double **)malloc(size_t(rows + 1) * sizeof(double *));
    if (!table) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    double **m = Desplaca(table, 1 - int64_t(r0));
    m[r0] = Desplaca(block, -int64_t(c0));
    for (int64_t r = int64_t(r0) + 1; r <= r1; r++) m[r] = Desplaca(m[r - 1], columns);
    return m;
}

// ---------------------------------------------------------------------------------------------------
// Byte order.

namespace {

// Swaps bytes from both ends towards the middle: 01 02 03 04 becomes 04 03 02 01. A second call
// restores the value, so the same function serves both directions.
void Inverteix(unsigned char *p, size_t width)
{
    for (size_t i = 0; i < width / 2; i++) {
        unsigned char t = p[i];
        p[i] = p[width - 1 - i];
        p[width - 1 - i] = t;
    }
}

// Works byte by byte, so values need no alignment. count is the number of values, not of bytes.
void InverteixVector(void *values, uint32_t count, size_t width)
{
    unsigned char *p = (unsigned char *)values;
    for (uint32_t i = 0; i < count; i++) Inverteix(p + size_t(i) * width, width);
}

} // namespace

void CanviaOrdreBytesVector16(void *values, uint32_t count) { InverteixVector(values, count, 2); }
void CanviaOrdreBytesVector32(void *values, uint32_t count) { InverteixVector(values, count, 4); }
void CanviaOrdreBytesVector64(void *values, uint32_t count) { InverteixVector(values, count, 8); }
void CanviaOrdreBytes16(void *value) { Inverteix((unsigned char *)value, 2); }
void CanviaOrdreBytes32(void *value) { Inverteix((unsigned char *)value, 4); }
void CanviaOrdreBytes64(void *value) { Inverteix((unsigned char *)value, 8); }

// Reports a failure with the size asked for and still returns null, so the caller must test the
// result but need not show a message. The block is released with AlliberaMemoria.
void *ReservaMemoriaAvisant(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (!p) MostraMissatgeErrorId(256, (unsigned long long)size);
    return p;
}

// Returns the locked address of a cleared block, or null without a message. ReassignaMemoriaGlobal
// resizes it and AlliberaMemoriaGlobal releases it; both find the handle from the address.
void *ReservaMemoriaGlobalZeros(size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    return h ? GlobalLock(h) : nullptr;
}
