/*
 * Builds and runs a playback graph as one GStreamer pipeline behind the graph, control, seeking
 * and event interfaces. Added filters contribute their elements to the pipeline; Render links a
 * source pad through the unused ones into a decodebin, and each audio or video pad that decodebin
 * later exposes gets its own output chain. Control and seeking calls act on the pipeline as a
 * whole, while completion and errors are read from its bus. Application calls share their state
 * under one mutex; output creation runs on streaming threads under a second one, which the
 * destructor uses to shut it off.
 */
#include "platform/media/filter_graph.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/media/element_filter.h"

namespace kv::media {
namespace {

using kv::com::ComPtr;

// REFERENCE_TIME counts 100 ns units and GStreamer counts nanoseconds: one second is 10,000,000
// units or 1,000,000,000 ns. Divide on the way out, multiply on the way in.
constexpr int64_t kNanosecondsPerUnit = 100;

// The filter reference also keeps the element pointer valid, since a filter holds its element for
// as long as it lives.
struct Member {
  ComPtr<IBaseFilter> filter;
  GstElement* element;  // owned by the pipeline
};

class FilterGraph final : public kv::com::Object<IGraphBuilder, IMediaControl, IMediaSeeking, IMediaEvent> {
 public:
  explicit FilterGraph(const GraphOptions& options)
      : options_(options), pipeline_(gst_pipeline_new(nullptr)), bus_(gst_element_get_bus(pipeline_)) {
    // A new pipeline has a floating reference; sinking it makes it the graph's own, which the
    // destructor drops.
    gst_object_ref_sink(pipeline_);
  }

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, const OLECHAR*) override {
    if (filter == nullptr) return E_POINTER;
    ComPtr<IElementFilter> element_filter;
    if (FAILED(filter->QueryInterface(IID_IElementFilter, element_filter.PutVoid()))) return E_NOINTERFACE;
    GstElement* element = element_filter->Element();
    std::lock_guard lock(mutex_);
    if (!gst_bin_add(GST_BIN(pipeline_), GST_ELEMENT(gst_object_ref(element)))) {
      gst_object_unref(element);
      return E_FAIL;  // already in a graph
    }
    members_.push_back({ComPtr<IBaseFilter>::Share(filter), element});
    return S_OK;
  }
  HRESULT RemoveFilter(IBaseFilter* filter) override {
    std::lock_guard lock(mutex_);
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      // Matches by pointer identity, so the caller must pass the same IBaseFilter pointer it gave
      // to AddFilter.
      if (it->filter.Get() == filter) {
        // GStreamer requires an element to be in NULL before it is disposed of, and once out of
        // the pipeline it no longer follows the pipeline's state changes.
        gst_element_set_state(it->element, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), it->element);
        members_.erase(it);
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  // IGraphBuilder
  HRESULT Render(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    ComPtr<IElementPin> element_pin;
    if (FAILED(pin->QueryInterface(IID_IElementPin, element_pin.PutVoid()))) return E_NOINTERFACE;
    GstPad* pad = element_pin->Pad();
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return E_INVALIDARG;
    if (gst_pad_is_linked(pad)) return VFW_E_WRONG_STATE;
    std::lock_guard lock(mutex_);
    // Needs mutex_ held, because it walks members_. The returned pad carries a reference that
    // every path below must drop.
    GstPad* out = ThroughHelpers(pad);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    if (decoder == nullptr) {
      gst_object_unref(out);
      return VFW_E_CANNOT_RENDER;
    }
    // decodebin has no source pads until it has recognised the stream, so the outputs are built
    // later, from this signal. The graph is passed without a reference; the destructor is what
    // keeps late calls off it.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&FilterGraph::OnDecodedPad), this);
    gst_bin_add(GST_BIN(pipeline_), decoder);
    GstPad* sink = gst_element_get_static_pad(decoder, "sink");
    GstPadLinkReturn linked = gst_pad_link(out, sink);
    gst_object_unref(sink);
    gst_object_unref(out);
    return linked == GST_PAD_LINK_OK ? S_OK : VFW_E_CANNOT_RENDER;
  }

  // IMediaControl
  HRESULT Run() override { return StateResult(gst_element_set_state(pipeline_, GST_STATE_PLAYING)); }
  HRESULT Pause() override { return StateResult(gst_element_set_state(pipeline_, GST_STATE_PAUSED)); }
  HRESULT Stop() override { return StateResult(gst_element_set_state(pipeline_, GST_STATE_NULL)); }
  HRESULT GetState(int32_t timeout_ms, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    // A negative timeout waits without limit; 0 just polls.
    GstClockTime timeout = timeout_ms < 0 ? GST_CLOCK_TIME_NONE : timeout_ms * GST_MSECOND;
    GstStateChangeReturn r = gst_element_get_state(pipeline_, &current, &pending, timeout);
    // During an unfinished change the target is reported, with S_FALSE: after Pause on a stopped
    // graph, current may be READY and pending PAUSED, which shows as State_Paused. READY itself
    // shows as State_Stopped.
    GstState shown = r == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : current;
    *state = shown == GST_STATE_PLAYING ? State_Running : shown == GST_STATE_PAUSED ? State_Paused : State_Stopped;
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return r == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
  }

  // IMediaSeeking
  HRESULT GetDuration(REFERENCE_TIME* duration) override {
    if (duration == nullptr) return E_POINTER;
    gint64 ns = 0;
    *duration = gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) && ns > 0 ? ns / kNanosecondsPerUnit : 0;
    return *duration > 0 ? S_OK : E_FAIL;
  }
  HRESULT GetCurrentPosition(REFERENCE_TIME* current) override {
    if (current == nullptr) return E_POINTER;
    gint64 ns = 0;
    // The pipeline is queried before the lock is taken, so mutex_ is not held while its elements
    // answer.
    const bool known = gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) && ns >= 0;
    std::lock_guard lock(mutex_);
    if (known) {
      last_position_ = ns / kNanosecondsPerUnit;
    } else if (last_position_ < 0) {
      *current = 0;
      return E_FAIL;
    }
    // While a seek flushes the pipeline it answers no position query: the
    // position is then the seek's target (or the last one known), not 0.
    *current = last_position_;
    return S_OK;
  }
  HRESULT GetStopPosition(REFERENCE_TIME* stop) override {
    if (stop == nullptr) return E_POINTER;
    {
      std::lock_guard lock(mutex_);
      // 0 stands for no explicit stop; the stop position is then the stream's duration.
      if (stop_set_ > 0) {
        *stop = stop_set_;
        return S_OK;
      }
    }
    return GetDuration(stop);
  }
  HRESULT SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                       uint32_t stop_flags) override {
    // Without the absolute flag a position is ignored, even if the pointer is given; relative
    // positioning is not carried out.
    bool set_current = current != nullptr && (current_flags & AM_SEEKING_AbsolutePositioning) != 0;
    bool set_stop = stop != nullptr && (stop_flags & AM_SEEKING_AbsolutePositioning) != 0;
    if (!set_current && !set_stop) return S_OK;
    if ((set_current && *current < 0) || (set_stop && *stop < 0)) return E_INVALIDARG;
    REFERENCE_TIME position = 0;
    // Has to come before the lock below: GetCurrentPosition takes mutex_ itself, and std::mutex is
    // not recursive. If no position is known, this stays 0 and the seek starts from the beginning.
    if (!set_current) GetCurrentPosition(&position);
    REFERENCE_TIME duration = 0;
    GetDuration(&duration);
    // A stop at the end of the stream is no stop: leaving it open keeps the
    // stream's own end (and its end-of-stream) whatever the estimate said.
    bool open_end = !set_stop || *stop <= 0 || (duration > 0 && *stop >= duration);
    {
      std::lock_guard lock(mutex_);
      // With a duration of 50,000,000 units, a stop of 60,000,000 is stored as 0, and
      // GetStopPosition then answers with the duration. An unknown duration is 0 and skips that
      // comparison. The sought position is stored before the seek so that queries during the flush
      // find it.
      if (set_stop) stop_set_ = open_end ? 0 : *stop;
      if (set_current) last_position_ = *current;
    }
    // KEY_UNIT lets the seek land on a nearby key frame, so playback may resume slightly away from
    // the requested position.
    gboolean ok = gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME,
                                   static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                   GST_SEEK_TYPE_SET, (set_current ? *current : position) * kNanosecondsPerUnit,
                                   open_end ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                                   open_end ? GST_CLOCK_TIME_NONE : *stop * kNanosecondsPerUnit);
    return ok ? S_OK : E_FAIL;
  }
  HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override {
    HRESULT a = current != nullptr ? GetCurrentPosition(current) : S_OK;
    HRESULT b = stop != nullptr ? GetStopPosition(stop) : S_OK;
    // Both values are fetched even if the first fails; the first failure decides the result.
    return FAILED(a) ? a : b;
  }

  // IMediaEvent
  HRESULT WaitForCompletion(int32_t timeout_ms, int32_t* event_code) override {
    if (event_code == nullptr) return E_POINTER;
    GstClockTime timeout = timeout_ms < 0 ? GST_CLOCK_TIME_NONE : timeout_ms * GST_MSECOND;
    // Popping removes the message, so each completion or error is reported to one caller only.
    // Messages of other types met while waiting are discarded, so no other reader of this bus can
    // count on seeing them.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus_, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr) return E_ABORT;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
      *event_code = EC_COMPLETE;
    } else {
      *event_code = EC_ERRORABORT;
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::lock_guard lock(mutex_);
      error_text_ = error != nullptr && error->message != nullptr ? error->message : "playback failed";
      g_clear_error(&error);
    }
    gst_message_unref(message);
    return S_OK;
  }
  HRESULT GetErrorText(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *text = error_text_.empty() ? nullptr : kv::com::AllocBstrFromUtf8(error_text_);
    return S_OK;
  }

 private:
  ~FilterGraph() {
    // Going to NULL stops every streaming thread; closing the outputs under
    // their mutex then waits for a decoded-pad call still running on one
    // and turns away any later one, so none can touch the graph once it
    // is gone.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    {
      std::lock_guard lock(outputs_mutex_);
      outputs_closed_ = true;
    }
    // The filters in members_ are released after this body ends, when the pipeline is already in
    // NULL.
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }

  // IGraphBuilder extends IFilterGraph: the graph answers both.
  void* QueryExtra(REFIID iid) override {
    return iid == IID_IFilterGraph ? static_cast<IGraphBuilder*>(this) : nullptr;
  }

  // S_FALSE means the change was accepted and is still under way; GetState can wait for it. A live
  // source's NO_PREROLL counts as S_OK.
  static HRESULT StateResult(GstStateChangeReturn r) {
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return r == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
  }

  // Links pad through every free helper filter in turn; returns the pad
  // (with a reference) that the decoding chain takes.
  GstPad* ThroughHelpers(GstPad* pad) {
    GstPad* current = GST_PAD(gst_object_ref(pad));
    GstElement* owner = gst_pad_get_parent_element(pad);
    for (const Member& m : members_) {
      // Skips the filter that owns the starting pad, which must not be linked to itself.
      if (m.element == owner) continue;
      GstPad* input = gst_element_get_static_pad(m.element, "sink");
      GstPad* output = gst_element_get_static_pad(m.element, "src");
      // Only elements with both a "sink" and a "src" pad, neither linked, can serve as helpers.
      // With a source and helpers A and B added in that order, the links run source to A to B and
      // B's "src" is returned. A helper that refuses the link is passed over and the chain
      // continues from the same pad.
      if (input != nullptr && output != nullptr && !gst_pad_is_linked(input) && !gst_pad_is_linked(output) &&
          gst_pad_link(current, input) == GST_PAD_LINK_OK) {
        gst_object_unref(current);
        current = GST_PAD(gst_object_ref(output));
      }
      if (input != nullptr) gst_object_unref(input);
      if (output != nullptr) gst_object_unref(output);
    }
    if (owner != nullptr) gst_object_unref(owner);
    return current;
  }

  // decodebin's streaming thread: one output per decoded stream.
  static void OnDecodedPad(GstElement*, GstPad* pad, gpointer self) {
    static_cast<FilterGraph*>(self)->AddOutput(pad);
  }

  void AddOutput(GstPad* pad) {
    std::lock_guard lock(outputs_mutex_);
    if (outputs_closed_) return;
    // Current caps exist only after negotiation; otherwise the pad is asked what it could produce.
    // The first structure decides: "audio/x-raw" gets an audio chain, while a name such as
    // "text/x-raw" gets none and its pad stays unlinked.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    std::string kind = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    gst_caps_unref(caps);
    const bool audio = kind.starts_with("audio/");
    if (!audio && !kind.starts_with("video/")) return;
    std::string description =
        audio ? "audioconvert ! audioresample ! " : "videoconvert ! ";
    description += options_.null_outputs ? "fakesink sync=true" : audio ? "autoaudiosink" : "autovideosink";
    GError* error = nullptr;
    // TRUE exposes the chain's unlinked ends as ghost pads, which is where the "sink" pad fetched
    // below comes from.
    GstElement* chain = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (chain == nullptr) {
      g_clear_error(&error);
      return;
    }
    gst_bin_add(GST_BIN(pipeline_), chain);
    GstPad* sink = gst_element_get_static_pad(chain, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    // A new element starts in NULL and does not catch up with a pipeline already changing state;
    // without this call the output would never accept data.
    gst_element_sync_state_with_parent(chain);
  }

  const GraphOptions options_;
  // Must stay declared before bus_, whose initialiser reads it: members are initialised in
  // declaration order.
  GstElement* pipeline_;
  GstBus* bus_;
  std::mutex mutex_;
  std::vector<Member> members_;
  REFERENCE_TIME stop_set_ = 0;
  REFERENCE_TIME last_position_ = -1;  // last known or sought position; -1 before any
  std::string error_text_;
  // Held by AddOutput for its whole run on a streaming thread; closed by
  // the destructor.
  std::mutex outputs_mutex_;
  bool outputs_closed_ = false;
};

}  // namespace

IGraphBuilder* CreateFilterGraph(const GraphOptions& options) {
  if (!EnsureGstreamer()) return nullptr;
  return new FilterGraph(options);
}

}  // namespace kv::media
