// What the simulated service's objects share: the arguments a call records,
// and handing a new object out through a COM out-parameter.
#pragma once

#ifdef _WIN32
#include <audioclient.h>  // AUDCLNT_E_DEVICE_INVALIDATED
#endif

#include <cstdint>
#include <optional>
#include <utility>

#include "objects.h"

namespace sim {

inline CallRecord WithValue(std::int32_t value) {
  CallRecord args;
  args.value = value;
  return args;
}

inline CallRecord WithIndex(UINT index) {
  CallRecord args;
  args.index = index;
  return args;
}

inline CallRecord WithWrite(std::optional<UINT> channel, std::optional<float> level,
                            std::optional<std::int32_t> value, LPCGUID context) {
  CallRecord args;
  args.index = channel;
  args.level = level;
  args.value = value;
  args.nullContext = context == nullptr;
  return args;
}

// Stores a new object into a COM out-parameter.
template <class Interface, class Object, class... Args>
inline void MakeInto(Interface** out, Args&&... args) {
  *out = World::Get().Create<Object>(std::forward<Args>(args)...);
}

}  // namespace sim
