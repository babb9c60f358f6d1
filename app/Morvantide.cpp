// Start-up, event dispatch and the processing state machine. The firmware calls
// the dispatcher for every event on its own thread; each idle event runs exactly
// one step of the state machine, which walks a run from STATE_Init to STATE_Exit.
// Key events drive the progress window and its quick menu.
#include "app/Morvantide.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/FileList.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/Tools.h"
#include "autodescramble/AutoDescramble.h"
#include "autodescramble/ADFailCheckSub.h"
#include "lib/firmware/firmware.h"
#include "lib/ini/ini.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "lib/path/path.h"
#include "lib/tapcom/tapcom.h"
#include "lib/time/time.h"
#include "lib/trace/trace.h"
#include "nav/MvtSubs.h"
#include "osd/LangText.h"
#include "osd/OSD.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"
#include "recover/RCNRecover.h"
#include "strip/Trimweller.h"

// ---------------------------------------------------------------- program-wide state
dword CurrentState = STATE_Idle;
int SuppressOSD = 0;
int DoubleClick = 0;
dword OSDHideTick = 0;
int doShutdown = 0;
int doStopNext = 0;

int LastState = STATE_Exit;
char CurrentFile[512];
uint8_t CurrentFileFlags = 0;
int CurrentFileToProcess = -1;
int NrOfFilesToProcess = 0;
uint64_t TotalFileSize = 0;
uint64_t FileSizeProcessed = 0;
FILE *fFileList = nullptr;
int DisplayFileSize = 0;
int TrimwellAvail = 0;
char LogString[512];

TYPE_ThreadCommRCN ThreadCommRCN;

// Paths the state machine and start-up use (box paths; mapped before use).
static const char kBusyboxPath[] = "/mnt/hd/ProgramFiles/busybox";
static const char kFindLink[] = "/bin/find";
static const char kProcessList[] = "/mnt/hd/tmp/MvtFileListProcess.txt";

// Key codes of the quick menu and the firmware's normal viewing state.
static const dword kKeyExit = RKEY_Exit;
static const dword kKeyMenu = RKEY_Info;

// ---------------------------------------------------------------- state machine locals
static dword NextUpdate = 0;
static dword StartTick = 0;
static pthread_t ScanThreadID;
static char LastSizeString[24];
static dword StepMainState = 0;
static dword StepSubState = 0;
static int CountdownShown = -1;  // percentage the countdown bar was last drawn at

static const char *const kStateNames[] = {
    "STATE_Idle",         "STATE_Init",       "STATE_RCN",
    "STATE_RCNWaitThread", "STATE_ADFC",       "STATE_BuildFileList",
    "STATE_MvtInit",      "STATE_MvtNextFile", "STATE_MvtWaitForThread",
    "STATE_MoveToAD",     "STATE_TrimwellerInit", "STATE_TrimwellerWait",
    "STATE_MvtDone",      "STATE_Quorrel",    "STATE_ADTimeFrame",
    "STATE_Cleanup",      "STATE_WaitShutdown", "STATE_Exit",
};
static_assert(sizeof kStateNames / sizeof kStateNames[0] == STATE_Exit + 1, "state names");

// 1 while the firmware shows nothing of its own (main state 0, sub-state 31).
static int isNormalViewing(dword mainState, dword subState) {
  return mainState == STATE_Normal && subState == SUBSTATE_Normal;
}

// Logs language string number as a format with one text argument; a string
// whose conversions are not exactly the expected ones (the file is the user's)
// logs the text alone rather than reading arguments that are not there.
static void LogLangFormat(int number, const char *conversions, const char *text) {
  const char *format = LangGetString((dword)number);
  if (LangFormatIs(format, conversions))
    snprintf(LogString, sizeof LogString, format, text);
  else
    snprintf(LogString, sizeof LogString, "%s", text);
  WriteLog(LogString);
}

// Opens the progress window for ticks ticks from now, unless the window is
// suppressed or the firmware shows something of its own.
static void ShowOSDFor(dword now, dword ticks) {
  if (SuppressOSD == 0 && isNormalViewing(StepMainState, StepSubState)) {
    ShowOSD();
    OSDHideTick = now + ticks;
  }
}

