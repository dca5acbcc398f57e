# The widget model (AIWidgetModel), its tests, and the two extensions' programs.
qel_sources(WIDGET_MODEL_SOURCES ${QEL_SOURCES}/AIWidgetModel)
add_library(AIWidgetModel STATIC ${WIDGET_MODEL_SOURCES})
target_include_directories(AIWidgetModel PUBLIC ${QEL_SOURCES}/AIWidgetModel)
# App ids are checked by the core library, whose type registry in turn lists the widget records: the
# two static libraries refer to each other, which CMake links as a group.
target_link_libraries(AIWidgetModel PUBLIC ZIDuru)
target_link_libraries(ZIDuru PUBLIC AIWidgetModel)
qel_test(AIWidgetModelTests ${QEL_TESTS}/AIWidgetModelTests LIBS AIWidgetModel)
if(TARGET AIWidgetModelTests)
  target_compile_definitions(AIWidgetModelTests PRIVATE QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()

# QelFinderSync: the file-manager hand-off, a program over a stand-in of the file manager's controller.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/FinderSync)
  qel_sources(FINDER_SYNC_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FinderSync)
  list(FILTER FINDER_SYNC_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  add_library(QelFinderSyncCore STATIC ${FINDER_SYNC_SOURCES})
  target_include_directories(QelFinderSyncCore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/FinderSync)
  target_link_libraries(QelFinderSyncCore PUBLIC AIWidgetModel ZIDuru)
  add_executable(QelFinderSync ${CMAKE_CURRENT_SOURCE_DIR}/FinderSync/main.cpp)
  target_link_libraries(QelFinderSync PRIVATE QelFinderSyncCore)
  qel_test(QelFinderSyncTests ${QEL_TESTS}/QelFinderSyncTests LIBS QelFinderSyncCore)
  if(TARGET QelFinderSyncTests)
    target_compile_definitions(QelFinderSyncTests PRIVATE QEL_FINDER_SYNC="$<TARGET_FILE:QelFinderSync>")
  endif()
endif()
