// The shared library is made of the whole internal archive; this file only
// gives CMake a source for the target.
