/* A host written in plain C, compiled with the add-on's header folder as its
 * only include path: it checks the record layouts as C sees them and runs
 * the calls that need no network (create, read an empty context, fill a
 * record for a missing item and free its texts, delete). */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvupnp.h"

#define POINTER sizeof(void*)
_Static_assert(sizeof(KvString) == POINTER, "KvString is one pointer");
_Static_assert(sizeof(KvOleDateTime) == 12, "date-time packed to 4 bytes");
_Static_assert(offsetof(KvupnpContentInfo, startTime) == 12 + 3 * POINTER, "startTime");
_Static_assert(offsetof(KvupnpContentInfo, supplementInfo) == 40 + 3 * POINTER, "supplementInfo");
_Static_assert(sizeof(KvupnpContentInfo) == 40 + 4 * POINTER, "record size");
_Static_assert(KVUPNP_GENRE_VIDEO == 0 && KVUPNP_GENRE_PICTURE == 1 && KVUPNP_GENRE_MUSIC == 2, "genres");

int main(void) {
  const char* build = getenv("KV_BUILD_DIR");
  char path[4096];
  snprintf(path, sizeof path, "%s/addon/DEZERUON.dll", build != NULL ? build : "build");
  void* library = dlopen(path, RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", path);
    return 1;
  }
  KvupnpContext* (*create)(void) = (KvupnpContext * (*)(void)) dlsym(library, "KVUPNP_Create");
  int32_t (*count)(KvupnpContext*) = (int32_t(*)(KvupnpContext*))dlsym(library, "KVUPNP_GetServerCount");
  const char* (*selected)(KvupnpContext*) = (const char* (*)(KvupnpContext*))dlsym(library, "KVUPNP_GetSelectedServer");
  void (*item)(KvupnpContext*, int32_t, KvupnpContentInfo*) =
      (void (*)(KvupnpContext*, int32_t, KvupnpContentInfo*))dlsym(library, "KVUPNP_GetContentItem");
  int32_t (*destroy)(KvupnpContext*) = (int32_t(*)(KvupnpContext*))dlsym(library, "KVUPNP_Delete");
  /* The string functions come with the add-on's own dependencies. */
  void (*free_string)(KvString*) = (void (*)(KvString*))dlsym(library, "KvStringFree");
  if (create == NULL || count == NULL || selected == NULL || item == NULL || destroy == NULL || free_string == NULL) {
    return 1;
  }

  KvupnpContext* context = create();
  KvupnpContentInfo info;
  memset(&info, 0, sizeof info);
  info.hostField = info.hostField2 = 77;
  int ok = context != NULL && count(context) == 0 && strcmp(selected(context), "") == 0;
  item(context, 0, &info);
  ok = ok && info.index == 0 && info.hostField == 77 && info.hostField2 == 77 && info.title.text == NULL &&
       info.startTime.status == KV_DATETIME_INVALID && info.endTime.status == KV_DATETIME_INVALID;
  free_string(&info.title);
  free_string(&info.supplementInfo);
  ok = ok && destroy(context) == 0 && destroy(NULL) == 0;
  dlclose(library);
  return ok ? 0 : 1;
}