// ---------------------------------------------------------------- state actions
// Ends the run at once when the receiver was woken for a planned decrypt run
// (processing now would compete with it); else decides whether the stripping
// tool can be used in this run.
static void State_Init(dword now) {
  (void)now;
  if (QuorrelEnabled && isADTimeFrame()) {
    WriteLog("Within AD time frame. Shutting down.");
    if (SuppressOSD) {
      CurrentState = STATE_Cleanup;
    } else {
      OSDMenuInfoBoxShow(PROGRAM_NAME, LangGetString(LANG_WOKEN_FOR_DESCRAMBLE), 500);
      CurrentState = STATE_ADTimeFrame;
    }
    return;
  }
  TrimwellAvail = (TrimwellEnabled != 0 && hasTrimwell()) ? 1 : 0;
  if (TrimwellAvail) WriteLog("Trimwell is available");
  CurrentState = STATE_RCN;
}

// Starts the recovery of lost recordings in a thread of its own.
static void State_RCN(dword now) {
  (void)now;
  ThreadCommRCN.Reserved0.store(0);
  ThreadCommRCN.Reserved2.store(0);
  NextUpdate = 0;
  // Nearly every launch has nothing to recover; a thread that would only look
  // and end is not started, and the wait state passes on at its next step.
  if (!RCN_HasWork()) {
    ThreadCommRCN.ThreadRunning.store(0);
    CurrentState = STATE_RCNWaitThread;
    return;
  }
  ThreadCommRCN.ThreadRunning.store(1);
  int rc = pthread_create(&ScanThreadID, nullptr, RCN_Recover, nullptr);
  if (rc != 0) {
    ThreadCommRCN.ThreadRunning.store(0);
    snprintf(LogString, sizeof LogString, "  ...failed to create the RCN thread: %s",
             strerror(rc));
    WriteLog(LogString);
    CurrentState = ADFCEnabled ? STATE_ADFC : STATE_BuildFileList;
    return;
  }
  // Never joined: the thread clears its running word as its last action.
  pthread_detach(ScanThreadID);
  CurrentState = STATE_RCNWaitThread;
}

// Waits for the recovery thread to clear its running word.
static void State_RCNWaitThread(dword now) {
  (void)now;
  if (ThreadCommRCN.ThreadRunning.load()) return;
  CurrentState = ADFCEnabled ? STATE_ADFC : STATE_BuildFileList;
}

// One step of the check of earlier auto-descramble results.
static void State_ADFC(dword now) {
  (void)now;
  if (ADFailCheck_StateMachine()) CurrentState = STATE_BuildFileList;
}

// Builds the process list in one step and announces the run.
static void State_BuildFileList(dword now) {
  if (!BuildFileList("/mnt/hd/DataFiles", ScanOnlyTopDir == 0, 0)) {
    CurrentState = QuorrelEnabled ? STATE_Quorrel : STATE_Cleanup;
    return;
  }
  CurrentFileToProcess = 0;
  CurrentFile[0] = '\0';
  UpdateOsdFileInfo(0, 1);
  ShowOSDFor(now, 300);
  CurrentState = STATE_MvtInit;
}

// Opens the process list for reading.
static void State_MvtInit(dword now) {
  (void)now;
  fFileList = BoxFopen(kProcessList, "r");
  // No list is no work; a list that cannot be opened is told. Its recordings
  // keep their marks and are listed again next run.
  if (!fFileList && errno != ENOENT)
    WriteLog("Failed to open the process list: no file is processed in this run");
  CurrentFileToProcess = -1;
  CurrentState = fFileList ? STATE_MvtNextFile : STATE_MvtDone;
}

