/*
 * Parses one small object per case and compares readings with expected text, in both the COM and
 * the narrow form where the two exist. OneObject owns the document behind the handle. Text and
 * Fail turn a COM result into a string, so one expected column covers values and error codes.
 * Further cases check null pointers, indices out of range and that a failed call leaves the out
 * pointer alone.
 */
#include "addon/didl/didl_object.h"

#include <gtest/gtest.h>

#include <string>

#include "addon/didl/didl_document.h"
#include "platform/text/utf.h"

namespace {

// Parses one object and keeps the document alive for it.
class OneObject {
 public:
  explicit OneObject(const std::string& xml) {
    // Exactly one child is required, so a snippet with two elements, or with text beside the
    // object, counts as not loaded.
    loaded_ = document_.LoadUtf8("<DIDL-Lite>" + xml + "</DIDL-Lite>") == S_OK && document_.childCount() == 1;
  }
  bool loaded() const { return loaded_; }
  // The handle points into document_, so the OneObject must outlive it. object(0) checks no
  // bounds; tests assert loaded() first.
  DidlObject get() const { return document_.object(0); }

 private:
  DidlDocument document_;
  bool loaded_ = false;
};

std::string Fail(HRESULT hr) { return "<" + std::to_string(hr) + ">"; }

// A COM reading, read(BSTR*) -> HRESULT, as UTF-8 text, or "<code>" on
// failure.
template <typename Read>
std::string Text(Read read) {
  // Starts as null and is freed only after S_OK, because the getters leave the pointer alone when
  // they fail.
  BSTR value = nullptr;
  const HRESULT hr = read(&value);
  if (hr != S_OK) return Fail(hr);
  std::string text = kv::com::BstrToUtf8(value);
  SysFreeString(value);
  return text;
}

std::string ChildText(const DidlObject& o, const char16_t* name) {
  return Text([&](BSTR* v) { return o.GetChildText(name, v); });
}

TEST(DidlObjectTest, ChildTexts) {
  struct Case {
    const char* what;
    std::string xml;
    const char16_t* name;
    std::string expected;
  };
  // The descendant case walks a, b and c, climbs two levels to d and ends with the CDATA, which
  // gives "abcd<e>". The prefix case declares the same namespace under another prefix and still
  // fails, because names are compared as written.
  const Case cases[] = {
      {"first of two titles", "<item><dc:title>one</dc:title><dc:title>two</dc:title></item>", u"dc:title", "one"},
      {"ASCII case folded", "<item><DC:TITLE>caps</DC:TITLE></item>", u"dc:title", "caps"},
      {"other prefix not found",
       "<item xmlns:t=\"http://purl.org/dc/elements/1.1/\"><t:title>x</t:title></item>", u"dc:title",
       Fail(E_FAIL)},
      {"grandchild not found", "<item><desc><dc:title>x</dc:title></desc></item>", u"dc:title", Fail(E_FAIL)},
      {"all descendant text", "<item><dc:title>a<b>b<c>c</c></b>d<![CDATA[<e>]]></dc:title></item>", u"dc:title",
       "abcd<e>"},
      {"comment dropped from text", "<item><dc:title>a<!-- x -->b</dc:title></item>", u"dc:title", "ab"},
      {"text not trimmed", "<item><dc:title> spaced </dc:title></item>", u"dc:title", " spaced "},
      {"empty element", "<item><upnp:channelNr/></item>", u"upnp:channelNr", ""},
      {"malformed UTF-8 repaired", "<item><dc:title>bad\xFF</dc:title></item>", u"dc:title", "bad\xEF\xBF\xBD"},
      {"non-ASCII name", "<item><dc:t\xC3\xADtulo>t</dc:t\xC3\xADtulo></item>", u"dc:t\u00EDtulo", "t"},
      {"class", "<item><upnp:class>object.item.videoItem</upnp:class></item>", u"upnp:class",
       "object.item.videoItem"},
  };
  for (const Case& c : cases) {
    OneObject o(c.xml);
    ASSERT_TRUE(o.loaded()) << c.what;
    EXPECT_EQ(ChildText(o.get(), c.name), c.expected) << c.what;
    std::string narrow = "untouched";
    const bool found = o.get().GetChildTextUtf8(kv::text::Utf16ToUtf8(c.name), &narrow);
    // The narrow form reports only true or false. Mapping false to the text of E_FAIL lets both
    // forms share the expected column.
    EXPECT_EQ(found ? narrow : Fail(E_FAIL), c.expected) << c.what;
  }
}

TEST(DidlObjectTest, ContainerTest) {
  // The tag name plays no part: the last case is a container element, yet without a upnp:class it
  // answers false.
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
  // Of the six res-like elements, "RES" is spelled differently and the one inside desc is not a
  // direct child. Neither takes an index, so index 1 is 2.jpg and not the caps locator.
  OneObject o(
      "<item id=\"42$7\">"
      "<res protocolInfo=\"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC\" duration=\"0:45:10.000\">"
      "http://h/1.mpg</res>"
      "<RES protocolInfo=\"http-get:*:video/avi:*\">http://h/caps</RES>"
      "<desc><res protocolInfo=\"http-get:*:video/avi:*\">http://h/nested</res></desc>"
      "<res protocolInfo=\"http-get:*:image/jpeg\">http://h/2.jpg</res>"
      "<res protocolInfo=\"video/mpeg\">http://h/3</res>"
      "<res>http://h/4</res>"
      "</item>");
  ASSERT_TRUE(o.loaded());
  const DidlObject obj = o.get();
  // Only the failing calls at the end receive this variable, so there is nothing to free; the
  // lambdas below have their own v.
  BSTR v = nullptr;
  EXPECT_EQ(Text([&](BSTR* v) { return obj.GetId(v); }), "42$7");
  int32_t count = -1;
  ASSERT_EQ(obj.GetResCount(&count), S_OK);
  EXPECT_EQ(count, 4);  // neither "RES" nor the nested res counts

  struct Res {
    std::string url, mime, duration;
  };
  // The third protocolInfo has no colon and is taken whole as the MIME type. The fourth res has no
  // attributes, so both readings are empty and not errors.
  const Res expected[] = {
      {"http://h/1.mpg", "video/mpeg", "0:45:10.000"},
      {"http://h/2.jpg", "image/jpeg", ""},
      {"http://h/3", "video/mpeg", ""},
      {"http://h/4", "", ""},
  };
  const std::vector<DidlResource> resources = obj.Resources();
  ASSERT_EQ(resources.size(), 4u);
  // Checking both forms against one row also shows that position n in Resources() is index n of
  // the COM getters.
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(Text([&](BSTR* v) { return obj.GetResUrl(n, v); }), expected[n].url);
    EXPECT_EQ(Text([&](BSTR* v) { return obj.GetResMimeType(n, v); }), expected[n].mime);
    EXPECT_EQ(Text([&](BSTR* v) { return obj.GetResAttribute(n, "duration", v); }), expected[n].duration);
    EXPECT_EQ(resources[n].Url(), expected[n].url);
    EXPECT_EQ(resources[n].MimeType(), expected[n].mime);
    EXPECT_EQ(resources[n].Attribute("duration"), expected[n].duration);
  }
  // With four resources, 4 is the first index past the end.
  EXPECT_EQ(obj.GetResUrl(4, &v), E_FAIL);
  EXPECT_EQ(obj.GetResUrl(-1, &v), E_FAIL);
  EXPECT_EQ(obj.GetResAttribute(4, "size", &v), E_FAIL);
  EXPECT_EQ(obj.GetResMimeType(9, &v), E_FAIL);
}

