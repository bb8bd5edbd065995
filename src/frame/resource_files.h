// SPDX-License-Identifier: GPL-3.0-or-later
// Every data file is opened by its bare name (TITLE.PCX, ENGLISH.PHR). A file listed in the
// resource path wins over one of the same name in the current directory. Names match without
// regard to letter case, both in the resource path and in the current directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The resource path is listed once; the table (frame_state.resource_names) holds the first 100
// names. A full table may be incomplete, so a name not in it is then looked up in the folder
// directly.
constexpr size_t RESOURCE_NAME_SLOTS = 100;

// Lists resource_path (regular, non-hidden files only) and gives it its trailing '/'.
// An empty path lists nothing; a folder that cannot be listed lists nothing.
void scan_resource_directory();

// True when the file is to be taken from the resource path.
bool is_resource_file(const char* name);

// True when a name taken from a data file or the command line can name a file in the course
// folder: it holds no '/' or '\\' and no "..". Every open below refuses other names.
bool is_safe_file_stem(const char* name);

// The path the file would be opened at: the resource path's copy when there is one, else the
// current directory's (in whatever letter case it exists, or as given when it does not).
std::string resource_file_path(const char* name);

// The path a missing file is made at: in the resource path (the current directory when the
// path is empty), in whatever letter case it already exists there.
std::string resource_creation_path(const char* name);

// Opens an existing file in binary mode: mode 0 for reading ("rb"), mode 1 for rewriting in
// place ("r+b": neither created nor truncated). nullptr when missing or refused.
FILE* open_resource_file(const char* name, int mode = 0);

// Opens a file as fopen would, found as open_resource_file finds it. A text mode ("r", no
// 'b') gives a DOS text stream: carriage returns are skipped and a Ctrl-Z ends the file, so
// fscanf, fgets and fgetc on the stream see the text as DOS showed it. nullptr when missing.
FILE* fopen_resource_file(const char* name, const char* mode);

// DOS text reading on any stream (also a binary one): skips '\r', returns EOF from a Ctrl-Z
// (26) on, and keeps returning EOF afterwards.
constexpr int DOS_END_OF_FILE = 26;
int dos_text_getc(FILE* stream);

// fgets over dos_text_getc: reads until a line feed has been taken (it is kept), size - 1
// characters are held, or the end; always terminates the buffer. nullptr (buffer unchanged)
// when the end came before any character.
char* dos_text_fgets(char* buffer, int size, FILE* stream);
