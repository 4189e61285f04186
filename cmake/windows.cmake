# The Windows build's run-time folder and its packages. Qt's DLLs, the platform plugins, the ICO
# reader and the compiler's run-time DLLs are copied beside the programs in the build tree (so
# the programs and tests run there under Wine) and installed beside them; the installer (NSIS)
# and the portable zip are made from the installed folder by scripts/windows-build.sh.

# Both programs are window programs: no console opens beside them from the Start menu or Explorer.
# At a command prompt their console twins (src/consoletwin: morvel.com, morvel-view.com) run
# them with the prompt's console, wait for them and hand back their exit codes.
set_target_properties(morvel morvel-view PROPERTIES WIN32_EXECUTABLE ON)

get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin_dir} DIRECTORY)

set(qt_dlls Qt6Core Qt6Gui Qt6Widgets)
# windows: the screen; offscreen: tests and other runs without one. qico reads .ico files, qgif
# and qjpeg the GIF and JPEG textures the viewer shows as on Linux (BMP and PNG are built into
# Qt Gui); the Vista style is Qt's native look on Windows.
set(qt_plugins platforms/qwindows platforms/qoffscreen imageformats/qico imageformats/qgif imageformats/qjpeg
               styles/qwindowsvistastyle)

set(runtime_dlls)
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(dll ${dll} REALPATH)
  if(NOT EXISTS ${dll})
    message(FATAL_ERROR "The compiler's ${name} is missing")
  endif()
  list(APPEND runtime_dlls ${dll})
endforeach()

set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(copies)
foreach(dll ${qt_dlls} Qt6Test)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_bin_dir}/${dll}.dll ${bin}/)
endforeach()
foreach(plugin ${qt_plugins})
  get_filename_component(folder ${plugin} DIRECTORY)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${folder}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_prefix}/plugins/${plugin}.dll ${bin}/${folder}/)
endforeach()
foreach(dll ${runtime_dlls})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${bin}/)
endforeach()
add_custom_target(windows_runtime ALL ${copies} COMMENT "Copying Qt's and the compiler's DLLs beside the programs")
foreach(program morvel morvel-view morvel-picture-decoder)
  add_dependencies(${program} windows_runtime)
endforeach()

install(TARGETS morvel morvel-view RUNTIME DESTINATION .)
foreach(dll ${qt_dlls})
  install(FILES ${qt_bin_dir}/${dll}.dll DESTINATION .)
endforeach()
foreach(plugin ${qt_plugins})
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${qt_prefix}/plugins/${plugin}.dll DESTINATION ${folder})
endforeach()
install(FILES ${runtime_dlls} DESTINATION .)
install(FILES packaging/windows/morvel.ico DESTINATION .)

# The Windows README.txt, with Windows' line ends (Notepad before Windows 10 shows one long line
# without them).
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

# Each program's resources: the icon (Explorer, the Start menu, the taskbar), its version and
# description (Explorer's Details tab), and its manifest.
string(REPLACE "." "," version_commas "${PROJECT_VERSION}.0")
function(morvel_windows_resources target file description)
  set(RC_NAME ${target})
  set(RC_FILE ${file})
  set(RC_DESCRIPTION "${description}")
  set(RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/morvel.ico)
  set(RC_MANIFEST ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
  set(RC_VERSION_COMMAS ${version_commas})
  set(RC_VERSION_DOTS ${PROJECT_VERSION}.0)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${CMAKE_BINARY_DIR}/resources/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/resources/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${RC_MANIFEST} ${RC_ICON})
endfunction()
morvel_windows_resources(morvel morvel.exe "Morvel: builds a car body and writes it as a B3D object file")
morvel_windows_resources(morvel-view morvel-view.exe "Morvel Viewer: shows and checks B3D and CSV objects")
morvel_windows_resources(morvel-console morvel.com "Morvel at the command prompt (runs morvel.exe)")
morvel_windows_resources(morvel-view-console morvel-view.com "Morvel Viewer at the command prompt (runs morvel-view.exe)")


# The example project and its windscreen picture, as on Linux.
install(FILES docs/example-car.mrv docs/windscreen.bmp DESTINATION examples)
