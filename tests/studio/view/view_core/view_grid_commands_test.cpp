// The view's grid commands: Show Grid and Show Working Group Grid show the
// grid in their frame (or hide it there), Snap to Grid turns snapping on and
// off, and none of them does anything while a simulation runs; the update
// handlers say so, as the View menu and the grid bar show it.
#include <utility>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/tool_mode.h"
#include "view_fixture.h"

namespace {

std::pair<bool, bool> StateOf(CVrmlView* view, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
  return {ui.m_bEnabled != FALSE, ui.m_nCheck != 0};
}

void Send(CVrmlView* view, UINT id) { EXPECT_TRUE(view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id; }

constexpr UINT kShowGrid = 33133, kShowWorkGrid = 33134, kSnap = 33132;

}  // namespace

TEST_F(ViewTest, GridCommandsShowTheGridInTheirFrameAndSnapWhileNoSimulationRuns) {
  CVrmlView* view = MakeView();
  for (UINT id : {kShowGrid, kShowWorkGrid, kSnap, 33126u}) EXPECT_EQ(StateOf(view, id), std::make_pair(true, false));
  // Show Grid: the global frame, checked; the working group's is not.
  Send(view, kShowGrid);
  EXPECT_EQ(view->m_grid.m_bShowGrid, 1);
  EXPECT_EQ(view->m_grid.m_nThirdSetting, 0);
  EXPECT_EQ(StateOf(view, kShowGrid), std::make_pair(true, true));
  EXPECT_EQ(StateOf(view, kShowWorkGrid), std::make_pair(true, false));
  // The working group's grid takes the shown grid over; asked again, it goes.
  Send(view, kShowWorkGrid);
  EXPECT_EQ(view->m_grid.m_bShowGrid, 1);
  EXPECT_EQ(view->m_grid.m_nThirdSetting, 1);
  EXPECT_EQ(StateOf(view, kShowGrid), std::make_pair(true, false));
  EXPECT_EQ(StateOf(view, kShowWorkGrid), std::make_pair(true, true));
  Send(view, kShowWorkGrid);
  EXPECT_EQ(view->m_grid.m_bShowGrid, 0);
  Send(view, kShowGrid);
  Send(view, kShowGrid);
  EXPECT_EQ(view->m_grid.m_bShowGrid, 0);
  Send(view, kSnap);
  EXPECT_EQ(view->m_grid.m_bSnapToGrid, 1);
  EXPECT_EQ(StateOf(view, kSnap), std::make_pair(true, true));
  Send(view, kSnap);
  EXPECT_EQ(view->m_grid.m_bSnapToGrid, 0);
  // While a simulation runs they are disabled and change nothing.
  g_nSimulationState = 1;
  for (UINT id : {kShowGrid, kShowWorkGrid, kSnap}) {
    EXPECT_EQ(StateOf(view, id), std::make_pair(false, false));
    Send(view, id);
  }
  g_nSimulationState = 0;
  EXPECT_EQ(view->m_grid.m_bShowGrid, 0);
  EXPECT_EQ(view->m_grid.m_bSnapToGrid, 0);
}

TEST_F(ViewTest, AShownGridIsDrawnInTheNextFrame) {
  CVrmlView* view = MakeView(64, 48);
  view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
  AddBox(1, 1, 1);
  view->SetFrontView();
  view->ZoomToFit(nullptr);
  view->DrawScene(nullptr, 0);
  const auto before = Frame(view);
  Send(view, kShowGrid);
  view->DrawScene(nullptr, 0);
  const auto after = Frame(view);
  EXPECT_NE(before, after);
}
