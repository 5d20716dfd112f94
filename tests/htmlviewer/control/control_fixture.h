// Drives the viewer control through the loaded htmlviewer.so as the host would.
#pragma once

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/records.h"
#include "testhost/checks.h"
#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tests/htmlviewer/control/event_recorder.h"

namespace controltest {

constexpr const char* kControlName = "_HTMLViewerPlugin";

// Loads the plug-in once per process (each test runs in its own process).
inline void LoadViewerPlugin() {
    std::string error;
    ASSERT_NE(testhost::Host::Get().Plugins().Load(HTMLVIEWER_PATH, &error), nullptr) << error;
}

// The per-instance data: viewer pointer, then the backend selector.
inline std::string InstanceData(int32_t backendKind) {
    char bytes[8] = {};
    memcpy(bytes + 4, &backendKind, 4);
    return std::string(bytes, 8);
}

inline void* MethodOf(VORNcontrolInstanceStruct* instance, const char* declaration) {
    return testhost::Host::Get().Controls().Method(instance, declaration);
}

template <class R, class... A>
R CallMethod(VORNcontrolInstanceStruct* instance, const char* declaration, A... args) {
    void* routine = MethodOf(instance, declaration);
    EXPECT_NE(routine, nullptr) << declaration;
    return reinterpret_cast<R (*)(VORNcontrolInstanceStruct*, A...)>(routine)(instance, args...);
}

template <class R, class... A>
R CallSlot(VORNcontrolInstanceStruct* instance, int slot, A... args) {
    void* routine = testhost::Host::Get().Controls().Slot(instance, slot);
    EXPECT_NE(routine, nullptr) << "slot " << slot;
    return reinterpret_cast<R (*)(VORNcontrolInstanceStruct*, A...)>(routine)(instance, args...);
}

// The control's methods as a host program calls them; strings made and given back here.
inline void LoadURL(VORNcontrolInstanceStruct* instance, const std::string& url) {
    VORNstringStruct* s = testhost::Host::Get().Strings().New(url);
    CallMethod<void>(instance, "LoadURL(url as String)", s);
    testhost::Host::Get().Strings().Unlock(s);
}

inline void LoadPage(VORNcontrolInstanceStruct* instance, VORNobjectStruct* file) {
    CallMethod<void>(instance, "LoadPage( file as FolderItem )", reinterpret_cast<VORNfolderItemStruct*>(file));
}

// A null source is the empty string.
inline void LoadSource(VORNcontrolInstanceStruct* instance, const char* source, VORNobjectStruct* baseFile) {
    VORNstringStruct* s = source ? testhost::Host::Get().Strings().New(source) : nullptr;
    CallMethod<void>(instance, "LoadPage( source as String, baseFile as FolderItem )", s,
                     reinterpret_cast<VORNfolderItemStruct*>(baseFile));
    if (s) testhost::Host::Get().Strings().Unlock(s);
}

// A Boolean method such as "_CanGoBack() as Boolean".
inline bool Ask(VORNcontrolInstanceStruct* instance, const char* declaration) {
    return CallMethod<unsigned char>(instance, declaration) != 0;
}

// True when a library whose path contains `fragment` is mapped into this process.
inline bool LibraryMapped(const std::string& fragment) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

// While it lives, a GLib message of level WARNING, CRITICAL or ERROR fails the running test.
class GLibWarningsFail {
public:
    GLibWarningsFail() : previous_(g_log_set_default_handler(&Fail, nullptr)) {}
    ~GLibWarningsFail() { g_log_set_default_handler(previous_, nullptr); }
    GLibWarningsFail(const GLibWarningsFail&) = delete;
    GLibWarningsFail& operator=(const GLibWarningsFail&) = delete;

private:
    static void Fail(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
            ADD_FAILURE() << "GLib message from " << (domain ? domain : "?") << ": " << message;
    }
    GLogFunc previous_;
};

// A test that drives one control instance, instance_, and reads the event log its recorders
// write (one line an event). GLib's warnings fail it.
class ControlFixture : public ::testing::Test {
protected:

    // Host calls made as a program would, each giving back the host values it made.
    void LoadURL(const std::string& url) { controltest::LoadURL(instance_, url); }
    void LoadPage(VORNobjectStruct* file) { controltest::LoadPage(instance_, file); }
    void LoadSource(const char* source, VORNobjectStruct* baseFile) {
        controltest::LoadSource(instance_, source, baseFile);
    }
    bool Can(const char* declaration) { return Ask(instance_, declaration); }
    void Call(const char* declaration) { CallMethod<void>(instance_, declaration); }

    // Where the next event will be recorded: Since(Mark()) taken before a step gives the
    // events of that step.
    size_t Mark() const { return gEventLog.events.size(); }
    // Events since the mark.
    std::vector<std::string> Since(size_t mark) const {
        const std::vector<std::string>& events = gEventLog.events;
        return std::vector<std::string>(events.begin() + static_cast<long>(std::min(mark, events.size())), events.end());
    }

    VORNcontrolInstanceStruct* instance_ = nullptr;

private:
    GLibWarningsFail glibWarnings_;
};

}  // namespace controltest
