// The progress window and its quick menu. Both are drawn into off-screen
// memory regions and copied to visible regions in one go; the window fades in
// and out, the menu slides out from under the window and back.
#include "osd/OSD.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "app/Morvantide.h"
#include "lib/font/font.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "lib/text/text.h"
#include "lib/trace/trace.h"
#include "osd/LangText.h"
#include "platform/boxfile.h"

int OsdX = 50;
int OsdY = 50;
dword TextColor = 0xFFFFFFFF;
dword BarColor = 0xFFFFFF00;
byte Transparency = 255;
word OsdRgn = 0;
word OsdMemRgn = 0;
word MenuRgn = 0;
word MenuMemRgn = 0;
unsigned NrMenuItems = 0;
char MenuParameter[MENU_SLOTS][MENU_TEXT_SIZE];
char MenuValue[MENU_SLOTS][MENU_TEXT_SIZE];

static const word kTransparencyPlane = 2;
static const int kFadeStep = 25;
static const int kSlideStep = 4;

// The menus' standard font of the window's face and size: it has the letters
// of every shipped language, where the platform's font has Latin-1 only.
static const char kUnicodeFontName[] = "Calibri_14.ufnt";
static UCFont UnicodeFont;
// 0: not tried since the window was last terminated, 1: loaded, -1: missing.
static int UnicodeFontState = 0;

int LoadOSDFont(void) {
  if (UnicodeFontState == 0) {
    // A font that is not there is not asked for: the font manager would put
    // its missing-font window over the progress window on every run.
    char boxPath[sizeof FONT_FOLDER + sizeof kUnicodeFontName];
    snprintf(boxPath, sizeof boxPath, "%s%s", FONT_FOLDER, kUnicodeFontName);
    int present = BoxAccess(boxPath, R_OK);
    if (present && FMUC_LoadFontFile(kUnicodeFontName, &UnicodeFont) && UnicodeFont.FileHandle > 0) {
      UnicodeFontState = 1;
    } else {
      FMUC_FreeFontFile(&UnicodeFont);
      UnicodeFontState = -1;
    }
  }
  return UnicodeFontState == 1;
}

// The window's text in its fixed look: UTF-8 as stored in the Unicode font,
// else through the platform's 8-bit Latin font; a text too long for the
// window ends in dots.
static void PutText(word rgn, int x, int y, const char *text) {
  if (LoadOSDFont()) {
    FMUC_PutStringAA(rgn, (dword)x, (dword)y, OSD_CLIP_X, text, TextColor, 0, &UnicodeFont,
                     FM_OVERFLOW_ELLIPSIS_END, FM_ALIGN_LEFT, 1.0f);
    return;
  }
  TAP_Osd_PutS(rgn, (dword)x, (dword)y, OSD_CLIP_X, UTFtoANSI(text), TextColor, 0, 0, FNT_Size_1419, 1,
               ALIGN_LEFT);
}

int OSDTextWidth(const char *text) {
  if (text == nullptr) return 0;
  if (LoadOSDFont()) return (int)FMUC_GetStringWidth(text, &UnicodeFont);
  return TAP_Osd_GetW(UTFtoANSI(text), 0, FNT_Size_1419);
}

// Bytes of the longest start of text that holds whole characters only (a
// character being a valid UTF-8 sequence or else one byte) and at most max bytes.
static size_t WholeCharsWithin(const char *text, size_t max) {
  size_t n = 0;
  while (text[n]) {
    uint8_t len = 1;
    isUTF8Char(text + n, &len);
    if (n + len > max) break;
    n += len;
  }
  return n;
}

// Copies the first chars characters of text (or all of it) into out, which has
// room for them: a cut never falls inside a character.
static void CopyChars(char *out, const char *text, int chars) {
  size_t n = (size_t)(GetUCPos(text, chars) - text);
  memcpy(out, text, n);
  out[n] = '\0';
}

// Creates a region; 0 when the platform has none left.
static word CreateRegion(int x, int y, int w, int h, dword flags) {
  int rgn = TAP_Osd_Create((dword)x, (dword)y, (dword)w, (dword)h, 0, flags);
  return rgn > 0 ? (word)rgn : 0;
}

