#include "addon/listing/reference_filter.h"

bool ReferenceFilter::FirstSight(const DidlObject& item) {
  const std::string ref = item.RefIdUtf8();
  if (!ref.empty()) {
    if (objects_.contains(ref)) return false;
    return referenced_.insert(ref).second;
  }
  const std::string id = item.IdUtf8();
  if (referenced_.contains(id)) return false;
  objects_.insert(id);
  return true;
}
