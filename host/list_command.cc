// kvhost list: starts discovery, waits until the search window (--settle,
// 3 s by default: the MX of the component's searches) has passed with no new
// server and every server found has finished its listing run, or until the
// wait ends, and prints every server with its video, music and picture lists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/commands.h"
#include "host/discovery_session.h"
#include "host/list_output.h"
#include "platform/com/apartment.h"

namespace kv::host {
namespace {

// The MX of the component's searches: servers may answer that late.
constexpr double kSearchWindowSeconds = std::chrono::duration<double>(kSearchWindow).count();

}  // namespace

int RunList(const AddonLibrary& addon, const std::vector<std::string>& args) {
  long wait_seconds = 10;
  double settle_seconds = kSearchWindowSeconds;
  bool json = false;
  bool timing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--timing") {
      timing = true;
    } else if (args[i] == "--wait" && i + 1 < args.size()) {
      char* end = nullptr;
      wait_seconds = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || wait_seconds < 0 || wait_seconds > 3600) {
        std::fprintf(stderr, "kvhost list: --wait wants seconds from 0 to 3600\n");
        return 2;
      }
    } else if (args[i] == "--settle" && i + 1 < args.size()) {
      char* end = nullptr;
      settle_seconds = std::strtod(args[++i].c_str(), &end);
      if (*end != '\0' || !(settle_seconds >= 0 && settle_seconds <= 3600)) {
        std::fprintf(stderr, "kvhost list: --settle wants seconds from 0 to 3600\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "kvhost list: unknown argument '%s'\n", args[i].c_str());
      return 2;
    }
  }

  if (FAILED(CoInitialize(nullptr))) {
    std::fprintf(stderr, "kvhost list: cannot enter a COM apartment\n");
    return 1;
  }
  int status = 0;
  if (auto session = DiscoverySession::Start(addon)) {
    const auto settle = std::chrono::milliseconds(std::lround(settle_seconds * 1000));
    if (!session->WaitForSettledListings(settle, std::chrono::seconds(wait_seconds))) {
      std::fprintf(stderr, "kvhost list: the wait ended before every server had been listed\n");
    }
    const std::vector<CatalogServer> servers = ReadCatalog(addon, session->context());
    const std::string out = json ? CatalogJson(servers) : CatalogText(servers);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (timing) {
      if (auto first = session->FirstListingDone()) {
        std::fprintf(stderr, "first listing done: %.1f ms after start\n", static_cast<double>(first->count()) / 1000.0);
      }
    }
  } else {
    std::fprintf(stderr, "kvhost list: the add-on made no context\n");
    status = 1;
  }
  CoUninitialize();
  return status;
}

}  // namespace kv::host