// Reads the next line of the process list and decides what to do with it.
static void State_MvtNextFile(dword now) {
  (void)now;
  CurrentFileToProcess++;
  if (fFileList == nullptr || BoxFgets(CurrentFile, sizeof CurrentFile, fFileList) == nullptr) {
    if (BoxFerror(fFileList))
      WriteLog("Failed to read the process list: the rest is processed in the next run");
    CurrentState = STATE_MvtDone;
    return;
  }
  if (CurrentFile[0] == '\0' || CurrentFile[0] == '\n') return;
  size_t len = strlen(CurrentFile);
  if (CurrentFile[len - 1] == '\n') CurrentFile[len - 1] = '\0';
  LogLangFormat(LANG_LOG_RECORDING, "s", CurrentFile);
  CurrentFileFlags = (uint8_t)strtoul(CurrentFile, nullptr, 16);
  len = strlen(CurrentFile);
  memmove(CurrentFile, CurrentFile + (len < 3 ? len : 3), (len < 3 ? 0 : len - 3) + 1);
  // The window names the recording now being worked on, whatever the bar says.
  UpdateOsdFileInfo(-1, 0);
  // A recording in use is skipped for this run, not retried.
  if (isPlayback(CurrentFile)) {
    WriteLog("  ...file is currently playing");
    return;
  }
  if (isRecording(CurrentFile)) {
    WriteLog("  ...file is currently recording");
    return;
  }
  if (CurrentFileFlags & DoADMove) {
    CurrentState = STATE_MoveToAD;
    return;
  }
  if (CurrentFileFlags & (DoQuorrelScan | DoNavScan)) {
    // On failure the line is done with (the strip must follow the scan).
    DisplayFileSize = 1;
    StartTick = TAP_GetTick();
    if (StartNavThread(CurrentFile, &ScanThreadID)) {
      NextUpdate = 0;
      CurrentState = STATE_MvtWaitForThread;
    }
    return;
  }
  if (CurrentFileFlags & DoStrip) CurrentState = STATE_TrimwellerInit;
}

// Watches the nav job until its thread clears ThreadRunning.
static void State_MvtWaitForThread(dword now) {
  NavJobProgress(now, &DisplayFileSize, &NextUpdate, LastSizeString, TotalFileSize,
                 FileSizeProcessed);
  if (ThreadCommMvt.ThreadRunning.load()) return;
  // An encrypted recording is not stripped.
  int crypted = FinishNavJob(CurrentFile, now, StartTick, &FileSizeProcessed);
  CurrentState = (!crypted && (CurrentFileFlags & DoStrip)) ? STATE_TrimwellerInit : STATE_MvtNextFile;
  if (doStopNext) CurrentState = STATE_MvtDone;
}

// Moves a recording flagged for auto-descrambling without scanning it.
static void State_MoveToAD(dword now) {
  (void)now;
  WriteLog("  ...moving to AutoDescramble.");
  // The flag travels with the .inf, so it is set before the move; a recording
  // that stays loses it again and is moved by the next run, as is one whose
  // header could not take the flag (told).
  int marked = SetMvtScannedFlag(CurrentFile);
  if (QuorrelEnabled && (!marked || !MoveToAutoDescramble(CurrentFile)))
    ClearMvtScannedFlag(CurrentFile);
  CurrentState = STATE_MvtNextFile;
}

// Starts the stripping tool on a recording flagged for it. A tool that cannot
// be started leaves the recording as it is.
static void State_TrimwellerInit(dword now) {
  (void)now;
  CurrentState = STATE_MvtNextFile;
  if (!(CurrentFileFlags & DoStrip)) return;
  snprintf(LogString, sizeof LogString, "  ...Stripping (filler%s%s%s)",
           TrimwellStripEPG ? ", EPG" : "", TrimwellStripTeletext ? ", TTX" : "",
           TrimwellKeepSubtitles ? ", subtitle->.srt" : "");
  WriteLog(LogString);
  if (Trimweller_Launch(CurrentFile, TrimwellStripEPG, TrimwellStripTeletext,
                        TrimwellKeepSubtitles)) {
    NextUpdate = 0;
    CurrentState = STATE_TrimwellerWait;
  }
}

// Polls the stripping tool and shows its progress; at its end the stripped
// recording replaces the source.
static void State_TrimwellerWait(dword now) {
  int percent = 0;
  if (!Trimweller_WaitFinished(&percent)) {
    if (NextUpdate < now) {
      UpdateOsdFileInfo(percent < 0 ? 0 : percent > 100 ? 100 : percent, 0);
      NextUpdate = now + 20;
    }
    return;
  }
  Trimweller_Finish(0);
  // "Stop after this recording" holds for a recording that was only stripped, too.
  CurrentState = doStopNext ? STATE_MvtDone : STATE_MvtNextFile;
}

// Closes the process list.
static void State_MvtDone(dword now) {
  (void)now;
  if (fFileList) fclose(fFileList);
  fFileList = nullptr;
  CurrentState = QuorrelEnabled ? STATE_Quorrel : STATE_Cleanup;
}

