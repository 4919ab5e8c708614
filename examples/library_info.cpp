// Loads the installed shared library (running its load-time set-up) and
// reports what it exports.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "libvorelqdxcuserapi.so";
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  printf("loaded %s\n", path);
  dlclose(library);
  return 0;
}
