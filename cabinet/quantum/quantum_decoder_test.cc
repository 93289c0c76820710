#include "cabinet/quantum/quantum_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cabinet/encode/quantum_arithmetic_encoder.h"
#include "cabinet/encode/quantum_encoder.h"
#include "cabinet/quantum/quantum_model.h"
#include "cabinet/testing/codec_test_support.h"
#include "cabinet/testing/memory_files.h"

namespace {

using cabtest::Bytes;
using cabtest::Frames;
using cabtest::kFrame;

// The Quantum decoder driven as the engine drives it (see BlockDecoder); it
// reports the count asked for even for a block it cannot decode.
class Decoder : public cabtest::BlockDecoder {
 public:
  explicit Decoder(int exponent)
      : BlockDecoder(kQuantumDecoder, exponent, 0, cabtest::CountCheck::kAlwaysWanted) {}
};

Bytes Text(size_t size) {
  static const char* const kWords[] = {"quantum ", "model ", "slot ", "range ", "coder ",
                                       "the ", "of ", "and ", "bits\n", "window, "};
  return cabtest::WordText(kWords, 5, size);
}

Bytes Random(size_t size) { return cabtest::RandomBytes(size, 9); }

Frames Encode(const Bytes& data, int exponent) {
  return cabtest::EncodeFrames(MakeQuantumEncoder(exponent).get(), data);
}

class QuantumWindowTest : public testing::TestWithParam<int> {};

TEST_P(QuantumWindowTest, RoundTripsTextAndRandomData) {
  const int exponent = GetParam();
  for (const Bytes& data : {Text(100000), Random(40000)}) {
    Frames frames = Encode(data, exponent);
    Decoder decoder(exponent);
    ASSERT_EQ(decoder.created(), DecoderResult::Ok);
    Bytes out;
    ASSERT_EQ(decoder.Folder(frames, data.size(), &out), DecoderResult::Ok);
    EXPECT_TRUE(out == data);
  }
}

// The end of Range is exclusive, so this runs exponents 10 to 21.
INSTANTIATE_TEST_SUITE_P(AllWindows, QuantumWindowTest, testing::Range(10, 22));

// From slot 2 on, the base of slot 2k is 2^k. A 1024-byte window therefore stops at slot 20, the
// limit 4096 at slot 24, 262144 at slot 36, and a 2^21 window uses the full 42.
TEST(QuantumModelTest, SlotCounts) {
  EXPECT_EQ(quantum::PositionSlotCount(10, quantum::kLength3Limit), 20);
  EXPECT_EQ(quantum::PositionSlotCount(10, quantum::kLength4Limit), 20);
  EXPECT_EQ(quantum::PositionSlotCount(10, 0), 20);
  EXPECT_EQ(quantum::PositionSlotCount(21, quantum::kLength3Limit), 24);
  EXPECT_EQ(quantum::PositionSlotCount(21, quantum::kLength4Limit), 36);
  EXPECT_EQ(quantum::PositionSlotCount(21, 0), 42);
  EXPECT_EQ(quantum::kPositionBase[41], 1572864u);
  EXPECT_EQ(quantum::kLengthBase[26], 254u);
}

// Uses `symbol` until the model rescales; returns the symbol now first.
int UseUntilRescale(quantum::Model* model, int symbol) {
  for (;;) {
    const uint32_t total = model->total();
    // The entry is looked up each time because a rebuild can move the symbol. An update otherwise
    // adds 8 to the total, so a smaller total means a rescale took place.
    model->Update(model->EntryOf(symbol));
    if (model->total() < total) return model->symbol(0);
  }
}

// Halving never reorders a model, a full rebuild sorts it: the order shows
// which rescales were rebuilds.
TEST(QuantumModelTest, FourthRescaleRebuildsThenEveryFiftieth) {
  quantum::Model model;
  model.Init(4);
  // Symbol 3 starts in the last entry and becomes by far the most used, yet halving leaves symbol
  // 0 in front until the rebuild sorts by frequency.
  for (int rescale = 1; rescale <= 3; ++rescale) EXPECT_EQ(UseUntilRescale(&model, 3), 0);
  EXPECT_EQ(UseUntilRescale(&model, 3), 3);  // the fourth
  // After the first rebuild the countdown restarts at 50: rescales 5 to 53 are 49 halvings that
  // keep symbol 3 first, and the next one sorts symbol 0 to the front.
  for (int rescale = 5; rescale <= 53; ++rescale) {
    ASSERT_EQ(UseUntilRescale(&model, 0), 3) << rescale;
  }
  EXPECT_EQ(UseUntilRescale(&model, 0), 0);  // the fifty-fourth
}

TEST(QuantumModelTest, DivisionByATotalIsExact) {
  // Every total a coder can meet, with the numerators around each multiple
  // of it and the largest one.
  constexpr uint32_t kLargest = (uint32_t(1) << quantum::kNumeratorBits) - 1;
  for (uint32_t total = 1; total <= quantum::kMaxTotal; ++total) {
    for (uint32_t q : {0u, 1u, 2u, 65535u, kLargest / total - 1, kLargest / total}) {
      for (uint32_t x : {q * total, q * total + total - 1, q * total - 1}) {
        if (x > kLargest) continue;
        ASSERT_EQ(quantum::DivideByTotal(x, total), x / total) << x << " / " << total;
      }
    }
    ASSERT_EQ(quantum::DivideByTotal(kLargest, total), kLargest / total) << total;
  }
}

TEST(QuantumModelTest, EntriesFoundByScaledComparisonAndUpdatedInGroups) {
  // Sixty-four symbols span nine groups of eight cumulative frequencies; the
  // scaled search must agree with the division it replaces for every value.
  quantum::Model model;
  model.Init(64);
  for (int use = 0; use < 300; ++use) model.Update((use * 37) % 64);
  const uint32_t total = model.total();
  for (uint32_t range : {1u, 3u, 4096u, 65536u}) {
    for (uint32_t scaled = 0; scaled < total * range; scaled += range / 3 + 1) {
      const uint32_t value = scaled / range;
      int expected = 0;
      while (model.cumulative(expected + 1) > value) ++expected;
      ASSERT_EQ(model.EntryForScaled(scaled, range), expected) << scaled << " / " << range;
    }
  }
  const uint32_t before_last = model.cumulative(63);
  const uint32_t first = model.cumulative(0);
  model.Update(63);
  if (model.total() > first) {  // no rescale: every entry up to 63 grew by 8
    EXPECT_EQ(model.cumulative(63), before_last + 8);
    EXPECT_EQ(model.cumulative(64), 0u);
  }
}

TEST(QuantumModelTest, RescaleArithmetic) {
  // Halving truncates and keeps frequencies positive; the rebuild rounds up.
  quantum::Model model;
  model.Init(2);
  int rescales = 0;
  std::vector<uint32_t> totals;
  // Four rescales are needed to cover both kinds: three halvings, then a rebuild.
  while (rescales < 4) {
    const uint32_t total = model.total();
    model.Update(0);
    if (model.total() < total) {
      ++rescales;
      totals.push_back(model.total());
      // Cumulative values must fall strictly from entry to entry. Two equal neighbours would leave
      // a symbol with an empty interval that could not be coded.
      EXPECT_GT(model.cumulative(0), model.cumulative(1));
      EXPECT_GT(model.cumulative(1), 0u);
    }
  }
  // Initial 2, 1: symbol 0 grows to 3801 + 8 after 475 updates: 3802 total.
  // First halving: entry 1: 1 >> 1 = 0 -> 1; entry 0: 3802 >> 1 = 1901.
  EXPECT_EQ(totals[0], 1901u);
}

// A model's total may reach 3800 exactly without a rescale: only a total
// above it rescales. 64 symbols plus 467 updates of 8 make 3800.
TEST(QuantumModelTest, TotalOfExactly3800DoesNotRescale) {
  quantum::Model model;
  model.Init(64);
  for (int i = 0; i < 467; ++i) model.Update(0);
  EXPECT_EQ(model.total(), 3800u);
  model.Update(0);
  EXPECT_LT(model.total(), 3800u);
}

// An encoder written here from the format description, sharing no code with
// the project's: its models and arithmetic coder are its own, so a stream it
// makes tests the decoder alone.
class ReferenceModel {
 public:
  explicit ReferenceModel(int symbols) : n_(symbols), cum_(size_t(symbols) + 1), sym_(size_t(symbols) + 1) {
    for (int i = 0; i <= n_; ++i) {
      cum_[size_t(i)] = uint32_t(n_ - i);
      sym_[size_t(i)] = i;
    }
  }
  int EntryOf(int symbol) const {
    int i = 0;
    while (sym_[size_t(i)] != symbol) ++i;
    return i;
  }
  uint32_t Cum(int entry) const { return cum_[size_t(entry)]; }
  void Update(int entry) {
    for (int i = 0; i <= entry; ++i) cum_[size_t(i)] += 8;
    if (cum_[0] > 3800) Rescale();
  }

