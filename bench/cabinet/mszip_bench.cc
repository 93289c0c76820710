// MSZIP decoding throughput against zlib's inflate of the same blocks, each
// block given the previous 32 KiB as history in both.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "cabinet/mszip/mszip_decoder.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"

namespace {

// 8 MiB, which is 256 times 32,768 bytes.
constexpr size_t kDataSize = 8 << 20;

// Built on the first call and then shared, so both benchmarks decode identical blocks and neither
// times the compression.
const std::vector<cabtest::BlockLayout>& Blocks() {
  static const std::vector<cabtest::BlockLayout> blocks =
      cabtest::MszipBlocks(cabtest::TestData(kDataSize, 7));
  return blocks;
}

void BM_MszipDecoder(benchmark::State& state) {
  const auto& blocks = Blocks();
  uint32_t max_output = 0;
  uint32_t min_input = 0;
  void* handle = nullptr;
  kMszipDecoder.create(&max_output, nullptr, cabtest::MallocIo(), &min_input, &handle);
  // The same buffer serves every block: what the previous block left in it is the history for the
  // next.
  std::vector<uint8_t> window(32768);
  for (auto _ : state) {
    // Each pass starts again at the first block, which must not refer to the last block of the
    // pass before.
    kMszipDecoder.reset(handle);
    for (const cabtest::BlockLayout& b : blocks) {
      // Room on the way in, bytes written on the way out, so it has to be set again for every
      // block.
      uint32_t produced = 32768;
      if (kMszipDecoder.decompress(handle, b.data.data(), uint32_t(b.data.size()), window.data(),
                                   &produced) != DecoderResult::Ok ||
          produced != b.uncompressed) {
        state.SkipWithError("decoding failed");
        break;
      }
    }
    benchmark::DoNotOptimize(window.data());
  }
  kMszipDecoder.destroy(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}
BENCHMARK(BM_MszipDecoder)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const auto& blocks = Blocks();
  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum, with a 32 KiB
  // window.
  inflateInit2(&z, -15);
  std::vector<uint8_t> out(2 * 32768);  // this block after the previous one
  for (auto _ : state) {
    bool first = true;
    for (const cabtest::BlockLayout& b : blocks) {
      inflateReset(&z);
      // inflateReset drops the history, so the previous block's output is handed back as the
      // dictionary; the first block has none.
      if (!first) inflateSetDictionary(&z, out.data(), 32768);
      // Skips the two signature bytes that precede the deflate data in an MSZIP block.
      z.next_in = const_cast<Bytef*>(b.data.data() + 2);
      z.avail_in = uInt(b.data.size() - 2);
      z.next_out = out.data() + 32768;
      z.avail_out = 32768;
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) {
        state.SkipWithError("inflate failed");
        break;
      }
      // Moves this block to the front half as history for the next one. The copy is inside the
      // timed loop, so zlib's figure includes it.
      std::copy(out.begin() + 32768, out.end(), out.begin());
      first = false;
    }
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
