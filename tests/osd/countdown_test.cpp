// The ten-second countdown before the receiver switches off, run step by step
// by the state machine one tick apart: the window is redrawn when its bar
// grows and not on every step, the bar goes on counting under the quick menu,
// and switching off in the menu during the countdown cancels it.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "app/Morvantide.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "osd/OSD.h"
#include "sim/fw_host.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

const char kLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
const char kTexts[] =
    "en_002=off\r\nen_003=on\r\nen_027=Switching off\r\nen_028=Done\r\nen_029=Switch off\r\n"
    "en_030=Stop after this\r\nen_031=Stop now\r\nen_032=File list\r\n";
const dword kBar = 0xFFFF0000;  // the countdown's bar colour

class CountdownTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.WriteFile(kLng, kTexts));
    SimSetOsdLanguage(0);
    ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
    TerminateOSD();
    SetupOSD(50, 50, 0xFFFFFFFF, 0xFFFFFF00, 255);
    SimSetState(STATE_Normal, SUBSTATE_Normal);
    SimSetTick(1000);
    SuppressOSD = 0;
    DoubleClick = 0;
    doStopNext = 0;
    // The run has ended with "switch off when done" set; its end message is up.
    doShutdown = 1;
    UpdateOSD(nullptr, "Done", 0);
    ShowOSD();
    OSDHideTick = 0xFFFFFFFF;
    CurrentState = STATE_Cleanup;
  }
  void TearDown() override {
    TerminateOSD();
    LangUnloadStrings();
    CurrentState = STATE_Idle;
    doShutdown = 0;
  }
  // Columns of the countdown's colour on the window image's bar.
  static int BarWidth() {
    int w = 0;
    dword p = 0;
    while (w < OSD_BAR_W && TAP_Osd_GetPixel(OsdMemRgn, (dword)(OSD_BAR_X + w), OSD_BAR_Y + 2, &p) == 0 &&
           p == kBar)
      w++;
    return w;
  }
};

TEST_F(CountdownTest, RedrawsWhenTheBarGrowsAndGoesOnUnderTheMenu) {
  struct Case {
    const char *name;
    std::vector<dword> keys;  // handed in, in this order, three seconds in
    bool shutdown;            // the receiver is switched off at the end
  };
  const Case kCases[] = {
      {"countdown alone", {}, true},
      {"quick menu opened", {RKEY_Info}, true},
      {"switched off in the menu", {RKEY_Info, RKEY_1}, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    SimResetHost();
    SetUp();
    size_t events = SimFwDeviceEvents().size();
    unsigned syncs = 0;
    int widthAtFive = -1, widthAtEight = -1;
    for (int step = 0; step < 2000 && !SimExitCalled(); step++) {
      if (step == 300) {
        for (dword k : c.keys) MorvantideEventHandler(EVT_KEY, k, 0);
      }
      unsigned before = SimSyncCount();
      MorvantideEventHandler(EVT_IDLE, 0, 0);
      if (CurrentState == STATE_WaitShutdown) syncs += SimSyncCount() - before;
      if (step == 500) widthAtFive = BarWidth();
      if (step == 800) widthAtEight = BarWidth();
      SimAdvanceTicks(1);
    }
    ASSERT_TRUE(SimExitCalled());
    // At most one redraw per percent; a step is a hundredth of a second.
    EXPECT_LE(syncs, 101u);
    std::vector<std::pair<word, dword>> sent = SimFwDeviceEvents();
    EXPECT_EQ(sent.size() - events, c.shutdown ? 1u : 0u);
    if (c.shutdown) {
      EXPECT_GE(syncs, 90u);
      // Five and eight seconds in the bar is at half and four fifths, menu or not.
      EXPECT_NEAR(widthAtFive, OSD_BAR_W * 50 / 100, 4);
      EXPECT_NEAR(widthAtEight, OSD_BAR_W * 80 / 100, 4);
    } else {
      // Cancelled: the end message again, without the countdown's bar.
      EXPECT_EQ(widthAtFive, 0);
    }
    TearDown();
  }
}

}  // namespace
