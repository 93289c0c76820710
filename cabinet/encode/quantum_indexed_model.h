// A Quantum model for the encoder: the shared model (cabinet/quantum), which
// alone decides every frequency, with the entry of each symbol kept at hand
// instead of searched for. Not thread-safe; one per coder.
#pragma once

#include <cstdint>

#include "cabinet/quantum/quantum_model.h"

class QuantumIndexedModel {
 public:
  // n symbols (1..64), all of frequency 1.
  void Init(int symbols) {
    model_.Init(symbols);
    Reindex();
  }

  const quantum::Model& model() const { return model_; }
  int EntryOf(int symbol) const { return entry_of_[symbol]; }

  // Counts one more use of entry i, as quantum::Model::Update does.
  void Update(int entry) {
    const uint32_t before = model_.total();
    model_.Update(entry);
    // Entries move only when the model rescales, which lowers the total.
    if (model_.total() < before) Reindex();
  }

 private:
  void Reindex() {
    for (int i = 0; i < model_.symbols(); ++i) entry_of_[model_.symbol(i)] = uint8_t(i);
  }

  quantum::Model model_;
  uint8_t entry_of_[quantum::kMaxModelSymbols] = {};
};
