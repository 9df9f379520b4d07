# vx_place_markup_layout(): the child program that lays out markup from
# outside (VeltraMarkupLayout, markuplayout/) is looked for beside the
# running program, in the installed tree (bin/) and in the build tree alike.
# In the build tree a copy goes into the folder of every program, test,
# benchmark and fuzz target that links the drawing layer, built before it.
function(vx_place_markup_layout)
  if(NOT TARGET VeltraMarkupLayout)
    return()
  endif()
  _vx_collect_targets(${CMAKE_SOURCE_DIR} _all)
  get_target_property(_home VeltraMarkupLayout BINARY_DIR)
  set(_placed "")
  foreach(t IN LISTS _all)
    get_target_property(_type ${t} TYPE)
    if(NOT _type STREQUAL "EXECUTABLE" OR t STREQUAL "VeltraMarkupLayout")
      continue()
    endif()
    vx_links_library(_links drawing ${t})
    if(NOT _links)
      continue()
    endif()
    get_target_property(_dir ${t} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT _dir)
      get_target_property(_dir ${t} BINARY_DIR)
    endif()
    if(_dir STREQUAL _home)
      continue()
    endif()
    string(MD5 _key "${_dir}")
    string(SUBSTRING ${_key} 0 12 _key)
    set(_step markup_layout_beside_${_key})
    if(NOT _dir IN_LIST _placed)
      list(APPEND _placed ${_dir})
      add_custom_command(OUTPUT ${_dir}/VeltraMarkupLayout
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VeltraMarkupLayout> ${_dir}/VeltraMarkupLayout
        DEPENDS VeltraMarkupLayout
        COMMENT "Placing VeltraMarkupLayout beside the programs of ${_dir}"
        VERBATIM)
      add_custom_target(${_step} DEPENDS ${_dir}/VeltraMarkupLayout)
    endif()
    add_dependencies(${t} ${_step})
  endforeach()
endfunction()
