#include <gtest/gtest.h>

#include "URL.h"

namespace
{

struct UrlCase {
    const char* text;
    const char* protocol;
    const char* host;
    uint16 port;
    const char* path;
};

const UrlCase kUrlCases[] = {
    {"scheme://name:8080/dir/a.jpg", "scheme", "name", 8080, "/dir/a.jpg"},
    {"name/a.jpg", "", "name", 0, "/a.jpg"},
    {"scheme://name", "scheme", "name", 0, ""},
    {"scheme://name:80", "scheme", "name:80", 0, ""}, // without a "/" the port stays in
    {"scheme://name:/a.jpg", "scheme", "name", 0, "/a.jpg"},
    {"scheme://name:99999/a", "scheme", "name", 34463, "/a"},
    {"scheme://name:81x/a", "scheme", "name", 81, "/a"},
    {"scheme://name: 82/a", "scheme", "name", 82, "/a"},
    {"scheme://name:-1/a", "scheme", "name", 65535, "/a"},
    {"scheme://name/a?b=1:2", "scheme", "name", 0, "/a?b=1:2"},
    {"scheme://na:me:81/a", "scheme", "na", 0, "/a"},
    {"http://cam/x://y", "http", "cam", 0, "/x://y"},
    {"://h/p", "", "h", 0, "/p"},
    {"", "", "", 0, ""},
    // IPv6 literals: the address without brackets, the port after them.
    {"http://[::1]:8080/cam.jpg", "http", "::1", 8080, "/cam.jpg"},
    {"https://[2001:db8::1]/a", "https", "2001:db8::1", 0, "/a"},
    {"http://[::1]x:81/a", "http", "::1", 0, "/a"},
    // The user part is not the host.
    {"http://user:pass@cam:81/snap.jpg", "http", "cam", 81, "/snap.jpg"},
    {"http://u:p@ss@[::1]:82/a", "http", "::1", 82, "/a"},
    {"http://cam/a@b:1", "http", "cam", 0, "/a@b:1"},
};

class UrlSplit : public testing::TestWithParam<UrlCase>
{
};

TEST_P(UrlSplit, GivesItsParts)
{
    const UrlCase& c = GetParam();
    URL url(c.text);
    EXPECT_STREQ(url.protocol.String(), c.protocol);
    EXPECT_STREQ(url.host.String(), c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_STREQ(url.path.String(), c.path);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlSplit, testing::ValuesIn(kUrlCases));

struct LoginCase {
    const char* text;
    const char* user;
    const char* password;
    bool hasPassword;
    const char* withoutPassword;
};

const LoginCase kLoginCases[] = {
    {"http://user:pass@cam/snap.jpg", "user", "pass", true, "http://user@cam/snap.jpg"},
    {"http://user:p%40ss%3a%2F@cam/snap.jpg", "user", "p@ss:/", true, "http://user@cam/snap.jpg"},
    {"http://us%20er@cam/a", "us er", "", false, "http://us%20er@cam/a"},
    {"http://user:@cam/a", "user", "", true, "http://user@cam/a"},
    {"http://a:b@c@cam:8/x?y@z", "a", "b@c", true, "http://a@cam:8/x?y@z"},
    {"http://cam/x?u=a:b@c", "", "", false, "http://cam/x?u=a:b@c"},
    {"http://%zz:%4@cam/", "%zz", "%4", true, "http://%zz@cam/"},
    {"cam:pw@host/a", "cam", "pw", true, "cam@host/a"},
};

class UrlLogin : public testing::TestWithParam<LoginCase>
{
};

TEST_P(UrlLogin, DecodedAndLeftOutOfTheShownText)
{
    const LoginCase& c = GetParam();
    URL url(c.text);
    EXPECT_STREQ(url.user.String(), c.user);
    EXPECT_STREQ(url.password.String(), c.password);
    EXPECT_EQ(url.hasPassword, c.hasPassword);
    EXPECT_STREQ(URL::WithoutPassword(c.text).String(), c.withoutPassword);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlLogin, testing::ValuesIn(kLoginCases));

TEST(Url, HostForUriBracketsIpv6Only)
{
    EXPECT_STREQ(URL::HostForUri("::1").String(), "[::1]");
    EXPECT_STREQ(URL::HostForUri("cam.example").String(), "cam.example");
    EXPECT_STREQ(URL::HostForUri("10.0.0.1").String(), "10.0.0.1");
}

} // namespace
