#!/bin/sh
# Plays a match in xboard, under Xvfb, between vestral and another UCI
# engine (Stockfish by default), both through Debian's polyglot adapter,
# with no pondering; saves the games and a screenshot every few seconds,
# then prints each game's result and whether one was lost on time.
#   xboard-match.sh [-g GAMES] [-t MINUTES] [-i SECONDS] [-e ENGINE] [-o OPPONENT]
#                   [-d DIR] [-s SECONDS]
#   -g  games (default 1), colours alternate
#   -t  minutes on each clock (default 1); -i  increment (default 0: sudden death)
#   -e  vestral (default build/release/vestral); -o  the opponent (default
#       /usr/games/stockfish)
#   -d  where the PGN (games.pgn), the screenshots (shots/) and xboard's log
#       go (default a new directory under /tmp)
#   -s  seconds between screenshots (default 10)
# Exits with status 1 when a game was lost on time. Needs xboard, polyglot,
# Xvfb and ImageMagick's import, and xdotool for tidy screenshots
# (sh scripts/ensure-deps.sh gui installs them).
set -e
. "$(dirname "$0")/lib.sh"

games=1 minutes=1 increment=0 engine="$root/build/release/vestral" opponent=/usr/games/stockfish dir="" shot=10
while getopts g:t:i:e:o:d:s: flag; do
  case $flag in
    g) games=$OPTARG ;;
    t) minutes=$OPTARG ;;
    i) increment=$OPTARG ;;
    e) engine=$OPTARG ;;
    o) opponent=$OPTARG ;;
    d) dir=$OPTARG ;;
    s) shot=$OPTARG ;;
    *) sed -n '2,16s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
# xboard starts the engines from their own directories: absolute paths.
case $engine in /*) ;; *) engine="$(pwd)/$engine" ;; esac
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 2; }
[ -x "$opponent" ] || { echo "no opponent at $opponent" >&2; exit 2; }
[ -n "$dir" ] || dir=$(mktemp -d /tmp/xboard-match.XXXXXX)
mkdir -p "$dir/shots" "$dir/home"
pgn="$dir/games.pgn"
: >"$pgn"

# polyglot is in /usr/games, which is not on root's PATH.
PATH="$PATH:/usr/games"
export PATH
for program in xboard polyglot xvfb-run import; do
  command -v $program >/dev/null 2>&1 || { echo "$program is missing (sh scripts/ensure-deps.sh gui installs it)" >&2; exit 2; }
done

echo "xboard match: $games game(s), $minutes min + $increment s, $engine against $opponent; files in $dir"
# Inside the virtual display: the screenshots in the background, xboard in
# front. xboard ends by itself after the match (-xexit: without the closing
# message box); its settings file goes to the directory's own home.
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  dir=$1; shot=$2; shift 2
  (n=0; while sleep "$shot"; do
    n=$((n + 1))
    # With no window manager the engines'\'' thinking opens on the board:
    # moved beside it, where xdotool is installed.
    xdotool search --name "^Engine [Oo]utput\$" windowmove %@ 430 0 >/dev/null 2>&1 || true
    import -window root "$dir/shots/$(printf %04d $n).png" 2>/dev/null || true
  done) &
  shooter=$!
  cd "$dir" && HOME="$dir/home" xboard "$@" >"$dir/xboard.log" 2>&1
  status=$?
  kill $shooter 2>/dev/null || true
  exit $status
' sh "$dir" "$shot" \
  -fcp "$engine" -fUCI -fd "$dir" -scp "$opponent" -sUCI -sd "$dir" \
  -matchGames "$games" -tc "$minutes" -inc "$increment" \
  -xponder -autoCallFlag true -xexit -saveGameFile "$pgn" || true

# One line a game: the players, the result and its reason.
awk '
  function tag(line) { sub(/^\[[A-Za-z]+ "/, "", line); sub(/"\][[:space:]]*$/, "", line); return line }
  /^\[White / { white = tag($0) }
  /^\[Black / { black = tag($0) }
  /^\[Result / { result = tag($0) }
  /^\[/ { next }
  { moves = moves " " $0 }
  /(1-0|0-1|1\/2-1\/2|\*)[[:space:]]*$/ && result != "" {
    reason = ""
    if (match(moves, /\{[^}]*\}[[:space:]]*(1-0|0-1|1\/2-1\/2|\*)[[:space:]]*$/)) {
      reason = substr(moves, RSTART, RLENGTH)
      sub(/[[:space:]]*(1-0|0-1|1\/2-1\/2|\*)[[:space:]]*$/, "", reason)
    }
    printf "game %d: %s - %s  %s %s\n", ++n, white, black, result, reason
    moves = ""; result = ""
  }
' "$pgn"
played=$(grep -c '^\[Result ' "$pgn" || true)
echo "$played of $games game(s) in $pgn; $(ls "$dir/shots" | wc -l) screenshots in $dir/shots"
# xboard writes "White wins on time" and "Black wins on time" (or "... flag fell").
if grep -q -i -E 'wins on time|flag fell|time forfeit' "$pgn"; then
  echo "lost on time: $(grep -c -i -E 'wins on time|flag fell|time forfeit' "$pgn") game(s)"
  exit 1
fi
echo "lost on time: none"
