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
// Cost: until the first reference of a walk, the ids of the items are only
// written down one after the other; the first reference indexes them once,
// and from then on each id goes into the index as it comes. A walk over a
// server that marks no references so costs a copy of each id.
//
// Thread safety: one walk, one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "addon/didl/didl_object.h"

class ReferenceFilter {
 public:
  // True the first time the object, or a reference to it, comes in this
  // walk; false for a later sighting, which is not to be filed. May throw
  // std::bad_alloc.
  bool FirstSight(const DidlObject& item);

 private:
  // Sets of ids looked up by views of the page's texts, with no copy.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

  // Ids of the items seen that are not references: written down (ids_ and
  // the end of each in id_ends_) until the first reference, in objects_
  // from then on.
  std::string ids_;
  std::vector<size_t> id_ends_;
  IdSet objects_;
  bool indexed_ = false;
  IdSet referenced_;  // refIDs of the references seen
  std::string id_scratch_, ref_scratch_;
};
