// DesktopNotify against a real session bus: the fields and the image that
// reach the notification server, and the answer without a bus.
#include <gtest/gtest.h>

#include <Bitmap.h>

#include "DesktopNotify.h"
#include "SessionBus.h"

namespace
{

std::string Base64(const std::vector<uint8>& bytes)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32 v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        uint32 v = bytes[i] << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32 v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

} // namespace

TEST(DesktopNotify, ASavedFrameIsTheImageAndTheFieldsArrive)
{
    SessionBus bus;
    ASSERT_TRUE(bus.Ready());
    NotifyImage image;
    image.path = "/home/u/frames/cam 240131#1.jpg";
    uint32 id = 0;
    std::string why;
    ASSERT_EQ(DesktopNotify::Send("Quorvel", "ALARM! Quorvel - garden",
                                  "The picture changed at 23:59:59.", image, 2000000, &id, &why),
              B_OK)
        << why;
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(bus.WaitForCalls(1));
    std::string call = bus.Calls()[0];
    EXPECT_EQ(SessionBus::Text(call, "app"), "Quorvel");
    EXPECT_EQ(SessionBus::Text(call, "summary"), "ALARM! Quorvel - garden");
    EXPECT_EQ(SessionBus::Text(call, "body"), "The picture changed at 23:59:59.");
    EXPECT_EQ(SessionBus::Number(call, "replaces"), 0);
    EXPECT_EQ(SessionBus::Number(call, "timeout"), -1);
    EXPECT_EQ(SessionBus::Number(call, "urgency"), 1);
    EXPECT_EQ(SessionBus::Text(call, "image-path"), "file:///home/u/frames/cam%20240131%231.jpg");
    EXPECT_EQ(call.find("image-data"), std::string::npos);
}

TEST(DesktopNotify, AnUnsavedFrameGoesAsAThumbnail)
{
    SessionBus bus;
    ASSERT_TRUE(bus.Ready());
    // 320x240: red on the left half, blue on the right, a green bottom row.
    BBitmap frame(BRect(0, 0, 319, 239), B_RGB32);
    for (int32 y = 0; y < 240; y++) {
        uint8* row = (uint8*)frame.Bits() + y * frame.BytesPerRow();
        for (int32 x = 0; x < 320; x++) {
            uint8* p = row + x * 4; // B, G, R, A
            p[0] = x >= 160 ? 255 : 0;
            p[1] = y >= 236 ? 255 : 0;
            p[2] = x < 160 ? 255 : 0;
            p[3] = 255;
        }
    }
    NotifyImage thumb = MakeThumbnail(&frame, 128);
    ASSERT_EQ(thumb.width, 128);
    ASSERT_EQ(thumb.height, 96);
    ASSERT_EQ(thumb.rowStride, 384);
    ASSERT_EQ(thumb.rgb.size(), 384u * 96);
    auto px = [&](int x, int y) { return &thumb.rgb[y * 384 + x * 3]; };
    EXPECT_EQ(px(0, 0)[0], 255); // red
    EXPECT_EQ(px(0, 0)[2], 0);
    EXPECT_EQ(px(127, 0)[2], 255); // blue
    EXPECT_EQ(px(127, 0)[0], 0);
    EXPECT_EQ(px(64, 95)[1], 255); // the green row survives the scaling

    std::string why;
    ASSERT_EQ(
        DesktopNotify::Send("Quorvel", "ALARM! Quorvel", "At noon.", thumb, 2000000, nullptr, &why),
        B_OK)
        << why;
    ASSERT_TRUE(bus.WaitForCalls(1));
    std::string call = bus.Calls()[0];
    EXPECT_EQ(call.find("image-path"), std::string::npos);
    EXPECT_EQ(SessionBus::Number(call, "width"), 128);
    EXPECT_EQ(SessionBus::Number(call, "height"), 96);
    EXPECT_EQ(SessionBus::Number(call, "stride"), 384);
    EXPECT_EQ(SessionBus::Number(call, "bits"), 8);
    EXPECT_EQ(SessionBus::Number(call, "channels"), 3);
    EXPECT_NE(call.find("\"alpha\": false"), std::string::npos);
    EXPECT_EQ(SessionBus::Text(call, "data"), Base64(thumb.rgb));
}

TEST(DesktopNotify, WithoutASessionBusItSaysSo)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-bus", 1);
    std::string why;
    EXPECT_NE(DesktopNotify::Send("Quorvel", "s", "b", NotifyImage(), 1000000, nullptr, &why),
              B_OK);
    EXPECT_EQ(why.rfind("no session bus: ", 0), 0u) << why;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(DesktopNotify, ABusWithoutANotificationServerSaysWhy)
{
    SessionBus bus(false);
    ASSERT_TRUE(bus.Ready());
    std::string why;
    EXPECT_NE(DesktopNotify::Send("Quorvel", "s", "b", NotifyImage(), 2000000, nullptr, &why),
              B_OK);
    EXPECT_NE(why.find("org.freedesktop.Notifications"), std::string::npos) << why;
}
