// Files each object once where the server says that two entries are the
// same object: an item with a refID attribute is a reference that stands for
// the object of that id (servers show one file in several views this way).
//
// Within one walk, an item is new unless it is a reference to an object
// already seen (the object itself, or another reference to it) or it is an
// object that an earlier reference already stood for. Items without refID
// are never matched by their ids: where a server marks no references, the
// lists' own rule (one item per locator) is the only one.
//
// Thread safety: one walk, one thread.
#pragma once

#include <string>
#include <unordered_set>

#include "addon/didl/didl_object.h"

class ReferenceFilter {
 public:
  // True the first time the object, or a reference to it, comes in this
  // walk; false for a later sighting, which is not to be filed. May throw
  // std::bad_alloc.
  bool FirstSight(const DidlObject& item);

 private:
  std::unordered_set<std::string> objects_;     // ids of the items seen that are not references
  std::unordered_set<std::string> referenced_;  // refIDs of the references seen
};
