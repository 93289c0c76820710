// One ContentDirectory request of a listing run, sent through the
// process-wide control-point component (CurrentControlPoint).
//
// The reply keeps its own reference on the component, and with it the
// component's result text, which stays valid until the calling thread's next
// request: copy the text before sending another. Thread-safe: each thread
// sends its own requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/controlpoint/control_point.h"
#include "platform/com/unknown.h"

struct ContentReply {
  HRESULT hr = E_FAIL;  // E_FAIL too when there is no component
  std::u16string_view result;  // the component's text; see above
  uint32_t numberReturned = 0;
  uint32_t totalMatches = 0;
  kv::com::ComPtr<ControlPoint> component;
};

// Search of the root for all video, audio and image items, one page from
// starting_index.
ContentReply RequestSearchPage(MediaDevice* device, uint32_t starting_index);
// BrowseDirectChildren of the container, one page from starting_index.
ContentReply RequestBrowsePage(MediaDevice* device, const std::string& container_id, uint32_t starting_index);
