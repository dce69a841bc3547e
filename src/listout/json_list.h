// The duplicate list as JSON, for scripts (/lj=FILE). The schema is docs/zep-list.schema.json.
//
// Contract:
// - json_list_text builds the whole document from the duplicate list, the drive map, the
//   scan mode and what the scan left out; json_list_write writes it to a host path, a
//   block at a time as it is made (so the whole text is never held), into a new file that
//   takes the name only once it is whole.
// - Host paths are bytes. A path that is valid UTF-8 is written as a JSON string; one that
//   is not gets U+FFFD for each bad byte in "host_path" and its exact bytes in
//   "host_path_base64" (RFC 4648), so a script can always get the real name back.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

// The /lj= file: a host path ("" when none was asked for).
const std::string& json_list_path();
void json_list_set_path(std::string_view host_path);

std::string json_list_text();
// 0 written, -1 failed (*error: "Can't write FILE: reason"); a failed write leaves the
// file as it was. An ending signal (SIGTERM, SIGHUP, ...) noted before or while the file
// is written ends the process with 128 + its number, the file as it was and no temporary
// file left: does not return then.
int json_list_write(const char* host_path, std::string* error);
// What json_list_write does for any list: fill writes the text into a new file that takes
// the name of host_path once it is whole; the same results, errors and signals.
int list_write_whole(const char* host_path, DosHostFill fill, void* context, std::string* error);

// JSON string body of host bytes (without quotes); *exact is set false when the bytes are
// not valid UTF-8 (bad bytes become U+FFFD).
std::string json_escape(std::string_view bytes, bool* exact);
std::string base64_encode(std::string_view bytes);

void json_list_reset();
