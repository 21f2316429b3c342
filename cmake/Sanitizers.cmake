# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build (CI's second test run).
# Fully static programs cannot carry the sanitizer run time, so targets that link statically
# ask SORVEX_SANITIZE before adding -static.
option(SORVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(SORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
