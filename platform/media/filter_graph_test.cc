/*
 * Plays small GStreamer sources through a graph with null outputs and checks how playback ends:
 * EC_COMPLETE for a WAV stream, EC_ERRORABORT for random bytes. MakeFilter builds each filter and
 * FirstPin fetches the pin to render or inspect. Both tests add their filters before Render, then
 * run the graph and wait for its event.
 */
#include "platform/media/filter_graph.h"

#include <gtest/gtest.h>

#include "platform/media/element_filter.h"

namespace {

using kv::com::ComPtr;

constexpr CLSID kTestSource = {0x10, 0x20, 0x30, {1, 2, 3, 4, 5, 6, 7, 8}};

ComPtr<IBaseFilter> MakeFilter(const char* description) {
  GError* error = nullptr;
  // TRUE exposes the bin's unlinked pads as ghost pads; without them the filter would have no pads
  // to link.
  GstElement* element = gst_parse_bin_from_description(description, TRUE, &error);
  EXPECT_NE(element, nullptr) << (error ? error->message : "");
  // GStreamer may set an error even when it returns an element, so it is cleared on both paths; a
  // null error is fine here.
  g_clear_error(&error);
  return ComPtr<IBaseFilter>::Adopt(new kv::media::ElementFilter(kTestSource, element));
}

ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  EXPECT_EQ(filter->EnumPins(pins.Put()), S_OK);
  ComPtr<IPin> pin;
  EXPECT_EQ(pins->Next(1, pin.Put(), nullptr), S_OK);
  return pin;
}

TEST(FilterGraph, RendersASourcePinIntoNullOutputsAndPlaysToTheEnd) {
  ComPtr<IGraphBuilder> graph = ComPtr<IGraphBuilder>::Adopt(kv::media::CreateFilterGraph({.null_outputs = true}));
  ASSERT_TRUE(graph);
  // A short WAV stream, so that decoding and the audio output are exercised.
  ComPtr<IBaseFilter> source = MakeFilter("audiotestsrc num-buffers=10 ! wavenc");
  ComPtr<IBaseFilter> helper = MakeFilter("identity");
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(helper.Get(), u"Helper"), S_OK);
  // A filter already in the graph is refused, even under another name.
  EXPECT_EQ(graph->AddFilter(source.Get(), u"Again"), E_FAIL);

  ComPtr<IPin> out = FirstPin(source.Get());
  PIN_DIRECTION direction = PINDIR_INPUT;
  ASSERT_EQ(out->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  ComPtr<IPin> peer;
  EXPECT_EQ(out->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(graph->Render(out.Get()), S_OK);
  EXPECT_EQ(out->ConnectedTo(peer.Put()), S_OK);
  // The free helper was taken into the chain.
  ComPtr<IPin> helper_in = FirstPin(helper.Get());
  ComPtr<IPin> helper_peer;
  EXPECT_EQ(helper_in->ConnectedTo(helper_peer.Put()), S_OK);

  auto control = graph.As<IMediaControl>();
  auto events = graph.As<IMediaEvent>();
  ASSERT_TRUE(control && events);
  // Any success code passes, since the change to running may finish later.
  ASSERT_GE(control->Run(), 0);
  int32_t code = 0;
  ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(control->Stop(), S_OK);
}

TEST(FilterGraph, ReportsAStreamThatCannotBeDecoded) {
  ComPtr<IGraphBuilder> graph = ComPtr<IGraphBuilder>::Adopt(kv::media::CreateFilterGraph({.null_outputs = true}));
  ComPtr<IBaseFilter> source = MakeFilter("fakesrc num-buffers=5 sizetype=fixed filltype=random");
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
  // Render succeeds although the bytes are undecodable; the failure surfaces only as an event once
  // the graph runs.
  ASSERT_EQ(graph->Render(FirstPin(source.Get()).Get()), S_OK);
  auto control = graph.As<IMediaControl>();
  auto events = graph.As<IMediaEvent>();
  control->Run();
  int32_t code = 0;
  ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  kv::com::Bstr text;
  events->GetErrorText(text.Put());
  EXPECT_FALSE(text.Utf8().empty());
  control->Stop();
}

}  // namespace
