# Third-party libraries. Only platform/ (and the sound library) may link the
# multimedia ones; the rest of the engine sees them through platform/.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(Freetype REQUIRED)
# libpng for PNG files and the PNG pictures of cursors; FreeType loads it anyway.
find_package(PNG REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Iconv REQUIRED)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisenc vorbisfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
# Xlib itself, only to learn of a broken connection to the X server.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11>=1.7)
if(ORVIK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVIK_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Dear ImGui: the core from libimgui, the SDL_Renderer backend compiled from
# the source Debian ships beside its examples.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
set(IMGUI_SDLRENDERER_BACKEND /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_sdlrenderer.cpp)
