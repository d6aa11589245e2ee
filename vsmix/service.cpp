/*
 * Turns the simulated service's lines into held controls, one per line of exactly four
 * tab-separated fields.
 */
#include "service.h"

namespace vsmix {

std::vector<HeldControl> HeldControlsFromLines(const std::vector<std::string>& lines) {
  std::vector<HeldControl> held;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      // With no tab left, npos less start takes the rest of the line; a part ID of "-" leaves
      // partId unset.
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 4) continue;
    HeldControl control;
    control.deviceId = fields[0];
    if (fields[1] != "-") control.partId = static_cast<unsigned>(std::stoul(fields[1]));
    control.interfaceName = fields[2];
    control.calls = std::stoull(fields[3]);
    held.push_back(control);
  }
  return held;
}

}  // namespace vsmix
