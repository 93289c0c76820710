// A progress line for long work: bytes done of a total and the rate, redrawn
// in place on standard error at most ten times a second. Silent when
// standard error is not a terminal, as common archivers are.
//
// Thread safety: one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cabx {

// "LABEL: DONE of TOTAL MiB, RATE MiB/s" for `seconds` of work so far.
std::string FormatProgress(const std::string& label, uint64_t done, uint64_t total, double seconds);

class ProgressLine {
 public:
  // Shown only when standard error is a terminal.
  ProgressLine(std::string label, uint64_t total);
  ~ProgressLine();  // Finish
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  void set_total(uint64_t total) { total_ = total; }
  // Counts bytes done; redraws when the last drawing is old enough.
  void Add(uint64_t bytes);
  // Clears the line so that other output can be printed; the next Add draws
  // it again.
  void Interrupt();
  // Draws the final state and ends the line (once; nothing when not shown).
  void Finish();

 private:
  void Draw();

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool shown_;
  bool finished_ = false;
  bool on_screen_ = false;  // the line is drawn and not cleared
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace cabx
