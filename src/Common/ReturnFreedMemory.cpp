#include "Common/ReturnFreedMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

// The sanitizers bring an allocator of their own: the C library's heap is
// then unused, and trimming it from a thread would set it up half-way there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_SANITIZER_ALLOCATOR 1
#endif
#endif

void ReturnFreedMemory()
{
#if defined(__GLIBC__) && !defined(QV_SANITIZER_ALLOCATOR) // __GLIBC__ comes with the C library's headers
    malloc_trim(0);
#endif
}
