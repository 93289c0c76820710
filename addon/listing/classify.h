// Classification of one result object into a ContentItem of a server.
//
// AddContentItem chooses the object's playable resource (the first res, in
// the order of the playable MIME table and then of the document, whose MIME
// type the table accepts; a "video/mpeg" res only with an accepted DLNA
// profile), builds the five-line supplementary information text of that
// resource, and files the item in the entry's video, music or picture list
// by its upnp:class. An object with no res element, or whose class names
// none of the three genres, is dropped; so is a duplicate (the list's rule).
// An object with res elements none of which is playable is still filed,
// with an empty locator and supplementary information.
//
// Thread safety: called on the entry's listing thread, the only writer of
// its lists; the entry's lock guards each filing.
#pragma once

#include <string_view>

#include "addon/didl/didl_object.h"
#include "addon/model/media_server_entry.h"

// Files at most one new item for the object (not a container) in one of the
// entry's lists. May throw std::bad_alloc; nothing is filed then.
void AddContentItem(MediaServerEntry& entry, const DidlObject& object);

// The profile named in a protocolInfo text: what follows "DLNA.ORG_PN" (or,
// when that is absent, the vendor video-type parameter) and the one
// character after it, up to the next ';' or the end. Empty when neither
// name occurs.
std::string_view ProfileOf(std::string_view protocol_info);
