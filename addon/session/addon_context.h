// AddonContext: everything the add-on knows, one per host; the handle the
// host passes to the exports, and the object the control point calls back.
//
// Threads and locking:
//   - the host's thread reads the servers and lists and writes the selection
//     (the selection is touched by no other thread);
//   - notification threads add and remove servers under servers_mutex_;
//   - listing threads (one per run, see ListingThreads) fill an entry's lists
//     under that entry's lock.
// Entries are shared: a run or a reader keeps its entry alive. Destruction
// asks every listing run to stop, stops the component when this was the
// last started context (so that outstanding actions fail promptly) and then
// waits for the runs, which end at their next request or item.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "addon/model/media_server_entry.h"
#include "addon/session/listing_threads.h"
#include "components/controlpoint/control_point.h"
#include "include/kvupnp.h"
#include "platform/com/object.h"

using ServerRemovedCallback = KvupnpServerRemovedCallback;

class AddonContext : public kv::com::Object<ControlPointCallback> {
 public:
  AddonContext() = default;
  AddonContext(const AddonContext&) = delete;
  AddonContext& operator=(const AddonContext&) = delete;

  static AddonContext* FromHandle(KvupnpContext* handle) { return reinterpret_cast<AddonContext*>(handle); }
  KvupnpContext* handle() { return reinterpret_cast<KvupnpContext*>(this); }

  // ControlPointCallback: OnDeviceEvent adds a media server (its display
  // name rewritten) or removes it and tells the host; OnServerReady starts a
  // listing run unless one is going. The other slots do nothing.
  HRESULT Notify3(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT Notify4(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT OnServerReady(BSTR udn, int32_t value) override;
  HRESULT Notify6(int32_t, int32_t) override { return S_OK; }
  HRESULT Notify7(int32_t, int32_t) override { return S_OK; }
  HRESULT Notify8(int32_t, int32_t) override { return S_OK; }
  HRESULT OnDeviceEvent(int32_t kind, MediaDevice* device) override;

  virtual ~AddonContext();

  // KVUPNP_Start: stores the host's callbacks and starts the component with
  // this context as its callback. A context adds to the start count once,
  // however often it is started, and only a started context lowers it.
  void Start(ListingDoneCallback listing_done, ServerRemovedCallback server_removed, int32_t user);

  // Selection (host thread only).
  int32_t selectedGenre() const { return selectedGenre_; }
  void SelectGenre(int32_t genre) { selectedGenre_ = genre; }
  const std::string& selectedServer() const { return selectedServer_; }
  void SelectServer(const char* name) { selectedServer_ = name != nullptr ? name : ""; }

  // Server list.
  int32_t ServerCount() const;
  // Display name of the server at that position; null out of range.
  const char* ServerName(int32_t index) const;
  // The entry whose display name equals the selection, else the last entry;
  // null when there are none.
  std::shared_ptr<MediaServerEntry> FindSelectedServer() const;
  // Appends an entry for the device, with the context's current listingDone
  // and callbackUser, unless one with its UDN is there; true when appended.
  // A display name that another entry has already gets the first suffix
  // " (2)", " (3)", ... that makes it unique, so the host can select either
  // server; an entry keeps its name for as long as it is in the list.
  bool AddServerIfAbsent(const std::string& udn, const std::string& display_name,
                         kv::com::ComPtr<MediaDevice> device);
  // The first entry with that UDN, or null.
  std::shared_ptr<MediaServerEntry> FindServerByUdn(const std::string& udn) const;
  // Removes the first entry with that UDN; true when one was removed.
  bool RemoveServer(const std::string& udn);

 private:
  // Starts a listing run for the entry unless one is going (OnServerReady).
  void RequestListing(const std::shared_ptr<MediaServerEntry>& entry);

  bool started_ = false;
  int32_t selectedGenre_ = Video;
  std::string selectedServer_;
  std::atomic<ListingDoneCallback> listingDone_{nullptr};
  std::atomic<ServerRemovedCallback> serverRemoved_{nullptr};
  std::atomic<int32_t> callbackUser_{0};
  mutable std::mutex servers_mutex_;
  std::vector<std::shared_ptr<MediaServerEntry>> servers_;
  ListingThreads listing_threads_;
};
