# Reads the key settings file that QDXC_KEY_SETTINGS names and writes its
# values as byte arrays into generated/userapi/KeySettings.inc, which
# src/userapi/KeySettings.cpp compiles into the library.
#
# The file holds "name = hexadecimal" lines (big-endian) and # comments. Only
# the names below are accepted, so nothing but public halves and the two
# symmetric pieces can reach the library; their sizes are those the wire
# formats need.

set(QDXC_KEY_SETTINGS ${CMAKE_SOURCE_DIR}/keys/development-key-settings.txt CACHE FILEPATH
    "Key settings file of the library (see tools/make-key-settings.sh)")

# name -> "minimum maximum" size in bytes
set(_qdxc_key_sizes_handshake_rsa_modulus "128 128")
set(_qdxc_key_sizes_handshake_rsa_public_exponent "1 4")
set(_qdxc_key_sizes_collect_rsa_modulus "256 256")
set(_qdxc_key_sizes_collect_rsa_public_exponent "1 4")
set(_qdxc_key_sizes_collect_aes_key "16 16")
set(_qdxc_key_sizes_password_key_piece "8 8")
set(_qdxc_key_names handshake_rsa_modulus handshake_rsa_public_exponent collect_rsa_modulus
    collect_rsa_public_exponent collect_aes_key password_key_piece)

function(qdxc_generate_key_settings settings output)
  if(NOT EXISTS "${settings}")
    message(FATAL_ERROR "QDXC_KEY_SETTINGS: no file ${settings}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${settings}")
  file(STRINGS "${settings}" lines)
  set(content "// Generated at configure time from ${settings}; do not edit.\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*([a-z_]+)[ \t]*=[ \t]*([0-9A-Fa-f]+)[ \t]*$")
      message(FATAL_ERROR "${settings}: not a \"name = hexadecimal\" line: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(hex ${CMAKE_MATCH_2})
    if(NOT DEFINED _qdxc_key_sizes_${name})
      message(FATAL_ERROR "${settings}: unknown key setting ${name}")
    endif()
    if(DEFINED _seen_${name})
      message(FATAL_ERROR "${settings}: ${name} given twice")
    endif()
    set(_seen_${name} TRUE)
    string(LENGTH "${hex}" digits)
    math(EXPR bytes "${digits} / 2")
    math(EXPR whole "${bytes} * 2")
    separate_arguments(range UNIX_COMMAND "${_qdxc_key_sizes_${name}}")
    list(GET range 0 least)
    list(GET range 1 most)
    if(NOT digits EQUAL whole OR bytes LESS least OR bytes GREATER most)
      message(FATAL_ERROR "${settings}: ${name} must be ${least} to ${most} bytes in whole hexadecimal pairs")
    endif()
    string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," list "${hex}")
    string(APPEND content "QDXC_KEY_SETTING(${name}, ${list})\n")
  endforeach()
  foreach(name IN LISTS _qdxc_key_names)
    if(NOT DEFINED _seen_${name})
      message(FATAL_ERROR "${settings}: ${name} missing")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
endfunction()

qdxc_generate_key_settings("${QDXC_KEY_SETTINGS}" "${CMAKE_BINARY_DIR}/generated/userapi/KeySettings.inc")
target_include_directories(qdxc_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