// Plans the auto-descramble window.
static void State_Quorrel(dword now) {
  (void)now;
  if (!ADCreateTimer(AutoDescrambleTimeStart, AutoDescrambleTimeEnd, QuorrelEnabled))
    WriteLog("Failed to set the AD timer");
  CurrentState = STATE_Cleanup;
}

// Lets the information box of the auto-descramble window run its course.
static void State_ADTimeFrame(dword now) {
  (void)now;
  OSDMenuEvent(nullptr, nullptr, nullptr);
  if (!OSDMenuInfoBoxIsVisible()) CurrentState = STATE_Cleanup;
}

// Stops a running nav job and shows the end message.
static void State_Cleanup(dword now) {
  if (OSDMenuIsVisible()) OSDMenuDestroy();
  // A request to end may arrive while a notice is up (the box before an
  // auto-descramble window): it goes with the run instead of staying beside
  // the end message.
  if (OSDMenuInfoBoxIsVisible()) OSDMenuInfoBoxDestroy();
  StopNavThread();
  // Every way of ending a run comes here; a stripping tool left running would
  // outlive the program and leave its half-made output for the next run.
  Trimweller_Cancel();
  if (doShutdown) {
    SetupOSD(-1, -1, (dword)-1, 0xFFFF0000, -1);
    UpdateOSD(nullptr, LangGetString(LANG_END_SWITCHING_OFF), 0);
    CountdownShown = 0;
    ShowOSDFor(now, 1000);
    CurrentState = STATE_WaitShutdown;
  } else {
    UpdateOSD(nullptr, LangGetString(LANG_END_DONE), 0);
    ShowOSDFor(now, 300);
    CurrentState = STATE_Exit;
  }
}

// Counts down the ten seconds before switching off; the bar fills meanwhile,
// redrawn only when it grows (a step is far shorter than one percent).
static void State_WaitShutdown(dword now) {
  if (!isOSDVisible()) {
    WriteLog("Shutting down");
    CurrentState = STATE_Exit;
    return;
  }
  int percent = 100 - (int)((OSDHideTick - now) / 10);
  if (percent < 0) percent = 0;
  if (percent == CountdownShown) return;
  UpdateOSD(nullptr, LangGetString(LANG_END_SWITCHING_OFF), percent);
  CountdownShown = percent;
}

// Closes whatever the program still shows and gives the screen back to the
// firmware: nothing of ours may stay on screen, or in its memory, once we are gone.
static void CloseScreens(void) {
  TerminateOSD();
  if (OSDMenuIsVisible()) OSDMenuDestroy();
  if (OSDMenuInfoBoxIsVisible()) OSDMenuInfoBoxDestroy();
  if (kwl_rgn) EndMessageWin();
  OSDMenuFreeStdFonts();
}

// Ends the program once the window has closed.
static void State_Exit(dword now) {
  (void)now;
  // The file list stands in for the window while the user reads it.
  if (isOSDVisible() || OSDMenuIsVisible()) return;
  // A recovery thread has no stop request; unloading the program under it
  // would pull its code away, so the end waits for it to finish.
  if (ThreadCommRCN.ThreadRunning.load()) return;
  WriteLog("-------------------------------");
  CloseScreens();
  if (!CrashCheck_Shutdown(PROGRAM_NAME))
    WriteLog("CrashCheck.ini cannot be read or written: the file is left as it was");
  if (doShutdown) Shutdown(0xEF00);
  TAP_Exit();
}

typedef void (*StateAction)(dword now);
static const StateAction kStateActions[] = {
    nullptr,                 State_Init,           State_RCN,
    State_RCNWaitThread,     State_ADFC,           State_BuildFileList,
    State_MvtInit,           State_MvtNextFile,    State_MvtWaitForThread,
    State_MoveToAD,          State_TrimwellerInit, State_TrimwellerWait,
    State_MvtDone,           State_Quorrel,        State_ADTimeFrame,
    State_Cleanup,           State_WaitShutdown,   State_Exit,
};
static_assert(sizeof kStateActions / sizeof kStateActions[0] == STATE_Exit + 1, "state actions");

void StateMachine(void) {
  dword now = TAP_GetTick();
  TAP_GetState(&StepMainState, &StepSubState);

  if (StateDebug && (int)CurrentState != LastState) {
    if (CurrentState <= STATE_Exit) WriteLog(kStateNames[CurrentState]);
    LastState = (int)CurrentState;
  }

  if (isOSDVisible() && OSDHideTick < now) HideOSD();

  if (CurrentState <= STATE_Exit && kStateActions[CurrentState]) kStateActions[CurrentState](now);
}