 private:
  void Rescale() {
    if (--shifts_left_ == 0) {
      shifts_left_ = 50;
      for (int i = 0; i < n_; ++i) cum_[size_t(i)] = (cum_[size_t(i)] - cum_[size_t(i) + 1] + 1) / 2;
      for (int i = 0; i < n_ - 1; ++i) {
        for (int j = i + 1; j < n_; ++j) {
          if (cum_[size_t(j)] > cum_[size_t(i)]) {
            std::swap(cum_[size_t(i)], cum_[size_t(j)]);
            std::swap(sym_[size_t(i)], sym_[size_t(j)]);
          }
        }
      }
      for (int i = n_ - 1; i >= 0; --i) cum_[size_t(i)] += cum_[size_t(i) + 1];
    } else {
      for (int i = n_ - 1; i >= 0; --i) {
        cum_[size_t(i)] /= 2;
        if (cum_[size_t(i)] <= cum_[size_t(i) + 1]) cum_[size_t(i)] = cum_[size_t(i) + 1] + 1;
      }
    }
  }

  int n_;
  int shifts_left_ = 4;
  std::vector<uint32_t> cum_;
  std::vector<int> sym_;
};

// The classic 16-bit arithmetic coder with underflow bits, bits written most
// significant first.
class ReferenceCoder {
 public:
  void Encode(ReferenceModel& model, int symbol) {
    const int entry = model.EntryOf(symbol);
    const uint32_t range = high_ - low_ + 1;
    const uint32_t total = model.Cum(0);
    high_ = low_ + model.Cum(entry) * range / total - 1;
    low_ = low_ + model.Cum(entry + 1) * range / total;
    for (;;) {
      if ((low_ & 0x8000) == (high_ & 0x8000)) {
        Emit(low_ >> 15);
      } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
        ++pending_;
        low_ &= 0x3FFF;
        high_ |= 0x4000;
      } else {
        break;
      }
      low_ = (low_ << 1) & 0xFFFF;
      high_ = ((high_ << 1) | 1) & 0xFFFF;
    }
    model.Update(entry);
  }
  // Ends the stream with a value inside the last range, then zero bits
  // enough for the decoder's 16-bit window.
  Bytes Finish() {
    ++pending_;
    Emit(low_ >= 0x4000 ? 1 : 0);
    for (int i = 0; i < 16; ++i) Put(0);
    while (bit_count_ % 8 != 0) Put(0);
    return out_;
  }

