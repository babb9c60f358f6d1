// Rebuilds a missing ".inf" of a recording from its transport stream: the PMT
// gives service id, PIDs and stream types, the running event of the EIT
// present/following table gives the EPG fields, the PCR the duration.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// Reads at most 30000 packets at the start, 300000 from the middle and 30000
// at the end of RecPath (a box path) and writes RecPath + ".inf" (2128 bytes,
// satellite layout). 1 when the file was written; 0 for a null/empty path
// (nothing logged), a recording of fewer than 30000 packets, no PMT, or a
// failed read, allocation or write (a partly written file is removed).
int FixInfFile(const char *RecPath);
// 1 when the last FixInfFile failed for a reason that may pass by the next
// run (the recording could not be opened or read, memory was short, the
// header could not be written); 0 after a success or a stream that cannot
// give a header.
int FixInfFileMayRetry(void);

// Parses a PMT unit (UnitLength bytes, as the assembler publishes it for the
// PMT PID: pointer field first for PIDs from 0x20 on, the section itself for
// lower PIDs) into the header image: service id, PCR PID, the first video and
// the first audio stream; a video stream also makes the service TV. PMTPID is
// read from the image for the log line. Nothing is read beyond the unit or the
// section, however its length fields lie.
void AnalyzePMT(const byte *Unit, int32_t UnitLength, byte *Image);

// Fills the event fields of the image from the first running event with a
// short event descriptor in one EIT section (Length bytes from the table id).
// 1 when filled; 0 for another table, another service, no such event, or a
// section too short. Name and description are converted to UTF-8 separately;
// the name's byte length goes to EventNameLength; both fit EventText, the
// description (then the name) cut at a character boundary.
int AnalyseEIT(const byte *Section, int32_t Length, word ServiceID, byte *Image);