// ---------------------------------------------------------------- helpers
int LangFormatIs(const char *format, const char *conversions) {
  if (format == nullptr || conversions == nullptr) return 0;
  const char *want = conversions;
  for (const char *p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    // Flags, width and precision, but no '*' (it would read an argument).
    while (*p && strchr("-+ #0123456789.", *p)) p++;
    if (*p == '\0' || *p != *want) return 0;
    want++;
  }
  return *want == '\0';
}

// ---------------------------------------------------------------- start-up helpers
void CreateSettingsDir(void) {
  HDD_TAP_PushDir();
  HDD_ChangeDir("/ProgramFiles");
  if (!TAP_Hdd_Exist("Settings")) TAP_Hdd_Create("Settings", ATTR_FOLDER);
  HDD_ChangeDir("/ProgramFiles/Settings");
  if (!TAP_Hdd_Exist(PROGRAM_NAME)) TAP_Hdd_Create(PROGRAM_NAME, ATTR_FOLDER);
  HDD_TAP_PopDir();
}

int Checkbusybox(void) {
  char busybox[HOST_PATH_SIZE];
  // Static: checked once, on the firmware's thread, and a quoted path may be long.
  static char quoted[HOST_PATH_QUOTED_SIZE], cmd[HOST_PATH_QUOTED_SIZE + 16];
  if (!BoxPath(kBusyboxPath, busybox, sizeof busybox)) return 0;
  struct stat st;
  if (!BoxStat(kBusyboxPath, &st)) return 0;

  if (BoxPathQuoted(kBusyboxPath, quoted, sizeof quoted)) {
    TAP_SPrint(cmd, "chmod 755 %s", quoted);
    // A failure here shows later: find does not run and the file list says so.
    int rc = BoxSystem(cmd);
    (void)rc;
  }
  // The link points at the mapped busybox, which is the box path itself on the
  // receiver. An existing link is left as it is.
  BoxSymlink(busybox, kFindLink);
  return 1;
}

// ---------------------------------------------------------------- key handling
// Fills the four quick-menu lines from the two switches.
static void FillQuickMenu(void) {
  ClearMenu();
  SetMenuParameter(0, LangGetString(LANG_MENU_SWITCH_OFF));
  SetMenuValue(0, LangGetString(doShutdown ? LANG_SWITCH_ON : LANG_SWITCH_OFF));
  SetMenuParameter(1, LangGetString(LANG_MENU_STOP_AFTER));
  SetMenuValue(1, LangGetString(doStopNext ? LANG_SWITCH_ON : LANG_SWITCH_OFF));
  SetMenuParameter(2, LangGetString(LANG_MENU_STOP_NOW));
  SetMenuParameter(3, LangGetString(LANG_MENU_SHOW_LIST));
}

// Keys while the quick menu is open; every key is consumed.
static void QuickMenuKey(dword key) {
  if (key == (dword)InfoKey || key == kKeyExit) {
    if (CurrentState == STATE_WaitShutdown) {
      doShutdown = 0;
      SetMenuValue(0, LangGetString(LANG_SWITCH_OFF));
      ShowMenu();
      CurrentState = STATE_Cleanup;
    } else {
      HideMenu();
    }
  } else if (key == RKEY_1) {
    doShutdown = !doShutdown;
    SetMenuValue(0, LangGetString(doShutdown ? LANG_SWITCH_ON : LANG_SWITCH_OFF));
    ShowMenu();
    // Switched off during the countdown: the countdown is cancelled, and the
    // clean-up shows the end message again instead of "switching off".
    if (!doShutdown && CurrentState == STATE_WaitShutdown) CurrentState = STATE_Cleanup;
  } else if (key == RKEY_2) {
    doStopNext = !doStopNext;
    SetMenuValue(1, LangGetString(doStopNext ? LANG_SWITCH_ON : LANG_SWITCH_OFF));
    ShowMenu();
  } else if (key == RKEY_3) {
    doShutdown = 0;
    SetMenuValue(0, LangGetString(LANG_SWITCH_OFF));
    ShowMenu();
    WriteLog("Stopped by user");
    CurrentState = STATE_Cleanup;
  } else if (key == RKEY_4) {
    HideMenu();
    HideOSD();
    FileListShow();
  }
}

