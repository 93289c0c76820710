// kvhost watch: starts discovery and runs until interrupted (SIGINT or
// SIGTERM), printing one line per event with its UTC time: a server found,
// a listing run done with the server's video, music and picture counts, a
// server removed. With --json each line is one JSON object
//   {"time": ..., "event": "server-found"|"listing-done"|"server-removed",
//    "server": NAME or null, and for listing-done "video", "music", "picture"}.
//
// The callbacks say only that something happened; which server it was is
// read from the exports on this thread: the names that appear or vanish, and
// the server whose counts changed with a listing run. A run that leaves the
// counts as they were names its server only when there is one server.
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "host/discovery_session.h"
#include "host/item_command.h"
#include "host/list_output.h"
#include "platform/com/apartment.h"

namespace kv::host {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

std::atomic<bool> g_interrupted{false};
void OnSignal(int) { g_interrupted = true; }

using Counts = std::array<int32_t, 3>;  // video, music, picture

struct WatchEvent {
  const char* kind;
  const std::string* server;  // null when it cannot be told
  const Counts* counts;       // listing-done only
};

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
  return text;
}

void Print(const WatchEvent& event, bool json) {
  std::string line;
  if (json) {
    line = "{\"time\": \"" + UtcNow() + "\", \"event\": \"" + event.kind + "\", \"server\": " +
           (event.server ? JsonString(*event.server) : std::string("null"));
    if (event.counts) {
      line += ", \"video\": " + std::to_string((*event.counts)[0]) + ", \"music\": " +
              std::to_string((*event.counts)[1]) + ", \"picture\": " + std::to_string((*event.counts)[2]);
    }
    line += "}";
  } else {
    line = UtcNow();
    line += ' ';
    line += event.kind;
    if (event.server) {
      line += ' ';
      line += JsonString(*event.server);
    }
    if (event.counts) {
      line += ": " + std::to_string((*event.counts)[0]) + " video, " + std::to_string((*event.counts)[1]) +
              " music, " + std::to_string((*event.counts)[2]) + " picture";
    }
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Every server's name, in list order, with its three counts when
// with_counts (else zeros: the counts are read only when a run has ended).
std::vector<std::pair<std::string, Counts>> ReadServers(const AddonLibrary& addon, KvupnpContext* context,
                                                        bool with_counts) {
  std::vector<std::pair<std::string, Counts>> servers;
  const int32_t count = addon.GetServerCount(context);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = addon.GetServer(context, i);
    if (name == nullptr) continue;
    Counts counts{};
    if (with_counts) {
      addon.SelectServer(context, name);
      const int32_t genres[] = {KVUPNP_GENRE_VIDEO, KVUPNP_GENRE_MUSIC, KVUPNP_GENRE_PICTURE};
      for (size_t g = 0; g < 3; ++g) {
        addon.SelectGenre(context, genres[g]);
        counts[g] = addon.GetContentCount(context);
      }
    }
    servers.emplace_back(name, counts);
  }
  return servers;
}

void Watch(const AddonLibrary& addon, DiscoverySession& session, bool json) {
  // The counts last reported per server (zero when found): a run is told
  // for the servers whose counts differ from them.
  std::map<std::string, Counts> reported;
  int listings_seen = 0;
  while (!g_interrupted) {
    const int listings = session.ListingsDone();
    const auto servers = ReadServers(addon, session.context(), listings != listings_seen);
    std::map<std::string, Counts> present(servers.begin(), servers.end());
    for (auto it = reported.begin(); it != reported.end();) {
      if (present.contains(it->first)) {
        ++it;
        continue;
      }
      Print({"server-removed", &it->first, nullptr}, json);
      it = reported.erase(it);
    }
    for (const auto& [name, counts] : servers) {
      if (reported.emplace(name, Counts{}).second) Print({"server-found", &name, nullptr}, json);
    }
    int runs = listings - listings_seen;
    for (const auto& [name, counts] : servers) {
      if (runs == 0) break;
      if (reported[name] == counts) continue;
      reported[name] = counts;
      Print({"listing-done", &name, &counts}, json);
      --runs;
    }
    for (; runs > 0; --runs) {
      const bool one = servers.size() == 1;
      Print({"listing-done", one ? &servers[0].first : nullptr, one ? &servers[0].second : nullptr}, json);
    }
    listings_seen = listings;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

int RunWatch(const AddonLibrary& addon, const std::vector<std::string>& args) {
  bool json = false;
  for (const std::string& arg : args) {
    if (arg != "--json") return FailCommand("watch", "unknown argument '" + arg + "'");
    json = true;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (FAILED(CoInitialize(nullptr))) return FailCommand("watch", "cannot enter a COM apartment");
  int status = 0;
  if (auto session = DiscoverySession::Start(addon)) {
    Watch(addon, *session, json);
  } else {
    status = FailCommand("watch", "the add-on made no context");
  }
  CoUninitialize();
  return status;
}

}  // namespace kv::host
