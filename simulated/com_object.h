// The common frame of every simulated COM object: reference counting that
// poisons an object on its last release, QueryInterface over the interfaces it
// implements, and the call log and fault rules of the world.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "simulated_audio.h"

namespace sim {

class SimObject {
 public:
  explicit SimObject(std::string label) : label_(std::move(label)) {}
  virtual ~SimObject() = default;
  SimObject(const SimObject&) = delete;
  SimObject& operator=(const SimObject&) = delete;

  const std::string& label() const { return label_; }
  ULONG references() const { return references_; }
  bool released() const { return released_; }
  // The calls it has answered (AddRef and Release aside).
  std::uint64_t calls() const { return calls_; }
  // What it was obtained from: while the adapter is removed, or the endpoint
  // is not active, its calls answer AUDCLNT_E_DEVICE_INVALIDATED.
  void BelongsTo(const Adapter* adapter) { adapter_ = adapter; }
  void BelongsTo(const Endpoint* endpoint) { endpoint_ = endpoint; }
  // The part's control it is, whose changes the part's callbacks are told.
  void Reports(const Part* part, const IID& iid) {
    part_ = part;
    iid_ = iid;
  }
  // The object as the platform's IUnknown, no reference added.
  virtual IUnknown* Unknown() = 0;

 protected:
  ULONG CountAddRef();
  ULONG CountRelease();
  // Logs the call; a call on a released object is a violation and fails.
  World::Call Begin(const char* method, CallRecord args = {});
  // The same for a call that is answered while the device is gone too.
  World::Call BeginEvenIfGone(const char* method);
  static HRESULT Finish(const World::Call& call, HRESULT result) {
    return World::Get().Finish(call, result);
  }
  // Tells the part's callbacks that the control changed.
  void TellChanged(LPCGUID context) const {
    if (part_ != nullptr) World::Get().TellPart(*part_, iid_, context);
  }
  // An injected failure ends the call before it delivers anything.
  static bool FailsEarly(const World::Call& call) { return World::FailsEarly(call); }
  // The opening a method with an out pointer shares: a null pointer answers
  // E_POINTER; an interface or text put out is set to null first, so that no
  // failure leaves it dangling; an injected failure answers at once. The
  // failure to answer now, or S_OK to go on.
  template <class Out>
  static HRESULT Refused(const World::Call& call, Out* out) {
    if (out == nullptr) return E_POINTER;
    if constexpr (std::is_pointer_v<Out>) *out = nullptr;
    return FailsEarly(call) ? *call.injected : S_OK;
  }

 private:
  World::Call Begin(const char* method, CallRecord args, bool answerGone);
  std::string label_;
  ULONG references_ = 1;
  bool released_ = false;
  std::uint64_t calls_ = 0;
  const Adapter* adapter_ = nullptr;
  const Endpoint* endpoint_ = nullptr;
  const Part* part_ = nullptr;
  IID iid_{};
};

template <class Interface>
const IID& IidOf() {
  return __uuidof(Interface);
}

// A COM object implementing `Interfaces`, the first of which answers for IUnknown.
template <class First, class... Others>
class ComObject : public First, public Others..., public SimObject {
 public:
  using SimObject::SimObject;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    CallRecord args;
    args.iid = riid;
    const World::Call call = Begin("QueryInterface", args);
    if (const HRESULT refused = Refused(call, object); refused != S_OK)
      return Finish(call, refused);
    void* found = FindInterface(riid);
    if (found == nullptr) return Finish(call, E_NOINTERFACE);
    CountAddRef();
    *object = found;
    return Finish(call, S_OK);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CountAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountRelease(); }
  IUnknown* Unknown() override { return static_cast<First*>(this); }

 protected:
  // Interfaces beyond the listed ones (a base interface, say) are added by overriding.
  virtual void* FindInterface(REFIID riid) {
    if (riid == IidOf<IUnknown>() || riid == IidOf<First>()) return static_cast<First*>(this);
    void* found = nullptr;
    ((found == nullptr && riid == IidOf<Others>() ? found = static_cast<Others*>(this) : nullptr),
     ...);
    return found;
  }
};

}  // namespace sim
