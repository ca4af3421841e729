#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix, checks the layout and the
# installed program, then builds tests/install/structure.cpp against the
# install twice, through the CMake package and through pkg-config, and runs
# both builds. Last, configures the source tree again with the library
# directory lib64, installs that build and runs its program.
#   run.sh CMAKE BUILD_DIR CXX [EXTRA_FLAGS]
# EXTRA_FLAGS go to both compiling and linking (the sanitizer flags of an
# instrumented build). Set PLICO_KEEP_INSTALL_TEST=1 to keep the directory.
set -uo pipefail

cmake=$1
build=$2
cxx=$3
extra=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# The library directory this build installs into (lib unless chosen).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
libdir=${libdir:-lib}

work=$(mktemp -d "${TMPDIR:-/tmp}/plico-install.XXXXXX") || exit 1
cleanup() {
    if [ -n "${PLICO_KEEP_INSTALL_TEST:-}" ]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Runs a step with its output in a log, shown only when the step fails.
step() {
    local name=$1
    shift
    if ! "$@" >"$work/$name.log" 2>&1; then
        fail "$name"
        cat "$work/$name.log"
        return 1
    fi
}
expect_line() { # what, file, line number, expected text
    local actual
    actual=$(sed -n "$3p" "$2")
    [ "$actual" = "$4" ] || fail "$1: line $3 is [$actual], expected [$4]"
}
expect_match() { # what, file, fixed text that some line must contain
    grep -qF -- "$3" "$2" || { fail "$1: no line contains [$3]"; cat "$2"; }
}

step install "$cmake" --install "$build" --prefix "$prefix" || exit 1

# Layout.
for f in bin/postsifter \
         "$libdir"/libplico.so.1 "$libdir"/libplico.so "$libdir"/libkestrel.so.1 "$libdir"/libkestrel.so \
         include/plico/EmlParser.h include/plico/MimeMessage.h include/plico/MimePart.h \
         include/plico/EmailAddress.h include/plico/FullEmailAddress.h \
         include/plico/Exception.h include/plico/InitLib.h include/plico/plico.h \
         include/plico/plico_export.h include/kestrel/Exception.h include/kestrel/kestrel_export.h \
         share/man/man1/postsifter.1 \
         "$libdir"/cmake/Plico/PlicoConfig.cmake "$libdir"/cmake/Plico/PlicoConfigVersion.cmake \
         "$libdir"/pkgconfig/plico.pc; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ -L "$prefix/$libdir/libplico.so" ] || fail "$libdir/libplico.so is not a link"
