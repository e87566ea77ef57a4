#include "alloc_count.h"

#include <atomic>
#include <cstddef>

// Interposes the C allocator of glibc: every malloc, calloc and realloc of the
// process (operator new and Qt's containers end up here) is counted and then
// handed to glibc's own implementation.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void __libc_free(void *pointer);
}

namespace {
std::atomic<long long> g_allocations{0};
}

extern "C" {

void *malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void free(void *pointer)
{
    __libc_free(pointer);
}

} // extern "C"

namespace bench {
bool allocationCounting() { return true; }
long long allocationsSoFar() { return g_allocations.load(std::memory_order_relaxed); }
} // namespace bench
