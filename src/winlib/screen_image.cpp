// Building screen images from UTF-8 art, frames and in-place edits.
#include "winlib/screen_image.h"

#include <cstring>
#include <string_view>

#include "winlib/cp437.h"

namespace {

// Border characters of one frame style.
struct FrameChars {
    uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
    uint8_t tee_left, line, tee_right;  // divider
};

// Indexed by the value of FrameStyle, so the rows must keep the order of that enum.
constexpr FrameChars FRAMES[] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9},  // double
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6},  // double sides
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5},  // double top and bottom
};

const FrameChars& frame_chars(FrameStyle style) {
    // A style outside 0 to 3 falls back to the single frame instead of reading past the table.
    int i = int(style);
    return FRAMES[(i >= 0 && i < 4) ? i : 0];
}

// Converts one art row to code page 437 bytes; false when it does not convert.
bool convert_row(const char* utf8, std::string* bytes) {
    if (utf8 == nullptr) return false;
    return cp437_decode_utf8(utf8, bytes) == 0;
}

// Cells lie row by row: in an image 80 wide, column 5 of row 2 is cell 165. There is no range
// check here, so callers must clip or test with inside first.
uint16_t* cell_at(ScreenImage& image, int column, int row) {
    return &image.cells[size_t(row) * size_t(image.width) + size_t(column)];
}

bool inside(const ScreenImage& image, int column, int row) {
    return column >= 0 && row >= 0 && column < image.width && row < image.height;
}

// Converts the art rows; all must have the same, non-zero length and there must be at most
// 80 columns by 25 rows (a screen).
bool convert_art(std::initializer_list<const char*> rows, std::vector<std::string>* out) {
    out->clear();
    if (rows.size() == 0 || rows.size() > 25) return false;
    for (const char* r : rows) {
        std::string bytes;
        if (!convert_row(r, &bytes)) return false;
        // Lengths are measured after conversion, when one byte is one cell. A box-drawing
        // character takes three bytes in UTF-8 but counts as one column here.
        if (bytes.empty() || bytes.size() > 80) return false;
        // The first row sets the width that all later rows must match. After a failure out may
        // hold the rows converted so far, so callers must drop it.
        if (!out->empty() && bytes.size() != out->front().size()) return false;
        out->push_back(std::move(bytes));
    }
    return true;
}

}  // namespace

ScreenImage screen_image_blank(int width, int height, uint8_t ch, uint8_t attr) {
    ScreenImage image;
    // The image is still 0 x 0 with no cells at this point, which is how callers recognise a
    // refused size.
    if (width < 1 || height < 1 || width > 80 || height > 25) return image;
    image.width = int16_t(width);
    image.height = int16_t(height);
    image.cells.assign(size_t(width) * size_t(height), screen_cell(ch, attr));
    return image;
}

ScreenImage screen_image_from_art(std::initializer_list<const char*> rows, uint8_t attr) {
    std::vector<std::string> text;
    if (!convert_art(rows, &text)) return {};
    // convert_art has already held the size to 1 to 80 columns and 1 to 25 rows, so this cannot
    // come back empty and the loops stay inside text.
    ScreenImage image = screen_image_blank(int(text.front().size()), int(text.size()), ' ', attr);
    for (int r = 0; r < image.height; ++r) {
        for (int c = 0; c < image.width; ++c) {
            *cell_at(image, c, r) = screen_cell(uint8_t(text[size_t(r)][size_t(c)]), attr);
        }
    }
    return image;
}

ScreenImage screen_image_from_art(std::initializer_list<const char*> rows,
                                  std::initializer_list<const char*> colour_rows,
                                  ColourLegend legend) {
    std::vector<std::string> text;
    if (!convert_art(rows, &text) || colour_rows.size() != rows.size()) return {};
    int attr_of[256];
    // An int table with -1 for "not in the legend", because every value from 0 to 255 is a
    // possible attribute.
    for (int& a : attr_of) a = -1;
    // The cast keeps the index from going negative where char is signed. If a letter is listed
    // twice, the later entry wins.
    for (const auto& [letter, attr] : legend) attr_of[uint8_t(letter)] = attr;

    ScreenImage image = screen_image_blank(int(text.front().size()), int(text.size()), ' ', 0);
    int r = 0;
    for (const char* colours : colour_rows) {
        // Colour letters are plain ASCII, one per cell.
        if (colours == nullptr || std::strlen(colours) != size_t(image.width)) return {};
        for (int c = 0; c < image.width; ++c) {
            int attr = attr_of[uint8_t(colours[c])];
            // One unknown letter discards the whole image, including the rows already coloured.
            if (attr < 0) return {};
            *cell_at(image, c, r) = screen_cell(uint8_t(text[size_t(r)][size_t(c)]), uint8_t(attr));
        }
        ++r;
    }
    return image;
}

