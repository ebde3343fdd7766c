#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Signed: blocks allocated before counting started may be freed during it.
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};
std::atomic<bool> counting{false};

void Added(void* p)
{
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    const long long size = static_cast<long long>(malloc_usable_size(p));
    const long long now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void Removed(void* p)
{
    if (p && counting.load(std::memory_order_relaxed))
        inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

void HeapCountingOn()
{
    inUse.store(0);
    peak.store(0);
    counting.store(true);
}

long long HeapCountingOff()
{
    counting.store(false);
    return peak.load();
}

extern "C" {

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    Added(p);
    return p;
}

void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    Added(p);
    return p;
}

void* realloc(void* old, size_t size)
{
    Removed(old);
    void* p = __libc_realloc(old, size);
    // A failed realloc leaves the old block in place.
    Added(p ? p : (size ? old : nullptr));
    return p;
}

void free(void* p)
{
    Removed(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    Added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    return memalign(4096, size);
}

void* pvalloc(size_t size)
{
    return memalign(4096, (size + 4095) & ~size_t(4095));
}
}
