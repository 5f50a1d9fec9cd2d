# Installs the build into a scratch prefix and meets it as a user would: the
# files are where the desktop looks, the launcher and the file kinds are
# valid, and the installed runner finds its firmware and sample from another
# working directory. Called with BUILD_DIR, WORK_DIR and WITH_QT.
set(prefix ${WORK_DIR}/prefix)
set(elsewhere ${WORK_DIR}/elsewhere)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${elsewhere})
# The lookup under test is the one an installed program makes by itself.
unset(ENV{PRIMO64A_DATA_DIR})

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  fail("cmake --install failed (${status}): ${errors}")
endif()

set(expected
    bin/primo64a-headless
    share/primo64a/primo64a.rom share/primo64a/primo64a.sym
    share/primo64a/life.obj share/primo64a/life.sym share/primo64a/sample.pss
    share/applications/primo64a.desktop
    share/mime/packages/primo64a.xml
    share/icons/hicolor/scalable/apps/primo64a.svg
    share/icons/hicolor/48x48/apps/primo64a.png
    share/icons/hicolor/256x256/apps/primo64a.png
    share/man/man1/primo64a.1.gz share/man/man1/primo64a-headless.1.gz)
if(WITH_QT)
  list(APPEND expected bin/primo64a)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    fail("not installed: ${file}")
  endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${prefix}/share/applications/primo64a.desktop
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR out MATCHES "error")
    fail("desktop-file-validate: ${out}")
  endif()
else()
  message(STATUS "desktop-file-validate not found (package desktop-file-utils): launcher not validated")
endif()

# The MIME database built from our types alone maps each file kind to them.
find_program(UPDATE_MIME_DATABASE update-mime-database)
if(UPDATE_MIME_DATABASE)
  execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${prefix}/share/mime
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE out)
  file(READ ${prefix}/share/mime/globs2 globs)
  foreach(glob "application/x-primo64a-snapshot:\\*\\.pss" "application/x-primo64a-program:\\*\\.obj")
    if(NOT status EQUAL 0 OR NOT globs MATCHES "${glob}")
      fail("MIME types not registered (${status}, ${out}): ${globs}")
    endif()
  endforeach()
else()
  message(STATUS "update-mime-database not found (package shared-mime-info): MIME types not checked")
endif()

# From an empty working directory the runner finds the installed firmware
# and sample, and names the installed directory when a file is missing.
set(runner ${prefix}/bin/primo64a-headless)
execute_process(COMMAND ${runner} --obj life.obj --frames 2 WORKING_DIRECTORY ${elsewhere}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT out MATCHES "Frames=2")
  fail("installed runner from ${elsewhere}: status ${status}\n${out}${errors}")
endif()
execute_process(COMMAND ${runner} --rom missing.rom WORKING_DIRECTORY ${elsewhere}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 2 OR NOT errors MATCHES "looked in ${elsewhere}, ${prefix}/share/primo64a")
  fail("missing ROM: status ${status}, message: ${errors}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
