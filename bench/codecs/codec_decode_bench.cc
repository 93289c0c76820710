// Output bytes per second of folder decoding: MSZIP, LZX and Quantum through
// their decoder operations, block by block as the engine feeds them, against
// zlib inflating the same content compressed as one raw deflate stream
// (level 6, no checksum) straight into the final buffer. Each decoder is
// checked once against the original bytes before it is timed.
//
// Contents: prose-like text and executable-like bytes (4 MiB each, made
// here), and the first 24 MiB of the real-data tars of bench/data/make_corpus
// (docs.tar: licence texts and manual pages; libs.tar: shared libraries),
// found in $KV_BENCH_DATA; without them those runs end with an error saying so.
// The counter "ratio" is the compressed size over the original size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/mszip_encoder.h"
#include "cabinet/encode/quantum_encoder.h"
#include "cabinet/lzx/lzx_decoder.h"
#include "cabinet/mszip/mszip_decoder.h"
#include "cabinet/quantum/quantum_decoder.h"
#include "cabinet/testing/memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kFrame = 32768;
constexpr size_t kSyntheticSize = 4 << 20;
constexpr size_t kRealPrefix = 24 << 20;

enum Content { kText, kExecutable, kDocs, kLibs };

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
  while (out.size() < kSyntheticSize) {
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
  out.resize(kSyntheticSize);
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
  while (out.size() < kSyntheticSize) {
    const Bytes& s = snippets[rng() % snippets.size()];
    out.insert(out.end(), s.begin(), s.end());
    int32_t target = int32_t(rng() % 200000);
    out.push_back(0xE8);
    uint32_t rel = uint32_t(target - int32_t(out.size()));
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(rel >> (8 * b)));
  }
  out.resize(kSyntheticSize);
  return out;
}

// The first kRealPrefix bytes of $KV_BENCH_DATA/name; empty when missing.
Bytes RealData(const char* name) {
  const char* dir = std::getenv("KV_BENCH_DATA");
  if (dir == nullptr) return {};
  std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
  Bytes out(kRealPrefix);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
  out.resize(size_t(in.gcount()));
  return out;
}

const Bytes& Data(Content content) {
  static const std::map<Content, Bytes>* all = new std::map<Content, Bytes>{
      {kText, Text()}, {kExecutable, Executable()}, {kDocs, RealData("docs.tar")}, {kLibs, RealData("libs.tar")}};
  return all->at(content);
}

// The content for a run, or null after telling the run why there is none.
const Bytes* ContentFor(benchmark::State& state, Content content) {
  const Bytes& data = Data(content);
  if (data.empty()) {
    state.SkipWithError("no real data: set KV_BENCH_DATA to the folder bench/data/make_corpus fills");
    return nullptr;
  }
  return &data;
}

// Block i holds the encoded form of the content from i x 32768 on; DecodeFolder relies on that to
// work out each block's output size.
struct Folder {
  std::vector<Bytes> blocks;
  size_t compressed = 0;
};

enum Codec { kMszip, kLzx, kQuantum };

const Folder& Encoded(Codec codec, Content content) {
  static auto* cache = new std::map<std::pair<Codec, Content>, Folder>;
  auto [it, made] = cache->try_emplace({codec, content});
  if (!made) return it->second;
  const Bytes& data = Data(content);
  std::unique_ptr<FolderEncoder> encoder =
      codec == kMszip ? MakeMszipEncoder(0) : codec == kLzx ? MakeLzxEncoder(21) : MakeQuantumEncoder(21);
  Folder& folder = it->second;
  for (size_t pos = 0; pos < data.size(); pos += kFrame) {
    const size_t n = std::min(kFrame, data.size() - pos);
    Bytes block;
    if (!encoder->EncodeBlock({data.data() + pos, n}, pos + n == data.size(), &block)) std::abort();
    folder.compressed += block.size();
    folder.blocks.push_back(std::move(block));
  }
  return folder;
}