char *UTFtoANSI(const char *text) {
  static char AnsiText[1024];
  if (text == nullptr) return nullptr;
  // The converter writes at most as many bytes as it reads, so a source cut to
  // 1023 bytes always fits. The cut keeps whole characters: half a character
  // would make the text no longer UTF-8, and it would be drawn unconverted.
  char source[sizeof AnsiText];
  size_t n = WholeCharsWithin(text, sizeof source - 1);
  memcpy(source, text, n);
  source[n] = '\0';
  AnsiText[0] = '\0';
  StrToISO(source, AnsiText);
  AnsiText[sizeof AnsiText - 1] = '\0';
  return AnsiText;
}

void SetupOSD(int x, int y, dword textColor, dword barColor, int transparency) {
  CallTraceEnter("SetupOSD");
  if (x >= 0) OsdX = x;
  if (y >= 0) OsdY = y;
  TextColor = textColor;
  BarColor = barColor;
  if (transparency > 0) Transparency = (byte)(transparency > 255 ? 255 : transparency);
  CallTraceExit();
}

int isOSDVisible(void) {
  CallTraceEnter("isOSDVisible");
  int visible = OsdRgn != 0;
  CallTraceExit();
  return visible;
}

int isMenuVisible(void) {
  CallTraceEnter("isMenuVisible");
  int visible = MenuRgn != 0;
  CallTraceExit();
  return visible;
}

// 1 while the window image holds what UpdateOsdFileInfo drew last.
static int FileInfoDrawn = 0;

void UpdateOSD(const char *line1, const char *line2, int percent) {
  CallTraceEnter("UpdateOSD");
  FileInfoDrawn = 0;
  if (OsdMemRgn == 0) OsdMemRgn = CreateRegion(0, 0, OSD_W, OSD_H, OSD_FLAG_MEMRGN);
  if (OsdMemRgn == 0) {
    CallTraceExit();
    return;
  }
  TAP_Osd_PutGd(OsdMemRgn, 0, 0, &_OSD_back_Gd, false);
  if (line1 && line1[0]) PutText(OsdMemRgn, OSD_TEXT_X, OSD_LINE1_Y, line1);
  if (line2 && line2[0]) PutText(OsdMemRgn, OSD_TEXT_X, OSD_LINE2_Y, line2);
  if (percent != 0) {
    // A percentage outside 0-100 would draw outside the bar's trough.
    int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    int w = OSD_BAR_W * p / 100;
    if (w > 0) TAP_Osd_FillBox(OsdMemRgn, OSD_BAR_X, OSD_BAR_Y, (dword)w, OSD_BAR_H, BarColor);
  }
  if (OsdRgn) {
    TAP_Osd_Copy(OsdMemRgn, OsdRgn, 0, 0, OSD_W, OSD_H, 0, 0, false);
    TAP_Osd_Sync();
  }
  CallTraceExit();
}

void ShowOSD(void) {
  CallTraceEnter("ShowOSD");
  if (OsdRgn == 0 && OsdMemRgn != 0) {
    TAP_ExitNormal();
    TAP_Osd_SetTransparency(kTransparencyPlane, 0);
    OsdRgn = CreateRegion(OsdX, OsdY, OSD_W, OSD_H, 0);
    if (OsdRgn) {
      TAP_Osd_Copy(OsdMemRgn, OsdRgn, 0, 0, OSD_W, OSD_H, 0, 0, false);
      TAP_Osd_Sync();
      for (int v = 0; v < Transparency; v += kFadeStep)
        TAP_Osd_SetTransparency(kTransparencyPlane, (byte)v);
    }
    TAP_Osd_SetTransparency(kTransparencyPlane, Transparency);
    // Without a region there is nothing to hide later, so normal viewing
    // must not stay left.
    if (OsdRgn == 0) TAP_EnterNormal();
  }
  CallTraceExit();
}

