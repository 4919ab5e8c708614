/*
 * Copies the message with strdup, treating null as empty, and frees the copy on destruction.
 */
#include "utility/Error.h"

#include <cstdlib>
#include <cstring>

CErrorBase::CErrorBase(const char* message, const char* file, int line)
    : m_message(strdup(message != nullptr ? message : "")), m_file(file), m_line(line) {}

CErrorBase::~CErrorBase() { free(m_message); }
