// Screen images: the complete look of a window (frame, titles, key hints, colours).
//
// A ScreenImage is width x height cells stored row by row; each cell holds the code page 437
// character in its low byte and the PC text attribute (background high nibble, foreground
// low nibble) in its high byte. Images are built once, usually as constant data from UTF-8
// text art, and windows only point at them (window.h): an image must outlive every window
// that uses it and must not change size while a window points at it.
//
// Building:
// - screen_image_from_art takes rows of UTF-8 art (box-drawing, shades, arrows ... are
//   converted once into code page 437 bytes) and either one attribute for every cell or a
//   parallel art of colour letters with a legend mapping each letter to an attribute.
//   Every row must have the same number of characters, every colour row the same width as
//   the text, every character must exist in code page 437 and every colour letter in the
//   legend; otherwise the result is an empty image (width and height 0), which win_open
//   refuses, so a mistake in art shows at the first open (and in the image tests).
// - screen_image_frame builds a framed box with an optional centred title.
// - The edit functions (text, paint, fill, divider) change an image in place and clip to
//   it; they return 0, or -1 when nothing could be done (see each function).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct ScreenImage {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<uint16_t> cells;  // width * height cells, row 0 first
};

// A screen cell from a character byte and an attribute.
constexpr uint16_t screen_cell(uint8_t ch, uint8_t attr) {
    return uint16_t(ch | (attr << 8));
}

enum FrameStyle : int {
    FRAME_SINGLE = 0,        // ┌─┐ │ └─┘
    FRAME_DOUBLE = 1,        // ╔═╗ ║ ╚═╝
    FRAME_DOUBLE_SIDES = 2,  // ╓─╖ ║ ╙─╜
    FRAME_DOUBLE_TOPS = 3,   // ╒═╕ │ ╘═╛
};

using ColourLegend = std::initializer_list<std::pair<char, uint8_t>>;

[[nodiscard]] ScreenImage screen_image_from_art(std::initializer_list<const char*> rows,
                                                uint8_t attr);
[[nodiscard]] ScreenImage screen_image_from_art(std::initializer_list<const char*> rows,
                                                std::initializer_list<const char*> colour_rows,
                                                ColourLegend legend);

// A width x height image of one character in one attribute (empty for a size below 1).
[[nodiscard]] ScreenImage screen_image_blank(int width, int height, uint8_t ch, uint8_t attr);

// A framed box: the border in frame_attr, the inside blanks (20h) in inside_attr, and the
// UTF-8 title, when given, centred in the top border in frame_attr. Empty for a size below 2.
[[nodiscard]] ScreenImage screen_image_frame(int width, int height, FrameStyle style,
                                             uint8_t frame_attr, uint8_t inside_attr,
                                             const char* title = nullptr);

// Writes UTF-8 text from (column, row); attr below 0 keeps the attributes already there.
// -1, with nothing written, when the text does not fit inside the image or does not convert.
int screen_image_text(ScreenImage& image, int column, int row, const char* utf8, int attr = -1);

// Writes the text centred on the row, at column (width - length) / 2. Results as above.
int screen_image_centre_text(ScreenImage& image, int row, const char* utf8, int attr = -1);

// Sets the attribute (paint) or character and attribute (fill) of a rectangle, clipped to
// the image. -1 when the rectangle misses the image entirely.
int screen_image_paint(ScreenImage& image, int column, int row, int width, int height,
                       uint8_t attr);
int screen_image_fill(ScreenImage& image, int column, int row, int width, int height, uint8_t ch,
                      uint8_t attr);

// Draws a horizontal divider across a framed image on the given row, with joints that
// match the frame style (├─┤, ╠═╣, ╟─╢, ╞═╡); it keeps the attribute of the left border
// cell. -1 when the row is not an inside row or the image is narrower than 2.
int screen_image_divider(ScreenImage& image, int row, FrameStyle style);

// Reading back, for tests and for code that draws from an image. Outside the image the
// character reads as 0 and the attribute as 0.
[[nodiscard]] uint8_t screen_image_char(const ScreenImage& image, int column, int row);
[[nodiscard]] uint8_t screen_image_attr(const ScreenImage& image, int column, int row);
// One row as UTF-8 text (00h cells as blanks); empty for a row outside the image.
[[nodiscard]] std::string screen_image_row_text(const ScreenImage& image, int row);
