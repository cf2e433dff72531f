#!/bin/busybox sh
# The initramfs of the test machine: the host's / read-only over 9p under a
# tmpfs overlay, the output folder writable at its own path, then the
# host's tests/vm/guest-init.sh as PID 1 of the new root. The kernel hands
# kivrel_out and kivrel_init over as environment variables.
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /host /rw /new
mount -t proc proc /proc
mount -t devtmpfs dev /dev
mount -t sysfs sys /sys
for m in $(cat /modules); do insmod /lib/$m || echo "initramfs: insmod $m failed"; done
fail() { echo "initramfs: $*"; poweroff -f; }
# The virtio devices are probed in the background: wait for the tag.
for _ in $(seq 50); do [ -n "$(cat /sys/bus/virtio/drivers/9pnet_virtio/*/mount_tag 2>/dev/null)" ] && break; sleep 0.1; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 hostroot /host || fail "no host root"
mount -t tmpfs -o mode=0755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/host,upperdir=/rw/upper,workdir=/rw/work overlay /new || fail "no overlay"
mkdir -p "/new$kivrel_out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out "/new$kivrel_out" || fail "no output share"
umount /proc
umount /dev
umount /sys
exec switch_root /new /bin/bash "$kivrel_init"
