// kvhost picture: find the servers as `list` does and fetch one picture
// item of one server into a local file with KVUPNP_GetPicture; prints the
// local path. Exits 0 on success, 1 with a one-line reason otherwise.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/item_command.h"

namespace kv::host {
namespace {

constexpr size_t kLocalPathSize = 260;

int Fail(const std::string& reason) { return FailCommand("picture", reason); }

bool ParseCount(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoll(text);
  return true;
}

}  // namespace

int RunPicture(const AddonLibrary& addon, const std::vector<std::string>& args) {
  std::string server;
  int64_t index = -1;
  int64_t wait_seconds = 10;  // as `list` waits
  for (size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--server" && has_value) {
      server = args[++i];
    } else if (args[i] == "--index" && has_value && ParseCount(args[i + 1], &index)) {
      ++i;
    } else if (args[i] == "--wait" && has_value && ParseCount(args[i + 1], &wait_seconds)) {
      ++i;
    } else {
      return Fail("bad argument '" + args[i] + "'");
    }
  }
  if (server.empty() || index < 1) return Fail("--server and --index are needed");

  return WithSelectedServer(
      "picture", addon, server, KVUPNP_GENRE_PICTURE, std::chrono::seconds(wait_seconds), [&](KvupnpContext* context) {
        // Items are numbered from 1, as `list` prints them.
        const char* locator = addon.GetContentFile(context, static_cast<int32_t>(index - 1));
        char path[kLocalPathSize + 1] = {};
        if (locator == nullptr) return Fail("no picture " + std::to_string(index) + " on that server");
        if (addon.GetPicture(locator, path) != 0) return Fail("the picture could not be downloaded");
        std::printf("%s\n", path);
        return 0;
      });
}

}  // namespace kv::host