// Keys while the window is open without the menu. Returns the key to hand back.
static dword WindowKey(dword key) {
  if (key == (dword)InfoKey || key == kKeyExit) {
    if (CurrentState == STATE_WaitShutdown) {
      CurrentState = STATE_Exit;
      doShutdown = 0;
    }
    HideOSD();
    int passOn = DoubleClick && key == kKeyExit;
    DoubleClick = 0;
    return passOn ? key : 0;
  }
  if (key == kKeyMenu) {
    FillQuickMenu();
    ShowMenu();
    DoubleClick = 0;
    // The menu keeps the window open, except during the countdown, which
    // goes on: its bar and text keep telling the truth, and the menu can still
    // cancel it.
    if (CurrentState != STATE_WaitShutdown) OSDHideTick = 0xFFFFFFFF;
    return 0;
  }
  DoubleClick = 0;
  return 0;
}

// Key handling by what is on screen. Returns the key to hand back (0 consumes).
static dword HandleKey(dword key) {
  if (OSDMenuInfoBoxIsVisible()) {
    // A notice takes the keys as it does before start-up: Exit closes it,
    // every other key goes on to the firmware.
    word event = EVT_KEY;
    dword param1 = key, param2 = 0;
    OSDMenuEvent(&event, &param1, &param2);
    return param1;
  }
  if (OSDMenuIsVisible()) {
    // The framework leaves the Exit key to us: it closes the file list and
    // brings the progress window back.
    word event = EVT_KEY;
    dword param1 = key, param2 = 0;
    OSDMenuEvent(&event, &param1, &param2);
    if (param1 == kKeyExit) {
      OSDMenuDestroy();
      SuppressOSD = 0;
      if (CurrentState == STATE_Exit) {
        // Opened over the end message: the list was the last thing the run
        // waited for. The end message comes back for its usual time and the
        // run then ends by itself, as it would have without the list.
        UpdateOSD(nullptr, LangGetString(doShutdown ? LANG_END_SWITCHING_OFF : LANG_END_DONE), doShutdown ? 100 : 0);
        ShowOSD();
        OSDHideTick = TAP_GetTick() + 300;
      } else {
        OSDHideTick = 0xFFFFFFFF;
        ShowOSD();
      }
    }
    return 0;
  }
  if (!isOSDVisible()) {
    if (key != (dword)InfoKey) return key;
    dword mainState = 0, subState = 0;
    TAP_GetState(&mainState, &subState);
    if (!isNormalViewing(mainState, subState)) return key;
    DoubleClick = 1;
    OSDHideTick = 0xFFFFFFFF;
    SuppressOSD = 0;
    ShowOSD();
    return 0;
  }
  if (isMenuVisible()) {
    QuickMenuKey(key);
    return 0;
  }
  return WindowKey(key);
}

dword MorvantideEventHandler(word event, dword param1, dword param2) {
  static int DoNotReenter = 0;
  static int TAPCOMTerminate = 0;
  (void)param2;

  if (event == EVT_KEY) {
    ThreadCommMvt.PauseUntilTick.store(TAP_GetTick() + 1000);
  } else if (event == EVT_IDLE) {
    dword pause = ThreadCommMvt.PauseUntilTick.load();
    if (pause != 0 && pause < TAP_GetTick()) ThreadCommMvt.PauseUntilTick.store(0);
  } else if (event == EVT_TAPCOM) {
    // A record that is not for us, or of a version we do not speak, carries no
    // service; it is left as the channel set it.
    const dword kNoService = 0xFFFFFFFF;
    dword serviceID = kNoService;
    TAPCOM_Channel channel = TAPCOM_GetChannel(param1, nullptr, &serviceID, nullptr, nullptr);
    if (channel && serviceID != kNoService) {
      if (serviceID != 0) {
        TAPCOM_Reject(channel);
      } else {
        TAPCOM_Finish(channel, 0);
        WriteLog("Shutdown request via TAPCOM. Terminating");
        TAPCOMTerminate = 1;
      }
    }
  }

  if (DoNotReenter) return 0;
  DoNotReenter = 1;

  if (TAPCOMTerminate) {
    TAPCOMTerminate = 0;
    CurrentState = STATE_Cleanup;
  }

  // Before start-up has succeeded only an information box can be on screen.
  if (CurrentState == STATE_Idle) {
    OSDMenuEvent(&event, &param1, &param2);
    DoNotReenter = 0;
    return param1;
  }

  if (event == EVT_STOP && param1 < 2) {
    WriteLog("Shutdown request from user or firmware. Terminating");
    Trimweller_Cancel();
    CurrentState = STATE_Cleanup;
    StateMachine();
  } else if (event == EVT_KEY && (param1 & RKEY_FLAG_MASK) == 0) {
    param1 = HandleKey(param1);
  } else if (event == EVT_IDLE) {
    StateMachine();
  }

  DoNotReenter = 0;
  return param1;
}

