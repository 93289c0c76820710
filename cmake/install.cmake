# Install rules. Every folder finds what it needs relative to itself, so a
# copy keeps working wherever it is put:
#
#   lib/kavari-network/         the add-on folder: the four libraries of the
#                               add-on and the platform libraries, each with
#                               RUNPATH $ORIGIN (component addon)
#   bin/kvhost, bin/cabx        kvhost finds the platform libraries in the
#                               add-on folder (component host)
#   etc/kavari/registry.reg     the registry stand-in's default file, naming
#                               the installed add-on folder (component host)
#   share/doc/kavari-network/   README and licence (component host)
#   lib/kavari-network-update/  PackSetup with its platform library beside it,
#                               and make-update (component update)
#
# Packages map the prefix /usr onto these with etc/ at /etc (scripts/package).
set(KV_ADDON_INSTALL_DIR lib/kavari-network)
set(KV_UPDATE_INSTALL_DIR lib/kavari-network-update)
set(KV_DOC_INSTALL_DIR share/doc/kavari-network)

set(kv_addon_folder_targets DEZERUON kvcontrolpoint kvhttpdownload kvmediafilters kvplatform kvmedia)
set_target_properties(${kv_addon_folder_targets} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${kv_addon_folder_targets}
  LIBRARY DESTINATION ${KV_ADDON_INSTALL_DIR} COMPONENT addon)

set_target_properties(kvhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${KV_ADDON_INSTALL_DIR}")
target_compile_definitions(kvhost PRIVATE KV_INSTALLED_ADDON_DIR="${KV_ADDON_INSTALL_DIR}")
install(TARGETS kvhost cabx RUNTIME DESTINATION bin COMPONENT host)
install(CODE "
  set(KV_INSTALLED_ADDON_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${KV_ADDON_INSTALL_DIR}/\")
  set(registry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/etc/kavari/registry.reg\")
  message(STATUS \"Installing: \${registry}\")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/registry.reg.in \${registry} @ONLY)"
  COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${KV_DOC_INSTALL_DIR} COMPONENT host)

set_target_properties(PackSetup PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS PackSetup RUNTIME DESTINATION ${KV_UPDATE_INSTALL_DIR} COMPONENT update)
install(TARGETS kvplatform LIBRARY DESTINATION ${KV_UPDATE_INSTALL_DIR} COMPONENT update)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/make-update DESTINATION ${KV_UPDATE_INSTALL_DIR} COMPONENT update)
