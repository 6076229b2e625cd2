// Text helpers shared by the command readers.
#pragma once

namespace core {

int file_exists(const char* path);
// Leading digits with an optional sign, 0 when there are none; a number beyond
// an int stops at the int's bounds (a huge depth stays a huge one).
int read_int(const char* text);
void to_lower(char* text);
// Splits line in place at blanks, tabs, line feeds and carriage returns; words
// must hold max_words + 1 entries.  Returns the count; words[count] is null.
int split_words(char* line, char** words, int max_words = 4095);

} // namespace core
