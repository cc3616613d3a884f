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

} // namespace
