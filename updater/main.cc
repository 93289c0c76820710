// PackSetup: brings a new version of the add-on into its folder.
#include "platform/ui/afx_app.h"
#include "updater/install_app.h"
#include "updater/resources.h"

namespace {
kv::updater::CInstallApp theApp;
}  // namespace

int main() {
  kv::ui::AfxSetResources(kv::updater::PackSetupResources());
  return kv::ui::AfxWinMain();  // 0 installed, 1 refused or failed
}
