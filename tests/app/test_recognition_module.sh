#!/usr/bin/env bash
# The program starts without Tesseract: it does not link libtesseract or Leptonica, which
# only the recognition module needs, and that module exports nothing but its factory.
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}
module=${OWLVANA_RECOGNITION_MODULE:?OWLVANA_RECOGNITION_MODULE is not set}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

app_needed=$(readelf -d "$app" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$app_needed" ] || fail "readelf lists no libraries the program needs"
if grep -E '^lib(tesseract|lept)' <<<"$app_needed"; then
    fail "the program needs Tesseract's libraries itself"
fi

module_needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^libtesseract\.so' <<<"$module_needed" || fail "the module does not need libtesseract"
if readelf -d "$module" | grep -q '(SONAME)'; then
    fail "the module has a soname, as if something linked it"
fi

# Its exported functions and data: the factory alone (the linker's section bounds aside).
exported=$(nm -D --defined-only "$module" | awk '{print $3}' |
    grep -vxE '_edata|_end|__bss_start|_init|_fini' | sort | tr '\n' ' ')
[ "$exported" = "owlvana_recognition_engine_v1 " ] ||
    fail "the module exports more than its factory: ${exported:0:300}"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the program needs $(wc -l <<<"$app_needed") libraries, none of them Tesseract's"