void HideOSD(void) {
  CallTraceEnter("HideOSD");
  if (isMenuVisible()) HideMenu();
  if (OsdRgn) {
    for (int v = Transparency; v > 0; v -= kFadeStep)
      TAP_Osd_SetTransparency(kTransparencyPlane, (byte)v);
    TAP_Osd_Delete(OsdRgn);
    OsdRgn = 0;
    TAP_Osd_Sync();
    TAP_Osd_SetTransparency(kTransparencyPlane, 255);
    TAP_EnterNormal();
  }
  CallTraceExit();
}

void TerminateOSD(void) {
  CallTraceEnter("TerminateOSD");
  HideMenu();
  HideOSD();
  if (MenuMemRgn) TAP_Osd_Delete(MenuMemRgn);
  if (OsdMemRgn) TAP_Osd_Delete(OsdMemRgn);
  MenuMemRgn = 0;
  OsdMemRgn = 0;
  FMUC_FreeFontFile(&UnicodeFont);
  UnicodeFontState = 0;
  CallTraceExit();
}

void DrawMenu(void) {
  CallTraceEnter("DrawMenu");
  if (MenuMemRgn == 0) MenuMemRgn = CreateRegion(0, 0, MENU_W, MENU_H, OSD_FLAG_MEMRGN);
  if (MenuMemRgn == 0) {
    CallTraceExit();
    return;
  }
  TAP_Osd_PutGd(MenuMemRgn, 0, 0, &_Menu_back_Gd, false);

  char text[MENU_TEXT_SIZE + 16];
  int w = 0;
  for (unsigned i = 0; i < NrMenuItems; i++) {
    TAP_SPrint(text, "%u: %s ", i + 1, MenuParameter[i]);
    int tw = OSDTextWidth(text);
    if (tw > w) w = tw;
  }
  for (unsigned i = 0; i < NrMenuItems; i++) {
    int y = MENU_LINE_Y + MENU_LINE_STEP * (int)i;
    TAP_SPrint(text, "%u: %s", i + 1, MenuParameter[i]);
    PutText(MenuMemRgn, OSD_TEXT_X, y, text);
    if (MenuValue[i][0]) {
      TAP_SPrint(text, "= %s", MenuValue[i]);
      PutText(MenuMemRgn, OSD_TEXT_X + w, y, text);
    }
  }
  CallTraceExit();
}

void ClearMenu(void) {
  CallTraceEnter("ClearMenu");
  NrMenuItems = 0;
  memset(MenuParameter, 0, sizeof MenuParameter);
  memset(MenuValue, 0, sizeof MenuValue);
  DrawMenu();
  CallTraceExit();
}

// Copies text into a menu slot and widens the menu to that line.
static void SetMenuSlot(char slots[MENU_SLOTS][MENU_TEXT_SIZE], int line, const char *text) {
  if (line < 0 || line >= MENU_SLOTS) return;
  CopyChars(slots[line], text ? text : "", MENU_TEXT_CHARS);
  if ((unsigned)line >= NrMenuItems) NrMenuItems = (unsigned)line + 1;
  DrawMenu();
}

void SetMenuParameter(int line, const char *text) {
  CallTraceEnter("SetMenuParameter");
  SetMenuSlot(MenuParameter, line, text);
  CallTraceExit();
}

void SetMenuValue(int line, const char *text) {
  CallTraceEnter("SetMenuValue");
  SetMenuSlot(MenuValue, line, text);
  CallTraceExit();
}

void ShowMenu(void) {
  CallTraceEnter("ShowMenu");
  if (OsdRgn != 0 && MenuMemRgn != 0) {
    if (MenuRgn == 0) {
      MenuRgn = CreateRegion(OsdX, OsdY + OSD_H, MENU_W, MENU_H, 0);
      for (int n = 1; MenuRgn && n < MENU_H; n += kSlideStep) {
        TAP_Osd_Copy(MenuMemRgn, MenuRgn, 0, (dword)(MENU_H - n), MENU_W, (dword)n, 0, 0, false);
        TAP_Osd_Sync();
      }
    }
    if (MenuRgn) {
      TAP_Osd_Copy(MenuMemRgn, MenuRgn, 0, 0, MENU_W, MENU_H, 0, 0, false);
      TAP_Osd_Sync();
    }
  }
  CallTraceExit();
}

