# The manual page of linktrawl has the sections a reader looks for, and its
# version in .TH.
execute_process(COMMAND zcat ${PAGE} OUTPUT_VARIABLE page RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${PAGE}")
endif()
foreach(section ".SH NAME" ".SH SYNOPSIS" ".SH DESCRIPTION" ".SH OPTIONS" ".SS \"Reading:\"" ".SS \"Crawl:\""
                ".SS \"Queue:\"" ".SH NOTES" ".SH ENVIRONMENT" ".SH FILES" ".SH EXAMPLES" ".SH \"EXIT STATUS\""
                ".TH LINKTRAWL \"1\"" "LinkTrawler ${VERSION}" "QTWEBENGINE_CHROMIUM_FLAGS" "\\fB\\-\\-report\\fR")
  string(FIND "${page}" "${section}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks ${section}")
  endif()
endforeach()

# Every option and exit status of linktrawl --help all is in the page.
execute_process(COMMAND ${LINKTRAWL} --help all OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  (-[a-zA-Z], )?--[a-z-]+" options "${help}")
string(FIND "${page}" ".SH \"EXIT STATUS\"" exit)
string(SUBSTRING "${page}" ${exit} -1 statuses)
foreach(option ${options} 0 1 2 3 124 130 141 128+N)
  string(REGEX REPLACE ".*--" "" name "${option}")
  string(REPLACE "-" "\\-" name "${name}")
  string(FIND "${page}" "\\fB\\-\\-${name}\\fR" at)
  if(option MATCHES "^[0-9]")
    string(FIND "${statuses}" ".TP\n${option}\n" at)
  endif()
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks ${option}")
  endif()
endforeach()
