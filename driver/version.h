// The release that the stub and vxpack belong to.
#pragma once

namespace vx {

inline constexpr char VELDORAX_VERSION[] = "1.0.0";

}  // namespace vx
