// The Gecko stand-in built without its back entry points: the viewer reports no way back and
// going back does nothing, whatever the engine's history holds.
#include "gecko_fixture.h"

using namespace controltest;
using namespace geckotest;

TEST_F(GeckoControl, WithoutTheBackEntryPointsThereIsNoWayBack) {
    ASSERT_EQ(engine_.can_go_back, nullptr) << "this variant lacks gtk_moz_embed_can_go_back";
    ASSERT_EQ(engine_.go_back, nullptr) << "this variant lacks gtk_moz_embed_go_back";
    const std::string first = FileURL("first.html"), second = FileURL("second.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    LoadURL(second);
    ASSERT_TRUE(WaitForComplete(second));
    ASSERT_EQ(engine_.history_index(reinterpret_cast<GtkMozEmbed*>(embed_)), 1) << "the engine has an earlier page";

    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    const size_t mark = gEventLog.events.size();
    Call("_GoBack()");
    testhost::RunUntilIdle(100, 5);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_EQ(engine_.CurrentURL(embed_), second);
    EXPECT_FALSE(Can("_CanGoForward() as Boolean")) << "the forward entry points are there and say no";
}
