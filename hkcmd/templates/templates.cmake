# hostkit_embed_templates(DIR VAR): a build step that writes
# DIR/hkcmd/pagetemplates.h from the templates beside this file (through
# embed.cmake) and sets VAR to its path, for a target's sources.
set(HOSTKIT_TEMPLATES_DIR ${CMAKE_CURRENT_LIST_DIR})
function(hostkit_embed_templates dir var)
  set(inputs ${HOSTKIT_TEMPLATES_DIR}/standings.html.mustache
             ${HOSTKIT_TEMPLATES_DIR}/league.html.mustache
             ${HOSTKIT_TEMPLATES_DIR}/style.css)
  set(header ${dir}/hkcmd/pagetemplates.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} "-DOUT=${header}" "-DINPUTS=${inputs}"
            -P ${HOSTKIT_TEMPLATES_DIR}/embed.cmake
    DEPENDS ${inputs} ${HOSTKIT_TEMPLATES_DIR}/embed.cmake
    COMMENT "Embedding the page templates"
    VERBATIM)
  set(${var} ${header} PARENT_SCOPE)
endfunction()
