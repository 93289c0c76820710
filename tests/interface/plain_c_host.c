/* A host written in plain C compiles against the add-on's header and runs
 * the calls that need no network: create, read an empty context, delete. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/kvupnp.h"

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
  int32_t (*destroy)(KvupnpContext*) = (int32_t(*)(KvupnpContext*))dlsym(library, "KVUPNP_Delete");
  if (create == NULL || count == NULL || selected == NULL || destroy == NULL) return 1;

  KvupnpContext* context = create();
  ContentInfo info;
  memset(&info, 0, sizeof info);
  const int ok = context != NULL && count(context) == 0 && strcmp(selected(context), "") == 0 &&
                 destroy(context) == 0 && destroy(NULL) == 0 && sizeof(KvString) == sizeof(void*);
  dlclose(library);
  return ok ? 0 : 1;
}
