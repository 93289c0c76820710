// kvhost play: find the servers, list them as `list` does, and play one
// video or music item of one server through this platform's media graph,
// as a host application plays it: the item's supplementary information,
// KVUPNP_Render into its own graph, then running the graph (optionally
// stepping it with KVUPNP_FForward or KVUPNP_FRewind). Prints the position
// every half second; exits 0 when the item has played to its end or the
// given seconds have passed, 1 with a one-line reason otherwise.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "host/commands.h"
#include "host/item_command.h"
#include "platform/media/filter_graph.h"
#include "platform/text/utf.h"

namespace kv::host {
namespace {

using kv::com::ComPtr;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Serves both as the longest wait for the end event and as the spacing of the position lines.
constexpr milliseconds kPollInterval{500};
constexpr milliseconds kPrerollLimit{15'000};
// After the stepping ends, the seek worker may still make one step.
constexpr milliseconds kWorkerLeaving{600};
constexpr double kDefaultSteppingSeconds = 5;

// Missing options show as impossible values: genre and index start at -1, which Parse refuses, and
// an empty seconds means play to the end. speed and forward count only when stepping is true.
struct PlayOptions {
  std::string server;
  int32_t genre = -1;
  int32_t index = -1;
  bool null_outputs = false;
  std::optional<double> seconds;
  double wait_seconds = 10;  // as `list` waits
  int32_t speed = 0;
  bool forward = true;
  bool stepping = false;
};

int Fail(const std::string& reason) { return FailCommand("play", reason); }

// KVUPNP_Render's failure results in words.
std::string RenderFailure(int32_t result) {
  switch (result) {
    case static_cast<int32_t>(E_FAIL):
      return "the locator is not http:// or the item's type is not one the add-on plays";
    case -1:
      return "COM could not be initialised on this thread";
    case -5:
      return "the source filter could not be created or added to the graph";
    case -6:
      return "the source filter offers no control interface";
    case -7:
    case -9:
      return "the source could not open the item's locator";
    case -50:
      return "a helper filter (companion, MPEG audio or splitter) could not be created or added";
    default:
      return "unknown failure";
  }
}

// stod stops at the first character it cannot use, so used must reach the end of the text: "12abc"
// converts to 12 with used 2 of 5 and is refused. Text without a number makes stod throw and is
// refused as well.
bool ParseNumber(const std::string& text, double* out) {
  try {
    size_t used = 0;
    *out = std::stod(text, &used);
    return used == text.size() && *out >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<PlayOptions> Parse(const std::vector<std::string>& args, std::string* error) {
  PlayOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const std::string* v = nullptr;
    double number = 0;
    if (a == "--null") {
      o.null_outputs = true;
    } else if (a == "--server" && (v = value())) {
      o.server = *v;
    } else if (a == "--genre" && (v = value()) && (*v == "video" || *v == "music")) {
      o.genre = *v == "video" ? KVUPNP_GENRE_VIDEO : KVUPNP_GENRE_MUSIC;
    } else if (a == "--index" && (v = value()) && ParseNumber(*v, &number) && number == static_cast<int32_t>(number)) {
      o.index = static_cast<int32_t>(number);
    } else if (a == "--seconds" && (v = value()) && ParseNumber(*v, &number)) {
      o.seconds = number;
    } else if (a == "--wait" && (v = value()) && ParseNumber(*v, &number)) {
      o.wait_seconds = number;
    } else if ((a == "--ff" || a == "--rew") && !o.stepping && (v = value()) && ParseNumber(*v, &number) &&
               number == static_cast<int32_t>(number)) {
      o.stepping = true;
      o.forward = a == "--ff";
      o.speed = static_cast<int32_t>(number);
    } else {
      *error = "bad argument '" + a + "'";
      return std::nullopt;
    }
  }
  if (o.server.empty() || o.genre < 0 || o.index < 1) {
    *error = "--server, --genre video|music and --index are needed";
    return std::nullopt;
  }
  if (o.stepping && !o.seconds) o.seconds = kDefaultSteppingSeconds;
  return o;
}

// Prints the position; returns the current one.
REFERENCE_TIME PrintPosition(IMediaSeeking* seeking) {
  REFERENCE_TIME current = 0;
  REFERENCE_TIME stop = 0;
  seeking->GetPositions(&current, &stop);
  std::printf("position %.3f s of %.3f s\n", static_cast<double>(current) / kUnitsPerSecond,
              static_cast<double>(stop) / kUnitsPerSecond);
  std::fflush(stdout);
  return current;
}

// Runs the rendered graph until its end, a failure or the time limit.
int Play(const AddonLibrary& addon, IGraphBuilder* graph, const PlayOptions& o) {
  auto control = ComPtr<IGraphBuilder>::Share(graph).As<IMediaControl>();
  auto seeking = ComPtr<IGraphBuilder>::Share(graph).As<IMediaSeeking>();
  auto events = ComPtr<IGraphBuilder>::Share(graph).As<IMediaEvent>();
  if (!control || !seeking || !events) return Fail("the graph lacks its control interfaces");

  auto failure = [&]() {
    kv::com::Bstr text;
    events->GetErrorText(text.Put());
    int32_t code = 0;
    if (text.Get() == nullptr && events->WaitForCompletion(1000, &code) == S_OK) events->GetErrorText(text.Put());
    return Fail("playback failed: " + (text.Get() != nullptr ? text.Utf8() : std::string("unknown error")));
  };
  if (FAILED(control->Run())) return failure();
  FILTER_STATE state = State_Stopped;
  if (control->GetState(static_cast<int32_t>(kPrerollLimit.count()), &state) != S_OK) return failure();

  const auto start = steady_clock::now();
  std::optional<steady_clock::time_point> deadline;
  if (o.seconds) deadline = start + milliseconds(static_cast<int64_t>(*o.seconds * 1000));
  if (o.stepping) {
    (o.forward ? addon.FForward : addon.FRewind)(control.Get(), seeking.Get(), o.speed);
  }
  int result = 0;
  int polls_at_start = 0;
  for (;;) {
    int32_t code = 0;
    const HRESULT hr = events->WaitForCompletion(static_cast<int32_t>(kPollInterval.count()), &code);
    const REFERENCE_TIME current = PrintPosition(seeking.Get());
    if (hr == S_OK) {
      result = code == EC_COMPLETE ? 0 : failure();
      break;
    }
    // Stepping past the end puts the stream back at its start, paused, and
    // ends the stepping; a rewind that reaches the start has nothing left to
    // step over. Either shows as a position at the start that stays there
    // for two polls (one alone may be a step still under way).
    polls_at_start = current <= 0 ? polls_at_start + 1 : 0;
    if (o.stepping && polls_at_start >= 2) {
      std::printf(o.forward ? "fast forward passed the end of the item: back at its start, paused\n"
                            : "rewind reached the start of the item\n");
      std::fflush(stdout);
      break;
    }
    if (deadline && steady_clock::now() >= *deadline) break;
  }
  if (o.stepping) {
    addon.Stop();
    std::this_thread::sleep_for(kWorkerLeaving);
  }
  control->Stop();
  return result;
}

}  // namespace

int RunPlay(const AddonLibrary& addon, const std::vector<std::string>& args) {
  std::string error;
  std::optional<PlayOptions> options = Parse(args, &error);
  if (!options) return Fail(error);
  const PlayOptions& o = *options;

  return WithSelectedServer(
      "play", addon, o.server, o.genre, milliseconds(static_cast<int64_t>(o.wait_seconds * 1000)),
      [&](KvupnpContext* context) {
        // Items are numbered from 1, as `list` prints them.
        const char* locator = addon.GetContentFile(context, o.index - 1);
        const char* supplement = addon.GetSupplementInfo(context, o.index - 1);
        if (locator == nullptr || supplement == nullptr) {
          return Fail("no item " + std::to_string(o.index) + " in that list");
        }
        addon.SetSupplementInfo(supplement);
        ComPtr<IGraphBuilder> graph =
            ComPtr<IGraphBuilder>::Adopt(kv::media::CreateFilterGraph({.null_outputs = o.null_outputs}));
        const std::u16string locator16 = kv::text::Utf8ToUtf16(locator);
        const int32_t rendered = graph ? addon.Render(locator16.c_str(), graph.Get()) : 0;
        int result;
        if (!graph) {
          result = Fail("the media graph cannot start");
        } else if (rendered != 1) {
          result = Fail("render failed (" + std::to_string(rendered) + "): " + RenderFailure(rendered));
        } else {
          result = Play(addon, graph.Get(), o);
        }
        addon.ClearSupplementInfo();
        return result;
      });
}

}  // namespace kv::host
