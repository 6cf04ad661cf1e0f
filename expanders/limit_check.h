// The expanders keep every index below its table's or stack's limit by tests
// of their own. A slip would mostly land in the next table of the state
// block, where no sanitizer sees it; in checked builds (the sanitized test
// and fuzz builds define VELDORAX_CHECK_LIMITS) each such access is held to
// its limit here and traps past it. Elsewhere the check is no code at all.
#pragma once

namespace vx {

template <typename Index, typename Limit>
inline void checkWithin([[maybe_unused]] Index index, [[maybe_unused]] Limit limit) {
#ifdef VELDORAX_CHECK_LIMITS
    // A negative index turns into a huge one and fails as well.
    if (static_cast<unsigned long>(index) >= static_cast<unsigned long>(limit)) __builtin_trap();
#endif
}

}  // namespace vx
