# Every version number of the project, in one place. The product's version
# is the add-on's file version; the Debian packages, `kvhost --version` and
# `cabx --version` carry it too. The control-point component stands in for
# an outside library with a version line of its own. The updater installs
# over an add-on older than the product's version and a control point older
# than the component's.
set(KV_VERSION 0.0.4.11)
set(KV_CONTROLPOINT_FILE_VERSION 1.0.23.5)

# kv_version_text(target): KV_VERSION_TEXT, the product's version as a C
# string, for a program's --version.
function(kv_version_text target)
  target_compile_definitions(${target} PRIVATE KV_VERSION_TEXT="${KV_VERSION}")
endfunction()
