// kvhost's output: OLE dates as ISO text, JSON escaping and the JSON shape.
#include <gtest/gtest.h>

#include "host/catalog.h"
#include "host/list_output.h"

namespace kv::host {
namespace {

// 45000 is 19431 days after 1970-01-01. The last two rows are refused for different reasons: one
// by its status, one by its size despite a valid status.
TEST(IsoDateTimeTest, ConvertsValidDatesAndRefusesInvalidOnes) {
  struct Case {
    KvOleDateTime value;
    std::optional<std::string> expected;
  } cases[] = {
      {{0.0, KV_DATETIME_VALID}, "1899-12-30T00:00:00"},
      {{45000.5, KV_DATETIME_VALID}, "2023-03-15T12:00:00"},
      {{-1.25, KV_DATETIME_VALID}, "1899-12-29T06:00:00"},   // the fraction counts forward
      {{2958465.5, KV_DATETIME_VALID}, "9999-12-31T12:00:00"},
      {{1.9999999999, KV_DATETIME_VALID}, "1900-01-01T00:00:00"},  // rounds into the next day
      {{45000.5, KV_DATETIME_INVALID}, std::nullopt},
      {{1e300, KV_DATETIME_VALID}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoDateTime(c.value), c.expected) << c.value.date;
}

TEST(JsonTest, EscapesWhatJsonNeedsAndKeepsUtf8) {
  // The space after \x01 ends the hex escape; without it C, a and f would be read as further hex
  // digits.
  EXPECT_EQ(JsonString("a\"b\\c\r\n\t\x01 Café"), "\"a\\\"b\\\\c\\r\\n\\t\\u0001 Café\"");
}

TEST(JsonTest, CatalogHasOneObjectWithServersAndItems) {
  CatalogServer server;
  server.name = "Den";
  // Positional values follow the member order of CatalogItem, so reordering that struct breaks
  // this line.
  server.music.push_back({"Tone", "http://h/1.mp3", 3, "2024-01-02T03:04:05", std::nullopt, "audio/mpeg\r\nMP3"});
  // Compares the exact text, line breaks and indentation included; empty lists stay in the output
  // as [].
  EXPECT_EQ(CatalogJson({server}),
            "{\"servers\": [\n"
            "  {\"name\": \"Den\", \"video\": [], \"music\": [\n"
            "    {\"title\": \"Tone\", \"url\": \"http://h/1.mp3\", \"channel\": 3, \"start\": \"2024-01-02T03:04:05\", "
            "\"end\": null, \"supplement\": \"audio/mpeg\\r\\nMP3\"}], \"picture\": []}\n"
            "]}\n");
  EXPECT_EQ(CatalogJson({}), "{\"servers\": []}\n");
}

}  // namespace
}  // namespace kv::host
