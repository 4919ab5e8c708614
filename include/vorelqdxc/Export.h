// Marks the classes and functions that the shared library exports; all other
// symbols are hidden.
#ifndef VORELQDXC_EXPORT_H
#define VORELQDXC_EXPORT_H

#define VORELQDXC_EXPORT __attribute__((visibility("default")))

#endif
