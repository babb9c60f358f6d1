// Numbers of the language file's strings (data/Morvantide.lng) that the
// program shows or logs. The file holds LANG_TEXT_COUNT strings, 0 to 41; the
// numbers not named here keep plain texts of their kind and are not shown.
#pragma once

constexpr int LANG_TEXT_COUNT = 42;  // strings loaded at start
static_assert(LANG_TEXT_COUNT == 42, "the language file holds 42 strings");

// Values of a quick-menu switch.
constexpr int LANG_SWITCH_OFF = 2;
constexpr int LANG_SWITCH_ON = 3;
// Progress window: "recording %d of %d" (two %d, in this order), and its
// caption when there is nothing to do.
constexpr int LANG_PROGRESS_RECORDING = 23;
constexpr int LANG_PROGRESS_NOTHING = 24;
// Information box: the receiver was woken for an auto-descramble run.
constexpr int LANG_WOKEN_FOR_DESCRAMBLE = 25;
// Log line of each recording of the list (one %s).
constexpr int LANG_LOG_RECORDING = 26;
// End messages: before the receiver switches off, and without switching off.
constexpr int LANG_END_SWITCHING_OFF = 27;
constexpr int LANG_END_DONE = 28;
// Quick-menu captions: switch off when done, stop after this recording, stop
// now, show the recordings still to do.
constexpr int LANG_MENU_SWITCH_OFF = 29;
constexpr int LANG_MENU_STOP_AFTER = 30;
constexpr int LANG_MENU_STOP_NOW = 31;
constexpr int LANG_MENU_SHOW_LIST = 32;
static_assert(LANG_MENU_SHOW_LIST < LANG_TEXT_COUNT, "every named string is loaded");
