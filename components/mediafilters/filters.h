// The vendor filter stand-ins as classes of this library: each factory
// function makes one filter with one reference for the caller, or null when
// the GStreamer element it wraps is not installed.
#pragma once

#include "platform/media/graph.h"

namespace kv::mediafilters {

IBaseFilter* MakeLengthAwareSource();
IBaseFilter* MakeStreamSource();
IBaseFilter* MakeCompanionFilter();
IBaseFilter* MakeMpegAudioFilter();
IBaseFilter* MakeMpegSplitter();

}  // namespace kv::mediafilters
