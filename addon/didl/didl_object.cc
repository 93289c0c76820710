/*
 * Reads ids, child texts and res values straight from the nodes of the parsed page; nothing is
 * cached, so each lookup walks the direct children again. NameMatches and IsRes pick the elements.
 * SimpleText gives a view of text that can be used in place, and TextContent gathers and repairs
 * the rest. The COM getters are built on the narrow readers: they check pointers, report a missing
 * element as E_FAIL, turn bad_alloc into E_OUTOFMEMORY and hand out strings through PutBstr.
 */
#include "addon/didl/didl_object.h"

#include <cstring>
#include <new>

#include "addon/didl/didl_text.h"
#include "platform/text/utf.h"

namespace {

constexpr char kResName[] = "res";

bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The element's name compared with wanted (UTF-8), ASCII letters folded, as
// the narrow form of the name. For an ASCII wanted name the raw bytes decide
// alone: repairing a malformed name only ever puts non-ASCII bytes in place.
bool NameMatches(pugi::xml_node node, std::string_view wanted, bool wanted_is_ascii) {
  const char* name = node.name();
  if (kv::didl::EqualsIgnoreAsciiCase(wanted, name)) return true;
  // A repaired copy is made only when it can change the answer, since it allocates. For example, a
  // wanted "t" followed by U+FFFD matches a name that holds "t" and the stray byte FF.
  if (wanted_is_ascii || kv::didl::IsValidUtf8(name)) return false;
  return kv::didl::EqualsIgnoreAsciiCase(wanted, kv::didl::NarrowForm(name).c_str());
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
  // The pieces are joined raw and repaired once at the end, so a sequence split between text and
  // CDATA is judged as a whole.
  std::string text;
  for (pugi::xml_node node = first; node;) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    // Climbs until some ancestor has a next sibling. Reaching element itself ends the walk;
    // without that test it would run on into the element's own siblings. For a<b>b<c>c</c></b>d it
    // climbs from "c" through <c> to <b>, then moves on to "d".
    while (!node.next_sibling()) {
      node = node.parent();
      if (node == element) return kv::didl::NarrowForm(text);
    }
    node = node.next_sibling();
  }
  // Reached only when the element has no children; otherwise the loop leaves by the return inside
  // it.
  return kv::didl::NarrowForm(text);
}

// The text of a text-only element as a view into the page; false when the
// element has other content or its text needs repair.
bool SimpleText(pugi::xml_node element, std::string_view* text) {
  // On a false return *text may already hold the malformed value, so callers must go by the
  // result. The view points into the document's buffer.
  const pugi::xml_node first = element.first_child();
  // An element without content counts as simple and has empty text.
  if (!first) {
    *text = {};
    return true;
  }
  if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return false;
  *text = first.value();
  return kv::didl::IsValidUtf8(*text);
}

// Stores a new BSTR holding the UTF-8 text.
HRESULT PutBstr(const std::string& text, BSTR* out) {
  // *out is written only once the allocation has succeeded, so on failure the caller's pointer
  // keeps its value.
  BSTR copy = kv::com::AllocBstrFromUtf8(text);
  if (copy == nullptr) return E_OUTOFMEMORY;
  *out = copy;
  return S_OK;
}

}  // namespace

void DidlChild::ReadText(std::string* out) const {
  if (!element_) return;
  std::string_view text;
  // An element that is present but empty still sets *out to "", unlike a child that was not found.
  if (SimpleText(element_, &text)) {
    out->assign(text);
  } else {
    *out = TextContent(element_);
  }
}

std::string DidlResource::Url() const { return TextContent(element_); }

