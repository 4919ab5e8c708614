// Facts about processes: a name by process id, the recovery start flag.
#ifndef QDXC_UTILITY_PROCESS_H
#define QDXC_UTILITY_PROCESS_H

// Stores the process name of pid (the word after "Name:" on the first line
// of /proc/<pid>/status) into name, which must hold 50 characters. Returns
// 1 when stored, 0 when the status file cannot be opened or read.
int getNameByPid(int pid, char* name);
// True when the last argument is exactly "recovery".
bool isRecovery(int argc, char** argv);

#endif
