#include "addon/didl/didl_document.h"

#include <new>

#include "addon/didl/didl_text.h"

namespace {

// The parser's defaults without the options that only serve writing a
// document back: no declaration, doctype, comment or processing-instruction
// nodes are kept, and white space between elements is dropped.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol;

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

HRESULT DidlDocument::Load(std::u16string_view text) {
  if (!text.empty() && text.front() == kByteOrderMark) text.remove_prefix(1);
  try {
    buffer_.clear();
    kv::didl::AppendUtf8(text, buffer_);
  } catch (const std::bad_alloc&) {
    children_.clear();
    document_.reset();
    return E_OUTOFMEMORY;
  }
  return Parse();
}

HRESULT DidlDocument::LoadUtf8(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  try {
    buffer_.assign(text);
  } catch (const std::bad_alloc&) {
    children_.clear();
    document_.reset();
    return E_OUTOFMEMORY;
  }
  return Parse();
}

HRESULT DidlDocument::Parse() {
  children_.clear();
  const pugi::xml_parse_result result =
      document_.load_buffer_inplace(buffer_.data(), buffer_.size(), kParseOptions, pugi::encoding_utf8);
  if (result.status == pugi::status_out_of_memory) return E_OUTOFMEMORY;
  const pugi::xml_node root = document_.document_element();
  if (!result || !root) {
    document_.reset();
    return E_FAIL;
  }
  try {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) children_.push_back(child);
  } catch (const std::bad_alloc&) {
    children_.clear();
    document_.reset();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
