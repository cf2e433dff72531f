#!/usr/bin/python3
"""Runs one shell script on a real Linux kernel in a QEMU virtual machine.

    vm.py [--timeout S] [--work DIR] OUT SCRIPT [ARG...]

The machine has no disk: the host's / is shared read-only over 9p with a
tmpfs overlay on top (so the guest may write anywhere, and it is all gone
at power-off), and OUT is shared writable at its own path. SCRIPT runs as
root in OUT after tests/vm/guest-init.sh has mounted the usual file
systems; its output goes to OUT/output, its exit code to OUT/rc. vm.py
prints the output and exits with that code; 124 when the machine did not
power off within the timeout, 77 when it cannot run here at all (no QEMU,
no kernel), saying why.

The kernel is the Debian one in /boot: its bzImage holds the kernel as one
XZ stream, which is unpacked once (into --work) so that QEMU boots the ELF
directly through PVH, three times as fast as through the decompressor.
"""

import argparse
import glob
import lzma
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
XZ_MAGIC = b"\xfd7zXZ\x00"
# The drivers the initramfs needs to reach the 9p shares, in load order
# after their dependencies (modprobe --show-depends finds those).
BOOT_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay"]


def skip(why):
    print(f"vm: skipped: {why}", file=sys.stderr)
    sys.exit(SKIP)


def newest_kernel():
    kernels = []
    for path in glob.glob("/boot/vmlinuz-*"):
        version = os.path.basename(path)[len("vmlinuz-"):]
        if os.path.isdir(f"/lib/modules/{version}"):
            kernels.append((os.path.getmtime(path), path, version))
    if not kernels:
        skip("no kernel in /boot with its modules (install linux-image-amd64)")
    return max(kernels)[1:]


def unpacked_kernel(bzimage, work):
    """The ELF kernel inside bzimage, unpacked once."""
    target = os.path.join(work, os.path.basename(bzimage).replace("vmlinuz", "vmlinux"))
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(bzimage):
        return target
    with open(bzimage, "rb") as f:
        data = f.read()
    start = data.find(XZ_MAGIC)
    if start < 0:
        skip(f"{bzimage} holds no XZ stream")
    # One stream; what follows it in the image is not ours to read.
    elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
    if not elf.startswith(b"\x7fELF"):
        skip(f"the XZ stream of {bzimage} is not an ELF kernel")
    part = f"{target}.{os.getpid()}.part"  # tests may unpack at once
    with open(part, "wb") as f:
        f.write(elf)
    os.replace(part, target)
    return target


def module_files(version):
    out = "".join(subprocess.run(["modprobe", "-S", version, "--show-depends", m], check=True,
                                 capture_output=True, text=True).stdout for m in BOOT_MODULES)
    files = []
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == "insmod" and parts[1] not in files:
            files.append(parts[1])
    return files


def cpio_newc(entries):
    """A newc cpio archive of (name, mode, data) entries."""
    out = bytearray()
    for ino, (name, mode, data) in enumerate(entries + [("TRAILER!!!", 0, b"")], 1):
        name_b = name.encode() + b"\0"
        fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_b), 0]
        out += b"070701" + b"".join(b"%08X" % v for v in fields) + name_b
        out += b"\0" * (-len(out) % 4) + data
        out += b"\0" * (-len(out) % 4)
    return bytes(out)


def initramfs(version, work):
    """busybox, the boot modules and an /init that mounts the overlay."""
    target = os.path.join(work, f"initrd-{version}.cpio")
    init_src = os.path.join(HERE, "initramfs-init.sh")
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(init_src):
        return target
    busybox = "/bin/busybox"
    # A dynamic busybox names its loader near the start (PT_INTERP).
    if not os.path.exists(busybox) or b"ld-linux" in open(busybox, "rb").read(4096):
        skip("no static busybox (install busybox-static)")
    entries = [("bin", 0o40755, b""), ("lib", 0o40755, b"")]
    entries.append(("bin/busybox", 0o100755, open(busybox, "rb").read()))
    names = []
    for path in module_files(version):
        name = os.path.basename(path)
        data = open(path, "rb").read()
        if name.endswith(".xz"):
            data, name = lzma.decompress(data), name[:-3]
        entries.append((f"lib/{name}", 0o100644, data))
        names.append(name)
    entries.append(("modules", 0o100644, ("\n".join(names) + "\n").encode()))
    entries.append(("init", 0o100755, open(init_src, "rb").read()))
    part = f"{target}.{os.getpid()}.part"
    with open(part, "wb") as f:
        f.write(cpio_newc(entries))
    os.replace(part, target)
    return target


