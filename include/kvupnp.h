/* kvupnp.h: the whole interface of the network add-on DEZERUON for hosts.
 *
 * A host loads the add-on library (DEZERUON.dll in the add-on folder), makes
 * one context with KVUPNP_Create, starts discovery with KVUPNP_Start on a
 * thread that has entered a COM apartment, reads the media servers found and
 * their video, music and picture items by position, renders an item into its
 * own media graph, steps through MPEG video, fetches pictures, and finally
 * calls KVUPNP_Delete. Calling order:
 *   1. KVUPNP_Create, once.
 *   2. KVUPNP_Start, once, with the two callbacks.
 *   3. KVUPNP_GetServerCount / KVUPNP_GetServer, KVUPNP_SelectServer and
 *      KVUPNP_SelectGenre, then KVUPNP_GetContentCount and the per-item
 *      readers, typically in answer to the listing-done callback.
 *   4. To play: KVUPNP_SetSupplementInfo with the item's supplementary
 *      information, KVUPNP_Render with its locator and the host's graph;
 *      KVUPNP_CheckSeekAchieve, KVUPNP_FForward / KVUPNP_FRewind,
 *      KVUPNP_Play / KVUPNP_Pause / KVUPNP_Stop.
 *   5. KVUPNP_GetPicture for a picture item.
 *   6. KVUPNP_Delete, last.
 *
 * Threads: the host calls the exports from one thread, one at a time. Both
 * callbacks arrive on the add-on's own threads (listing-done on the listing
 * thread of that server, server-removed on the control point's thread).
 *
 * Texts: narrow texts are zero-terminated UTF-8 in both directions. Texts
 * the add-on returns belong to it: do not free or change them, and use them
 * only until their record goes away (the next listing run of that server
 * clears its lists, the server is removed, or the context is deleted); copy
 * what you keep. Wide texts are zero-terminated UTF-16.
 *
 * Media graphs: IGraphBuilder, IMediaControl and IMediaSeeking are the C++
 * interfaces of the media layer, declared in platform/media/graph.h; its
 * library libkvmedia.so makes a graph (CreateFilterGraph, declared in
 * platform/media/filter_graph.h). This header only names them: a host
 * passes the add-on pointers it got from that layer.
 *
 * This header and kvshared.h beside it are the whole interface: a host
 * compiles against this folder alone.
 *
 * Results: HRESULT-style values are 0 for success, negative for failure
 * (E_FAIL 0x80004005). Every export that takes a context does nothing and
 * returns 0 or a null text when the context is null.
 */
#ifndef KVUPNP_H_
#define KVUPNP_H_

#include <stdint.h>

#include "kvshared.h"

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#if defined(KVUPNP_BUILDING_ADDON)
#define KVUPNP_API __attribute__((visibility("default")))
#else
#define KVUPNP_API
#endif

/* The context handle returned by KVUPNP_Create. */
typedef struct KvupnpContext KvupnpContext;

/* The three content lists of a server. Other values name no list. */
typedef enum KvupnpGenre {
  KVUPNP_GENRE_VIDEO = 0,
  KVUPNP_GENRE_PICTURE = 1,
  KVUPNP_GENRE_MUSIC = 2
} KvupnpGenre;

/* Called with (0, 0, 0, callbackUser) each time a listing run of one server
 * has ended, whether or not it found content. */
typedef void (*KvupnpListingDoneCallback)(int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                          int32_t callbackUser);

/* Called with (0, callbackUser) after each removal of a media server. */
typedef void (*KvupnpServerRemovedCallback)(int32_t reserved, int32_t callbackUser);

/* One item as KVUPNP_GetContentItem writes it. The host owns the record and
 * the texts assigned to its KvString members (free them with KvStringFree;
 * start them zeroed). Fields are packed to 4 bytes; with 4-byte pointers
 * startTime is at byte 24, endTime at 36, supplementInfo at 52, size 56. */
