#!/usr/bin/env python3
"""Whole runs of the program side by side with the I/O floor of the same work.

The floor (bench/floor.c) does the I/O one
encoding run must do and nothing else. Each measurement alternates a run of
the program with a run of the floor in this one invocation and reports the
medians and their ratio, so a load on the machine falls on both alike.

  against_floor.py PROGRAM FLOOR small  [--runs N]          1 KB encode and
                                        decode: wall, CPU, system calls
  against_floor.py PROGRAM FLOOR folder [--runs N] [--files N]
                                        1,000 files of 1-4 KB, loop and xargs,
                                        with age and ccrypt where installed
  against_floor.py PROGRAM FLOOR large  [--runs N] [--sizes 64,256]
                                        large files, encoding, decoding and
                                        encoding in place

Prints figures only: nothing here passes or fails on a time.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KEY_ANSWERS = ["A", "1", "banco", "clave uno", "clave dos", "tres", "cuatro",
               "cinco", "seis", "siete", "ocho", "nueve", "diez",
               "56789.12345", "3.14", "S"]


def run(argv, cwd, expect=None, stdin=None, measure_peak=False):
    """One process: (wall seconds, CPU seconds, peak resident KiB).

    The peak is taken by /usr/bin/time when asked (a child of this Python
    process would count the interpreter's own pages, kept across exec).
    """
    peak_file = None
    if measure_peak:
        peak_file = os.path.join(cwd, ".peak")
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv
    start = time.perf_counter()
    process = subprocess.Popen(argv, cwd=cwd, stdin=stdin,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if expect is not None and process.returncode not in expect:
        sys.exit(f"{argv[0]} ended with {process.returncode}")
    peak = 0
    if peak_file is not None:
        with open(peak_file) as text:
            peak = int(text.read().split()[-1])
        os.remove(peak_file)
    return wall, usage.ru_utime + usage.ru_stime, peak


def make_book(program, folder):
    answers = ("\n".join(KEY_ANSWERS) + "\n").encode()
    subprocess.run([program, "libro.key"], cwd=folder, input=answers,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if os.path.getsize(os.path.join(folder, "libro.key")) != 705:
        sys.exit("the key book could not be made")


def system_calls(argv, cwd):
    """The system calls of one process and its children (strace -c -f), or
    None without strace."""
    if shutil.which("strace") is None:
        return None
    summary = os.path.join(cwd, ".calls")
    subprocess.run(["strace", "-c", "-f", "-o", summary] + argv, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(summary) as text:
        lines = text.read().splitlines()
    os.remove(summary)
    for line in lines:
        fields = line.split()
        if fields and fields[-1] == "total":
            # % time, seconds, usecs/call, calls, [errors,] total
            return int(fields[3])
    return None


def median(values):
    return statistics.median(values)


def report(name, ours, floor):
    print(f"{name:<28} {ours * 1000:10.1f} ms   floor {floor * 1000:10.1f} ms"
          f"   ratio {ours / floor:5.2f}")


def small(args, work):
    source = os.path.join(work, "uno.bin")
    with open(source, "wb") as out:
        out.write(os.urandom(1024))
    floor_dir = os.path.join(work, "floor")
    os.mkdir(floor_dir)
    programs = [("", args.program)]
    if args.before:
        programs.append(("before ", args.before))
    commands = {"encode": (["libro.key", "1", "c", "uno.bin", "uno.qvt", "0"],
                           4),
                "decode": (["libro.key", "1", "d", "uno.qvt", "claro.bin",
                            "0"], 3)}
    walls, cpus, peaks, calls = {}, {}, {}, {}
    fwalls, fcpus = [], []
    for direction, (command, code) in commands.items():
        for name, program in programs:
            _, _, peak = run([program] + command, work, expect={code},
                             measure_peak=True)
            peaks[name + direction] = peak
            calls[name + direction] = system_calls([program] + command, work)
    floor_calls = system_calls([args.floor, source], floor_dir)
    for _ in range(args.runs):
        for direction, (command, code) in commands.items():
            for name, program in programs:
                wall, cpu, _ = run([program] + command, work, expect={code})
                walls.setdefault(name + direction, []).append(wall)
                cpus.setdefault(name + direction, []).append(cpu)
            wall, cpu, _ = run([args.floor, source], floor_dir, expect={0})
            fwalls.append(wall)
            fcpus.append(cpu)
    with open(source, "rb") as a, open(os.path.join(work, "claro.bin"),
                                       "rb") as b:
        if a.read() != b.read():
            sys.exit("decoding did not restore the source")
    print(f"1 KB, median of {args.runs} alternating runs"
          f" (floor {median(fwalls) * 1000:.1f} ms wall,"
          f" {median(fcpus) * 1000:.1f} ms CPU, {floor_calls} system calls):")
    for direction in commands:
        for name, _ in programs:
            key = name + direction
            report(key + " wall", median(walls[key]), median(fwalls))
            report(key + " CPU", median(cpus[key]), median(fcpus))
            if calls[key] is not None and floor_calls:
                print(f"{key + ' system calls':<28} {calls[key]:10d}      "
                      f"floor {floor_calls:10d}      ratio"
                      f" {calls[key] / floor_calls:5.2f}")
            print(f"{key + ' peak resident':<28} {peaks[key] / 1024:10.1f}"
                  f" MiB")


def folder(args, work):
    documents = os.path.join(work, "documentos")
    os.mkdir(documents)
    rng = random.Random(1)
    for i in range(args.files):
        with open(os.path.join(documents, f"doc{i:04d}.bin"), "wb") as out:
            out.write(rng.randbytes(rng.randint(1024, 4096)))
    program, book = args.program, os.path.join(work, "libro.key")
    floor = args.floor
    jobs = str(os.cpu_count() or 1)
    # The same shell loop over both; the floor runs in a folder of its own
    # per file (its work names are fixed), the program beside its output.
    scripts = {
        "encode loop": f'''mkdir -p cifrados
for f in documentos/*; do
  "{program}" "{book}" 1 c "$f" "cifrados/${{f##*/}}.qvt" 0 >/dev/null
  [ $? -eq 4 ] || exit 1
done''',
        "decode loop": f'''mkdir -p claros
for f in cifrados/*; do
  n="${{f##*/}}"
  "{program}" "{book}" 1 d "$f" "claros/${{n%.qvt}}" 0 >/dev/null
  [ $? -eq 3 ] || exit 1
done''',
        "encode xargs": f'''mkdir -p cifrados
ls documentos | xargs -P {jobs} -I{{}} sh -c '"{program}" "{book}" 1 c "documentos/$1" "cifrados/$1.qvt" 0 >/dev/null; [ $? -eq 4 ]' _ {{}}''',
        "decode xargs": f'''mkdir -p claros
ls cifrados | xargs -P {jobs} -I{{}} sh -c 'n="$1"; "{program}" "{book}" 1 d "cifrados/$1" "claros/${{n%.qvt}}" 0 >/dev/null; [ $? -eq 3 ]' _ {{}}''',
        "floor loop": f'''for f in documentos/*; do
  cd "suelo/${{f##*/}}" && "{floor}" "../../$f" >/dev/null || exit 1
  cd ../..
done''',
        "floor xargs": f'''ls documentos | xargs -P {jobs} -I{{}} sh -c 'cd "suelo/$1" && "{floor}" "../../documentos/$1" >/dev/null' _ {{}}''',
    }
    # The marks beside it, timed alike: an earlier build when given, and
    # where installed age (a key pair made once) and ccrypt (a keyword),
    # each a process per file.
    others = []
    if args.before:
        # An earlier build, one process per file as the program's.
        others.append(("before",
                       f'"{args.before}" "{book}" 1 c "$1" "$2" 0 >/dev/null;'
                       f' [ $? -eq 4 ]',
                       f'"{args.before}" "{book}" 1 d "$1" "$2" 0 >/dev/null;'
                       f' [ $? -eq 3 ]'))
    if shutil.which("age") and shutil.which("age-keygen"):
        subprocess.run(["age-keygen", "-o", "age.key"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        recipient = subprocess.run(["age-keygen", "-y", "age.key"], cwd=work,
                                   check=True, capture_output=True,
                                   text=True).stdout.strip()
        others.append(("age", f'age -r {recipient} -o "$2" "$1"',
                       'age -d -i age.key -o "$2" "$1"'))
    if shutil.which("ccrypt"):
        others.append(("ccrypt", 'ccrypt -e -K clave <"$1" >"$2"',
                       'ccrypt -d -K clave <"$1" >"$2"'))
    for tool, encode, decode in others:
        for direction, command, into, out_of in (
                ("encode", encode, f"cifrados_{tool}", "documentos"),
                ("decode", decode, f"claros_{tool}", f"cifrados_{tool}")):
            # Each file a process of the tool's, as the program's are.
            one = command.replace('"$1"', '"$f"').replace(
                '"$2"', f'"{into}/${{f##*/}}"')
            scripts[f"{tool} {direction} loop"] = f'''mkdir -p {into}
for f in {out_of}/*; do
  {one} || exit 1
done'''
            scripts[f"{tool} {direction} xargs"] = f'''mkdir -p {into}
ls {out_of} | xargs -P {jobs} -I{{}} sh -c \'{command}\' _ "{out_of}/{{}}" "{into}/{{}}"'''
    results = {name: [] for name in scripts}

    def restored(folder):
        for name in os.listdir(documents):
            with open(os.path.join(documents, name), "rb") as a, \
                    open(os.path.join(work, folder, name), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{folder}: decoding did not restore {name}")

    for _ in range(args.runs):
        for loop in ("loop", "xargs"):
            order = [f"encode {loop}", f"floor {loop}", f"decode {loop}",
                     f"floor {loop}"]
            for tool, _, _ in others:
                order += [f"{tool} encode {loop}", f"{tool} decode {loop}"]
            for name in order:
                if name.startswith("encode"):
                    shutil.rmtree(os.path.join(work, "cifrados"), True)
                if name.startswith("floor"):
                    # Its folders are made beforehand, outside the time.
                    shutil.rmtree(os.path.join(work, "suelo"), True)
                    for document in os.listdir(documents):
                        os.makedirs(os.path.join(work, "suelo", document))
                if name.startswith("decode"):
                    shutil.rmtree(os.path.join(work, "claros"), True)
                for tool, _, _ in others:
                    if name.startswith(f"{tool} encode"):
                        shutil.rmtree(os.path.join(work, f"cifrados_{tool}"),
                                      True)
                    if name.startswith(f"{tool} decode"):
                        shutil.rmtree(os.path.join(work, f"claros_{tool}"),
                                      True)
                wall, _, _ = run(["bash", "-c", scripts[name]], work,
                                 expect={0})
                results[name].append(wall)
            restored("claros")
            for tool, _, _ in others:
                restored(f"claros_{tool}")
    print(f"{args.files} files of 1-4 KB, median of {args.runs} alternating"
          f" runs ({jobs} processors):")
    for loop in ("loop", "xargs"):
        floor_time = median(results[f"floor {loop}"])
        for direction in ("encode", "decode"):
            ours = median(results[f"{direction} {loop}"])
            print(f"{direction + ' ' + loop:<28} {ours:10.2f} s    floor"
                  f" {floor_time:10.2f} s    ratio {ours / floor_time:5.2f}"
                  f"   {ours / args.files * 1000:6.2f} ms a file")
            for tool, _, _ in others:
                theirs = median(results[f"{tool} {direction} {loop}"])
                print(f"{'  ' + tool + ' ' + direction + ' ' + loop:<28}"
                      f" {theirs:10.2f} s    ours/{tool}"
                      f" {ours / theirs:5.2f}")
    if not any(tool in ("age", "ccrypt") for tool, _, _ in others):
        print("(age and ccrypt are not installed: no rows of theirs)")


def large(args, work):
    floor_dir = os.path.join(work, "floor")
    os.mkdir(floor_dir)
    programs = [("", args.program)]
    if args.before:
        programs.append(("before ", args.before))
    for size in args.sizes:
        source = os.path.join(work, "fuente.bin")
        with open(source, "wb") as out:
            for _ in range(size):
                out.write(os.urandom(1 << 20))
        os.sync()
        times, cpus, peak = {}, {}, {}
        for _ in range(args.runs):
            for label, program in programs:
                for direction, arguments, code in (
                        ("encode", ["c", "fuente.bin", "cifrado.qvt"], 4),
                        ("decode", ["d", "cifrado.qvt", "claro.bin"], 3),
                        ("encode in place", ["c", "propio.bin", "propio.bin"],
                         4)):
                    name = label + direction
                    if direction == "encode in place":
                        # A file of the user's, on the device before it.
                        shutil.copyfile(source,
                                        os.path.join(work, "propio.bin"))
                        os.sync()
                    wall, cpu, rss = run([program, "libro.key", "1"] +
                                         arguments + ["0"], work,
                                         expect={code}, measure_peak=True)
                    times.setdefault(name, []).append(wall)
                    cpus.setdefault(name, []).append(cpu)
                    peak[name] = max(peak.get(name, 0), rss)
                    wall, cpu, _ = run([args.floor, source], floor_dir,
                                       expect={0}, measure_peak=True)
                    times.setdefault("floor", []).append(wall)
                    cpus.setdefault("floor", []).append(cpu)
                if subprocess.run(["cmp", "-s", source,
                                   os.path.join(work, "claro.bin")]).returncode:
                    sys.exit("decoding did not restore the source")
                for name in ("cifrado.qvt", "claro.bin", "propio.bin"):
                    os.remove(os.path.join(work, name))
        floor_time = median(times["floor"])
        floor_cpu = median(cpus["floor"])
        print(f"{size} MiB, median of {args.runs} alternating runs"
              f" (floor {floor_time:.3f} s wall, {floor_cpu:.3f} s CPU):")
        for name in times:
            if name == "floor":
                continue
            ours = median(times[name])
            print(f"{name:<22} {ours:8.3f} s   ratio {ours / floor_time:5.2f}"
                  f"   CPU {median(cpus[name]):7.3f} s"
                  f"   peak {peak[name] / 1024:5.1f} MiB")
        os.remove(source)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("floor")
    parser.add_argument("what", choices=["small", "folder", "large"])
    parser.add_argument("--runs", type=int)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--sizes", default="64,256")
    parser.add_argument("--before", help="an earlier build, run alongside")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.floor = os.path.abspath(args.floor)
    args.sizes = [int(s) for s in args.sizes.split(",")]
    if args.before:
        args.before = os.path.abspath(args.before)
    if args.runs is None:
        args.runs = {"small": 41, "folder": 3, "large": 5}[args.what]
    work = tempfile.mkdtemp(prefix="tarvosen_bench.",
                            dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        make_book(args.program, work)
        {"small": small, "folder": folder, "large": large}[args.what](args,
                                                                     work)
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
