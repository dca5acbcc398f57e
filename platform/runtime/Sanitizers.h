#pragma once
// Whether this code runs under AddressSanitizer or ThreadSanitizer. Their runtimes bring their own
// allocator (which keeps freed blocks apart, in a quarantine) and reserve address space up front.

namespace qel::runtime {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedAllocator = true;
#else
inline constexpr bool kSanitizedAllocator = false;
#endif
#else
inline constexpr bool kSanitizedAllocator = false;
#endif

}  // namespace qel::runtime
