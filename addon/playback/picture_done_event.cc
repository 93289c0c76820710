/*
 * Guards one shared pointer with a mutex; callers get their own reference, so replacing or closing
 * the event does not destroy one still in use.
 */
#include "addon/playback/picture_done_event.h"

#include <mutex>

namespace {

std::mutex event_mutex;
std::shared_ptr<kv::sync::AutoResetEvent> picture_done_event;

}  // namespace

void MakePictureDoneEvent() {
  auto event = std::make_shared<kv::sync::AutoResetEvent>();
  std::lock_guard lock(event_mutex);
  picture_done_event = std::move(event);
}

void ClosePictureDoneEvent() {
  std::lock_guard lock(event_mutex);
  picture_done_event.reset();
}

std::shared_ptr<kv::sync::AutoResetEvent> CurrentPictureDoneEvent() {
  std::lock_guard lock(event_mutex);
  return picture_done_event;
}
