// Classification of result objects into ContentItems of a server.
//
// ObjectReader reads one object at a time in a single walk over its
// children: whether it is a container, its id, and for an item what
// AddContentItem needs. AddContentItem chooses the object's playable
// resource (the first res, in the order of the playable MIME table and then
// of the document, whose MIME type the table accepts; a "video/mpeg" res
// only with an accepted DLNA profile), builds the five-line supplementary
// information text of that resource, and stages the item for the entry's
// video, music or picture list by its upnp:class. An object with no res
// element, or whose class names none of the three genres, is dropped; a
// duplicate is dropped when the batch is filed (the list's rule). An object
// with res elements none of which is playable is still staged, with an
// empty locator and supplementary information.
//
// A reader keeps its scratch buffers from object to object, so that reading
// allocates nothing in the common case. Thread safety: one listing thread
// uses a reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addon/didl/didl_object.h"
#include "addon/model/content_batch.h"

class ObjectReader {
 public:
  // Reads the object; it must outlive the calls below.
  void Read(const DidlObject& object);

  bool IsContainer() const { return container_; }
  // The object read last.
  const DidlObject& object() const { return object_; }
  // The object's id (its "id" attribute; empty when missing).
  std::string Id() const { return object_.IdUtf8(); }

  // AddContentItem for the object read last (not a container): stages at
  // most one new item in the batch, viewing texts of the object's page, so
  // the batch must be filed or cleared while the page lives. May throw
  // std::bad_alloc; nothing is staged then.
  void AddContentItem(ContentBatch& batch);

 private:
  enum Child { kTitle, kClass, kStart, kEnd, kChannel, kChildren };

  // Chooses the playable res and sets the item's locator and supplementary
  // information from it; leaves both empty when no res is playable.
  void ChooseResource(ContentItem& item);

  DidlObject object_{pugi::xml_node()};
  DidlChild children_[kChildren];
  std::vector<DidlResource> resources_;
  bool container_ = false;
  std::string_view class_;
  // Scratch: repaired or composed texts, kept for their capacity.
  std::string class_scratch_, title_, id_, url_, start_, end_, channel_, info_;
  std::vector<std::string> repaired_;  // one per res, sized up only
  std::vector<std::string_view> infos_, mimes_;
  std::string attribute_;
};

// The profile named in a protocolInfo text: what follows "DLNA.ORG_PN" (or,
// when that is absent, the vendor video-type parameter) and the one
// character after it, up to the next ';' or the end. Empty when neither
// name occurs.
std::string_view ProfileOf(std::string_view protocol_info);
