// Reading SOAP answers: one valid Search answer of two items, damaged
// precisely in the second item's title, must still give the first item
// unchanged and the damage as U+FFFD; envelopes broken otherwise, faults and
// answers to another action are refused. And the request we send.
#include "components/controlpoint/soap_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "components/controlpoint/xml_text_repair.h"

namespace kv::controlpoint {
namespace {

// U+FFFD in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// A Search answer whose second title is `title` as it stands in the envelope
// (inside the escaped Result).
std::string SearchAnswer(const std::string& title) {
  // The first item holds a two-byte character and an ampersand escaped twice, so a repair that
  // touched valid text or decoded one level too many would show.
  return "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<u:SearchResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>"
         "&lt;DIDL-Lite&gt;&lt;item id=\"1\"&gt;&lt;dc:title&gt;Caf\xC3\xA9 &amp;amp; Bar&lt;/dc:title&gt;&lt;/item&gt;"
         "&lt;item id=\"2\"&gt;&lt;dc:title&gt;" +
         title +
         "&lt;/dc:title&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</Result><NumberReturned>2</NumberReturned>"
         "<TotalMatches>2</TotalMatches><UpdateID>7</UpdateID></u:SearchResponse></s:Body></s:Envelope>\n";
}

// The Result that SearchAnswer carries, with one level of escapes removed: the doubly escaped
// ampersand is still escaped once here.
std::string Didl(const std::string& second_title) {
  return "<DIDL-Lite><item id=\"1\"><dc:title>Caf\xC3\xA9 &amp; Bar</dc:title></item><item id=\"2\"><dc:title>" +
         second_title + "</dc:title></item></DIDL-Lite>";
}

// Shows how the replacements are counted. Bytes that can never form a character cost one each, so
// an encoded surrogate gives three and F4 90 80 80 gives four, while a sequence cut short after
// two valid bytes gives one. A numeric reference gives one however many digits it has. Digits
// without a closing semicolon are no reference and stay as they are.
TEST(SoapEnvelopeTest, BadCharactersCostOneCharacterEach) {
  const struct {
    const char* what;
    // A std::string with an explicit length can hold the NUL of that row, where a plain literal
    // would end. The literals are split before B because a hex escape would take the B as another
    // digit.
    std::string title;     // in the envelope
    std::string repaired;  // in the Result
  } cases[] = {
      {"valid", "A\xE2\x82\xAC", "A\xE2\x82\xAC"},
      {"raw invalid bytes", "A\xFF\xFE" "B", "A" + kReplacement + kReplacement + "B"},
      {"raw controls", std::string("A\x01\x1B") + "B", "A" + kReplacement + kReplacement + "B"},
      {"raw NUL", std::string("A\0B", 3), "A" + kReplacement + "B"},
      {"encoded surrogate", "A\xED\xA0\x80" "B", "A" + kReplacement + kReplacement + kReplacement + "B"},
      {"above U+10FFFF", "A\xF4\x90\x80\x80" "B",
       "A" + kReplacement + kReplacement + kReplacement + kReplacement + "B"},
      {"truncated sequence", "A\xE2\x82" "B", "A" + kReplacement + "B"},
      {"reference to a surrogate", "A&#xD800;B", "A" + kReplacement + "B"},
      {"reference to a control", "A&#1;B&#27;C", "A" + kReplacement + "B" + kReplacement + "C"},
      {"reference to NUL", "A&#0;B", "A" + kReplacement + "B"},
      {"reference above U+10FFFF", "A&#x110000;B&#99999999999;C", "A" + kReplacement + "B" + kReplacement + "C"},
      {"reference in the DIDL", "A&amp;#1;B", "A" + kReplacement + "B"},
      {"harmless references", "&#65;&#x20AC;&#9;&amp;#66;", "A\xE2\x82\xAC\t&#66;"},
      {"not a reference", "&amp;#;&amp;#x;&amp;#12", "&#;&#x;&#12"},
  };
  for (const auto& c : cases) {
    const SoapAnswer answer = ReadSoapAnswer(SearchAnswer(c.title), "Search");
    // Stops here on failure, as at() below would throw for an argument that was not read.
    ASSERT_EQ(answer.status, SoapAnswer::Status::kOk) << c.what;
    // Comparing the whole Result also proves that the first item came through unchanged.
    EXPECT_EQ(answer.arguments.at("Result"), Didl(c.repaired)) << c.what;
    EXPECT_EQ(answer.arguments.at("NumberReturned"), "2") << c.what;
    EXPECT_EQ(answer.arguments.at("UpdateID"), "7") << c.what;
  }
}

TEST(SoapEnvelopeTest, RefusesWhatIsNoAnswerToTheAction) {
  // The closing tags of Body and Envelope with the newline take 23 bytes, so cutting off 20 ends
  // the text inside the Body's closing tag.
  const std::string good = SearchAnswer("x");
  const struct {
    const char* what;
    std::string body;
    // A fault must stay distinct from the malformed cases, as it is a proper answer from the
    // server.
    SoapAnswer::Status status;
  } cases[] = {
      {"unclosed element", good.substr(0, good.size() - 20), SoapAnswer::Status::kMalformed},
      {"mismatched tag", "<s:Envelope><s:Body><u:SearchResponse></u:Browse></s:Body></s:Envelope>",
       SoapAnswer::Status::kMalformed},
      {"not an envelope", "<html><body>Search</body></html>", SoapAnswer::Status::kMalformed},
      {"empty", "", SoapAnswer::Status::kMalformed},
      {"answer to another action",
       "<s:Envelope xmlns:s=\"x\"><s:Body><u:BrowseResponse xmlns:u=\"y\"/></s:Body></s:Envelope>",
       SoapAnswer::Status::kMalformed},
      {"fault",
       "<s:Envelope xmlns:s=\"x\"><s:Body><s:Fault><faultcode>s:Client</faultcode><detail><UPnPError>"
       "<errorCode>401</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>",
       SoapAnswer::Status::kFault},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSoapAnswer(c.body, "Search").status, c.status) << c.what;

  // Other prefixes, and none, are the same envelope.
  const SoapAnswer plain = ReadSoapAnswer(
      "<Envelope><Body><SearchResponse><Result>&lt;a/&gt;</Result></SearchResponse></Body></Envelope>", "Search");
  // The prefixes are not declared or matched anywhere in the reader, so only the local names
  // count.
  ASSERT_EQ(plain.status, SoapAnswer::Status::kOk);
  EXPECT_EQ(plain.arguments.at("Result"), "<a/>");
}

TEST(SoapEnvelopeTest, RequestEscapesItsArguments) {
  // The criterion contains each of the five characters that are escaped, and 1000u selects the
  // integer alternative of the value.
  const SoapAction action{"Search", {{"SearchCriteria", std::string("dc:title = \"A&B<C>'\"")}, {"StartingIndex", 1000u}}};
  const std::string body = SoapRequestBody("urn:schemas-upnp-org:service:ContentDirectory:1", action);
  // Looks for the action element alone, so the envelope around it may change without breaking this
  // test.
  EXPECT_NE(body.find("<u:Search xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
                      "<SearchCriteria>dc:title = &quot;A&amp;B&lt;C&gt;&apos;&quot;</SearchCriteria>"
                      "<StartingIndex>1000</StartingIndex></u:Search>"),
            std::string::npos)
      << body;
  EXPECT_EQ(SoapActionHeader("urn:x:service:ContentDirectory:1", "Browse"), "\"urn:x:service:ContentDirectory:1#Browse\"");
}

// Covers what a repair might wrongly touch: tab, carriage return and line feed, which are controls
// XML allows, three- and four-byte characters, a valid reference that must not be decoded, and an
// ampersand with a number sign that begins no reference.
TEST(XmlTextRepairTest, KeepsValidTextByteForByte) {
  const std::string text = "<a b=\"&#x41;\">\t\r\n\xE6\x97\xA5\xF0\x9F\x98\x80 &amp; &#</a>";
  EXPECT_EQ(RepairXmlText(text), text);
}

}  // namespace
}  // namespace kv::controlpoint
