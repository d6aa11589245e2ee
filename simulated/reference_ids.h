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
// The whole IDs, as the simulated service's control functions take them.
namespace whole_ids {
inline constexpr const char* Speakers = "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
inline constexpr const char* Headphones = "{0.0.0.00000000}.{a81b44c0-2f6e-4d1a-b7e3-96d05c2e7f14}";
inline constexpr const char* Hdmi = "{0.0.0.00000000}.{0c9d7e55-31a8-4f62-8e90-b4d2a71c3e58}";
inline constexpr const char* UsbMicrophone =
    "{0.0.1.00000000}.{3e7a9c12-58b4-4f0d-a6e1-2c9b8d4f7a30}";
inline constexpr const char* MicArray = "{0.0.1.00000000}.{8b1f2c3d-4e5f-4a6b-9c7d-0e1f2a3b4c5d}";
inline constexpr const char* LineInput = "{0.0.1.00000000}.{d4b2e8f1-6a93-4c57-8b0e-71f3a5c9d268}";
}  // namespace whole_ids
}  // namespace reference_ids

}  // namespace sim
