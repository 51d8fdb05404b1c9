# Writes the quorvel-cli man page from the program's own usage text, so the page
# and `quorvel-cli --help` never disagree. Called with -DCLI=... -DOUT=... -DVERSION=...
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quorvel-cli --help failed (${rc})")
endif()
# roff: a backslash is an escape, and a line starting with . or ' is a request.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" usage "${usage}")
string(REGEX REPLACE "^usage: [^\n]*\nverbs:\n" "" verbs "${usage}")
file(WRITE ${OUT}
".TH QUORVEL-CLI 1 \"\" \"Quorvel ${VERSION}\" \"User Commands\"
.SH NAME
quorvel-cli \\- headless front end of the Quorvel configurator
.SH SYNOPSIS
.B quorvel-cli
\\fIVERB\\fR [\\fIARGS\\fR]
.SH DESCRIPTION
Builds, checks and inspects the images of a configuration project and writes
the update job file, without the window. Every verb prints a short usage on bad
arguments and exits non-zero on any error, with the error on standard error.
.SH VERBS
.nf
${verbs}.fi
.SH EXIT STATUS
0 on success, 1 on an error, 2 on bad arguments.
")
