// The files of the classes of equal contents a long run found, kept in a store until the run
// is done and then given back in list order: memory stays the same however many files the
// classes of a run hold.
//
// Contract:
// - class_members_add appends a file of a class: the index position of the class's first
//   file, its own position, its handle and its drive. A class's first file is added too
//   (position == first).
// - class_members_each hands every file added since class_members_clear to visit, ordered
//   by class (first) and within a class by position; visit returns false to stop. Sorting
//   takes a fixed amount of memory: blocks of the store sorted in memory, then merged.
// - The store is class_store (records.h); without it (tests that make only the list
//   stores) the files are held in memory.
#pragma once

#include <cstdint>

#include "vm/vm.h"

struct ClassMember {
    uint32_t first;     // index position of the class's first file
    uint32_t position;  // the file's
    VmHandle handle;
    int32_t drive;
};
static_assert(sizeof(ClassMember) == 16, "members never lie across a page");

void class_members_clear();
void class_members_add(const ClassMember& member);
uint64_t class_members_count();
void class_members_each(bool (*visit)(void* context, const ClassMember& member), void* context);
void class_members_reset();  // tests
