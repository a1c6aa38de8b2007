#pragma once
// Test helper: whether a sanitizer's allocator replaces the C library's heap (AddressSanitizer and
// ThreadSanitizer do), so that what a test expects of the GNU C library's heap (blocks given back to the
// system, large blocks moved by remapping their pages) does not hold.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerHeap = true;
#else
inline constexpr bool kSanitizerHeap = false;
#endif
#else
inline constexpr bool kSanitizerHeap = false;
#endif
