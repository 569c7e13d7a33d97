#include "platform/heap_in_use.h"

#include <dlfcn.h>
#include <malloc.h>

namespace ruvo
{

std::uint64_t c_heap_in_use()
{
    // Asked of the C library itself: a sanitizer that replaces malloc answers for its own
    // heap under the same name.
    using MallinfoFn = struct mallinfo2 (*)();
    static const auto c_mallinfo = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc == nullptr ? nullptr : reinterpret_cast<MallinfoFn>(::dlsym(libc, "mallinfo2"));
    }();
    if (c_mallinfo == nullptr) return 0;
    const struct mallinfo2 info = c_mallinfo();
    return info.uordblks + info.hblkhd;
}

} // namespace ruvo
