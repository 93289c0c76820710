// Output bytes per second of folder decoding: LZX and Quantum through their
// decoder operations, block by block as the engine feeds them, against zlib
// inflating the same content compressed as one deflate stream. The counter
// "ratio" is the compressed size over the original size ("mszip_ratio" that
// of an MSZIP folder of the content).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/mszip_encoder.h"
#include "cabinet/encode/quantum_encoder.h"
#include "cabinet/lzx/lzx_decoder.h"
#include "cabinet/quantum/quantum_decoder.h"
#include "cabinet/testing/memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kFrame = 32768;
constexpr size_t kContentSize = 4 << 20;

// Prose-like text: words of a Zipf-distributed vocabulary, with punctuation.
Bytes Text() {
  std::mt19937 rng(1);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    int len = 2 + int(rng() % 8);
    for (int k = 0; k < len; ++k) w.push_back(char('a' + rng() % 26));
    vocabulary.push_back(w);
  }
  std::vector<double> weights;
  for (int i = 0; i < 3000; ++i) weights.push_back(1.0 / (i + 1));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  Bytes out;
  int in_sentence = 0;
  while (out.size() < kContentSize) {
    const std::string& w = vocabulary[pick(rng)];
    out.insert(out.end(), w.begin(), w.end());
    if (++in_sentence > 8 + int(rng() % 10)) {
      out.push_back('.');
      out.push_back(rng() % 4 == 0 ? '\n' : ' ');
      in_sentence = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(kContentSize);
  return out;
}

// Code-like bytes: a small instruction vocabulary with E8 calls.
Bytes Executable() {
  std::mt19937 rng(2);
  Bytes out = {'M', 'Z'};
  std::vector<Bytes> snippets;
  for (int i = 0; i < 400; ++i) {
    Bytes s(4 + rng() % 12);
    for (uint8_t& b : s) b = uint8_t(rng() % 64 + (rng() % 2) * 0x80);
    snippets.push_back(s);
  }
  while (out.size() < kContentSize) {
    const Bytes& s = snippets[rng() % snippets.size()];
    out.insert(out.end(), s.begin(), s.end());
    int32_t target = int32_t(rng() % 200000);
    out.push_back(0xE8);
    uint32_t rel = uint32_t(target - int32_t(out.size()));
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(rel >> (8 * b)));
  }
  out.resize(kContentSize);
  return out;
}

const Bytes& Content(int kind) {
  static const Bytes text = Text();
  static const Bytes exe = Executable();
  return kind == 0 ? text : exe;
}

struct Folder {
  std::vector<Bytes> blocks;
  size_t compressed = 0;
};

Folder EncodeFolder(std::unique_ptr<FolderEncoder> encoder, const Bytes& data) {
  Folder folder;
  for (size_t pos = 0; pos < data.size(); pos += kFrame) {
    size_t n = std::min(kFrame, data.size() - pos);
    Bytes block;
    if (!encoder->EncodeBlock({data.data() + pos, n}, pos + n == data.size(), &block)) std::abort();
    folder.compressed += block.size();
    folder.blocks.push_back(std::move(block));
  }
  return folder;
}

void DecodeFolder(benchmark::State& state, const DecoderOps& ops, int exponent,
                  const Folder& folder, const Bytes& data) {
  DecoderConfig config{uint32_t(exponent), uint32_t(1) << exponent};
  uint32_t max_output = kFrame, min_input = 0;
  void* handle = nullptr;
  if (ops.create(&max_output, &config, cabtest::MallocIo(), &min_input, &handle) !=
      DecoderResult::Ok) {
    state.SkipWithError("create failed");
    return;
  }
  Bytes input(min_input), output(kFrame);
  for (auto _ : state) {
    ops.reset(handle);
    for (size_t i = 0; i < folder.blocks.size(); ++i) {
      const Bytes& block = folder.blocks[i];
      std::memcpy(input.data(), block.data(), block.size());
      uint32_t count = uint32_t(std::min(kFrame, data.size() - i * kFrame));
      if (ops.decompress(handle, input.data(), uint32_t(block.size()), output.data(), &count) !=
          DecoderResult::Ok) {
        state.SkipWithError("decode failed");
        break;
      }
      benchmark::DoNotOptimize(output.data());
    }
  }
  ops.destroy(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(folder.compressed) / double(data.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& data = Content(int(state.range(0)));
  uLongf size = compressBound(uLong(data.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
  packed.resize(size);
  Bytes out(data.size());
  for (auto _ : state) {
    uLongf out_size = uLongf(out.size());
    if (uncompress(out.data(), &out_size, packed.data(), uLong(packed.size())) != Z_OK) {
      state.SkipWithError("inflate failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["ratio"] = double(packed.size()) / double(data.size());
  // The same content as an MSZIP folder, for comparison with the others.
  state.counters["mszip_ratio"] =
      double(EncodeFolder(MakeMszipEncoder(0), data).compressed) / double(data.size());
}

void BM_LzxDecode(benchmark::State& state) {
  const Bytes& data = Content(int(state.range(0)));
  const int exponent = int(state.range(1));
  static std::map<std::pair<int, int>, Folder>* cache = new std::map<std::pair<int, int>, Folder>;
  auto key = std::make_pair(int(state.range(0)), exponent);
  if (!cache->count(key)) (*cache)[key] = EncodeFolder(MakeLzxEncoder(exponent), data);
  DecodeFolder(state, kLzxDecoder, exponent, (*cache)[key], data);
}

void BM_QuantumDecode(benchmark::State& state) {
  const Bytes& data = Content(int(state.range(0)));
  const int exponent = int(state.range(1));
  static std::map<std::pair<int, int>, Folder>* cache = new std::map<std::pair<int, int>, Folder>;
  auto key = std::make_pair(int(state.range(0)), exponent);
  if (!cache->count(key)) (*cache)[key] = EncodeFolder(MakeQuantumEncoder(exponent), data);
  DecodeFolder(state, kQuantumDecoder, exponent, (*cache)[key], data);
}

// Argument 0: 0 text, 1 executable-like; argument 1: window exponent.
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzxDecode)->Args({0, 21})->Args({1, 21})->Args({0, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantumDecode)->Args({0, 21})->Args({1, 21})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