TEST(DidlObjectTest, MimeTypeFromProtocolInfo) {
  // "http-get:*::" leaves ":" after two fields are removed, and the text before that colon is
  // empty. Only ':' separates fields, so the ";rate" and ";channels" parameters stay.
  const std::pair<std::string, std::string> cases[] = {
      {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", "video/mpeg"},
      {"http-get:*:image/jpeg", "image/jpeg"},
      {"http-get:*:audio/L16;rate=44100;channels=2", "audio/L16;rate=44100;channels=2"},
      {"video/mpeg", "video/mpeg"},
      {"a:video/mpeg", "video/mpeg"},
      {"http-get:*::", ""},
      {"", ""},
  };
  for (const auto& [info, mime] : cases) {
    // The value goes into the attribute unescaped, so a new case must not contain a double quote,
    // '<' or a character reference.
    OneObject o("<item><res protocolInfo=\"" + info + "\">u</res></item>");
    ASSERT_TRUE(o.loaded());
    EXPECT_EQ(Text([&](BSTR* v) { return o.get().GetResMimeType(0, v); }), mime) << info;
  }
}

TEST(DidlObjectTest, MissingValuesAndPointers) {
  OneObject o("<item><res>u</res></item>");
  ASSERT_TRUE(o.loaded());
  const DidlObject obj = o.get();
  BSTR v = nullptr;
  EXPECT_EQ(Text([&](BSTR* v) { return obj.GetId(v); }), "");
  EXPECT_EQ(Text([&](BSTR* v) { return obj.GetResAttribute(0, "bitrate", v); }), "");
  BSTR untouched = SysAllocString(u"keep");
  // The pointer is compared, not the text, so a replacement string with equal content would fail
  // too. The string still belongs to the test and is freed here.
  BSTR before = untouched;
  EXPECT_EQ(obj.GetTitle(&untouched), E_FAIL);
  EXPECT_EQ(untouched, before);
  SysFreeString(untouched);
  EXPECT_EQ(obj.GetClass(&v), E_FAIL);
  // GetChildText answers E_FAIL for a null pointer, where the getters below answer E_POINTER;
  // callers can see the difference, so it is pinned here.
  EXPECT_EQ(obj.GetChildText(u"dc:title", nullptr), E_FAIL);
  EXPECT_EQ(obj.GetChildText(nullptr, &v), E_FAIL);
  EXPECT_EQ(obj.GetId(nullptr), E_POINTER);
  EXPECT_EQ(obj.GetResCount(nullptr), E_POINTER);
  EXPECT_EQ(obj.GetResUrl(0, nullptr), E_POINTER);
  EXPECT_EQ(obj.GetResAttribute(0, "size", nullptr), E_POINTER);
  EXPECT_EQ(obj.GetResAttribute(0, nullptr, &v), E_POINTER);
  EXPECT_EQ(obj.GetResMimeType(0, nullptr), E_POINTER);
}

}  // namespace
