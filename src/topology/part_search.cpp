#include "topology/part_search.h"

#include "state/mixer_state.h"

namespace {
bool ObservedMatch(KeywordList keywords, const char* matched) {
  if (Mixer.Observer != nullptr) Mixer.Observer->NameTested(keywords, matched);
  return matched != nullptr;
}
}  // namespace

const char* KeywordInLoweredName(const WCHAR* loweredName, KeywordList keywords) {
  for (const char* keyword : keywords) {
    // The keyword in the ANSI code page, its terminator included.
    WCHAR wide[8];
    const int length = lstrlenA(keyword) + 1;
    if (MultiByteToWideChar(CP_ACP, 0, keyword, length, wide, 8) == 0) continue;
    if (FindWideText(loweredName, wide) != nullptr) return keyword;
  }
  return nullptr;
}

bool MatchPartName(IPart* part, KeywordList keywords) {
  CoTaskMemText name;
  const HRESULT read = part->GetName(name.put());
  if (Mixer.Observer != nullptr)
    Mixer.Observer->NameRead(part, read, read == S_OK ? name.get() : nullptr);
  if (read != S_OK || !name) return ObservedMatch(keywords, nullptr);
  LowerAsciiInPlace(name.get());
  return ObservedMatch(keywords, KeywordInLoweredName(name.get(), keywords));
}

int FindUpstreamVolumeLevel(IPartsList* list, IAudioVolumeLevel*& slot) {
  const bool found = WalkUpstream(list, [&slot](IPart* part) {
    return ActivateControl(part, __uuidof(IAudioVolumeLevel), slot);
  });
  return found ? 0 : 1;
}

namespace {
bool NamedLikeABoost(IPart* part) { return MatchPartName(part, part_keywords::Boost); }
}  // namespace

int FindBoostSwitch(IPartsList* list) {
  ObserveWalk(DiscoveryWalk::BoostSwitch, nullptr);
  const bool found = SearchDownstream(list, [](IPart* part) {
    if (!NamedLikeABoost(part)) return false;
    if (ActivateControl(part, __uuidof(IAudioAutoGainControl), Mixer.MicBoostSwitch)) {
      Mixer.MicBoostSwitchIsLoudness = false;
      return true;
    }
    if (ActivateControl(part, __uuidof(IAudioLoudness), Mixer.MicBoostSwitch)) {
      Mixer.MicBoostSwitchIsLoudness = true;
      return true;
    }
    return false;
  });
  return found ? 0 : 1;
}

int FindBoostLevel(IPartsList* list) {
  ObserveWalk(DiscoveryWalk::BoostLevel, nullptr);
  const bool found = SearchDownstream(list, [](IPart* part) {
    return NamedLikeABoost(part) &&
           ActivateControl(part, __uuidof(IAudioVolumeLevel), Mixer.MicBoostLevel);
  });
  return found ? 0 : 1;
}
