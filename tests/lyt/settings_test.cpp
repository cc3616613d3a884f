// Inherited settings, forced clipping and the range printout.
#include <gtest/gtest.h>

#include <string>

#include "LytSettings.h"

namespace
{

// A settings object whose parent is given directly, standing in for a
// container or window above it.
class Node : public lyt::Settings
{
public:
    explicit Node(const lyt::Settings* parent = nullptr) : fParent(parent) {}
    const lyt::Settings* GetParentSettings() const override { return fParent; }
    const lyt::Settings* fParent;
};

TEST(Settings, DefaultsWithoutAnySettings)
{
    Node n;
    EXPECT_EQ(n.GetInnerLeft(), 4.0f);
    EXPECT_EQ(n.GetInnerTop(), 4.0f);
    EXPECT_EQ(n.GetInnerRight(), 4.0f);
    EXPECT_EQ(n.GetInnerBottom(), 4.0f);
    EXPECT_EQ(n.GetColor(), ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_TRUE(n.fUseInner);
    EXPECT_FALSE(n.fColorSet);
}

TEST(Settings, LookupClimbsToNearestSetterEveryCall)
{
    Node window;
    Node group(&window);
    Node child(&group);
    window.SetInner(7);
    group.SetInnerTop(2);
    child.SetInnerLeft(1);
    EXPECT_EQ(child.GetInnerLeft(), 1);
    EXPECT_EQ(child.GetInnerTop(), 2);
    EXPECT_EQ(child.GetInnerRight(), 7);
    EXPECT_EQ(child.GetInnerBottom(), 7);

    // Nothing is cached: a change above shows at the next lookup.
    group.SetInnerRight(9);
    EXPECT_EQ(child.GetInnerRight(), 9);
    group.UnsetInner();
    EXPECT_EQ(child.GetInnerTop(), 7);
    window.UnsetInnerBottom();
    EXPECT_EQ(child.GetInnerBottom(), 4);

    // The one-walk form agrees with the four getters.
    child.SetInnerTop(5);
    float l = -1, t = -1, r = -1, b = -1;
    child.GetInner(&l, &t, &r, &b);
    EXPECT_EQ(l, child.GetInnerLeft());
    EXPECT_EQ(t, 5);
    EXPECT_EQ(r, child.GetInnerRight());
    EXPECT_EQ(b, 4);
    Node lone;
    lone.GetInner(&l, &t, &r, &b);
    EXPECT_EQ(l + t + r + b, 16);

    rgb_color red = make_color(255, 0, 0);
    window.SetColor(red);
    // The reference is to the member of the object that supplied it.
    EXPECT_EQ(&child.GetColor(), &window.fColor);
    window.UnsetColor();
    EXPECT_EQ(&child.GetColor(), &lyt::gDefault.fColor);
}

TEST(Settings, ForcedClip)
{
    Node n;
    // Nothing forced: values pass unchanged, the stored range is zero.
    EXPECT_EQ(n.ForcedClipHorz(-5.0f), -5.0f);
    EXPECT_EQ(n.GetForcedSize().horz.max, 0);

    n.ForceWidth(lyt::MinMax1(10, 50));
    n.fForceMinWidth = false; // only the maximum in force
    EXPECT_EQ(n.ForcedClipHorz(3.0f), 3.0f);
    EXPECT_EQ(n.ForcedClipHorz(70.0f), 50.0f);

    n.ForceWidth(64);
    lyt::MinMax2 r = n.ForcedClip(lyt::MinMax2(0, 10000, 5, 6));
    EXPECT_EQ(r.horz.min, 64);
    EXPECT_EQ(r.horz.max, 64);
    EXPECT_EQ(r.vert.min, 5) << "height not forced";
    EXPECT_EQ(r.vert.max, 6);

    n.ForceSize(lyt::MinMax2(1, 2, 30, 40));
    r = n.ForcedClip(lyt::MinMax2(0, 10000, 0, 35));
    EXPECT_EQ(r.horz.min, 1);
    EXPECT_EQ(r.horz.max, 2);
    EXPECT_EQ(r.vert.min, 30);
    EXPECT_EQ(r.vert.max, 35);
    EXPECT_EQ(n.ForcedClipVert(lyt::MinMax1(45, 20)).min, 40);
}

TEST(MinMax2, PrintToStream)
{
    testing::internal::CaptureStdout();
    lyt::MinMax2(0, 10000, 2, 2).PrintToStream();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MinMax2(horz:0.0-10000.0 vert:2.0-2.0)\n");
}

TEST(SettingsDeathTest, DefaultHasNoParent)
{
    // The kit may have threads running by now: re-run the test in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(lyt::gDefault.GetParentSettings(),
                 "Assertion failed: 0, file lyt/core/Settings.cpp, line 90, function "
                 "const class lyt::Settings \\* lyt::DefaultSettings::GetParentSettings\\(\\) "
                 "const");
}

} // namespace
