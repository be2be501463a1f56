// The message box and minimised-window query that other threads may call.
#include <gtest/gtest.h>

#include <QWidget>

#include <thread>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

// Calls IsIconic and MessageBoxA on a std::thread and joins it at once, so the interface thread
// handles no events meanwhile and a call that waited for it would hang the test.
TEST(ThreadServices, IsIconicFollowsTheWindowFromAnyThread) {
  AfxEnsureUiApplication();
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 80, 60, nullptr));
  HWND hWnd = window.GetSafeHwnd();
  auto fromWorker = [hWnd] {
    BOOL result = FALSE;
    std::thread worker([&] { result = IsIconic(hWnd); });
    worker.join();
    return result;
  };
  EXPECT_FALSE(fromWorker());
  window.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hWnd));
  EXPECT_TRUE(fromWorker());
  window.ShowWindow(SW_RESTORE);
  EXPECT_FALSE(fromWorker());
  EXPECT_FALSE(IsIconic(nullptr));
}

TEST(ThreadServices, MessageBoxFromAnotherThreadDoesNotWait) {
  CTestResponder responder;
  responder.AnswerMessageBox(IDOK);
  int answer = 0;
  std::thread worker([&] {
    answer = MessageBoxA(nullptr, "Unknown error in rendering system thread", "Zorv - Fatal Error",
                         MB_OK | MB_ICONWARNING);
  });
  worker.join();
  // This IDOK is not the responder's answer, since no box has been shown yet: the call returned
  // without waiting for one.
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(responder.MessageBoxes().empty());  // not shown yet
  // Handling events on the interface thread is what finally shows the box that the worker asked
  // for, with its text intact after the worker has ended.
  AfxPumpEvents();
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_STREQ(responder.MessageBoxes()[0].text, "Unknown error in rendering system thread");
  // On the interface thread the box is shown at once.
  responder.AnswerMessageBox(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Zorv", MB_YESNO), IDNO);
}
