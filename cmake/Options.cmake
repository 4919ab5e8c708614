# Compiler flags shared by every target of the project.

# __FILE__ names sources relative to the project root, so the texts of the
# stops are the same in every build tree.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(QDXC_SANITIZE_ADDRESS AND QDXC_SANITIZE_THREAD)
  message(FATAL_ERROR "ASan and TSan cannot be combined")
endif()
if(QDXC_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QDXC_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(qdxc_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QDXC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QDXC_BUILD_FUZZERS)
  # Coverage instrumentation for everything linked into the fuzzers.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
