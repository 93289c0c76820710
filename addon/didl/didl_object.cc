#include "addon/didl/didl_object.h"

#include <cstring>

#include "addon/didl/didl_text.h"

namespace {

constexpr char kResName[] = "res";

// The element's name equals the ASCII name wanted, ASCII letters folded. The
// raw bytes decide alone: repairing a malformed name only ever puts
// non-ASCII bytes in place.
bool NameMatches(pugi::xml_node node, std::string_view wanted) {
  return kv::didl::EqualsIgnoreAsciiCase(wanted, node.name());
}

bool IsRes(pugi::xml_node node) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), kResName) == 0;
}

// The text of the element and all its descendants in document order, walked
// without recursion so that deep nesting cannot exhaust the stack.
std::string TextContent(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  // The common case: one text child.
  if (first && !first.next_sibling() && !first.first_child() &&
      (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
    return kv::didl::NarrowForm(first.value());
  }
  std::string text;
  for (pugi::xml_node node = first; node;) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      if (node == element) return kv::didl::NarrowForm(text);
    }
    node = node.next_sibling();
  }
  return kv::didl::NarrowForm(text);
}

// The text of a text-only element as a view into the page; false when the
// element has other content or its text needs repair.
bool SimpleText(pugi::xml_node element, std::string_view* text) {
  const pugi::xml_node first = element.first_child();
  if (!first) {
    *text = {};
    return true;
  }
  if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return false;
  *text = first.value();
  return kv::didl::IsValidUtf8(*text);
}

}  // namespace

void DidlChild::ReadText(std::string* out) const {
  if (!element_) return;
  std::string_view text;
  if (SimpleText(element_, &text)) {
    out->assign(text);
  } else {
    *out = TextContent(element_);
  }
}

std::string DidlResource::Url() const { return TextContent(element_); }

std::string_view DidlResource::AttributeView(const char* name, std::string* repaired) const {
  const std::string_view value = element_.attribute(name).value();
  if (kv::didl::IsValidUtf8(value)) return value;
  *repaired = kv::didl::NarrowForm(value);
  return *repaired;
}

std::string_view DidlResource::MimeTypeOf(std::string_view protocol_info) {
  for (int field = 0; field < 2; ++field) {
    const size_t colon = protocol_info.find(':');
    if (colon != std::string_view::npos) protocol_info.remove_prefix(colon + 1);
  }
  return protocol_info.substr(0, protocol_info.find(':'));
}

bool DidlObject::IsContainer() const {
  constexpr std::string_view kClassName = "upnp:class";
  constexpr std::string_view kContainerClass = "object.container";
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !NameMatches(child, kClassName)) continue;
    std::string_view text;
    if (SimpleText(child, &text)) return kv::didl::ContainsIgnoreAsciiCase(text, kContainerClass);
    return kv::didl::ContainsIgnoreAsciiCase(TextContent(child), kContainerClass);
  }
  return false;
}

void DidlObject::FindChildren(const std::string_view* names, DidlChild* found, size_t count,
                              std::vector<DidlResource>* resources) const {
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (IsRes(child)) {
      resources->emplace_back(child);
      continue;
    }
    for (size_t k = 0; k < count; ++k) {
      if (!found[k] && NameMatches(child, names[k])) {
        found[k] = DidlChild(child);
        break;
      }
    }
  }
}

std::string DidlObject::IdUtf8() const { return kv::didl::NarrowForm(element_.attribute("id").value()); }

std::string DidlObject::RefIdUtf8() const { return kv::didl::NarrowForm(element_.attribute("refID").value()); }
