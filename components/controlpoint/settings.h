// The component's settings, read from the environment when discovery starts.
//
//   KV_UPNP_INTERFACE               discover on this network interface only
//                                   (a name such as eth0; unset: every usable one)
//   KV_UPNP_POLL_SECONDS            interval of the GetSystemUpdateID poll,
//                                   1 to 3600 (default 10; 0 turns polling off)
//   KV_UPNP_SEARCH_SECONDS          interval of the search for servers while
//                                   running, 1 to 3600 (default 60; 0 turns
//                                   it off); searches after start and after an
//                                   interface or address comes up come anyway
//   KV_UPNP_ACTION_TIMEOUT_SECONDS  time a Browse or Search may take, 1 to 600
//                                   (default 20)
//   KV_UPNP_MAX_RESULT_BYTES        largest Result text accepted, 1 KiB to
//                                   128 MiB (default 8 MiB); an answer that
//                                   announces more than six times that (the
//                                   escaped size) is not read
// A value that is not a number in its range is ignored (the default holds).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kv::controlpoint {

struct Settings {
  std::string interface_name;  // empty: every interface
  std::chrono::seconds poll_interval{10};
  std::chrono::seconds search_interval{60};
  std::chrono::seconds action_timeout{20};
  size_t max_result_bytes = 8u << 20;

  // The settings as the environment gives them now.
  static Settings FromEnvironment();
};

}  // namespace kv::controlpoint
