/*
 * Runs small DIDL pages through ObjectReader and ContentBatch into a MediaServerEntry and checks
 * the lists that come out. Res and Item compose the page text, Scratch files it, and Items reads
 * one genre back. Because the items are read from the entry, the tests cover the entry's ordering
 * and its handling of duplicates as well as the classification.
 */
#include "addon/listing/classify.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "addon/didl/didl_document.h"
#include "addon/model/media_server_entry.h"

namespace {

// extra goes straight after the closing quote, so it has to begin with a space. Nothing is
// escaped, so the arguments must already be valid XML text.
std::string Res(const std::string& protocol_info, const std::string& url, const std::string& extra = "") {
  return "<res protocolInfo=\"" + protocol_info + "\"" + extra + ">" + url + "</res>";
}

// Every item built here has the id "i", so the tests tell items apart by title, class or locator.
std::string Item(const std::string& cls, const std::string& body, const std::string& title = "T") {
  return "<item id=\"i\"><dc:title>" + title + "</dc:title><upnp:class>" + cls + "</upnp:class>" + body +
         "</item>";
}

constexpr char kVideo[] = "object.item.videoItem";
// Its profile has no "MPEG_PS" in it and is neither of the two exact names, so an item with only
// this res is staged without a locator.
constexpr char kRefusedMpeg[] = "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_TS_SD_NA";

// Owns one entry without a device or a completion callback, which is enough because filing and
// reading back send no requests.
class Scratch {
 public:
  Scratch() : entry_("server", "uuid:1", {}, nullptr, 0) {}

  // Files every object of the page.
  void File(const std::string& objects) {
    // The page is declared ahead of the batch and lives until File returns, because the staged
    // items view its text until FileBatch has run.
    DidlDocument page;
    ASSERT_TRUE(page.LoadUtf8("<DIDL-Lite>" + objects + "</DIDL-Lite>"));
    ObjectReader reader;
    ContentBatch batch;
    for (size_t i = 0; i < page.childCount(); ++i) {
      // Children that are not elements, such as text between the objects, have nothing for the
      // reader.
      if (!page.isElement(i)) continue;
      reader.Read(page.object(i));
      if (!reader.IsContainer()) reader.AddContentItem(batch);
    }
    entry_.FileBatch(batch);
  }
  std::vector<ContentItem> Items(Genre genre) const {
    std::vector<ContentItem> items;
    // All the work is in the loop header: each call copies one item, and the first index for which
    // ReadItem answers false ends the loop.
    for (int32_t i = 0; entry_.ReadItem(genre, i, [&](const ContentItem& item) { items.push_back(item); }); ++i) {
    }
    return items;
  }
  const MediaServerEntry& entry() const { return entry_; }

