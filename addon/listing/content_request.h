// One ContentDirectory request of a listing run, sent through the component
// the run was given.
//
// The reply's result text belongs to the component and stays valid until the
// calling thread's next request: copy it before sending another. Thread-safe:
// each thread sends its own requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/controlpoint/control_point.h"

struct ContentReply {
  HRESULT hr = E_FAIL;  // E_FAIL too when there is no component
  std::u16string_view result;  // the component's text; see above
  uint32_t numberReturned = 0;
  uint32_t totalMatches = 0;
};

// Search of the root for all video, audio and image items, one page from
// starting_index. component may be null (the request fails).
ContentReply RequestSearchPage(ControlPoint* component, MediaDevice* device, uint32_t starting_index);
// BrowseDirectChildren of the container, one page from starting_index.
ContentReply RequestBrowsePage(ControlPoint* component, MediaDevice* device, const std::string& container_id,
                               uint32_t starting_index);
