# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build (CI's second test run).
# Fully static programs cannot carry the sanitizer run time, so targets that link statically
# ask SORVEX_SANITIZE before adding -static. Optimised at -O1, as the sanitizers' own guide asks for
# reasonable speed: unoptimised, the power-cut tests' byte-by-byte judging of thousands of disk
# states runs for more than ten minutes. GCC's maybe-uninitialized warning is not to be trusted
# with the sanitizers' instrumentation (it then flags the standard library's own <regex>); the
# warnings-as-errors build without them keeps it.
option(SORVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(SORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1 -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()
