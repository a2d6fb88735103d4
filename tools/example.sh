#!/bin/sh
# The main job: builds the tool chain, then the driver preprocesses, compiles and runs
# examples/hello.c as examples/varnock.ini says (the program runs in vm16).
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target compiler driver vm16 >/dev/null
PATH="$PWD/build/bin:$PATH" driver -i examples/varnock.ini examples/hello.c
