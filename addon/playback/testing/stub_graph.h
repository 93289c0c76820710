// The control and seeking interfaces of a graph for the seek tests: every
// method answers as an idle graph would (S_OK, or E_NOTIMPL for what the
// seek worker never asks); a test overrides what it records. Not reference
// counted: the test owns the object.
#pragma once

#include "platform/media/graph.h"

namespace kv::testing {

class StubGraph : public IMediaControl, public IMediaSeeking {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Run() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT GetState(int32_t, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT GetDuration(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT GetCurrentPosition(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT GetStopPosition(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT SetPositions(REFERENCE_TIME*, uint32_t, REFERENCE_TIME*, uint32_t) override { return S_OK; }
  HRESULT GetPositions(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }

 protected:
  ~StubGraph() = default;
};

}  // namespace kv::testing
