/*
 * Turns one result object into a ContentItem and files it under a genre. AddContentItem collects
 * the named children and res elements in one search, and GenreOfClass picks the list from the
 * class text. ChooseResource then ranks the res elements by MIME type, with ProfileOf supplying
 * the profile that can refuse an MPEG video. The item is handed to the entry last, when its fields
 * are filled.
 */
#include "addon/listing/classify.h"

#include <memory>
#include <string>
#include <vector>

#include "addon/listing/listing_settings.h"

namespace {

// kContained suits a MIME type that carries parameters, such as "audio/L16;rate=44100;channels=2",
// which an exact comparison would refuse.
enum class Match { kExact, kContained };

struct PlayableMime {
  std::string_view text;
  Match match;
};

// In order of preference.
constexpr PlayableMime kPlayableMimeTable[] = {
    {"video/x-ms-asf", Match::kExact}, {"video/x-ms-wmv", Match::kExact}, {"video/mpeg", Match::kExact},
    {"video/avi", Match::kExact},      {"audio/mpeg", Match::kExact},     {"audio/wav", Match::kExact},
    {"audio/x-ms-wma", Match::kExact}, {"audio/L16", Match::kContained},  {"image/bmp", Match::kExact},
    {"image/jpeg", Match::kExact},     {"image/png", Match::kExact},      {"image/tiff", Match::kExact},
};

constexpr std::string_view kMpegVideo = "video/mpeg";
constexpr std::string_view kDlnaProfileName = "DLNA.ORG_PN";
constexpr char kLineEnd[] = "\r\n";

bool Matches(const PlayableMime& row, std::string_view mime) {
  return row.match == Match::kExact ? mime == row.text : mime.find(row.text) != std::string_view::npos;
}

// An empty profile passes, so a res that names none is still playable. "MPEG_PS_NTSC" passes by
// containing "MPEG_PS"; "MPEG_TS_SD_NA" and "MPEG1" match nothing here and are refused.
bool IsAcceptedMpegProfile(std::string_view profile) {
  return profile.empty() || profile == "MPEG2PS" || profile == "mpeg1Type" ||
         profile.find("MPEG_PS") != std::string_view::npos;
}

// Chooses the playable res and fills the item's locator and supplementary
// information from it; leaves both empty when no res is playable.
void ChooseResource(const std::vector<DidlResource>& resources, ContentItem& item) {
  // The protocolInfo texts and MIME types, read once; repaired[j] holds a
  // text that was not well-formed (sized first so that views stay valid).
  std::vector<std::string> repaired(resources.size());
  std::vector<std::string_view> infos(resources.size());
  std::vector<std::string_view> mimes(resources.size());
  for (size_t j = 0; j < resources.size(); ++j) {
    infos[j] = resources[j].AttributeView("protocolInfo", &repaired[j]);
    mimes[j] = DidlResource::MimeTypeOf(infos[j]);
  }
  // Rows form the outer loop so that preference outranks document order: with a JPEG res first and
  // an MP3 res second, the "audio/mpeg" row is reached earlier and the second res wins.
  for (const PlayableMime& row : kPlayableMimeTable) {
    for (size_t j = 0; j < resources.size(); ++j) {
      if (!Matches(row, mimes[j])) continue;
      const std::string_view profile = ProfileOf(infos[j]);
      // A refusal passes over this res alone; later ones of the same type and lower rows are still
      // tried.
      if (mimes[j] == kMpegVideo && !IsAcceptedMpegProfile(profile)) continue;
      item.resourceUrl = resources[j].Url();
      // One scratch serves all three attributes because append copies each view's text before the
      // next call can overwrite it.
      std::string scratch;
      std::string& info = item.supplementInfo;
      // Four line ends separate five fields, so an absent value leaves its line empty and the
      // others keep their positions. The last field, bitrate, has no line end.
      info.append(mimes[j]).append(kLineEnd).append(profile).append(kLineEnd);
      info.append(resources[j].AttributeView("duration", &scratch)).append(kLineEnd);
      info.append(resources[j].AttributeView("size", &scratch)).append(kLineEnd);
      info.append(resources[j].AttributeView("bitrate", &scratch));
      return;
    }
  }
}

// The list an item of that class goes to; false when none does.
bool GenreOfClass(std::string_view cls, Genre* genre) {
  // A substring test also accepts derived classes, for example
  // "object.item.videoItem.videoBroadcast".
  if (cls.find("videoItem") != std::string_view::npos) {
    *genre = Video;
  } else if (cls.find("audioItem") != std::string_view::npos) {
    *genre = Music;
  } else if (cls.find("imageItem") != std::string_view::npos) {
    *genre = Picture;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string_view ProfileOf(std::string_view protocol_info) {
  std::string_view name = kDlnaProfileName;
  size_t at = protocol_info.find(name);
  if (at == std::string_view::npos) {
    // The vendor parameter counts only when the DLNA name is absent, wherever the two would stand
    // in the text.
    name = kVendorVideoTypeParameter;
    at = protocol_info.find(name);
    if (at == std::string_view::npos) return {};
  }
  const size_t begin = at + name.size() + 1;  // past the name and its '='
  // A text that ends right after the name puts begin one past its size, where substr would throw;
  // the result is an empty profile instead.
  if (begin >= protocol_info.size()) return {};
  const size_t end = protocol_info.find(';', begin);
  // In "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC;DLNA.ORG_OP=01" the name is at 22, begin is
  // 22 + 11 + 1 = 34 and end is 46, which yields the 12 characters "MPEG_PS_NTSC".
  return protocol_info.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

void AddContentItem(MediaServerEntry& entry, const DidlObject& object) {
  // These values index both kChildNames and children, so their order must match the names below;
  // kNames is the count.
  enum { kTitle, kClass, kStart, kEnd, kChannel, kNames };
  static constexpr std::string_view kChildNames[kNames] = {
      "dc:title", "upnp:class", "upnp:scheduledStartTime", "upnp:scheduledEndTime", "upnp:channelNr"};
  DidlChild children[kNames];
  std::vector<DidlResource> resources;
  object.FindChildren(kChildNames, children, kNames, &resources);
  if (resources.empty()) return;

  std::string cls;
  children[kClass].ReadText(&cls);
  Genre genre;
  if (!GenreOfClass(cls, &genre)) return;

  // The unique_ptr owns the item until InsertContentItem takes it, so an exception before that
  // frees it and leaves the lists untouched.
  auto item = std::make_unique<ContentItem>();
  item->server = &entry;
  children[kTitle].ReadText(&item->title);
  item->objectId = object.IdUtf8();
  ChooseResource(resources, *item);
  children[kStart].ReadText(&item->scheduledStart);
  children[kEnd].ReadText(&item->scheduledEnd);
  children[kChannel].ReadText(&item->channelNr);
  entry.InsertContentItem(std::move(item), genre);
}
