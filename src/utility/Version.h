// The library's version text and the "-v" convention of programs built on it.
#ifndef QDXC_UTILITY_VERSION_H
#define QDXC_UTILITY_VERSION_H

extern const char version[];

// With exactly the one argument "-v": prints "%s version: %s\n" (argv[0],
// version) and ends the process with status 0. Otherwise registers the
// monitor index "Version" with the version text, every 36000 seconds.
void showVersion(int argc, char** argv);

#endif
