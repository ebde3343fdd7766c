#include "Common/ReturnFreedMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void ReturnFreedMemory()
{
#if defined(__GLIBC__) // known once the C library's headers are in
    malloc_trim(0);
#endif
}
