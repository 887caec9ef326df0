#!/usr/bin/env python3
"""Full analysis by tovra-analyze against SCRAM's probability run, tree by tree, in one table.

Usage: peers.py TOVRA_ANALYZE REFERENCE_DIR [BENCH_STATIC_OUTPUT]

Every static tree of REFERENCE_DIR/static and a few generated wide trees are run as whole
processes, tovra-analyze (cut sets, path sets, probability, importance, node probabilities, JSON
written) and SCRAM on the same tree converted to Open-PSA MEF (tree_to_mef.py), in turns; each
side keeps its best wall time of the rounds (more rounds where every side is fast, as a few
milliseconds of the machine's own swings would move a ratio), and its peak resident memory.
SCRAM runs twice per turn: `scram --bdd --probability 1` as such, which also lists every product
up to its default order limit (seconds to minutes where the products are many), and with `-l 1`,
which cuts the listed products at order 1 and leaves the exact BDD probability as it is: the
probability-only run. ratio = our time / SCRAM's, for each. With the output of bench_static,
its columns "ratio" (construction + probability against BuDDy) and "B/node" join the table, and
so does the size of the diagram store (its nodes times B/node) beside our answer's size, to set
our peak against: what a request adds to the process's own pages (the peak of tovra-analyze on a
tree of two events, printed with the table) is held against three times its store.
A second table runs tovra-analyze alone on the generated families with shared events at 10^3,
10^4 and 10^5 events, with each size's time against the size ten times smaller.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROUNDS = int(os.environ.get("PEERS_ROUNDS", "3"))
# Rounds where every side's best so far is under FAST_S.
FAST_ROUNDS = int(os.environ.get("PEERS_FAST_ROUNDS", "7"))
FAST_S = 1.0
TIMEOUT_S = 60
SLOW_S = 5.0  # a side that takes longer than this runs only once
HERE = os.path.dirname(os.path.abspath(__file__))
# SCRAM's runs: as such, and with the listed products cut at order 1 (probability only).
SCRAM_RUNS = {"full": [], "l1": ["-l", "1"]}
ROW = "%-24s %6d %-40s %9s %8.1f %9s %8.1f %7s %9s %8.1f %7s %7s %6s %8s %8.1f"
# A request's peak is held against its store where the store is at least this large (below it
# the process's own pages, a few MiB, are all there is to see).
STORE_MIB_SHOWN = 1.0
PEAK_PER_STORE = 3.0


def run(cmd, out_path, stats):
    """Wall seconds, peak MiB and exit status of one process (None seconds on a time-out).
    GNU time reports the peak (a child forked from this Python process would count Python's
    own pages in its peak) into the file `stats`; on a time-out the whole process group ends.
    The wait blocks (a wait with a time-out polls, in steps of up to 50 ms, which would round
    every short run up); a timer ends the group on a time-out."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", stats] + cmd, stdout=out,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        timed_out = threading.Event()

        def stop():
            timed_out.set()
            os.killpg(proc.pid, signal.SIGKILL)

        timer = threading.Timer(TIMEOUT_S, stop)
        timer.start()
        try:
            code = proc.wait()
        finally:
            timer.cancel()
        wall = time.perf_counter() - start
        if timed_out.is_set():
            return None, 0.0, -1
    try:
        with open(stats, encoding="utf-8") as f:
            kib = float(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        kib = 0.0
    return wall, kib / 1024.0, code


def answer_of(path, code):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        value = json.loads(text)
    except (OSError, ValueError):
        return "exit %d" % code
    if code == 1 and isinstance(value, list) and value:
        e = value[0]
        return "%s %s" % (e.get("kind"), e.get("count", ""))
    if code == 0:
        paths = value.get("min_path_sets_counted")
        if paths is None:
            paths = len(value["min_path_sets"])
        return "%d cuts / %d paths" % (len(value["min_cut_sets"]), paths)
    return "exit %d" % code


def doubled(tree, shared_every):
    """Two copies of a published tree under an AND gate, every shared_every-th event (0: none)
    kept common to both copies: a larger tree of the same family."""
    ids = [e["id"] for e in tree["events"]]
    shared = set(ids[::shared_every]) if shared_every else set()
    gates, events = [], [e for e in tree["events"] if e["id"] in shared]
    for p in ("a_", "b_"):
        name = lambda x: x if x in shared else p + x
        gates += [{"id": p + g["id"], "gate": g["gate"], "inputs": [name(i) for i in g["inputs"]]}
                  for g in tree["gates"]]
        events += [dict(e, id=p + e["id"]) for e in tree["events"] if e["id"] not in shared]
    top = {"id": "top2", "gate": {"type": "and"}, "inputs": ["a_" + tree["top"], "b_" + tree["top"]]}
    return {"top": "top2", "gates": [top] + gates, "events": events}


def supports(count):
    """Support events shared across a whole generated tree (power, cooling, ...)."""
    return [{"id": "s%d" % j, "prob": 0.001 * (j + 1)} for j in range(count)]


def or_of_and2_shared4(n, shared_last=False):
    """An OR of n - 4 two-event ANDs, each pairing one of four shared events with its own event
    (n - 4 minimal cut sets of order 2); the shared events are listed first (or last)."""
    m = n - 4
    ands = [{"id": "a%d" % i, "gate": {"type": "and"}, "inputs": ["s%d" % (i % 4), "x%d" % i]}
            for i in range(m)]
    top = {"id": "top", "gate": {"type": "or"}, "inputs": ["a%d" % i for i in range(m)]}
    own = [{"id": "x%d" % i, "prob": 0.01 + 0.001 * (i % 7)} for i in range(m)]
    events = own + supports(4) if shared_last else supports(4) + own
    return {"top": "top", "gates": [top] + ands, "events": events}


def or_of_and2_shared4_last(n):
    """The same OR with the shared events listed last, so last in the variable order: each
    AND's term is read against the whole chain of the terms after it."""
    return or_of_and2_shared4(n, shared_last=True)


def vote_trains_shared(n):
    """Systems of three trains that need two: a train fails with its line of four parts (an
    AND) or with the support it draws on, one of four shared by every system."""
    gates, events, votes = [], supports(4), []
    for g in range((n - 4) // 12):
        trains = []
        for t in range(3):
            line = ["m%d_%d_%d" % (g, t, k) for k in range(4)]
            events += [{"id": e, "prob": 0.02 + 0.001 * k} for k, e in enumerate(line)]
            gates.append({"id": "l%d_%d" % (g, t), "gate": {"type": "and"}, "inputs": line})
            gates.append({"id": "t%d_%d" % (g, t), "gate": {"type": "or"},
                          "inputs": ["l%d_%d" % (g, t), "s%d" % ((g + t) % 4)]})
            trains.append("t%d_%d" % (g, t))
        votes.append("v%d" % g)
        gates.append({"id": votes[-1], "gate": {"type": "vote", "k": 2}, "inputs": trains})
    top = {"id": "top", "gate": {"type": "or"}, "inputs": votes}
    return {"top": "top", "gates": [top] + gates, "events": events}


def and_of_or_shared(n):
    """An OR of ANDs of four ORs, each OR of an own event and a shared one: two ORs of an AND
    share one support event, the other two the next."""
    gates, events, ands = [], supports(4), []
    for g in range((n - 4) // 4):
        ors = []
        for k in range(4):
            e = "b%d_%d" % (g, k)
            events.append({"id": e, "prob": 0.01 + 0.002 * k})
            ors.append("o%d_%d" % (g, k))
            gates.append({"id": ors[-1], "gate": {"type": "or"},
                          "inputs": [e, "s%d" % ((g + k // 2) % 4)]})
        ands.append("a%d" % g)
        gates.append({"id": ands[-1], "gate": {"type": "and"}, "inputs": ors})
    top = {"id": "top", "gate": {"type": "or"}, "inputs": ands}
    return {"top": "top", "gates": [top] + gates, "events": events}


def chain_shared(n):
    """A chain of up to 1000 subsystems, each serving the next two: subsystem i fails on one
    of its own events, on its support (one of four, shared) with subsystem i-1 failed, or on its
    support and the one before with subsystem i-2 failed. The deepest subsystem's events are
    listed first."""
    depth = min(1000, n - 4)
    width = (n - 4) // depth
    events, gates = supports(4), []
    for i in range(depth):
        own = ["e%d_%d" % (i, k) for k in range(width)]
        events += [{"id": e, "prob": 0.001 + 0.0001 * ((i + k) % 9)} for k, e in enumerate(own)]
        inputs = list(own)
        if i >= 1:
            gates.append({"id": "h%d" % i, "gate": {"type": "and"},
                          "inputs": ["s%d" % (i % 4), "g%d" % (i - 1)]})
            inputs.append("h%d" % i)
        if i >= 2:
            gates.append({"id": "k%d" % i, "gate": {"type": "and"},
                          "inputs": ["s%d" % (i % 4), "s%d" % ((i - 1) % 4), "g%d" % (i - 2)]})
            inputs.append("k%d" % i)
        gates.append({"id": "g%d" % i, "gate": {"type": "or"}, "inputs": inputs})
    return {"top": "g%d" % (depth - 1), "gates": gates[::-1], "events": events}


# Families of trees with shared events whose cost must grow near linearly with the events: each
# runs in the peer table at 10^4 events, and at 10^3, 10^4 and 10^5 in the growth table.
SHARED_FAMILIES = [("gen_or_of_and2_shared4", or_of_and2_shared4),
                   ("gen_or_of_and2_shared4_last", or_of_and2_shared4_last),
                   ("gen_vote_trains_shared", vote_trains_shared),
                   ("gen_and_of_or_shared", and_of_or_shared),
                   ("gen_chain_shared", chain_shared)]
GROWTH_SIZES = [1000, 10000, 100000]
# The most a family's time may grow from one size to the next, ten times larger.
GROWTH_GOAL = 12.0


def generated(ref):
    """Wide trees whose cost must grow near linearly, and larger trees of a published family."""
    edf = os.path.join(ref, "static", "aralia_edf9204.json")
    if os.path.exists(edf):
        with open(edf, encoding="utf-8") as f:
            tree = json.load(f)
        yield "gen_edf9204_x2", doubled(tree, 0)
        yield "gen_edf9204_x2_shared", doubled(tree, 10)
    n = 100000
    yield "gen_or_100000", {
        "top": "top",
        "gates": [{"id": "top", "gate": {"type": "or"}, "inputs": ["e%d" % i for i in range(n)]}],
        "events": [{"id": "e%d" % i, "prob": 0.001} for i in range(n)]}
    m = 10000
    ands = [{"id": "a%d" % i, "gate": {"type": "and"}, "inputs": ["x%d" % i, "y%d" % i]}
            for i in range(m)]
    events = []
    for i in range(m):
        events += [{"id": "x%d" % i, "prob": 0.01}, {"id": "y%d" % i, "prob": 0.02}]
    yield "gen_or_of_and2_flat", {
        "top": "top",
        "gates": [{"id": "top", "gate": {"type": "or"}, "inputs": ["a%d" % i for i in range(m)]}]
        + ands,
        "events": events}
    gates, level, k = list(ands), ["a%d" % i for i in range(m)], 0
    while len(level) > 1:
        nxt = []
        for j in range(0, len(level), 2):
            if j + 1 < len(level):
                gates.append({"id": "o%d" % k, "gate": {"type": "or"},
                              "inputs": [level[j], level[j + 1]]})
                nxt.append("o%d" % k)
                k += 1
            else:
                nxt.append(level[j])
        level = nxt
    yield "gen_or_of_and2_balanced", {"top": level[0], "gates": gates, "events": events}
    for name, family in SHARED_FAMILIES:
        yield name, family(10000)


def buddy_columns(path):
    """tree -> (ratio, B/node, store MiB) from bench_static's table."""
    cols = {}
    if not path or not os.path.exists(path):
        return cols
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 17 and parts[0] != "tree":
                try:
                    store = float(parts[3]) * float(parts[12]) / 2**20
                except ValueError:
                    store = None
                cols[parts[0]] = (parts[16], parts[12], store)
    return cols


def own_pages(analyze, work):
    """The peak MiB of tovra-analyze on a tree of two events: the process's own pages (program,
    libraries, the engine thread's stack as far as it is touched), which every request has."""
    path = os.path.join(work, "two_events.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"top": "t", "gates": [{"id": "t", "gate": {"type": "or"}, "inputs": ["a", "b"]}],
                   "events": [{"id": "a", "prob": 0.1}, {"id": "b", "prob": 0.2}]}, f)
    peaks = [run([analyze, path], os.devnull, os.path.join(work, "own.time"))[1] for _ in range(3)]
    return min(peaks)


def all_fast(ours_best, scram, convertible):
    """Whether our best and every SCRAM run's best so far are under FAST_S."""
    if ours_best is None or ours_best >= FAST_S:
        return False
    return not convertible or all(side[0] is not None and side[0] < FAST_S for side in scram.values())


def growth_table(analyze, work):
    """Our best wall time and peak of each shared-event family at each size of GROWTH_SIZES,
    and the time's growth from the size before; returns the families whose growth passes
    GROWTH_GOAL."""
    print("\ngrowth: tovra-analyze on the families with shared events (best of %d runs; growth = "
          "time / time at the size ten times smaller)\n" % ROUNDS)
    print("%-24s %7s %-40s %9s %8s %7s" % ("family", "events", "our answer", "ours ms",
                                           "ours MiB", "growth"))
    over = []
    for name, family in SHARED_FAMILIES:
        before = None
        for n in GROWTH_SIZES:
            path = os.path.join(work, "%s_%d.json" % (name, n))
            with open(path, "w", encoding="utf-8") as f:
                json.dump(family(n), f)
            out = os.path.join(work, "out.json")
            best, peak, answer = None, 0.0, ""
            for turn in range(ROUNDS):
                wall, mib, code = run([analyze, path], out, os.path.join(work, "ours.time"))
                if turn == 0:
                    answer = answer_of(out, code) if wall is not None else "time-out"
                peak = max(peak, mib)
                if wall is None or wall > SLOW_S:
                    best = wall if best is None else best
                    break
                best = wall if best is None else min(best, wall)
            growth = "-"
            if best is not None and before is not None:
                growth = "%.1f" % (best / before)
                if best / before > GROWTH_GOAL:
                    over.append("%s (%.1f at %d)" % (name, best / before, n))
            print("%-24s %7d %-40s %9s %8.1f %7s" % (
                name, n, answer[:40], "%.1f" % (best * 1e3) if best is not None else "-", peak,
                growth))
            sys.stdout.flush()
            before = best
            os.remove(path)
    return over


def main():
    analyze, ref = sys.argv[1], sys.argv[2]
    buddy = buddy_columns(sys.argv[3] if len(sys.argv) > 3 else None)
    work = tempfile.mkdtemp(prefix="tovra-peers-")
    cases = []
    static = os.path.join(ref, "static")
    for name in sorted(os.listdir(static)):
        if name.endswith(".json"):
            cases.append((name[:-5], os.path.join(static, name)))
    for name, tree in generated(ref):
        path = os.path.join(work, name + ".json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(tree, f)
        cases.append((name, path))

    footprint = own_pages(analyze, work)
    head = ROW.replace("%6d", "%6s").replace("%8.1f", "%8s") % (
        "tree", "events", "our answer", "ours ms", "ours MiB", "scram ms", "scr MiB", "ratio",
        "scr-l1 ms", "l1 MiB", "ratio", "buddy", "B/node", "store", "out MiB")
    print("ratio = tovra-analyze wall time / SCRAM's (best of %d turns each, %d where all are "
          "under %g s; whole processes):\n"
          "scram = scram --bdd --probability 1 (lists products up to its default order);\n"
          "scr-l1 = the same with -l 1 (products cut at order 1: the probability-only run);\n"
          "buddy = construction + probability / BuDDy's (bench_static); MiB = peak resident "
          "memory;\nstore = MiB of the diagram store with its tables (bench_static); out = our "
          "answer's size; tovra-analyze's own pages (peak on a tree of two events): %.1f MiB\n"
          % (ROUNDS, FAST_ROUNDS, FAST_S, footprint))
    print(head)
    worst = {k: (0.0, "") for k in SCRAM_RUNS}
    over = []
    heavy = []
    for name, path in cases:
        with open(path, encoding="utf-8") as f:
            events = len(json.load(f)["events"])
        mef = os.path.join(work, name + ".xml")
        convertible = subprocess.run([sys.executable, os.path.join(HERE, "tree_to_mef.py"), path,
                                      mef]).returncode == 0
        ours_best = None
        ours_mib = 0.0
        out_mib = 0.0
        answer = ""
        # Per SCRAM run: best wall, peak MiB, note when it has no time.
        scram = {k: [None, 0.0, "-" if convertible else "n/a"] for k in SCRAM_RUNS}
        turn = 0
        while turn < ROUNDS or (turn < FAST_ROUNDS and all_fast(ours_best, scram, convertible)):
            out = os.path.join(work, "out.json")
            if turn == 0 or (ours_best is not None and ours_best < SLOW_S):
                wall, mib, code = run([analyze, path], out, os.path.join(work, "ours.time"))
                if turn == 0:
                    answer = answer_of(out, code) if wall is not None else "time-out"
                    out_mib = os.path.getsize(out) / 2**20
                ours_mib = max(ours_mib, mib)
                if wall is not None and (ours_best is None or wall < ours_best):
                    ours_best = wall
            for key, extra in SCRAM_RUNS.items():
                side = scram[key]
                if not convertible or not (turn == 0 or (side[0] is not None and side[0] < SLOW_S)):
                    continue
                wall, mib, code = run(["scram", "--bdd", "--probability", "1"] + extra +
                                      [mef, "-o", os.path.join(work, "scram.xml")], os.devnull,
                                      os.path.join(work, "scram.time"))
                side[1] = max(side[1], mib)
                if wall is None:
                    side[2] = ">%ds" % TIMEOUT_S
                elif code != 0:
                    side[2] = "exit %d" % code
                if wall is not None and code == 0 and (side[0] is None or wall < side[0]):
                    side[0] = wall
            if ours_best is None:
                break
            turn += 1
        ratios = {}
        for key in SCRAM_RUNS:
            ratios[key] = "-"
            best = scram[key][0]
            if ours_best is not None and best:
                r = ours_best / best
                ratios[key] = "%.2f" % r
                if r > worst[key][0]:
                    worst[key] = (r, name)
        if ours_best is None or ours_best > 2.0 or ours_mib > 500:
            over.append(name)
        b_ratio, b_node, store = buddy.get(name, ("-", "-", None))
        if store is not None and store >= STORE_MIB_SHOWN and ours_mib - footprint > PEAK_PER_STORE * store:
            heavy.append("%s (peak %.1f, %.1f over the own pages, store %.1f, answer %.1f MiB)" % (
                name, ours_mib, ours_mib - footprint, store, out_mib))
        def ms(side):
            return "%.1f" % (side[0] * 1e3) if side[0] is not None else side[2]
        full, prob = scram["full"], scram["l1"]
        print(ROW % (
            name, events, answer[:40],
            "%.1f" % (ours_best * 1e3) if ours_best is not None else "-", ours_mib,
            ms(full), full[1], ratios["full"], ms(prob), prob[1], ratios["l1"], b_ratio, b_node,
            "%.1f" % store if store is not None else "-", out_mib))
        sys.stdout.flush()
    growth_over = growth_table(analyze, work)
    shutil.rmtree(work, ignore_errors=True)
    print("\nworst ratio to SCRAM as such: %.2f (%s)" % worst["full"])
    print("worst ratio to SCRAM's probability-only run (-l 1): %.2f (%s)" % worst["l1"])
    print("over 2 s or 500 MiB: %s" % (", ".join(over) if over else "none"))
    print("peak over the own pages more than %g x a store of %g MiB or more: %s" % (
        PEAK_PER_STORE, STORE_MIB_SHOWN, "; ".join(heavy) if heavy else "none"))
    print("growth over %g x per 10 x events: %s" % (
        GROWTH_GOAL, ", ".join(growth_over) if growth_over else "none"))


if __name__ == "__main__":
    main()
