// QV_ADDRESS_SANITIZER is defined in a build with the address sanitizer,
// which needs more address space than a test's memory limit leaves.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
