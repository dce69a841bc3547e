// Paths of the folders of the file list, made from their parents' and remembered: the DOS
// path ("C:\\DIR\\SUB\\") and the host path of a DirRecord, for whoever resolves many
// files (the list writers, the content pass).
//
// Contract:
// - One FolderPaths remembers one kind of path: dos_path or host_path, not both.
// - A path is made from its parent's, so a walk up the DirRecord chain stops at the first
//   folder known. The paths live in one flat table over one block of text (TEXT_LIMIT bytes,
//   emptied whole past it): a whole disk's folders fit in a few MiB, a look-up allocates
//   nothing, and what is remembered never grows past that.
// - A view returned is valid until the next call on the same FolderPaths.
// - host_path: known false when a folder on the way has no kept host name (the caller then
//   resolves the DOS path) or its drive no host root.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "vm/vm.h"

// One folder's part of a path: its parent (0 at a root) and its own name, or at a root what
// the path starts with.
struct FolderStep {
    VmHandle parent = 0;
    bool known = false;
    std::string text;
};

class FolderPaths {
   public:
    static constexpr size_t TEXT_LIMIT = size_t(3) << 20;  // bytes of paths; emptied past it
    struct Path {
        std::string_view text;  // valid until the next call
        bool known = false;
    };
    // The DOS path of folder dir, with its trailing backslash; "" for 0.
    std::string_view dos_path(VmHandle dir);
    // The host path of folder dir, as the drive's host root and the kept host names give it.
    Path host_path(VmHandle dir);

   private:
    // step_of(h) gives folder h's step; join(above, &path, &known, step) turns the path of
    // the folder above (above false: none, the top of the walk) into this folder's.
    template <typename StepOf, typename Join>
    Path get(VmHandle dir, StepOf step_of, Join join) {
        if (dir == 0) return Path{};
        if (const Entry* e = find(dir)) return path_of(*e);
        chain_.clear();
        path_.clear();
        bool known = false;
        bool above = false;
        for (VmHandle h = dir; h != 0 && chain_.size() < size_t(PATH_BUF) / 2 + 2;) {
            if (const Entry* e = find(h)) {
                path_.assign(text_.data() + e->at, e->size);
                known = e->known;
                above = true;
                break;
            }
            FolderStep step = step_of(h);
            h = step.parent;
            chain_.push_back(std::move(step));
            handles_.resize(chain_.size());
            handles_.back() = h;
        }
        if (chain_.empty()) return Path{};
        // handles_[i] is the parent of chain_[i]: the folder itself is dir, then each parent.
        for (size_t i = chain_.size(); i-- > 0;) {
            join(above, &path_, &known, chain_[i]);
            above = true;
            put(i == 0 ? dir : handles_[i - 1], path_, known);
        }
        return Path{path_, known};
    }

    struct Entry {
        VmHandle dir;
        uint32_t at;
        uint32_t size;
        bool known;
    };
    std::vector<uint32_t> slots_;  // entry number + 1, 0 free; a power of two long
    std::vector<Entry> entries_;
    std::string text_;
    std::vector<FolderStep> chain_;
    std::vector<VmHandle> handles_;
    std::string path_;

    static uint32_t home(VmHandle dir, size_t mask) { return uint32_t((dir * 2654435761u) & mask); }

    const Entry* find(VmHandle dir) const {
        if (slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t at = home(dir, mask);; at = (at + 1) & mask) {
            const uint32_t n = slots_[at];
            if (n == 0) return nullptr;
            if (entries_[n - 1].dir == dir) return &entries_[n - 1];
        }
    }

    Path path_of(const Entry& e) const {
        return Path{std::string_view(text_.data() + e.at, e.size), e.known};
    }

    void place(uint32_t n) {
        const size_t mask = slots_.size() - 1;
        size_t at = home(entries_[n - 1].dir, mask);
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = n;
    }

    void put(VmHandle dir, std::string_view text, bool known) {
        if (find(dir) != nullptr) return;
        if (text_.size() + text.size() > TEXT_LIMIT) {
            slots_.clear();
            entries_.clear();
            text_.clear();
        }
        // Room for the whole block at once: its pages are taken only as paths fill them,
        // and no growth copies it.
        if (text_.capacity() < TEXT_LIMIT) text_.reserve(TEXT_LIMIT);
        entries_.push_back(Entry{dir, uint32_t(text_.size()), uint32_t(text.size()), known});
        text_.append(text);
        if (entries_.size() * 2 > slots_.size()) {
            slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
            for (uint32_t n = 1; n <= entries_.size(); n++) place(n);
        } else {
            place(uint32_t(entries_.size()));
        }
    }
};
