/* A shared library that carries nothing but the version note, for version_test. */
int kv_version_note_fixture(void) { return 0; }
