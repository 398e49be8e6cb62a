# bash completion for hpglview: the options and their values (read from its --help, so they
# follow the program), and plot files.
_hpglview() {
  local cur prev words cword split
  _init_completion -s || return

  # A value after "--option=" or "--option": the choices its help line lists
  # ("  --paper=a4|a3|letter|fit"); nothing for a number ("  --dpi=N").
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

  # The first name is the plot file, the second the output (any file or directory).
  local arg names=0
  for ((arg = 1; arg < cword; arg++)); do
    [[ ${words[arg]} != -* ]] && ((names++))
  done
  if ((names == 0)); then
    _filedir '@(plt|hpgl|hpg|hgl|gl|pen)'
  else
    _filedir
  fi
} &&
  complete -F _hpglview hpglview
