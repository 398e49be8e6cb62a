# bash completion for portmon: its options, the adapters after --port=, input devices after
# evdev: and file names after sim: and --record=.
_portmon() {
  local cur prev words cword split
  _init_completion -s -n : || return

  if [[ $prev == --record ]]; then
    _filedir
    return
  fi
  if [[ $prev == --port ]]; then
    case $cur in
      sim:*)
        local file=${cur#sim:}
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$file"))
        local i
        for i in "${!COMPREPLY[@]}"; do
          [[ -d ${COMPREPLY[i]} ]] && COMPREPLY[i]+=/
          COMPREPLY[i]="sim:${COMPREPLY[i]}"
        done
        compopt -o nospace
        ;;
      evdev:*)
        COMPREPLY=($(compgen -P evdev: -W "$(compgen -G '/dev/input/event*')" -- "${cur#evdev:}"))
        ;;
      *)
        COMPREPLY=($(compgen -W 'direct evdev evdev: sim: none' -- "$cur"))
        [[ ${COMPREPLY-} == *: ]] && compopt -o nospace
        ;;
    esac
    __ltrim_colon_completions "$cur"
    return
  fi
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--port= --record= --help --version' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
  fi
} &&
  complete -F _portmon portmon
