/*
 * Runs the whole update from InitInstance and keeps its outcome for ExitInstance. The add-on
 * folder comes from the registry; earlier runs are recovered there first, then CheckUpdateTarget
 * compares versions and the package code and fills m_strTargetDir and m_strCabinetPath, which
 * ExtractCabinet takes as its arguments. A refused check ends in a message box, before the dialog
 * is created or anything is extracted.
 */
#include "updater/install_app.h"

#include <unistd.h>

#include <cstdint>

#include "platform/text/ascii.h"
#include "platform/version/version.h"
#include "updater/extract.h"
#include "updater/path_rules.h"
#include "updater/progress_dlg.h"
#include "updater/recovery.h"
#include "updater/resources.h"

namespace kv::updater {

namespace {

constexpr char kAddonKey[] = "SOFTWARE\\KAVARI\\Ossel Dromelle\\Network2";
constexpr char kAddonValue[] = "m_Dir";
constexpr char kProductKey[] = "Installer\\Products\\5E0D3C2B1A09F8E7D6C5B4A392817065";
constexpr char kPackageCodeValue[] = "PackageCode";
constexpr const char* kPackageCodes[] = {
    "9F8E7D6C5B4A39281706F5E4D3C2B1A0",
    "1A2B3C4D5E6F70819203A4B5C6D7E8F9",
    "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
};
constexpr char kAddonLibrary[] = "DEZERUON.dll";
constexpr char kControlPointLibrary[] = "ZORCPS_Kavari.dll";
constexpr char kCabinetName[] = "Update.cab";
constexpr uint32_t kRegistryBuffer = 260;
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxDirectory = 255;

// The running program's own file, or "" when it cannot be told or is longer
// than the module path buffer allows.
std::string ModulePath() {
  // readlink cuts a long path silently and adds no NUL. The one byte beyond kMaxPath makes the cut
  // visible: a path of 260 characters is returned, one of 300 fills all 261 bytes and yields "".
  char path[kMaxPath + 1];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) > kMaxPath) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace

std::string CInstallApp::ReadRegistryString(kv::registry::RootKey hive, std::string_view sub_key,
                                            std::string_view value_name) {
  char buffer[kRegistryBuffer];
  uint32_t size = sizeof buffer;
  if (kv::registry::QueryStringValue(hive, sub_key, value_name, buffer, &size) !=
      kv::registry::kErrorSuccess) {
    return std::string();
  }
  return std::string(buffer);  // up to the first NUL
}

bool CInstallApp::CheckUpdateTarget() {
  using kv::registry::RootKey;
  m_strTargetDir = ReadRegistryString(RootKey::kLocalMachine, kAddonKey, kAddonValue);
  if (m_strTargetDir.empty()) return false;

  // Without a version resource on the add-on, neither library is checked.
  if (auto addon = kv::version::ReadVersionResource(m_strTargetDir + kAddonLibrary)) {
    if (addon->fixed.dwFileVersionMS != 0) return false;
    if (addon->fixed.dwFileVersionLS >= 0x0004000B) return false;
    if (auto control = kv::version::ReadVersionResource(m_strTargetDir + kControlPointLibrary)) {
      if (control->fixed.dwFileVersionMS > 0x00010000) return false;
      if (control->fixed.dwFileVersionLS >= 0x00170005) return false;
    }
  }

  std::string package = ReadRegistryString(RootKey::kClassesRoot, kProductKey, kPackageCodeValue);
  if (package.empty()) return false;
  bool known = false;
  for (const char* code : kPackageCodes) known = known || kv::text::EqualsIgnoringAsciiCase(package, code);
  if (!known) return false;

  std::string_view directory = DirectoryPart(m_strTargetDir);
  if (directory.empty() || directory.size() > kMaxDirectory) return false;
  m_strTargetDir = std::string(directory);

  std::string module = ModulePath();
  if (module.empty()) return false;
  m_strCabinetPath = std::string(DirectoryPart(module)) + kCabinetName;

  // Set only after the last check. A refusal further up can leave m_strTargetDir filled, so that
  // member alone does not mean the update may go on.
  m_bReady = 1;
  return true;
}

bool CInstallApp::InitInstance() {
  // An interrupted earlier run is finished or undone, and what earlier runs
  // left is removed, before the checks read the folder.
  std::string folder =
      ReadRegistryString(kv::registry::RootKey::kLocalMachine, kAddonKey, kAddonValue);
  if (!DirectoryPart(folder).empty()) RecoverEarlierRuns(std::string(DirectoryPart(folder)));
  if (!CheckUpdateTarget()) {
    kv::ui::AfxMessageBox(IDS_NOT_INSTALLED);
    return false;
  }
  CProgressDlg dialog;
  m_pMainWnd = &dialog;
  dialog.Create(nullptr);
  if (m_bReady) dialog.SetStatus(kv::ui::AfxLoadString(IDS_PREPARING));
  // The one place that sets installed_; after a refused check it keeps its initial false, and
  // ExitInstance gives 1.
  installed_ = ExtractCabinet(m_strCabinetPath.c_str(), m_strTargetDir.c_str(), &dialog);
  // "Complete" only after an installed update, never after a failure.
  kv::ui::AfxMessageBox(installed_ ? IDS_DONE : IDS_EXTRACT_FAILED);
  dialog.DestroyWindow();
  return false;
}

int CInstallApp::ExitInstance() { return installed_ ? 0 : 1; }

}  // namespace kv::updater