for lib in plico kestrel; do
    soname=$(readelf -d "$prefix/$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so has soname [$soname]"
done
runpath_of() {
    readelf -d "$1" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p'
}
runpath=$(runpath_of "$prefix/bin/postsifter")
[ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "postsifter run path is [$runpath]"
# The generated version header is for the build only.
[ ! -e "$prefix/include/plico/plico_version.h" ] || fail "plico_version.h installed"

# The installed program, run from elsewhere, finds its libraries by itself.
mkdir -p "$work/elsewhere"
cp "$here/two-bodies.eml" "$work/elsewhere/"
(
    cd "$work/elsewhere" &&
    env -u LD_LIBRARY_PATH LANG=fr_FR.UTF-8 TZ=UTC "$prefix/bin/postsifter" -f=two-bodies.eml
) >"$work/postsifter.out" 2>&1
status=$?
[ $status -eq 0 ] || { fail "installed postsifter exited with $status"; cat "$work/postsifter.out"; }
expect_match "installed postsifter" "$work/postsifter.out" "Corps texte : 7 caractères"
expect_match "installed postsifter" "$work/postsifter.out" "   Position dans le courriel : Non défini"
env -u LD_LIBRARY_PATH "$prefix/bin/postsifter" --version >"$work/version.out" 2>&1
expect_match "installed postsifter --version" "$work/version.out" "Version : 1.1.0 (202605202005)"

# Both builds link with --as-needed first, as some toolchains do by default:
# libkestrel, which the program never calls, must still end up a needed
# library of the program, since libplico takes its symbols from there.
run_structure() { # program, output file, LANG
    local needed
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for lib in libplico.so.1 libkestrel.so.1 libgmime-3.0.so.0; do
        grep -qxF "$lib" <<<"$needed" || fail "$1 does not need $lib"
    done
    # Linked after the package's libraries and never called: --no-as-needed
    # must not reach it.
    ! grep -qxF libQt6Test.so.6 <<<"$needed" || fail "$1 needs libQt6Test.so.6, which it never calls"
    env -u LD_LIBRARY_PATH LANG="$3" TZ=UTC "$1" "$here/two-bodies.eml" "$here/malformed-from.eml" >"$2" 2>&1 ||
        { fail "$1 exited with $?"; cat "$2"; }
}

# Through the CMake package.
if step cmake-configure "$cmake" -S "$here" -B "$work/cmake-build" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        "-DCMAKE_CXX_FLAGS=$extra" "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed $extra" &&
   step cmake-build "$cmake" --build "$work/cmake-build"; then
    out=$work/cmake.out
    run_structure "$work/cmake-build/structure" "$out" en_US.UTF-8
    expect_line "CMake build" "$out" 1 "            Position in email: Not defined"
    expect_line "CMake build" "$out" 2 "         MIME type of content: multipart/alternative; charset=Not defined"
    expect_match "CMake build" "$out" "error: "
    expect_match "CMake build" "$out" "Malformed email address: [ada.example.org]"
    expect_match "CMake build" "$out" "tally: 1 analysed, 1 failed"
    expect_match "CMake build" "$out" "libplico 1.1.0 (202605202021)"
fi

# Through pkg-config, running Qt's moc by hand on the header that keeps
# Qt's keywords.
mkdir -p "$work/pc-build"
moc=$(pkg-config --variable=libexecdir Qt6Core)/moc
# shellcheck disable=SC2086 # the flags are word lists
if step pkg-config env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs plico &&
   step moc "$moc" -o "$work/pc-build/moc_Tally.cpp" "$here/Tally.h" &&
   step pc-build "$cxx" -std=c++17 $extra -Wl,--as-needed -I"$here" -o "$work/pc-build/structure" \
        "$here/structure.cpp" "$work/pc-build/moc_Tally.cpp" \
        $(cat "$work/pkg-config.log") -lQt6Test -Wl,-rpath,"$prefix/$libdir"; then
    out=$work/pc.out
    run_structure "$work/pc-build/structure" "$out" fr_FR.UTF-8
    expect_line "pkg-config build" "$out" 1 "   Position dans le courriel : Non défini"
    expect_match "pkg-config build" "$out" "Adresse courriel mal formée : [ada.example.org]"
    expect_match "pkg-config build" "$out" "tally: 1 analysed, 1 failed"
    expect_match "pkg-config build" "$out" "libplico 1.1.0 (202605202021)"
fi

# A library directory of the user's choice: lib64. The program finds its
# libraries there, run from elsewhere, and plico.pc points there too. Only
# the libraries and the program are built.
prefix64=$work/prefix64
if step lib64-configure "$cmake" -S "$source_dir" -B "$work/lib64-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_LIBDIR=lib64 -DPLICO_BUILD_TESTS=OFF &&
   step lib64-build "$cmake" --build "$work/lib64-build" -j2 &&
   step lib64-install "$cmake" --install "$work/lib64-build" --prefix "$prefix64"; then
    for f in lib64/libplico.so.1 lib64/libkestrel.so.1 lib64/pkgconfig/plico.pc lib64/cmake/Plico/PlicoConfig.cmake; do
        [ -e "$prefix64/$f" ] || fail "lib64 install: not installed: $f"
    done
    [ ! -e "$prefix64/lib" ] || fail "lib64 install: lib/ exists"
    runpath=$(runpath_of "$prefix64/bin/postsifter")
    [ "$runpath" = '$ORIGIN/../lib64' ] || fail "lib64 install: postsifter run path is [$runpath]"
    (
        cd "$work/elsewhere" &&
        env -u LD_LIBRARY_PATH LANG=fr_FR.UTF-8 TZ=UTC "$prefix64/bin/postsifter" -f=two-bodies.eml
    ) >"$work/postsifter64.out" 2>&1
    status=$?
    [ $status -eq 0 ] || { fail "lib64 postsifter exited with $status"; cat "$work/postsifter64.out"; }
    expect_match "lib64 postsifter" "$work/postsifter64.out" "Corps texte : 7 caractères"
    pclibdir=$(env PKG_CONFIG_PATH="$prefix64/lib64/pkgconfig" pkg-config --variable=libdir plico)
    [ "$(cd "$pclibdir" 2>/dev/null && pwd)" = "$prefix64/lib64" ] || fail "lib64 plico.pc libdir is [$pclibdir]"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed package checked"
