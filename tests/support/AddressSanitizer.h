#pragma once
// TEST_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer (GCC or Clang): tests of the
// allocator's or the kernel's accounting skip themselves there, since the sanitizer replaces
// the allocator and shadows memory.

#if defined(__SANITIZE_ADDRESS__)
#define TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ADDRESS_SANITIZER 1
#endif
#endif
