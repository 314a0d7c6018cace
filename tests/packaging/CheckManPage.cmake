# The manual page of linktrawl has the sections a reader looks for, and its
# version in .TH.
execute_process(COMMAND zcat ${PAGE} OUTPUT_VARIABLE page RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${PAGE}")
endif()
foreach(section ".SH NAME" ".SH SYNOPSIS" ".SH DESCRIPTION" ".SH OPTIONS" ".SS \"Search:\"" ".SS \"Network:\""
                ".SS \"Output:\"" ".SH NOTES" ".SH ENVIRONMENT" ".SH FILES" ".SH EXAMPLES" ".SH \"EXIT STATUS\""
                ".TH LINKTRAWL \"1\"" "LinkTrawler ${VERSION}" "QTWEBENGINE_CHROMIUM_FLAGS" "\\fB\\-\\-report\\fR")
  string(FIND "${page}" "${section}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks ${section}")
  endif()
endforeach()
