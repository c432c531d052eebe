#!/bin/sh
# Runs a validator on the program's desktop files. Where the validator is not installed the test
# is skipped (exit 77) rather than failed.
validator=$1
shift
if ! command -v "$validator" >/dev/null 2>&1; then
    echo "SKIPPED: $validator is not installed"
    exit 77
fi
exec "$validator" "$@"
