#!/usr/bin/env python3
"""Writes a static Tree (the engine's JSON input) as an Open-PSA MEF model for SCRAM.

Usage: tree_to_mef.py TREE.json OUT.xml

Only what the top event reaches is written. Ids become x<number> (MEF names are restricted to
letters, digits, '-' and '_'); an event with a rate gets the probability 1 - exp(-rate t) at the
tree's task_time, as the engine computes it; inhibit becomes and; a vote becomes atleast.
A gate of one input passes it through. Exits 2 on a tree that SCRAM cannot take (a dynamic gate, an event without data).
"""
import json
import math
import sys
from xml.sax.saxutils import quoteattr


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: tree_to_mef.py TREE.json OUT.xml")
    with open(sys.argv[1], encoding="utf-8") as f:
        tree = json.load(f)
    gates = {g["id"]: g for g in tree["gates"]}
    events = {e["id"]: e for e in tree["events"]}
    houses = {h["id"]: h for h in tree.get("houses", [])}
    names = {}

    def name(ident):
        return names.setdefault(ident, "x%d" % len(names))

    # Gates reached from the top, in the order first met (iteratively: trees can be deep).
    order, seen, stack = [], set(), [tree["top"]]
    while stack:
        ident = stack.pop()
        if ident in seen or ident not in gates:
            continue
        seen.add(ident)
        order.append(ident)
        stack.extend(reversed(gates[ident]["inputs"]))

    t = tree.get("task_time") or 0.0
    lines = ['<?xml version="1.0"?>', "<opsa-mef>", '<define-fault-tree name="tree">']
    used_events, used_houses = [], []
    for ident in order:
        g = gates[ident]
        kind = g["gate"]["type"]
        if kind in ("and", "inhibit"):
            open_tag, close_tag = "<and>", "</and>"
        elif kind == "or":
            open_tag, close_tag = "<or>", "</or>"
        elif kind == "vote":
            open_tag, close_tag = '<atleast min="%d">' % g["gate"]["k"], "</atleast>"
        else:
            sys.stderr.write("tree_to_mef: dynamic gate %s\n" % kind)
            sys.exit(2)
        args = []
        for arg in g["inputs"]:
            if arg in gates:
                args.append('<gate name="%s"/>' % name(arg))
            elif arg in houses:
                used_houses.append(arg)
                args.append('<house-event name="%s"/>' % name(arg))
            else:
                used_events.append(arg)
                args.append('<basic-event name="%s"/>' % name(arg))
        if kind == "vote":
            k = g["gate"]["k"]
            if k <= 1:
                open_tag, close_tag = "<or>", "</or>"
            elif k >= len(args):
                open_tag, close_tag = "<and>", "</and>"
        if len(args) == 1:  # MEF connectives take two arguments or more; one passes through
            open_tag = close_tag = ""
        lines.append('<define-gate name="%s">%s%s%s</define-gate>'
                     % (name(ident), open_tag, "".join(args), close_tag))
    lines.append("</define-fault-tree>")
    lines.append("<model-data>")
    for ident in dict.fromkeys(used_events):
        e = events[ident]
        if e.get("rate") is not None:
            p = -math.expm1(-e["rate"] * t)
        elif e.get("prob") is not None:
            p = e["prob"]
        else:
            sys.stderr.write("tree_to_mef: event without data\n")
            sys.exit(2)
        lines.append('<define-basic-event name="%s"><float value=%s/></define-basic-event>'
                     % (name(ident), quoteattr(repr(float(p)))))
    for ident in dict.fromkeys(used_houses):
        state = "true" if houses[ident]["state"] else "false"
        lines.append('<define-house-event name="%s"><constant value="%s"/></define-house-event>'
                     % (name(ident), state))
    lines.append("</model-data>")
    lines.append("</opsa-mef>")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
