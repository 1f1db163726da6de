# Reads build-settings.json (the one source of build settings), lets a release build
# override any value with -DVAELO_<NAME>=..., and, when no update public key is given,
# generates a minisign key pair in the build folder and uses its public half (not in a
# packaged build, which never updates itself).
# Results: CMake variables VAELO_*, the header build_settings.h and the resolved
# settings.json that the interface build reads.

file(READ "${CMAKE_SOURCE_DIR}/build-settings.json" _settings_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/build-settings.json")

foreach(_pair
    "PRODUCT_NAME;productName" "VERSION;version" "APP_IDENTIFIER;appIdentifier"
    "CALENDAR_IDENTIFIER;calendarIdentifier" "DOCUMENT_PORT;documentPort"
    "SERVICE_ORIGIN;serviceOrigin" "KEY_PREFIX;keyPrefix" "SUPPORT_MAIL;supportMail"
    "UPDATE_ENDPOINT;updateEndpoint" "UPDATE_PUBLIC_KEY;updatePublicKey")
  list(GET _pair 0 _name)
  list(GET _pair 1 _key)
  string(JSON _value GET "${_settings_json}" "${_key}")
  if(NOT DEFINED VAELO_${_name})
    set(VAELO_${_name} "${_value}")
  endif()
endforeach()

set(VAELO_KEY_DIR "${CMAKE_BINARY_DIR}/update-key")
if(VAELO_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT VAELO_PACKAGED)
  # A development build signs its own updates; the secret half never leaves the build folder.
  # A packaged build takes no updates of its own, so it needs no key.
  if(NOT EXISTS "${VAELO_KEY_DIR}/vaelo.pub")
    find_program(MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${VAELO_KEY_DIR}")
    execute_process(
      COMMAND "${MINISIGN}" -G -W -f -p "${VAELO_KEY_DIR}/vaelo.pub" -s "${VAELO_KEY_DIR}/vaelo.key"
      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not generate the update key pair: ${_err}")
    endif()
  endif()
  file(READ "${VAELO_KEY_DIR}/vaelo.pub" _pub_text)
  execute_process(COMMAND base64 -w0 "${VAELO_KEY_DIR}/vaelo.pub" OUTPUT_VARIABLE VAELO_UPDATE_PUBLIC_KEY
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(VAELO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${VAELO_GENERATED_DIR}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in" "${VAELO_GENERATED_DIR}/build_settings.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.json.in" "${VAELO_GENERATED_DIR}/settings.json" @ONLY)

add_library(vaelo_settings INTERFACE)
target_include_directories(vaelo_settings INTERFACE "${VAELO_GENERATED_DIR}")
