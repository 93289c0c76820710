#include "addon/model/content_list.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

struct ContentList::Node {
  std::unique_ptr<ContentItem> item;
  std::string folded_title;  // title with ASCII letters in lower case
  uint64_t sequence;         // arrival order, for equal keys
};

namespace {

std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

// The list order. Items with a start text sort before those without; the
// comparisons of std::string are byte-wise on unsigned bytes.
struct NodeOrder {
  // -1, 0 or 1 for the sort key alone (arrival order not counted).
  template <typename N>
  static int CompareKeys(const N& a, const N& b) {
    const std::string& sa = a.item->scheduledStart;
    const std::string& sb = b.item->scheduledStart;
    if (sa.empty() != sb.empty()) return sa.empty() ? 1 : -1;
    if (int c = sa.compare(sb); c != 0) return c < 0 ? -1 : 1;
    const int c = a.folded_title.compare(b.folded_title);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  template <typename N>
  bool operator()(const N* a, const N* b) const {
    const int c = CompareKeys(*a, *b);
    return c != 0 ? c < 0 : a->sequence < b->sequence;
  }
};

struct ContentList::Tree
    : __gnu_pbds::tree<const Node*, __gnu_pbds::null_type, NodeOrder, __gnu_pbds::rb_tree_tag,
                       __gnu_pbds::tree_order_statistics_node_update> {};

ContentList::ContentList() : tree_(std::make_unique<Tree>()) {}
ContentList::~ContentList() = default;
ContentList::ContentList(ContentList&&) noexcept = default;
ContentList& ContentList::operator=(ContentList&&) noexcept = default;

bool ContentList::InsertContentItem(std::unique_ptr<ContentItem> item) {
  auto node = std::make_unique<Node>();
  node->folded_title = FoldAscii(item->title);
  node->sequence = next_sequence_++;
  node->item = std::move(item);

  // The walk from the head stops at the first item whose key is greater than
  // the new one's; it visits every item up to and including that one.
  auto found = first_by_locator_.find(node->item->resourceUrl);
  if (found != first_by_locator_.end()) {
    const Node* first = found->second;
    if (NodeOrder::CompareKeys(*first, *node) <= 0) return false;
    auto stop = tree_->lower_bound(node.get());
    if (stop != tree_->end() && *stop == first) return false;
  }

  tree_->insert(node.get());
  if (found == first_by_locator_.end()) {
    first_by_locator_.emplace(node->item->resourceUrl, node.get());
  } else if (NodeOrder::CompareKeys(*node, *found->second) < 0) {
    found->second = node.get();
  }
  nodes_.push_back(std::move(node));
  return true;
}

size_t ContentList::size() const { return tree_->size(); }

const ContentItem* ContentList::At(size_t index) const {
  if (index >= tree_->size()) return nullptr;
  return (*tree_->find_by_order(index))->item.get();
}
