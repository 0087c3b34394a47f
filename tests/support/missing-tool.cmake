# Run by a CTest test that stands for a tool the build did not find: it
# fails, naming the tool and the Debian package that brings it.
#   cmake -DTOOL=<command> -DPACKAGE=<package> -P missing-tool.cmake
message(FATAL_ERROR "${TOOL} is missing, so the tests that need it cannot run: "
                    "install the Debian package ${PACKAGE} (bash scripts/setup-deps test) and configure again")
