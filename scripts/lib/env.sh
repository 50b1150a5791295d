# Shared by the scripts: paths, the Wine environment, the virtual display.
# Source it; it defines functions and exports variables, and starts nothing by itself.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
win_build="$root/build/windows"
native_build="$root/build/native"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# Wine prefix inside a build tree (never the home folder).
use_prefix() {
  export WINEPREFIX="$1"
  mkdir -p "$WINEPREFIX"
}

# Start wineserver and the prefix's helper processes with all standard streams on /dev/null,
# so that ctest's pipes are never inherited by Wine's long-lived processes.
# The first program on a new server boots the session itself (wineboot --init, which also makes
# a new prefix), so a plain wineboot is all that is needed, for a new prefix too. An explicit
# --init after that boot starts a second services.exe: two service control managers with
# databases of their own then answer the same pipe, and a service created through one is
# missing from the other.
start_wine() {
  # An already running server for this prefix is fine.
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  "$wine64" wineboot </dev/null >/dev/null 2>&1 || true
}

# Test and demo prefixes only: a free font under the three Segoe UI file names and one with the
# arrows and marks under Segoe UI Symbol's, so that screenshots show real glyphs (the prefix has
# no Segoe UI; the program ships no fonts).
install_stand_in_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" src=/usr/share/fonts/truetype/open-sans
  [ -d "$fonts" ] && [ -f "$src/OpenSans-Regular.ttf" ] || return 0
  cp -u "$src/OpenSans-Regular.ttf" "$fonts/segoeui.ttf"
  cp -u "$src/OpenSans-Semibold.ttf" "$fonts/seguisb.ttf"
  cp -u "$src/OpenSans-Bold.ttf" "$fonts/segoeuib.ttf"
  # Segoe UI Symbol's stand-in: the arrows and marks the main font lacks.
  local symbols=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  [ -f "$symbols" ] && cp -u "$symbols" "$fonts/seguisym.ttf"
  return 0
}

stop_wine() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
}

xvfb_pid=""
# A virtual display when there is none.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
      done
      echo "virtual display :$n did not start" >&2
      return 1
    fi
  done
  echo "no free display number for Xvfb" >&2
  return 1
}

stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# The shipped program: a stripped copy of a built .exe in <folder>, with its debug information
# beside it in <name>.debug, which debuggers find through the copy's .gnu_debuglink section.
# Prints the copy's path. Quick when the copy is newer than the build.
strip_program() { # strip_program <built exe> <folder>
  local exe="$1" out="$2" objcopy=x86_64-w64-mingw32-objcopy name
  name="$(basename "$exe" .exe)"
  mkdir -p "$out"
  if [ ! "$out/$name.exe" -nt "$exe" ] || [ ! "$out/$name.debug" -nt "$exe" ]; then
    rm -f "$out/$name.exe" "$out/$name.debug"
    "$objcopy" --only-keep-debug "$exe" "$out/$name.debug.tmp"
    mv "$out/$name.debug.tmp" "$out/$name.debug"
    # The link records the debug file's name and checksum, so it is added from the final file.
    "$objcopy" --strip-debug --strip-unneeded --add-gnu-debuglink="$out/$name.debug" \
      "$exe" "$out/$name.exe.tmp"
    mv "$out/$name.exe.tmp" "$out/$name.exe"
  fi
  printf '%s\n' "$out/$name.exe"
}

# Runs a built program under Wine in the given prefix and returns its exit status when it ends.
# Without a display it starts a virtual one and prints how to look at the window and how to close
# it. Alt+F4 reaches the program as a real close (WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE), so it
# ends and this returns; xdotool's windowclose only destroys the X window and leaves the program
# running hidden. On the way out it stops that prefix's Wine server and the display it started.
# A subshell, so its exit trap is its own.
run_program() ( # run_program <prefix> <exe> [arguments...]
  local prefix="$1" exe="$2"
  shift 2
  use_prefix "$prefix"
  trap 'stop_wine; stop_display' EXIT
  ensure_display
  if [ -n "$xvfb_pid" ]; then
    echo "no display: running on virtual display $DISPLAY"
    echo "  look:  DISPLAY=$DISPLAY import -window root shot.png"
    echo "  close: DISPLAY=$DISPLAY xdotool search --name '^Varnhold\$' windowfocus --sync key alt+F4"
    echo "  (or press Ctrl+C here)"
  fi
  start_wine
  install_stand_in_fonts
  local status=0
  "$wine64" "$exe" "$@" </dev/null || status=$?
  return "$status"
)

# Runs a command in a network namespace of its own whose only interface is the loopback, brought
# up: nothing the command sends can leave the machine, and every address outside 127.0.0.0/8 is
# unreachable, on a machine with internet access as on one without. As root through
# `unshare --net`, else (or when that is refused) through `unshare --map-root-user --net`, a user
# namespace in which the caller is root long enough to bring the loopback up; a caller who is not
# root then goes on under their own user and group ids again (a nested user namespace), so that
# Wine finds its prefix and its server's folder under /tmp owned by them. X clients inside reach a
# display started outside through its socket file (/tmp/.X11-unix), Wine its server through the
# socket under /tmp. When no namespace can be made (no unshare or ip, or the kernel refuses),
# prints a notice and runs the command as it is. Returns the command's status.
run_without_network() { # run_without_network <label> <command> [arguments...]
  local label="$1" ip
  shift
  ip="$(command -v ip 2>/dev/null || true)"
  if [ -z "$ip" ]; then # not on a user's PATH on some systems
    local candidate
    for candidate in /usr/sbin/ip /sbin/ip; do
      if [ -x "$candidate" ]; then ip="$candidate" && break; fi
    done
  fi
  if [ -n "$ip" ] && command -v unshare >/dev/null 2>&1; then
    local uid gid ways=("--map-root-user --net")
    uid="$(id -u)"
    gid="$(id -g)"
    if [ "$uid" -eq 0 ]; then ways=("--net" "--map-root-user --net"); fi
    local way
    for way in "${ways[@]}"; do
      # shellcheck disable=SC2086 # the options are words
      if unshare $way -- "$ip" link set lo up </dev/null >/dev/null 2>&1; then
        # shellcheck disable=SC2086
        unshare $way -- "$BASH" -c '
          ip="$1" label="$2" uid="$3" gid="$4"
          shift 4
          "$ip" link set lo up || exit 1
          links="$("$ip" -o link show | sed -n "s/^[0-9]*: \([^:@]*\).*/\1/p" | tr "\n" " ")"
          echo "[$label] in a network namespace of its own; interfaces: ${links% }" >&2
          if [ "$uid" -ne 0 ] && [ "$(id -u)" -eq 0 ]; then
            back=(unshare --user "--map-user=$uid" "--map-group=$gid" --)
            if "${back[@]}" true </dev/null >/dev/null 2>&1; then exec "${back[@]}" "$@"; fi
            echo "[$label] notice: running as root of a user namespace, not as user $uid" >&2
          fi
          exec "$@"' bash "$ip" "$label" "$uid" "$gid" "$@"
        return
      fi
    done
  fi
  echo "[$label] notice: no network namespace could be made (unshare --net as root, unshare -rn" \
    "otherwise, and ip from iproute2); running with the machine's network" >&2
  "$@"
}

configure_windows() {
  cmake -S "$root" -B "$win_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLD_WERROR=ON "$@" >/dev/null
}

configure_native() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$native_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DVARNHOLD_WERROR=ON "$@" >/dev/null
}
