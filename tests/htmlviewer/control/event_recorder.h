// Handlers for every event of the viewer control that write one line an event to a shared
// log, so that a test reads what its control raised, in order.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/records.h"

namespace controltest {

// What the recording handlers saw and how they answer. Lines: "DocumentBegin <url>",
// "DocumentComplete <url>", "TitleChanged <title>", "Progress <url> <percent>",
// "StatusChanged <status>", "StateChanged", "Error <number> <message>",
// "SecurityChanged <0|1>", "CancelLoad <url>", "NewWindow". A nil string shows as <nil>; a
// handler called for another instance than `recorded` starts its line with "(other instance) ".
struct EventLog {
    std::vector<std::string> events;
    VORNcontrolInstanceStruct* recorded = nullptr;
    std::set<std::string> cancelURLs;                    // CancelLoad answers `cancelAnswer` for these
    unsigned int cancelAnswer = 1;                       // and 0 for the others
    VORNcontrolInstanceStruct* newWindowAnswer = nullptr;   // what NewWindow returns

    // Empty log, default answers, recording `instance`.
    void Clear(VORNcontrolInstanceStruct* instance = nullptr);
};
extern EventLog gEventLog;

// The event declarations the recorders answer, as the control declares them.
namespace events {
constexpr const char* kBegin = "DocumentBegin(url as String)";
constexpr const char* kComplete = "DocumentComplete(url as String )";
constexpr const char* kTitle = "TitleChanged(title as String)";
constexpr const char* kProgress = "DocumentProgressChanged(URL as String, percentage as Integer)";
constexpr const char* kStatus = "StatusChanged(newStatus as String )";
constexpr const char* kState = "StateChanged()";
constexpr const char* kError = "Error(errorNumber as Integer, errorMessage as String )";
constexpr const char* kSecurity = "SecurityChanged( isSecure as Boolean )";
constexpr const char* kCancel = "CancelLoad( URL as String ) as Boolean";
constexpr const char* kNewWindow = "NewWindow() as Object";
}  // namespace events

// A host string as the log shows it: its bytes, or <nil>.
std::string Show(VORNstringStruct* s);

// The recording handler of the event with that declaration; null for an unknown one.
void* RecorderFor(const std::string& declaration);

// Attaches the recorder of each named event to `instance` and records that instance. Gives
// the declarations that could not be attached, "" when all were.
std::string AttachRecorders(VORNcontrolInstanceStruct* instance, const std::vector<const char*>& declarations);

}  // namespace controltest
