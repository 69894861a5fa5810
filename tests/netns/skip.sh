# shellcheck shell=bash
# Sourced by the test scripts. ls_skip WHO WHAT: the test cannot run here.
# Exit 77, which ctest counts as skipped; under CI=true (set by CI, where every
# tool is installed and namespaces are allowed) exit 1, so a missing piece
# fails the test instead of hiding in the count.
ls_skip() {
    if [[ "${CI:-}" == true ]]; then
        echo "$1: $2; CI=true, so this fails" >&2
        exit 1
    fi
    echo "$1: $2; skipping" >&2
    exit 77
}
