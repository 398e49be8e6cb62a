#!/usr/bin/env bash
# The bash completions of portmon, hpglview and hpglsend, run as bash-completion runs them: each
# row is a command line, the cursor at its end, and the completions it must offer.
#   packaging/completion_test.sh SOURCE_DIR PORTMON HPGLVIEW HPGLSEND
set -uo pipefail
source_dir=$(realpath "$1") portmon=$(realpath "$2") hpglview=$(realpath "$3")
hpglsend=$(realpath "$4")
framework=/usr/share/bash-completion/bash_completion
if [[ ! -r $framework ]]; then
  echo "FAIL: $framework is missing (install the bash-completion package: tools/deps.sh test)"
  exit 1
fi
source "$framework"
source "$source_dir/portmon/portmon.bash"
source "$source_dir/hpglview/hpglview.bash"
source "$source_dir/hpglsend/hpglsend.bash"
compopt() { :; }  # only readline's display options; nothing to check outside readline
PATH=$(dirname "$portmon"):$(dirname "$hpglview"):$(dirname "$hpglsend"):$PATH

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/runs"
touch "$scratch/runs/demo.sim" "$scratch/keller.plt" "$scratch/notes.txt"
cd "$scratch" || exit 1

# The completions of a command line: words split as readline splits them (at blanks, with
# '=' and ':' words of their own), the completion function called as bash calls it.
completions() {
  COMP_LINE=$1 COMP_POINT=${#1}
  read -ra COMP_WORDS <<< "$(sed 's/\([=:]\)/ \1 /g' <<< "$1")"
  [[ $1 == *[\ =:] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

failures=0
expect() {
  local line=$1 wanted=$2 got
  got=$(completions "$line")
  if [[ "${got% }" != "$wanted" ]]; then
    echo "FAIL: '$line' completes to '${got% }', expected '$wanted'"
    ((failures++))
  fi
}

expect "portmon --"                   "--help --port= --record= --version"
expect "portmon --record=ke"          "keller.plt"
expect "portmon --port="              "direct evdev evdev: none sim:"
expect "portmon --port=s"             "sim:"
expect "portmon --port sim:ru"        "runs/"
expect "portmon --port=sim:runs/"     "runs/demo.sim"
expect "portmon --port=sim:kel"       "keller.plt"
expect "hpglview --pa"                "--paper="
expect "hpglview --paper="            "a3 a4 fit letter"
expect "hpglview --rotate=9"          "90"
expect "hpglview --format="           "pdf png svg"
expect "hpglview --dpi="              ""
expect "hpglview --paper l"           "letter"
expect "hpglview --dpi "              ""
expect "hpglview --window k"          "keller.plt"
expect "hpglview "                    "keller.plt runs"
expect "hpglview keller.plt "         "keller.plt notes.txt runs"
expect "hpglview --rotate=90 k"       "keller.plt"
expect "hpglsend --fl"                "--flow="
expect "hpglsend --flow="             "none query rtscts xonxoff"
expect "hpglsend --parity="           "even none odd"
expect "hpglsend --stop-bits="        "1 2"
expect "hpglsend --baud="             ""
expect "hpglsend --"                  "--baud= --flow= --from= --help --parity= --stop-bits= --version"
expect "hpglsend ./ke"                "./keller.plt"
expect "hpglsend /dev/tty0 "          "keller.plt runs"
expect "hpglsend /dev/tty0 k"         "keller.plt"
expect "hpglsend --flow "             "none query rtscts xonxoff"
expect "hpglsend --baud "             ""
expect "hpglsend --flow xonxoff /dev/tty0 " "keller.plt runs"

if ((failures > 0)); then exit 1; fi
echo "all completions as expected"
