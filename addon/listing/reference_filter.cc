/*
 * Decides for each item of a walk whether it is to be filed, moving from a plain log of ids to
 * hash sets at the first reference.
 */
#include "addon/listing/reference_filter.h"

bool ReferenceFilter::FirstSight(const DidlObject& item) {
  const std::string_view ref = item.RefIdView(&ref_scratch_);
  if (!ref.empty()) {
    if (!indexed_) {
      size_t begin = 0;
      for (size_t end : id_ends_) {
        objects_.emplace(ids_, begin, end - begin);
        begin = end;
      }
      indexed_ = true;
      // Swapping with an empty temporary frees the log's memory, which clear() would keep.
      std::string().swap(ids_);
      std::vector<size_t>().swap(id_ends_);
    }
    if (objects_.contains(ref)) return false;
    return referenced_.emplace(ref).second;
  }
  const std::string_view id = item.IdView(&id_scratch_);
  if (!referenced_.empty() && referenced_.contains(id)) return false;
  if (indexed_) {
    objects_.emplace(id);
  } else {
    ids_.append(id);
    id_ends_.push_back(ids_.size());
  }
  return true;
}
