// DidlObject: one object (item or container) of a DIDL-Lite result page, and
// DidlResource, one of its res elements.
//
// An object is a light handle on an element of a DidlDocument: it must not
// outlive the document, holds no state and caches nothing. Names are
// matched as written, prefix included: child elements with ASCII letters
// folded ("DC:Title" is found by "dc:title"), resources only when spelled
// exactly "res"; only direct children count.
//
// Texts are UTF-8 std::string values, or views into the page (or, for a
// text that had to be repaired or joined, into a scratch string the caller
// gives), and are well-formed: malformed UTF-8 from the page comes back with
// U+FFFD in place of each bad sequence. Functions that return a std::string
// or fill a scratch string may throw std::bad_alloc.
//
// Thread safety: as the document, one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// A child element of an object found by DidlObject::FindChildren; empty
// when no child matched.
class DidlChild {
 public:
  DidlChild() = default;
  explicit DidlChild(pugi::xml_node element) : element_(element) {}

  explicit operator bool() const { return static_cast<bool>(element_); }
  // The element's text content (empty when this is empty) as a view, into
  // the page when the element holds one well-formed text, else into
  // *scratch. Valid while the document and *scratch live unchanged.
  std::string_view TextView(std::string* scratch) const;

 private:
  pugi::xml_node element_;
};

// One res element of an object.
class DidlResource {
 public:
  explicit DidlResource(pugi::xml_node element) : element_(element) {}

  // The locator: the text content of the res element, as a view as
  // DidlChild::TextView gives it.
  std::string_view UrlView(std::string* scratch) const;
  // The attribute's value (empty when the res element has none of that
  // name) as a view, into the page when the value is well-formed, else into
  // *repaired. Valid while the document and *repaired live unchanged.
  std::string_view AttributeView(const char* name, std::string* repaired) const;
  // The MIME type of a protocolInfo value, its third field: what follows the
  // second ':' up to the third (or the end; a missing ':' keeps the text as it
  // is), parameters after ';' included. A view into protocol_info.
  static std::string_view MimeTypeOf(std::string_view protocol_info);

 private:
  pugi::xml_node element_;
};

class DidlObject {
 public:
  explicit DidlObject(pugi::xml_node element) : element_(element) {}

  // True when the upnp:class text, ASCII letters folded, contains
  // "object.container"; false when there is no class.
  bool IsContainer() const;
  // The test of IsContainer on a class text.
  static bool IsContainerClass(std::string_view class_text);
  // The "id" attribute; empty when missing.
  std::string IdUtf8() const;
  // The "refID" attribute, the id of the object that this item stands for
  // (a reference); empty when missing. A view as IdView gives it.
  std::string_view RefIdView(std::string* scratch) const;
  // The same as a view, into the page when well-formed, else into *scratch.
  std::string_view IdView(std::string* scratch) const;
  // In one walk over the children: found[k] becomes the first child element
  // whose name equals names[k] with ASCII letters folded (names[k] must be
  // ASCII), and the res children are appended to *resources in document
  // order. found and names have count elements.
  void FindChildren(const std::string_view* names, DidlChild* found, size_t count,
                    std::vector<DidlResource>* resources) const;

 private:
  pugi::xml_node element_;
};
