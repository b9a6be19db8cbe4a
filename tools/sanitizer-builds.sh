# Sourced by the sanitizer and fuzzing scripts: where their build folders are and how they are
# configured. Needs $repo and the JUCE variables of tools/setup.sh.
asan_build="$repo/build-asan"
tsan_build="$repo/build-tsan"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$repo/tools/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$repo/tools/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$repo/tools/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo/tools/sanitizers/tsan.supp"

# -O1, as the sanitizers' own documentation advises: reports stay exact, and JUCE compiles
# markedly faster than at -O2.
sanitizer_configure() { # folder sanitizers [cmake options...]
    local folder=$1 sanitizers=$2; shift 2
    [ -f "$folder/build.ninja" ] && return 0
    cmake -S "$repo" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DJUCE_DIR="$JUCE_DIR" -DJUCE_INSTALL="$JUCE_INSTALL" -DKAVOLINE_SANITIZE="$sanitizers" "$@" \
        > "$folder.configure.log" 2>&1 || { cat "$folder.configure.log"; rm -rf "$folder"; return 1; }
}

# One clang folder for AddressSanitizer + UndefinedBehaviorSanitizer and the libFuzzer targets:
# everything carries libFuzzer's coverage hooks, so JUCE is compiled once for both.
configure_asan() {
    sanitizer_configure "$asan_build" address,undefined,fuzzer-no-link \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVOLINE_FUZZ=ON
}

configure_tsan() {
    sanitizer_configure "$tsan_build" thread
}
