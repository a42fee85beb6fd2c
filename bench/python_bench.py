#!/usr/bin/python3
"""The Python package against the C++ calls and the tool, and zarvin.dask on a LocalCluster.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [buffer] [cluster] [read]
        [--build build/release] [--size-mib 2048] [--dir /tmp] [--runs 5]

buffer   zarvin.compress / decompress of 100 MiB against the same calls timed in C++
         (build/release/bin/python_reference), runs alternated: the median of --runs of
         each (wall and CPU time), their ratios, the ratio of the fastest runs, and the load
         average (pin the run: taskset -c 0-3 ...)
cluster  compress_file of a --size-mib file on a LocalCluster of 3 worker processes x 4
         threads against `zarvin -T12` on the same file: throughput, their ratio, the output
         compared byte for byte, and the workers' peak memory
read     read_zrv of the cluster run's output on 1, 2 and 3 workers (4 threads each)
Every row checks its round trip or its bytes before it counts.
"""

import argparse
import os
import statistics
import random
import resource
import subprocess
import sys
import time

import zarvin


def sample_text(length, seed=3):
    """Text-like lines: words, numbers and separators, exactly `length` bytes."""
    rng = random.Random(seed)
    words = [b"GET", b"POST", b"/api/v1/items", b"200", b"404", b"user", b"session", b"0.25", b"ok", b"error"]
    lines, total = [], 0
    while total < length:
        line = b" ".join(rng.choice(words) for _ in range(rng.randrange(3, 12))) + b" %d\n" % rng.randrange(10**6)
        lines.append(line)
        total += len(line)
    return b"".join(lines)[:length]


def best_of(runs, function):
    best, result = float("inf"), None
    for _ in range(runs):
        result = None   # the previous result freed first, as the C++ reference does
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def timed(function):
    """(wall seconds, CPU seconds of every thread of the process, result)."""
    start, cpu_start = time.perf_counter(), time.process_time()
    result = function()
    return time.perf_counter() - start, time.process_time() - cpu_start, result


