// Control of the stripping tool "Trimwell": one child process at a time, started
// for one recording, watched without blocking through its exit status and a
// pipe of six-byte progress records, and, on success, its output put in the
// recording's place together with the side files.
#pragma once

// ---------------------------------------------------------------- job state
extern char TW_OrigDir[512];    // folder of the recording (box path)
extern char TW_OutDir[512];     // folder of the tool's output (the same)
extern char TW_OrigName[127];   // file name of the recording
extern char TW_StripName[127];  // "Film_strip.rec" of "Film.rec" ("Film_strip-2.rec" ... when taken)
extern char TW_BakName[127];    // "Film_bak.rec" of "Film.rec"
extern int Trimwell_Pid;        // the running tool; 0 when none runs
extern int Trimwell_Percent;    // last progress reported
extern int Trimwell_Return;     // exit code of the last run; -1 until it exited normally

// ---------------------------------------------------------------- the job
// Starts the tool on the recording at path (box path), writing to the first
// output name none of whose side files exists yet. 1 when it runs; 0 for an
// empty path, a path without '/', names that would not fit their fields, no
// free output name, or when the process cannot be started.
int Trimweller_Launch(const char *path, int stripEPG, int stripTeletext, int keepSubtitles);
// 0 while the tool runs (percent, if given, receives the percentage of the
// last complete progress record; every record the pipe holds is read); 1 when
// it has ended or none was running. Never blocks.
int Trimweller_WaitFinished(int *percent);
// After a successful end (exit status 0 and the output present): when the
// output is a transport stream no larger than the source, the source recording
// is first set aside under TW_BakName (the first "_bak" name none of whose side
// files exists), the output takes the source's names, side files included,
// never replacing a file, and the set-aside source is then deleted (keepBackup
// 0) or kept. A step that fails puts the source back and is logged. Any other
// output is logged and left alone, as a failed run changes no file. Does
// nothing while the tool still runs.
void Trimweller_Finish(int keepBackup);
// Stops a running tool and deletes its partial output with its side files.
void Trimweller_Cancel(void);

// ---------------------------------------------------------------- progress records
// Forgets the percentage (0 again) and the bytes of a partly read record.
void Trimweller_ResetProgress(void);
// Takes count bytes of the tool's progress output (nothing for null bytes or
// a count below 1): they fill the current six-byte record, whose bytes read so
// far are kept from one call to the next; each record completed sets
// Trimwell_Percent to the decimal number it starts with (as atoi reads it),
// so the last complete record counts.
void Trimweller_TakeProgress(const char *bytes, int count);

// ---------------------------------------------------------------- file helpers
// Each works on "folder/name" (box paths) and ignores failing single steps.
// 1 when folder/name exists.
int HDD_Exist2(const char *name, const char *folder);
// Renames folder/from to folder/to, never replacing a file that has the new
// name; withInfNav also the ".inf" and ".nav" files appended to the names,
// withCutSrt also the ".cut" and ".srt" files whose names replace the extension.
// 1 when folder/from itself took the new name; 0 (and no side file touched)
// when it did not.
int HDD_Rename2(const char *from, const char *to, const char *folder, int withInfNav,
                int withCutSrt);
// Removes folder/name; withSideFiles also its ".inf", ".nav" and ".cut",
// withSrt also its ".srt".
void HDD_Delete2(const char *name, const char *folder, int withSideFiles, int withSrt);
// out (512 bytes) = "folder/name" with everything from its last '.' replaced
// by extension (appended when the name has no '.'). 0 when it does not fit.
int GetFileNameFromRec(const char *name, const char *folder, const char *extension, char *out);