 private:
  MediaServerEntry entry_;
};

// Each case files one item and compares the chosen locator and its five-line text. An empty url
// together with an empty info means that the item was staged although none of its res elements was
// playable.
TEST(ClassifyTest, ChoosesThePlayableResource) {
  struct Case {
    const char* what;
    std::string item;
    Genre genre;
    std::string url;
    // The order is MIME type, profile, duration, size, bitrate, with a line end after all but the
    // last. A WMV res without attributes therefore gives its type followed by four line ends.
    std::string info;
  };
  const std::string ts = "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_TS_SD_NA";
  // In the first case the WMV row stands above the MPEG row, so "u/wmv" is found before the MPEG
  // res is looked at. In the case with all attributes, the document gives bitrate 9, size 8,
  // duration 7, and the text still reads 7, 8, 9, since the code fixes the order.
  const Case cases[] = {
      {"a higher row wins over document order",
       Item(kVideo, Res(ts, "u/ts") + Res("http-get:*:video/x-ms-wmv:*", "u/wmv")), Video, "u/wmv",
       "video/x-ms-wmv\r\n\r\n\r\n\r\n"},
      {"refused MPEG profile leaves the item without a locator", Item(kVideo, Res(ts, "u/ts")), Video, "", ""},
      {"wildcard fourth field: empty profile is accepted", Item(kVideo, Res("http-get:*:video/mpeg:*", "u/m")),
       Video, "u/m", "video/mpeg\r\n\r\n\r\n\r\n"},
      {"five lines, attributes unchanged, empty last line",
       Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC;DLNA.ORG_OP=01", "u/ps",
                        " duration=\"0:45:10.000\" size=\"1234567\"")),
       Video, "u/ps", "video/mpeg\r\nMPEG_PS_NTSC\r\n0:45:10.000\r\n1234567\r\n"},
      {"all attributes", Item(kVideo, Res("http-get:*:video/avi:*", "u/a", " bitrate=\"9\" size=\"8\" duration=\"7\"")),
       Video, "u/a", "video/avi\r\n\r\n7\r\n8\r\n9"},
      {"LPCM with parameters matches row 8",
       Item("object.item.audioItem.musicTrack", Res("http-get:*:audio/L16;rate=44100;channels=2", "u/pcm")), Music,
       "u/pcm", "audio/L16;rate=44100;channels=2\r\n\r\n\r\n\r\n"},
      {"MIME type in capitals is not accepted", Item(kVideo, Res("http-get:*:VIDEO/MPEG:*", "u/caps")), Video, "",
       ""},
      {"a music track with only a picture", Item("object.item.audioItem.musicTrack", Res("http-get:*:image/jpeg:*", "u/j")),
       Music, "u/j", "image/jpeg\r\n\r\n\r\n\r\n"},
      {"music beats a picture of an earlier res",
       Item("object.item.audioItem", Res("http-get:*:image/jpeg:*", "u/j") + Res("http-get:*:audio/mpeg:*", "u/mp3")),
       Music, "u/mp3", "audio/mpeg\r\n\r\n\r\n\r\n"},
      {"first of one row in document order",
       Item("object.item.imageItem.photo", Res("http-get:*:image/png:*", "u/1") + Res("http-get:*:image/png:*", "u/2")),
       Picture, "u/1", "image/png\r\n\r\n\r\n\r\n"},
      {"MPEG2PS", Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG2PS", "u/p")), Video, "u/p",
       "video/mpeg\r\nMPEG2PS\r\n\r\n\r\n"},
      {"mpeg1Type", Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN=mpeg1Type", "u/p")), Video, "u/p",
       "video/mpeg\r\nmpeg1Type\r\n\r\n\r\n"},
      {"MPEG1 refused", Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG1", "u/p")), Video, "", ""},
      {"nothing after the profile name", Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN", "u/p")), Video, "u/p",
       "video/mpeg\r\n\r\n\r\n\r\n"},
      {"vendor parameter names the profile",
       Item(kVideo, Res("http-get:*:video/mpeg:KAVARI.COM_VIDEOTYPE=MPEG2PS", "u/v")), Video, "u/v",
       "video/mpeg\r\nMPEG2PS\r\n\r\n\r\n"},
      {"vendor parameter refuses", Item(kVideo, Res("http-get:*:video/mpeg:KAVARI.COM_VIDEOTYPE=MPEG_TS", "u/v")),
       Video, "", ""},
      {"DLNA profile before the vendor parameter",
       Item(kVideo, Res("http-get:*:video/mpeg:KAVARI.COM_VIDEOTYPE=MPEG_TS;DLNA.ORG_PN=MPEG_PS_PAL", "u/v")),
       Video, "u/v", "video/mpeg\r\nMPEG_PS_PAL\r\n\r\n\r\n"},
      {"profile name anywhere in protocolInfo", Item(kVideo, Res("DLNA.ORG_PN=MPEG_TS:*:video/mpeg:*", "u/w")),
       Video, "", ""},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case keeps earlier items out of the list, so exactly one can be
    // demanded.
    Scratch scratch;
    scratch.File(c.item);
    const std::vector<ContentItem> items = scratch.Items(c.genre);
    // ASSERT rather than EXPECT, because the next lines index items[0] and would read past an
    // empty vector.
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].resourceUrl, c.url) << c.what;
    EXPECT_EQ(items[0].supplementInfo, c.info) << c.what;
  }
}

// Five objects go in and three come out, one for each genre. The playlist item's class names none
// of the genres, and the first audio item has no res, so both are dropped.
TEST(ClassifyTest, FieldsAndGenres) {
  Scratch scratch;
  scratch.File(
      "<item id=\"v1\"><dc:title>News</dc:title><upnp:class>object.item.videoItem.videoBroadcast</upnp:class>"
      "<upnp:channelNr>4</upnp:channelNr><upnp:scheduledStartTime>2026-12-18T20:00:00</upnp:scheduledStartTime>"
      "<upnp:scheduledEndTime>2026-12-18T21:00:00</upnp:scheduledEndTime>" +
      Res("http-get:*:video/mpeg:*", "http://h/news") + "</item>" +
      Item("object.item.playlistItem", Res("http-get:*:audio/mpeg:*", "u/playlist")) +
      Item("object.item.audioItem", "") +                                       // no res: dropped
      Item("object.item.imageItem", Res("http-get:*:image/tiff:*", "u/tif")) +
      "<item><upnp:class>object.item.audioItem</upnp:class>" + Res("http-get:*:audio/wav:*", "u/wav") + "</item>");
  const std::vector<ContentItem> video = scratch.Items(Video);
  ASSERT_EQ(video.size(), 1u);
  // AddContentItem does not set server itself, so this checks that the link to the owning entry is
  // filled in after the item has been composed.
  EXPECT_EQ(video[0].server, &scratch.entry());
  EXPECT_EQ(video[0].title, "News");
  EXPECT_EQ(video[0].objectId, "v1");
  EXPECT_EQ(video[0].channelNr, "4");
  EXPECT_EQ(video[0].scheduledStart, "2026-12-18T20:00:00");
  EXPECT_EQ(video[0].scheduledEnd, "2026-12-18T21:00:00");
  ASSERT_EQ(scratch.Items(Picture).size(), 1u);
  const std::vector<ContentItem> music = scratch.Items(Music);
  // The size of 1 also proves that the audio item without a res was dropped.
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].resourceUrl, "u/wav");
  // The last item has neither a title nor an id; the missing texts come out empty and do not keep
  // the item from being listed.
  EXPECT_EQ(music[0].title, "");
  EXPECT_EQ(music[0].objectId, "");
}

