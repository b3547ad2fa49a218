# Shared build settings: every target of the project links stranarium_settings.
add_library(stranarium_settings INTERFACE)
target_compile_features(stranarium_settings INTERFACE cxx_std_20)
target_compile_options(stranarium_settings INTERFACE -Wall -Wextra)
target_compile_definitions(stranarium_settings INTERFACE QT_NO_CAST_FROM_ASCII)
if(STRANARIUM_SANITIZE)
    target_compile_options(stranarium_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(stranarium_settings INTERFACE -fsanitize=address,undefined)
endif()
if(STRANARIUM_FUZZ)
    # Coverage for libFuzzer in every library the fuzz targets reach.
    target_compile_options(stranarium_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
