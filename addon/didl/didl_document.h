// DidlDocument: one parsed DIDL-Lite result page.
//
// Load parses the page's text once: a UTF-16 text is converted to UTF-8 into
// the document's own buffer and parsed there in place. The parser reads no
// DTD, expands no entity beyond the five predefined ones and character
// references, and fetches nothing. A byte-order mark and an XML declaration
// at the start are accepted; names are taken exactly as written, prefixes
// included, and namespace declarations are never consulted.
//
// After a successful load the document element's child nodes are reachable
// by position, in document order; non-element children (text between
// objects, except text ahead of the first object, which the parser keeps as
// the document element's value) are there too and answer false to
// isElement. Objects taken from a
// document (DidlObject) must not outlive it.
//
// Thread safety: a document and its objects belong to one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "addon/didl/didl_object.h"

class DidlDocument {
 public:
  DidlDocument() = default;
  DidlDocument(const DidlDocument&) = delete;
  DidlDocument& operator=(const DidlDocument&) = delete;

  // Parses a result page. The result is true when the text is well-formed
  // XML with a document element; otherwise the document is empty and the
  // result says why (its status and description(): a syntax error,
  // status_no_document_element, status_out_of_memory) and where (offset:
  // the byte in the page's UTF-8 text, after any byte-order mark, at which
  // reading stopped). A second load replaces the first.
  pugi::xml_parse_result Load(std::u16string_view text);
  // The same for a page that is already narrow (UTF-8) text; the text is
  // copied. Malformed UTF-8 is kept as it is and repaired in what the
  // objects hand out.
  pugi::xml_parse_result LoadUtf8(std::string_view text);

  // Number of child nodes of the document element (0 before a load).
  size_t childCount() const { return children_.size(); }
  // True when child i (i < childCount()) is an element.
  bool isElement(size_t i) const { return children_[i].type() == pugi::node_element; }
  // Child i (i < childCount(), isElement(i)) as an object; valid while the
  // document lives and is not loaded again.
  DidlObject object(size_t i) const { return DidlObject(children_[i]); }

 private:
  // Drops the current page and makes room for size bytes of text.
  bool Reserve(size_t size);
  pugi::xml_parse_result Parse();

  std::unique_ptr<char[]> buffer_;  // the page's UTF-8 text, parsed in place
  size_t size_ = 0;
  pugi::xml_document document_;
  std::vector<pugi::xml_node> children_;
};
