# Writes the packages' copyright file: HEAD (the project's licence), then NOTICES (the licences of
# the third-party components bundled into the built-in interface, as its build lists them).
# cmake -DHEAD=... -DNOTICES=... -DOUT=... -P copyright.cmake
file(READ ${HEAD} head)
if(NOT EXISTS ${NOTICES})
  message(FATAL_ERROR "${NOTICES} is missing: the interface's build writes it")
endif()
file(READ ${NOTICES} notices)
file(WRITE ${OUT} "${head}${notices}")
