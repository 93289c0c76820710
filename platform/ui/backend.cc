/*
 * Keeps one back end for the whole process, made on the first request; SetBackend destroys the one
 * it replaces, so references handed out earlier end there.
 */
#include "platform/ui/backend.h"

#include <cstdlib>
#include <string_view>

namespace kv::ui {
namespace {

std::unique_ptr<Backend>& Installed() {
  static std::unique_ptr<Backend> backend;
  return backend;
}

std::unique_ptr<Backend> ChooseBackend() {
  const char* forced = std::getenv("KV_UI");
  std::string_view choice = forced != nullptr ? forced : "";
  if (choice == "console") return MakeConsoleBackend();
  // Every KV_UI value but "console", "gtk" included, tries GTK here.
  if (std::unique_ptr<Backend> gtk = MakeGtkBackend()) return gtk;
  return MakeConsoleBackend();
}

}  // namespace

Backend& CurrentBackend() {
  if (!Installed()) Installed() = ChooseBackend();
  return *Installed();
}

void SetBackend(std::unique_ptr<Backend> backend) { Installed() = std::move(backend); }

}  // namespace kv::ui