// ---------------------------------------------------------------- start-up
int MorvantideMain(void) {
  KWLibTAPID = MORVANTIDE_TAP_ID;
  CallTraceInit();
  CallTraceEnable(0);
  // LogMutex is initialised statically, before the first line can be written.
  CreateSettingsDir();
  WriteLog("Launching " PROGRAM_NAME " " PROGRAM_VERSION);

  if (LangLoadStrings("Morvantide.lng", LANG_TEXT_COUNT, 0, PROGRAM_NAME) == 0) {
    WriteLog("Language file is missing!");
    // The firmware goes on delivering events meanwhile; the dispatcher hands
    // them to the box, which closes after its timeout or on the Exit key.
    char text[512];
    TAP_SPrint(text, "Language file '%s' not found!", "Morvantide.lng");
    OSDMenuInfoBoxShow(PROGRAM_NAME " " PROGRAM_VERSION, text, 500);
    while (OSDMenuInfoBoxIsVisible()) TAP_SystemProc();
    OSDMenuInfoBoxDestroy();
    return 0;
  }

  SuppressOSD = (GetUptime() < 6000 || HDD_TAP_StartedByTAP()) ? 1 : 0;
  LoadINI();
  if (QuorrelEnabled == 2) LoadCaskwardenINI();

  dword sysId = TAP_GetSystemId();
  TAP_SPrint(LogString, "SysID=%d(%s), Firmware=0x%4.4x", (int)sysId,
             GetToppyString((word)(sysId & 0xFFFF)), (unsigned)TAP_GetVersion());
  WriteLog(LogString);

  if (!Checkbusybox()) {
    WriteLog("busybox is missing!");
    return 0;
  }

  if (QuorrelEnabled) {
    WriteLog(QuorrelEnabled == 2 ? "Caskwarden mode enabled." : "Quorrel mode enabled.");
    HDD_TAP_PushDir();
    if (INILocateFile("FirmwareTMS.dat", nullptr) == INILOCATION_NotFound) {
      WriteLog("'FirmwareTMS.dat' not found. Quorrel disabled.");
      QuorrelEnabled = 0;
    }
    if (KeepOriginEnabled) WriteLog("KeepOrigin mode enabled.");
    HDD_ChangeDir("/DataFiles");
    if (!TAP_Hdd_Exist("AutoDescramble")) {
      if (TAP_Hdd_Create("AutoDescramble", ATTR_FOLDER) == 0 &&
          BoxIsRealFolder("/mnt/hd/DataFiles/AutoDescramble"))
        WriteLog("AutoDescramble folder has been created");
      else
        WriteLog("AutoDescramble folder cannot be created: no recording is moved there in this run");
    }
    HDD_TAP_PopDir();
    TAP_SPrint(LogString, "AutoDescrambleTimeStart = %2.2d%2.2d",
               (int)(AutoDescrambleTimeStart >> 8), (int)(AutoDescrambleTimeStart & 0xFF));
    WriteLog(LogString);
    TAP_SPrint(LogString, "AutoDescrambleTimeEnd   = %2.2d%2.2d",
               (int)(AutoDescrambleTimeEnd >> 8), (int)(AutoDescrambleTimeEnd & 0xFF));
    WriteLog(LogString);
  }
  if (ADFCEnabled) WriteLog("ADFC enabled.");
  if (SuppressOSD) WriteLog("OSD will be suppressed");
  // Before anything is shown: without the Unicode font the texts must be ones
  // the receiver's Latin font can draw.
  FitLanguageToOSDFont("Morvantide.lng", LANG_TEXT_COUNT, 0, PROGRAM_NAME);

  CurrentState = STATE_Init;
  return 1;
}
