// Whether the processor has an extension of the instruction set, for the code paths chosen at run time.
// With glibc the answer is what the C library found at its own start: the compiler's way
// (__builtin_cpu_supports) links a start-up routine that asks the processor again, and under a hypervisor
// every such question traps; it was a twelfth of the processor time of a short program's run.
#pragma once

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is written for C: its functions return _Bool, a name C++ compilers need not know.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define TALVERA_CPU_TE(glibc, gcc) CPU_FEATURE_ACTIVE(glibc)
#else
#define TALVERA_CPU_TE(glibc, gcc) __builtin_cpu_supports(gcc)
#endif

namespace compat {

inline bool CpuTePclmul() { return TALVERA_CPU_TE(PCLMULQDQ, "pclmul") && TALVERA_CPU_TE(SSE2, "sse2"); }
inline bool CpuTeBmi2() { return TALVERA_CPU_TE(BMI1, "bmi") && TALVERA_CPU_TE(BMI2, "bmi2"); }
inline bool CpuTeSsse3() { return TALVERA_CPU_TE(SSSE3, "ssse3"); }
inline bool CpuTeAvx2() { return TALVERA_CPU_TE(AVX2, "avx2"); }

} // namespace compat

#undef TALVERA_CPU_TE
#endif
