// The fixed values of a listing run: what every Search and Browse request
// sends, and the bounds that keep a hostile server from running a browse
// without end.
#pragma once

#include <cstddef>
#include <cstdint>

// RequestedCount of every request.
inline constexpr uint32_t kPageSize = 1000;

inline constexpr char kRootContainerId[] = "0";
inline constexpr char kBrowseFlag[] = "BrowseDirectChildren";
inline constexpr char kBrowseFilter[] = "*";
inline constexpr char kSearchContainerId[] = "0";
inline constexpr char kSearchFilter[] =
    "res,res@protocolInfo,res@duration,res@size,res@bitrate,upnp:scheduledStartTime,upnp:scheduledEndTime,"
    "upnp:channelNr";
inline constexpr char kSearchCriteria[] =
    "upnp:class derivedfrom \"object.item.videoItem\" or upnp:class derivedfrom \"object.item.audioItem\" or "
    "upnp:class derivedfrom \"object.item.imageItem\"";
inline constexpr char kSortCriteria[] = "";

// Containers below the root that a browse descends into, counting the
// root's own children as depth 1; deeper containers are not browsed. Each
// level keeps one page alive, so this also bounds a browse's memory.
inline constexpr int kMaxBrowseDepth = 32;

// The protocolInfo parameter that one server maker uses in place of
// "DLNA.ORG_PN" to name a video's profile.
inline constexpr char kVendorVideoTypeParameter[] = "KAVARI.COM_VIDEOTYPE";
