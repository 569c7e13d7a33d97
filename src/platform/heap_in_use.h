#pragma once
// The memory the C library's allocator has handed out and not yet taken back, as it
// counts it itself: cheap enough to ask around one call into a library that offers no
// limit of its own (PDFium, which allocates there even where a sanitizer stands in for
// the allocator of our own code).

#include <cstdint>

namespace ruvo
{

// Bytes in use now in the C library's heap.
std::uint64_t c_heap_in_use();

} // namespace ruvo
