/*
 * Turns a method argument into a folder encoder by looking its name up in one constant table,
 * which holds the level rules and the factory for each method. It also supplies the FolderEncoder
 * defaults for methods that cannot code in segments.
 */
#include <charconv>

#include "cabinet/encode/folder_encoder.h"
#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/mszip_encoder.h"
#include "cabinet/encode/quantum_encoder.h"
#include "cabinet/encode/stored_encoder.h"

namespace {

// One line per method; a new method adds its line (and its header above).
constexpr EncoderMethod kMethods[] = {
    {"none", false, 0, 0, MakeStoredEncoder},
    {"mszip", false, 0, 0, MakeMszipEncoder},
    {"lzx", true, 15, 21, MakeLzxEncoder},
    {"quantum", true, 10, 21, MakeQuantumEncoder},
};

}  // namespace

// A segment size of 0 tells the caller to use EncodeBlock; the two defaults below then simply
// report failure if called.
size_t FolderEncoder::BeginSegments(std::span<const uint8_t>) { return 0; }

std::unique_ptr<FolderEncoder::SegmentPlan> FolderEncoder::PlanSegment(std::span<const uint8_t>,
                                                                       std::span<const uint8_t>,
                                                                       uint64_t) const {
  return nullptr;
}

bool FolderEncoder::EncodeSegment(const SegmentPlan&, std::span<const uint8_t>, bool,
                                  std::vector<std::vector<uint8_t>>*) {
  return false;
}

std::span<const EncoderMethod> EncoderMethods() { return kMethods; }

// Splits at the first colon, finds the table line, checks the level and calls the factory. *error
// is written only on failure.
std::unique_ptr<FolderEncoder> MakeFolderEncoder(std::string_view method, std::string* error) {
  std::string_view name = method;
  std::string_view level_text;
  bool has_level = false;
  // A colon counts as a level even with nothing after it, so "lzx:" gets past the presence check
  // and fails in the number parsing.
  if (size_t colon = method.find(':'); colon != std::string_view::npos) {
    name = method.substr(0, colon);
    level_text = method.substr(colon + 1);
    has_level = true;
  }
  for (const EncoderMethod& m : kMethods) {
    if (name != m.name) continue;
    if (has_level != m.has_level) {
      *error = m.has_level ? "method " + std::string(name) + " needs a level, as " +
                                 std::string(name) + ":" + std::to_string(m.max_level)
                           : "method " + std::string(name) + " takes no level";
      return nullptr;
    }
    int level = 0;
    if (m.has_level) {
      auto [end, ec] = std::from_chars(level_text.data(), level_text.data() + level_text.size(), level);
      // The end check refuses trailing characters: "21x" parses as 21 but stops before the x.
      if (ec != std::errc() || end != level_text.data() + level_text.size() ||
          level < m.min_level || level > m.max_level) {
        *error = "level of " + std::string(name) + " must be " + std::to_string(m.min_level) +
                 " to " + std::to_string(m.max_level);
        return nullptr;
      }
    }
    return m.make(level);
  }
  *error = "unknown compression method '" + std::string(method) + "'";
  return nullptr;
}
