// The rows of the real-name window: wrapping and the code page 437 form of host bytes.
#include "shell/name_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Rows = std::vector<std::string>;

TEST(RealNameRows, WrapsAfterSlashesThenBlanksAndShowsEveryByte) {
    struct Case {
        std::string host;
        int width;
        Rows rows;
    };
    const Case cases[] = {
        {"/home/me/a.txt", 20, {"/home/me/a.txt"}},
        {"/home/me/photos/summer.jpeg", 20, {"/home/me/photos/", "summer.jpeg"}},
        {"/x/a name with many blanks.txt", 16, {"/x/", "a name with ", "many blanks.txt"}},
        {"/abcdefghijklmnopqrstuvwxyz", 10, {"/abcdefghi", "jklmnopqrs", "tuvwxyz"}},
        {"/a/new\nline\x01.txt", 20, {"/a/new?line?.txt"}},
        {"/a/bad\xff.txt", 20, {"/a/bad?.txt"}},
        {"/a/caf\xc3\xa9", 20, {"/a/caf\x82"}},  // é is 82h in code page 437
        {"/a/\xe2\x82\xac", 20, {"/a/?"}},       // the euro sign has no byte there
    };
    for (const Case& c : cases) EXPECT_EQ(real_name_rows(c.host, c.width), c.rows) << c.host;
}
