# Sourced by the build scripts: `phase NAME COMMAND...` runs COMMAND and records how long it took, and
# `print_phases` prints the table. The records go to $TAMREL_PHASE_LOG when a caller set it, so that a script
# run inside another (scripts/test inside .ci/run) adds its phases to the caller's table.
: "${TAMREL_PHASE_LOG:=$(mktemp)}"
export TAMREL_PHASE_LOG

phase() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    printf '%s\t%d\t%s\n' "$name" $((SECONDS - start)) "$([ "$status" -eq 0 ] && echo ok || echo "failed ($status)")" \
        >>"$TAMREL_PHASE_LOG"
    return "$status"
}

print_phases() {
    [ -s "$TAMREL_PHASE_LOG" ] || return 0
    local total
    total=$(awk -F'\t' '{ s += $2 } END { print s }' "$TAMREL_PHASE_LOG")
    echo
    echo "phase                 seconds   m:ss  result"
    awk -F'\t' '{ printf "%-20s %8d %3d:%02d  %s\n", $1, $2, $2 / 60, $2 % 60, $3 }' "$TAMREL_PHASE_LOG"
    printf '%-20s %8d %3d:%02d\n' "total" "$total" $((total / 60)) $((total % 60))
}
