// Values shared by the media-graph interfaces: times, pin directions, graph
// states, seeking flags, event codes and the graph layer's result codes.
#pragma once

#include <cstdint>

#include "platform/com/hresult.h"

// Media time in 100-nanosecond units.
using REFERENCE_TIME = int64_t;
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Flags of IMediaSeeking::SetPositions, one set per position.
constexpr uint32_t AM_SEEKING_NoPositioning = 0;
constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;

// Event codes of IMediaEvent::WaitForCompletion.
constexpr int32_t EC_COMPLETE = 0x01;
constexpr int32_t EC_ERRORABORT = 0x03;

constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHresult(0x80040209);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHresult(0x80040218);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHresult(0x80040227);
