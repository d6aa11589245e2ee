// The control objects of the simulated service's parts: decibel levels,
// mutes and switches, input selectors, peak meters and jack descriptions.
#include "control_objects.h"

#include <algorithm>
#include <cmath>

#include "object_calls.h"
#include "objects.h"

namespace sim {

// --- per-channel decibel controls ---

template <class Interface>
HRESULT LevelControlObject<Interface>::GetChannelCount(UINT* pcChannels) {
  // Begin opens the call's record, and every exit, success or not, goes through Finish with the
  // code it returns. Refused is handed the call and the out-pointer and gives the code to return,
  // or S_OK when the method may go on.
  const World::Call call = this->Begin("GetChannelCount");
  if (const HRESULT refused = this->Refused(call, pcChannels); refused != S_OK)
    return this->Finish(call, refused);
  *pcChannels = static_cast<UINT>(control_.channels.size());
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::GetLevelRange(UINT nChannel, float* pfMinLevelDB,
                                                     float* pfMaxLevelDB, float* pfStepping) {
  // With three out-pointers, Refused is not used here: the pointers are checked by hand first, so
  // a null pointer gives E_POINTER before any injected failure is looked at.
  const World::Call call = this->Begin("GetLevelRange", WithIndex(nChannel));
  if (pfMinLevelDB == nullptr || pfMaxLevelDB == nullptr || pfStepping == nullptr)
    return this->Finish(call, E_POINTER);
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // Channels are zero-based. With two channels, index 2 or higher is E_INVALIDARG and none of the
  // out-pointers is written.
  if (nChannel >= control_.channels.size()) return this->Finish(call, E_INVALIDARG);
  const ChannelLevel& channel = control_.channels[nChannel];
  *pfMinLevelDB = channel.minDb;
  *pfMaxLevelDB = channel.maxDb;
  *pfStepping = channel.stepDb;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::GetLevel(UINT nChannel, float* pfLevelDB) {
  const World::Call call = this->Begin("GetLevel", WithIndex(nChannel));
  if (const HRESULT refused = this->Refused(call, pfLevelDB); refused != S_OK)
    return this->Finish(call, refused);
  // The index check comes after Refused, so for a bad channel with a null pointer the pointer's
  // code is the one returned.
  if (nChannel >= control_.channels.size()) return this->Finish(call, E_INVALIDARG);
  *pfLevelDB = control_.channels[nChannel].levelDb;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevel(UINT nChannel, float fLevelDB,
                                                LPCGUID pguidEventContext) {
  const World::Call call =
      this->Begin("SetLevel", WithWrite(nChannel, fLevelDB, {}, pguidEventContext));
  // An injected failure is returned before the arguments are checked, so it wins over a bad
  // channel or a NaN level.
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // NaN is refused because it cannot be ordered against the bounds. Every other value, infinities
  // included, passes and is clamped below.
  if (nChannel >= control_.channels.size() || std::isnan(fLevelDB))
    return this->Finish(call, E_INVALIDARG);
  ChannelLevel& channel = control_.channels[nChannel];
  // A level outside the channel's range is stored as the nearest bound and still reports S_OK.
  // With a range of -96 to 0, setting 6 stores 0 and setting -200 stores -96.
  channel.levelDb = std::clamp(fLevelDB, channel.minDb, channel.maxDb);
  // Listeners are told only after the new level is stored, and the caller's event context is
  // passed on as given, null included.
  this->TellChanged(pguidEventContext);
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) {
  // The call is still recorded, with its level and context, then refused with E_NOTIMPL. No
  // channel changes.
  return this->Finish(
      this->Begin("SetLevelUniform", WithWrite({}, fLevelDB, {}, pguidEventContext)), E_NOTIMPL);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevelAllChannels(float*, ULONG cChannels,
                                                           LPCGUID pguidEventContext) {
  // The array itself is never read; only its count and the context are recorded before E_NOTIMPL.
  return this->Finish(
      this->Begin("SetLevelAllChannels", WithWrite(cChannels, {}, {}, pguidEventContext)),
      E_NOTIMPL);
}

// The member definitions live in this file, so LevelControlObject can be used only with these four
// explicitly instantiated interfaces.
template class LevelControlObject<IAudioVolumeLevel>;
template class LevelControlObject<IAudioBass>;
template class LevelControlObject<IAudioTreble>;
template class LevelControlObject<IAudioMidrange>;

// --- mute and on/off switches ---

HRESULT MuteObject::SetMute(BOOL bMuted, LPCGUID pguidEventContext) {
  const World::Call call = Begin("SetMute", WithWrite({}, {}, bMuted, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // The value is stored through the shared reference exactly as given, so a nonzero value other
  // than TRUE is kept as is. Unlike EndpointVolume::SetMute, an unchanged state still returns S_OK
  // and still notifies.
  muted_ = bMuted;
  TellChanged(pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT MuteObject::GetMute(BOOL* pbMuted) {
  const World::Call call = Begin("GetMute");
  if (const HRESULT refused = Refused(call, pbMuted); refused != S_OK) return Finish(call, refused);
  *pbMuted = muted_;
  return Finish(call, S_OK);
}

template <class Interface>
HRESULT SwitchObject<Interface>::GetEnabled(BOOL* pbEnabled) {
  const World::Call call = this->Begin("GetEnabled");
  if (const HRESULT refused = this->Refused(call, pbEnabled); refused != S_OK)
    return this->Finish(call, refused);
  *pbEnabled = enabled_;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT SwitchObject<Interface>::SetEnabled(BOOL bEnable, LPCGUID pguidEventContext) {
  const World::Call call = this->Begin("SetEnabled", WithWrite({}, {}, bEnable, pguidEventContext));
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // As in MuteObject, the flag is written through the reference and listeners are told even when
  // the value did not change.
  enabled_ = bEnable;
  this->TellChanged(pguidEventContext);
  return this->Finish(call, S_OK);
}

// Only the auto-gain and loudness interfaces are instantiated, since the definitions are in this
// file.
template class SwitchObject<IAudioAutoGainControl>;
template class SwitchObject<IAudioLoudness>;

// --- input selector and peak meter ---

HRESULT InputSelectorObject::GetSelection(UINT* pnIdSelected) {
  const World::Call call = Begin("GetSelection");
  if (const HRESULT refused = Refused(call, pnIdSelected); refused != S_OK)
    return Finish(call, refused);
  *pnIdSelected = *part_.inputSelector;
  return Finish(call, S_OK);
}

HRESULT InputSelectorObject::SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) {
  const World::Call call = Begin(
      "SetSelection", WithWrite({}, {}, static_cast<std::int32_t>(nIdSelect), pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // The ID must equal the localId of one of the part's incoming parts. With inputs 3 and 5,
  // selecting 4 is E_INVALIDARG and the selection stays as it was.
  if (std::none_of(part_.incoming.begin(), part_.incoming.end(),
                   [&](const Part* input) { return input->localId == nIdSelect; }))
    return Finish(call, E_INVALIDARG);
  // Listeners are told even when the input already selected is selected again.
  part_.inputSelector = nIdSelect;
  TellChanged(pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT PeakMeterObject::GetChannelCount(UINT* pcChannels) {
  const World::Call call = Begin("GetChannelCount");
  if (const HRESULT refused = Refused(call, pcChannels); refused != S_OK)
    return Finish(call, refused);
  *pcChannels = channels_;
  return Finish(call, S_OK);
}

HRESULT PeakMeterObject::GetLevel(UINT nChannel, float* pfLevel) {
  const World::Call call = Begin("GetLevel", WithIndex(nChannel));
  if (const HRESULT refused = Refused(call, pfLevel); refused != S_OK) return Finish(call, refused);
  // An index equal to or above the count is E_INVALIDARG and leaves the out-value unwritten.
  if (nChannel >= channels_) return Finish(call, E_INVALIDARG);
  *pfLevel = 0.0f;
  return Finish(call, S_OK);
}

// --- IKsJackDescription ---

HRESULT JackDescriptionObject::GetJackCount(UINT* pcJacks) {
  const World::Call call = Begin("GetJackCount");
  if (const HRESULT refused = Refused(call, pcJacks); refused != S_OK) return Finish(call, refused);
  *pcJacks = static_cast<UINT>(jacks_.size());
  return Finish(call, S_OK);
}

HRESULT JackDescriptionObject::GetJackDescription(UINT nJack, KSJACK_DESCRIPTION* pDescription) {
  const World::Call call = Begin("GetJackDescription", WithIndex(nJack));
  if (const HRESULT refused = Refused(call, pDescription); refused != S_OK)
    return Finish(call, refused);
  if (nJack >= jacks_.size()) return Finish(call, E_INVALIDARG);
  *pDescription = jacks_[nJack];
  return Finish(call, S_OK);
}

}  // namespace sim
