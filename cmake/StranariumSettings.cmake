# Shared build settings: every target of the project links stranarium_settings.
add_library(stranarium_settings INTERFACE)
target_compile_features(stranarium_settings INTERFACE cxx_std_20)
target_compile_options(stranarium_settings INTERFACE -Wall -Wextra)
if(STRANARIUM_WERROR)
    target_compile_options(stranarium_settings INTERFACE -Werror)
endif()
target_compile_definitions(stranarium_settings INTERFACE QT_NO_CAST_FROM_ASCII)
if(STRANARIUM_SANITIZE)
    target_compile_options(stranarium_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(stranarium_settings INTERFACE -fsanitize=address,undefined)
endif()
if(STRANARIUM_FUZZ)
    # Coverage for libFuzzer in every library the fuzz targets reach.
    target_compile_options(stranarium_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(NOT STRANARIUM_SANITIZE AND NOT STRANARIUM_FUZZ)
    # The hardening Debian builds its packages with: checked buffer calls in optimised builds,
    # stack protectors, and a read-only relocation table bound at start.
    target_compile_options(stranarium_settings INTERFACE -fstack-protector-strong
        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(stranarium_settings INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
