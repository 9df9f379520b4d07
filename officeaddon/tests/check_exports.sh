#!/usr/bin/env bash
# The component library exports exactly the three functions the office's
# component loader looks up, and nothing else.
set -euo pipefail
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
expected="component_getFactory component_getImplementationEnvironment component_writeInfo "
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  echo "1 failed"
  exit 1
fi
echo "exports: $actual"