// Decodes the whole folder into out; false on a decoder error. MSZIP keeps
// its history in the engine's 32 KiB buffer, so its blocks go through that
// buffer as in the engine; LZX and Quantum decode straight into out.
bool DecodeAll(const DecoderOps& ops, void* handle, Codec codec, const Folder& folder, Bytes& input, Bytes& window,
               Bytes& out) {
  ops.reset(handle);
  for (size_t i = 0; i < folder.blocks.size(); ++i) {
    const Bytes& block = folder.blocks[i];
    std::memcpy(input.data(), block.data(), block.size());
    const size_t at = i * kFrame;
    uint32_t count = uint32_t(std::min(kFrame, out.size() - at));
    uint8_t* target = codec == kMszip ? window.data() : out.data() + at;
    if (codec == kMszip) count = uint32_t(kFrame);
    if (ops.decompress(handle, input.data(), uint32_t(block.size()), target, &count) != DecoderResult::Ok) {
      return false;
    }
    if (codec == kMszip) std::memcpy(out.data() + at, window.data(), std::min<size_t>(count, out.size() - at));
  }
  return true;
}

void BM_Decode(benchmark::State& state, Codec codec, Content content) {
  const Bytes* data = ContentFor(state, content);
  if (data == nullptr) return;
  const Folder& folder = Encoded(codec, content);
  const DecoderOps& ops = codec == kMszip ? kMszipDecoder : codec == kLzx ? kLzxDecoder : kQuantumDecoder;
  DecoderConfig config{21, uint32_t(1) << 21};
  uint32_t max_output = kFrame, min_input = 0;
  void* handle = nullptr;
  if (ops.create(&max_output, &config, cabtest::MallocIo(), &min_input, &handle) != DecoderResult::Ok) {
    state.SkipWithError("create failed");
    return;
  }
  Bytes input(min_input), window(kFrame), out(data->size());
  if (!DecodeAll(ops, handle, codec, folder, input, window, out) || out != *data) {
    state.SkipWithError("decoded bytes differ from the original");
  } else {
    for (auto _ : state) {
      if (!DecodeAll(ops, handle, codec, folder, input, window, out)) {
        state.SkipWithError("decode failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  ops.destroy(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->size()));
  state.counters["ratio"] = double(folder.compressed) / double(data->size());
}

void BM_ZlibInflate(benchmark::State& state, Content content) {
  const Bytes* data = ContentFor(state, content);
  if (data == nullptr) return;
  // Raw deflate (no zlib header, no checksum), as MSZIP's blocks carry it.
  z_stream deflater{};
  deflateInit2(&deflater, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes packed(deflateBound(&deflater, uLong(data->size())));
  deflater.next_in = const_cast<uint8_t*>(data->data());
  deflater.avail_in = uInt(data->size());
  deflater.next_out = packed.data();
  deflater.avail_out = uInt(packed.size());
  deflate(&deflater, Z_FINISH);
  packed.resize(deflater.total_out);
  deflateEnd(&deflater);

  Bytes out(data->size());
  z_stream inflater{};
  inflateInit2(&inflater, -15);
  auto inflate_all = [&] {
    inflateReset(&inflater);
    inflater.next_in = packed.data();
    inflater.avail_in = uInt(packed.size());
    inflater.next_out = out.data();
    inflater.avail_out = uInt(out.size());
    return inflate(&inflater, Z_FINISH) == Z_STREAM_END;
  };
  if (!inflate_all() || out != *data) {
    state.SkipWithError("inflate failed");
  } else {
    for (auto _ : state) {
      if (!inflate_all()) {
        state.SkipWithError("inflate failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  inflateEnd(&inflater);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->size()));
  state.counters["ratio"] = double(packed.size()) / double(data->size());
}

void BM_MszipDecode(benchmark::State& state, Content content) { BM_Decode(state, kMszip, content); }
void BM_LzxDecode(benchmark::State& state, Content content) { BM_Decode(state, kLzx, content); }
void BM_QuantumDecode(benchmark::State& state, Content content) { BM_Decode(state, kQuantum, content); }

BENCHMARK_CAPTURE(BM_ZlibInflate, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, executable, kExecutable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, docs, kDocs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, libs, kLibs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MszipDecode, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MszipDecode, executable, kExecutable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MszipDecode, docs, kDocs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MszipDecode, libs, kLibs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzxDecode, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzxDecode, executable, kExecutable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzxDecode, docs, kDocs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzxDecode, libs, kLibs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantumDecode, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantumDecode, executable, kExecutable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantumDecode, docs, kDocs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantumDecode, libs, kLibs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
