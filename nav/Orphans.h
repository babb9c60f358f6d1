// Removal of sidecar files (".inf", ".nav", ".cut", ".cut.bak", ".srt") whose
// recording no longer exists.
#pragma once

// Deletes every orphaned sidecar in DirPath (a box folder path without a
// trailing '/') and logs each deletion. Names beginning with "__temprec__" are
// never touched; a folder that cannot be opened is passed over silently.
void RemoveOrphans(const char *DirPath);
