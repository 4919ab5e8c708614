// The two ways the library ends the process on a broken invariant
// (design error) or an unusable environment (runtime error).
#ifndef QDXC_UTILITY_STOP_H
#define QDXC_UTILITY_STOP_H

// Prints "DesignError:%s in line %d of file %s\n" to standard output,
// flushes it and aborts: no exit handlers, no static destructors.
[[noreturn]] void DesignErrorStop(const char* message, int line, const char* file);
// The same with "RuntimeError:%s in line %d of file %s\n".
[[noreturn]] void RuntimeErrorStop(const char* message, int line, const char* file);

// Stops naming the caller's own line and source file.
#define QDXC_DESIGN_ERROR(message) DesignErrorStop((message), __LINE__, __FILE__)
#define QDXC_RUNTIME_ERROR(message) RuntimeErrorStop((message), __LINE__, __FILE__)

#endif
