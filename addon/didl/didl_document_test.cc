/*
 * Checks that DidlDocument takes the untidy pages that media servers send, reports why and where a
 * bad page fails, and can be loaded again. Most tests wrap a fragment in a DIDL-Lite root with
 * Page, load it as UTF-16 or as UTF-8, and then look at the root's children by position. LoadedIds
 * boils a page down to one string, so a table row can state the whole outcome. Objects point into
 * their document, so each test reads them while the document is still in scope.
 */
#include "addon/didl/didl_document.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf.h"

namespace {

// The parser keeps no comment nodes, so this makes two children, not three; the reload test counts
// on that.
constexpr char kItems[] =
    "<item id=\"a\"><dc:title>A</dc:title></item>"
    "<!-- a comment between items -->"
    "<item id=\"b\"><dc:title>B</dc:title></item>";

std::string Page(const std::string& body) {
  return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         body + "</DIDL-Lite>";
}

// The ids of the element children, in order, or "<fail>".
std::string LoadedIds(const std::string& text) {
  // The marker separates a failed load from a page that loads but holds no objects, which gives
  // "".
  DidlDocument document;
  if (!document.Load(kv::text::Utf8ToUtf16(text))) return "<fail>";
  std::string ids;
  for (size_t i = 0; i < document.childCount(); ++i) {
    // Text between objects is a child too and has no id, hence the test. The ';' closes each id,
    // so an unexpanded "&big;" shows up as "&big;;".
    if (document.isElement(i)) ids += document.object(i).IdUtf8() + ";";
  }
  return ids;
}

TEST(DidlDocumentTest, AcceptsThePagesRealServersSend) {
  struct Case {
    const char* what;
    std::string text;
    std::string ids;
  };
  // In "text between objects" the leading "stray " becomes the root's value, while " text" is a
  // child node that isElement rejects. "truncated" keeps 60 characters, which ends inside the
  // quoted value of the first xmlns attribute.
  const Case cases[] = {
      {"plain", Page(kItems), "a;b;"},
      {"declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + Page(kItems), "a;b;"},
      {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + Page(kItems), "a;b;"},
      {"white space first", "\n  <?xml version=\"1.0\"?>" + Page(kItems), "a;b;"},
      {"bare ampersand", Page("<item id=\"x&y\"><dc:title>Tom & Jerry</dc:title></item>"), "x&y;"},
      {"undeclared prefix", Page("<item id=\"p\"><foo:bar>1</foo:bar></item>"), "p;"},
      {"control character", Page("<item id=\"c\"><dc:title>a\x01" "b</dc:title></item>"), "c;"},
      {"text between objects", Page("stray <item id=\"t\"/> text"), "t;"},
      {"no objects", Page(""), ""},
      {"doctype is skipped, its entity not expanded",
       "<!DOCTYPE d [<!ENTITY big \"BIG\">]><DIDL-Lite><item id=\"&big;\"/></DIDL-Lite>", "&big;;"},
      {"syntax error", Page("<item id=\"a\"><dc:title>A</item>"), "<fail>"},
      {"truncated", Page(kItems).substr(0, 60), "<fail>"},
      {"empty", "", "<fail>"},
      {"no element", "<?xml version=\"1.0\"?><!-- nothing -->", "<fail>"},
      {"plain text", "Internal Server Error", "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadedIds(c.text), c.ids) << c.what;
}

TEST(DidlDocumentTest, AFailedLoadSaysWhyAndWhere) {
  struct Case {
    const char* what;
    std::string text;
    pugi::xml_parse_status status;
    ptrdiff_t offset;  // in the UTF-8 text, after a byte-order mark
  };
  // In the first row "<DIDL-Lite>" takes 11 bytes, "<item>" 6 and "</" 2, so reading stops at 19,
  // the name of the wrong end tag. Two two-byte letters move that to 23; counting UTF-16 units
  // would give 21. In "truncated" the offset 21 is the start of the unclosed attribute value.
  const Case cases[] = {
      {"end tag mismatch", "<DIDL-Lite><item></DIDL-Lite>", pugi::status_end_element_mismatch, 19},
      {"offset counts UTF-8 bytes", "<DIDL-Lite>\xC3\xA9\xC3\xA9<item></DIDL-Lite>",
       pugi::status_end_element_mismatch, 23},
      {"byte-order mark not counted", "\xEF\xBB\xBF<DIDL-Lite><item></DIDL-Lite>", pugi::status_end_element_mismatch,
       19},
      {"truncated", "<DIDL-Lite><item id=\"a", pugi::status_bad_attribute, 21},
      {"empty", "", pugi::status_no_document_element, 0},
      {"comment only", "<!-- nothing -->", pugi::status_no_document_element, 15},
  };
  for (const Case& c : cases) {
    DidlDocument document;
    const pugi::xml_parse_result result = document.Load(kv::text::Utf8ToUtf16(c.text));
    EXPECT_FALSE(result) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.description();
    EXPECT_EQ(result.offset, c.offset) << c.what;
    EXPECT_STRNE(result.description(), "") << c.what;
    EXPECT_EQ(document.childCount(), 0u) << c.what;
  }
}

TEST(DidlDocumentTest, PredefinedEntitiesAndCharacterReferencesAreDecoded) {
  DidlDocument document;
  ASSERT_TRUE(document.Load(kv::text::Utf8ToUtf16(
      Page("<item id=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F3B5;\"/>"))));
  // The last reference lies beyond U+FFFF, so it must come out as one four-byte UTF-8 sequence.
  EXPECT_EQ(document.object(0).IdUtf8(), "<&>\"'AB\xF0\x9F\x8E\xB5");
}

TEST(DidlDocumentTest, NarrowLoadAndReloadReplacePreviousContent) {
  DidlDocument document;
  ASSERT_TRUE(document.LoadUtf8(Page(kItems)));
  EXPECT_EQ(document.childCount(), 2u);
  // A failed load must also drop the page before it: the count goes from 2 to 0 instead of keeping
  // the old children.
  EXPECT_FALSE(document.LoadUtf8("<broken"));
  EXPECT_EQ(document.childCount(), 0u);
  ASSERT_TRUE(document.Load(kv::text::Utf8ToUtf16(Page("<item id=\"z\"/>"))));
  ASSERT_EQ(document.childCount(), 1u);
  EXPECT_EQ(document.object(0).IdUtf8(), "z");
}

// The title's first child is an element, so its text cannot be taken as a simple view and
// TextContent has to walk down 200000 levels and back up. A recursive walk would need a stack
// frame for each level.
TEST(DidlDocumentTest, DeepNestingParsesWithoutExhaustingTheStack) {
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<n>";
  nested += "deep";
  for (int i = 0; i < 200000; ++i) nested += "</n>";
  DidlDocument document;
  ASSERT_TRUE(document.LoadUtf8(Page("<item id=\"d\"><dc:title>" + nested + "</dc:title></item>")));
  constexpr std::string_view kTitle = "dc:title";
  DidlChild title;
  std::vector<DidlResource> resources;
  document.object(0).FindChildren(&kTitle, &title, 1, &resources);
  // Receives the joined text, so it must outlive the view compared below.
  std::string scratch;
  EXPECT_EQ(title.TextView(&scratch), "deep");
}

}  // namespace
