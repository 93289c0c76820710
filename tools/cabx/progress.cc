/*
 * Keeps a byte count and redraws one terminal line from it. Add counts even when nothing is drawn,
 * so the final line from Finish has the full amount. The on_screen_ flag ties Add, Interrupt and
 * Draw together: it is set by drawing and cleared by Interrupt.
 */
#include "tools/cabx/progress.h"

#include <unistd.h>

#include <cstdio>

namespace cabx {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

std::string FormatProgress(const std::string& label, uint64_t done, uint64_t total, double seconds) {
  // Avoids a division by zero when no time has passed.
  const double rate = seconds > 0 ? double(done) / kMiB / seconds : 0;
  char text[160];
  std::snprintf(text, sizeof text, "%s: %.1f of %.1f MiB, %.1f MiB/s", label.c_str(), double(done) / kMiB,
                double(total) / kMiB, rate);
  return text;
}

ProgressLine::ProgressLine(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total),
      shown_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Add(uint64_t bytes) {
  done_ += bytes;
  if (!shown_ || finished_) return;
  const auto now = std::chrono::steady_clock::now();
  // With nothing on screen the interval is ignored, so the first Add, and the first after
  // Interrupt, draws at once.
  if (on_screen_ && now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  Draw();
}

void ProgressLine::Interrupt() {
  if (!on_screen_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  on_screen_ = false;
}

void ProgressLine::Finish() {
  if (!shown_ || finished_) return;
  // Makes a second call, such as the destructor's, do nothing.
  finished_ = true;
  Draw();
  std::fputc('\n', stderr);
}

void ProgressLine::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Carriage return and clear to the end of the line: redrawn in place.
  std::fprintf(stderr, "\r%s\033[K", FormatProgress(label_, done_, total_, seconds).c_str());
  std::fflush(stderr);
  on_screen_ = true;
}

}  // namespace cabx
