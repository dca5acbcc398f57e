# qel-computer-driver (the deliverable), qel-computer-driver-sim (the same server on a simulated desktop
# read from a scenario file) and AIComputerDriverTests.
find_package(JPEG REQUIRED)

qel_sources(DRIVER_SOURCES ${QEL_SOURCES}/AIComputerDriver)
add_library(AIComputerDriver STATIC ${DRIVER_SOURCES})
target_include_directories(AIComputerDriver PUBLIC ${QEL_SOURCES}/AIComputerDriver)
target_link_libraries(AIComputerDriver PUBLIC AIComputerDriverKit JPEG::JPEG Threads::Threads ${CMAKE_DL_LIBS})

add_executable(qel-computer-driver ${QEL_SOURCES}/QelComputerDriverCLI/main.cpp)
target_link_libraries(qel-computer-driver PRIVATE AIComputerDriver)

set(QEL_DRIVER_SIM ${CMAKE_CURRENT_SOURCE_DIR}/QelComputerDriverSim)
if(EXISTS ${QEL_DRIVER_SIM}/Desktop)
  qel_sources(SIM_SOURCES ${QEL_DRIVER_SIM}/Desktop)
  add_library(AIComputerDriverSim STATIC ${SIM_SOURCES})
  target_include_directories(AIComputerDriverSim PUBLIC ${QEL_DRIVER_SIM})
  target_link_libraries(AIComputerDriverSim PUBLIC AIComputerDriver)
  # The private functions are found by name with dlsym, so the programs export their symbols.
  add_executable(qel-computer-driver-sim ${QEL_DRIVER_SIM}/main.cpp)
  target_link_libraries(qel-computer-driver-sim PRIVATE AIComputerDriverSim)
  set_target_properties(qel-computer-driver-sim PROPERTIES ENABLE_EXPORTS ON)

  qel_test(AIComputerDriverTests ${QEL_TESTS}/AIComputerDriverTests LIBS AIComputerDriverSim)
  if(TARGET AIComputerDriverTests)
    set_target_properties(AIComputerDriverTests PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(AIComputerDriverTests qel-computer-driver qel-computer-driver-sim)
    target_compile_definitions(AIComputerDriverTests PRIVATE
      QEL_DRIVER_BIN="$<TARGET_FILE:qel-computer-driver>"
      QEL_DRIVER_SIM_BIN="$<TARGET_FILE:qel-computer-driver-sim>"
      QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()

  # The core's route plans run against the simulated desktop through the driver program.
  qel_test(NativeEngineTests ${QEL_TESTS}/NativeEngineTests LIBS ZIDuru AIComputerDriverSim)
  if(TARGET NativeEngineTests)
    target_include_directories(NativeEngineTests PRIVATE ${QEL_TESTS}/AIComputerDriverTests)
    add_dependencies(NativeEngineTests qel-computer-driver-sim)
    target_compile_definitions(NativeEngineTests PRIVATE QEL_DRIVER_SIM_BIN="$<TARGET_FILE:qel-computer-driver-sim>")
  endif()
endif()

if(TARGET AIComputerDriverSim AND EXISTS ${PROJECT_SOURCE_DIR}/tools/driver-demo/main.cpp)
  add_executable(driver-demo ${PROJECT_SOURCE_DIR}/tools/driver-demo/main.cpp)
  target_link_libraries(driver-demo PRIVATE AIComputerDriverSim)
  add_dependencies(driver-demo qel-computer-driver-sim)
  target_compile_definitions(driver-demo PRIVATE QEL_DRIVER_SIM_BIN="$<TARGET_FILE:qel-computer-driver-sim>"
                                                 QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
