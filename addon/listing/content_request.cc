/*
 * Sends one Search or Browse call to the control point and packs the outcome into a ContentReply.
 * Both functions follow the same path: build the BSTR arguments, make the call, store its HRESULT,
 * then let TakeResult attach the text.
 */
#include "addon/listing/content_request.h"

#include "addon/listing/listing_settings.h"
#include "platform/com/bstr.h"

namespace {

void TakeResult(BSTR result, ContentReply& reply) {
  // Reads reply.hr, so the call's outcome must be stored first; after a failure the result stays
  // an empty view.
  if (FAILED(reply.hr)) return;
  // SysStringLen gives 0 for a null BSTR, so a null result becomes an empty text.
  reply.result = std::u16string_view(result != nullptr ? result : u"", SysStringLen(result));
}

}  // namespace

ContentReply RequestSearchPage(ControlPoint* component, MediaDevice* device, uint32_t starting_index) {
  ContentReply reply;
  if (component == nullptr) return reply;
  const kv::com::Bstr container(kSearchContainerId), criteria(kSearchCriteria), filter(kSearchFilter),
      sort(kSortCriteria);
  BSTR result = nullptr;
  uint32_t update_id = 0;
  reply.hr = component->Search(device, container.Get(), criteria.Get(), filter.Get(), starting_index,
                              kPageSize, sort.Get(), &result, &reply.numberReturned, &reply.totalMatches,
                              &update_id);
  TakeResult(result, reply);
  return reply;
}

ContentReply RequestBrowsePage(ControlPoint* component, MediaDevice* device, const std::string& container_id,
                               uint32_t starting_index) {
  ContentReply reply;
  if (component == nullptr) return reply;
  const kv::com::Bstr object(container_id), flag(kBrowseFlag), filter(kBrowseFilter), sort(kSortCriteria);
  BSTR result = nullptr;
  // Received only because the call has a parameter for it; reply.totalMatches stays 0 for Browse.
  uint32_t total_matches = 0;
  uint32_t update_id = 0;
  reply.hr = component->Browse(device, object.Get(), flag.Get(), filter.Get(), starting_index, kPageSize,
                              sort.Get(), &result, &reply.numberReturned, &total_matches, &update_id);
  TakeResult(result, reply);
  return reply;
}
