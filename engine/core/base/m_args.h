// The command line: the words of the process command line, with response
// files ("@name") expanded, kept for the whole run, and the option aliases.
// The queries (ArgCount, Argv, ArgFind...) are exports, declared in
// kv/engine_exports.h.
#pragma once

#include <string>

#include "kv/engine_exports.h"

// Words longer than this many characters are cut.
constexpr int ARG_WORD_MAX = 511;
constexpr int ARG_ALIAS_MAX = 256;
constexpr int ARG_ALIAS_LONG_MAX = 31;
constexpr int ARG_ALIAS_SHORT_MAX = 7;
// Response files nested deeper than this are skipped with a message.
constexpr int ARG_RESPONSE_DEPTH_MAX = 16;

// Parses a command-line text (the program path first) into the argument
// vector; clears the alias table.
void ArgInit(const char* text);
// The same from the words of main().
void ArgInit(int argc, char** argv);
// main()'s words joined into one command-line text whose parse gives the
// same words back (quoted where needed; a word beginning with "@" stays a
// response file word).
std::string ArgJoinWords(int argc, char** argv);
// ArgvPtr lets a caller put its own text in a slot; the caller keeps
// ownership of that text, and the word it replaced is still freed here.
// True when the word at index was longer than ARG_WORD_MAX and was cut.
bool ArgWordCut(int index);
// Frees the words, the vector and the aliases; the count becomes 0.
void ArgShutdown();