#pragma pack(push, 4)
typedef struct KvupnpContentInfo {
  int32_t hostField;       /* never written */
  int32_t index;           /* the position asked for */
  KvString title;
  int32_t channel;         /* channel number as atoi gives it; 0 when none */
  KvString url;            /* the resource locator */
  KvString file;           /* the resource locator as well */
  KvOleDateTime startTime; /* scheduled start; status 1 when none or invalid */
  KvOleDateTime endTime;   /* scheduled end; likewise */
  int32_t hostField2;      /* never written */
  KvString supplementInfo; /* the five-line supplementary information */
} KvupnpContentInfo;
#pragma pack(pop)

/* The host's window rectangle (KVUPNP_Resize). */
typedef struct KvupnpRect {
  int32_t left, top, right, bottom;
} KvupnpRect;

/* The host's media graph interfaces (see "Media graphs" above); opaque here. */
struct IGraphBuilder;
struct IMediaControl;
struct IMediaSeeking;

/* Context and discovery. */
KVUPNP_API KvupnpContext* KVUPNP_Create(void);
KVUPNP_API void KVUPNP_Start(KvupnpContext* context, KvupnpListingDoneCallback listingDone, int32_t ignored,
                             KvupnpServerRemovedCallback serverRemoved, int32_t callbackUser);
KVUPNP_API int32_t KVUPNP_Delete(KvupnpContext* context);

/* Servers and selection. */
KVUPNP_API int32_t KVUPNP_GetServerCount(KvupnpContext* context);
KVUPNP_API const char* KVUPNP_GetServer(KvupnpContext* context, int32_t index);
KVUPNP_API void KVUPNP_SelectServer(KvupnpContext* context, const char* displayName);
/* The selected display name, "" when none; valid until the next
 * KVUPNP_SelectServer or KVUPNP_Delete of that context. */
KVUPNP_API const char* KVUPNP_GetSelectedServer(KvupnpContext* context);
KVUPNP_API void KVUPNP_SelectGenre(KvupnpContext* context, int32_t genre);
KVUPNP_API int32_t KVUPNP_GetSelectedGenre(KvupnpContext* context);

/* Content of the selected server and genre. */
KVUPNP_API int32_t KVUPNP_GetContentCount(KvupnpContext* context);
KVUPNP_API const char* KVUPNP_GetContentName(KvupnpContext* context, int32_t index);
KVUPNP_API const char* KVUPNP_GetContentFile(KvupnpContext* context, int32_t index);
KVUPNP_API const char* KVUPNP_GetSupplementInfo(KvupnpContext* context, int32_t index);
KVUPNP_API void KVUPNP_GetContentItem(KvupnpContext* context, int32_t index, KvupnpContentInfo* info);

/* The format of the item to be played. */
KVUPNP_API int32_t KVUPNP_SetSupplementInfo(const char* supplementInfo);
KVUPNP_API void KVUPNP_ClearSupplementInfo(void);

/* Playback in the host's graph. */
KVUPNP_API int32_t KVUPNP_Render(const char16_t* locator, struct IGraphBuilder* graph);
KVUPNP_API int32_t KVUPNP_Play(void);
KVUPNP_API int32_t KVUPNP_Pause(void);
KVUPNP_API int32_t KVUPNP_Stop(void);
KVUPNP_API int32_t KVUPNP_Resize(KvupnpRect* rect);
KVUPNP_API void KVUPNP_SetMute(int32_t mute);
KVUPNP_API int32_t KVUPNP_GetMute(void);
KVUPNP_API int32_t KVUPNP_OpenWMPWnd(void);
KVUPNP_API int32_t KVUPNP_FForward(struct IMediaControl* control, struct IMediaSeeking* seeking, int32_t speed);
KVUPNP_API int32_t KVUPNP_FRewind(struct IMediaControl* control, struct IMediaSeeking* seeking, int32_t speed);
KVUPNP_API int32_t KVUPNP_CheckSeekAchieve(void);

/* Pictures: downloads the picture to a local file whose path is written to
 * the 260-byte buffer; 0 on success, E_FAIL otherwise. */
KVUPNP_API int32_t KVUPNP_GetPicture(const char* locator, char* localPath);

#ifdef __cplusplus
}
#endif

#endif /* KVUPNP_H_ */
