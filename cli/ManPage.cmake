# Writes the manual page vantrel(1) from the tool's own --help texts, so that
# the page says what the installed tool does, and compresses it for
# installing:  cmake -DTOOL=... -DVERSION=... -DOUTPUT=.../vantrel.1 -P this
function(help_of out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help RESULT_VARIABLE status OUTPUT_VARIABLE text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} --help failed: ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Plain text as roff: backslashes and minus signs escaped, and no line may
# start with a control character.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(overview)
string(REGEX MATCH "^[^\n]*" summary "${overview}")
string(REGEX MATCHALL "\n  [a-z]+ " commands "${overview}")
roff(summary_roff "${summary}")

set(page ".TH VANTREL 1 \"\" \"vantrel ${VERSION}\" \"User Commands\"
.SH NAME
vantrel \\- inspect RLE sprite files and convert them to and from PNG
.SH SYNOPSIS
.B vantrel
.I COMMAND
[\\fIOPTIONS\\fR] \\fIFILE\\fR...
.br
.B vantrel
[\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR]
.SH DESCRIPTION
${summary_roff}
The commands, each with the text of its own \\fB\\-\\-help\\fR:
")
foreach(entry ${commands})
  string(STRIP "${entry}" command)
  help_of(text ${command})
  roff(text "${text}")
  string(APPEND page ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS
0 when everything succeeded, 1 when a file failed, 2 for a usage error,
128 + the signal when interrupted (130 for Ctrl-C, 141 when the reader of
standard output went away).
.SH SEE ALSO
The project's documentation: docs/tool.md for the tool and its desktop
files, docs/safety-and-limits.md for batches, limits and how outputs are
written.
")
file(WRITE ${OUTPUT} "${page}")
execute_process(COMMAND gzip -9nf ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
