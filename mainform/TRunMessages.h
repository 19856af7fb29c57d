// TRunMessages: what the main window says of a generation run, in its language.
//
// The window shows these in its alerts: why a run wrote nothing (a source or target it cannot
// use, another run at work), and what a finished run could not read or write, the first of
// each named. The usual reasons read in the window's language; any other keeps the system's.
#pragma once

#include "mainform/TRunHost.h"
#include "platform/support/BString.h"

// Why a file or folder could not be used, in the window's language: the usual reasons have
// texts of their own, any other keeps the system's text.
const char* murvatek_reason(status_t status, bool english);

// Whether the source names a folder a run can list, and if not, why.
status_t source_status(const char* path);

// Why a run wrote nothing, with the folder and the reason on a line of their own.
BString refusal_text(TRunRefusal refusal, const BString& path, status_t status, bool english);

// What a finished run could not do, each kind with its first one named; "" when all went well.
BString end_of_run_text(const TRunReport& report, bool english);
