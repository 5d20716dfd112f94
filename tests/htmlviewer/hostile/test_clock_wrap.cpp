// The client's waits are measured with the process clock's tick counter, a 32-bit count on
// this platform that wraps. Here the counter (through a link-time wrapper of times()) is set
// to pass a wrap point one second into the wait: the wait must still end after its limit.
#include <signal.h>
#include <sys/times.h>
#include <unistd.h>

#include <atomic>

#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/retrieval.h"
#include "tests/htmlviewer/hostile/measure.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/support/http_server.h"

extern "C" clock_t __real_times(struct tms* buffer);

namespace {

std::atomic<unsigned long> gTickOffset{0};
// While not 0, the counter stands still between calls and each call moves it on this many
// ticks: the waits then take only as long as their polls, and the ticks they saw pass tell
// their limits exactly.
unsigned long gTicksPerCall = 0;
unsigned long gSteppedTicks = 0;
unsigned long gStepCalls = 0;

}  // namespace

// Every times() call of the linked viewer code comes here.
extern "C" clock_t __wrap_times(struct tms* buffer) {
    if (gTicksPerCall) {
        ++gStepCalls;
        gSteppedTicks += gTicksPerCall;
        return static_cast<clock_t>(gSteppedTicks);
    }
    return static_cast<clock_t>(static_cast<unsigned long>(__real_times(buffer)) + gTickOffset);
}

namespace {

using hostile::Stopwatch;
using testsupport::HttpServer;
using testsupport::Reply;

// The counter reads `point` (as an unsigned count) `ticks` from now.
void CounterPasses(unsigned long point, long ticks) {
    gTickOffset = point - static_cast<unsigned long>(__real_times(nullptr)) - static_cast<unsigned long>(ticks);
}

struct WrapPoint {
    const char* label;
    unsigned long point;
} const kWrapPoints[] = {
    {"the counter turns negative", 0x80000000ul},
    {"the counter returns to 0", 0ul},
};

class ClockWrap : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // A wait that misses its limit would last for years: end the test instead.
        signal(SIGALRM, [](int) {
            static const char message[] = "a wait did not end at its limit\n";
            ssize_t ignored = write(2, message, sizeof message - 1);
            (void)ignored;
            _exit(1);
        });
        alarm(60);
    }
    void TearDown() override {
        alarm(0);
        gTickOffset = 0;
        gTicksPerCall = 0;
        SetHTTPReadIdleLimit(0);
    }
    std::string Fetch(std::string const& label, int port) {
        testhost::Host::Balance before = testhost::Host::Get().Snapshot();
        Stopwatch watch;
        string body = HTMLViewerUsingGtkHTML::HTTPGet(Str("127.0.0.1"), Str("/"), port, nullptr);
        watch.Report(label, body.Length() ? "bytes" : "empty");
        EXPECT_TRUE(testhost::BalancedSince(before));
        EXPECT_EQ(testhost::OpenSockets(), 0u) << "a connection left open";
        return Bytes(body);
    }
};

TEST_F(ClockWrap, TheReadIdleLimitHoldsAcrossAWrap) {
    SetHTTPReadIdleLimit(3.0);
    for (WrapPoint const& w : kWrapPoints) {
        SCOPED_TRACE(w.label);
        HttpServer server({Reply::Silent()});
        CounterPasses(w.point, 100);
        EXPECT_EQ(Fetch(std::string("idle limit, ") + w.label, server.Port()), "");
    }
}

TEST_F(ClockWrap, TheConnectTimeoutHoldsAcrossAWrap) {
    for (WrapPoint const& w : kWrapPoints) {
        SCOPED_TRACE(w.label);
        testsupport::UnacceptingListener listener;
        ASSERT_TRUE(listener.Hangs()) << "could not make a connect hang on 127.0.0.1";
        CounterPasses(w.point, 100);
        EXPECT_EQ(Fetch(std::string("connect time-out, ") + w.label, listener.Port()), "");
    }
}

// A connect that never completes is given up once the clock has moved on 10 seconds, not
// before and not much later: a tenth of a second a look.
TEST_F(ClockWrap, TheConnectTimeoutIsTenSecondsOfTheClock) {
    testsupport::UnacceptingListener listener;
    ASSERT_TRUE(listener.Hangs()) << "could not make a connect hang on 127.0.0.1";
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    ASSERT_EQ(ticksPerSecond % 10, 0);
    gTicksPerCall = static_cast<unsigned long>(ticksPerSecond / 10);
    gStepCalls = 0;
    EXPECT_EQ(Fetch("connect time-out on a stepped clock", listener.Port()), "");
    gTicksPerCall = 0;
    // The first look sets the fetch's own deadline, the second the connect's; the wait ends
    // at the first look at or past it.
    ASSERT_GT(gStepCalls, 2u);
    EXPECT_EQ(gStepCalls - 2, 100u) << "tenths of a second waited";
}

// Pauses shorter than the idle limit on both sides of the wrap are waited out.
TEST_F(ClockWrap, ASlowPeerIsReadToTheEndAcrossAWrap) {
    SetHTTPReadIdleLimit(3.0);
    for (WrapPoint const& w : kWrapPoints) {
        SCOPED_TRACE(w.label);
        Reply slow{{"HTTP/1.0 200 OK\r\n\r\n", "a", "b", "c", "d"}};
        slow.pauseMs = 600;
        HttpServer server({slow});
        CounterPasses(w.point, 100);
        EXPECT_EQ(Fetch(std::string("slow peer, ") + w.label, server.Port()), "abcd");
    }
}

}  // namespace
