// The frame of the kvhost commands that act on one item of one server: the
// host's thread enters its apartment, a discovery session starts, the
// listings are waited for, and the named server and a genre are selected.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/addon_library.h"

namespace kv::host {

// Prints "kvhost COMMAND: reason" on standard error; returns 1.
int FailCommand(const char* command, const std::string& reason);

// Runs act(context) with the server whose display name is `server` and the
// genre selected; returns act's exit status, or 1 after a one-line reason
// when no context can be made or no such server was found within `wait`.
int WithSelectedServer(const char* command, const AddonLibrary& addon, const std::string& server, int32_t genre,
                       std::chrono::milliseconds wait, const std::function<int(KvupnpContext*)>& act);

}  // namespace kv::host
