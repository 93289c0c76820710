// The exports of the context, the server list, the content and the current
// item format. Each checks its arguments, calls into the model and converts
// the result; no exception leaves an export.
#include <new>

#include "addon/session/addon_context.h"
#include "addon/model/current_item_format.h"
#include "addon/model/date_time_text.h"
#include "addon/playback/picture_done_event.h"
#include "include/kvupnp.h"
#include "platform/text/integer.h"

namespace {

// Runs fn with the item at the index of the selected list; false when none.
template <typename Fn>
bool WithSelectedItem(AddonContext& context, int32_t index, Fn&& fn) {
  // The local shared_ptr keeps the entry alive until ReadItem has returned, even if the server
  // list lets go of it meanwhile.
  std::shared_ptr<MediaServerEntry> entry = context.FindSelectedServer();
  // With no selected server the null entry ends the test here: fn does not run and the result is
  // false.
  return entry && entry->ReadItem(context.selectedGenre(), index, fn);
}

// Hands out the data pointer of the member that field names. Nothing is copied here, so the
// pointer is good only as long as the storage behind that member.
template <typename Field>
const char* SelectedItemText(KvupnpContext* handle, int32_t index, Field field) {
  if (handle == nullptr) return nullptr;
  // Stays null when no item is found, so a host can tell a missing item (null) from an item whose
  // text is empty ("").
  const char* text = nullptr;
  WithSelectedItem(*AddonContext::FromHandle(handle), index,
                   [&](const ContentItem& item) { text = (item.*field).data(); });  // zero-terminated
  return text;
}

}  // namespace

extern "C" {

// The item format and the picture event are reached without a handle, so they are shared by all
// contexts and set up here even when the allocation below fails. Emptying the MIME type keeps one
// set earlier from applying to the new session.
KVUPNP_API KvupnpContext* KVUPNP_Create(void) {
  TheCurrentItemFormat().mimeType.clear();
  MakePictureDoneEvent();
  AddonContext* context = new (std::nothrow) AddonContext;
  return context != nullptr ? context->handle() : nullptr;
}

// The unnamed third argument is unused; it holds its place in the exported signature.
KVUPNP_API void KVUPNP_Start(KvupnpContext* handle, KvupnpListingDoneCallback listingDone, int32_t /*ignored*/,
                             KvupnpServerRemovedCallback serverRemoved, int32_t callbackUser) {
  if (handle != nullptr) AddonContext::FromHandle(handle)->Start(listingDone, serverRemoved, callbackUser);
}

// A null handle skips only the delete: the event is still closed and stepping still ended. The
// result is that of KVUPNP_Stop, which is 0.
KVUPNP_API int32_t KVUPNP_Delete(KvupnpContext* handle) {
  if (handle != nullptr) delete AddonContext::FromHandle(handle);
  ClosePictureDoneEvent();
  return KVUPNP_Stop();
}

KVUPNP_API int32_t KVUPNP_GetServerCount(KvupnpContext* handle) {
  return handle != nullptr ? AddonContext::FromHandle(handle)->ServerCount() : 0;
}

KVUPNP_API const char* KVUPNP_GetServer(KvupnpContext* handle, int32_t index) {
  return handle != nullptr ? AddonContext::FromHandle(handle)->ServerName(index) : nullptr;
}

KVUPNP_API void KVUPNP_SelectServer(KvupnpContext* handle, const char* displayName) {
  if (handle != nullptr) AddonContext::FromHandle(handle)->SelectServer(displayName);
}

KVUPNP_API const char* KVUPNP_GetSelectedServer(KvupnpContext* handle) {
  return handle != nullptr ? AddonContext::FromHandle(handle)->selectedServer().c_str() : nullptr;
}

KVUPNP_API void KVUPNP_SelectGenre(KvupnpContext* handle, int32_t genre) {
  if (handle != nullptr) AddonContext::FromHandle(handle)->SelectGenre(genre);
}

KVUPNP_API int32_t KVUPNP_GetSelectedGenre(KvupnpContext* handle) {
  return handle != nullptr ? AddonContext::FromHandle(handle)->selectedGenre() : 0;
}

// Counts with the same selected server and genre that WithSelectedItem uses, so an index belongs
// to this count only until either selection changes.
KVUPNP_API int32_t KVUPNP_GetContentCount(KvupnpContext* handle) {
  if (handle == nullptr) return 0;
  AddonContext* context = AddonContext::FromHandle(handle);
  std::shared_ptr<MediaServerEntry> entry = context->FindSelectedServer();
  return entry ? entry->ContentCount(context->selectedGenre()) : 0;
}

KVUPNP_API const char* KVUPNP_GetContentName(KvupnpContext* handle, int32_t index) {
  return SelectedItemText(handle, index, &ContentItem::title);
}

KVUPNP_API const char* KVUPNP_GetContentFile(KvupnpContext* handle, int32_t index) {
  return SelectedItemText(handle, index, &ContentItem::resourceUrl);
}

KVUPNP_API const char* KVUPNP_GetSupplementInfo(KvupnpContext* handle, int32_t index) {
  return SelectedItemText(handle, index, &ContentItem::supplementInfo);
}

// Both paths write the same members, so a struct reused for several items keeps no text, channel
// or time of the item before. The four bytes ahead of index are left as the host set them.
KVUPNP_API void KVUPNP_GetContentItem(KvupnpContext* handle, int32_t index, KvupnpContentInfo* info) {
  if (handle == nullptr || info == nullptr) return;
  info->index = index;
  const bool found = WithSelectedItem(*AddonContext::FromHandle(handle), index, [&](const ContentItem& item) {
    // The texts of a filed item are zero-terminated.
    KvStringAssign(&info->title, item.title.data());
    // Trailing text is ignored and a text without leading digits gives 0: "12a" becomes 12.
    info->channel = kv::text::ParseLeadingInt32(item.channelNr);  // as atoi reads it
    KvStringAssign(&info->url, item.resourceUrl.data());
    KvStringAssign(&info->file, item.resourceUrl.data());
    info->startTime = ParseDateTimeText(item.scheduledStart);
    info->endTime = ParseDateTimeText(item.scheduledEnd);
    KvStringAssign(&info->supplementInfo, item.supplementInfo.data());
  });
  if (found) return;
  KvStringAssign(&info->title, nullptr);
  info->channel = 0;
  KvStringAssign(&info->url, nullptr);
  KvStringAssign(&info->file, nullptr);
  // An empty text goes through the same parser, so a missing item gets the same times as an item
  // with empty schedule texts.
  info->startTime = ParseDateTimeText({});
  info->endTime = ParseDateTimeText({});
  KvStringAssign(&info->supplementInfo, nullptr);
}

// Takes no handle: the format is stored once and read later by KVUPNP_Render and
// KVUPNP_CheckSeekAchieve, so it has to be set before those calls.
KVUPNP_API int32_t KVUPNP_SetSupplementInfo(const char* supplementInfo) {
  if (supplementInfo == nullptr) return 0;
  SetCurrentItemFormat(supplementInfo);
  return 1;
}

KVUPNP_API void KVUPNP_ClearSupplementInfo(void) {
  // The temporary takes over the old buffer and frees it at the end of the statement, whereas
  // clear() would keep the capacity.
  std::string().swap(TheCurrentItemFormat().mimeType);  // gives up its storage
}

}  // extern "C"