def accel(cpu=None):
    """TCG: the /dev/kvm of these machines is a nested hypervisor that
    cannot run a stock kernel, so it is used only when asked for. Cpu names
    a processor model for TCG (Wine dies on TCG's "max")."""
    if os.environ.get("KIVREL_VM_ACCEL") == "kvm":
        return ["-accel", "kvm", "-cpu", "host"]
    return ["-accel", "tcg,thread=multi", "-cpu", cpu or "max"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--timeout", type=float, default=240)
    p.add_argument("--work", default=None, help="where the unpacked kernel and initramfs are kept")
    p.add_argument("--memory", default="2048")
    p.add_argument("--cpu", default=None, help="the emulated processor model (default: max)")
    p.add_argument("--cpus", default=os.environ.get("KIVREL_VM_CPUS", str(min(4, os.cpu_count() or 1))))
    p.add_argument("out")
    p.add_argument("script")
    p.add_argument("args", nargs="*")
    a = p.parse_args()

    qemu = shutil.which("qemu-system-x86_64")
    if qemu is None:
        skip("no qemu-system-x86_64 (install qemu-system-x86)")
    bzimage, version = newest_kernel()
    out = os.path.abspath(a.out)
    work = os.path.abspath(a.work or os.path.join(out, ".."))
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    if any(c.isspace() for c in out):
        sys.exit(f"vm: the output folder's path must not hold blanks: {out}")
    kernel = unpacked_kernel(bzimage, work)
    initrd = initramfs(version, work)

    for name in ("output", "rc", "console.log"):
        try:
            os.remove(os.path.join(out, name))
        except FileNotFoundError:
            pass
    with open(os.path.join(out, "command"), "w") as f:
        script = os.path.abspath(a.script)
        run = [script] if os.access(script, os.X_OK) else ["bash", script]
        f.write(" ".join(shlex_quote(x) for x in [*run, *a.args]) + "\n")

    append = (f"console=ttyS0 panic=-1 loglevel=4 kivrel_out={out} "
              f"kivrel_init={os.path.join(HERE, 'guest-init.sh')}")
    cmd = [qemu, *accel(a.cpu), "-m", a.memory, "-smp", a.cpus,
           "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
           "-serial", f"file:{os.path.join(out, 'console.log')}",
           "-kernel", kernel, "-initrd", initrd, "-append", append,
           "-device", "virtio-rng-pci",
           "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
           "-virtfs", f"local,path={out},mount_tag=out,security_model=none,multidevs=remap"]
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
    try:
        proc.wait(timeout=a.timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        show(out)
        print(f"vm: no power-off within {a.timeout:.0f} s; console: {out}/console.log",
              file=sys.stderr)
        sys.exit(124)
    elapsed = time.monotonic() - started
    show(out)
    try:
        rc = int(open(os.path.join(out, "rc")).read().strip())
    except (FileNotFoundError, ValueError):
        tail = open(os.path.join(out, "console.log"), errors="replace").read()[-3000:]
        print(f"vm: the guest wrote no exit code (qemu {proc.returncode}); console ends:\n{tail}",
              file=sys.stderr)
        sys.exit(1)
    print(f"vm: exit {rc} after {elapsed:.1f} s", file=sys.stderr)
    sys.exit(rc)


def shlex_quote(s):
    import shlex
    return shlex.quote(s)


def show(out):
    try:
        sys.stdout.write(open(os.path.join(out, "output"), errors="replace").read())
        sys.stdout.flush()
    except FileNotFoundError:
        pass


if __name__ == "__main__":
    main()