ScreenImage screen_image_frame(int width, int height, FrameStyle style, uint8_t frame_attr,
                               uint8_t inside_attr, const char* title) {
    if (width < 2 || height < 2) return {};
    ScreenImage image = screen_image_blank(width, height, ' ', inside_attr);
    // The blank image refuses more than 80 x 25. Stopping here matters, as the border code below
    // writes through cell_at unchecked.
    if (image.width == 0) return image;
    const FrameChars& f = frame_chars(style);
    const int right = width - 1;
    const int bottom = height - 1;
    // The edges leave out both ends, which the four corner characters fill afterwards. In a 2 x 2
    // frame neither loop runs and only corners are drawn.
    for (int c = 1; c < right; ++c) {
        *cell_at(image, c, 0) = screen_cell(f.top, frame_attr);
        *cell_at(image, c, bottom) = screen_cell(f.bottom, frame_attr);
    }
    for (int r = 1; r < bottom; ++r) {
        *cell_at(image, 0, r) = screen_cell(f.side, frame_attr);
        *cell_at(image, right, r) = screen_cell(f.side, frame_attr);
    }
    *cell_at(image, 0, 0) = screen_cell(f.top_left, frame_attr);
    *cell_at(image, right, 0) = screen_cell(f.top_right, frame_attr);
    *cell_at(image, 0, bottom) = screen_cell(f.bottom_left, frame_attr);
    *cell_at(image, right, bottom) = screen_cell(f.bottom_right, frame_attr);
    if (title != nullptr && *title != '\0') {
        // A title that does not fit leaves the plain border.
        (void)screen_image_centre_text(image, 0, title, frame_attr);
    }
    return image;
}

int screen_image_text(ScreenImage& image, int column, int row, const char* utf8, int attr) {
    std::string bytes;
    if (!convert_row(utf8, &bytes)) return -1;
    // Empty text succeeds before the position is tested, so it gives 0 even outside the image.
    if (bytes.empty()) return 0;
    // The whole text is checked before the first cell is written, so a refusal leaves the image
    // untouched. Text of 5 cells at column 76 of an 80 wide image needs column 80 and is refused.
    if (!inside(image, column, row) || column + int(bytes.size()) > image.width) return -1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint16_t* cell = cell_at(image, column + int(i), row);
        // The attribute is the high byte of the cell: 1F41h keeps 1Fh when attr is negative.
        uint8_t a = attr < 0 ? uint8_t(*cell >> 8) : uint8_t(attr);
        *cell = screen_cell(uint8_t(bytes[i]), a);
    }
    return 0;
}

int screen_image_centre_text(ScreenImage& image, int row, const char* utf8, int attr) {
    std::string bytes;
    if (!convert_row(utf8, &bytes)) return -1;
    // Converted here only to learn the length in cells; 11 characters in 80 columns start at
    // column 34. Text that is too long is refused by screen_image_text: two or more cells over
    // gives a negative column, and one over gives column 0 but fails the width test.
    int column = (image.width - int(bytes.size())) / 2;
    return screen_image_text(image, column, row, utf8, attr);
}

int screen_image_fill(ScreenImage& image, int column, int row, int width, int height, uint8_t ch,
                      uint8_t attr) {
    // Clips the rectangle to the image, with right and bottom exclusive. Column -2 with width 5
    // becomes columns 0 to 2. A zero or negative size ends up with left >= right or top >= bottom
    // and gives -1.
    int left = column < 0 ? 0 : column;
    int top = row < 0 ? 0 : row;
    int right = column + width > image.width ? image.width : column + width;
    int bottom = row + height > image.height ? image.height : row + height;
    if (left >= right || top >= bottom) return -1;
    for (int r = top; r < bottom; ++r) {
        for (int c = left; c < right; ++c) *cell_at(image, c, r) = screen_cell(ch, attr);
    }
    return 0;
}

// Clips like screen_image_fill, but keeps the low byte of each cell, so the characters stay and
// only the colours change.
int screen_image_paint(ScreenImage& image, int column, int row, int width, int height,
                       uint8_t attr) {
    int left = column < 0 ? 0 : column;
    int top = row < 0 ? 0 : row;
    int right = column + width > image.width ? image.width : column + width;
    int bottom = row + height > image.height ? image.height : row + height;
    if (left >= right || top >= bottom) return -1;
    for (int r = top; r < bottom; ++r) {
        for (int c = left; c < right; ++c) {
            uint16_t* cell = cell_at(image, c, r);
            *cell = screen_cell(uint8_t(*cell), attr);
        }
    }
    return 0;
}

int screen_image_divider(ScreenImage& image, int row, FrameStyle style) {
    // The top and bottom border rows are refused, so an image needs at least 3 rows to take a
    // divider.
    if (image.width < 2 || row < 1 || row >= image.height - 1) return -1;
    // The style is not read from the image; the caller must pass the one the frame was built with
    // for the joints to match.
    const FrameChars& f = frame_chars(style);
    uint8_t attr = screen_image_attr(image, 0, row);
    const int right = image.width - 1;
    *cell_at(image, 0, row) = screen_cell(f.tee_left, attr);
    // Overwrites whatever text stood on the row between the borders, so row text has to be written
    // after the divider.
    for (int c = 1; c < right; ++c) *cell_at(image, c, row) = screen_cell(f.line, attr);
    *cell_at(image, right, row) = screen_cell(f.tee_right, attr);
    return 0;
}

uint8_t screen_image_char(const ScreenImage& image, int column, int row) {
    if (!inside(image, column, row)) return 0;
    // The narrowing cast keeps the low byte: 1F41h gives 41h.
    return uint8_t(image.cells[size_t(row) * size_t(image.width) + size_t(column)]);
}

uint8_t screen_image_attr(const ScreenImage& image, int column, int row) {
    if (!inside(image, column, row)) return 0;
    return uint8_t(image.cells[size_t(row) * size_t(image.width) + size_t(column)] >> 8);
}

std::string screen_image_row_text(const ScreenImage& image, int row) {
    std::string bytes;
    if (row < 0 || row >= image.height) return bytes;
    // The bytes are gathered for the full width first, trailing blanks included, and then
    // converted in one call.
    for (int c = 0; c < image.width; ++c) bytes += char(screen_image_char(image, c, row));
    return cp437_to_utf8(bytes);
}
