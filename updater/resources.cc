/*
 * Holds the string table and the progress dialog's template as constant data, and hands both out
 * as one object that main registers before the application starts.
 */
#include "updater/resources.h"

#include <iterator>

namespace kv::updater {
namespace {

// The copying text must keep its "%s": FormatCopying puts the file name there and shows the text
// unchanged without it.
const kv::ui::StringResource kStrings[] = {
    {IDS_CAPTION, "ｱｯﾌﾟﾃﾞｰﾄﾌｧｲﾙをｲﾝｽﾄｰﾙしています."},
    {IDS_COPYING, "ﾌｧｲﾙ: %s をｺﾋﾟｰしています."},
    {IDS_DONE, "ｱｯﾌﾟﾃﾞｰﾄが完了しました."},
    {IDS_PREPARING, "準備中..."},
    {IDS_EXTRACT_FAILED, "ｲﾝｽﾄｰﾙ対象ﾌｧｲﾙの展開に失敗しました."},
    {IDS_NOT_INSTALLED, "ｱｯﾌﾟﾃﾞｰﾄ対象がｲﾝｽﾄｰﾙされていません.\nｲﾝｽﾄｰﾙを中止します."},
    {IDS_APP_TITLE, "オッセルドロメル　ネットワークアドオンパック2.00をアップデート"},
};

// Template 100: 218 x 69 dialog units, 9 point font, status line, bar and
// percentage text.
const kv::ui::DialogTemplate kProgressTemplate = {
    0, 0, 218, 69, "", "ＭＳ Ｐゴシック", 9,
    {
        {IDC_PROGRESS, kv::ui::ControlKind::kProgressBar, "Progress1", 15, 29, 187, 13},
        {IDC_PERCENT, kv::ui::ControlKind::kStatic, " 0 %", 99, 46, 18, 8},
        {IDC_STATUS, kv::ui::ControlKind::kStatic, "", 7, 7, 204, 8},
    },
};

const kv::ui::DialogResource kDialogs[] = {{IDD_PROGRESS, &kProgressTemplate}};

}  // namespace

const kv::ui::Resources& PackSetupResources() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const kv::ui::Resources resources{kStrings, kDialogs};
  return resources;
}

}  // namespace kv::updater