def bench_buffer(args):
    mib = 100
    data = sample_text(mib << 20)
    path = os.path.join(args.dir, "zarvin-bench-100m.txt")
    with open(path, "wb") as f:
        f.write(data)
    reference = os.path.join(args.build, "bin", "python_reference")
    cpus = sorted(os.sched_getaffinity(0))
    print(f"buffer calls, {mib} MiB of text, median of {args.runs}, C++ and Python runs alternated; "
          f"{len(cpus)} CPUs allowed ({cpus[0]}-{cpus[-1]}), load average {os.getloadavg()[0]:.1f}")
    print(f"{'threads':>8} {'call':>11} {'C++ s':>8} {'Python s':>9} {'Python/C++':>11} {'per-run':>11}"
          f" {'CPU C++ s':>10} {'CPU Python s':>13} {'CPU ratio':>10} {'fastest':>8}")
    for threads in (1, 0):
        # Alternated run by run, so that a change of the machine's load falls on both. The
        # reference takes the better of two calls in its process (the second runs warm, as
        # every Python call after the first does), and Python the better of two as well.
        cxx = {"compress": [], "decompress": []}
        python = {"compress": [], "decompress": []}
        for _ in range(args.runs):
            out = subprocess.run([reference, path, "2", str(zarvin.DEFAULT_LEVEL), str(threads)],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
            for line in out.splitlines():
                name, wall, cpu = line.split()
                cxx[name].append((float(wall), float(cpu)))
            stream = restored = None
            for call in ("compress", "decompress"):   # the better of two, as the reference
                best = (float("inf"), float("inf"))
                for _ in range(2):
                    if call == "compress":
                        stream = None
                        wall, cpu, stream = timed(lambda: zarvin.compress(data, threads=threads))
                    else:
                        restored = None
                        wall, cpu, restored = timed(lambda: zarvin.decompress(stream, threads=threads))
                    best = min(best, (wall, cpu))
                python[call].append(best)
            assert restored == data
            del restored
        label = "1" if threads == 1 else "all"
        for call in ("compress", "decompress"):
            c = statistics.median(w for w, _ in cxx[call])
            p = statistics.median(w for w, _ in python[call])
            c_cpu = statistics.median(u for _, u in cxx[call])
            p_cpu = statistics.median(u for _, u in python[call])
            fastest = min(w for w, _ in python[call]) / min(w for w, _ in cxx[call])
            ratios = sorted(b[0] / a[0] for a, b in zip(cxx[call], python[call]))
            print(f"{label:>8} {call:>11} {c:8.3f} {p:9.3f} {p / c:11.3f} {ratios[0]:5.2f}..{ratios[-1]:.2f}"
                  f" {c_cpu:10.3f} {p_cpu:13.3f} {p_cpu / c_cpu:10.3f} {fastest:8.3f}")
    print(f"load average after: {os.getloadavg()[0]:.1f}")
    os.unlink(path)
    # The GIL is released while the library works: four Python threads compress four
    # buffers (one library thread each) about four times as fast as one thread does them in turn.
    import concurrent.futures

    pieces = [data[i * (25 << 20):(i + 1) * (25 << 20)] for i in range(4)]
    serial_s, _ = best_of(args.runs, lambda: [zarvin.compress(piece, threads=1) for piece in pieces])
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        parallel_s, _ = best_of(args.runs, lambda: list(pool.map(lambda p: zarvin.compress(p, threads=1), pieces)))
    print(f"4 x 25 MiB on 4 Python threads: {parallel_s:.3f} s, in turn on one: {serial_s:.3f} s "
          f"(x{serial_s / parallel_s:.2f})")


def write_large(path, size):
    block = sample_text(16 << 20, seed=5)
    with open(path, "wb") as f:
        written, turn = 0, 0
        while written < size:
            rotation = (turn * 7919) % len(block)
            piece = (block[rotation:] + block[:rotation])[: size - written]
            f.write(piece)
            written += len(piece)
            turn += 1


def cluster(workers):
    import logging

    import distributed

    cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=4, processes=True,
                                       dashboard_address=None, silence_logs=logging.ERROR)
    return cluster, distributed.Client(cluster)


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def bench_cluster(args):
    import zarvin.dask as zd

    source = os.path.join(args.dir, "zarvin-bench-large.txt")
    tool_out = source + ".tool.zrv"
    dask_out = source + ".dask.zrv"
    size = args.size_mib << 20
    if not os.path.exists(source) or os.path.getsize(source) != size:
        write_large(source, size)
    subprocess.run(["cat", source], stdout=subprocess.DEVNULL, check=True)   # into the page cache
    tool = os.path.join(args.build, "bin", "zarvin")
    tool_s = float("inf")
    for _ in range(2):
        start = time.perf_counter()
        with open(tool_out, "wb") as out:
            subprocess.run([tool, "-T12", "-c", source], stdout=out, check=True)
        tool_s = min(tool_s, time.perf_counter() - start)
    local, client = cluster(3)
    try:
        dask_s = float("inf")
        for _ in range(2):
            if os.path.exists(dask_out):
                os.unlink(dask_out)
            start = time.perf_counter()
            zd.compress_file(source, dask_out, client=client)
            dask_s = min(dask_s, time.perf_counter() - start)
        worker_rss = client.run(peak_rss_mib)
    finally:
        client.close()
        local.close()
    same = subprocess.run(["cmp", "-s", tool_out, dask_out]).returncode == 0
    mib = size / (1 << 20)
    print(f"compress_file, {mib:.0f} MiB, best of 2 (compressed: {os.path.getsize(tool_out) / (1 << 20):.0f} MiB)")
    print(f"  zarvin -T12                       {tool_s:7.2f} s  {mib / tool_s:8.1f} MiB/s")
    print(f"  compress_file, 3 workers x 4      {dask_s:7.2f} s  {mib / dask_s:8.1f} MiB/s")
    print(f"  ratio (cluster / tool throughput) {tool_s / dask_s:7.3f}")
    print(f"  output identical to the tool's:   {'yes' if same else 'NO'}")
    print(f"  workers' peak RSS: {', '.join(f'{rss:.0f} MiB' for rss in worker_rss.values())}")
    os.unlink(dask_out)
    if not same:
        sys.exit(1)
    return tool_out


def bench_read(args, stream):
    import zarvin.dask as zd

    size = zarvin.list(stream).original_length
    # One run per cluster: a second graph of the same (pure) keys may take the first's results.
    print(f"read_zrv of {size / (1 << 20):.0f} MiB (count of bytes), a fresh cluster each")
    for workers in (1, 2, 3):
        local, client = cluster(workers)
        try:
            seconds, total = best_of(1, lambda: zd.read_zrv(stream).map(len).sum().compute())
            assert total == size
        finally:
            client.close()
            local.close()
        print(f"  {workers} worker(s) x 4 threads  {seconds:7.2f} s  {size / (1 << 20) / seconds:8.1f} MiB/s")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", default=["buffer"], choices=["buffer", "cluster", "read"])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--size-mib", type=int, default=2048)
    parser.add_argument("--dir", default="/tmp")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if "buffer" in args.parts:
        bench_buffer(args)
    stream = None
    if "cluster" in args.parts:
        stream = bench_cluster(args)
    if "read" in args.parts:
        if stream is None:
            parser.error("read needs the cluster run's output: give cluster too")
        bench_read(args, stream)


if __name__ == "__main__":
    main()
