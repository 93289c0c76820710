/*
 * Turns one DIDL object at a time into a staged ContentItem. Read must come first: it stores the
 * children, res elements and class that AddContentItem then uses to pick the genre and, through
 * ChooseResource, the locator. Texts travel as views into either the page or the reader's scratch
 * strings, and the scratch ones are handed to the batch before the next Read can overwrite them.
 */
#include "addon/listing/classify.h"

#include <string>
#include <vector>

#include "addon/listing/listing_settings.h"

namespace {

// kContained serves types that carry parameters: "audio/L16;rate=44100;channels=2" matches the row
// "audio/L16", which an exact comparison would refuse.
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

// An empty profile passes, so a video/mpeg res that names no profile is playable. "MPEG_PS_NTSC"
// passes by containing "MPEG_PS"; "MPEG_TS_SD_NA" is refused. Case matters.
bool IsAcceptedMpegProfile(std::string_view profile) {
  return profile.empty() || profile == "MPEG2PS" || profile == "mpeg1Type" ||
         profile.find("MPEG_PS") != std::string_view::npos;
}

// The list an item of that class goes to; false when none does.
bool GenreOfClass(std::string_view cls, Genre* genre) {
  // Searching for a part of the class lets derived classes through, such as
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
    name = kVendorVideoTypeParameter;
    at = protocol_info.find(name);
    if (at == std::string_view::npos) return {};
  }
  const size_t begin = at + name.size() + 1;  // past the name and its '='
  // When the text ends right after the name, begin is one past its size, and substr would throw
  // std::out_of_range.
  if (begin >= protocol_info.size()) return {};
  const size_t end = protocol_info.find(';', begin);
  return protocol_info.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

void ObjectReader::Read(const DidlObject& object) {
  static constexpr std::string_view kChildNames[kChildren] = {
      "dc:title", "upnp:class", "upnp:scheduledStartTime", "upnp:scheduledEndTime", "upnp:channelNr"};
  object_ = object;
  // Clears what the previous object left, so that a child missing from this one reads as absent.
  for (DidlChild& child : children_) child = DidlChild();
  resources_.clear();
  object.FindChildren(kChildNames, children_, kChildren, &resources_);
  class_ = children_[kClass].TextView(&class_scratch_);
  container_ = children_[kClass] && DidlObject::IsContainerClass(class_);
}

void ObjectReader::ChooseResource(ContentItem& item) {
  // The protocolInfo texts and MIME types, read once; repaired_[j] holds a
  // text that was not well-formed.
  const size_t count = resources_.size();
  // Sized before the loop because infos_ views these strings; growing the vector while reading
  // could move them and leave earlier views dangling.
  if (repaired_.size() < count) repaired_.resize(count);
  infos_.resize(count);
  mimes_.resize(count);
  for (size_t j = 0; j < count; ++j) {
    infos_[j] = resources_[j].AttributeView("protocolInfo", &repaired_[j]);
    mimes_[j] = DidlResource::MimeTypeOf(infos_[j]);
  }
  // The table is the outer loop, so a better row wins over an earlier res. A refused MPEG res is
  // merely skipped, and a later res can still match the same row.
  for (const PlayableMime& row : kPlayableMimeTable) {
    for (size_t j = 0; j < count; ++j) {
      if (!Matches(row, mimes_[j])) continue;
      const std::string_view profile = ProfileOf(infos_[j]);
      if (mimes_[j] == kMpegVideo && !IsAcceptedMpegProfile(profile)) continue;
      item.resourceUrl = resources_[j].UrlView(&url_);
      info_.assign(mimes_[j]).append(kLineEnd).append(profile).append(kLineEnd);
      // attribute_ is reused for all three attributes, which works because each text is appended
      // to info_ before the next is read.
      info_.append(resources_[j].AttributeView("duration", &attribute_)).append(kLineEnd);
      info_.append(resources_[j].AttributeView("size", &attribute_)).append(kLineEnd);
      info_.append(resources_[j].AttributeView("bitrate", &attribute_));
      item.supplementInfo = info_;
      return;
    }
  }
}

void ObjectReader::AddContentItem(ContentBatch& batch) {
  if (resources_.empty()) return;
  Genre genre;
  if (!GenreOfClass(class_, &genre)) return;

  // Texts in the page stay valid while the batch waits; texts in the
  // reader's scratch, which the next object reuses, are kept by the batch.
  auto stable = [&batch](std::string_view text, const std::string& scratch) {
    // The address tells the two cases apart: a view that begins where the scratch string does lies
    // in the scratch.
    return !text.empty() && text.data() == scratch.data() ? batch.Keep(text) : text;
  };
  ContentItem item;
  item.title = stable(children_[kTitle].TextView(&title_), title_);
  item.objectId = stable(object_.IdView(&id_), id_);
  // Must precede the next two lines, since it leaves views of url_ and info_ in the item that
  // still need to be made stable.
  ChooseResource(item);
  item.resourceUrl = stable(item.resourceUrl, url_);
  item.supplementInfo = stable(item.supplementInfo, info_);
  item.scheduledStart = stable(children_[kStart].TextView(&start_), start_);
  item.scheduledEnd = stable(children_[kEnd].TextView(&end_), end_);
  item.channelNr = stable(children_[kChannel].TextView(&channel_), channel_);
  batch.Add(genre, item);
}
