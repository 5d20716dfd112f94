// Linked into every test that uses the stand-in host: after each test, every host string and
// object must have been given back, and none given back too often. A test that leaves one
// behind is reported by name, and the run fails.
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testhost/checks.h"
#include "testhost/testhost.h"

namespace testhost {
namespace {

std::vector<std::string>& Unbalanced() {
    static std::vector<std::string> tests;
    return tests;
}

class BalanceListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::AssertionResult balanced = BalancedSince(Host::Balance{});
        if (balanced) return;
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        fprintf(stderr, "reference balance of %s: %s", name.c_str(), balanced.message());
        Unbalanced().push_back(name);
        Host::Get().Reset();   // the next test starts clean
    }
};

class BalanceEnvironment : public ::testing::Environment {
    void TearDown() override {
        for (const std::string& name : Unbalanced()) ADD_FAILURE() << name << " did not give back every host reference";
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new BalanceListener);
    ::testing::AddGlobalTestEnvironment(new BalanceEnvironment);
    return true;
}();

}  // namespace
}  // namespace testhost
