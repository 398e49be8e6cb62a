# bash completion for hpglsend: the options and their values (read from its --help, so they
# follow the program), the serial device, then plot files.
_hpglsend() {
  local cur prev words cword split
  _init_completion -s || return

  # A value after "--option=" or "--option": the choices its help line lists
  # ("  --flow=query|xonxoff|rtscts|none"); nothing for a number ("  --baud=N").
  local choices
  if [[ $prev == --* ]]; then
    choices=$("$1" --help 2>/dev/null | sed -n "s/^ *$prev=\([^ ]*\).*/\1/p")
    if [[ -n $choices ]]; then
      [[ $choices == *'|'* ]] && COMPREPLY=($(compgen -W "${choices//|/ }" -- "$cur"))
      return
    fi
  fi
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi

  # The first name is the serial device, the others are plot files.
  local arg names=0
  for ((arg = 1; arg < cword; arg++)); do
    case ${words[arg]} in
      --baud | --parity | --stop-bits | --flow | --from) ((arg++)) ;;  # and its value
      -*) ;;
      *) ((names++)) ;;
    esac
  done
  if ((names == 0)); then
    if [[ -z $cur ]]; then
      COMPREPLY=($(compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'))
      ((${#COMPREPLY[@]} > 0)) && return
    fi
    _filedir
  else
    _filedir '@(plt|hpgl|hpg|hgl|gl|pen)'
  fi
} &&
  complete -F _hpglsend hpglsend
