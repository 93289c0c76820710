#include "addon/didl/didl_document.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "platform/text/utf.h"

namespace {

// The parser's defaults without the options that only serve writing a
// document back: no declaration, doctype, comment or processing-instruction
// nodes are kept, and white space between elements is dropped. The text that
// comes first in an element is kept as the element's value rather than as a
// node of its own, which halves the nodes of a page.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_embed_pcdata;

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

pugi::xml_parse_result Failure(pugi::xml_parse_status status, ptrdiff_t offset = 0) {
  pugi::xml_parse_result result;
  result.status = status;
  result.offset = offset;
  return result;
}

}  // namespace

pugi::xml_parse_result DidlDocument::Load(std::u16string_view text) {
  if (!text.empty() && text.front() == kByteOrderMark) text.remove_prefix(1);
  if (!Reserve(kv::text::Utf8Capacity(text.size()))) return Failure(pugi::status_out_of_memory);
  size_ = kv::text::WriteUtf8(text, buffer_.get());
  return Parse();
}

pugi::xml_parse_result DidlDocument::LoadUtf8(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  if (!Reserve(text.size())) return Failure(pugi::status_out_of_memory);
  std::copy(text.begin(), text.end(), buffer_.get());
  size_ = text.size();
  return Parse();
}

bool DidlDocument::Reserve(size_t size) {
  children_.clear();
  document_.reset();
  size_ = 0;
  // Not initialised: the page is written over it at once.
  buffer_ = std::unique_ptr<char[]>(new (std::nothrow) char[size == 0 ? 1 : size]);
  return buffer_ != nullptr;
}

pugi::xml_parse_result DidlDocument::Parse() {
  const pugi::xml_parse_result result =
      document_.load_buffer_inplace(buffer_.get(), size_, kParseOptions, pugi::encoding_utf8);
  const pugi::xml_node root = document_.document_element();
  if (!result || !root) {
    document_.reset();
    return result ? Failure(pugi::status_no_document_element, result.offset) : result;
  }
  try {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) children_.push_back(child);
  } catch (const std::bad_alloc&) {
    children_.clear();
    document_.reset();
    return Failure(pugi::status_out_of_memory);
  }
  return result;
}
