#pragma once
// The gateway's UDP ports for updates: the job file, the updater, the pull,
// the simulator and the parameter check name them from here.
#include <cstdint>

namespace quorvel::gateway {

// The running application's command port; the OPC UA server cannot use it.
inline constexpr std::uint16_t kApplicationPort = 10000;
// The boot loader's port, and the one it answers on when the first is silent.
inline constexpr std::uint16_t kBootPort = 2008;
inline constexpr std::uint16_t kSecondaryBootPort = 2007;

}  // namespace quorvel::gateway
