#!/bin/bash
# PID 1 of the test machine, on the host's root under a tmpfs overlay:
# mounts what programs expect, loads the input drivers, runs the command
# written by vm.py into $kivrel_out/command, keeps its output and exit
# code there, and powers off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=0620 devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t tmpfs -o mode=0755 run /run
# A clean /tmp, but a checkout or build that lives under the host's /tmp
# (a clone made there) stays where it is: its top folder, and the output
# share mounted inside it, are bound back onto the new /tmp.
mkdir -p /run/kivrel-host-tmp
mount --rbind /tmp /run/kivrel-host-tmp
mount -t tmpfs -o mode=1777 tmp /tmp
for p in "$kivrel_out" "$(dirname "$(readlink -f "$0")")"; do
  case "$p" in
    /tmp/?*)
      top=${p#/tmp/}; top=/tmp/${top%%/*}
      if ! mountpoint -q "$top"; then
        mkdir -p "$top"
        mount --rbind "/run/kivrel-host-tmp/${top#/tmp/}" "$top"
      fi ;;
  esac
done
hostname kivrel-vm
ln -sf /proc/self/fd /dev/fd
# Nothing autoloads without udev; these are the drivers the tests read and
# write through.
modprobe -a evdev uinput joydev 2>/dev/null
echo "guest-init: up after $(cut -d" " -f1 /proc/uptime) s" >/dev/console
cd "$kivrel_out"
timeout -k 5 "${kivrel_timeout:-600}" bash "$kivrel_out/command" </dev/null >"$kivrel_out/output" 2>&1
echo $? >"$kivrel_out/rc"
sync
/bin/busybox poweroff -f
