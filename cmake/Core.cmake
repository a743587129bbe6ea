# The analysis core: plain C++, no JUCE, no exceptions.
file(GLOB VANALUME_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)
add_library(vanalume_core STATIC ${VANALUME_CORE_SOURCES})
target_include_directories(vanalume_core PUBLIC ${PROJECT_SOURCE_DIR}/core)
target_compile_options(vanalume_core PRIVATE -Wall -Wextra -fno-exceptions)
target_link_libraries(vanalume_core PUBLIC Threads::Threads)
# The kernels pass wide vectors only to always-inlined helpers, so GCC's note
# on how such arguments are passed between functions does not apply; the
# note ignores "#pragma GCC diagnostic", only the option silences it.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/core/ppm.cpp ${PROJECT_SOURCE_DIR}/core/resampler.cpp
             APPEND PROPERTY COMPILE_OPTIONS -Wno-psabi)

# The FFT layer alone includes pocketfft; it is compiled with exceptions so
# that its bridge can catch them.
if(EXISTS ${PROJECT_SOURCE_DIR}/core/fft.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/core/fft.cpp PROPERTIES
    COMPILE_OPTIONS "-fexceptions;-isystem;/usr/include/gemmi/third_party"
    COMPILE_DEFINITIONS "POCKETFFT_NO_MULTITHREADING")
endif()