void HideMenu(void) {
  CallTraceEnter("HideMenu");
  if (MenuRgn) {
    for (int n = MENU_H; n > 0; n -= kSlideStep) {
      TAP_Osd_FillBox(MenuRgn, 0, (dword)n, MENU_W, (dword)(MENU_H - n), 0);
      TAP_Osd_Copy(MenuMemRgn, MenuRgn, 0, (dword)(MENU_H - n), MENU_W, (dword)n, 0, 0, false);
      TAP_Osd_Sync();
    }
    TAP_Osd_Delete(MenuRgn);
    MenuRgn = 0;
    TAP_Osd_Sync();
  }
  CallTraceExit();
}

void UpdateOsdFileInfo(int percent, int force) {
  static int LastPercent = 101;
  static char LastLine1[600], LastLine2[4 * OSD_NAME_CHARS + 4];
  if (percent < 0) percent = LastPercent <= 100 ? LastPercent : 0;

  char line1[sizeof LastLine1], line2[sizeof LastLine2];
  line2[0] = '\0';
  if (NrOfFilesToProcess != 0) {
    const char *format = LangGetString(LANG_PROGRESS_RECORDING);
    // The format comes from the user's language file: used only when it takes
    // exactly the two numbers.
    if (!LangFormatIs(format, "dd")) format = "%d / %d";
    snprintf(line1, 512, format, CurrentFileToProcess + 1, NrOfFilesToProcess);
    if (CurrentState == STATE_TrimwellerWait) strcat(line1, " (stripping)");
    const char *slash = strrchr(CurrentFile, '/');
    if (slash) CopyChars(line2, slash + 1, OSD_NAME_CHARS);
  } else {
    snprintf(line1, sizeof line1, "%s", LangGetString(LANG_PROGRESS_NOTHING));
  }
  // A new recording is shown at once, even when the percentage stands still
  // (many small recordings move it by less than one per recording).
  if (!force && FileInfoDrawn && percent == LastPercent && strcmp(line1, LastLine1) == 0 &&
      strcmp(line2, LastLine2) == 0)
    return;
  UpdateOSD(line1, line2, percent);
  LastPercent = percent;
  strcpy(LastLine1, line1);
  strcpy(LastLine2, line2);
  FileInfoDrawn = 1;
}

void FileListShow(void) {
  OSDMenuInitialize(0, 0, 1, 1, PROGRAM_NAME, "Files List");
  OSDMenuButtonAdd(1, 17, nullptr, "Exit");
  FILE *f = BoxFopen("/mnt/hd/tmp/MvtFileListProcess.txt", "r");
  if (f == nullptr) {
    OSDMenuUpdate(0);
    return;
  }
  // Lines before the one being processed are done; a line longer than the
  // buffer is listed in pieces, as it is read. Names are listed as stored:
  // the menu's fonts draw any Unicode character.
  char line[512];
  unsigned index = 0;
  while (BoxFgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') line[len - 1] = '\0';
    if (index >= (unsigned)CurrentFileToProcess) OSDMenuItemAdd(line, "", nullptr, nullptr, 1, 0, 0);
    index++;
  }
  fclose(f);
  OSDMenuUpdate(0);
}

// 1 when every character of the text is in the 8-bit Latin set.
static int IsLatin1(const char *text) {
  while (*text) {
    uint8_t len = 1;
    if (UTF8ToUTF32(text, &len) > 0xFF) return 0;
    text += len ? len : 1;
  }
  return 1;
}

void FitLanguageToOSDFont(const char *LangFile, dword NrStrings, int FallbackLang, const char *AppName) {
  if (LoadOSDFont() || FallbackLang < 0) return;
  for (dword i = 0; i < LangNrStrings; i++) {
    if (IsLatin1(LangGetString(i))) continue;
    // Should the file no longer load, the menu language's texts are better
    // than none.
    if (LangLoadStringsFor(FallbackLang, LangFile, NrStrings, FallbackLang, AppName) == 0)
      LangLoadStrings(LangFile, NrStrings, FallbackLang, AppName);
    return;
  }
}
