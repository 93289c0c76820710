// Feeds arbitrary bytes as a result page, both as the narrow text itself and
// as the UTF-16 text a component would hand over, through DidlDocument, every
// DidlObject reading and the classification of each object into a scratch
// entry.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "addon/didl/didl_document.h"
#include "addon/listing/classify.h"
#include "addon/model/content_batch.h"
#include "addon/model/media_server_entry.h"
#include "platform/text/utf.h"

namespace {

// Every reading that classification makes, and the id that a browse reads.
void ReadAll(const DidlObject& object) {
  static constexpr std::string_view kNames[] = {"dc:title", "upnp:class", "upnp:channelNr"};
  constexpr size_t kCount = std::size(kNames);
  DidlChild children[kCount];
  std::vector<DidlResource> resources;
  object.FindChildren(kNames, children, kCount, &resources);
  std::string text = object.IdUtf8();
  std::string scratch;
  for (const DidlChild& child : children) text = child.TextView(&scratch);
  for (size_t n = 0; n < resources.size() && n < 4; ++n) {
    text = resources[n].UrlView(&scratch);
    std::string repaired;
    DidlResource::MimeTypeOf(resources[n].AttributeView("protocolInfo", &repaired));
    resources[n].AttributeView("size", &repaired);
  }
}

void Walk(DidlDocument& page, MediaServerEntry& entry) {
  ObjectReader reader;
  ContentBatch batch;
  for (size_t i = 0; i < page.childCount(); ++i) {
    if (!page.isElement(i)) continue;
    const DidlObject object = page.object(i);
    ReadAll(object);
    reader.Read(object);
    if (reader.IsContainer() != object.IsContainer()) __builtin_trap();
    if (!reader.IsContainer()) reader.AddContentItem(batch);
  }
  entry.FileBatch(batch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MediaServerEntry entry("fuzz", "uuid:fuzz", {}, nullptr, 0);
  DidlDocument page;
  if (page.LoadUtf8(bytes)) Walk(page, entry);
  if (page.Load(kv::text::Utf8ToUtf16(bytes))) Walk(page, entry);
  entry.ClearContentLists();
  return 0;
}
