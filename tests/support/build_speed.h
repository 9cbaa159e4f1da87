// How many times longer than the plain build a test lets a sanitizer build take for a bound
// that the program promises in real time (the end within 2 s of a signal, for one).
#pragma once

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int SanitizerSlowness = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int SanitizerSlowness = 3;
#else
inline constexpr int SanitizerSlowness = 1;
#endif
#else
inline constexpr int SanitizerSlowness = 1;
#endif

}  // namespace test_support
