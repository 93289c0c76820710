#include "addon/didl/didl_object.h"

#include <cstring>

#include "addon/didl/didl_text.h"
#include "platform/text/ascii.h"

namespace {

constexpr char kResName[] = "res";

// The element's name equals the ASCII name wanted, ASCII letters folded. The
// raw bytes decide alone: repairing a malformed name only ever puts
// non-ASCII bytes in place.
bool NameMatches(pugi::xml_node node, std::string_view wanted) {
  return kv::didl::EqualsIgnoreAsciiCase(wanted, node.name());
}

bool IsText(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

// The text of the element and all its descendants in document order, walked
// without recursion so that deep nesting cannot exhaust the stack. The page
// keeps the text that comes first in an element as that element's value
// (DidlDocument), so every element's value counts, ahead of its children.
std::string TextContent(pugi::xml_node element) {
  std::string text = element.value();
  for (pugi::xml_node node = element.first_child(); node;) {
    text += node.value();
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

// The text of an element that holds one text (its value, or one CDATA
// child) as a view into the page; false when the element has other content
// or its text needs repair.
bool SimpleText(pugi::xml_node element, std::string_view* text) {
  const pugi::xml_node first = element.first_child();
  if (!first) {
    *text = element.value();
  } else if (element.value()[0] == 0 && !first.next_sibling() && IsText(first)) {
    *text = first.value();
  } else {
    return false;
  }
  return kv::didl::IsValidUtf8(*text);
}

// The text content as a view: into the page when simple, else into *scratch.
std::string_view TextContentView(pugi::xml_node element, std::string* scratch) {
  std::string_view text;
  if (SimpleText(element, &text)) return text;
  *scratch = TextContent(element);
  return *scratch;
}

// A view into the page when the value is well-formed, else into *repaired.
std::string_view ValueView(const char* value, std::string* repaired) {
  const std::string_view view = value;
  if (kv::didl::IsValidUtf8(view)) return view;
  *repaired = kv::didl::NarrowForm(view);
  return *repaired;
}

}  // namespace

std::string_view DidlChild::TextView(std::string* scratch) const {
  return element_ ? TextContentView(element_, scratch) : std::string_view();
}

std::string_view DidlResource::UrlView(std::string* scratch) const { return TextContentView(element_, scratch); }

std::string_view DidlResource::AttributeView(const char* name, std::string* repaired) const {
  return ValueView(element_.attribute(name).value(), repaired);
}

// "http-get:*:video/mpeg:X" loses "http-get:" and then "*:", and is cut at the next colon to
// "video/mpeg". "a:video/mpeg" has one colon, so the second round changes nothing and the rest is
// taken whole.
std::string_view DidlResource::MimeTypeOf(std::string_view protocol_info) {
  for (int field = 0; field < 2; ++field) {
    const size_t colon = protocol_info.find(':');
    if (colon != std::string_view::npos) protocol_info.remove_prefix(colon + 1);
  }
  return protocol_info.substr(0, protocol_info.find(':'));
}

bool DidlObject::IsContainer() const {
  constexpr std::string_view kClassName = "upnp:class";
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !NameMatches(child, kClassName)) continue;
    std::string scratch;
    return IsContainerClass(TextContentView(child, &scratch));
  }
  return false;
}

bool DidlObject::IsContainerClass(std::string_view class_text) {
  return kv::didl::ContainsIgnoreAsciiCase(class_text, "object.container");
}

void DidlObject::FindChildren(const std::string_view* names, DidlChild* found, size_t count,
                              std::vector<DidlResource>* resources) const {
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    // Only elements have names among the nodes a page keeps (text and CDATA
    // nodes have none), so the name alone tells them.
    const char* name = child.name();
    if (name[0] == 0) continue;
    if (name[0] == kResName[0] && name[1] == kResName[1] && name[2] == kResName[2] && name[3] == 0) {
      resources->emplace_back(child);
      continue;
    }
    // The first and the sixth letter first (past a prefix such as "upnp:"):
    // most children match no name wanted.
    const char first = kv::text::FoldAscii(name[0]);
    const char sixth = name[1] && name[2] && name[3] && name[4] ? kv::text::FoldAscii(name[5]) : 0;
    for (size_t k = 0; k < count; ++k) {
      const std::string_view wanted = names[k];
      if (found[k] || wanted.empty() || kv::text::FoldAscii(wanted[0]) != first) continue;
      if (wanted.size() > 5 && kv::text::FoldAscii(wanted[5]) != sixth) continue;
      if (NameMatches(child, wanted)) {
        found[k] = DidlChild(child);
        break;
      }
    }
  }
}

std::string DidlObject::IdUtf8() const { return kv::didl::NarrowForm(element_.attribute("id").value()); }

std::string_view DidlObject::RefIdView(std::string* scratch) const {
  return ValueView(element_.attribute("refID").value(), scratch);
}

std::string_view DidlObject::IdView(std::string* scratch) const {
  return ValueView(element_.attribute("id").value(), scratch);
}
