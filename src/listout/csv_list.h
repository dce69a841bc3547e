// The duplicate list as CSV, one row per file (/lc=FILE). The columns are in docs/csv.md.
//
// Contract:
// - csv_list_text builds the whole table from the duplicate list; csv_list_write writes it
//   to a host path a block at a time, through a new file that takes the name only once it
//   is whole (as json_list_write does, with its errors and its ending signals).
// - Fields holding a comma, a double quote, a carriage return or a line feed are quoted,
//   their quotes doubled. Host paths and member names are their exact bytes.
#pragma once

#include <string>
#include <string_view>

// The /lc= file: a host path ("" when none was asked for).
const std::string& csv_list_path();
void csv_list_set_path(std::string_view host_path);

std::string csv_list_text();
// 0 written, -1 failed (*error: "Can't write FILE: reason").
int csv_list_write(const char* host_path, std::string* error);

void csv_list_reset();