 private:
  void Emit(uint32_t bit) {
    Put(bit);
    for (; pending_ > 0; --pending_) Put(bit ^ 1);
  }
  void Put(uint32_t bit) {
    if (bit_count_ % 8 == 0) out_.push_back(0);
    out_.back() = uint8_t(out_.back() | bit << (7 - bit_count_ % 8));
    ++bit_count_;
  }

  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  int pending_ = 0;
  size_t bit_count_ = 0;
  Bytes out_;
};

// 600 literals below 64: the selector always picks literal model 0, whose
// total reaches exactly 3800 at the 467th update. A decoder that rescaled
// there would read every later literal with the wrong frequencies.
TEST(QuantumForeignStreamTest, DecodesAStreamFromAnIndependentEncoder) {
  ReferenceModel selector(7);
  ReferenceModel literals(64);
  ReferenceCoder coder;
  Bytes expected;
  for (int i = 0; i < 600; ++i) {
    const int byte = (i * 7 + i / 64) % 64;
    coder.Encode(selector, 0);
    coder.Encode(literals, byte);
    expected.push_back(uint8_t(byte));
  }
  const Bytes stream = coder.Finish();
  Decoder decoder(10);
  Bytes out;
  ASSERT_EQ(decoder.Block(stream, uint32_t(expected.size()), &out), DecoderResult::Ok);
  EXPECT_TRUE(out == expected);
}

