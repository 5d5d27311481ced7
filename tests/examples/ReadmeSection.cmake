# readme_section(TEXT HEADING OUT): the section of a README's text under the level-2 heading
# HEADING, from that heading to the next level-2 heading or the end; a README without the heading
# fails the check.
function(readme_section text heading out)
  string(FIND "${text}" "\n## ${heading}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no section '${heading}'")
  endif()
  string(SUBSTRING "${text}" ${start} -1 section)
  string(SUBSTRING "${section}" 1 -1 rest)
  string(FIND "${rest}" "\n## " end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${end} section)
  endif()
  set(${out} "${section}" PARENT_SCOPE)
endfunction()
