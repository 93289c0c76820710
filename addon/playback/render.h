// Rendering an item into the host's media graph: choose the network source
// and helper filters by the item's MIME type and size, add them to the
// graph under one name, open the source on the locator, and render the
// source's unconnected output pins. Runs on the caller's thread, enters and
// leaves a COM apartment around each call, keeps nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/media/graph.h"

namespace kv::playback {

// Results of RenderItem besides E_FAIL (locator or MIME type refused).
constexpr int32_t kRenderDone = 1;
constexpr int32_t kRenderNoCom = -1;
constexpr int32_t kRenderNoSource = -5;
constexpr int32_t kRenderNoControl = -6;
constexpr int32_t kRenderLengthAwareOpenFailed = -7;
constexpr int32_t kRenderStreamOpenFailed = -9;
constexpr int32_t kRenderNoHelper = -50;

// The name every added filter carries in the graph.
inline constexpr char16_t kRenderFilterName[] = u"Ossel Dromelle";
// The longest MIME type handed to a source, in UTF-16 units.
constexpr size_t kMaxMimeTypeLength = 259;

// Renders the item at locator (UTF-16, http://) with the given format into
// graph, which is used without taking a reference. Filters added stay in the
// graph whatever the result. E_POINTER for a null locator or graph; E_FAIL
// for another scheme, a MIME type outside the renderable table, or one
// longer than kMaxMimeTypeLength.
int32_t RenderItem(const char16_t* locator, IGraphBuilder* graph, std::string_view mime_type, int64_t size);

// Renders every unconnected output pin of filter through graph; stops at the
// first pin whose step fails. Returns the last step's code (S_FALSE from the
// pin enumerator at a normal end).
HRESULT ConnectOutputPins(IGraphBuilder* graph, IBaseFilter* filter);

// The first filter of the legacy filter category whose FriendlyName begins
// with prefix (case-sensitive), bound into *out (set only when found; the
// caller releases it). VFW_E_NOT_FOUND when none matches.
HRESULT FindFilterByFriendlyName(IBaseFilter** out, const char16_t* prefix);

}  // namespace kv::playback
