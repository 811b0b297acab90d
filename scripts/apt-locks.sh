# Waiting for another package manager (unattended upgrades on a desktop that has just booted, a
# second apt in a terminal) instead of failing at once. Sourced by install-deps.sh.
#
# apt and dpkg hold fcntl locks on their lock files: /proc/locks lists each with the holder's pid
# and the file's device and inode. apt-get's own -o DPkg::Lock::Timeout covers only the dpkg locks
# of an install, not the lists lock of `apt-get update`, and prints a line every second while it
# waits: this waits for all of them before apt-get runs and says so once.

# How long to wait for a lock, in seconds.
APT_LOCK_WAIT=${LT_APT_LOCK_WAIT:-300}

APT_UPDATE_LOCKS=(/var/lib/apt/lists/lock)
APT_INSTALL_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/cache/apt/archives/lock)

# Prints "FILE (process PID, NAME)" for the first of the files that another process holds a lock
# on; fails when none is held.
apt_lock_holder() {
  local file key major minor inode line
  local -a f
  for file in "$@"; do
    [ -e "$file" ] || continue
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$file") || continue
    printf -v key '%02x:%02x:%s' "$major" "$minor" "$inode"
    while read -r line; do
      read -r -a f <<<"$line"
      # "1: POSIX  ADVISORY  WRITE 1234 fe:00:408225 0 EOF"; a waiter's line has "->" second.
      [ "${f[1]:-}" = "->" ] && continue
      if [ "${f[5]:-}" = "$key" ]; then
        local name=""
        [ -r "/proc/${f[4]}/comm" ] && read -r name <"/proc/${f[4]}/comm"
        echo "$file (process ${f[4]}${name:+, $name})"
        return 0
      fi
    done </proc/locks
  done
  return 1
}

# Waits until none of the files is locked by another process: one line when it starts waiting,
# then at most APT_LOCK_WAIT seconds in all. Fails with a line on standard error at the bound.
wait_for_apt_locks() {
  local holder said="" deadline=$((SECONDS + APT_LOCK_WAIT))
  while holder=$(apt_lock_holder "$@"); do
    if [ -z "$said" ]; then
      echo "Waiting for another package manager to finish: $holder holds the lock" \
        "(up to $(wait_words "$APT_LOCK_WAIT"))"
      said=1
    fi
    if ((SECONDS >= deadline)); then
      echo "Gave up waiting after $(wait_words "$APT_LOCK_WAIT"): $holder still holds the lock." \
        "Run the command again once that package manager has finished." >&2
      return 1
    fi
    sleep 1
  done
  if [ -n "$said" ]; then echo "The package lock is free again."; fi
  return 0
}

wait_words() {
  if (($1 >= 120 && $1 % 60 == 0)); then echo "$(($1 / 60)) minutes"; else echo "$1 s"; fi
}

# apt-get as root (through sudo for another account), after waiting for its locks. The dpkg
# locks' own timeout covers a process that takes them between the wait and apt-get's start.
apt_get() {
  local -a sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  local -a locks=("${APT_INSTALL_LOCKS[@]}")
  if [ "$1" = update ]; then locks=("${APT_UPDATE_LOCKS[@]}"); fi
  wait_for_apt_locks "${locks[@]}" || return 1
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o "DPkg::Lock::Timeout=$APT_LOCK_WAIT" "$@"
}

# Installs the packages, with fresh package lists first.
apt_install() {
  apt_get update -qq || return 1
  apt_get install -y -qq --no-install-recommends "$@"
}
