// Folder chains longer than the host's own path limit: made and removed one level at a
// time relative to an open folder, since no single path reaches their bottom.
#pragma once

#include <string>

// Makes `levels` nested folders named `name` under base (which exists) and a file
// `file_name` holding `text` in the deepest; false on any failure.
bool make_deep_chain(const std::string& base, const std::string& name, int levels,
                     const std::string& file_name, const std::string& text);
// Removes the tree at path however deep it goes; false when something stayed.
bool remove_deep_tree(const std::string& path);
