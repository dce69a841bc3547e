// Files of the classes of a long run, in a store, sorted in blocks and merged.
#include "dupes/class_members.h"

#include <algorithm>
#include <vector>

#include "scan/records.h"

namespace {

// Members sorted in memory at a time: 1 MiB.
constexpr uint32_t BLOCK_MEMBERS = 65536;
// Members a merge reads ahead of each block at a time: one page of the store.
constexpr uint32_t READ_MEMBERS = 256;

// The module's state; class_members_reset assigns a fresh one.
struct ClassMembersState {
    std::vector<ClassMember> held;  // without the store
    uint64_t count = 0;
};
ClassMembersState state;

bool have_store() {
    return class_store >= 0 && vm_store_exists(class_store);
}

bool before(const ClassMember& a, const ClassMember& b) {
    return a.first != b.first ? a.first < b.first : a.position < b.position;
}

VmHandle handle_of(uint64_t k) {
    return VmHandle(k * sizeof(ClassMember));
}

ClassMember read_member(uint64_t k) {
    const auto* p = static_cast<const ClassMember*>(vm_fetch(class_store, handle_of(k)));
    return p != nullptr ? *p : ClassMember{};
}

void write_member(uint64_t k, const ClassMember& m) {
    auto* p = static_cast<ClassMember*>(vm_fetch(class_store, handle_of(k)));
    if (p == nullptr) return;
    *p = m;
    vm_mark_dirty(class_store, handle_of(k));
}

// One sorted block of the store in a merge: the members read ahead and where it stands.
struct Cursor {
    uint64_t next;  // the next member of the store to read
    uint64_t end;
    std::vector<ClassMember> ahead;
    size_t at = 0;
    bool fill() {
        ahead.clear();
        at = 0;
        for (uint32_t i = 0; i < READ_MEMBERS && next < end; i++)
            ahead.push_back(read_member(next++));
        return !ahead.empty();
    }
    const ClassMember& top() const { return ahead[at]; }
};

}  // namespace

void class_members_clear() {
    state.held.clear();
    state.count = 0;
    if (have_store()) vm_reset(class_store);
}

void class_members_add(const ClassMember& member) {
    state.count++;
    if (!have_store()) {
        state.held.push_back(member);
        return;
    }
    VmHandle h = 0;
    auto* p = static_cast<ClassMember*>(vm_alloc(class_store, &h, sizeof(ClassMember)));
    if (p == nullptr) return;
    *p = member;
    vm_mark_dirty(class_store, h);
}

uint64_t class_members_count() {
    return state.count;
}

void class_members_each(bool (*visit)(void* context, const ClassMember& member), void* context) {
    if (!have_store()) {
        std::sort(state.held.begin(), state.held.end(), before);
        for (const ClassMember& m : state.held) {
            if (!visit(context, m)) return;
        }
        return;
    }
    const uint64_t n = state.count;
    std::vector<ClassMember> block;
    // One block: sorted in memory and handed over at once.
    if (n <= BLOCK_MEMBERS) {
        for (uint64_t k = 0; k < n; k++) block.push_back(read_member(k));
        std::sort(block.begin(), block.end(), before);
        for (const ClassMember& m : block) {
            if (!visit(context, m)) return;
        }
        return;
    }
    // Each block sorted in place, then the blocks merged.
    for (uint64_t start = 0; start < n; start += BLOCK_MEMBERS) {
        const uint64_t end = std::min<uint64_t>(n, start + BLOCK_MEMBERS);
        block.clear();
        for (uint64_t k = start; k < end; k++) block.push_back(read_member(k));
        std::sort(block.begin(), block.end(), before);
        for (uint64_t k = start; k < end; k++) write_member(k, block[size_t(k - start)]);
    }
    block.clear();
    block.shrink_to_fit();
    std::vector<Cursor> cursors;
    for (uint64_t start = 0; start < n; start += BLOCK_MEMBERS) {
        Cursor c{start, std::min<uint64_t>(n, start + BLOCK_MEMBERS), {}, 0};
        if (c.fill()) cursors.push_back(std::move(c));
    }
    // The heap holds the cursors by their next member; ties go to the earlier block, which
    // holds the earlier additions.
    std::vector<size_t> heap;
    for (size_t i = 0; i < cursors.size(); i++) heap.push_back(i);
    const auto later = [&cursors](size_t a, size_t b) {
        const ClassMember& x = cursors[a].top();
        const ClassMember& y = cursors[b].top();
        if (before(x, y)) return false;
        if (before(y, x)) return true;
        return a > b;
    };
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor& c = cursors[heap.back()];
        if (!visit(context, c.top())) return;
        if (++c.at < c.ahead.size() || c.fill()) {
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
}

void class_members_reset() {
    state = ClassMembersState{};
}
