# The SHA-256 digest of the supported release's default.xbe (64 hex digits).
# The launcher accepts no disc and no folder without it; the game program,
# given it, refuses every other image.
set(VAVODO_XBE_SHA256 "" CACHE STRING "SHA-256 of the supported release's default.xbe")
if(NOT VAVODO_XBE_SHA256 STREQUAL "" AND NOT VAVODO_XBE_SHA256 MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "VAVODO_XBE_SHA256 must be 64 hexadecimal digits (sha256sum of the disc's default.xbe), "
                      "not \"${VAVODO_XBE_SHA256}\"")
endif()
string(LENGTH "${VAVODO_XBE_SHA256}" digest_length)
if(NOT digest_length EQUAL 0 AND NOT digest_length EQUAL 64)
  message(FATAL_ERROR "VAVODO_XBE_SHA256 must be 64 hexadecimal digits, not ${digest_length}")
endif()
string(TOLOWER "${VAVODO_XBE_SHA256}" VAVODO_XBE_SHA256_LOWER)
