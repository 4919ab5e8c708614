// Runs a program of the system without a shell and reads what it prints.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_PROGRAMRUNNER_H
#define QDXC_CLIENTDATACOLLECT_LINUX_PROGRAMRUNNER_H

#include <cstddef>
#include <string>

// Stores into path the absolute path of the executable file name in the
// system directories (/usr/sbin, /sbin, /usr/bin, /bin, in this order);
// PATH is not consulted. False when name is empty, holds a '/', or is found
// nowhere.
bool FindSystemProgram(const char* name, char* path, size_t room);

// Runs the system program argv[0] (see FindSystemProgram) with the argument
// vector argv, an environment of LC_ALL=C alone, standard output into a pipe
// and no descriptor of this process but standard input and standard error;
// stores at most limit bytes of its standard output into output (stops
// reading there) and waits for it to end. kProgramRan, kProgramMissing when
// it is found nowhere (nothing ran and nothing was printed, as when a shell
// looks for it in vain), kProgramNotStarted when it was found but could not
// be started (or argv is null).
int RunSystemProgram(const char* const* argv, std::string* output, size_t limit);

constexpr int kProgramRan = 0;
constexpr int kProgramMissing = 1;
constexpr int kProgramNotStarted = -1;

#endif
