// A regular file read by its host path on any thread: the source of the archive reader,
// which reads archives on workers of the layer's pool (dos/side_jobs.h) as well as on the
// program's thread.
//
// Contract:
// - dos_source_open(host_path, &f) opens the file for reading. The open refuses, at the
//   moment it happens, a link anywhere in the path (DOS_ERR_LINK), a directory (EISDIR) and
//   a pipe, socket or device (EACCES), and never blocks on a pipe. 0, or the errno.
// - dos_source_read(f, buf, size, offset) reads up to size bytes at offset (pread), fewer
//   only at the file's end: the bytes read, or -1 with errno.
// - dos_source_close(f) closes it; dos_source_size(host_path) is the length of the regular
//   file there (links not followed), or -1.
// - These four touch no state of the layer, set no DOS error, report nothing and allocate
//   nothing: safe on any thread (dos/threads.h). On a worker with a table of descriptors of
//   its own the descriptor lives in that table, and only their own frames use it
//   (scripts/tsan.supp names them).
// - dos_source_report(errors, count), on the program's thread only, reports a failure that
//   sources met as the layer reports its own (the DOS error number, and the critical error
//   for a hardware-type number): the first hardware-type one of the errno values given (0:
//   none), else the first one.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosSourceFile {
    int fd = -1;
    uint64_t length = 0;  // when opened
};

int dos_source_open(const char* host_path, DosSourceFile* out);
int64_t dos_source_read(const DosSourceFile& f, void* buf, size_t size, uint64_t offset);
void dos_source_close(DosSourceFile* f);
int64_t dos_source_size(const char* host_path);
void dos_source_report(const int* errors, size_t count);
