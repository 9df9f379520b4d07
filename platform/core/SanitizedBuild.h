// Whether this is a build with the address or thread sanitizer: its code
// runs several times slower, and its shadow memory goes with no memory
// limit. The one place that asks the compiler.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool VxSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool VxSanitizedBuild = true;
#else
inline constexpr bool VxSanitizedBuild = false;
#endif
#else
inline constexpr bool VxSanitizedBuild = false;
#endif
