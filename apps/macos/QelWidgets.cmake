# The widget model (AIWidgetModel), its tests, and the two extensions' programs.
qel_sources(WIDGET_MODEL_SOURCES ${QEL_SOURCES}/AIWidgetModel)
add_library(AIWidgetModel STATIC ${WIDGET_MODEL_SOURCES})
target_include_directories(AIWidgetModel PUBLIC ${QEL_SOURCES}/AIWidgetModel)
# App ids are checked by the core library, whose type registry in turn lists the widget records: the
# two static libraries refer to each other, which CMake links as a group. Only the registry's file sees
# the model's headers, so the rest of the library and its users compile exactly as before.
target_link_libraries(AIWidgetModel PUBLIC ZIDuru)
target_link_libraries(ZIDuru INTERFACE $<LINK_ONLY:AIWidgetModel>)
set_source_files_properties(${QEL_SOURCES}/ZIDuru/Registry/Widgets.cpp PROPERTIES INCLUDE_DIRECTORIES
  ${QEL_SOURCES}/AIWidgetModel)
qel_test(AIWidgetModelTests ${QEL_TESTS}/AIWidgetModelTests LIBS AIWidgetModel)
if(TARGET AIWidgetModelTests)
  target_compile_definitions(AIWidgetModelTests PRIVATE QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()

# The widget renderer (AIWidgetRender): widget trees and launcher tiles to view descriptions.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
qel_sources(WIDGET_RENDER_SOURCES ${QEL_SOURCES}/AIWidgetRender)
add_library(AIWidgetRender STATIC ${WIDGET_RENDER_SOURCES})
target_include_directories(AIWidgetRender PUBLIC ${QEL_SOURCES}/AIWidgetRender)
target_link_libraries(AIWidgetRender PUBLIC AIWidgetModel ZIDuru PRIVATE PNG::PNG JPEG::JPEG)
qel_test(AIWidgetRenderTests ${QEL_TESTS}/AIWidgetRenderTests LIBS AIWidgetRender)
if(TARGET AIWidgetRenderTests)
  target_compile_definitions(AIWidgetRenderTests PRIVATE
    QEL_RENDER_GOLDENS="${QEL_TESTS}/AIWidgetRenderTests/Goldens"
    QEL_WIDGET_NODE_FIXTURES="${PROJECT_SOURCE_DIR}/tools/qel-wire/fixtures/WidgetNodes.jsonl")
  target_link_libraries(AIWidgetRenderTests PRIVATE PNG::PNG JPEG::JPEG)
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

# QelWidgets: the widget host's requests answered from a widgets folder.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/Widgets/Extension)
  qel_sources(WIDGETS_EXTENSION_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Widgets/Extension)
  list(FILTER WIDGETS_EXTENSION_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  add_library(QelWidgetsCore STATIC ${WIDGETS_EXTENSION_SOURCES})
  target_include_directories(QelWidgetsCore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Widgets/Extension)
  target_link_libraries(QelWidgetsCore PUBLIC AIWidgetRender AIWidgetModel ZIDuru)
  # Launcher icons are SVG files drawn by librsvg into cairo bitmaps.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QEL_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
  target_link_libraries(QelWidgetsCore PRIVATE PkgConfig::QEL_RSVG)
  add_executable(QelWidgets ${CMAKE_CURRENT_SOURCE_DIR}/Widgets/Extension/main.cpp)
  target_link_libraries(QelWidgets PRIVATE QelWidgetsCore)
  qel_test(QelWidgetsTests ${QEL_TESTS}/QelWidgetsTests LIBS QelWidgetsCore)
  if(TARGET QelWidgetsTests)
    target_compile_definitions(QelWidgetsTests PRIVATE QEL_WIDGETS="$<TARGET_FILE:QelWidgets>"
      QEL_RENDER_GOLDENS="${QEL_TESTS}/QelWidgetsTests/Goldens")
    target_include_directories(QelWidgetsTests PRIVATE ${QEL_TESTS}/AIWidgetRenderTests)
    target_link_libraries(QelWidgetsTests PRIVATE PNG::PNG JPEG::JPEG)
  endif()
endif()
