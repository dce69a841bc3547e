// What the scan leaves out on purpose, on a real tree: sizes outside a range, host paths
// and names that match a pattern, hidden files and folders, empty files; each counted.
#include "scan/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/records.h"
#include "scan/scan.h"
#include "support/engine_fixture.h"

namespace {

class ScanFiltersTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        select_drives("D");
        write_file('D', "small.txt", "12345");
        write_file('D', "big.bin", std::string(5000, 'b'));
        write_file('D', "empty.txt", "");
        write_file('D', "notes.tmp", "temporary");
        write_file('D', ".hidden.txt", "hidden file");
        write_file('D', ".cache/inner.txt", "in a hidden folder");
        write_file('D', "node_modules/pkg/index.js", "module");
        write_file('D', "src/main.c", "int main;");
    }
    std::vector<std::string> scanned() {
        EXPECT_FALSE(scan_selected());
        return file_list_paths();
    }
};

struct FilterCase {
    const char* what;
    ScanFilters filters;
    size_t files;  // of the 8
    ScanLeftOut counts;
};

class ScanFilterCases : public ScanFiltersTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ScanFilterCases, LeavesOutAndCountsByReason) {
    const FilterCase& c = GetParam();
    scan_filters() = c.filters;
    const std::vector<std::string> files = scanned();
    EXPECT_EQ(files.size(), c.files) << testing::PrintToString(files);
    const ScanLeftOut& out = scan_left_out();
    EXPECT_EQ(out.outside_sizes, c.counts.outside_sizes);
    EXPECT_EQ(out.excluded, c.counts.excluded);
    EXPECT_EQ(out.hidden, c.counts.hidden);
    EXPECT_EQ(out.empty, c.counts.empty);
}

ScanFilters with(uint64_t min, uint64_t max, std::vector<std::string> excludes, bool hidden,
                 bool empty) {
    ScanFilters f;
    f.min_size = min;
    f.max_size = max;
    f.excludes = std::move(excludes);
    f.hidden = hidden;
    f.empty = empty;
    return f;
}

ScanLeftOut counts(uint32_t sizes, uint32_t excluded, uint32_t hidden, uint32_t empty) {
    ScanLeftOut c;
    c.outside_sizes = sizes;
    c.excluded = excluded;
    c.hidden = hidden;
    c.empty = empty;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanFilterCases,
    ::testing::Values(
        FilterCase{"Nothing", ScanFilters{}, 8, counts(0, 0, 0, 0)},
        // 5 to 1000 bytes: big.bin and the empty file are outside.
        FilterCase{"SizeRange", with(5, 1000, {}, true, true), 6, counts(2, 0, 0, 0)},
        FilterCase{"EmptyOut", with(0, UINT64_MAX, {}, true, false), 7, counts(0, 0, 0, 1)},
        // A hidden folder is not entered: it counts once, its files not at all.
        FilterCase{"HiddenOut", with(0, UINT64_MAX, {}, false, true), 6, counts(0, 0, 2, 0)},
        // A name pattern and a path pattern; the folder matched is not entered.
        FilterCase{"Patterns", with(0, UINT64_MAX, {"*.tmp", "*/node_modules"}, true, true), 6,
                   counts(0, 2, 0, 0)}),
    [](const auto& case_info) { return std::string(case_info.param.what); });

TEST(ScanFilterSizes, DecimalSuffixesAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        uint64_t bytes;
    } cases[] = {{"1500", true, 1500},      {"10K", true, 10000}, {"2m", true, 2000000},
                 {"1G", true, 1000000000},  {"0", true, 0},       {"", false, 0},
                 {"-5", false, 0},          {"10KB", false, 0},   {"1.5M", false, 0},
                 {"99999999999T", false, 0}};
    for (const auto& c : cases) {
        uint64_t bytes = 7;
        EXPECT_EQ(scan_filters_parse_size(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

}  // namespace
