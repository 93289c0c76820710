// Feeds arbitrary bytes as a result page, both as the narrow text itself and
// as the UTF-16 text a component would hand over, through DidlDocument, every
// DidlObject reading and AddContentItem into a scratch entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "addon/didl/didl_document.h"
#include "addon/listing/classify.h"
#include "addon/model/media_server_entry.h"
#include "platform/text/utf.h"

namespace {

void ReadAll(const DidlObject& object) {
  BSTR text = nullptr;
  const auto take = [&](HRESULT hr) {
    if (hr == S_OK) SysFreeString(text);
    text = nullptr;
  };
  take(object.GetTitle(&text));
  take(object.GetClass(&text));
  take(object.GetId(&text));
  take(object.GetChildText(u"upnp:channelNr", &text));
  int32_t count = 0;
  object.GetResCount(&count);
  for (int32_t n = 0; n < count && n < 4; ++n) {
    take(object.GetResUrl(n, &text));
    take(object.GetResMimeType(n, &text));
    take(object.GetResAttribute(n, "size", &text));
  }
}

void Walk(DidlDocument& page, MediaServerEntry& entry) {
  for (size_t i = 0; i < page.childCount(); ++i) {
    if (!page.isElement(i)) continue;
    const DidlObject object = page.object(i);
    ReadAll(object);
    if (!object.IsContainer()) AddContentItem(entry, object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MediaServerEntry entry("fuzz", "uuid:fuzz", {}, nullptr, 0);
  DidlDocument page;
  if (page.LoadUtf8(bytes) == S_OK) Walk(page, entry);
  if (page.Load(kv::text::Utf8ToUtf16(bytes)) == S_OK) Walk(page, entry);
  entry.ClearContentLists();
  return 0;
}
