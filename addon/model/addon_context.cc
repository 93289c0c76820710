#include "addon/model/addon_context.h"

#include <algorithm>

#include "addon/discovery/component.h"

AddonContext::~AddonContext() {
  {
    std::lock_guard lock(servers_mutex_);
    servers_.clear();  // runs still going keep their own entries alive
  }
  // Stops the component when this was the last started context, so that the
  // runs' outstanding requests fail promptly; then waits for every run.
  if (started_) ReleaseComponent();
  listing_threads_.JoinAll();
}

void AddonContext::Start(ListingDoneCallback listing_done, ServerRemovedCallback server_removed, int32_t user) {
  // The callbacks are stored before the component may call back, so that
  // every entry it reports gets them.
  listingDone_ = listing_done;
  serverRemoved_ = server_removed;
  callbackUser_ = user;
  const bool counted = !started_;
  started_ = true;
  if (!StartComponent(this, counted)) {
    listingDone_ = nullptr;
    serverRemoved_ = nullptr;
    callbackUser_ = 0;
  }
}

int32_t AddonContext::ServerCount() const {
  std::lock_guard lock(servers_mutex_);
  return static_cast<int32_t>(servers_.size());
}

const char* AddonContext::ServerName(int32_t index) const {
  std::lock_guard lock(servers_mutex_);
  if (index < 0 || static_cast<size_t>(index) >= servers_.size()) return nullptr;
  return servers_[static_cast<size_t>(index)]->displayName().c_str();
}

std::shared_ptr<MediaServerEntry> AddonContext::FindSelectedServer() const {
  std::lock_guard lock(servers_mutex_);
  if (servers_.empty()) return nullptr;
  for (const auto& entry : servers_) {
    if (entry->displayName() == selectedServer_) return entry;
  }
  return servers_.back();
}

bool AddonContext::AddServerIfAbsent(std::shared_ptr<MediaServerEntry> entry) {
  std::lock_guard lock(servers_mutex_);
  for (const auto& e : servers_) {
    if (e->udn() == entry->udn()) return false;
  }
  servers_.push_back(std::move(entry));
  return true;
}

std::shared_ptr<MediaServerEntry> AddonContext::FindServerByUdn(const std::string& udn) const {
  std::lock_guard lock(servers_mutex_);
  for (const auto& entry : servers_) {
    if (entry->udn() == udn) return entry;
  }
  return nullptr;
}

bool AddonContext::RemoveServer(const std::string& udn) {
  std::shared_ptr<MediaServerEntry> removed;  // freed outside the lock
  std::lock_guard lock(servers_mutex_);
  auto it = std::find_if(servers_.begin(), servers_.end(), [&](const auto& e) { return e->udn() == udn; });
  if (it == servers_.end()) return false;
  removed = std::move(*it);
  servers_.erase(it);
  return true;
}
