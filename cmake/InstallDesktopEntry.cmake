# Installs the desktop entry with Exec= naming the installed program by its
# absolute path under the prefix the install runs with, so that the entry
# starts the program whether or not that prefix's bin folder is on PATH.
# Set before: KESTROVE_DESKTOP_ENTRY (the configured entry), KESTROVE_BINDIR
# and KESTROVE_DATADIR (relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${KESTROVE_BINDIR}/kestrove")
if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
  # The desktop entry's quoting: the argument in double quotes, with ", `,
  # $ and \ escaped by a backslash (written as \\ in the file), % as %%.
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  string(REPLACE "\"" "\\\\\"" program "${program}")
  string(REPLACE "`" "\\\\`" program "${program}")
  string(REPLACE "$" "\\\\$" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(program "\"${program}\"")
endif()
file(READ "${KESTROVE_DESKTOP_ENTRY}" entry)
string(REPLACE "\nExec=kestrove " "\nExec=${program} " entry "${entry}")
get_filename_component(name "${KESTROVE_DESKTOP_ENTRY}" NAME)
get_filename_component(folder "${KESTROVE_DESKTOP_ENTRY}" DIRECTORY)
set(installed "${folder}/installed/${name}")
file(WRITE "${installed}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KESTROVE_DATADIR}/applications" TYPE FILE FILES "${installed}")
