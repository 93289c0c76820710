/*
 * Copies what the add-on lists into plain C++ values. ReadCatalog selects each named server in the
 * context, then has ReadList select a genre and read its items one by one; TakeText moves the
 * strings out and IsoDateTime turns the dates into text. The count and item calls name neither
 * server nor genre, so they depend on the selections made just before them. The last selection
 * stays in force after the return.
 */
#include "host/catalog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv::host {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  // The shifted count starts at 0000-03-01, which puts a leap day at the end of its year.
  // Subtracting 146096 first makes the division round down: day -1 falls in era -1, not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

// Takes the text out of a KvString member of the 4-byte-packed
// KvupnpContentInfo record (copied first: the member need not be
// pointer-aligned) and frees it.
std::string TakeText(const void* member) {
  // The text is freed through this copy and the member keeps a stale value, so take each member
  // once.
  KvString text;
  std::memcpy(&text, member, sizeof text);
  std::string copy = KvStringGet(&text);
  KvStringFree(&text);
  return copy;
}

std::vector<CatalogItem> ReadList(const AddonLibrary& addon, KvupnpContext* context, int32_t genre) {
  addon.SelectGenre(context, genre);
  std::vector<CatalogItem> items;
  const int32_t count = addon.GetContentCount(context);
  for (int32_t i = 0; i < count; ++i) {
    KvupnpContentInfo info{};
    addon.GetContentItem(context, i, &info);
    CatalogItem item;
    item.title = TakeText(&info.title);
    item.url = TakeText(&info.url);
    TakeText(&info.file);  // the locator again
    item.channel = info.channel;
    item.start = IsoDateTime(info.startTime);
    item.end = IsoDateTime(info.endTime);
    item.supplement = TakeText(&info.supplementInfo);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::optional<std::string> IsoDateTime(const KvOleDateTime& value) {
  // NaN would slip past the greater-than test, hence isfinite; the bound keeps the cast below in
  // range.
  if (value.status != KV_DATETIME_VALID || !std::isfinite(value.date) || std::fabs(value.date) > 3e6) {
    return std::nullopt;
  }
  // The whole part counts days from 1899-12-30; the fraction, taken without
  // its sign, is the time of day.
  int64_t days = static_cast<int64_t>(std::trunc(value.date));
  // For -1.25 this gives day -1 and 21600 seconds: 1899-12-29 at 06:00.
  int64_t seconds = std::llround(std::fabs(value.date - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value.date < 0 ? -1 : 1;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  // 25569 days separate 1899-12-30 from 1970-01-01, so 25569.5 becomes day 0 at noon.
  CivilFromDays(days - 25569, year, month, day);
  const int second_of_day = static_cast<int>(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(year), month, day,
                second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  return std::string(text);
}

std::vector<CatalogServer> ReadCatalog(const AddonLibrary& addon, KvupnpContext* context) {
  std::vector<CatalogServer> servers;
  const int32_t count = addon.GetServerCount(context);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = addon.GetServer(context, i);
    if (name == nullptr) continue;
    CatalogServer server;
    server.name = name;
    addon.SelectServer(context, server.name.c_str());
    server.video = ReadList(addon, context, KVUPNP_GENRE_VIDEO);
    server.music = ReadList(addon, context, KVUPNP_GENRE_MUSIC);
    server.picture = ReadList(addon, context, KVUPNP_GENRE_PICTURE);
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace kv::host