std::string_view DidlResource::AttributeView(const char* name, std::string* repaired) const {
  // A missing attribute yields a null handle whose value is "", so no separate test is needed.
  // *repaired is written only for a malformed value.
  const std::string_view value = element_.attribute(name).value();
  if (kv::didl::IsValidUtf8(value)) return value;
  *repaired = kv::didl::NarrowForm(value);
  return *repaired;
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

std::string DidlResource::Attribute(const char* name) const {
  return kv::didl::NarrowForm(element_.attribute(name).value());
}

// The view points into the temporary returned by Attribute, so it must be copied into a string
// before this expression ends.
std::string DidlResource::MimeType() const { return std::string(MimeTypeOf(Attribute("protocolInfo"))); }


bool DidlObject::IsContainer() const {
  constexpr std::string_view kClassName = "upnp:class";
  constexpr std::string_view kContainerClass = "object.container";
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    // The first upnp:class child decides alone, whatever its text; later ones are not looked at.
    if (child.type() != pugi::node_element || !NameMatches(child, kClassName, true)) continue;
    std::string_view text;
    if (SimpleText(child, &text)) return kv::didl::ContainsIgnoreAsciiCase(text, kContainerClass);
    return kv::didl::ContainsIgnoreAsciiCase(TextContent(child), kContainerClass);
  }
  return false;
}

// The slots in found must come in empty, because a filled one is kept. *resources is appended to,
// not cleared.
void DidlObject::FindChildren(const std::string_view* names, DidlChild* found, size_t count,
                              std::vector<DidlResource>* resources) const {
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    // This test comes before the names, so a wanted "res" could match only other spellings, such
    // as "RES".
    if (IsRes(child)) {
      resources->emplace_back(child);
      continue;
    }
    for (size_t k = 0; k < count; ++k) {
      // The first match keeps its slot, and a child fills at most one. If names held "dc:title"
      // twice, the second title would go to the second slot.
      if (!found[k] && NameMatches(child, names[k], true)) {
        found[k] = DidlChild(child);
        break;
      }
    }
  }
}

bool DidlObject::GetChildTextUtf8(std::string_view name, std::string* out) const {
  const bool ascii = IsAscii(name);
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && NameMatches(child, name, ascii)) {
      *out = TextContent(child);
      return true;
    }
  }
  return false;
}

std::string DidlObject::IdUtf8() const { return kv::didl::NarrowForm(element_.attribute("id").value()); }

std::vector<DidlResource> DidlObject::Resources() const {
  std::vector<DidlResource> resources;
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (IsRes(child)) resources.emplace_back(child);
  }
  return resources;
}

pugi::xml_node DidlObject::FindRes(int32_t n) const {
  int32_t index = -1;
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    // The counter moves only on a res child, and before the comparison: the first res has index 0,
    // and a negative n never matches.
    if (IsRes(child) && ++index == n) return child;
  }
  return {};
}

HRESULT DidlObject::GetTitle(BSTR* out) const { return GetChildText(u"dc:title", out); }

HRESULT DidlObject::GetClass(BSTR* out) const { return GetChildText(u"upnp:class", out); }

HRESULT DidlObject::GetChildText(const OLECHAR* name, BSTR* out) const {
  if (name == nullptr || out == nullptr) return E_FAIL;
  try {
    std::string text;
    // The name conversion can allocate as well, so it sits inside the try.
    if (!GetChildTextUtf8(kv::text::Utf16ToUtf8(name), &text)) return E_FAIL;
    return PutBstr(text, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DidlObject::GetId(BSTR* out) const {
  if (out == nullptr) return E_POINTER;
  try {
    return PutBstr(IdUtf8(), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DidlObject::GetResCount(int32_t* count) const {
  if (count == nullptr) return E_POINTER;
  int32_t n = 0;
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling()) {
    if (IsRes(child)) ++n;
  }
  *count = n;
  return S_OK;
}

HRESULT DidlObject::GetResUrl(int32_t n, BSTR* out) const {
  if (out == nullptr) return E_POINTER;
  // The walk only follows node links and allocates nothing, so it can stay outside the try.
  const pugi::xml_node res = FindRes(n);
  if (!res) return E_FAIL;
  try {
    return PutBstr(DidlResource(res).Url(), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DidlObject::GetResAttribute(int32_t n, const char* name, BSTR* out) const {
  if (name == nullptr || out == nullptr) return E_POINTER;
  const pugi::xml_node res = FindRes(n);
  if (!res) return E_FAIL;
  try {
    return PutBstr(DidlResource(res).Attribute(name), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DidlObject::GetResMimeType(int32_t n, BSTR* out) const {
  if (out == nullptr) return E_POINTER;
  const pugi::xml_node res = FindRes(n);
  if (!res) return E_FAIL;
  try {
    return PutBstr(DidlResource(res).MimeType(), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
