/*
 * Turns the events a control fires into lines of text in one shared log, gEventLog, which tests
 * read back. AttachRecorders looks up a handler for each declaration through RecorderFor and
 * attaches it to the instance; when the host later calls that handler, it formats its arguments
 * with Show and appends one line through Record. The cancel and new-window handlers also return
 * answers that the test has put in the log beforehand.
 */
#include "tests/htmlviewer/control/event_recorder.h"

#include "testhost/testhost.h"

namespace controltest {

EventLog gEventLog;

// Replaces the whole log, so cancelURLs, cancelAnswer and newWindowAnswer are reset too; set them
// after this call.
void EventLog::Clear(VORNcontrolInstanceStruct* instance) {
    *this = EventLog();
    // Must follow the reset, which would overwrite it.
    recorded = instance;
}

std::string Show(VORNstringStruct* s) { return s ? testhost::StringPool::Bytes(s) : "<nil>"; }

namespace {

void Record(VORNcontrolInstanceStruct* instance, const std::string& line) {
    // An event from another instance is kept but marked, for example "(other instance)
    // StateChanged", so it cannot match an expected line.
    gEventLog.events.push_back(instance == gEventLog.recorded ? line : "(other instance) " + line);
}

void OnBegin(VORNcontrolInstanceStruct* i, VORNstringStruct* url) { Record(i, "DocumentBegin " + Show(url)); }
void OnComplete(VORNcontrolInstanceStruct* i, VORNstringStruct* url) { Record(i, "DocumentComplete " + Show(url)); }
void OnTitle(VORNcontrolInstanceStruct* i, VORNstringStruct* title) { Record(i, "TitleChanged " + Show(title)); }
void OnProgress(VORNcontrolInstanceStruct* i, VORNstringStruct* url, int percent) {
    Record(i, "Progress " + Show(url) + " " + std::to_string(percent));
}
void OnStatus(VORNcontrolInstanceStruct* i, VORNstringStruct* status) { Record(i, "StatusChanged " + Show(status)); }
void OnState(VORNcontrolInstanceStruct* i) { Record(i, "StateChanged"); }
void OnError(VORNcontrolInstanceStruct* i, int number, VORNstringStruct* message) {
    Record(i, "Error " + std::to_string(number) + " " + Show(message));
}
void OnSecurity(VORNcontrolInstanceStruct* i, unsigned char secure) {
    Record(i, std::string("SecurityChanged ") + (secure ? "1" : "0"));
}
unsigned int OnCancel(VORNcontrolInstanceStruct* i, VORNstringStruct* url) {
    Record(i, "CancelLoad " + Show(url));
    // The lookup uses the shown text, so a null URL matches the entry "<nil>". URLs not listed get
    // 0.
    return gEventLog.cancelURLs.count(Show(url)) ? gEventLog.cancelAnswer : 0;
}
VORNcontrolInstanceStruct* OnNewWindow(VORNcontrolInstanceStruct* i) {
    Record(i, "NewWindow");
    return gEventLog.newWindowAnswer;
}

}  // namespace

// The match is exact, spaces included; an unknown declaration gives null.
void* RecorderFor(const std::string& declaration) {
    const struct {
        const char* declaration;
        void* routine;
    } recorders[] = {
        {events::kBegin, reinterpret_cast<void*>(&OnBegin)},
        {events::kComplete, reinterpret_cast<void*>(&OnComplete)},
        {events::kTitle, reinterpret_cast<void*>(&OnTitle)},
        {events::kProgress, reinterpret_cast<void*>(&OnProgress)},
        {events::kStatus, reinterpret_cast<void*>(&OnStatus)},
        {events::kState, reinterpret_cast<void*>(&OnState)},
        {events::kError, reinterpret_cast<void*>(&OnError)},
        {events::kSecurity, reinterpret_cast<void*>(&OnSecurity)},
        {events::kCancel, reinterpret_cast<void*>(&OnCancel)},
        {events::kNewWindow, reinterpret_cast<void*>(&OnNewWindow)},
    };
    for (const auto& r : recorders)
        if (declaration == r.declaration) return r.routine;
    return nullptr;
}

std::string AttachRecorders(VORNcontrolInstanceStruct* instance, const std::vector<const char*>& declarations) {
    // Set before attaching, so events fired from then on count as this instance's. Earlier lines
    // stay in the log.
    gEventLog.recorded = instance;
    std::string failed;
    for (const char* declaration : declarations) {
        void* routine = RecorderFor(declaration);
        // A failure does not stop the loop; the result lists the failed declarations separated by
        // ", " and is empty when all were attached.
        if (!routine || !testhost::Host::Get().Controls().AttachHandler(instance, declaration, routine))
            failed += std::string(failed.empty() ? "" : ", ") + declaration;
    }
    return failed;
}

}  // namespace controltest
