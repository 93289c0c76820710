// The add-on's names for the genre values of the host interface.
#pragma once

#include "include/kvupnp.h"

using Genre = KvupnpGenre;
inline constexpr Genre Video = KVUPNP_GENRE_VIDEO;
inline constexpr Genre Picture = KVUPNP_GENRE_PICTURE;
inline constexpr Genre Music = KVUPNP_GENRE_MUSIC;
