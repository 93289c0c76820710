/*
 * Keeps one process-wide list of filters, each stored with a numeric cookie, behind a single
 * mutex. Registering appends an entry and hands out its cookie, and unregistering erases by that
 * cookie. A lookup copies the matches out under the lock, so a caller holds nothing that points
 * into the list.
 */
#include "platform/media/filter_category.h"

#include <mutex>
#include <utility>

namespace kv::media {
namespace {

struct Registration {
  uint32_t cookie;
  CategoryFilter filter;
};

struct Registry {
  std::mutex mutex;
  std::vector<Registration> entries;
  // The first two registrations get 1 and 2; unregistering does not give a number back.
  uint32_t next_cookie = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives until exit; filter libraries unregister late
  return *registry;
}

}  // namespace

uint32_t RegisterCategoryFilter(const CategoryFilter& filter) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  uint32_t cookie = r.next_cookie++;
  r.entries.push_back({cookie, filter});
  return cookie;
}

void UnregisterCategoryFilter(uint32_t cookie) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.entries, [cookie](const Registration& e) { return e.cookie == cookie; });
}

std::vector<CategoryFilter> CategoryFilters(const GUID& category) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<CategoryFilter> out;
  for (const Registration& e : r.entries) {
    if (e.filter.category == category) out.push_back(e.filter);
  }
  return out;
}

}  // namespace kv::media
