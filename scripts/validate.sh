#!/usr/bin/env bash
# Runs the two plug-in conformance validators on the built VST3 bundle:
# Steinberg's VST3 validator with its extended tests, then pluginval at
# strictness 10 with its editor tests, each in an X server of its own
# (scripts/with-private-display.sh).
#
#   scripts/validate.sh [VALIDATORS_DIR] [BUNDLE]
#   scripts/validate.sh --where [VALIDATORS_DIR]
#
# VALIDATORS_DIR holds the binaries `vst3-validator` and `pluginval`; it may
# also be given as $VANALUME_VALIDATORS. When neither is given, the nearest
# shared/tools/validators that holds both is used, looking in the folder
# above the repository, then the one above that, and so on up to the root;
# for a clone of a local repository (a CI checkout), then likewise above the
# repository it was cloned from.
# BUNDLE defaults to the Release build's
# build/VanaLume_artefacts/Release/VST3/VanaLume.vst3 (or $VANALUME_BUNDLE).
#
# Exit status: 0 when both validators pass, 1 when one fails, 2 when the
# validators or the bundle cannot be found. With --if-present and no folder
# given, validators not found are reported as skipped and the exit status is
# 0 (scripts/test.sh on machines without them); a folder given explicitly
# must hold them. --where only prints the validators' folder (status 2 when
# there is none).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

if_present=0
where_only=0
args=()
for a in "$@"; do
  case "$a" in
    --if-present) if_present=1 ;;
    --where) where_only=1 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$a") ;;
  esac
done

has_validators() { [ -x "$1/vst3-validator" ] && [ -x "$1/pluginval" ]; }

# The nearest shared/tools/validators holding both, in the folders above the
# given folder.
validators_above() {
  local parent
  parent="$(dirname "$1")"
  while :; do
    if has_validators "${parent%/}/shared/tools/validators"; then
      echo "${parent%/}/shared/tools/validators"
      return 0
    fi
    [ "$parent" = / ] && return 1
    parent="$(dirname "$parent")"
  done
}

# Above the repository, else above the local repository it was cloned from.
nearest_validators() {
  validators_above "$repo" && return 0
  local origin
  origin="$(git -C "$repo" remote get-url origin 2>/dev/null || true)"
  origin="${origin#file://}"
  case "$origin" in
    /*) [ -d "$origin" ] && validators_above "$(cd "$origin" && pwd)" ;;
    *) return 1 ;;
  esac
}

dir="${args[0]:-${VANALUME_VALIDATORS:-}}"
explicit=0
[ -n "$dir" ] && explicit=1
if [ -z "$dir" ]; then
  dir="$(nearest_validators || true)"
fi

if [ -z "$dir" ] || ! has_validators "$dir"; then
  where="${dir:-shared/tools/validators in any folder above $repo}"
  if [ "$if_present" -eq 1 ] && [ "$explicit" -eq 0 ] && [ "$where_only" -eq 0 ]; then
    echo "validate: SKIPPED: plug-in validators not found ($where); VST3 conformance NOT checked"
    exit 0
  fi
  echo "validate: plug-in validators not found in $where (need vst3-validator and pluginval)" >&2
  exit 2
fi
dir="$(cd "$dir" && pwd)"
if [ "$where_only" -eq 1 ]; then
  echo "$dir"
  exit 0
fi

bundle="${args[1]:-${VANALUME_BUNDLE:-$repo/build/VanaLume_artefacts/Release/VST3/VanaLume.vst3}}"
if [ ! -d "$bundle" ]; then
  echo "validate: no VST3 bundle at $bundle (build first)" >&2
  exit 2
fi
bundle="$(cd "$bundle" && pwd)"

for tool in Xvfb xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "validate: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

logs="$(mktemp -d -t vanalume-validate.XXXXXX)"
trap 'rm -rf "$logs"' EXIT
status=0

# Each validator runs in an X server of its own: the plug-in's editor opens
# the display that DISPLAY names (":0" when it is unset), which is never to
# be the desktop's.
echo "validate: vst3-validator -e $bundle"
start=$SECONDS
if "$repo/scripts/with-private-display.sh" \
     "$dir/vst3-validator" -e "$bundle" >"$logs/vst3-validator.log" 2>&1; then
  result="passed"
else
  result="FAILED"; status=1
  cat "$logs/vst3-validator.log"
fi
summary="$(grep -E '^Result: ' "$logs/vst3-validator.log" | tail -n 1 || true)"
if [ "$result" = passed ] && ! grep -qE ' 0 tests failed' <<<"$summary"; then
  result="FAILED (no clean result line)"; status=1
  cat "$logs/vst3-validator.log"
fi
echo "validate: vst3-validator $result in $((SECONDS - start)) s${summary:+: $summary}"

echo "validate: pluginval --strictness-level 10 (editor tests in an X server of its own) $bundle"
start=$SECONDS
if "$repo/scripts/with-private-display.sh" --screen 1920x1200x24 \
     "$dir/pluginval" --strictness-level 10 --vst3validator "$dir/vst3-validator" \
     --validate "$bundle" >"$logs/pluginval.log" 2>&1; then
  result="passed"
else
  result="FAILED"; status=1
  cat "$logs/pluginval.log"
fi
last="$(grep -E '^(SUCCESS|FAILURE)' "$logs/pluginval.log" | tail -n 1 || true)"
if [ "$result" = passed ] && [ "$last" != SUCCESS ]; then
  result="FAILED (no SUCCESS line)"; status=1
  cat "$logs/pluginval.log"
fi
echo "validate: pluginval $result in $((SECONDS - start)) s${last:+: $last}"

if [ "$status" -ne 0 ]; then
  echo "validate: FAILED" >&2
else
  echo "validate: both validators passed"
fi
exit "$status"
