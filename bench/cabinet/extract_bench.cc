// `cabx extract` of a 256 MiB stored cabinet against `cp` of the same data,
// both from the page cache into the same folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr size_t kSize = 256u << 20;

struct Fixture {
  fs::path dir;
  fs::path data;
  fs::path cabinet;
};

// Runs a program in `dir` (the current folder when empty); true when it exits with 0.
bool RunProgram(std::vector<std::string> args, const fs::path& dir = {}) {
  // The pointers refer to the strings in args, which is taken by value so that they are writable
  // and outlive the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only; this process keeps its own.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (spawned != 0) return false;
  int status = 0;
  // A child killed by a signal counts as a failure, just like a non-zero exit code.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Tells main whether Files() has run. Without it, a run whose filter selects no benchmark would
// create the 256 MiB payload only to delete it.
bool files_made = false;

// Builds the payload and cabinet on the first call, outside the timed loop; later calls return the
// same paths.
const Fixture& Files() {
  static const Fixture fixture = [] {
    files_made = true;
    Fixture f;
    f.dir = fs::temp_directory_path() / ("kv-extract-bench-" + std::to_string(getpid()));
    fs::create_directories(f.dir);
    f.data = f.dir / "payload.bin";
    f.cabinet = f.dir / "payload.cab";
    std::ofstream out(f.data, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    for (size_t i = 0; i < kSize; i += chunk.size()) {
      // A linear congruential generator with a fixed seed, of which the top byte is kept, so each
      // run gets the same data. The 1 MiB chunk is refilled and written 256 times.
      for (char& c : chunk) c = char((x = x * 1103515245 + 12345) >> 24);
      out.write(chunk.data(), long(chunk.size()));
    }
    // Flushes the stream, so that the tool started next reads the whole payload.
    out.close();
    // Stored names are relative: create from inside the folder.
    RunProgram({KV_CABX, "create", "-m", "none", "payload.cab", "payload.bin"}, f.dir);
    return f;
  }();
  return fixture;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command,
             const fs::path& written) {
  for (auto _ : state) {
    if (!RunProgram(command)) {
      state.SkipWithError("command failed");
      break;
    }
    state.PauseTiming();
    // Untimed, and it gives the next iteration a fresh destination; remove_all handles both the
    // extracted folder and the single copied file.
    fs::remove_all(written);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_CabxExtract(benchmark::State& state) {
  const Fixture& f = Files();
  fs::path out = f.dir / "extracted";
  Measure(state, {KV_CABX, "extract", f.cabinet.string(), "-d", out.string()}, out);
}
// Real time is needed because the work happens in a child process, whose CPU time is not counted
// as this one's.
BENCHMARK(BM_CabxExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Copy(benchmark::State& state) {
  const Fixture& f = Files();
  fs::path out = f.dir / "copied.bin";
  Measure(state, {"cp", f.data.string(), out.string()}, out);
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing.
  if (files_made) fs::remove_all(Files().dir, ignored);
  return 0;
}
