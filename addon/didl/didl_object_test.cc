/*
 * Checks how DidlObject and DidlResource read a single object: child texts, the container test,
 * ids, references, resources and MIME types. OneObject parses a fragment and owns the document
 * behind it, and ChildText and ResourcesOf each call FindChildren for one half of its result, the
 * named children or the res elements. Most tests run a table of fragments and compare texts after
 * any UTF-8 repair.
 */
#include "addon/didl/didl_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addon/didl/didl_document.h"

namespace {

// Parses one object and keeps the document alive for it.
class OneObject {
 public:
  // The fragment must make exactly one child of the root; with a second element beside it,
  // loaded() is false.
  explicit OneObject(const std::string& xml) {
    loaded_ = document_.LoadUtf8("<DIDL-Lite>" + xml + "</DIDL-Lite>") && document_.childCount() == 1;
  }
  bool loaded() const { return loaded_; }
  // The object is a handle into document_, so it must not outlive this OneObject. Call it only
  // when loaded() is true, since object(0) needs a child to exist.
  DidlObject get() const { return document_.object(0); }

 private:
  DidlDocument document_;
  bool loaded_ = false;
};

// Differs from "", which is what an element that is present but empty gives.
constexpr char kNotFound[] = "<not found>";

// The text of the child named name, as classification reads it.
std::string ChildText(const DidlObject& object, std::string_view name) {
  DidlChild child;
  // FindChildren needs somewhere to put the res elements even when, as here, nobody reads them.
  std::vector<DidlResource> resources;
  object.FindChildren(&name, &child, 1, &resources);
  if (!child) return kNotFound;
  std::string scratch;
  // Copied because the view may point into scratch, which ends with this function.
  return std::string(child.TextView(&scratch));
}

std::vector<DidlResource> ResourcesOf(const DidlObject& object) {
  std::vector<DidlResource> resources;
  // With a count of 0 the loop over names does not run, so the null pointers are not read; res
  // elements are recognised before that loop.
  object.FindChildren(nullptr, nullptr, 0, &resources);
  return resources;
}

TEST(DidlObjectTest, ChildTexts) {
  struct Case {
    const char* what;
    std::string xml;
    const char* name;
    std::string expected;
  };
  // "all descendant text" joins in document order: "a" is the title's own value, then come "b" and
  // "c" from the nested elements, "d" after them and "<e>" from the CDATA section. The res row is
  // not found because FindChildren files such an element as a resource before it compares names. A
  // lone \xC3 starts a two-byte sequence that never ends, so it becomes U+FFFD.
  const Case cases[] = {
      {"first of two titles", "<item><dc:title>one</dc:title><dc:title>two</dc:title></item>", "dc:title", "one"},
      {"ASCII case folded", "<item><DC:TITLE>caps</DC:TITLE></item>", "dc:title", "caps"},
      {"other prefix not found",
       "<item xmlns:t=\"http://purl.org/dc/elements/1.1/\"><t:title>x</t:title></item>", "dc:title", kNotFound},
      {"grandchild not found", "<item><desc><dc:title>x</dc:title></desc></item>", "dc:title", kNotFound},
      {"res is not a child text", "<item><res>x</res></item>", "res", kNotFound},
      {"all descendant text", "<item><dc:title>a<b>b<c>c</c></b>d<![CDATA[<e>]]></dc:title></item>", "dc:title",
       "abcd<e>"},
      {"comment dropped from text", "<item><dc:title>a<!-- x -->b</dc:title></item>", "dc:title", "ab"},
      {"text not trimmed", "<item><dc:title> spaced </dc:title></item>", "dc:title", " spaced "},
      {"empty element", "<item><upnp:channelNr/></item>", "upnp:channelNr", ""},
      {"malformed UTF-8 repaired", "<item><dc:title>bad\xFF</dc:title></item>", "dc:title", "bad\xEF\xBF\xBD"},
      {"malformed UTF-8 in a nested text repaired", "<item><dc:title>a<b>\xC3</b></dc:title></item>", "dc:title",
       "a\xEF\xBF\xBD"},
      {"class", "<item><upnp:class>object.item.videoItem</upnp:class></item>", "upnp:class",
       "object.item.videoItem"},
  };
  for (const Case& c : cases) {
    OneObject o(c.xml);
    // Stops the test before get() would reach for a child that is not there.
    ASSERT_TRUE(o.loaded()) << c.what;
    EXPECT_EQ(ChildText(o.get(), c.name), c.expected) << c.what;
  }
}

TEST(DidlObjectTest, ContainerTest) {
  // The class text decides, not the tag: the last row is a container element without a class and
  // still gives false.
  const std::pair<std::string, bool> cases[] = {
      {"<container><upnp:class>object.container.storageFolder</upnp:class></container>", true},
      {"<container><upnp:class>OBJECT.CONTAINER.album</upnp:class></container>", true},
      {"<item><upnp:class>object.item.audioItem</upnp:class></item>", false},
      {"<container id=\"no class\"/>", false},
  };
  for (const auto& [xml, container] : cases) {
    OneObject o(xml);
    ASSERT_TRUE(o.loaded());
    EXPECT_EQ(o.get().IsContainer(), container) << xml;
  }
}

TEST(DidlObjectTest, IdAndResources) {
  // Six elements are spelled res in some way, but only four count: "RES" differs in case and the
  // one inside desc is not a direct child. The last two counted show a protocolInfo without colons
  // and none at all.
  OneObject o(
      "<item id=\"42$7\">"
      "<res protocolInfo=\"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC\" duration=\"0:45:10.000\">"
      "http://h/1.mpg</res>"
      "<RES protocolInfo=\"http-get:*:video/avi:*\">http://h/caps</RES>"
      "<desc><res protocolInfo=\"http-get:*:video/avi:*\">http://h/nested</res></desc>"
      "<res protocolInfo=\"http-get:*:image/jpeg\" size=\"bad\xFF\">http://h/2.jpg</res>"
      "<res protocolInfo=\"video/mpeg\">http://h/3</res>"
      "<res>http://h/4</res>"
      "</item>");
  ASSERT_TRUE(o.loaded());
  EXPECT_EQ(o.get().IdUtf8(), "42$7");
  struct Res {
    std::string url, mime, duration, size;
  };
  const Res expected[] = {
      {"http://h/1.mpg", "video/mpeg", "0:45:10.000", ""},
      {"http://h/2.jpg", "image/jpeg", "", "bad\xEF\xBF\xBD"},
      {"http://h/3", "video/mpeg", "", ""},
      {"http://h/4", "", "", ""},
  };
  const std::vector<DidlResource> resources = ResourcesOf(o.get());
  ASSERT_EQ(resources.size(), 4u);  // neither "RES" nor the nested res counts
  for (size_t n = 0; n < resources.size(); ++n) {
    std::string repaired;
    EXPECT_EQ(resources[n].UrlView(&repaired), expected[n].url);
    // All the views may share repaired, so each is compared before the next call can overwrite it.
    EXPECT_EQ(DidlResource::MimeTypeOf(resources[n].AttributeView("protocolInfo", &repaired)), expected[n].mime);
    EXPECT_EQ(resources[n].AttributeView("duration", &repaired), expected[n].duration);
    EXPECT_EQ(resources[n].AttributeView("size", &repaired), expected[n].size);
  }
}

TEST(DidlObjectTest, RefIdNamesTheObjectAReferenceStandsFor) {
  // A missing refID and an empty one both read as "". In the last row the valid two-byte letter
  // stays as it is and only \xFF is replaced.
  const std::pair<std::string, std::string> cases[] = {
      {"<item id=\"v:7\" refID=\"7\"/>", "7"},
      {"<item id=\"v:7\" refID=\"\"/>", ""},
      {"<item id=\"7\"/>", ""},
      {"<item id=\"v:7\" refid=\"7\"/>", ""},  // attribute names are matched as written
      {"<item refID=\"caf\xC3\xA9 \xFF\"/>", "caf\xC3\xA9 \xEF\xBF\xBD"},
  };
  for (const auto& [xml, ref] : cases) {
    OneObject o(xml);
    ASSERT_TRUE(o.loaded()) << xml;
    std::string scratch;
    EXPECT_EQ(o.get().RefIdView(&scratch), ref) << xml;
  }
}

TEST(DidlObjectTest, MimeTypeFromProtocolInfo) {
  // Two passes each drop the text up to a ':', then the rest is cut at the next one.
  // "a:video/mpeg" loses "a:" in the first pass and nothing in the second. "http-get:*::" is left
  // with ":", whose part before the colon is empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", "video/mpeg"},
      {"http-get:*:image/jpeg", "image/jpeg"},
      {"http-get:*:audio/L16;rate=44100;channels=2", "audio/L16;rate=44100;channels=2"},
      {"video/mpeg", "video/mpeg"},
      {"a:video/mpeg", "video/mpeg"},
      {"http-get:*::", ""},
      {"", ""},
  };
  for (const auto& [info, mime] : cases) EXPECT_EQ(DidlResource::MimeTypeOf(info), mime) << info;
}

TEST(DidlObjectTest, MissingIdIsEmpty) {
  OneObject o("<item><res>u</res></item>");
  ASSERT_TRUE(o.loaded());
  // A missing attribute reads as an empty text, so callers cannot tell it from id="".
  EXPECT_EQ(o.get().IdUtf8(), "");
}

}  // namespace
