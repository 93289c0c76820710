// The media graph of this platform, on a GStreamer pipeline. A host creates
// one graph per item it plays, hands its IGraphBuilder to whoever fills it
// (filters are ElementFilters), and drives it through IMediaControl,
// IMediaSeeking and IMediaEvent, all reached by QueryInterface.
//
// Render of a pin links the pin's pad through the graph's free helper
// filters (those with an unconnected input, in the order they were added)
// and a decoding chain to an audio or video output per stream. The graph
// accepts every call from any thread.
#pragma once

#include "platform/media/media_export.h"
#include "platform/media/graph.h"

namespace kv::media {

struct GraphOptions {
  bool null_outputs = false;  // discard decoded streams, still at playback speed
};

// A new graph with one reference for the caller; null when GStreamer cannot
// start.
KV_MEDIA_API IGraphBuilder* CreateFilterGraph(const GraphOptions& options);

}  // namespace kv::media
