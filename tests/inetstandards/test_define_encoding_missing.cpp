// A host that lacks DefineEncoding: decoders give back the very string they built, and ask
// for the method again on every call until the host has it. Its own process, because the
// plug-in keeps the method's address once it has been given it.
#include "tests/inetstandards/inet_fixture.h"

#include <algorithm>

using inettest::CallLog;
using inettest::Method;
using inettest::Outcome;
using testhost::Host;
using testhost::StringPool;

namespace {

int Lookups() {
    const std::string lookup = std::string("LoadGlobalMethod(null, ") + inettest::kDefineEncoding + ")";
    return static_cast<int>(std::count(CallLog().begin(), CallLog().end(), lookup));
}

TEST(DefineEncodingMissing, DecodersReturnTheirStringUntilTheHostHasTheMethod) {
    inettest::LoadPlugin(false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Host& host = Host::Get();
    VORNobjectStruct* latin1 = host.Objects().NewTextEncoding(0x0201);

    const struct {
        Method m;
        std::string in;
    } decoders[] = {{Method::DecodeBase64, "6Q=="}, {Method::DecodeQP, "=E9"}, {Method::DecodeURL, "%E9"}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& d : decoders) {
            SCOPED_TRACE(::testing::Message() << inettest::MethodName(d.m) << ", round " << round);
            CallLog().clear();
            VORNstringStruct* data = host.Strings().New(d.in);
            VORNstringStruct* built = nullptr;
            // Keep the result alive to compare it with what was built.
            auto routine = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, VORNobjectStruct*)>(
                inettest::Routine(d.m));
            const size_t live = host.Strings().Live();
            VORNstringStruct* result = routine(data, latin1);
            built = inettest::LastBuilt();
            EXPECT_EQ(built, result);
            EXPECT_EQ(1, Lookups());
            EXPECT_EQ(live + 1, host.Strings().Live());
            EXPECT_EQ(1, StringPool::Refs(result));
            EXPECT_EQ("\xe9", StringPool::Bytes(result));
            EXPECT_EQ(testhost::kDefaultEncoding, StringPool::Encoding(result));   // as VORNBuildString made it
            EXPECT_EQ(0, inettest::DefineEncodingCalls());
            host.Strings().Unlock(result);
            host.Strings().Unlock(data);
        }
    }
    EXPECT_EQ(0, host.Snapshot().overReleases);

    // Once the host has it, it is used, and not looked up again.
    inettest::InstallDefineEncoding();
    for (int round = 0; round < 2; ++round) {
        for (const auto& d : decoders) {
            SCOPED_TRACE(::testing::Message() << inettest::MethodName(d.m) << " with DefineEncoding, round " << round);
            CallLog().clear();
            const std::string in = d.in;
            Outcome r;
            ASSERT_TRUE(inettest::Call(d.m, &in, &r, 76, latin1));
            EXPECT_EQ(0x0201u, r.encoding);
            EXPECT_EQ("\xe9", r.bytes);
            EXPECT_EQ(round == 0 && d.m == Method::DecodeBase64 ? 1 : 0, Lookups());
        }
    }
    EXPECT_EQ(6, inettest::DefineEncodingCalls());
    host.Objects().Unlock(latin1);
}

}  // namespace
