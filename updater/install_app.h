// CInstallApp: PackSetup's application object. Its InitInstance checks that
// the add-on is installed and older than the update, that the host product
// is one of the known packages, then extracts "Update.cab" from the
// program's own folder into the add-on folder behind the progress dialog,
// and tells the user the outcome. It never writes to the registry.
//
// Thread safety: single-threaded, the program's one thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/ui/afx_app.h"

namespace kv::updater {

class CInstallApp : public kv::ui::CWinApp {
 public:
  CInstallApp() = default;
  ~CInstallApp() override = default;

  // Runs the whole update; always false, which ends the program.
  bool InitInstance() override;
  // 0 when the update was installed, 1 when it was refused or failed.
  int ExitInstance() override;

  // True when the update may be installed (and m_strTargetDir and
  // m_strCabinetPath are set).
  bool CheckUpdateTarget();

  // A string value read through a 260-byte buffer, "" on any failure.
  static std::string ReadRegistryString(kv::registry::RootKey hive, std::string_view sub_key,
                                        std::string_view value_name);

  std::string m_strTargetDir;
  std::string m_strCabinetPath;
  int m_bReady = 0;

 private:
  bool installed_ = false;
};

}  // namespace kv::updater
