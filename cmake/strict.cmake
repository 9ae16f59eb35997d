# The build rules every target shares, in two INTERFACE targets:
# agi_warnings, the warning flags (errors with AGI_WERROR, which the test
# builds and the Windows build set); agi_strict, those and the strict Qt
# defines, for the program's own code (the tests compare with plain string
# literals, which the defines forbid).
option(AGI_WERROR "Treat compiler warnings as errors" OFF)

add_library(agi_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(agi_warnings INTERFACE -Wall -Wextra -Wpedantic)
  if(AGI_WERROR)
    target_compile_options(agi_warnings INTERFACE -Werror)
  endif()
endif()

add_library(agi_strict INTERFACE)
target_link_libraries(agi_strict INTERFACE agi_warnings)
target_compile_definitions(agi_strict INTERFACE
  QT_NO_CAST_FROM_ASCII           # every text from a literal says its encoding
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY       # bytes are not silently a C string
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH)
