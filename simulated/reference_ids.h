// Texts that pick out each endpoint of the reference machine by its ID, for
// hosts on either side: they need nothing of the simulated service.
#pragma once

namespace sim {
namespace reference_ids {
inline constexpr const char* Speakers = "5f3e1d2a";
inline constexpr const char* Headphones = "a81b44c0";
inline constexpr const char* UsbMicrophone = "3e7a9c12";
inline constexpr const char* MicArray = "8b1f2c3d";
inline constexpr const char* LineInput = "d4b2e8f1";
}  // namespace reference_ids

}  // namespace sim