TEST(QuantumErrorTest, DataEndingEarlyOrOverlongMatchFails) {
  const Bytes data = Text(kFrame);
  Frames frames = Encode(data, 16);
  {
    Decoder decoder(16);
    Bytes out;
    // Half the compressed bytes with the full output count: the reader falls into its zero
    // padding, which the decoder reports as DataError.
    Bytes cut(frames[0].begin(), frames[0].begin() + frames[0].size() / 2);
    EXPECT_EQ(decoder.Block(cut, kFrame, &out), DecoderResult::DataError);
  }
  {
    // The first match of a long run of one byte, longer than the bytes due.
    const Bytes run(1000, 'x');
    Frames f = Encode(run, 16);
    Decoder decoder(16);
    Bytes out;
    EXPECT_EQ(decoder.Block(f[0], 10, &out), DecoderResult::DataError);
  }
}

// Covers the boundary of the overlong check, where a match's length equals the bytes still due.
// The longest match is 254 + 5 = 259 bytes, so 300 bytes cannot be covered by one match.
TEST(QuantumErrorTest, MatchEndingExactlyAtTheBlockEndSucceeds) {
  Bytes data(300, 'y');
  Frames f = Encode(data, 12);
  Decoder decoder(12);
  Bytes out;
  EXPECT_EQ(decoder.Block(f[0], 300, &out), DecoderResult::Ok);
  EXPECT_TRUE(out == data);
}

TEST(QuantumInterfaceTest, CreateChecksAndIndependentHandles) {
  for (int exponent : {9, 22}) {
    Decoder decoder(exponent);
    EXPECT_EQ(decoder.created(), DecoderResult::BadConfiguration) << exponent;
  }
  DecoderConfig config{15, 1 << 15};
  uint32_t max_output = 100000, min_input = 0;
  EXPECT_EQ(kQuantumDecoder.create(&max_output, &config, cabtest::MallocIo(), &min_input, nullptr),
            DecoderResult::Ok);
  EXPECT_EQ(max_output, kFrame);
  EXPECT_EQ(min_input, kFrame + 10240);

  // Two folders decoded block by block in alternation.
  const Bytes a = Text(3 * kFrame), b = Random(2 * kFrame + 10);
  Frames fa = Encode(a, 15), fb = Encode(b, 15);
  Decoder da(15), db(15);
  uint32_t marker;
  std::memcpy(&marker, da.handle(), 4);
  EXPECT_EQ(std::memcmp(&marker, "QDIC", 4), 0);
  Bytes oa, ob;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(da.Block(fa[i], kFrame, &oa), DecoderResult::Ok);
    if (i < fb.size()) {
      ASSERT_EQ(db.Block(fb[i], uint32_t(std::min(kFrame, b.size() - i * kFrame)), &ob),
                DecoderResult::Ok);
    }
  }
  EXPECT_TRUE(oa == a);
  EXPECT_TRUE(ob == b);

  uint32_t bad[64] = {};
  uint8_t byte = 0;
  uint32_t count = 1;
  EXPECT_EQ(kQuantumDecoder.decompress(bad, &byte, 1, &byte, &count), DecoderResult::BadHandle);
  EXPECT_EQ(kQuantumDecoder.reset(bad), DecoderResult::BadHandle);
  EXPECT_EQ(kQuantumDecoder.destroy(bad), DecoderResult::BadHandle);
  Bytes out;
  EXPECT_EQ(da.Block({}, kFrame + 1, &out), DecoderResult::BufferOverflow);
  ASSERT_EQ(kQuantumDecoder.reset(da.handle()), DecoderResult::Ok);
  oa.clear();
  ASSERT_EQ(da.Folder(fa, a.size(), &oa), DecoderResult::Ok);
  EXPECT_TRUE(oa == a);
}

}  // namespace