// "zz" is expected first although its title sorts last, as it is the only item with a scheduled
// start. The second "beta" repeats the locator "u/b" and is dropped, while "Alpha" and "alpha"
// have different locators and both stay. The last two items have different titles but both lack a
// locator, and only the first of them is kept.
TEST(ClassifyTest, FilingOrderAndDuplicates) {
  Scratch scratch;
  // WMV is not subject to the MPEG profile check, so these items are sure to get their locators.
  const std::string wmv = "http-get:*:video/x-ms-wmv:*";
  scratch.File(Item(kVideo, Res(wmv, "u/b"), "beta") + Item(kVideo, Res(wmv, "u/A"), "Alpha") +
               Item(kVideo, Res(wmv, "u/a"), "alpha") +
               "<item><dc:title>zz</dc:title><upnp:class>object.item.videoItem.videoBroadcast</upnp:class>"
               "<upnp:scheduledStartTime>2026-01-01T10:00:00</upnp:scheduledStartTime>" +
               Res(wmv, "u/z") + "</item>" + Item(kVideo, Res(wmv, "u/b"), "beta") +  // reached twice
               Item(kVideo, Res(kRefusedMpeg, "u/x"), "no locator 1") + Item(kVideo, Res(kRefusedMpeg, "u/y"), "no locator 2"));
  std::vector<std::string> titles;
  for (const ContentItem& item : scratch.Items(Video)) titles.push_back(std::string(item.title));
  EXPECT_EQ(titles, (std::vector<std::string>{"zz", "Alpha", "alpha", "beta", "no locator 1"}));
}

// Each row of the MIME table wins over the row after it, whatever their
// order in the document: the lower row's res comes first in every case.
TEST(ClassifyTest, EachRowBeatsTheNextWhateverTheDocumentOrder) {
  // Repeats the texts of kPlayableMimeTable by hand and in the same order; a row added or moved
  // there has to be changed here too.
  const char* const rows[] = {"video/x-ms-asf", "video/x-ms-wmv", "video/mpeg", "video/avi",
                              "audio/mpeg",     "audio/wav",      "audio/x-ms-wma", "audio/L16",
                              "image/bmp",      "image/jpeg",     "image/png",  "image/tiff"};
  // The "*" in the fourth field names no profile, so the "video/mpeg" row passes the profile check
  // as well.
  auto res = [](const std::string& mime, const std::string& url) {
    return Res("http-get:*:" + mime + ":*", url);
  };
  // Compares neighbours only: 12 rows give 11 pairs, and the order of the whole table follows from
  // them.
  for (size_t row = 0; row + 1 < std::size(rows); ++row) {
    SCOPED_TRACE(rows[row]);
    Scratch scratch;
    scratch.File(Item(kVideo, res(rows[row + 1], "u/lower") + res(rows[row], "u/higher")));
    // Even the audio and image rows are looked up under Video, because the genre comes from the
    // item's class and not from the MIME type of the chosen res.
    const std::vector<ContentItem> items = scratch.Items(Video);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].resourceUrl, "u/higher");
  }
  // A playable MPEG res (accepted profile) before a WMV one: WMV still wins.
  Scratch scratch;
  scratch.File(Item(kVideo, Res("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC", "u/mpeg") +
                                Res("http-get:*:video/x-ms-wmv:*", "u/wmv")));
  const std::vector<ContentItem> items = scratch.Items(Video);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].resourceUrl, "u/wmv");
  // The second line is empty although the MPEG res has a profile: the text describes only the res
  // that was chosen.
  EXPECT_EQ(items[0].supplementInfo, "video/x-ms-wmv\r\n\r\n\r\n\r\n");
}

}  // namespace
