#!/bin/sh
# Prints the engine's version (for the Makefile's archive names).
. "$(dirname "$0")/lib.sh"
engine_version
