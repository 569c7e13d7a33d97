#pragma once
// Marks a hot loop to be built twice, plainly and for AVX2, with the processor's own
// choice made once at start-up. The baseline x86-64 build has only SSE2; AVX2 doubles
// the width of the vector loops on the machines that have it. GCC only: clang 14 cannot
// build templates this way.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define RUVO_VECTOR_BUILDS __attribute__((target_clones("avx2", "default")))
#else
#define RUVO_VECTOR_BUILDS
#endif
