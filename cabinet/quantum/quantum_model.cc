#include "cabinet/quantum/quantum_model.h"

#include <utility>

namespace quantum {

void Model::Init(int symbols) {
  symbols_ = symbols;
  lane_groups_ = (symbols + 1 + kLanes - 1) / kLanes;
  shifts_left_ = kFirstRebuildAfter;
  for (uint16_t& c : cumulative_) c = 0;
  for (int i = 0; i <= symbols; ++i) {
    cumulative_[i] = uint16_t(symbols - i);
    symbol_[i] = uint16_t(i);
  }
}

int Model::EntryOf(int symbol) const {
  for (int i = 0; i < symbols_; ++i) {
    if (symbol_[i] == symbol) return i;
  }
  return -1;
}

void Model::Rescale() {
  const int n = symbols_;
  if (--shifts_left_ == 0) {
    shifts_left_ = kRebuildEvery;
    // Single frequencies, halved and rounded up.
    for (int i = 0; i < n; ++i) {
      cumulative_[i] = uint16_t((cumulative_[i] - cumulative_[i + 1] + 1) >> 1);
    }
    // Exchange sort, highest frequency first. Not stable: the swap order is
    // part of the format, so no library sort may replace it.
    for (int i = 0; i < n - 1; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (cumulative_[j] > cumulative_[i]) {
          std::swap(cumulative_[i], cumulative_[j]);
          std::swap(symbol_[i], symbol_[j]);
        }
      }
    }
    for (int i = n - 1; i >= 0; --i) cumulative_[i] = uint16_t(cumulative_[i] + cumulative_[i + 1]);
  } else {
    for (int i = n - 1; i >= 0; --i) {
      cumulative_[i] = uint16_t(cumulative_[i] >> 1);
      if (cumulative_[i] <= cumulative_[i + 1]) cumulative_[i] = uint16_t(cumulative_[i + 1] + 1);
    }
  }
}

}  // namespace quantum
