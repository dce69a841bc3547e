// Standard streams on DOS paths, for the list file.
//
// The DOS device names are understood as DOS does: NUL discards what is written; PRN and
// LPT1 send it to the host's print spooler (lp) when one is installed, else the open
// fails. Files are written in the host's text mode (lines end with LF).
#pragma once

#include <cstdio>

// mode "w" or "a" as fopen. nullptr on failure, with the DOS error number set. A file is
// opened as dos_create opens it: directories, read-only files, links and special files
// (pipes, sockets, devices) are refused, also when one takes the name as it is opened.
// Test faults (dos_inject_fault): "fopen" fails the open; "fwrite" opens a stream on which
// every write fails with the fault's errno (nothing reaches the disk).
FILE* dos_fopen(const char* path, const char* mode);
// The same for a host path given as it is ("/home/me/Dupes.txt"): exactly that file is
// written, its case kept and its name not made 8.3. Links in the folders are followed,
// the file itself must be a regular file (or new); links, special files, directories and
// files the user may not write are refused. The test faults apply as above.
FILE* dos_host_fopen(const char* host_path, const char* mode);
// 0, or EOF when the stream could not be written out (for the print spooler: lp failed).
int dos_fclose(FILE* stream);
// 1 when the path names a DOS device (NUL, PRN, LPT1..LPT3, CON, AUX, COM1..COM4).
int dos_is_device(const char* path);
