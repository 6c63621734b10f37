// The common controls that the editor's templates name are initialized once,
// before the first dialog: wine registers their classes when comctl32 loads,
// so only the call itself can be seen here. A program of its own, since the
// library initializes once per process.
#include <gtest/gtest.h>

#include <vector>

#include "BaseWindow.h"
#include "TemplateBuilder.h"
#include "TestDialogWin.h"

namespace {

using testhost::TestDialog;
using TOVwin::BaseWindow;

std::vector<DWORD> requested;
std::vector<BOOL> answers;  // what the recorder answers, in turn

BOOL WINAPI recordingInit(const INITCOMMONCONTROLSEX* classes) {
    requested.push_back(classes && classes->dwSize == sizeof *classes ? classes->dwICC : 0);
    const BOOL answer = answers.empty() ? TRUE : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer && InitCommonControlsEx(classes);
}

TEST(CommonControlsTest, InitializedOnceBeforeTheFirstDialog) {
    BaseWindow::initControlsFunction = recordingInit;
    answers = {FALSE, TRUE};
    testhost::TemplateBuilder t;
    t.plainHeader(WS_POPUP, 0, 1, 0, 0, 120, 80).u16(0).u16(0).u16(0);
    t.plainItem(WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 100, 60, 1004).text(u"SysListView32").u16(0).u16(0);
    const DWORD wanted = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS;
    // A failed initialization is tried again at the next dialog, then never.
    const size_t callsAfter[] = {1, 2, 2, 2};
    for (size_t expected : callsAfter) {
        SCOPED_TRACE(expected);
        TestDialog dialog(t.bytes);
        EXPECT_EQ(dialog.create(nullptr, nullptr, BaseWindow::modelessMode), 0);
        EXPECT_NE(GetDlgItem(dialog.getHwnd(), 1004), nullptr) << "the list view exists";
        ASSERT_EQ(requested.size(), expected);
        EXPECT_EQ(requested.back(), wanted);
    }
}

}  // namespace
