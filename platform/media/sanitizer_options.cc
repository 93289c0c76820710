// Sanitizer settings for every program that links kvmedia (compiled into
// it in sanitizer builds only): GLib, loaded with GStreamer, allocates in its
// library constructor and never frees it. Full stacks let the leak
// suppression name exactly that (allocations made from _dl_init) and nothing
// of ours. Both hooks are read only by a sanitizer runtime.
extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }

}  // extern "C"
