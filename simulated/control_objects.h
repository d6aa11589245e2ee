// The control objects of the simulated service's parts.
#pragma once

#include <string>
#include <vector>

#include "com_object.h"

namespace sim {

// A per-channel decibel control. As documented, a level outside the range is
// clamped to it; a channel out of range is refused.
template <class Interface>
class LevelControlObject final : public ComObject<Interface> {
 public:
  LevelControlObject(std::string label, LevelControl& control)
      : ComObject<Interface>(std::move(label)), control_(control) {}
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) override;
  HRESULT STDMETHODCALLTYPE GetLevelRange(UINT nChannel, float* pfMinLevelDB, float* pfMaxLevelDB,
                                          float* pfStepping) override;
  HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevelDB) override;
  HRESULT STDMETHODCALLTYPE SetLevel(UINT nChannel, float fLevelDB,
                                     LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float aLevelsDB[], ULONG cChannels,
                                                LPCGUID pguidEventContext) override;
  const LevelControl& control() const { return control_; }

 protected:
  void* FindInterface(REFIID riid) override {
    if (riid == __uuidof(IPerChannelDbLevel)) return static_cast<Interface*>(this);
    return ComObject<Interface>::FindInterface(riid);
  }

 private:
  LevelControl& control_;
};

class MuteObject final : public ComObject<IAudioMute> {
 public:
  MuteObject(std::string label, BOOL& muted) : ComObject(std::move(label)), muted_(muted) {}
  HRESULT STDMETHODCALLTYPE SetMute(BOOL bMuted, LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMuted) override;

 private:
  BOOL& muted_;
};

// An on/off control: IAudioAutoGainControl or IAudioLoudness.
template <class Interface>
class SwitchObject final : public ComObject<Interface> {
 public:
  SwitchObject(std::string label, BOOL& enabled)
      : ComObject<Interface>(std::move(label)), enabled_(enabled) {}
  HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* pbEnabled) override;
  HRESULT STDMETHODCALLTYPE SetEnabled(BOOL bEnable, LPCGUID pguidEventContext) override;

 private:
  BOOL& enabled_;
};

// A mux's input selector. As documented, the selection is the local ID of one
// of the part's inputs; any other ID is refused.
class InputSelectorObject final : public ComObject<IAudioInputSelector> {
 public:
  InputSelectorObject(std::string label, Part& part) : ComObject(std::move(label)), part_(part) {}
  HRESULT STDMETHODCALLTYPE GetSelection(UINT* pnIdSelected) override;
  HRESULT STDMETHODCALLTYPE SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) override;

 private:
  Part& part_;
};

// A peak meter over no signal: every channel reads 0.
class PeakMeterObject final : public ComObject<IAudioPeakMeter> {
 public:
  PeakMeterObject(std::string label, UINT channels)
      : ComObject(std::move(label)), channels_(channels) {}
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) override;
  HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevel) override;

 private:
  UINT channels_;
};

class JackDescriptionObject final : public ComObject<IKsJackDescription> {
 public:
  JackDescriptionObject(std::string label, std::vector<KSJACK_DESCRIPTION> jacks)
      : ComObject(std::move(label)), jacks_(std::move(jacks)) {}
  HRESULT STDMETHODCALLTYPE GetJackCount(UINT* pcJacks) override;
  HRESULT STDMETHODCALLTYPE GetJackDescription(UINT nJack,
                                               KSJACK_DESCRIPTION* pDescription) override;

 private:
  std::vector<KSJACK_DESCRIPTION> jacks_;
};

}  // namespace sim
