# The plug-in (JUCE, VST3) and the test host that loads it as a DAW would.
find_package(JUCE CONFIG REQUIRED)

set(VANALUME_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

juce_add_plugin(VanaLume
  PRODUCT_NAME "VanaLume"
  COMPANY_NAME "Quennel Audio"
  VERSION 0.0.6
  PLUGIN_MANUFACTURER_CODE Q4NA
  PLUGIN_CODE Vnlm
  FORMATS VST3
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE
  VST3_CATEGORIES Fx Analyzer)

file(GLOB VANALUME_PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/plugin/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/meters/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/plots/*.cpp)
target_sources(VanaLume PRIVATE ${VANALUME_PLUGIN_SOURCES})

# The document texts travel inside the binary.
file(GLOB VANALUME_TEXTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/texts/*.txt)
if(VANALUME_TEXTS)
  juce_add_binary_data(VanaLumeTexts HEADER_NAME VanaLumeTexts.h NAMESPACE VanaLumeTexts SOURCES ${VANALUME_TEXTS})
  # JUCE 7.0.5 regenerates binary data only when the list of files changes;
  # an edited text must be embedded again too.
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VanaLumeTexts/JuceLibraryCode/VanaLumeTexts.h
    APPEND DEPENDS ${VANALUME_TEXTS})
  target_link_libraries(VanaLume PRIVATE VanaLumeTexts)
endif()

# The editor's typefaces travel inside the binary (Debian's fonts-open-sans and
# fonts-noto-mono). Only ui/Fonts.cpp reads the generated header: it gets the
# include folder on its own, so the JUCE modules keep their command lines.
set(VANALUME_FONT_FILES
  /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf
  /usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf)
foreach(font ${VANALUME_FONT_FILES})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Missing font ${font}: install fonts-open-sans and fonts-noto-mono (scripts/install-deps.sh)")
  endif()
endforeach()
juce_add_binary_data(VanaLumeFonts HEADER_NAME VanaLumeFonts.h NAMESPACE VanaLumeFonts SOURCES ${VANALUME_FONT_FILES})
# Link-only through the interface: a usage requirement on the shared-code
# target itself would change the command line of every JUCE module.
set_property(TARGET VanaLume APPEND PROPERTY INTERFACE_LINK_LIBRARIES $<LINK_ONLY:VanaLumeFonts>)
set_source_files_properties(${PROJECT_SOURCE_DIR}/ui/Fonts.cpp PROPERTIES
  INCLUDE_DIRECTORIES $<TARGET_PROPERTY:VanaLumeFonts,INTERFACE_INCLUDE_DIRECTORIES>)
# Fonts.cpp includes the generated header: build it before the plug-in code.
add_dependencies(VanaLume VanaLumeFonts)

target_compile_definitions(VanaLume PUBLIC
  ${VANALUME_JUCE_DEFINITIONS}
  JUCE_VST3_CAN_REPLACE_VST2=0)
target_include_directories(VanaLume PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(VanaLume
  PRIVATE
    juce::juce_audio_utils
    juce::juce_gui_extra
  PUBLIC
    vanalume_core
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Tests link the shared-code library directly: re-export what it compiles with.
add_library(vanalume_plugin_for_tests INTERFACE)
target_link_libraries(vanalume_plugin_for_tests INTERFACE VanaLume vanalume_core)
target_include_directories(vanalume_plugin_for_tests INTERFACE
  $<TARGET_PROPERTY:VanaLume,INCLUDE_DIRECTORIES>)
target_compile_definitions(vanalume_plugin_for_tests INTERFACE
  $<TARGET_PROPERTY:VanaLume,COMPILE_DEFINITIONS>)

# Test host: JUCE's own VST3 hosting in a static library, used by the
# console host and by the host tests.
if(VANALUME_SANITIZER STREQUAL "")
  file(GLOB VANALUME_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/host/*.cpp)
  list(REMOVE_ITEM VANALUME_HOST_SOURCES ${PROJECT_SOURCE_DIR}/tools/host/main.cpp)
  add_library(vanalume_hosting STATIC ${VANALUME_HOST_SOURCES})
  target_compile_definitions(vanalume_hosting PUBLIC
    ${VANALUME_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1)
  target_include_directories(vanalume_hosting PUBLIC ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(vanalume_hosting
    PRIVATE
      juce::juce_audio_processors
      juce::juce_audio_formats
      juce::juce_gui_extra
    PUBLIC
      juce::juce_recommended_config_flags)
  target_include_directories(vanalume_hosting INTERFACE
    $<TARGET_PROPERTY:vanalume_hosting,INCLUDE_DIRECTORIES>)
  target_compile_definitions(vanalume_hosting INTERFACE
    $<TARGET_PROPERTY:vanalume_hosting,COMPILE_DEFINITIONS>)
  find_package(X11 REQUIRED)
  # Debian's JUCE decodes images with the system libpng and libjpeg.
  pkg_check_modules(VANALUME_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
  target_link_libraries(vanalume_hosting PUBLIC ${X11_LIBRARIES} PkgConfig::VANALUME_IMAGE_LIBS)

  add_executable(vanalume_host ${PROJECT_SOURCE_DIR}/tools/host/main.cpp ${PROJECT_SOURCE_DIR}/tools/Programme.cpp)
  target_link_libraries(vanalume_host PRIVATE vanalume_hosting)
  add_dependencies(vanalume_host VanaLume_VST3)

  # A host process that keeps Xlib's error handler as a GTK host does, for the
  # host tests of X errors (tools/xerrors).
  add_executable(vanalume_xerrors ${PROJECT_SOURCE_DIR}/tools/xerrors/main.cpp
                                  ${PROJECT_SOURCE_DIR}/tools/xerrors/X11Host.cpp
                                  ${PROJECT_SOURCE_DIR}/tools/xerrors/HostDisplay.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/host/X11Probe.cpp)
  target_include_directories(vanalume_xerrors PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vanalume_xerrors PRIVATE vanalume_hosting ${CMAKE_DL_LIBS})
  add_dependencies(vanalume_xerrors VanaLume_VST3)

  set(VANALUME_VST3_BUNDLE ${CMAKE_BINARY_DIR}/VanaLume_artefacts/${CMAKE_BUILD_TYPE}/VST3/VanaLume.vst3)
endif()

if(TARGET vanalume_hosting)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/host/Host.cpp PROPERTIES
    COMPILE_DEFINITIONS "VANALUME_VST3_PATH=\"${VANALUME_VST3_BUNDLE}\"")
endif()

# Render program: PNG pictures of the editor and its parts (tools/render).
if(VANALUME_SANITIZER STREQUAL "")
  file(GLOB VANALUME_RENDER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/render/*.cpp)
  add_executable(vanalume_render ${VANALUME_RENDER_SOURCES})
  target_include_directories(vanalume_render PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  # Its fixtures are the tests' own (tests/fixtures).
  target_link_libraries(vanalume_render PRIVATE vanalume_plugin_for_tests vanalume_fixtures)
endif()

# The measuring run: the plug-in's processor and editor in this process, fed
# the same programme as the test host; prints the readings and draws the editor.
if(VANALUME_SANITIZER STREQUAL "")
  add_executable(vanalume_measure ${PROJECT_SOURCE_DIR}/tools/measure/main.cpp ${PROJECT_SOURCE_DIR}/tools/Programme.cpp)
  target_include_directories(vanalume_measure PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(vanalume_measure PRIVATE vanalume_plugin_for_tests)
endif()
