// The line syntax of name=value settings files, shared by the readers.
#ifndef QDXC_UTILITY_CONFIGLINE_H
#define QDXC_UTILITY_CONFIGLINE_H

enum class TConfigLine {
  Skip,       // empty, only CR/LF, or a comment ('#' in the first column)
  Malformed,  // only equals signs: no name
  Item,       // a name and a value
};

// Parses line in place: cuts it at its first CR or LF, skips leading '='
// and splits it at the next '='. Blanks are kept everywhere. A line without
// '=' is all name and gives the empty value. For an item, name and value
// point into line.
TConfigLine ParseConfigLine(char* line, char** name, char** value);

#endif
