// Folder paths made from their parents', in one flat table.
#include "dupes/folder_paths.h"

#include <cstring>

#include "scan/host_names.h"
#include "scan/records.h"

// Each step appends its own name and a backslash to its parent's path, so "C:\" and DIR give
// "C:\DIR\". The known flag is not passed on to the caller.
std::string_view FolderPaths::dos_path(VmHandle dir) {
    return get(
               dir,
               [](VmHandle h) {
                   FolderStep step;
                   // A record that cannot be fetched leaves parent 0, which ends the walk there,
                   // and adds no text.
                   if (const auto* d = static_cast<const DirRecord*>(vm_fetch(dir_store, h))) {
                       step.parent = d->parent;
                       step.known = true;
                       step.text.assign(d->name, strnlen(d->name, sizeof d->name - 1));
                   }
                   return step;
               },
               [](bool above, std::string* path, bool* known, const FolderStep& step) {
                   if (!above) path->clear();
                   *known = true;
                   if (step.known) {
                       *path += step.text;
                       *path += '\\';
                   }
               })
        .text;
}

FolderPaths::Path FolderPaths::host_path(VmHandle dir) {
    return get(
        dir,
        [](VmHandle h) {
            FolderStep step;
            step.known = dir_host_step(h, &step.parent, &step.text);
            return step;
        },
        [](bool above, std::string* path, bool* known, const FolderStep& step) {
            if (step.parent == 0) {  // a root: the drive's host root
                *known = step.known && !above;
                *path = *known ? step.text : std::string();
                return;
            }
            *known = above && *known && step.known;
            // An unknown folder is remembered with an empty path, which makes the folders below it
            // unknown too. A walk cut off by its length cap has nothing above its top step, so it
            // also ends here.
            if (!*known) {
                path->clear();
                return;
            }
            // The root "/" already ends in a slash: "/" and "a" give "/a", "/mnt" and "a" give
            // "/mnt/a".
            if (path->empty() || path->back() != '/') path->push_back('/');
            *path += step.text;
        });
}
