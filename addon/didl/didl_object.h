// DidlObject: one object (item or container) of a DIDL-Lite result page, and
// DidlResource, one of its res elements.
//
// An object is a light handle on an element of a DidlDocument: it must not
// outlive the document, holds no state and caches nothing. Names are
// matched as written, prefix included: child elements by GetChildText with
// ASCII letters folded ("DC:Title" is found by "dc:title"), resources only
// when spelled exactly "res"; only direct children count.
//
// Two forms of every reading:
//   - the COM form (GetTitle, GetId, ...): an HRESULT, never an exception;
//     out-strings are new BSTRs that the caller frees with SysFreeString;
//   - the narrow form (the ...Utf8 functions and DidlResource): UTF-8
//     std::string values, the exact UTF-8 of what the COM form returns; may
//     throw std::bad_alloc.
// Texts handed out are well-formed: malformed UTF-8 from the page comes back
// with U+FFFD in place of each bad sequence (the narrow round trip).
//
// Thread safety: as the document, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

// A child element of an object found by DidlObject::FindChildren; empty
// when no child matched.
class DidlChild {
 public:
  DidlChild() = default;
  explicit DidlChild(pugi::xml_node element) : element_(element) {}

  explicit operator bool() const { return static_cast<bool>(element_); }
  // Sets *out to the element's text content; leaves it alone when empty.
  void ReadText(std::string* out) const;

 private:
  pugi::xml_node element_;
};

// One res element of an object.
class DidlResource {
 public:
  explicit DidlResource(pugi::xml_node element) : element_(element) {}

  // The locator: the text content of the res element.
  std::string Url() const;
  // The attribute's value; empty when the res element has none of that name.
  std::string Attribute(const char* name) const;
  // The same as a view, into the page when the value is well-formed, else
  // into *repaired. Valid while the document and *repaired live unchanged.
  std::string_view AttributeView(const char* name, std::string* repaired) const;
  // The MIME type that MimeType reads from a protocolInfo value (a view
  // into it).
  static std::string_view MimeTypeOf(std::string_view protocol_info);
  // The MIME type, the third field of the "protocolInfo" attribute: what
  // follows the second ':' up to the third (or the end; a missing ':' keeps
  // the text as it is), parameters after ';' included.
  std::string MimeType() const;

 private:
  pugi::xml_node element_;
};

class DidlObject {
 public:
  explicit DidlObject(pugi::xml_node element) : element_(element) {}

  // True when the upnp:class text, ASCII letters folded, contains
  // "object.container"; false when there is no class.
  bool IsContainer() const;

  // COM form.
  HRESULT GetTitle(BSTR* out) const;  // GetChildText(u"dc:title")
  HRESULT GetClass(BSTR* out) const;  // GetChildText(u"upnp:class")
  // S_OK and the text content (all descendant text) of the first direct
  // child element whose name matches; E_FAIL when none matches or a pointer
  // is null, leaving *out untouched; E_OUTOFMEMORY.
  HRESULT GetChildText(const OLECHAR* name, BSTR* out) const;
  // S_OK and the "id" attribute (empty when missing); E_POINTER.
  HRESULT GetId(BSTR* out) const;
  // S_OK and the number of res children; E_POINTER.
  HRESULT GetResCount(int32_t* count) const;
  // S_OK and the n-th res's locator; E_FAIL when there is no n-th res;
  // E_POINTER; E_OUTOFMEMORY.
  HRESULT GetResUrl(int32_t n, BSTR* out) const;
  // S_OK and the n-th res's attribute (empty when missing); E_FAIL when there
  // is no n-th res; E_POINTER for a null name or out; E_OUTOFMEMORY.
  HRESULT GetResAttribute(int32_t n, const char* name, BSTR* out) const;
  // S_OK and the n-th res's MIME type; failures as GetResAttribute.
  HRESULT GetResMimeType(int32_t n, BSTR* out) const;

  // Narrow form.
  // True and the text of the first direct child element whose name matches
  // name (ASCII letters folded); false, *out untouched, when none does.
  bool GetChildTextUtf8(std::string_view name, std::string* out) const;
  bool GetTitleUtf8(std::string* out) const { return GetChildTextUtf8("dc:title", out); }
  bool GetClassUtf8(std::string* out) const { return GetChildTextUtf8("upnp:class", out); }
  // The "id" attribute; empty when missing.
  std::string IdUtf8() const;
  // In one walk over the children: found[k] becomes the first child element
  // whose name matches names[k] as GetChildTextUtf8 matches (names[k] must be
  // ASCII), and the res children are appended to *resources in document
  // order. found and names have the same size.
  void FindChildren(const std::string_view* names, DidlChild* found, size_t count,
                    std::vector<DidlResource>* resources) const;
  // The res children in document order (index n of the COM form is
  // position n here).
  std::vector<DidlResource> Resources() const;

 private:
  pugi::xml_node FindRes(int32_t n) const;

  pugi::xml_node element_;
};
