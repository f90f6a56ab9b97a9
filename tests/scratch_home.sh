#!/bin/sh
# Runs a test with a home of its own: `scratch_home.sh <folder> <command> [args...]`.
#
# A new, empty folder below <folder> becomes HOME, and folders inside it the XDG config,
# cache, data and runtime homes, for this one run; it is removed when the command ends.
# So no test reads or writes the home of the person running the tests (Qt's file-dialog
# state in QtProject.conf, QSettings, ~/.qttest, shader and font caches, the program's
# settings, the document type it registers, its single-instance socket), and no test
# sees what an earlier run or a test beside it left there.
#
# OpenMP threads that wait for work sleep instead of spinning (OMP_WAIT_POLICY=passive
# unless it is set): beside busy processes, spinning threads hold the cores that the
# threads they wait for need, and a test of many small parallel loops went from a tenth
# of a second to minutes. The results do not depend on how threads wait.
set -eu
parent=$1
shift
mkdir -p "$parent"
home=$(mktemp -d "$parent/home.XXXXXX")
trap 'rm -rf "$home"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$home/config" "$home/cache" "$home/data" "$home/runtime"
HOME=$home
XDG_CONFIG_HOME=$home/config
XDG_CACHE_HOME=$home/cache
XDG_DATA_HOME=$home/data
XDG_RUNTIME_DIR=$home/runtime
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR OMP_WAIT_POLICY
"$@"
